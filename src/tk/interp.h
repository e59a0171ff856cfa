// The Tcl/Tk interpreter of the GUI thread: start-up, calls through object lists, commands bound
// to C++ callables, the event loop, timers and window queries.
//
// Create it on the thread that will run the loop; only that thread may use it. Several
// interpreters may be created and deleted in turn in one process (tests do), one at a time per
// thread. Nothing here ever evaluates a script assembled from text: every call is a list of
// words given to Tcl_EvalObjv.
#pragma once

#include "tk/obj.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

struct Tcl_Interp;

namespace zelvo::tk {

class Interp;

// Outcome of one call: ok and its result, or not ok and Tcl's error message.
struct CallResult {
    bool ok = false;
    Obj value;          // the interpreter's result (the error message when !ok)
    std::string text() const { return value.str(); }
};

struct StartOptions {
    std::string argv0;            // for Tcl_FindExecutable; may be empty
    std::string class_name = "Zelvorant";
    bool with_tk = true;          // false: a bare Tcl interpreter (no display needed)
};

struct StartResult {
    std::unique_ptr<Interp> interp;  // null on failure
    std::string error;               // e.g. "no display name and no $DISPLAY environment variable"
    bool no_display = false;         // the failure was that no display could be opened
};

using AfterId = std::uint64_t;

// Arguments of a command call: the words after the command name.
using Args = std::vector<Obj>;
// A command returns its result value (an empty Obj for "").
using CommandFn = std::function<Obj(const Args& args)>;
using VoidCommandFn = std::function<void(const Args& args)>;

class Interp {
public:
    // Starts Tcl (and Tk unless with_tk is false) on the calling thread.
    static StartResult create(const StartOptions& options = {});
    // The live interpreter of the calling thread, or null.
    static Interp* current();
    // The same, only when it is the interpreter of `generation` (see generation()).
    static Interp* current(std::uint64_t generation);

    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Tcl_Interp* raw() const { return interp_; }
    bool has_tk() const { return has_tk_; }

    // Calls a command: words[0] is the command name, the rest its arguments, each one word.
    CallResult call(const std::vector<Obj>& words);
    template <class... A>
    CallResult operator()(A&&... words) {
        return call(std::vector<Obj>{Obj(std::forward<A>(words))...});
    }
    // The result text of a call, or "" when it failed.
    template <class... A>
    std::string text(A&&... words) {
        auto r = call(std::vector<Obj>{Obj(std::forward<A>(words))...});
        return r.ok ? r.text() : std::string();
    }

    // Global variables (names are chosen by code, values are any text).
    void set_var(const std::string& name, const Obj& value);
    Obj get_var(const std::string& name);  // empty Obj when unset
    void unset_var(const std::string& name);

    // A new command bound to `fn`, named uniquely after `hint`; returns its name. Each call is
    // wrapped in a catch-all: an exception is logged and becomes a Tcl error of that call only.
    // The command lives until delete_command or the interpreter's end.
    // `fn` takes const Args& and returns an Obj (the command's result) or nothing.
    template <class F>
    std::string create_command(std::string_view hint, F fn) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const Args&>>)
            return add_command(hint, CommandFn([fn = std::move(fn)](const Args& a) mutable {
                                   fn(a);
                                   return Obj();
                               }));
        else
            return add_command(hint, CommandFn(std::move(fn)));
    }
    void delete_command(const std::string& name);

    // The event loop: runs until every main window is gone or quit() is called.
    void run();
    void quit();
    bool quitting() const { return quit_; }
    // One event (waiting for one when `wait`) and the posted work that is ready; false when
    // nothing was done.
    bool do_one_event(bool wait);
    // Handles every pending event and idle task, as Tk's `update`, then the posted work.
    void update();
    void update_idletasks();

    // A one-shot timer on the GUI thread; the callable runs inside a catch-all.
    AfterId after(int ms, std::function<void()> fn);
    // Runs when the loop is next idle.
    AfterId after_idle(std::function<void()> fn);
    void after_cancel(AfterId id);

    // Window queries by path name.
    bool window_exists(const std::string& path);
    void destroy(const std::string& path);
    std::vector<std::string> children(const std::string& path);
    int screen_width();
    int screen_height();
    // Pixels per point as Tk reports it (`tk scaling`); 96 dpi gives 1.333.
    double tk_scaling();

    // Counts interpreters of the process; an object made for one interpreter compares it to
    // know whether that interpreter is still the live one.
    std::uint64_t generation() const { return generation_; }

    // Per-interpreter data of higher layers (made on first use), destroyed with the
    // interpreter while Tcl is still usable.
    template <class T>
    T& data() {
        auto& slot = data_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    Interp() = default;
    std::string add_command(std::string_view hint, CommandFn fn);
    friend struct InterpAccess;

    Tcl_Interp* interp_ = nullptr;
    bool has_tk_ = false;
    bool quit_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t next_id_ = 1;
    struct Timers;
    std::unique_ptr<Timers> timers_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> data_;
};

}  // namespace zelvo::tk

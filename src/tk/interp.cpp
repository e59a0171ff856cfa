#include "tk/interp.h"

#include "base/log.h"
#include "tk/guard.h"
#include "tk/post_internal.h"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

namespace zelvo::tk {

void report_callback_error(std::string_view where, std::string_view what) {
    std::string msg = "Exception in Tk callback";
    if (!where.empty()) {
        msg += " (";
        msg += where;
        msg += ")";
    }
    msg += ": ";
    msg += what;
    // Standard error, as the toolkit reports such errors, and the diagnostic file, which hangs on
    // the root logger. Not the program logger: its records reach the processing page's log box
    // and the saved run log, where these lines have no place.
    std::string line = msg + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    log::root_logger().error(msg);
}

namespace {

thread_local Interp* t_current = nullptr;
std::atomic<std::uint64_t> g_generation{0};

// Errors that a C++ command already logged carry this error code, so the background-error
// handler does not report them twice.
constexpr const char* LOGGED_CODE = "ZELVO_LOGGED";

struct CommandData {
    std::shared_ptr<CommandFn> fn;
    std::string name;
};

int command_proc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* data = static_cast<CommandData*>(cd);
    // A command may destroy the window that owns it, and with it this command: keep the
    // callable alive until it returns.
    std::shared_ptr<CommandFn> fn = data->fn;
    std::string name = data->name;
    Args args;
    args.reserve(static_cast<size_t>(objc > 0 ? objc - 1 : 0));
    for (int i = 1; i < objc; ++i) args.emplace_back(objv[i]);
    Obj result;
    std::string err = run_guarded(name, [&] { result = (*fn)(args); });
    if (!err.empty()) {
        Tcl_SetObjResult(interp, Obj(err).get());
        Tcl_SetErrorCode(interp, LOGGED_CODE, nullptr);
        return TCL_ERROR;
    }
    if (result)
        Tcl_SetObjResult(interp, result.get());
    else
        Tcl_ResetResult(interp);
    return TCL_OK;
}

void command_delete(ClientData cd) { delete static_cast<CommandData*>(cd); }

std::string sanitize(std::string_view hint) {
    std::string out;
    for (char c : hint) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (out.size() > 24) out.resize(24);
    return out;
}

}  // namespace

struct Interp::Timers {
    struct Rec {
        Interp* owner;
        AfterId id;
        std::function<void()> fn;
        Tcl_TimerToken token = nullptr;
        bool idle = false;
    };
    std::map<AfterId, Rec*> pending;
};

struct InterpAccess {
    static void fire(ClientData cd) {
        auto* rec = static_cast<Interp::Timers::Rec*>(cd);
        rec->owner->timers_->pending.erase(rec->id);
        std::function<void()> fn = std::move(rec->fn);
        delete rec;
        run_guarded("after", fn);
    }
    // Takes a record that has not fired off Tcl's queue and frees it.
    static void cancel(Interp::Timers::Rec* rec) {
        if (rec->idle)
            Tcl_CancelIdleCall(&fire, rec);
        else
            Tcl_DeleteTimerHandler(rec->token);
        delete rec;
    }
};

StartResult Interp::create(const StartOptions& options) {
    StartResult out;
    static std::once_flag found;
    std::call_once(found, [&] { Tcl_FindExecutable(options.argv0.empty() ? nullptr : options.argv0.c_str()); });
    if (t_current) {
        out.error = "an interpreter is already running on this thread";
        return out;
    }
    Tcl_Interp* ti = Tcl_CreateInterp();
    if (Tcl_Init(ti) != TCL_OK) {
        out.error = Tcl_GetStringResult(ti);
        Tcl_DeleteInterp(ti);
        return out;
    }
    std::unique_ptr<Interp> in(new Interp());
    in->interp_ = ti;
    in->timers_ = std::make_unique<Timers>();
    // Tk takes the application and class name from argv0; keep it away from the program's own
    // arguments.
    std::string app = options.class_name;
    if (!app.empty()) app[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(app[0])));
    Tcl_SetVar2Ex(ti, "argv0", nullptr, Obj(app).get(), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(ti, "argv", nullptr, Tcl_NewListObj(0, nullptr), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(ti, "argc", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    if (options.with_tk) {
        if (Tk_Init(ti) != TCL_OK) {
            out.error = Tcl_GetStringResult(ti);
            out.no_display = out.error.find("display") != std::string::npos;
            in->interp_ = nullptr;
            Tcl_DeleteInterp(ti);
            return out;
        }
        in->has_tk_ = true;
        // Tk's `send` lets any client of the X display run scripts in this program; nothing here
        // needs it.
        in->call({"rename", "send", ""});
    }
    in->generation_ = ++g_generation;
    t_current = in.get();

    // Errors of scripts run by Tk (bindings, widget commands) go to the log, not to a dialog.
    std::string bg = in->create_command("bgerror", [](const Args& a) {
        if (a.size() >= 2) {
            Tcl_Obj* code = nullptr;
            Tcl_DictObjGet(nullptr, a[1].get(), Obj("-errorcode").get(), &code);
            if (code && Obj(code).str() == LOGGED_CODE) return;
        }
        report_callback_error("background", a.empty() ? std::string() : a[0].str());
    });
    in->call({"interp", "bgerror", "", bg});

    if (in->has_tk_) {
        // The native look where the platform has one; clam elsewhere.
        auto names = in->call({"ttk::style", "theme", "names"});
        std::string theme = "clam";
        for (const Obj& n : names.value.elements())
            if (n.str() == "vista") theme = "vista";
        in->call({"ttk::style", "theme", "use", theme});
    }
    post_detail::register_gui(in->generation_);
    out.interp = std::move(in);
    return out;
}

Interp* Interp::current() { return t_current; }

Interp* Interp::current(std::uint64_t generation) {
    return t_current && t_current->generation_ == generation ? t_current : nullptr;
}

Interp::~Interp() {
    post_detail::unregister_gui(generation_);
    if (!interp_) return;
    if (has_tk_ && window_exists(".")) call({"destroy", "."});
    // Higher layers' data may still call into Tcl while it goes.
    data_.clear();
    for (auto& [id, rec] : timers_->pending) InterpAccess::cancel(rec);
    timers_->pending.clear();
    Tcl_DeleteInterp(interp_);
    if (t_current == this) t_current = nullptr;
}

CallResult Interp::call(const std::vector<Obj>& words) {
    CallResult r;
    if (!interp_ || words.empty()) return r;
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Obj& w : words) objv.push_back(w.get() ? w.get() : Tcl_NewObj());
    // Keep the words alive across the call even when a word was a fresh empty object.
    for (Tcl_Obj* o : objv) Tcl_IncrRefCount(o);
    int code = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    r.ok = code == TCL_OK;
    r.value = Obj(Tcl_GetObjResult(interp_));
    Tcl_ResetResult(interp_);
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
    return r;
}

void Interp::set_var(const std::string& name, const Obj& value) {
    if (!interp_) return;
    Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, value.get() ? value.get() : Tcl_NewObj(), TCL_GLOBAL_ONLY);
}

Obj Interp::get_var(const std::string& name) {
    if (!interp_) return Obj();
    return Obj(Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY));
}

void Interp::unset_var(const std::string& name) {
    if (interp_) Tcl_UnsetVar2(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

std::string Interp::add_command(std::string_view hint, CommandFn fn) {
    std::string name = "::zelvo_" + sanitize(hint) + "_" + std::to_string(next_id_++);
    if (!interp_) return name;
    auto* data = new CommandData{std::make_shared<CommandFn>(std::move(fn)), name};
    Tcl_CreateObjCommand(interp_, name.c_str(), &command_proc, data, &command_delete);
    return name;
}

void Interp::delete_command(const std::string& name) {
    if (interp_ && !name.empty()) Tcl_DeleteCommand(interp_, name.c_str());
}

void Interp::run() {
    quit_ = false;
    while (!quit_ && (!has_tk_ || Tk_GetNumMainWindows() > 0)) do_one_event(true);
}

void Interp::quit() {
    quit_ = true;
    // Wake a loop that is waiting for an event.
    after_idle([] {});
}

bool Interp::do_one_event(bool wait) {
    // Posted work waits for a pass of this loop, never for a pass inside one of Tk's own waits.
    const bool ran = post_detail::run_ready();
    const bool handled = Tcl_DoOneEvent(wait && !ran ? 0 : TCL_DONT_WAIT) != 0;
    return post_detail::run_ready() || ran || handled;
}

void Interp::update() {
    call({"update"});
    post_detail::run_ready();
}
void Interp::update_idletasks() { call({"update", "idletasks"}); }

AfterId Interp::after(int ms, std::function<void()> fn) {
    auto* rec = new Timers::Rec{this, next_id_++, std::move(fn)};
    timers_->pending[rec->id] = rec;
    rec->token = Tcl_CreateTimerHandler(std::max(0, ms), &InterpAccess::fire, rec);
    return rec->id;
}

AfterId Interp::after_idle(std::function<void()> fn) {
    auto* rec = new Timers::Rec{this, next_id_++, std::move(fn)};
    rec->idle = true;
    timers_->pending[rec->id] = rec;
    Tcl_DoWhenIdle(&InterpAccess::fire, rec);
    return rec->id;
}

void Interp::after_cancel(AfterId id) {
    auto it = timers_->pending.find(id);
    if (it == timers_->pending.end()) return;
    Timers::Rec* rec = it->second;
    timers_->pending.erase(it);
    InterpAccess::cancel(rec);
}

bool Interp::window_exists(const std::string& path) {
    if (!has_tk_ || path.empty()) return false;
    auto r = call({"winfo", "exists", path});
    return r.ok && r.value.as_bool().value_or(false);
}

void Interp::destroy(const std::string& path) {
    if (has_tk_ && !path.empty()) call({"destroy", path});
}

std::vector<std::string> Interp::children(const std::string& path) {
    std::vector<std::string> out;
    if (!has_tk_) return out;
    auto r = call({"winfo", "children", path});
    if (!r.ok) return out;
    for (const Obj& o : r.value.elements()) out.push_back(o.str());
    return out;
}

int Interp::screen_width() {
    auto r = call({"winfo", "screenwidth", "."});
    return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
}

int Interp::screen_height() {
    auto r = call({"winfo", "screenheight", "."});
    return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
}

double Interp::tk_scaling() {
    auto r = call({"tk", "scaling"});
    return r.ok ? r.value.as_double().value_or(0.0) : 0.0;
}

}  // namespace zelvo::tk

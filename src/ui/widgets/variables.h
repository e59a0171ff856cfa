// Tk variables shared by widgets and C++ (option menus, radio buttons, check boxes, entries).
// A handle is cheap to copy; the Tcl variable lives as long as any copy does. Values are UTF-8
// and come back byte for byte when they were well-formed UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zelvo::tk {
class Interp;
}

namespace zelvo::ui {

using TraceId = std::uint64_t;

namespace detail {
struct VarState;
}

class Variable {
public:
    Variable() = default;
    // The Tcl name, for widget options such as -variable.
    const std::string& name() const;
    bool valid() const { return s_ != nullptr; }
    // Calls `fn` after every write (from C++ or from a widget). Runs on the GUI thread inside
    // a catch-all.
    TraceId trace_write(std::function<void()> fn);
    void remove_trace(TraceId id);

protected:
    Variable(tk::Interp* in, std::string_view initial);
    std::string raw_get() const;
    void raw_set(std::string_view value) const;
    std::shared_ptr<detail::VarState> s_;
};

class StringVar : public Variable {
public:
    StringVar() = default;
    // On the current interpreter of this thread (tk::Interp::current()), or on `in`.
    explicit StringVar(std::string_view initial, tk::Interp* in = nullptr);
    std::string get() const { return raw_get(); }
    void set(std::string_view value) const { raw_set(value); }
};

class BoolVar : public Variable {
public:
    BoolVar() = default;
    explicit BoolVar(bool initial, tk::Interp* in = nullptr);
    bool get() const;
    void set(bool value) const;
};

}  // namespace zelvo::ui

/*
 * Backs C++ variable handles with global Tcl variables. Copies of a handle share one VarState,
 * which finds its interpreter by generation number, so once that interpreter is gone reads give
 * empty or false values and writes do nothing. Writes from either side fire a single Tcl write
 * trace, which runs the registered C++ functions.
 */
#include "ui/widgets/variables.h"

#include "tk/guard.h"
#include "tk/interp.h"

#include <map>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace detail {

struct VarState {
    std::uint64_t gen = 0;
    std::string name;
    std::string trace_cmd;
    std::map<TraceId, std::shared_ptr<std::function<void()>>> traces;
    TraceId next = 1;

    tk::Interp* live() const { return tk::Interp::current(gen); }
    // The trace goes before its command, so that the variable can't call a command that no longer
    // exists. Nothing is done when the interpreter is already gone.
    ~VarState() {
        if (tk::Interp* c = live()) {
            if (!trace_cmd.empty()) {
                c->call({"trace", "remove", "variable", name, "write", Obj::list({trace_cmd})});
                c->delete_command(trace_cmd);
            }
            c->unset_var(name);
        }
    }
};

}  // namespace detail

namespace {
std::uint64_t g_next_var = 1;
}

Variable::Variable(tk::Interp* in, std::string_view initial) {
    if (!in) in = tk::Interp::current();
    if (!in) throw std::logic_error("no Tk interpreter on this thread");
    s_ = std::make_shared<detail::VarState>();
    s_->gen = in->generation();
    s_->name = "::zelvo_var" + std::to_string(g_next_var++);
    in->set_var(s_->name, Obj(initial));
}

static const std::string NO_NAME;

const std::string& Variable::name() const { return s_ ? s_->name : NO_NAME; }

std::string Variable::raw_get() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? in->get_var(s_->name).str() : std::string();
}

void Variable::raw_set(std::string_view value) const {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) in->set_var(s_->name, Obj(value));
}

TraceId Variable::trace_write(std::function<void()> fn) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return 0;
    if (s_->trace_cmd.empty()) {
        // One Tcl trace per variable; it calls the C++ traces in the order they were added.
        std::weak_ptr<detail::VarState> weak = s_;
        // The command holds only a weak reference: a strong one would keep the state alive, and
        // its destructor, which deletes this command, would never run.
        s_->trace_cmd = in->create_command("trace", [weak](const tk::Args&) {
            auto s = weak.lock();
            if (!s) return;
            auto traces = s->traces;  // a trace may add or remove traces
            // The copy shares ownership of each function, so one removed during this round still
            // runs once and isn't destroyed mid-call.
            for (auto& [id, f] : traces) tk::run_guarded("variable trace", *f);
        });
        in->call({"trace", "add", "variable", s_->name, "write", Obj::list({s_->trace_cmd})});
    }
    // Ids start at 1, so the 0 returned above never names a trace.
    TraceId id = s_->next++;
    s_->traces[id] = std::make_shared<std::function<void()>>(std::move(fn));
    return id;
}

void Variable::remove_trace(TraceId id) {
    if (s_) s_->traces.erase(id);
}

StringVar::StringVar(std::string_view initial, tk::Interp* in) : Variable(in, initial) {}

BoolVar::BoolVar(bool initial, tk::Interp* in) : Variable(in, initial ? "1" : "0") {}

bool BoolVar::get() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return false;
    return in->get_var(s_->name).as_bool().value_or(false);
}

void BoolVar::set(bool value) const { raw_set(value ? "1" : "0"); }

}  // namespace zelvo::ui

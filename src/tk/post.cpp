#include "tk/post.h"

#include "tk/guard.h"
#include "tk/interp.h"
#include "tk/post_internal.h"

#include <tcl.h>

#include <mutex>
#include <new>

namespace zelvo::tk {

namespace {

struct Target {
    std::mutex mutex;
    Tcl_ThreadId thread = nullptr;
    std::uint64_t generation = 0;  // 0: no live interpreter
};

Target& target() {
    static Target t;
    return t;
}

// A Tcl event carrying a C++ callable. Allocated with ckalloc because Tcl frees it; built and
// torn down with placement new and an explicit destructor call.
struct PostEvent {
    Tcl_Event header;
    std::function<void()> fn;
    std::uint64_t generation;
    int delay_ms;
};

int run_post(Tcl_Event* ev, int flags) {
    if (!(flags & TCL_WINDOW_EVENTS)) return 0;  // wait for a full event pass
    auto* pe = reinterpret_cast<PostEvent*>(ev);
    std::function<void()> fn = std::move(pe->fn);
    std::uint64_t gen = pe->generation;
    int delay = pe->delay_ms;
    pe->~PostEvent();
    Interp* in = Interp::current(gen);
    if (!in) return 1;  // its interpreter is gone: drop
    if (delay > 0)
        in->after(delay, std::move(fn));
    else
        run_guarded("post_to_gui", fn);
    return 1;
}

bool post(int delay_ms, std::function<void()> fn) {
    Tcl_ThreadId thread;
    std::uint64_t gen;
    {
        Target& t = target();
        std::lock_guard<std::mutex> lock(t.mutex);
        thread = t.thread;
        gen = t.generation;
    }
    if (gen == 0) return false;
    void* mem = ckalloc(sizeof(PostEvent));
    auto* pe = new (mem) PostEvent{{}, std::move(fn), gen, delay_ms};
    pe->header.proc = &run_post;
    pe->header.nextPtr = nullptr;
    Tcl_ThreadQueueEvent(thread, &pe->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(thread);
    return true;
}

}  // namespace

namespace post_detail {

void register_gui(std::uint64_t generation) {
    Target& t = target();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.thread = Tcl_GetCurrentThread();
    t.generation = generation;
}

void unregister_gui(std::uint64_t generation) {
    Target& t = target();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.generation == generation) t.generation = 0;
}

}  // namespace post_detail

bool post_to_gui(std::function<void()> fn) { return post(0, std::move(fn)); }

bool post_to_gui_after(int ms, std::function<void()> fn) { return post(ms > 0 ? ms : 0, std::move(fn)); }

bool on_gui_thread() {
    Interp* in = Interp::current();
    return in != nullptr && in->raw() != nullptr;
}

}  // namespace zelvo::tk

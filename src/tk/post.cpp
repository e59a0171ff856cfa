#include "tk/post.h"

#include "tk/guard.h"
#include "tk/interp.h"
#include "tk/post_internal.h"

#include <tcl.h>

#include <deque>
#include <mutex>
#include <new>

namespace zelvo::tk {

namespace {

struct Posted {
    std::function<void()> fn;
    std::uint64_t generation = 0;
    int delay_ms = 0;
};

struct Target {
    std::mutex mutex;
    Tcl_ThreadId thread = nullptr;
    std::uint64_t generation = 0;  // 0: no live interpreter
    // Waiting for the GUI thread's own event loop. Tk services Tcl's event queue inside waits of
    // its own (while a window is being mapped, for one), where work that builds or destroys
    // windows crashes it; so the queue only carries a wake-up, and the callables run from the
    // loops of ours that call run_ready.
    std::deque<Posted> ready;
};

Target& target() {
    static Target t;
    return t;
}

// The wake-up: handling it is all it asks, so the loop's pass ends and the loop runs what is ready.
struct WakeEvent {
    Tcl_Event header;
};

int wake(Tcl_Event*, int) { return 1; }

void wake_up(Tcl_ThreadId thread) {
    void* mem = ckalloc(sizeof(WakeEvent));
    auto* ev = new (mem) WakeEvent{};
    ev->header.proc = &wake;
    ev->header.nextPtr = nullptr;
    Tcl_ThreadQueueEvent(thread, &ev->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(thread);
}

bool post(int delay_ms, std::function<void()> fn) {
    Tcl_ThreadId thread;
    {
        Target& t = target();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.generation == 0) return false;
        thread = t.thread;
        t.ready.push_back({std::move(fn), t.generation, delay_ms});
    }
    wake_up(thread);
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
    std::deque<Posted> dropped;
    {
        Target& t = target();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.generation != generation) return;
        t.generation = 0;
        dropped.swap(t.ready);
    }
    // The callables and what they hold go here, outside the lock.
}

bool has_ready() {
    Target& t = target();
    std::lock_guard<std::mutex> lock(t.mutex);
    return !t.ready.empty() && t.thread == Tcl_GetCurrentThread();
}

bool run_ready() {
    Target& t = target();
    size_t count;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.thread != Tcl_GetCurrentThread()) return false;
        count = t.ready.size();
    }
    // Only what was ready when this began: a callable that posts again runs on a later pass.
    bool ran = false;
    for (; count > 0; --count) {
        Posted p;
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            if (t.ready.empty()) break;
            p = std::move(t.ready.front());
            t.ready.pop_front();
        }
        ran = true;
        Interp* in = Interp::current(p.generation);
        if (!in) continue;  // its interpreter is gone: drop
        if (p.delay_ms > 0) {
            // The timer only puts it back in line; it runs from the loop like any other.
            const std::uint64_t gen = p.generation;
            in->after(p.delay_ms, [fn = std::move(p.fn), gen]() mutable {
                Tcl_ThreadId thread;
                {
                    Target& tt = target();
                    std::lock_guard<std::mutex> lock(tt.mutex);
                    if (tt.generation != gen) return;
                    thread = tt.thread;
                    tt.ready.push_back({std::move(fn), gen, 0});
                }
                wake_up(thread);
            });
        } else {
            run_guarded("post_to_gui", p.fn);
        }
    }
    return ran;
}

}  // namespace post_detail

bool post_to_gui(std::function<void()> fn) { return post(0, std::move(fn)); }

bool post_to_gui_after(int ms, std::function<void()> fn) { return post(ms > 0 ? ms : 0, std::move(fn)); }

bool on_gui_thread() {
    Interp* in = Interp::current();
    return in != nullptr && in->raw() != nullptr;
}

}  // namespace zelvo::tk

// Handing work from any thread to the GUI thread.
//
// post_to_gui queues the callable for the GUI thread and wakes its event loop. It never waits for
// the GUI thread; callables posted by one thread run in the order they were posted. They run
// from the program's own event loops only (Interp::run, do_one_event, update, a modal window's
// wait), never inside a wait that Tk makes for itself, such as while a window is being mapped or
// a message box is up. Once the interpreter is gone a post is dropped: the callable is destroyed
// without running. Each callable runs inside a catch-all.
#pragma once

#include <functional>

namespace zelvo::tk {

// True when the callable was queued for a live interpreter; false when it was dropped.
bool post_to_gui(std::function<void()> fn);
// The same, run `ms` milliseconds after it reaches the GUI thread.
bool post_to_gui_after(int ms, std::function<void()> fn);
// True on the thread that runs the live interpreter.
bool on_gui_thread();

}  // namespace zelvo::tk

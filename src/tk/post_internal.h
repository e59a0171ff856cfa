// Between the interpreter and post_to_gui: which thread and interpreter posts go to.
#pragma once

#include <cstdint>

namespace zelvo::tk::post_detail {

// The calling thread's interpreter of this generation takes posts from now on.
void register_gui(std::uint64_t generation);
// Posts for this generation are dropped from now on, queued ones at once.
void unregister_gui(std::uint64_t generation);

// For the event loops of ours (the main loop, a modal window's wait, the tests' pumps), between
// two passes of Tcl's loop: runs the posted callables that are ready; true when there were any.
// Never called from inside a wait of Tk's own, so posted work never runs there.
bool run_ready();
// True when run_ready has work on this thread.
bool has_ready();

}  // namespace zelvo::tk::post_detail

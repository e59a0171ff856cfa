// Between the interpreter and post_to_gui: which thread and interpreter posts go to.
#pragma once

#include <cstdint>

namespace zelvo::tk::post_detail {

// The calling thread's interpreter of this generation takes posts from now on.
void register_gui(std::uint64_t generation);
// Posts for this generation are dropped from now on (queued ones too, when they come up).
void unregister_gui(std::uint64_t generation);

}  // namespace zelvo::tk::post_detail

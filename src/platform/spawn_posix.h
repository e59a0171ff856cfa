// How every child of this program is started on Linux. Included by the POSIX sources only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvo::platform {

// Starts the program at the absolute `path` with `args` (not including the program itself),
// without a shell. `in`, `out` and `err` become its standard descriptors and no other descriptor
// of this program reaches it; every signal is at its default and unblocked; it leads a process
// group of its own; and it is killed (SIGKILL) when the thread that started it ends, and so
// whenever this program ends, even by SIGKILL. Its data (heap, private writable mappings, thread
// stacks) may not grow past `memory_limit` bytes (NO_MEMORY_LIMIT: no such bound), nor past a
// lower limit this program already has. Returns its pid, or -1 with the errno value of the failed step (fork, the limit or exec)
// in `error`.
pid_t spawn_child(const std::string& path, const std::vector<std::string>& args, int in, int out, int err,
                  std::uint64_t memory_limit, int* error);

}  // namespace zelvo::platform

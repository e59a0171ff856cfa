#include "media/engine/durable_rounds.h"

namespace zelvo {

// No flush of a whole volume without administrator rights: each file flushes itself.
std::optional<std::uint64_t> file_system_id(const std::string&) { return std::nullopt; }
int open_file_system(const std::string&) { return -1; }
bool flush_file_system(int) { return false; }
void close_file_system(int) {}

}  // namespace zelvo

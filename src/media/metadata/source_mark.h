// Which input an output was made from, kept in the output itself: a JPEG holds it in an
// application segment of our own, an ISO media file (MP4, MOV, 3GP) in a box of our own. Both
// survive ExifTool's later tag writes, need no extended attributes (exFAT has none, Windows
// copies drop them) and are read back by walking the file's first segments or its top-level
// boxes, without starting a tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_times.h"

namespace zelvo {

struct SourceIdentity {
    std::int64_t size = 0;
    std::uint64_t digest = 0;  // of the size and of the file's start, middle and end
    bool operator==(const SourceIdentity&) const = default;
};

// The identity of the file at `path`; none when it cannot be read. Reads at most 192 KiB.
std::optional<SourceIdentity> source_identity(const std::string& path);

// The identity recorded in the file at `path`; none when it holds none or cannot be read.
std::optional<SourceIdentity> recorded_source(const std::string& path);

// Records the identity of `input` in the finished output at `output` when the output's form can
// hold one (a JPEG or an ISO media file whose boxes are all sized), replacing one recorded
// before, and gives the output `times` again. True when recorded or when the form holds none;
// false, with `error` set, when the input cannot be read or the output cannot be written (the
// output may then be damaged and must not be published).
bool record_source(const std::string& input, const std::string& output, const platform::FileTimes& times,
                   std::string* error = nullptr);

// True when both files can be read and hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b);

// True when the existing output at `output` was made from the file at `input`. An output with
// an identity recorded is judged by it alone, whatever the times say. Else equal bytes decide;
// failing that, an output that may have been rewritten after it was made (`byte_copy` false: a
// media output, converted or given tags or a date) counts when its modification time is its
// input's, 2 seconds apart at most (FAT and exFAT keep no finer time): what runs before the
// identity was recorded left. A byte copy (`byte_copy`) that differs was made from another file.
bool made_from_input(const std::string& input, const std::string& output, bool byte_copy);

}  // namespace zelvo

// The identity of an input (its size and a digest of its bytes), and which input an output was
// made from as earlier versions of the program recorded it in the output itself: a JPEG in an
// application segment of their own, an ISO media file (MP4, MOV, 3GP, HEIF) in a box of their
// own. Such outputs stay on users' disks and are still read, by walking the file's first
// segments or its top-level boxes, without starting a tool; nothing writes such a record now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelvo {

struct SourceIdentity {
    std::int64_t size = 0;
    std::uint64_t digest = 0;  // of the size and of the file's start, middle and end
    bool operator==(const SourceIdentity&) const = default;
};

// The identity of the file at `path`; none when it cannot be read. Reads at most 192 KiB.
std::optional<SourceIdentity> source_identity(const std::string& path);

// The identity of the file at `path` and a digest of all of its bytes (XXH3, 64 bits), from one
// read of it; none when it cannot be read whole or its size changes while it is read.
struct WholeIdentity {
    SourceIdentity sampled;
    std::uint64_t whole = 0;
};
std::optional<WholeIdentity> whole_identity(const std::string& path);

// The identity recorded in the file at `path`; none when it holds none or cannot be read.
std::optional<SourceIdentity> recorded_source(const std::string& path);

// True when both files can be read and hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b);

// True when both files can be read and the file at `file` begins with every byte of the file at
// `start`. Reads no more of either than `start` holds.
bool starts_with_bytes(const std::string& file, const std::string& start);

}  // namespace zelvo

// One line of a ZelvoFolder's record file. A line holds the output's path relative to the folder,
// what is known of its input (its size, a digest of three samples of it, a digest of its whole
// content and its modification time), and the output's own size and modification time when it
// was recorded, so that a record speaks only for the very file it was made with. Each line carries
// a checksum, so a line cut short by a killed program or a power cut is passed over, and names are
// encoded so that no byte of a name (a line feed, a control character) can end or forge a line.
//
// A line also says how the output was made (converted, copied as it is, copied as a fall-back with
// the reason, left unfinished). Lines of earlier versions hold no whole digest and no time of the
// input, or do not tell a copy from a conversion; they are still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "media/metadata/source_mark.h"
#include "platform/file_times.h"

namespace zelvo {

// What a record knows of the input an output was made from.
struct InputIdentity {
    // The digest of the input's whole content and its modification time when it was read.
    struct Whole {
        std::uint64_t digest = 0;
        platform::FileTime mtime{};
        bool operator==(const Whole&) const = default;
    };
    SourceIdentity sampled;
    std::optional<Whole> whole;  // none in the lines of earlier versions

    InputIdentity() = default;
    InputIdentity(SourceIdentity s, std::optional<Whole> w = std::nullopt) : sampled(s), whole(w) {}
    InputIdentity(std::int64_t size, std::uint64_t digest) : sampled{size, digest} {}
    bool operator==(const InputIdentity&) const = default;
};

// How an output was made.
enum class OutputState {
    Finished,    // converted, or copied with its input's tags carried over, and whole
    Unfinished,  // left without the tags of its input (their copy failed)
    Copied,      // its input's bytes as they are
    Fallback,    // its input's bytes as they are, because the input could not be converted
};

// What one line records of an output.
struct SourceRecord {
    // Made: the output as it was made or found; Rewriting: the output as it was just before a date
    // was written into it in place.
    enum class Kind { Made, Rewriting };
    Kind kind = Kind::Made;
    OutputState state = OutputState::Finished;
    std::int64_t out_size = 0;
    platform::FileTime out_mtime{};
    InputIdentity id;
    std::string reason;  // of a fall-back: why its input could not be converted
};

// The longest reason a record keeps; a longer one is cut.
inline constexpr std::size_t MAX_RECORD_REASON = 1000;

// The record file's first line.
inline constexpr std::string_view RECORD_FILE_HEADER =
    "Zelvorant: which input each output in this folder was made from. Kept by the program.";

// One line of the record file (without its line feed) and the output it speaks for, relative to
// the folder; none for a line that is cut short, damaged or no record.
std::optional<std::pair<std::string, SourceRecord>> parse_record_line(std::string_view line);
// The line (without its line feed) that records `record` for the output `relative`.
std::string record_line(std::string_view relative, const SourceRecord& record);

}  // namespace zelvo

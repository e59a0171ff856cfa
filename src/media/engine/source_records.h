// Which input each output in a ZelvoFolder was made from, for the outputs whose bytes are not
// their input's: a file of its own in the ZelvoFolder, beside the run logs, one line per record.
// A line holds the output's path relative to the folder, what is known of its input (its size, a
// digest of three samples of it, a digest of its whole content and its modification time), and
// the output's own size and modification time when it was recorded, so that a record speaks only
// for the very file it was made with: an output that another program rewrote or replaced since no
// longer fits it. An output whose tags could not be copied from its input is recorded as
// unfinished: a later run makes it again. Lines are only ever appended; the last line that fits
// an output speaks for it. Each line carries a checksum, so a line cut short by a killed program
// or a power cut is passed over, and names are encoded so that no byte of a name (a line feed, a
// control character) can end or forge a line. Plain text: no tool is needed to read it, and it
// lives on any file system (exFAT has no extended attributes, Windows copies drop them).
//
// Lines of earlier versions hold no whole digest and no time of the input; they are still read.
//
// Whatever stands at the file's name is checked before it is used: anyone who can write the
// ZelvoFolder can put a link, a pipe or a file of any size there.
//
// Byte copies (a JPEG that needs no work, a picture of several frames, a fall-back copy, a file
// that is no media) get no record: their bytes speak for themselves, more surely than a digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <unordered_set>
#include <vector>

#include "media/metadata/date_injection.h"
#include "media/metadata/source_mark.h"
#include "platform/append_file.h"
#include "platform/file_times.h"
#include "platform/opened_file.h"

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

// The identity of the file at `path`, read whole, whose modification time is `mtime`; none when it
// cannot be read.
std::optional<InputIdentity> input_identity(const std::string& path, platform::FileTime mtime);

// The record file's name in the ZelvoFolder. Never the name of an output: outputs lie in the
// folders below it.
inline constexpr std::string_view SOURCE_RECORDS_NAME = ".zelvorant_sources";

// The longest line a record can be: its fields and the longest relative path any system allows
// (32767 UTF-16 units on Windows, each at most three bytes of UTF-8), with room to spare. A longer
// line is no record and is passed over without being held.
inline constexpr std::size_t MAX_RECORD_LINE = 128 * 1024;
// How large the record file may grow: a floor for the records of outputs since removed (about
// 100000 lines), and for each file in the ZelvoFolder room for some fifty lines of a long name
// (each output gets one line when it is made and two when a date is written into it). A file
// past that was not written by the program, and reading it would only cost time.
inline constexpr std::int64_t RECORDS_FLOOR_BYTES = 16ll * 1024 * 1024;
inline constexpr std::int64_t RECORDS_PER_FILE_BYTES = 16ll * 1024;

class SourceRecords {
public:
    // The records of the ZelvoFolder `folder`, read once; none yet when it has no record file.
    // Only the records of files that are in the folder now are kept. When something else stands
    // at the record file's name, or it cannot be appended to, problem() says so, and nothing is
    // read from or written to it.
    explicit SourceRecords(const std::string& folder);

    // Whether an output is whole, or was left without the tags of its input (their copy failed).
    enum class Output { Finished, Unfinished };

    // Why the record file cannot be used, naming it; empty when it can.
    const std::string& problem() const { return problem_; }

    // Records that the output that will bear the name `output_path`, finished under the
    // temporary name `written` (whose size and time it keeps when it takes its name), was made
    // from an input of identity `id`. Call before the output takes its name: a program killed in
    // between leaves a record of an output that is not there, never an output without its record.
    bool record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                     std::string* error = nullptr);
    bool record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                     Output state, std::string* error = nullptr);

    // Records that the output at `output_path`, as it is on the disk now, stands for an input of
    // identity `id`.
    bool record_now(const std::string& output_path, const InputIdentity& id, std::string* error = nullptr);
    bool record_now(const std::string& output_path, const InputIdentity& id, Output state,
                    std::string* error = nullptr);

    // Records, before the output at `output_path` is rewritten in place (a date written into
    // it), that it stands for `id` whatever its size becomes, as long as it keeps its time. Put on
    // the disk at once.
    bool record_rewriting(const std::string& output_path, const InputIdentity& id, std::string* error = nullptr);
    bool record_rewriting(const std::string& output_path, const InputIdentity& id, Output state,
                          std::string* error = nullptr);

    // What the records say of the output at `output_path` as it is on the disk now: the identity
    // of its input, whether the record was made with exactly this file (false: it was made
    // before a rewrite that may or may not have ended), whether the output was left unfinished,
    // the output's time when the record was made, and the output as it was found now. None when
    // no record fits it.
    struct Fit {
        InputIdentity id;
        bool exact = true;
        Output state = Output::Finished;
        platform::FileTime recorded_mtime{};
        platform::FileState output{};
    };
    std::optional<Fit> recorded_for(const std::string& output_path) const;

    // Puts every record made so far on the disk.
    bool flush(std::string* error = nullptr);

    const std::string& file_path() const { return file_; }

private:
    enum class Kind { Made, Rewriting };
    struct Entry {
        Kind kind = Kind::Made;
        Output state = Output::Finished;
        std::int64_t out_size = 0;
        platform::FileTime out_mtime{};
        InputIdentity id;
    };
    // One line of the record file (without its line feed) and the output it speaks for, relative
    // to the folder; none for a line that is cut short, damaged or no record.
    static std::optional<std::pair<std::string, Entry>> parse_line(std::string_view line);
    // The line that records `entry` for the output `relative`.
    static std::string line_for(std::string_view relative, const Entry& entry);

    std::optional<std::string> key(const std::string& output_path) const;
    bool append(const std::string& output_path, const Entry& entry, std::string* error);
    bool record_state(const std::string& output_path, const std::string& file, Kind kind, Output state,
                      const InputIdentity& id, std::string* error);
    void load();
    // Takes one line of the file: its record, kept when it speaks for a file in `present`.
    void take_line(std::string_view line, const std::unordered_set<std::string>& present);

    std::string folder_;  // normalized
    std::string file_;
    std::string problem_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Entry>> entries_;
    std::unique_ptr<platform::AppendFile> out_;  // opened as it is read, or at the first record
    bool ends_in_line_feed_ = true;              // false after a line cut short
    bool has_header_ = false;
};

// Why the record file of the ZelvoFolder `folder` cannot be used, naming it; none when it can (or
// there is none). Opens it without reading it through.
std::optional<std::string> record_file_problem(const std::string& folder);

// What the existing output at `output` is to the file at `input`:
// - ThisInput: made from it, and whole: a record made with that output says so (a record in
//   `records`, or failing one, a record that an earlier version of the program put into the output
//   itself), or the two hold the same bytes;
// - Unfinished: the program's own output of it, left without its tags;
// - Other: made from another file, as a record shows (or, with `only_copies`, an output that can
//   only ever be its input's bytes, as its bytes show);
// - Unknown: nothing shows it was made from this file.
// A record's sampled check counts only when the input's size and modification time are those
// recorded; otherwise the input is read whole and its digest compared. A line of an earlier
// version, which holds no whole digest, counts only when the input's time is the output's time it
// recorded (an output is given its input's time). An output that a record made before a rewrite
// speaks for, that only holds a record of its own, or whose input was touched since, is recorded
// afresh in `records` as it stands.
enum class Origin { ThisInput, Unfinished, Other, Unknown };
Origin output_origin(const std::string& input, const std::string& output, SourceRecords* records,
                     bool only_copies = false);
// output_origin(...) == Origin::ThisInput.
bool made_from_input(const std::string& input, const std::string& output, SourceRecords* records);

// The existing output at `output` as it is now, when `records` show it is the program's own
// unfinished output of the input opened as `input` and readable at `read_path`: it may be made
// again and replaced. None otherwise.
std::optional<platform::FileState> unfinished_output_of(const std::string& read_path, const platform::FileState& input,
                                                        const std::string& output, const SourceRecords& records);

// Writes `date` into the output at `output` (inject_date_metadata), its record following it: the
// output goes on standing for the input it stood for before. Without `records`, the date alone.
DateInjectionResult inject_date_recorded(const std::string& output, const std::string& date, SourceRecords* records);

}  // namespace zelvo

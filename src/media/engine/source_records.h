// Which input each output in a ZelvoFolder was made from, for the outputs whose bytes are not
// their input's: a file of its own in the ZelvoFolder, beside the run logs, one line per record
// (source_record_format.h), so that a record speaks only for the very file it was made with: an
// output that another program rewrote or replaced since no longer fits it. An output whose tags
// could not be copied from its input is recorded as unfinished: a later run makes it again. A record
// also says how its output was made, so that a later run reports it as the run that made it did.
// Lines are appended; the last line that fits an output speaks for it. When the lines of outputs
// no longer there (moved off, say) or no longer fitting make up more than half of the file, it is
// rewritten with only the line that speaks for each output present. Plain text: no tool is needed
// to read it, and it lives on any file system (exFAT has no extended attributes, Windows copies
// drop them).
//
// Whether a byte copy (a JPEG that needs no work, a picture of several frames, a fall-back copy)
// was made from an input is told by its bytes, more surely than by a digest: its record holds only
// the samples of its input and how it was made. A file that is no media gets no record.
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

#include "media/engine/source_record_format.h"
#include "media/engine/source_record_reader.h"
#include "media/metadata/date_injection.h"
#include "media/metadata/source_mark.h"
#include "platform/append_file.h"
#include "platform/file_times.h"
#include "platform/opened_file.h"

namespace zelvo {

// The identity of the file at `path`, read whole, whose modification time is `mtime`; none when it
// cannot be read.
std::optional<InputIdentity> input_identity(const std::string& path, platform::FileTime mtime);

class SourceRecords {
public:
    // The records of the ZelvoFolder `folder`, read once; none yet when it has no record file.
    // Only the records of files that are in the folder now are kept, and the file is rewritten when
    // it holds more lines that speak for nothing than lines that may. When something else stands
    // at the record file's name, or it cannot be appended to, problem() says so, and nothing is
    // read from or written to it. Made by the holder of the folder's lock (ZelvoFolderClaim), one
    // at a time: records made through an earlier one after a later one rewrote the file are lost.
    explicit SourceRecords(const std::string& folder);

    using Output = OutputState;
    // How an output was made, and for a fall-back copy why its input could not be converted.
    struct How {
        Output state = Output::Finished;
        std::string reason;
    };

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
    bool record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                     const How& how, std::string* error = nullptr);

    // Records that the output at `output_path`, as it is on the disk now, stands for an input of
    // identity `id`.
    bool record_now(const std::string& output_path, const InputIdentity& id, std::string* error = nullptr);
    bool record_now(const std::string& output_path, const InputIdentity& id, Output state,
                    std::string* error = nullptr);
    bool record_now(const std::string& output_path, const InputIdentity& id, const How& how,
                    std::string* error = nullptr);

    // Records, before the output at `output_path` is rewritten in place (a date written into
    // it), that it stands for `id` whatever its size becomes, as long as it keeps its time. Put on
    // the disk at once.
    bool record_rewriting(const std::string& output_path, const InputIdentity& id, std::string* error = nullptr);
    bool record_rewriting(const std::string& output_path, const InputIdentity& id, Output state,
                          std::string* error = nullptr);
    bool record_rewriting(const std::string& output_path, const InputIdentity& id, const How& how,
                          std::string* error = nullptr);

    // What the records say of the output at `output_path` as it is on the disk now: the identity
    // of its input, whether the record was made with exactly this file (false: it was made
    // before a rewrite that may or may not have ended), how the output was made (for a fall-back
    // copy, with the reason), the output's time when the record was made, and the output as it was
    // found now. None when no record fits it.
    struct Fit {
        InputIdentity id;
        bool exact = true;
        Output state = Output::Finished;
        std::string reason;
        platform::FileTime recorded_mtime{};
        platform::FileState output{};
    };
    std::optional<Fit> recorded_for(const std::string& output_path) const;

    // Puts every record made so far on the disk.
    bool flush(std::string* error = nullptr);

    const std::string& file_path() const { return file_; }

private:
    using Kind = SourceRecord::Kind;
    using Entry = SourceRecord;

    std::optional<std::string> key(const std::string& output_path) const;
    bool append(const std::string& output_path, const Entry& entry, std::string* error);
    bool record_state(const std::string& output_path, const std::string& file, Kind kind, const How& how,
                      const InputIdentity& id, std::string* error);
    void load();
    // Takes one line of the file: its record, kept when it speaks for a file in `present`. False
    // when it is no record.
    bool take_line(std::string_view line, const std::unordered_set<std::string>& present);
    // The record in `list` that speaks for the output as it is `now`: the last that fits it.
    static const Entry* fitting(const std::vector<Entry>& list, const platform::FileState& now);
    // Puts in place of the record file, found as `read`, only the record that speaks for each output
    // present; nothing changes when that cannot be done.
    void keep_only_fitting(const platform::FileState& read);

    std::string folder_;  // normalized
    std::string file_;
    std::string problem_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Entry>> entries_;
    std::unique_ptr<platform::AppendFile> out_;  // opened as it is read, or at the first record
    bool ends_in_line_feed_ = true;              // false after a line cut short
    bool has_header_ = false;
};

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
// afresh in `records` as it stands. A record of a copy that holds no whole digest only tells how
// the output was made: the bytes tell whether it was made from this file. `how`, when given, gets
// how the output was made, as far as a record tells it.
enum class Origin { ThisInput, Unfinished, Other, Unknown };
Origin output_origin(const std::string& input, const std::string& output, SourceRecords* records,
                     bool only_copies = false, std::optional<SourceRecords::How>* how = nullptr);
// output_origin(...) == Origin::ThisInput.
bool made_from_input(const std::string& input, const std::string& output, SourceRecords* records);

// The existing output at `output` as it is now, when `records` show it is the program's own
// unfinished output of the input opened as `input` and readable at `read_path`: it may be made
// again and replaced. None otherwise.
std::optional<platform::FileState> unfinished_output_of(const std::string& read_path, const platform::FileState& input,
                                                        const std::string& output, const SourceRecords& records);

// The existing output at `output` as it is now, when `records` show it is the program's fall-back
// copy of an earlier, shorter state of the input opened as `input` and readable at `read_path`
// (an interrupted copy from the phone, since copied whole): the output's bytes are where the
// input's start. It may be made again and replaced. None otherwise.
std::optional<platform::FileState> grown_fallback_of(const std::string& read_path, const platform::FileState& input,
                                                     const std::string& output, const SourceRecords& records);

// Writes `date` into the output at `output` (inject_date_metadata), its record following it: the
// output goes on standing for the input it stood for before. Without `records`, the date alone.
DateInjectionResult inject_date_recorded(const std::string& output, const std::string& date, SourceRecords* records);

}  // namespace zelvo

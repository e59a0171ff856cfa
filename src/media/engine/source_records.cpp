#include "media/engine/source_records.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/helpers.h"
#include "media/engine/output_layout.h"
#include "platform/opened_file.h"

namespace zelvo {

namespace {

// ExifTool keeps a file's time when it rewrites it, but cut to the microsecond or to the second
// (as its Perl can); the program then gives it back to the nanosecond, unless it was stopped in
// between.
constexpr std::int64_t REWRITE_SLACK_NS = 999'999'999;

bool is_sep(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// |a - b| <= REWRITE_SLACK_NS.
bool within_slack(platform::FileTime a, platform::FileTime b) {
    if (b < a) std::swap(a, b);
    if (a.seconds > std::numeric_limits<std::int64_t>::max() - 1) return true;
    return b <= platform::FileTime::from_parts(a.seconds, a.nanoseconds + REWRITE_SLACK_NS);
}

}  // namespace

SourceRecords::SourceRecords(const std::string& folder)
    : folder_(normalize_path(folder)), file_(join_path(folder_, std::string(SOURCE_RECORDS_NAME))) {
    load();
    if (!problem_.empty()) {
        entries_.clear();
        out_.reset();
    }
}

void SourceRecords::load() {
    std::unordered_set<std::string> present;
    RecordFile opened = open_record_file(folder_, file_, &present);
    if (!opened.problem.empty()) {
        problem_ = std::move(opened.problem);
        return;
    }
    if (!opened.reader) return;
    out_ = std::move(opened.appender);
    const RecordRead read = read_record_lines(opened, [&](std::string_view line) { return take_line(line, present); });
    has_header_ = read.any;
    ends_in_line_feed_ = read.ends_in_line_feed;
    problem_ = read.problem;
    opened.reader.reset();
    // At most one line speaks for each output present: the others are spent.
    const auto live = static_cast<std::int64_t>(entries_.size());
    if (!problem_.empty() || !read.ours || read.lines - live <= live) return;
    // The file as it was read, nothing appended since: that is the file to be replaced.
    const auto now = platform::file_state(file_);
    if (now && now->size == read.bytes) keep_only_fitting(*now);
}

bool SourceRecords::take_line(std::string_view line, const std::unordered_set<std::string>& present) {
    auto parsed = parse_record_line(line);
    if (!parsed) return false;
    if (present.count(parsed->first)) entries_[parsed->first].push_back(std::move(parsed->second));
    return true;
}

const SourceRecords::Entry* SourceRecords::fitting(const std::vector<Entry>& list, const platform::FileState& now) {
    for (auto e = list.rbegin(); e != list.rend(); ++e) {
        if (e->kind == Kind::Made && e->out_size == now.size && e->out_mtime == now.mtime) return &*e;
        if (e->kind == Kind::Rewriting && within_slack(e->out_mtime, now.mtime)) return &*e;
    }
    return nullptr;
}

void SourceRecords::keep_only_fitting(const platform::FileState& read) {
    std::vector<std::string> keys;
    for (const auto& [rel, list] : entries_) keys.push_back(rel);
    std::sort(keys.begin(), keys.end());
    std::string text = std::string(RECORD_FILE_HEADER) + '\n';
    std::unordered_map<std::string, std::vector<Entry>> kept;
    for (const auto& rel : keys) {
        const auto now = platform::file_state(join_path(folder_, rel));
        const Entry* e = now ? fitting(entries_[rel], *now) : nullptr;
        if (!e) continue;
        text += record_line(rel, *e) + '\n';
        kept[rel] = {*e};
    }
    // Windows moves nothing over a file that is open.
    out_.reset();
    if (!replace_record_file(folder_, file_, read, text)) return;
    entries_ = std::move(kept);
    has_header_ = true;
    ends_in_line_feed_ = true;
}

std::optional<std::string> SourceRecords::key(const std::string& output_path) const {
    const std::string path = normalize_path(output_path);
    size_t skip = folder_.size();
    if (path.size() <= skip || path.compare(0, skip, folder_) != 0) return std::nullopt;
    if (!is_sep(folder_.back())) {
        if (!is_sep(path[skip])) return std::nullopt;
        ++skip;
    }
    std::string rel = path.substr(skip);
    for (char& c : rel)
        if (is_sep(c)) c = '/';
    if (rel.empty()) return std::nullopt;
    return rel;
}

bool SourceRecords::append(const std::string& output_path, const Entry& entry, std::string* error) {
    const auto rel = key(output_path);
    if (!rel) {
        if (error) *error = output_path + " is not inside " + folder_;
        return false;
    }
    if (!problem_.empty()) {
        if (error) *error = problem_;
        return false;
    }
    if (entry.state == Output::Unfinished && !entry.id.whole) {
        if (error) *error = "an unfinished output needs the whole digest of its input";
        return false;
    }
    std::string text;
    std::lock_guard lock(mutex_);
    if (!out_) {
        out_ = platform::AppendFile::open(file_, error);
        if (!out_) return false;
        if (!has_header_) text = std::string(RECORD_FILE_HEADER) + "\n";
    }
    if (!ends_in_line_feed_) text += '\n';
    text += record_line(*rel, entry) + '\n';
    if (!out_->append(text, error)) {
        // Whatever part of it reached the file is no line; the next one starts on its own.
        ends_in_line_feed_ = false;
        return false;
    }
    has_header_ = true;
    ends_in_line_feed_ = true;
    entries_[*rel].push_back(entry);
    return true;
}

bool SourceRecords::record_state(const std::string& output_path, const std::string& file, Kind kind, const How& how,
                                 const InputIdentity& id, std::string* error) {
    const auto now = platform::file_state(file);
    if (!now) {
        if (error) *error = "cannot read " + file;
        return false;
    }
    return append(output_path, Entry{kind, how.state, now->size, now->mtime, id, how.reason}, error);
}

bool SourceRecords::record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                                std::string* error) {
    return record_made(output_path, written, id, How{}, error);
}

bool SourceRecords::record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                                Output state, std::string* error) {
    return record_made(output_path, written, id, How{state, {}}, error);
}

bool SourceRecords::record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                                const How& how, std::string* error) {
    return record_state(output_path, written, Kind::Made, how, id, error);
}

bool SourceRecords::record_now(const std::string& output_path, const InputIdentity& id, std::string* error) {
    return record_now(output_path, id, How{}, error);
}

bool SourceRecords::record_now(const std::string& output_path, const InputIdentity& id, Output state,
                               std::string* error) {
    return record_now(output_path, id, How{state, {}}, error);
}

bool SourceRecords::record_now(const std::string& output_path, const InputIdentity& id, const How& how,
                               std::string* error) {
    return record_state(output_path, output_path, Kind::Made, how, id, error);
}

bool SourceRecords::record_rewriting(const std::string& output_path, const InputIdentity& id, std::string* error) {
    return record_rewriting(output_path, id, How{}, error);
}

bool SourceRecords::record_rewriting(const std::string& output_path, const InputIdentity& id, Output state,
                                     std::string* error) {
    return record_rewriting(output_path, id, How{state, {}}, error);
}

bool SourceRecords::record_rewriting(const std::string& output_path, const InputIdentity& id, const How& how,
                                     std::string* error) {
    return record_state(output_path, output_path, Kind::Rewriting, how, id, error) && flush(error);
}

std::optional<SourceRecords::Fit> SourceRecords::recorded_for(const std::string& output_path) const {
    const auto rel = key(output_path);
    if (!rel) return std::nullopt;
    std::vector<Entry> list;
    {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(*rel);
        if (found == entries_.end()) return std::nullopt;
        list = found->second;
    }
    const auto now = platform::file_state(output_path);
    if (!now) return std::nullopt;
    const Entry* e = fitting(list, *now);
    if (!e) return std::nullopt;
    return Fit{e->id, e->kind == Kind::Made, e->state, e->reason, e->out_mtime, *now};
}

bool SourceRecords::flush(std::string* error) {
    std::lock_guard lock(mutex_);
    return !out_ || out_->flush(error);
}

std::optional<InputIdentity> input_identity(const std::string& path, platform::FileTime mtime) {
    const auto read = whole_identity(path);
    if (!read) return std::nullopt;
    return InputIdentity{read->sampled, InputIdentity::Whole{read->whole, mtime}};
}

namespace {

enum class Match { Same, Other, Unknown };

// How the input readable at `read_path`, whose size and time are those of `input`, compares with
// the input that `fit` records. `fresh` gets the input's identity when it had to be read whole.
Match compare_input(const std::string& read_path, const platform::FileState& input, const SourceRecords::Fit& fit,
                    std::optional<InputIdentity>* fresh) {
    const InputIdentity& recorded = fit.id;
    if (input.size != recorded.sampled.size) return Match::Other;
    if (recorded.whole && input.mtime != recorded.whole->mtime) {
        // Touched, copied again, or another file of the same size: only the whole content tells.
        auto now = input_identity(read_path, input.mtime);
        if (!now || now->sampled.size != input.size) return Match::Unknown;
        *fresh = now;
        return now->whole->digest == recorded.whole->digest ? Match::Same : Match::Other;
    }
    const auto sampled = source_identity(read_path);
    if (!sampled) return Match::Unknown;
    if (*sampled != recorded.sampled) return Match::Other;
    if (recorded.whole) return Match::Same;
    // A line of an earlier version: the samples are enough only with the input's time, which its
    // output was given and the line holds. Nothing else can tell a file that differs between the
    // samples.
    return input.mtime == fit.recorded_mtime ? Match::Same : Match::Unknown;
}

// A record of a copy that holds its input's bytes, made without a whole digest: only the bytes
// tell which input it holds.
bool copied_as_it_is(const SourceRecords::Fit& fit) {
    return (fit.state == SourceRecords::Output::Copied || fit.state == SourceRecords::Output::Fallback) &&
           !fit.id.whole;
}

}  // namespace

Origin output_origin(const std::string& input, const std::string& output, SourceRecords* records, bool only_copies,
                     std::optional<SourceRecords::How>* how) {
    // A record made with the output as it is speaks for it, without reading a large video whole.
    if (auto fit = records ? records->recorded_for(output) : std::nullopt) {
        const SourceRecords::How made{fit->state, fit->reason};
        if (copied_as_it_is(*fit)) {
            if (!same_bytes(input, output)) return only_copies ? Origin::Other : Origin::Unknown;
            if (how) *how = made;
            return Origin::ThisInput;
        }
        const auto state = platform::file_state(input);
        if (!state) return Origin::Unknown;
        std::optional<InputIdentity> fresh;
        switch (compare_input(input, *state, *fit, &fresh)) {
            case Match::Other: return Origin::Other;
            case Match::Unknown: return Origin::Unknown;
            case Match::Same: break;
        }
        // The next run takes the sampled check again.
        if (!fit->exact || fresh) records->record_now(output, fresh ? *fresh : fit->id, made);
        if (how) *how = made;
        return fit->state == SourceRecords::Output::Unfinished ? Origin::Unfinished : Origin::ThisInput;
    }
    if (same_bytes(input, output)) return Origin::ThisInput;
    // What an earlier version of the program recorded in the output itself: its input's samples,
    // and as its input's time the output's own.
    if (const auto recorded = recorded_source(output)) {
        const auto id = source_identity(input);
        const auto in_state = platform::file_state(input), out_state = platform::file_state(output);
        if (!id || !in_state || !out_state) return Origin::Unknown;
        if (*id != *recorded) return Origin::Other;
        if (in_state->mtime != out_state->mtime) return Origin::Unknown;
        if (records) records->record_now(output, *recorded);
        return Origin::ThisInput;
    }
    return only_copies ? Origin::Other : Origin::Unknown;
}

bool made_from_input(const std::string& input, const std::string& output, SourceRecords* records) {
    return output_origin(input, output, records) == Origin::ThisInput;
}

std::optional<platform::FileState> unfinished_output_of(const std::string& read_path, const platform::FileState& input,
                                                        const std::string& output, const SourceRecords& records) {
    const auto fit = records.recorded_for(output);
    if (!fit || fit->state != SourceRecords::Output::Unfinished) return std::nullopt;
    std::optional<InputIdentity> fresh;
    if (compare_input(read_path, input, *fit, &fresh) != Match::Same) return std::nullopt;
    return fit->output;
}

std::optional<platform::FileState> grown_fallback_of(const std::string& read_path, const platform::FileState& input,
                                                     const std::string& output, const SourceRecords& records) {
    const auto fit = records.recorded_for(output);
    if (!fit || fit->state != SourceRecords::Output::Fallback || !fit->exact) return std::nullopt;
    if (input.size <= fit->output.size || !starts_with_bytes(read_path, output)) return std::nullopt;
    return fit->output;
}

DateInjectionResult inject_date_recorded(const std::string& output, const std::string& date, SourceRecords* records) {
    if (!records) return inject_date_metadata(output, date);
    // A record with a whole digest fits an output made by a conversion or dated before; otherwise
    // the output is a copy, its own bytes and time its input's. Once a date is in it, only a whole
    // digest of those bytes tells its input.
    std::optional<InputIdentity> id;
    SourceRecords::How how;
    const auto fit = records->recorded_for(output);
    if (fit) {
        id = fit->id;
        how = {fit->state, fit->reason};
    }
    if (!fit || copied_as_it_is(*fit)) {
        const auto now = platform::file_state(output);
        id = now ? input_identity(output, now->mtime) : std::nullopt;
    }
    if (!id) return {false, "cannot read " + output};
    std::string why;
    if (!records->record_rewriting(output, *id, how, &why)) return {false, "cannot record its source: " + why};
    DateInjectionResult r = inject_date_metadata(output, date);
    // Failed or not, the record follows the file as it is now; should this line be lost, the one
    // before the rewrite still speaks for it.
    records->record_now(output, *id, how);
    return r;
}

}  // namespace zelvo

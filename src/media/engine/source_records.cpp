#include "media/engine/source_records.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>

#include "base/helpers.h"
#include "media/engine/output_layout.h"
#include "media/engine/zelvo_folder.h"
#include "platform/file_reader.h"
#include "platform/opened_file.h"

namespace zelvo {

namespace {

const std::string HEADER = "Zelvorant: which input each output in this folder was made from. Kept by the program.";
// Lines of earlier versions: the input's size and sampled digest only.
constexpr std::string_view MADE = "made", REWRITING = "rewriting";
// Lines with the input's whole digest and time; an unfinished output lacks its input's tags.
constexpr std::string_view FROM = "from", UNFINISHED = "unfinished", REWRITING_FROM = "rewriting-from",
                           REWRITING_UNFINISHED = "rewriting-unfinished";
// Where a line has no whole digest and time of its input.
constexpr std::string_view UNKNOWN = "-";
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

std::uint64_t fnv(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex16(std::uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
    return out;
}

// Every byte that could end, split or hide a line, and the escape itself, as "%XX".
std::string encode(std::string_view name) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

template <class T>
bool number(std::string_view s, T& v, int base = 10) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    return ec == std::errc() && p == s.data() + s.size();
}

// A file time as "{seconds}.{nine digits of nanoseconds}": any time a file system can hold.
std::string time_text(platform::FileTime t) {
    std::string nanos = std::to_string(t.nanoseconds);
    return std::to_string(t.seconds) + '.' + std::string(9 - nanos.size(), '0') + nanos;
}

bool parse_time(std::string_view s, platform::FileTime& t) {
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos || s.size() - dot != 10) return false;
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;
    if (!number(s.substr(0, dot), seconds) || s[dot + 1] == '-' || !number(s.substr(dot + 1), nanos)) return false;
    t = platform::FileTime::from_parts(seconds, nanos);
    return true;
}

// |a - b| <= REWRITE_SLACK_NS.
bool within_slack(platform::FileTime a, platform::FileTime b) {
    if (b < a) std::swap(a, b);
    if (a.seconds > std::numeric_limits<std::int64_t>::max() - 1) return true;
    return b <= platform::FileTime::from_parts(a.seconds, a.nanoseconds + REWRITE_SLACK_NS);
}

// Splits `line` into its checksum-guarded body's fields: the kind, then `count` fields, then the
// name, which is whatever follows.
std::optional<std::pair<std::string, std::vector<std::string_view>>> split_line(std::string_view line) {
    if (line.size() < 17 || line[16] != ' ') return std::nullopt;
    const std::string_view body = line.substr(17);
    std::uint64_t sum = 0;
    if (!number(line.substr(0, 16), sum, 16) || sum != fnv(body)) return std::nullopt;
    std::vector<std::string_view> fields;
    size_t at = 0;
    // The kind tells how many fields come before the name.
    for (size_t count = 1; fields.size() < count;) {
        const size_t space = body.find(' ', at);
        if (space == std::string_view::npos) return std::nullopt;
        fields.push_back(body.substr(at, space - at));
        at = space + 1;
        if (fields.size() == 1) count = fields[0] == MADE || fields[0] == REWRITING ? 5 : 7;
    }
    auto name = decode(body.substr(at));
    if (!name || name->empty()) return std::nullopt;
    return std::make_pair(std::move(*name), std::move(fields));
}

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string problem_text(const std::string& file, const std::string& reason) {
    return "The ZelvoFolder's record file cannot be used: " + file + ": " + reason;
}

std::string too_large(std::int64_t size, std::int64_t files) {
    return "it holds " + std::to_string(size) + " bytes, more than the records of the " + std::to_string(files) +
           (files == 1 ? " file" : " files") + " in the ZelvoFolder can need";
}

// Calls `take` with the key of every entry in `folder` and below that is not a folder (links not
// followed) and not a file of the program's own at its top, until it returns false.
void each_file(const std::string& folder, const std::function<bool(std::string)>& take) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs_path(folder);
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code eec;
        if (it->is_directory(eec) && !it->is_symlink(eec)) continue;
        const std::u8string rel8 = it->path().lexically_relative(root).generic_u8string();
        std::string rel(rel8.begin(), rel8.end());
        if (rel == SOURCE_RECORDS_NAME || rel == ZELVO_LOCK_NAME) continue;
        if (!take(std::move(rel))) return;
    }
}

struct RecordFile {
    std::unique_ptr<platform::FileReader> reader;    // none when there is no record file
    std::unique_ptr<platform::AppendFile> appender;  // for this run's records, with the reader
    std::int64_t bound = 0;                          // the most it may hold
    std::int64_t files = 0;                          // the files counted for the bound
    std::string problem;                             // why it cannot be used
};

// Opens the record file `file` of the ZelvoFolder `folder` for reading and for appending, when it
// is a file the program may use. `present`, when given, receives the keys of every file in the
// folder; otherwise they are only counted as far as the bound needs.
RecordFile open_record_file(const std::string& folder, const std::string& file,
                            std::unordered_set<std::string>* present) {
    RecordFile r;
    auto attempt = platform::FileReader::open(file);
    switch (attempt.outcome) {
        case platform::FileReader::Outcome::Missing: return r;
        case platform::FileReader::Outcome::NotRegular: r.problem = problem_text(file, attempt.error); return r;
        case platform::FileReader::Outcome::Failed:
            r.problem = problem_text(file, "it cannot be read: " + attempt.error);
            return r;
        case platform::FileReader::Outcome::Opened: break;
    }
    const std::int64_t size = attempt.file->size();
    const auto bound_for = [](std::int64_t files) { return RECORDS_FLOOR_BYTES + files * RECORDS_PER_FILE_BYTES; };
    if (present) {
        each_file(folder, [&](std::string key) {
            present->insert(std::move(key));
            return true;
        });
        r.files = static_cast<std::int64_t>(present->size());
    } else if (size > bound_for(0)) {
        each_file(folder, [&](std::string) { return bound_for(++r.files) < size; });
    }
    r.bound = bound_for(r.files);
    if (size > r.bound) {
        r.problem = problem_text(file, too_large(size, r.files));
        return r;
    }
    std::string why;
    bool missing = false;
    r.appender = platform::AppendFile::open(file, &why, false, &missing);
    if (!r.appender) {
        // Gone since it was opened: the next record makes it afresh.
        if (missing) return r;
        const std::string head = "cannot open " + file + ": ";
        if (why.rfind(head, 0) == 0) why.erase(0, head.size());
        r.problem = problem_text(file, "it cannot be written to: " + why);
        return r;
    }
    r.reader = std::move(attempt.file);
    return r;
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
    // Read as it comes, one line at a time: a line longer than any record is passed over unheld,
    // and the file is read no further than its bound, however it grows meanwhile.
    std::vector<char> buffer(64 * 1024);
    std::string line;
    bool overlong = false;
    std::int64_t total = 0;
    for (;;) {
        std::string why;
        const std::int64_t n = opened.reader->read(buffer.data(), buffer.size(), &why);
        if (n < 0) {
            problem_ = problem_text(file_, "it cannot be read: " + why);
            return;
        }
        if (n == 0) break;
        total += n;
        if (total > opened.bound) {
            problem_ = problem_text(file_, too_large(total, opened.files));
            return;
        }
        has_header_ = true;
        std::string_view chunk(buffer.data(), static_cast<size_t>(n));
        ends_in_line_feed_ = chunk.back() == '\n';
        while (!chunk.empty()) {
            const size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            if (!overlong && line.size() + piece.size() > MAX_RECORD_LINE) {
                overlong = true;
                std::string().swap(line);
            }
            if (end == std::string_view::npos) {
                if (!overlong) line.append(piece);
                break;
            }
            if (!overlong) {
                if (line.empty()) {
                    take_line(piece, present);
                } else {
                    line.append(piece);
                    take_line(line, present);
                    line.clear();
                }
            }
            overlong = false;
            chunk.remove_prefix(end + 1);
        }
    }
    // A last line without its line feed was cut short: it never ended.
}

void SourceRecords::take_line(std::string_view line, const std::unordered_set<std::string>& present) {
    auto parsed = parse_line(line);
    if (!parsed || !present.count(parsed->first)) return;
    entries_[parsed->first].push_back(std::move(parsed->second));
}

std::optional<std::pair<std::string, SourceRecords::Entry>> SourceRecords::parse_line(std::string_view line) {
    auto split = split_line(line);
    if (!split) return std::nullopt;
    const auto& f = split->second;
    Entry e;
    const std::string_view kind = f[0];
    if (kind == MADE || kind == FROM || kind == UNFINISHED) e.kind = Kind::Made;
    else if (kind == REWRITING || kind == REWRITING_FROM || kind == REWRITING_UNFINISHED) e.kind = Kind::Rewriting;
    else return std::nullopt;
    if (kind == UNFINISHED || kind == REWRITING_UNFINISHED) e.state = Output::Unfinished;
    if (!number(f[1], e.out_size) || !parse_time(f[2], e.out_mtime) || !number(f[3], e.id.sampled.size) ||
        f[4].size() != 16 || !number(f[4], e.id.sampled.digest, 16))
        return std::nullopt;
    if (f.size() == 7 && !(f[5] == UNKNOWN && f[6] == UNKNOWN)) {
        InputIdentity::Whole w;
        if (!parse_time(f[5], w.mtime) || f[6].size() != 16 || !number(f[6], w.digest, 16)) return std::nullopt;
        e.id.whole = w;
    }
    // Only an output whose input was read whole is ever recorded as unfinished.
    if (e.state == Output::Unfinished && !e.id.whole) return std::nullopt;
    return std::make_pair(std::move(split->first), e);
}

std::string SourceRecords::line_for(std::string_view relative, const Entry& e) {
    const bool unfinished = e.state == Output::Unfinished;
    const std::string_view kind = e.kind == Kind::Made ? (unfinished ? UNFINISHED : FROM)
                                                       : (unfinished ? REWRITING_UNFINISHED : REWRITING_FROM);
    std::string body = std::string(kind) + ' ' + std::to_string(e.out_size) + ' ' + time_text(e.out_mtime) + ' ' +
                       std::to_string(e.id.sampled.size) + ' ' + hex16(e.id.sampled.digest) + ' ';
    if (e.id.whole)
        body += time_text(e.id.whole->mtime) + ' ' + hex16(e.id.whole->digest) + ' ';
    else
        body += std::string(UNKNOWN) + ' ' + std::string(UNKNOWN) + ' ';
    body += encode(relative);
    return hex16(fnv(body)) + ' ' + body;
}

std::optional<std::string> record_file_problem(const std::string& folder) {
    const std::string normal = normalize_path(folder);
    RecordFile opened = open_record_file(normal, join_path(normal, std::string(SOURCE_RECORDS_NAME)), nullptr);
    if (opened.problem.empty()) return std::nullopt;
    return opened.problem;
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
        if (!has_header_) text = HEADER + "\n";
    }
    if (!ends_in_line_feed_) text += '\n';
    text += line_for(*rel, entry) + '\n';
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

bool SourceRecords::record_state(const std::string& output_path, const std::string& file, Kind kind, Output state,
                                 const InputIdentity& id, std::string* error) {
    const auto now = platform::file_state(file);
    if (!now) {
        if (error) *error = "cannot read " + file;
        return false;
    }
    return append(output_path, Entry{kind, state, now->size, now->mtime, id}, error);
}

bool SourceRecords::record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                                std::string* error) {
    return record_made(output_path, written, id, Output::Finished, error);
}

bool SourceRecords::record_made(const std::string& output_path, const std::string& written, const InputIdentity& id,
                                Output state, std::string* error) {
    return record_state(output_path, written, Kind::Made, state, id, error);
}

bool SourceRecords::record_now(const std::string& output_path, const InputIdentity& id, std::string* error) {
    return record_now(output_path, id, Output::Finished, error);
}

bool SourceRecords::record_now(const std::string& output_path, const InputIdentity& id, Output state,
                               std::string* error) {
    return record_state(output_path, output_path, Kind::Made, state, id, error);
}

bool SourceRecords::record_rewriting(const std::string& output_path, const InputIdentity& id, std::string* error) {
    return record_rewriting(output_path, id, Output::Finished, error);
}

bool SourceRecords::record_rewriting(const std::string& output_path, const InputIdentity& id, Output state,
                                     std::string* error) {
    return record_state(output_path, output_path, Kind::Rewriting, state, id, error) && flush(error);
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
    for (auto e = list.rbegin(); e != list.rend(); ++e) {
        if (e->kind == Kind::Made && e->out_size == now->size && e->out_mtime == now->mtime)
            return Fit{e->id, true, e->state, e->out_mtime, *now};
        if (e->kind == Kind::Rewriting && within_slack(e->out_mtime, now->mtime))
            return Fit{e->id, false, e->state, e->out_mtime, *now};
    }
    return std::nullopt;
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

}  // namespace

Origin output_origin(const std::string& input, const std::string& output, SourceRecords* records, bool only_copies) {
    // A record made with the output as it is speaks for it, without reading a large video whole.
    if (auto fit = records ? records->recorded_for(output) : std::nullopt) {
        const auto state = platform::file_state(input);
        if (!state) return Origin::Unknown;
        std::optional<InputIdentity> fresh;
        switch (compare_input(input, *state, *fit, &fresh)) {
            case Match::Other: return Origin::Other;
            case Match::Unknown: return Origin::Unknown;
            case Match::Same: break;
        }
        // The next run takes the sampled check again.
        if (!fit->exact || fresh) records->record_now(output, fresh ? *fresh : fit->id, fit->state);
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

DateInjectionResult inject_date_recorded(const std::string& output, const std::string& date, SourceRecords* records) {
    if (!records) return inject_date_metadata(output, date);
    // A record fits an output made by a conversion or dated before; without one the output is a
    // copy, and its own bytes and time are its input's.
    std::optional<InputIdentity> id;
    auto state = SourceRecords::Output::Finished;
    if (auto fit = records->recorded_for(output)) {
        id = fit->id;
        state = fit->state;
    } else if (const auto now = platform::file_state(output)) {
        id = input_identity(output, now->mtime);
    }
    if (!id) return {false, "cannot read " + output};
    std::string why;
    if (!records->record_rewriting(output, *id, state, &why)) return {false, "cannot record its source: " + why};
    DateInjectionResult r = inject_date_metadata(output, date);
    // Failed or not, the record follows the file as it is now; should this line be lost, the one
    // before the rewrite still speaks for it.
    records->record_now(output, *id, state);
    return r;
}

}  // namespace zelvo

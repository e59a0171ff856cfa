#include "media/engine/source_record_reader.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/helpers.h"
#include "media/engine/output_file.h"
#include "media/engine/output_layout.h"
#include "media/engine/source_record_format.h"
#include "media/engine/zelvo_folder.h"

namespace zelvo {

namespace {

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

std::int64_t bound_for(std::int64_t files) { return RECORDS_FLOOR_BYTES + files * RECORDS_PER_FILE_BYTES; }

}  // namespace

RecordFile open_record_file(const std::string& folder, const std::string& file,
                            std::unordered_set<std::string>* present) {
    RecordFile r;
    r.path = file;
    r.folder = folder;
    auto attempt = platform::FileReader::open(file);
    switch (attempt.outcome) {
        case platform::FileReader::Outcome::Missing: return r;
        case platform::FileReader::Outcome::NotRegular: r.problem = problem_text(file, attempt.error); return r;
        case platform::FileReader::Outcome::Failed:
            r.problem = problem_text(file, "it cannot be read: " + attempt.error);
            return r;
        case platform::FileReader::Outcome::Opened: break;
    }
    if (present) {
        each_file(folder, [&](std::string key) {
            present->insert(std::move(key));
            return true;
        });
        r.files = static_cast<std::int64_t>(present->size());
    }
    r.bound = bound_for(std::max<std::int64_t>(r.files, 0));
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

RecordRead read_record_lines(RecordFile& opened, const std::function<bool(std::string_view)>& take) {
    RecordRead result;
    if (!opened.reader) return result;
    const std::int64_t size = opened.reader->size();
    // Read as it comes, one line at a time: a line longer than any record is passed over unheld.
    std::vector<char> buffer(64 * 1024);
    std::string line;
    bool overlong = false, first = true;
    std::int64_t other = 0;  // bytes that are no record
    const auto ended = [&](std::string_view text) {
        if (std::exchange(first, false) && text == RECORD_FILE_HEADER) {
            result.ours = true;
            return;
        }
        ++result.lines;
        if (!take(text)) other += static_cast<std::int64_t>(text.size()) + 1;
    };
    // What is no record, and whatever came after the size the file had when it was opened, is held
    // to the bound; the folder's files are counted only once a file comes near it.
    const auto within_bound = [&] {
        const std::int64_t beyond = other + std::max<std::int64_t>(result.bytes - size, 0);
        if (beyond > opened.bound && opened.files < 0) {
            opened.files = 0;
            each_file(opened.folder, [&](std::string) {
                ++opened.files;
                return true;
            });
            opened.bound = bound_for(opened.files);
        }
        if (beyond <= opened.bound) return true;
        result.problem = problem_text(opened.path, too_large(std::max(size, result.bytes), opened.files));
        return false;
    };
    for (;;) {
        std::string why;
        const std::int64_t n = opened.reader->read(buffer.data(), buffer.size(), &why);
        if (n < 0) {
            result.problem = problem_text(opened.path, "it cannot be read: " + why);
            return result;
        }
        if (n == 0) break;
        result.bytes += n;
        result.any = true;
        std::string_view chunk(buffer.data(), static_cast<size_t>(n));
        result.ends_in_line_feed = chunk.back() == '\n';
        while (!chunk.empty()) {
            const size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            if (!overlong && line.size() + piece.size() > MAX_RECORD_LINE) {
                overlong = true;
                other += static_cast<std::int64_t>(line.size());
                std::string().swap(line);
            }
            if (overlong) other += static_cast<std::int64_t>(piece.size()) + (end == std::string_view::npos ? 0 : 1);
            if (end == std::string_view::npos) {
                if (!overlong) line.append(piece);
                break;
            }
            if (overlong) {
                first = false;
                ++result.lines;
            } else if (line.empty()) {
                ended(piece);
            } else {
                line.append(piece);
                ended(line);
                line.clear();
            }
            overlong = false;
            chunk.remove_prefix(end + 1);
        }
        if (!within_bound()) return result;
    }
    // A last line without its line feed was cut short: it never ended.
    other += static_cast<std::int64_t>(line.size());
    within_bound();
    return result;
}

std::optional<std::string> record_file_problem(const std::string& folder) {
    const std::string normal = normalize_path(folder);
    RecordFile opened = open_record_file(normal, join_path(normal, std::string(SOURCE_RECORDS_NAME)), nullptr);
    // Only a file larger than the bound can hold more than the bound of what is no record.
    if (opened.problem.empty() && opened.reader && opened.reader->size() > opened.bound)
        opened.problem = read_record_lines(opened, [](std::string_view line) {
                             return parse_record_line(line).has_value();
                         }).problem;
    if (opened.problem.empty()) return std::nullopt;
    return opened.problem;
}

bool replace_record_file(const std::string& folder, const std::string& file, const platform::FileState& expected,
                         std::string_view text, std::string* error) {
    auto temp = TempOutput::create(folder, "", error);
    if (!temp) return false;
    {
        auto out = platform::AppendFile::open(temp->path(), error, false);
        if (!out || !out->append(text, error) || !out->flush(error)) return false;
    }
    switch (temp->replace(file, expected, error, true)) {
        case TempOutput::Publish::Done: break;
        case TempOutput::Publish::Taken:
            if (error) *error = file + " changed while it was rewritten";
            return false;
        case TempOutput::Publish::Failed: return false;
    }
    // Should the new name not reach the disk, a power cut leaves the old file, which holds every
    // record the new one does.
    (void)flush_name(file);
    return true;
}

}  // namespace zelvo

#include "media/engine/source_record_reader.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "base/helpers.h"
#include "media/engine/output_layout.h"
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

}  // namespace

RecordFile open_record_file(const std::string& folder, const std::string& file,
                            std::unordered_set<std::string>* present) {
    RecordFile r;
    r.path = file;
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

RecordRead read_record_lines(RecordFile& opened, const std::function<void(std::string_view)>& take) {
    RecordRead result;
    if (!opened.reader) return result;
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
            result.problem = problem_text(opened.path, "it cannot be read: " + why);
            return result;
        }
        if (n == 0) break;
        total += n;
        if (total > opened.bound) {
            result.problem = problem_text(opened.path, too_large(total, opened.files));
            return result;
        }
        result.any = true;
        std::string_view chunk(buffer.data(), static_cast<size_t>(n));
        result.ends_in_line_feed = chunk.back() == '\n';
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
                    take(piece);
                } else {
                    line.append(piece);
                    take(line);
                    line.clear();
                }
            }
            overlong = false;
            chunk.remove_prefix(end + 1);
        }
    }
    // A last line without its line feed was cut short: it never ended.
    return result;
}

std::optional<std::string> record_file_problem(const std::string& folder) {
    const std::string normal = normalize_path(folder);
    RecordFile opened = open_record_file(normal, join_path(normal, std::string(SOURCE_RECORDS_NAME)), nullptr);
    if (opened.problem.empty()) return std::nullopt;
    return opened.problem;
}

}  // namespace zelvo

/*
 * Puts the run log on disk so that its final name appears only after every byte has been written.
 * The text gets the platform's line ends, goes into a temporary file in the target folder, and is
 * then published under a name made from the time. The two-folder overload repeats this in the
 * second folder if the first attempt fails, and merges both outcomes into one result.
 */
#include "ui/report/run_log_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/helpers.h"
#include "media/engine/output_file.h"
#include "ui/report/report_text.h"

namespace zelvo::ui {

namespace {

std::string platform_line_ends(const std::string& text) {
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

bool write_all(const std::string& path, const std::string& bytes, std::string* error) {
    std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    // Cleared so that a failure below is not reported with the reason of an earlier, unrelated
    // one.
    errno = 0;
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing here flushes the buffer while a failure can still be seen; the destructor would drop
    // it.
    if (f) f.close();
    if (!f) {
        *error = "cannot write " + path + ": " + (errno ? std::strerror(errno) : "write error");
        return false;
    }
    return true;
}

}  // namespace

RunLogSave save_run_log(const std::string& output_folder, const std::string& content, std::time_t now) {
    RunLogSave r;
    r.path = join_path(output_folder, run_log_file_name(now));
    auto temp = TempOutput::create(output_folder, ".txt", &r.error);
    if (!temp) return r;
    if (!write_all(temp->path(), platform_line_ends(content), &r.error)) return r;
    switch (temp->publish(r.path, &r.error)) {
        case TempOutput::Publish::Done: r.ok = true; break;
        case TempOutput::Publish::Taken: r.error = "a file of that name already exists: " + r.path; break;
        case TempOutput::Publish::Failed: break;
    }
    return r;
}

RunLogSave save_run_log(const std::string& output_folder, const std::optional<std::string>& fallback_folder,
                        const std::string& content, std::time_t now) {
    RunLogSave first = save_run_log(output_folder, content, now);
    if (first.ok || !fallback_folder) return first;
    std::error_code ec;
    // The error code is not checked: a folder that could not be made is left for the save below to
    // report.
    std::filesystem::create_directories(
        std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(fallback_folder->data()), fallback_folder->size())),
        ec);
    RunLogSave second = save_run_log(*fallback_folder, content, now);
    second.output_error = first.error;
    if (second.ok) {
        second.elsewhere = true;
        return second;
    }
    // Both attempts failed: the path and error returned are those of the output folder.
    first.fallback_error = second.error;
    return first;
}

}  // namespace zelvo::ui

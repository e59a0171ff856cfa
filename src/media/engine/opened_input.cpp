/*
 * Opens a job's input under the link rule, then answers later whether that input is still the same
 * file. The state taken at the first opening, `first_`, is the baseline for both later checks.
 * `file_` can be dropped by close() and is filled again by tool_path(), which is why const methods
 * may change it.
 */
#include "media/engine/opened_input.h"

#include <stdexcept>

#include "base/log.h"

namespace zelvo {

namespace {

platform::OpenedFile::Attempt open_file(const std::string& path, const InputLinkRule& rule, const std::string& ext) {
    return platform::OpenedFile::open(path, [&rule](const std::string& real) { return rule.holds(real); }, ext);
}

}  // namespace

OpenedInput::Attempt OpenedInput::open(const FileJob& data, const std::string& path, const std::string& ext) {
    std::shared_ptr<const InputLinkRule> rule = data.link_rule;
    // Without a rule on the job, its top folder alone sets the bounds. The rule is shared with the
    // new object, since reopening needs it again.
    if (!rule) rule = std::make_shared<const InputLinkRule>(std::vector<std::string>{data.top_folder});
    const auto opened = open_file(path, *rule, ext);
    Attempt a;
    switch (opened.outcome) {
        case platform::OpenedFile::Outcome::Opened:
            a.input = std::make_shared<const OpenedInput>(path, ext, rule, opened.file);
            break;
        case platform::OpenedFile::Outcome::Refused:
            log::logger().warning(link_outside_line(path));
            a.fault = InputFault::LinkOutside;
            break;
        case platform::OpenedFile::Outcome::NotRegular: a.not_regular = true; break;
        case platform::OpenedFile::Outcome::Failed:
            log::logger().error("Error reading " + path + ": " + opened.error);
            a.fault = InputFault::NotRead;
            break;
    }
    return a;
}

const std::string& OpenedInput::tool_path() const {
    if (!file_) {
        // Reopening passes the link rule again, and a file put under the same name meanwhile fails
        // the comparison with `first_`.
        auto again = open_file(path_, *rule_, ext_);
        if (!again.file || again.file->opened_state() != first_)
            throw std::runtime_error("it is no longer the file that was read");
        file_ = std::move(again.file);
    }
    const std::string& path = file_->tool_path();
    if (path.empty()) throw std::runtime_error("cannot hand the opened file to the tools: " + file_->tool_path_error());
    return path;
}

bool OpenedInput::held_still() const {
    const auto named = platform::file_state(path_);
    if (!named || *named != first_) return false;
    // After close() only the name can be checked; with the file still open, its own state must
    // match too.
    if (!file_) return true;
    const auto now = file_->state_now();
    return now && *now == first_;
}

void OpenedInput::log_changed() const {
    log::logger().error("Not processed: " + path_ +
                        " changed while it was being read (is it still being copied?)");
}

}  // namespace zelvo

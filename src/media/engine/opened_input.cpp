#include "media/engine/opened_input.h"

#include <stdexcept>

#include "base/input_links.h"
#include "base/log.h"

namespace zelvo {

OpenedInput::Attempt OpenedInput::open(const FileJob& data, const std::string& path, const std::string& ext) {
    std::shared_ptr<const InputLinkRule> rule = data.link_rule;
    if (!rule) rule = std::make_shared<const InputLinkRule>(std::vector<std::string>{data.top_folder});
    const auto opened =
        platform::OpenedFile::open(path, [&rule](const std::string& real) { return rule->holds(real); }, ext);
    Attempt a;
    switch (opened.outcome) {
        case platform::OpenedFile::Outcome::Opened:
            a.input = std::make_shared<const OpenedInput>(path, opened.file);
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
    const std::string& path = file_->tool_path();
    if (path.empty()) throw std::runtime_error("cannot hand the opened file to the tools: " + file_->tool_path_error());
    return path;
}

bool OpenedInput::held_still() const {
    const platform::FileState& first = file_->opened_state();
    const auto now = file_->state_now();
    const auto named = platform::file_state(path_);
    return now && named && *now == first && *named == first;
}

void OpenedInput::log_changed() const {
    log::logger().error("Not processed: " + path_ +
                        " changed while it was being read (is it still being copied?)");
}

}  // namespace zelvo

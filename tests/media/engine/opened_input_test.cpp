// A job's input: let go of once the tools are done with it, and taken up again only when it is
// still the file that was read.
#include "media/engine/opened_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "engine_run_fixture.h"
#include "media/engine/media_task.h"
#include "media/engine/picture_frames.h"
#include "media/engine/unsupported_task.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

class OpenedInputTest : public test::EngineRunTest {
protected:
    OpenedInputTest() : EngineRunTest("Camera") {}
};

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The descriptors of this process open on a file in `folder`.
std::size_t descriptors_in(const fs::path& folder) {
    const std::string prefix = fs::canonical(folder).string() + "/";
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

// Holds every open of one file (its inode, whatever name it has by then) until `on_open` has run
// for it, with the number of opens so far: a test can change what the file's name stands for at
// the very moment the file is opened. Needs the right to watch the file system (fanotify's
// permission events).
class OpenGate {
public:
    OpenGate(const fs::path& file, std::function<void(int)> on_open) : on_open_(std::move(on_open)) {
        group_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (group_ < 0) {
            why_ = std::string("fanotify: ") + std::strerror(errno);
            return;
        }
        if (::fanotify_mark(group_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0) {
            why_ = std::string("fanotify mark: ") + std::strerror(errno);
            return;
        }
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        watcher_ = std::thread([this] { answer(); });
    }
    ~OpenGate() {
        if (watcher_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            watcher_.join();
        }
        // Whatever is still waiting is let through as the group closes.
        if (group_ >= 0) ::close(group_);
        if (stop_ >= 0) ::close(stop_);
    }
    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    void answer() {
        int opens = 0;
        for (;;) {
            pollfd fds[2] = {{group_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            alignas(fanotify_event_metadata) char buf[4096];
            ssize_t n = ::read(group_, buf, sizeof buf);
            if (n <= 0) continue;
            for (auto* e = reinterpret_cast<fanotify_event_metadata*>(buf); FAN_EVENT_OK(e, n);
                 e = FAN_EVENT_NEXT(e, n)) {
                if (e->mask & FAN_OPEN_PERM) {
                    on_open_(++opens);
                    const fanotify_response allow{e->fd, FAN_ALLOW};
                    (void)!::write(group_, &allow, sizeof allow);
                }
                if (e->fd >= 0) ::close(e->fd);
            }
        }
    }

    std::function<void(int)> on_open_;
    std::string why_;
    int group_ = -1;
    int stop_ = -1;
    std::thread watcher_;
};

TEST_F(OpenedInputTest, OpenedAgainAfterCloseOnlyWhileItIsTheSameFile) {
    test::write_file(in / "a.jpg", "first");
    const auto a = OpenedInput::open(job("a.jpg"), (in / "a.jpg").string(), ".jpg");
    ASSERT_TRUE(a.input);
    a.input->close();
    EXPECT_EQ(test::read_file(a.input->tool_path()), "first");
    EXPECT_TRUE(a.input->held_still());

    a.input->close();
    test::write_file(in / "a.new", "other");
    fs::last_write_time(in / "a.new", fs::last_write_time(in / "a.jpg"));
    fs::rename(in / "a.new", in / "a.jpg");
    EXPECT_FALSE(a.input->held_still());
    EXPECT_THROW(a.input->tool_path(), std::runtime_error);
}

// Outputs waiting for their names in great numbers hold no input open each.
TEST_F(OpenedInputTest, ACopyWaitingForItsNameHoldsNoInputOpen) {
    std::vector<Staged<UnsupportedResult>> waiting;
    for (int i = 0; i < 40; ++i) test::write_file(in / ("n" + std::to_string(i) + ".txt"), "notes");
    const std::size_t before = open_descriptors();
    for (int i = 0; i < 40; ++i) waiting.push_back(stage_unsupported_task(job("n" + std::to_string(i) + ".txt")));
    EXPECT_LT(open_descriptors(), before + 40);
    for (auto& s : waiting) EXPECT_EQ(s.finish(true).status_code, TaskStatus::UnsupportedCopied);
    EXPECT_EQ(test::files_in(out).size(), 40u);
}

// The same for photos and videos: a finished output waiting for its name holds no descriptor of
// its input, so thousands of them waiting hold none either.
TEST_F(OpenedInputTest, AMediaOutputWaitingForItsNameHoldsNoInputOpen) {
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        names.push_back("IMG_" + std::to_string(i) + ".jpg");
        test::make_jpeg(in / names.back(), "2021:03:15 10:20:30");
    }
    for (int i = 0; i < 2; ++i) {
        names.push_back("VID_" + std::to_string(i) + ".mp4");
        test::make_video(in / names.back());
    }
    std::vector<Staged<MediaResult>> waiting;
    for (const auto& name : names) {
        waiting.push_back(stage_file_task(job(name)));
        ASSERT_FALSE(waiting.back().result) << name << " has an output waiting for its name";
    }
    EXPECT_EQ(descriptors_in(in), 0u);
    for (auto& s : waiting) EXPECT_NE(s.finish(true).status_code, TaskStatus::Failed);
    EXPECT_EQ(test::files_in(out).size(), names.size());
}

// The frames of a picture are counted in the file the job opened, not in whatever its name stands
// for a moment later: a scan of three pages whose name is taken by a still picture as the job opens
// it (and given back before the output takes its name) is still copied whole, not flattened.
TEST_F(OpenedInputTest, FramesAreCountedInTheFileTheJobOpened) {
    const fs::path scan = in / "scan.tif", kept = dir / "scan.kept", still = dir / "still.tif";
    test::make_frames(scan, 3);
    fs::create_hard_link(scan, kept);
    test::make_image(still);
    OpenGate gate(scan, [&](int opens) {
        if (opens == 1) fs::rename(still, scan);  // the job's own open
        if (opens == 2) fs::rename(kept, scan);   // the file read again, by whichever step reads it next
    });
    if (!gate.ok()) GTEST_SKIP() << "cannot hold the opens of a file here: " << gate.why();
    test::LogCapture log;
    const MediaResult r = process_file_task(job("scan.tif"));
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Camera/scan.tif"});
    EXPECT_TRUE(log.contains("scan.tif holds 3 frames; copied unchanged"));
    if (fs::exists(out_sub / "scan.tif")) {
        EXPECT_EQ(picture_frames((out_sub / "scan.tif").string(), ".tif"), 3);
    }
}

}  // namespace
}  // namespace zelvo

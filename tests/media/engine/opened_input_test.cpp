// A job's input: let go of once the tools are done with it, and taken up again only when it is
// still the file that was read.
#include "media/engine/opened_input.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine_run_fixture.h"
#include "media/engine/unsupported_task.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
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

}  // namespace
}  // namespace zelvo

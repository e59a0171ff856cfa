// Opening an input once: links and folders on the way are judged by where the opened file lies,
// the path handed to the tools leads to that opened file whatever its name stands for later, and
// its state is read again from the file itself and from its name.
#include "platform/opened_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/temp_dir.h"

using namespace zelvo::platform;
using zelvo::test::read_file;
using zelvo::test::TempDir;
using zelvo::test::write_file;
namespace fs = std::filesystem;

namespace {

class OpenedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(in / "a.jpg", "inside");
        write_file(in / "sub" / "b.jpg", "deeper");
        write_file(outside / "secret.jpg", "the user's own");
        fs::create_symlink(in / "sub" / "b.jpg", in / "link_in.jpg");
        fs::create_symlink(outside / "secret.jpg", in / "link_out.jpg");
        fs::create_symlink(outside, in / "folder_out");
        fs::create_symlink(in / "gone.jpg", in / "dangling.jpg");
        ASSERT_EQ(::mkfifo((in / "pipe.jpg").c_str(), 0600), 0);
    }

    OpenedFile::Attempt open(const std::string& name) {
        const std::string root = fs::canonical(in).string() + "/";
        return OpenedFile::open((in / name).string(),
                                [root](const std::string& real) { return real.rfind(root, 0) == 0; }, ".jpg");
    }

    TempDir dir;
    fs::path in = dir / "in";
    fs::path outside = dir / "outside";
};

TEST_F(OpenedFileTest, OpensOnlyWhatLiesWhereTheRuleAllows) {
    struct Case {
        const char* name;
        OpenedFile::Outcome outcome;
        std::string bytes;  // what the tools read, when opened
        std::string error;
    };
    const Case cases[] = {
        {"a.jpg", OpenedFile::Outcome::Opened, "inside", ""},
        {"link_in.jpg", OpenedFile::Outcome::Opened, "deeper", ""},
        {"link_out.jpg", OpenedFile::Outcome::Refused, "", ""},
        // The last part is no link: only where the opened file lies can tell.
        {"folder_out/secret.jpg", OpenedFile::Outcome::Refused, "", ""},
        {"missing.jpg", OpenedFile::Outcome::Failed, "", "No such file or directory"},
        {"dangling.jpg", OpenedFile::Outcome::Failed, "", "No such file or directory"},
        {"pipe.jpg", OpenedFile::Outcome::NotRegular, "", ""},
        {"sub", OpenedFile::Outcome::NotRegular, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = open(c.name);
        EXPECT_EQ(a.outcome, c.outcome);
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(a.file != nullptr, c.outcome == OpenedFile::Outcome::Opened);
        if (!a.file) continue;
        EXPECT_EQ(read_file(a.file->tool_path()), c.bytes);
        EXPECT_EQ(fs::path(a.file->tool_path()).extension(), ".jpg");
        // Another process reads the same file through the same path.
        const auto cat = run_process("cat", {a.file->tool_path()});
        EXPECT_TRUE(cat.ok()) << cat.error;
        EXPECT_EQ(cat.out, c.bytes);
    }
}

TEST_F(OpenedFileTest, TheToolsKeepTheOpenedFileWhenItsNameIsSwapped) {
    const auto a = open("link_in.jpg");
    ASSERT_TRUE(a.file);
    const std::string tool_path = a.file->tool_path();
    fs::remove(in / "link_in.jpg");
    fs::create_symlink(outside / "secret.jpg", in / "link_in.jpg");
    EXPECT_EQ(run_process("cat", {tool_path}).out, "deeper");
    // The name now stands for another file; the opened one is as it was.
    EXPECT_NE(file_state((in / "link_in.jpg").string()), a.file->opened_state());
    EXPECT_EQ(a.file->state_now(), a.file->opened_state());
}

TEST_F(OpenedFileTest, StateReadAgainShowsGrowthAndTheLinkGoesWithTheObject) {
    auto a = open("a.jpg");
    ASSERT_TRUE(a.file);
    const FileState first = a.file->opened_state();
    EXPECT_EQ(first.size, 6);
    EXPECT_EQ(file_state((in / "a.jpg").string()), first);
    std::ofstream((in / "a.jpg").string(), std::ios::app) << " and more";
    EXPECT_EQ(a.file->state_now()->size, 15);
    EXPECT_EQ(file_state((in / "a.jpg").string()), a.file->state_now());
    EXPECT_EQ(file_state((in / "nothing").string()), std::nullopt);

    const std::string tool_path = a.file->tool_path();
    a.file.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(tool_path)));
}

}  // namespace

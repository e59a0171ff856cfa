/*
 * Checks that saving a run log writes the text byte for byte into a file named after the given
 * time, and that a failed save reports its reason. Each test works in its own temporary folder and
 * inspects both the returned result and what the folder holds afterwards, so a stray or
 * overwritten file would show up.
 */
#include "ui/report/run_log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <unistd.h>

#include "support/temp_dir.h"
#include "ui/report/report_text.h"

using namespace zelvo;
using namespace zelvo::ui;
using namespace zelvo::test;
namespace fs = std::filesystem;

namespace {

// Lists one level only and in no defined order, so callers compare at most a single name or the
// count.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

}  // namespace

TEST(RunLogFile, WritesTheContentAsItIsUnderTheTimedName) {
    TempDir dir;
    const fs::path out = dir / "Zelvo 文件夹 📷";
    fs::create_directories(out);
    // One fixed time feeds both the save and the expected name; reading the clock twice could
    // straddle a second and give two names.
    const std::time_t now = std::time(nullptr);
    const std::string content = "Zelvorant ✓ report\nline two\n\n" + std::string(51, '=') + "\nRUNTIME MESSAGES\n";

    RunLogSave r = save_run_log(out.string(), content, now);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, (out / run_log_file_name(now)).string());
    EXPECT_EQ(names_in(out), std::vector<std::string>{run_log_file_name(now)}) << "no temporary file stays behind";
    // UTF-8 without a byte-order mark, line feeds as they were.
    EXPECT_EQ(read_file(r.path), content);
    EXPECT_TRUE(std::regex_match(run_log_file_name(now), std::regex(R"(Zelvorant_log_\d{8}_\d{6}\.txt)")));
    EXPECT_EQ(run_log_file_name(now), "Zelvorant_log_" + local_time_text(now, "%Y%m%d_%H%M%S") + ".txt");
}

TEST(RunLogFile, NeverReplacesAFileOfTheSameName) {
    TempDir dir;
    const std::time_t now = std::time(nullptr);
    // Occupies the exact name the save will choose for this time.
    write_file(dir / run_log_file_name(now), "earlier log");

    RunLogSave r = save_run_log(dir.path().string(), "new log", now);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("already exists"), std::string::npos) << r.error;
    EXPECT_EQ(read_file(dir / run_log_file_name(now)), "earlier log");
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
}

TEST(RunLogFile, AMissingOrReadOnlyFolderGivesTheSystemsReason) {
    TempDir dir;
    RunLogSave gone = save_run_log((dir / "deleted").string(), "x", std::time(nullptr));
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.error.find("No such file or directory"), std::string::npos) << gone.error;

    // The skip ends the test here, after the missing-folder half has already been checked.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path ro = dir / "ro";
    fs::create_directories(ro);
    // Without write permission the folder can still be listed and entered, but no file can be
    // created in it.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    RunLogSave denied = save_run_log(ro.string(), "x", std::time(nullptr));
    fs::permissions(ro, fs::perms::owner_all);
    EXPECT_FALSE(denied.ok);
    EXPECT_NE(denied.error.find("Permission denied"), std::string::npos) << denied.error;
    EXPECT_TRUE(names_in(ro).empty());
}

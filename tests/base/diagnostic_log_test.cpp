/*
 * Tests the name of the log file, the layout of a record, and setup_crash_logging with real files.
 * The fixture tests point XDG_STATE_HOME or HOME at a temporary folder, run the setup, log
 * something and read the file back. The setup returns either a path or an error text. It works on
 * the root logger, which the whole process shares, so the fixture puts that logger back after each
 * test.
 */
#include "base/diagnostic_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/log.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A value of -1 lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::vector<std::string> lines_of(const fs::path& p) {
    std::istringstream in(test::read_file(p));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class DiagnosticLog : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the handlers are gone while the temporary folder
    // still exists. Warning is also the level that the failed setup below expects to find
    // unchanged.
    void TearDown() override {
        log::root_logger().clear_handlers();
        log::root_logger().set_level(log::Level::Warning);
    }
    std::string today() { return log_filename(std::chrono::system_clock::now()); }

    test::TempDir tmp;
    test::ScopedEnv env;
};

}  // namespace

TEST(LogFilename, IsTheLocalDateAsEightDigits) {
    EXPECT_EQ(log_filename(local_time(2025, 1, 31, 14, 3, 7)), "Zelvorant_Debug_20250131.log");
    EXPECT_EQ(log_filename(local_time(2024, 12, 31, 23, 59, 59)), "Zelvorant_Debug_20241231.log");
    EXPECT_EQ(log_filename(local_time(2025, 1, 1, 0, 0, 0)), "Zelvorant_Debug_20250101.log");
}

TEST(FormatRecord, TimeLevelAndMessage) {
    // std::tm holds whole seconds, so the milliseconds are added afterwards. A line break in the
    // message passes through as it is.
    log::Record r{"Zelvorant", log::Level::Warning, "two\nlines", local_time(2025, 1, 31, 14, 3, 7) + std::chrono::milliseconds(412)};
    EXPECT_EQ(log::format_record(r), "2025-01-31 14:03:07,412 - WARNING - two\nlines");
    r.level = log::Level::Critical;
    r.message = "";
    // 5 ms must be padded to three digits, ",005".
    r.time = local_time(2025, 1, 31, 14, 3, 7) + std::chrono::milliseconds(5);
    EXPECT_EQ(log::format_record(r), "2025-01-31 14:03:07,005 - CRITICAL - ");
}

TEST_F(DiagnosticLog, FileInTheStateFolderGetsEveryLoggerFromInfoOn) {
    env.set("XDG_STATE_HOME", tmp.path().string());
    auto setup = setup_crash_logging();
    ASSERT_TRUE(setup.path) << setup.error;
    EXPECT_EQ(*setup.path, (tmp / "Zelvorant" / today()).string());

    log::logger().info("hello");
    log::get_logger("other.module").info("from another logger");
    log::get_logger("other.module").debug("too low");
    // Both lines form one record, so just the first carries a time and level; the second stands
    // bare in the file. With the debug record dropped, that makes four lines.
    log::logger().log_lines(log::Level::Error, {"first", "second"});

    auto lines = lines_of(*setup.path);
    ASSERT_EQ(lines.size(), 4u);
    std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - )");
    EXPECT_TRUE(std::regex_search(lines[0], stamp));
    EXPECT_TRUE(lines[0].ends_with(" - INFO - hello")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" - INFO - from another logger")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(" - ERROR - first")) << lines[2];
    EXPECT_EQ(lines[3], "second");
    // Text files use this platform's line ends.
    EXPECT_EQ(test::read_file(*setup.path).find('\r'), std::string::npos);
}

TEST_F(DiagnosticLog, ASecondStartAppends) {
    env.set("XDG_STATE_HOME", tmp.path().string());
    auto first = setup_crash_logging();
    ASSERT_TRUE(first.path);
    log::logger().info("first start");
    auto second = setup_crash_logging();
    ASSERT_EQ(second.path, first.path);
    log::logger().info("second start");
    auto lines = lines_of(*first.path);
    // The second setup must replace the first handler. If both were active, "second start" would
    // be written twice and the file would have three lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("first start"));
    EXPECT_TRUE(lines[1].ends_with("second start"));
}

TEST_F(DiagnosticLog, WithoutStateVariableTheHomeFolderDecides) {
    env.unset("XDG_STATE_HOME");
    env.set("HOME", tmp.path().string());
    auto setup = setup_crash_logging();
    ASSERT_TRUE(setup.path);
    EXPECT_EQ(*setup.path, (tmp / ".local" / "state" / "Zelvorant" / today()).string());
}

TEST_F(DiagnosticLog, AFileInTheFolderPlaceSendsTheLogToThePrivateTemporaryFolder) {
    env.set("XDG_STATE_HOME", tmp.path().string());
    // A plain file with the folder's name keeps the folder from being created, which forces the
    // fallback.
    test::write_file(tmp / "Zelvorant", "in the way");
    auto setup = setup_crash_logging();
    ASSERT_TRUE(setup.path);
    auto private_tmp = platform::private_temp_dir();
    ASSERT_TRUE(private_tmp);
    EXPECT_EQ(*setup.path, join_path(*private_tmp, today()));
    log::logger().info("in the temporary folder");
    EXPECT_NE(test::read_file(*setup.path).find("in the temporary folder"), std::string::npos);
    // This log lies outside the fixture's temporary folder, so the test removes it itself, after
    // the handler has let go of it.
    log::root_logger().clear_handlers();
    fs::remove(*setup.path);
}

TEST_F(DiagnosticLog, AFileThatCannotBeOpenedLeavesLoggingUnconfigured) {
    env.set("XDG_STATE_HOME", tmp.path().string());
    fs::create_directories(tmp / "Zelvorant" / today());  // a folder where the file should be
    auto setup = setup_crash_logging();
    // Here the folder exists and just the opening fails. That is reported as an error, without a
    // second try in the temporary folder.
    EXPECT_FALSE(setup.path);
    EXPECT_FALSE(setup.error.empty());
    EXPECT_EQ(log::root_logger().level(), log::Level::Warning);
}

TEST_F(DiagnosticLog, AProcessWithoutStandardOutputWritesEachRecordOnceToTheFile) {
    env.set("XDG_STATE_HOME", tmp.path().string());
    // Text still buffered must go out now, because descriptor 1 is about to be closed and would
    // next belong to another file.
    fflush(stdout);
    // Keeps a second descriptor for the real output. After the close, the next file opened gets
    // the lowest free number, which is 1 as long as 0 is in use. Anything written to standard
    // output would then land in the log, too.
    int saved = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    auto setup = setup_crash_logging();
    log::logger().info("only in the file");
    // If the handler closed its file after dup2, it would close the restored standard output
    // instead.
    log::root_logger().clear_handlers();  // the file holds descriptor 1 now: close it first
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // A failed write in the meantime would have left the stream's error flag set. The checks come
    // after this point so that their messages reach the real output.
    clearerr(stdout);
    ASSERT_TRUE(setup.path);
    // One record must give one line; a copy sent to standard output would show up here as a
    // second.
    EXPECT_EQ(lines_of(*setup.path).size(), 1u);
}

// A file name that holds control characters can never forge a line: wherever it is shown it
// stays on its own line with the characters escaped, and the file keeps its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "base/helpers.h"
#include "base/log.h"
#include "run/run_host_fixture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "ui/report/report_text.h"
#include "ui/review/date_fix_rows.h"
#include "ui/run/step4_progress.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

const std::string FORGED = "2026-01-01 00:00:00,000 - CRITICAL - FORGED LINE";
const std::string PHOTO = "x\n" + FORGED + ".jpg";
const std::string NOTE = "note\r" + FORGED + "\t\x1b[31m.txt";

// Lines of `text` that begin like the forged record.
std::vector<std::string> forged_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find(FORGED) != std::string::npos && line.rfind("2026-01-01", 0) == 0) out.push_back(line);
        if (line.find('\r') != std::string::npos) out.push_back(line);
    }
    return out;
}

TEST(EscapeControls, ControlCharactersAreShownAndEverythingElseKept) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.jpg", "plain name.jpg"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0bell\a", 9) + "\x1b[31m\x7f", "nul\\x00bell\\x07\\x1b[31m\\x7f"},
        {"next\xC2\x85line \xE2\x80\xA8 \xE2\x80\xA9", "next\\u0085line \\u2028 \\u2029"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xC2\xA0 C:\\Users", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xC2\xA0 C:\\Users"},
        {"bad \xFF\xC2", "bad \xFF\xC2"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_controls(c.in), c.out) << c.in;
}

TEST(ForgedLines, ANameWithALineFeedIsOneLineEverywhereItIsShown) {
    TempDir dir;
    const fs::path in = dir / "Camera", out = dir / "out";
    fs::create_directories(in);
    make_jpeg(in / PHOTO);
    write_file(in / NOTE, "note");

    // The diagnostic file's handler and the run log's capture, on the program logger.
    const fs::path diagnostic = dir / "diagnostic.log";
    const int fd = ::open(diagnostic.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    auto file = std::make_shared<log::FdHandler>(fd, true);
    auto capture = std::make_shared<ui::LogCaptureHandler>();
    log::logger().add_handler(file);
    log::logger().add_handler(capture);
    WindowlessRun r;
    r.run(r.inputs({in.string()}, out.string(), "copy"));
    log::logger().remove_handler(file);
    log::logger().remove_handler(capture);

    ASSERT_EQ(r.host.finishes, 1);
    const run::RunOutcome& o = *r.host.outcome;
    // The files keep their names.
    EXPECT_TRUE(fs::exists(out / "Camera" / PHOTO));
    EXPECT_TRUE(fs::exists(out / "Camera" / NOTE));

    const std::string shown_photo = "x\\n" + FORGED + ".jpg";
    const std::string diagnostic_text = read_file(diagnostic);
    EXPECT_NE(diagnostic_text.find(shown_photo), std::string::npos) << diagnostic_text;
    EXPECT_NE(diagnostic_text.find("note\\r" + FORGED + "\\t\\x1b[31m.txt"), std::string::npos) << diagnostic_text;
    EXPECT_EQ(forged_lines(diagnostic_text), std::vector<std::string>{});
    EXPECT_EQ(forged_lines(capture->text()), std::vector<std::string>{});

    ui::RunReportInput report;
    report.s = o.s;
    report.total_in = o.total_in;
    report.input_media_cnt = o.input_media_cnt;
    report.unsupported_file_paths = o.unsupported_file_paths;
    report.unsupported_log_list = o.unsupported_log_list;
    report.fallback_files_list = o.fallback_files_list;
    report.unsupported_skipped_list = {(in / ("skipped\n" + FORGED + ".doc")).string()};
    report.input_folders = {in.string()};
    report.output_folder = out.string();
    report.failed_injection_files = r.failed.snapshot();
    ASSERT_EQ(report.failed_injection_files.size(), 1u);
    const ui::ReportTexts texts = ui::build_report_texts(report, {}, 0, "2026-01-01 00:00:00");
    const std::string run_log = ui::run_log_content(texts.full_summary, capture->text());
    EXPECT_NE(run_log.find(shown_photo), std::string::npos) << run_log;
    EXPECT_NE(run_log.find("skipped\\n" + FORGED + ".doc"), std::string::npos) << run_log;
    EXPECT_EQ(forged_lines(run_log), std::vector<std::string>{});

    // The date-fix list.
    const std::string row = ui::row_file_name(report.failed_injection_files[0]);
    EXPECT_EQ(row.find('\n'), std::string::npos) << row;
    EXPECT_EQ(row.rfind("x\\n2026-01-01", 0), 0u) << row;
    EXPECT_EQ(forged_lines(ui::invalid_dates_message({PHOTO, NOTE})), std::vector<std::string>{});
}

TEST(ForgedLines, TheProgramsOwnLineBreaksStay) {
    TempDir dir;
    const fs::path diagnostic = dir / "diagnostic.log";
    const int fd = ::open(diagnostic.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    auto file = std::make_shared<log::FdHandler>(fd, true);
    log::logger().add_handler(file);
    log::logger().log_lines(log::Level::Info, {"", "=====", "PROCESSING FOLDER: " + PHOTO, "====="});
    log::logger().remove_handler(file);
    const std::string text = read_file(diagnostic);
    EXPECT_NE(text.find(" - INFO - \n=====\nPROCESSING FOLDER: x\\n" + FORGED + ".jpg\n=====\n"), std::string::npos)
        << text;
}

}  // namespace

// A file name that holds control characters can never forge a line: wherever it is shown it
// stays on its own line with the characters escaped, and the file keeps its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "base/helpers.h"
#include "base/log.h"
#include "run/run_host_fixture.h"
#include "run/run_scene.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "ui/report/final_report.h"
#include "ui/report/report_text.h"
#include "ui/report/run_log_file.h"
#include "ui/review/date_fix_rows.h"
#include "ui/run/step4_progress.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

// Shaped like a log record, time stamp first, so that a raw line break in front of it would yield
// a line that passes for a genuine one.
const std::string FORGED = "2026-01-01 00:00:00,000 - CRITICAL - FORGED LINE";
const std::string PHOTO = "x\n" + FORGED + ".jpg";
// The carriage return, tab and terminal escape test characters other than the line feed: a
// carriage return sends a terminal back to the start of the line, which std::getline does not
// treat as a break.
const std::string NOTE = "note\r" + FORGED + "\t\x1b[31m.txt";

// Lines of `text` that begin like the forged record.
std::vector<std::string> forged_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // std::getline splits at line feeds only, so a line ended by CR LF still carries its
        // carriage return. One is dropped here; any that is left sits inside the line and is
        // reported below, even without the forged text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find(FORGED) != std::string::npos && line.rfind("2026-01-01", 0) == 0) out.push_back(line);
        if (line.find('\r') != std::string::npos) out.push_back(line);
    }
    return out;
}

TEST(ForgedLines, ANameWithALineFeedIsOneLineEverywhereItIsShown) {
    TempDir dir;
    const fs::path in = dir / "Camera", out = dir / "out";
    fs::create_directories(in);
    make_jpeg(in / PHOTO);
    write_file(in / NOTE, "note");
    // A name that holds, as text, what the other one is shown as.
    const std::string shown_note = "note\\r" + FORGED + "\\t\\x1b[31m.txt";
    // Both notes can lie in one folder because their names differ on disk: one holds a real
    // carriage return, the other a backslash and an r. Shown names must keep them apart as well.
    write_file(in / shown_note, "note");

    // The diagnostic file's handler and the run log's capture, on the program logger.
    const fs::path diagnostic = dir / "diagnostic.log";
    const int fd = ::open(diagnostic.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    auto file = std::make_shared<log::FdHandler>(fd, true);
    auto capture = std::make_shared<ui::LogCaptureHandler>();
    // The logger is shared by the whole process, so the handlers are attached just for the run. No
    // ASSERT stands between adding and removing them, since its early return would leave them
    // attached for later tests.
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
    EXPECT_NE(diagnostic_text.find(shown_note), std::string::npos) << diagnostic_text;
    // A backslash that is really in a name is shown doubled. The text searched for above, with
    // single backslashes, can therefore come only from the name with real control characters, and
    // this one only from its look-alike.
    EXPECT_NE(diagnostic_text.find("note\\\\r" + FORGED + "\\\\t\\\\x1b[31m.txt"), std::string::npos) << diagnostic_text;
    EXPECT_EQ(forged_lines(diagnostic_text), std::vector<std::string>{});
    EXPECT_EQ(forged_lines(capture->text()), std::vector<std::string>{});

    ui::RunReportInput report;
    report.s = o.s;
    report.total_in = o.total_in;
    report.input_media_cnt = o.input_media_cnt;
    report.unsupported_file_paths = o.unsupported_file_paths;
    report.unsupported_log_list = o.unsupported_log_list;
    report.fallback_files_list = o.fallback_files_list;
    // No such file exists; the path is put straight into the report so that the skipped list is
    // tested with a line feed in a name too.
    report.unsupported_skipped_list = {(in / ("skipped\n" + FORGED + ".doc")).string()};
    report.input_folders = {in.string()};
    report.output_folder = out.string();
    report.failed_injection_files = r.failed.snapshot();
    // The photo was made without a date and is the one entry expected here. The check must stop
    // the test on failure, because element 0 is read further down.
    ASSERT_EQ(report.failed_injection_files.size(), 1u);
    const ui::ReportTexts texts = ui::build_report_texts(report, {}, 0, "2026-01-01 00:00:00");
    const std::string run_log = ui::run_log_content(texts.full_summary, capture->text());
    EXPECT_NE(run_log.find(shown_photo), std::string::npos) << run_log;
    EXPECT_NE(run_log.find("skipped\\n" + FORGED + ".doc"), std::string::npos) << run_log;
    EXPECT_EQ(forged_lines(run_log), std::vector<std::string>{});

    // The date-fix list.
    const std::string row = ui::row_file_name(report.failed_injection_files[0]);
    EXPECT_EQ(row.find('\n'), std::string::npos) << row;
    // rfind with position 0 is a prefix test: the row has to begin with x, a backslash and an n,
    // followed directly by the forged date.
    EXPECT_EQ(row.rfind("x\\n2026-01-01", 0), 0u) << row;
    EXPECT_EQ(forged_lines(ui::invalid_dates_message({PHOTO, NOTE})), std::vector<std::string>{});
}

// A name that would reorder its line, or that is not UTF-8 at all, reaches the run log and the
// report escaped; the files keep their names.
TEST(ForgedLines, BidirectionalControlsAndBytesThatAreNotUtf8AreShownEscaped) {
    TempDir dir;
    const fs::path in = dir / "Camera", out = dir / "out";
    fs::create_directories(in);
    // E2 80 AE is U+202E, the right-to-left override, which makes the end of the name read as
    // "exe.jpg" backwards. FF and FE occur nowhere in valid UTF-8. A hex escape in a literal runs
    // on through hex digits, so the character after it must not be one; g and the full stop are
    // fine.
    const std::string bidi_photo = "IMG_1\xE2\x80\xAEgpj.exe.jpg", raw_photo = "IMG_2\xFF\xFE.jpg";
    const std::string raw_note = "note\xFF \xE2\x81\xA6.txt";
    make_jpeg(in / bidi_photo);
    make_jpeg(in / raw_photo);
    write_file(in / raw_note, "note");

    auto capture = std::make_shared<ui::LogCaptureHandler>();
    log::logger().add_handler(capture);
    WindowlessRun r;
    r.run(r.inputs({in.string()}, out.string(), "copy"));
    log::logger().remove_handler(capture);
    ASSERT_EQ(r.host.finishes, 1);
    const run::RunOutcome& o = *r.host.outcome;
    for (const std::string& name : {bidi_photo, raw_photo, raw_note}) EXPECT_TRUE(fs::exists(out / "Camera" / name));

    ui::RunReportInput report = ui::report_input_from(o);
    report.unsupported_skipped_list = {(in / ("skipped\xE2\x80\xAE\xFE.doc")).string()};
    report.input_folders = {in.string()};
    report.output_folder = out.string();
    report.failed_injection_files = r.failed.snapshot();
    const ui::ReportTexts texts = ui::build_report_texts(report, {}, 0, "2026-01-01 00:00:00");
    const std::string run_log = ui::run_log_content(texts.full_summary, capture->text());
    for (const std::string shown : {"IMG_1\\u202egpj.exe.jpg", "IMG_2\\xff\\xfe.jpg", "note\\xff \\u2066.txt"})
        EXPECT_NE(run_log.find(shown), std::string::npos) << shown << "\n" << run_log;
    EXPECT_NE(texts.full_summary.find("skipped\\u202e\\xfe.doc"), std::string::npos) << texts.full_summary;
    // The bytes are searched for raw, but a failure message prints them escaped so that it is not
    // reordered itself.
    for (const std::string raw : {"\xE2\x80\xAE", "\xE2\x81\xA6", "\xFF", "\xFE"})
        EXPECT_EQ(run_log.find(raw), std::string::npos) << escape_controls(raw);
}

// Lines of `text` that hold a character shown escaped wherever a name is shown: a control (a tab
// is the report's own), a bidirectional control or a byte that is no part of UTF-8 (the escape
// character stands in the escapes themselves).
std::vector<std::string> lines_with_raw_controls(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Tabs and backslashes are blanked in a copy because escape_controls would change them
        // although they are allowed here. If the copy still changes, a raw control is left: "a\tb"
        // with a real tab passes, a line holding a raw escape character does not.
        std::string plain = line;
        for (char& c : plain)
            if (c == '\t' || c == '\\') c = ' ';
        if (escape_controls(plain) != plain) out.push_back(escape_controls(line));
    }
    return out;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) out.push_back(line);
    return out;
}

// A folder that cannot be listed is named in the report's list of what could not be read; its
// name, however it was made, stays on that line and shows no raw control in the saved run log.
TEST(ForgedLines, AFolderThatCannotBeListedForgesNoLineInTheSavedReport) {
    TempDir dir;
    const fs::path in = dir / "Camera", out = dir / "out";
    const std::string TICK = "[\xE2\x9C\x93]";
    // Claims 9 of 9 files, while the run handles one, so a forged status line cannot be mistaken
    // for the true "1 out of 1".
    const std::string forged_status = TICK + " Successfully Processed:  9 out of 9 files";
    const std::string locked_name = "Locked\n" + forged_status + "\xE2\x80\xAE\r\x1b[2K";
    fs::create_directories(in / locked_name);
    make_jpeg(in / "open.jpg", "2021:03:15 10:00:00");
    // Has to be written before the folder loses its rights. Its photo is not in the expected count
    // of one, as the run cannot list the folder.
    make_jpeg(in / locked_name / "inside.jpg", "2021:03:15 10:00:00");
    fs::create_directories(out);
    fs::permissions(in / locked_name, fs::perms::none);
    write_file(dir / "probe", "");
    fs::permissions(dir / "probe", fs::perms::none);

    auto capture = std::make_shared<ui::LogCaptureHandler>();
    log::logger().add_handler(capture);
    WindowlessRun r;
    // Mode 0 does not stop a process with root's rights, so the run goes through
    // without_file_rights; when that returns false the test is skipped below.
    const bool ran = without_file_rights(dir / "probe", [&] { r.run(r.inputs({in.string()}, out.string(), "copy")); });
    log::logger().remove_handler(capture);
    // Comes before the skip and the assertions, each of which may leave the test: an ordinary user
    // could not list or empty the folder while it has no rights.
    fs::permissions(in / locked_name, fs::perms::owner_all);
    if (!ran) GTEST_SKIP() << "this process reads any folder whatever its rights, and cannot give that up";
    ASSERT_EQ(r.host.finishes, 1);
    const run::RunOutcome& o = *r.host.outcome;
    ASSERT_EQ(o.unread_list.size(), 1u);

    ui::RunReportInput report = ui::report_input_from(o);
    report.input_folders = {in.string()};
    report.output_folder = out.string();
    report.failed_injection_files = r.failed.snapshot();
    const ui::ReportTexts texts = ui::build_report_texts(report, {}, 0, "2026-01-01 00:00:00");
    // The log is saved and read back, so the checks below see the bytes on disk and not just the
    // text in memory.
    const ui::RunLogSave saved =
        ui::save_run_log(out.string(), ui::run_log_content(texts.full_summary, capture->text()), std::time(nullptr));
    ASSERT_TRUE(saved.ok) << saved.error;
    const std::string run_log = read_file(saved.path);

    // The one status line is the report's own.
    EXPECT_EQ(lines_starting(run_log, TICK), std::vector<std::string>{TICK + " Successfully Processed:  1 out of 1 files"});
    // Comparing whole lists also compares the number of lines, so an extra status line in either
    // text fails.
    EXPECT_EQ(lines_starting(texts.popup_summary, TICK), lines_starting(run_log, TICK));
    EXPECT_EQ(lines_with_raw_controls(run_log), std::vector<std::string>{});
    EXPECT_EQ(lines_with_raw_controls(texts.popup_summary), std::vector<std::string>{});
    const std::string shown = "Could not be read: " + escape_controls((in / locked_name).string()) + ": Permission denied";
    EXPECT_EQ(lines_starting(run_log, "Could not be read: "), std::vector<std::string>{shown});
}

TEST(ForgedLines, TheProgramsOwnLineBreaksStay) {
    TempDir dir;
    const fs::path diagnostic = dir / "diagnostic.log";
    const int fd = ::open(diagnostic.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    auto file = std::make_shared<log::FdHandler>(fd, true);
    log::logger().add_handler(file);
    // Each list item is a line of its own, and the breaks between items stay. The line feed inside
    // PHOTO belongs to an item and is escaped. The empty first item leaves the record's prefix
    // alone on its line, with the rest starting below it.
    log::logger().log_lines(log::Level::Info, {"", "=====", "PROCESSING FOLDER: " + PHOTO, "====="});
    log::logger().remove_handler(file);
    const std::string text = read_file(diagnostic);
    EXPECT_NE(text.find(" - INFO - \n=====\nPROCESSING FOLDER: x\\n" + FORGED + ".jpg\n=====\n"), std::string::npos)
        << text;
}

}  // namespace

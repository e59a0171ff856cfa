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
        // Bytes that are no part of well-formed UTF-8: stray, cut short, overlong, a surrogate.
        {"bad \xFF\xC2", "bad \\xff\\xc2"},
        {"\xFF\xFE\x80.jpg", "\\xff\\xfe\\x80.jpg"},
        {"over\xC0\xAF long \xED\xA0\x80", "over\\xc0\\xaf long \\xed\\xa0\\x80"},
        {"cut \xE6\x97", "cut \\xe6\\x97"},
        // Overlong in three and four bytes (a '/', a line feed), and past U+10FFFF; the first and
        // last code points of each length stay.
        {"a\xE0\x80\xAF" "b\xF0\x80\x80\xAF" "c\xE0\x80\x8A", "a\\xe0\\x80\\xafb\\xf0\\x80\\x80\\xafc\\xe0\\x80\\x8a"},
        {"\xF4\x90\x80\x80 \xF7\xBF\xBF\xBF", "\\xf4\\x90\\x80\\x80 \\xf7\\xbf\\xbf\\xbf"},
        {"\xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",
         "\xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
        // Controls that reorder what a line shows.
        {"evil\xE2\x80\xAEgpj.exe", "evil\\u202egpj.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9", "\\u2066a\\u2067b\\u2068c\\u2069"},
        // Text in any script, emoji with joiners, marks and right-to-left letters stays as it is.
        {"\xE6\x97\xA5\xE6\x9C\xAC \xED\x95\x9C \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAF",
         "\xE6\x97\xA5\xE6\x9C\xAC \xED\x95\x9C \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAF"},
        {"\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5 \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD\xE2\x80\x8D\xE2\x99\x80",
         "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5 \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD\xE2\x80\x8D\xE2\x99\x80"},
        // Characters that show nothing, so that two different names look alike: zero-width
        // space, non-joiner and joiner, the direction marks, word joiner, zero-width no-break space.
        {"IMG\xE2\x80\x8B_1.jpg a\xE2\x80\x8C" "b a\xE2\x80\x8D" "b", "IMG\\u200b_1.jpg a\\u200cb a\\u200db"},
        {"\xE2\x80\x8E" "abc\xE2\x80\x8F \xD8\xA7\xD8\xA8\xD8\x9C" "1", "\\u200eabc\\u200f \xD8\xA7\xD8\xA8\\u061c1"},
        {"\xEF\xBB\xBF" "name\xE2\x81\xA0.jpg", "\\ufeffname\\u2060.jpg"},
        // A joiner that joins no two parts of an emoji shows nothing either.
        {"\xE2\x80\x8D\xF0\x9F\x91\xA8 \xF0\x9F\x91\xA8\xE2\x80\x8D" "a \xF0\x9F\x91\xA8\xE2\x80\x8D",
         "\\u200d\xF0\x9F\x91\xA8 \xF0\x9F\x91\xA8\\u200da \xF0\x9F\x91\xA8\\u200d"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xE2\x80\x8D\xF0\x9F\x91\xA9", "\xF0\x9F\x91\xA8\\u200d\\u200d\xF0\x9F\x91\xA9"},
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

// A name that would reorder its line, or that is not UTF-8 at all, reaches the run log and the
// report escaped; the files keep their names.
TEST(ForgedLines, BidirectionalControlsAndBytesThatAreNotUtf8AreShownEscaped) {
    TempDir dir;
    const fs::path in = dir / "Camera", out = dir / "out";
    fs::create_directories(in);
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
    for (const std::string raw : {"\xE2\x80\xAE", "\xE2\x81\xA6", "\xFF", "\xFE"})
        EXPECT_EQ(run_log.find(raw), std::string::npos) << escape_controls(raw);
}

// Lines of `text` that hold a character shown escaped wherever a name is shown: a control (a tab
// is the report's own), a bidirectional control or a byte that is no part of UTF-8.
std::vector<std::string> lines_with_raw_controls(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string plain = line;
        for (char& c : plain)
            if (c == '\t') c = ' ';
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
    const std::string forged_status = TICK + " Successfully Processed:  9 out of 9 files";
    const std::string locked_name = "Locked\n" + forged_status + "\xE2\x80\xAE\r\x1b[2K";
    fs::create_directories(in / locked_name);
    make_jpeg(in / "open.jpg", "2021:03:15 10:00:00");
    make_jpeg(in / locked_name / "inside.jpg", "2021:03:15 10:00:00");
    fs::create_directories(out);
    fs::permissions(in / locked_name, fs::perms::none);
    write_file(dir / "probe", "");
    fs::permissions(dir / "probe", fs::perms::none);

    auto capture = std::make_shared<ui::LogCaptureHandler>();
    log::logger().add_handler(capture);
    WindowlessRun r;
    const bool ran = without_file_rights(dir / "probe", [&] { r.run(r.inputs({in.string()}, out.string(), "copy")); });
    log::logger().remove_handler(capture);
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
    const ui::RunLogSave saved =
        ui::save_run_log(out.string(), ui::run_log_content(texts.full_summary, capture->text()), std::time(nullptr));
    ASSERT_TRUE(saved.ok) << saved.error;
    const std::string run_log = read_file(saved.path);

    // The one status line is the report's own.
    EXPECT_EQ(lines_starting(run_log, TICK), std::vector<std::string>{TICK + " Successfully Processed:  1 out of 1 files"});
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
    log::logger().log_lines(log::Level::Info, {"", "=====", "PROCESSING FOLDER: " + PHOTO, "====="});
    log::logger().remove_handler(file);
    const std::string text = read_file(diagnostic);
    EXPECT_NE(text.find(" - INFO - \n=====\nPROCESSING FOLDER: x\\n" + FORGED + ".jpg\n=====\n"), std::string::npos)
        << text;
}

}  // namespace

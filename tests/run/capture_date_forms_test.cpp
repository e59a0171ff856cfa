// What a whole run makes of the capture dates its inputs carry: a date counts only in the
// capture-date form with every field in range ("Skipped (Metadata Existed)"); for a blank,
// dashed, negative or cut-short date the run asks what to do with the copy, as for none.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "media/engine/folder_composition.h"
#include "run/run_host_fixture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "ui/report/final_report.h"
#include "ui/report/report_text.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

using Make = std::function<void(const fs::path&)>;

// A photo whose EXIF holds `date` as DateTime, DateTimeOriginal and DateTimeDigitized.
Make photo(const std::string& date) {
    return [date](const fs::path& p) {
        make_image(p, {.date_time = date, .date_time_original = date, .date_time_digitized = date});
    };
}

// A video whose only date is the Apple creation date `date`, text of any form.
Make apple_video(const std::string& date) {
    return [date](const fs::path& p) {
        make_video(p, {.extra_args = {"-movflags", "use_metadata_tags", "-metadata",
                                      "com.apple.quicktime.creationdate=" + date}});
    };
}

Make video_created(const std::string& when) {
    return [when](const fs::path& p) { make_video(p, {.creation_time = when}); };
}

TEST(CaptureDateForms, OnlyTheCaptureDateFormCountsAsADate) {
    struct Case {
        std::string name;  // the output keeps the name's stem
        Make make;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"IMG_good.jpg", photo("2021:03:15 10:20:30"), false},
        {"IMG_blank.jpg", photo("    :  :     :  :  "), true},
        {"IMG_blank_short.jpg", photo("    :  :     "), true},
        {"IMG_dashes.jpg", photo("----:--:-- --:--:--"), true},
        {"IMG_negative.jpg", photo("-001:01:01 00:00:00"), true},
        {"IMG_year.jpg", photo("2021"), true},
        {"IMG_nines.jpg", photo("9999:99:99 99:99:99"), true},
        {"IMG_converted_good.png", photo("2021:03:15 10:20:30"), false},
        {"IMG_converted_blank.png", photo("    :  :     :  :  "), true},
        {"VID_utc.mp4", video_created("2021-03-15T10:20:30Z"), false},
        {"VID_apple_zone.mov", apple_video("2021-03-15T10:20:30+0200"), false},
        {"VID_apple_blank.mov", apple_video("    :  :     :  :  "), true},
        {"VID_apple_negative.mp4", apple_video("-001:01:01 00:00:00"), true},
        {"VID_apple_year.mov", apple_video("2021"), true},
    };
    TempDir dir;
    const fs::path in = dir / "Camera", out = dir / "Zelvo";
    fs::create_directories(in);
    for (const auto& c : cases) c.make(in / c.name);

    WindowlessRun r;
    r.run(r.inputs({in.string()}, out.string(), "copy"));
    ASSERT_EQ(r.host.finishes, 1);
    ASSERT_TRUE(r.host.outcome);
    std::set<std::string> asked;
    for (const auto& q : r.host.questions) asked.insert(fs::path(q).stem().string());
    int dated = 0;
    for (const auto& c : cases) {
        const std::string stem = fs::path(c.name).stem().string();
        EXPECT_EQ(asked.count(stem) == 1, c.asked) << c.name;
        dated += !c.asked;
    }
    EXPECT_EQ(r.host.questions.size(), cases.size() - static_cast<size_t>(dated));
    EXPECT_EQ(r.host.outcome->s.skipped_metadata_existed, dated);

    ui::RunReportInput report = ui::report_input_from(*r.host.outcome);
    report.input_folders = {in.string()};
    report.output_folder = out.string();
    report.failed_injection_files = r.failed.snapshot();
    const std::string text =
        ui::build_report_texts(report, scan_folder_composition(out.string()), 0, "2026-01-01 00:00:00").full_summary;
    EXPECT_NE(text.find("\nSkipped (Metadata Existed): \t" + std::to_string(dated) + "\n"), std::string::npos) << text;
}

}  // namespace

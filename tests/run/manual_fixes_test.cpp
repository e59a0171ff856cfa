/*
 * Writes typed capture dates into real JPEGs through run_manual_fixes and reads them back with
 * ExifTool. The call takes the ZelvoFolder, pairs of path and date, the shared list of files still
 * without a date, and a step callback that may be null. It returns how many dates were written and
 * takes those files off the list, so what remains there can be tried again. The tests also follow
 * its effect on later runs and its refusal while another run holds the folder.
 */
#include "run/manual_fixes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"
#include "platform/file_times.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

TEST(ManualFixes, WritesEachDateAndKeepsTheFailuresListed) {
    TempDir d;
    const std::string a = (d / "a.jpg").string(), b = (d / "b.jpg").string(), c = (d / "c.txt").string();
    make_jpeg(a);
    make_jpeg(b);
    write_file(c, "text");
    run::PathList failed;
    for (const auto& p : {a, b, c}) failed.add(p);
    LogCapture log;
    std::vector<run::ManualFixStep> steps;
    // The text file, which cannot take the date, stands between the two photos, so b.jpg shows
    // that a failure does not stop the rest.
    const int written = run::run_manual_fixes(d.path().string(),
                                              {{a, "2020:05:06 12:00:00"}, {c, "2020:05:06 12:00:00"}, {b, "2021:01:02 12:00:00"}},
                                              failed, [&](const run::ManualFixStep& s) { steps.push_back(s); });
    EXPECT_EQ(written, 2);
    EXPECT_EQ(failed.snapshot(), std::vector<std::string>{c});
    EXPECT_EQ(exiftool_read(a, "DateTimeOriginal"), "2020:05:06 12:00:00");
    EXPECT_EQ(exiftool_read(b, "DateTimeOriginal"), "2021:01:02 12:00:00");
    EXPECT_TRUE(log.contains("Fixed (Manual): a.jpg -> 2020:05:06 12:00:00"));
    EXPECT_TRUE(log.contains("Failed (Manual): c.txt"));
    // A step is reported for the failed file too, and counters start at 1.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].counter, 1);
    EXPECT_EQ(steps[0].total, 3);
    EXPECT_EQ(steps[0].name, "a.jpg");
    EXPECT_EQ(steps[0].estimate, "Calculating...");
    EXPECT_EQ(steps[2].counter, 3);
}

// A date typed after the run goes into a copy whose bytes were its input's: the copy goes on
// counting as made from that input in the next run, also when the input was copied again since.
TEST(ManualFixes, ACopyGivenADateStaysMadeFromItsInput) {
    TempDir d;
    const fs::path input = d / "Phone" / "IMG_0001.jpg", copy = d / "Zelvo" / "Phone" / "IMG_0001.jpg";
    fs::create_directories(input.parent_path());
    fs::create_directories(copy.parent_path());
    make_jpeg(input);
    // Byte for byte the input at this point; writing the date below changes the copy, so equal
    // bytes can no longer tie the two together.
    fs::copy_file(input, copy);
    run::PathList failed;
    failed.add(copy.string());
    ASSERT_EQ(run::run_manual_fixes((d / "Zelvo").string(), {{copy.string(), "2020:05:06 12:00:00"}}, failed, nullptr), 1);
    EXPECT_EQ(exiftool_read(copy, "DateTimeOriginal"), "2020:05:06 12:00:00");
    const platform::FileTime later{std::chrono::hours(500000)};
    ASSERT_TRUE(platform::set_file_times(input.string(), later, later));
    // Opened only after the fix, as a later run would do, so it works from what the folder holds
    // by then.
    SourceRecords records((d / "Zelvo").string());
    EXPECT_TRUE(made_from_input(input.string(), copy.string(), &records));
}

// Dates typed while another run writes the ZelvoFolder are not written into it: that run would
// take ExifTool's temporary files for a killed run's leftovers and remove them.
TEST(ManualFixes, NothingIsWrittenIntoAZelvoFolderAnotherRunHolds) {
    TempDir d;
    const std::string a = (d / "a.jpg").string();
    make_jpeg(a);
    run::PathList failed;
    failed.add(a);
    std::string why;
    // The claim lasts as long as this object lives, and it stands in for the other run until the
    // reset below.
    auto other_run = ZelvoFolderClaim::take(d.path().string(), &why);
    ASSERT_TRUE(other_run) << why;
    LogCapture log;
    EXPECT_EQ(run::run_manual_fixes(d.path().string(), {{a, "2020:05:06 12:00:00"}}, failed, nullptr), 0);
    EXPECT_EQ(failed.snapshot(), std::vector<std::string>{a});
    EXPECT_EQ(exiftool_read(a, "DateTimeOriginal"), "");
    EXPECT_TRUE(log.contains("The dates typed were not written: Another Zelvorant run is using this ZelvoFolder: " +
                             d.path().string()))
        << ::testing::PrintToString(log.messages());

    // Once the claim is released the same call succeeds, because the refused one left the path in
    // the list.
    other_run.reset();
    EXPECT_EQ(run::run_manual_fixes(d.path().string(), {{a, "2020:05:06 12:00:00"}}, failed, nullptr), 1);
    EXPECT_EQ(exiftool_read(a, "DateTimeOriginal"), "2020:05:06 12:00:00");
}

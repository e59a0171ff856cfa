/*
 * Checks the record that build_run_settings makes from the menu texts and the tool options. Size
 * labels are cut down to their keys, while the video format is kept as shown. The picture format
 * and HEIC mode are the same in each case tried.
 */
#include "ui/shell/run_settings_builder.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::ui;

TEST(BuildRunSettings, TakesTheSizeKeysAndTheFormatAsTheMenusShowThem) {
    struct Case { const char* img; const char* vid; const char* fmt; const char* img_s; const char* vid_s; } cases[] = {
        {"1080 (Recommended)", "720 (Recommended)", "Mixed (+mp4)", "1080", "720"},
        {"720 (Storage Saver)", "600 (Storage Saver)", ".mp4", "720", "600"},
        {"1440 (Quality)", "900 (Quality)", ".mov", "1440", "900"},
        {"3000", "skip", "Mixed (+mov)", "3000", "skip"},
        {"as original", "as original", ".mp4", "as original", "as original"},
        {"skip", "skip", "Mixed (+mp4)", "skip", "skip"},
    };
    for (auto& c : cases) {
        auto s = build_run_settings(c.img, c.vid, c.fmt, "/x/ffmpeg", nullptr, false);
        EXPECT_EQ(s->img_s, c.img_s);
        EXPECT_EQ(s->vid_s, c.vid_s);
        EXPECT_EQ(s->vid_f, c.fmt);
        EXPECT_EQ(s->img_f, ".jpg");
        EXPECT_EQ(s->heic_mode, "force_jpg");
        // A null skip list must arrive as an empty list, so readers of the record need no null
        // check.
        EXPECT_TRUE(s->conflict_skipped_files && s->conflict_skipped_files->empty());
    }
}

TEST(BuildRunSettings, SharesTheSkipListAndMakesAFreshRecordEachTime) {
    auto skip = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"/in/a/x.jpg"});
    auto first = build_run_settings("1080", "720", ".mp4", "/t/ffmpeg", skip, true);
    auto second = build_run_settings("1080", "720", ".mp4", "/t/ffmpeg", skip, true);
    EXPECT_NE(first.get(), second.get());
    // Comparing pointers proves that the list is shared, not copied.
    EXPECT_EQ(first->conflict_skipped_files.get(), skip.get());
    EXPECT_EQ(first->ffmpeg_path, "/t/ffmpeg");
    EXPECT_TRUE(first->use_advanced_encoders);

    // A later scan hands over a new list; the first record keeps its own.
    auto later = std::make_shared<const std::vector<std::string>>();
    auto third = build_run_settings("1080", "720", ".mp4", "/t/ffmpeg", later, false);
    // Making the third record with another list must leave the first record's single entry in
    // place.
    EXPECT_EQ(first->conflict_skipped_files->size(), 1u);
    EXPECT_TRUE(third->conflict_skipped_files->empty());
}

/*
 * Checks the texts and numbers behind the settings menus. A menu label is cut to a key by
 * size_key, and that key selects a description and a size factor. describe_settings puts these
 * together into the descriptions, the estimated output size and the state of the format menu.
 * Labels, descriptions and factors must therefore change together.
 */
#include "ui/shell/settings_choices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zelvo::ui;

// The cut needs a space before the bracket: "a (b) (c)" becomes "a", but "720(x)" stays whole.
TEST(SizeKey, CutsTheLabelAtTheFirstOpeningBracket) {
    struct Case { const char* text; const char* key; } cases[] = {
        {"720 (Storage Saver)", "720"}, {"1080 (Recommended)", "1080"}, {"1440 (Quality)", "1440"},
        {"600 (Storage Saver)", "600"}, {"900 (Quality)", "900"}, {"skip", "skip"},
        {"as original", "as original"}, {"3000", "3000"}, {"a (b) (c)", "a"}, {"", ""},
        {"720(x)", "720(x)"},
    };
    for (auto& c : cases) EXPECT_EQ(size_key(c.text), c.key) << c.text;
}

TEST(SizeChoices, EveryMenuValueHasADescriptionAndAFactor) {
    for (const auto& v : IMAGE_SIZE_VALUES) EXPECT_FALSE(size_description(MediaKind::Image, size_key(v)).empty()) << v;
    for (const auto& v : VIDEO_SIZE_VALUES) EXPECT_FALSE(size_description(MediaKind::Video, size_key(v)).empty()) << v;
    for (const auto& v : VIDEO_FORMAT_VALUES) EXPECT_FALSE(format_description(v).empty()) << v;
    // The fixed counts make adding or removing a menu value a deliberate change.
    EXPECT_EQ(IMAGE_SIZE_VALUES.size(), 12u);
    EXPECT_EQ(VIDEO_SIZE_VALUES.size(), 10u);
}

TEST(SizeChoices, ThePercentageInEachDescriptionIsItsFactor) {
    for (auto kind : {MediaKind::Image, MediaKind::Video}) {
        const auto& values = kind == MediaKind::Image ? IMAGE_SIZE_VALUES : VIDEO_SIZE_VALUES;
        for (const auto& v : values) {
            std::string key = size_key(v);
            std::string d = size_description(kind, key);
            auto pos = d.find("approx. ");
            // Descriptions that state no percentage have nothing to compare.
            if (pos == std::string::npos) continue;
            // Skips the eight characters of "approx. "; stoi then reads the digits and stops at
            // the percent sign.
            int pct = std::stoi(d.substr(pos + 8));
            // Rounding matters because a product such as 0.29 * 100 can land just below the whole
            // number, and a plain cast would lose one.
            EXPECT_EQ(pct, static_cast<int>(std::lround(size_factor(kind, key) * 100))) << key;
        }
    }
}

// An unknown key gives an empty description and the factor 1.0, so its files count at full size in
// an estimate.
TEST(SizeChoices, UnknownKeysHaveNoTextAndCountInFull) {
    EXPECT_EQ(size_description(MediaKind::Video, "3000"), "");
    EXPECT_EQ(size_factor(MediaKind::Video, "3000"), 1.0);
    EXPECT_EQ(size_factor(MediaKind::Image, "12345"), 1.0);
    EXPECT_EQ(format_description(".avi"), "");
    EXPECT_EQ(size_description(MediaKind::Image, "720"),
              "Storage saver setting \nReduce to approx. 10% of original file size (assuming original 3000px image)");
}

namespace {
constexpr std::uint64_t GB = 1073741824ull;
const std::string ASSUMPTION = "\n(assuming all original images are 3000px and all original videos are 1080p/20Mbps)";
std::string line(const std::string& in, const std::string& est) {
    return "Input Media Size: " + in + " \u279C Estimated size in ZelvoFolder: " + est + ASSUMPTION;
}
}  // namespace

TEST(Estimate, FollowsTheFactorsOfBothKeys) {
    // In the first case both factors are 0.2: 1024 MB x 0.2 = 204.80 MB of images plus 2048 MB x
    // 0.2 = 409.60 MB of videos make 614.40 MB. A skipped kind adds nothing to the estimate but
    // still counts in the input size. Units step at 1024, so 1000 + 24 bytes read as 1.00 KB.
    struct Case {
        const char* img; const char* vid; std::uint64_t img_b, vid_b; std::string text;
    } cases[] = {
        {"1080 (Recommended)", "720 (Recommended)", GB, 2 * GB, line("3.00 GB", "614.40 MB")},
        {"1080 (Recommended)", "skip", GB, 2 * GB, line("3.00 GB", "204.80 MB")},
        {"skip", "skip", GB, 2 * GB, line("3.00 GB", "0.00 B")},
        {"3000", "2160", GB, 2 * GB, line("3.00 GB", "3.00 GB")},
        {"4000", "as original", GB, 2 * GB, line("3.00 GB", "3.00 GB")},
        {"as original", "2160", 1000, 24, line("1.00 KB", "1.00 KB")},
        {"1080 (Recommended)", "720 (Recommended)", 0, 0, line("0.00 B", "0.00 B")},
    };
    for (auto& c : cases)
        EXPECT_EQ(describe_settings(c.img, c.vid, "Mixed (+mp4)", c.img_b, c.vid_b).estimation_text, c.text)
            << c.img << " / " << c.vid;
}

TEST(Estimate, SkippedVideosDisableTheFormatButKeepItsValue) {
    auto skipped = describe_settings("1080 (Recommended)", "skip", "Mixed (+mov)", 0, 0);
    EXPECT_FALSE(skipped.format_menu_enabled);
    EXPECT_EQ(skipped.fmt_desc, "");
    EXPECT_EQ(skipped.vid_desc, "All VIDEO files will be skipped.");

    auto back = describe_settings("1080 (Recommended)", "720 (Recommended)", "Mixed (+mov)", 0, 0);
    // The format passed in is still "Mixed (+mov)", so choosing a video size again brings its
    // description back.
    EXPECT_TRUE(back.format_menu_enabled);
    EXPECT_EQ(back.fmt_desc, "Keeps MP4 and MOV files in their original format, and converts all other video types to MOV");
    // Only the first 51 characters are compared, up to and including the line break.
    EXPECT_EQ(back.img_desc.substr(0, 51), "Balanced setting - Zelvorant's recommended option \n");
}

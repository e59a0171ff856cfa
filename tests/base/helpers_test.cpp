#include "base/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zelvo;

TEST(HiddenWindow, StartupInfoHidesTheWindowAndNothingElse) {
    StartupInfo si = get_startupinfo();
    EXPECT_EQ(si.cb, sizeof(StartupInfo));
    EXPECT_EQ(si.dwFlags, static_cast<decltype(si.dwFlags)>(STARTF_USESHOWWINDOW));
    EXPECT_EQ(si.wShowWindow, SW_HIDE);
    EXPECT_EQ(get_creation_flags(), static_cast<CreationFlags>(CREATE_NO_WINDOW));
    // Each call gives the caller its own structure.
    si.dwFlags = 0;
    EXPECT_EQ(get_startupinfo().dwFlags, static_cast<decltype(si.dwFlags)>(STARTF_USESHOWWINDOW));
}

TEST(ImageFormatName, LooksUpTheExtensionWithoutDotsInAnyCase) {
    struct Case { const char* ext; const char* name; } cases[] = {
        {".JPG", "jpeg"}, {"jpg", "jpeg"}, {"..jpg", "jpeg"}, {".jpeg", "jpeg"}, {".png", "png"},
        {".bmp", "bmp"},  {".TIF", "tiff"}, {"tiff", "tiff"}, {".HEIC", "heif"}, {".heif", "heif"},
        {".WebP", "webp"},
    };
    for (auto& c : cases) EXPECT_EQ(get_image_format_name(c.ext), std::optional<std::string>(c.name)) << c.ext;
    for (const char* none : {".gif", ".mp4", ".jpg.", "", ".", "...", "j.pg", " jpg"})
        EXPECT_EQ(get_image_format_name(none), std::nullopt) << '"' << none << '"';
}

TEST(IsNonAscii, TrueForAnyCharacterAbove127) {
    EXPECT_FALSE(is_non_ascii(""));
    EXPECT_FALSE(is_non_ascii("C:\\Users\\Bob\\DCIM\\IMG_0001.JPG"));
    EXPECT_FALSE(is_non_ascii("tab\tnew\nline\x01\x7f"));
    EXPECT_TRUE(is_non_ascii("/photos/caf\xc3\xa9.jpg"));           // accented letter
    EXPECT_TRUE(is_non_ascii("/photos/\xe5\x86\x99\xe7\x9c\x9f"));  // CJK
    EXPECT_TRUE(is_non_ascii("/photos/\xf0\x9f\x98\x80.jpg"));      // emoji
}

TEST(FormatSize, StepsOf1024WithTwoDecimals) {
    const double K = 1024.0;
    struct Case { std::optional<double> bytes; const char* text; } cases[] = {
        {std::nullopt, "0.00 B"},
        {0.0, "0.00 B"},
        {512.5, "512.50 B"},
        {1023.0, "1023.00 B"},
        {K, "1.00 KB"},
        {1536.0, "1.50 KB"},
        {K * K - 1, "1024.00 KB"},
        {K * K, "1.00 MB"},
        {K * K * K, "1.00 GB"},
        {K * K * K * K - 1, "1024.00 GB"},
        {K * K * K * K, "1.00 TB"},
        {1.5 * K * K * K * K, "1.50 TB"},
        {std::pow(K, 5), "1024.00 TB"},
        {std::pow(K, 6), "1048576.00 TB"},
        {-1.0, "-1.00 B"},
        {-5000000.0, "-5000000.00 B"},
        {1.005 * K, "1.00 KB"},  // 1.00499999... as a double: rounded to the nearest
        {1.995 * K * K, "2.00 MB"},
    };
    for (auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << (c.bytes ? *c.bytes : -0.5);
}

TEST(FormatSize, TakesWholeNumbers) {
    EXPECT_EQ(format_size(std::int64_t{3} << 30), "3.00 GB");
    EXPECT_EQ(format_size(std::uint64_t{1} << 40), "1.00 TB");
    EXPECT_EQ(format_size(7), "7.00 B");
}

namespace {
std::string ascii_path(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}
}  // namespace

TEST(TruncatePath, CutsTheMiddleOutOfALongPath) {
    const std::string p80 = ascii_path(80);
    struct Case { std::string p; size_t l; std::string want; } cases[] = {
        {p80, 50, p80.substr(0, 25) + "..." + p80.substr(55)},
        {p80, 35, p80.substr(0, 17) + "..." + p80.substr(62)},
        {p80, 55, p80.substr(0, 27) + "..." + p80.substr(52)},
        {p80, 120, p80},
        {p80, 80, p80},                                  // exactly the limit
        {p80, 79, p80.substr(0, 39) + "..." + p80.substr(40)},
        {p80, 1, "..." + p80.substr(79)},                // only the last character
        {p80, 2, p80.substr(0, 1) + "..." + p80.substr(79)},
        {"", 50, ""},
    };
    for (auto& c : cases) EXPECT_EQ(truncate_path(c.p, c.l), c.want) << c.l;
    EXPECT_EQ(truncate_path(ascii_path(51)).size(), 53u);
    EXPECT_EQ(truncate_path(ascii_path(50)), ascii_path(50));
}

TEST(TruncatePath, CountsCodePointsAndNeverCutsOneInTwo) {
    const std::string emoji = "\xf0\x9f\x98\x80";  // one character, four bytes
    const std::string e_acute = "\xc3\xa9";
    std::string p;
    for (int i = 0; i < 30; ++i) p += emoji;
    for (int i = 0; i < 30; ++i) p += e_acute;
    // 60 characters: the 25 first are emoji, the 25 last accented letters.
    std::string want;
    for (int i = 0; i < 25; ++i) want += emoji;
    want += "...";
    for (int i = 0; i < 25; ++i) want += e_acute;
    EXPECT_EQ(truncate_path(p), want);
    // Short in characters though long in bytes: unchanged.
    std::string short_p;
    for (int i = 0; i < 50; ++i) short_p += emoji;
    EXPECT_EQ(truncate_path(short_p), short_p);
}

TEST(FullInputPath, JoinsTheWalkedFolderAndTheNameWithOneSeparator) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/", "IMG_0001.JPG", "/IMG_0001.JPG"},  // a root input: no second separator
        {"/home/ana/Fotos", "IMG_0001.JPG", "/home/ana/Fotos/IMG_0001.JPG"},
        {"/home/ana/Fotos/Été 2021", "\xF0\x9F\x8E\x89 party.heic", "/home/ana/Fotos/Été 2021/\xF0\x9F\x8E\x89 party.heic"},
        {"/media/usb/", "-x.jpg", "/media/usb/-x.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(full_input_path(c.folder, c.name), c.expected) << c.folder;
}

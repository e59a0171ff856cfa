/*
 * Checks that png_from_ico returns the PNG image held in the program's icon and refuses malformed
 * input, and that write_icon_file replaces a file without leaving a second one beside it.
 */
#include "ui/shell/app_icon.h"

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "support/temp_dir.h"

using namespace zelvo;

TEST(PngFromIco, TakesThePngImageOfTheProgramIcon) {
    auto ico = base64_decode(LOGO_B64);
    ASSERT_TRUE(ico);
    auto png = png_from_ico(*ico);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(0, 4), "\x89PNG");
    // The PNG must match the icon's last bytes exactly, with nothing after it.
    EXPECT_EQ(ico->substr(ico->size() - png->size()), *png);
}

TEST(PngFromIco, RefusesWhatIsNoIconWithAPng) {
    auto ico = *base64_decode(LOGO_B64);
    std::string cut = ico.substr(0, ico.size() - 10);  // the PNG runs past the end
    // The length 6 keeps the zero bytes; without it the string would end at the first one and
    // repeat the empty case.
    std::string cases[] = {"", "garbage", std::string("\0\0\2\0\1\0", 6), cut};
    for (auto& c : cases) EXPECT_FALSE(png_from_ico(c)) << c.size();
}

TEST(WriteIconFile, ReplacesTheFileWhole) {
    test::TempDir dir;
    std::string path = (dir / "Zelvorant_temp_icon.ico").string();
    test::write_file(path, "an older, longer icon file");
    std::string error;
    ASSERT_TRUE(write_icon_file(path, "new", error)) << error;
    EXPECT_EQ(test::read_file(path), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no part file left";
}

#include "platform/win_text.h"

#include <gtest/gtest.h>

#include "win_test_support.h"

using namespace zelvo::platform;

// Names cross the boundary to the system and back unchanged, emoji (two UTF-16 units each) and
// CJK included.
TEST(WinText, Utf8AndWideTextRoundTrip) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"IMG_0001.JPG", L"IMG_0001.JPG"},
        {"caf\xc3\xa9", L"caf\u00e9"},
        {"\xe7\x85\xa7\xe7\x89\x87", L"\u7167\u7247"},
        {"\xf0\x9f\x98\x80", L"\xD83D\xDE00"},
        {"a\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" "b",
         L"a\xD83D\xDC68\u200D\xD83D\xDC69\u200D\xD83D\xDC67" L"b"},
        {std::string("nul\0inside", 10), std::wstring(L"nul\0inside", 10)},
        {"C:\\Users\\\xe5\xbc\xa0\xe4\xbc\x9f\\Pictures\\\xf0\x9f\x8e\x89 2024", L"C:\\Users\\\u5f20\u4f1f\\Pictures\\\xD83C\xDF89 2024"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(widen(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(narrow(c.wide), c.utf8) << c.utf8;
        EXPECT_EQ(narrow(widen(c.utf8)), c.utf8) << c.utf8;
    }
}

// Environment values and file names with emoji survive a trip through the system: a file created
// by the wide name made from UTF-8 is listed back by the system under the same UTF-8 name.
TEST(WinText, EnvironmentAndFileNamesKeepEmoji) {
    zelvo::wintest::TempFolder dir;
    const std::string name = "\xf0\x9f\x98\x80 IMG \xe5\x86\x99\xe7\x9c\x9f \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9.jpg";
    ASSERT_TRUE(zelvo::wintest::write_file(dir / name, "x"));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(widen(dir / "*.jpg").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(narrow(found.cFileName), name);

    const std::string value = "D:\\\xf0\x9f\x93\xb7 \xe7\x85\xa7\xe7\x89\x87";
    SetEnvironmentVariableW(L"ZELVO_TEXT_VAR", widen(value).c_str());
    EXPECT_EQ(env_utf8(L"ZELVO_TEXT_VAR"), value);
    SetEnvironmentVariableW(L"ZELVO_TEXT_VAR", L"");
    EXPECT_EQ(env_utf8(L"ZELVO_TEXT_VAR"), std::nullopt);
    SetEnvironmentVariableW(L"ZELVO_TEXT_VAR", nullptr);
    EXPECT_EQ(env_utf8(L"ZELVO_TEXT_VAR"), std::nullopt);
}

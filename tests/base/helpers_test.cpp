#include "base/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

namespace {

std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The shown form of a code point that is escaped.
std::string escaped(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(cp));
    return buf;
}

// Reads a shown text back into the text it was made from; none when it holds an escape that
// escaping never makes, or a backslash that starts none.
std::optional<std::string> unescape(const std::string& shown) {
    std::string out;
    for (size_t i = 0; i < shown.size();) {
        if (shown[i] != '\\') {
            out += shown[i++];
            continue;
        }
        if (i + 1 >= shown.size()) return std::nullopt;
        const char kind = shown[i + 1];
        const size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
        if (digits == 0) {
            const std::string plain = kind == '\\' ? "\\" : kind == 'n' ? "\n" : kind == 'r' ? "\r" : kind == 't' ? "\t" : "";
            if (plain.empty()) return std::nullopt;
            out += plain;
            i += 2;
            continue;
        }
        if (i + 2 + digits > shown.size()) return std::nullopt;
        const std::string hex = shown.substr(i + 2, digits);
        if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
        const auto value = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
        if (kind == 'x') out += static_cast<char>(value);
        else out += utf8(value);
        i += 2 + digits;
    }
    return out;
}

}  // namespace

TEST(EscapeControls, WhatBreaksReordersOrHidesALineIsShownEscapedAndEverythingElseKept) {
    const std::string ZWJ = "\xE2\x80\x8D", SELECTOR = "\xEF\xB8\x8F", MAN = "\xF0\x9F\x91\xA8", WOMAN = "\xF0\x9F\x91\xA9",
                      HEART = "\xE2\x9D\xA4", FIRE = "\xF0\x9F\x94\xA5", GRIN = "\xF0\x9F\x98\x80", WATCH = "\xE2\x8C\x9A",
                      KEYCAP = "\xE2\x83\xA3", WHITE_FLAG = "\xF0\x9F\x8F\xB3", RAINBOW = "\xF0\x9F\x8C\x88";
    struct Case {
        std::string in, out;
    };
    std::vector<Case> cases = {
        {"plain name.jpg", "plain name.jpg"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0bell\a", 9) + "\x1b[31m\x7f", "nul\\x00bell\\x07\\x1b[31m\\x7f"},
        {"next\xC2\x85line \xE2\x80\xA8 \xE2\x80\xA9", "next\\u0085line \\u2028 \\u2029"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xC2\xA0 \xE4\xB8\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xC2\xA0 \xE4\xB8\x80"},
        // The escape character itself, so that a name never shows as another one that holds the
        // escape as text.
        {"a\nb", "a\\nb"},
        {"a\\nb", "a\\\\nb"},
        {"C:\\Users\\me", "C:\\\\Users\\\\me"},
        {"evil\xE2\x80\xAEgpj", "evil\\u202egpj"},
        {"evil\\u202egpj", "evil\\\\u202egpj"},
        {"\\\n\\", "\\\\\\n\\\\"},
        // Bytes that are no part of well-formed UTF-8: stray, cut short, overlong, a surrogate.
        {"bad \xFF\xC2", "bad \\xff\\xc2"},
        {"\xFF\xFE\x80.jpg", "\\xff\\xfe\\x80.jpg"},
        {"over\xC0\xAF long \xED\xA0\x80", "over\\xc0\\xaf long \\xed\\xa0\\x80"},
        {"cut \xE6\x97", "cut \\xe6\\x97"},
        // Overlong in three and four bytes (a '/', a line feed), and past U+10FFFF; the first and
        // last code points of each length are read whole (the last of three and four bytes are
        // noncharacters).
        {"a\xE0\x80\xAF" "b\xF0\x80\x80\xAF" "c\xE0\x80\x8A", "a\\xe0\\x80\\xafb\\xf0\\x80\\x80\\xafc\\xe0\\x80\\x8a"},
        {"\xF4\x90\x80\x80 \xF7\xBF\xBF\xBF", "\\xf4\\x90\\x80\\x80 \\xf7\\xbf\\xbf\\xbf"},
        {"\xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", "\xE0\xA0\x80 \\uffff \xF0\x90\x80\x80 \\U0010ffff"},
        {"\xEF\xB7\x90 \xEF\xBF\xBE", "\\ufdd0 \\ufffe"},
        // Controls that reorder what a line shows.
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9", "\\u2066a\\u2067b\\u2068c\\u2069"},
        // Text in any script, marks and right-to-left letters stay as they are.
        {"\xE6\x97\xA5\xE6\x9C\xAC \xED\x95\x9C \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAF e\xCC\x81",
         "\xE6\x97\xA5\xE6\x9C\xAC \xED\x95\x9C \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAF e\xCC\x81"},
        // Characters that show nothing, so that two different names look alike.
        {"IMG\xE2\x80\x8B_1.jpg a\xE2\x80\x8C" "b", "IMG\\u200b_1.jpg a\\u200cb"},
        {"\xE2\x80\x8E" "abc\xE2\x80\x8F \xD8\xA7\xD8\xA8\xD8\x9C" "1", "\\u200eabc\\u200f \xD8\xA7\xD8\xA8\\u061c1"},
        {"\xEF\xBB\xBF" "name\xE2\x81\xA0.jpg", "\\ufeffname\\u2060.jpg"},
        {"IMG" + utf8(0xAD) + "_1.png", "IMG\\u00ad_1.png"},
        // Joiners between two pictographs (after a skin tone or a selector too) make one emoji.
        {MAN + ZWJ + WOMAN, MAN + ZWJ + WOMAN},
        {HEART + SELECTOR + ZWJ + FIRE + " \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD" + ZWJ + "\xE2\x99\x80",
         HEART + SELECTOR + ZWJ + FIRE + " \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD" + ZWJ + "\xE2\x99\x80"},
        {WHITE_FLAG + SELECTOR + ZWJ + RAINBOW, WHITE_FLAG + SELECTOR + ZWJ + RAINBOW},
        // A joiner that joins no two pictographs shows nothing.
        {"a" + ZWJ + "b", "a\\u200db"},
        {"a" + ZWJ + MAN, "a\\u200d" + MAN},
        {"1" + ZWJ + "2", "1\\u200d2"},
        {ZWJ + MAN + " " + MAN + ZWJ + "a " + MAN + ZWJ, "\\u200d" + MAN + " " + MAN + "\\u200da " + MAN + "\\u200d"},
        {MAN + ZWJ + ZWJ + WOMAN, MAN + "\\u200d\\u200d" + WOMAN},
        // The emoji selector shows where it turns a character shown as text into an emoji (a
        // heart, a keycap); after a letter, a bare digit or an emoji it changes nothing.
        {HEART + SELECTOR + " 1" + SELECTOR + KEYCAP, HEART + SELECTOR + " 1" + SELECTOR + KEYCAP},
        {"1" + SELECTOR + " " + GRIN + SELECTOR + " " + SELECTOR + HEART, "1\\ufe0f " + GRIN + "\\ufe0f \\ufe0f" + HEART},
        {HEART + SELECTOR + SELECTOR, HEART + SELECTOR + "\\ufe0f"},
        {WATCH + "\xEF\xB8\x8E", WATCH + "\\ufe0e"},
    };
    // The characters that show nothing, after a letter; tag characters, which can follow a flag;
    // format characters that hide or reshape the text around them.
    std::vector<char32_t> hidden = {0x034F, 0x115F, 0x1160, 0x180E, 0x3164, 0xFFA0, 0x1D173,
                                    0xE0001, 0xE01EF, 0xFFF9, 0xFFFB, 0x13430};
    for (char32_t cp = 0x2061; cp <= 0x2064; ++cp) hidden.push_back(cp);
    for (char32_t cp = 0x206A; cp <= 0x206F; ++cp) hidden.push_back(cp);
    for (char32_t cp = 0xFE00; cp <= 0xFE0F; ++cp) hidden.push_back(cp);
    for (char32_t cp = 0xE0020; cp <= 0xE007F; ++cp) hidden.push_back(cp);
    for (char32_t cp : hidden) cases.push_back({"IMG" + utf8(cp) + "_1", "IMG" + escaped(cp) + "_1"});
    const std::string BLACK_FLAG = "\xF0\x9F\x8F\xB4";
    cases.push_back({BLACK_FLAG + utf8(0xE0067) + utf8(0xE0062) + utf8(0xE007F),
                     BLACK_FLAG + "\\U000e0067\\U000e0062\\U000e007f"});

    for (const auto& c : cases) EXPECT_EQ(escape_controls(c.in), c.out) << escape_controls(c.in);
}

// Every string of up to four pieces, each piece something escaping treats apart: no two show
// alike, and each shown text reads back into the one it was made from.
TEST(EscapeControls, TwoDifferentTextsNeverShowAsOne) {
    const std::vector<std::string> pieces = {
        "a", "n", "u", "x", "U", "0", "e", "\\", "\n", "\xE2\x80\x8D", "\xEF\xB8\x8F", "\xE2\x9D\xA4",
        "\xF0\x9F\x91\xA8", "\xE2\x80\xAE", "\xF3\xA0\x80\x81", "\xFF", "\xC2", "\x80",
    };
    std::vector<std::string> texts = {""};
    for (size_t from = 0, length = 1; length <= 4; ++length) {
        const size_t to = texts.size();
        for (size_t i = from; i < to; ++i)
            for (const auto& p : pieces) texts.push_back(texts[i] + p);
        from = to;
    }
    std::map<std::string, std::string> made_from;
    for (const auto& t : texts) {
        const std::string shown = escape_controls(t);
        const auto [it, first] = made_from.emplace(shown, t);
        if (!first && it->second != t) ADD_FAILURE() << escape_controls(it->second) << " and another text show as " << shown;
        const std::optional<std::string> back = unescape(shown);
        if (back != t) ADD_FAILURE() << shown << " does not read back";
        if (shown.find_first_of("\n\r") != std::string::npos) ADD_FAILURE() << shown << " breaks its line";
    }
}

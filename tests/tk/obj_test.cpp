/*
 * Tests how text and lists keep their content on the way into Tcl and back, how broken UTF-8 is
 * made displayable, and how a font family is chosen from those installed. The Tcl tests start an
 * interpreter without Tk and the others need none, so no display is used.
 */
#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/obj.h"

#include <gtest/gtest.h>

namespace zelvo::tk {
namespace {

TEST(DisplayText, KeepsUtf8AndReplacesBrokenBytes) {
    // R is U+FFFD in UTF-8. Each broken byte gets its own, not each broken sequence: the three
    // bytes of the surrogate ED A0 80 become three.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x93\x81 Trip", "\xF0\x9F\x93\x81 Trip"},  // outside the BMP: kept
        {"a\xFF" "b", "a" + R + "b"},
        {"\xC3", R},                                   // cut short
        {"\xC0\xAF", R + R},                           // overlong
        {"\xED\xA0\x80", R + R + R},                   // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", R + R + R + R},           // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(display_text(c.in), c.out) << c.in;
}

TEST(TclText, Utf8SurvivesTheRoundTripThroughTcl) {
    auto started = Interp::create({.with_tk = false});
    ASSERT_TRUE(started.interp) << started.error;
    Interp& in = *started.interp;
    // The explicit length 6 keeps the NUL inside the last string; built from the literal alone, it
    // would end at "nul".
    for (std::string s : {std::string("ascii"), std::string("caf\xC3\xA9 \xE2\x9A\xA0\xEF\xB8\x8F"),
                          std::string("\xF0\x9F\x98\x80\xF0\x9F\x8C\xB4/IMG.HEIC"), std::string("nul\0in", 6)}) {
        // Through a variable and a string operation inside Tcl, not just a copy.
        in.set_var("v", Obj(s));
        auto r = in.call({"string", "range", in.get_var("v"), 0, "end"});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.value.str(), s);
    }
    // One character per code point outside the BMP as Tcl counts it: a surrogate pair.
    auto len = in.call({"string", "length", "\xF0\x9F\x98\x80"});
    EXPECT_EQ(len.value.as_int(), 2);
}

TEST(TclText, ListsAreBuiltFromWordsNotText) {
    auto started = Interp::create({.with_tk = false});
    ASSERT_TRUE(started.interp);
    Interp& in = *started.interp;
    // Read as list text, the lone brace would be an error and "a b" two elements; as words they
    // make exactly four.
    Obj l = Obj::list({"a b", "{", "[exec touch x]", "$env(HOME)"});
    auto parts = l.elements();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[1].str(), "{");
    EXPECT_EQ(parts[2].str(), "[exec touch x]");
    auto n = in.call({"llength", l});
    EXPECT_EQ(n.value.as_int(), 4);
}

TEST(Fonts, FamiliesFallBackToTheFirstInstalled) {
    std::vector<std::string> debian = {"DejaVu Sans", "DejaVu Sans Mono", "Noto Sans", "Liberation Serif"};
    std::vector<std::string> no_noto = {"DejaVu Sans", "DejaVu Sans Mono"};
    std::vector<std::string> windows = {"Segoe UI", "Consolas", "Noto Sans"};
    struct Case {
        std::string requested;
        // A reference, so the lists above must outlive the table.
        const std::vector<std::string>& installed;
        std::string expected;
    } cases[] = {
        {"Segoe UI", debian, "Noto Sans"},
        {"Segoe UI", no_noto, "DejaVu Sans"},
        {"Segoe UI", windows, "Segoe UI"},
        {"segoe ui", windows, "Segoe UI"},
        {"Segoe UI Variable Display", debian, "Noto Sans"},
        {"Consolas", debian, "DejaVu Sans Mono"},
        {"Consolas", windows, "Consolas"},
        {"Liberation Serif", debian, "Liberation Serif"},
        {"Nothing Like It", debian, "Nothing Like It"},
    };
    // The order of preference decides, not the installed order: for "Segoe UI", `debian` lists
    // DejaVu Sans first, yet Noto Sans is chosen. Case is ignored and the installed spelling
    // returned; a family with no match comes back as requested.
    for (const auto& c : cases) EXPECT_EQ(choose_family(c.requested, c.installed), c.expected) << c.requested;
}

}  // namespace
}  // namespace zelvo::tk

/*
 * Runs tables of inputs through the updater's text handling. Version text is parsed into digit
 * groups, two parsed versions are ordered group by group, and a JSON value is weighed against the
 * running version on top of both steps. The ordering cases start from text as well, so a change in
 * parsing can break them even when the comparison is untouched. The last test covers the filter
 * for network text and its length limit.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zelvo::updater;
using nlohmann::json;

namespace {

// Takes the groups exactly as given, with no stripping of zeros, so expected values must be
// written in normalised form: "01.002" is expected as 1 and 2.
VersionTuple v(std::initializer_list<const char*> groups) {
    VersionTuple t;
    for (const char* g : groups) t.groups.emplace_back(g);
    return t;
}

}  // namespace

// Reading starts at the first digit, and a dot continues the number only when a digit follows, so
// "1.2." gives 1, 2 and "1..2" stops at 1. Leading zeros go, but a group of zeros keeps one. Text
// without a digit gives three zero groups, while "000" gives a single one.
TEST(ParseVersion, TakesTheFirstDottedNumberAsLongAsItGoes) {
    struct Case {
        std::string text;
        VersionTuple expected;
    } cases[] = {
        {"v1.2.3 BETA", v({"1", "2", "3"})},
        {"1.2.3-rc.4", v({"1", "2", "3"})},
        {"2", v({"2"})},
        {"1.2.", v({"1", "2"})},
        {"1..2", v({"1"})},
        {"01.002", v({"1", "2"})},
        {"000", v({"0"})},
        {"beta", v({"0", "0", "0"})},
        {"", v({"0", "0", "0"})},
        {".5", v({"5"})},
        {"release 10.0 (build 7.1)", v({"10", "0"})},
        {"99999999999999999999999.1", v({"99999999999999999999999", "1"})},
        {"\xD9\xA3.1", v({"1"})},  // only ASCII digits count
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << c.text;
}

TEST(ParseVersion, AJsonValueThatIsNotTextGivesZero) {
    // 1.5 is the telling value: its printed form would parse as 1, 5, so the type has to be
    // checked before any text is read.
    for (const json& value : {json(5), json(true), json(1.5), json::array({1, 2}), json::object({{"a", 1}}), json()})
        EXPECT_EQ(parse_json_version(value), zero_version()) << value.dump();
    EXPECT_EQ(parse_json_version(json("v2.1")), v({"2", "1"}));
}

// The first differing group decides by numeric value, so 1.10 is above 1.9. A missing group is not
// taken as zero, which puts 1.2 below 1.2.0.
TEST(VersionTuple, ComparesGroupByGroupAndTheShorterPrefixIsSmaller) {
    struct Case {
        std::string a, b;
        std::strong_ordering expected;
    } cases[] = {
        {"1.0.0", "1.0.0", std::strong_ordering::equal},
        {"1.2", "1.2.0", std::strong_ordering::less},
        {"1.10", "1.9", std::strong_ordering::greater},
        {"1.0.0.0", "1.0.0", std::strong_ordering::greater},
        {"0.9.9", "1.0.0", std::strong_ordering::less},
        {"2", "1.99.99", std::strong_ordering::greater},
        {"007", "7", std::strong_ordering::equal},
        // Groups far past any integer type, compared exactly.
        {"1.18446744073709551616", "1.18446744073709551615", std::strong_ordering::greater},
        {"1.100000000000000000000000000000", "1.99999999999999999999999999999", std::strong_ordering::greater},
    };
    for (const auto& c : cases)
        EXPECT_TRUE((parse_version(c.a) <=> parse_version(c.b)) == c.expected) << c.a << " vs " << c.b;
}

TEST(IsNewerVersion, AgainstTheRunningVersion) {
    const std::string current = "v1.0.0";
    for (const char* newer : {"1.0.1", "2", "1.0.0.1", "1.0.0.0", "v1.1.0 BETA", "1.0.99999999999999999999"})
        EXPECT_TRUE(is_newer_version(json(newer), current)) << newer;
    // "1.0" is a shorter prefix and so smaller; "beta" and "" parse to 0.0.0.
    for (const char* not_newer : {"1.0.0", "v1.0.0", "v1.0.0 with any words", "1.0", "0.9.9", "beta", ""})
        EXPECT_FALSE(is_newer_version(json(not_newer), current)) << not_newer;
}

TEST(JsonEmptiness, TheValuesThatCountAsNoVersion) {
    for (const json& empty : {json(), json(false), json(0), json(0u), json(0.0), json(-0.0), json(""), json::array(),
                              json::object()})
        EXPECT_TRUE(json_value_is_empty(empty)) << empty.dump();
    // Contents do not matter for containers, only whether they hold something: an array with a
    // single 0 is not empty, nor is the text "0" or a blank.
    for (const json& value : {json(true), json(1), json(-1), json(0.5), json("0"), json(" "), json::array({0}),
                              json::object({{"version", ""}})})
        EXPECT_FALSE(json_value_is_empty(value)) << value.dump();
    // Whatever a value that is not text holds, it is never newer.
    for (const json& value : {json(), json(false), json(0), json(7), json(true), json::array({2, 0}),
                              json::object({{"v", "9.9"}})})
        EXPECT_FALSE(is_newer_version(value, "v1.0.0")) << value.dump();
}

// Some literals are split because a hexadecimal escape would otherwise swallow a following "b" or
// "c" as another digit. The case with a NUL passes its length, 14, since the string would
// otherwise end after "a".
TEST(CleanNetworkText, DropsControlCharactersAndCutsTheLength) {
    struct Case {
        std::string in;
        // Counts code points that survive the filter: with 2, three two-byte characters are cut to
        // four bytes.
        std::size_t max;
        std::string expected;
    } cases[] = {
        {"1.2.3", 64, "1.2.3"},
        {"1.2.3\n2026-01-01 00:00:00,000 - ERROR - forged", 64, "1.2.32026-01-01 00:00:00,000 - ERROR - forged"},
        {std::string("a\0b\tc\rd\x1b[31me\x7f", 14), 64, "abcd[31me"},
        {"x\xC2\x85y\xC2\x9Fz", 64, "xyz"},                        // C1 controls (NEL)
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", 64, "abc"},          // line and paragraph separators
        // Bidirectional embeddings, overrides and isolates; the marks and joiners stay.
        {"1\xE2\x80\xAA" "2\xE2\x80\xAE" "3\xE2\x81\xA6" "4\xE2\x81\xA9" "5", 64, "12345"},
        {"a\xE2\x80\x8F" "b\xE2\x80\x8D" "c", 64, "a\xE2\x80\x8F" "b\xE2\x80\x8D" "c"},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x9A\x80", 64, "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x9A\x80"},
        {"bad\xFF\xC3", 64, "bad\xEF\xBF\xBD\xEF\xBF\xBD"},        // not UTF-8
        {"\xED\xA0\x80", 64, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not a character
        {"abcdef", 3, "abc"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},      // cut between characters, not bytes
        {"\n\n\nabc", 2, "ab"},                                    // dropped characters do not count
    };
    for (const auto& c : cases) EXPECT_EQ(clean_network_text(c.in, c.max), c.expected) << c.in;
    // Each '9' is one byte, so here the size in bytes equals the number of characters kept.
    EXPECT_EQ(clean_network_text(std::string(10000, '9'), MAX_VERSION_TEXT).size(), MAX_VERSION_TEXT);
}

// The record file's lines: every kind is read back as it was written, whatever bytes a name or a
// reason holds; lines of earlier versions are still read, and damaged lines or lines of kinds not
// known are passed over.
#include "media/engine/source_record_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zelvo {
namespace {

// The second argument counts nanoseconds, and a line writes it with nine digits: IN_TIME's 5
// becomes .000000005. Both times have a part below the second, so a format that drops it or its
// leading zeros fails.
const platform::FileTime OUT_TIME = platform::FileTime::from_parts(1615802400, 123456789);
const platform::FileTime IN_TIME = platform::FileTime::from_parts(1615716000, 5);
// WHOLE carries the sampled identity and also the digest of the whole input with its time; SAMPLED
// has only the first. The two drive both forms of a line, with and without those fields.
const InputIdentity WHOLE{SourceIdentity{4321, 0x0123456789abcdefull}, InputIdentity::Whole{0xfedcba9876543210ull, IN_TIME}};
const InputIdentity SAMPLED{SourceIdentity{99, 42}};

// Sixteen digits with leading zeros, plus the closing null byte, fill the 17 bytes of the buffer.
std::string hex16(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// `body` with the checksum a line puts before it.
std::string with_checksum(const std::string& body) {
    // This is 64-bit FNV-1a, computed here apart from the code under test. The bytes must be read
    // as unsigned: a negative char would be sign-extended and flip the upper bits of the hash.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : body) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return hex16(h) + ' ' + body;
}

// Compares field by field with EXPECT, so one run reports each field that differs.
void expect_same(const SourceRecord& got, const SourceRecord& want) {
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(got.out_size, want.out_size);
    EXPECT_EQ(got.out_mtime, want.out_mtime);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.reason, want.reason);
}

TEST(SourceRecordFormat, EveryKindOfLineIsReadBackAsItWasWritten) {
    using K = SourceRecord::Kind;
    using S = OutputState;
    // The line feed and blanks would break a line if written raw. The closing %20 must come back
    // as those three characters, not as a blank, so the percent sign has to be escaped too.
    const std::string reason = "VipsJpeg: Premature end of JPEG file\nVipsJpeg: out of order read 100% - see %20";
    struct Case {
        const char* word;  // the kind as the line names it
        SourceRecord record;
    };
    // The word joins kind and state: K::Made gives the state's word alone, and K::Rewriting puts
    // rewriting- before it. An empty fallback reason must survive the trip, although a line
    // without that field is refused in the last test.
    const Case cases[] = {
        {"from", {K::Made, S::Finished, 1000, OUT_TIME, WHOLE, ""}},
        {"rewriting-from", {K::Rewriting, S::Finished, 1000, OUT_TIME, WHOLE, ""}},
        {"unfinished", {K::Made, S::Unfinished, 1000, OUT_TIME, WHOLE, ""}},
        {"rewriting-unfinished", {K::Rewriting, S::Unfinished, 1000, OUT_TIME, WHOLE, ""}},
        {"copied", {K::Made, S::Copied, 99, OUT_TIME, SAMPLED, ""}},
        {"rewriting-copied", {K::Rewriting, S::Copied, 99, OUT_TIME, WHOLE, ""}},
        {"fallback", {K::Made, S::Fallback, 99, OUT_TIME, SAMPLED, reason}},
        {"fallback", {K::Made, S::Fallback, 99, OUT_TIME, SAMPLED, ""}},
        {"rewriting-fallback", {K::Rewriting, S::Fallback, 150, OUT_TIME, WHOLE, reason}},
    };
    // A name with blanks, a line feed, a percent sign and letters of more than one byte.
    const std::string name = "Camera/Tag 1\n%20/Fi\xC3\xB1" "a 2021.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word + std::string(" / ") + c.record.reason);
        const std::string line = record_line(name, c.record);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // The checksum's 16 digits and a blank take positions 0 to 16, so the word starts at 17.
        // For from, the next blank is at 21 and the length is 21 - 17 = 4.
        EXPECT_EQ(line.substr(17, line.find(' ', 17) - 17), c.word) << line;
        const auto parsed = parse_record_line(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(parsed->first, name);
        expect_same(parsed->second, c.record);
    }
}

TEST(SourceRecordFormat, AFallbackReasonIsCutToItsBoundBetweenCharacters) {
    std::string reason;
    while (reason.size() < 3 * MAX_RECORD_REASON) reason += "\xC3\xA9";  // "é", two bytes each
    reason.insert(0, "x");                                               // the bound falls inside one
    const SourceRecord record{SourceRecord::Kind::Made, OutputState::Fallback, 99, OUT_TIME, SAMPLED, reason};
    const auto parsed = parse_record_line(record_line("a.jpg", record));
    ASSERT_TRUE(parsed);
    const std::string& kept = parsed->second.reason;
    EXPECT_LE(kept.size(), MAX_RECORD_REASON);
    EXPECT_GE(kept.size(), MAX_RECORD_REASON - 1);
    EXPECT_EQ(kept, reason.substr(0, kept.size()));
    // A cut between characters keeps the x and k whole pairs, 1 + 2k bytes, which is odd. With a
    // bound of 8, for example, 7 bytes stay; this is why the check above allows one byte less than
    // the bound.
    EXPECT_EQ(kept.size() % 2, 1u) << "a character cut apart";
}

TEST(SourceRecordFormat, LinesOfEarlierVersionsAreReadAndDamagedOrUnknownLinesPassedOver) {
    // The pieces of a line in their written order: the output's size and time, the input's size
    // and sampled digest, then the input's time and whole digest. Two dashes stand for the last
    // pair when it is absent.
    const std::string out = "1000 1615802400.123456789 ";
    const std::string sampled = "4321 0123456789abcdef ";
    const std::string whole = "1615716000.000000005 fedcba9876543210 ";
    struct Case {
        const char* what;
        std::string line;
        bool read;
        OutputState state;
        bool has_whole;
    };
    // Refused rows other than the last carry a fitting checksum, so it is their content that is
    // turned down. The last row is well formed, so only its checksum can be the cause. Rows that
    // are refused leave state and has_whole unused.
    const Case cases[] = {
        {"the first version's line of a conversion", with_checksum("made " + out + sampled + "a.jpg"), true,
         OutputState::Finished, false},
        {"the first version's line before a date write", with_checksum("rewriting " + out + sampled + "a.jpg"), true,
         OutputState::Finished, false},
        {"a line of a conversion with the input's whole digest", with_checksum("from " + out + sampled + whole + "a.jpg"),
         true, OutputState::Finished, true},
        {"a line of a conversion without it", with_checksum("from " + out + sampled + "- - a.jpg"), true,
         OutputState::Finished, false},
        {"a line of a kind not known", with_checksum("kept " + out + sampled + whole + "a.jpg"), false, {}, false},
        {"an unfinished output without its input's whole digest",
         with_checksum("unfinished " + out + sampled + "- - a.jpg"), false, {}, false},
        {"a fall-back whose reason holds a broken escape", with_checksum("fallback " + out + sampled + "- - b%G1d a.jpg"),
         false, {}, false},
        {"a fall-back without its reason", with_checksum("fallback " + out + sampled + "- - a.jpg"), false, {}, false},
        {"a fall-back whose checksum does not fit",
         "0000000000000000 fallback " + out + sampled + "- - bad%20luck a.jpg", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = parse_record_line(c.line);
        ASSERT_EQ(parsed.has_value(), c.read) << c.line;
        // A refused line has no record to look into, so the checks below run only for lines that
        // were read.
        if (!parsed) continue;
        EXPECT_EQ(parsed->first, "a.jpg");
        EXPECT_EQ(parsed->second.state, c.state);
        EXPECT_EQ(parsed->second.id.whole.has_value(), c.has_whole);
        // The sampled identity must be the same from the oldest line form to the newest. The kind
        // is not compared in this test, only the state.
        EXPECT_EQ(parsed->second.id.sampled, (SourceIdentity{4321, 0x0123456789abcdefull}));
    }
}

}  // namespace
}  // namespace zelvo

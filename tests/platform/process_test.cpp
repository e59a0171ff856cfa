#include "platform/process.h"

#include <gtest/gtest.h>

using namespace zelvo::platform;

TEST(RunProcess, CapturesOutputAndExitCode) {
    auto r = run_process("sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_FALSE(r.ok());
}

TEST(DecodeText, DropsInvalidBytesAndNormalisesLineEnds) {
    EXPECT_EQ(decode_text("a\r\nb\rc\n"), "a\nb\nc\n");
    EXPECT_EQ(decode_text("caf\xc3\xa9 \xff!"), "caf\xc3\xa9 !");
    EXPECT_EQ(decode_text("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
    EXPECT_EQ(decode_text("\xed\xa0\x80x"), "x");  // an encoded surrogate is not UTF-8
}

/*
 * Tests that the ANSI conversions and lead-byte checks follow the code page pinned by
 * ScopedCodePage. Cp932 text whose trail byte equals a backslash survives a UTF-8 round trip.
 * Input that cannot be converted fails and leaves the output empty. GetACP, IsDBCSLeadByte and
 * resourceLanguage all change with the pinned page.
 */
#include "compat/testing/codepage.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, Cp932RoundTripKeepsTrailByte5C)
{
    // The pin holds only to the end of this test's scope.
    compat::testing::ScopedCodePage pin(932);
    const std::string cp932 = "\x95\x5C"; // 表: its trail byte is a backslash
    std::string utf8, back;
    ASSERT_TRUE(compat::ansiToUtf8(cp932, utf8));
    EXPECT_EQ(utf8, "\xE8\xA1\xA8");
    ASSERT_TRUE(compat::utf8ToAnsi(utf8, back));
    EXPECT_EQ(back, cp932);
    // A lone backslash stays a backslash (no yen sign).
    ASSERT_TRUE(compat::ansiToUtf8("a\\b", utf8));
    EXPECT_EQ(utf8, "a\\b");
}

TEST(CodePage, UnconvertibleInputFails)
{
    compat::testing::ScopedCodePage pin(932);
    // Preset so the test sees a failed conversion empty the output rather than leave the old text.
    std::string out = "stale";
    EXPECT_FALSE(compat::ansiToUtf8("\x81", out)); // lead byte without trail
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(compat::utf8ToAnsi("\xF0\x9F\x98\x80", out)); // emoji has no cp932 form
    // Empty input converts successfully to empty output.
    EXPECT_TRUE(compat::ansiToUtf8("", out));
    EXPECT_TRUE(out.empty());
}

TEST(CodePage, LeadBytesAndLanguageFollowTheCodePage)
{
    struct Case {
        UINT codePage;
        BYTE byte;
        bool lead;
    };
    // Each lead-byte range is probed at both edges; code page 1252 is single-byte, so 0x81 is no
    // lead byte there.
    const Case cases[] = {
        {932, 0x80, false}, {932, 0x81, true}, {932, 0x9F, true}, {932, 0xA0, false}, {932, 0xDF, false},
        {932, 0xE0, true},  {932, 0xFC, true}, {932, 0xFD, false}, {950, 0x80, false}, {950, 0x81, true},
        {950, 0xA4, true},  {950, 0xFE, true}, {950, 0xFF, false}, {1252, 0x81, false},
    };
    for (const Case& c : cases) {
        // Pinned per iteration, so every case runs under its own code page and GetACP must report
        // it.
        compat::testing::ScopedCodePage pin(c.codePage);
        EXPECT_EQ(GetACP(), c.codePage);
        EXPECT_EQ(IsDBCSLeadByte(c.byte) != 0, c.lead) << c.codePage << " " << int(c.byte);
    }
    {
        compat::testing::ScopedCodePage pin(950);
        EXPECT_EQ(compat::resourceLanguage(), 1028);
    }
    compat::testing::ScopedCodePage pin(932);
    EXPECT_EQ(compat::resourceLanguage(), 1041);
}

TEST(CodePage, Cp950Text)
{
    std::string utf8;
    // The code page is passed directly here, so no pin is needed.
    ASSERT_TRUE(compat::codePageToUtf8(950, "\xB3\xF8\xA7\x69", utf8));
    EXPECT_EQ(utf8, "報告");
}

} // namespace

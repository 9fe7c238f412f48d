/*
 * Checks compat's wsprintfA: conversions, flags, widths, precision and size prefixes, plus the
 * null-string text and unknown specifiers. A second test covers the 1024-byte output cap and the
 * return value.
 */
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <string>

TEST(WsprintfA, IntegersCharactersAndStrings)
{
    char buffer[1100];
    struct Case {
        std::string got;
        const char* expected;
    };
    // Each case calls wsprintfA through the comma operator and copies buffer into its string
    // before the next case's call reuses it.
    const Case cases[] = {
        {(wsprintfA(buffer, "%d/%i/%u", -42, 7, 4000000000u), buffer), "-42/7/4000000000"},
        {(wsprintfA(buffer, "%x %X %#x %08X", 0xbeefu, 0xbeefu, 255u, 0xABu), buffer), "beef BEEF 0xff 000000AB"},
        {(wsprintfA(buffer, "[%5d][%-5d][%05d]", -12, 34, -56), buffer), "[  -12][34   ][-0056]"},
        {(wsprintfA(buffer, "%ld %lu %lx %hd", -1, 1u, 0x7fffffffu, 3), buffer), "-1 1 7fffffff 3"},
        {(wsprintfA(buffer, "%s|%.2s|%4s|%-4s|", "abc", "xyz", "ab", "ab"), buffer), "abc|xy|  ab|ab  |"},
        {(wsprintfA(buffer, "%c%c 100%% %q", 'o', 'k'), buffer), "ok 100% q"},
        {(wsprintfA(buffer, "%d", -2147483647 - 1), buffer), "-2147483648"},
        {(wsprintfA(buffer, "%s", static_cast<const char*>(nullptr)), buffer), "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(WsprintfA, WritesAtMost1024BytesWithTheZero)
{
    char buffer[2048];
    std::memset(buffer, 'z', sizeof(buffer));
    const std::string longText(3000, 'a');
    // The output would be 3001 characters, but only 1023 are kept, with the terminator as byte
    // 1024, and the return value counts the kept ones.
    EXPECT_EQ(wsprintfA(buffer, "%s%d", longText.c_str(), 5), 1023);
    EXPECT_EQ(buffer[1022], 'a');
    EXPECT_EQ(buffer[1023], '\0');
    // The 'z' fill shows that no byte past the cap was written.
    EXPECT_EQ(buffer[1024], 'z');
    EXPECT_EQ(wsprintfA(buffer, "abc"), 3);
}

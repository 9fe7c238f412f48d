/*
 * Tests nuvo::util::Guid: parsing text with or without braces and hyphens, the null value, the
 * field accessors and raw byte layout, the hash, and the ordering. The ordering and hash let a
 * Guid key a std::map and a std::unordered_set.
 */
#include "platform/util/Guid.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

namespace {

using nuvo::util::Guid;
using nuvo::util::parseGuidText;

TEST(Guid, BracedHyphenatedEqualsBareDigits)
{
    Guid braced("{01234567-89AB-cdef-0011-2233445566FF}");
    Guid bare("0123456789abcdef00112233445566ff");
    EXPECT_EQ(braced, bare);
    EXPECT_EQ(braced.data1(), 0x01234567u);
    EXPECT_EQ(braced.data2(), 0x89ABu);
    EXPECT_EQ(braced.data3(), 0xCDEFu);
    // The first three fields are stored lowest byte first, so 0x01234567 becomes 67 45 23 01. The
    // last eight bytes keep their text order.
    const uint8_t expected[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                  0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF};
    EXPECT_EQ(std::memcmp(braced.bytes, expected, 16), 0);
    // Digits beyond the 32nd are ignored; other characters are skipped.
    EXPECT_EQ(Guid("0123456789abcdef00112233445566ff" "123"), bare);
    EXPECT_EQ(Guid("x0123456789abcdef0011zz2233445566ff"), bare);
}

TEST(Guid, ShortOrNullTextGivesZero)
{
    // 31 digits give the null Guid, so parsing needs all 32.
    EXPECT_TRUE(Guid("0123456789abcdef00112233445566f").isNull()); // 31 digits
    EXPECT_TRUE(parseGuidText(nullptr).isNull());
    EXPECT_TRUE(Guid("").isNull());
    EXPECT_TRUE(Guid().isNull());
    EXPECT_FALSE(Guid("00000000000000000000000000000001").isNull());
}

TEST(Guid, HashAndOrder)
{
    Guid a("00112233-4455-6677-8899-aabbccddeeff");
    Guid b("00112233-4455-6677-8899-aabbccddeefe"); // only byte 15 differs
    EXPECT_NE(a.hash(), b.hash());
    // The hash XORs the four 8-digit groups as written in the text.
    EXPECT_EQ(a.hash(), 0x00112233u ^ 0x44556677u ^ 0x8899AABBu ^ 0xCCDDEEFFu);
    // Only the last byte differs, 0xFE against 0xFF, so b sorts first, and no Guid is less than
    // itself.
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a < a);

    std::map<Guid, int> ordered{{a, 1}, {b, 2}, {Guid(), 3}};
    // The null Guid sorts before both, so it is the map's first entry.
    EXPECT_EQ(ordered.begin()->second, 3);
    std::unordered_set<Guid> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace

// Line-breaking classes: the per-code-page class tables and the three
// class-pair tables.
#include "compat/testing/codepage.h"
#include "compat/windows.h"
#include "tests/support/cp932_text.h"
#include "ui/textlayout/CharClassTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nuvo::textlayout;

// Converts the UTF-8 text to code page 932 bytes and splits those bytes into codes. An empty
// conversion is reported as a failure, but the empty code list is still returned, so the caller's
// loop checks nothing for that entry.
std::vector<uint32_t> codesOf(const std::string& utf8)
{
    std::string bytes = testsupport::toCp932(utf8);
    EXPECT_FALSE(bytes.empty()) << utf8;
    return testsupport::cp932Codes(bytes);
}

// Checks the code page 932 table at the edges of its ranges. For example, 0x82F9 is in class 17
// but 0x82FA falls back to 19, and 0x827C is in class 20 but 0x827D gives 19. Codes past two
// bytes, such as 0x10000, also give 19.
TEST(CharClassTableTest, JapaneseTableGivesTheClassesOfItsKeyCodes)
{
    auto table = createCharClassTable(932);
    struct Case {
        uint32_t code;
        int charClass;
    };
    const Case cases[] = {
        {0x829F, 3},  {0x82A0, 17}, {0x815B, 3},  {0x8175, 1},  {0x8176, 2},  {0x8141, 8},  {0x8142, 10},
        {0x8000, 19}, {0xA000, 19}, {0xDFFF, 19}, {0x7FFF, 19}, {0x8100, 19}, {0x889F, 19}, {0xE040, 19},
        {0x82F1, 17}, {0x82F9, 17}, {0x82FA, 19}, {0x825E, 20}, {0x827C, 20}, {0x827D, 19}, {0x8280, 20},
        {0x829A, 20}, {0x839F, 20}, {0x83E1, 20}, {0x8440, 20}, {0x8460, 20}, {0x8470, 20}, {0x8491, 20},
        {0x847F, 19}, {0x10000, 19},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table->classOf(c.code), c.charClass) << std::hex << c.code;
    }
    // Every single byte from 0xA1 to 0xDF, which is the half-width katakana block of code page
    // 932, is in class 52.
    for (uint32_t b = 0xA1; b <= 0xDF; ++b) {
        EXPECT_EQ(table->classOf(b), 52) << b;
    }
}

// Every character the Japanese table lists, converted from UTF-8 by the
// platform's own code page conversion.
TEST(CharClassTableTest, JapaneseTableClassifiesEveryListedCharacter)
{
    // Each list is converted with codesOf, so every character of a list must exist in code page
    // 932. The full-width and ASCII forms of the same mark get different classes, for example "（"
    // gives 1 and "(" gives 33.
    auto table = createCharClassTable(932);
    struct List {
        const char* utf8;
        int charClass;
    };
    const List lists[] = {
        {"（〔［｛〈《「『【〝‘“", 1},
        {"([{", 33},
        {"）〕］｝〉》」』】〟’”", 2},
        {")]}", 34},
        {"あいうえおかがきぎくけこさしすせそたちつてとなにぬねのはばぱまみむめもやゆよらりるれろわゐゑをん", 17},
        {"ヽヾーァィゥェォッャュョヮヵヶゝゞぁぃぅぇぉっゃゅょゎ々", 3},
        {"‐～", 4},
        {"-~", 36},
        {"？！", 5},
        {"?!", 37},
        {"・：；", 6},
        {":;", 38},
        {"、", 8},
        {"，", 7},
        {",", 39},
        {"。", 10},
        {"．", 9},
        {".", 41},
        {"―…‥", 12},
        {"￥￡＄＃№", 13},
        {"$#", 45},
        {"°￠′″‰℃％", 14},
        {"%", 46},
        {"\u3000", 15},
        {" ", 48},
        {"０１２３４５６７８９", 18},
        {"0123456789", 50},
        {"ＡＢＣＸＹＺａｂｃｘｙｚ", 20},
        {"ΑΒΓΩαβγω", 20},
        {"АБВЯабвя", 20},
        {"アイウカキ漢字亜腕", 19},
        {"AZaz_@ｱｶﾞ", 52},
    };
    for (const List& list : lists) {
        for (uint32_t code : codesOf(list.utf8)) {
            EXPECT_EQ(table->classOf(code), list.charClass) << list.utf8 << " " << std::hex << code;
        }
    }
}

TEST(CharClassTableTest, TraditionalChineseAndBasicTables)
{
    // The code page 950 table gives 19 to 0x8175, which the 932 table puts in class 1, so each
    // code page keeps its own table. ASCII punctuation, digits and letters get the same classes as
    // in the 932 table.
    auto chinese = createCharClassTable(950);
    EXPECT_EQ(chinese->classOf(0xA15D), 1);
    EXPECT_EQ(chinese->classOf(0xA15E), 2);
    EXPECT_EQ(chinese->classOf(0xA140), 15);
    EXPECT_EQ(chinese->classOf(0xA2AF), 18);
    EXPECT_EQ(chinese->classOf(0xA2B8), 18);
    EXPECT_EQ(chinese->classOf(0xA1C8), 12);
    EXPECT_EQ(chinese->classOf(0xA252), 14);
    EXPECT_EQ(chinese->classOf(0xA4A4), 19);
    EXPECT_EQ(chinese->classOf(0x8175), 19);
    EXPECT_EQ(chinese->classOf('('), 33);
    EXPECT_EQ(chinese->classOf('7'), 50);
    EXPECT_EQ(chinese->classOf('a'), 52);

    // The code page 1252 table has no double-byte entries: 0x8175 falls back to 19, and the single
    // byte 0xE9 is in class 52 like ASCII letters.
    auto basic = createCharClassTable(1252);
    EXPECT_EQ(basic->classOf(0x8175), 19);
    EXPECT_EQ(basic->classOf(')'), 34);
    EXPECT_EQ(basic->classOf(' '), 48);
    EXPECT_EQ(basic->classOf('%'), 46);
    EXPECT_EQ(basic->classOf(0xE9), 52);
}

TEST(CharClassTableTest, TheProcessTableFollowsTheAnsiCodePage)
{
    // The pin holds the process ANSI code page at 932 for this scope, so getCharClassTable gives
    // the 932 table and 0x8142 reads 10.
    compat::testing::ScopedCodePage pin(932);
    ASSERT_EQ(GetACP(), 932u);
    EXPECT_EQ(getCharClassTable().classOf(0x8142), 10);
}

TEST(CharClassTableTest, RangesAndStringsSetOnlyTheCodesTheyHold)
{
    // A table built with no ranges gives class 19 to every code.
    CharClassTable table;
    EXPECT_EQ(table.classOf('a'), 19);
    table.addRange(0x61, 0x64, 40);
    // This range overlaps the previous one. A lookup takes the first added range that holds the
    // code, so 'a' keeps 40 while 0x60 gets 41. The upper bound is not held: 0x70 gives 19 and
    // findRange returns null.
    table.addRange(0x60, 0x70, 41);
    EXPECT_EQ(table.classOf('a'), 40); // the first range that holds it
    EXPECT_EQ(table.classOf(0x60), 41);
    EXPECT_EQ(table.classOf(0x70), 19);
    EXPECT_EQ(table.findRange(0x70), nullptr);

    table.addRange(0x8140, 0x8150, 30);
    // A lead byte before the terminating zero ends the string; unheld codes are skipped.
    table.setClassForString("b\x81\x41z\x82\xA0\x81", 5);
    // Only codes inside a range change. 'b' and 0x8141 get 5, 'z' and 0x82A0 stay at 19, and
    // 0x8142 keeps the 30 of its range.
    EXPECT_EQ(table.classOf('b'), 5);
    EXPECT_EQ(table.classOf(0x8141), 5);
    EXPECT_EQ(table.classOf('z'), 19);
    EXPECT_EQ(table.classOf(0x82A0), 19);
    EXPECT_EQ(table.classOf(0x8142), 30);

    table.setClassForJisRange(0x63, 0x63, 7);      // below 256: a code
    // The row 1, cells 1 to 3 form maps to 0x8140 through 0x8142. Afterwards 0x8142 reads 8 while
    // 0x8143, just past it, still reads the 30 set by the earlier range.
    table.setClassForJisRange(10101, 10103, 8);    // row 1, cells 1 to 3
    EXPECT_EQ(table.classOf(0x63), 7);
    EXPECT_EQ(table.classOf(0x8140), 8);
    EXPECT_EQ(table.classOf(0x8142), 8);
    EXPECT_EQ(table.classOf(0x8143), 30);
}

TEST(CharClassTableTest, JisRowAndCellToDoubleByte)
{
    // The cases cover the Shift_JIS row and cell mapping. Two rows share a lead byte. An odd row
    // uses trail bytes 0x40 to 0x7E and then 0x80 to 0x9E, skipping 0x7F, so row 1 cell 64 is
    // 0x8180. An even row uses 0x9F to 0xFC. After row 62 (lead 0x9F) the lead byte jumps to 0xE0.
    struct Case {
        int row, cell;
        uint32_t code;
    };
    const Case cases[] = {
        {1, 1, 0x8140},  {1, 63, 0x817E}, {1, 64, 0x8180}, {1, 94, 0x819E}, {2, 1, 0x819F}, {2, 94, 0x81FC},
        {4, 1, 0x829F},  {4, 2, 0x82A0},  {4, 91, 0x82F9}, {16, 1, 0x889F}, {61, 1, 0x9F40}, {62, 94, 0x9FFC},
        {63, 1, 0xE040}, {94, 94, 0xEFFC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jisToDoubleByte(c.row, c.cell), c.code) << c.row << "-" << c.cell;
    }
}

TEST(PairTablesTest, SpacesBetweenClasses)
{
    // Builds the pair tables that getPairSpace, isBreakAllowed and isStretchAllowed read below.
    buildPairTables();
    struct Case {
        int left, right;
        PairSpace space;
    };
    // The spaces depend on order: 17 then 52 gives {30, 0}, while 52 then 17 gives {0, 30}.
    // Classes outside 0 to 63, such as 64 and -1, give {0, 0}.
    const Case cases[] = {
        {2, 1, {60, 0}},   {19, 1, {0, 60}},  {17, 52, {30, 0}}, {52, 17, {0, 30}}, {6, 6, {30, 30}},
        {6, 19, {30, 0}},  {11, 11, {30, 30}}, {11, 6, {30, 0}},  {10, 6, {60, 30}}, {9, 11, {60, 0}},
        {8, 6, {0, 30}},   {8, 15, {0, 0}},   {7, 2, {0, 0}},    {2, 19, {60, 0}},  {1, 6, {0, 30}},
        {1, 1, {0, 0}},    {15, 11, {0, 30}}, {23, 1, {0, 0}},   {19, 6, {0, 30}},  {19, 19, {0, 0}},
        {0, 52, {0, 0}},   {21, 33, {30, 0}}, {48, 1, {0, 60}},  {48, 22, {0, 30}}, {48, 16, {0, 0}},
        {52, 52, {0, 0}},  {64, 1, {0, 0}},   {1, 64, {0, 0}},   {-1, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getPairSpace(c.left, c.right), c.space) << c.left << "," << c.right;
    }
}

TEST(PairTablesTest, BreakOpportunities)
{
    // No break is allowed after class 1 or class 45, whatever follows.
    for (int right = 0; right < 64; ++right) {
        EXPECT_FALSE(isBreakAllowed(1, false, right)) << right;
        EXPECT_FALSE(isBreakAllowed(45, false, right)) << right;
    }
    for (int left = 0; left < 64; ++left) {
        // No break is allowed before these right-hand classes, whatever precedes them.
        for (int right : {2, 8, 10, 11, 34, 43}) {
            EXPECT_FALSE(isBreakAllowed(left, false, right)) << left << "," << right;
        }
    }
    EXPECT_FALSE(isBreakAllowed(52, false, 52));
    EXPECT_FALSE(isBreakAllowed(18, false, 18));
    EXPECT_FALSE(isBreakAllowed(12, false, 44));
    EXPECT_FALSE(isBreakAllowed(41, false, 50));
    EXPECT_TRUE(isBreakAllowed(41, false, 52));
    EXPECT_TRUE(isBreakAllowed(19, false, 19));
    EXPECT_TRUE(isBreakAllowed(48, false, 52));
    EXPECT_TRUE(isBreakAllowed(2, false, 1));
    // Ruby bases of one ruby text hold together.
    EXPECT_FALSE(isBreakAllowed(21, true, 21));
    EXPECT_TRUE(isBreakAllowed(21, false, 21));
    EXPECT_FALSE(isBreakAllowed(22, true, 22));
    EXPECT_TRUE(isBreakAllowed(22, false, 22));
    // A class outside 0 to 63 on either side allows the break.
    EXPECT_TRUE(isBreakAllowed(64, false, 2));
    EXPECT_TRUE(isBreakAllowed(1, false, 64));
}

TEST(PairTablesTest, LetterSpacingOpportunities)
{
    // The third flag blocks stretching between two class 21 elements, and the fourth flag blocks
    // it between two class 22 elements. Classes 64 and 70, outside the tables, allow it.
    EXPECT_FALSE(isStretchAllowed(21, 21, true, false));
    EXPECT_TRUE(isStretchAllowed(21, 21, false, false));
    EXPECT_FALSE(isStretchAllowed(22, 22, false, true));
    EXPECT_TRUE(isStretchAllowed(22, 22, true, false));
    EXPECT_TRUE(isStretchAllowed(19, 19, false, false));
    EXPECT_FALSE(isStretchAllowed(19, 10, false, false));
    EXPECT_FALSE(isStretchAllowed(10, 19, false, false));
    EXPECT_TRUE(isStretchAllowed(10, 16, false, false));
    EXPECT_TRUE(isStretchAllowed(1, 48, false, false));
    EXPECT_TRUE(isStretchAllowed(16, 10, false, false));
    EXPECT_FALSE(isStretchAllowed(3, 12, false, false));
    EXPECT_TRUE(isStretchAllowed(19, 12, false, false));
    EXPECT_FALSE(isStretchAllowed(13, 50, false, false));
    EXPECT_FALSE(isStretchAllowed(50, 52, false, false));
    EXPECT_TRUE(isStretchAllowed(50, 19, false, false));
    EXPECT_FALSE(isStretchAllowed(52, 35, false, false));
    EXPECT_TRUE(isStretchAllowed(52, 46, false, false));
    EXPECT_TRUE(isStretchAllowed(64, 10, false, false));
    EXPECT_TRUE(isStretchAllowed(10, 70, false, false));
}

} // namespace

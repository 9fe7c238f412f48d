// The text area's page: characters and their attributes, the stacks, the
// punctuation widths, ruby, ranges and what it writes to the history.
#include "tests/support/cp932_text.h"
#include "tests/support/text_area_rig.h"
#include "ui/textlayout/CharClassTable.h"

#include <gtest/gtest.h>

namespace {

using qel::textarealayer::Character;
using qel::textarealayer::CharAtr;
using testsupport::TextAreaRig;
using testsupport::toCp932;

// Casts inline i to a Character; at() throws std::out_of_range past the end, and the reference
// dynamic_cast throws std::bad_cast when that inline is not a Character (an image or break, say),
// so a wrong index fails the test loudly.
const Character& charAt(qel::textarealayer::TextAreaLayer& layer, size_t i)
{
    return dynamic_cast<const Character&>(*layer.getInlines().at(i));
}

TEST(TextAreaModel, AppendStringStopsAtTerminatorAndLoneLeadByte)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    std::string text = toCp932("あい");
    // A lone lead byte followed by the terminator: the pair is no character, so appending stops
    // there and the "X" after it never reaches the page.
    text += '\x82';
    text += '\0';
    text += "X";
    layer.appendString(text);
    ASSERT_EQ(layer.getInlines().size(), 2u);
    EXPECT_EQ(charAt(layer, 0).code, 0x82A0);
    EXPECT_EQ(charAt(layer, 1).code, 0x82A2);
    // Only the two decoded characters count as appended; the layout is marked dirty rather than
    // rebuilt at once.
    EXPECT_EQ(layer.getAppendedCount(), 2);
    EXPECT_TRUE(layer.isLayoutDirty());
}

TEST(TextAreaModel, LineBreakBeginsLogicalLineWithMainFontHeight)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    CharAtr big;
    big.height = 24;
    layer.setCharAtr(big);
    layer.appendString("A");
    // Code 10 is a line feed: it closes the first logical line and opens a second one that holds
    // no elements yet.
    layer.appendChar(10);
    const auto& lines = layer.getLayouter().getLogicalLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->elements.size(), 1u);
    EXPECT_TRUE(lines[1]->elements.empty());
    // An empty line has no glyphs to measure, so it takes fixed metrics from the rasterizer's
    // current font; the check below requires that font to reflect the 24-pixel height just set.
    EXPECT_EQ(lines[1]->fixedHeight, layer.getRasterizer().getFontHeight());
    EXPECT_EQ(lines[1]->fixedAscent, layer.getRasterizer().getFontAscent());
    EXPECT_GE(lines[1]->fixedHeight, 24);
    // The break itself is stored as an inline, so there are two, but the appended count still
    // counts only the one character.
    EXPECT_EQ(layer.getInlines().size(), 2u);
    EXPECT_EQ(layer.getAppendedCount(), 1);
}

TEST(TextAreaModel, CharAtrStackKeepsEightNewest)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // Each push saves the attribute it replaces, so the stack receives 400 (the default), then 1
    // through 9, while the current value ends at 10.
    for (int i = 1; i <= 10; ++i) {
        CharAtr a;
        a.weight = i;
        layer.pushCharAtr(a);
    }
    ASSERT_EQ(layer.getCharAtrStack().size(), 8u);
    EXPECT_EQ(layer.getCharAtr()->weight, 10);
    // Replaced values were 400 (default), 1, ..., 9: the eight newest are 2..9.
    for (int want = 9; want >= 2; --want) {
        layer.popCharAtr();
        EXPECT_EQ(layer.getCharAtr()->weight, want);
    }
    // A ninth pop finds the stack empty and leaves the current attribute at 2.
    layer.popCharAtr();
    EXPECT_EQ(layer.getCharAtr()->weight, 2);
}

TEST(TextAreaModel, SpeedChangesAndAlignValues)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setSpeed(30);
    // Both changes fall at character 0, so the second replaces the first and one entry (0, 40)
    // remains.
    layer.setSpeed(40);
    ASSERT_EQ(layer.getDelayChanges().size(), 1u);
    EXPECT_EQ(layer.getDelayChanges()[0], (std::pair<uint32_t, int32_t>(0, 40)));
    layer.appendString("ab");
    // With two characters appended, this change is recorded at index 2, the first character it
    // applies to.
    layer.setSpeed(50);
    ASSERT_EQ(layer.getDelayChanges().size(), 2u);
    EXPECT_EQ(layer.getDelayChanges()[1], (std::pair<uint32_t, int32_t>(2, 50)));
    for (int i = 0; i < 6; ++i)
        layer.pushSpeed(100 + i);
    // Each push saves the speed it replaces (50, then 100 through 104) and only the four newest
    // survive, so 101..104 remain while 105 is current.
    EXPECT_EQ(layer.getSpeedStack(), (std::vector<int32_t>{101, 102, 103, 104}));
    // Alignments 0 to 3 are kept as given; anything outside that range, such as 7 or -1, is stored
    // as 0.
    const std::pair<int32_t, int32_t> aligns[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}};
    for (auto [given, stored] : aligns) {
        layer.setCharAlign(given);
        EXPECT_EQ(layer.getCharAlign(), stored) << given;
    }
}

TEST(TextAreaModel, InlineRangesAreLimitedAndOrdered)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.appendString("abcde");
    // Arguments are ordered and held to the five characters: (8, 3) becomes start 3 and end min(8,
    // 5) = 5.
    auto range = layer.createInlineRange(8, 3);
    EXPECT_EQ(range->start, 3u);
    EXPECT_EQ(range->end, 5u);
    EXPECT_EQ(range->layer, &layer);
    // Once detached, a range has no layer: it yields no rectangles and every hit test fails.
    layer.detachInlineRanges();
    EXPECT_EQ(range->layer, nullptr);
    EXPECT_TRUE(layer.getInlineRangeRects(range).empty());
    EXPECT_FALSE(layer.hitTestInlineRange(range, 1, 1));
}

TEST(TextAreaModel, PunctuationWidths)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    nuvo::image::TextRasterizer& r = layer.getRasterizer();
    struct Case {
        const char* text;
        bool halfWidth;
        bool shifted; // drawn shifted back by the difference
        bool middleDot;
    };
    const Case cases[] = {
        {"」", true, false, false}, {"、", true, false, false}, {"「", true, true, false},
        {"・", true, false, true},  {"あ", false, false, false}, {"A", false, false, false},
    };
    for (const Case& c : cases) {
        layer.clearText();
        layer.appendString(toCp932(c.text));
        const Character& ch = charAt(layer, 0);
        // The rasterizer is set up again for each case so the glyph advance read below is measured
        // the same way the layer measures it.
        r.setEffectMargins(0, 0, 1);
        ASSERT_TRUE(r.selectCharacter(uint32_t(ch.code))) << c.text;
        const int32_t glyphAdvance = r.getGlyphMetrics().advanceX;
        // The full width is twice the average character width; e.g. an average of 8 gives 16, so a
        // half-width mark advances 8, and an opening bracket with glyph advance 16 draws at 8 - 16
        // = -8.
        EXPECT_EQ(ch.fullWidth, 2 * r.getAverageCharWidth());
        if (c.halfWidth)
            EXPECT_EQ(ch.advance, ch.fullWidth / 2) << c.text;
        else
            EXPECT_EQ(ch.advance, glyphAdvance) << c.text;
        // Opening brackets are pulled back by the difference between half the full width and the
        // glyph advance; the middle dot is placed against three quarters of the full width
        // instead.
        if (c.shifted)
            EXPECT_EQ(ch.drawOffset, ch.fullWidth / 2 - glyphAdvance) << c.text;
        else if (c.middleDot)
            EXPECT_EQ(ch.drawOffset, 3 * ch.fullWidth / 4 - glyphAdvance) << c.text;
        else
            EXPECT_EQ(ch.drawOffset, 0) << c.text;
        EXPECT_TRUE(ch.bodyGlyph) << c.text;
    }
    // Opening brackets really shift: the glyph advance is the full width.
    layer.clearText();
    // With a real font the bracket's glyph advance differs from half the full width, so the offset
    // cannot be zero.
    layer.appendString(toCp932("「"));
    EXPECT_NE(charAt(layer, 0).drawOffset, 0);
}

TEST(TextAreaModel, UnrenderableCodeHasNoGlyphButIsRevealed)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // The code gets an inline but no glyph and zero advance, so it takes no room.
    layer.appendChar(0x8540); // no character in code page 932
    layer.appendString("A");
    const Character& ch = charAt(layer, 0);
    EXPECT_FALSE(ch.bodyGlyph);
    EXPECT_EQ(ch.advance, 0);
    // Revealing treats the glyphless code like any other character: it becomes visible and counts
    // toward the two shown.
    layer.showAll();
    EXPECT_TRUE(ch.visible);
    EXPECT_EQ(layer.getShownCount(), 2u);
}

TEST(TextAreaModel, RubyGroupsShareTheirToken)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // Three bases with three readings make one group: each base gets its own ruby object, and all
    // three share one group token.
    layer.appendRuby(3, {toCp932("漢"), toCp932("字"), toCp932("書")}, {toCp932("かん"), toCp932("じ"), toCp932("しょ")});
    ASSERT_EQ(layer.getInlines().size(), 3u);
    const auto& r0 = layer.getInlines()[0]->rubyText;
    ASSERT_TRUE(r0 && r0->group);
    EXPECT_EQ(r0->rubyChars.size(), 2u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_NE(layer.getInlines()[i]->rubyText, r0);
        EXPECT_EQ(layer.getInlines()[i]->rubyText->group, r0->group);
    }
    int32_t total = 0;
    for (const auto& c : r0->rubyChars)
        total += c->advance;
    // A ruby's total width is the sum of its own ruby characters' advances, here the two of the
    // first reading.
    EXPECT_EQ(r0->totalWidth, total);
    // A single base spanning two characters gets no group; both inlines point to the same ruby
    // object instead.
    layer.appendRuby(1, {toCp932("日本")}, {toCp932("にほん")});
    ASSERT_EQ(layer.getInlines().size(), 5u);
    const auto& single = layer.getInlines()[3]->rubyText;
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->group);
    EXPECT_EQ(layer.getInlines()[4]->rubyText, single);
    EXPECT_EQ(qel::textarealayer::TextAreaLayer::getBreakClass(*layer.getInlines()[3]), 21);
}

TEST(TextAreaModel, HistoryWrites)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    qel::TextHistoryBuffer& h = *rig.history;
    // One entry already exists before the layer writes anything.
    EXPECT_EQ(h.getCount(), 1u); // construction writes nothing
    layer.appendString("AB");
    layer.appendChar(9);
    layer.appendInlineImage(0, TextAreaRig::kIcon);
    layer.appendChar(10);
    // The break ends the entry, so the text, tab, image and break leave the count at 2.
    EXPECT_EQ(h.getCount(), 2u);
    h.selectEntry(1);
    uint8_t b[8];
    h.readBytes(b, 8);
    // Characters are written as two bytes, low byte first; the test pins the eight bytes entry 1
    // holds after the tab and image.
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0x41, 0, 0x42, 0, 0x00, 0x02, 0, 0}));
    layer.clearText();
    // Clearing twice adds only one page separator, since the second clear finds an empty page.
    layer.clearText();
    EXPECT_EQ(h.getCount(), 3u);
    EXPECT_EQ(h.getLastCode(), qel::TextHistoryBuffer::kPageSeparator);
    // With recording off at the layer, or the history disabled, appending text leaves the write
    // position where it was.
    layer.recordHistory = false;
    layer.appendString("C");
    EXPECT_EQ(h.getWritePos(), 8u);
    layer.recordHistory = true;
    h.setEnabled(false);
    layer.appendString("D");
    EXPECT_EQ(h.getWritePos(), 8u);
}

TEST(TextAreaModel, LineModeAlignmentsMapBothWays)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // Alignments -1 to 3 read back unchanged for both the current and the default line mode; an
    // unknown 9 reads back as -1.
    const std::pair<int32_t, int32_t> cases[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, -1}};
    for (auto [given, back] : cases) {
        layer.setLineMode(given, 0, 0, 0, 0, 0, 0, 0);
        layer.setDefaultLineMode(given, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(layer.getLineAlign(), back) << given;
        EXPECT_EQ(layer.getDefaultLineAlign(), back) << given;
    }
}

} // namespace

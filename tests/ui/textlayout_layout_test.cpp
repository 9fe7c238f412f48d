// The layouter on small documents with synthetic metrics: full-width
// characters 16 pixels, half-width 8, ascent 14, height 16.
#include "tests/ui/textlayout_doc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nuvo::textlayout;
using namespace textlayout_test;
using V = std::vector<int32_t>;

std::vector<std::pair<int32_t, int32_t>> records(const Layouter& layouter, size_t line)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& r : layouter.getLayoutedLines()[line]->getRecords()) {
        out.emplace_back(r.top, r.bottom);
    }
    return out;
}

using Records = std::vector<std::pair<int32_t, int32_t>>;

TEST(LayoutTest, EmptyLogicalLineIsOneVisualLineOfItsHeight)
{
    struct Case {
        int32_t fixedHeight;
        int32_t expectedStep;
    };
    for (Case c : {Case{-1, 20}, Case{30, 30}, Case{0, 0}}) {
        Doc doc;
        doc.layouter.setFixedLineHeight(c.fixedHeight, c.fixedHeight >= 0 ? 10 : -1);
        doc.layouter.clear(); // the fresh line takes the fixed height
        doc.layouter.getCurrentLine()->naturalHeight = 20;
        doc.layouter.getCurrentLine()->naturalAscent = 15;
        doc.paragraph();
        doc.text("ab");
        doc.run(100);
        EXPECT_EQ(doc.layouter.getVisualLineCount(), 2);
        EXPECT_TRUE(doc.layouter.getLayoutedLines()[0]->getBreaks().empty());
        EXPECT_EQ(doc.layouter.getVisualLineTop(0), 0);
        EXPECT_EQ(doc.layouter.getVisualLineTop(1), c.expectedStep) << c.fixedHeight;
        EXPECT_EQ(doc.layouter.locateVisualLine(1), std::make_pair(1, 0));
        // Elements count visual lines with text only.
        EXPECT_EQ(doc.all[0]->visualLine, 0);
        EXPECT_EQ(doc.layouter.getVisualLineStartX(0), 100);
        EXPECT_EQ(doc.layouter.getVisualLineFreeSpace(0), 100);
    }
}

TEST(LayoutTest, LatinWordsBreakAtSpacesAndJustify)
{
    Doc doc;
    doc.text("abcd efgh ijkl");
    doc.run(80);
    // The first line is stretched by 8: 6 at the space (4 of it as space,
    // 2 as letter spacing), 2 after it; the trailing space stays out.
    EXPECT_EQ(doc.xs(), (V{0, 8, 16, 24, 38, 48, 56, 64, 72, 80, 0, 8, 16, 24}));
    EXPECT_EQ(doc.lines(), (V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(doc.baselines(), (V{14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 30, 30, 30, 30}));
    EXPECT_EQ(records(doc.layouter, 0), (Records{{0, 16}, {16, 32}}));
    EXPECT_EQ(doc.layouter.getTotalHeight(), 32);
    EXPECT_EQ(doc.layouter.getVisualLineStartX(1), 0);
    EXPECT_EQ(doc.layouter.getVisualLineFreeSpace(1), 80 - 32);
}

TEST(LayoutTest, LeadingSpacesOfVisualLines)
{
    {
        // The space after the break has no width: "f" starts the line.
        Doc doc;
        doc.text("abcde fgh");
        doc.run(40);
        EXPECT_EQ(doc.xs(), (V{0, 8, 16, 24, 32, 0, 0, 8, 16}));
        EXPECT_EQ(doc.lines(), (V{0, 0, 0, 0, 0, 1, 1, 1, 1}));
    }
    {
        // A space opening the paragraph has no width either.
        Doc doc;
        doc.text(" ab");
        doc.run(40);
        EXPECT_EQ(doc.xs(), (V{0, 0, 8}));
    }
    {
        // The ideographic space keeps its width at the paragraph start only.
        Doc doc;
        doc.text("_##");
        doc.paragraph();
        doc.text("#####_##");
        doc.run(80);
        EXPECT_EQ(doc.xs(), (V{0, 16, 32, 0, 16, 32, 48, 64, 0, 0, 16}));
        EXPECT_EQ(doc.lines(), (V{0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}));
    }
}

TEST(LayoutTest, TrailingSpacesCountNeitherInBadnessNorInJustification)
{
    Doc doc;
    doc.text("abcd   efgh");
    doc.run(40);
    // The line ends at "d" (32 of 40); the three spaces go with it unjustified
    // and the letters of the word are not stretched either.
    EXPECT_EQ(doc.lines(), (V{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(doc.xs(), (V{0, 8, 16, 24, 32, 40, 48, 0, 8, 16, 24}));
}

TEST(LayoutTest, LongRunsBreakAtMinimumWidths)
{
    {
        Doc doc;
        doc.text("abcdefghijklmnop");
        doc.run(40);
        EXPECT_EQ(doc.lines(), (V{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3}));
        EXPECT_EQ(doc.layouter.getVisualLineCount(), 4);
    }
    {
        // Narrower than one letter: one letter per line, never an empty line.
        Doc doc;
        doc.text("abc");
        doc.run(4);
        EXPECT_EQ(doc.lines(), (V{0, 1, 2}));
        EXPECT_EQ(doc.xs(), (V{0, 0, 0}));
    }
}

TEST(LayoutTest, FullStopTakesThePrecedingCharacterAlong)
{
    {
        Doc doc;
        doc.text("#####*");
        doc.run(80);
        EXPECT_EQ(doc.lines(), (V{0, 0, 0, 0, 1, 1}));
        // The first line is justified over letter spacing and break opportunities.
        EXPECT_EQ(doc.xs(), (V{0, 21, 42, 64, 0, 16}));
    }
    {
        // Shrinking the spaces to three quarters makes the stop fit: each
        // space starts 2 pixels earlier than the one before.
        Doc doc;
        doc.text("ab cd ef gh.");
        doc.run(90);
        EXPECT_EQ(doc.layouter.getVisualLineCount(), 1);
        EXPECT_EQ(doc.xs(), (V{0, 8, 14, 22, 30, 36, 44, 52, 58, 66, 74, 82}));
    }
    {
        // One pixel less and the last word goes to the next line.
        Doc doc;
        doc.text("ab cd ef gh.");
        doc.run(89);
        EXPECT_EQ(doc.lines(), (V{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
    }
}

TEST(LayoutTest, BracketsAndSmallKanaStayWithTheirNeighbours)
{
    Doc doc;
    doc.text("####<##>^@");
    doc.run(72);
    // No break after the opening bracket, none before the closing bracket
    // or the small kana.
    const V lines = doc.lines();
    for (size_t i = 1; i < lines.size(); ++i) {
        char left = "####<##>^@"[i - 1];
        char right = "####<##>^@"[i];
        if (left == '<' || right == '>' || right == '^') {
            EXPECT_EQ(lines[i - 1], lines[i]) << i;
        }
    }
}

TEST(LayoutTest, AlignmentOfTheTextAfterTheLastTab)
{
    struct Case {
        int32_t alignment;
        const char* text;
        std::vector<int32_t> stops;
        V xs;
    };
    const Case cases[] = {
        {1, "abc", {}, {0, 8, 16}},
        {2, "abc", {}, {76, 84, 92}},
        {3, "abc", {}, {38, 46, 54}},
        {4, "abc", {}, {0, 8, 16}}, // letters offer no letter spacing
        {0, "ab", {}, {0, 8}},
        {2, "ab\tcd", {40}, {0, 8, 16, 84, 92}},
        {3, "ab\tcd", {40}, {0, 8, 16, 62, 70}},
        {1, "ab\tcd", {40}, {0, 8, 16, 40, 48}},
        {1, "ab\tcd", {10, 60}, {0, 8, 16, 60, 68}},
        {1, "\tc", {0, 50}, {0, 0}},
    };
    for (const Case& c : cases) {
        Doc doc;
        LineMode mode;
        mode.alignment = c.alignment;
        doc.layouter.setLineMode(mode);
        doc.layouter.setTabSet(TabSet{c.stops});
        doc.text(c.text);
        doc.run(100);
        EXPECT_EQ(doc.xs(), c.xs) << c.alignment << " " << c.text;
    }
}

TEST(LayoutTest, TabWithoutAStopReachesTheAvailableWidth)
{
    for (std::vector<int32_t> stops : {std::vector<int32_t>{}, std::vector<int32_t>{10}}) {
        Doc doc;
        LineMode mode;
        mode.endIndent = 10;
        doc.layouter.setLineMode(mode);
        doc.layouter.setTabSet(TabSet{stops});
        doc.text("abcd\t");
        doc.run(100);
        EXPECT_EQ(doc.layouter.getVisualLineFreeSpace(0), 10);
        EXPECT_EQ(doc.layouter.getVisualLineCount(), 1);
    }
}

TEST(LayoutTest, IndentMarkWrapsFollowingLinesAndCarriesIntoTheNextParagraph)
{
    Doc doc;
    doc.text("ab|cdefghij");
    doc.paragraph();
    doc.text("kl");
    doc.run(48);
    EXPECT_EQ(doc.xs(), (V{0, 8, 16, 16, 24, 32, 40, 16, 24, 32, 40, 16, 24}));
    EXPECT_EQ(doc.lines(), (V{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2}));
}

TEST(LayoutTest, AutoIndentModes)
{
    struct Case {
        AutoIndent indent;
        int32_t wrapX;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16}, {{0, 0, 8}, 24}, {{1, 8, 0}, 8}, {{2, 8, 0}, 24}, {{2, 8, 4}, 28}, {{1, 100, 0}, 48},
    };
    for (const Case& c : cases) {
        Doc doc;
        doc.layouter.setAutoIndent(c.indent);
        doc.text("ab|cdefghijklmnopqrstuvw");
        doc.run(48);
        // The first element of the second visual line.
        int32_t second = -1;
        for (const auto& e : doc.all) {
            if (e->visualLine == 1) {
                second = e->along;
                break;
            }
        }
        EXPECT_EQ(second, c.wrapX) << c.indent.mode << " " << c.indent.amount << " " << c.indent.extra;
    }
}

TEST(LayoutTest, RubyWiderThanItsBaseSpreadsTheBase)
{
    struct Case {
        int rubyChars;
        int32_t rubyAdvance;
        V baseXs;
        V rubyXs;
    };
    const Case cases[] = {
        {5, 8, {2, 22}, {0, 8, 16, 24, 32}}, // 8 more: 2 before and 2 after each base
        {2, 19, {1, 20}, {0, 19}},           // 6 more: 3 per base, the odd pixel after
        {3, 13, {2, 21}, {1, 14, 27}},       // 7 more: the first base takes the odd pixel
        {2, 8, {0, 16}, {4, 20}},            // narrower: spread with half gaps at the ends
        {3, 6, {0, 16}, {2, 13, 23}},        // 14 left: 2 before, then steps of 6 + 5 and 6 + 4
    };
    for (const Case& c : cases) {
        Doc doc;
        auto ruby = Doc::ruby(c.rubyChars, c.rubyAdvance);
        doc.text("##", ruby);
        doc.run(200);
        EXPECT_EQ(doc.xs(), c.baseXs) << c.rubyChars;
        V rubyXs;
        for (const auto& ch : ruby->rubyChars) {
            rubyXs.push_back(ch->along);
            EXPECT_EQ(ch->visualLine, 0);
        }
        EXPECT_EQ(rubyXs, c.rubyXs) << c.rubyChars;
    }
}

TEST(LayoutTest, RubySitsAboveItsBase)
{
    Doc doc;
    auto ruby = Doc::ruby(2, 8);
    doc.text("#");
    doc.text("#", ruby);
    doc.run(200);
    // The line grows by the ruby's height (8) above the base.
    EXPECT_EQ(doc.all[1]->across, 8 + 14);
    EXPECT_EQ(ruby->rubyChars[0]->across, 22 + 7 - 8 - 14);
    EXPECT_EQ(records(doc.layouter, 0), (Records{{0, 24}}));
}

TEST(LayoutTest, RubyOverhangsNeighbouringKanaAndPunctuation)
{
    Doc doc;
    auto ruby = Doc::ruby(3, 8); // 24 over 16: 4 before, 4 after
    doc.text("@");
    doc.text("#", ruby);
    doc.text("*");
    doc.run(200);
    // Both ends hang over the kana and the full stop by a ruby character.
    EXPECT_EQ(doc.xs(), (V{0, 16, 32}));
    EXPECT_EQ(ruby->rubyChars[0]->along, 12);

    Doc lone;
    auto ruby2 = Doc::ruby(3, 8);
    lone.text("#");
    lone.text("#", ruby2);
    lone.text("#");
    lone.run(200);
    EXPECT_EQ(lone.xs(), (V{0, 20, 40}));
    EXPECT_EQ(ruby2->rubyChars[0]->along, 16);
}

TEST(LayoutTest, RubyTextWithoutCharacters)
{
    for (int32_t declared : {0, 40}) {
        Doc doc;
        auto ruby = Doc::ruby(0, 8);
        ruby->totalWidth = declared;
        doc.text("##", ruby);
        doc.text("#");
        doc.run(200);
        EXPECT_EQ(doc.xs(), (V{0, 16, 32})) << declared;
    }
}

TEST(LayoutTest, CompoundRubyGroupSharesTheRoom)
{
    Doc doc;
    auto group = boost::make_shared<Ruby>();
    auto first = Doc::ruby(3, 8, group);  // 24 over 16
    auto second = Doc::ruby(1, 8, group); // 8 over 16
    doc.text("#", first);
    doc.text("#", second);
    doc.run(200);
    // Together 32 over 32: no extra room, the ruby runs on without gaps.
    EXPECT_EQ(doc.xs(), (V{0, 16}));
    V rubyXs;
    for (const auto& r : {first, second}) {
        for (const auto& ch : r->rubyChars) {
            rubyXs.push_back(ch->along);
        }
    }
    EXPECT_EQ(rubyXs, (V{0, 8, 16, 24}));
}

TEST(LayoutTest, CompoundRubyGroupWhoseTextsFitIsPlacedTextByText)
{
    Doc doc;
    auto group = boost::make_shared<Ruby>();
    auto first = Doc::ruby(1, 4, group);  // 4 over 16
    auto second = Doc::ruby(2, 6, group); // 12 over 16
    doc.text("#", first);
    doc.text("#", second);
    doc.run(200);
    EXPECT_EQ(doc.xs(), (V{0, 16}));
    // Each text spread over its own base, not the three over both.
    EXPECT_EQ(first->rubyChars[0]->along, 6);
    EXPECT_EQ(second->rubyChars[0]->along, 17);
    EXPECT_EQ(second->rubyChars[1]->along, 25);
}

TEST(LayoutTest, AutomaticWidthChoosesByScoreAndFits)
{
    struct Case {
        std::vector<int> paragraphs; // ideographs per paragraph
        int32_t chosen;
        int32_t fitted;
    };
    const Case cases[] = {
        {{3}, 400, 48},           // fits everywhere: 400, fitted to the text
        {{27}, 450, 432},         // 32 left at 400, 82 at 350, none at 450
        {{30}, 350, 336},         // 80 left at 400, 130 at 350
        {{32, 23}, 400, 400},     // every width scores: 400 is the lowest
    };
    for (const Case& c : cases) {
        Doc doc;
        for (size_t i = 0; i < c.paragraphs.size(); ++i) {
            if (i > 0) {
                doc.paragraph();
            }
            doc.text(std::string(static_cast<size_t>(c.paragraphs[i]), '#'));
        }
        doc.layouter.layoutLogicalLine();
        doc.layouter.chooseAutoWidth();
        EXPECT_EQ(doc.layouter.getWidth(), c.chosen) << c.paragraphs[0];
        doc.layouter.breakAllLines();
        doc.layouter.fitWidthToContent();
        doc.layouter.placeLines();
        EXPECT_EQ(doc.layouter.getWidth(), c.fitted) << c.paragraphs[0];
    }
}

TEST(LayoutTest, ScoresOfCandidateWidths)
{
    Doc doc;
    doc.text(std::string(32, '#'));
    doc.paragraph();
    doc.text(std::string(23, '#'));
    doc.layouter.layoutLogicalLine();
    doc.layouter.chooseAutoWidth();
    EXPECT_FLOAT_EQ(doc.layouter.scoreWidth(400), 23616.0f / (112 * 112));
    EXPECT_FLOAT_EQ(doc.layouter.scoreWidth(350), 23616.0f / (18 * 18) + 0.0f);
    EXPECT_FLOAT_EQ(doc.layouter.scoreWidth(450), 23616.0f / (62 * 62));
}

TEST(LayoutTest, LineModeMarginsGapsAndQueries)
{
    Doc doc;
    LineMode mode;
    mode.firstIndent = 16;
    mode.indent = 4;
    mode.endIndent = 4;
    mode.spaceAbove = 2;
    mode.spaceBelow = 3;
    mode.lineGap = 5;
    mode.paragraphGap = 7;
    mode.alignment = 1;
    doc.layouter.setLineMode(mode);
    doc.text("abcdefghij");
    doc.paragraph();
    doc.text("k");
    doc.run(60);
    // 40 then 52 available: 5 letters, 6 letters... of 10 letters.
    EXPECT_EQ(doc.xs(), (V{16, 24, 32, 40, 48, 4, 12, 20, 28, 36, 0}));
    EXPECT_EQ(records(doc.layouter, 0), (Records{{0, 21}, {26, 47}}));
    EXPECT_EQ(doc.layouter.getVisualLineTop(1), 26);
    EXPECT_EQ(doc.layouter.getVisualLineTop(2), 47 + 7);
    EXPECT_EQ(doc.layouter.getVisualLineTop(3), 54 + 16);
    EXPECT_EQ(doc.layouter.getTotalHeight(), 70);
    EXPECT_EQ(doc.layouter.getVisualLineAlignment(0), 1);
    EXPECT_EQ(doc.layouter.getVisualLineAlignment(2), 0);
    EXPECT_EQ(doc.layouter.getVisualLineStartX(1), 4);
    EXPECT_EQ(doc.layouter.getVisualLineFreeSpace(1), 60 - 44);
    EXPECT_EQ(doc.layouter.getVisualLineStartX(5), 60);
    EXPECT_EQ(doc.layouter.locateVisualLine(5), std::make_pair(2, 2));
}

TEST(LayoutTest, VerticalAlignmentOfElements)
{
    struct Case {
        int32_t charAlign;
        int32_t drop;     // of the tall element below the line's baseline
        int32_t baseline; // of the line
        int32_t height;   // of the visual line
    };
    // Line: height 16, ascent 14; the tall element: ascent 20, height 24.
    const Case cases[] = {{0, 6, 14, 24}, {1, 2, 18, 24}, {2, 0, 20, 24}, {3, -2, 22, 24}, {7, 20, 14, 38}};
    for (const Case& c : cases) {
        Doc doc;
        doc.text("#");
        auto tall = makeInline(-1, 16, 20, 24);
        tall->breakClass = 19;
        tall->charAlign = c.charAlign;
        doc.add(tall);
        doc.layouter.getCurrentLine()->naturalHeight = 16;
        doc.layouter.getCurrentLine()->naturalAscent = 14;
        doc.run(200);
        EXPECT_EQ(doc.all[0]->across, c.baseline) << c.charAlign;
        EXPECT_EQ(tall->across, c.baseline + c.drop) << c.charAlign;
        EXPECT_EQ(records(doc.layouter, 0), (Records{{0, c.height}})) << c.charAlign;
    }
}

TEST(LayoutTest, SettingsAreCopiedIntoTheLinesThatTakeThem)
{
    Doc doc;
    LineMode centred;
    centred.alignment = 3;
    doc.layouter.setDefaultLineMode(centred);
    doc.layouter.setDefaultTabSet(TabSet{{24}});
    doc.text("a"); // the first line was made before the defaults changed
    doc.paragraph();
    doc.text("a\tb");
    centred.alignment = 2;
    doc.layouter.setDefaultLineMode(centred);
    doc.paragraph();
    doc.text("a");
    LineMode start;
    start.alignment = 1;
    doc.layouter.setLineMode(start); // the current line only
    doc.run(64);
    EXPECT_EQ(doc.xs(), (V{0, 0, 8, 40, 0})); // "b" centred in the 40 pixels after the tab
    EXPECT_EQ(doc.layouter.getVisualLineAlignment(0), 0);
    EXPECT_EQ(doc.layouter.getVisualLineAlignment(1), 3);
    EXPECT_EQ(doc.layouter.getVisualLineAlignment(2), 1);
    EXPECT_EQ(doc.layouter.getVisualLineAlignment(3), 2); // the default past the end
}

TEST(LayoutTest, OnlyChangedLinesAreRebuilt)
{
    Doc doc;
    doc.text("ab");
    doc.paragraph();
    doc.text("cd");
    doc.run(100);
    auto first = doc.layouter.getLayoutedLines()[0];
    auto second = doc.layouter.getLayoutedLines()[1];
    doc.text("e");
    doc.run(100);
    EXPECT_EQ(doc.layouter.getLayoutedLines()[0], first);
    EXPECT_NE(doc.layouter.getLayoutedLines()[1], second);
    EXPECT_EQ(doc.all.back()->along, 16);
    doc.layouter.clear();
    doc.layouter.layout();
    EXPECT_EQ(doc.layouter.getLayoutedLines().size(), 1u);
    EXPECT_EQ(doc.layouter.getVisualLineCount(), 1);
}

} // namespace

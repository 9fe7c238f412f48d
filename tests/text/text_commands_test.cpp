// The text commands, one group at a time, run as scenario code through the
// Decoder against the rig's text areas.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/text_area_rig.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qel::DecoderState;
using qel::textarealayer::CharAtr;
using testsupport::Param;
using testsupport::ScriptAssembler;
using testsupport::TextScriptRig;
using E = testsupport::Expr;

// Runs the code to its end (or its first wait), in fast-forward unless told otherwise.
std::unique_ptr<TextScriptRig> run(ScriptAssembler& a, bool fastForward = true)
{
    // The end mark makes the decoder stop after the last assembled command.
    a.end();
    auto rig = std::make_unique<TextScriptRig>(a);
    // In fast-forward, appended text shows at once, so most commands finish without the rig
    // advancing time; tests that need the reveal wait pass false.
    if (fastForward)
        rig->decoder->execSpeed->startForced();
    EXPECT_TRUE(rig->start());
    // The rig is returned so the caller can inspect the layer, selector and decoder after the run.
    rig->settle();
    return rig;
}

// --- 502 ------------------------------------------------------------------------

TEST(TextCommands, PrintFormatsEachValueByTheWidthAndSwitchBeforeIt)
{
    // Each case pairs a 502 parameter list with the exact text it must append to the current
    // layer.
    struct Case {
        const char* name;
        std::vector<Param> params;
        std::string want;
    };
    // Going by the case names, tag 3 sets a width, tags 1, 2 and 5 carry int, string and real
    // values, and tag 4 is the switch. Ints pad with leading zeros, strings pad on the right with
    // spaces and reals pad on the left with spaces. A width of 200 is held to 100, giving 99 zeros
    // and then 7. In the switch case, the values after switch 0 are dropped until switch 1, so
    // only the 2 is printed.
    const Case cases[] = {
        {"zero-padded int", {{3, E::i(5)}, {1, E::i(42)}}, "00042"},
        {"padded string", {{3, E::i(5)}, {2, E::str("ab")}}, "ab   "},
        {"width held to 100", {{3, E::i(200)}, {1, E::i(7)}}, std::string(99, '0') + "7"},
        {"negative width is none", {{3, E::i(-4)}, {1, E::i(7)}}, "7"},
        {"switch drops the values after it", {{4, E::i(0)}, {1, E::i(1)}, {2, E::str("x")}, {4, E::i(1)}, {1, E::i(2)}}, "2"},
        {"real without width", {{5, E::real(2.5)}}, "2.5"},
        {"real right-aligned", {{3, E::i(5)}, {5, E::real(2.5)}}, "  2.5"},
        {"pieces in order", {{1, E::i(-3)}, {2, E::str("a")}, {5, E::real(0.25)}}, "-3a0.25"},
        {"unknown tags skipped", {{9, E::i(1)}, {1, E::i(8)}}, "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssembler a;
        a.cmd(502, c.params);
        auto rig = run(a);
        EXPECT_EQ(TextScriptRig::text(rig->layer()), c.want);
        // Every case must also leave the decoder stopped, so in fast-forward 502 never stays
        // waiting.
        EXPECT_EQ(rig->state(), DecoderState::Stopped);
    }
}

TEST(TextCommands, PrintAppendsALongStringWhole)
{
    // 5000 characters is far past the width cap of 100. The string must still be appended whole,
    // so the cap limits padding, not the length of a value.
    const std::string big(5000, 'x');
    ScriptAssembler a;
    // The width 10 given first still applies after the string: the int 1 comes out as nine zeros
    // and a 1. The longer string is not cut to 10.
    a.cmd(502, {{3, E::i(10)}, {2, E::str(big)}, {1, E::i(1)}});
    auto rig = run(a);
    EXPECT_EQ(TextScriptRig::text(rig->layer()), big + "0000000001");
}

TEST(TextCommands, PrintWithoutATargetDropsTheStringAndWaitsWhileRevealing)
{
    {
        ScriptAssembler a;
        // Tag 0 names id 77, which has no text area. The printed text goes nowhere, and the
        // default layer stays empty.
        a.cmd(502, {{0, E::i(77)}, {1, E::i(1)}});
        auto rig = run(a);
        EXPECT_TRUE(rig->layer().getInlines().empty());
        EXPECT_EQ(rig->state(), DecoderState::Stopped);
    }
    ScriptAssembler a;
    a.cmd(502, {{1, E::i(12345)}});
    // Without fast-forward, printing to the current layer starts a reveal, and the decoder stays
    // inside command 502 until it ends.
    auto rig = run(a, false);
    EXPECT_EQ(rig->decoder->decoder->getCurrentCode(), 502);
    // The five characters take 75 ms at 15 ms each, so 100 ms is enough to end the reveal and the
    // command.
    rig->advance(100);
    EXPECT_EQ(rig->state(), DecoderState::Stopped);
}

// --- Attributes -------------------------------------------------------------------

TEST(TextCommands, ScaleStepsStopAtTheirLimits)
{
    ScriptAssembler up, down;
    // Twenty steps each way overshoot both limits. The scale ends clamped at 1024 going up and 64
    // going down.
    for (int i = 0; i < 20; ++i) {
        up.cmd(514);
        down.cmd(515);
    }
    EXPECT_EQ(run(up)->layer().getCharAtr()->scale, 1024);
    EXPECT_EQ(run(down)->layer().getCharAtr()->scale, 64);
}

TEST(TextCommands, SingleAttributeCommandsChangeExactlyTheirFields)
{
    // Each case holds a command code and the change it should make, applied to a copy of the
    // starting attributes.
    struct Case {
        uint16_t code;
        std::function<void(CharAtr&)> change;
    };
    // This builds the expected result for 524 to 527. It sets the body and decor blur triples,
    // zeroes the body shift, sets the decor shift and replaces only the top byte of decorColor, so
    // the colour bits are kept.
    auto passes = [](CharAtr& a, std::array<int32_t, 3> body, std::array<int32_t, 3> decor,
                     std::array<int32_t, 2> shift, uint32_t alpha) {
        std::copy(body.begin(), body.end(), a.bodyBlur);
        a.bodyShift[0] = a.bodyShift[1] = 0;
        std::copy(decor.begin(), decor.end(), a.decorBlur);
        std::copy(shift.begin(), shift.end(), a.decorShift);
        a.decorColor = (a.decorColor & 0xFFFFFF) | (alpha << 24);
    };
    const Case cases[] = {
        {516, [](CharAtr& a) { a.italic = 1; }},
        {517, [](CharAtr& a) { a.italic = 0; }},
        {518, [](CharAtr& a) { a.weight = 700; }},
        {519, [](CharAtr& a) { a.weight = 400; }},
        {520, [](CharAtr& a) { a.extraFlagA = 1; }},
        {521, [](CharAtr& a) { a.extraFlagA = 0; }},
        {522, [](CharAtr& a) { a.extraFlagB = 1; }},
        {523, [](CharAtr& a) { a.extraFlagB = 0; }},
        {524, [&](CharAtr& a) { passes(a, {0, 0, 1}, {0, 0, 1}, {2, 2}, 255); }},
        {525, [&](CharAtr& a) { passes(a, {0, 0, 1}, {0, 0, 1}, {0, 0}, 0); }},
        {526, [&](CharAtr& a) { passes(a, {0, 0, 1}, {2, 2, 2}, {0, 0}, 255); }},
        {527, [&](CharAtr& a) { passes(a, {0, 0, 1}, {0, 0, 1}, {0, 0}, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // From a state that differs from every result: flags set, odd passes.
        ScriptAssembler a;
        // The push sets the face, the width and other fields to values no single command produces,
        // so each command's change stands out.
        a.cmd(512, {{1, E::str("serif")}, {3, E::i(11)}, {32, E::i(0x123456)}, {33, E::i(9)}, {18, E::i(3)},
                    {21, E::i(4)}, {34, E::i(5)}, {37, E::i(6)}});
        // These turn on italic, weight 700 and both extra flags, so the clearing commands have
        // something to clear.
        a.cmd(516).cmd(518).cmd(520).cmd(522);
        // For a setting command the flag is already on. Its clearing partner runs first, so the
        // command is tested on a value it actually changes.
        if (c.code == 516 || c.code == 518 || c.code == 520 || c.code == 522)
            a.cmd(uint16_t(c.code + 1));
        a.cmd(c.code);
        auto rig = run(a);
        // The expected value comes from the same preamble without the command under test, plus the
        // case's change. Any field the command touches beyond its own makes the comparison fail.
        ScriptAssembler before;
        before.cmd(512, {{1, E::str("serif")}, {3, E::i(11)}, {32, E::i(0x123456)}, {33, E::i(9)}, {18, E::i(3)},
                         {21, E::i(4)}, {34, E::i(5)}, {37, E::i(6)}});
        before.cmd(516).cmd(518).cmd(520).cmd(522);
        if (c.code == 516 || c.code == 518 || c.code == 520 || c.code == 522)
            before.cmd(uint16_t(c.code + 1));
        CharAtr want = *run(before)->layer().getCharAtr();
        c.change(want);
        EXPECT_EQ(*rig->layer().getCharAtr(), want);
        // The one entry is the one pushed by the 512 above, so none of these commands push
        // another.
        EXPECT_EQ(rig->layer().getCharAtrStack().size(), 1u); // not pushed
    }
}

TEST(TextCommands, RubyPresetAndLaterTagsApplyInTheirOrder)
{
    {
        ScriptAssembler a;
        // Tag 7 picks a preset, and the later tag 33 overrides its top byte to 128. The preset's
        // decor shift of 2, 2 stays.
        a.cmd(506, {{7, E::i(1)}, {33, E::i(128)}});
        auto rig = run(a);
        const CharAtr& atr = *rig->layer().getRubyCharAtr();
        EXPECT_EQ(atr.decorColor >> 24, 128u);
        EXPECT_EQ(atr.decorShift[0], 2);
        EXPECT_EQ(atr.decorShift[1], 2);
    }
    {
        ScriptAssembler a;
        // Reversed, the preset comes last and sets the top byte back to 255, so the tags apply in
        // the order given.
        a.cmd(506, {{33, E::i(128)}, {7, E::i(1)}});
        EXPECT_EQ(run(a)->layer().getRubyCharAtr()->decorColor >> 24, 255u);
    }
    {
        ScriptAssembler a;
        // The colours are given without a top byte and come out with 0xFF there, as 0x112233
        // becomes 0xFF112233.
        a.cmd(506, {{7, E::i(2)}, {2, E::i(3)}, {4, E::i(12)}, {5, E::i(0x112233)}, {6, E::i(0x445566)}});
        auto rig = run(a);
        const CharAtr& atr = *rig->layer().getRubyCharAtr();
        EXPECT_EQ(atr.scale, 256);
        EXPECT_EQ(atr.height, 12);
        EXPECT_EQ(atr.bodyColor, 0xFF112233u);
        EXPECT_EQ(atr.decorColor, 0xFF445566u);
        EXPECT_EQ(atr.decorBlur[0], 2);
        EXPECT_EQ(atr.bodyBlur[2], 0);
        // The main attributes are untouched.
        EXPECT_EQ(*rig->layer().getCharAtr(), CharAtr());
    }
}

TEST(TextCommands, PushSetsTheMainAttributesAndPopRestoresThem)
{
    ScriptAssembler a;
    // Tag 17 supplies the top byte of the body colour: 0x00FF00 with 0x80 gives 0x8000FF00. Tag 2
    // with 1 gives scale 128.
    a.cmd(512, {{1, E::str("serif")}, {2, E::i(1)}, {3, E::i(9)}, {16, E::i(0x00FF00)}, {17, E::i(0x80)},
                {7, E::i(1)}});
    auto rig = run(a);
    const CharAtr atr = *rig->layer().getCharAtr();
    EXPECT_EQ(atr.face, "serif");
    EXPECT_EQ(atr.scale, 128);
    EXPECT_EQ(atr.width, 9);
    EXPECT_EQ(atr.bodyColor, 0x8000FF00u);
    EXPECT_EQ(atr.decorColor, 0u); // no presets for the main attributes
    ScriptAssembler b;
    // This pushes, changes the weight and pops. Popping must restore every field, the weight
    // included, to the defaults.
    b.cmd(512, {{3, E::i(9)}}).cmd(518).cmd(513);
    EXPECT_EQ(*run(b)->layer().getCharAtr(), CharAtr());
}

// --- Line settings ------------------------------------------------------------------

TEST(TextCommands, LineModeChangesOnlyTheGivenFieldsOfBothModes)
{
    ScriptAssembler a;
    // The first 511 sets seven fields. The second passes only tag 6 and must leave the first one's
    // fields alone, in both the current line's mode and the default mode.
    a.cmd(511, {{3, E::i(5)}, {4, E::i(6)}, {5, E::i(7)}, {7, E::i(8)}, {8, E::i(9)}, {9, E::i(10)}, {11, E::i(11)}});
    a.cmd(511, {{6, E::i(1)}});
    auto rig = run(a);
    const auto& layouter = rig->layer().getLayouter();
    const std::vector<const nuvo::textlayout::LineMode*> modes = {layouter.getCurrentLine()->lineMode.get(),
                                                                  &layouter.getDefaultLineMode()};
    for (const nuvo::textlayout::LineMode* m : modes) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->alignment, 3);
        EXPECT_EQ(m->firstIndent, 5);
        EXPECT_EQ(m->indent, 6);
        EXPECT_EQ(m->endIndent, 7);
        EXPECT_EQ(m->spaceAbove, 8);
        EXPECT_EQ(m->spaceBelow, 9);
        EXPECT_EQ(m->lineGap, 10);
        EXPECT_EQ(m->paragraphGap, 11);
    }
    ScriptAssembler b;
    // With tag 2 set to 0, the alignment change reaches only the current line. The default stays
    // as in a run that never issued 511.
    b.cmd(511, {{2, E::i(0)}, {6, E::i(2)}});
    auto only = run(b);
    EXPECT_EQ(only->layer().getLineAlign(), 2);
    ScriptAssembler none;
    EXPECT_EQ(only->layer().getDefaultLineAlign(), run(none)->layer().getDefaultLineAlign());
}

// --- Layers -----------------------------------------------------------------------

TEST(TextCommands, CreateMakesATextAreaUnderItsParentReplacingTheOldOne)
{
    ScriptAssembler a;
    // No z-order tag is given, and area 5 gets -5, the negative of its id. The second command
    // names 5 as the parent through tag 1 and sets z-order 3 through tag 19.
    a.cmd(496, {{0, E::i(5)}, {2, E::i(10)}, {5, E::i(50)}, {10, E::i(0)}});
    a.cmd(496, {{0, E::i(6)}, {1, E::i(5)}, {6, E::i(1)}, {8, E::i(1)}, {11, E::i(1)}, {19, E::i(3)}});
    auto rig = run(a);
    auto first = rig->textArea(5);
    auto second = rig->textArea(6);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->zOrder, -5);
    EXPECT_EQ(first->getParent(), rig->root.get());
    EXPECT_EQ(first->getTextX(), 10);
    EXPECT_EQ(first->getTextHeight(), 50);
    EXPECT_EQ(first->getBackgroundKind(), 1);
    EXPECT_EQ(second->getParent(), first->getComponent());
    EXPECT_EQ(second->getTextX(), qel::textarealayer::TextAreaLayer::kCentre);
    EXPECT_EQ(second->getTextWidth(), -1);
    EXPECT_TRUE(second->isVerticalWriting());
    EXPECT_EQ(second->zOrder, 3);

    ScriptAssembler b;
    // The second create replaces area 5, and tag 10 with -1 leaves background kind 0 where 0 gave
    // 1. The third command has no tag 0 and adds no layer, as the count shows.
    b.cmd(496, {{0, E::i(5)}}).cmd(496, {{0, E::i(5)}, {10, E::i(-1)}}).cmd(496, {{1, E::i(-1)}});
    auto again = run(b);
    ASSERT_TRUE(again->textArea(5));
    EXPECT_EQ(again->textArea(5)->getBackgroundKind(), 0);
    EXPECT_EQ(again->layers->getLayers().size(), 3u); // -2, -1 and 5
}

TEST(TextCommands, ChangeMovesALayerOnlyWhereTheLayerManagerAllows)
{
    ScriptAssembler a;
    a.cmd(496, {{0, E::i(5)}}).cmd(496, {{0, E::i(6)}, {1, E::i(5)}});
    a.cmd(497, {{0, E::i(5)}, {1, E::i(6)}, {3, E::i(40)}}); // a cycle: refused
    // Only the given fields change. The z-order keeps the -6 it received at creation.
    a.cmd(497, {{0, E::i(6)}, {4, E::i(90)}, {7, E::i(2)}});
    auto rig = run(a);
    EXPECT_EQ(rig->textArea(5)->getParent(), rig->root.get());
    EXPECT_EQ(rig->textArea(5)->getTextY(), 40);
    EXPECT_EQ(rig->textArea(6)->getTextWidth(), 90);
    EXPECT_EQ(rig->textArea(6)->getTextY(), qel::textarealayer::TextAreaLayer::kEnd);
    EXPECT_EQ(rig->textArea(6)->zOrder, -6); // no defaults applied on change
}

TEST(TextCommands, BackgroundCommands)
{
    {
        ScriptAssembler a;
        // A bare 500 gives background kind 1 with no image id (-1).
        a.cmd(500);
        auto rig = run(a);
        EXPECT_EQ(rig->layer().getBackgroundKind(), 1);
        EXPECT_EQ(rig->layer().getBackgroundImageId(), -1);
    }
    {
        ScriptAssembler a;
        // 499 after 500 returns the background to kind 0.
        a.cmd(500, {{1, E::i(0)}}).cmd(499);
        EXPECT_EQ(run(a)->layer().getBackgroundKind(), 0);
    }
    ScriptAssembler a;
    std::vector<Param> parts;
    // Eleven frame images with ids 2 to 12, so index 8 holds 2 + 8 = 10. Tag 3 then sets extension
    // index 1 to 4.
    for (int i = 0; i < 11; ++i)
        parts.push_back({1, E::i(2 + i)});
    parts.push_back({3, E::i(4)});
    a.cmd(501, parts);
    auto rig = run(a);
    EXPECT_EQ(rig->layer().getBackgroundKind(), 2);
    EXPECT_EQ(rig->layer().getFrameImageIds()[8], 10);
    EXPECT_EQ(rig->layer().getFrameExtensions()[1], 4);
}

TEST(TextCommands, ListsLoseTheirSurplusSilently)
{
    ScriptAssembler a;
    std::vector<Param> base, tabs;
    // Twenty-five base and ruby pairs, but only 20 characters reach the text. Sixty tab stops are
    // cut to 50, and neither cut is reported.
    for (int i = 0; i < 25; ++i) {
        base.push_back({1, E::str("a")});
        base.push_back({2, E::str("b")});
    }
    for (int i = 0; i < 60; ++i)
        tabs.push_back({1, E::i(10 * (i + 1))});
    a.cmd(505, base).cmd(507, tabs);
    auto rig = run(a);
    EXPECT_EQ(TextScriptRig::text(rig->layer()).size(), 20u);
    ASSERT_TRUE(rig->layer().getLayouter().getCurrentLine()->tabSet);
    EXPECT_EQ(rig->layer().getLayouter().getCurrentLine()->tabSet->stops.size(), 50u);
}

TEST(TextCommands, RubyPairsUpToTheShorterList)
{
    ScriptAssembler a;
    // Two bases meet one ruby, so only "ab" is paired and "cd" is dropped. The second 505 has a
    // base and no ruby, and appends nothing.
    a.cmd(505, {{1, E::str("ab")}, {1, E::str("cd")}, {2, E::str("x")}});
    a.cmd(505, {{1, E::str("ef")}});
    auto rig = run(a);
    EXPECT_EQ(TextScriptRig::text(rig->layer()), "ab");
}

TEST(TextCommands, InlineCharactersAndIndentMark)
{
    ScriptAssembler a;
    // The text and six commands yield six inlines. Indexes 1 to 4 are the newline, the tab and the
    // two 529 characters, and the last is the mark with code -1.
    a.text("a").cmd(504).cmd(509).cmd(529).cmd(529, {{2, E::i(12)}}).cmd(528, {{1, E::i(1)}}).cmd(528);
    auto rig = run(a);
    const auto& inlines = rig->layer().getInlines();
    ASSERT_EQ(inlines.size(), 6u);
    EXPECT_EQ(inlines[1]->code, 10);
    EXPECT_EQ(inlines[2]->code, 9);
    EXPECT_EQ(inlines[3]->code, 31);
    EXPECT_EQ(inlines[4]->code, 31);
    EXPECT_EQ(inlines[5]->code, -1);
}

// --- Selection, reveal, speed, history ------------------------------------------------

TEST(TextCommands, SelectChoosesTheCurrentLayer)
{
    ScriptAssembler a;
    // Selecting 5 sends the text after it to area 5 instead of the default layer.
    a.cmd(496, {{0, E::i(5)}}).cmd(530, {{0, E::i(5)}}).text("x");
    auto rig = run(a);
    EXPECT_EQ(TextScriptRig::text(*rig->textArea(5)), "x");
    EXPECT_EQ(rig->selector->getSelectedId(), std::make_pair(5, true));
    ScriptAssembler b;
    // In this rig, -1 is a layer but not a text area, so nothing is selected and the id reads -2
    // with found false.
    b.cmd(530, {{0, E::i(-1)}});
    EXPECT_EQ(run(b)->selector->getSelectedId(), std::make_pair(-2, false));
}

TEST(TextCommands, ShowTextWithoutWaitStartsTheRevealAndEnds)
{
    ScriptAssembler a;
    // Automatic display is off, so the text waits unshown. 531 with tag 2 starts the reveal
    // without holding the decoder.
    a.cmd(533, {{1, E::i(1)}}).text("abc").cmd(531, {{2, E::i(1)}});
    auto rig = run(a, false);
    EXPECT_TRUE(rig->layer().isRevealing());
    EXPECT_EQ(rig->state(), DecoderState::Stopped);
}

TEST(TextCommands, ShowTextAtTheLayersOwnSpeedWaitsEvenInFastForward)
{
    ScriptAssembler a;
    // Tag 1 with 0 uses the layer's own speed instead of the user's. The decoder waits in 531
    // despite fast-forward.
    a.cmd(533, {{1, E::i(1)}}).text("abc").cmd(531, {{1, E::i(0)}});
    auto rig = run(a);
    EXPECT_TRUE(rig->layer().isRevealing());
    EXPECT_FALSE(rig->layer().useUserSpeed);
    EXPECT_EQ(rig->decoder->decoder->getCurrentCode(), 531);
    // The three characters need 45 ms at 15 ms each, so 50 ms ends the reveal.
    rig->advance(50);
    EXPECT_EQ(rig->state(), DecoderState::Stopped);
    // Tag 3 shows at once.
    ScriptAssembler b;
    b.cmd(533, {{1, E::i(1)}}).text("abc").cmd(531, {{3, E::i(1)}});
    auto all = run(b, false);
    EXPECT_EQ(all->layer().getShownCount(), 3u);
    EXPECT_EQ(all->state(), DecoderState::Stopped);
}

TEST(TextCommands, WaitRevealWithTag1WaitsForEveryRevealingTextArea)
{
    ScriptAssembler a;
    a.cmd(496, {{0, E::i(5)}}).cmd(533, {{1, E::i(1)}}).text("abcdef");
    a.cmd(530, {{0, E::i(5)}}).cmd(533, {{1, E::i(1)}}).text("ab");
    // 531 starts reveals on -2 and 5 without waiting. 532 with tag 1 then waits for every
    // revealing area, whatever id tag 0 names.
    a.cmd(531, {{0, E::i(-2)}, {0, E::i(5)}, {2, E::i(1)}});
    a.cmd(532, {{0, E::i(77)}, {1, E::i(1)}});
    auto rig = run(a, false);
    EXPECT_EQ(rig->decoder->decoder->getCurrentCode(), 532);
    EXPECT_EQ(rig->executor->getWaitingLayers().size(), 2u);
    // The longer reveal is six characters, or 90 ms, so 150 ms ends both.
    rig->advance(150);
    EXPECT_EQ(rig->state(), DecoderState::Stopped);
}

TEST(TextCommands, AutomaticDisplaySwitch)
{
    struct Case {
        std::vector<Param> params;
        bool want;
    };
    // Tags apply in order, so the later one decides. Tag 1 with 1 turns automatic display off, and
    // a following tag 2 with 1 turns it back on.
    const Case cases[] = {
        {{{1, E::i(1)}}, false},
        {{{1, E::i(1)}, {2, E::i(1)}}, true},
        {{{2, E::i(1)}, {1, E::i(1)}}, false},
        {{{1, E::i(0)}, {2, E::i(0)}}, true},
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        a.cmd(533, c.params);
        EXPECT_EQ(run(a)->layer().autoShow, c.want);
    }
}

TEST(TextCommands, SpeedsAndHistorySwitch)
{
    ScriptAssembler a;
    // 536 pushes the delay of 40 and leaves a delay of 0. 537 with 0 turns history recording off.
    a.cmd(534, {{1, E::i(40)}}).cmd(536).cmd(537, {{1, E::i(0)}});
    auto rig = run(a);
    EXPECT_EQ(rig->layer().getCharDelay(), 0);
    EXPECT_EQ(rig->layer().getSpeedStack().size(), 2u);
    EXPECT_FALSE(rig->layer().recordHistory);
    ScriptAssembler b;
    // 535 pops back to 40, and the bare 534 after it leaves that value.
    b.cmd(534, {{1, E::i(40)}}).cmd(536).cmd(535).cmd(534);
    auto popped = run(b);
    EXPECT_EQ(popped->layer().getCharDelay(), 40);
    EXPECT_EQ(popped->layer().getSpeedStack().size(), 1u);
}

// --- Pages and snapshots ---------------------------------------------------------------

TEST(TextCommands, ClearPagesTakesTheSnapshotAsTold)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Param>> commands;
        int snapshots;
        bool switchAfter;
    };
    // Each case gives the 538 parameter lists, the snapshot count expected and the switch state
    // afterwards.
    const Case cases[] = {
        {"default", {{}}, 1, true},
        {"tag 2 false", {{{2, E::i(0)}}}, 0, true},
        {"switched off", {{{1, E::i(0)}}, {}}, 0, false},
        {"switched off but asked", {{{1, E::i(0)}}, {{2, E::i(1)}}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssembler a;
        for (const auto& params : c.commands)
            a.text("abc").cmd(538, params);
        auto rig = run(a);
        EXPECT_EQ(rig->contexts.snapshots, c.snapshots);
        EXPECT_EQ(rig->executor->getSnapshotOnClear(), c.switchAfter);
        EXPECT_TRUE(rig->layer().getInlines().empty());
    }
}

TEST(TextCommands, ClearTextTakesNoSnapshot)
{
    ScriptAssembler a;
    a.text("abc").cmd(503);
    auto rig = run(a);
    EXPECT_TRUE(rig->layer().getInlines().empty());
    EXPECT_EQ(rig->contexts.snapshots, 0);
}

TEST(TextCommands, TheSnapshotSwitchOutlivesAGameLoad)
{
    ScriptAssembler a;
    // The switch is turned off, 60 waits long enough to save mid-run, and the last 538 runs after
    // the load.
    a.cmd(538, {{1, E::i(0)}}).cmd(60, {{0, E::i(100000)}, {1, E::i(1)}}).cmd(538);
    auto rig = run(a);
    rig->contexts.getGameCollector().snapshot();
    nuvo::io::ByteArrayOutputStream saved;
    ASSERT_TRUE(rig->contexts.getGameCollector().writeSnapshot(saved));
    nuvo::io::MemoryInputStream in(saved.data(), size_t(saved.size()));
    // The switch must come back from the saved state as off, not as the default.
    ASSERT_TRUE(rig->contexts.getGameCollector().loadFrom(in));
    EXPECT_FALSE(rig->executor->getSnapshotOnClear());
    // The feed ends the wait in 60. Fast-forward is stopped so the final 538 runs in real time.
    rig->decoder->decoder->feedCommand();
    rig->decoder->execSpeed->stop();
    rig->advance(100000);
    rig->settle();
    EXPECT_EQ(rig->state(), DecoderState::Stopped);
    // The 538 after the load takes no snapshot.
    EXPECT_EQ(rig->contexts.snapshots, 0);
}

TEST(TextCommands, AFailingSnapshotIsReportedAndTheScriptGoesOn)
{
    testsupport::ReportCapture reports;
    ScriptAssembler a;
    a.text("abc").end();
    ScriptAssembler b;
    b.cmd(538).text("d");
    b.end();
    TextScriptRig rig(b);
    // The snapshot fails. 538 reports it once, still clears "abc" and lets the script go on to
    // append "d".
    rig.contexts.fail = true;
    rig.decoder->execSpeed->startForced();
    ASSERT_TRUE(rig.start());
    rig.settle();
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "d");
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    EXPECT_EQ(reports.texts().size(), 1u);
}

} // namespace

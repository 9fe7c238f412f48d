// The reveal timer, its speed law and end event, and the wait-mark place.
#include "tests/support/cp932_text.h"
#include "tests/support/text_area_rig.h"

#include <gtest/gtest.h>

namespace {

using nuvo::math::Point;
using qel::textarealayer::TextAreaLayer;
using testsupport::TextAreaEventLog;
using testsupport::TextAreaRig;
using testsupport::toCp932;

TEST(TextAreaReveal, UserSpeedScalesThePeriod)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // A user speed of 50 gives a period of 7 ms, where the unscaled delay of a character elsewhere
    // is 15.
    rig.speed->setValue(50);
    layer.appendString(toCp932("あいう"));
    // The first start shows one character at once and returns false; starting again while running
    // returns true.
    EXPECT_FALSE(layer.startReveal());
    EXPECT_EQ(layer.getShownCount(), 1u);
    EXPECT_EQ(layer.getRevealPeriod(), 7);
    EXPECT_TRUE(layer.startReveal()); // already running
    rig.advance(6);
    EXPECT_EQ(layer.getShownCount(), 1u);
    rig.advance(1);
    EXPECT_EQ(layer.getShownCount(), 2u);
    // Turning off the user speed does not re-arm the step already set at 7 ms, so it still fires
    // after 7.
    layer.useUserSpeed = false;
    rig.advance(7);
    EXPECT_EQ(layer.getShownCount(), 3u);
}

TEST(TextAreaReveal, InstantPagesEndAtTheFirstStep)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t speed;
    };
    const Case cases[] = {
        {"speed 0", toCp932("あいうえお"), 0},
        {"breaks and ideographic spaces", toCp932("\n　\n　　\n"), 100},
    };
    for (const Case& c : cases) {
        TextAreaRig rig;
        TextAreaEventLog log;
        auto& layer = rig.layer();
        layer.addListener(&log);
        // Added twice, yet the log receives a single event below, so the second add has no effect.
        layer.addListener(&log);
        rig.speed->setValue(c.speed);
        layer.appendString(c.text);
        EXPECT_FALSE(layer.startReveal()) << c.what;
        EXPECT_EQ(layer.getShownCount(), layer.getInlines().size()) << c.what;
        EXPECT_FALSE(layer.isRevealing()) << c.what;
        // The end event is posted, not sent at once: it appears only after the pump runs.
        EXPECT_TRUE(log.events.empty()) << c.what; // delivered through the pump
        rig.advance(100);
        ASSERT_EQ(log.events.size(), 1u) << c.what;
        EXPECT_EQ(log.events[0].layer, &layer);
        EXPECT_EQ(log.events[0].count, uint32_t(layer.getInlines().size()));
        layer.removeListener(&log);
    }
}

TEST(TextAreaReveal, DelayChangesApplyFromTheirCharacter)
{
    for (bool startFirst : {false, true}) {
        TextAreaRig rig;
        auto& layer = rig.layer();
        layer.appendString("0123456789");
        if (startFirst)
            layer.startReveal();
        layer.setSpeed(40);
        layer.appendString("abcdefghij");
        if (!startFirst)
            layer.startReveal();
        // Index 9 keeps the default 15 ms and index 10 the change to 40, whether the reveal
        // started before or after the change.
        EXPECT_EQ(layer.getCharDelay(9u), 15);
        EXPECT_EQ(layer.getCharDelay(10u), 40);
        // Character k appears at 15k ms, so the tenth (index 9) appears at 135: nine shown at 134,
        // ten at 135.
        rig.advance(134);
        EXPECT_EQ(layer.getShownCount(), 9u) << startFirst;
        rig.advance(1);
        EXPECT_EQ(layer.getShownCount(), 10u) << startFirst;
        EXPECT_EQ(layer.getRevealPeriod(), 40);
        // The next character waits its own 40 ms delay: none at 39, the eleventh at 40.
        rig.advance(39);
        EXPECT_EQ(layer.getShownCount(), 10u) << startFirst;
        rig.advance(1);
        EXPECT_EQ(layer.getShownCount(), 11u) << startFirst;
    }
}

TEST(TextAreaReveal, ShowAllAndStopPostNoEvent)
{
    TextAreaRig rig;
    TextAreaEventLog log;
    auto& layer = rig.layer();
    layer.addListener(&log);
    layer.appendString(toCp932("あいうえお"));
    layer.startReveal();
    rig.advance(20);
    // Stopping freezes the count; no further steps run.
    layer.stopReveal();
    const uint32_t shown = layer.getShownCount();
    rig.advance(100);
    EXPECT_EQ(layer.getShownCount(), shown);
    layer.startReveal();
    // Showing all during a running reveal shows all five and ends it without posting an end event.
    layer.showAll();
    EXPECT_EQ(layer.getShownCount(), 5u);
    rig.advance(100);
    EXPECT_TRUE(log.events.empty());
    layer.removeListener(&log);
}

TEST(TextAreaReveal, EventAfterTheLastCharacter)
{
    TextAreaRig rig;
    TextAreaEventLog log;
    auto& layer = rig.layer();
    layer.addListener(&log);
    layer.appendString("abc");
    layer.startReveal();
    // Characters appear at 0, 15 and 30 ms; the event comes with the step that shows the last one,
    // not before.
    rig.advance(29);
    EXPECT_TRUE(log.events.empty());
    rig.advance(1);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].count, 3u);
    // The event is posted once; later time brings no repeat.
    rig.advance(100);
    EXPECT_EQ(log.events.size(), 1u);
    layer.removeListener(&log);
}

TEST(TextAreaReveal, DestroyedLayerLeavesNoTimerOrMessage)
{
    TextAreaRig rig;
    TextAreaEventLog log;
    {
        auto layer = rig.makeLayer();
        layer->addListener(&log);
        layer->appendString("ab");
        layer->startReveal();
    }
    // Destroying the layer while it reveals leaves no step to fire and no queued event to reach
    // the listener.
    rig.advance(100);
    EXPECT_TRUE(log.events.empty());
}

// --- Wait mark -----------------------------------------------------------------

struct MarkCase {
    int32_t mode;
    int32_t align;
    int32_t across; // in terms of: 0, top of last line (T), below it (B), extent - mark (X)
    int32_t along;  // 0 start, 1 after the text (E), 2 extent - mark, 3 half of that
};

TEST(TextAreaWaitMark, ModesAndAlignsInBothWritings)
{
    for (bool vertical : {false, true}) {
        TextAreaRig rig;
        auto& layer = rig.layer();
        // Both writings get a rectangle 400 long along the text and 200 across it, placed at (20,
        // 30).
        layer.setTextRect(20, 30, vertical ? 200 : 400, vertical ? 400 : 200);
        layer.setVerticalWriting(vertical, true);
        layer.appendString(toCp932("あいう"));
        layer.showAll();
        const auto& lay = layer.getLayouter();
        ASSERT_EQ(lay.getVisualLineCount(), 1);
        const auto& last = *layer.getInlines()[2];
        // Text end along the line: the last character's position plus its advance.
        const int32_t textEnd = last.along + last.advance;
        const int32_t below = lay.getVisualLineTop(1);
        EXPECT_GT(below, 0);
        const int32_t markW = 10, markH = 12;
        const int32_t markAlong = vertical ? markH : markW, markAcross = vertical ? markW : markH;
        const int32_t alongExtent = 400, acrossExtent = 200;
        // Each case pairs a mode and alignment with where the mark is expected, in the terms of
        // MarkCase.
        const MarkCase cases[] = {
            {0, 0, 0, 1}, {0, 1, 0, 0}, {0, 2, 0, 2}, {0, 3, 0, 3}, {1, 0, 0, 1}, {1, 2, 0, 2},
            {2, 0, 0, 1}, {2, 1, 0, 0}, {3, 0, 1, 0}, {3, 3, 1, 3}, {4, 0, 2, 0}, {4, 2, 2, 2},
        };
        for (const MarkCase& c : cases) {
            const int32_t across = c.across == 0 ? 0 : c.across == 1 ? below : acrossExtent - markAcross;
            int32_t along = 0;
            switch (c.along) {
            case 1: along = textEnd; break;
            case 2: along = alongExtent - markAlong; break;
            case 3: along = (alongExtent - markAlong) / 2; break;
            default: break;
            }
            // Offsets 3 across and 4 along come from the call; vertical writing measures across
            // from the right edge, so the mark's width is subtracted there.
            const Point want = vertical ? Point(20 + 200 - (across + 3) - markW, 30 + along + 4)
                                        : Point(20 + along + 4, 30 + across + 3);
            EXPECT_EQ(layer.getWaitMarkPosition(false, 0, 0, c.mode, c.align, 3, 4, markW, markH), want)
                << "vertical " << vertical << " mode " << c.mode << " align " << c.align;
        }
        // With the first argument true, the given point is added to the rectangle's origin: (20 +
        // 7, 30 - 8) = (27, 22) in both writings.
        EXPECT_EQ(layer.getWaitMarkPosition(true, 7, -8, 2, 0, 3, 4, markW, markH), Point(27, 22));
    }
}

TEST(TextAreaWaitMark, FullLastLineMovesTheMarkToTheNextLine)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.appendString(toCp932("あいう"));
    layer.update();
    const int32_t full = layer.getInlines()[2]->along + layer.getInlines()[2]->advance;
    // A rectangle exactly as wide as the text leaves the last line no room for the mark.
    layer.setTextRect(0, 0, full, 200);
    layer.update();
    ASSERT_EQ(layer.getLayouter().getVisualLineCount(), 1);
    const int32_t below = layer.getLayouter().getVisualLineTop(1);
    EXPECT_EQ(layer.getWaitMarkPosition(false, 0, 0, 2, 0, 0, 0, 10, 10), Point(0, below));
    // With room left the mark follows the text.
    layer.setTextRect(0, 0, full + 10, 200);
    layer.update();
    EXPECT_EQ(layer.getWaitMarkPosition(false, 0, 0, 2, 0, 0, 0, 10, 10), Point(full, 0));
}

} // namespace

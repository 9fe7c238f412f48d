/*
 * Checks how ScreenComponent records dirty areas and how ScreenComponentFliper turns them into one
 * frame: it paints the dirty areas, transfers them to a FakeScreen and presents. The fake records
 * each transfer as a list of areas, where an empty list stands for the whole image. It also counts
 * presents and lets a test set busy, fullRepaint and partialTransfers. getTimeout tells when the
 * fliper wants to run: 0 for now, 2 while a present waits, -1 for idle.
 */
#include "tests/support/fake_screen.h"
#include "tests/ui/component_test_kit.h"

#include "ui/compo/ScreenComponent.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace uitest;
using nuvo::imagecompo::ScreenComponent;
using nuvo::imagecompo::ScreenComponentFliper;
using testsupport::FakeScreen;

namespace {

struct ScreenFixture : ::testing::Test {
    ScreenFixture()
        : screen(boost::make_shared<FakeScreen>(640, 480)), root(screen), fliper(&root)
    {
        root.setVisible(true);
    }
    // Paints and transfers what the fresh component holds, and presents it.
    void settle()
    {
        // Runs the first frame and then forgets its transfers and presents, so a test sees only
        // what comes after.
        fliper.run();
        screen->transfers.clear();
        screen->presents = 0;
    }
    // Invalidates each area in turn and returns the list the root kept.
    std::vector<Rect> record(const std::vector<Rect>& areas)
    {
        for (const Rect& r : areas)
            root.invalidateLocal(r);
        return root.getDirtyRects();
    }

    boost::shared_ptr<FakeScreen> screen;
    ScreenComponent root;
    ScreenComponentFliper fliper;
};

} // namespace

TEST_F(ScreenFixture, FreshScreenPaintsAndTransfersEverythingOnce)
{
    PaintLog log;
    auto back = probe("b", Rect(0, 0, 640, 480), &log);
    root.addChild(back.get());
    EXPECT_TRUE(root.isAllDirty());
    // A fresh root is wholly dirty, so the fliper asks to run at once.
    EXPECT_EQ(fliper.getTimeout(), 0);
    EXPECT_TRUE(fliper.run());
    EXPECT_EQ(log.joined(), "b");
    ASSERT_EQ(screen->transfers.size(), 1u);
    EXPECT_TRUE(screen->transfers[0].empty()); // the whole image
    EXPECT_EQ(screen->presents, 1);
    EXPECT_TRUE(root.getDirtyRects().empty());
    EXPECT_EQ(fliper.getTimeout(), -1);
    // With nothing left to do, the timeout is -1 and the wait is the largest unsigned value.
    EXPECT_EQ(fliper.getWaitMilliseconds(0), 0xFFFFFFFFu);
    fliper.run();
    EXPECT_EQ(log.joined(), "b");
    EXPECT_EQ(screen->transfers.size(), 1u);
}

TEST_F(ScreenFixture, RecordingKeepsOneOfTwoNestedAreas)
{
    root.resetDirtyRects();
    // Of two nested areas only the outer is kept, in either order, and the dirty area counts 50 *
    // 50 = 2500.
    EXPECT_EQ(record({Rect(10, 10, 5, 5), Rect(0, 0, 50, 50)}), std::vector<Rect>{Rect(0, 0, 50, 50)});
    EXPECT_EQ(root.getDirtyArea(), 2500);
    root.resetDirtyRects();
    EXPECT_EQ(record({Rect(0, 0, 50, 50), Rect(10, 10, 5, 5)}), std::vector<Rect>{Rect(0, 0, 50, 50)});
    EXPECT_EQ(root.getDirtyArea(), 2500);
    root.resetDirtyRects();
    // Areas are cut to the 640 x 480 screen, and one wholly outside it is dropped.
    EXPECT_EQ(record({Rect(-10, -10, 20, 20), Rect(630, 470, 50, 50), Rect(700, 0, 5, 5)}),
              (std::vector<Rect>{Rect(0, 0, 10, 10), Rect(630, 470, 10, 10)}));
}

TEST_F(ScreenFixture, TooManyOrTooLargeAreasMakeTheWholeScreen)
{
    root.resetDirtyRects();
    // 128 small areas are kept as they are, and the 129th turns the record into the whole screen.
    for (int i = 0; i < 128; ++i)
        root.invalidateLocal(Rect((i % 32) * 20, (i / 32) * 20, 2, 2));
    EXPECT_EQ(root.getDirtyRects().size(), 128u);
    root.invalidateLocal(Rect(0, 300, 2, 2));
    EXPECT_TRUE(root.isAllDirty());
    EXPECT_EQ(root.getDirtyArea(), 640 * 480);
    root.invalidateLocal(Rect(1, 1, 1, 1));
    // Once the whole screen is dirty, further areas leave it so.
    EXPECT_TRUE(root.isAllDirty());

    root.resetDirtyRects();
    root.invalidateLocal(Rect(0, 0, 640, 300));
    root.invalidateLocal(Rect(0, 100, 640, 300)); // overlaps count twice: 384000 > 307200
    EXPECT_TRUE(root.isAllDirty());
}

struct MergeCase {
    const char* label;
    std::vector<Rect> recorded;
    std::vector<Rect> merged;
};

TEST_F(ScreenFixture, MergingJoinsOverlapsNoLargerThanTheirSum)
{
    // Overlapping areas merge when their union is no larger than the sum of their areas: 15 * 10 =
    // 150 <= 200 merges, 19 * 19 = 361 > 200 does not. Touching areas do not overlap and stay
    // apart. In the fourth case the middle area joins the first (320 <= 340) and then the third
    // (400 <= 420).
    const std::vector<MergeCase> cases = {
        {"150 <= 200 merges", {Rect(0, 0, 10, 10), Rect(5, 0, 10, 10)}, {Rect(0, 0, 15, 10)}},
        {"361 > 200 stays apart", {Rect(0, 0, 10, 10), Rect(9, 9, 10, 10)}, {Rect(0, 0, 10, 10), Rect(9, 9, 10, 10)}},
        {"touching edges stay apart", {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)},
         {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)}},
        {"a merge pulls in an earlier partner", {Rect(0, 0, 10, 10), Rect(30, 0, 10, 10), Rect(8, 0, 24, 10)},
         {Rect(0, 0, 40, 10)}},
        {"the smallest union wins", {Rect(0, 0, 10, 10), Rect(0, 2, 10, 10), Rect(0, 5, 10, 10)},
         {Rect(0, 0, 10, 15)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a settled screen, so exactly one transfer holds its areas.
        settle();
        record(c.recorded);
        fliper.run();
        ASSERT_EQ(screen->transfers.size(), 1u);
        EXPECT_EQ(screen->transfers[0], c.merged);
    }
}

TEST_F(ScreenFixture, AreasUnderDifferentOpaqueComponentsNeverMerge)
{
    auto wall = probe("w", Rect(0, 0, 10, 10));
    wall->opaque = true;
    root.addChild(wall.get());
    settle();
    // One area lies wholly under the opaque wall and the other reaches past it, so they stay apart
    // even though they overlap.
    record({Rect(0, 0, 10, 10), Rect(5, 0, 10, 10)});
    fliper.run();
    ASSERT_EQ(screen->transfers.size(), 1u);
    EXPECT_EQ(screen->transfers[0], (std::vector<Rect>{Rect(0, 0, 10, 10), Rect(5, 0, 10, 10)}));
}

TEST_F(ScreenFixture, BusyScreenDefersOnlyThePresent)
{
    PaintLog log;
    auto item = probe("i", Rect(0, 0, 20, 20), &log);
    root.addChild(item.get());
    screen->busy = true;
    // The frame is painted and transferred while the screen is busy; only the present is held, and
    // the fliper asks to poll in 2.
    fliper.run(); // first frame: painted and transferred, present waits
    EXPECT_EQ(screen->transfers.size(), 1u);
    EXPECT_EQ(screen->presents, 0);
    EXPECT_TRUE(fliper.isPresentPending());
    EXPECT_EQ(fliper.getTimeout(), 2);

    log.painted.clear();
    item->setPosition(100, 100);
    // A move makes new dirty areas, so the fliper wants to run at once while the present still
    // waits.
    EXPECT_EQ(fliper.getTimeout(), 0);
    fliper.run();
    EXPECT_EQ(log.joined(), "i");
    EXPECT_EQ(screen->transfers.size(), 2u);
    EXPECT_EQ(screen->presents, 0);
    EXPECT_EQ(fliper.getTimeout(), 2);

    screen->busy = false;
    EXPECT_EQ(fliper.getTimeout(), 0);
    fliper.run();
    EXPECT_EQ(screen->presents, 1);
    // Once the screen is free, the held present goes out and the fliper is idle.
    EXPECT_EQ(fliper.getTimeout(), -1);
}

// The image itself is intact; only the display's copy was lost.
TEST_F(ScreenFixture, FullRepaintRequestTransfersTheWholeImage)
{
    PaintLog log;
    auto item = probe("i", Rect(0, 0, 20, 20), &log);
    root.addChild(item.get());
    settle();
    log.painted.clear();
    screen->fullRepaint = true;
    EXPECT_EQ(fliper.getTimeout(), 0);
    item->invalidate(Rect(0, 0, 5, 5));
    fliper.run();
    EXPECT_EQ(log.joined(), "i");
    ASSERT_EQ(screen->transfers.size(), 1u);
    // Only a 5 x 5 area was painted, yet the transfer is the whole image.
    EXPECT_TRUE(screen->transfers[0].empty());
    EXPECT_EQ(screen->presents, 1);
    EXPECT_EQ(fliper.getTimeout(), -1);

    log.painted.clear();
    screen->fullRepaint = true; // with nothing dirty: no painting, still the whole image
    EXPECT_EQ(fliper.getTimeout(), 0);
    fliper.run();
    EXPECT_EQ(log.joined(), "");
    ASSERT_EQ(screen->transfers.size(), 2u);
    EXPECT_TRUE(screen->transfers[1].empty());
    EXPECT_EQ(screen->presents, 2);
}

TEST_F(ScreenFixture, ScreensWithoutPartialTransfersTakeTheWholeImage)
{
    settle();
    screen->partialTransfers = false;
    // The fake's pending areas are cleared before the transfer, which is still the whole image.
    screen->pending.push_back(Rect(1, 1, 1, 1)); // stale areas are cleared first
    record({Rect(0, 0, 10, 10)});
    fliper.run();
    ASSERT_EQ(screen->transfers.size(), 1u);
    EXPECT_TRUE(screen->transfers[0].empty());
}

TEST_F(ScreenFixture, PaintingDrawsOnlyTheDirtyAreas)
{
    auto item = probe("i", Rect(0, 0, 640, 480));
    item->colour = 0x102030;
    root.addChild(item.get());
    settle();
    // The screen image is blacked out behind the fliper's back, so any pixel painted again shows
    // the new colour.
    screen->image->fillRectOpaque(0, 0, 640, 480, 0);
    item->colour = 0x405060;
    item->invalidate(Rect(100, 100, 10, 10));
    fliper.run();
    EXPECT_EQ(screen->image->getPixel(100, 100) & 0xFFFFFF, 0x405060u);
    EXPECT_EQ(screen->image->getPixel(109, 109) & 0xFFFFFF, 0x405060u);
    // Only the invalidated 10 x 10 area is painted again; (110, 110) is left black, and the clip
    // ends back at the full screen.
    EXPECT_EQ(screen->image->getPixel(110, 110) & 0xFFFFFF, 0u);
    EXPECT_EQ(screen->image->clipRect, Rect(0, 0, 640, 480));
}

TEST(ScreenComponentTest, WithoutAScreenNothingIsRecorded)
{
    // With no screen, the root records nothing, and a fliper for it, or for no root at all, stays
    // idle.
    ScreenComponent root(nullptr);
    root.setVisible(true);
    EXPECT_TRUE(root.getDirtyRects().empty());
    root.invalidateLocal(Rect(0, 0, 10, 10));
    EXPECT_TRUE(root.getDirtyRects().empty());
    ScreenComponentFliper fliper(&root);
    EXPECT_EQ(fliper.getTimeout(), -1);
    EXPECT_TRUE(fliper.run());
    ScreenComponentFliper idle(nullptr);
    EXPECT_EQ(idle.getTimeout(), -1);
    EXPECT_TRUE(idle.run());
}

/*
 * Tests how the magic items play out in small fields driven by GameRig. Covered are water streams
 * built from segments that fall, turn, bounce, push and put out bombs; the flower's sleep; the
 * rainbow period; thunder cloud strikes; the tornado funnel; and magic block placement. Each test
 * builds a field from row strings, adds its objects before build(), steps the rig, and then reads
 * item state, rig events or the forces that ForceProbe objects record. MagicField and StrikeField
 * wrap the setup so that use() or strikeFrom() can only follow build().
 */
#include "field/BlockCell.h"
#include "game/objects/Bomb.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/MagicItems.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/small_enemy_fields.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ro2;
using namespace enemytest;
using gametest::TestEnemy;
using testsupport::GameRig;
using testsupport::RigEvent;
using testsupport::pressWord;
using Segment = ItemMagicWater::StreamSegment;

// A field with a magic item of the class lying far off; use() puts it where
// the test wants it and uses it with the player (facing +x) as the user.
template <class Item>
struct MagicField {
    // Owns the field; the entrance, the plain and the item are added to it before build().
    GameRig rig;
    // The item under test, added to the rig in the constructor so it joins the model together with
    // everything else at build().
    boost::shared_ptr<Item> item;

    // The entrance puts the player at `player` facing +x, so every use has +x as the user's
    // direction. The item waits two units higher at the same x until use() moves it.
    explicit MagicField(const std::vector<std::string>& rows, const Vector3& player = Vector3(2, 1, 0.5f))
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(1, 0, 0));
        item.reset(new Item);
        item->setPosition(Vector3(player.x, 3, 0.5f));
        rig.addObject(item);
    }
    // Builds and then runs one step, so any use() happens in a field that has already stepped
    // once.
    void build()
    {
        rig.build();
        rig.step();
    }
    // Clearing the velocity makes the item start from rest wherever the test puts it. The ASSERT
    // only ends this helper; the calling test goes on after the failure.
    void use(const Vector3& at)
    {
        item->setPosition(at);
        item->setVelocity(Vector3());
        ASSERT_TRUE(item->use(&rig.player()));
    }
    // Returns the item's live segment list, so later rig steps change what the caller sees.
    const std::vector<Segment>& segments() const { return item->getSegments(); }
};

using WaterField = MagicField<ItemMagicWater>;

// The six coordinate differences must each be strictly below the tolerance; a difference equal to
// it fails.
bool sameBox(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b, float tolerance = 1e-4f)
{
    return std::fabs(a.min.x - b.min.x) < tolerance && std::fabs(a.min.y - b.min.y) < tolerance &&
           std::fabs(a.min.z - b.min.z) < tolerance && std::fabs(a.max.x - b.max.x) < tolerance &&
           std::fabs(a.max.y - b.max.y) < tolerance && std::fabs(a.max.z - b.max.z) < tolerance;
}

// ---- water ----

TEST(MagicWater, SegmentOperations)
{
    // Traces each segment operation on a sideways box and on a falling one.
    Segment s;
    s.box = AxisAlignedBoxMinMax(0, 0, 0, 3, 0.75f, 0.75f);
    s.direction = Vector3(1, 0, 0);
    // The head is the last 0.75 along the direction. For x from 0 to 3 running +x, that is 2.25 to
    // 3.
    EXPECT_TRUE(sameBox(s.getHeadBox(), AxisAlignedBoxMinMax(2.25f, 0, 0, 3, 0.75f, 0.75f)));
    // Growing the front moves the edge the direction points to: max.x goes from 3 to 3.5, and
    // retracting 0.25 then gives 3.25.
    s.growFront(0.5f);
    EXPECT_EQ(s.box.max.x, 3.5f);
    s.retractFront(0.25f);
    EXPECT_EQ(s.box.max.x, 3.25f);
    // Advancing the back moves the opposite edge the same way: min.x goes from 0 to 1.
    s.advanceBack(1.0f);
    EXPECT_EQ(s.box.min.x, 1.0f);
    EXPECT_FALSE(s.isFalling());
    // At the default strength the flow is 15 along the direction.
    EXPECT_EQ(s.getFlowVelocity(), Vector3(15, 0, 0));
    Segment down;
    down.box = AxisAlignedBoxMinMax(0, 0, 0, 0.75f, 3, 0.75f);
    down.direction = Vector3(0, -1, 0);
    down.strength = 0.25f;
    // For a −y direction the front is min.y, so the head is the bottom 0.75.
    EXPECT_TRUE(sameBox(down.getHeadBox(), AxisAlignedBoxMinMax(0, 0, 0, 0.75f, 0.75f, 0.75f)));
    down.growFront(1.0f);
    EXPECT_EQ(down.box.min.y, -1.0f);
    down.advanceBack(1.0f);
    EXPECT_EQ(down.box.max.y, 2.0f);
    EXPECT_TRUE(down.isFalling());
    // The flow scales with strength: 15 × 0.25 gives 3.75 downward.
    EXPECT_EQ(down.getFlowVelocity(), Vector3(0, -3.75f, 0));
}

TEST(MagicWater, FallingOntoGroundItTurnsToTheUsersDirection)
{
    WaterField f(openRows(40, 8));
    f.build();
    // Nothing lies below, so the first segment falls. Its box is 0.75 wide and centred one unit
    // ahead of the item (x 5.625 to 6.375), with its bottom 0.5625 below the item.
    f.use(Vector3(5, 4, 0.5f));
    ASSERT_EQ(f.segments().size(), 1u);
    EXPECT_TRUE(sameBox(f.segments()[0].box, AxisAlignedBoxMinMax(5.625f, 3.4375f, 0.125f, 6.375f, 4.1875f, 0.875f)));
    EXPECT_EQ(f.segments()[0].direction, Vector3(0, -1, 0));
    EXPECT_FALSE(f.item->isHeadBlocked());
    // A direct use() call adds no kEventItemUsed to the rig's events.
    EXPECT_EQ(f.rig.countEvents(kEventItemUsed), 0);
    f.rig.steps(20);
    // On reaching the floor a second segment starts in the user's direction, +x.
    ASSERT_EQ(f.segments().size(), 2u);
    EXPECT_EQ(f.segments()[1].direction, Vector3(1, 0, 0));
    // The head stopped within 1/64 above the floor.
    EXPECT_GE(f.segments()[1].box.min.y, 1.0f);
    EXPECT_LT(f.segments()[1].box.min.y, 1.0f + 1.0f / 64.0f);
    // The falling piece gave its last slab to the new one.
    EXPECT_NEAR(f.segments()[0].box.min.y, f.segments()[1].box.max.y, 1e-4f);
    EXPECT_EQ(f.item->getLastHorizontalDirection(), Vector3(1, 0, 0));
}

// Water is used only by the player, on the item it carries over its head
// (the one path in play). Against a step one cell high the first box reaches
// into the step: the blocked start finds free space beside it, on the player's
// side, and the water never pours onto the step.
TEST(MagicWater, CarriedAgainstAOneCellStepItTakesTheBlockedStart)
{
    std::vector<std::string> rows = openRows(40, 8);
    // Fills the row above the bottom one from x 6 to 13, making a step one cell high just ahead of
    // the player.
    for (size_t c = 6; c < 14; ++c)
        rows[rows.size() - 2][c] = '#';
    GameRig rig;
    rig.addPlain(rows, Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(5, 1.5f, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(itemMagicWaterTypeId(), Vector3(5, 1, 0.5f));
    rig.build();
    rig.steps(10);
    const boost::shared_ptr<ItemMagicWater> water = firstOf<ItemMagicWater>(rig.model());
    ASSERT_TRUE(water);
    PlayerToken& player = rig.player();
    // Attack picks up the placed item. The loop waits at most 30 steps for the hold to finish.
    rig.step(pressWord({kActionAttack}));
    for (int i = 0; i < 30 && player.getHoldState() != PlayerToken::kHoldHolding; ++i)
        rig.step();
    ASSERT_EQ(player.getHoldState(), PlayerToken::kHoldHolding);
    rig.steps(10);
    // The position is read just before use, because the box offsets below are relative to the
    // carried item.
    const Vector3 at = water->getPosition();
    rig.step(pressWord({kActionUse}));
    ASSERT_EQ(rig.countEvents(kEventItemUsed), 1);
    ASSERT_FALSE(water->getSegments().empty());
    // The first box one unit ahead of the item, its
    // bottom 0.5625 below the item, inside the step's top cell (y 1 to 2).
    const Segment& first = water->getSegments().front();
    EXPECT_NEAR(first.box.min.x, at.x + 1.0f - 0.375f, 0.05f);
    EXPECT_NEAR(first.box.max.y, at.y - 0.5625f + 0.75f, 0.05f);
    EXPECT_LT(first.box.min.y, 2.0f);
    rig.steps(40);
    // Every segment, checked after 40 steps, stays under the step's top at y 2.
    for (const Segment& s : water->getSegments())
        EXPECT_LT(s.box.min.y, 2.0f - 1e-3f);
}

TEST(MagicWater, StartingInsideAWallItKeepsTheBlockedStart)
{
    // A wall 3 high just ahead of the item: raising the box does not free it.
    std::vector<std::string> rows = openRows(40, 8);
    // Makes column 6 solid on the three rows above the floor row.
    for (size_t r = rows.size() - 4; r + 1 < rows.size(); ++r)
        rows[r][6] = '#';
    WaterField f(rows);
    f.build();
    f.use(Vector3(5, 1, 0.5f));
    ASSERT_EQ(f.segments().size(), 1u);
    // The box is the same shape as in the falling case, shifted with the item to y 1, and it
    // reaches into the wall.
    EXPECT_TRUE(sameBox(f.segments()[0].box, AxisAlignedBoxMinMax(5.625f, 0.4375f, 0.125f, 6.375f, 1.1875f, 0.875f)));
    EXPECT_TRUE(f.item->isHeadBlocked());
}

TEST(MagicWater, OffALedgeItTurnsDown)
{
    std::vector<std::string> rows(6, std::string(40, '.'));
    // The upper floor covers x 0 to 12 with its top at y 2; beyond it the floor top is at y 1.
    rows.push_back(std::string(12, '#') + std::string(28, '.'));
    rows.push_back(std::string(40, '#'));
    WaterField f(rows);
    f.build();
    f.use(Vector3(5, 5, 0.5f));
    f.rig.steps(60);
    ASSERT_GE(f.segments().size(), 4u);
    EXPECT_EQ(f.segments()[1].direction, Vector3(1, 0, 0));
    // The first run rests on the upper floor at y 2.
    EXPECT_NEAR(f.segments()[1].box.min.y, 2.0f, 1.0f / 64.0f);
    EXPECT_EQ(f.segments()[2].direction, Vector3(0, -1, 0));
    // It turned as soon as its head slab had left the upper floor.
    EXPECT_GE(f.segments()[2].box.min.x, 12.0f - 0.25f);
    EXPECT_LT(f.segments()[2].box.min.x, 12.0f + 0.25f);
    EXPECT_EQ(f.segments()[3].direction, Vector3(1, 0, 0));
    // After the second fall the run rests on the lower floor at y 1.
    EXPECT_NEAR(f.segments()[3].box.min.y, 1.0f, 1.0f / 64.0f);
}

TEST(MagicWater, AtAWallWithAWayPastAlongACrossingPlainItTurnsThere)
{
    // Solid from x 12 on every row, so +x is closed on this plain.
    std::vector<std::string> rows(6, std::string(12, '.') + "########");
    rows.push_back(std::string(20, '#'));
    WaterField f(rows);
    // A plain running along z crosses the stream just before the wall.
    f.rig.addPlain(openRows(20, 6), Vector3(11, 0, -10), true);
    f.build();
    f.use(Vector3(5, 3, 0.5f));
    f.rig.steps(60);
    bool turned = false;
    for (const Segment& s : f.segments()) {
        // Turning onto the other plain is not a bounce, so every segment keeps full strength.
        EXPECT_EQ(s.strength, 1.0f);
        if (s.direction == Vector3(0, 0, -1))
            turned = true;
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(f.item->getReversalCount(), 0);
    EXPECT_TRUE(f.item->isFlowing());
}

// The stream runs between walls at x 1 and x 12 on one plain, with no way past.
struct BounceField : WaterField {
    // The player starts at x 3, between the walls.
    BounceField() : WaterField(bounceRows(), Vector3(3, 1, 0.5f)) {}
    static std::vector<std::string> bounceRows()
    {
        // Cell 0 and cells 12 to 19 are solid, leaving x 1 to 12 open on every row above the
        // floor.
        std::vector<std::string> rows(6, std::string("#").append(11, '.').append("########"));
        rows.push_back(std::string(20, '#'));
        return rows;
    }
};

TEST(MagicWater, WithNoWayPastItBouncesWeakenedAndEndsAfterTwoBouncesInARow)
{
    BounceField f;
    f.build();
    f.use(Vector3(4, 3, 0.5f));
    int steps = 0;
    std::vector<int32_t> reversals;
    // Records the reversal count each time it changes, until the stream stops or 600 steps pass.
    while (f.item->isFlowing() && steps < 600) {
        const int32_t before = f.item->getReversalCount();
        f.rig.step();
        steps += 1;
        if (f.item->getReversalCount() != before)
            reversals.push_back(f.item->getReversalCount());
    }
    ASSERT_FALSE(f.item->isFlowing());
    // Exactly two reversals are seen, 1 and then 2, before the flow ends.
    EXPECT_EQ(reversals, (std::vector<int32_t>{1, 2}));
    int weakened = 0;
    for (const Segment& s : f.segments())
        weakened += s.strength == 0.25f ? 1 : 0;
    EXPECT_EQ(weakened, 2);
    ASSERT_GE(f.segments().size(), 4u);
    EXPECT_EQ(f.segments().back().direction, Vector3(1, 0, 0));
    // Once the tail has caught up the item vanishes and goes.
    for (int i = 0; i < 600 && firstOf<ItemMagicWater>(f.rig.model()); ++i)
        f.rig.step();
    EXPECT_FALSE(firstOf<ItemMagicWater>(f.rig.model()));
}

TEST(MagicWater, PushesTowardTheSumOfTheSegmentsAndBarelyLifts)
{
    BounceField f;
    // The probe starts well away from the stream and is moved into each segment as the test needs.
    const boost::shared_ptr<ForceProbe> probe(new ForceProbe(probeBox()));
    probe->setPosition(Vector3(15, 10, 0.5f));
    f.rig.addObject(probe);
    f.build();
    f.use(Vector3(4, 3, 0.5f));
    // Each expected push equals the flow velocity times m/kDt, times a factor per direction.
    const float m = probe->getMass();

    // Falling: the vertical push is a sixteenth.
    f.rig.steps(2);
    ASSERT_EQ(f.segments().size(), 1u);
    probe->setPosition(f.segments()[0].box.getCenter());
    probe->received.clear();
    // Calling preUpdateEffect directly applies one round of pushes without stepping the field.
    // This call is for the probe at the falling segment's centre.
    f.item->preUpdateEffect(kDt);
    ASSERT_EQ(probe->received.size(), 1u);
    // Falling: 15 downward × m/kDt × 0.0625.
    EXPECT_EQ(probe->received[0], Vector3(0, -15.0f * (m / kDt) * 0.0625f, 0));

    // Running along the floor: the horizontal push is a fifth more.
    for (int i = 0; i < 60 && f.segments().size() < 2; ++i)
        f.rig.step();
    f.rig.steps(4);
    ASSERT_EQ(f.segments().size(), 2u);
    const AxisAlignedBoxMinMax run = f.segments()[1].box;
    // The probe sits 0.1 inside the running segment's front.
    probe->setPosition(Vector3(run.max.x - 0.1f, run.getCenterY(), 0.5f));
    probe->received.clear();
    f.item->preUpdateEffect(kDt);
    ASSERT_EQ(probe->received.size(), 1u);
    // Running: 15 along +x × m/kDt × 1.25.
    EXPECT_EQ(probe->received[0], Vector3(15.0f * (m / kDt) * 1.25f, 0, 0));

    // Just after the first bounce, the slab at the wall lies in the weakened
    // segment and in the new one running back.
    for (int i = 0; i < 120 && f.item->getReversalCount() == 0; ++i)
        f.rig.step();
    ASSERT_EQ(f.item->getReversalCount(), 1);
    const Segment& back = f.segments().back();
    probe->setPosition(Vector3(back.box.max.x - 0.1f, back.box.getCenterY(), 0.5f));
    probe->received.clear();
    f.item->preUpdateEffect(kDt);
    ASSERT_EQ(probe->received.size(), 1u);
    // The probe's slab lies in two segments. The weakened +x flow of 3.75 and the full −x flow of
    // 15 sum to −11.25, times m/kDt × 1.25.
    EXPECT_FLOAT_EQ(probe->received[0].x, (15.0f * 0.25f - 15.0f) * (m / kDt) * 1.25f);
}

TEST(MagicWater, ABlockedStartFindsItsWayOut)
{
    struct Case {
        const char* name;
        // Each case makes different cells solid on row 4. The head then escapes by a different
        // route, after a different number of steps.
        std::vector<int> solidCells; // x of solid cells at y 2
        float expectedMinX;          // of the segment that frees the head
        int steps;                   // until the head is free
    };
    const Case cases[] = {
        // The first box (x 5.625 to 6.375) meets cell 6; the slab beside it
        // toward -x is free.
        {"free one width against the user's direction", {6}, 4.875f, 1},
        {"free one width along it", {4, 5}, 6.375f, 1},
        // Every slab beside is solid: it grows down until its head is below y 2.
        {"free below", {4, 5, 6, 7}, 5.625f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows = openRows(20, 6);
        for (int x : c.solidCells)
            rows[4][static_cast<size_t>(x)] = '#';
        WaterField f(rows);
        f.build();
        f.use(Vector3(5, 2.5f, 0.5f));
        ASSERT_TRUE(f.item->isHeadBlocked());
        // The head must still be blocked one step before the expected step, and free on it.
        f.rig.steps(c.steps - 1);
        EXPECT_TRUE(f.item->isHeadBlocked());
        f.rig.step();
        ASSERT_FALSE(f.item->isHeadBlocked());
        const Segment& head = f.segments().back();
        EXPECT_EQ(head.direction, Vector3(0, -1, 0));
        EXPECT_NEAR(head.box.min.x, c.expectedMinX, 1e-4f);
        // The freed head box overlaps no solid grid cell.
        EXPECT_FALSE(f.rig.model().getGrid()->hitsSolidCell(head.box));
        // From there it falls to the floor and runs on.
        f.rig.steps(30);
        EXPECT_EQ(f.segments().back().direction.y, 0.0f);
    }
}

TEST(MagicWater, PutsOutABurningBombInTheStream)
{
    WaterField f(openRows(40, 8));
    const boost::shared_ptr<Bomb> bomb(new Bomb);
    // This bomb lies in the stream's path. The second one, at x 30, is lit too but is meant to
    // stay dry.
    bomb->setPosition(Vector3(9, 1, 0.5f));
    f.rig.addObject(bomb);
    const boost::shared_ptr<Bomb> dry(new Bomb);
    dry->setPosition(Vector3(30, 1, 0.5f));
    f.rig.addObject(dry);
    f.build();
    bomb->lightFuse();
    dry->lightFuse();
    ASSERT_EQ(bomb->getState(), Bomb::kBurning);
    f.use(Vector3(5, 3, 0.5f));
    // Steps until the bomb stops burning, giving up after 60 steps.
    for (int i = 0; i < 60 && bomb->getState() == Bomb::kBurning; ++i)
        f.rig.step();
    EXPECT_EQ(bomb->getState(), Bomb::kIdle);
    // The fuse ends within one second below kDefaultFuse.
    EXPECT_LT(bomb->getFuseTime(), Bomb::kDefaultFuse);
    EXPECT_GT(bomb->getFuseTime(), Bomb::kDefaultFuse - 1.0f);
    // The far bomb still burns, so the stream put out only the bomb it reached.
    EXPECT_EQ(dry->getState(), Bomb::kBurning);
}

// ---- flower and rainbow ----

TEST(MagicFlower, EnemiesEnteringLateSleepTheRestOfTheMinuteAndSleepersKeepTheirTime)
{
    GameRig rig;
    rig.addPlain(openRows(60, 4), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(2, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(TestEnemy::typeId(), Vector3(40, 1, 0.5f));
    rig.addPlaced(TestEnemy::typeId(), Vector3(14, 1, 0.5f));
    const boost::shared_ptr<ItemMagicFlower> flower(new ItemMagicFlower);
    flower->setPosition(Vector3(10, 1, 0.5f));
    rig.addObject(flower);
    rig.build();
    rig.steps(5);
    const auto enemies = gametest::objectsOf<TestEnemy>(rig.model());
    ASSERT_EQ(enemies.size(), 2u);
    const boost::shared_ptr<TestEnemy> late = enemies[0];
    // The test takes the first enemy objectsOf returns as the late one; the other gets a sleep of
    // its own before the flower is used.
    const boost::shared_ptr<TestEnemy> sleeper = enemies[1];
    sleeper->putToSleep(3.0f);
    ASSERT_TRUE(flower->use(&rig.player()));
    rig.step();
    // One step after use, the sleeper's 3 s has dropped only by kDt, so the flower left its time
    // alone.
    EXPECT_NEAR(sleeper->getSleepTime(), 3.0f - kDt, 1e-4f);
    EXPECT_FALSE(late->isSleeping());

    // Together with the step above, this makes 50 × 60 steps, 50 seconds at 60 steps a second,
    // with the late enemy still out of reach.
    for (int i = 0; i < 50 * 60 - 1; ++i)
        rig.step();
    EXPECT_FALSE(late->isSleeping());
    late->setPosition(Vector3(12, 1, 0.5f));
    rig.step();
    ASSERT_TRUE(late->isSleeping());
    // It enters at 50 s and sleeps the rest of the minute, 60 − 50 = 10 seconds.
    EXPECT_NEAR(late->getSleepTime(), 10.0f, 2 * kDt);
    EXPECT_TRUE(flower->isInUse());
    rig.steps(10 * 60 + 2);
    // Ten seconds later the minute is over: the flower is vanishing and the late enemy is awake.
    EXPECT_TRUE(flower->isVanishing());
    EXPECT_FALSE(late->isSleeping());
}

TEST(MagicRainbow, ASecondUse10SecondsLaterExtendsTheOnePeriodTo40Seconds)
{
    GameRig rig;
    rig.addPlain(openRows(40, 12), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    const boost::shared_ptr<ItemMagicRainbow> first(new ItemMagicRainbow);
    const boost::shared_ptr<ItemMagicRainbow> second(new ItemMagicRainbow);
    first->setPosition(Vector3(20, 1, 0.5f));
    second->setPosition(Vector3(22, 1, 0.5f));
    rig.addObject(first);
    rig.addObject(second);
    rig.build();
    rig.steps(5);
    lumo::FieldModel& model = rig.model();
    const float t0 = model.getClock();
    ASSERT_TRUE(first->use(&rig.player()));
    EXPECT_TRUE(first->isVanishing());
    EXPECT_EQ(first->getVanishDuration(), 2.0f);
    EXPECT_EQ(model.getRainbowBegin(), t0);
    // One use opens a 30-second period starting at the current clock.
    EXPECT_FLOAT_EQ(model.getRainbowEnd(), t0 + 30.0f);
    rig.steps(600);
    // The second use comes 600 steps, ten seconds, later.
    ASSERT_TRUE(second->use(&rig.player()));
    EXPECT_EQ(model.getRainbowBegin(), t0);
    // The begin stays at t0 while the end moves to the second use plus 30: 10 + 30 = 40.
    EXPECT_NEAR(model.getRainbowEnd(), t0 + 40.0f, 1e-3f);

    // Inside the period the player jumps with 1200.
    rig.step(pressWord({kActionJump}));
    // The jump's vertical velocity is about 1200 / 60 = 20.
    EXPECT_NEAR(rig.player().getVelocity().y, 1200.0f / 60.0f, 1.0f);
}

// ---- thunder ----

TEST(MagicThunder, ACloudWithThreeStrikesFollowsThePlayerAndGoesAbout28SecondsAfterUse)
{
    MagicField<ItemMagicThunder> f(openRows(60, 12), Vector3(30, 1, 0.5f));
    // Invincible, so the strikes cannot end the run through the player.
    f.rig.setInvincible(true);
    f.build();
    f.use(Vector3(20, 1, 0.5f));
    EXPECT_TRUE(f.item->isVanishing());
    std::vector<uint32_t> clanks;
    int steps = 0;
    boost::shared_ptr<CloudThunder> cloud;
    // Runs up to 40 seconds. It remembers the first cloud seen, collects the cloud's clank events,
    // and stops on the step after which the cloud is gone.
    for (; steps < 60 * 40; ++steps) {
        f.rig.step();
        if (!cloud)
            cloud = firstOf<CloudThunder>(f.rig.model());
        for (const RigEvent& e : f.rig.events()) {
            if (e.kind == kEventClank) {
                EXPECT_EQ(e.subject, CloudThunder::typeId());
                clanks.push_back(e.value);
            }
        }
        if (cloud && !firstOf<CloudThunder>(f.rig.model()))
            break;
    }
    ASSERT_TRUE(cloud);
    // Each strike gives a clank with value 0 and then one with 1, three times.
    EXPECT_EQ(clanks, (std::vector<uint32_t>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(cloud->getStrikesLeft(), 0);
    // 4 s waiting, three times 2 s charging and 2 s after the strike, twice
    // 5 s following, 2 s leaving: 1680 steps; one more to join the model,
    // one for each strike, and each of the nine timed waits ends on the step
    // whose summed times first reach it.
    EXPECT_EQ(steps + 1, 1692);
    // It went after the player.
    EXPECT_NEAR(cloud->getPosition().x, 30.0f, 1.0f);
}

struct StrikeField {
    GameRig rig;
    boost::shared_ptr<CloudThunder> cloud;

    // The cloud is added before build(), like any other object.
    explicit StrikeField(const std::vector<std::string>& rows, const Vector3& player, bool invincible = false)
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(1, 0, 0));
        rig.setInvincible(invincible);
        cloud.reset(new CloudThunder);
        rig.addObject(cloud);
    }
    // Forces the striking state and runs one step. The cloud must then report kStruck.
    void strikeFrom(const Vector3& at)
    {
        cloud->setPosition(at);
        cloud->setVelocity(Vector3());
        cloud->setState(CloudThunder::kStriking);
        rig.step();
        ASSERT_EQ(cloud->getState(), CloudThunder::kStruck);
    }
    // Counts solid cells over every plain of the grid. A drop between two calls is the number of
    // cells broken.
    int solidCells() const
    {
        int n = 0;
        for (const auto& plain : rig.modelPtr()->getGrid()->getPlains())
            for (uint32_t v : plain->getCells())
                n += lumo::BlockCell::isSolid(v) ? 1 : 0;
        return n;
    }
};

TEST(MagicThunder, TheStrikeHitsTheFirstSolidCellBelowAndBreaksIt)
{
    {
        SCOPED_TRACE("over a hole deeper than 24 it strikes 24 below and breaks nothing");
        std::vector<std::string> rows = openRows(30, 36);
        // Opens column 10 of the bottom row, leaving nothing solid under x 10.5.
        rows.back()[10] = '.';
        StrikeField f(rows, Vector3(25, 1, 0.5f));
        f.rig.build();
        f.rig.step();
        const int before = f.solidCells();
        f.strikeFrom(Vector3(10.5f, 30, 0.5f));
        // The strike stops 24 below its start: 30 − 24 = 6.
        EXPECT_EQ(f.cloud->getLastStrikePoint(), Vector3(10.5f, 6, 0.5f));
        EXPECT_EQ(f.solidCells(), before);
    }
    {
        SCOPED_TRACE("inside a solid cell it breaks that cell");
        StrikeField f(openRows(30, 6), Vector3(25, 1, 0.5f));
        f.rig.build();
        f.rig.step();
        const int before = f.solidCells();
        f.strikeFrom(Vector3(10.5f, 0.5f, 0.5f));
        EXPECT_EQ(f.cloud->getLastStrikePoint(), Vector3(10.5f, 0.5f, 0.5f));
        EXPECT_EQ(f.solidCells(), before - 1);
        // Cell (10, 0, 0) is emptied to value 0.
        EXPECT_EQ(f.rig.model().getGrid()->getPlain(0)->getCell(10, 0, 0), 0u);
    }
    {
        SCOPED_TRACE("from above it breaks the floor cell under it");
        StrikeField f(openRows(30, 6), Vector3(25, 1, 0.5f));
        f.rig.build();
        f.rig.step();
        f.strikeFrom(Vector3(10.5f, 5, 0.5f));
        EXPECT_EQ(f.cloud->getLastStrikePoint(), Vector3(10.5f, 0.75f, 0.5f));
        EXPECT_EQ(f.rig.model().getGrid()->getPlain(0)->getCell(10, 0, 0), 0u);
        // Only the cell under the strike breaks; its neighbour at x 11 stays solid.
        EXPECT_TRUE(lumo::BlockCell::isSolid(f.rig.model().getGrid()->getPlain(0)->getCell(11, 0, 0)));
    }
}

TEST(MagicThunder, TheStrikeHurtsWhatStandsInItExceptObjectsWithoutABox)
{
    for (const bool invincible : {false, true}) {
        SCOPED_TRACE(invincible);
        // The player stands directly under the strike line.
        StrikeField f(openRows(30, 8), Vector3(10.5f, 1, 0.5f), invincible);
        f.rig.addPlaced(TestEnemy::typeId(), Vector3(10.5f, 3, 0.5f));
        const boost::shared_ptr<ForceProbe> solid(new ForceProbe(probeBox(0.1f)));
        const boost::shared_ptr<ForceProbe> boxless(new ForceProbe(AxisAlignedBoxMinMax()));
        const boost::shared_ptr<ItemMagicWater> used(new ItemMagicWater);
        solid->setPosition(Vector3(10.5f, 5, 0.5f));
        boxless->setPosition(Vector3(10.5f, 5.5f, 0.5f));
        used->setPosition(Vector3(10.5f, 6, 0.5f));
        f.rig.addObject(solid);
        f.rig.addObject(boxless);
        f.rig.addObject(used);
        f.rig.build();
        f.rig.step();
        const boost::shared_ptr<TestEnemy> enemy = firstOf<TestEnemy>(f.rig.model());
        ASSERT_TRUE(enemy);
        // Puts the enemy back at rest under the strike, in case the first step moved it.
        enemy->setPosition(Vector3(10.5f, 3, 0.5f));
        enemy->setVelocity(Vector3());
        used->setPosition(Vector3(10.5f, 6, 0.5f));
        // This water item is used before the strike, which is the case being checked for it.
        ASSERT_TRUE(used->use(&f.rig.player()));
        solid->received.clear();
        boxless->received.clear();
        const float vy = f.rig.player().getVelocity().y;
        f.strikeFrom(Vector3(10.5f, 7, 0.5f));
        // A non-invincible player goes from 1000 to 660 hit points, as the enemy does whether or
        // not the player is invincible.
        EXPECT_EQ(f.rig.player().getHitPoints(), invincible ? 1000 : 660);
        EXPECT_EQ(enemy->getHitPoints(), 660);
        ASSERT_EQ(solid->received.size(), 1u);
        EXPECT_NEAR(solid->received[0].y, 15000.0f, 1.0f);
        // The probe with an empty box gets no push at all.
        EXPECT_TRUE(boxless->received.empty());
        // The used water item stays where it was put.
        EXPECT_EQ(used->getPosition(), Vector3(10.5f, 6, 0.5f));
        // Pushed up from the strike point, unless invincible.
        if (invincible)
            EXPECT_LE(f.rig.player().getVelocity().y, vy + 0.01f);
        else
            EXPECT_GT(f.rig.player().getVelocity().y, vy + 5.0f);
    }
}

TEST(MagicThunder, ADismissedCloudGoesTwoSecondsLater)
{
    StrikeField f(openRows(30, 8), Vector3(25, 1, 0.5f));
    f.rig.build();
    f.rig.steps(10);
    f.cloud->dismiss();
    EXPECT_EQ(f.cloud->getState(), CloudThunder::kLeaving);
    // Steps are counted from the first dismiss, so the count below starts at 60.
    f.rig.steps(60);
    // Dismissing a leaving cloud does not put its going off.
    f.cloud->dismiss();
    int steps = 60;
    while (firstOf<CloudThunder>(f.rig.model()) && steps < 300) {
        f.rig.step();
        steps += 1;
    }
    EXPECT_GE(steps, 120);
    // The cloud goes 120 to 122 steps after the first dismiss, so the second dismiss did not
    // restart the two seconds.
    EXPECT_LE(steps, 122);
}

// ---- tornado ----

TEST(MagicTornado, TheFunnelWidensFrom1AtTheBaseTo3AndAHalfAt10)
{
    struct Case {
        float r;
        float height; // of the probe's centre above the base
        float half;   // of the probe's box
        bool caught;
    };
    // The pairs 0.95/1.05 at the base and 3.45/3.55 at height 10 bracket the edge radii 1 and 3.5.
    // The last two use a larger box centred below the base.
    const Case cases[] = {
        {0.95f, 0.0f, 0.05f, true},  {1.05f, 0.0f, 0.05f, false}, {3.45f, 10.0f, 0.05f, true},
        {3.55f, 10.0f, 0.05f, false}, {0.0f, 5.0f, 0.05f, true},   {0.85f, -0.4f, 0.5f, true},
        {0.95f, -0.4f, 0.5f, false},
    };
    GameRig rig;
    rig.addPlain(openRows(40, 14), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(35, 1, 0.5f), Vector3(1, 0, 0));
    const boost::shared_ptr<Tornado> tornado(new Tornado);
    tornado->setPosition(Vector3(10, 1, 0.5f));
    rig.addObject(tornado);
    rig.build();
    // Steps until the funnel has reached its full height of 10.
    rig.steps(130);
    ASSERT_EQ(tornado->getHeight(), 10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " at " << c.height);
        const boost::shared_ptr<ForceProbe> probe(new ForceProbe(probeBox(c.half)));
        probe->setPosition(Vector3(10 + c.r, 1 + c.height, 0.5f));
        // The probe is added and merged straight into the model, so one preUpdate can see it
        // without a rig step.
        rig.model().addObject(probe);
        rig.model().mergePendingObjects();
        probe->received.clear();
        tornado->preUpdate(kDt);
        // A caught probe gets exactly one push; a missed one gets none.
        EXPECT_EQ(probe->received.size(), c.caught ? 1u : 0u);
        if (!probe->received.empty()) {
            const Vector3 f = probe->received[0];
            EXPECT_GT(f.y, 0.0f);
            EXPECT_GE(f.x, 0.0f);
            // Mass x |delta| x delta, delta = 10 up (tilted outward) from rest.
            EXPECT_NEAR(nuvo::math::vecmath::length(f), probe->getMass() * 100.0f, 0.1f);
        }
        // Removed so that each case measures only its own probe.
        probe->removeFromModel();
    }
}

TEST(MagicTornado, LiftsACloudAndGoesAfter20Seconds)
{
    MagicField<ItemMagicTornado> f(openRows(40, 30), Vector3(35, 1, 0.5f));
    const boost::shared_ptr<CloudThunder> cloud(new CloudThunder);
    // The cloud starts 0.2 off the axis, just above the base.
    cloud->setPosition(Vector3(10.2f, 2, 0.5f));
    f.rig.addObject(cloud);
    f.build();
    f.use(Vector3(10, 1, 0.5f));
    EXPECT_EQ(f.item->getVanishDuration(), 2.0f);
    int steps = 0;
    boost::shared_ptr<Tornado> tornado;
    for (; steps < 60 * 25; ++steps) {
        f.rig.step();
        if (!tornado)
            tornado = firstOf<Tornado>(f.rig.model());
        if (tornado && !firstOf<Tornado>(f.rig.model()))
            break;
        // A second after use, the cloud has been lifted above y 3.
        if (steps == 60) {
            EXPECT_GT(cloud->getPosition().y, 3.0f);
        }
    }
    ASSERT_TRUE(tornado);
    // The tornado stays where the item was used.
    EXPECT_EQ(tornado->getPosition(), Vector3(10, 1, 0.5f));
    EXPECT_GE(steps, 20 * 60);
    EXPECT_LE(steps, 20 * 60 + 2);
}

// ---- magic block ----

TEST(MagicBlock, IsPlacedAheadAfterASecondUnlessTheSpaceIsTakenAndTheItemGivesUpAt3Seconds)
{
    for (const bool occupied : {false, true}) {
        SCOPED_TRACE(occupied);
        MagicField<ItemMagicBlock> f(openRows(30, 6), Vector3(4, 1, 0.5f));
        if (occupied)
            f.rig.addPlaced(TestEnemy::typeId(), Vector3(11.2f, 1, 0.5f));
        f.build();
        f.use(Vector3(10, 1, 0.5f));
        EXPECT_EQ(f.item->getUseDirection(), Vector3(1, 0, 0));
        int placedAt = -1;
        int endedAt = -1;
        // Records the step index at which a block first appears, and the one at which the item
        // starts vanishing.
        for (int i = 0; i < 60 * 4 && endedAt < 0; ++i) {
            f.rig.step();
            if (placedAt < 0 && firstOf<MagicBlock>(f.rig.model()))
                placedAt = i;
            if (f.item->isVanishing())
                endedAt = i;
        }
        if (occupied) {
            EXPECT_LT(placedAt, 0);
            // With the space taken, no block appears and the item gives up about three seconds in.
            EXPECT_GE(endedAt, 3 * 60 - 1);
            EXPECT_LE(endedAt, 3 * 60 + 1);
            continue;
        }
        ASSERT_GE(placedAt, 0);
        EXPECT_GE(placedAt, 59);
        EXPECT_LE(placedAt, 61);
        // The item starts vanishing on the same step the block is placed.
        EXPECT_EQ(endedAt, placedAt);
        const boost::shared_ptr<MagicBlock> block = firstOf<MagicBlock>(f.rig.model());
        // The block is centred one unit ahead, at x 11, and sits at y 1.0625.
        EXPECT_EQ(block->getPosition(), Vector3(11, 1.0625f, 0.5f));
        EXPECT_EQ(block->getRestitutionFactor(), 0.0f);
        f.rig.steps(60);
        // A second later the block has not moved.
        EXPECT_EQ(block->getPosition(), Vector3(11, 1.0625f, 0.5f));
    }
}

} // namespace

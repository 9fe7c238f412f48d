/*
 * Tests for the flying enemy types, run through a GameRig a step at a time. Each test lays out a
 * field of open rows with an entrance for the player and one or more placed objects, builds it,
 * steps it, and then checks the enemy's getters and the rig's recorded event history. FlyerField
 * is the shared setup for a single enemy. MineField sets up Enemy10 with a TestEnemy beside it, so
 * blast damage to a third party can be seen. countHistory totals the events of one kind across
 * every recorded step, and timing checks allow a tolerance of a few kDt.
 */
#include "game/objects/EnemyFlyers.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/small_enemy_fields.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ro2;
using namespace enemytest;
using gametest::CountingCrate;
using gametest::TestEnemy;
using nuvo::math::vecmath::length;
using testsupport::GameRig;
using testsupport::MgfObject;
using testsupport::RigEvent;
using testsupport::pressWord;

// Builds a single-enemy field in its constructor, so every test starts with the enemy already
// updated once.
struct FlyerField {
    GameRig rig;

    // Puts the plain at the origin, entrance 0 at the player position facing -x, and the enemy at
    // the given point with optional placement properties. build() has to come after every add
    // call. The single step that follows gives each object its first update, so tests can read
    // values such as getPreviousPosition straight away.
    FlyerField(const std::vector<std::string>& rows, const nuvo::util::Guid& type, const Vector3& at,
               const Vector3& player, const MgfObject& properties = MgfObject())
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(-1, 0, 0));
        rig.addPlaced(type, at, properties);
        rig.build();
        rig.step();
    }
};

// Walks each step's event list in rig.history() and counts the events whose kind matches. An empty
// history gives 0, and a single explosion posted in one step counts once however many steps follow
// it.
int countHistory(const GameRig& rig, uint32_t kind)
{
    int n = 0;
    for (const std::vector<RigEvent>& step : rig.history())
        for (const RigEvent& e : step)
            n += e.kind == kind ? 1 : 0;
    return n;
}

// After its first step Enemy00 points at the player. The player is then moved 2 to its left,
// inside the 2.5 in the test's name, and its course must not change.
TEST(Enemy00, HeadsForThePlayerAndKeepsItsCourseWithin2AndAHalf)
{
    FlyerField f(openRows(40, 8), enemy00TypeId(), Vector3(10, 4, 0.5f), Vector3(30, 1, 0.5f));
    const boost::shared_ptr<Enemy00> e = firstOf<Enemy00>(f.rig.model());
    ASSERT_TRUE(e);
    // The direction is measured from the previous position because the first step has already
    // moved the enemy along it.
    const Vector3 d = f.rig.player().getPosition() - e->getPreviousPosition();
    EXPECT_NEAR(e->getFlightDirection().x, d.x / length(d), 1e-5f);
    EXPECT_NEAR(e->getFlightDirection().y, d.y / length(d), 1e-5f);
    const Vector3 course = e->getFlightDirection();
    f.rig.player().setPosition(e->getPosition() + Vector3(-2, 0, 0));
    f.rig.step();
    EXPECT_EQ(e->getFlightDirection(), course);
    // No gravity: it drifts on a straight line toward where the player was.
    EXPECT_GT(e->getPosition().y, 3.5f);
}

// One row per free space around Enemy02: its vertical speed after one step
// from rest.
TEST(Enemy02, FloatsAwayFromANearFloorAndCeiling)
{
    struct Case {
        const char* name;
        bool ceiling; // a solid row at y 4
        float y;
        float speed;
    };
    // Each row holds the free space, the start height and the expected vertical speed. One free
    // step below gives 1/1.1 and two give 1/2.1. Two free steps both below and above, or three or
    // more below, give 0.
    const Case cases[] = {
        {"one free step below, nothing above", false, 1.5f, 1.0f / 1.1f},
        {"two free steps below", false, 2.5f, 1.0f / 2.1f},
        {"two below and two above", true, 2.5f, 0.0f},
        {"three or more below", false, 4.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows = openRows(40, 8);
        if (c.ceiling)
            rows[4] = std::string(40, '#');
        FlyerField f(rows, enemy02TypeId(), Vector3(10, c.y, 0.5f), Vector3(35, 1, 0.5f));
        const boost::shared_ptr<Enemy02> e = firstOf<Enemy02>(f.rig.model());
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->getVelocity().y, c.speed, 1e-5f);
        // The player stands to its right at x 35, so whatever the vertical case, the enemy must
        // move in +x.
        EXPECT_GT(e->getVelocity().x, 0.0f);
    }
}

TEST(Enemy05, GoesUpAndDownAndDoesNotMoveAlongItsPlainWhenPushed)
{
    std::vector<std::string> rows = openRows(40, 6);
    rows[0] = std::string(40, '#');
    FlyerField f(rows, enemy05TypeId(), Vector3(10, 2, 0.5f), Vector3(35, 1, 0.5f));
    const boost::shared_ptr<Enemy05> e = firstOf<Enemy05>(f.rig.model());
    ASSERT_TRUE(e);
    // It starts facing straight up before any further step.
    EXPECT_EQ(e->getFacing(), Vector3(0, 1, 0));
    f.rig.steps(10);
    EXPECT_GT(e->getVelocity().y, 0.0f);
    // Knocked sideways: the next step takes the sideways speed away at once
    // (what is left is the air's drag on the speed it had).
    const float x = e->getPosition().x;
    // Sets a sideways speed of 3 by hand. The single step that follows must leave x within 1e-3 of
    // where it was.
    e->setVelocity(Vector3(3, e->getVelocity().y, 0));
    f.rig.step();
    EXPECT_NEAR(e->getPosition().x, x, 1e-3f);
    EXPECT_NEAR(e->getVelocity().x, 0.0f, 0.01f);
    // Steps until the facing stops pointing up. The 240-step cap keeps the test finite if it never
    // turns.
    for (int i = 0; i < 240 && e->getFacing().y > 0.0f; ++i)
        f.rig.step();
    // Turned back at the ceiling (y 5 is as high as its top may go).
    EXPECT_EQ(e->getFacing(), Vector3(0, -1, 0));
    EXPECT_GT(e->getPosition().y, 4.0f);
}

// The rig is built by hand because it also needs a CountingCrate at the player's feet at (10, 1),
// with the player three to the enemy's left.
TEST(Enemy09, IgnoresAPlayerWhoCarriesNothingAndChasesOneWhoDoes)
{
    GameRig rig;
    rig.addPlain(openRows(40, 8), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(10, 2, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(enemy09TypeId(), Vector3(13, 4, 0.5f));
    const boost::shared_ptr<CountingCrate> crate(new CountingCrate);
    crate->setPosition(Vector3(10, 1, 0.5f));
    rig.addObject(crate);
    rig.setInvincible(true);
    rig.build();
    rig.step();
    const boost::shared_ptr<Enemy09> e = firstOf<Enemy09>(rig.model());
    ASSERT_TRUE(e);
    // The plain direction must be exactly +1 or -1 along x.
    EXPECT_EQ(std::fabs(e->getPlainDirection().x), 1.0f);
    // For 60 steps the player carries nothing, and the enemy must neither detect it nor leave
    // kWander.
    for (int i = 0; i < 60; ++i) {
        rig.step();
        ASSERT_EQ(e->getState(), Enemy09::kWander);
        ASSERT_FALSE(e->isPlayerDetected());
    }
    // Pressing attack for one step makes the player pick up the crate. The loop then waits up to
    // 30 steps for kHoldHolding.
    rig.step(pressWord({kActionAttack}));
    for (int i = 0; i < 30 && rig.player().getHoldState() != PlayerToken::kHoldHolding; ++i)
        rig.step();
    ASSERT_EQ(rig.player().getHoldState(), PlayerToken::kHoldHolding);
    EXPECT_TRUE(e->isPlayerDetected());
    // Detection is checked at once, but the switch to kChase is only expected one step later.
    rig.step();
    EXPECT_EQ(e->getState(), Enemy09::kChase);
}

// Records every value getLastDirectionChange takes over 60 * 8 steps. Exactly three changes are
// expected: the first near 2.6 and the second 2.6 after it, each within two kDt.
TEST(Enemy09, DartsFor0Point4SecondsEvery2Point6)
{
    FlyerField f(openRows(40, 12), enemy09TypeId(), Vector3(20, 6, 0.5f), Vector3(38, 1, 0.5f));
    const boost::shared_ptr<Enemy09> e = firstOf<Enemy09>(f.rig.model());
    ASSERT_TRUE(e);
    std::vector<float> changes;
    float last = e->getLastDirectionChange();
    for (int i = 0; i < 60 * 8; ++i) {
        f.rig.step();
        if (e->getLastDirectionChange() != last)
            changes.push_back(e->getLastDirectionChange());
        last = e->getLastDirectionChange();
    }
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_NEAR(changes[0], 2.6f, 2 * kDt);
    EXPECT_NEAR(changes[1] - changes[0], 2.6f, 2 * kDt);
}

// ---- Enemy10 ----

struct MineField {
    GameRig rig;
    // The Enemy10 under test, taken from the model after the first step.
    boost::shared_ptr<Enemy10> mine;
    // A TestEnemy three to the right of the mine's x, used to see blast damage to other enemies.
    boost::shared_ptr<TestEnemy> other;

    // Places the player at (11, 1), close below the mine at (10, 3). The mine's home point is
    // where it was placed, as the first test checks.
    MineField()
    {
        rig.addPlain(openRows(40, 8), Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(11, 1, 0.5f), Vector3(1, 0, 0));
        rig.addPlaced(enemy10TypeId(), Vector3(10, 3, 0.5f));
        rig.addPlaced(TestEnemy::typeId(), Vector3(13, 1, 0.5f));
        rig.build();
        rig.step();
        mine = firstOf<Enemy10>(rig.model());
        other = firstOf<TestEnemy>(rig.model());
    }
    // Put to sleep, carried off by the distance and left to wake up.
    void moveAsleep(float distance)
    {
        // Sleeps for 0.5, then is moved along +x the given distance from its home point while
        // asleep.
        mine->putToSleep(0.5f);
        mine->setPosition(mine->getHomePoint() + Vector3(distance, 0, 0));
        // Steps until it wakes, with a 60-step cap, then takes two more steps for its reaction to
        // show in state and history.
        for (int i = 0; i < 60 && mine->isSleeping(); ++i)
            rig.step();
        ASSERT_FALSE(mine->isSleeping());
        rig.steps(2);
    }
};

// 0.9 from home is under the limit of one, so the mine keeps hanging where it was left and nothing
// is damaged. At 1.1 it explodes exactly once: the player drops from 1000 to 850 and the nearby
// TestEnemy to 500.
TEST(Enemy10, WokenMoreThanOneAwayFromHomeItExplodes)
{
    {
        SCOPED_TRACE("0.9 away");
        MineField f;
        ASSERT_TRUE(f.mine);
        EXPECT_EQ(f.mine->getHomePoint(), Vector3(10, 3, 0.5f));
        f.moveAsleep(0.9f);
        f.rig.steps(30);
        EXPECT_EQ(countHistory(f.rig, kEventExplosion), 0);
        EXPECT_TRUE(f.mine->isAlive());
        EXPECT_EQ(f.mine->getState(), Enemy10::kHang);
        EXPECT_EQ(f.rig.player().getHitPoints(), 1000);
        // It hangs where it was left.
        EXPECT_EQ(f.mine->getPosition(), Vector3(10.9f, 3, 0.5f));
    }
    {
        SCOPED_TRACE("1.1 away");
        MineField f;
        f.moveAsleep(1.1f);
        EXPECT_EQ(countHistory(f.rig, kEventExplosion), 1);
        EXPECT_TRUE(f.mine->isDead());
        EXPECT_TRUE(f.mine->hasExploded());
        // After exploding, its local bounds are empty.
        EXPECT_TRUE(f.mine->getLocalBounds().isEmpty());
        EXPECT_EQ(f.rig.player().getHitPoints(), 850);
        EXPECT_EQ(f.other->getHitPoints(), 500);
        // 120 more steps must add no second explosion, and by then the mine is gone from the
        // model.
        f.rig.steps(120);
        EXPECT_EQ(countHistory(f.rig, kEventExplosion), 1);
        EXPECT_FALSE(firstOf<Enemy10>(f.rig.model()));
    }
}

// Killed directly and then moved 3 from home, it posts no explosion over 90 steps, and both the
// player and the other enemy keep 1000 hit points.
TEST(Enemy10, KilledOtherwiseItPostsNoExplosion)
{
    MineField f;
    f.mine->kill();
    f.mine->setPosition(f.mine->getHomePoint() + Vector3(3, 0, 0));
    f.rig.steps(90);
    EXPECT_EQ(countHistory(f.rig, kEventExplosion), 0);
    EXPECT_EQ(f.rig.player().getHitPoints(), 1000);
    EXPECT_EQ(f.other->getHitPoints(), 1000);
}

// ---- Enemy11 ----

TEST(Enemy11, FacingUpItReversesEvery2SecondsAndTurnsAQuarterAtACeiling)
{
    // The Direction property (1, 0, 0) sets the starting facing. The player at x 58 is kept well
    // away from x 20.
    FlyerField f(openRows(60, 30), enemy11TypeId(), Vector3(20, 12, 0.5f), Vector3(58, 1, 0.5f),
                 MgfObject().point("Direction", 1, 0, 0));
    const boost::shared_ptr<Enemy11> e = firstOf<Enemy11>(f.rig.model());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getFacing(), Vector3(1, 0, 0));
    // After 200 steps the facing is forced to up and the speed to zero, so the reversal timing
    // starts from a known state.
    f.rig.steps(200);
    e->setFacing(Vector3(0, 1, 0));
    e->setVelocity(Vector3());
    std::vector<float> reversals;
    Vector3 last = e->getFacing();
    for (int i = 0; i < 60 * 7; ++i) {
        f.rig.step();
        if (e->getFacing() != last) {
            // Every change of facing seen here must be an exact reversal, and its time is
            // recorded.
            EXPECT_EQ(e->getFacing(), -last);
            reversals.push_back(e->getTime());
        }
        last = e->getFacing();
    }
    // The first turn is due 4 s after placing; from then on every 2 s, four
    // reversals before the next quarter turn.
    ASSERT_EQ(reversals.size(), 4u);
    EXPECT_NEAR(reversals[0], 4.0f, 2 * kDt);
    for (size_t i = 1; i < reversals.size(); ++i)
        EXPECT_NEAR(reversals[i] - reversals[i - 1], 2.0f, 2 * kDt);
    // Four reversals leave the turn counter at 4. The quarter turn that comes within the next 120
    // steps makes the facing horizontal and leaves the counter at 1.
    EXPECT_EQ(e->getTurnCounter(), 4);
    f.rig.steps(120);
    EXPECT_EQ(e->getFacing().y, 0.0f);
    EXPECT_EQ(e->getTurnCounter(), 1);

    // Second field: six rows with row 0 solid, and the enemy at y 2.5 facing up.
    std::vector<std::string> rows = openRows(40, 6);
    rows[0] = std::string(40, '#');
    FlyerField low(rows, enemy11TypeId(), Vector3(20, 2.5f, 0.5f), Vector3(38, 1, 0.5f),
                   MgfObject().point("Direction", 1, 0, 0));
    const boost::shared_ptr<Enemy11> g = firstOf<Enemy11>(low.rig.model());
    g->setFacing(Vector3(0, 1, 0));
    g->setVelocity(Vector3());
    for (int i = 0; i < 120 && g->getFacing() == Vector3(0, 1, 0); ++i)
        low.rig.step();
    // It turns a quarter to -x. Bit 2 of the blocked axes is set, and getTime is below 4, the time
    // of the first timed turn, so the ceiling caused this turn rather than the timer.
    EXPECT_EQ(g->getFacing(), Vector3(-1, 0, 0));
    EXPECT_NE(g->getBlockedAxes() & 2, 0);
    EXPECT_LT(g->getTime(), 4.0f);
}

TEST(Enemy11, ChasesAPlayerWithin8)
{
    // The player at (25, 1) is 5 across and 3 below, within the 8 of the test's name. Although the
    // enemy is placed facing -x, it must chase toward +x.
    FlyerField f(openRows(40, 10), enemy11TypeId(), Vector3(20, 4, 0.5f), Vector3(25, 1, 0.5f),
                 MgfObject().point("Direction", -1, 0, 0));
    const boost::shared_ptr<Enemy11> e = firstOf<Enemy11>(f.rig.model());
    f.rig.step();
    EXPECT_EQ(e->getState(), Enemy11::kChase);
    f.rig.steps(20);
    EXPECT_GT(e->getChaseDirection().x, 0.5f);
    EXPECT_GT(e->getVelocity().x, 0.0f);
}

// ---- Enemy16 ----

TEST(Enemy16, RetreatsAfterTwoContactsForTwoSecondsWhateverMoreContactsCome)
{
    // Steps up to 30 times for the enemy to enter kChase.
    FlyerField f(openRows(40, 10), enemy16TypeId(), Vector3(10, 4, 0.5f), Vector3(20, 1, 0.5f),
                 MgfObject().point("Direction", 1, 0, 0));
    const boost::shared_ptr<Enemy16> e = firstOf<Enemy16>(f.rig.model());
    ASSERT_TRUE(e);
    for (int i = 0; i < 30 && e->getState() != Enemy16::kChase; ++i)
        f.rig.step();
    ASSERT_EQ(e->getState(), Enemy16::kChase);
    PlayerToken& player = f.rig.player();
    // Contacts are given by calling onPlayerContact directly. One contact leaves it chasing, and
    // the second switches it to kRetreat on the next step.
    e->onPlayerContact(&player, Vector3(1, 0, 0));
    f.rig.step();
    EXPECT_EQ(e->getState(), Enemy16::kChase);
    e->onPlayerContact(&player, Vector3(1, 0, 0));
    f.rig.step();
    ASSERT_EQ(e->getState(), Enemy16::kRetreat);
    const float from = e->getTime();
    f.rig.steps(60);
    // A third contact 60 steps into the retreat is counted (3), but the retreat still ends 2 s
    // after it began, within 2.5 kDt. Ending the retreat resets the count to 0.
    e->onPlayerContact(&player, Vector3(1, 0, 0));
    EXPECT_EQ(e->getPlayerContacts(), 3);
    int steps = 0;
    while (e->getState() == Enemy16::kRetreat && steps < 200) {
        f.rig.step();
        steps += 1;
    }
    EXPECT_EQ(e->getState(), Enemy16::kChase);
    EXPECT_NEAR(e->getTime() - from, 2.0f, 2.5f * kDt);
    EXPECT_EQ(e->getPlayerContacts(), 0);
}

TEST(Enemy16, FallsWhenAsleep)
{
    // The enemy starts at y 6. After 20 steps it must still be above 3, so the later fall is
    // caused by sleeping.
    FlyerField f(openRows(40, 10), enemy16TypeId(), Vector3(10, 6, 0.5f), Vector3(20, 1, 0.5f),
                 MgfObject().point("Direction", 1, 0, 0));
    const boost::shared_ptr<Enemy16> e = firstOf<Enemy16>(f.rig.model());
    f.rig.steps(20);
    ASSERT_GT(e->getPosition().y, 3.0f);
    e->putToSleep(5.0f);
    f.rig.steps(90);
    EXPECT_TRUE(e->isOnGround());
    // Lands on the floor row with y at 1 within 1e-3.
    EXPECT_NEAR(e->getPosition().y, 1.0f, 1e-3f);
}

TEST(Enemy16, BeyondReachOf34ItLeavesAQuarterSecondLaterWithoutDying)
{
    // The player is 40 away at x 45, beyond the 34 of the test's name.
    FlyerField f(openRows(60, 10), enemy16TypeId(), Vector3(5, 4, 0.5f), Vector3(45, 1, 0.5f),
                 MgfObject().point("Direction", 1, 0, 0));
    const boost::shared_ptr<Enemy16> e = firstOf<Enemy16>(f.rig.model());
    ASSERT_TRUE(e);
    int leftAt = -1;
    int removedAt = -1;
    for (int i = 0; i < 120 && removedAt < 0; ++i) {
        f.rig.step();
        // leftAt is the first step in kLeaving, and removedAt is the step whose events include
        // kEventEnemyRemoved.
        if (leftAt < 0 && e->getState() == Enemy16::kLeaving)
            leftAt = i;
        if (f.rig.hasEvent(kEventEnemyRemoved))
            removedAt = i;
    }
    ASSERT_GE(leftAt, 0);
    ASSERT_GE(removedAt, 0);
    // Fifteen or sixteen steps between the two is the quarter second in the test's name.
    EXPECT_GE(removedAt - leftAt, 15);
    EXPECT_LE(removedAt - leftAt, 16);
    // Leaving posts no defeat event and exactly one removal, and the enemy is gone from the model.
    EXPECT_EQ(countHistory(f.rig, kEventEnemyDefeated), 0);
    EXPECT_EQ(countHistory(f.rig, kEventEnemyRemoved), 1);
    EXPECT_FALSE(firstOf<Enemy16>(f.rig.model()));
}

} // namespace

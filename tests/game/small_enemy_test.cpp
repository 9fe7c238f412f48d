/*
 * Checks the small enemies against a table of expected settings and then through their behaviour
 * in GameRig fields. Each field is laid out with addPlain, addEntrance and addPlaced, then build()
 * and at least one step() run before firstOf or objectsOf look the objects up. With one rig step
 * of 1/60 s, step counts turn into seconds (60 steps is 1 s). Later tests cover Enemy01's look and
 * charge, Enemy04's turn timer, Enemy06's jump, Enemy14's top speed and Enemy07's alarm, which
 * posts special-move events with value 0 at its start and 1 at its end. The last test replays one
 * seed and input script twice and compares the per-step digests.
 */
#include "field/FieldObjectFactory.h"
#include "game/objects/EnemyFlyers.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/EnemyWalkers.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/small_enemy_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace ro2;
using namespace enemytest;
using gametest::TestEnemy;
using testsupport::GameRig;
using testsupport::MgfObject;

// ---- what the seventeen share ----

struct Settings {
    const char* name;
    // A function returning the Guid, called as s.id() wherever the type is needed.
    const nuvo::util::Guid& (*id)();
    float mass;
    // Half widths in x and z plus the height; the expected local box runs from y 0 to height, so
    // each enemy's origin is at its base.
    float halfX, halfZ, height;
    bool stillWhileAsleep;
    // True when the created object derives from TurnableEnemyImpl.
    bool turning;
    int32_t throwDamage;
};

// One row per enemy. For example, Enemy06 gives the box (-0.65625, 0, -0.499) to (0.65625, 2,
// 0.499); on a plain along z its x and z extents swap, as the Enemy06 test below checks.
const Settings kSettings[] = {
    {"Enemy00", &enemy00TypeId, 180, 0.4f, 0.4f, 1, false, false, 0},
    {"Enemy01", &enemy01TypeId, 25, 0.4375f, 0.4375f, 1.5f, false, true, 0},
    {"Enemy02", &enemy02TypeId, 20, 0.3625f, 0.3625f, 0.725f, true, true, 0},
    {"Enemy03", &enemy03TypeId, 25, 0.4375f, 0.4375f, 1.25f, false, true, 0},
    {"Enemy04", &enemy04TypeId, 15, 0.3625f, 0.3625f, 0.725f, false, true, 250},
    {"Enemy05", &enemy05TypeId, 20, 0.3625f, 0.3625f, 0.725f, true, true, 0},
    {"Enemy06", &enemy06TypeId, 38, 0.65625f, 0.499f, 2, false, true, 0},
    {"Enemy07", &enemy07TypeId, 20, 0.3625f, 0.3625f, 1, false, true, 0},
    {"Enemy08", &enemy08TypeId, 25, 0.4375f, 0.4375f, 1.25f, false, true, 0},
    {"Enemy09", &enemy09TypeId, 10, 0.25f, 0.25f, 0.5f, true, false, 0},
    {"Enemy10", &enemy10TypeId, 20, 0.3625f, 0.3625f, 0.725f, true, false, 0},
    {"Enemy11", &enemy11TypeId, 50, 0.4f, 0.4f, 1, true, false, 0},
    {"Enemy13", &enemy13TypeId, 25, 0.4375f, 0.4375f, 0.8f, false, true, 0},
    {"Enemy14", &enemy14TypeId, 25, 0.4375f, 0.4375f, 1.5f, false, true, 0},
    {"Enemy15", &enemy15TypeId, 25, 0.4375f, 0.4375f, 1.5f, false, false, 0},
    {"Enemy16", &enemy16TypeId, 20, 0.3625f, 0.3625f, 0.725f, false, true, 0},
    {"Enemy17", &enemy17TypeId, 25, 0.4375f, 0.4375f, 1.25f, false, true, 0},
};

TEST(SmallEnemies, EachIdCreatesItsClassWithItsSettings)
{
    for (const Settings& s : kSettings) {
        // Names the row in every failure, so one loop covers all seventeen types.
        SCOPED_TRACE(s.name);
        const lumo::FieldObjectPtr object = lumo::FieldObjectFactory::create(s.id());
        // ASSERT ends the whole test at the first id the factory cannot build.
        ASSERT_TRUE(object);
        EXPECT_EQ(object->getTypeId(), s.id());
        const boost::shared_ptr<SmallEnemy> enemy = boost::dynamic_pointer_cast<SmallEnemy>(object);
        ASSERT_TRUE(enemy);
        EXPECT_EQ(enemy->getMass(), s.mass);
        EXPECT_EQ(enemy->getLocalBounds(), AxisAlignedBoxMinMax(-s.halfX, 0, -s.halfZ, s.halfX, s.height, s.halfZ));
        EXPECT_EQ(enemy->isStillWhileAsleep(), s.stillWhileAsleep);
        EXPECT_EQ(dynamic_cast<TurnableEnemyImpl*>(enemy.get()) != nullptr, s.turning);
        EXPECT_EQ(enemy->getThrowDamage(), s.throwDamage);
        // These three values are not in the table because every row expects the same ones; facing
        // stays zero until a "Direction" is applied at placement.
        EXPECT_EQ(enemy->getHitPoints(), 1000);
        EXPECT_EQ(enemy->getContactDamage(), 10);
        EXPECT_EQ(enemy->getFacing(), Vector3(0, 0, 0));
    }
}

// Every small enemy placed with a "Direction" in a room, the player far
// away: each acts only while active, and defeated it keeps still without a
// box (Enemy07 alone keeps its box).
TEST(SmallEnemies, NothingActsWhileAsleepOrDeadAndTheDefeatedLoseTheirBox)
{
    for (const Settings& s : kSettings) {
        SCOPED_TRACE(s.name);
        // A fresh rig per enemy, so nothing left by one row can change the next.
        GameRig rig;
        rig.addPlain(openRows(40, 8), Vector3(0, 0, 0));
        // The player enters at x 38, far from the enemy at x 20, so no reaction to the player gets
        // in the way.
        rig.addEntrance(0, Vector3(38, 1, 0.5f), Vector3(-1, 0, 0));
        // Placed at y 3, two units above the floor top at y 1, so a flyer can hang while a walker
        // falls first.
        rig.addPlaced(s.id(), Vector3(20, 3, 0.5f), MgfObject().point("Direction", 1, 0, 0));
        rig.build();
        rig.step();
        const boost::shared_ptr<SmallEnemy> enemy = firstOf<SmallEnemy>(rig.model());
        ASSERT_TRUE(enemy);
        rig.steps(30);

        // Asleep and hanging still (or lying on the floor): nothing moves it.
        enemy->putToSleep(2.0f);
        rig.steps(40);
        const Vector3 asleepAt = enemy->getPosition();
        const Vector3 facing = enemy->getFacing();
        rig.steps(30);
        // An enemy that neither keeps still while asleep nor stands on the ground may still drift
        // or fall, so only its facing is checked.
        if (s.stillWhileAsleep || enemy->isOnGround()) {
            EXPECT_EQ(enemy->getPosition(), asleepAt);
        }
        EXPECT_EQ(enemy->getFacing(), facing);

        enemy->kill();
        rig.step();
        EXPECT_EQ(enemy->getVelocity(), Vector3(0, 0, 0));
        // Enemy07 is the only type expected to keep a non-empty box once dead.
        EXPECT_EQ(enemy->getLocalBounds().isEmpty(), s.id() != enemy07TypeId());
        const Vector3 deadAt = enemy->getPosition();
        rig.steps(20);
        EXPECT_EQ(enemy->getPosition(), deadAt);
        EXPECT_EQ(enemy->getFacing(), facing);
    }
}

TEST(TurnableEnemy, TryTurnKeepsTheMinimumInterval)
{
    GameRig rig;
    rig.addPlain(openRows(30, 4), Vector3(0, 0, 0));
    rig.addPlaced(enemy04TypeId(), Vector3(10, 1, 0.5f), MgfObject().point("Direction", 1, 0, 0));
    rig.build();
    rig.step();
    const boost::shared_ptr<Enemy04> e = firstOf<Enemy04>(rig.model());
    ASSERT_TRUE(e);
    // The long sleep keeps the enemy's own logic from turning it, so only the tryTurn calls below
    // change its facing.
    e->putToSleep(100.0f);
    const Vector3 f = e->getFacing();
    ASSERT_TRUE(e->tryTurn(*e, 0.2f));
    EXPECT_EQ(e->getFacing(), -f);
    EXPECT_EQ(e->getLastTurnTime(), e->getTime());
    // Same time and a 0.2 s interval, so this turn is refused and the facing stays as it is.
    EXPECT_FALSE(e->tryTurn(*e, 0.2f));
    EXPECT_EQ(e->getFacing(), -f);
    // An interval of zero lets it turn again at once, back to the first facing.
    EXPECT_TRUE(e->tryTurn(*e, 0.0f));
    EXPECT_EQ(e->getFacing(), f);
    // 11 steps is about 0.183 s, still under 0.2 s since the last turn; after 2 more steps about
    // 0.217 s has passed, so the turn is allowed.
    rig.steps(11);
    EXPECT_FALSE(e->tryTurn(*e, 0.2f));
    rig.steps(2);
    EXPECT_TRUE(e->tryTurn(*e, 0.2f));
}

// ---- Enemy01 ----

struct WalkerField {
    GameRig rig;

    // Builds a one-plain field with the player's entrance and one enemy placed with the given
    // direction, then steps once so the model holds the objects.
    WalkerField(const std::vector<std::string>& rows, const nuvo::util::Guid& type, const Vector3& at,
                const Vector3& direction, const Vector3& player = Vector3(38, 1, 0.5f))
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(-1, 0, 0));
        rig.addPlaced(type, at, MgfObject().point("Direction", direction.x, direction.y, direction.z));
        rig.build();
        rig.step();
    }
};

TEST(Enemy01, FacingALedgeAfterItsThirdTurnItTurnsFirstThenChargesAway)
{
    // An upper floor ends at x 5; the enemy stands on it at 4.5 facing away
    // from the edge.
    std::vector<std::string> rows(6, std::string(40, '.'));
    // With 8 rows the bottom floor spans y 0 to 1 and this row spans y 1 to 2, so the upper
    // floor's top is y 2 for x below 5.
    rows.push_back("#####" + std::string(35, '.'));
    rows.push_back(std::string(40, '#'));
    WalkerField f(rows, enemy01TypeId(), Vector3(4.5f, 2, 0.5f), Vector3(-1, 0, 0));
    const boost::shared_ptr<Enemy01> e = firstOf<Enemy01>(f.rig.model());
    ASSERT_TRUE(e);
    int turns = 0;
    Vector3 last = e->getFacing();
    // At most 200 steps (about 3.3 s); stops in the first step that finds the enemy charging.
    for (int i = 0; i < 200 && e->getState() != ChargingEnemy::kCharge; ++i) {
        f.rig.step();
        if (e->getState() == ChargingEnemy::kLook && e->getFacing() != last)
            turns += 1;
        last = e->getFacing();
    }
    ASSERT_EQ(e->getState(), ChargingEnemy::kCharge);
    EXPECT_EQ(e->getTurnCount(), 3);
    // Its third turn faced the ledge, so it left the look at once (just
    // after 1 s, not 2 s), turned away, and now charges toward -x.
    EXPECT_GT(e->getTime(), 1.0f);
    EXPECT_LT(e->getTime(), 1.2f);
    EXPECT_EQ(e->getFacing(), Vector3(-1, 0, 0));
    const float x = e->getPosition().x;
    f.rig.steps(30);
    // 30 steps is 0.5 s; it must move more than half a unit toward -x.
    EXPECT_LT(e->getPosition().x, x - 0.5f);
}

TEST(Enemy01, WithAZeroFacingItNeverLeavesTheLook)
{
    // No "Direction" and no plain: it stands on a magic block outside every plain.
    GameRig rig;
    rig.addPlain(openRows(20, 4), Vector3(0, 0, 0));
    // The block at z 5 lies off the plain, so the enemy stands on it without belonging to any
    // plain.
    const boost::shared_ptr<MagicBlock> block(new MagicBlock);
    block->setPosition(Vector3(10, 0, 5));
    rig.addObject(block);
    // Made directly, with no placement data, so no "Direction" sets its facing.
    const boost::shared_ptr<Enemy01> e(new Enemy01);
    e->setPosition(Vector3(10, 1, 5));
    rig.addObject(e);
    rig.build();
    // About 6.7 s, long enough for several looks had it been able to leave one.
    rig.steps(400);
    EXPECT_FALSE(e->getPlain());
    EXPECT_EQ(e->getFacing(), Vector3(0, 0, 0));
    EXPECT_EQ(e->getState(), ChargingEnemy::kLook);
    EXPECT_TRUE(e->isOnGround());
}

TEST(Enemy01, ChargingIntoAWallItTurnsAtOnceAndNotAgainWithinAFifthOfASecond)
{
    // Wall cells at x 0 and x 39 close a 38-wide corridor over the floor row.
    std::vector<std::string> rows(5, std::string("#").append(38, '.').append("#"));
    rows.push_back(std::string(40, '#'));
    // Facing +x it ends its look facing -x and charges into the wall at x 1.
    WalkerField f(rows, enemy01TypeId(), Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
    const boost::shared_ptr<Enemy01> e = firstOf<Enemy01>(f.rig.model());
    ASSERT_TRUE(e);
    for (int i = 0; i < 200 && e->getState() != ChargingEnemy::kCharge; ++i)
        f.rig.step();
    ASSERT_EQ(e->getState(), ChargingEnemy::kCharge);
    ASSERT_EQ(e->getFacing(), Vector3(-1, 0, 0));
    int blockedStep = -1;
    // Runs until the lowest bit of getBlockedAxes shows the wall holding it, for at most 2 s.
    for (int i = 0; i < 120 && blockedStep < 0; ++i) {
        f.rig.step();
        if (e->getBlockedAxes() & 1)
            blockedStep = i;
    }
    ASSERT_GE(blockedStep, 0);
    // In the step that finds it blocked the facing is unchanged; the turn comes in the following
    // step.
    EXPECT_EQ(e->getFacing(), Vector3(-1, 0, 0));
    f.rig.step();
    EXPECT_EQ(e->getFacing(), Vector3(1, 0, 0));
    const float turnedAt = e->getLastTurnTime();
    // 12 steps is exactly 0.2 s; neither the facing nor the recorded turn time may change in that
    // span.
    for (int i = 0; i < 12; ++i) {
        f.rig.step();
        EXPECT_EQ(e->getFacing(), Vector3(1, 0, 0));
    }
    EXPECT_EQ(e->getLastTurnTime(), turnedAt);
}

// One row per gap between the player's feet and the top of a looking
// Enemy01 (1.5 high on the floor at y 1).
TEST(Enemy01, APlayerSteppingOntoItMakesItChargeAtTheNextStep)
{
    struct Case {
        float gap;
        bool charges;
    };
    // 0 and 0.09 count as standing on it, 0.12 does not, so the contact tolerance lies between
    // 0.09 and 0.12.
    for (const Case c : {Case{0.0f, true}, Case{0.09f, true}, Case{0.12f, false}}) {
        SCOPED_TRACE(c.gap);
        WalkerField f(openRows(40, 6), enemy01TypeId(), Vector3(20, 1, 0.5f), Vector3(1, 0, 0));
        const boost::shared_ptr<Enemy01> e = firstOf<Enemy01>(f.rig.model());
        f.rig.steps(20);
        ASSERT_EQ(e->getState(), ChargingEnemy::kLook);
        // Its top is its base y plus the table height of 1.5; the player's feet go to that top
        // plus the gap.
        f.rig.player().setPosition(Vector3(20, e->getPosition().y + 1.5f + c.gap, 0.5f));
        // Zero velocity, so only the placement decides whether the player lands on it.
        f.rig.player().setVelocity(Vector3());
        f.rig.step();
        EXPECT_EQ(e->getState() == ChargingEnemy::kCharge, c.charges);
    }
}

// ---- Enemy04, Enemy06, Enemy14 ----

TEST(Enemy04, TurnsEvery5SecondsOnOpenGround)
{
    // A 120-wide floor with the player at x 118, far from the walker at x 60.
    WalkerField f(openRows(120, 4), enemy04TypeId(), Vector3(60, 1, 0.5f), Vector3(1, 0, 0),
                  Vector3(118, 1, 0.5f));
    const boost::shared_ptr<Enemy04> e = firstOf<Enemy04>(f.rig.model());
    std::vector<float> turns;
    Vector3 last = e->getFacing();
    // 960 steps is 16 s, which fits turns near 0, 5, 10 and 15 s.
    for (int i = 0; i < 60 * 16; ++i) {
        f.rig.step();
        if (e->getFacing() != last)
            turns.push_back(e->getTime());
        last = e->getFacing();
    }
    ASSERT_EQ(turns.size(), 4u);
    // The first walk turns at once: the last turn lies far in the past.
    EXPECT_LT(turns[0], 0.1f);
    for (size_t i = 1; i < turns.size(); ++i) {
        EXPECT_GT(turns[i] - turns[i - 1], 5.0f);
        // Each gap is over 5 s but less than 5 s plus one and a half steps.
        EXPECT_LT(turns[i] - turns[i - 1], 5.0f + 1.5f * kDt);
    }
    EXPECT_GT(std::fabs(e->getPosition().x - 60.0f), 0.5f);
}

TEST(Enemy06, JumpsAtAPlayerCloseAheadAndKeepsTheJumpUntilItLands)
{
    // Facing -x it ends its look facing +x, toward the player 2.5 ahead.
    WalkerField f(openRows(40, 8), enemy06TypeId(), Vector3(10, 1, 0.5f), Vector3(-1, 0, 0),
                  Vector3(12.5f, 1, 0.5f));
    const boost::shared_ptr<Enemy06> e = firstOf<Enemy06>(f.rig.model());
    ASSERT_TRUE(e);
    int chargeSteps = 0;
    // Counts the steps spent charging before the jump; at most one is allowed, so the jump follows
    // the look almost directly.
    for (int i = 0; i < 400 && e->getState() != Enemy06::kJump; ++i) {
        f.rig.step();
        if (e->getState() == Enemy06::kCharge)
            chargeSteps += 1;
    }
    ASSERT_EQ(e->getState(), Enemy06::kJump);
    EXPECT_LE(chargeSteps, 1);
    int airSteps = 0;
    for (int i = 0; i < 200; ++i) {
        f.rig.step();
        if (e->isOnGround())
            break;
        EXPECT_EQ(e->getState(), Enemy06::kJump);
        airSteps += 1;
    }
    // More than 20 steps in the air, a third of a second, and the state stays a jump throughout.
    EXPECT_GT(airSteps, 20);
    // Landed in this step: the next one ends the jump.
    ASSERT_TRUE(e->isOnGround());
    EXPECT_EQ(e->getState(), Enemy06::kJump);
    f.rig.step();
    EXPECT_EQ(e->getState(), Enemy06::kLook);
}

TEST(Enemy06, ItsLongSideFollowsAPlainRunningAlongZ)
{
    GameRig rig;
    // The true flag lays this plain along z, which is why the entrance and the direction point
    // along z.
    rig.addPlain(openRows(30, 4), Vector3(0, 0, 0), true);
    rig.addEntrance(0, Vector3(0.5f, 1, 25), Vector3(0, 0, 1));
    rig.addPlaced(enemy06TypeId(), Vector3(0.5f, 1, 10), MgfObject().point("Direction", 0, 0, 1));
    rig.build();
    rig.steps(2);
    const boost::shared_ptr<Enemy06> e = firstOf<Enemy06>(rig.model());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getLocalBounds(), AxisAlignedBoxMinMax(-0.499f, 0, -0.65625f, 0.499f, 2, 0.65625f));
}

TEST(Enemy14, NeverDrivesFasterThan3)
{
    // On ice nothing but its own drive holds the speed down.
    std::vector<std::string> rows = openRows(120, 4);
    // The floor row becomes ice, marked 'i'.
    rows.back() = std::string(120, 'i');
    WalkerField f(rows, enemy14TypeId(), Vector3(30, 1, 0.5f), Vector3(1, 0, 0), Vector3(2, 1, 0.5f));
    const boost::shared_ptr<Enemy14> e = firstOf<Enemy14>(f.rig.model());
    float fastest = 0.0f;
    int lookTurns = 0;
    // 660 steps is 11 s. The player at x 2 is behind the enemy.
    for (int i = 0; i < 60 * 11; ++i) {
        const Vector3 before = e->getFacing();
        f.rig.step();
        if (e->getState() == ChargingEnemy::kLook && e->getFacing() != before)
            lookTurns += 1;
        // Speed measured along the facing only, so motion sideways or while turning does not
        // count.
        fastest = std::max(fastest, nuvo::math::vecmath::dot(e->getVelocity(), e->getFacing()));
    }
    EXPECT_LE(fastest, 3.0f);
    // Between 2.9 and 3, so the drive really reaches its cap.
    EXPECT_GT(fastest, 2.9f);
    // Two looks of four turns each.
    EXPECT_EQ(lookTurns, 8);
}

// ---- Enemy07 ----

struct AlarmField {
    GameRig rig;
    boost::shared_ptr<Enemy07> alarm;
    std::vector<boost::shared_ptr<TestEnemy>> sleepers;

    AlarmField()
    {
        rig.addPlain(openRows(40, 4), Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(38, 1, 0.5f), Vector3(-1, 0, 0));
        // The alarm enemy at x 10 sits between the two sleepers at x 14 and x 5.
        rig.addPlaced(enemy07TypeId(), Vector3(10, 1, 0.5f), MgfObject().point("Direction", 1, 0, 0));
        rig.addPlaced(TestEnemy::typeId(), Vector3(14, 1, 0.5f));
        rig.addPlaced(TestEnemy::typeId(), Vector3(5, 1, 0.5f));
        rig.build();
        rig.step();
        alarm = firstOf<Enemy07>(rig.model());
        sleepers = gametest::objectsOf<TestEnemy>(rig.model());
        // All sleepers get 15 s after the first step; the alarm's hastening is measured against
        // that.
        for (const auto& s : sleepers)
            s->putToSleep(15.0f);
    }
};

TEST(Enemy07, WakesTwo15SecondSleepersIn1875Milliseconds)
{
    AlarmField f;
    ASSERT_TRUE(f.alarm);
    ASSERT_EQ(f.sleepers.size(), 2u);
    int started = -1;
    int ended = -1;
    // Up to 10 s, stopping once an end event (value 1) has been seen.
    for (int i = 0; i < 600 && ended < 0; ++i) {
        f.rig.step();
        for (const testsupport::RigEvent& ev : f.rig.events()) {
            if (ev.kind != kEventSpecialMove)
                continue;
            EXPECT_EQ(ev.subject, enemy07TypeId());
            // Records only the first start, so a repeated start cannot move the reference step.
            if (ev.value == 0 && started < 0)
                started = i;
            else if (ev.value == 1)
                ended = i;
        }
    }
    ASSERT_GE(started, 0);
    ASSERT_GT(ended, started);
    for (const auto& s : f.sleepers) {
        EXPECT_FALSE(s->isSleeping());
        EXPECT_EQ(s->wakeUps, 1);
    }
    // 15 s at eight times the rate is 112.5 steps; the alarm ends on the
    // step after the last sleeper woke.
    EXPECT_GE(ended - started, 113);
    EXPECT_LE(ended - started, 115);
    EXPECT_EQ(f.alarm->getState(), Enemy07::kPatrol);
}

TEST(Enemy07, DefeatedDuringTheAlarmItPostsTheEndAndKeepsItsBox)
{
    AlarmField f;
    for (int i = 0; i < 60 && f.alarm->getState() != Enemy07::kAlarm; ++i)
        f.rig.step();
    ASSERT_EQ(f.alarm->getState(), Enemy07::kAlarm);
    f.rig.steps(10);
    f.alarm->kill();
    // Counted right after kill() with no step between, so the defeat event is posted by kill
    // itself.
    EXPECT_EQ(gametest::countModelEvents(f.rig.model(), kEventEnemyDefeated), 1);
    int ends = 0;
    // Counts end events (special move, value 1) in the model's list; kill must post exactly one.
    for (int i = 0; i < f.rig.model().getEventCount(); ++i)
        if (f.rig.model().getEvent(i).kind == kEventSpecialMove)
            ends += f.rig.model().getEvent(i).value == 1 ? 1 : 0;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(f.alarm->getState(), Enemy07::kDead);
    EXPECT_FALSE(f.alarm->getLocalBounds().isEmpty());
    // The sleepers are no longer hastened: 10 of their 15 s were spent at x8.
    const float left = f.sleepers[0]->getSleepTime();
    f.rig.steps(60);
    // 60 steps at the normal rate take 1 s of sleep, within 0.02.
    EXPECT_NEAR(f.sleepers[0]->getSleepTime(), left - 1.0f, 0.02f);
}

TEST(Enemy07, PutToSleepDuringTheAlarmItEndsTheAlarm)
{
    AlarmField f;
    for (int i = 0; i < 60 && f.alarm->getState() != Enemy07::kAlarm; ++i)
        f.rig.step();
    ASSERT_EQ(f.alarm->getState(), Enemy07::kAlarm);
    f.rig.step();
    // Sleep ends the alarm at once, with no step needed, and returns the enemy to patrol.
    f.alarm->putToSleep(5.0f);
    EXPECT_EQ(f.alarm->getState(), Enemy07::kPatrol);
    EXPECT_EQ(gametest::countModelEvents(f.rig.model(), kEventSpecialMove), 1);
}

} // namespace

namespace {

// A field with the bat, the pursuer and the swooper: every random draw of
// the small enemies comes from the model's engine, so the seed and the words
// decide the play.
uint64_t playRandomEnemies(uint32_t seed, std::vector<uint64_t>* digests)
{
    using namespace ro2;
    GameRig rig;
    std::vector<std::string> rows = openRows(60, 10);
    // With 11 rows, row 6 spans y 4 to 5, so this ledge over x 20 to 27 has its top at y 5, where
    // the Enemy16 at x 25 starts.
    rows[6].replace(20, 8, std::string(8, '#'));
    rows[8].replace(40, 2, "##");
    rig.addPlain(rows, Vector3(0, 0, 0));
    // A second plain, along z, offset to x 30 and z -15.
    rig.addPlain(openRows(30, 10), Vector3(30, 0, -15), true);
    rig.addEntrance(0, Vector3(10, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(enemy09TypeId(), Vector3(14, 4, 0.5f));
    rig.addPlaced(enemy09TypeId(), Vector3(34, 6, 0.5f));
    rig.addPlaced(enemy15TypeId(), Vector3(45, 1, 0.5f), MgfObject().point("Direction", -1, 0, 0));
    rig.addPlaced(enemy16TypeId(), Vector3(25, 5, 0.5f), MgfObject().point("Direction", 1, 0, 0));
    rig.addPlaced(enemy16TypeId(), Vector3(50, 7, 0.5f), MgfObject().point("Direction", -1, 0, 0));
    rig.setSeed(seed);
    // Keeps the player alive through the whole 30 s script, so damage cannot cut the run short.
    rig.setInvincible(true);
    rig.build();
    for (int i = 0; i < 1800; ++i) {
        // 90-step phases cycle through hold left, nothing, hold right, nothing; a jump press is
        // added every 70 steps.
        const int phase = (i / 90) % 4;
        ro2::PlayerInputFrame word = 0;
        if (phase == 0)
            word = testsupport::holdWord({kActionLeft});
        else if (phase == 2)
            word = testsupport::holdWord({kActionRight});
        if (i % 70 == 0)
            word |= testsupport::pressWord({kActionJump});
        rig.step(word);
        // Per-step digests are optional; the return value is always the digest after the last
        // step.
        if (digests)
            digests->push_back(rig.digest());
    }
    return rig.digest();
}

TEST(SmallEnemies, TheSameSeedAndWordsGiveTheSamePlay)
{
    std::vector<uint64_t> a;
    std::vector<uint64_t> b;
    playRandomEnemies(5, &a);
    playRandomEnemies(5, &b);
    EXPECT_EQ(a, b);
    // A different seed must change at least the final digest.
    EXPECT_NE(playRandomEnemies(6, nullptr), a.back());
}

} // namespace

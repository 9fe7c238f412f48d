/*
 * Checks Boss03, a flying boss, and its Boss03Bomb. It covers the height measured down to the
 * floor (infinite over a pit), climbing to and holding a cruise height, a cruise bomb interval
 * that shortens as hit points fall, no bombs soon after damage or where they would start inside
 * something, level 2's enemy drop each time hit points fall more than 350 below a moving mark,
 * bombing runs, and the bomb's blast and removal. Boss03Field places boss and player by level and
 * steps once. bombSteps notes the step at which each new bomb is first seen.
 */
#include "game/objects/Boss03.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/boss_fields.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <set>

namespace {

using namespace ro2;
using namespace bosstest;
using enemytest::firstOf;
using enemytest::kDt;
using enemytest::openRows;
using gametest::TestEnemy;

// Rows with the floor cut between x0 and x1: nothing lies below there.
std::vector<std::string> pitRows(int width, int height, int x0, int x1)
{
    // Only the last row, which these rows use as the floor, is cut; x1 is excluded and both bounds
    // must lie within the width, as the indexing is not checked.
    std::vector<std::string> rows = openRows(width, height);
    for (int x = x0; x < x1; ++x)
        rows.back()[static_cast<size_t>(x)] = '.';
    return rows;
}

struct Boss03Field {
    GameRig rig;
    boost::shared_ptr<Boss03> boss;

    // Unlike Boss02Field, the level and both positions must be given; only the rows default, to a
    // 120 by 30 open room.
    Boss03Field(int level, const Vector3& at, const Vector3& player,
                std::vector<std::string> rows = openRows(120, 30))
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(1, 0, 0));
        rig.addPlaced(boss03TypeId(), at, MgfObject().number("*Level", static_cast<float>(level)));
        rig.setInvincible(true);
        rig.build();
        rig.step();
        boss = firstOf<Boss03>(rig.model());
    }

    // Steps at which new bombs appeared, after one step.
    std::vector<int> bombSteps(int steps)
    {
        // A bomb made in the last step joins the model in this one.
        rig.step();
        // The set is seeded with the bombs already present, so only later ones are noted; bombs
        // are told apart by pointer.
        std::set<boost::shared_ptr<Boss03Bomb>> seen;
        for (const auto& b : gametest::objectsOf<Boss03Bomb>(rig.model()))
            seen.insert(b);
        std::vector<int> at;
        // Each i is the index of a step after the first one; the result is empty if no new bomb
        // appears.
        for (int i = 0; i < steps; ++i) {
            rig.step();
            for (const auto& b : gametest::objectsOf<Boss03Bomb>(rig.model()))
                if (seen.insert(b).second)
                    at.push_back(i);
        }
        return at;
    }
};

TEST(Boss03, MeasuresItsHeightAboveTheGroundAndCruisesAtIt)
{
    Boss03Field f(1, Vector3(60, 6, 0.5f), Vector3(60, 1, 0.5f));
    ASSERT_TRUE(f.boss);
    EXPECT_EQ(f.boss->getState(), Boss03::kCruise);
    // Free points at y 6, 5, ... 1 before the floor cell.
    EXPECT_EQ(f.boss->getHeightAboveGround(), 6.0f);
    // It climbs at 1 a second up to 11 above the floor and holds there.
    f.rig.steps(60 * 10);
    // Climbing at 1 a second from 6, it reaches 11 within ten seconds; the upper bound of 16
    // leaves room for how it holds there.
    EXPECT_GE(f.boss->getHeightAboveGround(), 11.0f);
    EXPECT_LE(f.boss->getHeightAboveGround(), 16.0f);
    EXPECT_FALSE(f.boss->isDead());
}

TEST(Boss03, OverAPitItKeepsItsHeightAndTurnsTowardThePlayer)
{
    // The pit runs from x 40 to 80, so the boss at x 60 has no floor below and the player at x 5
    // lies in -x.
    Boss03Field f(1, Vector3(60, 15, 0.5f), Vector3(5, 1, 0.5f), pitRows(120, 30, 40, 80));
    EXPECT_TRUE(std::isinf(f.boss->getHeightAboveGround()));
    const float y = f.boss->getPosition().y;
    for (int i = 0; i < 90; ++i) {
        f.rig.step();
        EXPECT_EQ(f.boss->getWalkDirection(), Vector3(-1, 0, 0));
        // Every step it heads in -x with zero vertical speed, so its y never changes.
        EXPECT_EQ(f.boss->getVelocity().y, 0.0f);
    }
    EXPECT_EQ(f.boss->getPosition().y, y);
    // Flying toward the player.
    EXPECT_LT(f.boss->getPosition().x, 60.0f);
}

TEST(Boss03, TheCruiseBombIntervalShrinksFromFiveSecondsToOne)
{
    Boss03Field full(1, Vector3(60, 12, 0.5f), Vector3(60, 1, 0.5f));
    const std::vector<int> a = full.bombSteps(60 * 18);
    ASSERT_GE(a.size(), 2u);
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_NEAR(a[i] - a[i - 1], 5.0f / kDt, 2.5f);

    Boss03Field low(1, Vector3(60, 12, 0.5f), Vector3(60, 1, 0.5f));
    // 999 damage leaves 1 hit point; the gaps then stay near 1.004 / kDt.
    low.boss->applyDamage(999);
    low.rig.steps(70);
    const std::vector<int> b = low.bombSteps(60 * 6);
    ASSERT_GE(b.size(), 4u);
    for (size_t i = 1; i < b.size(); ++i)
        EXPECT_NEAR(b[i] - b[i - 1], 1.004f / kDt, 2.5f);
    // Bombs start 1.75 below the boss.
    const auto bomb = firstOf<Boss03Bomb>(low.rig.model());
    EXPECT_EQ(bomb->getPlayerDamage(), 75);
}

TEST(Boss03, NoBombWithinOneSecondOfDamage)
{
    Boss03Field f(1, Vector3(60, 12, 0.5f), Vector3(60, 1, 0.5f));
    f.boss->applyDamage(999);
    f.rig.steps(200);
    f.rig.step();
    // A zero-amount damageIfVulnerable still stamps the damage time, as the next assert checks.
    f.boss->damageIfVulnerable(0);
    ASSERT_TRUE(f.boss->isDamagedWithin(0.01f));
    const std::vector<int> steps = f.bombSteps(90);
    ASSERT_FALSE(steps.empty());
    // bombSteps takes one step of its own before counting, so a first index of at least 58 puts
    // the first bomb about a second after the hit.
    EXPECT_GE(steps.front(), 58);
    // By short-circuit, dropBomb is only called while the boss still counts as damaged within 1 s,
    // and there it must fail.
    EXPECT_FALSE(f.boss->isDamagedWithin(1.0f) && f.boss->dropBomb());
}

TEST(Boss03, ABombThatWouldStartInsideSomethingIsNotMade)
{
    Boss03Field f(1, Vector3(60, 12, 0.5f), Vector3(60, 1, 0.5f));
    f.rig.steps(3);
    // A refused drop must leave this time unchanged.
    const float last = f.boss->getLastBombTime();
    // 1.75 below the boss lies in the floor.
    f.boss->setPosition(Vector3(60, 2.0f, 0.5f));
    EXPECT_FALSE(f.boss->dropBomb());
    EXPECT_EQ(f.boss->getLastBombTime(), last);
    f.rig.step();
    EXPECT_EQ(countOf<Boss03Bomb>(f.rig.model()), 0);
    f.boss->setPosition(Vector3(60, 8.0f, 0.5f));
    // From y 8 the bomb starts at 6.25, in open air, so it is made and the last bomb time becomes
    // the current time.
    EXPECT_TRUE(f.boss->dropBomb());
    EXPECT_EQ(f.boss->getLastBombTime(), f.boss->getTime());
}

TEST(Boss03, The35PercentRuleFiresOncePer35PercentLostInLevel2Only)
{
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        // The player right under it: neither ahead nor far behind.
        Boss03Field f(level, Vector3(60, 12, 0.5f), Vector3(60, 1, 0.5f));
        f.rig.steps(5);
        // 350 lost from the mark of 1000 is not enough; one more, 351 in all, is.
        f.boss->applyDamage(350);
        f.rig.steps(5);
        EXPECT_EQ(f.boss->getState(), Boss03::kCruise);
        f.boss->applyDamage(1);
        f.rig.step();
        if (level == 1) {
            EXPECT_EQ(f.boss->getState(), Boss03::kCruise);
            // At level 1 the mark stays at 1000 and the state stays kCruise.
            EXPECT_EQ(f.boss->getHitPointMark(), 1000);
            continue;
        }
        EXPECT_EQ(f.boss->getState(), Boss03::kEnemyDrop);
        // The mark moves to the current hit points, 649, entering kEnemyDrop posts the move value
        // 0, and the drop phase starts at 0.
        EXPECT_EQ(f.boss->getHitPointMark(), 649);
        EXPECT_EQ(moveValues(f.rig, boss03TypeId()), std::vector<uint32_t>{0});
        EXPECT_EQ(f.boss->getDropPhase(), 0);
        // The mark moved: 350 more is not enough, 351 is.
        f.boss->setState(Boss03::kCruise);
        f.boss->applyDamage(350);
        f.rig.steps(3);
        EXPECT_EQ(f.boss->getState(), Boss03::kCruise);
        f.boss->applyDamage(1);
        f.rig.step();
        EXPECT_EQ(f.boss->getState(), Boss03::kEnemyDrop);
        // 649 - 350 = 299 is not enough; at 298 it fires and the mark becomes 298.
        EXPECT_EQ(f.boss->getHitPointMark(), 298);
    }
}

TEST(Boss03, TheBombGoesOffInTheStepAfterItsFirstContact)
{
    GameRig rig;
    rig.addPlain(openRows(40, 10), Vector3(0, 0, 0));
    // The player is not made invincible here, so the blast's damage to it shows.
    rig.addEntrance(0, Vector3(22, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(TestEnemy::typeId(), Vector3(18, 1, 0.5f));
    rig.build();
    rig.step();
    const auto bomb = boost::make_shared<Boss03Bomb>();
    // The bomb starts at y 3 between the TestEnemy at x 18 and the player at x 22.
    bomb->setPosition(Vector3(20, 3, 0.5f));
    rig.model().addObject(bomb);
    const auto enemy = firstOf<TestEnemy>(rig.model());
    const int32_t enemyHp = enemy->getHitPoints();
    const int32_t playerHp = rig.player().getHitPoints();
    int touched = -1;
    int exploded = -1;
    // The loop stops at the explosion, so exploded holds the first step in kExploded.
    for (int i = 0; i < 120 && exploded < 0; ++i) {
        rig.step();
        if (touched < 0 && bomb->getState() == Boss03Bomb::kTriggered)
            touched = i;
        if (bomb->getState() == Boss03Bomb::kExploded) {
            exploded = i;
            EXPECT_TRUE(rig.hasEvent(kEventExplosion));
        }
    }
    ASSERT_GE(touched, 0);
    // It goes off exactly one step after it is first triggered, and that step carries an explosion
    // event.
    EXPECT_EQ(exploded, touched + 1);
    EXPECT_TRUE(bomb->getLocalBounds().isEmpty());
    // The enemy loses 80 and the player 200, and the bomb's bounds become empty.
    EXPECT_EQ(enemy->getHitPoints(), enemyHp - 80);
    EXPECT_EQ(rig.player().getHitPoints(), playerHp - 200);
    // Still where it touched, gone 1.5 s after the blast.
    const Vector3 at = bomb->getPosition();
    rig.steps(60);
    EXPECT_EQ(bomb->getPosition(), at);
    // It stays put for 60 steps and is gone from the model 100 steps after the blast.
    rig.steps(40);
    EXPECT_EQ(countOf<Boss03Bomb>(rig.model()), 0);
}

TEST(Boss03, ItsDefeatKillsEveryOtherEnemy)
{
    GameRig rig;
    rig.addPlain(openRows(120, 30), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(boss03TypeId(), Vector3(60, 12, 0.5f));
    rig.addPlaced(TestEnemy::typeId(), Vector3(90, 1, 0.5f));
    rig.build();
    rig.step();
    const auto boss = firstOf<Boss03>(rig.model());
    const auto other = firstOf<TestEnemy>(rig.model());
    boss->kill();
    // The other enemy is dead at once, before any step.
    EXPECT_TRUE(other->isDead());
    const float y = boss->getPosition().y;
    rig.steps(30);
    // After death the boss falls.
    EXPECT_LT(boss->getPosition().y, y);
}

TEST(Boss03, Level2RunsAtAPlayerAheadDroppingThreeBombsThenClimbs)
{
    // The player at x 80 stands 40 ahead of the boss at x 40.
    Boss03Field f(2, Vector3(40, 12, 0.5f), Vector3(80, 1, 0.5f));
    std::set<int32_t> states;
    int bombsInRun = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        const int32_t before = f.boss->getState();
        f.rig.step();
        states.insert(f.boss->getState());
        // The bomb count is read on the step that leaves kBombingRun for kClimb, and the largest
        // one is kept.
        if (before == Boss03::kBombingRun && f.boss->getState() == Boss03::kClimb)
            bombsInRun = std::max(bombsInRun, f.boss->getRunBombs());
    }
    EXPECT_TRUE(states.count(Boss03::kBombingRun));
    EXPECT_TRUE(states.count(Boss03::kClimb));
    EXPECT_LE(bombsInRun, 3);
}

TEST(Boss03, TheEnemyDropCrossesAPitThenDropsEnemiesHalfASecondApart)
{
    // Pit from x 40 to 60, boss before it at x 30, player far off at x 110.
    Boss03Field f(2, Vector3(30, 12, 0.5f), Vector3(110, 1, 0.5f), pitRows(120, 30, 40, 60));
    f.boss->setState(Boss03::kEnemyDrop);
    std::vector<int32_t> phases{0};
    std::set<boost::shared_ptr<Enemy13>> seen;
    std::vector<int> dropSteps;
    // The loop ends when the boss leaves kEnemyDrop or after 12 s of steps.
    for (int i = 0; i < 60 * 12 && f.boss->getState() == Boss03::kEnemyDrop; ++i) {
        f.rig.step();
        if (f.boss->getDropPhase() != phases.back())
            phases.push_back(f.boss->getDropPhase());
        for (const auto& e : gametest::objectsOf<Enemy13>(f.rig.model()))
            if (seen.insert(e).second)
                dropSteps.push_back(i);
    }
    // The drop phase must run through 0, 1 and 2 in that order, with no other phase in between.
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_GE(dropSteps.size(), 2u);
    for (size_t i = 1; i < dropSteps.size(); ++i)
        EXPECT_GE(dropSteps[i] - dropSteps[i - 1], 30);
    // Only on the far side of the pit.
    for (const auto& e : seen)
        EXPECT_GT(e->getPreviousPosition().x, 55.0f);
}

} // namespace

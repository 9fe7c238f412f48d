/*
 * Tests Boss01 at levels 1 and 2, read from the "*Level" property. The checks cover its state
 * cycle and mouth timing, level-2 height following and retreat, the breath flames, the summon
 * volley, throwOutObject placement, no-player behaviour and defeat. Boss01Field builds an open
 * room with an invincible player, steps once and finds the boss. stepsUntil steps until the boss
 * reaches a given state. Several tests force a state with setState and then step.
 */
#include "game/objects/Boss01.h"
#include "game/objects/Bomb.h"
#include "game/objects/EnemyWalkers.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/boss_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include <boost/make_shared.hpp>

namespace {

using namespace ro2;
using namespace bosstest;
using enemytest::firstOf;
using enemytest::kDt;
using enemytest::openRows;
using gametest::TestEnemy;
using nuvo::math::vecmath::length;

constexpr float kPi = std::numbers::pi_v<float>;

// A tall open room; the boss hovers at x 20, the player stands at x 5.
struct Boss01Field {
    GameRig rig;
    boost::shared_ptr<Boss01> boss;

    explicit Boss01Field(int level, const Vector3& at = Vector3(20, 10, 0.5f),
                         std::vector<std::string> rows = openRows(40, 30))
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
        rig.addPlaced(boss01TypeId(), at, MgfObject().number("*Level", static_cast<float>(level)));
        // The player is made invincible so the flames never end a run.
        rig.setInvincible(true);
        rig.build();
        rig.step();
        boss = firstOf<Boss01>(rig.model());
    }

    // Steps until the boss enters the state; the number of steps taken, or
    // -1 when it did not within the limit.
    int stepsUntil(int32_t state, int limit = 60 * 30)
    {
        // Counting starts at 1, so the step that reaches the state is counted.
        for (int i = 1; i <= limit; ++i) {
            rig.step();
            if (boss->getState() == state)
                return i;
        }
        return -1;
    }
};

TEST(Boss01, LoadsItsLevelAndFacesThePlayerAtOnce)
{
    Boss01Field one(1);
    ASSERT_TRUE(one.boss);
    EXPECT_EQ(one.boss->getMaxHitPoints(), 1000);
    EXPECT_FALSE(one.boss->isLevel2());
    // The player lies along -x: yaw a quarter turn, facing -x.
    EXPECT_NEAR(one.boss->getAim().yaw, kPi / 2.0f, 1e-4f);
    EXPECT_NEAR(one.boss->getFacing().x, -1.0f, 1e-5f);
    EXPECT_NEAR(one.boss->getFacing().z, 0.0f, 1e-5f);
    // It cannot be put to sleep.
    one.boss->putToSleep(5.0f);
    EXPECT_FALSE(one.boss->isSleeping());

    Boss01Field two(2);
    EXPECT_TRUE(two.boss->isLevel2());
    // Level 2 has 1500 hit points and starts full.
    EXPECT_EQ(two.boss->getMaxHitPoints(), 1500);
    EXPECT_EQ(two.boss->getHitPoints(), 1500);
}

TEST(Boss01, Level1CyclesThroughItsStatesOnTheSpotAndOnlyTurns)
{
    Boss01Field f(1);
    const Vector3 home = f.boss->getPosition();
    struct Leg {
        int32_t state;
        float seconds;
    };
    // wait 3 s, breathe 5 s, rest 3 s, summon 7 s.
    const Leg legs[] = {{Boss01::kBreathe, 3.0f}, {Boss01::kRest, 5.0f}, {Boss01::kSummon, 3.0f},
                        {Boss01::kWait, 7.0f}};
    // Each leg names the state awaited and how long the state before it lasted.
    for (const Leg& leg : legs) {
        const int n = f.stepsUntil(leg.state);
        SCOPED_TRACE(leg.state);
        // The step count is within 1.5 steps of the seconds over kDt.
        EXPECT_NEAR(n, leg.seconds / kDt, 1.5f);
        // It never moves; it only turns.
        EXPECT_EQ(f.boss->getPosition(), home);
    }
    // The move values logged for the boss type over the run are 0, 1 and 2, in that order.
    EXPECT_EQ(allMoveValues(f.rig, boss01TypeId()), (std::vector<uint32_t>{0, 1, 2}));
    // Up to three Enemy04 per summon in level 1 (a place on the ring may
    // stay taken by the ones thrown before).
    EXPECT_GE(countOf<Enemy04>(f.rig.model()), 1);
    EXPECT_LE(countOf<Enemy04>(f.rig.model()), 3);
    // Level 1 throws no bombs.
    EXPECT_EQ(countOf<Bomb>(f.rig.model()), 0);
}

TEST(Boss01, OpensItsMouthBeforeTheBreathAndDuringTheRoar)
{
    Boss01Field f(1);
    // Wait: open from 1 s before the breath.
    f.rig.steps(100);
    EXPECT_FALSE(f.boss->isOpen());
    f.rig.steps(30);
    EXPECT_TRUE(f.boss->isOpen());
    f.stepsUntil(Boss01::kRest);
    // Closed one step into the rest.
    f.rig.step();
    EXPECT_FALSE(f.boss->isOpen());
    f.stepsUntil(Boss01::kSummon);
    // Summon: closed below 1 s, open 1 to 4 s, closed after; the head lifts
    // by a degree a frame, whatever the step.
    const float pitch = f.boss->getAim().pitch;
    f.rig.steps(30);
    EXPECT_FALSE(f.boss->isOpen());
    EXPECT_NEAR(f.boss->getAim().pitch - pitch, 30.0f * kPi / 180.0f, 1e-4f);
    f.rig.steps(60);
    EXPECT_TRUE(f.boss->isOpen());
    // 250 steps into the summon the mouth has closed again, still within the 7 s summon.
    f.rig.steps(160);
    EXPECT_FALSE(f.boss->isOpen());
    EXPECT_EQ(f.boss->getState(), Boss01::kSummon);
}

TEST(Boss01, Level2FollowsThePlayersHeightWhileWaitingAndBreathingAndRetreatsWhileResting)
{
    // Starting at y 8 puts the boss above the player's centre plus 2.
    Boss01Field f(2, Vector3(20, 8, 0.5f));
    const float playerCentre = f.rig.player().getWorldBounds().getCenter().y;
    float y = f.boss->getPosition().y;
    // Above the player + 2: it sinks at 0.8 per second.
    f.rig.step();
    // One step sinks it 0.8 × kDt.
    EXPECT_NEAR(f.boss->getPosition().y - y, -0.8f * kDt, 1e-4f);
    float lowest = y;
    // Through the wait and the breath its height never rises (1e-4 allowed); lowest follows the
    // latest height.
    while (f.boss->getState() == Boss01::kWait || f.boss->getState() == Boss01::kBreathe) {
        f.rig.step();
        EXPECT_LE(f.boss->getPosition().y, lowest + 1e-4f);
        lowest = f.boss->getPosition().y;
    }
    // It settles just above the player's centre plus 2, within 0.2.
    EXPECT_NEAR(lowest, playerCentre + 2.0f, 0.2f);
    EXPECT_GT(lowest, playerCentre + 2.0f);
    f.stepsUntil(Boss01::kRest);
    y = f.boss->getPosition().y;
    f.rig.steps(60);
    // Away from the player's height, upward at 0.825 once a unit off.
    EXPECT_GT(f.boss->getPosition().y, y + 0.5f);
    // Climbing upward at 0.825.
    EXPECT_NEAR(f.boss->getVelocity().y, 0.825f, 1e-4f);
}

TEST(Boss01, Level2RetreatStopsFourteenBelowTheTopOfTheGrid)
{
    // Grid top at y 31: a centre above 17 no longer climbs.
    Boss01Field f(2, Vector3(20, 18, 0.5f));
    // Forces the rest state to test the ceiling at once.
    f.boss->setState(Boss01::kRest);
    f.rig.step();
    EXPECT_EQ(f.boss->getVelocity().y, 0.0f);
}

TEST(Boss01, TheLevel2WaitShortensAsItLosesHitPoints)
{
    Boss01Field full(2);
    // The + 1 adds the step taken in the constructor. At full hit points the level-2 wait is 5.5
    // s.
    EXPECT_NEAR(full.stepsUntil(Boss01::kBreathe) + 1, 5.5f / kDt, 1.5f);

    Boss01Field low(2);
    // 1499 damage leaves 1 hit point, and the delay is down to 3.5 s.
    low.boss->applyDamage(1499);
    EXPECT_NEAR(low.boss->getBreathDelay(), 3.5f, 0.01f);
    EXPECT_NEAR(low.stepsUntil(Boss01::kBreathe) + 1, 3.5f / kDt, 2.5f);

    Boss01Field one(1);
    // At level 1 the delay stays 3 s whatever the damage.
    one.boss->applyDamage(900);
    EXPECT_EQ(one.boss->getBreathDelay(), 3.0f);
}

TEST(Boss01, AFiveSecondBreathMakesAHundredFlamesNeverTwoInAStep)
{
    Boss01Field f(1);
    f.stepsUntil(Boss01::kBreathe);
    // Flames are remembered as they appear, so only new ones are checked.
    std::set<boost::shared_ptr<Boss01Flame>> seen;
    int steps = 0;
    while (f.boss->getState() == Boss01::kBreathe) {
        // The pose is read before the step, since a new flame starts from it.
        const Vector3 from = f.boss->getPosition() + Vector3(0, -1, 0);
        const Vector3 d = f.boss->getAim().getDirection();
        f.rig.step();
        steps += 1;
        int fresh = 0;
        for (const auto& flame : gametest::objectsOf<Boss01Flame>(f.rig.model())) {
            if (!seen.insert(flame).second)
                continue;
            fresh += 1;
            EXPECT_EQ(flame->getLifeTime(), 1.0f);
            EXPECT_TRUE(flame->hasOwner());
            EXPECT_EQ(flame->getPlayerDamage(), 3);
            EXPECT_EQ(flame->getEnemyDamage(), 0);
            // A flame starts 2 along the aim from a point 1 below the boss and moves at 10 along
            // the aim.
            EXPECT_NEAR(flame->getPreviousPosition().x, (from + d * 2.0f).x, 0.05f);
            EXPECT_NEAR(length(flame->getVelocity() - d * 10.0f), 0.0f, 0.2f);
        }
        // At most one new flame per step.
        EXPECT_LE(fresh, 1) << "step " << steps;
    }
    // Over 5 s of breath about 100 flames, give or take 1.
    EXPECT_NEAR(static_cast<int>(seen.size()), 100, 1);
    // A flame lives one second.
    f.rig.steps(61);
    EXPECT_EQ(countOf<Boss01Flame>(f.rig.model()), 0);
}

TEST(Boss01, FlamesStopHurtingOnceTheBossIsDead)
{
    Boss01Field f(1);
    f.stepsUntil(Boss01::kBreathe);
    f.rig.steps(20);
    const auto flames = gametest::objectsOf<Boss01Flame>(f.rig.model());
    ASSERT_FALSE(flames.empty());
    EXPECT_TRUE(flames.front()->isOwnerAlive());
    // Killing the boss makes each flame see its owner as not alive.
    f.boss->kill();
    EXPECT_FALSE(flames.front()->isOwnerAlive());
    // The player in the stream is not hurt.
    f.rig.setInvincible(false);
    f.rig.model().setInvincible(false);
    const int32_t hp = f.rig.player().getHitPoints();
    // Every flame is moved onto the player's centre.
    for (const auto& flame : flames)
        flame->setPosition(f.rig.player().getWorldBounds().getCenter());
    f.rig.step();
    EXPECT_EQ(f.rig.player().getHitPoints(), hp);
}

// Objects thrown in one step share a ring of radius 1 over the top, so a
// late one may find every place taken: over a few seeds the counts reach,
// and never pass, what the summon throws.
TEST(Boss01, TheBombVolleyComesOnlyInLevel2BelowTwoThirds)
{
    struct Case {
        int level;
        int32_t damage;
        int enemies;
        int bombs;
    };
    // Level, damage, then the most Enemy04 and bombs expected. At level 2, 500 damage leaves 1000
    // of 1500, exactly two thirds, so no bombs; 501 leaves 999, below two thirds, so six.
    const Case cases[] = {
        {1, 0, 3, 0}, {1, 900, 3, 0}, {2, 0, 5, 0}, {2, 500, 5, 0}, {2, 501, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " damage " << c.damage);
        int mostEnemies = 0;
        int mostBombs = 0;
        // Per seed the counts never pass the limit; over the eight seeds the largest count must
        // reach it.
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            GameRig rig;
            rig.addPlain(openRows(40, 30), Vector3(0, 0, 0));
            rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
            rig.addPlaced(boss01TypeId(), Vector3(20, 10, 0.5f),
                          MgfObject().number("*Level", static_cast<float>(c.level)));
            rig.setInvincible(true);
            rig.setSeed(seed);
            rig.build();
            rig.step();
            const auto boss = firstOf<Boss01>(rig.model());
            if (c.damage > 0)
                boss->applyDamage(c.damage);
            // Forces the summon so the volley starts at once.
            boss->setState(Boss01::kSummon);
            std::vector<uint32_t> values;
            std::set<lumo::FieldObjectPtr> enemies;
            std::set<lumo::FieldObjectPtr> bombs;
            for (int i = 0; i < 140; ++i) {
                rig.step();
                for (uint32_t v : moveValues(rig, boss01TypeId()))
                    values.push_back(v);
                for (const auto& e : gametest::objectsOf<Enemy04>(rig.model()))
                    enemies.insert(e);
                for (const auto& b : gametest::objectsOf<Bomb>(rig.model()))
                    bombs.insert(b);
            }
            EXPECT_LE(static_cast<int>(enemies.size()), c.enemies);
            EXPECT_LE(static_cast<int>(bombs.size()), c.bombs);
            mostEnemies = std::max(mostEnemies, static_cast<int>(enemies.size()));
            mostBombs = std::max(mostBombs, static_cast<int>(bombs.size()));
            // The move values logged are 2, then 3 when bombs are thrown.
            std::vector<uint32_t> expected{2};
            if (c.bombs > 0)
                expected.push_back(3);
            EXPECT_EQ(values, expected);
            for (const auto& o : bombs) {
                const auto bomb = boost::dynamic_pointer_cast<Bomb>(o);
                // Each bomb has blast radius 2 and a fuse of at least 7 s and under 25 s.
                EXPECT_EQ(bomb->getBlastRadius(), 2.0f);
                EXPECT_GE(bomb->getFuseTime(), 7.0f);
                EXPECT_LT(bomb->getFuseTime(), 25.0f);
                // Lit at once: none has gone off within the 2.3 s since.
                EXPECT_EQ(bomb->getState(), Bomb::kBurning);
            }
        }
        EXPECT_EQ(mostEnemies, c.enemies);
        EXPECT_EQ(mostBombs, c.bombs);
    }
}

TEST(Boss01, AThrownObjectWithEveryPlaceTakenIsNeverAdded)
{
    // A solid slab just over the boss's top, five plains deep in z.
    std::vector<std::string> rows = openRows(40, 30);
    // Rows 17 and 18 are solid across the whole width, and the slab repeats in five plains from z
    // -2 to 2.
    rows[30 - 13] = std::string(40, '#');
    rows[30 - 12] = std::string(40, '#');
    GameRig rig;
    for (int z = -2; z <= 2; ++z)
        rig.addPlain(rows, Vector3(0, 0, static_cast<float>(z)));
    rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(boss01TypeId(), Vector3(20, 10, 0.5f));
    rig.build();
    rig.step();
    struct {
        GameRig& rig;
        boost::shared_ptr<Boss01> boss;
    } f{rig, firstOf<Boss01>(rig.model())};
    // The point just above the boss is solid.
    ASSERT_TRUE(f.rig.model().getGrid()->isSolidAt(Vector3(21, 12.5f, 1.5f)));
    const auto enemy = boost::make_shared<Enemy04>();
    // With no free place the throw fails and the object never joins a field.
    EXPECT_FALSE(f.boss->throwOutObject(enemy, 0.0f, 10.0f));
    f.rig.step();
    EXPECT_EQ(countOf<Enemy04>(f.rig.model()), 0);
    EXPECT_EQ(enemy->getFieldModel(), nullptr);

    // In the open it goes out of the top at once.
    Boss01Field open(1);
    const auto other = boost::make_shared<Enemy04>();
    ASSERT_TRUE(open.boss->throwOutObject(other, 0.0f, 10.0f));
    // In the open, y 12 is the boss's y 10 plus 2.
    EXPECT_NEAR(other->getPosition().y, 12.0f, 1e-5f);
    const Vector3 u = other->getPosition() - open.boss->getPosition() - Vector3(0, 2, 0);
    EXPECT_NEAR(length(u), 1.0f, 1e-5f);
    // The horizontal speed is 11 along the ring offset u; the vertical speed is 10.
    EXPECT_NEAR(other->getVelocity().x, 11.0f * u.x, 1e-4f);
    EXPECT_EQ(other->getVelocity().y, 10.0f);
}

TEST(Boss01, WithoutAPlayerItKeepsItsAnglesAndHeight)
{
    Boss01Field f(2);
    // Clears the player.
    f.rig.model().setPlayer(lumo::FieldObjectPtr());
    const AimAngles aim = f.boss->getAim();
    const Vector3 at = f.boss->getPosition();
    // Each forced state runs 30 steps without changing the angles or the height.
    for (int32_t state : {Boss01::kWait, Boss01::kBreathe, Boss01::kRest}) {
        f.boss->setState(state);
        f.rig.steps(30);
        EXPECT_EQ(f.boss->getAim().yaw, aim.yaw);
        EXPECT_EQ(f.boss->getAim().pitch, aim.pitch);
        EXPECT_EQ(f.boss->getPosition(), at);
    }
}

TEST(Boss01, ItsDefeatKillsEveryOtherEnemyAndItFallsForTwoSeconds)
{
    GameRig rig;
    rig.addPlain(openRows(40, 30), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(boss01TypeId(), Vector3(20, 10, 0.5f));
    rig.addPlaced(TestEnemy::typeId(), Vector3(30, 1, 0.5f));
    rig.addPlaced(TestEnemy::typeId(), Vector3(33, 1, 0.5f));
    rig.setInvincible(true);
    rig.build();
    rig.step();
    const auto boss = firstOf<Boss01>(rig.model());
    const auto others = gametest::objectsOf<TestEnemy>(rig.model());
    ASSERT_EQ(others.size(), 2u);
    // 5000 damage exceeds any level's hit points.
    boss->damage(nullptr, 5000, 0, Vector3());
    EXPECT_EQ(boss->getState(), Boss01::kDefeated);
    // Every other enemy dies in the same call.
    for (const auto& o : others)
        EXPECT_TRUE(o->isDead());
    const float y = boss->getPosition().y;
    rig.step();
    // It starts falling on the next step.
    EXPECT_LT(boss->getVelocity().y, 0.0f);
    int steps = 1;
    // Steps until the boss leaves the model, capped at 200.
    while (rig.model().getObjectCount() > 0 && firstOf<Boss01>(rig.model())) {
        rig.step();
        steps += 1;
        ASSERT_LT(steps, 200);
    }
    // Removed about 2 s after defeat, within 2.5 steps.
    EXPECT_NEAR(steps, 2.0f / kDt, 2.5f);
    EXPECT_LT(boss->getPosition().y, y);
}

} // namespace

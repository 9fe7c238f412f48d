/*
 * Drives the Boss04 enemy through a test rig in a walled room and checks its measured stone line
 * and room, its halved damage, the timing and density of its stone rain, its choice between rain
 * and a bullet once below half, its teleport limits, its stones' damage and its chase. Boss04Field
 * builds the rig, steps it once and looks the boss up; stepsUntil then steps until the boss
 * reaches a given state. Several tests set a state or hit points directly and compare copies of
 * the model's random engine to prove that a path draws nothing.
 */
#include "game/objects/Boss04.h"
#include "game/objects/GameRandom.h"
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
using enemytest::ForceProbe;
using enemytest::firstOf;
using enemytest::kDt;
using gametest::TestEnemy;
using nuvo::math::vecmath::length;

// A closed room: walls at x 0 and 29, floor top at y 1, ceiling at y 14.
std::vector<std::string> roomRows()
{
    // The row index is 14 minus y, as the roof test's rows[14 - 8] relies on: 15 rows, solid first
    // and last, with 13 rows of 28 open cells between two wall cells.
    std::vector<std::string> rows;
    rows.push_back(std::string(30, '#'));
    for (int i = 0; i < 13; ++i)
        rows.push_back("#" + std::string(28, '.') + "#");
    rows.push_back(std::string(30, '#'));
    return rows;
}

struct Boss04Field {
    GameRig rig;
    boost::shared_ptr<Boss04> boss;

    // The defaults put the boss mid-room at (20, 5) and the player at the entrance (5, 1),
    // invincible, with seed 1.
    explicit Boss04Field(const Vector3& at = Vector3(20, 5, 0.5f), const Vector3& player = Vector3(5, 1, 0.5f),
                         uint32_t seed = 1, bool withPlayerAtStart = true, bool invincible = true)
    {
        rig.addPlain(roomRows(), Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(1, 0, 0));
        rig.addPlaced(boss04TypeId(), at);
        rig.setInvincible(invincible);
        rig.setSeed(seed);
        rig.build();
        // Clearing the player after build but before the first step lets the boss prepare with no
        // player, as the stone-line test needs.
        if (!withPlayerAtStart)
            rig.model().setPlayer(lumo::FieldObjectPtr());
        rig.step();
        boss = firstOf<Boss04>(rig.model());
    }

    // Returns the number of steps, counting from 1, after which the boss was in the state, or -1
    // if it never was within the limit; the state before the first step is not checked.
    int stepsUntil(int32_t state, int limit = 60 * 40)
    {
        for (int i = 1; i <= limit; ++i) {
            rig.step();
            if (boss->getState() == state)
                return i;
        }
        return -1;
    }
};

TEST(Boss04, MeasuresItsStoneLineUnderTheCeilingAndItsRoom)
{
    Boss04Field f;
    ASSERT_TRUE(f.boss);
    EXPECT_EQ(f.boss->getMaxHitPoints(), 1500);
    ASSERT_TRUE(f.boss->hasStoneLine());
    // The line runs right to left along y 13.5, half a cell under the ceiling row, from the centre
    // of open column 28 to that of column 1.
    EXPECT_EQ(f.boss->getStoneLineStart(), Vector3(28.5f, 13.5f, 0.5f));
    EXPECT_EQ(f.boss->getStoneLineEnd(), Vector3(1.5f, 13.5f, 0.5f));
    ASSERT_TRUE(f.boss->hasRoom());
    // The origin is the centre of the bottom-right open cell; spanning -27 in x and 12 in y, the
    // room reaches (1.5, 13.5).
    EXPECT_EQ(f.boss->getRoomOrigin(), Vector3(28.5f, 1.5f, 0.5f));
    EXPECT_EQ(f.boss->getRoomWidth(), Vector3(-27, 0, 0));
    EXPECT_EQ(f.boss->getRoomHeight(), Vector3(0, 12, 0));
    // Facing the plain's axis.
    EXPECT_EQ(f.boss->getFacing(), Vector3(0, 0, 1));
}

TEST(Boss04, EveryHitCostsHalfRoundedDown)
{
    Boss04Field f;
    // 3 halved and rounded down costs 1 (1500 to 1499); 100 then costs 50 (1499 to 1449).
    f.boss->damage(nullptr, 3, 0, Vector3());
    EXPECT_EQ(f.boss->getHitPoints(), 1499);
    f.rig.steps(20);
    f.boss->damage(nullptr, 100, 0, Vector3());
    EXPECT_EQ(f.boss->getHitPoints(), 1449);
    EXPECT_EQ(f.boss->getHitCount(), 2);
}

TEST(Boss04, AboveHalfItRainsStonesAlongTheLineEveryQuarterSecond)
{
    // A roof over the boss keeps its own stones off it.
    std::vector<std::string> rows = roomRows();
    // Row 6 is y 8: cells 16 to 24 turn solid, a roof over the boss at x 20 and under the stone
    // line.
    rows[14 - 8].replace(16, 9, std::string(9, '#'));
    struct {
        GameRig rig;
        boost::shared_ptr<Boss04> boss;
        int stepsUntil(int32_t state)
        {
            for (int i = 1; i <= 600; ++i) {
                rig.step();
                if (boss->getState() == state)
                    return i;
            }
            return -1;
        }
    } f;
    f.rig.addPlain(rows, Vector3(0, 0, 0));
    f.rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    f.rig.addPlaced(boss04TypeId(), Vector3(20, 5, 0.5f));
    f.rig.setInvincible(true);
    f.rig.build();
    f.rig.step();
    f.boss = firstOf<Boss04>(f.rig.model());
    EXPECT_EQ(f.boss->getState(), Boss04::kBeforeStones);
    // The rain starts about two seconds in, give or take 1.5 steps.
    EXPECT_NEAR(f.stepsUntil(Boss04::kStoneRain), 2.0f / kDt, 1.5f);
    std::set<boost::shared_ptr<Boss04Stone>> seen;
    int steps = 0;
    while (f.boss->getState() == Boss04::kStoneRain && steps < 60 * 30) {
        f.rig.step();
        steps += 1;
        for (const auto& s : gametest::objectsOf<Boss04Stone>(f.rig.model())) {
            // insert(...).second is true only the first time a stone is seen, so each stone's
            // first recorded position is checked once: on the line's y and between its ends.
            if (seen.insert(s).second) {
                EXPECT_NEAR(s->getPreviousPosition().y, 13.5f, 1e-4f);
                EXPECT_GE(s->getPreviousPosition().x, 1.5f);
                EXPECT_LE(s->getPreviousPosition().x, 28.5f);
            }
        }
    }
    // 21 s at full hit points, a stone every 0.25 s.
    EXPECT_NEAR(steps, 21.0f / kDt, 2.5f);
    // Some land on a stone still sinking from before and are not made.
    EXPECT_LE(seen.size(), 85u);
    EXPECT_GE(seen.size(), 70u);
    // Once the rain's time runs out the boss is in kPause.
    EXPECT_EQ(f.boss->getState(), Boss04::kPause);
}

TEST(Boss04, TheRainLasts21SecondsAtFullHitPoints15NearZeroAndEndsAfterTwoHits)
{
    Boss04Field f;
    EXPECT_EQ(f.boss->getStoneRainSeconds(), 21.0f);
    // Taking 1499 leaves 1 hit point, where the rain time has dropped to 15 s.
    f.boss->applyDamage(1499);
    EXPECT_NEAR(f.boss->getStoneRainSeconds(), 15.0f, 0.01f);

    Boss04Field g;
    // The second field reaches the rain; one hit leaves it raining 30 steps later, and the second
    // hit ends it within one step.
    g.stepsUntil(Boss04::kStoneRain);
    g.rig.steps(60);
    g.boss->damage(nullptr, 10, 0, Vector3());
    g.rig.steps(30);
    EXPECT_EQ(g.boss->getState(), Boss04::kStoneRain);
    g.boss->damage(nullptr, 10, 0, Vector3());
    g.rig.step();
    EXPECT_EQ(g.boss->getState(), Boss04::kPause);
}

TEST(Boss04, BelowHalfItThrowsTheBulletButAfterAHitADrawOf80OrMoreRains)
{
    // Without a hit: the bullet, and no draw.
    {
        Boss04Field f;
        // 800 leaves 700 of 1500, below half; with no hit recorded, kDecide picks the bullet
        // without touching the random engine.
        f.boss->applyDamage(800);
        f.boss->setState(Boss04::kDecide);
        const RandomEngine before = f.rig.model().getRandomEngine();
        f.rig.step();
        EXPECT_EQ(f.boss->getState(), Boss04::kBeforeBullet);
        EXPECT_TRUE(f.rig.model().getRandomEngine() == before);
    }
    int rains = 0;
    int bullets = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Boss04Field f(Vector3(20, 5, 0.5f), Vector3(5, 1, 0.5f), seed);
        f.boss->applyDamage(800);
        // Damage 2 costs 1 point but records a hit, which is what makes kDecide draw.
        f.boss->damage(nullptr, 2, 0, Vector3());
        f.boss->setState(Boss04::kDecide);
        // A copy of the engine predicts the boss's draw, since the same call on the same state
        // gives the same value.
        RandomEngine copy = f.rig.model().getRandomEngine();
        const int32_t draw = randomInt(copy, 0, 100);
        f.rig.step();
        EXPECT_EQ(f.boss->getState(), draw >= 80 ? Boss04::kBeforeStones : Boss04::kBeforeBullet) << seed;
        // The decision uses up the recorded hit.
        EXPECT_EQ(f.boss->getHitCount(), 0);
        (draw >= 80 ? rains : bullets) += 1;
    }
    // Over seeds 1 to 40 both outcomes must occur, with the bullet, chosen for draws below 80, the
    // more common.
    EXPECT_GT(rains, 0);
    EXPECT_GT(bullets, rains);
}

TEST(Boss04, TheBulletHomesInOnThePlayerAtSeven)
{
    Boss04Field f(Vector3(20, 5, 0.5f), Vector3(5, 1, 0.5f));
    f.boss->applyDamage(800);
    f.boss->setState(Boss04::kBeforeBullet);
    // Move value 0 is posted in the step that reaches kAfterBullet; the bullet object is found one
    // step later.
    f.stepsUntil(Boss04::kAfterBullet);
    EXPECT_EQ(moveValues(f.rig, boss04TypeId()), std::vector<uint32_t>{0});
    f.rig.step();
    const auto bullet = firstOf<Boss04Bullet>(f.rig.model());
    ASSERT_TRUE(bullet);
    EXPECT_TRUE(bullet->hasOwner());
    EXPECT_EQ(bullet->getRadius(), 0.5f);
    f.rig.steps(90);
    // Toward the player, across the plain's axis, at about 7.
    const Vector3 v = bullet->getVelocity();
    // Only x and y of the velocity count; a positive dot product with the offset to the player
    // means it flies toward the player.
    EXPECT_NEAR(length(Vector3(v.x, v.y, 0)), 7.0f, 0.3f);
    const Vector3 d = f.rig.player().getPosition() - bullet->getPosition();
    EXPECT_GT(v.x * d.x + v.y * d.y, 0.0f);
}

TEST(Boss04, ATeleportWithNoPlaceInTenAttemptsStays)
{
    Boss04Field f;
    f.boss->setTeleportsLeft(3);
    // Every place of the room lies farther than 8 from a player out of it.
    f.rig.player().setPosition(Vector3(5, -60, 0.5f));
    const Vector3 at = f.boss->getPosition();
    EXPECT_FALSE(f.boss->teleport());
    EXPECT_EQ(f.boss->getPosition(), at);

    // The last of a series may land higher and farther.
    Boss04Field g;
    for (int32_t left : {3, 1}) {
        g.boss->setTeleportsLeft(left);
        int moved = 0;
        for (int i = 0; i < 20; ++i) {
            if (!g.boss->teleport())
                continue;
            moved += 1;
            // n is the number of teleports already made in a series of three: 0 with 3 left, 2
            // with 1 left.
            const int n = 3 - left;
            const Vector3 p = g.boss->getPosition();
            // The allowed distance from the player grows by 8 per teleport made: 8 at n 0, 24 at n
            // 2.
            EXPECT_LE(length(p - g.rig.player().getPosition()), 8.0f * n + 8.0f + 1e-4f);
            // The lowest height rises by 0.18 of the room's 12 per teleport, capped at 0.7: at n 2
            // that is 1.5 + 12 * 0.36 = 5.82, while the top stays 1.5 + 12 * 0.7 = 9.9.
            EXPECT_GE(p.y, 1.5f + 12.0f * std::min(0.7f, 0.18f * n) - 1e-4f);
            EXPECT_LE(p.y, 1.5f + 12.0f * 0.7f + 1e-4f);
        }
        EXPECT_GT(moved, 0);
    }
}

TEST(Boss04, OutsideEveryPlainItHasNoRoomAndDrawsNothingToTeleport)
{
    // x 60 lies beyond the 30-cell plain, so no room is found and teleport fails before any draw.
    Boss04Field f(Vector3(60, 5, 0.5f));
    EXPECT_FALSE(f.boss->hasRoom());
    const RandomEngine before = f.rig.model().getRandomEngine();
    EXPECT_FALSE(f.boss->teleport());
    EXPECT_TRUE(f.rig.model().getRandomEngine() == before);
}

TEST(Boss04, StonesThatWouldStartInsideSomethingAreNotMade)
{
    Boss04Field f;
    // The box spans x -15 to 15 and y -0.5 to 0.5 about its position, so at (15, 13.5) it covers x
    // 0 to 30 along the whole stone line.
    const auto lid = boost::make_shared<ForceProbe>(nuvo::math::AxisAlignedBoxMinMax(-15, -0.5f, -1, 15, 0.5f, 2));
    lid->setPosition(Vector3(15, 13.5f, 0));
    f.rig.model().addObject(lid);
    f.rig.step();
    for (int i = 0; i < 5; ++i)
        f.boss->dropStone();
    f.rig.step();
    EXPECT_EQ(countOf<Boss04Stone>(f.rig.model()), 0);
}

TEST(Boss04, DefeatSpendsEveryStoneAndKillsTheOtherEnemies)
{
    GameRig rig;
    rig.addPlain(roomRows(), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(boss04TypeId(), Vector3(20, 5, 0.5f));
    rig.addPlaced(TestEnemy::typeId(), Vector3(25, 1, 0.5f));
    rig.setInvincible(true);
    rig.build();
    rig.step();
    const auto boss = firstOf<Boss04>(rig.model());
    boss->setState(Boss04::kStoneRain);
    rig.steps(30);
    const auto stones = gametest::objectsOf<Boss04Stone>(rig.model());
    ASSERT_FALSE(stones.empty());
    // Killing the boss at once marks the other enemy dead and each stone spent; two steps later
    // the stones are gone.
    boss->kill();
    EXPECT_TRUE(firstOf<TestEnemy>(rig.model())->isDead());
    for (const auto& s : stones)
        EXPECT_TRUE(s->isSpent());
    rig.steps(2);
    EXPECT_EQ(countOf<Boss04Stone>(rig.model()), 0);
}

TEST(Boss04, PreparedBeforeThePlayerIsPlacedItsStonesStillFallAlongTheRealLine)
{
    Boss04Field f(Vector3(20, 5, 0.5f), Vector3(5, 1, 0.5f), 1, false);
    EXPECT_FALSE(f.boss->hasStoneLine());
    EXPECT_TRUE(f.boss->hasRoom());
    // Without a player a stone draws nothing and makes nothing.
    const RandomEngine before = f.rig.model().getRandomEngine();
    f.boss->dropStone();
    // A drop without a player leaves the engine unchanged.
    EXPECT_TRUE(f.rig.model().getRandomEngine() == before);
    // Once the player is set, the rain measures the line within three steps and its stones start
    // near y 13.5.
    f.rig.model().setPlayer(f.rig.playerPtr());
    f.boss->setState(Boss04::kStoneRain);
    f.rig.steps(3);
    EXPECT_TRUE(f.boss->hasStoneLine());
    const auto stones = gametest::objectsOf<Boss04Stone>(f.rig.model());
    ASSERT_FALSE(stones.empty());
    for (const auto& s : stones)
        EXPECT_NEAR(s->getPreviousPosition().y, 13.5f, 0.1f);
}

TEST(Boss04, StonesHurtThePlayerBy50AndEnemiesBy100)
{
    struct {
        GameRig rig;
    } f;
    f.rig.addPlain(roomRows(), Vector3(0, 0, 0));
    f.rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    f.rig.addPlaced(TestEnemy::typeId(), Vector3(20, 1, 0.5f));
    f.rig.build();
    f.rig.steps(30);
    const auto stone = boost::make_shared<Boss04Stone>();
    // The stone starts 2 above the player's centre and falls until it is spent on the player.
    const Vector3 top = f.rig.player().getWorldBounds().getCenter() + Vector3(0, 2, 0);
    stone->setPosition(top);
    f.rig.model().addObject(stone);
    const int32_t hp = f.rig.player().getHitPoints();
    for (int i = 0; i < 240 && !stone->isSpent(); ++i)
        f.rig.step();
    EXPECT_TRUE(stone->isSpent());
    EXPECT_EQ(f.rig.player().getHitPoints(), hp - 50);
    // A spent stone is gone from the model one step later.
    f.rig.step();
    EXPECT_EQ(countOf<Boss04Stone>(f.rig.model()), 0);

    const auto enemy = firstOf<TestEnemy>(f.rig.model());
    const int32_t enemyHp = enemy->getHitPoints();
    const auto other = boost::make_shared<Boss04Stone>();
    other->setPosition(enemy->getWorldBounds().getCenter() + Vector3(0, 2, 0));
    f.rig.model().addObject(other);
    for (int i = 0; i < 240 && !other->isSpent(); ++i)
        f.rig.step();
    EXPECT_EQ(enemy->getHitPoints(), enemyHp - 100);
}

TEST(Boss04, TheChaseBlastsOnceCloseAndEndsInTeleportsAfterTenSeconds)
{
    // The boss starts beside the player, and invincibility is off so blast damage lands.
    Boss04Field f(Vector3(12, 3, 0.5f), Vector3(5, 1, 0.5f), 1, true, false);
    // 1000 leaves 500 of 1500, a third, which is under the 40 % at which a series of two teleports
    // follows the chase.
    f.boss->applyDamage(1000);
    f.boss->setState(Boss04::kChase);
    const int32_t hp = f.rig.player().getHitPoints();
    int blasts = 0;
    int steps = 0;
    while (f.boss->getState() == Boss04::kChase && steps < 700) {
        f.rig.step();
        steps += 1;
        // This counts steps on which a blast is pending, so the bound of 2 allows one or two
        // blasts in the 10 s.
        blasts += f.boss->isBlastPending() ? 1 : 0;
    }
    // One blast every 5 s at the most.
    EXPECT_GE(blasts, 1);
    EXPECT_LE(blasts, 2);
    EXPECT_LE(f.rig.player().getHitPoints(), hp - 80);
    EXPECT_NEAR(steps, 10.0f / kDt, 2.5f);
    EXPECT_EQ(f.boss->getState(), Boss04::kWait);
    // Below 40 % of its hit points a series of two.
    EXPECT_EQ(f.boss->getTeleportsLeft(), 2);
}

} // namespace

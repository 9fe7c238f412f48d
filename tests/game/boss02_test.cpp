/*
 * Checks Boss02 through small GameRig scenes: fullness and body scale, hit counting with its
 * half-second window, eating potato chips, growth under a ceiling, summons of chips and enemies,
 * level-dependent attacks and leaps, and hopping over low objects. Most tests build a Boss02Field,
 * then drive the boss by direct calls such as damage, setFullness, setState and putToSleep. Time
 * advances only through rig.step, one kDt per step, so the counts of steps stand for lengths of
 * time. Results are read back through getters, model counts and posted move values.
 */
#include "game/objects/Boss02.h"
#include "game/objects/Bomb.h"
#include "game/objects/EnemyWalkers.h"
#include "game/objects/ItemBase.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/boss_fields.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <set>

namespace {

using namespace ro2;
using namespace bosstest;
using enemytest::ForceProbe;
using enemytest::firstOf;
using enemytest::kDt;
using enemytest::openRows;
using gametest::TestEnemy;

// A long floor; the boss stands at x 30, the player at x 5.
struct Boss02Field {
    GameRig rig;
    // Filled by firstOf after the first step; it is null if no Boss02 was made, which the first
    // test asserts against.
    boost::shared_ptr<Boss02> boss;

    // The defaults give an 80-wide, 14-high open room with the boss at x 30 and the player at x 5,
    // so the player lies in -x from the boss.
    explicit Boss02Field(int level = 1, std::vector<std::string> rows = openRows(80, 14),
                         const Vector3& at = Vector3(30, 1, 0.5f), const Vector3& player = Vector3(5, 1, 0.5f))
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(1, 0, 0));
        // The level goes in as a float number field named *Level; later tests use it to pick the
        // attacks and the summon table.
        rig.addPlaced(boss02TypeId(), at, MgfObject().number("*Level", static_cast<float>(level)));
        rig.setInvincible(true);
        rig.build();
        // The placed objects are in the model only after this step, so firstOf must come after it.
        rig.step();
        boss = firstOf<Boss02>(rig.model());
    }
};

// Before any step other than the one in the constructor, the boss is full, at scale 1, and heads
// in -x toward the player at x 5.
TEST(Boss02, StartsFullAtFullSizeWalkingTowardThePlayer)
{
    Boss02Field f;
    ASSERT_TRUE(f.boss);
    EXPECT_EQ(f.boss->getFullness(), 1.0f);
    EXPECT_EQ(f.boss->getBodyScale(), 1.0f);
    // At scale 1 the body is 4 wide and 7 tall from its feet; the ceiling test relies on that
    // height of 7.
    EXPECT_EQ(f.boss->getLocalBounds(), nuvo::math::AxisAlignedBoxMinMax(-2, 0, -2, 2, 7, 2));
    EXPECT_EQ(f.boss->getWalkDirection(), Vector3(-1, 0, 0));
    EXPECT_NEAR(f.boss->getFacing().x, -1.0f, 1e-3f);
    // After 120 steps it is still walking and has moved left from x 30.
    f.rig.steps(120);
    EXPECT_EQ(f.boss->getState(), Boss02::kWalk);
    EXPECT_LT(f.boss->getPosition().x, 29.0f);
}

// Builds its own rig so a TestEnemy can stand at x 60 as the other enemy.
TEST(Boss02, NoHitDefeatsItButFallingOutDoesAndKillsTheOthers)
{
    GameRig rig;
    rig.addPlain(openRows(80, 14), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(boss02TypeId(), Vector3(30, 1, 0.5f));
    rig.addPlaced(TestEnemy::typeId(), Vector3(60, 1, 0.5f));
    rig.setInvincible(true);
    rig.build();
    rig.step();
    const auto boss = firstOf<Boss02>(rig.model());
    const auto other = firstOf<TestEnemy>(rig.model());
    // Spacing the hits 40 steps apart puts each past the half-second window, so all eight count;
    // at 1/6 each, six hits already empty the boss and the last two land on an empty body.
    for (int i = 0; i < 8; ++i) {
        boss->damage(nullptr, 100000, 0, Vector3());
        rig.steps(40);
    }
    // Hit points stay at 1000 however large the damage, and no enemy-damaged event is recorded.
    EXPECT_EQ(boss->getHitPoints(), 1000);
    EXPECT_EQ(boss->getFullness(), 0.0f);
    EXPECT_TRUE(boss->isAlive());
    EXPECT_EQ(countHistory(rig, kEventEnemyDamaged), 0);

    // At y -30 the boss is below the floor at y 0; one step is enough for it and the TestEnemy to
    // die.
    boss->setPosition(Vector3(30, -30, 0.5f));
    rig.step();
    EXPECT_TRUE(boss->isDead());
    EXPECT_TRUE(other->isDead());
}

TEST(Boss02, AHitShrinksItWakesItAndCounts)
{
    Boss02Field f;
    f.boss->putToSleep(10.0f);
    ASSERT_TRUE(f.boss->isSleeping());
    // A hit while asleep wakes it, and the first hit counts: fullness goes from 1 to 1 - 1/6 =
    // 5/6.
    f.boss->damage(nullptr, 10, 0, Vector3());
    EXPECT_FALSE(f.boss->isSleeping());
    EXPECT_EQ(f.boss->getHitCount(), 1);
    EXPECT_NEAR(f.boss->getFullness(), 5.0f / 6.0f, 1e-6f);
    EXPECT_TRUE(f.boss->isDamagedWithin(0.01f));
    // Within 0.5 s nothing counts.
    f.rig.steps(20);
    // This hit lands inside the window and is not counted.
    f.boss->damage(nullptr, 10, 0, Vector3());
    EXPECT_EQ(f.boss->getHitCount(), 1);
    // With the 12 extra steps, 32 steps in all have passed, enough to clear the window, so this
    // hit makes the count 2 and leaves fullness at 4/6.
    f.rig.steps(12);
    f.boss->damage(nullptr, 10, 0, Vector3());
    EXPECT_EQ(f.boss->getHitCount(), 2);
    // The body follows the fullness at 2 a second.
    const float scale = f.boss->getBodyScale();
    // The scale is still above its target, so one step lowers it by exactly 2 * kDt rather than
    // jumping to the target.
    f.rig.step();
    EXPECT_NEAR(f.boss->getBodyScale(), scale - 2.0f * kDt, 1e-5f);
}

TEST(Boss02, AHitWhenEmptyWakesAndCountsButPostsAndStampsNothing)
{
    Boss02Field f;
    // The boss starts this test already empty.
    f.boss->setFullness(0.0f);
    f.rig.steps(40);
    f.boss->putToSleep(10.0f);
    ASSERT_TRUE(f.boss->isSleeping());
    f.rig.step();
    f.boss->damage(nullptr, 10, 0, Vector3());
    EXPECT_FALSE(f.boss->isSleeping());
    EXPECT_EQ(f.boss->getHitCount(), 1);
    // An empty hit leaves no damage time, so isDamagedWithin is false even over 100 s.
    EXPECT_FALSE(f.boss->isDamagedWithin(100.0f));
    f.rig.step();
    // moveValues gives the values posted for the Boss02 type id; an empty list means this hit
    // posted no move.
    EXPECT_TRUE(moveValues(f.rig, boss02TypeId()).empty());
    // No immunity either: the next hit counts at once.
    f.boss->damage(nullptr, 10, 0, Vector3());
    EXPECT_EQ(f.boss->getHitCount(), 2);
}

TEST(Boss02, HitsFromAnotherBoss02AreIgnoredAndABombThrowsItAway)
{
    Boss02Field f;
    // A bare Boss02 serves only as the source of the hit; a hit from it changes neither the count
    // nor the fullness, even at 500.
    Boss02 other;
    f.boss->damage(&other, 500, 0, Vector3());
    EXPECT_EQ(f.boss->getHitCount(), 0);
    EXPECT_EQ(f.boss->getFullness(), 1.0f);

    Bomb bomb;
    // Subtracting the bomb's own local center y puts its center level with the boss center and 3
    // to its left, so the line from bomb to boss runs along +x.
    bomb.setPosition(f.boss->getWorldBounds().getCenter() + Vector3(-3, -bomb.getLocalBounds().getCenter().y, 0));
    const Vector3 before = f.boss->getForce();
    f.boss->damage(&bomb, 400, 0, Vector3());
    const Vector3 push = f.boss->getForce() - before;
    // The push is read as the change in getForce; it points along +x, away from the bomb, with no
    // vertical part, and the bomb hit still counts.
    EXPECT_NEAR(push.x, 800.0f * 100.0f, 1.0f);
    EXPECT_NEAR(push.y, 0.0f, 1.0f);
    EXPECT_EQ(f.boss->getHitCount(), 1);
}

TEST(Boss02, EatingIsRefusedWhenFullAsleepOrForChipsInUseOrHeld)
{
    struct Case {
        const char* name;
        float fullness;
        bool asleep;
        int chipsState; // 0 lying, 1 in use, 2 held
        bool eats;
    };
    const Case cases[] = {
        {"hungry", 0.5f, false, 0, true},   {"full", 1.0f, false, 0, false}, {"asleep", 0.5f, true, 0, false},
        {"in use", 0.5f, false, 1, false}, {"held", 0.5f, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boss02Field f;
        // Each case makes its own field and chips; contact is fed in through onTokenContact rather
        // than by walking, so the x 40 spot matters only for being in the room.
        const auto chips = boost::make_shared<ItemPotatoChips>();
        chips->setPosition(Vector3(40, 1, 0.5f));
        f.rig.model().addObject(chips);
        // The chips must join the model before use, beginHold or contact.
        f.rig.step();
        f.boss->setFullness(c.fullness);
        if (c.asleep)
            f.boss->putToSleep(10.0f);
        if (c.chipsState == 1) {
            ASSERT_TRUE(chips->use(&f.rig.player()));
        }
        if (c.chipsState == 2) {
            ASSERT_TRUE(chips->beginHold(&f.rig.player()));
        }
        f.boss->onTokenContact(chips, Vector3(1, 0, 0));
        if (c.eats) {
            // Eating adds 1/3: 0.5 becomes about 0.833, and the chips are gone from the model
            // after the next step.
            EXPECT_NEAR(f.boss->getFullness(), 0.5f + 1.0f / 3.0f, 1e-6f);
            f.rig.step();
            EXPECT_EQ(countOf<ItemPotatoChips>(f.rig.model()), 0);
        } else {
            // A refusal leaves fullness as set and the chips still in the model.
            EXPECT_EQ(f.boss->getFullness(), c.fullness);
            f.rig.step();
            EXPECT_EQ(countOf<ItemPotatoChips>(f.rig.model()), 1);
        }
    }
    // Eating posts 20 with the chips.
    Boss02Field f;
    // From 0.9 the bite would reach 1.233; fullness clamps at 1, yet eating is still allowed
    // because the boss is not yet full.
    f.boss->setFullness(0.9f);
    const auto chips = boost::make_shared<ItemPotatoChips>();
    chips->setPosition(Vector3(40, 1, 0.5f));
    f.rig.model().addObject(chips);
    f.rig.step();
    f.boss->onTokenContact(chips, Vector3(1, 0, 0));
    EXPECT_EQ(f.boss->getFullness(), 1.0f);
    EXPECT_EQ(gametest::countModelEvents(f.rig.model(), kEventSpecialMove), 1);
}

TEST(Boss02, GrowthStopsWhileBlockedPushingWhatIsInTheWayAndShrinkingNever)
{
    // A ceiling 3 above the floor: the small body cannot grow past it.
    std::vector<std::string> rows = openRows(80, 14);
    // Row 10 of 14 becomes a solid ceiling across the room.
    rows[14 - 4] = std::string(80, '#');
    Boss02Field f(1, rows);
    f.boss->setBodyScale(0.25f);
    f.boss->setFullness(1.0f);
    f.rig.steps(60);
    // At 7 units tall per unit of scale, 3 units of room cap the scale at 3/7 (about 0.43), though
    // it still grew from 0.25.
    EXPECT_LE(f.boss->getLocalBounds().max.y, 3.0f + 1e-4f);
    EXPECT_GT(f.boss->getBodyScale(), 0.25f);
    EXPECT_LT(f.boss->getBodyScale(), 3.0f / 7.0f + 1e-4f);
    // Shrinking goes on under the same ceiling.
    f.boss->setFullness(0.0f);
    const float scale = f.boss->getBodyScale();
    f.rig.step();
    // Shrinking is not blocked by the ceiling: the scale drops by 2 * kDt per step but no lower
    // than 0.25.
    EXPECT_NEAR(f.boss->getBodyScale(), std::max(0.25f, scale - 2.0f * kDt), 1e-5f);

    // An object in the way is pushed out along the line from the boss.
    Boss02Field open;
    open.boss->setBodyScale(0.25f);
    const Vector3 p = open.boss->getPosition();
    const auto probe = boost::make_shared<ForceProbe>(enemytest::probeBox(0.3f), 2.0f);
    // The probe sits 0.7 to the right of the boss and 0.5 up, inside the box the growing body will
    // fill.
    probe->setPosition(p + Vector3(0.7f, 0.5f, 0));
    open.rig.model().addObject(probe);
    open.rig.step();
    // Two steps are needed before any force shows up in probe->received.
    open.rig.step();
    ASSERT_FALSE(probe->received.empty());
    const float scale2 = open.boss->getBodyScale();
    const Vector3 f0 = probe->received.back();
    EXPECT_NEAR(length(f0), 250.0f * 2.0f, 1e-2f);
    // The force points in +x, away from the boss, since the probe is on its right.
    EXPECT_GT(f0.x, 0.0f);
    open.rig.step();
    // While the probe is in the way, the scale holds for the next step.
    EXPECT_EQ(open.boss->getBodyScale(), scale2);
}

TEST(Boss02, SummonsAddChipsUpToTwelveAtMostFiveAndTheLevelsTableOfEnemies)
{
    struct Case {
        int level;
        int chipsPresent;
        int enemiesPresent;
        int maxChips;
        int maxEnemies;
    };
    // Level 2 with 3 enemies allows 5 chips and 17 enemies (20 minus 3); 10 chips present leave
    // room for 2 under the 12 cap; 12 chips and 25 enemies allow none; level 1 adds chips only.
    const Case cases[] = {
        {2, 0, 3, 5, 17}, {2, 10, 0, 2, 20}, {2, 12, 25, 0, 0}, {1, 0, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " chips " << c.chipsPresent);
        // A 120-wide room with the boss at x 10 leaves open floor away from it for drops.
        Boss02Field f(c.level, openRows(120, 14), Vector3(10, 1, 0.5f));
        for (int i = 0; i < c.chipsPresent; ++i) {
            const auto chips = boost::make_shared<ItemPotatoChips>();
            chips->setPosition(Vector3(40.0f + static_cast<float>(i) * 2.0f, 1, 0.5f));
            f.rig.model().addObject(chips);
        }
        for (int i = 0; i < c.enemiesPresent; ++i) {
            const auto e = boost::make_shared<Enemy01>();
            // The enemies already present stand at y 5, below the 6 cutoff, so the drop check
            // below only looks at new ones.
            e->setPosition(Vector3(40.0f + static_cast<float>(i) * 2.0f, 5, 0.5f));
            f.rig.model().addObject(e);
        }
        f.rig.step();
        // Entering kSummon raises the summon count at once but posts no move value; the spawning
        // shows after the next step.
        f.boss->setState(Boss02::kSummon);
        EXPECT_EQ(f.boss->getSummonCount(), 1);
        EXPECT_EQ(moveValues(f.rig, boss02TypeId()), std::vector<uint32_t>());
        f.rig.step();
        const int chips = countOf<ItemPotatoChips>(f.rig.model()) - c.chipsPresent;
        const int enemies = countOf<Enemy01>(f.rig.model()) - c.enemiesPresent;
        EXPECT_LE(chips, c.maxChips);
        EXPECT_LE(enemies, c.maxEnemies);
        // At least one chip must appear when any is allowed, and at least half the enemy maximum
        // (for 17 that is 8 by integer division).
        EXPECT_GE(chips, c.maxChips > 0 ? 1 : 0);
        EXPECT_GE(enemies, c.maxEnemies > 0 ? c.maxEnemies / 2 : 0);
        // The chip total never passes 12 unless more than 12 were there already.
        EXPECT_LE(countOf<ItemPotatoChips>(f.rig.model()), std::max(12, c.chipsPresent));
        // Dropped from above, over a floor, away from the boss.
        for (const auto& e : gametest::objectsOf<Enemy01>(f.rig.model()))
            if (e->getPosition().y > 6.0f) {
                // Enemies still high up, above y 6, must be more than 4 from the boss along x.
                EXPECT_GT(std::fabs(e->getPosition().x - f.boss->getPosition().x), 4.0f);
            }
    }
    // The second summon of level 2 tops the enemies up to 2 only.
    Boss02Field f(2, openRows(120, 14), Vector3(10, 1, 0.5f));
    f.boss->setState(Boss02::kSummon);
    f.rig.step();
    const int first = countOf<Enemy01>(f.rig.model());
    f.boss->setState(Boss02::kSummon);
    f.rig.step();
    // The first summon already made at least 10 of the 20, more than the 2 that the second may
    // reach, so it adds none.
    EXPECT_EQ(countOf<Enemy01>(f.rig.model()), first);
    EXPECT_EQ(f.boss->getSummonCount(), 2);
}

TEST(Boss02, AGridWithoutAFloorUnderAnyPlaceGivesNoDropPoint)
{
    Boss02Field f(2, openRows(10, 14), Vector3(5, 1, 0.5f), Vector3(1, 1, 0.5f));
    // Every place of this narrow room lies within 4 of the boss.
    EXPECT_FALSE(f.boss->findDropPoint().has_value());
}

TEST(Boss02, OnlyLevel2ChargesOrLunges)
{
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        // The player stands at x 20, 10 to the left of the boss, for all three levels.
        Boss02Field f(level, openRows(80, 14), Vector3(30, 1, 0.5f), Vector3(20, 1, 0.5f));
        std::set<int32_t> states;
        for (int i = 0; i < 600; ++i) {
            f.rig.step();
            states.insert(f.boss->getState());
        }
        // A single step spent in kCharge or kLunge during the 600 steps counts as an attack.
        const bool attacked = states.count(Boss02::kCharge) + states.count(Boss02::kLunge) > 0;
        EXPECT_EQ(attacked, level == 2);
    }
}

TEST(Boss02, TheEasyLevelsLeapAfterThreeHitsOnceTenSecondsPassedSinceTheLastSummon)
{
    Boss02Field f(1);
    // After these ten seconds it is still walking, with no hit landed yet.
    f.rig.steps(60 * 10);
    EXPECT_EQ(f.boss->getState(), Boss02::kWalk);
    for (int i = 0; i < 3; ++i) {
        f.boss->damage(nullptr, 10, 0, Vector3());
        // Again 40 steps between hits, so all three count.
        f.rig.steps(40);
    }
    int steps = 0;
    // The wait is capped at 120 steps so a missing leap fails the check below instead of looping.
    while (f.boss->getState() != Boss02::kLeap && steps < 120) {
        f.rig.step();
        steps += 1;
    }
    EXPECT_EQ(f.boss->getState(), Boss02::kLeap);
    // It cannot be put to sleep while it leaps.
    f.boss->putToSleep(5.0f);
    EXPECT_FALSE(f.boss->isSleeping());
    // This loop has no cap and relies on the leap ending.
    while (f.boss->getState() == Boss02::kLeap)
        f.rig.step();
    EXPECT_EQ(f.boss->getState(), Boss02::kSummon);
    // The leap ends in kSummon, resets the hit count to 0, and posts the move value 1.
    EXPECT_EQ(f.boss->getHitCount(), 0);
    EXPECT_EQ(moveValues(f.rig, boss02TypeId()), std::vector<uint32_t>{1});
}

// The boss walks into a half-unit object on the floor: only the small body
// of the easy levels hops over it.
TEST(Boss02, TheEasyLevelsHopOverALowObjectOnlyWhenAQuarterFullOrLess)
{
    struct Case {
        float fullness;
        bool hops;
    };
    for (const Case c : {Case{0.2f, true}, Case{0.25f, true}, Case{0.4f, false}}) {
        SCOPED_TRACE(c.fullness);
        Boss02Field f(1);
        f.boss->setFullness(c.fullness);
        // The scale is set to match the fullness, 0.25 + 0.75 * f (0.4, 0.4375, 0.55), so it
        // neither grows nor shrinks during the run.
        f.boss->setBodyScale(0.25f + 0.75f * c.fullness);
        const auto low =
            boost::make_shared<ForceProbe>(nuvo::math::AxisAlignedBoxMinMax(-0.25f, 0, -0.25f, 0.25f, 0.5f, 0.25f));
        // A 0.5-tall box stands 2.5 ahead of the boss in its -x walk.
        low->setPosition(Vector3(27.5f, 1, 0.5f));
        f.rig.model().addObject(low);
        float highest = 0.0f;
        for (int i = 0; i < 180; ++i) {
            f.rig.step();
            highest = std::max(highest, f.boss->getPosition().y);
        }
        // A hop means its feet rose above 1.5, half a unit over the starting y of 1.
        EXPECT_EQ(highest > 1.5f, c.hops);
    }
}

} // namespace

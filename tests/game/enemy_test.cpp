/*
 * Exercises the shared enemy behaviour inside a GameRig field rather than in isolation. Each test
 * lays out a flat floor, a player entrance and placed TestEnemy objects, builds and steps the rig,
 * then calls enemy methods directly. It checks hit points, forces, sleep timers and the events the
 * field model posts. Table-driven tests build a fresh EnemyField per row, so no row sees another
 * row's damage, sleep or events. Time only advances in whole kDt steps, so every timing check
 * names the step whose running sum first crosses its threshold.
 */
#include "game/objects/Enemy.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"
#include "tests/game/game_test_objects.h"
#include "tests/support/game_rig.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ro2;
using gametest::TestEnemy;
using gametest::countModelEvents;
using gametest::objectsOf;
using nuvo::math::vecmath::Vector3;
using testsupport::GameRig;
using testsupport::MgfObject;

// One field step in seconds. The step counts below, such as 18 steps for 0.3 s and 60 or 61 for 1
// s, assume this length. They allow one extra step where summed floats land just short of a
// threshold.
constexpr float kDt = lumo::kFieldStepSeconds;

// The floor's top is y 1 across the plain.
void addFlatField(GameRig& rig, int width = 40)
{
    // Five open rows and one solid row, each width cells wide; the solid row is the floor that
    // enemies and the player stand on.
    std::vector<std::string> rows(5, std::string(static_cast<size_t>(width), '.'));
    rows.push_back(std::string(static_cast<size_t>(width), '#'));
    rig.addPlain(rows, Vector3(0, 0, 0));
}

// A field with one test enemy placed at the point and the player at (4, 1).
struct EnemyField {
    GameRig rig;
    boost::shared_ptr<TestEnemy> enemy;

    // The plain, the entrance and the placed enemy must all be added before build. The single step
    // then runs the first update, and the falling-out test reads that update's events from
    // rig.history().front(). enemy stays null unless exactly one TestEnemy is present, which is
    // why tests assert it before use.
    explicit EnemyField(const Vector3& at, const MgfObject& properties = {}, bool invincible = false)
    {
        addFlatField(rig);
        rig.addEntrance(0, Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
        rig.addPlaced(TestEnemy::typeId(), at, properties);
        rig.setInvincible(invincible);
        rig.build();
        rig.step();
        const auto enemies = objectsOf<TestEnemy>(rig.model());
        if (enemies.size() == 1)
            enemy = enemies[0];
    }
    lumo::FieldModel& model() { return rig.model(); }
};

TEST(EnemyBase, PlacedPropertiesAndDefaults)
{
    // Direction (0, 0, -3) comes back as the unit vector (0, 0, -1), and HitPoints 7 sets both
    // current and maximum hit points. Contact damage 10 is the default, since no property sets it.
    EnemyField f(Vector3(10, 1, 0.5f), MgfObject().point("Direction", 0, 0, -3).number("HitPoints", 7));
    ASSERT_TRUE(f.enemy);
    EXPECT_EQ(f.enemy->getFacing(), Vector3(0, 0, -1));
    EXPECT_EQ(f.enemy->getHitPoints(), 7);
    EXPECT_EQ(f.enemy->getMaxHitPoints(), 7);
    EXPECT_EQ(f.enemy->getContactDamage(), 10);
    EXPECT_FALSE(f.enemy->isSleeping());
    EXPECT_TRUE(f.enemy->isActive());
    // An enemy that was never killed reports a time since death below -1e30, far below any real
    // elapsed time.
    EXPECT_LT(f.enemy->getTimeSinceDeath(), -1e30f);

    // A zero direction is kept as zero rather than normalised.
    EnemyField still(Vector3(10, 1, 0.5f), MgfObject().point("Direction", 0, 0, 0));
    EXPECT_EQ(still.enemy->getFacing(), Vector3(0, 0, 0));
}

TEST(EnemyBase, HitPointsHealingAndTheSwitch)
{
    // Trace: 10 minus 4 is 6, and heal 100 clamps back to 10. Minus 4 is 6 again, and lowering the
    // max to 3 pulls hit points down to 3. A max of -5 is raised to 1 and drags hit points to 1.
    EnemyField f(Vector3(10, 1, 0.5f), MgfObject().number("HitPoints", 10));
    TestEnemy& e = *f.enemy;
    e.applyDamage(4);
    e.heal(100);
    EXPECT_EQ(e.getHitPoints(), 10);
    e.applyDamage(4);
    e.setMaxHitPoints(3);
    EXPECT_EQ(e.getHitPoints(), 3);
    e.setMaxHitPoints(-5);
    EXPECT_EQ(e.getMaxHitPoints(), 1);
    EXPECT_EQ(e.getHitPoints(), 1);
    // isOn is false while alive and true once killed; a dead enemy can also be held.
    EXPECT_FALSE(e.isOn());
    e.kill();
    EXPECT_TRUE(e.isOn());
    EXPECT_TRUE(e.canBeHeld());
    // heal(5) on the dead enemy must not lift hit points past the max of 1.
    e.heal(5);
    EXPECT_EQ(e.getHitPoints(), 1);
}

// One row per case: what is done to a fresh enemy of 3 hit points, and what
// must follow.
TEST(EnemyBase, DamageRules)
{
    // name feeds SCOPED_TRACE; run receives a fresh field whose enemy has 3 hit points and has
    // already run 30 steps.
    struct Case {
        const char* name;
        std::function<void(EnemyField&)> run;
    };
    const Case cases[] = {
        {"a hit of 5 on 3 takes 3, posts 16 with 3 and stamps the death",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // The lethal hit clamps hit points to 0 and posts only the defeat event. Its value is
             // the 3 points actually lost, not the 5 asked for. The death time is stamped at 0,
             // and the hit also counts as recent damage.
             e.damage(nullptr, 5, 0, Vector3());
             EXPECT_EQ(e.getHitPoints(), 0);
             EXPECT_TRUE(e.isDead());
             // The event list holds only what was posted since the last step, and a count of 1
             // shows no separate damaged event accompanies a defeat.
             ASSERT_EQ(f.model().getEventCount(), 1);
             EXPECT_EQ(f.model().getEvent(0).kind, kEventEnemyDefeated);
             EXPECT_EQ(f.model().getEvent(0).value, 3u);
             EXPECT_EQ(f.model().getEvent(0).subject, f.enemy);
             EXPECT_EQ(e.getTimeSinceDeath(), 0.0f);
             EXPECT_TRUE(e.isDamagedWithin(0.5f));
         }},
        {"a hit 0.2 s after the first neither pushes nor hurts; one 0.3 s after counts",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // The push vector is added to the force, here 100 along x, and one damaged event is
             // posted.
             e.damage(nullptr, 1, 0, Vector3(100, 0, 0));
             EXPECT_EQ(e.getForce().x, 100.0f);
             EXPECT_EQ(countModelEvents(f.model(), kEventEnemyDamaged), 1);
             // About 0.2 s later the second hit is dropped entirely: no force and no hit point
             // lost. The steps also cleared the earlier event, so the count is 0.
             f.rig.steps(12);
             e.damage(nullptr, 1, 0, Vector3(100, 0, 0));
             EXPECT_EQ(e.getForce().x, 0.0f);
             EXPECT_EQ(e.getHitPoints(), 2);
             EXPECT_EQ(f.model().getEventCount(), 0);
             // The summed step times pass 0.3 in the seventh step.
             f.rig.steps(6);
             // If the float sum still falls just short of 0.3, a hit now must still be ignored,
             // and one more step is taken before the real check.
             if (e.getTimeSinceDamage() < 0.3f) {
                 e.damage(nullptr, 1, 0, Vector3(100, 0, 0));
                 EXPECT_EQ(e.getHitPoints(), 2);
                 f.rig.step();
             }
             EXPECT_GE(e.getTimeSinceDamage(), 0.3f);
             // Past the window the hit counts again: the full push of 100, and hit points go from
             // 2 to 1.
             e.damage(nullptr, 1, 0, Vector3(100, 0, 0));
             EXPECT_EQ(e.getForce().x, 100.0f);
             EXPECT_EQ(e.getHitPoints(), 1);
         }},
        {"damage 0 does nothing, not even the push",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // Zero damage also leaves the damage clock unstarted, so the time since damage stays
             // above 1000.
             e.damage(nullptr, 0, 0, Vector3(100, 0, 0));
             EXPECT_EQ(e.getForce().x, 0.0f);
             EXPECT_EQ(e.getHitPoints(), 3);
             EXPECT_GT(e.getTimeSinceDamage(), 1000.0f);
         }},
        {"an enemy that cannot be hurt takes nothing",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // With hurting turned off, the push is dropped too, not just the damage.
             e.setCanBeHurt(0);
             e.damage(nullptr, 2, 0, Vector3(100, 0, 0));
             EXPECT_EQ(e.getHitPoints(), 3);
             EXPECT_EQ(e.getForce().x, 0.0f);
         }},
        {"killing a dead enemy posts nothing",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // Only the first kill posts a defeat. Within the same step, kill, killIfAlive and
             // applyDamage on a dead enemy add nothing.
             e.kill();
             EXPECT_EQ(countModelEvents(f.model(), kEventEnemyDefeated), 1);
             e.kill();
             e.killIfAlive();
             e.applyDamage(5);
             EXPECT_EQ(f.model().getEventCount(), 1);
         }},
        {"a hit on a sleeper with 10 s left leaves exactly 1.5 s",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // A hit cuts remaining sleep to at most 1.5 s, so 10 becomes 1.5. Cutting sleep is
             // not waking, so wakeUps stays 0, but the damaged event is still posted.
             e.putToSleep(10.0f);
             e.damage(nullptr, 1, 0, Vector3());
             EXPECT_EQ(e.getSleepTime(), 1.5f);
             EXPECT_EQ(e.wakeUps, 0);
             EXPECT_EQ(countModelEvents(f.model(), kEventEnemyDamaged), 1);
         }},
        {"a hit on a sleeper with 1234.567 s left leaves exactly 1.5 s",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             e.putToSleep(1234.567f);
             e.damage(nullptr, 1, 0, Vector3());
             EXPECT_EQ(e.getSleepTime(), 1.5f);
         }},
        {"a hit on a sleeper with 1 s left keeps 1 s",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // Sleep already under 1.5 s is left alone, so the rule amounts to min(remaining,
             // 1.5).
             e.putToSleep(1.0f);
             e.damage(nullptr, 1, 0, Vector3());
             EXPECT_EQ(e.getSleepTime(), 1.0f);
         }},
        {"stun on a sleeper does nothing; sleepFor even if asleep adds 5 s without a new 18",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // stun starts 15 s of sleep, zeroes the velocity and posts one asleep event; a second
             // stun on a sleeper changes nothing.
             e.setVelocity(Vector3(3, 0, 0));
             e.stun();
             EXPECT_EQ(e.getSleepTime(), 15.0f);
             EXPECT_EQ(e.getVelocity(), Vector3());
             EXPECT_EQ(countModelEvents(f.model(), kEventEnemyAsleep), 1);
             e.stun();
             EXPECT_EQ(e.getSleepTime(), 15.0f);
             // sleepFor with 0 as its second argument leaves a sleeper alone, while with 1 it
             // extends the sleep by 5 s to 20. Neither call posts another asleep event.
             e.sleepFor(5.0f, 0);
             EXPECT_EQ(e.getSleepTime(), 15.0f);
             e.sleepFor(5.0f, 1);
             EXPECT_EQ(e.getSleepTime(), 20.0f);
             EXPECT_EQ(countModelEvents(f.model(), kEventEnemyAsleep), 1);
             // While asleep the enemy can be held and is not active.
             EXPECT_TRUE(e.canBeHeld());
             EXPECT_FALSE(e.isActive());
         }},
        {"sleep runs out at the wake rate, waking once",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // Wake rate 2 drains sleep twice as fast, so 0.5 s of sleep lasts 0.25 s, about 15
             // steps. It still sleeps after 14 steps and has woken after 16, and later steps count
             // no second wake-up.
             e.setWakeRate(2.0f);
             e.putToSleep(0.5f);
             f.rig.steps(14);
             EXPECT_TRUE(e.isSleeping());
             f.rig.steps(2);
             EXPECT_EQ(e.getSleepTime(), 0.0f);
             EXPECT_EQ(e.wakeUps, 1);
             f.rig.steps(2);
             EXPECT_EQ(e.wakeUps, 1);
         }},
        {"hastenWaking takes 7 x dt; reduceSleep ignores non-positive amounts",
         [](EnemyField& f) {
             TestEnemy& e = *f.enemy;
             // hastenWaking(0.1) takes 7 × 0.1 = 0.7 from 1.0, leaving 0.3. The negative
             // reduceSleep and the putToSleep calls with -2 and 0 then leave 0.3 unchanged.
             e.putToSleep(1.0f);
             e.hastenWaking(0.1f);
             EXPECT_NEAR(e.getSleepTime(), 0.3f, 1e-6f);
             e.reduceSleep(-1.0f);
             e.putToSleep(-2.0f);
             e.putToSleep(0.0f);
             EXPECT_NEAR(e.getSleepTime(), 0.3f, 1e-6f);
         }},
    };
    // Each row gets its own field, so damage windows, sleep and events never carry over; 30 steps
    // run before every row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyField f(Vector3(10, 1, 0.5f), MgfObject().number("HitPoints", 3));
        ASSERT_TRUE(f.enemy);
        f.rig.steps(30);
        c.run(f);
    }
}

TEST(EnemySleep, AnEnemyThatMayNotSleepIgnoresEveryRequest)
{
    // Sleepable 0 makes putToSleep, both forms of sleepFor and stun all no-ops. There is no sleep
    // and no asleep event, and the enemy cannot be held.
    EnemyField f(Vector3(10, 1, 0.5f), MgfObject().number("Sleepable", 0));
    TestEnemy& e = *f.enemy;
    e.putToSleep(3.0f);
    e.sleepFor(3.0f, 1);
    e.sleepFor(3.0f, 0);
    e.stun();
    EXPECT_FALSE(e.isSleeping());
    EXPECT_EQ(countModelEvents(f.model(), kEventEnemyAsleep), 0);
    EXPECT_FALSE(e.canBeHeld());
}

TEST(EnemySleep, AStillSleeperHangsInTheAirUntilCarried)
{
    // Placed at y 4, above the floor, so that the effect of StillWhileAsleep on gravity shows.
    EnemyField f(Vector3(10, 4, 0.5f), MgfObject().number("StillWhileAsleep", 1));
    TestEnemy& e = *f.enemy;
    e.putToSleep(2.0f);
    f.rig.steps(30);
    // Equal current and previous y mean it did not move in the last step.
    EXPECT_EQ(e.getPosition().y, e.getPreviousPosition().y);
    EXPECT_LT(e.getPosition().y, 4.0f); // it fell in the step before it slept
    const float hung = e.getPosition().y;
    f.rig.steps(30);
    EXPECT_EQ(e.getPosition().y, hung);

    // One carry step, then released: it falls although it still sleeps.
    e.throwObject(nullptr, Vector3(), kDt);
    // throwObject with zero velocity over one kDt marks it as moved by its holder. From then on it
    // falls like any body until its base rests on the floor top at y 1.
    EXPECT_TRUE(e.isMovedByHolder());
    f.rig.steps(10);
    EXPECT_TRUE(e.isSleeping());
    EXPECT_LT(e.getPosition().y, hung - 0.1f);
    f.rig.steps(60);
    EXPECT_NEAR(e.getPosition().y, 1.0f, 1e-3f);

    // A new sleep makes it hang again.
    e.setPosition(Vector3(10, 4, 0.5f));
    e.setVelocity(Vector3());
    f.rig.steps(60);
    e.putToSleep(5.0f);
    // The flag set by the throw lasts through the 60 steps until putToSleep clears it.
    EXPECT_FALSE(e.isMovedByHolder());
}

TEST(EnemySleep, AnEnemyThatIsNotStillFallsWhileAsleep)
{
    // Without StillWhileAsleep, gravity keeps acting during sleep, so from y 4 it lands on the
    // floor top within 60 steps.
    EnemyField f(Vector3(10, 4, 0.5f));
    f.enemy->putToSleep(5.0f);
    f.rig.steps(60);
    EXPECT_NEAR(f.enemy->getPosition().y, 1.0f, 1e-3f);
}

TEST(EnemyDeath, FallingOutKillsAndRemovesOneDeathDurationLater)
{
    // Placed at (-20, -10), off the floor and below it, the enemy is killed in the very first
    // step; the defeat value is its full 40 hit points.
    EnemyField f(Vector3(-20, -10, 0.5f), MgfObject().number("HitPoints", 40));
    ASSERT_TRUE(f.enemy);
    const std::vector<testsupport::RigEvent>& first = f.rig.history().front();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, kEventEnemyDefeated);
    EXPECT_EQ(first[0].value, 40u);
    EXPECT_TRUE(f.enemy->isDead());
    // removedAt becomes the zero-based index of the step that posted the removal. The defeat
    // happened in step 0, so the index also counts steps since death.
    int removedAt = -1;
    for (int i = 0; i < 70 && removedAt < 0; ++i) {
        f.rig.step();
        if (f.rig.hasEvent(kEventEnemyRemoved))
            removedAt = f.rig.stepCount() - 1;
    }
    // Once the summed step times reach 1 s.
    EXPECT_GE(removedAt, 60);
    EXPECT_LE(removedAt, 61);
    // Removal detaches the enemy from the model and drops it from the object list.
    EXPECT_EQ(f.enemy->getFieldModel(), nullptr);
    EXPECT_TRUE(objectsOf<TestEnemy>(f.model()).empty());
}

TEST(EnemyDeath, ADefeatedSmallEnemyStaysPutCollidesWithNothingAndGoesAfterOneSecond)
{
    EnemyField f(Vector3(10, 1, 0.5f));
    TestEnemy& e = *f.enemy;
    // Ten steps settle it on the floor before it is given velocity (5, 8, 0) and killed.
    f.rig.steps(10);
    e.setVelocity(Vector3(5, 8, 0));
    e.kill();
    const Vector3 at = e.getPosition();
    // A defeated small enemy has empty bounds, and the crate below relies on that to pass through
    // it.
    EXPECT_TRUE(e.getLocalBounds().isEmpty());
    // A crate dropped on it falls through to the floor.
    boost::shared_ptr<gametest::CountingCrate> crate(new gametest::CountingCrate);
    crate->setPosition(Vector3(10, 2.5f, 0.5f));
    f.model().addObject(crate);
    int steps = 0;
    // Every step checks that the body stays exactly where it died despite its velocity. The loop
    // ends when removal detaches it or after 100 steps.
    while (e.getFieldModel() && steps < 100) {
        f.rig.step();
        steps += 1;
        EXPECT_EQ(e.getPosition(), at);
    }
    EXPECT_GE(steps, 61);
    EXPECT_LE(steps, 62);
    EXPECT_EQ(f.rig.countEvents(kEventEnemyRemoved), 1);
    // The crate must come to rest on the floor top, not on the dead enemy.
    EXPECT_NEAR(crate->getPosition().y, 1.0f, 1e-3f);
}

TEST(EnemyDeath, DefeatAllEnemiesKillsTheLivingOnly)
{
    GameRig rig;
    addFlatField(rig);
    rig.addEntrance(0, Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
    for (float x : {10.0f, 14.0f, 18.0f})
        rig.addPlaced(TestEnemy::typeId(), Vector3(x, 1, 0.5f));
    rig.build();
    rig.step();
    const auto enemies = objectsOf<TestEnemy>(rig.model());
    ASSERT_EQ(enemies.size(), 3u);
    // Kill the middle enemy and step, so that its own defeat event is cleared before the sweep.
    enemies[1]->kill();
    rig.step();
    // The sweep posts a defeat only for living enemies, in model order: the first, then the third.
    defeatAllEnemies(&rig.model());
    EXPECT_EQ(countModelEvents(rig.model(), kEventEnemyDefeated), 2);
    EXPECT_EQ(rig.model().getEvent(0).subject, enemies[0]);
    EXPECT_EQ(rig.model().getEvent(1).subject, enemies[2]);
    // A null model must simply be accepted.
    defeatAllEnemies(nullptr);
}

// The enemy placed overlapping the player's right side, in each state.
TEST(EnemyContact, OnlyAnActiveEnemyHurtsThePlayerAndOnlyASleeperIsReported)
{
    struct Case {
        const char* name;
        int state; // 0 awake, 1 asleep, 2 dead
        bool invincible;
        // Expected player hit points after contact, and whether a touched-sleeper event is seen.
        int32_t playerHitPoints;
        bool touchedSleeper;
    };
    const Case cases[] = {
        {"awake", 0, false, 990, false},
        {"asleep", 1, false, 1000, true},
        {"dead", 2, false, 1000, false},
        {"awake, invincible", 0, true, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRig rig;
        addFlatField(rig);
        rig.addEntrance(0, Vector3(10, 1, 0.5f), Vector3(1, 0, 0));
        rig.addPlaced(TestEnemy::typeId(), Vector3(20, 1, 0.5f));
        rig.setInvincible(c.invincible);
        rig.build();
        rig.step();
        boost::shared_ptr<TestEnemy> enemy = objectsOf<TestEnemy>(rig.model()).at(0);
        if (c.state == 1)
            enemy->putToSleep(30.0f);
        if (c.state == 2)
            enemy->kill();
        // It slides into the player's right side.
        enemy->setPosition(Vector3(10.85f, 1, 0.5f));
        enemy->setVelocity(Vector3(-8, 0, 0));
        bool met = false;
        // Stop at the first sign of contact: the player is hurt, a sleeper touch is reported, or
        // the enemy's leftward speed of 8 has been blocked to under 0.5.
        for (int i = 0; i < 30 && !met; ++i) {
            rig.step();
            met = rig.player().getHitPoints() < 1000 || rig.hasEvent(kEventTouchedSleeper) ||
                  enemy->getVelocity().x > -0.5f;
        }
        // Only the awake, mortal case costs the default contact damage of 10, taking 1000 to 990.
        EXPECT_EQ(rig.player().getHitPoints(), c.playerHitPoints);
        EXPECT_EQ(rig.hasEvent(kEventTouchedSleeper), c.touchedSleeper);
        if (c.playerHitPoints < 1000) {
            EXPECT_TRUE(rig.player().isKnockedBack());
            // 20000 toward -x, felt in the next integration.
            EXPECT_NEAR(rig.player().getForce().x, -20000.0f, 1.0f);
            // Hurt while knocked back, not again.
            rig.step();
            EXPECT_EQ(rig.player().getHitPoints(), c.playerHitPoints);
        } else {
            // Without damage there is no knockback force anywhere near that size.
            EXPECT_GT(rig.player().getForce().x, -1000.0f);
        }
    }
}

TEST(EnemyContact, StandingOnASleeperIsReportedOnlyDuringPlay)
{
    EnemyField f(Vector3(10, 1, 0.5f));
    f.enemy->putToSleep(30.0f);
    // The player is placed on top of a sleeping enemy; touching a sleeper is reported but does no
    // damage.
    f.rig.player().setPosition(Vector3(10, 2, 0.5f));
    f.rig.steps(3);
    EXPECT_TRUE(f.rig.hasEvent(kEventTouchedSleeper));
    EXPECT_EQ(f.rig.player().getHitPoints(), 1000);
    f.model().endPlay(lumo::FieldModel::kEndRequested);
    // After play ends and two steps pass, the player is no longer playing and the report stops,
    // although it still stands there.
    f.rig.steps(2);
    EXPECT_FALSE(f.rig.player().isPlaying());
    EXPECT_FALSE(f.rig.hasEvent(kEventTouchedSleeper));
}

TEST(EnemyContact, AnEnemyRestingOnThePlayerOnlyKnowsIt)
{
    // Placed above the player at x 4 and put to sleep, it lands on the player. It then counts as
    // grounded with the player as its only support, and, asleep, it deals no contact damage.
    EnemyField f(Vector3(4, 2.6f, 0.5f));
    f.enemy->putToSleep(30.0f);
    f.rig.steps(20);
    EXPECT_TRUE(f.enemy->isOnGround());
    EXPECT_TRUE(f.enemy->isStandingOnPlayerOnly());
    EXPECT_EQ(f.rig.player().getHitPoints(), 1000);
}

TEST(EnemyContact, AThrownEnemyHurtsAnotherOnlyWhileMovingAndOnlyWhileAliveOrJustKilled)
{
    GameRig rig;
    addFlatField(rig);
    rig.addEntrance(0, Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
    // The thrower has ThrowDamage 250, and the target has 1000 hit points, so one hit leaves a
    // clear 750.
    rig.addPlaced(TestEnemy::typeId(), Vector3(10, 1, 0.5f),
                  MgfObject().number("ThrowDamage", 250).number("HitPoints", 100));
    rig.addPlaced(TestEnemy::typeId(), Vector3(13, 1, 0.5f), MgfObject().number("HitPoints", 1000));
    rig.build();
    rig.step();
    const auto enemies = objectsOf<TestEnemy>(rig.model());
    ASSERT_EQ(enemies.size(), 2u);
    // Resting side by side: nothing.
    enemies[0]->setPosition(Vector3(12, 1, 0.5f));
    rig.steps(30);
    EXPECT_EQ(enemies[1]->getHitPoints(), 1000);
    // Thrown into it.
    enemies[0]->setPosition(Vector3(11.5f, 1, 0.5f));
    // Moving at 10 along x from 11.5, it reaches the target at 13 within a few steps.
    enemies[0]->setVelocity(Vector3(10, 0, 0));
    bool hit = false;
    for (int i = 0; i < 30 && !hit; ++i) {
        rig.step();
        hit = enemies[1]->getHitPoints() < 1000;
    }
    ASSERT_TRUE(hit);
    // Exactly one hit of 250 lands, since the loop stops on the first.
    EXPECT_EQ(enemies[1]->getHitPoints(), 750);
    // The target deals no throw damage back.
    EXPECT_EQ(enemies[0]->getHitPoints(), 100);
}

TEST(EnemyBlast, HurtsAndPushesAroundTheCentreButNeverItsSource)
{
    struct Case {
        const char* name;
        bool invincible;
        int32_t playerHitPoints;
        bool playerPushed;
    };
    const Case cases[] = {
        {"vulnerable player", false, 950, true},
        {"invincible player", true, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRig rig;
        addFlatField(rig);
        rig.addEntrance(0, Vector3(8, 1, 0.5f), Vector3(1, 0, 0));
        // Player at x 8 and enemies at 10, 11, 13 and 20; radius 3 around x 11 reaches the player
        // and the third enemy but not the one at 20.
        for (float x : {10.0f, 11.0f, 13.0f, 20.0f})
            rig.addPlaced(TestEnemy::typeId(), Vector3(x, 1, 0.5f));
        rig.setInvincible(c.invincible);
        rig.build();
        rig.step();
        const auto e = objectsOf<TestEnemy>(rig.model());
        ASSERT_EQ(e.size(), 4u);
        // Centre inside the second enemy; the first is the source.
        applyBlast(&rig.model(), Vector3(11, 1.5f, 0.5f), 3.0f, e[0].get(), 50, 1, 120, 5000.0f);
        // The source e[0] is untouched. Enemies in range lose 120 and the vulnerable player 50.
        // e[1], which contains the centre, gets no push. e[2] and the player get the full 5000
        // away from the centre along x, with no falloff for distance.
        EXPECT_EQ(e[0]->getHitPoints(), 1000);
        EXPECT_EQ(e[0]->getForce(), Vector3());
        EXPECT_EQ(e[1]->getHitPoints(), 880);
        EXPECT_EQ(e[1]->getForce(), Vector3());
        EXPECT_EQ(e[2]->getHitPoints(), 880);
        EXPECT_EQ(e[2]->getForce(), Vector3(5000, 0, 0));
        EXPECT_EQ(e[3]->getHitPoints(), 1000);
        EXPECT_EQ(rig.player().getHitPoints(), c.playerHitPoints);
        // An invincible player is neither hurt nor pushed.
        if (c.playerPushed) {
            EXPECT_EQ(rig.player().getForce(), Vector3(-5000, 0, 0));
            EXPECT_TRUE(rig.player().isKnockedBack());
        } else {
            EXPECT_EQ(rig.player().getForce(), Vector3());
        }
    }
}

TEST(EnemyNeighbourhood, VisitorsSeeObjectsInModelOrderWithinTheRadius)
{
    GameRig rig;
    addFlatField(rig);
    rig.addEntrance(0, Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
    for (float x : {10.0f, 12.0f, 15.0f})
        rig.addPlaced(TestEnemy::typeId(), Vector3(x, 1, 0.5f));
    rig.build();
    rig.step();
    const auto e = objectsOf<TestEnemy>(rig.model());
    ASSERT_EQ(e.size(), 3u);
    // Boxes 9.5..10.5, 11.5..12.5 and 14.5..15.5; the point at x 12.
    struct Seen {
        std::vector<Enemy*> enemies;
        std::vector<float> dx;
        // Records each visited enemy and the x of its offset. The visitor is taken by value and
        // handed back, so results are read from the returned copy.
        void operator()(Enemy& enemy, const Vector3& d)
        {
            enemies.push_back(&enemy);
            dx.push_back(d.x);
        }
    };
    // Offsets run from the point to the nearest point of each box: 10.5 - 12 = -1.5, 0 inside the
    // middle box, and 14.5 - 12 = 2.5, all within 2.6.
    const Seen seen = visitEnemiesNear(&rig.model(), Vector3(12, 1.5f, 0.5f), 2.6f, Seen());
    ASSERT_EQ(seen.enemies.size(), 3u);
    EXPECT_EQ(seen.enemies[0], e[0].get());
    EXPECT_EQ(seen.dx, (std::vector<float>{-1.5f, 0.0f, 2.5f}) );
    // Exactly the radius away is outside.
    const Seen near = visitEnemiesNear(&rig.model(), Vector3(12, 1.5f, 0.5f), 2.5f, Seen());
    // Radius 2.5 drops the box exactly 2.5 away, so inclusion is strictly inside the radius.
    EXPECT_EQ(near.enemies.size(), 2u);

    // findEnemyNear returns the first match in model order. A null predicate accepts any enemy,
    // and a null model yields nothing.
    EXPECT_EQ(findEnemyNear(&rig.model(), Vector3(12, 1.5f, 0.5f), 3.0f, nullptr), e[0]);
    EXPECT_EQ(findEnemyNear(&rig.model(), Vector3(12, 1.5f, 0.5f), 3.0f,
                            [&](Enemy& x) { return &x != e[0].get(); }),
              e[1]);
    EXPECT_FALSE(findEnemyNear(nullptr, Vector3(), 3.0f, nullptr));
    // A defeated small enemy has no box and is skipped.
    e[0]->kill();
    EXPECT_EQ(findEnemyNear(&rig.model(), Vector3(12, 1.5f, 0.5f), 3.0f, nullptr), e[1]);
}

} // namespace

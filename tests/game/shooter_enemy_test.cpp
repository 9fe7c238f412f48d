/*
 * Checks the step-by-step behaviour of several enemies through GameRig. Each test lays out a plain
 * from text rows, where '#' is solid and '.' is empty, puts the player entrance and one placed
 * enemy on it, builds the model and steps it. It then watches the enemy's state, position,
 * velocity and forces, or the bullets and damage it causes. ShooterField, ShieldField and
 * PursuerField hold that setup for the shooter, Enemy03 and Enemy15 tests. Some tests call
 * preUpdateAwake or update on the enemy directly, so that only that one enemy pass is judged and
 * the rest of the model does not move.
 */
#include "game/objects/EnemyBullets.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/PlayerMagicalBullet.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/small_enemy_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace ro2;
using namespace enemytest;
using gametest::TestEnemy;
using nuvo::math::vecmath::length;
using testsupport::GameRig;
using testsupport::MgfObject;

// A shooter at x 10 facing +x on a floor whose top is y 1, the player
// standing at the given x.
struct ShooterField {
    // Owns the model, the player and the placed enemy for the whole test.
    GameRig rig;

    // The setup calls all come before build. One step is taken after build, so each test starts
    // from a model that has already run once.
    ShooterField(const nuvo::util::Guid& type, float playerX, bool invincible = true,
                 std::vector<std::string> rows = openRows(40, 6))
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(playerX, 1, 0.5f), Vector3(-1, 0, 0));
        rig.addPlaced(type, Vector3(10, 1, 0.5f), MgfObject().point("Direction", 1, 0, 0));
        rig.setInvincible(invincible);
        rig.build();
        rig.step();
    }
};

// One row per shooter: its shots come one per visit of the shooting state,
// its interval plus one or two steps apart.
TEST(PatrolShooters, OneShotPerVisitOfTheShootingState)
{
    struct Case {
        const char* name;
        const nuvo::util::Guid& (*id)();
        float interval;
    };
    const Case cases[] = {
        {"Enemy03", &enemy03TypeId, 0.5f},
        {"Enemy08", &enemy08TypeId, 0.75f},
        {"Enemy17", &enemy17TypeId, 0.33f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShooterField f(c.id(), 15.0f);
        const boost::shared_ptr<PatrolShooter> e = firstOf<PatrolShooter>(f.rig.model());
        ASSERT_TRUE(e);
        std::set<boost::shared_ptr<Enemy03Bullet>> seen;
        std::vector<int> shotSteps;
        int visits = 0;
        int previous = e->getState();
        for (int i = 0; i < 180; ++i) {
            // Worked out before the step: a new bullet's previous position must be half a unit
            // ahead of where the shooter stood and 0.75 above it.
            const Vector3 muzzle = e->getPosition() + e->getFacing() * 0.5f + Vector3(0, 0.75f, 0);
            f.rig.step();
            // Counts entries into kShoot, not the steps spent in it, so that the visits can be
            // compared with the shots one for one.
            if (e->getState() == PatrolShooter::kShoot && previous != PatrolShooter::kShoot)
                visits += 1;
            previous = e->getState();
            // objectsOf returns every live bullet on every step. The set keeps only the ones not
            // seen before, so each shot is recorded once, at the step it appeared.
            for (const auto& b : gametest::objectsOf<Enemy03Bullet>(f.rig.model())) {
                if (!seen.insert(b).second)
                    continue;
                shotSteps.push_back(i);
                EXPECT_EQ(b->getPreviousPosition(), muzzle);
                EXPECT_EQ(b->getVelocity(), Vector3(8, 0, 0));
                EXPECT_EQ(b->getLifeTime(), 2.0f);
            }
        }
        ASSERT_GE(shotSteps.size(), 3u);
        EXPECT_EQ(static_cast<int>(shotSteps.size()), visits);
        // The interval turned into steps: 0.5 s gives 30, so shots are 31 or 32 steps apart; 0.33
        // s rounds 19.8 to 20, giving 21 to 22; 0.75 s gives 45.
        const int base = static_cast<int>(std::lround(c.interval / kDt));
        for (size_t i = 1; i < shotSteps.size(); ++i) {
            EXPECT_GE(shotSteps[i] - shotSteps[i - 1], base + 1);
            EXPECT_LE(shotSteps[i] - shotSteps[i - 1], base + 2);
        }
    }
}

TEST(PatrolShooters, TheyPatrolNearHomeAndPauseAtALedge)
{
    // The upper floor ends at x 13: the shooter stops at the edge, turns and
    // pauses; on its way back it keeps within about 3 of its home.
    std::vector<std::string> rows(5, std::string(40, '.'));
    // The row above the full bottom row is solid only for x 0 to 12. This gives an upper floor
    // whose top is y 2, ending at x 13; the shooter placed at y 2 stands on it.
    rows.push_back(std::string(13, '#') + std::string(27, '.'));
    rows.push_back(std::string(40, '#'));
    GameRig rig;
    rig.addPlain(rows, Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(30, 1, 0.5f), Vector3(-1, 0, 0));
    rig.addPlaced(enemy08TypeId(), Vector3(10, 2, 0.5f), MgfObject().point("Direction", 1, 0, 0));
    rig.build();
    rig.step();
    const boost::shared_ptr<PatrolShooter> e = firstOf<PatrolShooter>(rig.model());
    ASSERT_TRUE(e);
    int pauseSteps = 0;
    int pauses = 0;
    float lowest = 100.0f;
    float highest = -100.0f;
    // 720 steps, which is 12 s at 60 steps a second.
    for (int i = 0; i < 60 * 12; ++i) {
        const int before = e->getState();
        rig.step();
        if (e->getState() == PatrolShooter::kPause) {
            pauseSteps += 1;
            // On entering kPause the shooter must already face -x, so it turned at the ledge
            // before pausing.
            if (before != PatrolShooter::kPause) {
                pauses += 1;
                EXPECT_EQ(e->getFacing(), Vector3(-1, 0, 0));
            }
        }
        lowest = std::min(lowest, e->getPosition().x);
        highest = std::max(highest, e->getPosition().x);
        // The player waits 20 units away on the lower floor, and the shooter must never start
        // shooting at it here.
        EXPECT_NE(e->getState(), PatrolShooter::kShoot);
    }
    ASSERT_TRUE(e->hasHome());
    EXPECT_EQ(e->getHome().x, 10.0f);
    EXPECT_GE(pauses, 1);
    // A pause lasts 0.5 s.
    EXPECT_GE(pauseSteps, 30 * pauses);
    EXPECT_LE(pauseSteps, 32 * pauses);
    // Under 12.6 means it stopped short of the ledge at x 13.
    EXPECT_LT(highest, 12.6f);
    EXPECT_GT(lowest, 5.0f);
    EXPECT_FLOAT_EQ(e->getPosition().y, 2.0f);
}

// Enemy03 at x 10 sees the player 5 ahead and shoots; the player is invincible.
struct ShieldField : ShooterField {
    boost::shared_ptr<Enemy03> e;

    explicit ShieldField(float playerX = 15.0f, bool invincible = true,
                         std::vector<std::string> rows = openRows(40, 6))
        : ShooterField(enemy03TypeId(), playerX, invincible, rows)
    {
        e = firstOf<Enemy03>(rig.model());
    }
};

TEST(Enemy03, AMagicalBulletSeenAfterAnEighthOfASecondRaisesTheShieldWhichDeflectsIt)
{
    ShieldField f;
    ASSERT_TRUE(f.e);
    // Wait up to one second for the shooter to notice the player 5 ahead and start shooting.
    for (int i = 0; i < 60 && f.e->getState() != PatrolShooter::kShoot; ++i)
        f.rig.step();
    ASSERT_EQ(f.e->getState(), PatrolShooter::kShoot);
    // Slowly drifting toward the enemy inside its trigger box.
    const boost::shared_ptr<PlayerMagicalBullet> bullet(new PlayerMagicalBullet);
    // Two units in front of the enemy at x 10, drifting back toward it at one unit a second.
    bullet->setPosition(Vector3(12, 2, 0.5f));
    bullet->setVelocity(Vector3(-1, 0, 0));
    f.rig.model().addObject(bullet);
    int shieldedAt = -1;
    for (int i = 0; i < 40 && shieldedAt < 0; ++i) {
        // Read before the step. The step that switches to kShield must begin with at least 0.125 s
        // already spent in the state, and every step before it must begin with less.
        const float t = f.e->getTimeInState();
        f.rig.step();
        if (f.e->getState() == PatrolShooter::kShield) {
            shieldedAt = i;
            EXPECT_GE(t, 0.125f);
        } else {
            EXPECT_LT(t, 0.125f);
        }
    }
    ASSERT_GE(shieldedAt, 0);
    EXPECT_LT(bullet->getVelocity().x, 0.0f);
    // Give the shield up to 10 steps to reverse the bullet.
    for (int i = 0; i < 10 && bullet->getVelocity().x < 0.0f; ++i)
        f.rig.step();
    // Pushed off: moving away from the enemy, not toward it.
    EXPECT_GT(bullet->getVelocity().x, 0.0f);
    EXPECT_EQ(bullet->getState(), PlayerMagicalBullet::kFlying);
    EXPECT_TRUE(f.e->isActive());
}

TEST(Enemy03, AnObjectAtTheShieldsExactCentreIsHurtButNotPushed)
{
    // With the player at x 30 it is out of the way. The two dummies at x 25 and 27 are only moved
    // in next to the enemy once the shield has grown.
    ShieldField f(30.0f);
    const boost::shared_ptr<TestEnemy> centre(new TestEnemy);
    const boost::shared_ptr<TestEnemy> near(new TestEnemy);
    centre->setPosition(Vector3(25, 1, 0.5f));
    near->setPosition(Vector3(27, 1, 0.5f));
    f.rig.model().addObject(centre);
    f.rig.model().addObject(near);
    f.rig.steps(20);
    f.e->setState(PatrolShooter::kShield);
    // Six steps grow the radius to 6/60 × 32 = 3.2, which is enough to cover the dummy one unit
    // away.
    f.rig.steps(6);
    ASSERT_GT(f.e->getShieldRadius(), 2.0f);
    // With zero distance from the centre there is no direction to push along. Only the damage is
    // expected, the same 995 as the nearby dummy.
    centre->setPosition(f.e->getPosition());
    near->setPosition(f.e->getPosition() + Vector3(1, 0, 0));
    f.e->preUpdateAwake(kDt);
    EXPECT_EQ(centre->getHitPoints(), 995);
    EXPECT_EQ(centre->getForce(), Vector3(0, 0, 0));
    EXPECT_EQ(near->getHitPoints(), 995);
    // The dummy sits on +x of the centre, so it is pushed straight out along +x with nothing
    // vertical.
    EXPECT_GT(near->getForce().x, 0.0f);
    EXPECT_EQ(near->getForce().y, 0.0f);
}

TEST(Enemy03, ThePlayerInsideTheShieldIsHurtBy5WheneverVulnerableAndPushedEveryStep)
{
    // A wall at x 13 keeps the player inside the shield's radius of 4.
    std::vector<std::string> rows(6, std::string(13, '.') + std::string(27, '#'));
    rows.push_back(std::string(40, '#'));
    ShieldField f(12.6f, false, rows);
    ASSERT_TRUE(f.e);
    PlayerToken& player = f.rig.player();
    f.e->setState(PatrolShooter::kShield);
    // Reached when the nearest point of its box lies within the radius.
    auto reached = [&] {
        // The nearest point of the player's box to the enemy centre, clamped axis by axis. For
        // example, a box spanning x 12.3 to 12.9 gives x 12.3, a distance of 2.3.
        const AxisAlignedBoxMinMax box = player.getWorldBounds();
        const Vector3& c = f.e->getPosition();
        const Vector3 nearest(std::clamp(c.x, box.min.x, box.max.x), std::clamp(c.y, box.min.y, box.max.y),
                              std::clamp(c.z, box.min.z, box.max.z));
        return length(nearest - c) < f.e->getShieldRadius();
    };
    int hurts = 0;
    for (int i = 0; i < 60 * 3; ++i) {
        // Both are read before the step, because a hurt depends on the state at the step's start.
        const bool vulnerable = player.isVulnerable();
        const int32_t hp = player.getHitPoints();
        const bool inside = reached();
        f.rig.step();
        EXPECT_EQ(player.getHitPoints(), inside && vulnerable ? hp - 5 : hp);
        hurts += inside && vulnerable ? 1 : 0;
    }
    // At least two hurts in 3 s shows the player becomes vulnerable again between them.
    EXPECT_GE(hurts, 2);

    // Knocked back it cannot be hurt, yet the shield still pushes it.
    player.setPosition(f.e->getPosition() + Vector3(2, 0, 0));
    // A hurt with knockback leaves the player not vulnerable, as the next assertion requires.
    player.hurt(1, true, Vector3(), false);
    ASSERT_FALSE(player.isVulnerable());
    const int32_t hp = player.getHitPoints();
    const Vector3 before = player.getForce();
    f.e->preUpdateAwake(kDt);
    EXPECT_EQ(player.getHitPoints(), hp);
    // The push must add more than 14999 to the x force, even though no damage is done.
    EXPECT_GT(player.getForce().x - before.x, 30.0f * 500.0f - 1.0f);
}

TEST(Enemy03, OnlyAnActiveEnemyHoldsItsShieldUp)
{
    ShieldField f(30.0f);
    f.e->setState(PatrolShooter::kShield);
    f.rig.steps(3);
    // 3 steps of 1/60 s: radius 32 t.
    EXPECT_NEAR(f.e->getShieldRadius(), 3.0f / 60.0f * 32.0f, 1e-4f);
    f.rig.steps(10);
    // After 13 steps, 13/60 × 32 ≈ 6.9, which is capped at 4.
    EXPECT_EQ(f.e->getShieldRadius(), 4.0f);
    // Asleep in the same state: no shield.
    f.e->sleepFor(5.0f, 1);
    ASSERT_EQ(f.e->getState(), PatrolShooter::kShield);
    EXPECT_EQ(f.e->getShieldRadius(), 0.0f);
    // Dead: none either.
    ShieldField g(30.0f);
    g.e->setState(PatrolShooter::kShield);
    g.rig.steps(13);
    ASSERT_EQ(g.e->getShieldRadius(), 4.0f);
    // A second field is used so that the dead case starts from a fully grown shield.
    g.e->kill();
    ASSERT_EQ(g.e->getState(), PatrolShooter::kShield);
    EXPECT_EQ(g.e->getShieldRadius(), 0.0f);
}

TEST(Enemy03, TheShieldEndsAfter4Seconds)
{
    ShieldField f(30.0f);
    f.e->setState(PatrolShooter::kShield);
    // 238 steps, just under 4 s.
    f.rig.steps(60 * 4 - 2);
    EXPECT_EQ(f.e->getState(), PatrolShooter::kShield);
    // The summed step times pass 4 one or two steps later.
    f.rig.steps(4);
    EXPECT_EQ(f.e->getState(), PatrolShooter::kPatrol);
    EXPECT_EQ(f.e->getShieldRadius(), 0.0f);
}

// ---- Enemy13 ----

TEST(Enemy13, JumpsAWall2HighAndTurnsAtAWall3HighAtTheNextProgressCheck)
{
    for (int height : {2, 3}) {
        SCOPED_TRACE(height);
        // Seven rows with a solid first column, then a full floor row. The wall at column 10 is
        // built up from the lowest open row, height cells tall.
        std::vector<std::string> rows(7, std::string("#").append(39, '.'));
        for (int j = 0; j < height; ++j)
            rows[static_cast<size_t>(6 - j)][10] = '#';
        rows.push_back(std::string(40, '#'));
        GameRig rig;
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(38, 1, 0.5f), Vector3(-1, 0, 0));
        rig.addPlaced(enemy13TypeId(), Vector3(5, 1, 0.5f), MgfObject().point("Direction", 1, 0, 0));
        rig.build();
        rig.step();
        const boost::shared_ptr<Enemy13> e = firstOf<Enemy13>(rig.model());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->getState(), Enemy13::kWalk);
        EXPECT_EQ(e->getPlainAxis(), Vector3(0, 0, 1));
        int jumps = 0;
        int touched = -1;
        int turned = -1;
        for (int i = 0; i < 60 * 6; ++i) {
            const int before = e->getState();
            rig.step();
            if (e->getState() == Enemy13::kAirborne && before != Enemy13::kAirborne)
                jumps += 1;
            // The first step on which the lowest bit of getBlockedAxes is set is taken as the
            // moment it reached the wall.
            if (touched < 0 && (e->getBlockedAxes() & 1))
                touched = i;
            if (turned < 0 && e->getFacing().x < 0.0f)
                turned = i;
        }
        if (height == 2) {
            EXPECT_GE(jumps, 1);
            // Past x 11.4, it has cleared the wall cell at x 10 to 11.
            EXPECT_GT(e->getPosition().x, 11.4f);
            EXPECT_LT(turned, 0);
        } else {
            EXPECT_EQ(jumps, 0);
            ASSERT_GE(touched, 0);
            ASSERT_GT(turned, touched);
            // Checks run every 0.8 s: the second one after the wall at the latest.
            EXPECT_LE(turned - touched, 2 * 48 + 2);
            EXPECT_LT(e->getPosition().x, 10.0f);
        }
    }
}

// ---- Enemy15 ----

struct PursuerField {
    GameRig rig;
    boost::shared_ptr<Enemy15> e;

    // The seed is passed to setSeed, so the jump tests can repeat each case under several seeds.
    PursuerField(const std::vector<std::string>& rows, float x, const Vector3& player, uint32_t seed = 1)
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addEntrance(0, player, Vector3(-1, 0, 0));
        rig.addPlaced(enemy15TypeId(), Vector3(x, 1, 0.5f), MgfObject().point("Direction", 1, 0, 0));
        rig.setSeed(seed);
        rig.setInvincible(true);
        rig.build();
        rig.step();
        e = firstOf<Enemy15>(rig.model());
    }
};

// The floor's top is y 1 below x `step` and y 2 from there on.
std::vector<std::string> stepRows(int step)
{
    std::vector<std::string> rows(6, std::string(40, '.'));
    // For example, step 12 leaves 12 open cells and then 28 solid ones, making the floor top y 2
    // from x 12 on.
    rows.push_back(std::string(static_cast<size_t>(step), '.') + std::string(40 - static_cast<size_t>(step), '#'));
    rows.push_back(std::string(40, '#'));
    return rows;
}

TEST(Enemy15, AlwaysJumpsASingleStepWithinReachAndNeverOnFlatGround)
{
    struct Case {
        int step;          // first cell of the step; the enemy stands at x 10.5
        bool jumpsAtOnce;
    };
    // From x 10.5, steps starting at 12, 13 and 14 must be jumped at once; one at 15 must not.
    for (const Case c : {Case{12, true}, Case{13, true}, Case{14, true}, Case{15, false}}) {
        for (uint32_t seed : {1u, 2u, 77u}) {
            SCOPED_TRACE(testing::Message() << "step " << c.step << " seed " << seed);
            PursuerField f(stepRows(c.step), 10.5f, Vector3(30, 2, 0.5f), seed);
            ASSERT_TRUE(f.e);
            int pursued = 0;
            // Steps until the enemy leaves the ground, up to 30 of them, counting the grounded
            // pursuit steps before the jump.
            for (int i = 0; i < 30 && f.e->getState() != Enemy15::kAirborne; ++i) {
                f.rig.step();
                if (f.e->getState() == Enemy15::kPursue && f.e->isOnGround())
                    pursued += 1;
            }
            if (!c.jumpsAtOnce) {
                EXPECT_GT(pursued, 1);
                continue;
            }
            ASSERT_EQ(f.e->getState(), Enemy15::kAirborne);
            EXPECT_LE(pursued, 1);
            // A jump of 830 toward the top of the step's first column.
            EXPECT_NEAR(f.e->getVelocity().y, (830.0f - 29.0f) * kDt, 0.2f);
            // The jump must aim below y 2, the top of the step.
            EXPECT_FLOAT_EQ(f.e->getJumpTarget().y, 1.875f);
            EXPECT_GE(f.e->getJumpTarget().x, static_cast<float>(c.step));
            f.rig.steps(60);
            EXPECT_NEAR(f.e->getPosition().y, 2.0f, 0.01f);
            EXPECT_GT(f.e->getPosition().x, static_cast<float>(c.step));
        }
    }
    // On a flat floor with the player 24.5 ahead, it must walk past x 20 without ever going
    // airborne.
    PursuerField flat(openRows(40, 6), 10.5f, Vector3(35, 1, 0.5f));
    for (int i = 0; i < 60 * 5; ++i) {
        flat.rig.step();
        EXPECT_NE(flat.e->getState(), Enemy15::kAirborne);
    }
    EXPECT_GT(flat.e->getPosition().x, 20.0f);
}

TEST(Enemy15, StandsStillWithThePlayerNearerThanHalfAUnit)
{
    // The model is not stepped after the player is moved: only the enemy's
    // own step is looked at.
    for (const float away : {0.3f, 0.49f, 0.51f, 2.0f}) {
        SCOPED_TRACE(away);
        PursuerField f(openRows(40, 6), 10.5f, Vector3(35, 1, 0.5f));
        f.rig.steps(5);
        ASSERT_EQ(f.e->getState(), Enemy15::kPursue);
        ASSERT_TRUE(f.e->isOnGround());
        // The velocity is cleared so that the force read afterwards comes only from this one
        // update.
        f.e->setVelocity(Vector3());
        f.rig.player().setPosition(f.e->getPosition() + Vector3(away, 0, 0));
        f.e->update(kDt);
        // The threshold is half a unit: 0.49 must leave the x force at 0, and 0.51 must push
        // toward the player on +x.
        if (away < 0.5f)
            EXPECT_EQ(f.e->getForce().x, 0.0f);
        else
            EXPECT_GT(f.e->getForce().x, 0.0f);
    }
}

} // namespace

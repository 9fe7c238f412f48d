/*
 * Tests the FixedBattery turret and the Missile it fires, in GameRig fields made of a flat floor
 * or of given rows. BatteryField places the battery and an entrance for the player, builds the
 * field, steps once and then finds the battery; the tests step on and read its aim and the
 * missiles present. MissileField adds a missile object directly but builds only in start(), so a
 * test can set its orientation first. The checks cover the range limits, the pitch clamp, one
 * missile at a time, an idle condition, homing, explosion, lifetime and staying finite.
 */
#include "game/objects/FieldEventKinds.h"
#include "game/objects/FixedBattery.h"
#include "game/objects/PlayerToken.h"
#include "tests/game/game_test_objects.h"
#include "tests/game/props_rig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ro2;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;
using propstest::firstOf;
using testsupport::GameRig;
using testsupport::MgfObject;

// One field step in seconds; step counts are turned into seconds by multiplying by this.
constexpr float kDt = lumo::kFieldStepSeconds;
// Radians per degree.
constexpr float kDegree = 0.017453292f;

// Catches NaN or infinity creeping into a vector or quaternion.
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Vector4& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A battery (placed 1) at x 10 on the floor of a field 14 high, 60 wide; the
// player at the point.
struct BatteryField {
    GameRig rig;
    boost::shared_ptr<FixedBattery> battery;
    // Default battery at (10, 1, 0.5); with no rows the field is flat, 60 wide and 14 high.
    explicit BatteryField(const Vector3& player, const Vector3& at = Vector3(10, 1, 0.5f),
                          const std::vector<std::string>& rows = {})
    {
        if (rows.empty())
            propstest::addFlatField(rig, 60, 14);
        else
            rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addPlaced(FixedBattery::typeId(), at);
        rig.addEntrance(0, player, Vector3(1, 0, 0));
        rig.build();
        // After one step the battery is looked up in the model.
        rig.step();
        battery = firstOf<FixedBattery>(rig.model());
    }
    std::vector<boost::shared_ptr<Missile>> missiles() { return gametest::objectsOf<Missile>(rig.model()); }
};

TEST(FixedBattery, OutOfRangeItNeitherTurnsNorFires)
{
    // Farther than 20 from the muzzle base.
    BatteryField far(Vector3(31, 1, 0.5f));
    // The player stands at x 31, 21 from the battery at x 10.
    far.rig.steps(600);
    EXPECT_EQ(far.battery->getAim().yaw, 0.0f);
    EXPECT_EQ(far.battery->getAim().pitch, 0.0f);
    EXPECT_TRUE(far.missiles().empty());

    // Nearer than 0.1: the player's box centre on the muzzle base in every
    // step's update.
    BatteryField near(Vector3(20, 1, 0.5f));
    // Sets the aim back to zero yaw and pitch, so the checks below show whether it turned.
    near.battery->setAim(AimAngles());
    for (int i = 0; i < 400; ++i) {
        // Position y 0.55 is the muzzle base's y 1.25 less 0.7, which puts the box centre there as
        // the comment above says. It is set again every step so the player never walks off.
        near.rig.player().setPosition(Vector3(10.05f, 1.25f - 0.7f, 0.5f));
        near.rig.step();
    }
    EXPECT_EQ(near.battery->getAim().yaw, 0.0f);
    EXPECT_EQ(near.battery->getAim().pitch, 0.0f);
    EXPECT_TRUE(near.missiles().empty());
}

TEST(FixedBattery, ThePitchStaysBetweenMinusTenAndNinetyDegrees)
{
    // Straight above: on a ledge of cells y 6..7 over the battery.
    std::vector<std::string> rows(14, std::string(40, '.'));
    rows[7] = "......................................##";
    // The added last row is solid all the way across.
    rows.push_back(std::string(40, '#'));
    {
        std::vector<std::string> above = rows;
        above[7] = std::string(40, '.');
        // A five-cell ledge under columns 8 to 12 holds the player at (10, 7), straight above the
        // battery at (10, 1).
        above[7].replace(8, 5, "#####");
        BatteryField f(Vector3(10, 7, 0.5f), Vector3(10, 1, 0.5f), above);
        f.rig.steps(300);
        // The pitch stops exactly at kMaxPitch.
        EXPECT_EQ(f.battery->getAim().pitch, FixedBattery::kMaxPitch);
    }
    {
        // Far below: the battery on a high ledge.
        std::vector<std::string> below = rows;
        below[7] = std::string(40, '.');
        // The ledge under columns 0 to 12 holds the battery at y 7; the player stands on the floor
        // at x 14.
        below[7].replace(0, 13, "#############");
        BatteryField f(Vector3(14, 1, 0.5f), Vector3(10, 7, 0.5f), below);
        f.rig.steps(600);
        // The pitch stops at -10 degrees.
        EXPECT_NEAR(f.battery->getAim().pitch, -10.0f * kDegree, 1e-6f);
        EXPECT_TRUE(f.missiles().empty()) << "a player far below is never in the cone";
    }
}

TEST(FixedBattery, FiresOneMissileAtATimeFromItsMuzzle)
{
    BatteryField f(Vector3(28, 1, 0.5f));
    // stepUntil returns the number of steps taken; at most 600 means a missile appeared.
    const int fired = propstest::stepUntil(f.rig, 600, [&] { return !f.missiles().empty(); });
    ASSERT_LE(fired, 600);
    auto missile = f.missiles().at(0);
    const AimAngles aim = f.battery->getAim();
    // The player is toward +x, and the yaw comes within 4 degrees of -π/2.
    EXPECT_LT(std::fabs(aim.yaw + 1.5707964f), 4 * kDegree);
    // The muzzle lies 0.8 along the aim from the base at (10, 1.25, 0.5).
    const Vector3 muzzle = Vector3(10, 1.25f, 0.5f) + aim.getDirection() * 0.8f;
    EXPECT_NEAR(missile->getPosition().x, muzzle.x, 1e-4f);
    EXPECT_NEAR(missile->getPosition().y, muzzle.y, 1e-4f);
    const Vector3 nose = missile->getNose();
    // The missile's nose starts along the aim direction.
    EXPECT_NEAR(nose.x, aim.getDirection().x, 1e-5f);
    EXPECT_NEAR(nose.y, aim.getDirection().y, 1e-5f);

    // No second missile while the first exists, even after 5 s.
    const boost::weak_ptr<Missile> first = missile;
    missile.reset();
    int alive = 0;
    // The loop is capped at 2000 steps so a missile that never goes can't hang the test.
    while (!first.expired() && alive < 2000) {
        f.rig.step();
        alive += 1;
        EXPECT_LE(f.missiles().size(), 1u);
    }
    EXPECT_GT(alive * kDt, 5.0f);
    // The next one follows once the first has gone.
    ASSERT_LE(propstest::stepUntil(f.rig, 600, [&] { return !f.missiles().empty(); }), 600);
}

TEST(FixedBattery, AFalseConditionKeepsItIdle)
{
    GameRig rig;
    propstest::addFlatField(rig, 60, 14);
    // "Not" over nothing: always false.
    rig.addPlaced(FixedBattery::typeId(), Vector3(10, 1, 0.5f), propstest::withCondition(propstest::Cond{{}, true}));
    rig.addEntrance(0, Vector3(16, 1, 0.5f), Vector3(1, 0, 0));
    rig.build();
    rig.steps(600);
    const auto battery = firstOf<FixedBattery>(rig.model());
    // With the condition never true, the yaw stays 0 and nothing is fired.
    EXPECT_EQ(battery->getAim().yaw, 0.0f);
    EXPECT_TRUE(gametest::objectsOf<Missile>(rig.model()).empty());
}

// ---- missile ----

// A missile added to a flat field 14 high; the player at x.
struct MissileField {
    GameRig rig;
    boost::shared_ptr<Missile> missile;
    // No build here: start() builds and takes one step, so orientation set before it is used.
    MissileField(const Vector3& at, float playerX, const std::vector<std::string>& rows = {})
    {
        if (rows.empty())
            propstest::addFlatField(rig, 60, 14);
        else
            rig.addPlain(rows, Vector3(0, 0, 0));
        missile = boost::make_shared<Missile>();
        missile->setPosition(at);
        rig.addObject(missile);
        rig.addEntrance(0, Vector3(playerX, 1, 0.5f), Vector3(1, 0, 0));
    }
    void start()
    {
        rig.build();
        rig.step();
    }
};

TEST(Missile, APlacedMissileStartsAtIdentityAndOneFlyingAwayDoesNotTurn)
{
    // Placed by the file straight behind the player's box centre along z:
    // the nose (0, 0, -1) points away from it.
    GameRig rig;
    propstest::addFlatField(rig, 60, 14);
    // The missile stands 5.5 behind the player along z.
    rig.addPlaced(Missile::typeId(), Vector3(10, 1.7f, -5.0f));
    rig.addEntrance(0, Vector3(10, 1, 0.5f), Vector3(1, 0, 0));
    rig.build();
    rig.step();
    const auto missile = firstOf<Missile>(rig.model());
    ASSERT_TRUE(missile);
    // The identity quaternion gives the nose (0, 0, -1).
    EXPECT_EQ(missile->getOrientation(), Vector4(0, 0, 0, 1));
    EXPECT_EQ(missile->getNose(), Vector3(0, 0, -1));
    rig.steps(300);
    EXPECT_EQ(missile->getOrientation(), Vector4(0, 0, 0, 1));
    // It moved more than 5 along -z with x unchanged, and so never turned.
    EXPECT_LT(missile->getPosition().z, -10.0f);
    EXPECT_EQ(missile->getPosition().x, 10.0f);
    // Its life ends it.
    const int exploded = propstest::stepUntil(rig, 900, [&] { return missile->getState() != Missile::kFlying; });
    // exploded counts only the steps after the 301 already taken (1 and then 300). The total comes
    // within 3 steps of 15 s.
    EXPECT_NEAR((301 + exploded) * kDt, 15.0f, 3 * kDt);
    // The player far from the blast keeps all 1000 hit points.
    EXPECT_EQ(rig.player().getHitPoints(), 1000);
}

TEST(Missile, WithItsFlightBoxItExplodesOnAnyContactAlsoBeforeArming)
{
    // A wall at x 12 between the missile and the player.
    std::vector<std::string> rows(14, std::string(60, '.'));
    for (std::string& r : rows)
        r[12] = '#';
    rows.push_back(std::string(60, '#'));
    MissileField f(Vector3(11, 3, 0.5f), 30.0f, rows);
    // A yaw of -π/2 points the missile along +x, into the wall one unit away.
    f.missile->setOrientation(-1.5707964f, 0.0f);
    f.start();
    EXPECT_FALSE(f.missile->getLocalBounds().isEmpty());
    const int exploded = propstest::stepUntil(f.rig, 120, [&] { return f.rig.hasEvent(kEventExplosion); });
    ASSERT_LE(exploded, 120);
    // It explodes before its arming time.
    EXPECT_LT(f.missile->getTime(), Missile::kArmingTime);
    EXPECT_EQ(f.missile->getState(), Missile::kExploding);
    // The flight box is emptied once it explodes.
    EXPECT_TRUE(f.missile->getLocalBounds().isEmpty());
    // The blast on the next step, then a second in the exploding state, then gone.
    EXPECT_FALSE(f.missile->isBlastDone());
    f.rig.step();
    EXPECT_TRUE(f.missile->isBlastDone());
    const int gone = propstest::stepUntil(f.rig, 120, [&] { return !firstOf<Missile>(f.rig.model()); });
    // Gone 60 to 63 steps after the blast step.
    EXPECT_GE(gone, 60);
    EXPECT_LE(gone, 63);
}

TEST(Missile, HomesInAndHurtsThePlayerWithKnockBack)
{
    MissileField f(Vector3(10, 3, 0.5f), 16.0f);
    f.missile->setOrientation(-1.5707964f, 0.0f);
    f.start();
    const int exploded = propstest::stepUntil(f.rig, 900, [&] { return f.rig.hasEvent(kEventExplosion); });
    ASSERT_LE(exploded, 900);
    f.rig.step();
    // The hit takes 100 from the player's 1000 hit points.
    EXPECT_EQ(f.rig.player().getHitPoints(), 900);
    EXPECT_TRUE(f.rig.player().isKnockedBack());
}

TEST(Missile, ANoseSlightlyLongerThanUnitAtRightAnglesStaysFinite)
{
    MissileField f(Vector3(10, 1.7f, 0.5f), 16.0f);
    // Length 1.0001, nose (0, 0, -1.0002): at right angles to the player.
    f.missile->setOrientationQuaternion(Vector4(0, 0, 0, 1.0001f));
    f.start();
    for (int i = 0; i < 30; ++i) {
        f.rig.step();
        // The step index is printed on failure.
        ASSERT_TRUE(finite(f.missile->getOrientation())) << i;
        ASSERT_TRUE(finite(f.missile->getPosition())) << i;
        ASSERT_TRUE(finite(f.missile->getVelocity())) << i;
    }
    // It turned toward the player, at most 2 degrees a step.
    const Vector3 nose = f.missile->getNose();
    EXPECT_GT(nose.x, 0.0f);
    // std::min keeps asin's argument within its domain. The turn is bounded by 31 steps (the start
    // step and 30 more) at 2 degrees each.
    EXPECT_LE(std::asin(std::min(1.0f, nose.x)), 31 * 2 * kDegree);
}

TEST(Missile, WithoutAPlayerItExplodes)
{
    GameRig rig;
    propstest::addFlatField(rig, 60, 14);
    rig.addPlaced(Missile::typeId(), Vector3(10, 5, 0.5f));
    // No input and no player, so the missile has no target.
    rig.useNoInput(true);
    rig.build();
    rig.model().setPlayer({});
    rig.step();
    rig.step();
    const auto missile = firstOf<Missile>(rig.model());
    EXPECT_EQ(missile->getState(), Missile::kExploding);
}

} // namespace

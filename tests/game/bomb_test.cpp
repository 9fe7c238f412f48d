/*
 * Tests Bomb through a player picking it up, its fuse, its explosion and what happens after.
 * BombField builds a flat field with the bomb as placed 1, a once-switch as placed 2 and the
 * player at playerX. It runs ten steps and then looks up the bomb. pickUp presses attack once and
 * then steps until the player holds the bomb. Other tests light the bomb directly, shorten its
 * fuse, douse it or gate it behind the switch.
 */
#include "game/objects/Bomb.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/Switches.h"
#include "tests/game/game_test_objects.h"
#include "tests/game/props_rig.h"

#include <gtest/gtest.h>

namespace {

using namespace ro2;
using nuvo::math::vecmath::Vector3;
using propstest::Cond;
using propstest::firstOf;
using propstest::placedId;
using propstest::withCondition;
using testsupport::GameRig;
using testsupport::MgfObject;
using testsupport::pressWord;

constexpr float kDt = lumo::kFieldStepSeconds;

// A bomb (placed 1) at x 10 on the floor, the player standing on it, and a
// once-switch (placed 2) far away.
struct BombField {
    GameRig rig;
    boost::shared_ptr<Bomb> bomb;
    explicit BombField(const MgfObject& properties = {}, float playerX = 10.0f)
    {
        propstest::addFlatField(rig);
        rig.addPlaced(Bomb::typeId(), Vector3(10, 1, 0.5f), properties);
        rig.addPlaced(SwitchOnce::typeId(), Vector3(30, 1, 0.5f));
        rig.addEntrance(0, Vector3(playerX, 1.5f, 0.5f), Vector3(1, 0, 0));
        rig.build();
        rig.steps(10);
        bomb = firstOf<Bomb>(rig.model());
    }
    // Grabs the bomb underfoot; answers the step count until it is held.
    void pickUp()
    {
        // One step with attack pressed starts the grab; plain steps follow until the hold state is
        // holding, at most 30.
        rig.step(pressWord({kActionAttack}));
        for (int i = 0; i < 30 && rig.player().getHoldState() != PlayerToken::kHoldHolding; ++i)
            rig.step();
        ASSERT_EQ(rig.player().getHoldState(), PlayerToken::kHoldHolding);
    }
};

TEST(Bomb, APickedUpBombExplodesInTheHandsEightSecondsLater)
{
    BombField f;
    ASSERT_TRUE(f.bomb);
    EXPECT_EQ(f.bomb->getState(), Bomb::kIdle);
    // An idle bomb carries the full 8 s fuse.
    EXPECT_EQ(f.bomb->getFuseLeft(), 8.0f);
    f.pickUp();
    EXPECT_EQ(f.bomb->getState(), Bomb::kBurning);
    EXPECT_TRUE(f.bomb->isHeld());
    const float lit = f.bomb->getStateStamp();
    const int steps = propstest::stepUntil(f.rig, 600, [&] { return f.rig.hasEvent(kEventExplosion); });
    ASSERT_LE(steps, 600);
    // The explosion comes at the start of the step after the fuse ran out.
    EXPECT_NEAR(f.bomb->getStateStamp() - lit, 8.0f, 1.5f * kDt);
    EXPECT_EQ(f.bomb->getState(), Bomb::kExploded);
    // The holder takes 250 damage and no knock-back.
    EXPECT_EQ(f.rig.player().getHitPoints(), 1000 - 250);
    EXPECT_FALSE(f.rig.player().isKnockedBack());
    EXPECT_TRUE(f.bomb->getLocalBounds().isEmpty());
    // Dropped by the holder in the same step.
    EXPECT_NE(f.rig.player().getHoldState(), PlayerToken::kHoldHolding);
    EXPECT_FALSE(f.bomb->isHeld());
}

TEST(Bomb, AnExplodedBombReadsAsAnOnSwitchForOneAndAHalfSecondsThenGoes)
{
    // The player stands at x 20, away from the bomb.
    BombField f({}, 20.0f);
    const boost::weak_ptr<Bomb> weak = f.bomb;
    EXPECT_FALSE(f.bomb->isOn());
    f.bomb->lightFuse();
    // The fuse is cut to 0.5 s after lighting, so it goes off within 60 steps.
    f.bomb->setFuseTime(0.5f);
    ASSERT_LE(propstest::stepUntil(f.rig, 60, [&] { return f.bomb->isOn(); }), 60);
    // Exactly one explosion event.
    EXPECT_EQ(gametest::countModelEvents(f.rig.model(), kEventExplosion), 1);
    EXPECT_FALSE(f.bomb->canBeHeld());
    // An exploded bomb refuses to be held.
    EXPECT_FALSE(f.bomb->beginHold(nullptr));
    // Releases the test's strong pointer so the bomb's removal can be seen through the weak one.
    f.bomb.reset();
    const int gone = propstest::stepUntil(f.rig, 200, [&] { return !f.rig.model().findObjectById(placedId(1)); });
    // Removed 89 to 91 steps after it turns on, the one and a half seconds of the test name.
    EXPECT_GE(gone, 89);
    EXPECT_LE(gone, 91);
    EXPECT_TRUE(weak.expired());
}

TEST(Bomb, ADousedBombRelitKeepsItsRemainingFuse)
{
    BombField f({}, 20.0f);
    f.bomb->lightFuse();
    f.rig.steps(180);
    const float left = f.bomb->getFuseLeft();
    // 180 steps use about 3 s of the 8 s fuse.
    EXPECT_NEAR(left, 5.0f, 2 * kDt);
    f.bomb->douse();
    EXPECT_EQ(f.bomb->getState(), Bomb::kIdle);
    f.rig.steps(600);
    EXPECT_EQ(f.bomb->getState(), Bomb::kIdle);
    EXPECT_EQ(f.bomb->getFuseLeft(), left);
    f.bomb->lightFuse();
    const int steps = propstest::stepUntil(f.rig, 600, [&] { return f.bomb->isOn(); });
    // Once lit again, it explodes after the time left when it was doused.
    EXPECT_NEAR(steps * kDt, left, 2 * kDt);
    // Douse does nothing once exploded or while idle.
    f.bomb->douse();
    EXPECT_TRUE(f.bomb->isOn());
}

TEST(Bomb, ADoorConditionLightsAnIdleBomb)
{
    // The condition waits on placed 2, the once-switch.
    BombField f(withCondition(Cond{{2}}), 20.0f);
    f.rig.steps(60);
    EXPECT_EQ(f.bomb->getState(), Bomb::kIdle);
    // Turning the switch on lights the bomb within one step.
    boost::dynamic_pointer_cast<SwitchOnce>(f.rig.model().findObjectById(placedId(2)))->setOn(true);
    f.rig.step();
    EXPECT_EQ(f.bomb->getState(), Bomb::kBurning);
}

TEST(Bomb, TheBlastHurtsEnemiesAndSparesWhatIsOutOfReach)
{
    GameRig rig;
    propstest::addFlatField(rig);
    rig.addPlaced(Bomb::typeId(), Vector3(10, 1, 0.5f));
    // Enemies stand 2 and 6 from the bomb. Only the nearer loses hit points (1000 to 600); the
    // player at x 30 is untouched.
    rig.addPlaced(gametest::TestEnemy::typeId(), Vector3(12, 1, 0.5f), MgfObject().number("HitPoints", 1000));
    rig.addPlaced(gametest::TestEnemy::typeId(), Vector3(16, 1, 0.5f), MgfObject().number("HitPoints", 1000));
    rig.addEntrance(0, Vector3(30, 1, 0.5f), Vector3(1, 0, 0));
    rig.build();
    rig.step();
    const auto bomb = firstOf<Bomb>(rig.model());
    bomb->lightFuse();
    bomb->setFuseTime(0.1f);
    ASSERT_LE(propstest::stepUntil(rig, 30, [&] { return bomb->isOn(); }), 30);
    const auto enemies = gametest::objectsOf<gametest::TestEnemy>(rig.model());
    ASSERT_EQ(enemies.size(), 2u);
    EXPECT_EQ(enemies[0]->getHitPoints(), 600);
    EXPECT_EQ(enemies[1]->getHitPoints(), 1000);
    EXPECT_EQ(rig.player().getHitPoints(), 1000);
}

TEST(Bomb, APlainCapturedBombStopsMovingSideways)
{
    // A bomb outside any field has no plain.
    Bomb loose;
    EXPECT_FALSE(loose.getPlain());
    BombField f({}, 20.0f);
    EXPECT_TRUE(f.bomb->getPlain());
    EXPECT_EQ(f.bomb->getVelocity().x, 0.0f);
    // Mass 30.
    EXPECT_EQ(f.bomb->getMass(), 30.0f);
}

} // namespace

/*
 * Tests how the player token grabs, carries, throws, kicks off from and lets go of a holdable
 * object, driving a GameRig one fixed step at a time with pressed or held action words. HandsField
 * builds the shared field and runs five settling steps, after which the player stands on a
 * counting crate. Its helpers chain: hold calls grab, and the kick-off tests call jumpAndRise
 * after hold. The crate's begins and ends counters record how often a hold starts and ends, and
 * most tests check those counts along with the player's hold state.
 */
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerMagicalBullet.h"
#include "game/objects/PlayerToken.h"
#include "tests/game/game_test_objects.h"
#include "tests/support/game_rig.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ro2;
using gametest::CountingCrate;
using gametest::TestEnemy;
using gametest::objectsOf;
using nuvo::math::vecmath::Vector3;
using testsupport::GameRig;
using testsupport::MgfObject;
using testsupport::holdWord;
using testsupport::pressWord;

// On a plain facing +z Left runs toward +x.
constexpr int kTowardPlusX = kActionLeft;

// The player stands on a crate at x 10 on a floor whose top is y 1; with a
// ceiling, cells y 4..5 above are solid.
struct HandsField {
    GameRig rig;
    // Kept so a test can flip acceptHold or holdable and read the begins and ends counters.
    boost::shared_ptr<CountingCrate> crate;

    explicit HandsField(bool ceiling = false)
    {
        // Five empty rows of 40 cells with one solid row pushed below them as the floor; the
        // ceiling variant makes row 1 solid too.
        std::vector<std::string> rows(5, std::string(40, '.'));
        if (ceiling)
            rows[1] = std::string(40, '#');
        rows.push_back(std::string(40, '#'));
        rig.addPlain(rows, Vector3(0, 0, 0));
        // The entrance at y 2 puts the player's feet on top of the crate, which rests on the floor
        // at y 1; the case loop asserts that the crate is underfoot before each run.
        rig.addEntrance(0, Vector3(10, 2, 0.5f), Vector3(1, 0, 0));
        crate.reset(new CountingCrate);
        crate->setPosition(Vector3(10, 1, 0.5f));
        rig.addObject(crate);
        rig.build();
        // Settling steps so the player has landed before any test acts.
        rig.steps(5);
    }
    PlayerToken& player() { return rig.player(); }

    // Attack, then the steps until the grab is decided.
    void grab()
    {
        // One attack press must raise exactly one grabbed event, whether or not the crate then
        // accepts the hold.
        rig.step(pressWord({kActionAttack}));
        EXPECT_EQ(rig.countEvents(kEventPlayerGrabbed), 1);
        // Capped at 20 steps so a grab that never resolves fails the later assertions instead of
        // looping forever.
        for (int i = 0; i < 20 && player().getHoldState() == PlayerToken::kHoldGrabbing; ++i)
            rig.step();
    }
    // Grabs and lands with the crate overhead.
    void hold()
    {
        grab();
        ASSERT_EQ(player().getHoldState(), PlayerToken::kHoldHolding);
        // Twenty steps let the lift finish and the player land with the crate overhead.
        rig.steps(20);
        ASSERT_TRUE(player().isOnGround());
    }
    // Jumps off the floor and rises until the feet are above y 2.3.
    void jumpAndRise()
    {
        rig.step(pressWord({kActionJump}));
        for (int i = 0; i < 30 && player().getPosition().y < 2.3f; ++i)
            rig.step();
        // Still rising, so a following jump press comes while the player is in the air.
        ASSERT_GT(player().getVelocity().y, 0.0f);
    }
};

TEST(PlayerHands, EveryWayAHoldEndsCallsEndHoldOnce)
{
    // One way a hold can end, with the begins and ends counts the crate must show once the
    // player's hands are free.
    struct Case {
        const char* name;
        bool ceiling;
        std::function<void(HandsField&)> run;
        int begins;
        int ends;
    };
    const Case cases[] = {
        {"a grab cancelled by stepping off within 0.2 s", false,
         [](HandsField& f) {
             f.rig.step(pressWord({kActionAttack}));
             EXPECT_EQ(f.player().getHoldState(), PlayerToken::kHoldGrabbing);
             EXPECT_FALSE(f.player().canMove());
             // Five steps is short of the 11 to 12 steps a full grab takes, so the grab is still
             // in progress when the player is moved 4 units away.
             f.rig.steps(5);
             f.player().setPosition(Vector3(14, 1, 0.5f));
             f.rig.steps(20);
             // The hold never began, hence 0 begins and 0 ends.
             EXPECT_FALSE(f.player().getHeldObject());
         },
         0, 0},
        {"a refused grab", false,
         [](HandsField& f) {
             // The crate is asked once and refuses: 1 begin and no end.
             f.crate->acceptHold = false;
             f.grab();
         },
         1, 0},
        {"a lift with no room leaves the object in place", true,
         [](HandsField& f) {
             f.grab();
             EXPECT_EQ(f.crate->getPosition(), Vector3(10, 1, 0.5f));
             // The ceiling blocks the lift, so the crate stays put and the feet stay on its top at
             // y 2.
             EXPECT_NEAR(f.player().getPosition().y, 2.0f, 1e-4f);
         },
         1, 1},
        {"a knock-back", false,
         [](HandsField& f) {
             f.hold();
             // Damage taken while holding; the case expects the hold to end within the next step.
             f.player().hurt(10, true, Vector3(), false);
             f.rig.step();
         },
         1, 1},
        {"a throw", false,
         [](HandsField& f) {
             f.hold();
             f.rig.step(pressWord({kActionAttack}));
             EXPECT_EQ(f.rig.countEvents(kEventPlayerThrew), 1);
             EXPECT_EQ(f.player().getHoldState(), PlayerToken::kHoldThrowing);
             // The hold ends in the same step as the throw press, while the throwing state goes on
             // for seven more steps and is over after the eighth.
             EXPECT_EQ(f.crate->ends, 1);
             f.rig.steps(7);
             EXPECT_EQ(f.player().getHoldState(), PlayerToken::kHoldThrowing);
             f.rig.step();
         },
         1, 1},
        {"a kick-off", false,
         [](HandsField& f) {
             f.hold();
             f.jumpAndRise();
             // A second jump press while rising is the kick-off.
             f.rig.step(pressWord({kActionJump}));
             EXPECT_EQ(f.rig.countEvents(kEventKickedOff), 1);
         },
         1, 1},
        {"an object that stops being holdable", false,
         [](HandsField& f) {
             f.hold();
             // The crate withdraws its holdability mid-carry, and one step ends the hold.
             f.crate->holdable = false;
             f.rig.step();
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh field per case, so the counters start at zero each time.
        HandsField f(c.ceiling);
        ASSERT_EQ(f.player().getObjectUnderfoot().get(), static_cast<Holdable*>(f.crate.get()));
        c.run(f);
        EXPECT_EQ(f.player().getHoldState(), PlayerToken::kHoldFree);
        EXPECT_EQ(f.crate->begins, c.begins);
        EXPECT_EQ(f.crate->ends, c.ends);
        // Nothing more happens afterwards.
        f.rig.steps(30);
        EXPECT_EQ(f.crate->begins, c.begins);
        EXPECT_EQ(f.crate->ends, c.ends);
    }
}

TEST(PlayerHands, AttackOnAHoldableGrabsAndFiresNothing)
{
    HandsField f;
    f.rig.step(pressWord({kActionAttack}));
    EXPECT_EQ(f.rig.countEvents(kEventPlayerGrabbed), 1);
    EXPECT_EQ(f.rig.countEvents(kEventPlayerFired), 0);
    EXPECT_TRUE(objectsOf<PlayerMagicalBullet>(f.rig.model()).empty());
    // Event 0 of the step is the grab, and it names the crate as the other object.
    EXPECT_EQ(f.rig.model().getEvent(0).other, f.crate);
    EXPECT_EQ(f.player().getHeldObject().get(), static_cast<Holdable*>(f.crate.get()));
    // The grab completes after 0.2 s.
    int steps = 0;
    while (f.player().getHoldState() == PlayerToken::kHoldGrabbing && steps < 20) {
        f.rig.step();
        steps += 1;
    }
    // A 0.2 s grab takes 11 or 12 steps; the range allows for rounding of the step time.
    EXPECT_GE(steps, 11);
    EXPECT_LE(steps, 12);
    EXPECT_EQ(f.player().getHoldState(), PlayerToken::kHoldHolding);
    EXPECT_EQ(f.player().getGrabDuration(), 0.2f);
    EXPECT_EQ(f.player().getThrowDuration(), 0.125f);
}

TEST(PlayerHands, AttackInTwoStepsWithNothingUnderfootFiresTwoBullets)
{
    HandsField f;
    // At x 20 the player is 10 units from the crate with nothing underfoot, so attack falls back
    // to firing.
    f.player().setPosition(Vector3(20, 1, 0.5f));
    f.rig.steps(3);
    ASSERT_FALSE(f.player().getObjectUnderfoot());
    f.rig.step(pressWord({kActionAttack}));
    EXPECT_EQ(f.rig.countEvents(kEventPlayerFired), 1);
    f.rig.step(pressWord({kActionAttack}));
    // Each step's press raises its own fired event, and both bullets are still alive after the
    // second step.
    EXPECT_EQ(f.rig.countEvents(kEventPlayerFired), 1);
    EXPECT_EQ(objectsOf<PlayerMagicalBullet>(f.rig.model()).size(), 2u);
    EXPECT_EQ(f.player().getHoldState(), PlayerToken::kHoldFree);
}

// Within one step's fall: the carry aims at the head before the contact
// pass takes back the player's own fall onto the floor.
TEST(PlayerHands, ACarriedObjectsBottomStaysOneAndAHalfAboveTheFeet)
{
    HandsField f;
    f.hold();
    EXPECT_TRUE(f.player().isHolding());
    for (int i = 0; i < 60; ++i) {
        f.rig.step(holdWord({kTowardPlusX}));
        // Each of the 60 running steps keeps the crate 1.5 above the feet within 0.01 and directly
        // over them in x.
        ASSERT_NEAR(f.crate->getPosition().y - f.player().getPosition().y, 1.5f, 0.01f) << i;
        ASSERT_NEAR(f.crate->getPosition().x, f.player().getPosition().x, 1e-3f) << i;
    }
    // Started at x 10, so more than 3 units were covered while carrying.
    EXPECT_GT(f.player().getPosition().x, 13.0f);
    EXPECT_EQ(f.crate->ends, 0);
}

// A cell at the carried object's height stops it, and the leash stops the
// player from running on below.
TEST(PlayerHands, ThePlayerCannotRunAwayFromAnObjectCaughtByAWall)
{
    GameRig rig;
    std::vector<std::string> rows(5, std::string(40, '.'));
    // A single solid cell at the crate's carried height, in the player's running direction.
    rows[2][16] = '#'; // y 3..4
    rows.push_back(std::string(40, '#'));
    rig.addPlain(rows, Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(10, 2, 0.5f), Vector3(1, 0, 0));
    boost::shared_ptr<CountingCrate> crate(new CountingCrate);
    crate->setPosition(Vector3(10, 1, 0.5f));
    rig.addObject(crate);
    rig.build();
    rig.steps(5);
    rig.step(pressWord({kActionAttack}));
    rig.steps(30);
    ASSERT_TRUE(rig.player().isHolding());
    rig.steps(120, holdWord({kTowardPlusX}));
    EXPECT_TRUE(rig.player().isHolding());
    // The crate stops at or before x 15.5, and the player may not get 0.2 or more ahead of it.
    EXPECT_LE(crate->getPosition().x, 15.5f + 1e-3f);
    EXPECT_LT(rig.player().getPosition().x - crate->getPosition().x, 0.2f);
    EXPECT_EQ(crate->ends, 0);
}

TEST(PlayerHands, AThrownObjectLeavesAlongTheFacingWithoutAnUpwardPush)
{
    HandsField f;
    f.hold();
    // Height of the crate while held, to check that the throw sends it lower rather than upward.
    const float y = f.crate->getPosition().y;
    f.rig.step(pressWord({kActionAttack}));
    // While it is free in the air only gravity changes its vertical speed.
    float vy = f.crate->getVelocity().y;
    for (int i = 0; i < 8; ++i) {
        f.rig.step();
        if (i < 2) {
            // For the first two free steps the vertical speed changes by exactly gravity times one
            // step, so the throw added no upward push.
            EXPECT_NEAR(f.crate->getVelocity().y - vy, -29.0f * lumo::kFieldStepSeconds, 1e-3f) << i;
        }
        vy = f.crate->getVelocity().y;
    }
    EXPECT_EQ(f.player().getHoldState(), PlayerToken::kHoldFree);
    EXPECT_GT(f.crate->getVelocity().x, 8.0f);
    EXPECT_LT(f.crate->getPosition().y, y);
    // Thrown along +x: faster than 8 and more than 0.5 ahead of the player.
    EXPECT_GT(f.crate->getPosition().x, f.player().getPosition().x + 0.5f);
}

TEST(PlayerHands, AKickOffPutsTheObjectUnderTheFeetAndJumps)
{
    HandsField f;
    f.hold();
    f.jumpAndRise();
    const float feet = f.player().getPosition().y;
    f.rig.step(pressWord({kActionJump}));
    EXPECT_EQ(f.rig.countEvents(kEventKickedOff), 1);
    EXPECT_EQ(f.rig.countEvents(kEventPlayerJumped), 1);
    // The crate's top (its y plus 1) ends up no higher than the feet plus 0.05.
    EXPECT_LT(f.crate->getPosition().y + 1.0f, feet + 0.05f);
    EXPECT_LT(f.crate->getVelocity().y, -1.0f);
    EXPECT_GT(f.player().getVelocity().y, 10.0f);
    // The kick-off happened in the latest step, so its timer equals exactly one step.
    EXPECT_NEAR(f.player().getTimeSinceKickOff(), lumo::kFieldStepSeconds, 1e-6f);
}

TEST(PlayerHands, WithNoRoomUnderTheFeetTheJumpIsBuffered)
{
    HandsField f;
    f.hold();
    f.rig.step(pressWord({kActionJump}));
    f.rig.step();
    ASSERT_FALSE(f.player().isOnGround());
    // Airborne one step after the jump but with feet still below y 2, there is no room for the
    // crate beneath them.
    ASSERT_LT(f.player().getPosition().y, 2.0f);
    f.rig.step(pressWord({kActionJump}));
    EXPECT_EQ(f.rig.countEvents(kEventKickedOff), 0);
    EXPECT_EQ(f.rig.countEvents(kEventPlayerJumped), 0);
    // No kick-off and no jump result, the buffer timer reads 0, and the hold carries on.
    EXPECT_EQ(f.player().getJumpBufferTimer(), 0.0f);
    EXPECT_TRUE(f.player().isHolding());
    EXPECT_EQ(f.crate->ends, 0);
}

TEST(PlayerHands, WithoutAnInputDeviceTheHandsRest)
{
    HandsField f;
    f.hold();
    // With no input device, the hold state time stays frozen and even an unholdable crate does not
    // end the hold, unlike the last case of the table.
    f.player().setInputDevice({});
    f.crate->holdable = false;
    const float time = f.player().getHoldStateTime();
    f.rig.steps(3);
    EXPECT_EQ(f.player().getHoldStateTime(), time);
    EXPECT_TRUE(f.player().isHolding());
    EXPECT_EQ(f.crate->ends, 0);
}

// A sleeping enemy is picked up like a crate and dropped when it wakes.
TEST(PlayerHands, ACarriedSleeperThatWakesIsDroppedInThatStep)
{
    GameRig rig;
    std::vector<std::string> rows(5, std::string(40, '.'));
    rows.push_back(std::string(40, '#'));
    rig.addPlain(rows, Vector3(0, 0, 0));
    // The player starts away from the enemy and is moved onto it only after it has been put to
    // sleep.
    rig.addEntrance(0, Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(TestEnemy::typeId(), Vector3(10, 1, 0.5f));
    rig.build();
    rig.step();
    const boost::shared_ptr<TestEnemy> enemy = objectsOf<TestEnemy>(rig.model()).at(0);
    // One second of sleep, well inside the 120-step wait below.
    enemy->putToSleep(1.0f);
    rig.player().setPosition(Vector3(10, 2, 0.5f));
    rig.steps(5);
    EXPECT_TRUE(rig.hasEvent(kEventTouchedSleeper));
    rig.step(pressWord({kActionAttack}));
    rig.steps(15);
    ASSERT_TRUE(rig.player().isHolding());
    EXPECT_EQ(enemy->begins, 1);
    // A begin was counted and the enemy now reports that the holder moves it.
    EXPECT_TRUE(enemy->isMovedByHolder());
    int steps = 0;
    while (enemy->isSleeping() && steps < 120) {
        rig.step();
        steps += 1;
        if (enemy->isSleeping()) {
            // The hold lasts through every step in which the enemy is still asleep.
            ASSERT_TRUE(rig.player().isHolding());
        }
    }
    EXPECT_EQ(rig.player().getHoldState(), PlayerToken::kHoldFree);
    EXPECT_EQ(enemy->ends, 1);
    // The wake-up ends the hold in the same step: one end, one wake-up and free hands.
    EXPECT_EQ(enemy->wakeUps, 1);
    // Awake, it is no longer holdable, and the throw of it never comes.
    EXPECT_FALSE(enemy->canBeHeld());
}

} // namespace

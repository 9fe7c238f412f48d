/*
 * Drives a player token through small GameRig fields and checks what it does. Each test adds
 * plains, an entrance, exits, event boxes or objects, calls build(), and then steps the model.
 * Each step takes one input word made with pressWord or holdWord. The checks read the posted
 * events, the player's state and the per-step frame log. Everything must be added before build().
 * The first step() lets the player join, so most tests spend one empty step before the input they
 * measure. The tests cover jump grace and buffering, the start countdown, exits, ending, damage
 * and healing, running, switching plains, event boxes, touching, determinism, footing, actor
 * queries and the action-state device.
 */
#include "field/BasicToken.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/Holdable.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/Touchable.h"
#include "game/objects/TypeIds.h"
#include "tests/support/game_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace ro2;
using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using testsupport::GameRig;
using testsupport::holdWord;
using testsupport::pressWord;

constexpr float kDt = lumo::kFieldStepSeconds;

// A floor at y 0 across the whole plain; the player stands at (x, 1, 0.5).
void addFlatField(GameRig& rig, int width = 40)
{
    // Five open rows above one solid row, each character one cell, with the last string as the
    // lowest row. The player entering at y 1 stands on top of that solid row.
    std::vector<std::string> rows(5, std::string(static_cast<size_t>(width), '.'));
    rows.push_back(std::string(static_cast<size_t>(width), '#'));
    rig.addPlain(rows, Vector3(0, 0, 0));
}

void placePlayer(GameRig& rig, const Vector3& at, const Vector3& facing = Vector3(1, 0, 0))
{
    // The player appears at entrance 0 when the rig is built and stepped, facing the given
    // direction.
    rig.addEntrance(0, at, facing);
}

// A platform of x 0..6 with its top at y 5 over a floor at y 0.
void addLedgeField(GameRig& rig)
{
    // Rows 2 to 5 and the bottom row are solid for x 0..6. That makes five solid rows under the
    // ledge top, against one under the open floor to its right.
    rig.addPlain({"..................", "..................", "######............", "######............",
                  "######............", "######............", "##################"},
                 Vector3(0, 0, 0));
    placePlayer(rig, Vector3(4.5f, 5, 0.5f));
}

// Named for where it moves the player on these plains, since Left on a plain facing +z runs toward
// +x. The Right run test further down shows the mirror case.
constexpr int kTowardPlusX = kActionLeft;

// On a plain facing +z Left runs toward +x. Walks off the ledge until a step leaves the player in the air; answers the steps.
int walkOffTheLedge(GameRig& rig)
{
    // Capped at 120 steps. The count returned includes the step that first left the player
    // airborne, so it is at least 1.
    for (int i = 0; i < 120; ++i) {
        rig.step(holdWord({kTowardPlusX}));
        if (!rig.player().isOnGround())
            return i + 1;
    }
    // ADD_FAILURE does not stop the test, so callers go on with -1; every caller shown ignores the
    // return value.
    ADD_FAILURE() << "never left the ledge";
    return -1;
}

TEST(PlayerJump, AJumpInTheFirstFourStepsOffALedgeIsServedTheFifthIsBuffered)
{
    // airStep counts airborne steps: walkOffTheLedge ends on air step 1, then airStep - 1 held
    // steps follow, so the press lands on air step airStep. For example, airStep 3 gives two held
    // steps and then the press.
    for (int airStep = 1; airStep <= 5; ++airStep) {
        // A fresh rig each round, so one attempt's jump cannot carry into the next.
        GameRig rig;
        addLedgeField(rig);
        rig.build();
        rig.step(); // the player joins and stands
        walkOffTheLedge(rig);
        rig.steps(airStep - 1, holdWord({kTowardPlusX}));
        rig.step(holdWord({kTowardPlusX}) | pressWord({kActionJump}));
        if (airStep <= 4) {
            EXPECT_TRUE(rig.hasEvent(kEventPlayerJumped)) << airStep;
        } else {
            // A press on the fifth air step posts no jump, and the jump buffer timer must read
            // exactly 0 afterwards.
            EXPECT_FALSE(rig.hasEvent(kEventPlayerJumped));
            EXPECT_EQ(rig.player().getJumpBufferTimer(), 0.0f);
        }
    }
}

TEST(PlayerJump, ABufferedPressJumpsOnLandingWithinFiveSteps)
{
    // Where the fall ends without any press.
    int landing = -1;
    {
        GameRig rig;
        addLedgeField(rig);
        rig.build();
        rig.step();
        walkOffTheLedge(rig);
        // A dry run with no press finds the step number on which the player first starts on the
        // ground. It works because every rig below is built the same way and falls the same way.
        for (int i = 0; i < 200 && landing < 0; ++i) {
            rig.step(holdWord({kTowardPlusX}));
            if (rig.player().isOnGround())
                landing = rig.stepCount() + 1; // the next step starts on the ground
        }
        // landing stays -1 if no ground was found within 200 steps, and the loop below would then
        // be meaningless, so the test stops here.
        ASSERT_GT(landing, 0);
    }
    for (int before = 1; before <= 6; ++before) {
        GameRig rig;
        addLedgeField(rig);
        rig.build();
        rig.step();
        walkOffTheLedge(rig);
        // Stops when stepCount() is landing - before - 1, so the press step gets number landing -
        // before. With landing 50 and before 3, the press falls on step 47, steps 48 and 49 are
        // held, and step 50 starts on the ground.
        while (rig.stepCount() < landing - before - 1)
            rig.step(holdWord({kTowardPlusX}));
        rig.step(holdWord({kTowardPlusX}) | pressWord({kActionJump}));
        // The press comes while airborne, so it must not jump at once.
        EXPECT_FALSE(rig.hasEvent(kEventPlayerJumped)) << before;
        while (rig.stepCount() < landing - 1) {
            rig.step(holdWord({kTowardPlusX}));
            EXPECT_FALSE(rig.hasEvent(kEventPlayerJumped)) << before;
        }
        rig.step(holdWord({kTowardPlusX}));
        // A press up to five steps before the landing step jumps on landing; one six steps before
        // is forgotten.
        EXPECT_EQ(rig.hasEvent(kEventPlayerJumped), before <= 5) << before;
    }
}

TEST(PlayerJump, APressWhileRisingIsBufferedNotServed)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.build();
    // Step 1 joins, step 2 jumps from the ground, and step 3 checks that the player is airborne
    // and still moving up.
    rig.step();
    rig.step(pressWord({kActionJump}));
    ASSERT_TRUE(rig.hasEvent(kEventPlayerJumped));
    rig.step();
    ASSERT_FALSE(rig.player().isOnGround());
    ASSERT_GT(rig.player().getVelocity().y, 0.0f);
    // A second press while rising must neither jump again nor set the jump buffer.
    rig.step(pressWord({kActionJump}));
    EXPECT_FALSE(rig.hasEvent(kEventPlayerJumped));
    // The expected grace timer value is exact; it is tied to the jump having happened.
    EXPECT_EQ(rig.player().getGraceTimer(), 99999.0f);
    EXPECT_EQ(rig.player().getJumpBufferTimer(), 0.0f);
    // The jump's upward speed is about 830 / 60.
    EXPECT_GT(rig.player().getPosition().y, 1.2f);
}

TEST(PlayerCountdown, NothingIsLoggedBeforeTheStartAndAJumpStartsPlay)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    // With the countdown kept, the model waits for a start input instead of playing at once.
    rig.setSkipCountdown(false);
    rig.build();
    // Idle steps during the wait log no input words.
    rig.steps(9);
    EXPECT_TRUE(rig.model().isWaitingForStart());
    EXPECT_TRUE(rig.player().getFrameLog().empty());
    rig.step(pressWord({kActionJump}));
    EXPECT_TRUE(rig.model().isPlaying());
    // The step whose press ends the countdown is already a playing step and is logged. Every later
    // step adds one word, so five more steps give six.
    EXPECT_EQ(rig.player().getFrameLog().size(), 1u);
    rig.steps(5);
    EXPECT_EQ(rig.player().getFrameLog().size(), 6u);
}

TEST(PlayerCountdown, AttackAlsoStartsPlayButADirectionDoesNot)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.setSkipCountdown(false);
    rig.build();
    // Held directions neither start play nor move the player while the model waits.
    rig.steps(3, pressWord({kActionRight, kActionUp}));
    EXPECT_TRUE(rig.model().isWaitingForStart());
    EXPECT_EQ(rig.player().getPosition(), Vector3(10, 1, 0.5f));
    rig.step(pressWord({kActionAttack}));
    EXPECT_TRUE(rig.model().isPlaying());
}

TEST(PlayerCountdown, AReplayNeverStartsEarly)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.setSkipCountdown(false);
    // useNoInput leaves the player with no device of the rig's own, so the replay installed below
    // is the only input.
    rig.useNoInput(true);
    rig.build();
    boost::shared_ptr<PlayerInputDeviceReplay> replay(new PlayerInputDeviceReplay);
    // Every recorded word is a jump press, yet the replay must not end the countdown before the
    // model's own timing.
    replay->setFrames(std::vector<PlayerInputFrame>(200, pressWord({kActionJump})));
    rig.player().setInputDevice(replay);
    // After 100 steps the model is still waiting and nothing is logged; by step 130 it is playing.
    rig.steps(100);
    EXPECT_TRUE(rig.model().isWaitingForStart());
    EXPECT_TRUE(rig.player().getFrameLog().empty());
    rig.steps(30);
    EXPECT_TRUE(rig.model().isPlaying());
    // Every playing step read one recorded word, from the first on.
    const size_t logged = rig.player().getFrameLog().size();
    EXPECT_GT(logged, 0u);
    // All logged words must be copies of the same recorded press.
    EXPECT_EQ(rig.player().getFrameLog(), std::vector<PlayerInputFrame>(logged, pressWord({kActionJump})));
}

TEST(PlayerCountdown, OneWordPerPlayingStepAndNoneWithoutADevice)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.build();
    // stepWords feeds one word per step. Empty words and the raw word 0x4000 must be logged
    // unchanged too.
    const std::vector<PlayerInputFrame> words = {0, pressWord({kActionLeft}), holdWord({kActionLeft}), 0, 0x4000};
    rig.stepWords(words);
    EXPECT_EQ(rig.player().getFrameLog(), words);

    GameRig bare;
    addFlatField(bare);
    placePlayer(bare, Vector3(10, 1, 0.5f));
    // With no input device, the words passed to step() are never read: nothing is logged, and the
    // player neither runs nor moves.
    bare.useNoInput(true);
    bare.build();
    bare.steps(10, pressWord({kActionJump, kActionRight}));
    EXPECT_TRUE(bare.player().getFrameLog().empty());
    EXPECT_FALSE(bare.player().isRunning());
    EXPECT_EQ(bare.player().getPosition().x, 10.0f);
}

class ExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        addFlatField(rig);
        placePlayer(rig, Vector3(10, 1, 0.5f));
        // The exit sits at the player's own position, so Up reaches it without walking.
        rig.addExit(Vector3(10, 1, 0.5f));
        rig.build();
        // One step lets the player join before each test presses Up.
        rig.step();
    }
    GameRig rig;
};

TEST_F(ExitTest, UpOpensAClosedExitThenLeavesThroughItWhenOpen)
{
    // Counting this press as step 1, a press on step 61 below still finds the exit opening, and
    // one on step 62 passes through.
    rig.step(pressWord({kActionUp}));
    EXPECT_TRUE(rig.hasEvent(kEventExitOpening));
    EXPECT_FALSE(rig.hasEvent(kEventExitPassed));
    EXPECT_FALSE(rig.model().getExit(0)->isClosed());
    // Still opening: another press does nothing.
    rig.steps(59);
    rig.step(pressWord({kActionUp}));
    EXPECT_FALSE(rig.hasEvent(kEventExitOpening));
    EXPECT_FALSE(rig.hasEvent(kEventExitPassed));
    EXPECT_TRUE(rig.model().isPlaying());

    rig.step(pressWord({kActionUp}));
    EXPECT_TRUE(rig.hasEvent(kEventExitPassed));
    EXPECT_TRUE(rig.model().isEnded());
    // Passing an open exit ends the model with the exit reason and records exit 0 as both the
    // model's end exit and the player's reached exit.
    EXPECT_EQ(rig.model().getEndReason(), lumo::FieldModel::kEndReachedExit);
    ASSERT_TRUE(rig.model().getEndExit());
    EXPECT_EQ(rig.model().getEndExit()->getIndex(), 0);
    EXPECT_EQ(rig.player().getFinishState(), PlayerToken::kFinishCleared);
    ASSERT_TRUE(rig.player().hasReachedExit());
    EXPECT_EQ(rig.player().getReachedExit()->getIndex(), 0);
}

TEST_F(ExitTest, ThePlayerWalksOutForOneSecond)
{
    rig.step(pressWord({kActionUp}));
    rig.steps(60);
    // This press on step 62 after the first passes the now-open exit.
    rig.step(pressWord({kActionUp}));
    ASSERT_TRUE(rig.player().hasReachedExit());
    const float z0 = rig.player().getPosition().z;
    rig.steps(60);
    const float z1 = rig.player().getPosition().z;
    // Away from the exit's direction, the axis of its plain (0, 0, 1).
    EXPECT_EQ(rig.model().getExit(0)->getFacing(), Vector3(0, 0, 1));
    // After passing, the player walks along -z, opposite the exit's facing. Sixty steps cover
    // about one unit, with two steps' worth of slack allowed.
    EXPECT_NEAR(z0 - z1, 1.0f, 2.0f / 60.0f);
    EXPECT_EQ(rig.player().getFacing(), Vector3(0, 0, -1));
    rig.steps(30);
    // The walk-out then stops: 30 more steps change neither z nor height.
    EXPECT_EQ(rig.player().getPosition().z, z1);
    EXPECT_EQ(rig.player().getPosition().y, 1.0f);
}

TEST(PlayerEnd, GiveUpEndsWithReasonOneAndNoDeath)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.build();
    rig.step();
    // Giving up ends the model without death: there is no death event and no dying state, but the
    // finish still counts as failed.
    rig.step(pressWord({kActionGiveup}));
    EXPECT_TRUE(rig.model().isEnded());
    EXPECT_EQ(rig.model().getEndReason(), lumo::FieldModel::kEndGaveUp);
    EXPECT_FALSE(rig.hasEvent(kEventPlayerDied));
    EXPECT_FALSE(rig.player().isDying());
    EXPECT_EQ(rig.player().getFinishState(), PlayerToken::kFinishFailed);
    // After the end no help is asked.
    rig.step(pressWord({kActionHelp}));
    EXPECT_FALSE(rig.hasEvent(kEventPlayerHelp));
}

TEST(PlayerEnd, HelpPostsOnlyWhilePlaying)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.setSkipCountdown(false);
    rig.build();
    // A Help press during the countdown is dropped; the jump press on the next step starts play.
    rig.step(pressWord({kActionHelp}));
    EXPECT_FALSE(rig.hasEvent(kEventPlayerHelp));
    rig.step(pressWord({kActionJump}));
    rig.step(pressWord({kActionHelp}));
    // While playing, a fresh Help press posts exactly one help event.
    EXPECT_EQ(rig.countEvents(kEventPlayerHelp), 1);
    rig.step(holdWord({kActionHelp}));
    // Holding Help does not post again; only a new press counts.
    EXPECT_FALSE(rig.hasEvent(kEventPlayerHelp));
}

// Counts events of one kind straight from the model's event list. The damage tests use it to check
// what hurt() and die() posted when called outside a step.
int countModelEvents(const lumo::FieldModel& model, uint32_t kind)
{
    int n = 0;
    for (int i = 0; i < model.getEventCount(); ++i)
        n += model.getEvent(i).kind == kind ? 1 : 0;
    return n;
}

TEST(PlayerDamage, DamageBeyondTheHitPointsKillsWithoutADamageEvent)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.build();
    rig.step();
    // The player starts with 1000 hit points (see the heal test). A hit of 1200 clamps hit points
    // to 0 and posts a death event instead of a damage event.
    rig.player().hurt(1200, false, Vector3(), false);
    EXPECT_EQ(rig.player().getHitPoints(), 0);
    EXPECT_EQ(countModelEvents(rig.model(), kEventPlayerDied), 1);
    EXPECT_EQ(countModelEvents(rig.model(), kEventPlayerDamaged), 0);
    EXPECT_EQ(rig.model().getEndReason(), lumo::FieldModel::kEndDied);
    EXPECT_TRUE(rig.player().isDying());
    EXPECT_EQ(rig.player().getFinishState(), PlayerToken::kFinishFailed);
    // A dead player dies once.
    rig.player().die();
    EXPECT_EQ(countModelEvents(rig.model(), kEventPlayerDied), 1);
}

TEST(PlayerDamage, AKnockBackOnTheGroundProtectsForFiveEighthsOfASecond)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.build();
    rig.steps(2);
    // A knocked-back hit of 100 takes hit points from 1000 to 900 and starts a protection window.
    rig.player().hurt(100, true, Vector3(), false);
    EXPECT_EQ(rig.player().getHitPoints(), 900);
    EXPECT_EQ(countModelEvents(rig.model(), kEventPlayerDamaged), 1);
    EXPECT_TRUE(rig.player().isKnockedBack());
    const float knocked = rig.player().getLastDamageTime();
    float landed = 0;
    // Each step probes with a 10-point hit. The first probe that lowers hit points marks the end
    // of protection, and that hit's damage time is recorded.
    for (int i = 0; i < 60 && landed == 0; ++i) {
        rig.step();
        // The window is measured on the ground the whole time, per the test name.
        ASSERT_TRUE(rig.player().isOnGround());
        rig.player().hurt(10, false, Vector3(), false);
        if (rig.player().getHitPoints() < 900)
            landed = rig.player().getLastDamageTime();
    }
    // The gap between the knock-back and the first probe that hurts must be at least 0.625 s and
    // at most two steps' worth (2/60 s) more.
    EXPECT_GE(landed - knocked, 0.625f - 1e-4f);
    EXPECT_LE(landed - knocked, 0.625f + 2.0f / 60.0f);
}

TEST(PlayerDamage, InvincibleNeitherHurtsNorPushesButFallingOutKills)
{
    GameRig rig;
    // The floor is solid only for x 0..5, so x 8 has nothing below it.
    rig.addPlain({"..........", "..........", "#####....."}, Vector3(0, 0, 0));
    placePlayer(rig, Vector3(2, 1, 0.5f));
    rig.setInvincible(true);
    rig.build();
    rig.step();
    const Vector3 force = rig.player().getForce();
    // Invincibility ignores the damage, the push and the knock-back: hit points, force and status
    // all stay as they were.
    rig.player().hurt(500, true, Vector3(3000, 0, 0), true);
    EXPECT_EQ(rig.player().getHitPoints(), 1000);
    EXPECT_EQ(rig.player().getForce(), force);
    EXPECT_TRUE(rig.player().isStatusNormal());

    // Moved over the gap, the player falls out of the field and must still die within 300 steps
    // despite invincibility.
    rig.player().setPosition(Vector3(8, 1, 0.5f));
    bool died = false;
    for (int i = 0; i < 300 && !died; ++i) {
        rig.step();
        died = rig.hasEvent(kEventPlayerDied);
    }
    EXPECT_TRUE(died);
    EXPECT_EQ(rig.model().getEndReason(), lumo::FieldModel::kEndDied);
}

TEST(PlayerDamage, HealStopsAtTheMaximum)
{
    // A bare token, never added to a field, is enough for hurt and heal.
    PlayerToken player(Vector3(1, 0, 0));
    player.hurt(300, false, Vector3(), false);
    EXPECT_EQ(player.getHitPoints(), 700);
    // Healing 0 changes nothing. Healing 200 from 700 gives 900. Healing by the largest int clamps
    // at 1000 instead of wrapping.
    player.heal(0);
    EXPECT_EQ(player.getHitPoints(), 700);
    player.heal(200);
    EXPECT_EQ(player.getHitPoints(), 900);
    player.heal(2147483647);
    EXPECT_EQ(player.getHitPoints(), 1000);
}

TEST(PlayerRun, LeftAndRightTogetherDoNotRun)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.build();
    // Left and Right pressed and then held together cancel: no running, no run steps and no drift
    // in x.
    rig.step(pressWord({kActionLeft, kActionRight}));
    rig.steps(30, holdWord({kActionLeft, kActionRight}));
    EXPECT_FALSE(rig.player().isRunning());
    EXPECT_EQ(rig.player().getRunStepCount(), 0);
    EXPECT_NEAR(rig.player().getPosition().x, 10.0f, 1e-4f);
}

TEST(PlayerRun, RightOnAPlainFacingPlusZRunsTowardMinusXBelowTopSpeed)
{
    GameRig rig;
    addFlatField(rig);
    // Starts near the +x end of the 40-wide plain so the run toward -x has room.
    placePlayer(rig, Vector3(35, 1, 0.5f));
    rig.build();
    rig.step();
    float top = 0;
    for (int i = 0; i < 150; ++i) {
        rig.step(holdWord({kActionRight}));
        const Vector3& v = rig.player().getVelocity();
        // top tracks the largest speed in the xz plane seen in any step, which must stay at or
        // below 7.5.
        top = std::max(top, std::sqrt(v.x * v.x + v.z * v.z));
    }
    EXPECT_EQ(rig.player().getFacing(), Vector3(-1, 0, 0));
    EXPECT_LT(rig.player().getVelocity().x, -6.0f);
    EXPECT_LE(top, 7.5f);
    // All 150 held steps count as run steps, and the run never leaves the plain's depth at z 0.5.
    EXPECT_EQ(rig.player().getRunStepCount(), 150);
    EXPECT_NEAR(rig.player().getPosition().z, 0.5f, 1e-6f);
}

class PlainChangeTest : public ::testing::Test {
protected:
    void build(bool blocked)
    {
        addFlatField(rig);
        // The second plain lies at z 1, behind the first. In the blocked variant, a solid cell at
        // x 10 in the row just above its floor fills the spot the player at x 10.5 would move
        // into.
        rig.addPlain({"........................................", blocked ? "..........#............................." :
                                                                                "........................................",
                      "########################################"},
                     Vector3(0, 0, 1));
        placePlayer(rig, Vector3(10.5f, 1, 0.5f));
        rig.build();
        // The player joins on the front plain, plain 0.
        rig.step();
    }
    GameRig rig;
};

TEST_F(PlainChangeTest, DownMovesIntoThePlainBehindAtItsCentreAndLatches)
{
    build(false);
    const auto front = rig.model().getGrid()->getPlain(0);
    const auto back = rig.model().getGrid()->getPlain(1);
    ASSERT_EQ(rig.player().getPlain(), front);
    rig.step(pressWord({kActionDown}));
    EXPECT_EQ(rig.player().getPlain(), back);
    // The player arrives at z 1.5, the middle of the back plain's depth, and faces +z with the
    // switch latched.
    EXPECT_EQ(rig.player().getPosition().z, 1.5f);
    EXPECT_TRUE(rig.player().isPlainSwitchLatched());
    EXPECT_EQ(rig.player().getFacing(), Vector3(0, 0, 1));
    // Held on: the latch keeps the facing; let go: the latch clears.
    rig.step(holdWord({kActionDown}));
    EXPECT_TRUE(rig.player().isPlainSwitchLatched());
    // Up too soon after the switch stays.
    rig.step(pressWord({kActionUp}));
    EXPECT_EQ(rig.player().getPlain(), back);
    // An empty step releases every key, and that clears the latch.
    rig.step();
    EXPECT_FALSE(rig.player().isPlainSwitchLatched());
    rig.steps(30);
    // After 30 quiet steps, Up moves the player back to the front plain's middle at z 0.5.
    rig.step(pressWord({kActionUp}));
    EXPECT_EQ(rig.player().getPlain(), front);
    EXPECT_EQ(rig.player().getPosition().z, 0.5f);
}

TEST_F(PlainChangeTest, ABlockedMoveFails)
{
    build(true);
    const auto front = rig.model().getGrid()->getPlain(0);
    // The blocked back cell refuses the move: same plain, same z, and no latch is set.
    rig.step(pressWord({kActionDown}));
    EXPECT_EQ(rig.player().getPlain(), front);
    EXPECT_NEAR(rig.player().getPosition().z, 0.5f, 1e-6f);
    EXPECT_FALSE(rig.player().isPlainSwitchLatched());
}

TEST(PlayerEventBoxes, EnteringAndLeavingPostTheBoxNumber)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(35, 1, 0.5f));
    // Box 7 spans x 30..31. The player runs toward -x from x 35 and crosses it within 90 steps.
    rig.addEventBox(7, AxisAlignedBoxMinMax(30, 1, 0, 31, 3, 1));
    rig.build();
    std::vector<testsupport::RigEvent> seen;
    for (int i = 0; i < 90; ++i) {
        rig.step(holdWord({kActionRight}));
        for (const auto& e : rig.events())
            if (e.kind == kEventEnteredEventBox || e.kind == kEventLeftEventBox)
                seen.push_back(e);
    }
    // Exactly one entry and one exit event for the whole crossing. Each carries the box number as
    // its value, and the player's type as its subject.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, kEventEnteredEventBox);
    EXPECT_EQ(seen[0].value, 7u);
    EXPECT_EQ(seen[0].subject, PlayerToken::typeId());
    EXPECT_EQ(seen[1].kind, kEventLeftEventBox);
    EXPECT_EQ(seen[1].value, 7u);
    // Once the player is past the box, it has no current event box.
    EXPECT_FALSE(rig.player().getCurrentEventBox());
}

// A small fixed object that counts the touches it gets.
class TouchCounter : public lumo::BasicTokenFixed, public Touchable {
public:
    explicit TouchCounter(const nuvo::util::Guid& type) : type_(type)
    {
        setBounds(AxisAlignedBoxMinMax(-0.1f, 0, -0.1f, 0.1f, 0.2f, 0.1f));
    }
    const nuvo::util::Guid& getTypeId() const override { return type_; }
    void touch(PlayerToken*) override { ++touches; }
    int touches = 0;

private:
    nuvo::util::Guid type_;
};

TEST(PlayerTouch, UpTouchesOnlyTheFirstTouchableAndABoardTakesThePressFirst)
{
    const nuvo::util::Guid plainType("{00000000-0000-0000-0000-0000000000B1}");
    // Round one uses two plain touchables. In round two, the one on the +x side carries the
    // message board type id.
    for (bool boardFirst : {false, true}) {
        GameRig rig;
        addFlatField(rig);
        placePlayer(rig, Vector3(10, 1, 0.5f));
        boost::shared_ptr<TouchCounter> first(new TouchCounter(boardFirst ? messageBoardTypeId() : plainType));
        boost::shared_ptr<TouchCounter> second(new TouchCounter(plainType));
        // The first sits 0.6 to the +x side, where the player faces, and the second sits 0.6 to
        // the -x side.
        first->setPosition(Vector3(10.6f, 1.5f, 0.5f));
        second->setPosition(Vector3(9.4f, 1.5f, 0.5f));
        rig.addObject(first);
        rig.addObject(second);
        rig.build();
        rig.step();
        rig.step(pressWord({kActionUp}));
        // Only one object is touched per press, and it is the one on the facing side.
        EXPECT_EQ(second->touches, 0);
        if (boardFirst) {
            // A message board object is not touched. Instead, a single message board event names
            // the board type as its other party.
            EXPECT_EQ(first->touches, 0);
            ASSERT_EQ(rig.countEvents(kEventMessageBoard), 1);
            EXPECT_EQ(rig.events()[0].other, messageBoardTypeId());
        } else {
            EXPECT_EQ(first->touches, 1);
            EXPECT_FALSE(rig.hasEvent(kEventMessageBoard));
        }
        // Held Up touches nothing more.
        rig.step(holdWord({kActionUp}));
        EXPECT_LE(first->touches, 1);
    }
}

// Builds n random input words from a seeded mt19937, so the same seed always gives the same list.
// Each action except give-up stays held with odds 8 in 10 and starts being held with odds 2 in 10.
// Rising and falling edges add the pressed and released bits.
std::vector<PlayerInputFrame> randomWords(uint32_t seed, int n)
{
    std::mt19937 rng(seed);
    std::vector<PlayerInputFrame> words;
    PlayerInputFrame held = 0;
    for (int i = 0; i < n; ++i) {
        PlayerInputFrame w = 0;
        for (int a = 0; a < kPlayerActionCount; ++a) {
            // Give-up is never produced, so a random run cannot end the model that way.
            if (a == kActionGiveup)
                continue;
            // Reads bit 3*a of the previous word as that action's down bit.
            const bool was = (held >> (3 * a)) & 1u;
            const bool now = rng() % 10 < (was ? 8u : 2u);
            if (now)
                w |= playerInputBit(a, kInputDown);
            if (now && !was)
                w |= playerInputBit(a, kInputPressed);
            if (!now && was)
                w |= playerInputBit(a, kInputReleased);
        }
        held = w;
        words.push_back(w);
    }
    return words;
}

// A field with some obstacles, a back plain, an exit, an event box and a fixed seed. Two rigs
// built from it start in the same state.
void buildDigestField(GameRig& rig)
{
    rig.addPlain({"........................................", "..........#####.........................",
                  "........................................", "....##..................###.............",
                  "########################################"},
                 Vector3(0, 0, 0));
    rig.addPlain({"........................................", "........................................",
                  "########################################"},
                 Vector3(0, 0, 1));
    rig.addExit(Vector3(30, 1, 0.5f));
    rig.addEventBox(3, AxisAlignedBoxMinMax(12, 1, 0, 14, 3, 2));
    placePlayer(rig, Vector3(20, 1, 0.5f));
    rig.setSeed(99);
}

TEST(PlayerDeterminism, TwoRigsWithOneFieldAndWordListAgreeFor600Steps)
{
    GameRig a;
    GameRig b;
    buildDigestField(a);
    buildDigestField(b);
    // Both rigs keep the countdown, so the early words also exercise the wait for a start input.
    a.setSkipCountdown(false);
    b.setSkipCountdown(false);
    a.build();
    b.build();
    const std::vector<PlayerInputFrame> words = randomWords(3, 600);
    bool moved = false;
    for (int i = 0; i < 600; ++i) {
        a.step(words[static_cast<size_t>(i)]);
        b.step(words[static_cast<size_t>(i)]);
        // The digests must match after every step. ASSERT stops at the first step where they
        // differ and names it.
        ASSERT_EQ(a.digest(), b.digest()) << "step " << i;
        moved = moved || a.player().getPosition().x != 20.0f;
    }
    // Guards against a word list that never moved the player, which would make matching digests
    // prove little.
    EXPECT_TRUE(moved);
    EXPECT_EQ(a.player().getFrameLog(), b.player().getFrameLog());
}

} // namespace

namespace {

// A fixed box the player can stand on and carry.
class Crate : public lumo::BasicTokenFixed, public Holdable {
public:
    Crate() { setBounds(AxisAlignedBoxMinMax(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f)); }
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id("{00000000-0000-0000-0000-0000000000B2}");
        return id;
    }
    lumo::BasicToken* getToken() override { return this; }
    bool canBeHeld() override { return true; }
    void throwObject(PlayerToken*, const Vector3&, float) override {}
    void applyHoldForce(const Vector3&) override {}
    bool beginHold(PlayerToken*) override { return true; }
    void endHold(PlayerToken*) override {}
};

TEST(PlayerContacts, AHoldableUnderfootIsKeptForTheNextStep)
{
    GameRig rig;
    addFlatField(rig);
    // The player starts at y 2.5 above the crate, whose top is at y 2, and falls onto it.
    placePlayer(rig, Vector3(10, 2.5f, 0.5f));
    boost::shared_ptr<Crate> crate(new Crate);
    crate->setPosition(Vector3(10, 1, 0.5f));
    rig.addObject(crate);
    rig.build();
    bool seen = false;
    for (int i = 0; i < 60 && !seen; ++i) {
        rig.step();
        seen = rig.player().getObjectUnderfoot() != nullptr;
    }
    ASSERT_TRUE(seen);
    // The object underfoot is the crate, seen through its Holdable side, and the player rests on
    // its top.
    EXPECT_EQ(rig.player().getObjectUnderfoot().get(), static_cast<Holdable*>(crate.get()));
    EXPECT_NEAR(rig.player().getPosition().y, 2.0f, 1e-3f);
    // Stepping off the crate forgets it.
    rig.player().setPosition(Vector3(14, 1, 0.5f));
    // Two steps after being moved off the crate, the player no longer reports anything underfoot.
    rig.steps(2);
    EXPECT_FALSE(rig.player().getObjectUnderfoot());
}

TEST(PlayerJump, TheRainbowRaisesTheImpulse)
{
    float speeds[2] = {};
    for (int rainbow = 0; rainbow < 2; ++rainbow) {
        GameRig rig;
        addFlatField(rig);
        placePlayer(rig, Vector3(10, 1, 0.5f));
        rig.build();
        rig.step();
        // With the rainbow extended, the jump's upward speed rises from about 830/60 to about
        // 1200/60.
        if (rainbow)
            rig.model().extendRainbow();
        rig.step(pressWord({kActionJump}));
        speeds[rainbow] = rig.player().getVelocity().y;
    }
    EXPECT_NEAR(speeds[0], 830.0f / 60.0f, 1.0f);
    EXPECT_NEAR(speeds[1], 1200.0f / 60.0f, 1.0f);
}

TEST(ActorPlayerQueries, OffsetFacingAndRunningDirectionTowardThePlayer)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    boost::shared_ptr<Crate> crate(new Crate);
    rig.addObject(crate);
    rig.build();
    rig.step();

    // An actor of the field, left of the player.
    class Walker : public Actor {
    public:
        const nuvo::util::Guid& getTypeId() const override
        {
            static const nuvo::util::Guid id("{00000000-0000-0000-0000-0000000000B3}");
            return id;
        }
    };
    boost::shared_ptr<Walker> walker(new Walker);
    // Before joining a field, the walker has no player, and getOffsetToPlayer returns the fallback
    // argument as it is.
    EXPECT_FALSE(walker->getPlayer());
    EXPECT_EQ(walker->getOffsetToPlayer(Vector3(7, 7, 7)), Vector3(7, 7, 7));
    walker->setPosition(Vector3(4, 1, 0.5f));
    rig.model().addObject(walker);
    rig.step();
    // One step after being added to the model, the walker finds the rig's player.
    EXPECT_EQ(walker->getPlayer(), rig.playerPtr());
    const Vector3 offset = walker->getOffsetToPlayer();
    EXPECT_NEAR(offset.x, rig.player().getPosition().x - 4.0f, 1e-5f);
    // The player is to the walker's +x side, so it turns to face +x.
    walker->facePlayerHorizontally();
    EXPECT_EQ(walker->getFacing(), Vector3(1, 0, 0));
    // With no plain yet, the running direction toward the player is zero.
    EXPECT_EQ(walker->getRunningDirectionTowardPlayer(), Vector3());
    walker->ensurePlain();
    ASSERT_TRUE(walker->getPlain());
    // ensurePlain gives the walker a plain, and after that the direction is +x. The -0.0f compares
    // equal to 0 in float.
    EXPECT_EQ(walker->getRunningDirectionTowardPlayer(), Vector3(1, 0, -0.0f));
}

} // namespace

namespace {

TEST(PlayerActionStates, TheLiveDeviceStartsPlayAndSteersThroughTheRig)
{
    GameRig rig;
    addFlatField(rig);
    placePlayer(rig, Vector3(10, 1, 0.5f));
    rig.setSkipCountdown(false);
    // The rig feeds the player from action states instead of input words.
    rig.useActionStates(true);
    rig.build();
    rig.steps(9);
    EXPECT_TRUE(rig.model().isWaitingForStart());
    // Setting Jump down while waiting must start play on the next step.
    rig.states().setActionState(kActionJump, true, false, 90);
    rig.step();
    EXPECT_TRUE(rig.model().isPlaying());
    // The press was latched by the countdown; play sees the key held.
    EXPECT_EQ(rig.player().getFrameLog().back(), playerInputBit(kActionJump, kInputDown));
    rig.states().setActionState(kActionJump, false, false, 90);
    // Holding Left for 30 steps moves the player past x 11 toward +x.
    rig.states().setActionState(kActionLeft, true, false, 37);
    rig.steps(30);
    EXPECT_GT(rig.player().getPosition().x, 11.0f);

    // The camera reads the plain through the holder interface.
    const lumo::PlainHolder* holder = dynamic_cast<const lumo::PlainHolder*>(rig.model().getPlayer().get());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->getCurrentPlain(), rig.player().getPlain());
    EXPECT_TRUE(holder->getCurrentPlain());
}

} // namespace

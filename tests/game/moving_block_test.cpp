/*
 * Tests of the moving block, the thorn ball and the message board, each run on a small field built
 * through GameRig. A test places its objects, calls start (or an equivalent) to add the entrance,
 * build the rig and take one step, finds the objects with firstOf, then steps the model and checks
 * positions, directions, hit points or posted events. OpenField holds the shared setup, and
 * flipsOver records the step numbers at which a block reverses. Objects must all be placed before
 * start, because building happens there.
 */
#include "game/objects/FieldEventKinds.h"
#include "game/objects/Generators.h"
#include "game/objects/MovingBlocks.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/Switches.h"
#include "tests/game/game_test_objects.h"
#include "tests/game/props_rig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>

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

// The length of one field step. The first test expects one unit covered in 60 steps at speed 1, so
// 60 steps make one second and 180 steps make three.
constexpr float kDt = lumo::kFieldStepSeconds;

// A field 14 cells high over a floor (top y 1); the player far away at x 35.
struct OpenField {
    GameRig rig;
    OpenField() { propstest::addFlatField(rig, 40, 14); }
    // The default x of 35 keeps the player clear of objects placed between x 8 and 22. The single
    // step after build lets the placed objects join the model before firstOf looks for them.
    void start(float playerX = 35.0f)
    {
        rig.addEntrance(0, Vector3(playerX, 1, 0.5f), Vector3(1, 0, 0));
        rig.build();
        rig.step();
    }
};

// The steps (1-based, after the first) at which the block's direction flipped.
std::vector<int> flipsOver(GameRig& rig, MovingBlock& block, int steps)
{
    std::vector<int> flips;
    Vector3 last = block.getDirection();
    // last is updated on every step, so each change is recorded once. A reversal undone in the
    // very next step gives two entries.
    for (int i = 0; i < steps; ++i) {
        rig.step();
        if (!(block.getDirection() == last))
            flips.push_back(rig.stepCount());
        last = block.getDirection();
    }
    return flips;
}

// With no parameters the block takes its defaults. After 60 steps at 1 unit per second it has
// dropped exactly one unit, and x never changes.
TEST(MovingBlock, WithoutADirectionItMovesDownAtOneUnitPerSecond)
{
    OpenField f;
    f.rig.addPlaced(MovingBlock::typeId(), Vector3(10, 8, 0.5f));
    f.start();
    const auto block = firstOf<MovingBlock>(f.rig.model());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getDirection(), Vector3(0, -1, 0));
    EXPECT_EQ(block->getSpeed(), 1.0f);
    EXPECT_EQ(block->getMass(), 200.0f);
    EXPECT_EQ(block->getRestitutionFactor(), 0.0f);
    const float y0 = block->getPosition().y;
    f.rig.steps(60);
    EXPECT_NEAR(block->getVelocity().y, -1.0f, 1e-4f);
    EXPECT_NEAR(block->getPosition().y, y0 - 1.0f, 1e-3f);
    EXPECT_EQ(block->getPosition().x, 10.0f);
}

TEST(MovingBlock, TooSlowForTheStuckThresholdItTurnsBackEveryWindow)
{
    struct Case {
        float speed;
        bool turns;
    };
    // Speeds of 0.6 and 0.7 sit on either side of the stuck threshold. At 0.7 there are no flips
    // over 180 steps, and x reaches 10 + 0.7 × 3 = 12.1. The direction (2, 0, 0) is checked to
    // come out normalised as (1, 0, 0).
    for (const Case c : {Case{0.6f, true}, Case{0.7f, false}}) {
        OpenField f;
        f.rig.addPlaced(MovingBlock::typeId(), Vector3(10, 8, 0.5f),
                        MgfObject().point("Direction", 2, 0, 0).number("*Speed", c.speed));
        f.start();
        const auto block = firstOf<MovingBlock>(f.rig.model());
        EXPECT_EQ(block->getDirection(), Vector3(1, 0, 0));
        const std::vector<int> flips = flipsOver(f.rig, *block, 180);
        if (!c.turns) {
            EXPECT_TRUE(flips.empty()) << c.speed;
            EXPECT_NEAR(block->getPosition().x, 10.0f + c.speed * 180 * kDt, 0.05f);
            continue;
        }
        // A flip in the step after each window's end: windows of a little
        // over 30 steps.
        ASSERT_GE(flips.size(), 5u) << c.speed;
        for (size_t i = 1; i < flips.size(); ++i) {
            EXPECT_GE(flips[i] - flips[i - 1], 30) << c.speed;
            EXPECT_LE(flips[i] - flips[i - 1], 32) << c.speed;
        }
        // Going back and forth every window leaves the slow block within half a unit of where it
        // started.
        EXPECT_NEAR(block->getPosition().x, 10.0f, 0.5f);
    }
}

TEST(MovingBlock, PushingAgainstAnObjectItCannotMoveItTurnsBackWithinTwoWindows)
{
    OpenField f;
    f.rig.addPlaced(SwitchOnce::typeId(), Vector3(12.0f, 8, 0.5f));
    f.rig.addPlaced(MovingBlock::typeId(), Vector3(10, 8, 0.5f), MgfObject().point("Direction", 1, 0, 0));
    f.start();
    const auto block = firstOf<MovingBlock>(f.rig.model());
    const auto sw = firstOf<SwitchOnce>(f.rig.model());
    // Contact once the block has covered 2 - 0.3625 - 0.49.
    const int contact = propstest::stepUntil(f.rig, 200, [&] { return sw->isOn(); });
    ASSERT_LE(contact, 200);
    // Counted from contact, so 62 steps allows two windows of up to 31 steps each. The switch must
    // not have moved, and 60 more steps back at 1 unit per second bring the block under x 10.5.
    const int turned = propstest::stepUntil(f.rig, 200, [&] { return block->getDirection().x < 0.0f; });
    EXPECT_LE(turned, 62);
    EXPECT_EQ(sw->getPosition(), Vector3(12.0f, 8, 0.5f));
    f.rig.steps(60);
    EXPECT_LT(block->getPosition().x, 10.5f);
}

TEST(MovingBlock, WithItsConditionFalseItStandsStillThenGoesOnInItsLastDirection)
{
    OpenField f;
    f.rig.addPlaced(SwitchOnce::typeId(), Vector3(30, 1, 0.5f));
    // The condition is on the switch at x 30, well out of the block's path. At speed 2, 30 steps
    // cover one unit, so the block ends at x 11.
    f.rig.addPlaced(MovingBlock::typeId(), Vector3(10, 8, 0.5f),
                    withCondition(Cond{{1}}).point("Direction", 1, 0, 0).number("*Speed", 2.0f));
    f.start();
    const auto block = firstOf<MovingBlock>(f.rig.model());
    const auto sw = firstOf<SwitchOnce>(f.rig.model());
    f.rig.steps(120);
    EXPECT_EQ(block->getPosition(), Vector3(10, 8, 0.5f));
    sw->setOn(true);
    f.rig.steps(30);
    const Vector3 moved = block->getPosition();
    EXPECT_NEAR(moved.x, 11.0f, 0.05f);
    sw->setOn(false);
    f.rig.steps(120);
    // While the condition is false, both position and velocity are frozen exactly. Switching on
    // again resumes +x at the same height, another unit in 30 steps.
    EXPECT_EQ(block->getPosition(), moved);
    EXPECT_EQ(block->getVelocity(), Vector3());
    sw->setOn(true);
    f.rig.steps(30);
    EXPECT_NEAR(block->getPosition().x, moved.x + 1.0f, 0.05f);
    EXPECT_EQ(block->getPosition().y, 8.0f);
}

TEST(MovingBlock, ItCarriesWhatStandsOnIt)
{
    OpenField f;
    f.rig.addPlaced(MovingBlock::typeId(), Vector3(10, 4, 0.5f),
                    MgfObject().point("Direction", 1, 0, 0).number("*Speed", 2.0f));
    auto crate = boost::make_shared<gametest::CountingCrate>();
    // The crate rests on the block's top, which is at 4.25. The block moves 2 units in 60 steps at
    // speed 2, and the crate must follow in x within 0.2 and keep its height.
    crate->setPosition(Vector3(10, 4.25f, 0.5f));
    f.rig.addObject(crate);
    f.start();
    f.rig.steps(60);
    const auto block = firstOf<MovingBlock>(f.rig.model());
    EXPECT_NEAR(crate->getPosition().x, block->getPosition().x, 0.2f);
    EXPECT_NEAR(crate->getPosition().y, 4.25f, 0.01f);
}

// ---- thorn ball ----

TEST(ThornBall, NothingHurtsItAndItNeverSleeps)
{
    OpenField f;
    f.rig.addPlaced(ThornBall::typeId(), Vector3(10, 1, 0.5f));
    f.start();
    const auto ball = firstOf<ThornBall>(f.rig.model());
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->getSpeed(), 0.0f);
    const int hp = ball->getHitPoints();
    // A blast, 500 of direct damage, sleep and stun are all tried. After 30 steps none has changed
    // the hit points or the sleep and active states.
    applyBlast(&f.rig.model(), ball->getPosition(), 3.0f, nullptr, 100, 0, 5000, 0.0f);
    ball->damage(nullptr, 500, 0, Vector3());
    ball->putToSleep(10.0f);
    ball->stun();
    f.rig.steps(30);
    EXPECT_EQ(ball->getHitPoints(), hp);
    EXPECT_FALSE(ball->isSleeping());
    EXPECT_TRUE(ball->isActive());
    EXPECT_FALSE(ball->canBeHeld());
    // Without gravity it floats where it was placed.
    EXPECT_EQ(ball->getPosition(), Vector3(10, 1, 0.5f));
}

TEST(ThornBall, RollsIntoThePlayerForTenAndAnEnemyForFourHundredFifty)
{
    OpenField f;
    // Two balls move +x at 2 units per second: one 2 units behind the player at x 10, one 2 units
    // behind the enemy at x 22. The enemy loses 450 (1000 to 550), and after 30 more steps the
    // player shows a loss of exactly 10.
    f.rig.addPlaced(ThornBall::typeId(), Vector3(8, 1, 0.5f),
                    MgfObject().point("Direction", 1, 0, 0).number("*Speed", 2.0f));
    f.rig.addPlaced(ThornBall::typeId(), Vector3(20, 1, 0.5f),
                    MgfObject().point("Direction", 1, 0, 0).number("*Speed", 2.0f));
    f.rig.addPlaced(gametest::TestEnemy::typeId(), Vector3(22, 1, 0.5f), MgfObject().number("HitPoints", 1000));
    f.start(10.0f);
    const auto enemy = firstOf<gametest::TestEnemy>(f.rig.model());
    const int hit = propstest::stepUntil(f.rig, 120, [&] { return enemy->getHitPoints() < 1000; });
    ASSERT_LE(hit, 120);
    EXPECT_EQ(enemy->getHitPoints(), 550);
    f.rig.steps(30);
    EXPECT_EQ(f.rig.player().getHitPoints(), 990);
}

TEST(ThornBall, TurnsBackAtAWall)
{
    GameRig rig;
    // Six rows of air with a wall in column 1, over a full floor row. The anonymous struct repeats
    // OpenField::start for this custom field.
    std::vector<std::string> rows(6, std::string(40, '.'));
    for (std::string& r : rows)
        r[1] = '#';
    rows.push_back(std::string(40, '#'));
    rig.addPlain(rows, Vector3(0, 0, 0));
    struct {
        GameRig& rig;
        void start()
        {
            rig.addEntrance(0, Vector3(35, 1, 0.5f), Vector3(1, 0, 0));
            rig.build();
            rig.step();
        }
    } f{rig};
    f.rig.addPlaced(ThornBall::typeId(), Vector3(4, 3, 0.5f),
                    MgfObject().point("Direction", -1, 0, 0).number("*Speed", 3.0f));
    f.start();
    const auto ball = firstOf<ThornBall>(f.rig.model());
    const int turned = propstest::stepUntil(f.rig, 120, [&] { return ball->getFacing().x > 0.0f; });
    // 4 - 0.25 - 2 covered at 3 units per second.
    EXPECT_LE(turned, 40);
    // The ball never passes the wall face at x 2 plus its 0.25 half-width. Going back at 3 units
    // per second, 60 steps carry it past its start at x 4, and y stays at 3.
    EXPECT_GE(ball->getPosition().x, 2.25f);
    f.rig.steps(60);
    EXPECT_GT(ball->getPosition().x, 4.0f);
    EXPECT_EQ(ball->getPosition().y, 3.0f);
}

// ---- message board ----

TEST(MessageBoard, UpBesideABoardPostsThirtyTwoAndABoardFirstTakesThePress)
{
    struct Case {
        bool boardFirst;
        bool readsBoard;
    };
    // The player at x 10.5 stands beside both the board (x 10) and the shut door (x 10.2). When
    // the board is placed first, Up posts one board event and the door stays shut. When the door
    // is placed first, there is no event and the door opens.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        GameRig rig;
        propstest::addFlatField(rig);
        MgfObject shut;
        shut.flag("*DoorOpen", false);
        if (c.boardFirst) {
            rig.addPlaced(MessageBoard::typeId(), Vector3(10, 1, 0.5f));
            rig.addPlaced(GeneratorDoor::typeId(), Vector3(10.2f, 1, 0.5f), shut);
        } else {
            rig.addPlaced(GeneratorDoor::typeId(), Vector3(10.2f, 1, 0.5f), shut);
            rig.addPlaced(MessageBoard::typeId(), Vector3(10, 1, 0.5f));
        }
        rig.addEntrance(0, Vector3(10.5f, 1, 0.5f), Vector3(1, 0, 0));
        rig.build();
        rig.steps(5);
        const auto board = firstOf<MessageBoard>(rig.model());
        EXPECT_EQ(board->getFacingAxis(), Vector3(0, 0, 1));
        // The board has empty local bounds and faces +z.
        EXPECT_TRUE(board->getLocalBounds().isEmpty());
        rig.step(pressWord({kActionUp}));
        const auto door = firstOf<GeneratorDoor>(rig.model());
        EXPECT_EQ(rig.countEvents(kEventMessageBoard), c.readsBoard ? 1 : 0);
        EXPECT_EQ(door->isDoorOpen(), !c.readsBoard);
        if (c.readsBoard) {
            // The board event names the player's type as its subject and the board's type as the
            // other party.
            for (const auto& e : rig.events())
                if (e.kind == kEventMessageBoard) {
                    EXPECT_EQ(e.subject, PlayerToken::typeId());
                    EXPECT_EQ(e.other, MessageBoard::typeId());
                }
        }
    }
}

} // namespace

/*
 * Tests items in the field in three ways: creating them by type id, a played sequence in which the
 * player carries and eats an apple, and a table of rules for an item's life. In that life an item
 * lies on the ground, is held, and is used. Once used it vanishes, ignores forces and stays still,
 * and after 1 s it is removed. The rig runs the field step by step, and pressed input words drive
 * the player. Each row of the table runs on a freshly built fixture, so no rule sees what another
 * changed.
 */
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/ItemBase.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/MagicItems.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/game/small_enemy_fields.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ro2;
using namespace enemytest;
using gametest::countModelEvents;
using testsupport::GameRig;
using testsupport::pressWord;

// All eight item ids give an ItemBase of mass 2 with a box 0.5 wide and deep and 0.5 high, lying
// and holdable. Of the three effect objects, the magic block has mass 1000 and the other two have
// mass 10; comparing the function pointers picks which mass is expected.
TEST(Items, EachIdCreatesALyingItemOfMass2WithAHalfUnitBox)
{
    const nuvo::util::Guid& (*ids[])() = {&itemAppleTypeId,         &itemPotatoChipsTypeId,  &itemMagicWaterTypeId,
                                          &itemMagicFlowerTypeId,   &itemMagicRainbowTypeId, &itemMagicThunderTypeId,
                                          &itemMagicTornadoTypeId,  &itemMagicBlockTypeId};
    for (auto id : ids) {
        const lumo::FieldObjectPtr object = lumo::FieldObjectFactory::create(id());
        ASSERT_TRUE(object);
        EXPECT_EQ(object->getTypeId(), id());
        const boost::shared_ptr<ItemBase> item = boost::dynamic_pointer_cast<ItemBase>(object);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->getMass(), 2.0f);
        EXPECT_EQ(item->getLocalBounds(), AxisAlignedBoxMinMax(-0.25f, 0, -0.25f, 0.25f, 0.5f, 0.25f));
        EXPECT_EQ(item->getState(), ItemBase::kLying);
        EXPECT_TRUE(item->canBeHeld());
    }
    for (auto id : {&cloudThunderTypeId, &tornadoTypeId, &magicBlockTypeId}) {
        const lumo::FieldObjectPtr object = lumo::FieldObjectFactory::create(id());
        ASSERT_TRUE(object);
        EXPECT_EQ(object->getTypeId(), id());
        EXPECT_EQ(object->getMass(), id == &magicBlockTypeId ? 1000.0f : 10.0f);
    }
}

TEST(Items, ThePlayerEatsAnAppleItCarries)
{
    GameRig rig;
    rig.addPlain(openRows(30, 5), Vector3(0, 0, 0));
    // The player enters at x 10, above the apple, so one attack press reaches it. The 10 steps let
    // both settle.
    rig.addEntrance(0, Vector3(10, 1.5f, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(itemAppleTypeId(), Vector3(10, 1, 0.5f));
    rig.build();
    rig.steps(10);
    const boost::shared_ptr<ItemApple> apple = firstOf<ItemApple>(rig.model());
    ASSERT_TRUE(apple);
    PlayerToken& player = rig.player();
    // 100 damage leaves 900 points, so healing by the apple is visible.
    player.hurt(100, false, Vector3(), false);
    ASSERT_EQ(player.getHitPoints(), 900);
    rig.step(pressWord({kActionAttack}));
    // The hold can take several steps to reach Holding; after 30 steps the loop stops trying.
    for (int i = 0; i < 30 && player.getHoldState() != PlayerToken::kHoldHolding; ++i)
        rig.step();
    ASSERT_EQ(player.getHoldState(), PlayerToken::kHoldHolding);
    EXPECT_EQ(apple->getHoldCount(), 1);
    rig.step(pressWord({kActionUse}));
    // Exactly one ItemUsed event is expected. Its subject is the apple's type and its other party
    // is the player's type.
    ASSERT_EQ(rig.countEvents(kEventItemUsed), 1);
    for (const testsupport::RigEvent& e : rig.events()) {
        if (e.kind == kEventItemUsed) {
            EXPECT_EQ(e.subject, itemAppleTypeId());
            EXPECT_EQ(e.other, PlayerToken::typeId());
        }
    }
    // 500 more, but no more than the maximum.
    EXPECT_EQ(player.getHitPoints(), 1000);
    EXPECT_TRUE(apple->isVanishing());
    EXPECT_FALSE(apple->canBeHeld());
    // The holder lets go of what can no longer be held.
    rig.step();
    // The apple can no longer be held, so during this step the player lets go and the hold count
    // returns to 0.
    EXPECT_NE(player.getHoldState(), PlayerToken::kHoldHolding);
    EXPECT_EQ(apple->getHoldCount(), 0);
    // The count starts at 1 for the step in which the player let go, and is capped at 120 so a
    // leftover apple cannot loop forever. At 60 steps a second, removal 1.0 s after the use lands
    // at step 60 or 61.
    int steps = 1;
    while (firstOf<ItemApple>(rig.model()) && steps < 120) {
        rig.step();
        steps += 1;
    }
    // Removed at the first step 1.0 s after its use.
    EXPECT_GE(steps, 60);
    EXPECT_LE(steps, 61);
}

// One row per rule of an item's life; each starts from a potato-chips bag
// lying on the floor at x 10 and a player with 500 hit points.
TEST(Items, LifeRules)
{
    // The last row has a hole at x 20 so an item can fall out of the field. The player enters at x
    // 4, away from the item. After 5 settling steps, 500 damage leaves 500 points, so healing
    // shows.
    struct Fixture {
        GameRig rig;
        boost::shared_ptr<ItemPotatoChips> item;
        Fixture()
        {
            std::vector<std::string> rows = openRows(30, 5);
            rows.back()[20] = '.'; // a hole in the floor at x 20
            rig.addPlain(rows, Vector3(0, 0, 0));
            rig.addEntrance(0, Vector3(4, 1, 0.5f), Vector3(1, 0, 0));
            rig.addPlaced(itemPotatoChipsTypeId(), Vector3(10, 1, 0.5f));
            rig.build();
            rig.steps(5);
            item = firstOf<ItemPotatoChips>(rig.model());
            rig.player().hurt(500, false, Vector3(), false);
        }
        lumo::FieldModel& model() { return rig.model(); }
        PlayerToken* user() { return &rig.player(); }
    };
    struct Case {
        const char* name;
        std::function<void(Fixture&)> run;
    };
    const Case cases[] = {
        {"a use heals 100, posts 64 once; a second use answers false and posts nothing",
         [](Fixture& f) {
             // The first use heals 100 points (500 to 600) and posts one event. The second use
             // returns false, posts nothing and heals nothing.
             EXPECT_TRUE(f.item->use(f.user()));
             EXPECT_EQ(f.rig.player().getHitPoints(), 600);
             EXPECT_EQ(countModelEvents(f.model(), kEventItemUsed), 1);
             EXPECT_FALSE(f.item->use(f.user()));
             EXPECT_EQ(countModelEvents(f.model(), kEventItemUsed), 1);
             EXPECT_EQ(f.rig.player().getHitPoints(), 600);
         }},
        {"a used item touches nothing, ignores forces and keeps still in the air",
         [](Fixture& f) {
             // The item is raised to y 3 before the use. Once used, its bounds are empty, and 30
             // steps of pushing leave it at exactly that position with zero velocity: neither
             // gravity nor forces move it.
             f.item->setPosition(Vector3(10, 3, 0.5f));
             ASSERT_TRUE(f.item->use(f.user()));
             EXPECT_TRUE(f.item->getLocalBounds().isEmpty());
             for (int i = 0; i < 30; ++i) {
                 f.item->addForce(Vector3(500, 500, 0));
                 f.rig.step();
             }
             EXPECT_EQ(f.item->getPosition(), Vector3(10, 3, 0.5f));
             EXPECT_EQ(f.item->getVelocity(), Vector3(0, 0, 0));
         }},
        {"a lying item is pushed by forces",
         [](Fixture& f) {
             f.item->addForce(Vector3(200, 0, 0));
             f.rig.step();
             EXPECT_GT(f.item->getVelocity().x, 0.0f);
         }},
        {"used between steps, it goes at the first step that finds 1.0 s passed",
         [](Fixture& f) {
             ASSERT_TRUE(f.item->use(f.user()));
             EXPECT_EQ(f.item->getVanishDuration(), 1.0f);
             // After 60 steps of 1/60 s the float sum may still be just under 1.0 s, so the item
             // can remain. Two more steps must remove it.
             f.rig.steps(60);
             EXPECT_TRUE(firstOf<ItemPotatoChips>(f.model()));
             f.rig.steps(2);
             EXPECT_FALSE(firstOf<ItemPotatoChips>(f.model()));
         }},
        {"a lying item that falls out of the field is removed",
         [](Fixture& f) {
             // Placed over the hole, the item gets up to 120 steps to fall out and be removed.
             // Removal by falling posts no ItemUsed event.
             f.item->setPosition(Vector3(20.5f, 1, 0.5f));
             for (int i = 0; i < 120 && firstOf<ItemPotatoChips>(f.model()); ++i)
                 f.rig.step();
             EXPECT_FALSE(firstOf<ItemPotatoChips>(f.model()));
             EXPECT_EQ(countModelEvents(f.model(), kEventItemUsed), 0);
         }},
        {"a used item below the field is never removed for falling",
         [](Fixture& f) {
             ASSERT_TRUE(f.item->use(f.user()));
             // Even far below the field, a used item stays for 50 steps: only lying items are
             // removed for falling.
             f.item->setPosition(Vector3(10, -50, 0.5f));
             f.rig.steps(50);
             EXPECT_TRUE(firstOf<ItemPotatoChips>(f.model()));
         }},
        {"holds are counted; a used item can no longer be held",
         [](Fixture& f) {
             EXPECT_TRUE(f.item->beginHold(f.user()));
             EXPECT_EQ(f.item->getHoldCount(), 1);
             ASSERT_TRUE(f.item->use(f.user()));
             // A refused hold still counts, so the count reaches 2 and two endHold calls bring it
             // back to 0. A used item also takes no hold force.
             EXPECT_FALSE(f.item->beginHold(f.user()));
             EXPECT_EQ(f.item->getHoldCount(), 2);
             f.item->endHold(f.user());
             f.item->endHold(f.user());
             EXPECT_EQ(f.item->getHoldCount(), 0);
             f.item->applyHoldForce(Vector3(100, 0, 0));
             EXPECT_EQ(f.item->getForce(), Vector3(0, 0, 0));
         }},
        {"healing a player at full hit points changes nothing",
         [](Fixture& f) {
             // Healing fills the player to 1000 first; the use then cannot raise the points past
             // that maximum.
             f.rig.player().heal(1000);
             ASSERT_EQ(f.rig.player().getHitPoints(), 1000);
             ASSERT_TRUE(f.item->use(f.user()));
             EXPECT_EQ(f.rig.player().getHitPoints(), 1000);
         }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the failing row. The asserts check each fresh fixture's starting
        // state before the row runs.
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.item);
        ASSERT_EQ(f.rig.player().getHitPoints(), 500);
        c.run(f);
    }
}

} // namespace

/*
 * Tests the steel can and rocket props on fields built with GameRig and the propstest helpers. The
 * can tests cover how fast a can must meet an enemy to hurt it, when it clanks, and that it leaves
 * after falling out of the field. The rocket tests follow its path from idle through burning,
 * flying and hit to exploded, with its ceiling timing, removal and blast. CanField and RocketField
 * place the props, build, run one step and keep pointers to them, and eventsOf counts one event
 * kind across every step the rig has recorded.
 */
#include "game/objects/CarryableProps.h"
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

int eventsOf(const GameRig& rig, uint32_t kind)
{
    int n = 0;
    // Each matching event counts, so several in one step all add up.
    for (const auto& step : rig.history())
        for (const auto& e : step)
            n += e.kind == kind ? 1 : 0;
    return n;
}

// ---- steel can ----

// A can (placed 1) and a test enemy (placed 2) at x 12 on the floor.
struct CanField {
    GameRig rig;
    boost::shared_ptr<SteelCan> can;
    boost::shared_ptr<gametest::TestEnemy> enemy;
    explicit CanField(const Vector3& canAt)
    {
        propstest::addFlatField(rig);
        rig.addPlaced(SteelCan::typeId(), canAt);
        // The enemy gets 1000 hit points, so damage reads as 1000 minus its hit points. The player
        // enters at x 30, away from both.
        rig.addPlaced(gametest::TestEnemy::typeId(), Vector3(12, 1, 0.5f), MgfObject().number("HitPoints", 1000));
        rig.addEntrance(0, Vector3(30, 1, 0.5f), Vector3(1, 0, 0));
        rig.build();
        rig.step();
        can = firstOf<SteelCan>(rig.model());
        enemy = firstOf<gametest::TestEnemy>(rig.model());
    }
};

TEST(SteelCan, HurtsAnEnemyItMeetsAtTwoOrMoreUnlessHeld)
{
    struct Case {
        float speed;
        bool held;
        int damage;
    };
    // On the floor 0.01 from the enemy's box (x 11.5 .. 12.5), met in the
    // first step after that step's kinetic friction (1.5 x 29 x dt, about
    // 0.73) took its share of the speed.
    const Case cases[] = {{1.5f, false, 0}, {2.6f, false, 0}, {3.5f, false, 10}, {3.5f, true, 0}, {6.0f, false, 10}};
    // Friction takes about 0.725 (43.5 / 60), so the speeds meet the enemy at about 0.78, 1.88,
    // 2.78 and 5.28. Only the last two reach 2, and holding the can cancels the hurt.
    for (const Case& c : cases) {
        CanField f(Vector3(11.24f, 1.0f, 0.5f));
        f.rig.steps(5);
        // The five steps let the can settle on the floor; x is then reset while the settled y is
        // kept.
        f.can->setPosition(Vector3(11.24f, f.can->getPosition().y, 0.5f));
        if (c.held)
            f.can->beginHold(nullptr);
        f.can->setVelocity(Vector3(c.speed, 0, 0));
        f.rig.step();
        EXPECT_EQ(1000 - f.enemy->getHitPoints(), c.damage) << c.speed << (c.held ? " held" : "");
        // Thirty more steps add nothing, so one meeting hurts only once.
        f.rig.steps(30);
        EXPECT_EQ(1000 - f.enemy->getHitPoints(), c.damage) << c.speed << (c.held ? " held" : "");
    }
}

TEST(SteelCan, ClanksOnHardImpactsOnly)
{
    // Resting: the step's fall into the floor is below 1.
    CanField resting(Vector3(5.5f, 1, 0.5f));
    // 300 resting steps, and then a 0.8 nudge along the floor, both stay clear of a clank.
    resting.rig.steps(300);
    EXPECT_EQ(eventsOf(resting.rig, kEventClank), 0);
    // A gentle nudge along the floor.
    resting.can->setVelocity(Vector3(0.8f, 0, 0));
    resting.rig.steps(60);
    EXPECT_EQ(eventsOf(resting.rig, kEventClank), 0);

    // Dropped from 2 units over one floor cell: about 7.6 at the floor, then
    // a bounce too soft to clank.
    CanField dropped(Vector3(5.5f, 3, 0.5f));
    dropped.rig.steps(120);
    // Exactly one clank: the floor impact, with the bounce after it too soft.
    EXPECT_EQ(eventsOf(dropped.rig, kEventClank), 1);

    // The same drop while held never clanks.
    CanField held(Vector3(5.5f, 3, 0.5f));
    held.can->beginHold(nullptr);
    held.rig.steps(120);
    EXPECT_EQ(eventsOf(held.rig, kEventClank), 0);
    // endHold releases the can after the held fall.
    held.can->endHold(nullptr);
    EXPECT_FALSE(held.can->isHeld());
}

TEST(SteelCan, LeavesWhenItFallsOutOfTheField)
{
    GameRig rig;
    // The floor row is solid only in its first two cells, so the can at x 6 has nothing under it.
    // The test passes once the can is gone from the model within 300 steps.
    rig.addPlain({"..........", "##........"}, Vector3(0, 0, 0));
    rig.addPlaced(SteelCan::typeId(), Vector3(6, 1.5f, 0.5f));
    rig.addEntrance(0, Vector3(1, 1, 0.5f), Vector3(1, 0, 0));
    rig.build();
    ASSERT_LE(propstest::stepUntil(rig, 300, [&] { return !firstOf<SteelCan>(rig.model()); }), 300);
}

// ---- rocket ----

// A rocket (placed 1) at x 10 on the floor, a once-switch (placed 2) far away.
struct RocketField {
    GameRig rig;
    boost::shared_ptr<RocketHanabi> rocket;
    // properties go to the rocket. The once-switch is placed second, so conditions refer to it as
    // 2. playerX defaults to 30, away from the rocket.
    RocketField(const std::vector<std::string>& rows, const MgfObject& properties = {}, float playerX = 30.0f)
    {
        rig.addPlain(rows, Vector3(0, 0, 0));
        rig.addPlaced(RocketHanabi::typeId(), Vector3(10, 1, 0.5f), properties);
        rig.addPlaced(SwitchOnce::typeId(), Vector3(35, 1, 0.5f));
        rig.addEntrance(0, Vector3(playerX, 1, 0.5f), Vector3(1, 0, 0));
        rig.build();
        rig.step();
        rocket = firstOf<RocketHanabi>(rig.model());
    }
};

std::vector<std::string> openRows(int height)
{
    // height open rows over one solid floor row.
    std::vector<std::string> rows(static_cast<size_t>(height), std::string(40, '.'));
    rows.push_back(std::string(40, '#'));
    return rows;
}

TEST(RocketHanabi, UnderACeilingTheFlightEndsAtTheFirstCutAfterATenth)
{
    // Ceiling cells at y 2..3: the rocket's top meets it after rising 0.53.
    std::vector<std::string> rows = openRows(6);
    // Row 4 sits two rows above the floor row, giving ceiling cells from y 2 to 3 across the whole
    // width.
    rows[4] = std::string(40, '#');
    RocketField f(rows);
    f.rocket->lightFuse();
    // A zero fuse launches the rocket in the next step.
    f.rocket->setFuseTime(0.0f);
    f.rig.step();
    ASSERT_EQ(f.rocket->getState(), RocketHanabi::kFlying);
    const float launched = f.rocket->getStateStamp();
    const int hit = propstest::stepUntil(f.rig, 120, [&] { return f.rocket->getState() == RocketHanabi::kHit; });
    ASSERT_LE(hit, 120);
    EXPECT_GT(f.rocket->getStateStamp() - launched, 0.1f);
    // It was cut in the step before (its top at the ceiling).
    EXPECT_NEAR(f.rocket->getWorldBounds().max.y, 2.0f, 1e-4f);
    EXPECT_EQ(eventsOf(f.rig, kEventExplosion), 0);
    f.rig.step();
    EXPECT_EQ(f.rig.countEvents(kEventExplosion), 1);
    EXPECT_EQ(f.rocket->getState(), RocketHanabi::kExploded);
    EXPECT_TRUE(f.rocket->getLocalBounds().isEmpty());
    EXPECT_FALSE(f.rocket->canBeHeld());
    // Removed 1.5 s after the explosion.
    f.rocket.reset();
    // The test's own handle was dropped just before, so removal is seen only through the model.
    // 1.5 s is 90 steps, hence 89 to 91.
    const int gone = propstest::stepUntil(f.rig, 200, [&] { return !firstOf<RocketHanabi>(f.rig.model()); });
    EXPECT_GE(gone, 89);
    EXPECT_LE(gone, 91);
}

TEST(RocketHanabi, PressedAgainstACeilingItCountsTheCutOnlyAfterATenthOfFlight)
{
    // A lid plain whose underside lies 0.016 above the rocket's top: from
    // its second step of flight every move is cut.
    GameRig rig;
    rig.addPlain({"..............................", "##############################"}, Vector3(0, 0, 0));
    // A ten-cell lid from x 5, over the rocket at x 10, with its underside at 1 + 0.46875 + 0.016
    // = 1.48475.
    rig.addPlain({"##########"}, Vector3(5, 1.0f + 0.46875f + 0.016f, 0));
    rig.addPlaced(RocketHanabi::typeId(), Vector3(10, 1, 0.5f));
    rig.addEntrance(0, Vector3(25, 1, 0.5f), Vector3(1, 0, 0));
    rig.build();
    rig.step();
    const auto rocket = firstOf<RocketHanabi>(rig.model());
    rocket->lightFuse();
    rocket->setFuseTime(0.0f);
    rig.step();
    ASSERT_EQ(rocket->getState(), RocketHanabi::kFlying);
    rig.steps(2);
    EXPECT_NE(rocket->getBlockedAxes() & 2, 0);
    const float launched = rocket->getStateStamp();
    const int hit = propstest::stepUntil(rig, 60, [&] { return rocket->getState() != RocketHanabi::kFlying; });
    ASSERT_LE(hit, 60);
    // The first update that found more than 0.1 s of flight.
    EXPECT_EQ(rocket->getState(), RocketHanabi::kHit);
    EXPECT_GT(rocket->getStateStamp() - launched, 0.1f);
    // Between 0.1 s and one step past it, so the hit is counted on the first update past a tenth
    // of a second.
    EXPECT_LE(rocket->getStateStamp() - launched, 0.1f + kDt + 1e-5f);
    rig.step();
    EXPECT_EQ(rig.countEvents(kEventExplosion), 1);
}

TEST(RocketHanabi, OneLeavingTheTopOfTheFieldGoesWithoutAnExplosion)
{
    RocketField f(openRows(6));
    f.rocket->lightFuse();
    f.rocket->setFuseTime(0.5f);
    const int gone = propstest::stepUntil(f.rig, 600, [&] { return !firstOf<RocketHanabi>(f.rig.model()); });
    ASSERT_LE(gone, 600);
    EXPECT_EQ(eventsOf(f.rig, kEventExplosion), 0);
    // Gone without an explosion, with its lowest point above the ceiling level, and still in the
    // flying state.
    EXPECT_GT(f.rocket->getWorldBounds().min.y, f.rig.model().getCeilingLevel());
    EXPECT_EQ(f.rocket->getState(), RocketHanabi::kFlying);
}

TEST(RocketHanabi, PickingItUpLightsItAndADoorConditionLightsAnIdleOne)
{
    // The player enters at x 10, at the rocket, so it can be picked up.
    RocketField picked(openRows(6), {}, 10.0f);
    EXPECT_TRUE(picked.rocket->canBeHeld());
    EXPECT_TRUE(picked.rocket->beginHold(nullptr));
    EXPECT_EQ(picked.rocket->getState(), RocketHanabi::kBurning);
    EXPECT_EQ(picked.rocket->getFuseLeft(), 5.0f);
    // use returns false on a burning rocket. The 5 s fuse launches after about 300 steps, within
    // two steps of tolerance.
    EXPECT_FALSE(picked.rocket->use(nullptr));
    const int launched =
        propstest::stepUntil(picked.rig, 600, [&] { return picked.rocket->getState() == RocketHanabi::kFlying; });
    EXPECT_NEAR(launched * kDt, 5.0f, 2 * kDt);
    EXPECT_FALSE(picked.rocket->canBeHeld());

    // The rocket's condition names placed object 2, the once-switch. It waits idle until the
    // switch turns on, then burns from the next step.
    RocketField lit(openRows(6), withCondition(Cond{{2}}));
    lit.rig.steps(30);
    EXPECT_EQ(lit.rocket->getState(), RocketHanabi::kIdle);
    firstOf<SwitchOnce>(lit.rig.model())->setOn(true);
    lit.rig.step();
    EXPECT_EQ(lit.rocket->getState(), RocketHanabi::kBurning);
}

TEST(RocketHanabi, ItsBlastHurtsThePlayerByTwoHundred)
{
    RocketField f(openRows(6), {}, 11.0f);
    f.rocket->explode();
    // A second explode call adds no second explosion event. The player at x 11 loses 200 of 1000
    // without being knocked back.
    f.rocket->explode();
    EXPECT_EQ(gametest::countModelEvents(f.rig.model(), kEventExplosion), 1);
    EXPECT_EQ(f.rig.player().getHitPoints(), 800);
    EXPECT_FALSE(f.rig.player().isKnockedBack());
}

} // namespace

/*
 * Tests of the object base layer, in three parts. The first drives ObjectStateMachine through
 * Machine, whose handlers log each call, and the tests compare that log to check call order and
 * entry stamps. The second covers Actor's plain tracking, centring, facing, acceleration and
 * ground probes, through CountingActor placed by GameRig. The third uses PlainHoldable to check
 * Holdable's default use and how its token pointer relates to the object.
 */
#include "game/objects/Actor.h"
#include "game/objects/Holdable.h"
#include "game/objects/ObjectStateMachine.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/Switch.h"
#include "tests/support/game_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

// A machine whose handlers write what they do into a log.
class Machine {
public:
    using SM = ro2::ObjectStateMachine<Machine>;

    // The state machine stamps entry with this time. Setting 2.0 before setState and 2.5
    // afterwards gives a timeInState of 0.5.
    float getTime() const { return time; }
    // Only state 1 has an update handler, so callUpdate in any other state does nothing.
    static SM::UpdateHandler updateHandlerOf(int32_t s) { return s == 1 ? &Machine::update1 : nullptr; }
    static SM::Handler enterHandlerOf(int32_t s)
    {
        switch (s) {
        case 1:
            return &Machine::enter1;
        case 2:
            return &Machine::enter2;
        case 3:
            return &Machine::enter3;
        default:
            return nullptr;
        }
    }
    // State 3 has no exit handler, and state 0 has no handlers at all.
    static SM::Handler exitHandlerOf(int32_t s)
    {
        switch (s) {
        case 1:
            return &Machine::exit1;
        case 2:
            return &Machine::exit2;
        default:
            return nullptr;
        }
    }

    void update1(float dt) { log.push_back("update1 " + std::to_string(dt)); }
    void enter1() { log.push_back("enter1"); }
    void exit1() { log.push_back("exit1"); }
    // Entering 2 moves on to 3 at once.
    void enter2()
    {
        log.push_back("enter2");
        // A nested change: the log shows exit2 and enter3 running before enter2 returns.
        sm.setState(*this, 3);
        log.push_back("enter2 done");
    }
    void exit2() { log.push_back("exit2"); }
    void enter3() { log.push_back("enter3"); }

    SM sm;
    float time = 0;
    std::vector<std::string> log;
};

// The expected log shows one update with its dt, then exit1 and enter1 again for the repeated id.
// The entry stamp moves to 2.5.
TEST(ObjectStateMachine, ExitThenEnterWithTheEntryStamped)
{
    Machine m;
    EXPECT_EQ(m.sm.getState(), 0);
    m.sm.callUpdate(m, 0.5f); // state 0 has no handler
    EXPECT_TRUE(m.log.empty());

    m.time = 2.0f;
    m.sm.setState(m, 1);
    m.time = 2.5f;
    EXPECT_FLOAT_EQ(m.sm.timeInState(m), 0.5f);
    m.sm.callUpdate(m, 0.25f);
    // The same id again still exits and enters, and restamps.
    m.sm.setState(m, 1);
    EXPECT_EQ(m.sm.getEntryTime(), 2.5f);
    EXPECT_EQ(m.log, (std::vector<std::string>{"enter1", "update1 " + std::to_string(0.25f), "exit1", "enter1"}));
}

TEST(ObjectStateMachine, SetStateInsideAnEnterHandlerRunsTheNestedChange)
{
    Machine m;
    m.sm.setState(m, 1);
    m.log.clear();
    m.time = 4.0f;
    m.sm.setState(m, 2);
    EXPECT_EQ(m.sm.getState(), 3);
    EXPECT_EQ(m.sm.getEntryTime(), 4.0f);
    // The final state is 3, stamped with the time of the outer call, 4.0.
    EXPECT_EQ(m.log, (std::vector<std::string>{"exit1", "enter2", "exit2", "enter3", "enter2 done"}));
}

class CountingActor : public ro2::Actor {
public:
    static const nuvo::util::Guid& typeId()
    {
        static const nuvo::util::Guid id("{00000000-0000-0000-0000-0000000000A1}");
        return id;
    }
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    // Counts each call made when the actor's plain changes.
    void onPlainChanged() override { ++changes; }
    int changes = 0;
};

boost::shared_ptr<lumo::FieldPlain> makePlain(float originZ)
{
    // A 10 by 10 plain whose z origin is the argument, with normal +z.
    return boost::shared_ptr<lumo::FieldPlain>(
        new lumo::FieldPlain(10, 10, 1, 1, 1, 1, 0, 0, originZ, 0, Vector3(0, 0, 1)));
}

TEST(Actor, SetPlainTellsOnlyARealChange)
{
    boost::shared_ptr<CountingActor> actor(new CountingActor);
    const auto a = makePlain(0);
    const auto b = makePlain(3);
    // Setting a twice counts once. Then b and the empty plain each count, for 3 in all.
    actor->setPlain(a);
    actor->setPlain(a);
    EXPECT_EQ(actor->changes, 1);
    actor->setPlain(b);
    actor->setPlain({});
    EXPECT_EQ(actor->changes, 3);
}

TEST(Actor, KeepOnPlainCentreStopsMotionAcrossAndReturnsAtTwoUnitsPerSecond)
{
    testsupport::GameRig rig;
    rig.addPlain({"..........", "..........", "##########"}, Vector3(0, 0, 0));
    boost::shared_ptr<CountingActor> actor(new CountingActor);
    actor->setMass(4.0f);
    actor->setBounds(AxisAlignedBoxMinMax(-0.25f, 0, -0.25f, 0.25f, 1, 0.25f));
    actor->setPosition(Vector3(5, 1, 0.9f)); // 0.4 off the centre depth 0.5
    rig.addObject(actor);
    rig.build();
    rig.step(); // joins the model

    const float dt = lumo::kFieldStepSeconds;
    // The sideways velocity of 3 and the force of 50 are both discarded. After integration the
    // actor moves back toward the centre at 2 units per second, and x keeps its 1.
    actor->setVelocity(Vector3(1, 0, 3));
    actor->addForce(Vector3(0, 0, 50));
    actor->keepOnPlainCentre(dt);
    ASSERT_TRUE(actor->getPlain());
    actor->integrate(dt);
    EXPECT_NEAR(actor->getVelocity().z, -2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(actor->getVelocity().x, 1.0f);

    // Near the centre the pull is just what reaches it in one step.
    actor->setPosition(Vector3(5, 1, 0.51f));
    actor->setVelocity(Vector3());
    actor->keepOnPlainCentre(dt);
    actor->integrate(dt);
    EXPECT_NEAR(actor->getVelocity().z * dt, -0.01f, 1e-6f);
}

TEST(Actor, RunningDirectionAndFacingHelpers)
{
    const auto plain = makePlain(0);
    EXPECT_EQ(ro2::getPlainRunningDirection(*plain), Vector3(1, 0, -0.0f));
    boost::shared_ptr<CountingActor> actor(new CountingActor);
    actor->setPlain(plain);
    actor->setFacing(Vector3(-0.6f, 0, 0.8f));
    actor->alignFacingToPlain();
    EXPECT_EQ(actor->getFacing(), Vector3(-1, 0, 0));
    actor->setFacing(Vector3(0, 0, 1));
    actor->turnFacingIntoPlain();
    EXPECT_EQ(actor->getFacing(), Vector3(1, 0, 0));
    actor->setFacing(Vector3(0.6f, 0, -0.8f));
    actor->turnFacingIntoPlain();
    EXPECT_EQ(actor->getFacing(), Vector3(1, 0, 0));

    actor->setVelocity(Vector3(1, 0, 0));
    // The target speed is 4 from a current speed of 1, over 0.5 s.
    actor->accelerateToward(Vector3(1, 0, 0), 4.0f, 0.0f, 2.0f, 0.5f);
    EXPECT_EQ(actor->getForce(), Vector3(2, 0, 0)); // (4 - 1) / 0.5 capped at 2
}

TEST(Actor, GroundAheadWallsAndNeighbourPlains)
{
    testsupport::GameRig rig;
    // Plain 0 has a floor ending at x 5 and a block in cell 3 of the middle row. Plain 1 lies one
    // unit deeper in z, with a full floor.
    rig.addPlain({"..........", "...#......", "#####....."}, Vector3(0, 0, 0));
    rig.addPlain({"..........", "..........", "##########"}, Vector3(0, 0, 1));
    boost::shared_ptr<CountingActor> actor(new CountingActor);
    actor->setBounds(AxisAlignedBoxMinMax(-0.25f, 0, -0.25f, 0.25f, 1, 0.25f));
    actor->setPosition(Vector3(1.5f, 1, 0.95f));
    actor->setFacing(Vector3(1, 0, 0));
    rig.addObject(actor);
    rig.build();
    rig.step();
    // Set again after the step, which may have moved the actor.
    actor->setPosition(Vector3(1.5f, 1, 0.95f));
    // From x 1.5, the block at cell 3 is within 1.5 units toward +x, and nothing lies within 1
    // unit toward -x. At x 4.5 the floor ends just ahead.
    EXPECT_TRUE(actor->isWallAhead(Vector3(1, 0, 0), 1.5f));
    EXPECT_FALSE(actor->isWallAhead(Vector3(-1, 0, 0), 1.0f));
    EXPECT_TRUE(actor->hasGroundInFront());
    actor->setPosition(Vector3(4.5f, 1, 0.5f));
    EXPECT_FALSE(actor->hasGroundInFront());

    // Standing at the seam of the two plains.
    actor->setPosition(Vector3(6.5f, 1, 0.95f));
    actor->setPlain(rig.model().getGrid()->getPlain(0));
    // At depth 0.95, near plain 1, the neighbour is found. At the centre depth of 0.5 none is.
    EXPECT_EQ(actor->findNeighbourPlain(1000.0f), rig.model().getGrid()->getPlain(1));
    actor->setPosition(Vector3(6.5f, 1, 0.5f));
    EXPECT_FALSE(actor->findNeighbourPlain(1000.0f));
}

// Implements only the required hooks, leaving use at Holdable's default.
class PlainHoldable : public lumo::BasicToken, public ro2::Holdable {
public:
    PlainHoldable() : lumo::BasicToken(1.0f) {}
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id("{00000000-0000-0000-0000-0000000000A2}");
        return id;
    }
    lumo::BasicToken* getToken() override { return this; }
    bool canBeHeld() override { return true; }
    void throwObject(ro2::PlayerToken*, const Vector3&, float) override {}
    void applyHoldForce(const Vector3&) override {}
    bool beginHold(ro2::PlayerToken*) override { return true; }
    void endHold(ro2::PlayerToken*) override {}
};

TEST(Holdable, UseDefaultsToFalseAndTheTokenIsAnotherPointer)
{
    boost::shared_ptr<PlainHoldable> object(new PlainHoldable);
    ro2::Holdable* holdable = object.get();
    EXPECT_FALSE(holdable->use(nullptr));
    // Holdable is a second base, so its address differs from the token's. getToken still returns
    // the object itself, and a cast from the field object finds Holdable but not Switch.
    EXPECT_NE(static_cast<void*>(holdable), static_cast<void*>(holdable->getToken()));
    EXPECT_EQ(holdable->getToken(), object.get());
    const lumo::FieldObjectPtr asObject = object;
    EXPECT_TRUE(boost::dynamic_pointer_cast<ro2::Holdable>(asObject));
    EXPECT_FALSE(boost::dynamic_pointer_cast<ro2::Switch>(asObject));
}

} // namespace

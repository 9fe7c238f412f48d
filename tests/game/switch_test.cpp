/*
 * Exercises switch conditions and the three switch kinds through a GameRig. Each test builds a
 * field with placed switches and, where needed, a bomb whose condition names switches by their
 * placed number, then steps it and reads switch states, condition results and the switch events
 * recorded per step. The condition tests cover how the not, or and xor flags and sub-conditions
 * combine switch values, how binding resolves ids against the model, and the deepest nesting the
 * field reader accepts. The switch tests cover the axes and bounds a switch takes from the surface
 * it sits on, and how toggle, once and timer switches react to a crate resting on them over time.
 * build() must come before step() and before any lookup by placed id.
 */
#include "field/FieldFileReader.h"
#include "game/objects/Bomb.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/SwitchCondition.h"
#include "game/objects/Switches.h"
#include "tests/game/game_test_objects.h"
#include "tests/game/props_rig.h"

#include <gtest/gtest.h>

namespace {

using namespace ro2;
using gametest::CountingCrate;
using nuvo::math::vecmath::Vector3;
using propstest::Cond;
using propstest::firstOf;
using propstest::placedId;
using propstest::withCondition;
using testsupport::GameRig;
using testsupport::MgfObject;
using testsupport::pressWord;

// Returns null both when no object has that placed id and when the object is not a SwitchBase, so
// callers can test for either.
boost::shared_ptr<SwitchBase> switchById(GameRig& rig, int n)
{
    return boost::dynamic_pointer_cast<SwitchBase>(rig.model().findObjectById(placedId(n)));
}

// Three once-switches (placed 1 to 3) set to the given states, and a bomb
// (placed 4) that reads the condition; the switches are set after the field
// started, the condition is evaluated as its holders do.
bool evaluateOver(const Cond& c, bool s1, bool s2, bool s3)
{
    GameRig rig;
    propstest::addFlatField(rig);
    rig.addPlaced(SwitchOnce::typeId(), Vector3(20, 1, 0.5f));
    rig.addPlaced(SwitchOnce::typeId(), Vector3(22, 1, 0.5f));
    rig.addPlaced(SwitchOnce::typeId(), Vector3(24, 1, 0.5f));
    rig.addPlaced(Bomb::typeId(), Vector3(30, 1, 0.5f), withCondition(c));
    rig.build();
    // The switches are set only after this step, so the bomb's own evaluation in that step saw all
    // three off.
    rig.step();
    const bool states[3] = {s1, s2, s3};
    for (int i = 0; i < 3; ++i)
        switchById(rig, i + 1)->setOn(states[i]);
    const auto bomb = firstOf<Bomb>(rig.model());
    EXPECT_TRUE(bomb->getCondition());
    // Passing the model lets the condition resolve its ids to the switches placed above before
    // combining their states.
    return bomb->getCondition()->evaluateWithBinding(&rig.model());
}

TEST(SwitchCondition, CombinesItsValues)
{
    // c is the condition under test and s1 to s3 the states of placed switches 1 to 3; Cond's
    // fields read as ids, not, or, xor, then sub-conditions.
    struct Case {
        const char* name;
        Cond c;
        bool s1, s2, s3;
        bool expected;
    };
    // Worked rules from these rows: and over no ids is true while or and xor over none are false;
    // xor is true for an odd count of on switches and takes precedence over or, so switches 1 and
    // 2 both on give false; in "sub-conditions", 1 on and (not 2 off) and 3 on gives true; an id
    // with no object (9) is dropped before combining.
    const Case cases[] = {
        {"empty", {}, false, false, false, true},
        {"not empty", {{}, true}, false, false, false, false},
        {"or over nothing", {{}, false, true}, true, true, true, false},
        {"xor over nothing", {{}, false, false, true}, true, true, true, false},
        {"and all on", {{1, 2, 3}}, true, true, true, true},
        {"and one off", {{1, 2, 3}}, true, false, true, false},
        {"or one on", {{1, 2, 3}, false, true}, false, false, true, true},
        {"or none on", {{1, 2, 3}, false, true}, false, false, false, false},
        {"xor two on", {{1, 2, 3}, false, false, true}, true, true, false, false},
        {"xor three on", {{1, 2, 3}, false, false, true}, true, true, true, true},
        {"xor wins over or", {{1, 2}, false, true, true}, true, true, false, false},
        {"not and", {{1}, true}, true, false, false, false},
        {"unknown id dropped: and", {{9}}, false, false, false, true},
        {"unknown id dropped: or", {{9}, false, true}, false, false, false, false},
        {"a bomb is a switch, off until it explodes", {{4}}, true, true, true, false},
        {"sub-conditions", {{1}, false, false, false, {Cond{{2}, true}, Cond{{3}}}}, true, false, true, true},
        {"sub-condition false", {{1}, false, false, false, {Cond{{2}, true}}}, true, true, true, false},
        {"sub-condition alone is bound", {{}, false, false, false, {Cond{{2}}}}, false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluateOver(c.c, c.s1, c.s2, c.s3), c.expected) << c.name;
}

TEST(SwitchCondition, BindingDropsWhatIsNoSwitchAndASwitchThatIsGoneCountsAsOn)
{
    GameRig rig;
    propstest::addFlatField(rig);
    rig.addPlaced(SwitchOnce::typeId(), Vector3(20, 1, 0.5f));
    rig.addPlaced(lumo::Apple::typeId(), Vector3(22, 3, 0.5f));
    // Ids 1, 2 and 7 name a switch, an apple and nothing, so only one of the three can bind.
    rig.addPlaced(Bomb::typeId(), Vector3(30, 1, 0.5f), withCondition({{1, 2, 7}}));
    rig.build();
    rig.step();
    const SwitchConditionPtr c = firstOf<Bomb>(rig.model())->getCondition();
    ASSERT_TRUE(c);
    // The bomb evaluated it in its first step.
    EXPECT_TRUE(c->isBound());
    // Binding empties the id list; only switch 1 ends up among the bound switches.
    EXPECT_TRUE(c->getSwitchIds().empty());
    // And over switch 1 alone, which is off.
    EXPECT_FALSE(c->evaluateWithBinding(&rig.model()));
    EXPECT_EQ(c->getBoundSwitchCount(), 1);

    rig.model().removeObject(switchById(rig, 1).get());
    rig.step();
    EXPECT_FALSE(switchById(rig, 1));
    // With its only switch removed the condition holds, so a vanished switch is read as on.
    EXPECT_TRUE(c->evaluateWithBinding(&rig.model()));
}

// Nested conditions as deep as the file reader accepts: the root is level 1,
// the placed object 2, its "*DoorCondition" 3.
TEST(SwitchCondition, TheDeepestNestingTheReaderAcceptsParsesBindsAndEvaluates)
{
    // The root and the placed object take two of the reader's levels, leaving the rest for the
    // condition chain.
    const int levels = lumo::kFieldFileMaxNesting - 2;
    Cond c{{1}};
    for (int i = 1; i < levels; ++i)
        c = Cond{{}, true, false, false, {c}};
    GameRig rig;
    propstest::addFlatField(rig);
    rig.addPlaced(SwitchOnce::typeId(), Vector3(20, 1, 0.5f));
    rig.addPlaced(Bomb::typeId(), Vector3(30, 1, 0.5f), withCondition(c));
    rig.build();
    rig.step();
    const SwitchConditionPtr cond = firstOf<Bomb>(rig.model())->getCondition();
    ASSERT_TRUE(cond);
    // Follows the first sub-condition down until a level has none, counting levels including the
    // root.
    int depth = 1;
    for (const SwitchCondition* n = cond.get(); !n->getSubConditions().empty(); n = n->getSubConditions()[0].get())
        depth += 1;
    EXPECT_EQ(depth, levels);
    // levels - 1 inversions of switch 1 (off): an odd count gives true.
    const bool expected = ((levels - 1) % 2) == 1;
    EXPECT_EQ(cond->evaluateWithBinding(&rig.model()), expected);
    switchById(rig, 1)->setOn(true);
    // Once bound, evaluate() without the model reads the new state and flips the result.
    EXPECT_EQ(cond->evaluate(), !expected);

    // One level deeper and the field does not read.
    GameRig deeper;
    propstest::addFlatField(deeper);
    // Wrapping once more puts the chain one level past the reader's limit, and build() throws.
    deeper.addPlaced(Bomb::typeId(), Vector3(30, 1, 0.5f), withCondition(Cond{{}, false, false, false, {c}}));
    EXPECT_ANY_THROW(deeper.build());
}

TEST(SwitchCondition, MissingOrEmptyProperties)
{
    // Neither a null nor an empty property composition yields a condition.
    EXPECT_FALSE(readDoorCondition({}));
    EXPECT_FALSE(readDoorCondition(boost::make_shared<lumo::DTCompositionObject>()));
    // With no condition and no model, the condition counts as met.
    EXPECT_TRUE(isConditionMet({}, nullptr));
}

// ---- switches ----

// A field with a ceiling (cells y 4..5) and a wall column at x 10..11.
struct MountField {
    GameRig rig;
    MountField()
    {
        // Seven rows of 20 cells: the solid rows and the middle column give the floor, ceiling and
        // wall the switches mount on.
        std::vector<std::string> rows = {
            "....................",
            "....................",
            "####################",
            "..........#.........",
            "..........#.........",
            "..........#.........",
            "####################",
        };
        rig.addPlain(rows, Vector3(0, 0, 0));
        // Placed 1 rests on the floor, 2 under the ceiling, 3 against the wall column and 4 at x
        // 30, past the plain's 20 cells.
        rig.addPlaced(SwitchOnce::typeId(), Vector3(5, 1, 0.5f));
        rig.addPlaced(SwitchToggle::typeId(), Vector3(5, 4, 0.5f));
        rig.addPlaced(SwitchTimer::typeId(), Vector3(10, 2, 0.5f));
        rig.addPlaced(SwitchOnce::typeId(), Vector3(30, 1, 0.5f));
        rig.addEntrance(0, Vector3(15, 1, 0.5f), Vector3(1, 0, 0));
        rig.build();
        rig.step();
    }
};

TEST(Switches, MountOnFloorCeilingAndWall)
{
    MountField f;
    struct Case {
        int n;
        Vector3 normal;
        Vector3 first;
        Vector3 second;
        nuvo::math::AxisAlignedBoxMinMax box;
    };
    // The floor switch's box rises 0.75 above its origin, the ceiling switch's box hangs 0.5 below
    // it, and the wall switch's box reaches 0.75 back along -x, each along its normal.
    const Case cases[] = {
        {1, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}, {-0.3625f, 0, -0.3625f, 0.3625f, 0.75f, 0.3625f}},
        {2, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {-0.3625f, -0.5f, -0.3625f, 0.3625f, 0, 0.3625f}},
        {3, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {-0.75f, -0.3625f, -0.3625f, 0, 0.3625f, 0.3625f}},
        // Outside every plain: the defaults.
        {4, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {-0.3625f, 0, -0.3625f, 0.3625f, 0.75f, 0.3625f}},
    };
    for (const Case& c : cases) {
        const auto s = switchById(f.rig, c.n);
        ASSERT_TRUE(s) << c.n;
        EXPECT_EQ(s->getNormal(), c.normal) << c.n;
        EXPECT_EQ(s->getFirstAxis(), c.first) << c.n;
        EXPECT_EQ(s->getSecondAxis(), c.second) << c.n;
        EXPECT_EQ(s->getLocalBounds(), c.box) << c.n;
        EXPECT_FALSE(s->isOn());
    }
}

template <class S>
float plateHeight()
{
    // Default-constructs a switch only to read its plate height, so the crate can be placed on top
    // of the plate before the field is built.
    return S().getHeight();
}

// A crate resting on a switch at (10, 1), and the switch itself.
template <class S>
struct PressField {
    GameRig rig;
    boost::shared_ptr<CountingCrate> crate;
    boost::shared_ptr<S> sw;
    // properties go to the switch under test; withCrate false leaves it pressed by nothing, for
    // tests driven by a condition or setOn. Placed 2 is a once switch that conditions can name.
    explicit PressField(const MgfObject& properties = {}, bool withCrate = true)
    {
        propstest::addFlatField(rig);
        rig.addPlaced(S::typeId(), Vector3(10, 1, 0.5f), properties);
        rig.addPlaced(SwitchOnce::typeId(), Vector3(20, 1, 0.5f));
        rig.addEntrance(0, Vector3(30, 1, 0.5f), Vector3(1, 0, 0));
        if (withCrate) {
            crate.reset(new CountingCrate);
            // Resting on the plate's top.
            crate->setPosition(Vector3(10, 1.0f + plateHeight<S>(), 0.5f));
            rig.addObject(crate);
        }
        rig.build();
        rig.step();
        sw = firstOf<S>(rig.model());
    }
    void moveCrate(float x)
    {
        // At x 10 the crate sits on the plate top, elsewhere on the floor at y 1; clearing the
        // velocity keeps earlier motion from carrying it off.
        crate->setPosition(Vector3(x, x == 10.0f ? 1.0f + plateHeight<S>() : 1.0f, 0.5f));
        crate->setVelocity(Vector3());
    }
    // Counts events of the given kind whose subject is S's type id over every recorded step; with
    // S = SwitchOnce, events from the second once switch at placed 2 count as well.
    int switchEvents(uint32_t kind)
    {
        int n = 0;
        for (const auto& step : rig.history())
            for (const auto& e : step)
                n += e.kind == kind && e.subject == S::typeId() ? 1 : 0;
        return n;
    }
};

TEST(Switches, AToggleFlipsOnceUnderARestingBodyAndBackAfterAGap)
{
    PressField<SwitchToggle> f;
    // stepUntil gives the step at which the switch first read on; a value within the 120-step
    // budget means it did.
    const int landed = propstest::stepUntil(f.rig, 120, [&] { return f.sw->isOn(); });
    ASSERT_LE(landed, 120);
    f.rig.steps(120);
    EXPECT_TRUE(f.sw->isOn());
    // Two more seconds of resting contact produced no further on event.
    EXPECT_EQ(f.switchEvents(kEventSwitchOn), 1);

    // Away for 3 steps (0.05 s): still within the gap, no flip.
    f.moveCrate(14);
    f.rig.steps(2);
    f.moveCrate(10);
    f.rig.steps(30);
    EXPECT_TRUE(f.sw->isOn());
    EXPECT_EQ(f.switchEvents(kEventSwitchOff), 0);

    // Away for 10 steps: the next touch flips it back, once.
    f.moveCrate(14);
    f.rig.steps(10);
    f.moveCrate(10);
    f.rig.steps(30);
    EXPECT_FALSE(f.sw->isOn());
    EXPECT_EQ(f.switchEvents(kEventSwitchOff), 1);
    // The single on event still dates from the first landing.
    EXPECT_EQ(f.switchEvents(kEventSwitchOn), 1);
}

TEST(Switches, AOnceSwitchNeverTurnsOff)
{
    PressField<SwitchOnce> f;
    ASSERT_LE(propstest::stepUntil(f.rig, 120, [&] { return f.sw->isOn(); }), 120);
    f.moveCrate(14);
    f.rig.steps(60);
    f.moveCrate(10);
    f.rig.steps(60);
    EXPECT_TRUE(f.sw->isOn());
    EXPECT_EQ(f.switchEvents(kEventSwitchOn), 1);
    EXPECT_EQ(f.switchEvents(kEventSwitchOff), 0);
}

TEST(Switches, ATimerTurnsOffAfterItsLimitWhatEverRestsOnIt)
{
    PressField<SwitchTimer> f;
    // The default limit when the properties set none.
    EXPECT_EQ(f.sw->getTimeLimit(), 10.0f);
    ASSERT_LE(propstest::stepUntil(f.rig, 120, [&] { return f.sw->isOn(); }), 120);
    const float on = f.sw->getTimeOfLastChange();
    // Off in the step whose time reaches the limit, and, still pressed, on
    // again in the same step's contacts.
    const int off = propstest::stepUntil(f.rig, 700, [&] { return f.rig.hasEvent(kEventSwitchOff); });
    ASSERT_LE(off, 700);
    // The off comes between the limit and two field steps past it, measured from the recorded time
    // the switch turned on.
    EXPECT_GE(f.sw->getTime() - on, 10.0f);
    EXPECT_LE(f.sw->getTime() - on, 10.0f + 2 * lumo::kFieldStepSeconds);
    EXPECT_TRUE(f.rig.hasEvent(kEventSwitchOn));
    EXPECT_TRUE(f.sw->isOn());

    // Not pressed: off 10 s later and stays off; the next contact turns it on.
    f.moveCrate(14);
    ASSERT_LE(propstest::stepUntil(f.rig, 700, [&] { return !f.sw->isOn(); }), 700);
    f.rig.steps(60);
    EXPECT_FALSE(f.sw->isOn());
    f.moveCrate(10);
    // A few steps suffice for the crate's contact to turn the timer back on.
    f.rig.steps(3);
    EXPECT_TRUE(f.sw->isOn());
}

TEST(Switches, ATimerTurnsOnWhileItsConditionHoldsAndStillTimesOut)
{
    // A one-second limit and a condition over placed switch 2, with no crate, so only the
    // condition can turn the timer on.
    PressField<SwitchTimer> f(withCondition({{2}}).number("*TimeLimit", 1.0f), false);
    f.rig.steps(30);
    // Half a second with switch 2 off leaves the timer off.
    EXPECT_FALSE(f.sw->isOn());
    switchById(f.rig, 2)->setOn(true);
    f.rig.step();
    EXPECT_TRUE(f.sw->isOn());
    EXPECT_EQ(f.switchEvents(kEventSwitchOn), 1);
    // A true condition does not restart the running timer: off after 1 s,
    // then on again in the next step.
    const int off = propstest::stepUntil(f.rig, 120, [&] { return f.rig.hasEvent(kEventSwitchOff); });
    // About one second of field steps after it turned on, whatever the condition still says.
    EXPECT_GE(off, 59);
    EXPECT_LE(off, 61);
    f.rig.step();
    EXPECT_TRUE(f.sw->isOn());
}

TEST(Switches, SetOnPostsOncePerChange)
{
    PressField<SwitchOnce> f({}, false);
    f.sw->setOn(true);
    // A repeated setOn with the same value posts nothing.
    f.sw->setOn(true);
    f.sw->setOn(false);
    f.sw->setOn(false);
    EXPECT_EQ(gametest::countModelEvents(f.rig.model(), kEventSwitchOn), 1);
    EXPECT_EQ(gametest::countModelEvents(f.rig.model(), kEventSwitchOff), 1);
    // Not attached: no event, the state still changes.
    SwitchToggle loose;
    loose.setOn(true);
    EXPECT_TRUE(loose.isOn());
}

} // namespace

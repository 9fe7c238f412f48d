/*
 * Tests switch lattice doors and enemy generators on GameRig fields. DoorField builds a corridor
 * with a once-switch and a lattice hanging from the ceiling, and the door tests follow how far the
 * lattice closes, how it stops on the player and which events it raises. For generators, stepAges
 * and firstStepPast rebuild from float sums the step at which each timed state should end.
 * GeneratorField runs steps while recording the step of each new enemy, and the tests compare
 * those steps and the generator's states with the expected ones.
 */
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/Generators.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/SwitchDoors.h"
#include "game/objects/Switches.h"
#include "tests/field/report_log.h"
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
using testsupport::holdWord;
using testsupport::pressWord;

constexpr float kDt = lumo::kFieldStepSeconds;

int eventsOf(const GameRig& rig, uint32_t kind)
{
    // Counts across the whole history, so an event raised in any earlier step still counts.
    int n = 0;
    for (const auto& step : rig.history())
        for (const auto& e : step)
            n += e.kind == kind ? 1 : 0;
    return n;
}

// ---- switch doors ----

// Floor top y 1, ceiling bottom y 4; a once-switch (placed 1) at x 20 and a
// lattice (placed 2) hanging from the ceiling at x 10; the player at x.
struct DoorField {
    GameRig rig;
    boost::shared_ptr<SwitchDoorLattice> door;
    boost::shared_ptr<SwitchOnce> sw;
    DoorField(float playerX, bool withConditionOnSwitch = true)
    {
        // Rows from top to bottom: two open rows above a solid ceiling row, three open rows, then
        // the floor row. The floor's top is y 1 and the ceiling's underside is y 4.
        rig.addPlain({"..............................", "..............................",
                      "##############################", "..............................",
                      "..............................", "..............................",
                      "##############################"},
                     Vector3(0, 0, 0));
        rig.addPlaced(SwitchOnce::typeId(), Vector3(20, 1, 0.5f));
        // Without the condition on placed object 1, the lattice has nothing to wait for.
        rig.addPlaced(SwitchDoorLattice::typeId(), Vector3(10, 4, 0.5f),
                      withConditionOnSwitch ? withCondition(Cond{{1}}) : MgfObject());
        rig.addEntrance(0, Vector3(playerX, 1, 0.5f), Vector3(1, 0, 0));
        rig.build();
        rig.step();
        door = firstOf<SwitchDoorLattice>(rig.model());
        sw = firstOf<SwitchOnce>(rig.model());
    }
    // The lattice's lower edge, which sits at y 1 when fully closed.
    float bottom() const { return door->getWorldBounds().min.y; }
};

TEST(SwitchDoor, WithoutAConditionALatticeIsOpen)
{
    DoorField f(25, false);
    ASSERT_TRUE(f.door);
    // No condition means on, fully open and an empty local box, with no open or close events over
    // 30 steps.
    EXPECT_TRUE(f.door->isOn());
    EXPECT_EQ(f.door->getOpenness(), 1.0f);
    EXPECT_TRUE(f.door->getLocalBounds().isEmpty());
    EXPECT_EQ(f.door->getWidthAxis(), Vector3(0, 0, 1));
    EXPECT_EQ(f.door->getExtensionDirection(), Vector3(0, -1, 0));
    EXPECT_EQ(f.door->getThicknessAxis(), Vector3(1, 0, 0));
    f.rig.steps(30);
    EXPECT_EQ(eventsOf(f.rig, kEventDoorOpened) + eventsOf(f.rig, kEventDoorClosed), 0);
}

TEST(SwitchDoor, AtTheStartALatticeClosesAsFarAsTheObjectsInItsWayAllow)
{
    DoorField free(25);
    EXPECT_FALSE(free.door->isOn());
    EXPECT_EQ(free.door->getOpenness(), 0.0f);
    // Closed and unblocked, its box is 0.125 thick around x 10 and runs from the floor at y 1 to
    // the ceiling at y 4.
    EXPECT_EQ(free.door->getWorldBounds(), nuvo::math::AxisAlignedBoxMinMax(9.9375f, 1, 0, 10.0625f, 4, 1));

    // The player at x 10 stands under it, so it closes only to within 3/32 above the player's top.
    // That leaves openness above 0 and raises no events.
    DoorField blocked(10);
    const float top = blocked.rig.player().getWorldBounds().max.y;
    EXPECT_GE(blocked.bottom(), top);
    EXPECT_LE(blocked.bottom() - top, 3.0f / 32.0f);
    EXPECT_GT(blocked.door->getOpenness(), 0.0f);
    EXPECT_EQ(eventsOf(blocked.rig, kEventDoorOpened) + eventsOf(blocked.rig, kEventDoorClosed), 0);
}

TEST(SwitchDoor, ALatticeClosingOntoThePlayerStopsAndClosesOnceThePlayerLeaves)
{
    DoorField f(10);
    f.sw->setOn(true);
    f.rig.step();
    EXPECT_EQ(f.rig.countEvents(kEventDoorOpened), 1);
    // Opening is never blocked: one dt of openness per step.
    float last = f.door->getOpenness();
    for (int i = 0; i < 40; ++i) {
        f.rig.step();
        // Each step adds kDt until openness is clamped at 1; because of the blocked start, 40
        // steps already reach full.
        EXPECT_NEAR(f.door->getOpenness(), std::min(1.0f, last + kDt), 1e-6f);
        last = f.door->getOpenness();
    }
    EXPECT_EQ(f.door->getOpenness(), 1.0f);

    f.sw->setOn(false);
    f.rig.step();
    EXPECT_EQ(f.rig.countEvents(kEventDoorClosed), 1);
    // After 120 closing steps it rests on the player, within three steps' travel above the
    // player's top.
    f.rig.steps(120);
    const float top = f.rig.player().getWorldBounds().max.y;
    EXPECT_GE(f.bottom(), top);
    EXPECT_LE(f.bottom() - top, 3.0f * kDt + 1e-4f);
    EXPECT_GT(f.door->getOpenness(), 0.4f);

    // The player walks off toward +x; the lattice then closes fully.
    f.rig.steps(60, holdWord({kActionLeft}));
    EXPECT_GT(f.rig.player().getPosition().x, 11.0f);
    f.rig.steps(60);
    // Once the player has gone it closes fully down to the floor; resuming the close raised no
    // second closed event.
    EXPECT_EQ(f.door->getOpenness(), 0.0f);
    EXPECT_EQ(f.bottom(), 1.0f);
    EXPECT_EQ(eventsOf(f.rig, kEventDoorClosed), 1);
    EXPECT_EQ(eventsOf(f.rig, kEventDoorOpened), 1);
}

// ---- generators ----

// The age a token reads in the update of step k (1-based): the float sum of
// the dt of the k - 1 integrations before it.
std::vector<float> stepAges(int n)
{
    // Index 0 stays 0 and is never a step. ages[k] is the sum of k - 1 kDt values, e.g. ages[1] =
    // 0 and ages[3] = kDt + kDt.
    std::vector<float> ages(static_cast<size_t>(n) + 2);
    float age = 0.0f;
    for (size_t k = 1; k < ages.size(); ++k) {
        ages[k] = age;
        age += kDt;
    }
    return ages;
}

// The first step after `from` whose age exceeds (strict) or reaches the
// entry age plus the seconds.
int firstStepPast(const std::vector<float>& ages, int from, float seconds, bool strict)
{
    // Measures from the age at step from and returns -1 if no step in the table gets far enough.
    // strict picks > over >=, which matters when a float sum lands exactly on the bound.
    const float entry = ages[static_cast<size_t>(from)];
    for (size_t k = static_cast<size_t>(from) + 1; k < ages.size(); ++k) {
        const float t = ages[k] - entry;
        if (strict ? t > seconds : t >= seconds)
            return static_cast<int>(k);
    }
    return -1;
}

MgfObject generatorParams(const nuvo::util::Guid& type, float count, std::optional<float> waitAfterEmpty = {})
{
    // One child of type GeneratorParam holds the enemy type and count under "*GeneratorParam", and
    // "*WaitAfterEmpty" is written only when given. The count is a float so tests can pass
    // fractional and negative values.
    MgfObject param;
    param.typeName = "GeneratorParam";
    param.guid("ObjType", type).number("ObjCount", count);
    MgfObject p = MgfObject().objects("*GeneratorParam", {param});
    if (waitAfterEmpty)
        p.number("*WaitAfterEmpty", *waitAfterEmpty);
    return p;
}

// A generator (placed 1) at x 10 on the floor; the player at x.
template <class G>
struct GeneratorField {
    GameRig rig;
    boost::shared_ptr<G> gen;
    std::vector<int> emissions; // step numbers (1-based)
    explicit GeneratorField(const MgfObject& properties, float playerX = 30.0f)
    {
        propstest::addFlatField(rig);
        rig.addPlaced(G::typeId(), Vector3(10, 1, 0.5f), properties);
        rig.addEntrance(0, Vector3(playerX, 1, 0.5f), Vector3(1, 0, 0));
        // No step runs here, so gen stays null until run picks it up after the first step.
        rig.build();
    }
    // Steps; every emitted enemy is moved out of the way unless keep.
    void run(int n, bool keep = false, ro2::PlayerInputFrame word = 0)
    {
        for (int i = 0; i < n; ++i) {
            // An emission is any rise in the enemy count across one step; its 1-based step number
            // is recorded.
            const size_t before = enemies().size();
            rig.step(word);
            if (!gen)
                gen = firstOf<G>(rig.model());
            const auto now = enemies();
            if (now.size() > before) {
                emissions.push_back(rig.stepCount());
                // Unless keep, the last listed enemy is moved to x 3, 4 and so on by emission
                // count. This clears the spawn point at x 10 so it cannot hold back the next
                // emission.
                if (!keep)
                    now.back()->setPosition(Vector3(2.0f + static_cast<float>(emissions.size()), 1, 0.5f));
            }
        }
    }
    std::vector<boost::shared_ptr<gametest::TestEnemy>> enemies()
    {
        return gametest::objectsOf<gametest::TestEnemy>(rig.model());
    }
};

TEST(Generator, AHoleEmitsAtItsExactSteps)
{
    GeneratorField<GeneratorHole> f(generatorParams(gametest::TestEnemy::typeId(), 2.9f));
    f.run(1);
    ASSERT_TRUE(f.gen);
    // A count of 2.9 gives an object count of 2.
    EXPECT_EQ(f.gen->getObjectCount(), 2);
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kPreparing);
    f.run(1500);
    const std::vector<float> ages = stepAges(1600);
    // Prepared from step 1: emits past 2 s; the pause of 1 s; past 5 s idle;
    // past 2 s preparing.
    const int first = firstStepPast(ages, 1, 2.0f, true);
    const int idle = firstStepPast(ages, first, 1.0f, false);
    const int preparing = firstStepPast(ages, idle, 5.0f, true);
    const int second = firstStepPast(ages, preparing, 2.0f, true);
    ASSERT_EQ(f.emissions.size(), 2u);
    EXPECT_EQ(f.emissions[0], first);
    EXPECT_EQ(f.emissions[1], second);
    // With ages of (k - 1) / 60, the first step past 2 s lands near step 122, inside the 120 to
    // 124 bound.
    EXPECT_GT(first, 120);
    EXPECT_LT(first, 124);
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kFull);
    EXPECT_EQ(f.enemies().size(), 2u);
    for (const auto& e : f.enemies())
        EXPECT_EQ(e->getHitPoints(), 1000) << "no properties are read for an emitted object";
}

TEST(Generator, CountsThatNeverEmit)
{
    // Counts of 0, -1, 0.9 and -2.5 all leave nothing to emit, just as 2.9 gave 2. The generator
    // stays idle for the 900 steps, 15 s.
    for (float count : {0.0f, -1.0f, 0.9f, -2.5f}) {
        GeneratorField<GeneratorHole> f(generatorParams(gametest::TestEnemy::typeId(), count));
        f.run(900);
        EXPECT_TRUE(f.emissions.empty()) << count;
        EXPECT_EQ(f.gen->getState(), GeneratorBase::kIdle) << count;
    }
    // Without "*GeneratorParam", or with a null type: silent and idle.
    fieldtest::ReportLog log(3);
    GeneratorField<GeneratorHole> none((MgfObject()));
    GeneratorField<GeneratorHole> null(generatorParams(nuvo::util::Guid(), 3.0f));
    none.run(900);
    null.run(900);
    EXPECT_TRUE(none.emissions.empty());
    EXPECT_TRUE(null.emissions.empty());
    // The log catches reports, and none is made for a missing list or a null type.
    EXPECT_TRUE(log.texts().empty());
}

TEST(Generator, AnOccupiedSpawnPointIsRetriedEveryStep)
{
    GeneratorField<GeneratorHole> f(generatorParams(gametest::TestEnemy::typeId(), 2.0f));
    f.run(200);
    ASSERT_EQ(f.emissions.size(), 1u);
    // Put the first enemy back on the spot before the second emission is due.
    const auto first = f.enemies().at(0);
    // The first enemy goes back on the spawn point at x 10, 1/64 above the floor. keep stops run
    // from moving it away again.
    first->setPosition(Vector3(10, 1.015625f, 0.5f));
    f.run(480, true);
    ASSERT_EQ(f.emissions.size(), 1u);
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kPreparing);
    // Still preparing and past its 2 s due time, so the emission is being held back; one step
    // after the spot clears, it emits.
    EXPECT_GT(f.gen->getTimeInState(), 2.0f);
    first->setPosition(Vector3(3, 1, 0.5f));
    f.run(1);
    EXPECT_EQ(f.emissions.size(), 2u);
    EXPECT_EQ(f.emissions.back(), f.rig.stepCount());
}

TEST(Generator, WaitsAfterEmptyInStateFour)
{
    GeneratorField<GeneratorHole> f(generatorParams(gametest::TestEnemy::typeId(), 1.0f, 10.0f));
    f.run(300);
    ASSERT_EQ(f.emissions.size(), 1u);
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kFull);
    f.rig.model().removeObject(f.enemies().at(0).get());
    // The model lets the removed object go at the end of the next step.
    ASSERT_EQ(propstest::stepUntil(f.rig, 10, [&] { return f.gen->getState() == GeneratorBase::kRefillWait; }), 2);
    const int entered = f.rig.stepCount();
    const int left = propstest::stepUntil(f.rig, 1000, [&] { return f.gen->getState() != GeneratorBase::kRefillWait; });
    const std::vector<float> ages = stepAges(3000);
    // The wait ends on the first step whose age reaches 10 s past entry. Then idle for 5 s and
    // preparing for 2 s (7 s, 420 steps) fit within 480 steps for the second emission.
    EXPECT_EQ(entered + left, firstStepPast(ages, entered, 10.0f, false));
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kIdle);
    f.run(480);
    EXPECT_EQ(f.emissions.size(), 2u);
}

// A type the factory does not know: each cycle counts as an emission (states
// 1 and 2 with the pause, then idle again), makes nothing, and the factory
// reports each attempt.
TEST(Generator, AnUnknownTypeRunsItsCyclesMakingNothing)
{
    // A type id the factory has no entry for, checked before use.
    const nuvo::util::Guid unknown("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    ASSERT_FALSE(lumo::FieldObjectFactory::isRegistered(unknown));
    fieldtest::ReportLog log(3);
    GeneratorField<GeneratorHole> f(generatorParams(unknown, 3.0f));
    f.run(1);
    // A snapshot of live plus pending objects, used later to show that no cycle added any.
    const int objects = f.rig.model().getObjectCount() + f.rig.model().getPendingObjectCount();
    std::vector<int32_t> states{f.gen->getState()};
    for (int i = 0; i < 1200; ++i) {
        f.run(1);
        if (f.gen->getState() != states.back())
            states.push_back(f.gen->getState());
    }
    // 20 s: preparing from the start, then a cycle about every 8 s.
    const std::vector<int32_t> cycles = {GeneratorBase::kPreparing, GeneratorBase::kEmitted, GeneratorBase::kIdle,
                                         GeneratorBase::kPreparing, GeneratorBase::kEmitted, GeneratorBase::kIdle,
                                         GeneratorBase::kPreparing, GeneratorBase::kEmitted, GeneratorBase::kIdle};
    EXPECT_EQ(states, cycles);
    // One factory report per cycle, three in 1201 steps, with no object made and a live count of
    // 0.
    EXPECT_EQ(log.count("Unknown object type id specified. Cannot create a field object."), 3);
    EXPECT_EQ(f.rig.model().getObjectCount() + f.rig.model().getPendingObjectCount(), objects);
    EXPECT_TRUE(f.emissions.empty());
    EXPECT_EQ(f.gen->getLiveCount(), 0);
}

TEST(GeneratorDoor, APlacedShutDoorOpensWhenTouchedAndShutsInAThirdOfASecond)
{
    MgfObject props = generatorParams(gametest::TestEnemy::typeId(), 1.0f);
    // "*DoorOpen" false places the door shut, so nothing emits while it stays that way.
    props.flag("*DoorOpen", false);
    GeneratorField<GeneratorDoor> f(props, 10.5f);
    f.run(600);
    EXPECT_FALSE(f.gen->isOn());
    EXPECT_FALSE(f.gen->isDoorOpen());
    EXPECT_EQ(f.gen->getOpenness(), 0.0f);
    EXPECT_TRUE(f.emissions.empty());
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kIdle);

    // The player at x 10.5 presses up beside the door. It opens in that step, but isOn turns true
    // only one step later.
    f.run(1, false, pressWord({kActionUp}));
    EXPECT_EQ(f.rig.countEvents(kEventDoorOpened), 1);
    EXPECT_TRUE(f.gen->isDoorOpen());
    // The door moved before the player touched it.
    EXPECT_FALSE(f.gen->isOn());
    f.run(1);
    EXPECT_TRUE(f.gen->isOn());
    // Fully open after a third of a second, then preparing.
    const int open = propstest::stepUntil(f.rig, 60, [&] { return f.gen->getOpenness() >= 1.0f; });
    // 18 to 20 steps is about 1/3 s at 60 steps per second.
    EXPECT_GE(open, 18);
    EXPECT_LE(open, 20);
    f.run(2);
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kPreparing);

    // Shut while preparing: back to idle in its next update; 51 once it is
    // shut.
    f.run(1, false, pressWord({kActionUp}));
    // The second press shuts it and raises no open event. The generator drops from preparing to
    // idle in its next update.
    EXPECT_FALSE(f.gen->isDoorOpen());
    EXPECT_EQ(f.rig.countEvents(kEventDoorOpened), 0);
    f.run(1);
    EXPECT_EQ(f.gen->getState(), GeneratorBase::kIdle);
    const int shut = propstest::stepUntil(f.rig, 60, [&] { return f.rig.hasEvent(kEventDoorClosed); });
    EXPECT_GE(shut, 18);
    EXPECT_LE(shut, 20);
    EXPECT_FALSE(f.gen->isOn());
    // Shut and off, it makes nothing over 10 s, and the single closed event is the only one
    // raised.
    f.run(600);
    EXPECT_TRUE(f.emissions.empty());
    EXPECT_EQ(eventsOf(f.rig, kEventDoorClosed), 1);
}

TEST(GeneratorDoor, AnOpenDoorEmitsLikeAHole)
{
    GeneratorField<GeneratorDoor> f(generatorParams(gametest::TestEnemy::typeId(), 1.0f));
    f.run(200);
    EXPECT_TRUE(f.gen->isOn());
    ASSERT_EQ(f.emissions.size(), 1u);
    // With the default door state the door is open and on, and its emission lands on the same step
    // as a hole's first.
    EXPECT_EQ(f.emissions[0], firstStepPast(stepAges(300), 1, 2.0f, true));
    EXPECT_EQ(f.gen->getFacingAxis(), Vector3(0, 0, 1));
}

} // namespace

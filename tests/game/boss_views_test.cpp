/*
 * Tests the views that draw the five bosses, their parts and their per-boss animation data. Most
 * tests pose a boss directly through the Posed wrapper; the others run it in a small built game. A
 * rig view then builds drawing units into a recording device, and the tests check the units' world
 * matrices, colors, sprite ids, sort keys and material calls. The Boss02 tests also drive its
 * instance data, whose five track weights rise and fall at fixed rates as the chosen motion
 * changes. The last tests check that views ignore objects of other classes and that the factory
 * maps every enemy and boss type id to its view class.
 */
#include "game/objects/Boss01.h"
#include "game/objects/Boss02.h"
#include "game/objects/Boss03.h"
#include "game/objects/Boss04.h"
#include "game/objects/Boss05.h"
#include "game/objects/TypeIds.h"
#include "game/views/BossViews.h"
#include "game/views/EnemyViews.h"
#include "render3d/model/AnimationComposition.h"
#include "render3d/model/Model.h"
#include "tests/game/boss_fields.h"
#include "tests/game/view_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <new>

namespace {

using namespace viewtest;
using nuvo::math::vecmath::transformPoint;
using Boss02Data = ro2::Boss02View::InstanceData;

// Opens the protected state of a game object so a test can set age, sleep, damage, death and
// ground contact without stepping a game. Base must have the members used here: age_, sleepTime_,
// lastDamageTime_, hitPoints_, deathTime_ and onGround_.
template <class Base>
class Posed : public Base {
public:
    void setAge(float t) { this->age_ = t; }
    void setSleep(float seconds) { this->sleepTime_ = seconds; }
    // Marks the hit at the current age, so a view sees no time since the last hit. Call setAge
    // first if the hit should fall at another moment.
    void hurt() { this->lastDamageTime_ = this->age_; }
    void dieAt(float t)
    {
        // Both a zero hit count and a death time are set; the fade checks measure age minus this
        // time against the two-second fade.
        this->hitPoints_ = 0;
        this->deathTime_ = t;
    }
    void setGrounded(bool on) { this->onGround_ = on; }
    // Age is set before setState, so the state is entered at `at`; the tests rely on this to place
    // a boss a chosen time into a state. For example, enter(kVanish, 3) followed by setAge(3.0625)
    // is 0.0625 s into the vanish.
    void enter(int32_t state, float at)
    {
        setAge(at);
        this->setState(state);
    }
};

// Makes a posed object of Base at the given age and position; the default position is (0, 1, 8).
template <class Base>
boost::shared_ptr<Posed<Base>> posed(float age, const Vector3& position = {0, 1, 8})
{
    auto boss = boost::make_shared<Posed<Base>>();
    boss->setAge(age);
    boss->setPosition(position);
    return boss;
}

template <class View>
bool isView(const lumo::FieldObjectViewPtr& view)
{
    // A null view also gives false, since dynamic_cast of a null pointer yields null.
    return dynamic_cast<View*>(view.get()) != nullptr;
}

struct BossRig : ViewRig {
    // The view is looked up by the object's type id, not its C++ class, so a test can hand one
    // view an object of another class.
    lumo::FieldObjectViewPtr viewOf(const lumo::FieldObjectPtr& object)
    {
        return view.loadObjectView(device, object->getTypeId());
    }
    void draw(const lumo::FieldObjectPtr& object)
    {
        // Cleared before every build so that units(), unitsOf and sprites see only this draw. A
        // failed ASSERT_TRUE returns from draw early, before buildDrawingUnits runs.
        clear();
        auto v = viewOf(object);
        ASSERT_TRUE(v);
        v->buildDrawingUnits(object, device, view);
    }
    // The materials and powers the device is given when the unit draws.
    std::vector<std::string> materialsOf(lumo::DrawingUnit& unit)
    {
        // Calls and materials from earlier draws are dropped first, so the result and
        // device.materials hold only what this one unit sets.
        device.calls.clear();
        device.materials.clear();
        unit.draw(device);
        return device.only("material");
    }
};

// One empty set per motion, in the order walk, jump, sleep, stand, dance. This lets the weight
// rules be tested without loading a model.
std::array<lumo::AnimationSetPtr, 5> emptySets()
{
    std::array<lumo::AnimationSetPtr, 5> sets;
    for (auto& s : sets)
        s = std::make_shared<nuvo::d3d::AnimationSet>();
    return sets;
}

std::array<float, 5> weightsOf(const Boss02Data& data)
{
    // Index m is the motion number, so w follows the same order as the expected arrays below.
    std::array<float, 5> w{};
    for (int32_t m = 0; m < 5; ++m)
        w[static_cast<size_t>(m)] = data.getTrack(m)->getWeight();
    return w;
}

void expectWeights(const Boss02Data& data, std::array<float, 5> expected)
{
    // Each weight may differ from the expected one by at most 1e-5; the message names the motion
    // index that failed.
    const auto w = weightsOf(data);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(w[i], expected[i], 1e-5f) << "track of motion " << i;
}

// New data starts in the walk at full weight. The first step shows the two rates: after 0.0625 s
// the walk falls from 1 to 1 − 2·0.0625 = 0.875, and the jump rises to 8·0.0625 = 0.5.
TEST(Boss02Animation, StartsWalkingAndCutsToSleep)
{
    Boss02Data data(emptySets());
    EXPECT_EQ(data.getMotion(), Boss02Data::kWalk);
    // Walk, jump, sleep, stand, dance.
    expectWeights(data, {1, 0, 0, 0, 0});
    // Blend mode 1 with one track per motion: all five tracks stay in the composition, and only
    // their weights change.
    EXPECT_EQ(data.getComposition()->getBlendMode(), 1);
    EXPECT_EQ(data.getComposition()->getTracks().size(), 5u);

    data.setMotion(Boss02Data::kJump);
    data.advance(0.0625f);
    expectWeights(data, {0.875f, 0.5f, 0, 0, 0});
    // Falling asleep: the sleeping pose at once.
    data.setMotion(Boss02Data::kSleep);
    expectWeights(data, {0, 0, 1, 0, 0});
    data.advance(1.0f);
    expectWeights(data, {0, 0, 1, 0, 0});
    // Waking: the sleeping pose is dropped at once, the stand rises at 8.
    data.setMotion(Boss02Data::kStand);
    expectWeights(data, {0, 0, 0, 0, 0});
    data.advance(0.0625f);
    expectWeights(data, {0, 0, 0, 0.5f, 0});
    data.advance(0.0625f);
    expectWeights(data, {0, 0, 0, 1, 0});
}

// Landing uses the two rates the other way round. From a full jump, after 0.0625 s the walk is
// 2·0.0625 = 0.125 and the jump is 1 − 8·0.0625 = 0.5. One more step gives 0.25 and 0; 0.25 s
// later the walk is 0.75; it then clamps at 1.
TEST(Boss02Animation, LandingBlendsWalkInAtTwoAndJumpOutAtEight)
{
    Boss02Data data(emptySets());
    data.setMotion(Boss02Data::kJump);
    data.advance(1.0f);
    expectWeights(data, {0, 1, 0, 0, 0});
    data.setMotion(Boss02Data::kWalk);
    data.advance(0.0625f);
    expectWeights(data, {0.125f, 0.5f, 0, 0, 0});
    data.advance(0.0625f);
    expectWeights(data, {0.25f, 0, 0, 0, 0});
    data.advance(0.25f);
    expectWeights(data, {0.75f, 0, 0, 0, 0});
    data.advance(1.0f);
    expectWeights(data, {1, 0, 0, 0, 0});
}

// The dance track's time keeps running while the dance is chosen again and again. It also keeps
// running while the dance fades under another motion: after 0.25 s of jump its weight is 1 −
// 2·0.25 = 0.5 and its time reaches 1.0. Only choosing the dance from another motion sets its time
// back to 0.
TEST(Boss02Animation, TheDanceRestartsOnlyOnReEntry)
{
    Boss02Data data(emptySets());
    const auto& dance = data.getTrack(Boss02Data::kDance);
    data.setMotion(Boss02Data::kDance);
    data.advance(0.5f);
    EXPECT_NEAR(dance->getTime(), 0.5, 1e-6);
    EXPECT_NEAR(dance->getWeight(), 1.0f, 1e-6f);
    data.setMotion(Boss02Data::kDance);
    data.advance(0.25f);
    EXPECT_NEAR(dance->getTime(), 0.75, 1e-6);
    data.setMotion(Boss02Data::kJump);
    data.advance(0.25f);
    EXPECT_NEAR(dance->getWeight(), 0.5f, 1e-6f); // falling at 2 while another motion runs
    EXPECT_NEAR(dance->getTime(), 1.0, 1e-6);
    data.setMotion(Boss02Data::kDance);
    EXPECT_EQ(dance->getTime(), 0.0);
}

// The checks order the cases. On the ground the boss walks, in the air it jumps, and in the leap
// state it dances whatever its ground contact. Sleep wins over the leap: a long sleep (3 s) gives
// the sleep motion, and a short one (1 s) gives the stand of waking.
TEST(Boss02Animation, MotionFollowsSleepLeapAndGround)
{
    auto boss = posed<ro2::Boss02>(1.0f);
    boss->setGrounded(true);
    EXPECT_EQ(ro2::Boss02View::chooseMotion(*boss), Boss02Data::kWalk);
    boss->setGrounded(false);
    EXPECT_EQ(ro2::Boss02View::chooseMotion(*boss), Boss02Data::kJump);
    boss->enter(ro2::Boss02::kLeap, 1.0f);
    EXPECT_EQ(ro2::Boss02View::chooseMotion(*boss), Boss02Data::kDance);
    boss->setSleep(3.0f);
    EXPECT_EQ(ro2::Boss02View::chooseMotion(*boss), Boss02Data::kSleep);
    boss->setSleep(1.0f);
    EXPECT_EQ(ro2::Boss02View::chooseMotion(*boss), Boss02Data::kStand);
}

struct Boss02Rig : BossRig {
    // The model has one animation, named Walk, at the path the Boss02 view loads.
    Boss02Rig() { writeModel("mesh/boss02", quadModel({"Root"}, {"skin"}, "Walk")); }
};

TEST(Boss02View, DrawsTheScaledModelTurnedToItsFacingWithTheOverlayAndMark)
{
    Boss02Rig rig;
    auto boss = posed<ro2::Boss02>(2.0f, {3, 1, 9});
    boss->setBodyScale(1.5f);
    boss->setFacing({1, 0, 0});
    rig.draw(boss);
    auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    // The base model is translucent and white. With no hit, no sleep and no death there is no coat
    // and no mark.
    EXPECT_TRUE(models[0]->isTranslucent());
    expectNear(models[0]->getColor(), {1, 1, 1, 1});
    const Matrix4 world = models[0]->getWorld();
    expectNear(transformPoint(world, {0, 0, 0}), {3, 1, 9});
    expectNear(transformPoint(world, {0, 0, -1}), Vector3(3, 1, 9) + Vector3(3.8f * 1.5f, 0, 0));
    expectNear(transformPoint(world, {0, 1, 0}), Vector3(3, 1, 9) + Vector3(0, 3.8f * 1.5f, 0));
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>().empty());
    EXPECT_TRUE(rig.sprites().empty());

    // Hurt: a red coat with power 1 over the same pose.
    boss->hurt();
    rig.draw(boss);
    auto coats = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(coats.size(), 1u);
    EXPECT_TRUE(coats[0]->isTranslucent());
    EXPECT_EQ(coats[0]->getBlendMode(), 0);
    expectNear(coats[0]->getWorld(), world);
    EXPECT_EQ(rig.materialsOf(*coats[0]), std::vector<std::string>{"material 1"});
    ASSERT_EQ(rig.device.materials.size(), 1u);
    for (const Vector4& c : rig.device.materials[0])
        expectNear(c, {1, 0, 0, 0.5f});

    // Asleep: the double-size mark ahead of its head, turned by the camera.
    boss->setSleep(4.0f);
    rig.draw(boss);
    const auto marks = rig.sprites();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].id, ro2::isMarkTurned(rig.view, {1, 0, 0}) ? 44 : 43);
    expectNear(marks[0].position, Vector3(3, 1, 9) + Vector3(0.6f, 0.9f, 0) * (3.8f * 1.5f));
    EXPECT_EQ(marks[0].key, rig.view.getSortKeyForPoint(true, marks[0].position, -1.5f * 1.5f));
    EXPECT_NEAR(marks[0].scale, lumo::getPulseSize(4.0f - 1.5f) * 2.0f, 1e-6f);

    // Dying it fades over its two seconds.
    boss->setSleep(0.0f);
    boss->dieAt(2.0f);
    boss->setAge(3.5f);
    rig.draw(boss);
    models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_NEAR(models[0]->getColor().w, 0.25f, 1e-5f);
}

// Made without a player (as a stage preview or a bench makes it), the boss
// has no facing yet; its model is still drawn, looking ahead, with a whole
// world matrix.
TEST(Boss02View, WithoutAPlayerItIsDrawnLookingAhead)
{
    Boss02Rig rig;
    auto boss = posed<ro2::Boss02>(2.0f, {3, 1, 9});
    // initializeInField without a player leaves the facing a zero vector, so the view cannot turn
    // the model by it.
    boss->initializeInField();
    expectNear(boss->getFacing(), {0, 0, 0});
    rig.draw(boss);
    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    const Matrix4 world = models[0]->getWorld();
    // Each entry must be finite: turning by a zero vector must not bring NaN or infinity into the
    // matrix.
    for (const auto& row : world.m)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
    // The determinant 3.8³ means a uniform scale of 3.8 with no flip or collapse, and −z maps to
    // −z: the model looks straight ahead.
    EXPECT_NEAR(nuvo::math::vecmath::determinant(world), 3.8f * 3.8f * 3.8f, 1e-2f);
    expectNear(transformPoint(world, {0, 0, -1}), Vector3(3, 1, 9 - 3.8f));
}

// The view keys its instance data by boss. The test checks that an entry does not outlive its boss
// and pass to a new boss built at the same address.
TEST(Boss02View, KeepsDataPerLiveBossOnly)
{
    Boss02Rig rig;
    auto view = std::dynamic_pointer_cast<ro2::Boss02View>(rig.view.loadObjectView(rig.device, ro2::boss02TypeId()));
    ASSERT_TRUE(view);

    // Two bosses made in turn in the same storage: the second one lands on
    // the address of the first.
    using Boss = Posed<ro2::Boss02>;
    // The storage lives on the stack, so the deleter only runs the destructor; placement new makes
    // each new boss land at the same address.
    alignas(Boss) unsigned char storage[sizeof(Boss)];
    const auto make = [&] {
        Boss* boss = new (storage) Boss();
        boss->setAge(1.0f);
        return boost::shared_ptr<Boss>(boss, [](Boss* b) { b->~Boss(); });
    };
    // A second live boss, kept throughout, so the view always holds at least one other entry.
    auto other = posed<ro2::Boss02>(1.0f);
    auto first = make();
    first->setSleep(10.0f);
    rig.draw(first);
    rig.draw(other);
    EXPECT_EQ(view->getInstanceCount(), 2u);
    ASSERT_TRUE(view->findInstanceData(first));
    // Drawn while asleep, the first boss's data has cut to the sleep pose.
    expectWeights(*view->findInstanceData(first), {0, 0, 1, 0, 0});
    first.reset();

    auto second = make();
    ASSERT_EQ(static_cast<void*>(second.get()), static_cast<void*>(storage));
    // Even at the dead boss's address, the new boss has no entry until it is drawn.
    EXPECT_FALSE(view->findInstanceData(second));
    rig.draw(second);
    ASSERT_TRUE(view->findInstanceData(second));
    EXPECT_NE(view->findInstanceData(second), view->findInstanceData(other));
    // Not asleep and not on the ground: the jump is the motion, and no time
    // has passed, so the weights are the initial ones.
    EXPECT_EQ(view->findInstanceData(second)->getMotion(), Boss02Data::kJump);
    expectWeights(*view->findInstanceData(second), {1, 0, 0, 0, 0});
    // Drawing the new boss left two entries, not three: the dead boss's entry no longer counts.
    EXPECT_EQ(view->getInstanceCount(), 2u);

    second.reset();
    other.reset();
    rig.draw(posed<ro2::Boss02>(1.0f));
    // Once both bosses are gone, drawing one fresh boss leaves exactly one entry, so entries of
    // dead bosses are dropped by then.
    EXPECT_EQ(view->getInstanceCount(), 1u);
}

// Draws nothing of its own.
struct QuietTheme : lumo::FieldVisualTheme {
    // Loading reports success and the light points straight down; every other hook does nothing,
    // so render draws only the field objects.
    bool loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView&) override { return true; }
    Vector3 getLightDirection() const override { return {0, -1, 0}; }
    void setUpLights(nuvo::d3d::RenderDevice&, const Vector3&) override {}
    void drawBackground(nuvo::d3d::RenderDevice&, lumo::FieldView&) override {}
    void drawPlain(nuvo::d3d::RenderDevice&, lumo::FieldView&, const boost::shared_ptr<lumo::FieldPlain>&) override {}
    void beginFog(nuvo::d3d::RenderDevice&, lumo::FieldView&) override {}
    void endFog(nuvo::d3d::RenderDevice&, lumo::FieldView&) override {}
};

TEST(Boss02View, AnimatesByTheModelTimeBetweenRenders)
{
    using namespace bosstest;
    // One plain, a player entrance, and the boss placed 25 units to the entrance's right. One step
    // brings the boss into the model.
    GameRig game;
    game.addPlain(enemytest::openRows(50, 10), Vector3(0, 0, 0));
    game.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    game.addPlaced(ro2::boss02TypeId(), Vector3(30, 1, 0.5f));
    game.build();
    game.step();
    auto boss = enemytest::firstOf<ro2::Boss02>(game.model());
    ASSERT_TRUE(boss);

    Boss02Rig rig;
    // loadObjectViews fills the view cache, which at() then reads; at() throws if the Boss02 view
    // was never loaded.
    rig.view.setFieldModel(game.modelPtr(), -1, "");
    rig.view.setTheme(std::make_shared<QuietTheme>());
    rig.view.loadObjectViews(rig.device, true);
    auto view = std::dynamic_pointer_cast<ro2::Boss02View>(rig.view.getViewCache().at(ro2::boss02TypeId()));
    ASSERT_TRUE(view);
    // The first render creates the boss's instance data; the pointer is kept and checked again
    // after later renders.
    rig.view.render(rig.device);
    const auto data = view->findInstanceData(boss);
    ASSERT_TRUE(data);

    // Put to sleep between two renders without a step: the cut alone.
    boss->putToSleep(10.0f);
    rig.view.render(rig.device);
    // Without a game step the draw time step is zero, so any sleep weight seen below comes from
    // the cut and not from blending.
    EXPECT_EQ(rig.view.getDrawTimeStep(), 0.0f);
    expectWeights(*data, {0, 0, 1, 0, 0});
    // Waking, three steps later: the stand has risen for 0.05 s at 8.
    boss->reduceSleep(9.0f);
    game.steps(3);
    ASSERT_TRUE(boss->isWakingUp());
    rig.view.render(rig.device);
    EXPECT_NEAR(rig.view.getDrawTimeStep(), 0.05f, 1e-4f);
    expectWeights(*data, {0, 0, 0, 8.0f * rig.view.getDrawTimeStep(), 0});
    EXPECT_EQ(rig.unitsOf<lumo::DrawingUnit3DModel>().size(), 1u);
}

TEST(Boss01View, OpenMouthPlaysForwardToItsEndAndHoldsBackwardToZero)
{
    BossRig rig;
    // The model's animation is OpenMouth, with no Flap animation, so the composition gets the
    // mouth track alone.
    rig.writeModel("mesh/boss01", quadModel({"Jaw"}, {"skin"}, "OpenMouth"));
    const auto model = ro2::loadViewModel(rig.view, "mesh/boss01");
    const auto set = ro2::findModelAnimationSet(model, "OpenMouth");
    ASSERT_TRUE(set);
    const double length = set->getLength();
    ASSERT_NEAR(length, 1.0, 1e-6);

    // The mouth track starts at speed −1, playing backward.
    ro2::Boss01View::InstanceData data(nullptr, set);
    EXPECT_EQ(data.composition->getBlendMode(), 1);
    EXPECT_EQ(data.mouth->getSpeed(), -1.0);
    EXPECT_EQ(data.composition->getTracks().size(), 1u); // no "Flap" in this model
    // An open mouth plays forward and stops at the set's length: 0.25, then clamped at 1.0 after 2
    // more seconds, and still 1.0 after another 0.5.
    data.animate(true, 0.25f);
    EXPECT_NEAR(data.mouth->getTime(), 0.25, 1e-6);
    data.animate(true, 2.0f);
    EXPECT_NEAR(data.mouth->getTime(), length, 1e-6);
    data.animate(true, 0.5f);
    EXPECT_NEAR(data.mouth->getTime(), length, 1e-6);
    // A closed mouth plays backward from wherever it is: 1.0 − 0.25 = 0.75, then clamped at 0
    // after 3 more seconds.
    data.animate(false, 0.25f);
    EXPECT_NEAR(data.mouth->getTime(), length - 0.25, 1e-6);
    data.animate(false, 3.0f);
    EXPECT_EQ(data.mouth->getTime(), 0.0);

    // Without the set the range is 0 to 0.
    ro2::Boss01View::InstanceData bare(nullptr, nullptr);
    // With no set the range end stays 0 even while open, so the track never moves.
    bare.animate(true, 1.0f);
    EXPECT_EQ(bare.mouth->getRangeEnd(), 0.0);
}

TEST(Boss01View, AimsTheModelAndFollowsTheOpenFlag)
{
    BossRig rig;
    rig.writeModel("mesh/boss01", quadModel({"Jaw"}, {"skin"}, "OpenMouth"));
    auto boss = posed<ro2::Boss01>(1.0f, {2, 5, 9});
    // The aim is given as pitch 0.3 and yaw 1.1; the boss's aim matrix must match
    // makePitchYawMatrix of the same two angles.
    boss->setAim({0.3f, 1.1f});
    rig.draw(boss);
    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    // Unlike Boss02, the Boss01 model is opaque.
    EXPECT_FALSE(models[0]->isTranslucent());
    // The model's -z axis along the aim, scaled by 2.5.
    expectNear(transformPoint(models[0]->getWorld(), {0, 0, -1}) - Vector3(2, 5, 9),
               boss->getAim().getDirection() * 2.5f);
    expectNear(ro2::makePitchYawMatrix(0.3f, 1.1f), boss->getAimMatrix());

    auto view = std::dynamic_pointer_cast<ro2::Boss01View>(rig.viewOf(boss));
    ASSERT_TRUE(view);
    // The open flag was never set, so after the first draw the mouth still plays backward.
    EXPECT_EQ(view->findInstanceData(boss)->mouth->getSpeed(), -1.0);
    // A hit adds one coat unit, which sets one material call.
    boss->hurt();
    rig.draw(boss);
    const auto coats = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(coats.size(), 1u);
    EXPECT_EQ(rig.materialsOf(*coats[0]), std::vector<std::string>{"material 1"});
}

TEST(Boss04View, FramesByStateAndSleep)
{
    BossRig rig;
    // Each case gives the sleep left, the state, the age, the time t already spent in that state,
    // and the sprite id expected first.
    struct Case {
        const char* what;
        float sleep;
        int32_t state;
        float age, t;
        int sprite;
    };
    const Case cases[] = {
        {"waking half way", 0.75f, ro2::Boss04::kDecide, 5.0f, 1.0f, 731},
        {"asleep", 5.0f, ro2::Boss04::kDecide, 0.45f, 1.0f, 723},
        {"before the stones", 0.0f, ro2::Boss04::kBeforeStones, 5.0f, 0.3f, 739},
        {"stone rain", 0.0f, ro2::Boss04::kStoneRain, 5.0f, 2.0f, 751},
        {"before the bullet", 0.0f, ro2::Boss04::kBeforeBullet, 0.1f, 0.05f, 767},
        {"chasing, blast ready", 0.0f, ro2::Boss04::kChase, 0.3f, 0.1f, 716},
        {"waiting", 0.0f, ro2::Boss04::kWait, 0.3f, 0.1f, 716},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto boss = posed<ro2::Boss04>(0.0f);
        // Entering at age − t and then setting the age puts the boss t seconds into the state.
        boss->enter(c.state, c.age - c.t);
        boss->setAge(c.age);
        boss->setSleep(c.sleep);
        rig.draw(boss);
        const auto ids = rig.spriteIds();
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids[0], c.sprite);
        // Every frame is drawn at the same sprite scale, whatever the state.
        EXPECT_NEAR(rig.sprites()[0].scale, 0.026041666f, 1e-7f);
        // Sleep above 1.5 adds a second sprite, the mark, after the body. Waking (0.75) and awake
        // cases draw the body alone.
        EXPECT_EQ(ids.size(), c.sleep > 1.5f ? 2u : 1u); // the mark only while not waking
    }
}

TEST(Boss04View, SquashesWhileVanishingAndReappearing)
{
    BossRig rig;
    // Returns the billboard's alpha and its width and height in sprite units, taken as the lengths
    // of the first two rows of its world matrix divided by the sprite scale. On a wrong unit count
    // it returns zeros after the failed check, so the caller reads no missing unit.
    const auto shape = [&](const lumo::FieldObjectPtr& boss) {
        rig.draw(boss);
        const auto units = rig.unitsOf<lumo::DrawingUnitBillboard>();
        EXPECT_EQ(units.size(), 1u);
        if (units.size() != 1)
            return std::array<float, 3>{};
        const auto& m = units[0]->getWorld().m;
        const float unit = 0.026041666f;
        return std::array<float, 3>{units[0]->getColor().w,
                                    std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]) / unit,
                                    std::sqrt(m[1][0] * m[1][0] + m[1][1] * m[1][1] + m[1][2] * m[1][2]) / unit};
    };
    struct Case {
        int32_t state;
        float t, alpha, width, height;
    };
    // The cases fit a width that rises by 4 per second while reappearing and falls by 4 per second
    // while vanishing. Alpha equals the width, and the height is 1 + 2·(1 − width)². For example,
    // vanishing at 0.0625 s gives width 0.75 and height 1 + 2·0.25² = 1.125. Other states keep the
    // full shape.
    for (const Case& c : {Case{ro2::Boss04::kReappear, 0.125f, 0.5f, 0.5f, 1.5f},
                          Case{ro2::Boss04::kReappear, 0.0625f, 0.25f, 0.25f, 1.0f + 2.0f * 0.5625f},
                          Case{ro2::Boss04::kVanish, 0.0625f, 0.75f, 0.75f, 1.125f},
                          Case{ro2::Boss04::kVanish, 0.0f, 1.0f, 1.0f, 1.0f},
                          Case{ro2::Boss04::kWait, 0.125f, 1.0f, 1.0f, 1.0f}}) {
        SCOPED_TRACE(std::to_string(c.state) + " at " + std::to_string(c.t));
        auto boss = posed<ro2::Boss04>(0.0f);
        boss->enter(c.state, 3.0f);
        boss->setAge(3.0f + c.t);
        const auto s = shape(boss);
        EXPECT_NEAR(s[0], c.alpha, 1e-5f);
        EXPECT_NEAR(s[1], c.width, 1e-4f);
        EXPECT_NEAR(s[2], c.height, 1e-4f);
    }
    // Hurt it is tinted; dead it fades over its two seconds and keeps its shape.
    auto boss = posed<ro2::Boss04>(0.0f);
    boss->enter(ro2::Boss04::kReappear, 3.0f);
    boss->setAge(3.125f);
    boss->hurt();
    rig.draw(boss);
    // The hit tints green and blue to half; alpha stays 0.5 from the reappear at 0.125 s.
    expectNear(rig.sprites()[0].color, {1, 0.5f, 0.5f, 0.5f});
    // Dead at 3 and aged 3.5, it is 0.5 s into the 2 s fade, so alpha is 0.75.
    boss->dieAt(3.0f);
    boss->setAge(3.5f);
    const auto s = shape(boss);
    EXPECT_NEAR(s[0], 0.75f, 1e-5f);
    EXPECT_NEAR(s[1], 1.0f, 1e-4f);
    EXPECT_NEAR(s[2], 1.0f, 1e-4f);
}

TEST(Boss04View, LightningFivePerStepForHalfASecondAfterABlast)
{
    using namespace bosstest;
    // The player is invincible and enters one unit from the boss, so the chase can blast it
    // without ending the run.
    GameRig game;
    game.addPlain(enemytest::openRows(40, 12), Vector3(0, 0, 0));
    game.addEntrance(0, Vector3(20, 1, 0.5f), Vector3(1, 0, 0));
    game.addPlaced(ro2::boss04TypeId(), Vector3(21, 2, 0.5f));
    game.setInvincible(true);
    game.build();
    game.step();
    auto boss = enemytest::firstOf<ro2::Boss04>(game.model());
    ASSERT_TRUE(boss);
    boss->setState(ro2::Boss04::kChase);
    // Step until the chase blasts the player standing next to it.
    for (int i = 0; i < 600 && !(boss->getTimeSinceBlast() < 0.1f); ++i) {
        game.step();
        if (boss->getState() != ro2::Boss04::kChase)
            boss->setState(ro2::Boss04::kChase);
    }
    ASSERT_LT(boss->getTimeSinceBlast(), 0.1f);

    BossRig rig;
    auto view = rig.viewOf(boss);
    ASSERT_TRUE(view);
    const auto bolts = [&] {
        size_t n = 0;
        for (const auto& e : rig.view.getEffects())
            n += dynamic_cast<lumo::EffectSphericalLightning*>(e.get()) ? 1 : 0;
        return n;
    };
    // Chasing with the blast not yet ready again.
    rig.draw(boss);
    // Just after a blast the sprite loops over 752 to 760 with a 0.9 period.
    EXPECT_EQ(rig.spriteIds(), std::vector<int>{lumo::getLoopFrame(boss->getTime(), 0.9f, 752, 760)});
    // Each update within half a second of a blast adds five lightning effects, so two updates give
    // ten.
    view->updateEffects(1.0f / 60.0f, boss, rig.view);
    EXPECT_EQ(bolts(), 5u);
    view->updateEffects(1.0f / 60.0f, boss, rig.view);
    EXPECT_EQ(bolts(), 10u);
    // Each runs 0.1 s.
    rig.view.updateEffects(0.1f);
    EXPECT_EQ(bolts(), 0u);

    // Half a second after the blast, or out of the chase: none.
    auto posedBoss = posed<ro2::Boss04>(0.0f);
    posedBoss->enter(ro2::Boss04::kChase, 0.0f);
    posedBoss->setAge(100.0f); // the blast long ago
    // Age 100 with no blast ever recorded puts the last blast long past half a second, so the
    // chase adds no bolts.
    view->updateEffects(1.0f / 60.0f, posedBoss, rig.view);
    EXPECT_EQ(bolts(), 0u);
    // The same recent blast gives no bolts once the boss is out of the chase.
    boss->setState(ro2::Boss04::kPause);
    view->updateEffects(1.0f / 60.0f, boss, rig.view);
    EXPECT_EQ(bolts(), 0u);
}

TEST(Boss03View, ModelMarkAndOverlayWithoutAnimation)
{
    BossRig rig;
    // The model has no animation, so the view draws it unanimated.
    rig.writeModel("mesh/boss03", quadModel({}, {"hull"}, ""));
    auto boss = posed<ro2::Boss03>(1.0f, {1, 4, 9});
    boss->setFacing({0, 0, -1});
    boss->hurt();
    boss->setSleep(3.0f);
    rig.draw(boss);
    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_FALSE(models[0]->isTranslucent());
    EXPECT_FALSE(models[0]->isSpecular());
    // Facing −z, the world matrix has no rotation: just scale 2 and the boss position.
    expectNear(models[0]->getWorld(), Matrix4::makeScaleTranslation(2.0f, {1, 4, 9}));
    const auto coats = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(coats.size(), 1u);
    EXPECT_EQ(rig.materialsOf(*coats[0]), std::vector<std::string>{"material 1"});
    ASSERT_EQ(rig.sprites().size(), 1u);
    // The sleep mark is sprite 43, placed 2.5 above the boss and 1 along its facing.
    EXPECT_EQ(rig.sprites()[0].id, 43);
    expectNear(rig.sprites()[0].position, Vector3(1, 4, 9) + Vector3(0, 2.5f, -1.0f));
    // The bomb's view is ready.
    EXPECT_TRUE(std::dynamic_pointer_cast<ro2::Boss03BombView>(rig.view.getViewCache().at(ro2::boss03BombTypeId())));
}

TEST(Boss03View, WithoutItsModelOnlyTheMark)
{
    BossRig rig;
    auto boss = posed<ro2::Boss03>(1.0f);
    boss->setSleep(3.0f);
    boss->hurt();
    rig.draw(boss);
    // With no model file, only the mark is drawn: one sprite and no model or coat, though the boss
    // is hurt.
    EXPECT_EQ(rig.spriteIds(), std::vector<int>{43});
    EXPECT_EQ(rig.units().size(), 1u);
}

// A bomb dropped in a room, drawn every step until it has exploded.
void watchBomb(bool withModel)
{
    using namespace bosstest;
    GameRig game;
    game.addPlain(enemytest::openRows(30, 10), Vector3(0, 0, 0));
    game.addEntrance(0, Vector3(3, 1, 0.5f), Vector3(1, 0, 0));
    auto bomb = boost::make_shared<ro2::Boss03Bomb>();
    bomb->setPosition({15, 4, 0.5f});
    game.addObject(bomb);
    game.setInvincible(true);
    game.build();

    BossRig rig;
    if (withModel)
        rig.writeModel("mesh/boss03bomb", quadModel({}, {"shell"}, ""));
    std::vector<int32_t> seen;
    // The bound of 600 steps keeps a bomb that never explodes from looping forever; the checks
    // after the loop then fail.
    for (int i = 0; i < 600 && (seen.empty() || seen.back() != ro2::Boss03Bomb::kExploded); ++i) {
        game.step();
        if (seen.empty() || seen.back() != bomb->getState())
            seen.push_back(bomb->getState());
        rig.draw(bomb);
        const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
        // New and falling bombs show the model alone, if there is one: scale 0.5 at the bomb
        // position, turned about y by 2π radians per second of bomb time. A triggered bomb draws
        // nothing. Every later state draws the four blast sprites at 3·0.0234375 and no model.
        switch (bomb->getState()) {
        case ro2::Boss03Bomb::kNew:
        case ro2::Boss03Bomb::kFalling:
            ASSERT_EQ(models.size(), withModel ? 1u : 0u);
            if (withModel)
                expectNear(models[0]->getWorld(),
                           nuvo::math::vecmath::mul(Matrix4::makeRotationY(bomb->getTime() * 6.2831854f),
                                                    Matrix4::makeScaleTranslation(0.5f, bomb->getPosition())));
            EXPECT_TRUE(rig.sprites().empty());
            break;
        case ro2::Boss03Bomb::kTriggered:
            EXPECT_TRUE(rig.units().empty());
            break;
        default:
            EXPECT_TRUE(models.empty());
            EXPECT_EQ(rig.spriteIds(), (std::vector<int>{45, 46, 47, 48}));
            EXPECT_NEAR(rig.sprites()[0].scale, 3.0f * 0.0234375f, 1e-6f);
            break;
        }
    }
    EXPECT_EQ(seen.back(), ro2::Boss03Bomb::kExploded);
    // The bomb must pass through the triggered state, so the empty draw above is checked at least
    // once.
    EXPECT_NE(std::find(seen.begin(), seen.end(), ro2::Boss03Bomb::kTriggered), seen.end());
}

TEST(Boss03BombView, TurnsWhileFallingNothingOnceTriggeredThenTheBlast)
{
    watchBomb(true);
}

TEST(Boss03BombView, WithoutItsModelOnlyTheBlast)
{
    watchBomb(false);
}

// A room with a block 35 units left of the boss. The constructor builds it and steps once, so both
// are in the model; either pointer is null if the game did not make one, and each test checks the
// one it uses.
struct Boss05Room {
    bosstest::GameRig game;
    boost::shared_ptr<ro2::Boss05> boss;
    boost::shared_ptr<ro2::Boss05Block> block;

    Boss05Room()
    {
        game.addPlain(enemytest::openRows(80, 30), Vector3(0, 0, 0));
        game.addEntrance(0, Vector3(30, 1, 0.5f), Vector3(1, 0, 0));
        game.addPlaced(ro2::boss05BlockTypeId(), Vector3(10, 1.5f, 0.5f));
        game.addPlaced(ro2::boss05TypeId(), Vector3(45, 3, 0.5f));
        game.build();
        game.step();
        boss = enemytest::firstOf<ro2::Boss05>(game.model());
        block = enemytest::firstOf<ro2::Boss05Block>(game.model());
    }
};

TEST(Boss05View, BeamOnlyWithItsEndAndTheSparkOnlyWhereItHits)
{
    Boss05Room room;
    ASSERT_TRUE(room.boss);
    BossRig rig;
    rig.writeModel("mesh/boss05", quadModel({}, {"body"}, ""));
    // Six seconds of steps let the boss settle before the test forces kChoose and then kBeam.
    room.game.steps(60 * 6);
    room.boss->setState(ro2::Boss05::kChoose);
    room.boss->setState(ro2::Boss05::kBeam);
    ASSERT_EQ(room.boss->getState(), ro2::Boss05::kBeam);
    // Just after entering the beam there is no beam end yet, so no line strip is drawn; the body
    // is still drawn, translucent.
    ASSERT_FALSE(room.boss->getBeamEnd());
    rig.draw(room.boss);
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnitLineStrip>().empty());
    ASSERT_EQ(rig.unitsOf<lumo::DrawingUnit3DModel>().size(), 1u);
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnit3DModel>()[0]->isTranslucent());

    bool hitSeen = false, missSeen = false;
    // Each step in the beam must give a two-point line strip from origin to end at full alpha,
    // sorted by the box spanning the two points. A spark sprite is drawn at the end only while the
    // beam hits, looping 774 to 775 with a 0.08 period. The loop exits as soon as the state leaves
    // the beam, before drawing.
    while (room.boss->getState() == ro2::Boss05::kBeam) {
        room.game.step();
        if (room.boss->getState() != ro2::Boss05::kBeam)
            break;
        ASSERT_TRUE(room.boss->getBeamEnd());
        rig.draw(room.boss);
        const auto beams = rig.unitsOf<lumo::DrawingUnitLineStrip>();
        ASSERT_EQ(beams.size(), 1u);
        ASSERT_EQ(beams[0]->getPointCount(), 2u);
        expectNear(beams[0]->getPoint(0), room.boss->getBeamOrigin());
        expectNear(beams[0]->getPoint(1), *room.boss->getBeamEnd());
        EXPECT_EQ(beams[0]->getPointAlpha(0), 1.0f);
        EXPECT_EQ(beams[0]->getPointAlpha(1), 1.0f);
        EXPECT_EQ(beams[0]->getSortKey(),
                  rig.view.getSortKeyForBox(
                      true, lumo::Box::fromPoints(room.boss->getBeamOrigin(), *room.boss->getBeamEnd()), 0.0f));
        const auto sparks = rig.sprites();
        if (room.boss->isBeamHitting()) {
            hitSeen = true;
            ASSERT_EQ(sparks.size(), 1u);
            EXPECT_EQ(sparks[0].id, lumo::getLoopFrame(room.boss->getTimeInState(), 0.08f, 774, 775));
            EXPECT_EQ(sparks[0].mode, 1);
            expectNear(sparks[0].position, *room.boss->getBeamEnd());
        } else {
            missSeen = true;
            EXPECT_TRUE(sparks.empty());
        }
    }
    // Both a hitting and a missing step must occur during the one beam.
    EXPECT_TRUE(hitSeen);
    EXPECT_TRUE(missSeen);
}

TEST(Boss05View, OverlayWithoutPowerAndNothingWithoutTheModel)
{
    BossRig rig;
    auto boss = posed<ro2::Boss05>(1.0f);
    boss->hurt();
    rig.draw(boss);
    // Without its model the boss draws nothing, even when hurt: no coat and no sprite.
    EXPECT_TRUE(rig.units().empty());

    BossRig withModel;
    withModel.writeModel("mesh/boss05", quadModel({}, {"body"}, ""));
    boss->setFacing({0, 0, -1});
    withModel.draw(boss);
    const auto models = withModel.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    // Facing −z, the world matrix is scale 16 at the boss position with no turn.
    expectNear(models[0]->getWorld(), Matrix4::makeScaleTranslation(16.0f, boss->getPosition()));
    const auto coats = withModel.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(coats.size(), 1u);
    // The coat's material call carries power 0, unlike the power 1 of the other bosses' coats.
    EXPECT_EQ(withModel.materialsOf(*coats[0]), std::vector<std::string>{"material 0"});
    for (const Vector4& c : withModel.device.materials[0])
        expectNear(c, {1, 0, 0, 0.5f});
}

TEST(Boss05BlockView, MagentaUntilLitAndAWhiteBoxWithoutItsModel)
{
    Boss05Room room;
    ASSERT_TRUE(room.block);
    BossRig rig;
    // Only an empty cube model is set and no block model is written, so the block is drawn as a
    // box: one opaque white unit with a material, its world matrix made from the block's world
    // bounds.
    rig.view.setCubeModel(std::make_shared<nuvo::d3d::Model>());
    rig.draw(room.block);
    auto boxes = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0]->isTranslucent());
    expectNear(boxes[0]->getDiffuse(), {1, 1, 1, 1});
    expectNear(boxes[0]->getWorld(), lumo::makeBoxMatrix(room.block->getWorldBounds()));

    BossRig withModel;
    withModel.writeModel("mesh/boss05block", quadModel({}, {"stone"}, ""));
    withModel.draw(room.block);
    auto models = withModel.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    // With its own model the unlit block is translucent magenta, at scale 1 on its position.
    expectNear(models[0]->getColor(), {1, 0, 1, 1});
    EXPECT_TRUE(models[0]->isTranslucent());
    expectNear(models[0]->getWorld(), Matrix4::makeScaleTranslation(1.0f, room.block->getPosition()));
    // The player touches it: lit for good.
    room.block->onTokenContact(room.game.playerPtr(), {0, 1, 0});
    ASSERT_TRUE(room.block->isLit());
    withModel.draw(room.block);
    models = withModel.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    expectNear(models[0]->getColor(), {1, 1, 1, 1});
}

TEST(BossPartViews, FlamesBulletsAndStones)
{
    BossRig rig;
    // Flame with a 3 s life and radius 1. Sprite 28 is drawn in mode 1 at scale 0.0625. Both
    // checked alphas equal the smaller of age and time left: 0.5 at age 0.5, and 0.25 at age 2.75.
    auto flame = boost::make_shared<Posed<ro2::Boss01Flame>>();
    flame->setLifeTime(3.0f);
    flame->setRadiusRange(1.0f, 1.0f);
    flame->setPosition({1, 2, 3});
    flame->setAge(0.5f);
    rig.draw(flame);
    auto drawn = rig.sprites();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].id, 28);
    EXPECT_EQ(drawn[0].mode, 1);
    EXPECT_NEAR(drawn[0].scale, 0.0625f, 1e-7f);
    expectNear(drawn[0].color, {1, 1, 1, 0.5f});
    flame->setAge(2.75f);
    rig.draw(flame);
    EXPECT_NEAR(rig.sprites()[0].color.w, 0.25f, 1e-5f);

    // Bullet with a 5 s life and radius 0.5. Its sprite loops 770 to 772 with a 0.15 period, and
    // its scale is the radius times 0.0390625. Alpha is 0.5 both early (0.125) and late (4.5).
    auto bullet = boost::make_shared<Posed<ro2::Boss04Bullet>>();
    bullet->setLifeTime(5.0f);
    bullet->setRadiusRange(0.5f, 0.5f);
    bullet->setAge(0.125f);
    rig.draw(bullet);
    drawn = rig.sprites();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].id, lumo::getLoopFrame(0.125f, 0.15f, 770, 772));
    EXPECT_EQ(drawn[0].mode, 1);
    EXPECT_NEAR(drawn[0].scale, 0.5f * 0.0390625f, 1e-7f);
    EXPECT_NEAR(drawn[0].color.w, 0.5f, 1e-5f);
    bullet->setAge(4.5f);
    rig.draw(bullet);
    EXPECT_NEAR(rig.sprites()[0].color.w, 0.5f, 1e-5f);

    // An unposed stone draws one white sprite, 773, in mode 0 at scale 1/48.
    auto stone = boost::make_shared<ro2::Boss04Stone>();
    stone->setPosition({0, 9, 4});
    rig.draw(stone);
    drawn = rig.sprites();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].id, 773);
    EXPECT_EQ(drawn[0].mode, 0);
    EXPECT_NEAR(drawn[0].scale, 1.0f / 48.0f, 1e-7f);
    expectNear(drawn[0].color, {1, 1, 1, 1});
}

TEST(BossViews, MissingModelsAndStrangers)
{
    BossRig rig;
    // Bosses 1 and 2 without their models draw nothing and keep no data.
    auto b1 = posed<ro2::Boss01>(1.0f);
    b1->hurt();
    rig.draw(b1);
    EXPECT_TRUE(rig.units().empty());
    auto b2 = posed<ro2::Boss02>(1.0f);
    b2->setSleep(3.0f);
    rig.draw(b2);
    EXPECT_TRUE(rig.units().empty());
    // The Boss02 view made no instance data, since it drew nothing without its model.
    EXPECT_EQ(std::dynamic_pointer_cast<ro2::Boss02View>(rig.viewOf(b2))->getInstanceCount(), 0u);
    // The bomb without its model still explodes; that is checked above with
    // one; here a stranger of another class is ignored by every boss view.
    rig.view.setCubeModel(std::make_shared<nuvo::d3d::Model>());
    const auto stranger = posed<ro2::Boss03>(1.0f);
    // Every view that draws a boss or part except Boss03's own gets a Boss03, and none of them may
    // add a unit or an effect.
    for (const auto& id : {ro2::boss01TypeId(), ro2::boss01FlameTypeId(), ro2::boss02TypeId(),
                           ro2::boss03BombTypeId(), ro2::boss04TypeId(), ro2::boss04StoneTypeId(),
                           ro2::boss04BulletTypeId(), ro2::boss05TypeId(), ro2::boss05BlockTypeId()}) {
        auto view = rig.view.loadObjectView(rig.device, id);
        ASSERT_TRUE(view);
        view->buildDrawingUnits(stranger, rig.device, rig.view);
        view->updateEffects(1.0f / 60.0f, stranger, rig.view);
    }
    EXPECT_TRUE(rig.units().empty());
    EXPECT_TRUE(rig.view.getEffects().empty());
}

// The small enemies, their bullet, the bosses and their parts: each model id
// makes the view named after the model.
TEST(EnemyAndBossViewRegistration, TwentyEightViewsUnderTheirModelIds)
{
    using Check = bool (*)(const lumo::FieldObjectViewPtr&);
    // Twenty-eight pairs: eighteen enemies and the enemy bullet, then the five bosses and their
    // parts. Each check passes when the created view is the listed class or derives from it.
    const std::vector<std::pair<nuvo::util::Guid, Check>> views{
        {ro2::enemy00TypeId(), isView<ro2::Enemy00View>},
        {ro2::enemy01TypeId(), isView<ro2::Enemy01View>},
        {ro2::enemy02TypeId(), isView<ro2::Enemy02View>},
        {ro2::enemy03TypeId(), isView<ro2::Enemy03View>},
        {ro2::enemy03BulletTypeId(), isView<ro2::Enemy03BulletView>},
        {ro2::enemy04TypeId(), isView<ro2::Enemy04View>},
        {ro2::enemy05TypeId(), isView<ro2::Enemy05View>},
        {ro2::enemy06TypeId(), isView<ro2::Enemy06View>},
        {ro2::enemy07TypeId(), isView<ro2::Enemy07View>},
        {ro2::enemy08TypeId(), isView<ro2::Enemy08View>},
        {ro2::enemy09TypeId(), isView<ro2::Enemy09View>},
        {ro2::enemy10TypeId(), isView<ro2::Enemy10View>},
        {ro2::enemy11TypeId(), isView<ro2::Enemy11View>},
        {ro2::enemy13TypeId(), isView<ro2::Enemy13View>},
        {ro2::enemy14TypeId(), isView<ro2::Enemy14View>},
        {ro2::enemy15TypeId(), isView<ro2::Enemy15View>},
        {ro2::enemy16TypeId(), isView<ro2::Enemy16View>},
        {ro2::enemy17TypeId(), isView<ro2::Enemy17View>},
        {ro2::boss01TypeId(), isView<ro2::Boss01View>},
        {ro2::boss01FlameTypeId(), isView<ro2::Boss01FlameView>},
        {ro2::boss02TypeId(), isView<ro2::Boss02View>},
        {ro2::boss03TypeId(), isView<ro2::Boss03View>},
        {ro2::boss03BombTypeId(), isView<ro2::Boss03BombView>},
        {ro2::boss04TypeId(), isView<ro2::Boss04View>},
        {ro2::boss04StoneTypeId(), isView<ro2::Boss04StoneView>},
        {ro2::boss04BulletTypeId(), isView<ro2::Boss04BulletView>},
        {ro2::boss05TypeId(), isView<ro2::Boss05View>},
        {ro2::boss05BlockTypeId(), isView<ro2::Boss05BlockView>},
    };
    for (const auto& [id, check] : views) {
        // Each view is made by the factory straight from the id, without a device or model; on a
        // mismatch the message names the class actually made.
        const auto view = lumo::FieldObjectViewFactory::create(id);
        ASSERT_TRUE(view);
        EXPECT_TRUE(check(view)) << typeid(*view).name();
    }
}

} // namespace

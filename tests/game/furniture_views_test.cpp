/*
 * Tests for the drawing of generators, switches and switch doors. Pure pose functions are checked
 * against tables of cases: the generator warning sprite, the facing matrix, the toggle lever and
 * the timer hand. The remaining tests load each object's view from a ViewRig by type id, write
 * small quad models under the mesh names the views ask for, and build drawing units for an object
 * in a chosen state. They then check the 3D model units and warning sprites that come out. The
 * test subclasses reach protected fields to set an object's age, state and facing directly instead
 * of simulating.
 */
#include "game/objects/Bomb.h"
#include "game/objects/Generators.h"
#include "game/objects/SwitchDoors.h"
#include "game/objects/Switches.h"
#include "game/objects/TypeIds.h"
#include "game/views/FurnitureViews.h"
#include "game/views/PropViews.h"
#include "render3d/ResourceLoading.h"
#include "render3d/model/Model.h"
#include "tests/game/view_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using namespace viewtest;
using nuvo::math::vecmath::transformPoint;

TEST(GeneratorViews, WarningFadesInPulsesThenSwellsAndFades)
{
    struct Case {
        int32_t state;
        float t;
        bool shown;
        int sprite;
        float factor, alpha;
    };
    // Each row is state, time in state, whether the warning is shown, its sprite, its scale factor
    // and its alpha. In state 1 the sprite moves through 37 to 41 and back, with alpha 0.8 from
    // 0.5 s. State 2 keeps sprite 42 while the factor grows from 1 to 2 and alpha falls from 1 to
    // 0; for example, at 0.5 the factor is 1.5 and alpha is 0.5.
    const Case cases[] = {
        {1, 0.0f, true, 37, 0.2f, 0.0f},     {1, 0.25f, true, 38, 0.6f, 0.5f},   {1, 0.5f, true, 40, 1.0f, 0.8f},
        {1, 0.1f, true, 37, 0.36f, 0.2f},    {1, 1.0f / 6.0f - 1e-4f, true, 37, 0.0f, 0.0f},
        {1, 0.75f, true, 41, 1.1f, 0.8f},    {1, 1.25f, true, 38, 1.1f, 0.8f},
        {2, 0.0f, true, 42, 1.0f, 1.0f},     {2, 0.5f, true, 42, 1.5f, 0.5f},    {2, 1.0f, true, 42, 2.0f, 0.0f},
        {0, 0.5f, false, 0, 0.0f, 0.0f},     {3, 0.5f, false, 0, 0.0f, 0.0f},    {4, 0.5f, false, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " at " + std::to_string(c.t));
        const ro2::GeneratorWarning w = ro2::getGeneratorWarning(c.state, c.t);
        EXPECT_EQ(w.shown, c.shown);
        EXPECT_EQ(w.sprite, c.sprite);
        // A factor of 0 in the table means the row only checks visibility and sprite, as in the
        // case just before 1/6 s.
        if (c.factor > 0.0f) {
            EXPECT_NEAR(w.factor, c.factor, 1e-5f);
            EXPECT_NEAR(w.alpha, c.alpha, 1e-5f);
        }
    }
}

TEST(FurnitureViews, FacingMatrixTurnsTheModelAwayFromTheFacing)
{
    for (const Vector3& f : {Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(-1, 0, 0)}) {
        // With facing (1, 0, 0), scale 2 and position (1, 2, 3), the model origin lands at (0.5,
        // 2, 3), half a unit against the facing. The model's unit z maps to (-2, 0, 0).
        const Matrix4 m = ro2::makeFacingMatrix(f, 2.0f, {1, 2, 3});
        expectNear(transformPoint(m, {0, 0, 0}), Vector3(1, 2, 3) - f * 0.5f);
        // The model's z axis points away from the facing, y stays up.
        expectNear(transformPoint(m, {0, 0, 1}) - transformPoint(m, {0, 0, 0}), f * -2.0f);
        expectNear(transformPoint(m, {0, 1, 0}) - transformPoint(m, {0, 0, 0}), {0, 2, 0});
    }
}

TEST(SwitchViews, LeverAndTimerPoses)
{
    struct Case {
        bool on;
        float t;
        float lever;
    };
    // The lever moves linearly over 0.25 s: from 0 up to 1 when switched on, and from 1 down to 0
    // when off. At 0.125 both are halfway (0.5), and times past the end stay at the end value.
    for (const Case& c : {Case{true, 0.0f, 0.0f}, Case{true, 0.125f, 0.5f}, Case{true, 0.25f, 1.0f},
                          Case{true, 9.0f, 1.0f}, Case{false, 0.0f, 1.0f}, Case{false, 0.125f, 0.5f},
                          Case{false, 0.3f, 0.0f}})
        EXPECT_NEAR(ro2::getToggleLever(c.on, c.t), c.lever, 1e-6f) << c.on << " " << c.t;
    // With the timer on, the pose is time over limit, so 3 of 10 gives 0.3. It stops at 1 past the
    // limit and is 1 when off.
    EXPECT_NEAR(ro2::getTimerPose(true, 3.0f, 10.0f), 0.3f, 1e-6f);
    EXPECT_EQ(ro2::getTimerPose(true, 12.0f, 10.0f), 1.0f);
    EXPECT_EQ(ro2::getTimerPose(false, 3.0f, 10.0f), 1.0f);
    EXPECT_EQ(ro2::getTimerPose(true, 0.0f, 0.0f), 1.0f); // no limit: straight to green
}

// Exposes the protected age_ of the switch class, so a test can set the clock that setOn and the
// view read.
template <class Base>
class Clocked : public Base {
public:
    void setAge(float t) { this->age_ = t; }
};

// set() fixes the age at 10 and the entry time at 10 minus timeInState, so the time in the state
// equals the given value. It also sets the facing axis and the emitted object type.
class TestGeneratorDoor : public ro2::GeneratorDoor {
public:
    void set(int32_t state, float timeInState, const Vector3& facing, const nuvo::util::Guid& type)
    {
        age_ = 10.0f;
        state_ = state;
        stateEntryTime_ = 10.0f - timeInState;
        facingAxis_ = facing;
        objectType_ = type;
    }
};

// Same as TestGeneratorDoor::set, for a GeneratorHole.
class TestGeneratorHole : public ro2::GeneratorHole {
public:
    void set(int32_t state, float timeInState, const Vector3& facing, const nuvo::util::Guid& type)
    {
        age_ = 10.0f;
        state_ = state;
        stateEntryTime_ = 10.0f - timeInState;
        facingAxis_ = facing;
        objectType_ = type;
    }
};

TEST(GeneratorViews, DoorPosedByItsOpennessWithTheWarningInFront)
{
    ViewRig rig;
    rig.writeModel("mesh/generator_door", quadModel({"door"}, {"paint"}, "DoorOpen"));
    auto view = rig.view.loadObjectView(rig.device, ro2::generatorDoorTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::GeneratorDoorView>(view));

    auto door = boost::make_shared<TestGeneratorDoor>();
    door->setPosition({4, 1, 5});
    // State 2, 0.5 s in, facing -z and emitting bombs.
    door->set(2, 0.5f, {0, 0, -1}, ro2::bombTypeId());
    view->buildDrawingUnits(door, rig.device, rig.view);
    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0]->getModel(), nuvo::d3d::getModelFromContext(rig.context.get(), "mesh/generator_door"));
    ASSERT_TRUE(models[0]->getAnimationSet());
    EXPECT_EQ(models[0]->getAnimationSet()->getName(), "DoorOpen");
    EXPECT_EQ(models[0]->getAnimationTime(), door->getOpenness());
    // The door model uses scale 0.125 at the object's position, with the animation time taken from
    // the door's openness.
    expectNear(models[0]->getWorld(), ro2::makeFacingMatrix({0, 0, -1}, 0.125f, {4, 1, 5}));
    EXPECT_FALSE(models[0]->isTranslucent());
    EXPECT_FALSE(models[0]->isSpecular());
    EXPECT_EQ(models[0]->getSortKey(), rig.view.getSortKeyForBox(false, door->getWorldBounds(), 0));

    const auto sprites = rig.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    // Sprite 42, with scale 1.5/48 and alpha 0.5, is the state 2 row at 0.5 from the warning
    // table, with the factor divided by 48. Its position is 0.8 above the door and 0.3 against its
    // facing.
    EXPECT_EQ(sprites[0].id, 42);
    EXPECT_NEAR(sprites[0].scale, 1.5f / 48.0f, 1e-6f);
    EXPECT_NEAR(sprites[0].color.w, 0.5f, 1e-6f);
    expectNear(sprites[0].position, Vector3(4, 1.8f, 5.3f));
}

TEST(GeneratorViews, PrepareLoadsTheViewOfTheEmittedType)
{
    ViewRig rig;
    auto doorView = rig.view.loadObjectView(rig.device, ro2::generatorDoorTypeId());
    auto holeView = rig.view.loadObjectView(rig.device, ro2::generatorHoleTypeId());
    ASSERT_TRUE(doorView && holeView);

    auto door = boost::make_shared<TestGeneratorDoor>();
    door->set(0, 0.0f, {1, 0, 0}, ro2::bombTypeId());
    // The bomb view is not cached until prepareObject runs for a door that emits bombs.
    EXPECT_EQ(rig.view.getViewCache().count(ro2::bombTypeId()), 0u);
    EXPECT_TRUE(doorView->prepareObject(door, rig.device, rig.view));
    ASSERT_EQ(rig.view.getViewCache().count(ro2::bombTypeId()), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ro2::BombView>(rig.view.getViewCache().at(ro2::bombTypeId())));

    auto hole = boost::make_shared<TestGeneratorHole>();
    // For this type id prepareObject reports false, while for the player magical bullet it reports
    // true.
    hole->set(0, 0.0f, {1, 0, 0}, nuvo::util::Guid("{7E57A1C0-0000-4000-8000-0000000000FF}"));
    EXPECT_FALSE(holeView->prepareObject(hole, rig.device, rig.view));
    hole->set(0, 0.0f, {1, 0, 0}, ro2::playerMagicalBulletTypeId());
    EXPECT_TRUE(holeView->prepareObject(hole, rig.device, rig.view));
    EXPECT_FALSE(holeView->prepareObject(door, rig.device, rig.view)); // not a hole
}

TEST(GeneratorViews, HoleWithoutModelStillWarns)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::generatorHoleTypeId());
    ASSERT_TRUE(view);
    auto hole = boost::make_shared<TestGeneratorHole>();
    hole->setPosition({0, 0, 5});
    // State 1 at 0.25 s gives sprite 38 at factor 0.6 in the warning table. This is drawn even
    // though no hole model was written.
    hole->set(1, 0.25f, {1, 0, 0}, ro2::bombTypeId());
    view->buildDrawingUnits(hole, rig.device, rig.view);
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnit3DModel>().empty());
    const auto sprites = rig.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].id, 38);
    EXPECT_NEAR(sprites[0].scale, 0.6f / 48.0f, 1e-6f);
    // The sprite sits 0.3 against facing +x and 0.8 above the hole.
    expectNear(sprites[0].position, {-0.3f, 0.8f, 5});

    // With its model: scale 1.25 by the facing.
    ViewRig second;
    // An empty animation name leaves the hole model unit with no animation set.
    second.writeModel("mesh/generator_hole", quadModel({}, {"paint"}, ""));
    auto withModel = second.view.loadObjectView(second.device, ro2::generatorHoleTypeId());
    withModel->buildDrawingUnits(hole, second.device, second.view);
    const auto models = second.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    expectNear(models[0]->getWorld(), ro2::makeFacingMatrix({1, 0, 0}, 1.25f, {0, 0, 5}));
    EXPECT_FALSE(models[0]->getAnimationSet());
}

TEST(SwitchViews, OnceSwitchTurnsGreenWhenOn)
{
    ViewRig rig;
    rig.writeModel("mesh/switch_once", quadModel({}, {"paint", "GreenMaterial"}, ""));
    auto view = rig.view.loadObjectView(rig.device, ro2::switchOnceTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::SwitchOnceView>(view));
    auto plate = boost::make_shared<ro2::SwitchOnce>();
    plate->setPosition({1, 0, 5});
    plate->initializeInField();

    // When off, the once switch is one plain model unit, translucent and specular. Its world
    // matrix is the orientation from the plate's axes and normal, scaled by 1 at its position.
    view->buildDrawingUnits(plate, rig.device, rig.view);
    auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_TRUE(models[0]->isTranslucent());
    EXPECT_TRUE(models[0]->isSpecular());
    const Matrix4 world = nuvo::math::vecmath::mul(
        ro2::makeOrientationMatrix(plate->getFirstAxis(), plate->getNormal(), plate->getSecondAxis()),
        Matrix4::makeScaleTranslation(1.0f, {1, 0, 5}));
    expectNear(models[0]->getWorld(), world);

    // Clearing the rig between builds keeps the first build's units out of the second count.
    rig.clear();
    // When on, the plain unit is replaced by a material unit using GreenMaterial's diffuse, with
    // blend mode 0 and the same world matrix.
    plate->setOn(true);
    view->buildDrawingUnits(plate, rig.device, rig.view);
    const auto green = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(green.size(), 1u);
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnit3DModel>().empty());
    const auto material = ro2::findMeshMaterial(green[0]->getModel(), "GreenMaterial");
    ASSERT_TRUE(material);
    expectNear(green[0]->getDiffuse(), material->diffuse);
    EXPECT_TRUE(green[0]->isTranslucent());
    EXPECT_EQ(green[0]->getBlendMode(), 0);
    expectNear(green[0]->getWorld(), world);
}

TEST(SwitchViews, ToggleAndTimerArePosedByTheirState)
{
    ViewRig rig;
    rig.writeModel("mesh/switch_toggle", quadModel({"lever"}, {"paint"}, "SwitchOn"));
    rig.writeModel("mesh/switch_timer", quadModel({"hand"}, {"paint"}, "RedToGreen"));
    auto toggleView = rig.view.loadObjectView(rig.device, ro2::switchToggleTypeId());
    auto timerView = rig.view.loadObjectView(rig.device, ro2::switchTimerTypeId());
    ASSERT_TRUE(toggleView && timerView);

    auto toggle = boost::make_shared<Clocked<ro2::SwitchToggle>>();
    toggle->setPosition({0, 0, 5});
    toggle->initializeInField();
    // Switched on at age 2 and drawn at 2.125, so the lever table gives animation time 0.125/0.25
    // = 0.5.
    toggle->setAge(2.0f);
    toggle->setOn(true);
    toggle->setAge(2.125f);
    toggleView->buildDrawingUnits(toggle, rig.device, rig.view);
    auto timer = boost::make_shared<Clocked<ro2::SwitchTimer>>();
    timer->setPosition({2, 0, 5});
    timer->initializeInField();
    timer->setOn(true);
    timer->setAge(3.0f);
    timerView->buildDrawingUnits(timer, rig.device, rig.view);

    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0]->getAnimationSet()->getName(), "SwitchOn");
    EXPECT_NEAR(models[0]->getAnimationTime(), 0.5f, 1e-5f);
    // The x row of the world matrix carries the model scale of 0.11 along the first axis.
    EXPECT_NEAR(models[0]->getWorld().m[0][0], 0.11f * toggle->getFirstAxis().x, 1e-6f);
    EXPECT_EQ(models[1]->getAnimationSet()->getName(), "RedToGreen");
    // The timer's 0.3 agrees with getTimerPose(true, 3, 10) from the table above. Units come out
    // in build order, toggle first.
    EXPECT_NEAR(models[1]->getAnimationTime(), 0.3f, 1e-5f);
}

TEST(SwitchDoorViews, LatticeHangsItsLengthAlongTheExtension)
{
    ViewRig rig;
    rig.writeModel("mesh/door_lattice", quadModel({"bars"}, {"paint"}, "DoorOpen"));
    auto view = rig.view.loadObjectView(rig.device, ro2::switchDoorLatticeTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::SwitchDoorLatticeView>(view));
    auto door = boost::make_shared<ro2::SwitchDoorLattice>();
    door->setPosition({3, 4, 5});
    door->setOpenness(0.5f, true);
    view->buildDrawingUnits(door, rig.device, rig.view);
    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    const Matrix4& world = models[0]->getWorld();
    // At openness 0.5 the model origin sits 3 along the extension direction from the door's
    // position.
    expectNear(transformPoint(world, {0, 0, 0}), Vector3(3, 4, 5) + door->getExtensionDirection() * 3.0f);
    // The model's y axis runs against the extension, x along the width.
    expectNear(transformPoint(world, {0, 1, 0}) - transformPoint(world, {0, 0, 0}), -door->getExtensionDirection());
    expectNear(transformPoint(world, {1, 0, 0}) - transformPoint(world, {0, 0, 0}), door->getWidthAxis());
    EXPECT_EQ(models[0]->getAnimationSet()->getName(), "DoorOpen");
    EXPECT_EQ(models[0]->getAnimationTime(), 0.5f);
}

TEST(FurnitureViews, MissingModelsDrawNothingAndOtherClassesAreIgnored)
{
    // No models are written here. Each view is also handed objects of other classes, including a
    // plain Apple, and all of these calls together must leave no drawing units.
    ViewRig rig;
    auto plate = boost::make_shared<ro2::SwitchToggle>();
    plate->initializeInField();
    auto door = boost::make_shared<ro2::SwitchDoorLattice>();
    for (const auto& id : {ro2::switchOnceTypeId(), ro2::switchToggleTypeId(), ro2::switchTimerTypeId(),
                           ro2::switchDoorLatticeTypeId(), ro2::generatorDoorTypeId(), ro2::generatorHoleTypeId()}) {
        auto view = rig.view.loadObjectView(rig.device, id);
        ASSERT_TRUE(view);
        view->buildDrawingUnits(plate, rig.device, rig.view);
        view->buildDrawingUnits(door, rig.device, rig.view);
        view->buildDrawingUnits(boost::make_shared<lumo::Apple>(), rig.device, rig.view);
    }
    EXPECT_TRUE(rig.units().empty());
}

} // namespace

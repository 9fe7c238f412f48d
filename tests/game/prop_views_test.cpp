/*
 * Checks what the prop and furniture views add to a ViewRig. Each test loads a view by type id,
 * builds a game object, sets its age or state, calls buildDrawingUnits, and then inspects the
 * sprites, images, model units and bone matrices the rig collected. Time is set directly through
 * Clocked rather than by stepping the object, so each draw sees exactly the age given. The smoke
 * checks draw several times without rig.clear() in between, so they count puffs added across those
 * draws. The last test checks that all sixteen views are registered under their ids.
 */
#include "game/objects/Bomb.h"
#include "game/objects/CarryableProps.h"
#include "game/objects/FixedBattery.h"
#include "game/objects/Generators.h"
#include "game/objects/MovingBlocks.h"
#include "game/objects/PlayerMagicalBullet.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/SwitchDoors.h"
#include "game/objects/Switches.h"
#include "game/objects/TypeIds.h"
#include "game/views/FurnitureViews.h"
#include "game/views/PlayerViews.h"
#include "game/views/PropViews.h"
#include "render3d/model/Model.h"
#include "tests/game/view_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>

namespace {

using namespace viewtest;

// Exposes the protected age_ of any prop class, so a test can place the object at an exact moment
// of its life without calling update.
template <class Base>
class Clocked : public Base {
public:
    void setAge(float t) { this->age_ = t; }
};

// The expected ids fit 689 plus the seconds left rounded up, for times above 0 and up to 10. For
// example, 7.99 rounds to 8 and gives 697, 1.01 gives 691 and 10.0 gives 699. Zero, negative times
// and anything above 10 give 0, which means no number is drawn.
TEST(PropViews, CountdownNumbers)
{
    struct Case {
        float left;
        int sprite;
    };
    for (const Case c : {Case{8.0f, 697}, Case{7.99f, 697}, Case{7.0f, 696}, Case{0.5f, 690}, Case{1.0f, 690},
                         Case{1.01f, 691}, Case{0.0f, 0}, Case{-1.0f, 0}, Case{10.0f, 699}, Case{10.01f, 0},
                         Case{12.0f, 0}})
        EXPECT_EQ(ro2::getCountdownSprite(c.left), c.sprite) << c.left;
}

TEST(PropViews, BombShowsIdleBurningWithItsNumberAndTheExplosion)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::bombTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::BombView>(view));
    // The bomb starts idle, and its age is set for each draw through Clocked.
    auto bomb = boost::make_shared<Clocked<ro2::Bomb>>();
    bomb->setPosition({1, 0, 5});
    const Vector3 centre = ro2::getWorldCentre(*bomb);

    // Sets the age, empties the rig, draws once and returns the ids of the drawn sprites in order.
    const auto draw = [&](float age) {
        bomb->setAge(age);
        rig.clear();
        view->buildDrawingUnits(bomb, rig.device, rig.view);
        return rig.spriteIds();
    };
    // Idle: one sprite, drawn at the bomb's world centre with the base scale 0.0234375, mode 0 and
    // untinted white.
    EXPECT_EQ(draw(0.0f), std::vector<int>{687});
    const auto sprites = rig.sprites();
    expectNear(sprites[0].position, centre);
    EXPECT_NEAR(sprites[0].scale, 0.0234375f, 1e-7f);
    EXPECT_EQ(sprites[0].mode, 0);
    expectNear(sprites[0].color, {1, 1, 1, 1});

    // The fuse is lit at age 1.0. The cases fit an eight-second fuse: at 2.52, 6.48 s are left and
    // the number is 696; at 9.02 the time left is below zero and only the burning sprite remains.
    bomb->setAge(1.0f);
    bomb->lightFuse();
    struct Case {
        float age;
        std::vector<int> sprites;
    };
    // The burning sprite alternates between 688 and 689. The ages fit a swap every 0.05 s since
    // lighting: 0.01 and 0.04 s show 688, 0.06 shows 689, 0.11 shows 688 again and 0.16 shows 689.
    const Case cases[] = {
        {1.01f, {688, 697}}, {1.04f, {688, 697}}, {1.06f, {689, 697}}, {1.11f, {688, 697}},
        {1.16f, {689, 697}}, {2.52f, {688, 696}}, {8.52f, {688, 690}}, {9.02f, {688}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.age), c.sprites) << c.age;

    bomb->setAge(9.0f);
    bomb->explode();
    bomb->setAge(9.03f); // u = 0.02
    rig.clear();
    view->buildDrawingUnits(bomb, rig.device, rig.view);
    const auto blast = rig.sprites();
    // The explosion replaces the bomb and its number with four sprites. The first, id 45, is drawn
    // at three times the base scale with a color.x of 1.
    ASSERT_EQ(blast.size(), 4u);
    EXPECT_EQ(blast[0].id, 45);
    EXPECT_NEAR(blast[0].scale, 3.0f * 0.0234375f, 1e-6f);
    EXPECT_NEAR(blast[0].color.x, 1.0f, 1e-4f);
}

// A 12 s fuse keeps the time left above 10 until age 2.0. At ages 0 and 1.9 (12 and 10.1 s left)
// only the burning sprite shows; at 2.0 exactly ten seconds are left and number 699 is added.
TEST(PropViews, LongFuseShowsNoNumberUntilTenSecondsAreLeft)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::bombTypeId());
    auto bomb = boost::make_shared<Clocked<ro2::Bomb>>();
    bomb->setFuseTime(12.0f);
    bomb->lightFuse();
    for (const auto& [age, count] : {std::pair{0.0f, 1u}, std::pair{1.9f, 1u}, std::pair{2.0f, 2u}}) {
        bomb->setAge(age);
        rig.clear();
        view->buildDrawingUnits(bomb, rig.device, rig.view);
        EXPECT_EQ(rig.sprites().size(), count) << age;
    }
    EXPECT_EQ(rig.spriteIds().back(), 699);
}

// The rocket's model is drawn at half scale at its position in every state except the explosion.
// Its countdown number sits 0.5 above the position.
TEST(PropViews, RocketDrawsItsModelNumberSmokeAndExplosion)
{
    ViewRig rig;
    rig.writeModel("mesh/rocket_hanabi", quadModel({}, {"paint"}, ""));
    auto view = rig.view.loadObjectView(rig.device, ro2::rocketHanabiTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::RocketHanabiView>(view));
    auto rocket = boost::make_shared<Clocked<ro2::RocketHanabi>>();
    rocket->setPosition({0, 1, 5});

    view->buildDrawingUnits(rocket, rig.device, rig.view);
    ASSERT_EQ(rig.unitsOf<lumo::DrawingUnit3DModel>().size(), 1u);
    expectNear(rig.unitsOf<lumo::DrawingUnit3DModel>()[0]->getWorld(),
               Matrix4::makeScaleTranslation(0.5f, {0, 1, 5}));
    EXPECT_TRUE(rig.sprites().empty()); // idle: no number

    rocket->lightFuse();
    rocket->setAge(0.5f);
    rig.clear();
    view->buildDrawingUnits(rocket, rig.device, rig.view);
    EXPECT_EQ(rig.unitsOf<lumo::DrawingUnit3DModel>().size(), 1u);
    // By the mapping of the first test, 694 is shown while more than 4 and at most 5 seconds are
    // left.
    ASSERT_EQ(rig.spriteIds(), std::vector<int>{694});
    expectNear(rig.sprites()[0].position, {0, 1.5f, 5});

    // Fuse burnt: it flies, and smokes on the quarter-second frames.
    rocket->setAge(5.0f);
    // An update of one sixtieth of a second, after the age passes the end of the fuse, turns the
    // state to kFlying before the draw.
    rocket->update(1.0f / 60.0f);
    ASSERT_EQ(rocket->getState(), ro2::RocketHanabi::kFlying);
    rig.clear();
    view->buildDrawingUnits(rocket, rig.device, rig.view);
    EXPECT_EQ(rig.unitsOf<lumo::DrawingUnit3DModel>().size(), 1u);
    EXPECT_TRUE(rig.sprites().empty());
    // A smoking frame adds one image puff: 0.25 below the rocket, drifting down at 0.5, with frame
    // 36, and starting at zero alpha and zero size.
    ASSERT_EQ(rig.images().size(), 1u);
    auto* puff = rig.images()[0];
    expectNear(puff->getPosition(), {0, 0.75f, 5});
    expectNear(puff->getVelocity(), {0, -0.5f, 0});
    EXPECT_EQ(puff->getFrame(), 36);
    EXPECT_EQ(puff->getAlpha(), 0.0f);
    EXPECT_EQ(puff->getSize(), 0.0f);
    // These draws do not clear the rig, so the image count carries over from the draw at 5.0. The
    // draw at 5.1 adds nothing, and the one at 5.25 adds the second puff.
    rocket->setAge(5.1f);
    view->buildDrawingUnits(rocket, rig.device, rig.view);
    EXPECT_EQ(rig.images().size(), 1u); // not a smoke frame
    rocket->setAge(5.25f);
    view->buildDrawingUnits(rocket, rig.device, rig.view);
    EXPECT_EQ(rig.images().size(), 2u);
    // Puffs are aged by the view's updateEffects, not by drawing. After 0.05 s the first puff is
    // halfway through its fade-in.
    rig.view.updateEffects(0.05f);
    EXPECT_NEAR(rig.images()[0]->getAlpha(), 0.5f, 1e-5f); // fading in over 0.1 s
    // The first puff is now 0.25 s old. The expected numbers fit a 0.5 s puff life: the size is
    // half of 0.020833334, and the fade-out began at 0.2 s.
    rig.view.updateEffects(0.2f);
    EXPECT_NEAR(rig.images()[0]->getSize(), 0.020833334f / 2.0f, 1e-6f);
    EXPECT_NEAR(rig.images()[0]->getAlpha(), 1.0f - 0.05f / 0.3f, 1e-5f); // fading out over the last 0.3 s

    // Exploding drops the model and draws the four explosion sprites, 45 to 48.
    rocket->explode();
    rig.clear();
    view->buildDrawingUnits(rocket, rig.device, rig.view);
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnit3DModel>().empty());
    EXPECT_EQ(rig.spriteIds(), (std::vector<int>{45, 46, 47, 48}));
}

// Loading the battery view also loads a MissileView into the view cache under the missile id.
TEST(PropViews, BatteryTurnsItsDomeAndBarrelAndPreparesTheMissile)
{
    ViewRig rig;
    // The model carries three bones, but only DomeRoot and BarrelRoot get matrices, so the unit
    // lists two.
    rig.writeModel("mesh/battery", quadModel({"Base", "DomeRoot", "BarrelRoot"}, {"paint"}, ""));
    auto view = rig.view.loadObjectView(rig.device, ro2::fixedBatteryTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::FixedBatteryView>(view));
    ASSERT_EQ(rig.view.getViewCache().count(ro2::missileTypeId()), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ro2::MissileView>(rig.view.getViewCache().at(ro2::missileTypeId())));

    auto battery = boost::make_shared<ro2::FixedBattery>();
    battery->setPosition({2, 0, 6});
    // Aim (0, 0.75): the second part turns the dome by 0.75 about y, and with the first part at 0
    // the barrel is pitched by -pi/2 about x.
    battery->setAim({0.0f, 0.75f});
    view->buildDrawingUnits(battery, rig.device, rig.view);
    const auto units = rig.unitsOf<lumo::DrawingUnit3DModelWithBoneMatrix>();
    ASSERT_EQ(units.size(), 1u);
    // The unit's sort key is the one getSortKeyForBox gives for the battery's world bounds with
    // false and 0.
    EXPECT_EQ(units[0]->getSortKey(), rig.view.getSortKeyForBox(false, battery->getWorldBounds(), 0));
    expectNear(units[0]->getWorld(), Matrix4::makeScaleTranslation(0.05f, {2, 0, 6}));
    const auto& bones = units[0]->getBoneMatrices();
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(bones[0].name, "DomeRoot");
    expectNear(bones[0].matrix, Matrix4::makeRotationY(0.75f));
    EXPECT_EQ(bones[1].name, "BarrelRoot");
    expectNear(bones[1].matrix, Matrix4::makeRotationX(-1.5707964f));
    expectNear(nuvo::math::vecmath::transformPoint(bones[1].matrix, {0, 1, 0}), {0, 0, -1}); // -90 degrees about x
}

// Without mesh/missile the view draws no model unit, but the smoke and the explosion are still
// drawn.
TEST(PropViews, MissileSmokesAndExplodesWithoutItsModel)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::missileTypeId());
    ASSERT_TRUE(view);
    auto missile = boost::make_shared<Clocked<ro2::Missile>>();
    missile->setPosition({0, 2, 5});
    missile->setOrientation(1.5707964f, 0.0f); // nose along -x
    view->buildDrawingUnits(missile, rig.device, rig.view);
    EXPECT_TRUE(rig.units().empty());
    ASSERT_EQ(rig.images().size(), 1u);
    // The puff starts a quarter unit behind the nose and drifts backwards, against the nose, at
    // 0.5.
    expectNear(rig.images()[0]->getPosition(), Vector3(0, 2, 5) - missile->getNose() * 0.25f);
    expectNear(rig.images()[0]->getVelocity(), missile->getNose() * -0.5f);

    // The missile explodes at age 2.0 and is drawn 0.5 s later. There are four sprites: the first
    // at 2.5 times the base scale, and the fourth tinted by a key curve read at 0.5. The curve
    // rises from 0 at 0.12 to 1 at 0.3 and falls back to 0 at 1.
    missile->setAge(2.0f);
    missile->explode();
    missile->setAge(2.5f);
    view->buildDrawingUnits(missile, rig.device, rig.view);
    const auto sprites = rig.sprites();
    ASSERT_EQ(sprites.size(), 4u);
    EXPECT_NEAR(sprites[0].scale, 2.5f * 0.0234375f, 1e-6f);
    EXPECT_NEAR(sprites[3].color.x, ro2::LinearKeyCurve({{0.12f, 0}, {0.3f, 1}, {1, 0}}).valueAt(0.5f), 1e-5f);
    EXPECT_EQ(rig.images().size(), 1u); // no smoke while exploding
}

// A quaternion of all zeros must not break the world matrix: the model is drawn as if unrotated.
TEST(PropViews, MissileWithAZeroOrientationStillDraws)
{
    ViewRig rig;
    rig.writeModel("mesh/missile", quadModel({}, {"paint"}, ""));
    auto view = rig.view.loadObjectView(rig.device, ro2::missileTypeId());
    auto missile = boost::make_shared<ro2::Missile>();
    missile->setPosition({1, 2, 5});
    missile->setOrientationQuaternion({0, 0, 0, 0});
    view->buildDrawingUnits(missile, rig.device, rig.view);
    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 1u);
    expectNear(models[0]->getWorld(), Matrix4::makeScaleTranslation(0.5f, {1, 2, 5}));

    // The quaternion (0, sin 45°, 0, cos 45°) is a quarter turn about y, so makeRotationY(pi/2) is
    // applied before the scale and translation.
    missile->setOrientationQuaternion({0, 0.70710677f, 0, 0.70710677f});
    rig.clear();
    view->buildDrawingUnits(missile, rig.device, rig.view);
    expectNear(rig.unitsOf<lumo::DrawingUnit3DModel>()[0]->getWorld(),
               nuvo::math::vecmath::mul(Matrix4::makeRotationY(1.5707964f),
                                        Matrix4::makeScaleTranslation(0.5f, {1, 2, 5})));
}

// At age 0.25 the ball has turned pi/2 about y, which fits one full turn a second. It is drawn at
// y 0.25 for its position at y 0, at scale 0.3. The can stands unrotated at the same scale.
TEST(PropViews, ThornBallTurnsOnceASecondAndTheCanStands)
{
    ViewRig rig;
    rig.writeModel("mesh/thorn_ball", quadModel({}, {"paint"}, ""));
    rig.writeModel("mesh/steelcan", quadModel({}, {"paint"}, ""));
    auto ballView = rig.view.loadObjectView(rig.device, ro2::thornBallTypeId());
    auto canView = rig.view.loadObjectView(rig.device, ro2::steelCanTypeId());
    ASSERT_TRUE(ballView && canView);
    auto ball = boost::make_shared<Clocked<ro2::ThornBall>>();
    ball->setPosition({1, 0, 5});
    ball->setAge(0.25f);
    ballView->buildDrawingUnits(ball, rig.device, rig.view);
    auto can = boost::make_shared<ro2::SteelCan>();
    can->setPosition({2, 0, 5});
    canView->buildDrawingUnits(can, rig.device, rig.view);
    const auto models = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(models.size(), 2u);
    expectNear(models[0]->getWorld(), nuvo::math::vecmath::mul(Matrix4::makeRotationY(1.5707964f),
                                                               Matrix4::makeScaleTranslation(0.3f, {1, 0.25f, 5})));
    expectNear(models[1]->getWorld(), Matrix4::makeScaleTranslation(0.3f, {2, 0, 5}));
}

TEST(FurnitureViews, BoardFacesAwayAndABlockWithoutModelIsAWhiteBox)
{
    ViewRig rig;
    // Gives the view a cube model for the block, which has no mesh/moving_block in this rig.
    rig.view.setCubeModel(std::make_shared<nuvo::d3d::Model>());
    rig.writeModel("mesh/msgboard", quadModel({}, {"paint"}, ""));
    auto boardView = rig.view.loadObjectView(rig.device, ro2::messageBoardTypeId());
    auto blockView = rig.view.loadObjectView(rig.device, ro2::movingBlockTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::MessageBoardView>(boardView));
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::MovingBlockView>(blockView));
    auto board = boost::make_shared<ro2::MessageBoard>();
    board->setPosition({0, 1, 5});
    boardView->buildDrawingUnits(board, rig.device, rig.view);
    const auto boards = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(boards.size(), 1u);
    // The board's world matrix comes from makeFacingMatrix over its facing axis at scale 1.
    expectNear(boards[0]->getWorld(), ro2::makeFacingMatrix(board->getFacingAxis(), 1.0f, {0, 1, 5}));

    rig.clear();
    auto block = boost::make_shared<ro2::MovingBlock>();
    block->setPosition({3, 0, 5});
    blockView->buildDrawingUnits(block, rig.device, rig.view);
    // Without its mesh, the block is drawn as a material box spanning its world bounds, white and
    // opaque.
    const auto boxes = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
    ASSERT_EQ(boxes.size(), 1u);
    expectNear(boxes[0]->getWorld(), lumo::makeBoxMatrix(block->getWorldBounds()));
    expectNear(boxes[0]->getDiffuse(), {1, 1, 1, 1});
    EXPECT_FALSE(boxes[0]->isTranslucent());

    // With its model: the model at half scale.
    ViewRig second;
    // A fresh rig gives the same block a mesh that the first rig never had.
    second.writeModel("mesh/moving_block", quadModel({}, {"paint"}, ""));
    auto modelled = second.view.loadObjectView(second.device, ro2::movingBlockTypeId());
    modelled->buildDrawingUnits(block, second.device, second.view);
    ASSERT_EQ(second.unitsOf<lumo::DrawingUnit3DModel>().size(), 1u);
    expectNear(second.unitsOf<lumo::DrawingUnit3DModel>()[0]->getWorld(),
               Matrix4::makeScaleTranslation(0.5f, {3, 0, 5}));
}

// Every view of this set under its model's id, of the class named after the
// model; an object of another class draws nothing.
TEST(ObjectViewRegistration, SixteenViewsUnderTheirModelIds)
{
    using Check = std::function<bool(const lumo::FieldObjectViewPtr&)>;
    // Turns a null pointer of a view class into a check that a view has that class; the pointer
    // only carries the type.
    const auto is = [](auto* tag) {
        using V = std::remove_pointer_t<decltype(tag)>;
        return Check([](const lumo::FieldObjectViewPtr& v) { return dynamic_cast<V*>(v.get()) != nullptr; });
    };
    const std::vector<std::pair<nuvo::util::Guid, Check>> views{
        {ro2::playerTokenTypeId(), is((ro2::PlayerTokenView*)nullptr)},
        {ro2::playerMagicalBulletTypeId(), is((ro2::PlayerMagicalBulletView*)nullptr)},
        {ro2::bombTypeId(), is((ro2::BombView*)nullptr)},
        {ro2::thornBallTypeId(), is((ro2::ThornBallView*)nullptr)},
        {ro2::fixedBatteryTypeId(), is((ro2::FixedBatteryView*)nullptr)},
        {ro2::missileTypeId(), is((ro2::MissileView*)nullptr)},
        {ro2::rocketHanabiTypeId(), is((ro2::RocketHanabiView*)nullptr)},
        {ro2::steelCanTypeId(), is((ro2::SteelCanView*)nullptr)},
        {ro2::messageBoardTypeId(), is((ro2::MessageBoardView*)nullptr)},
        {ro2::generatorDoorTypeId(), is((ro2::GeneratorDoorView*)nullptr)},
        {ro2::generatorHoleTypeId(), is((ro2::GeneratorHoleView*)nullptr)},
        {ro2::switchOnceTypeId(), is((ro2::SwitchOnceView*)nullptr)},
        {ro2::switchToggleTypeId(), is((ro2::SwitchToggleView*)nullptr)},
        {ro2::switchTimerTypeId(), is((ro2::SwitchTimerView*)nullptr)},
        {ro2::switchDoorLatticeTypeId(), is((ro2::SwitchDoorLatticeView*)nullptr)},
        {ro2::movingBlockTypeId(), is((ro2::MovingBlockView*)nullptr)},
    };
    // Guards the list against losing an entry, because the loop checks only what is listed.
    ASSERT_EQ(views.size(), 16u);
    ViewRig rig;
    rig.view.setCubeModel(std::make_shared<nuvo::d3d::Model>());
    // An Apple is none of the prop classes, so every view must ignore it.
    const auto stranger = boost::make_shared<lumo::Apple>();
    int index = 0;
    for (const auto& [id, check] : views) {
        SCOPED_TRACE(index++);
        // Each id is checked both through the factory directly and through the view's loader.
        const auto created = lumo::FieldObjectViewFactory::create(id);
        ASSERT_TRUE(created);
        EXPECT_TRUE(check(created));
        auto view = rig.view.loadObjectView(rig.device, id);
        ASSERT_TRUE(view);
        // Drawing the stranger, updating its effects and preparing it must add no units and no
        // effects. prepareObject must return true, except in the two generator views.
        view->buildDrawingUnits(stranger, rig.device, rig.view);
        view->updateEffects(1.0f / 60.0f, stranger, rig.view);
        EXPECT_TRUE(view->prepareObject(stranger, rig.device, rig.view) ||
                    dynamic_cast<ro2::GeneratorDoorView*>(view.get()) ||
                    dynamic_cast<ro2::GeneratorHoleView*>(view.get()));
    }
    EXPECT_TRUE(rig.units().empty());
    EXPECT_TRUE(rig.view.getEffects().empty());
    // The factory knows only the view ids; Apple's own type id gives no view.
    EXPECT_FALSE(lumo::FieldObjectViewFactory::create(lumo::Apple::typeId()));
}

} // namespace

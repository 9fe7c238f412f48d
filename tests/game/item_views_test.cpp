/*
 * Tests the views that turn item and magic objects into drawing units. ItemRig writes small quad
 * models under the names the views load, including a gem with six materials and a door that may
 * have a "DoorOpen" animation. Clocked lets a test set an item's age directly, so the item can be
 * posed at any time after its use without running a field. Each test builds the units for one pose
 * and checks their alpha, animation time, world matrix, sort key and the number of rays. The fade
 * helpers these views rely on are checked against worked values.
 */
#include "game/objects/ItemBase.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/MagicItems.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "game/views/ItemViews.h"
#include "game/views/MagicViews.h"
#include "render3d/model/Model.h"
#include "tests/game/view_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using namespace viewtest;

// age_ is reachable from this subclass, so setAge can put the item at any time after its use.
template <class Base>
class Clocked : public Base {
public:
    using Base::Base;
    void setAge(float t) { this->age_ = t; }
};

// An item used at age 0 and seen tu seconds later.
template <class Item>
boost::shared_ptr<Clocked<Item>> usedItem(const Vector3& position, ro2::PlayerToken* user = nullptr)
{
    // The item is positioned first, then used, and the use must succeed. The user is optional and
    // null by default. The age stays at its constructed value until setAge is called.
    auto item = boost::make_shared<Clocked<Item>>();
    item->setPosition(position);
    EXPECT_TRUE(item->use(user));
    return item;
}

// A rig with the gem in every colour and the door with its "DoorOpen" set.
struct ItemRig : ViewRig {
    explicit ItemRig(bool doorSet = true)
    {
        writeModel("mesh/gem", quadModel({}, {"Blue", "Red", "Rainbow", "Yellow", "Silver", "Brown"}, ""));
        // With doorSet false, the door model is written without its "DoorOpen" animation.
        writeModel("mesh/exit_door", quadModel({"Door"}, {"Wood"}, doorSet ? "DoorOpen" : ""));
        writeModel("mesh/apple", quadModel({}, {"Skin"}, ""));
    }

    lumo::FieldObjectViewPtr load(const nuvo::util::Guid& id) { return view.loadObjectView(device, id); }

    void draw(const lumo::FieldObjectViewPtr& v, const lumo::FieldObjectPtr& object)
    {
        // The rig is cleared before each build, so the units counted afterwards come from this
        // draw only.
        clear();
        v->buildDrawingUnits(object, device, view);
    }

    // Gems are drawn with a material, doors and apples as animated models.
    std::vector<lumo::DrawingUnit3DModelWithMaterial*> gems() { return unitsOf<lumo::DrawingUnit3DModelWithMaterial>(); }
    std::vector<lumo::DrawingUnit3DModel*> models() { return unitsOf<lumo::DrawingUnit3DModel>(); }
    size_t rays() { return unitsOf<lumo::DrawingUnitQuadrilateralColored>().size(); }
};

// The same name and animation the views use are looked up, so pointer equality shows that the view
// shares the loaded set.
lumo::AnimationSetPtr findModelAnimationSetOf(ItemRig& rig, const std::string& name)
{
    return ro2::findModelAnimationSet(ro2::loadViewModel(rig.view, name), "DoorOpen");
}

TEST(ItemViews, FadeHelpers)
{
    struct Case {
        float t;
        float out;
        float envelope;
    };
    // fadeOutRatio(t, 1) and fadeInOutEnvelope(t, 1, 0.2, 0.2).
    for (const Case c : {Case{-1.0f, 1.0f, 0.0f}, Case{0.0f, 1.0f, 0.0f}, Case{0.1f, 0.9f, 0.5f},
                         Case{0.2f, 0.8f, 1.0f}, Case{0.5f, 0.5f, 1.0f}, Case{0.8f, 0.2f, 1.0f},
                         Case{0.9f, 0.1f, 0.5f}, Case{1.0f, 0.0f, 0.0f}, Case{2.0f, 0.0f, 0.0f}}) {
        // fadeOutRatio gives 1 − t, kept within 0 and 1: 0.1 gives 0.9 and 2 gives 0. The envelope
        // rises over the first 0.2 and falls over the last 0.2, is 1 in between and 0 outside 0 to
        // 1: 0.1 and 0.9 both give 0.5.
        EXPECT_NEAR(ro2::fadeOutRatio(c.t, 1.0f), c.out, 1e-6f) << c.t;
        EXPECT_NEAR(ro2::fadeInOutEnvelope(c.t, 1.0f, 0.2f, 0.2f), c.envelope, 1e-5f) << c.t;
    }
    // A show shorter than its fades takes the smaller of the two.
    EXPECT_NEAR(ro2::fadeInOutEnvelope(0.25f, 0.5f, 0.5f, 0.5f), 0.5f, 1e-6f);
}

TEST(ItemViews, TheDoorFadesInOpensAndFadesOutOverOneSecondFacingTheCamera)
{
    ItemRig rig;
    auto view = rig.load(ro2::itemMagicThunderTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemMagicThunderView>(view));
    const Vector3 at{1, 2, 5};
    auto item = usedItem<ro2::ItemMagicThunder>(at);
    ASSERT_TRUE(item->isVanishing());

    struct Case {
        float tu;
        bool shown;
        float alpha;
        float time;
    };
    // The door's alpha follows the envelope over 1 s, with 0.2 s fades: 0.5 at ages 0.1 and 0.9,
    // and 1 at 0.5. The animation time is 0, then 0.5, then 1.0. From an age of 1.0 on, no door is
    // drawn.
    for (const Case c : {Case{0.1f, true, 0.5f, 0.0f}, Case{0.5f, true, 1.0f, 0.5f}, Case{0.9f, true, 0.5f, 1.0f},
                         Case{1.0f, false, 0, 0}, Case{1.5f, false, 0, 0}}) {
        item->setAge(c.tu);
        rig.draw(view, item);
        const auto doors = rig.models();
        ASSERT_EQ(doors.size(), c.shown ? 1u : 0u) << c.tu;
        if (!c.shown)
            continue;
        EXPECT_NEAR(doors[0]->getColor().w, c.alpha, 1e-5f) << c.tu;
        EXPECT_NEAR(doors[0]->getAnimationTime(), c.time, 1e-5f) << c.tu;
        EXPECT_EQ(doors[0]->getAnimationSet(), findModelAnimationSetOf(rig, "mesh/exit_door"));
        EXPECT_EQ(doors[0]->getModel(), ro2::loadViewModel(rig.view, "mesh/exit_door"));
        // The billboard sits 0.125 along the camera direction from the item, at scale 0.4. The
        // sort key uses the matrix's translation row and is marked translucent while alpha is
        // below 1.
        const Matrix4 world = rig.view.makeBillboardMatrix(at + rig.view.getCameraDirection() * 0.125f, 0.4f);
        expectNear(doors[0]->getWorld(), world);
        EXPECT_EQ(doors[0]->getSortKey(), rig.view.getSortKeyForPoint(c.alpha < 1.0f, {world.m[3][0], world.m[3][1],
                                                                                      world.m[3][2]},
                                                                      0.0f));
    }
}

TEST(ItemViews, TheGemFadesOverASecondAfterTheUseWithShineRays)
{
    ItemRig rig;
    auto view = rig.load(ro2::itemMagicTornadoTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemMagicTornadoView>(view));
    const auto gemModel = ro2::loadViewModel(rig.view, "mesh/gem");
    const auto silver = ro2::findMeshMaterial(gemModel, "Silver");
    ASSERT_TRUE(silver);

    // A lying gem uses the Silver material's own alpha and blend mode 0 and is drawn at scale 1;
    // it has no rays and no door.
    auto lying = boost::make_shared<ro2::ItemMagicTornado>();
    lying->setPosition({0, 1, 4});
    rig.draw(view, lying);
    auto gems = rig.gems();
    ASSERT_EQ(gems.size(), 1u);
    EXPECT_NEAR(gems[0]->getDiffuse().w, silver->diffuse.w, 1e-6f);
    EXPECT_TRUE(gems[0]->isTranslucent());
    EXPECT_EQ(gems[0]->getBlendMode(), 0);
    expectNear(gems[0]->getWorld(), Matrix4::makeScaleTranslation(1.0f, {0, 1, 4}));
    EXPECT_EQ(rig.rays(), 0u);
    EXPECT_TRUE(rig.models().empty()); // no door while lying

    auto item = usedItem<ro2::ItemMagicTornado>({0, 1, 4});
    item->setAge(0.5f);
    rig.draw(view, item);
    gems = rig.gems();
    ASSERT_EQ(gems.size(), 1u);
    // At age 0.5 the gem's alpha is half the material's, by fadeOutRatio, and five rays appear.
    EXPECT_NEAR(gems[0]->getDiffuse().w, 0.5f * silver->diffuse.w, 1e-6f);
    EXPECT_EQ(rig.rays(), 5u);
    for (const float tu : {1.0f, 1.9f}) {
        item->setAge(tu);
        rig.draw(view, item);
        EXPECT_TRUE(rig.gems().empty()) << tu;
        EXPECT_EQ(rig.rays(), 5u) << tu; // the call goes on; the rays fade by their own timing
    }
}

TEST(ItemViews, MissingPiecesOnlySuppressThemselves)
{
    // A door without "DoorOpen" shows no door; a gem without the material
    // shows no gem; the rays still come.
    ItemRig rig(false);
    rig.writeModel("mesh/gem", quadModel({}, {"Green"}, ""));
    auto view = rig.load(ro2::itemMagicThunderTypeId());
    auto item = usedItem<ro2::ItemMagicThunder>({0, 0, 3});
    item->setAge(0.5f);
    rig.draw(view, item);
    EXPECT_TRUE(rig.models().empty());
    EXPECT_TRUE(rig.gems().empty());
    EXPECT_EQ(rig.rays(), 5u);

    // Nothing at all loaded: still a usable view.
    ViewRig bare;
    auto plain = bare.view.loadObjectView(bare.device, ro2::itemMagicTornadoTypeId());
    ASSERT_TRUE(plain);
    bare.clear();
    // A thunder item passed to a tornado view builds nothing.
    plain->buildDrawingUnits(item, bare.device, bare.view); // another class: nothing
    EXPECT_TRUE(bare.units().empty());
}

TEST(ItemViews, AnAppleFadesAsItVanishes)
{
    ItemRig rig;
    auto view = rig.load(ro2::itemAppleTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemAppleView>(view));
    auto apple = boost::make_shared<Clocked<ro2::ItemApple>>();
    apple->setPosition({2, 1, 6});
    rig.draw(view, apple);
    ASSERT_EQ(rig.models().size(), 1u);
    EXPECT_EQ(rig.models()[0]->getColor().w, 1.0f);
    // A lying apple is opaque at alpha 1 and drawn at scale 0.3.
    EXPECT_FALSE(rig.models()[0]->isTranslucent());
    expectNear(rig.models()[0]->getWorld(), Matrix4::makeScaleTranslation(0.3f, {2, 1, 6}));
    EXPECT_EQ(rig.rays(), 0u);

    ASSERT_TRUE(apple->use(nullptr));
    ASSERT_TRUE(apple->isVanishing());
    ASSERT_EQ(apple->getVanishDuration(), 1.0f);
    apple->setAge(0.75f);
    rig.draw(view, apple);
    ASSERT_EQ(rig.models().size(), 1u);
    // At age 0.75 of a 1 s vanish, alpha is 1 − 0.75 = 0.25, the model turns translucent and five
    // rays appear. At an age of 1.0 nothing is drawn.
    EXPECT_NEAR(rig.models()[0]->getColor().w, 0.25f, 1e-6f);
    EXPECT_TRUE(rig.models()[0]->isTranslucent());
    EXPECT_EQ(rig.rays(), 5u);
    apple->setAge(1.0f);
    rig.draw(view, apple);
    EXPECT_TRUE(rig.models().empty());
}

TEST(ItemViews, PotatoChipsAreASpriteFadingTheSameWay)
{
    ItemRig rig;
    auto view = rig.load(ro2::itemPotatoChipsTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemPotatoChipsView>(view));
    auto chips = boost::make_shared<Clocked<ro2::ItemPotatoChips>>();
    chips->setPosition({0, 1, 3});
    rig.draw(view, chips);
    auto sprites = rig.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].id, 703);
    // Sprite id 703 is drawn at scale 1/48. Once used, it fades like the apple, to alpha 0.25 at
    // age 0.75, but with no rays.
    EXPECT_NEAR(sprites[0].scale, 1.0f / 48.0f, 1e-7f);
    EXPECT_EQ(sprites[0].mode, 0);
    expectNear(sprites[0].position, {0, 1, 3});
    expectNear(sprites[0].color, {1, 1, 1, 1});

    ASSERT_TRUE(chips->use(nullptr));
    chips->setAge(0.75f);
    rig.draw(view, chips);
    sprites = rig.sprites();
    ASSERT_EQ(sprites.size(), 1u);
    expectNear(sprites[0].color, {1, 1, 1, 0.25f});
    EXPECT_EQ(rig.rays(), 0u);
}

TEST(ItemViews, TheMagicBlockItemKeepsItsDoorOpenFacingThePlacementWhileInUse)
{
    ItemRig rig;
    auto view = rig.load(ro2::itemMagicBlockTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemMagicBlockView>(view));
    // The user's vector (0, 0, -1) is the direction d that the door faces in the matrix checks
    // below.
    auto user = boost::make_shared<ro2::PlayerToken>(Vector3(0, 0, -1));
    const Vector3 at{3, 1, 5};
    auto lying = boost::make_shared<ro2::ItemMagicBlock>();
    lying->setPosition(at);
    rig.draw(view, lying);
    EXPECT_EQ(rig.gems().size(), 1u);
    EXPECT_TRUE(rig.models().empty());

    // Without a field the item stays in use: the door stays up.
    auto item = usedItem<ro2::ItemMagicBlock>(at, user.get());
    ASSERT_TRUE(item->isInUse());
    struct Case {
        float tu;
        float alpha;
        float time;
    };
    // While in use, the door fades in over 0.2 s (alpha 0.5 at 0.1) and its animation time follows
    // the age up to 1.0. At 3 s it is still fully shown.
    for (const Case c : {Case{0.1f, 0.5f, 0.1f}, Case{0.5f, 1.0f, 0.5f}, Case{3.0f, 1.0f, 1.0f}}) {
        item->setAge(c.tu);
        rig.draw(view, item);
        const auto doors = rig.models();
        ASSERT_EQ(doors.size(), 1u) << c.tu;
        EXPECT_NEAR(doors[0]->getColor().w, c.alpha, 1e-5f) << c.tu;
        EXPECT_NEAR(doors[0]->getAnimationTime(), c.time, 1e-5f) << c.tu;
        // z = -0.4 d for d = (0, 0, -1): rows (0.4, 0, 0), (0, 0.4, 0), (0, 0, 0.4), at + 0.25 d.
        expectNear(doors[0]->getWorld(), Matrix4{0.4f, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0, 0.4f, 0, 3, 1, 4.75f, 1});
    }
    // These units are from the last draw, at age 3.0.
    EXPECT_TRUE(rig.gems().empty()); // the gem is gone 1 s after the use

    // Vanishing from 3 s: the door fades over 0.2 s, still open.
    item->endEffect(1.0f);
    item->setAge(3.1f);
    rig.draw(view, item);
    ASSERT_EQ(rig.models().size(), 1u);
    EXPECT_NEAR(rig.models()[0]->getColor().w, 0.5f, 1e-5f);
    EXPECT_NEAR(rig.models()[0]->getAnimationTime(), 1.0f, 1e-6f);
    item->setAge(3.2f);
    rig.draw(view, item);
    EXPECT_TRUE(rig.models().empty());
}

TEST(ItemViews, DoorMatrices)
{
    // Facing +x: the door's z axis turns to -x, its x axis to +z.
    expectNear(ro2::MagicItemViewPart::makeDoorMatrixFacing({1, 2, 3}, {1, 0, 0}),
               Matrix4{0, 0, 0.4f, 0, 0, 0.4f, 0, 0, -0.4f, 0, 0, 0, 1.25f, 2, 3, 1});
    ViewRig rig;
    const Vector3 d = rig.view.getCameraDirection();
    expectNear(ro2::MagicItemViewPart::makeDoorMatrixFacingCamera(rig.view, {1, 2, 3}),
               rig.view.makeBillboardMatrix(Vector3(1, 2, 3) + d * 0.125f, 0.4f));
}

TEST(ItemViews, EachItemAndMagicClassHasItsView)
{
    ViewRig rig;
    // The null pointer argument only carries the view class V; the check passes when the loaded
    // view is of that class.
    const auto has = [&]<class V>(const nuvo::util::Guid& id, V*) {
        return std::dynamic_pointer_cast<V>(rig.view.loadObjectView(rig.device, id)) != nullptr;
    };
    EXPECT_TRUE(has(ro2::itemAppleTypeId(), static_cast<ro2::ItemAppleView*>(nullptr)));
    EXPECT_TRUE(has(ro2::itemPotatoChipsTypeId(), static_cast<ro2::ItemPotatoChipsView*>(nullptr)));
    EXPECT_TRUE(has(ro2::itemMagicThunderTypeId(), static_cast<ro2::ItemMagicThunderView*>(nullptr)));
    EXPECT_TRUE(has(ro2::itemMagicTornadoTypeId(), static_cast<ro2::ItemMagicTornadoView*>(nullptr)));
    EXPECT_TRUE(has(ro2::itemMagicBlockTypeId(), static_cast<ro2::ItemMagicBlockView*>(nullptr)));
    EXPECT_TRUE(has(ro2::itemMagicWaterTypeId(), static_cast<ro2::ItemMagicWaterView*>(nullptr)));
    EXPECT_TRUE(has(ro2::itemMagicFlowerTypeId(), static_cast<ro2::ItemMagicFlowerView*>(nullptr)));
    EXPECT_TRUE(has(ro2::itemMagicRainbowTypeId(), static_cast<ro2::ItemMagicRainbowView*>(nullptr)));
    EXPECT_TRUE(has(ro2::cloudThunderTypeId(), static_cast<ro2::CloudThunderView*>(nullptr)));
    EXPECT_TRUE(has(ro2::tornadoTypeId(), static_cast<ro2::TornadoView*>(nullptr)));
    EXPECT_TRUE(has(ro2::magicBlockTypeId(), static_cast<ro2::MagicBlockView*>(nullptr)));

    // Each view draws nothing for an object of another class.
    auto apple = boost::make_shared<ro2::ItemApple>();
    // The apple goes through each other view, and none of them adds drawing units or effects.
    for (const auto& id : {ro2::itemPotatoChipsTypeId(), ro2::itemMagicThunderTypeId(), ro2::itemMagicTornadoTypeId(),
                           ro2::itemMagicBlockTypeId(), ro2::itemMagicWaterTypeId(), ro2::itemMagicFlowerTypeId(),
                           ro2::itemMagicRainbowTypeId(), ro2::cloudThunderTypeId(), ro2::tornadoTypeId(),
                           ro2::magicBlockTypeId()}) {
        rig.clear();
        rig.view.loadObjectView(rig.device, id)->buildDrawingUnits(apple, rig.device, rig.view);
        EXPECT_TRUE(rig.units().empty());
        EXPECT_TRUE(rig.view.getEffects().empty());
    }
}

} // namespace

/*
 * Tests the views and drawing units of the magic items: water stream boxes, flower petals and
 * blooms, the rainbow arc, the thunder cloud, tornado ribbons and the magic block. Most tests make
 * an item directly and fix its age through Clocked. Some build a real field with GameRig and step
 * it instead. Each test loads the item's view from a ViewRig by type id and calls
 * buildDrawingUnits or updateEffects. It then inspects the drawing units or effects the rig
 * collected, or the vertices a unit builds. Draw tests replay a unit into UnitDevice and compare
 * its logged call strings in order.
 */
#include "field/FieldPlain.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/MagicItems.h"
#include "game/objects/TypeIds.h"
#include "game/views/GameDrawingUnits.h"
#include "game/views/MagicViews.h"
#include "tests/game/small_enemy_fields.h"
#include "tests/game/view_rig.h"
#include "tests/support/game_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <set>
#include <tuple>

namespace {

using namespace viewtest;
using lumo::VertexPositionNormalTex;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::transformPoint;

// Inherits Base's constructors and adds one setter for age_, so a view can be checked at a chosen
// time without stepping a field.
template <class Base>
class Clocked : public Base {
public:
    using Base::Base;
    // Writes age_ only; state, position and everything else stay as the test set them.
    void setAge(float t) { this->age_ = t; }
};

// The recording device with the texture address mode as well.
struct UnitDevice : fieldtest::StateDevice {
    // Adds the address-mode call to the recorded log as "address stage u v", so draw sequences can
    // assert its place; for example, stage 0 with both modes 0 logs "address 0 0 0".
    void setTextureAddressMode(uint32_t stage, int32_t u, int32_t v) override
    {
        log("address " + std::to_string(stage) + " " + std::to_string(u) + " " + std::to_string(v));
    }
};

// Unpacks a vertex into a Vector3 so the tests can use dot, cross and expectNear on positions and
// normals.
Vector3 positionOf(const VertexPositionNormalTex& v) { return {v.x, v.y, v.z}; }
Vector3 normalOf(const VertexPositionNormalTex& v) { return {v.nx, v.ny, v.nz}; }

// ---- water ----

TEST(WaterStreamBox, AHorizontalBoxScrollsItsTextureAlongTheFlow)
{
    // The corner check below shows the arguments are the min (0, 1, 0) and the max (4, 1.75,
    // 0.75).
    const lumo::Box box(0, 1, 0, 4, 1.75f, 0.75f);
    const float s = 0.25f;
    // Flows along +x, with +z as the previous direction, a scroll of 0.25 and no texture.
    ro2::DrawingUnitWaterStreamBox unit(7, box, {1, 0, 0}, {0, 0, 1}, s, nullptr);
    // The flow runs along x, so the length is the box's x extent: 4 - 0 = 4.
    EXPECT_EQ(unit.getFlowLength(), 4.0f);
    const auto v = unit.buildVertices();
    // 36 unindexed vertices: 6 faces × 2 triangles × 3 corners.
    ASSERT_EQ(v.size(), 36u);
    // Every face's two triangles lie in its plane with its normal; u and v
    // follow the table: caps (z faces) by y, the others along z.
    std::set<std::tuple<float, float, float>> normals;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vector3 p = positionOf(v[i]);
        const Vector3 n = normalOf(v[i]);
        normals.insert({n.x, n.y, n.z});
        // The vertices form a unit cube about the origin, so each one lies half a unit out along
        // its face normal.
        EXPECT_EQ(dot(p, n), 0.5f) << i; // on its face
        EXPECT_EQ(std::fabs(p.x), 0.5f);
        EXPECT_EQ(std::fabs(p.y), 0.5f);
        EXPECT_EQ(std::fabs(p.z), 0.5f);
        if (n.z != 0.0f) {
            // On the caps u is x shifted into 0..1, and v is offset by minus the scroll; with s
            // 0.25 a top vertex gets v -0.25.
            EXPECT_EQ(v[i].u, p.x + 0.5f) << i;
            EXPECT_EQ(v[i].v, p.y > 0 ? -s : 0.03125f - s) << i;
        } else {
            // Side faces take u from y when the normal is along x, otherwise from x; v is offset
            // by the scroll, giving -0.25 at the near end and 0.125 - 0.25 at the far end.
            EXPECT_EQ(v[i].u, n.x != 0.0f ? p.y + 0.5f : p.x + 0.5f) << i;
            EXPECT_EQ(v[i].v, p.z > 0 ? 0.125f - s : -s) << i;
        }
    }
    // Six distinct normals show that each face of the cube is present.
    EXPECT_EQ(normals.size(), 6u);
    // Each triangle turns the same way seen from outside.
    for (size_t t = 0; t < 12; ++t) {
        const Vector3 a = positionOf(v[3 * t]), b = positionOf(v[3 * t + 1]), c = positionOf(v[3 * t + 2]);
        // A positive dot of the triangle's cross product with the face normal means the winding
        // agrees with the normal by the right-hand rule.
        const float turn = dot(cross(b - a, c - a), normalOf(v[3 * t]));
        EXPECT_GT(turn, 0.0f) << t;
    }
    // The cube fills the box, its z axis running along +x.
    const Matrix4 world = unit.makeWorldMatrix();
    // Local z ±0.5 maps to x 0 and x 4, the box's ends along the flow, through the centre of y
    // (1.375) and z (0.375).
    expectNear(transformPoint(world, {0, 0, -0.5f}), {0, 1.375f, 0.375f});
    expectNear(transformPoint(world, {0, 0, 0.5f}), {4, 1.375f, 0.375f});
    for (int c = 0; c < 8; ++c) {
        // Bits 4, 2 and 1 of c pick the sign of x, y and z, visiting all eight cube corners; each
        // must land on a corner of the box.
        const Vector3 q = transformPoint(world, {c & 4 ? 0.5f : -0.5f, c & 2 ? 0.5f : -0.5f, c & 1 ? 0.5f : -0.5f});
        EXPECT_TRUE((std::fabs(q.x) < 1e-5f || std::fabs(q.x - 4) < 1e-5f) &&
                    (std::fabs(q.y - 1) < 1e-5f || std::fabs(q.y - 1.75f) < 1e-5f) &&
                    (std::fabs(q.z) < 1e-5f || std::fabs(q.z - 0.75f) < 1e-5f))
            << c;
    }
    // A scroll past a whole repeat keeps the caps within one repeat.
    const auto later = ro2::DrawingUnitWaterStreamBox(7, box, {1, 0, 0}, {0, 0, 1}, 1.25f, nullptr).buildVertices();
    // Vertex 0 is a lower cap vertex; a scroll of 1.25 gives it the same v as a scroll of 0.25, so
    // only the fractional part is used.
    EXPECT_EQ(later[0].v, 0.03125f - 0.25f);
}

TEST(WaterStreamBox, LengthComesFromTheAxisOfTheFlow)
{
    // The three boxes are long along x, y and z in turn.
    const lumo::Box box(0, 0, 0, 4, 0.75f, 0.75f);
    const lumo::Box tall(0, 0, 0, 0.75f, 3, 0.75f);
    const lumo::Box deep(0, 0, 0, 0.75f, 0.75f, 5);
    struct Case {
        lumo::Box box;
        Vector3 d;
        float length;
    };
    // The length follows the axis of the direction whatever its sign; the flat box flowing down
    // gets its y extent, 0.75.
    for (const Case& c : {Case{box, {1, 0, 0}, 4}, Case{box, {-1, 0, 0}, 4}, Case{box, {0, -1, 0}, 0.75f},
                          Case{tall, {0, -1, 0}, 3}, Case{deep, {0, 0, 1}, 5}, Case{deep, {0, 0, -1}, 5}})
        EXPECT_EQ(ro2::DrawingUnitWaterStreamBox(0, c.box, c.d, {0, 0, 1}, 0, nullptr).getFlowLength(), c.length)
            << c.d.x << "," << c.d.y << "," << c.d.z;
}

TEST(WaterStreamBox, FallingWaterTakesItsSidesFromTheLastHorizontalDirection)
{
    // x runs 2 to 2.75, y 0 to 3 and z 0 to 0.75.
    const lumo::Box tall(2, 0, 0, 2.75f, 3, 0.75f);
    // Flows down, with +x as the last horizontal direction.
    ro2::DrawingUnitWaterStreamBox unit(0, tall, {0, -1, 0}, {1, 0, 0}, 0, nullptr);
    // side (0, 0, 1), up (-1, 0, 0), the flow (0, -1, 0), each scaled by the box.
    const Matrix4 w = unit.makeWorldMatrix();
    const Vector3 o = transformPoint(w, {0, 0, 0});
    // The cube's centre maps to the box's centre.
    expectNear(o, {2.375f, 1.5f, 0.375f});
    // Each local half-unit maps to a half-extent of the box: x to +z 0.375, y to -x 0.375, z to -y
    // 1.5.
    expectNear(transformPoint(w, {0.5f, 0, 0}) - o, {0, 0, 0.375f});
    expectNear(transformPoint(w, {0, 0.5f, 0}) - o, {-0.375f, 0, 0});
    expectNear(transformPoint(w, {0, 0, 0.5f}) - o, {0, -1.5f, 0});
    // Along the flow the texture spans the height.
    EXPECT_EQ(unit.getFlowLength(), 3.0f);
}

TEST(WaterStreamBox, DrawsInOneCallWithItsStatesInOrder)
{
    // Records each device call as a string, together with world matrices, materials and draws.
    UnitDevice device;
    auto texture = std::make_shared<recording::FakeTexture>("water");
    ro2::DrawingUnitWaterStreamBox unit(0, lumo::Box(0, 0, 0, 4, 0.75f, 0.75f), {1, 0, 0}, {0, 0, 1}, 0.5f, texture);
    unit.draw(device);
    // The unit sets its world, address, stage, texture and blending, then draws 12 triangles (36
    // vertices / 3). Afterwards it restores the modulate stage and turns blending off again.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"world 0", "address 0 0 0", "stage TD TD", "texture 0 water",
                                                      "alphablend on", "factors 5 6", "material 1", "list 12",
                                                      "stage modulate", "alphablend off"}));
    expectNear(device.world[0], unit.makeWorldMatrix());
    ASSERT_EQ(device.materials.size(), 1u);
    // Every colour in the single material is white at half alpha.
    for (const Vector4& c : device.materials[0])
        expectNear(c, {1, 1, 1, 0.5f});
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].fvf, 0x112u);
    const auto drawn = device.draws[0].as<VertexPositionNormalTex>();
    const auto built = unit.buildVertices();
    ASSERT_EQ(drawn.size(), 36u);
    // The uploaded bytes equal buildVertices, so draw sends exactly the vertices that the other
    // tests check.
    EXPECT_EQ(std::memcmp(drawn.data(), built.data(), 36 * sizeof(VertexPositionNormalTex)), 0);

    // Without a texture the stage is cleared and the box still drawn.
    UnitDevice bare;
    ro2::DrawingUnitWaterStreamBox(0, lumo::Box(0, 0, 0, 1, 1, 1), {1, 0, 0}, {0, 0, 1}, 0, nullptr).draw(bare);
    // only keeps the log entries that begin with the given word.
    EXPECT_EQ(bare.only("texture"), std::vector<std::string>{"texture 0 none"});
    EXPECT_EQ(bare.draws.size(), 1u);
}

TEST(WaterView, TheStreamIsABoxPerSegmentWhileInUse)
{
    // Off a ledge: down, along +x, down, along +x.
    std::vector<std::string> rows(6, std::string(40, '.'));
    rows.push_back(std::string(12, '#') + std::string(28, '.'));
    rows.push_back(std::string(40, '#'));
    testsupport::GameRig game;
    game.addPlain(rows, Vector3(0, 0, 0));
    game.addEntrance(0, Vector3(2, 1, 0.5f), Vector3(1, 0, 0));
    auto item = boost::make_shared<ro2::ItemMagicWater>();
    item->setPosition(Vector3(2, 3, 0.5f));
    game.addObject(item);
    game.build();
    game.step();
    // After one step the item is placed at (5, 5) with no velocity and used by the player; 60
    // steps let the stream run.
    item->setPosition(Vector3(5, 5, 0.5f));
    item->setVelocity(Vector3());
    ASSERT_TRUE(item->use(&game.player()));
    game.steps(60);
    const auto& segments = item->getSegments();
    ASSERT_GE(segments.size(), 4u);

    ViewRig rig;
    // The water view loads mesh/exit_door; the test finds the single model unit it makes below.
    rig.writeModel("mesh/exit_door", quadModel({"Door"}, {"Wood"}, "DoorOpen"));
    auto view = rig.view.loadObjectView(rig.device, ro2::itemMagicWaterTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemMagicWaterView>(view));
    view->buildDrawingUnits(item, rig.device, rig.view);
    const auto boxes = rig.unitsOf<ro2::DrawingUnitWaterStreamBox>();
    size_t shown = 0;
    Vector3 previous{0, 0, 1};
    // Segments with empty boxes get no unit, so units pair with the non-empty segments in order.
    // previous starts at +z and changes only on horizontal segments, so falling pieces carry the
    // last horizontal direction.
    for (const auto& segment : segments) {
        if (segment.box.isEmpty())
            continue;
        ASSERT_LT(shown, boxes.size());
        const auto* b = boxes[shown++];
        expectNear(b->getBox().min, segment.box.min);
        expectNear(b->getBox().max, segment.box.max);
        expectNear(b->getDirection(), segment.direction);
        expectNear(b->getPreviousDirection(), previous);
        // The scroll is the item's time modulo 1.
        EXPECT_NEAR(b->getScroll(), std::fmod(item->getTime(), 1.0f), 1e-6f);
        // The sort key comes from the box itself, with a zero offset.
        EXPECT_EQ(b->getSortKey(), rig.view.getSortKeyForBox(true, segment.box, 0));
        if (segment.direction.x != 0 || segment.direction.z != 0)
            previous = segment.direction;
    }
    EXPECT_EQ(boxes.size(), shown);
    // The falling pieces after the first took the flow along +x as their side.
    EXPECT_EQ(boxes[2]->getDirection(), Vector3(0, -1, 0));
    EXPECT_EQ(boxes[2]->getPreviousDirection(), Vector3(1, 0, 0));
    // The door faces the use direction (+x): a quarter unit ahead of the item.
    const auto doors = rig.unitsOf<lumo::DrawingUnit3DModel>();
    ASSERT_EQ(doors.size(), 1u);
    // The door's world matrix comes from the shared helper, built from the item's position facing
    // +x.
    expectNear(doors[0]->getWorld(), ro2::MagicItemViewPart::makeDoorMatrixFacing(item->getPosition(), {1, 0, 0}));

    // Vanishing: the gem and door, no stream.
    item->endEffect(1.0f);
    rig.clear();
    view->buildDrawingUnits(item, rig.device, rig.view);
    EXPECT_TRUE(rig.unitsOf<ro2::DrawingUnitWaterStreamBox>().empty());
}

// ---- flower ----

struct FlowerCounts {
    int petals = 0;
    int blooms = 0;
};

// Classifies each rig image by frame: 26 counts as a petal, 700 as a bloom, and any other frame is
// ignored.
FlowerCounts countFlowerEffects(ViewRig& rig)
{
    FlowerCounts n;
    for (auto* image : rig.images()) {
        if (image->getFrame() == 26)
            ++n.petals;
        else if (image->getFrame() == 700)
            ++n.blooms;
    }
    return n;
}

TEST(FlowerView, PetalsFlyBetweenFifthAndFourFifthsOfASecondAndFlowersBloomDuringTheFirst)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::itemMagicFlowerTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemMagicFlowerView>(view));
    auto item = boost::make_shared<Clocked<ro2::ItemMagicFlower>>();
    const Vector3 at{3, 1, 6};
    item->setPosition(at);
    view->buildDrawingUnits(item, rig.device, rig.view);
    EXPECT_TRUE(rig.view.getEffects().empty()); // lying
    ASSERT_TRUE(item->use(nullptr));

    struct Case {
        float tu;
        int petals;
        int blooms;
    };
    // The cases show petals only for ages strictly between 0.2 and 0.8, and a bloom for every age
    // below 1.
    for (const Case c : {Case{0.0f, 0, 1}, Case{0.2f, 0, 1}, Case{0.21f, 1, 1}, Case{0.5f, 1, 1}, Case{0.79f, 1, 1},
                         Case{0.8f, 0, 1}, Case{0.99f, 0, 1}, Case{1.0f, 0, 0}, Case{5.0f, 0, 0}}) {
        // A long update ends every earlier effect, so each check counts only what this build
        // added.
        rig.view.updateEffects(1000.0f); // the earlier ones end
        ASSERT_TRUE(rig.view.getEffects().empty());
        item->setAge(c.tu);
        view->buildDrawingUnits(item, rig.device, rig.view);
        const FlowerCounts n = countFlowerEffects(rig);
        EXPECT_EQ(n.petals, c.petals) << c.tu;
        EXPECT_EQ(n.blooms, c.blooms) << c.tu;
        // No effects beyond the petals and blooms are added.
        EXPECT_EQ(static_cast<int>(rig.view.getEffects().size()), c.petals + c.blooms) << c.tu;
    }

    // At age 0.5 one build adds one petal and one bloom, in that order.
    rig.view.updateEffects(1000.0f);
    item->setAge(0.5f);
    view->buildDrawingUnits(item, rig.device, rig.view);
    ASSERT_EQ(rig.images().size(), 2u);
    auto* petal = rig.images()[0];
    EXPECT_EQ(petal->getDuration(), 0.6f);
    expectNear(petal->getPosition(), at + Vector3(0, 0.5f, 0));
    // The petal's launch speed lies in [5, 10).
    EXPECT_GE(length(petal->getVelocity()), 5.0f - 1e-4f);
    EXPECT_LT(length(petal->getVelocity()), 10.0f);
    EXPECT_EQ(petal->getAlpha(), 0.0f); // fading in over 0.01 s
    EXPECT_GE(petal->getSize(), 0.001953125f);
    EXPECT_LT(petal->getSize(), 0.00390625f);
    auto* bloom = rig.images()[1];
    // At age 0.5 the bloom is given 59.5 s.
    EXPECT_NEAR(bloom->getDuration(), 59.5f, 1e-5f);
    EXPECT_EQ(bloom->getAlpha(), 1.0f);
    EXPECT_EQ(bloom->getSize(), 0.0f); // grows over 0.5 s
    EXPECT_LT(length(bloom->getPosition() - at), 8.0f);
    const Vector3 petalStart = petal->getPosition();
    const float petalSize = petal->getSize();
    rig.view.updateEffects(0.25f);
    // A quarter second into the 0.5 s growth the size is 1/96, half of the 1/48 it reaches at the
    // end.
    EXPECT_NEAR(bloom->getSize(), 1.0f / 96.0f, 1e-6f);
    EXPECT_EQ(bloom->getFrame(), 700);
    // After 0.25 s the petal is 0.24 s into a fade-out that spans 0.59 s, the 0.6 s life less its
    // 0.01 s fade-in.
    EXPECT_NEAR(petal->getAlpha(), 1.0f - 0.24f / 0.59f, 1e-5f); // fading out from 0.01 s on
    EXPECT_EQ(petal->getSize(), petalSize);
    // Falling at 5 units per second per second.
    const Vector3 moved = petal->getPosition() - petalStart;
    // The bound is the launch y velocity × t plus 5t²/2, with a little slack.
    EXPECT_LT(moved.y, petal->getVelocity().y * 0.25f + 5.0f * 0.25f * 0.25f / 2.0f + 1e-3f);
    rig.view.updateEffects(58.5f);
    // 0.25 + 58.5 = 58.75 s have passed, leaving 0.75 s of the bloom's 59.5, so alpha is 0.75.
    EXPECT_NEAR(bloom->getAlpha(), 0.75f, 1e-3f); // the last second fades out
}

TEST(FlowerView, WithoutAFieldFlowersBloomStrictlyWithinTheRadius)
{
    ViewRig rig;
    const Vector3 c{1, 2, 3};
    // With no field model, 500 random draws all fall strictly inside the radius.
    for (int i = 0; i < 500; ++i)
        EXPECT_LT(length(ro2::ItemMagicFlowerView::findFlowerSpot(c, 8.0f, nullptr, rig.view) - c), 8.0f);
}

TEST(FlowerView, FlowersBloomOnBlockTopsStrictlyWithinTheRadius)
{
    // A floor whose top is y 1, a step up to y 2 from x 20; 40 cells wide.
    std::vector<std::string> rows(6, std::string(40, '.'));
    // The step row has empty cells for x below 20 and blocks from x 20 on.
    rows.push_back(std::string(20, '.') + std::string(20, '#'));
    rows.push_back(std::string(40, '#'));
    testsupport::GameRig game;
    game.addPlain(rows, Vector3(0, 0, 0));
    game.build();
    ViewRig rig;
    // Near x = 20 the item is within reach of both the floor and the step;
    // at y 1.5 the spots at 7.5 units away lie half a cell from the radius.
    const Vector3 c{20.0f, 1.5f, 0.5f};
    int onStep = 0;
    for (int i = 0; i < 400; ++i) {
        const Vector3 p = ro2::ItemMagicFlowerView::findFlowerSpot(c, 8.0f, &game.model(), rig.view);
        EXPECT_LT(length(p - c), 8.0f) << i;
        // On a block top: the floor at y 1 or the step at y 2, within a cell.
        EXPECT_TRUE(p.y == 1.0f || p.y == 2.0f) << p.y;
        const float cellX = std::floor(p.x);
        // A spot at y 1 must sit over a floor cell left of x 20; a spot at y 2 must sit on a step
        // cell.
        const bool top = p.y == 1.0f ? cellX < 20.0f : cellX >= 20.0f;
        EXPECT_TRUE(top) << p.x << "," << p.y;
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LT(p.z, 1.0f);
        onStep += p.y == 2.0f;
    }
    // Over 400 draws both surfaces turn up, so neither is ever the only choice.
    EXPECT_GT(onStep, 0);
    EXPECT_LT(onStep, 400);

    // No block top within reach: a point of the ball.
    const Vector3 far{20.0f, 30.0f, 0.5f};
    for (int i = 0; i < 50; ++i)
        EXPECT_LT(length(ro2::ItemMagicFlowerView::findFlowerSpot(far, 8.0f, &game.model(), rig.view) - far), 8.0f);
}

// ---- rainbow ----

TEST(RainbowView, TheArcGrowsFromHalfASecondAndIsErasedFromEightTenths)
{
    struct Case {
        float tv;
        int count;
        int first;
    };
    // The cases fit 180 segments per second, truncated: the count runs from 0.5 s and first from
    // 0.8 s. For 1.1025, 0.6025 × 180 gives 108 and 0.3025 × 180 gives 54; at 1.5 the count is
    // capped at 180.
    for (const Case c : {Case{0.4f, 0, 0}, Case{0.5f, 0, 0}, Case{1.1025f, 108, 54}, Case{1.5f, 180, 126},
                         Case{std::nextafter(1.8f, 2.0f), 180, 180}, Case{3.0f, 180, 180}}) {
        const auto [count, first] = ro2::ItemMagicRainbowView::getSegmentRange(c.tv);
        EXPECT_EQ(count, c.count) << c.tv;
        EXPECT_EQ(first, c.first) << c.tv;
    }
}

TEST(RainbowView, DrawsTheSegmentsOfAHalfCircleAboutTheOffsetPoint)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::itemMagicRainbowTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::ItemMagicRainbowView>(view));
    auto item = boost::make_shared<Clocked<ro2::ItemMagicRainbow>>();
    const Vector3 at{2, 1, 5};
    item->setPosition(at);
    view->buildDrawingUnits(item, rig.device, rig.view);
    // The lying item adds no rainbow unit.
    EXPECT_TRUE(rig.unitsOf<lumo::DrawingUnitRainbow>().empty()); // lying
    ASSERT_TRUE(item->use(nullptr));
    // Using the rainbow at once makes it vanish, over 2 s.
    ASSERT_TRUE(item->isVanishing());
    ASSERT_EQ(item->getVanishDuration(), 2.0f);

    item->setAge(1.1025f);
    rig.clear();
    view->buildDrawingUnits(item, rig.device, rig.view);
    auto rainbows = rig.unitsOf<lumo::DrawingUnitRainbow>();
    ASSERT_EQ(rainbows.size(), 1u);
    // The sort key is for the item's point, offset by -0.2.
    EXPECT_EQ(rainbows[0]->getSortKey(), rig.view.getSortKeyForPoint(true, at, -0.2f));
    const auto v = rainbows[0]->buildVertices();
    // 108 - 54 = 54 segments remain, each drawn with 6 vertices.
    ASSERT_EQ(v.size(), 54u * 6u);
    // The band's edge A (outer old and new vertices of a clockwise arc) runs on
    // the circle of radius 1 about (0, 0, -0.2): segment 54 + j spans 45 - 54
    // - j to 45 - 55 - j degrees. The other edge is half a unit further out.
    const float degree = 0.017453292f;
    for (int j = 0; j < 54; ++j) {
        // Vertex 0 and vertex 5 are the old and new ends of edge A; vertex 1 is the old end of
        // edge B.
        const auto& oldA = v[6 * j];
        const auto& newA = v[6 * j + 5];
        const auto& oldB = v[6 * j + 1];
        const float from = (45.0f - 54.0f - static_cast<float>(j)) * degree;
        const float to = from - degree;
        EXPECT_NEAR(oldA.x, std::cos(from), 1e-4f) << j;
        EXPECT_NEAR(oldA.y, std::sin(from), 1e-4f) << j;
        EXPECT_NEAR(newA.x, std::cos(to), 1e-4f) << j;
        EXPECT_NEAR(newA.y, std::sin(to), 1e-4f) << j;
        EXPECT_EQ(oldA.z, -0.2f);
        // Edge B lies at radius 1.5 in the xy plane.
        EXPECT_NEAR(std::hypot(oldB.x, oldB.y), 1.5f, 1e-3f) << j;
    }

    // (The float nearest 1.8 lies just below it.)
    for (const float tv : {0.4f, std::nextafter(1.8f, 2.0f), 1.95f}) {
        item->setAge(tv);
        rig.clear();
        view->buildDrawingUnits(item, rig.device, rig.view);
        rainbows = rig.unitsOf<lumo::DrawingUnitRainbow>();
        for (auto* r : rainbows)
            EXPECT_TRUE(r->buildVertices().empty()) << tv;
    }
}

// ---- thunder cloud ----

TEST(CloudView, GrowsWhileWaitingDarkensWhileChargingAndFadesWhileLeaving)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::cloudThunderTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::CloudThunderView>(view));
    const float full = 0.020833334f;
    // Wraps the stack cloud in a shared_ptr with a no-op deleter, so handing it to the view never
    // frees it.
    const auto draw = [&](ro2::CloudThunder& cloud) {
        rig.clear();
        view->buildDrawingUnits(boost::shared_ptr<lumo::FieldObject>(&cloud, [](auto*) {}), rig.device, rig.view);
        return rig.sprites();
    };

    struct Case {
        bool quick;
        float t;
        float scale;
    };
    // A quick start reaches full scale at 1 s; otherwise it takes 4 s, reaching a quarter at 1 s
    // and half at 2 s.
    for (const Case c : {Case{true, 0.5f, full / 2}, Case{true, 1.0f, full}, Case{false, 1.0f, full / 4},
                         Case{false, 2.0f, full / 2}, Case{false, 4.0f, full}}) {
        Clocked<ro2::CloudThunder> cloud;
        cloud.setPosition({1, 5, 4});
        cloud.setQuickStart(c.quick);
        cloud.setAge(c.t);
        const auto sprites = draw(cloud);
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_NEAR(sprites[0].scale, c.scale, 1e-7f) << c.quick << " " << c.t;
        // The sprite is pulled half a unit toward the camera.
        expectNear(sprites[0].position, Vector3(1, 5, 4) - rig.view.getCameraDirection() * 0.5f);
        // While waiting the sprite loops frames 704 to 707 with a 0.4 s period, in mode 0.
        EXPECT_EQ(sprites[0].id, lumo::getLoopFrame(c.t, 0.4f, 704, 707));
        EXPECT_EQ(sprites[0].mode, 0);
    }

    Clocked<ro2::CloudThunder> cloud;
    cloud.setAge(10.0f);
    cloud.setState(ro2::CloudThunder::kCharging);
    // Charging switches the loop to frames 708 to 711, at full scale.
    for (const float t : {10.0f, 10.1f, 10.25f, 10.35f}) {
        cloud.setAge(t);
        const auto sprites = draw(cloud);
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0].id, lumo::getLoopFrame(t, 0.4f, 708, 711)) << t;
        EXPECT_NEAR(sprites[0].scale, full, 1e-9f);
    }
    // At age 10.35 the charging loop is on its last frame, 711.
    EXPECT_EQ(draw(cloud)[0].id, 711);

    cloud.setState(ro2::CloudThunder::kLeaving);
    cloud.setAge(11.35f);
    ASSERT_EQ(draw(cloud).size(), 1u);
    // With leaving set at age 10.35, one second later the colour's alpha is 0.5.
    EXPECT_NEAR(draw(cloud)[0].color.w, 0.5f, 1e-5f);
    cloud.setAge(12.35f);
    EXPECT_TRUE(draw(cloud).empty()); // transparent after 2 s
}

TEST(CloudView, EachStrikeIsDressedOnceWithABoltFortySparksAndAFlash)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::cloudThunderTypeId());
    auto cloud = boost::make_shared<Clocked<ro2::CloudThunder>>();
    cloud->setPosition({1, 6, 4});
    const float dt = 1.0f / 60.0f;

    // Sets the age first, so updateEffects sees the new time.
    const auto step = [&](float age) {
        cloud->setAge(age);
        view->updateEffects(dt, cloud, rig.view);
    };
    // Waiting and charging bring nothing.
    step(1.0f);
    cloud->setState(ro2::CloudThunder::kCharging);
    step(2.0f);
    EXPECT_TRUE(rig.view.getEffects().empty());

    // The strike: state 4 entered at 3.0, the first update one step later.
    cloud->setAge(3.0f);
    cloud->setState(ro2::CloudThunder::kStruck);
    step(3.0f + dt);
    const auto& effects = rig.view.getEffects();
    // One bolt, 40 sparks and one flash, in that order.
    ASSERT_EQ(effects.size(), 42u);
    auto* bolt = dynamic_cast<lumo::EffectLightning*>(effects[0].get());
    ASSERT_TRUE(bolt);
    EXPECT_EQ(bolt->getBolts().size(), 3u);
    EXPECT_EQ(bolt->getDuration(), 0.5f);
    int fast = 0, slow = 0;
    for (size_t i = 1; i <= 40; ++i) {
        auto* spark = dynamic_cast<lumo::EffectAnimationImage*>(effects[i].get());
        ASSERT_TRUE(spark);
        const float speed = length(spark->getVelocity());
        EXPECT_EQ(spark->getFrame(), 26);
        EXPECT_GE(spark->getSize(), 0.00390625f);
        EXPECT_LT(spark->getSize(), 0.0078125f);
        // Sparks 1 to 20 are fast and short-lived; sparks 21 to 40 are slow and last a second.
        if (i <= 20) {
            ++fast;
            EXPECT_EQ(spark->getDuration(), 0.2f);
            EXPECT_GE(speed, 7.0f - 1e-4f);
            EXPECT_LT(speed, 10.0f + 1e-4f);
        } else {
            ++slow;
            EXPECT_EQ(spark->getDuration(), 1.0f);
            EXPECT_GE(speed, 3.0f - 1e-4f);
            EXPECT_LT(speed, 5.0f + 1e-4f);
        }
        // Every spark starts at the cloud's last strike point.
        expectNear(spark->getPosition(), cloud->getLastStrikePoint());
    }
    EXPECT_EQ(fast, 20);
    EXPECT_EQ(slow, 20);
    auto* flash = dynamic_cast<lumo::EffectAnimationImage*>(effects[41].get());
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->getFrame(), 712);
    EXPECT_EQ(flash->getDuration(), 0.5f);
    EXPECT_EQ(flash->getSize(), 0.03125f);
    EXPECT_EQ(flash->getAlpha(), 1.0f);
    EXPECT_EQ(length(flash->getVelocity()), 0.0f);

    // Later updates in the same state add nothing.
    for (int i = 2; i < 10; ++i)
        step(3.0f + static_cast<float>(i) * dt);
    // Eight more updates in the struck state leave the count at 42, so each strike is dressed only
    // once.
    EXPECT_EQ(rig.view.getEffects().size(), 42u);
}

TEST(CloudView, AStrikeInAFieldIsDressedOnceThroughTheFieldView)
{
    // The cloud goes through its states in a real field, whose field view
    // calls the view after every step.
    testsupport::GameRig game;
    game.addPlain(enemytest::openRows(40, 8), Vector3(0, 0, 0));
    game.addEntrance(0, Vector3(5, 1, 0.5f), Vector3(1, 0, 0));
    auto cloud = boost::make_shared<ro2::CloudThunder>();
    cloud->setPosition({5, 6, 0.5f});
    // A quick start with a single strike lets the strike fall within the loop.
    cloud->setQuickStart(1);
    cloud->setStrikeCount(1);
    game.addObject(cloud);
    game.build();
    ViewRig rig;
    rig.view.setModel(game.modelPtr());
    rig.view.loadObjectView(rig.device, ro2::cloudThunderTypeId());
    int strikes = 0;
    size_t dressed = 0;
    // 360 steps, six seconds at 60 steps a second.
    for (int i = 0; i < 60 * 6; ++i) {
        const int32_t before = cloud->getState();
        game.step(); // the field view hears of it and calls the view
        // Counts only transitions into the struck state, not the steps spent in it.
        strikes += before != ro2::CloudThunder::kStruck && cloud->getState() == ro2::CloudThunder::kStruck;
        for (const auto& e : rig.view.getEffects())
            dressed += dynamic_cast<lumo::EffectLightning*>(e.get()) != nullptr;
        // Clearing after each step makes dressed count new bolts only.
        rig.view.updateEffects(1000.0f); // clear
    }
    EXPECT_EQ(strikes, 1);
    EXPECT_EQ(dressed, 1u);
}

// ---- tornado ----

TEST(TornadoView, FourRibbonsGrowForTwoSecondsAndFadeInTheLast)
{
    ViewRig rig;
    auto view = rig.view.loadObjectView(rig.device, ro2::tornadoTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::TornadoView>(view));
    auto tornado = boost::make_shared<Clocked<ro2::Tornado>>();
    const Vector3 at{4, 1, 6};
    tornado->setPosition(at);
    struct Case {
        float age;
        float height;
        float alpha;
    };
    // The height grows 5 per second up to 10 at 2 s; alpha stays 1 until the last second, reaching
    // 0.5 at 19.5 and 0 at 20.
    for (const Case c : {Case{0.0f, 0.0f, 1.0f}, Case{1.0f, 5.0f, 1.0f}, Case{2.0f, 10.0f, 1.0f},
                         Case{10.0f, 10.0f, 1.0f}, Case{19.5f, 10.0f, 0.5f}, Case{20.0f, 10.0f, 0.0f}}) {
        tornado->setAge(c.age);
        rig.clear();
        view->buildDrawingUnits(tornado, rig.device, rig.view);
        const auto units = rig.unitsOf<ro2::DrawingUnitTornado>();
        ASSERT_EQ(units.size(), 4u);
        // The four ribbons differ in phase offset (first column) and base height (second column).
        const float offsets[4][2] = {{0, 0}, {0.5f, 0}, {0.25f, 1}, {0.75f, 1}};
        for (int i = 0; i < 4; ++i) {
            const Vector3 base = at + Vector3(0, offsets[i][1], 0);
            EXPECT_NEAR(units[i]->getHeight(), c.height, 1e-6f) << c.age;
            EXPECT_NEAR(units[i]->getAlpha(), c.alpha, 1e-6f) << c.age;
            EXPECT_NEAR(units[i]->getPhase(), c.age + offsets[i][0], 1e-6f);
            EXPECT_EQ(units[i]->getBaseRadius(), 1.0f);
            EXPECT_EQ(units[i]->getRadiusGrowth(), 0.25f);
            expectNear(units[i]->getBase(), base);
            // The sort key is for the ribbon's base, offset by -3.
            EXPECT_EQ(units[i]->getSortKey(), rig.view.getSortKeyForPoint(true, base, -3.0f));
        }
    }
}

TEST(TornadoRibbon, WindsTenTurnsIn283SegmentsAtFullHeight)
{
    ro2::DrawingUnitTornado unit(0, nullptr, {1, 2, 3});
    // The arguments match the getters tested above: height 10, base radius 1 and radius growth
    // 0.25.
    unit.setShape(10, 1, 0.25f);
    unit.setPhase(0.25f);
    const auto v = unit.buildVertices();
    // 283 segments × 12 vertices: two front and two back triangles each.
    ASSERT_EQ(v.size(), 283u * 12u);
    // The first corner stands at the phase's angle on the base circle, half
    // the ribbon below the base.
    expectNear(positionOf(v[0]), {1, 1.875f, 4});
    expectNear(normalOf(v[0]), {0, 0, 1});
    expectNear(normalOf(v[6]), {0, 0, -1});
    // Each segment: front A B C, A C D; back A C B, A D C, with u stepping by
    // an eighth and the last one stretched to 1.
    for (size_t k = 0; k < 283; ++k) {
        const auto* s = &v[12 * k];
        const float u = static_cast<float>(k % 8) / 8.0f;
        EXPECT_EQ(s[0].u, u) << k;
        // The upper edge of the ribbon uses v 0.0625.
        EXPECT_EQ(s[1].v, 0.0625f);
        EXPECT_EQ(s[5].u, k == 282 ? 1.0f : u + 0.125f) << k;
        // A is repeated as the first corner of the second front triangle.
        EXPECT_EQ(std::memcmp(&s[0], &s[3], sizeof *s), 0);
        // The back triangles reuse the front positions in reversed order.
        EXPECT_EQ(positionOf(s[7]), positionOf(s[2]));
        EXPECT_EQ(positionOf(s[8]), positionOf(s[1]));
        EXPECT_EQ(positionOf(s[10]), positionOf(s[5]));
        EXPECT_NEAR(s[1].y - s[0].y, 0.25f, 1e-5f);
        // Consecutive segments chain: each A equals the previous segment's D.
        if (k > 0)
            expectNear(positionOf(s[0]), positionOf(v[12 * (k - 1) + 5]));
    }
    // The top: about ten units up at a radius of about 3.5.
    const Vector3 top = positionOf(v.back()) - Vector3(1, 2, 3);
    // The last vertex sits on the upper edge, so it is 0.125 above the centre line. Its radius 1 +
    // 0.25 × 10 gives about 3.5.
    EXPECT_NEAR(top.y - 0.125f, 10.0f, 0.03f);
    EXPECT_NEAR(std::hypot(top.x, top.z), 3.5f, 0.01f);

    unit.setShape(5, 1, 0.25f);
    // Half the height gives under half the segments, plus one.
    EXPECT_LT(unit.buildVertices().size(), v.size() / 2 + 12);
    unit.setShape(0, 1, 0.25f);
    EXPECT_TRUE(unit.buildVertices().empty());
    // A shape that would not climb ends at once.
    unit.setShape(10, -1, 0.25f);
    EXPECT_TRUE(unit.buildVertices().empty());
}

TEST(TornadoRibbon, DrawsInOneCallWithItsStatesInOrderAndNothingWhenFlat)
{
    UnitDevice device;
    auto texture = std::make_shared<recording::FakeTexture>("tornado");
    ro2::DrawingUnitTornado unit(0, texture, {0, 0, 0});
    unit.setShape(10, 1, 0.25f);
    unit.setAlpha(0.5f);
    unit.draw(device);
    // Blending runs with z writes off, over 1132 triangles (283 × 12 / 3). The states are then
    // restored in reverse, ending with lighting on.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"world 0", "lighting on", "material 0", "texture 0 tornado",
                                                      "stage TD TD", "zwrite off", "alphablend on", "factors 5 6",
                                                      "list 1132", "alphablend off", "zwrite on", "stage modulate",
                                                      "lighting on"}));
    expectNear(device.world[0], Matrix4::identity());
    ASSERT_EQ(device.materials.size(), 1u);
    // The first two material colours are white at the 0.5 alpha that was set; the other two are
    // opaque black.
    expectNear(device.materials[0][0], {1, 1, 1, 0.5f});
    expectNear(device.materials[0][1], {1, 1, 1, 0.5f});
    expectNear(device.materials[0][2], {0, 0, 0, 1});
    expectNear(device.materials[0][3], {0, 0, 0, 1});
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].fvf, 0x112u);
    EXPECT_EQ(device.draws[0].as<VertexPositionNormalTex>().size(), 283u * 12u);

    UnitDevice flat;
    unit.setShape(0, 1, 0.25f);
    unit.draw(flat);
    // A flat ribbon makes no device call at all, not even a state change.
    EXPECT_TRUE(flat.calls.empty());
}

// ---- magic block ----

TEST(MagicBlockView, ATexturedBoxFadingInOverAFifthOfASecond)
{
    ViewRig rig;
    // The cube model is a quad with only the "Cube" material.
    rig.writeModel("mesh/cube", quadModel({}, {"Cube"}, ""));
    rig.view.setCubeModel(ro2::loadViewModel(rig.view, "mesh/cube"));
    auto view = rig.view.loadObjectView(rig.device, ro2::magicBlockTypeId());
    ASSERT_TRUE(std::dynamic_pointer_cast<ro2::MagicBlockView>(view));
    auto block = boost::make_shared<Clocked<ro2::MagicBlock>>();
    block->setPosition({2, 1, 5});
    // Alpha rises linearly over 0.2 s, so 0.1 s gives 0.5, and it stays at 1 afterwards.
    for (const auto& [age, alpha] : {std::pair{0.0f, 0.0f}, std::pair{0.1f, 0.5f}, std::pair{0.2f, 1.0f},
                                     std::pair{5.0f, 1.0f}}) {
        block->setAge(age);
        rig.clear();
        view->buildDrawingUnits(block, rig.device, rig.view);
        const auto units = rig.unitsOf<lumo::DrawingUnit3DModelWithMaterial>();
        ASSERT_EQ(units.size(), 1u);
        EXPECT_NEAR(units[0]->getDiffuse().w, alpha, 1e-6f) << age;
        EXPECT_TRUE(units[0]->isTranslucent());
        EXPECT_EQ(units[0]->getBlendMode(), 0);
        // The world matrix spans the block's world bounds.
        expectNear(units[0]->getWorld(), lumo::makeBoxMatrix(block->getWorldBounds()));
    }
}

} // namespace

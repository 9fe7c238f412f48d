/*
 * Tests the draw-ordering helpers and the drawing units. They cover the depth-to-key mapping, the
 * stable unsigned sort of DrawingUnitList, and the frame-timing helpers for animated sprites. They
 * also check the geometry and render state each unit produces. Units draw into StateDevice, which
 * records state calls, materials, world matrices and vertex buffers; the tests read these back
 * through only(prefix), draws and materials. makeModel builds the smallest mesh-bearing model, so
 * the model units and drawBox have something to draw.
 */
#include "field/DrawingUnit.h"

#include "render3d/model/Bone.h"
#include "render3d/model/Model.h"
#include "tests/field/state_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace lumo;
using fieldtest::StateDevice;
using recording::FakeTexture;

// One mesh with three zero-filled 32-byte vertices, three 2-byte indices and one subset using the
// given material, which may be null. Only the calls made matter, not the pixels.
std::shared_ptr<nuvo::d3d::Model> makeModel(std::shared_ptr<nuvo::d3d::MeshMaterial> material = nullptr)
{
    auto model = std::make_shared<nuvo::d3d::Model>();
    auto mesh = std::make_shared<nuvo::d3d::Mesh>("m");
    auto vertices = std::make_shared<nuvo::d3d::VertexContainerFreeFormat>();
    vertices->fvf = 0x112;
    vertices->stride = 32;
    vertices->bytes.assign(32 * 3, 0);
    auto indices = std::make_shared<nuvo::d3d::IndexContainerFreeFormat>();
    indices->indexSize = 2;
    indices->bytes.assign(6, 0);
    mesh->setVertexContainer(vertices);
    mesh->setIndexContainer(indices);
    mesh->addSubset({4, 0, 3, 0, 3, material});
    model->addMesh(mesh);
    return model;
}

// Opaque keys run linearly from 0 at depth 1 or less up to 2147483648 at depth 200 or more; NaN
// counts as the far end. So 100.5, halfway between 1 and 200, gives half of that: 1073741824. A
// translucent key is the bitwise complement of the opaque key, so ascending order puts translucent
// units far to near.
TEST(SortKey, DepthTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool translucent;
        float depth;
        uint32_t key;
    } cases[] = {
        {true, 0.0f, 4294967295u},  {false, 0.0f, 0u},          {false, 1.0f, 0u},
        {false, 500.0f, 2147483648u}, {true, 500.0f, 2147483647u}, {false, 200.0f, 2147483648u},
        {false, nan, 2147483648u},  {true, nan, 2147483647u},     {false, 100.5f, 1073741824u},
        {true, 100.5f, 3221225471u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getSortKeyForDepth(c.translucent, c.depth), c.key) << c.translucent << " " << c.depth;
}

TEST(SortKey, PointAndBoxMeasureAlongTheViewDirection)
{
    const Vector3 eye{0, 0, -10};
    const Vector3 dir{0, 0, 1};
    // Depth is measured along the view direction from the eye plus the offset: 90.5 - (-10) + 0 =
    // 100.5.
    EXPECT_EQ(getSortKeyForPoint(false, {5, 5, 90.5f}, 0.0f, eye, dir), getSortKeyForDepth(false, 100.5f));
    // A depth of 10 plus an offset of -9 is 1, which is still in the zero band.
    EXPECT_EQ(getSortKeyForPoint(false, {0, 0, 0}, -9.0f, eye, dir), 0u);
    // The nearest corner counts.
    const Box box{-1, -1, 2, 1, 1, 40};
    // The box's nearest z is 2, giving a depth of 2 - (-10) = 12. The offset of 1.5 then adds
    // straight on, giving 13.5.
    EXPECT_EQ(getSortKeyForBox(true, box, 0.0f, eye, dir), getSortKeyForDepth(true, 12.0f));
    EXPECT_EQ(getSortKeyForBox(true, box, 1.5f, eye, dir), getSortKeyForDepth(true, 13.5f));
}

// Records its id when drawn, so the test can read the draw order.
struct Marker : DrawingUnit {
    Marker(uint32_t key, int id, std::vector<int>* out) : DrawingUnit(key), id(id), out(out) {}
    void draw(nuvo::d3d::RenderDevice&) override { out->push_back(id); }
    int id;
    std::vector<int>* out;
};

// The null unit is dropped, leaving six. Sorting is ascending and unsigned, so 4294967295 comes
// last rather than first. The three key-7 units keep their insertion order 2, 4, 6.
TEST(DrawingUnitList, SortsStablyByUnsignedKeyAndIgnoresEmptyUnits)
{
    std::vector<int> order;
    DrawingUnitList list;
    list.add(std::make_shared<Marker>(4294967295u, 1, &order));
    list.add(nullptr);
    list.add(std::make_shared<Marker>(7u, 2, &order));
    list.add(std::make_shared<Marker>(2147483648u, 3, &order));
    list.add(std::make_shared<Marker>(7u, 4, &order));
    list.add(std::make_shared<Marker>(2147483647u, 5, &order));
    list.add(std::make_shared<Marker>(7u, 6, &order));
    EXPECT_EQ(list.size(), 6u);
    list.sort();
    StateDevice device;
    list.drawAll(device);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 6, 5, 3, 1}));
    list.clear();
    EXPECT_EQ(list.size(), 0u);
}

TEST(FrameHelpers, InterpolateAndLoop)
{
    // Times are clamped to the range, and in-between frames round to nearest: 10 + 0.5 × 3 = 11.5
    // becomes 12.
    EXPECT_EQ(interpolateFrameIndex(0.0f, 0, 1, 10, 13), 10);
    EXPECT_EQ(interpolateFrameIndex(0.5f, 0, 1, 10, 13), 12);
    EXPECT_EQ(interpolateFrameIndex(1.0f, 0, 1, 10, 13), 13);
    EXPECT_EQ(interpolateFrameIndex(-3.0f, 0, 1, 10, 13), 10);
    EXPECT_EQ(interpolateFrameIndex(9.0f, 0, 1, 10, 13), 13);
    // Period 0.2 over frames 0..3: each frame lasts 0.05 s.
    const float times[] = {0.0f, 0.049f, 0.051f, 0.099f, 0.101f, 0.151f, 0.199f, 0.201f, 1.026f};
    // 0.151 / 0.05 is just over 3, so it gives frame 3. Beyond one period the time wraps: 0.201
    // and 1.026 both fall back into frame 0.
    const int frames[] = {0, 0, 1, 1, 2, 3, 3, 0, 0};
    for (size_t i = 0; i < std::size(times); ++i)
        EXPECT_EQ(getLoopFrame(times[i], 0.2f, 0, 3), frames[i]) << times[i];
}

TEST(FrameHelpers, PulseAndFadingSprite)
{
    EXPECT_FLOAT_EQ(getPulseSize(0.0f), 0.003125f);
    EXPECT_FLOAT_EQ(getPulseSize(1.6875f), 0.0078125f);
    EXPECT_FLOAT_EQ(getPulseSize(3.375f), 0.00625f);
    // Duration 0.4: frames 33..36 over 0.2 s, fading over the last 0.2 s.
    EXPECT_EQ(getFadingSpriteFrame(0.0f, 0.4f), 33);
    // Halfway through the 0.2 s frame run, 33 + 0.5 × 3 = 34.5 rounds to 35. After the run the
    // frame holds at 36.
    EXPECT_EQ(getFadingSpriteFrame(0.1f, 0.4f), 35);
    EXPECT_EQ(getFadingSpriteFrame(0.2f, 0.4f), 36);
    EXPECT_EQ(getFadingSpriteFrame(0.35f, 0.4f), 36);
    // Alpha stays 1 until the fade starts, then falls linearly to 0 at the end: 0.3 is halfway
    // through the 0.2 s fade.
    EXPECT_FLOAT_EQ(getFadingSpriteAlpha(0.1f, 0.4f), 1.0f);
    EXPECT_FLOAT_EQ(getFadingSpriteAlpha(0.2f, 0.4f), 1.0f);
    EXPECT_NEAR(getFadingSpriteAlpha(0.3f, 0.4f), 0.5f, 1e-5f);
    EXPECT_NEAR(getFadingSpriteAlpha(0.4f, 0.4f), 0.0f, 1e-6f);
    // Long animations fade over half a second.
    EXPECT_FLOAT_EQ(getFadingSpriteAlpha(1.5f, 2.0f), 1.0f);
    EXPECT_NEAR(getFadingSpriteAlpha(1.75f, 2.0f), 0.5f, 1e-5f);
}

TEST(DrawingUnit3DModel, AlphaZeroIsSkippedAndColourTintsTheMaterials)
{
    auto material = std::make_shared<nuvo::d3d::MeshMaterial>();
    material->diffuse = {0.5f, 1.0f, 1.0f, 1.0f};
    material->ambient = {1.0f, 1.0f, 1.0f, 0.5f};
    auto model = makeModel(material);
    {
        StateDevice device;
        // With zero alpha the unit returns before touching the device.
        DrawingUnit3DModel unit(0, model, Matrix4::identity(), {1, 1, 1, 0}, false, false);
        unit.draw(device);
        EXPECT_TRUE(device.calls.empty());
    }
    StateDevice device;
    // The colour multiplies each material component. Diffuse (0.5, 1, 1, 1) becomes (0.25, 1, 1,
    // 0.5), and ambient (1, 1, 1, 0.5) becomes (0.5, 1, 1, 0.25). The unit's matrix becomes the
    // world matrix.
    DrawingUnit3DModel unit(0, model, Matrix4::makeTranslation(1, 2, 3), {0.5f, 1, 1, 0.5f}, false, true);
    unit.draw(device);
    ASSERT_EQ(device.materials.size(), 1u);
    EXPECT_EQ(device.materials[0][0], (Vector4{0.25f, 1, 1, 0.5f}));
    EXPECT_EQ(device.materials[0][1], (Vector4{0.5f, 1, 1, 0.25f}));
    EXPECT_EQ(device.world.at(0), Matrix4::makeTranslation(1, 2, 3));
    EXPECT_EQ(device.only("draw").size(), 1u);
    // Translucent through alpha: normal blending, specular around the draw.
    EXPECT_EQ(device.only("factors"), (std::vector<std::string>{"factors 5 6"}));
    EXPECT_EQ(device.only("specular"), (std::vector<std::string>{"specular on", "specular off"}));
    // Blending is left off after the draw, so later units start from that state.
    EXPECT_EQ(device.only("alphablend").back(), "alphablend off");
}

TEST(DrawingUnit3DModelWithBoneMatrix, AlphaZeroIsDrawnAndBonesArePosed)
{
    auto model = makeModel(std::make_shared<nuvo::d3d::MeshMaterial>());
    auto bone = std::make_shared<nuvo::d3d::Bone>("arm", Matrix4::makeTranslation(0, 1, 0));
    model->addBone(bone);
    // Unlike the plain model unit, alpha exactly 0 is still drawn here; only a negative alpha
    // skips the draw.
    DrawingUnit3DModelWithBoneMatrix unit(0, model, Matrix4::identity(), 0.0f, false);
    unit.addBoneMatrix("arm", Matrix4::makeScale(2, 2, 2));
    unit.addBoneMatrix("missing", Matrix4::makeScale(3, 3, 3));
    StateDevice device;
    unit.draw(device);
    EXPECT_EQ(device.only("draw").size(), 1u);
    // A bone's current matrix is the supplied matrix times the bone's own matrix. A name with no
    // bone is ignored without failing.
    EXPECT_EQ(bone->getCurrentMatrix(),
              nuvo::math::vecmath::mul(Matrix4::makeScale(2, 2, 2), Matrix4::makeTranslation(0, 1, 0)));

    DrawingUnit3DModelWithBoneMatrix negative(0, model, Matrix4::identity(), -0.1f, false);
    StateDevice other;
    negative.draw(other);
    EXPECT_TRUE(other.calls.empty());
}

TEST(DrawingUnitLineStrip, RibbonGeometry)
{
    const Vector3 eye{0, 0, -10};
    {
        DrawingUnitLineStrip one(0, Matrix4::identity(), eye, 0.5f, nullptr);
        one.addPoint({0, 0, 0}, 1);
        // A single point makes no segment, so there are no vertices and no device calls.
        EXPECT_TRUE(one.buildVertices().empty());
        StateDevice device;
        one.draw(device);
        EXPECT_TRUE(device.calls.empty());
    }
    DrawingUnitLineStrip strip(0, Matrix4::identity(), eye, 0.5f, nullptr);
    strip.addPoint({0, 0, 0}, 0.0f);
    strip.addPoint({1, 0, 0}, 1.0f);
    strip.addPoint({2, 0, 0}, 0.5f);
    strip.setAlpha(0.5f);
    auto v = strip.buildVertices();
    // Three points make two segments, each two triangles of six vertices, giving 12 vertices and
    // the 4 primitives drawn below.
    ASSERT_EQ(v.size(), 12u);
    // Side = x cross (0, 0, -1) * 0.5 = (0, 0.5, 0): left below, right above.
    EXPECT_FLOAT_EQ(v[0].y, -0.5f);
    EXPECT_FLOAT_EQ(v[1].y, 0.5f);
    // Point alphas 0, 1 and 0.5 are scaled by setAlpha 0.5 and truncated to a byte: 0, 127 (from
    // 127.5) and 63 (from 63.75). The RGB stays white.
    EXPECT_EQ(v[0].color >> 24, 0u);
    EXPECT_EQ(v[2].color >> 24, 127u);
    EXPECT_EQ(v[10].color >> 24, 63u);
    EXPECT_EQ(v[0].color & 0xffffff, 0xffffffu);
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(v[4].v, 1.0f);

    // A point at the eye is left out: the ribbon joins its neighbours.
    DrawingUnitLineStrip through(0, Matrix4::identity(), eye, 0.5f, nullptr);
    through.addPoint({0, 0, -11}, 1);
    through.addPoint(eye, 1);
    through.addPoint({0, 0, -9}, 1);
    through.setEye({1, 0, -10});
    // Seen from (1, 0, -10), all three points are kept. Placing the eye on the middle point drops
    // it, leaving one segment of six vertices.
    EXPECT_EQ(through.buildVertices().size(), 12u);
    through.setEye(eye);
    EXPECT_EQ(through.buildVertices().size(), 6u);

    StateDevice device;
    strip.draw(device);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].kind, "list");
    EXPECT_EQ(device.draws[0].primitives, 4u);
    EXPECT_EQ(device.only("factors"), (std::vector<std::string>{"factors 5 2"}));
    // Depth writes go off for the ribbon and back on afterwards.
    EXPECT_EQ(device.only("zwrite"), (std::vector<std::string>{"zwrite off", "zwrite on"}));
}

TEST(DrawingUnitRainbow, SegmentsAndBrightness)
{
    DrawingUnitRainbow none(0, Matrix4::identity(), {0, 0, 0}, nullptr);
    // A rainbow with no segments set builds nothing and draws nothing.
    EXPECT_TRUE(none.buildVertices().empty());
    StateDevice empty;
    none.draw(empty);
    EXPECT_TRUE(empty.calls.empty());

    DrawingUnitRainbow last(0, Matrix4::identity(), {0, 0, 2}, nullptr);
    // Only the last of five segments is built: one quad of six vertices at the centre's z. Its
    // ends get the default brightness, which the test sees as black.
    last.setSegments(5, 4);
    auto v = last.buildVertices();
    ASSERT_EQ(v.size(), 6u);
    for (const auto& p : v) {
        EXPECT_EQ(p.color, 0xff000000u);
        EXPECT_EQ(p.z, 2.0f);
    }

    DrawingUnitRainbow band(0, Matrix4::identity(), {0, 0, 0}, nullptr);
    band.setSegments(3, 0);
    band.setBrightness(200);
    v = band.buildVertices();
    // Three segments give 18 vertices. The colour rises from black at the band's ends to the
    // brightness, 200 = 0xc8, on the inner joins.
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[0].color, 0xff000000u);          // first quad's old end
    EXPECT_EQ(v[2].color, 0xffc8c8c8u);          // its new end
    EXPECT_EQ(v[6].color, 0xffc8c8c8u);          // middle quad
    EXPECT_EQ(v[17].color, 0xff000000u);         // last quad's new end
    // The band keeps its width: the inner and outer edges stay a band width apart.
    for (size_t i = 0; i < v.size(); i += 6) {
        const float dx = v[i].x - v[i + 1].x, dy = v[i].y - v[i + 1].y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.0f, 0.01f);
    }
    // Both ways round, the edges stay concentric: a half circle of one degree
    // steps keeps the band's width all along, B outside the arc.
    for (const float step : {0.017453292f, -0.017453292f}) {
        // Chord of a one-degree arc on the unit circle, 2 sin(θ/2).
        const float chord = 2.0f * std::sin(0.017453292f / 2.0f);
        DrawingUnitRainbow arc(0, Matrix4::identity(), {1, 0, 0}, nullptr);
        arc.setArc(step > 0 ? 1.5707964f + step / 2 : -1.5707964f + step / 2, 0.5f, chord, step);
        arc.setSegments(180, 0);
        const auto w = arc.buildVertices();
        ASSERT_EQ(w.size(), 180u * 6u);
        for (size_t i = 0; i < w.size(); i += 6) {
            const auto& a = step > 0 ? w[i + 1] : w[i];     // edge A, on the unit circle
            const auto& b = step > 0 ? w[i] : w[i + 1];     // edge B
            EXPECT_NEAR(std::hypot(a.x, a.y), 1.0f, 1e-3f) << step << " " << i;
            EXPECT_NEAR(std::hypot(b.x, b.y), 1.5f, 1e-3f) << step << " " << i;
            // The triangles turn clockwise either way round, as culling needs.
            const float turn = (w[i + 1].x - w[i].x) * (w[i + 2].y - w[i].y) -
                               (w[i + 1].y - w[i].y) * (w[i + 2].x - w[i].x);
            EXPECT_LT(turn, 0.0f) << step << " " << i;
        }
    }
    // Steps are held within a quarter turn.
    DrawingUnitRainbow steep(0, Matrix4::identity(), {0, 0, 0}, nullptr);
    // A 10-radian step is held to a quarter turn, so the vertices stay finite.
    steep.setArc(0, 1, 0.5f, 10.0f);
    steep.setSegments(2, 0);
    for (const auto& p : steep.buildVertices())
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    StateDevice device;
    device.fog = true;
    band.draw(device);
    EXPECT_EQ(device.only("factors"), (std::vector<std::string>{"factors 10 2"}));
    // With fog on, the band turns it off for the draw and restores it afterwards.
    EXPECT_EQ(device.only("fog"), (std::vector<std::string>{"fog off", "fog on"}));
}

TEST(DrawingUnitQuadrilateralColored, ColourAndBlending)
{
    // Zero alpha means nothing is drawn and no state is touched.
    DrawingUnitQuadrilateralColored hidden(0, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1, 0});
    StateDevice none;
    hidden.draw(none);
    EXPECT_TRUE(none.calls.empty());

    DrawingUnitQuadrilateralColored quad(0, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2.0f, 0.5f, -1.0f, 0.5f});
    StateDevice device;
    quad.draw(device);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].kind, "fan");
    EXPECT_EQ(device.draws[0].fvf, 0x42u);
    // Layout matching the position-plus-packed-colour vertices the quad writes.
    struct V {
        float x, y, z;
        uint32_t c;
    };
    const auto v = device.draws[0].as<V>();
    ASSERT_EQ(v.size(), 4u);
    // Each channel is clamped to [0, 1] and packed as ARGB. Alpha 0.5 and green 0.5 become 0x7f,
    // red 2 becomes 0xff and blue -1 becomes 0.
    EXPECT_EQ(v[0].c, 0x7fff7f00u);
    EXPECT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(device.only("factors"), (std::vector<std::string>{"factors 5 2"}));
}

TEST(DrawingUnitBillboard, AdditiveQuadTurnsFogAndDepthWritesOffAroundTheDraw)
{
    SpriteEntry sprite;
    sprite.width = 10;
    sprite.height = 20;
    sprite.originX = 4;
    sprite.originY = 15;
    sprite.texture = std::make_shared<FakeTexture>("sprites");
    sprite.u = 0.25f;
    sprite.v = 0.5f;
    sprite.uWidth = 0.125f;
    sprite.vHeight = 0.25f;
    DrawingUnitBillboard unit(0, Matrix4::makeTranslation(1, 0, 0), sprite, 1, {1, 0.5f, 1, 0.75f});
    StateDevice device;
    device.fog = true;
    unit.draw(device);
    ASSERT_EQ(device.draws.size(), 1u);
    const auto v = device.draws[0].as<VertexPositionNormalTex>();
    ASSERT_EQ(v.size(), 4u);
    // The quad spans -originX to width - originX in x, and from originY down to originY - height
    // in y: -4..6 and 15..-5. The translation stays in the world matrix, not in the vertices.
    EXPECT_EQ(v[0].x, -4.0f);
    EXPECT_EQ(v[0].y, 15.0f);
    EXPECT_EQ(v[2].x, 6.0f);
    EXPECT_EQ(v[2].y, -5.0f);
    // The far corner's uv is the start plus the size: 0.25 + 0.125 and 0.5 + 0.25.
    EXPECT_EQ(v[2].u, 0.375f);
    EXPECT_EQ(v[2].v, 0.75f);
    EXPECT_EQ(v[0].nz, -1.0f);
    EXPECT_EQ(device.only("fog"), (std::vector<std::string>{"fog off", "fog on"}));
    EXPECT_EQ(device.only("zwrite"), (std::vector<std::string>{"zwrite off", "zwrite on"}));
    EXPECT_EQ(device.only("alphatest"), (std::vector<std::string>{"alphatest on", "alphatest off"}));
    EXPECT_EQ(device.only("texture"), (std::vector<std::string>{"texture 0 sprites"}));
    ASSERT_EQ(device.materials.size(), 1u);
    // The first material vector keeps only the colour's alpha, with black RGB; the second is the
    // colour as given.
    EXPECT_EQ(device.materials[0][0], (Vector4{0, 0, 0, 0.75f}));
    EXPECT_EQ(device.materials[0][1], (Vector4{1, 0.5f, 1, 0.75f}));
}

TEST(DrawBox, WithoutCubeDrawsTheTable)
{
    const Box box{1, 2, 3, 2, 4, 6};
    StateDevice device;
    // Without a cube model, the box corners go straight into 36 vertices under an identity world
    // matrix.
    drawBox(device, nullptr, box);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].primitives, 12u);
    EXPECT_EQ(device.world.at(0), Matrix4::identity());
    const auto v = device.draws[0].as<VertexPositionNormalTex>();
    ASSERT_EQ(v.size(), 36u);
    // Every triangle winds the same way about its face's normal.
    for (size_t t = 0; t < 12; ++t) {
        const auto& a = v[3 * t];
        const auto& b = v[3 * t + 1];
        const auto& c = v[3 * t + 2];
        const Vector3 n = nuvo::math::vecmath::cross(Vector3{b.x - a.x, b.y - a.y, b.z - a.z},
                                                     Vector3{c.x - a.x, c.y - a.y, c.z - a.z});
        // The triangle's cross product must point along the stored normal, so all twelve triangles
        // face outwards.
        EXPECT_GT(n.x * a.nx + n.y * a.ny + n.z * a.nz, 0.0f) << t;
        // Every vertex of a face lies on the face's side.
        for (const auto* p : {&a, &b, &c}) {
            if (a.nx != 0) {
                EXPECT_EQ(p->x, a.nx < 0 ? 1.0f : 2.0f);
            }
            if (a.ny != 0) {
                EXPECT_EQ(p->y, a.ny < 0 ? 2.0f : 4.0f);
            }
            if (a.nz != 0) {
                EXPECT_EQ(p->z, a.nz < 0 ? 3.0f : 6.0f);
            }
        }
    }
    // The first face as written: 000 (0, 0), 010 (0, 1), 110 (1, 1).
    EXPECT_EQ(v[1].y, 4.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[2].x, 2.0f);

    // With a cube the model is scaled onto the box.
    StateDevice cubeDevice;
    // With a cube, makeBoxMatrix maps the model's unit corner (1, 1, 1) onto the box's max corner.
    // The test expects no material call for makeModel's null material.
    drawBox(cubeDevice, makeModel(), box);
    EXPECT_EQ(cubeDevice.world.at(0), makeBoxMatrix(box));
    EXPECT_EQ(transformPoint(makeBoxMatrix(box), {1, 1, 1}), (Vector3{2, 4, 6}));
    EXPECT_EQ(cubeDevice.only("material").size(), 0u);
}

} // namespace

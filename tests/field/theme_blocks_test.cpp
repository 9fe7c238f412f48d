// Theme selection by name and the drawing of block plains: which cells are
// drawn, as what, with which textures and materials.
#include "field/FieldView.h"
#include "field/themes/FieldVisualThemes.h"
#include "tests/field/theme_fixtures.h"
#include "tests/field/view_fixtures.h"
#include "render3d/model/Model.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <typeinfo>

namespace {

using namespace lumo;
using themetest::texture;
using themetest::ThemeDevice;

// Holds only for exactly T: typeid compares dynamic types, so a subclass of T does not count, and
// a null pointer gives false.
template <class T>
bool is(const FieldVisualThemePtr& theme)
{
    if (!theme)
        return false;
    // Binding the object to a reference makes typeid report its dynamic type; applied to the
    // pointer it would only give the pointer's static type.
    const FieldVisualTheme& object = *theme;
    return typeid(object) == typeid(T);
}

TEST(ThemeSelection, NamesPickTheirClassesAndAnythingElseMoonNight)
{
    EXPECT_TRUE(is<FieldVisualThemeBlack>(createFieldVisualTheme("Black")));
    EXPECT_TRUE(is<FieldVisualThemeMoonNight>(createFieldVisualTheme("MoonNight")));
    EXPECT_TRUE(is<FieldVisualThemeSea>(createFieldVisualTheme("Sea")));
    EXPECT_TRUE(is<FieldVisualThemeCyber>(createFieldVisualTheme("Cyber")));
    EXPECT_TRUE(is<FieldVisualThemeDesert>(createFieldVisualTheme("Desert")));
    EXPECT_TRUE(is<FieldVisualThemeCastle>(createFieldVisualTheme("Castle")));
    EXPECT_TRUE(is<FieldVisualThemeCloudSeaBlue>(createFieldVisualTheme("CloudSeaBlue")));
    EXPECT_TRUE(is<FieldVisualThemeForest>(createFieldVisualTheme("Forest")));
    EXPECT_TRUE(is<FieldVisualThemeGalaxy>(createFieldVisualTheme("Galaxy")));
    EXPECT_TRUE(is<FieldVisualThemeBlueSky>(createFieldVisualTheme("BlueSky")));
    EXPECT_TRUE(is<FieldVisualThemeDuskSky>(createFieldVisualTheme("DuskSky")));
    EXPECT_TRUE(is<FieldVisualThemeIsland>(createFieldVisualTheme("Island")));
    // Names match exactly, case and every character included: lowercase spellings, an empty name,
    // an unknown name and a trailing space all fall back to MoonNight.
    for (const char* other : {"moonnight", "", "Rock", "Forest ", "black"})
        EXPECT_TRUE(is<FieldVisualThemeMoonNight>(createFieldVisualTheme(other))) << other;
}

TEST(ThemeSelection, TheFieldsThemeWinsOverTheDefault)
{
    FieldView view;
    auto model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
    model->setVisualThemeName("Forest");
    // The third argument is the fallback theme name; the model's own "Forest" takes precedence
    // over "Galaxy".
    view.setFieldModel(model, 1, "Galaxy");
    EXPECT_TRUE(is<FieldVisualThemeForest>(view.getTheme()));
    // Detaching with a null model, -1 and an empty name makes the next case start from a view with
    // no model.
    view.setFieldModel(nullptr, -1, {});

    auto unnamed = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
    // A model with no theme name set gets the fallback passed here.
    view.setFieldModel(unnamed, 1, "Galaxy");
    EXPECT_TRUE(is<FieldVisualThemeGalaxy>(view.getTheme()));
    view.setFieldModel(nullptr, -1, {});
}

// A view looking at the plain from the camera's resting pose.
struct BlockRig {
    BlockRig()
    {
        // Aiming first fixes the view projection that strip() and the frustum checks depend on;
        // the four named textures let the recorded calls show which one was bound.
        themetest::aim(view);
        frozen = texture("frozen");
        side = texture("side");
        belt = texture("belt");
        block = texture("block");
    }
    // A strip of cells along x in front of the camera.
    boost::shared_ptr<FieldPlain> strip(const std::vector<uint32_t>& values, uint32_t outside = 0)
    {
        const Vector3 focus = view.getCamera().getCurrentFocus();
        // Cells are 1 unit on each side and the strip starts 2 units left of the focus, so n cells
        // span focus.x-2 to focus.x-2+n; for example, 6 cells reach focus.x+4. The outside value
        // is what the plain reports beyond its edges.
        auto plain = boost::make_shared<FieldPlain>(static_cast<int>(values.size()), 1, 1, 1.0f, 1.0f, 1.0f,
                                                    focus.x - 2.0f, focus.y, focus.z, outside, Vector3{0, 0, 1});
        // Height and depth are 1, so cell index i is simply the i-th cell along x.
        for (size_t i = 0; i < values.size(); ++i)
            plain->getCells()[i] = values[i];
        return plain;
    }
    void give(FieldVisualThemeTextured& theme)
    {
        // As the expected call lists show, frozen goes to ice, belt and side to conveyors, and
        // block to ordinary blocks.
        theme.setCommonTextures(frozen, side, belt);
        theme.setBlockTexture(block);
    }
    // The texture and draw calls only.
    std::vector<std::string> draws() const
    {
        std::vector<std::string> out;
        for (const auto& c : device.calls)
            if (c.rfind("texture", 0) == 0 || c.rfind("list", 0) == 0 || c.rfind("draw", 0) == 0)
                out.push_back(c);
        return out;
    }

    FieldView view;
    ThemeDevice device;
    std::shared_ptr<recording::FakeTexture> frozen, side, belt, block;
};

TEST(ThemeBlocks, CellsAreDrawnAsBoxesIceOrConveyorsAndWallsNot)
{
    BlockRig rig;
    FieldVisualThemeCyber theme;
    rig.give(theme);
    // Value 3 an invisible wall, 5 ice, 1 a block, 0 empty, 9 and 0x3D
    // conveyors (bit 3, whatever else is set).
    theme.drawPlain(rig.device, rig.view, rig.strip({3, 5, 1, 0, 9, 0x3D}));
    // Walls and empty cells add nothing. Each drawn cell totals 12 in its list calls. A conveyor
    // splits into 8 for the belt and 4 for the sides, which matches the 24 belt and 12 side
    // vertices checked below at three vertices each.
    const std::vector<std::string> want{
        "texture 0 frozen", "list 12",                                            // ice
        "texture 0 block",  "list 12",                                            // block
        "texture 0 belt",   "list 8",   "texture 0 side", "list 4",               // conveyor
        "texture 0 belt",   "list 8",   "texture 0 side", "list 4",               // conveyor
    };
    EXPECT_EQ(rig.draws(), want);

    // The plain's start: lit, identity world, the theme's material, no
    // blending, the default stage.
    ASSERT_GE(rig.device.calls.size(), 5u);
    EXPECT_EQ(rig.device.calls[0], "lighting on");
    EXPECT_EQ(rig.device.calls[1], "world 0");
    EXPECT_EQ(rig.device.calls[2], "material 0");
    EXPECT_EQ(rig.device.calls[3], "alphablend off");
    EXPECT_EQ(rig.device.calls[4], "stage modulate");

    // Cyber's emissive material, ice lit by ambient alone, Cyber again.
    const auto& m = rig.device.materials;
    // Exactly three materials: the theme's at the start, one just for the ice cell, then the
    // theme's again for the block after it. The later conveyors add none. Cyber's diffuse has
    // alpha 0, like kClear in the lighting test, while ice's diffuse is black but opaque.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0][3].x, 1.0f); // emissive
    EXPECT_EQ(m[1][0].x, 0.0f);
    EXPECT_EQ(m[1][0].w, 1.0f);
    EXPECT_EQ(m[1][1].x, 1.0f); // ambient white
    EXPECT_EQ(m[1][3].x, 0.0f); // no emission
    EXPECT_EQ(m[2][3].x, 1.0f); // emissive again for the next block
    EXPECT_EQ(m[2][0].w, 0.0f);
}

TEST(ThemeBlocks, MissingBlockTextureDrawsUntexturedBoxes)
{
    BlockRig rig;
    FieldVisualThemeSea theme;
    // Without give() the theme has no block texture; each block still draws its 12 but binds none.
    theme.drawPlain(rig.device, rig.view, rig.strip({1, 1}));
    const std::vector<std::string> want{"texture 0 none", "list 12", "texture 0 none", "list 12"};
    EXPECT_EQ(rig.draws(), want);
}

TEST(ThemeBlocks, CellsOutsideTheFrustumAreSkipped)
{
    BlockRig rig;
    FieldVisualThemeSea theme;
    rig.give(theme);
    // A long strip: its far cells lie well beside the view.
    std::vector<uint32_t> values(400, 1u);
    theme.drawPlain(rig.device, rig.view, rig.strip(values));
    const size_t drawn = rig.device.only("list").size();
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, values.size());

    // Each drawn cell's sphere touches the frustum; the first skipped one does not.
    ThemeDevice all;
    FieldView wide;
    // Scaling the view projection by 1e-4 pulls every point close to the clip-space origin, so all
    // 400 cells pass the frustum test.
    wide.setViewProjection(Matrix4::makeScale(1e-4f, 1e-4f, 1e-4f));
    theme.drawPlain(all, wide, rig.strip(values));
    EXPECT_EQ(all.only("list").size(), values.size());
}

TEST(ThemeBlocks, ConveyorsFaceTheirDirectionAndTheirBeltStartsAtTheModelTime)
{
    const struct {
        uint32_t value;
        Vector3 direction;
    } cases[] = {{0x09, {1, 0, 0}}, {0x19, {0, 0, 1}}, {0x29, {-1, 0, 0}}, {0x39, {0, 0, -1}}, {0x0F, {1, 0, 0}}};
    // Minimum (2,3,4) and maximum (3,4,5) give centre (2.5,3.5,4.5) and sides of 1, twice the
    // local cube's half-extent of 0.5.
    const Box box{2, 3, 4, 3, 4, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Matrix4 m = makeConveyorMatrix(BlockCell::getConveyorDirection(c.value), box);
        // The local cube's centre is the box's centre, its +x the direction.
        const Vector3 centre = nuvo::math::vecmath::transformPoint(m, {0, 0, 0});
        EXPECT_NEAR(centre.x, 2.5f, 1e-6);
        EXPECT_NEAR(centre.y, 3.5f, 1e-6);
        EXPECT_NEAR(centre.z, 4.5f, 1e-6);
        // Local +x at 0.5 must land half a unit along the direction, and local +y half a unit
        // straight up, whichever way the conveyor faces.
        const Vector3 front = nuvo::math::vecmath::transformPoint(m, {0.5f, 0, 0}) - centre;
        EXPECT_NEAR(front.x, 0.5f * c.direction.x, 1e-6);
        EXPECT_NEAR(front.z, 0.5f * c.direction.z, 1e-6);
        const Vector3 up = nuvo::math::vecmath::transformPoint(m, {0, 0.5f, 0}) - centre;
        EXPECT_NEAR(up.y, 0.5f, 1e-6);
    }

    // The belt: bottom, rear, front, top, v from s; u across the belt.
    const float s = std::fmod(2.0f * 10.3f, 1.0f);
    const std::vector<VertexPositionNormalTex> belt = makeConveyorBeltVertices(s);
    ASSERT_EQ(belt.size(), 24u);
    // Four faces of six vertices each, in the order bottom, rear, front, top, so i / 6 selects the
    // face's normal.
    const float normals[4][3] = {{0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (size_t i = 0; i < belt.size(); ++i) {
        const auto& v = belt[i];
        const auto& n = normals[i / 6];
        EXPECT_EQ(v.nx, n[0]);
        EXPECT_EQ(v.ny, n[1]);
        EXPECT_EQ(v.nz, n[2]);
        // Local z runs from -0.5 to 0.5, so u runs from 1 down to 0 across the belt.
        EXPECT_EQ(v.u, 0.5f - v.z);
        float want = 0;
        // Along each face v goes from s to s+1. On the bottom, for example, vertices at x<0 get s
        // and those at x>0 get s+1, so the texture shifts as s grows.
        switch (i / 6) {
        case 0: want = v.x < 0 ? s : s + 1; break;
        case 1: want = v.y < 0 ? s + 1 : s; break;
        case 2: want = v.y < 0 ? s : s + 1; break;
        default: want = v.x < 0 ? s + 1 : s; break;
        }
        EXPECT_EQ(v.v, want) << i;
    }
    const std::vector<VertexPositionNormalTex> sides = makeConveyorSideVertices();
    ASSERT_EQ(sides.size(), 12u);
    for (size_t i = 0; i < sides.size(); ++i) {
        // Two side faces of six vertices, -z first then +z, with u and v being local x and y
        // shifted by 0.5 into 0..1.
        EXPECT_EQ(sides[i].nz, i < 6 ? -1.0f : 1.0f);
        EXPECT_EQ(sides[i].u, sides[i].x + 0.5f);
        EXPECT_EQ(sides[i].v, sides[i].y + 0.5f);
    }

    // Without a model (and so during the preview too) the belts stand still.
    BlockRig rig;
    FieldVisualThemeSea theme;
    rig.give(theme);
    theme.drawPlain(rig.device, rig.view, rig.strip({0x19}));
    // One draw for the belt and one for the sides.
    ASSERT_EQ(rig.device.draws.size(), 2u);
    const auto drawn = rig.device.draws[0].as<VertexPositionNormalTex>();
    ASSERT_EQ(drawn.size(), 24u);
    // With the time at 0, s is 0, so the first vertex's v is one of the two ends.
    EXPECT_EQ(drawn[0].v == 0.0f || drawn[0].v == 1.0f, true);
    EXPECT_EQ(rig.device.only("address").back(), "address 0 0 0");
}

// A quad model whose middle variant draws three subsets: untextured, then
// twice with the same texture.
struct ForestRig : BlockRig {
    ForestRig()
    {
        // The shared fixture models are written first, then both block meshes are overwritten with
        // single quads so their draw calls are small and known.
        fieldfixtures::writeModels(dir.path());
        testsupport::writeFile(dir.path() / "mesh/vt_forest_block_top.vmd", fieldfixtures::quadModel(0, 0, 1, 1, false));
        testsupport::writeFile(dir.path() / "mesh/vt_forest_block_mid.vmd", fieldfixtures::quadModel(0, 0, 1, 1, false));
        context = std::make_shared<nuvo::util::ContentContext>();
        // The rig owns the device, so the deleter does nothing; the context only borrows it while
        // loading.
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(&device, [](auto*) {}));
        // Lets the theme find its mesh/ files in the temporary folder.
        nuvo::util::addLoadPath(context.get(), dir.path().string());
    }
    testsupport::TempDir dir;
    nuvo::util::ContentContextPtr context;
};

TEST(ThemeBlocks, ForestDrawsTopOrMiddleModelsByTheCellAbove)
{
    ForestRig rig;
    FieldView view(nullptr, rig.context);
    themetest::aim(view);
    FieldVisualThemeForest theme;
    ASSERT_TRUE(theme.loadResources(rig.device, view));
    ASSERT_TRUE(theme.getTopBlockModel());
    ASSERT_TRUE(theme.getMiddleBlockModel());
    ASSERT_NE(theme.getTopBlockModel(), theme.getMiddleBlockModel());
    auto bark = std::make_shared<nuvo::d3d::MeshMaterial>();
    bark->texture = texture("bark");
    const auto mesh = theme.getMiddleBlockModel()->getMesh(0);
    // Each subset shows up as one draw entry with its fields in order. Because both share bark,
    // the expected list binds it only once, before the first of them.
    mesh->addSubset({4, 0, 6, 0, 4, bark});
    mesh->addSubset({4, 6, 6, 0, 4, bark});

    // A column of three cells.
    const Vector3 focus = view.getCamera().getCurrentFocus();
    // One column of three cells, each 2 high, starting 3 below the focus: the rows span 0 to 2, 2
    // to 4 and 4 to 6 above that origin.
    auto column = boost::make_shared<FieldPlain>(1, 3, 1, 1.0f, 2.0f, 1.0f, focus.x, focus.y - 3.0f, focus.z, 0u,
                                                 Vector3{0, 0, 1});
    for (auto& cell : column->getCells())
        cell = 1;
    rig.device.calls.clear();
    theme.drawPlain(rig.device, view, column);
    const std::vector<std::string> middle{"texture 0 none", "draw 4 0 12 0 4", "texture 0 bark", "draw 4 0 6 0 4",
                                          "draw 4 6 6 0 4"};
    const std::vector<std::string> top{"texture 0 none", "draw 4 0 12 0 4"};
    // The two lower cells have a block above them and draw the middle model. The top cell's
    // neighbour above is the outside value 0, so it draws the top model.
    std::vector<std::string> want = middle;
    want.insert(want.end(), middle.begin(), middle.end());
    want.insert(want.end(), top.begin(), top.end());
    EXPECT_EQ(rig.draws(), want);
    // Scaled by half the cell, centred on it; no subset material applied.
    EXPECT_EQ(rig.device.world[0].m[1][1], 1.0f);
    EXPECT_EQ(rig.device.world[0].m[3][1], focus.y - 3.0f + 5.0f);
    EXPECT_EQ(rig.device.materials.size(), 1u);
    EXPECT_EQ(rig.device.only("blend").back(), "blend off 0");

    // The top row asks the plain's outside value.
    auto walled = boost::make_shared<FieldPlain>(1, 1, 1, 1.0f, 1.0f, 1.0f, focus.x, focus.y, focus.z, 1u,
                                                 Vector3{0, 0, 1});
    // With outside value 1, a lone cell sees a block above it and draws the middle model.
    walled->getCells()[0] = 1;
    rig.device.calls.clear();
    theme.drawPlain(rig.device, view, walled);
    EXPECT_EQ(rig.draws(), middle);
}

} // namespace

namespace {

// A model played for about ten seconds, then ended: the time that drives
// the belts and the clouds stops with it.
TEST(ThemeModelTime, BeltsAndCloudsFollowThePlayTimeAndStopAtTheEnd)
{
    using namespace lumo;
    BlockRig rig;
    auto model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
    rig.view.setFieldModel(model, 1, "");
    themetest::aim(rig.view);
    // Before startPlay the model time stays at 0.
    EXPECT_EQ(rig.view.getModelTime(), 0.0f); // waiting to start

    FieldVisualThemeBlueSky sky;
    rig.give(sky);
    sky.getCloudLayer().setTexture(texture("cloud"));
    const Vector3 ahead = rig.view.getCameraDirection() * 1000.0f;
    // A cloud 1000 units straight ahead of the camera; 500 is passed again as its size to
    // makeCloudMatrix below.
    sky.getCloudLayer().getClouds().push_back({ahead, 0, 500.0f});

    model->startPlay();
    // 600 steps make ten seconds, so each step advances the model time by 1/60 second.
    for (int i = 0; i < 600; ++i)
        model->step();
    const float t = rig.view.getModelTime();
    EXPECT_NEAR(t, 10.0f, 0.01f);

    auto beltStart = [&] {
        ThemeDevice device;
        sky.drawPlain(device, rig.view, rig.strip({0x09}));
        const auto v = device.draws.at(0).as<VertexPositionNormalTex>();
        // Vertices 0 and 1 carry s and s+1 in some order, so the smaller one is the belt's start
        // s.
        return std::min(v[0].v, v[1].v);
    };
    EXPECT_FLOAT_EQ(beltStart(), std::fmod(2.0f * t, 1.0f));

    ThemeDevice device;
    sky.drawBackground(device, rig.view);
    Matrix4 want;
    // Clouds drift 40 units per second of model time; only the x and z translations are compared.
    ASSERT_TRUE(CloudLayer::makeCloudMatrix(
        rig.view, sky.getCloudLayer().getDriftedPosition(sky.getCloudLayer().getClouds()[0], t * 40.0f, 0.0f),
        500.0f, want));
    EXPECT_EQ(device.world[0].m[3][0], want.m[3][0]);
    EXPECT_EQ(device.world[0].m[3][2], want.m[3][2]);

    model->endPlay(1);
    const float end = rig.view.getModelTime();
    // After endPlay, further steps leave the time where it stopped, and the belt start computed
    // from it stays put.
    for (int i = 0; i < 30; ++i)
        model->step();
    EXPECT_EQ(rig.view.getModelTime(), end);
    EXPECT_FLOAT_EQ(beltStart(), std::fmod(2.0f * end, 1.0f));
    // Detaches the model so the view holds no model at the end.
    rig.view.setFieldModel(nullptr, -1, {});
}

} // namespace

// The theme backgrounds: star and cloud generation from the view's engine,
// the star field, the moon, the drifting cloud layer and the background
// models, recorded call by call.
#include "field/FieldView.h"
#include "field/themes/FieldVisualThemes.h"
#include "render3d/model/Model.h"
#include "tests/field/theme_fixtures.h"
#include "tests/field/view_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace lumo;
using themetest::texture;
using themetest::ThemeDevice;

// A float pi, used for the pitch bound of pi/8 on the galaxy's stars.
constexpr float kPi = 3.14159265f;

// The expected kinds fit 16 times (index / count) to the fourth power, cut to a whole number. 2999
// of 3000 gives 15.98 and stays 15, so kinds run from 0 to 15.
TEST(ThemeStars, KindsGrowWithTheFourthPowerOfTheIndex)
{
    EXPECT_EQ(getStarKind(0, 3000), 0);
    EXPECT_EQ(getStarKind(2999, 3000), 15);
    EXPECT_EQ(getStarKind(999, 1000), 15);
    EXPECT_EQ(getStarKind(1500, 3000), 1); // (1/2)^4 x 16
    EXPECT_EQ(getStarKind(2250, 3000), 5); // (3/4)^4 x 16 = 5.06
}

// Galaxy stars are 3000 unit directions whose pitch, the asin of -y, never passes pi/8; those at
// the bound count as clamped. Two views whose engines are left as built give the same sky, while
// reseeding one with 77 changes it, so generation draws from the view's engine.
TEST(ThemeStars, GalaxyGathersItsStarsInABandAndOneSeedGivesOneSky)
{
    FieldView view;
    FieldVisualThemeGalaxy galaxy;
    // The device is a temporary that lives only until the end of this call.
    ASSERT_TRUE(galaxy.loadResources(*std::make_unique<ThemeDevice>(), view));
    const std::vector<Star>& stars = galaxy.getStars();
    ASSERT_EQ(stars.size(), 3000u);
    int clamped = 0;
    for (const Star& s : stars) {
        EXPECT_NEAR(nuvo::math::vecmath::length(s.direction), 1.0f, 1e-5f);
        const float pitch = std::asin(-s.direction.y);
        EXPECT_LE(std::fabs(pitch), kPi / 8.0f + 1e-5f);
        // Each true comparison adds one. A star counts when its pitch is within 1e-5 of pi/8.
        clamped += std::fabs(pitch) > kPi / 8.0f - 1e-5f;
    }
    // Sigma 0.2 against a bound of 0.39: a few per cent reach it.
    EXPECT_GT(clamped, 10);
    EXPECT_LT(clamped, 300);

    FieldView again;
    FieldVisualThemeGalaxy same;
    same.loadResources(*std::make_unique<ThemeDevice>(), again);
    FieldView other;
    other.getRandomEngine().seed(77u);
    FieldVisualThemeGalaxy different;
    different.loadResources(*std::make_unique<ThemeDevice>(), other);
    // Exact equality holds only if both skies came from identical engine sequences.
    EXPECT_EQ(same.getStars()[1234].direction.x, stars[1234].direction.x);
    EXPECT_EQ(same.getStars()[2999].direction.z, stars[2999].direction.z);
    EXPECT_NE(different.getStars()[1234].direction.x, stars[1234].direction.x);
}

// Each case gives a theme name, the cloud layer's alpha and square size, and its bands in
// generation order. A band is a cloud count with a height range from h0 to h1 and a scale range
// from s0 to s1, low end included. BlueSky, for example, yields 100 clouds: 80 low, then 20 high.
TEST(ThemeClouds, GenerationTablesGiveTheirCountsAndRanges)
{
    struct Range {
        size_t count;
        float h0, h1, s0, s1;
    };
    const struct {
        const char* name;
        float alpha, size;
        std::vector<Range> ranges;
    } cases[] = {
        {"DuskSky", 0.5f, 20000.0f, {{300, -1500, -1000, 2000, 3000}}},
        {"BlueSky", 0.8f, 10000.0f, {{80, -1500, -1300, 800, 3000}, {20, 800, 1200, 800, 3000}}},
        {"Island", 0.8f, 10000.0f, {{80, -1500, -1300, 800, 3000}, {20, 800, 1200, 800, 3000}}},
        {"MoonNight", 0.5f, 10000.0f, {{32, -1200, -1000, 1000, 2000}, {15, 1000, 1100, 1000, 2000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldView view;
        ThemeDevice device;
        const FieldVisualThemePtr theme = createFieldVisualTheme(c.name);
        ASSERT_TRUE(theme->loadResources(device, view)); // nothing found, still true
        CloudLayer* layer = nullptr;
        // The cloud layer is reached through either the cloudy theme or the moon-night theme. Any
        // other theme leaves layer null and fails the next assertion.
        if (auto* cloudy = dynamic_cast<FieldVisualThemeCloudy*>(theme.get()))
            layer = &cloudy->getCloudLayer();
        else if (auto* moon = dynamic_cast<FieldVisualThemeMoonNight*>(theme.get()))
            layer = &moon->getCloudLayer();
        ASSERT_TRUE(layer);
        EXPECT_FALSE(layer->getTexture());
        EXPECT_EQ(layer->getAlpha(), c.alpha);
        EXPECT_EQ(layer->getSize(), c.size);
        size_t total = 0;
        for (const Range& r : c.ranges)
            total += r.count;
        ASSERT_EQ(layer->getClouds().size(), total);
        size_t i = 0;
        // i keeps counting across bands, so the clouds of each band must follow those of the band
        // before it.
        for (const Range& r : c.ranges) {
            for (size_t k = 0; k < r.count; ++k, ++i) {
                const Cloud& cloud = layer->getClouds()[i];
                EXPECT_GE(cloud.position.y, r.h0);
                EXPECT_LT(cloud.position.y, r.h1);
                EXPECT_GE(cloud.scale, r.s0);
                EXPECT_LT(cloud.scale, r.s1);
                // x and z stay within the square of side size centred on the origin, for example
                // -5000 to 5000 for a size of 10000.
                EXPECT_GE(cloud.position.x, -c.size / 2);
                EXPECT_LT(cloud.position.x, c.size / 2);
                EXPECT_GE(cloud.position.z, -c.size / 2);
                EXPECT_LT(cloud.position.z, c.size / 2);
                EXPECT_GE(cloud.kind, 0);
                EXPECT_LE(cloud.kind, 7);
            }
        }
    }
}

// Loading a layer must take exactly five values from the view's engine before generation. The test
// assumes a fresh view's engine starts as if seeded with 5489, so that engine advanced five times
// must generate the same clouds.
TEST(ThemeClouds, LoadingThrowsFiveDrawsAwayBeforeTheClouds)
{
    FieldView view;
    CloudLayer layer;
    layer.load(view, "texture/none", 0.5f, 10000.0f);
    layer.generate(view.getRandomEngine(), 3, 0, 10, 1, 2);

    FieldView::Engine engine(5489u);
    for (int i = 0; i < 5; ++i)
        engine();
    CloudLayer expected;
    expected.generate(engine, 3, 0, 10, 1, 2);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layer.getClouds()[i].kind, expected.getClouds()[i].kind);
        EXPECT_EQ(layer.getClouds()[i].position.x, expected.getClouds()[i].position.x);
    }
}

// A cloud layer of one cloud, drawn from a view at its resting pose.
struct CloudRig {
    // Aims the view with the shared fixture, then gives the layer a texture and one default cloud,
    // which tests overwrite at index 0.
    CloudRig()
    {
        themetest::aim(view);
        layer.setTexture(texture("cloud"));
        layer.getClouds().push_back({});
    }
    FieldView view;
    ThemeDevice device;
    CloudLayer layer;
};

TEST(ThemeClouds, DriftWrapsRoundTheSquareAndFadesInAtItsEdge)
{
    CloudRig rig;
    // Model time 10 s in BlueSky: 400 along +x.
    const Cloud c{{1000.0f, -1400.0f, -300.0f}, 0, 1000.0f};
    // x goes from 1000 to 1400 and z stays put. The cloud is far from any edge, so its fade is 1.
    const Vector3 moved = rig.layer.getDriftedPosition(c, 10.0f * 40.0f, 0.0f);
    EXPECT_EQ(moved.x, 1400.0f);
    EXPECT_EQ(moved.z, -300.0f);
    EXPECT_EQ(rig.layer.getEdgeFade(moved), 1.0f);

    // Leaving at +5000, back at -5000, faded in over its first 500 units.
    const Cloud leaving{{4800.0f, -1400.0f, 0.0f}, 0, 1000.0f};
    // 4800 + 400 = 5200 passes 5000 and wraps by 10000 to -4800. That is 200 inside the -5000
    // edge, so the fade is 200 / 500 = 0.4.
    const Vector3 back = rig.layer.getDriftedPosition(leaving, 400.0f, 0.0f);
    EXPECT_EQ(back.x, -4800.0f);
    EXPECT_FLOAT_EQ(rig.layer.getEdgeFade(back), 0.4f);
    // -4400 is 600 inside the edge, past the 500-unit fade, so the cloud is fully shown.
    EXPECT_EQ(rig.layer.getEdgeFade({-4400.0f, 0.0f, 0.0f}), 1.0f);

    // Drawn between materials with the faded and the layer's alpha.
    rig.layer.getClouds()[0] = leaving;
    rig.layer.getClouds()[0].position.y = 0.0f;
    // Placed at y 0 and z 4800. The assertion below confirms that makeCloudMatrix accepts the
    // drifted position, so the cloud was drawn.
    rig.layer.getClouds()[0].position.z = 4800.0f;
    rig.layer.draw(rig.device, rig.view, 400.0f, 0.0f);
    const Vector3 s = rig.layer.getDriftedPosition(rig.layer.getClouds()[0], 400.0f, 0.0f);
    Matrix4 world;
    // On failure, the z of the camera direction is printed to help find why the cloud was skipped.
    ASSERT_TRUE(CloudLayer::makeCloudMatrix(rig.view, s, 1000.0f, world)) << rig.view.getCameraDirection().z;
    {
        // Three materials are set. The first comes before the cloud. The second has a diffuse
        // alpha of 0.8 times the edge fade and an emissive x of 1. The third, set after the cloud,
        // has the unfaded 0.8.
        ASSERT_EQ(rig.device.materials.size(), 3u);
        EXPECT_FLOAT_EQ(rig.device.materials[1][0].w, 0.8f * rig.layer.getEdgeFade(s));
        EXPECT_LT(rig.layer.getEdgeFade(s), 1.0f);
        EXPECT_FLOAT_EQ(rig.device.materials[2][0].w, 0.8f);
        EXPECT_EQ(rig.device.materials[1][3].x, 1.0f);
    }
}

TEST(ThemeClouds, CloudStraightAboveTakesTheSideAlongX)
{
    CloudRig rig;
    // Near enough that the camera's downward look does not skip it.
    Matrix4 world;
    // A cloud 100 above, with size 500.
    ASSERT_TRUE(CloudLayer::makeCloudMatrix(rig.view, {0.0f, 100.0f, 0.0f}, 500.0f, world));
    // Expected scale is 500 × 180 / 100 = 900, with the translation 180 above the camera, as if
    // the cloud were carried to distance 180 with its size scaled to match.
    const float k = 500.0f * 180.0f / 100.0f;
    EXPECT_FLOAT_EQ(world.m[0][0], k);
    // The first row lies along x with no y or z part; this is the side taken for a cloud straight
    // overhead.
    EXPECT_EQ(world.m[0][1], 0.0f);
    EXPECT_EQ(world.m[0][2], 0.0f);
    EXPECT_FLOAT_EQ(world.m[2][1], k);
    EXPECT_FLOAT_EQ(world.m[3][1], rig.view.getCameraPosition().y + 180.0f);

    // Too near, or far behind the camera: skipped.
    EXPECT_FALSE(CloudLayer::makeCloudMatrix(rig.view, {0.5f, 0.0f, 0.0f}, 500.0f, world));
    EXPECT_FALSE(CloudLayer::makeCloudMatrix(rig.view, rig.view.getCameraDirection() * -300.0f, 500.0f, world));
    EXPECT_TRUE(CloudLayer::makeCloudMatrix(rig.view, rig.view.getCameraDirection() * -150.0f, 500.0f, world));
}

// Kinds 0 to 3: bit 0 picks the texture's first half (v from 0) or second half (v from 0.5), and
// bit 1 mirrors u to run from 1 to 0. Kind 3, for example, puts corner 0 at (1, 0) and corner 2 at
// (0, 0.5). The quad spans -0.5 to 0.5 in x and 0.25 to -0.25 in y, facing -z.
TEST(ThemeClouds, KindsPickTheirHalfAndMirror)
{
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        CloudRig rig;
        // Placed 1000 along the camera's look direction so that it is drawn.
        rig.layer.getClouds()[0] = {rig.view.getCameraDirection() * 1000.0f, kind, 100.0f};
        rig.layer.draw(rig.device, rig.view, 0.0f, 0.0f);
        ASSERT_EQ(rig.device.draws.size(), 1u);
        const auto v = rig.device.draws[0].as<VertexPositionNormalTex>();
        ASSERT_EQ(v.size(), 4u);
        const float t0 = (kind & 1) ? 0.0f : 0.5f;
        const float s0 = (kind & 2) ? 1.0f : 0.0f;
        EXPECT_EQ(v[0].x, -0.5f);
        EXPECT_EQ(v[0].y, 0.25f);
        EXPECT_EQ(v[0].u, s0);
        EXPECT_EQ(v[0].v, t0);
        EXPECT_EQ(v[2].x, 0.5f);
        EXPECT_EQ(v[2].y, -0.25f);
        EXPECT_EQ(v[2].u, 1.0f - s0);
        EXPECT_EQ(v[2].v, t0 + 0.5f);
        EXPECT_EQ(v[0].nz, -1.0f);
    }
}

// The moon's centre lies 190 from the camera along a fixed direction close to (0.4465, 0.0558,
// 0.8930), checked to within 0.02 on each axis.
TEST(ThemeMoon, MoonIsAQuadOfSize76TowardItsDirection)
{
    FieldView view;
    themetest::aim(view);
    const Vector3 centre = getMoonCentre(view);
    const Vector3 offset = centre - view.getCameraPosition();
    EXPECT_NEAR(offset.x, 190.0f * 0.4465f, 0.02f);
    EXPECT_NEAR(offset.y, 190.0f * 0.0558f, 0.02f);
    EXPECT_NEAR(offset.z, 190.0f * 0.8930f, 0.02f);

    // Without its texture the quad is drawn untextured.
    ThemeDevice device;
    drawMoon(device, view, nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].kind, "fan");
    EXPECT_EQ(device.only("texture").back(), "texture 0 none");
    // The world matrix set for the moon must equal, entry by entry, the view's billboard of size
    // 76 at the moon's centre.
    const Matrix4 billboard = view.makeBillboardMatrix(centre, 76.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(device.world[0].m[r][c], billboard.m[r][c]);
    const auto v = device.draws[0].as<VertexPositionNormalTex>();
    EXPECT_EQ(v[0].x, -0.5f);
    EXPECT_EQ(v[0].y, 0.5f);
    EXPECT_EQ(v[2].u, 1.0f);
}

// Stars straight at chosen points of the view.
struct StarRig {
    // Aims the view so that screen positions can be turned back into directions.
    StarRig() { themetest::aim(view); }
    // The direction whose point at the distance projects to (x, y).
    Vector3 towards(float x, float y, float distance) const
    {
        // Unprojects (x, y) at depth 0.99 through the inverted view-projection, then takes the
        // unit direction from the camera to that point.
        const Matrix4 inverse = nuvo::math::vecmath::invert(view.getViewProjectionMatrix());
        const Vector3 far = nuvo::math::vecmath::transformPoint(inverse, {x, y, 0.99f});
        return nuvo::math::vecmath::normalize(far - view.getCameraPosition());
        (void)distance;
    }
    FieldView view;
    ThemeDevice device;
};

// Laid out to match D3DFVF_XYZRHW | D3DFVF_TEX1: screen position, rhw and one texture pair, six
// floats in all.
struct StarVertex {
    float x, y, z, rhw, u, v;
};

// The quads of the one triangle list a star field draws, six corners each.
std::vector<std::array<StarVertex, 6>> starQuads(const ThemeDevice& device)
{
    std::vector<std::array<StarVertex, 6>> quads;
    if (device.draws.size() != 1u) {
        ADD_FAILURE() << "the stars took " << device.draws.size() << " draws";
        return quads;
    }
    const ThemeDevice::Draw& draw = device.draws[0];
    EXPECT_EQ(draw.kind, "list");
    EXPECT_EQ(draw.fvf, static_cast<uint32_t>(D3DFVF_XYZRHW | D3DFVF_TEX1));
    const auto v = draw.as<StarVertex>();
    EXPECT_EQ(v.size(), static_cast<size_t>(draw.primitives) * 3);
    EXPECT_EQ(draw.primitives % 2, 0u);
    for (size_t i = 0; i + 6 <= v.size(); i += 6)
        quads.push_back({v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]});
    return quads;
}

// Stars at the centre, just past the right edge and just inside it. The centre projects to about
// (399.5, 299.5) on the 800 by 600 view.
TEST(ThemeStars, StarsAre8PixelQuadsFromTheirCellInOneDrawAndStopAtTheViewsEdge)
{
    StarRig rig;
    std::vector<Star> stars{{rig.towards(0.0f, 0.0f, 190), 6}, {rig.towards(1.002f, 0.0f, 190), 0},
                            {rig.towards(0.998f, 0.0f, 190), 15}};
    drawStars(rig.device, rig.view, stars, texture("stars"), 190.0f);
    const auto quads = starQuads(rig.device);
    ASSERT_EQ(quads.size(), 2u); // the one beyond x = 1 is not drawn
    const auto& centre = quads[0];
    EXPECT_NEAR(centre[0].x, 399.5f, 0.05f);
    EXPECT_NEAR(centre[0].y, 299.5f, 0.05f);
    // Two triangles over the corners top-left, top-right, bottom-right, bottom-left.
    const float x0 = centre[0].x, y0 = centre[0].y;
    // Kind k takes the 0.25-wide cell at column k % 4 and row k / 4, so kind 6 runs u from 0.5 to
    // 0.75 and v from 0.25 to 0.5. The quad spans 8 pixels right and down from its top-left
    // corner.
    const std::array<std::array<float, 4>, 6> want{{{x0, y0, 0.5f, 0.25f},
                                                    {x0 + 8, y0, 0.75f, 0.25f},
                                                    {x0 + 8, y0 + 8, 0.75f, 0.5f}, // kind 6: column 2, row 1
                                                    {x0, y0, 0.5f, 0.25f},
                                                    {x0 + 8, y0 + 8, 0.75f, 0.5f},
                                                    {x0, y0 + 8, 0.5f, 0.5f}}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(centre[i].x, want[i][0]);
        EXPECT_EQ(centre[i].y, want[i][1]);
        EXPECT_EQ(centre[i].u, want[i][2]);
        EXPECT_EQ(centre[i].v, want[i][3]);
        // Every corner is pretransformed at depth 1 with an rhw of 1.
        EXPECT_EQ(centre[i].z, 1.0f);
        EXPECT_EQ(centre[i].rhw, 1.0f);
    }
    // Just inside the right edge: drawn, its quad running past the viewport.
    const auto& edge = quads[1];
    EXPECT_GT(edge[1].x, 800.0f);
    // Kind 15 takes the last cell, with u and v from 0.75 to 1.
    EXPECT_EQ(edge[0].u, 0.75f);
    EXPECT_EQ(edge[0].v, 0.75f);
    EXPECT_EQ(edge[2].u, 1.0f);
    EXPECT_EQ(edge[2].v, 1.0f);
    // Additive, depth off, then restored.
    EXPECT_EQ(rig.device.only("factors").front(), "factors 5 2");
    EXPECT_EQ(rig.device.only("zenable").back(), "zenable on");
    EXPECT_EQ(rig.device.only("alphatest").back(), "alphatest off");

    // No texture, no stars.
    ThemeDevice none;
    drawStars(none, rig.view, stars, nullptr, 190.0f);
    EXPECT_TRUE(none.draws.empty());
}

// Ten stars: a pair at each edge, one 0.002 past it and one 0.002 inside, plus one behind the
// camera and one well inside. Only the odd kinds 1, 3, 5, 7 and 9 should be drawn, in the order of
// the field.
TEST(ThemeStars, EachEdgeOfTheViewKeepsTheStarsJustInsideAndDropsThoseJustOutside)
{
    StarRig rig;
    // The opposite of the direction to the view's centre, so it lies behind the camera.
    const Vector3 behind = -rig.towards(0.0f, 0.0f, 190);
    // Kinds tell the drawn stars apart: kind k sits in column k % 4, row k / 4.
    const std::vector<Star> stars{
        {rig.towards(-1.002f, 0.0f, 190), 0}, {rig.towards(-0.998f, 0.0f, 190), 1},
        {rig.towards(0.0f, 1.002f, 190), 2},  {rig.towards(0.0f, 0.998f, 190), 3},
        {rig.towards(0.0f, -1.002f, 190), 4}, {rig.towards(0.0f, -0.998f, 190), 5},
        {rig.towards(1.002f, 0.5f, 190), 6},  {rig.towards(0.998f, 0.5f, 190), 7},
        {behind, 8},                          {rig.towards(0.5f, -0.5f, 190), 9},
    };
    drawStars(rig.device, rig.view, stars, texture("stars"), 190.0f);
    const auto quads = starQuads(rig.device);
    const std::vector<int> want{1, 3, 5, 7, 9}; // in the field's order
    ASSERT_EQ(quads.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i]);
        // Each drawn quad's first corner shows its kind through its cell, for example kind 7 at u
        // 0.75 and v 0.25.
        EXPECT_EQ(quads[i][0].u, static_cast<float>(want[i] % 4) * 0.25f);
        EXPECT_EQ(quads[i][0].v, static_cast<float>(want[i] / 4) * 0.25f);
    }
    // The left one runs from just inside x = 0, the top one from y = 0.
    EXPECT_LT(quads[0][0].x, 1.0f);
    EXPECT_GE(quads[0][0].x, -0.5f);
    EXPECT_LT(quads[1][0].y, 1.0f);
    EXPECT_GE(quads[1][0].y, -0.5f);

    // A field with nothing in view draws nothing.
    ThemeDevice empty;
    // With nothing in view there is no draw call at all, not even an empty one.
    drawStars(empty, rig.view, {{behind, 0}}, texture("stars"), 190.0f);
    EXPECT_TRUE(empty.draws.empty());
}

// A galaxy with no background model loaded logs no model draw, yet its stars still come in one
// list. Of the 3000 stars in the band, only part falls inside the aimed view.
TEST(ThemeBackgrounds, GalaxyWithoutDomeStillShowsItsStars)
{
    StarRig rig;
    FieldVisualThemeGalaxy galaxy;
    galaxy.loadResources(rig.device, rig.view);
    galaxy.setStarTexture(texture("stars"));
    // Clears the calls made while loading, so that only drawing is checked.
    rig.device.calls.clear();
    galaxy.drawBackground(rig.device, rig.view);
    EXPECT_TRUE(rig.device.only("draw").empty()); // no dome
    const size_t drawn = starQuads(rig.device).size();
    EXPECT_GT(drawn, 100u);
    EXPECT_LT(drawn, 3000u);
}

// MoonNight loads 1000 stars and binds the star, moon and cloud textures to stage 0 in that order.
TEST(ThemeBackgrounds, MoonNightDrawsStarsMoonAndCloudsInOrder)
{
    StarRig rig;
    FieldVisualThemeMoonNight moon;
    moon.loadResources(rig.device, rig.view);
    EXPECT_EQ(moon.getStars().size(), 1000u);
    moon.setStarTexture(texture("stars"));
    moon.setMoonTexture(texture("moon"));
    moon.getCloudLayer().setTexture(texture("cloud"));
    rig.device.calls.clear();
    moon.drawBackground(rig.device, rig.view);
    const std::vector<std::string> textures = rig.device.only("texture");
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[0], "texture 0 stars");
    EXPECT_EQ(textures[1], "texture 0 moon");
    EXPECT_EQ(textures[2], "texture 0 cloud");
}

TEST(ThemeBackgrounds, IslandBlendsItsModelWithoutDepthAndSwitchesDepthBackOn)
{
    testsupport::TempDir dir;
    // Both background models are written as quads into a temporary load path under mesh/.
    testsupport::writeFile(dir.path() / "mesh/vt_island_back.vmd", fieldfixtures::quadModel(0, 0, 1, 1, false));
    testsupport::writeFile(dir.path() / "mesh/vt_sea_back.vmd", fieldfixtures::quadModel(0, 0, 1, 1, false));
    ThemeDevice device;
    auto context = std::make_shared<nuvo::util::ContentContext>();
    // The device lives on the stack, so the context holds it with a deleter that does nothing.
    context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(&device, [](auto*) {}));
    nuvo::util::addLoadPath(context.get(), dir.path().string());
    FieldView view(nullptr, context);
    themetest::aim(view);

    FieldVisualThemeIsland island;
    ASSERT_TRUE(island.loadResources(device, view));
    ASSERT_TRUE(island.getBackgroundModel());
    device.calls.clear();
    island.drawBackground(device, view);
    std::vector<std::string> states;
    // rfind at position 0 tests for a prefix. Calls with the listed prefixes are dropped, which
    // keeps the remaining state changes and the draw in order.
    for (const auto& c : device.calls)
        if (c.rfind("set", 0) != 0 && c.rfind("material", 0) != 0 && c.rfind("texture", 0) != 0 &&
            c.rfind("software", 0) != 0 && c.rfind("blend ", 0) != 0 && c.rfind("world", 0) != 0)
            states.push_back(c);
    // Depth test and depth write go off just around the draw and come back on right after it; then
    // the texture stage and blending are restored.
    const std::vector<std::string> want{"address 0 1 1", "lighting on", "factors 5 6", "alphablend on",
                                        "stage T- TD",   "zenable off", "zwrite off",  "draw 4 0 12 0 4",
                                        "zenable on",    "zwrite on",   "stage modulate", "alphablend off"};
    EXPECT_EQ(states, want);
    // Scaled by the sky distance around the camera.
    EXPECT_EQ(device.world[0].m[0][0], 190.0f);
    EXPECT_EQ(device.world[0].m[3][0], view.getCameraPosition().x);

    // Sea's model is drawn as it is, depth untouched.
    FieldVisualThemeSea sea;
    ASSERT_TRUE(sea.loadResources(device, view));
    device.calls.clear();
    sea.drawBackground(device, view);
    // Sea draws its model once and changes neither the depth test nor blending.
    EXPECT_TRUE(device.only("zenable").empty());
    EXPECT_TRUE(device.only("alphablend").empty());
    EXPECT_EQ(device.only("draw").size(), 1u);
}

TEST(ThemeBackgrounds, BlackClearsTheColourOnly)
{
    FieldView view;
    ThemeDevice device;
    FieldVisualThemeBlack black;
    black.drawBackground(device, view);
    // A single clear call is all that is recorded: no draw, texture or state change.
    EXPECT_EQ(device.calls, std::vector<std::string>{"clear 1 0 FF000000"});
}

} // namespace

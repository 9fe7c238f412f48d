// Hit-point gauges: the trailing part, targets and their hold time, and the
// quads of the large and the small gauge.
#include "game/objects/Enemy.h"
#include "game/objects/TypeIds.h"
#include "game/stage/GameManager.h"
#include "game/stage/HitPointGauge.h"
#include "tests/render3d/RecordingDevice.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using lumo::HitPointGauge;

// An enemy of 1000 hit points whose points the test sets.
class Player : public ro2::Enemy {
public:
    // setHitPoints writes the protected field directly, so a test can set any value without going
    // through damage or healing.
    const nuvo::util::Guid& getTypeId() const override { return ro2::enemy00TypeId(); }
    void setHitPoints(int32_t n) { hitPoints_ = n; }
};

// A token of a type other than the enemy's; the gauge accepts it as a target but draws nothing for
// it.
class Prop : public lumo::BasicToken {
public:
    Prop() : BasicToken(1.0f) {}
    const nuvo::util::Guid& getTypeId() const override { return ro2::messageBoardTypeId(); }
};

// One drawn quad as the device received it: the screen position and colour of each of its four
// corners, a single depth, and the render states in force at the draw.
struct Quad {
    float x[4];
    float y[4];
    float z;
    uint32_t color[4];
    bool blend;
    bool zEnable;
    bool zWrite;
    bool diffuseOnly; // colour and alpha from the corners, none from a texture
};

// The viewport is fixed at 800 by 600, so the expected pixel positions below are computed from
// those sizes.
struct QuadDevice : recording::RecordingDevice {
    nuvo::math::Rect getViewport() override { return {0, 0, 800, 600}; }
    void setAlphaBlendEnable(bool on) override { blend = on; }
    void setZEnable(bool on) override { zEnable = on; }
    void setZWriteEnable(bool on) override { zWrite = on; }
    void setTextureStageOps(bool textureAlpha, bool diffuseAlpha, bool textureColor, bool diffuseColor) override
    {
        // Set only when both colour and alpha come from the vertex colour alone and nothing comes
        // from the texture.
        diffuseOnly = !textureAlpha && diffuseAlpha && !textureColor && diffuseColor;
    }
    void setTextureStageModulate() override { diffuseOnly = false; }
    // Each quad has to arrive as a fan of 2 triangles over 4 pre-transformed vertices (rhw 1) with
    // position, colour and one texture coordinate. V mirrors that layout, so the stride check
    // catches any other layout.
    bool drawTriangleFan(const void* vertices, uint32_t count, uint32_t fvf, uint32_t stride) override
    {
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(fvf, uint32_t(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
        struct V {
            float x, y, z, rhw;
            uint32_t color;
            float u, v;
        };
        EXPECT_EQ(stride, sizeof(V));
        const auto* v = static_cast<const V*>(vertices);
        Quad q{};
        for (int i = 0; i < 4; ++i) {
            q.x[i] = v[i].x;
            q.y[i] = v[i].y;
            q.color[i] = v[i].color;
            EXPECT_EQ(v[i].rhw, 1.0f);
        }
        // Only the first corner's depth is kept; the checks assume all four are equal.
        q.z = v[0].z;
        q.blend = blend;
        q.zEnable = zEnable;
        q.zWrite = zWrite;
        q.diffuseOnly = diffuseOnly;
        quads.push_back(q);
        return true;
    }
    bool blend = false;
    // Depth test and depth writing start on, so a quad drawn without switching them off records
    // them as on.
    bool zEnable = true;
    bool zWrite = true;
    bool diffuseOnly = false;
    std::vector<Quad> quads;
};

TEST(HitPointGauge, TheTrailingPartFallsTwoHundredPointsASecond)
{
    auto player = boost::make_shared<Player>();
    player->setHitPoints(750);
    HitPointGauge gauge;
    gauge.setTarget(player, 0);
    EXPECT_EQ(gauge.getTrailingValue(), 750.0f);
    player->setHitPoints(600);
    gauge.update(0.0f);
    EXPECT_EQ(gauge.getHitPoints(), 600.0f);
    EXPECT_EQ(gauge.getTrailingValue(), 750.0f);
    for (int i = 0; i < 30; ++i)
        gauge.update(1.0f / 60.0f);
    EXPECT_NEAR(gauge.getTrailingValue(), 650.0f, 0.01f);
    for (int i = 0; i < 16; ++i)
        gauge.update(1.0f / 60.0f);
    EXPECT_EQ(gauge.getTrailingValue(), 600.0f) << "gone after 0.75 s";
    player->setHitPoints(900);
    gauge.update(1.0f / 60.0f);
    EXPECT_EQ(gauge.getTrailingValue(), 900.0f) << "healing shows at once";
}

// The second argument adds to the target's points: 750 + 200 gives 950. Setting the same target
// again leaves 950 unchanged. For b, 950 + 200 = 1150 is capped at the maximum of 1000. A null
// target leaves no target and a maximum of 0.
TEST(HitPointGauge, ANewTargetStartsItsTrailingPartAboveItsPoints)
{
    auto a = boost::make_shared<Player>();
    auto b = boost::make_shared<Player>();
    a->setHitPoints(750);
    b->setHitPoints(950);
    HitPointGauge gauge;
    gauge.setTarget(a, 200);
    EXPECT_EQ(gauge.getTrailingValue(), 950.0f);
    gauge.setTarget(a, 0);
    EXPECT_EQ(gauge.getTrailingValue(), 950.0f) << "the same target keeps it";
    gauge.setTarget(b, 200);
    EXPECT_EQ(gauge.getTrailingValue(), 1000.0f);
    EXPECT_TRUE(gauge.isTarget(b.get()));
    gauge.setTarget(nullptr, 0);
    EXPECT_FALSE(gauge.hasTarget());
    EXPECT_EQ(gauge.getMaxHitPoints(), 0.0f);
}

// Covers three cases in turn: a target that is not an enemy draws nothing; once the last shared
// pointer to the target is reset, the next update drops it; and a hold time of 2 s drops the
// target.
TEST(HitPointGauge, OthersAndLostTargetsDrawNothingAndAHoldDropsTheTarget)
{
    QuadDevice device;
    HitPointGauge gauge;
    auto other = boost::make_shared<Prop>();
    gauge.setTarget(other, 0);
    gauge.update(0.1f);
    gauge.draw(device);
    gauge.drawSmall(device);
    EXPECT_TRUE(device.quads.empty());

    auto player = boost::make_shared<Player>();
    gauge.setTarget(player, 0);
    player.reset();
    gauge.update(0.1f);
    gauge.draw(device);
    EXPECT_TRUE(device.quads.empty());
    EXPECT_FALSE(gauge.hasTarget());

    auto held = boost::make_shared<Player>();
    gauge.setTarget(held, 0);
    gauge.setHoldTime(2.0f);
    // 119 steps of 1/60 s add up to about 1.983 s, so the target is still held. The extra 0.001 s
    // on the next step makes sure the total passes 2 s despite float rounding. Dropping the target
    // also sets the hold time back to 0.
    for (int i = 0; i < 119; ++i)
        gauge.update(1.0f / 60.0f);
    EXPECT_TRUE(gauge.hasTarget());
    gauge.update(1.0f / 60.0f + 0.001f);
    EXPECT_FALSE(gauge.hasTarget());
    EXPECT_EQ(gauge.getHoldTime(), 0.0f);
}

TEST(HitPointGauge, TheLargeGaugeDrawsItsShadowAndThreeBars)
{
    auto player = boost::make_shared<Player>();
    player->setHitPoints(750);
    HitPointGauge gauge;
    // The y axis is flipped: a y of -0.8933333 maps to 300 × (1 + 0.8933333) − 0.5 = 567.5 pixels.
    // The x of -0.92 maps to 31.5 pixels.
    gauge.setPosition(-0.92f, -0.8933333f);
    gauge.setTarget(player, 0);
    player->setHitPoints(600);
    gauge.update(0.0f);
    QuadDevice device;
    gauge.draw(device);
    // Eight quads: five shadow quads first, then three bars. The bars are green up to 600 points,
    // red from 600 to the trailing 750, and dark red from 750 to 1000.
    ASSERT_EQ(device.quads.size(), 8u);
    const float left = 800.0f * 0.5f * (-0.92f + 1.0f) - 0.5f;
    const float top = 600.0f * 0.5f * (1.0f + 0.8933333f) - 0.5f;
    const float bottom = top + 600.0f * 0.021666666f;
    const float perPoint = 800.0f * 0.000375f;
    // With 0.3 pixels a point, the bar ends are 31.5, 211.5, 256.5 and 331.5.
    const float ends[4] = {left, left + perPoint * 600.0f, left + perPoint * 750.0f, left + perPoint * 1000.0f};
    const uint32_t colors[3] = {0xcc23d411u, 0xccf00000u, 0xcc550000u};
    // Each bar is moved another half pixel. Corners 0 and 3 take two-thirds of every channel with
    // the alpha kept, so 0xcc23d411 becomes 0xcc178d0b. Corners 1 and 2 take the full colour. The
    // bars are blended, coloured from the vertices only, and drawn without depth test or depth
    // writing.
    for (int bar = 0; bar < 3; ++bar) {
        const Quad& q = device.quads[size_t(5 + bar)];
        EXPECT_FLOAT_EQ(q.x[0], ends[bar] - 0.5f);
        EXPECT_FLOAT_EQ(q.x[1], ends[bar + 1] - 0.5f);
        EXPECT_FLOAT_EQ(q.y[0], top - 0.5f);
        EXPECT_FLOAT_EQ(q.y[2], bottom - 0.5f);
        const uint32_t c = colors[bar];
        const uint32_t dark = (c & 0xff000000u) | (((c >> 16) & 0xff) * 2 / 3) << 16 |
                              (((c >> 8) & 0xff) * 2 / 3) << 8 | ((c & 0xff) * 2 / 3);
        EXPECT_EQ(q.color[0], dark);
        EXPECT_EQ(q.color[3], dark);
        EXPECT_EQ(q.color[1], c);
        EXPECT_EQ(q.color[2], c);
        EXPECT_TRUE(q.blend);
        EXPECT_TRUE(q.diffuseOnly);
        EXPECT_FALSE(q.zEnable);
        EXPECT_FALSE(q.zWrite);
    }
    // The shadow: right side, then along the bottom.
    const float full = ends[3];
    // The first shadow quad starts at the full end, 331.5, is 5 pixels wide and starts 1 pixel
    // below the top. Corner 3 is black at alpha 0x80 and corner 0 is fully transparent, which
    // makes the fade.
    const Quad& corner = device.quads[0];
    EXPECT_FLOAT_EQ(corner.x[0], full - 0.5f);
    EXPECT_FLOAT_EQ(corner.x[1], full + 5.0f - 0.5f);
    EXPECT_FLOAT_EQ(corner.y[0], top + 1.0f - 0.5f);
    EXPECT_EQ(corner.color[3], 0x80000000u);
    EXPECT_EQ(corner.color[0], 0u);
    // The fifth shadow quad runs along the bottom edge, starting 1 pixel right of the left end.
    const Quad& foot = device.quads[4];
    EXPECT_FLOAT_EQ(foot.x[0], left + 1.0f - 0.5f);
    EXPECT_FLOAT_EQ(foot.y[0], bottom - 0.5f);
    EXPECT_EQ(foot.color[1], 0x80000000u);
    // After drawing, the device is left with the depth test on and the texture stage modulated
    // again.
    EXPECT_TRUE(device.zEnable) << "the depth test comes back";
    EXPECT_TRUE(corner.diffuseOnly) << "the shadow fades by its corners' alpha";
    EXPECT_FALSE(device.diffuseOnly) << "the stage is modulated again";
}

// The centre (0, 0) maps to pixel 399.5. Half the width is 800 × 0.00008 × 1000 / 2 = 32, and the
// height is 600 × 0.008333334 = 5 pixels. The small gauge has only its three bars and no shadow.
// Its quads use the set depth 0.25 with the depth test on and depth writing off, so nearer
// geometry can hide them.
TEST(HitPointGauge, TheSmallGaugeIsCentredAndTestsDepth)
{
    auto player = boost::make_shared<Player>();
    player->setHitPoints(500);
    HitPointGauge gauge;
    gauge.setPosition(0.0f, 0.0f);
    gauge.setDepth(0.25f);
    gauge.setTarget(player, 0);
    QuadDevice device;
    gauge.drawSmall(device);
    ASSERT_EQ(device.quads.size(), 3u);
    const float cx = 400.0f - 0.5f;
    const float half = 800.0f * 0.00008f * 1000.0f / 2.0f;
    EXPECT_FLOAT_EQ(device.quads[0].x[0], cx - half - 0.5f);
    EXPECT_FLOAT_EQ(device.quads[2].x[1], cx + half - 0.5f);
    EXPECT_FLOAT_EQ(device.quads[0].y[2], 300.0f - 0.5f + 600.0f * 0.008333334f - 0.5f);
    EXPECT_EQ(device.quads[0].z, 0.25f);
    EXPECT_TRUE(device.quads[0].zEnable);
    EXPECT_FALSE(device.quads[0].zWrite);
}

} // namespace

// createFieldGauge gives a HitPointGauge only while a Ro2GameManager exists. It gives nothing
// before the manager is built and again after it is destroyed.
TEST(HitPointGauge, TheGameManagerGivesTheFieldViewItsGauges)
{
    EXPECT_FALSE(lumo::createFieldGauge());
    {
        ro2::Ro2GameManager manager{ro2::Ro2GameEnvironment{}};
        EXPECT_TRUE(std::dynamic_pointer_cast<lumo::HitPointGauge>(lumo::createFieldGauge()));
    }
    EXPECT_FALSE(lumo::createFieldGauge());
}

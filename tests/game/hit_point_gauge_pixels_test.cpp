// The hit-point gauges as the OpenGL-backed device draws them: the large
// gauge with its shadow and three bars, and a small gauge half hidden behind
// nearer geometry, compared with a stored picture.
//
// The frame is compared with hit_point_gauges.ppm beside this file (see
// tests/support/reference_frames.h). With RO2_REWRITE_GAUGE_REFERENCE=1 the
// reference is written anew instead (look at it before committing it).
#include "game/objects/Enemy.h"
#include "game/objects/TypeIds.h"
#include "game/stage/HitPointGauge.h"
#include "tests/support/picture_rig.h"
#include "tests/support/reference_frames.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using lumo::HitPointGauge;

constexpr int kWidth = testsupport::PictureRig::kWidth;
constexpr int kHeight = testsupport::PictureRig::kHeight;
constexpr uint32_t kBackground = 0xFF406080u;

class Target : public ro2::Enemy {
public:
    const nuvo::util::Guid& getTypeId() const override { return ro2::enemy00TypeId(); }
    void setHitPoints(int32_t n) { hitPoints_ = n; }
};

struct GaugePixels : testsupport::PictureRig {
    void SetUp() override
    {
        PictureRig::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(device->setViewport({0, 0, kWidth, kHeight}));
    }

    // Pixel (x, y) as 0xRRGGBB.
    static uint32_t rgb(const nuvo::image::Image& image, int x, int y) { return image.getPixel(x, y) & 0xFFFFFFu; }
    static int red(uint32_t c) { return int(c >> 16 & 0xFF); }
    static int green(uint32_t c) { return int(c >> 8 & 0xFF); }
    static int blue(uint32_t c) { return int(c & 0xFF); }
    // A colour of alpha 0xcc over the background, as the blend gives it.
    static uint32_t over(uint32_t colour)
    {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const float src = float(colour >> shift & 0xFF);
            const float dst = float(kBackground >> shift & 0xFF);
            const float a = float(colour >> 24) / 255.0f;
            out |= uint32_t(std::lround(src * a + dst * (1.0f - a))) << shift;
        }
        return out;
    }
    static bool near(uint32_t a, uint32_t b, int tolerance)
    {
        return std::abs(red(a) - red(b)) <= tolerance && std::abs(green(a) - green(b)) <= tolerance &&
               std::abs(blue(a) - blue(b)) <= tolerance;
    }
};

TEST_F(GaugePixels, BothGaugesMatchTheirPicture)
{
    // The large gauge: 600 of 1000 points, the trailing part down from 750.
    auto big = boost::make_shared<Target>();
    big->setHitPoints(750);
    HitPointGauge large;
    large.setPosition(-0.92f, 0.6f);
    large.setTarget(big, 0);
    big->setHitPoints(600);
    large.update(0.0f);
    // A small gauge at the middle of the frame, 400 points after 300 damage.
    auto small = boost::make_shared<Target>();
    small->setHitPoints(400);
    HitPointGauge floating;
    floating.setPosition(0.0f, 0.0f);
    floating.setDepth(0.5f);
    floating.setTarget(small, 300);

    ASSERT_TRUE(device->beginScene());
    device->clear(true, true, nuvo::image::Color(kBackground));
    // Nearer geometry over the right half of the small gauge.
    device->setZEnable(true);
    device->setZWriteEnable(true);
    HitPointGauge::drawQuad(*device, 400.0f, 280.0f, 480.0f, 320.0f,
                            {0xFF202020u, 0xFF202020u, 0xFF202020u, 0xFF202020u}, 0.25f);
    large.draw(*device);
    floating.drawSmall(*device);
    const nuvo::image::ImagePtr shot = device->getRenderTargetImage();
    ASSERT_TRUE(device->endScene());
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, kWidth);
    ASSERT_EQ(shot->height, kHeight);

    // The large gauge: from pixel 31, rows 119 to 131, 0.3 pixels a point: green
    // to 211, red to 256, dark red to 331.
    const int row = 126;
    EXPECT_TRUE(near(rgb(*shot, 209, row), over(HitPointGauge::kHitPointColor), 12)) << std::hex << rgb(*shot, 209, row);
    EXPECT_GT(green(rgb(*shot, 120, row)), red(rgb(*shot, 120, row)));
    EXPECT_GT(red(rgb(*shot, 250, row)), green(rgb(*shot, 250, row))) << "the trailing part";
    EXPECT_TRUE(near(rgb(*shot, 254, row), over(HitPointGauge::kTrailingColor), 12)) << std::hex << rgb(*shot, 254, row);
    EXPECT_TRUE(near(rgb(*shot, 329, row), over(HitPointGauge::kMissingColor), 12)) << std::hex << rgb(*shot, 329, row);
    EXPECT_EQ(rgb(*shot, 20, row), kBackground & 0xFFFFFFu) << "left of the gauge";
    EXPECT_EQ(rgb(*shot, 200, 110), kBackground & 0xFFFFFFu) << "above the gauge";
    // The shadow darkens right of and below the bar, fading outwards.
    const uint32_t shadowRight = rgb(*shot, 333, row);
    EXPECT_LT(blue(shadowRight), blue(kBackground));
    EXPECT_LT(blue(rgb(*shot, 200, 134)), blue(kBackground)) << "below";
    EXPECT_LT(blue(rgb(*shot, 200, 133)), blue(rgb(*shot, 200, 135))) << "fading";
    EXPECT_EQ(rgb(*shot, 340, row), kBackground & 0xFFFFFFu) << "past the shadow";

    // The small gauge: 64 pixels for 1000 points from pixel 367, rows 299 to 303:
    // green to 393, red to 412; the nearer quad covers it from 400 on.
    EXPECT_GT(green(rgb(*shot, 380, 302)), red(rgb(*shot, 380, 302)));
    EXPECT_GT(red(rgb(*shot, 395, 302)), green(rgb(*shot, 395, 302))) << "the trailing part up to 700";
    EXPECT_EQ(rgb(*shot, 420, 302), 0x202020u) << "hidden behind the nearer quad";
    EXPECT_EQ(rgb(*shot, 380, 296), kBackground & 0xFFFFFFu) << "no shadow above";
    EXPECT_EQ(rgb(*shot, 380, 308), kBackground & 0xFFFFFFu) << "nor below";

    const fs::path reference = fs::path(RO2_SOURCE_ROOT) / "tests" / "game" / "hit_point_gauges.ppm";
    EXPECT_TRUE(testsupport::matchesReference(*shot, reference, "RO2_REWRITE_GAUGE_REFERENCE"));
}

} // namespace

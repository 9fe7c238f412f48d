// The hit-point gauges as the OpenGL-backed device draws them: the large
// gauge with its shadow and three bars, and a small gauge half hidden behind
// nearer geometry, compared with a stored picture.
//
// The frame is box-averaged to 200 x 150 and compared with
// hit_point_gauges.ppm beside this file: equal when 99 % of the cells differ
// by at most 16 in every channel. With RO2_REWRITE_GAUGE_REFERENCE=1 the
// reference is written anew instead (look at it before committing it).
#include "game/objects/Enemy.h"
#include "game/objects/TypeIds.h"
#include "game/stage/HitPointGauge.h"
#include "tests/support/picture_rig.h"

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using lumo::HitPointGauge;

constexpr int kCells = 4; // pixels per side of one compared cell
constexpr int kWidth = testsupport::PictureRig::kWidth;
constexpr int kHeight = testsupport::PictureRig::kHeight;
constexpr uint32_t kBackground = 0xFF406080u;

class Target : public ro2::Enemy {
public:
    const nuvo::util::Guid& getTypeId() const override { return ro2::enemy00TypeId(); }
    void setHitPoints(int32_t n) { hitPoints_ = n; }
};

// Red, green and blue of each 4 x 4 cell, rows top to bottom.
struct Cells {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

Cells averageCells(const nuvo::image::Image& image)
{
    Cells out;
    out.width = image.width / kCells;
    out.height = image.height / kCells;
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    for (int cy = 0; cy < out.height; ++cy)
        for (int cx = 0; cx < out.width; ++cx) {
            uint32_t sum[3] = {};
            for (int y = 0; y < kCells; ++y)
                for (int x = 0; x < kCells; ++x) {
                    const uint32_t argb = image.getPixel(cx * kCells + x, cy * kCells + y);
                    sum[0] += (argb >> 16) & 0xFF;
                    sum[1] += (argb >> 8) & 0xFF;
                    sum[2] += argb & 0xFF;
                }
            uint8_t* p = out.rgb.data() + (size_t(cy) * size_t(out.width) + size_t(cx)) * 3;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((sum[c] + kCells * kCells / 2) / (kCells * kCells));
        }
    return out;
}

bool writeCells(const fs::path& path, const Cells& cells)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << cells.width << " " << cells.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(cells.rgb.data()), std::streamsize(cells.rgb.size()));
    return bool(out);
}

bool readCells(const fs::path& path, Cells& cells)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> cells.width >> cells.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        cells.width <= 0 || cells.height <= 0 || cells.width > 4096 || cells.height > 4096)
        return false;
    in.get();
    cells.rgb.resize(size_t(cells.width) * size_t(cells.height) * 3);
    in.read(reinterpret_cast<char*>(cells.rgb.data()), std::streamsize(cells.rgb.size()));
    return bool(in);
}

// The share of cells whose channels all lie within 16 of the reference's.
double shareAlike(const Cells& a, const Cells& b)
{
    if (a.width != b.width || a.height != b.height)
        return 0.0;
    size_t alike = 0;
    const size_t count = size_t(a.width) * size_t(a.height);
    for (size_t i = 0; i < count; ++i) {
        bool same = true;
        for (size_t c = 0; c < 3; ++c)
            same = same && std::abs(int(a.rgb[i * 3 + c]) - int(b.rgb[i * 3 + c])) <= 16;
        alike += same ? 1 : 0;
    }
    return double(alike) / double(count);
}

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

    const Cells seen = averageCells(*shot);
    const fs::path reference = fs::path(RO2_SOURCE_ROOT) / "tests" / "game" / "hit_point_gauges.ppm";
    const char* rewrite = std::getenv("RO2_REWRITE_GAUGE_REFERENCE");
    if (rewrite != nullptr && std::string(rewrite) == "1") {
        EXPECT_TRUE(writeCells(reference, seen)) << reference;
        return;
    }
    Cells expected;
    ASSERT_TRUE(readCells(reference, expected)) << "no reference " << reference;
    const double share = shareAlike(seen, expected);
    if (share < 0.99) {
        const fs::path written = fs::temp_directory_path() / "hit_point_gauges.seen.ppm";
        writeCells(written, seen);
        ADD_FAILURE() << "only " << share * 100.0 << " % of the cells match " << reference << "; the frame seen is "
                      << written;
    }
}

} // namespace

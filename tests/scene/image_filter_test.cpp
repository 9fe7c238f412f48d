// The seven image filters: parameters, extents, no-op and cover rules, and
// their pixels compared with the image operations called directly.
#include "scene/ImageFilter.h"
#include "scene/LayerImageLimits.h"
#include "tests/scene/filter_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

using namespace qel::imagefilter;
using namespace scenetest;
using nuvo::image::Image;

namespace {

// Creates a filter by name and applies each (index, value) pair in order. The reader is passed for
// filters whose parameters load images. A failed creation is recorded as a non-fatal test failure.
FilterPtr make(const char* name, std::initializer_list<std::pair<int, int>> params, qel::ZetReader* zet = nullptr)
{
    FilterPtr f = createFilter(name, zet);
    EXPECT_TRUE(f) << name;
    for (auto [i, v] : params)
        f->setParam(i, v);
    return f;
}

// Each of the seven exact names must create a filter that reports the same type name and the
// listed parameter count, in matching order.
TEST(ImageFilterTest, FactoryKnowsExactlyTheSevenNames)
{
    const char* names[] = {"IMAGE_BLEND_FILTER", "HOR_WAVE_FILTER",      "VER_WAVE_FILTER",     "BOX_BLUR_FILTER",
                           "MASK_FILTER",        "COLOR_OVERLAY_FILTER", "NOISE_OVERLAY_FILTER"};
    const int counts[] = {2, 3, 3, 3, 6, 4, 10};
    for (size_t k = 0; k < 7; ++k) {
        FilterPtr f = createFilter(names[k], nullptr);
        ASSERT_TRUE(f) << names[k];
        EXPECT_STREQ(f->getTypeName(), names[k]);
        EXPECT_EQ(f->getParamCount(), counts[k]) << names[k];
    }
    // A different case, a missing suffix, a trailing space and unknown names are all rejected. The
    // 12-character string keeps a NUL after the name, so its rejection shows that the whole string
    // is compared.
    const std::string bad[] = {"", "box_blur_filter", "BOX_BLUR", "BOX_BLUR_FILTER ", std::string("MASK_FILTER\0", 12),
                               "NOISE_FILTER"};
    for (const std::string& name : bad)
        EXPECT_FALSE(createFilter(name, nullptr)) << name;
}

// Defaults and channel descriptors are checked per parameter, and descriptors are compared by
// pointer identity. Image parameters use the image descriptor, and some noise parameters use the
// discrete one.
TEST(ImageFilterTest, DefaultsAndDescriptors)
{
    struct Case {
        const char* name;
        std::vector<int32_t> defaults;
        std::vector<const qel::LayerChannelInfo*> infos;
    };
    const auto* n = &qel::kChannelInfoNumber;
    const auto* d = &qel::kChannelInfoDiscrete;
    const auto* img = &qel::kChannelInfoImage;
    const Case cases[] = {
        {"BOX_BLUR_FILTER", {0, 0, 100}, {n, n, n}},
        {"HOR_WAVE_FILTER", {0, 100, 0}, {n, n, n}},
        {"VER_WAVE_FILTER", {0, 100, 0}, {n, n, n}},
        {"MASK_FILTER", {-1, 0, 0, 0, 128, 128}, {img, n, n, n, n, n}},
        {"COLOR_OVERLAY_FILTER", {0, 0, 0, 0}, {n, n, n, n}},
        {"IMAGE_BLEND_FILTER", {-1, 0}, {img, n}},
        {"NOISE_OVERLAY_FILTER", {0, 0, 0, 0, 7, 0, 0, 0, 255, 0}, {n, d, d, d, d, n, n, n, n, d}},
    };
    for (const Case& c : cases) {
        FilterPtr f = createFilter(c.name, nullptr);
        for (int i = 0; i < f->getParamCount(); ++i) {
            EXPECT_EQ(f->getParam(i), c.defaults[size_t(i)]) << c.name << " " << i;
            EXPECT_EQ(f->getParamInfo(i), c.infos[size_t(i)]) << c.name << " " << i;
        }
        // A new mask hides the image; a new noise overlay covers it.
        const bool drawsByDefault = c.infos.size() == 6 || c.infos.size() == 10;
        // Only the mask (6 parameters) and the noise overlay (10) have those sizes, so the size
        // alone picks the two filters that draw with their defaults.
        EXPECT_EQ(f->isNoOp(), !drawsByDefault) << c.name;
        // Out-of-range indexes on either side read as 0 and have no descriptor, and setting them
        // reports no change.
        EXPECT_EQ(f->getParam(-1), 0);
        EXPECT_EQ(f->getParam(f->getParamCount()), 0);
        EXPECT_EQ(f->getParamInfo(f->getParamCount()), nullptr);
        EXPECT_FALSE(f->setParam(f->getParamCount(), 5));
        EXPECT_FALSE(f->setParam(-1, 5));
    }
}

// setParam returns true only when the stored value changes. The blur strength's default is 100, so
// setting 100 returns false.
TEST(ImageFilterTest, SetParamAnswersWhetherTheValueChanged)
{
    FilterPtr f = createFilter("BOX_BLUR_FILTER", nullptr);
    EXPECT_FALSE(f->setParam(2, 100));
    EXPECT_TRUE(f->setParam(2, 50));
    EXPECT_FALSE(f->setParam(2, 50));
    EXPECT_EQ(f->getParam(2), 50);
}

// Each row sets its parameters on a new filter and then checks both flags. Only the image blend at
// opacity 255 counts as a full cover. Opacity 254 or 1 draws but does not cover, and opacity 0 is
// a no-op.
TEST(ImageFilterTest, NoOpAndCoverRules)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> params;
        bool noOp;
        bool cover;
    };
    const Case cases[] = {
        {"BOX_BLUR_FILTER", {}, true, false},
        {"BOX_BLUR_FILTER", {{0, 1}}, false, false},
        {"BOX_BLUR_FILTER", {{1, 1}}, false, false},
        {"BOX_BLUR_FILTER", {{2, 99}}, false, false},
        {"BOX_BLUR_FILTER", {{0, -5}, {1, -1}}, true, false}, // negative radii count as 0
        {"HOR_WAVE_FILTER", {{0, -3}}, false, false},
        {"VER_WAVE_FILTER", {{1, 0}, {2, 90}}, true, false},
        {"COLOR_OVERLAY_FILTER", {{0, 255}, {3, 0}}, true, false},
        {"COLOR_OVERLAY_FILTER", {{3, 1}}, false, false},
        {"MASK_FILTER", {{1, 255}, {4, 100}, {5, 100}}, true, false},
        {"MASK_FILTER", {{1, 255}, {4, 127}, {5, 128}}, false, false},
        {"MASK_FILTER", {{1, 254}, {4, 0}, {5, 0}}, false, false},
        {"NOISE_OVERLAY_FILTER", {{4, 4}, {5, 0}}, true, false},
        {"NOISE_OVERLAY_FILTER", {{4, 4}, {5, 1}}, false, false},
        {"NOISE_OVERLAY_FILTER", {{4, 6}, {7, 0}}, true, false},
        {"NOISE_OVERLAY_FILTER", {{4, 6}, {7, -20}}, true, false}, // clamped to 0
        {"NOISE_OVERLAY_FILTER", {{4, 7}, {8, 0}}, true, false},
        {"NOISE_OVERLAY_FILTER", {{4, 3}, {8, 0}}, false, false},
        {"IMAGE_BLEND_FILTER", {{1, 0}}, true, false},
        {"IMAGE_BLEND_FILTER", {{1, 1}}, false, false},
        {"IMAGE_BLEND_FILTER", {{1, 254}}, false, false},
        {"IMAGE_BLEND_FILTER", {{1, 255}}, false, true},
    };
    // The case number in the messages is the row's index in cases.
    for (const Case& c : cases) {
        FilterPtr f = createFilter(c.name, nullptr);
        for (auto [i, v] : c.params)
            f->setParam(i, v);
        EXPECT_EQ(f->isNoOp(), c.noOp) << c.name << " case " << (&c - cases);
        EXPECT_EQ(f->isFullCover(), c.cover) << c.name << " case " << (&c - cases);
    }
}

// For growing filters the first two fields grow by the amount and the sizes by twice it. A blur
// with rx 4, ry 2 gives 3+4=7, -2+2=0, 100+8=108 and 50+4=54. A negative wave amplitude grows the
// extent as much as a positive one.
TEST(ImageFilterTest, ExtentsGrowByRadiusAndAmplitude)
{
    const Extent in {3, -2, 100, 50};
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> params;
        Extent out;
    };
    // The second blur row clamps rx -4 to 0 and ry to 4096: -2+4096=4094 and 50+8192=8242. A wave
    // amplitude of INT_MIN becomes 4096, giving 3+4096=4099 and 100+8192=8292.
    const Case cases[] = {
        {"BOX_BLUR_FILTER", {{0, 4}, {1, 2}}, {7, 0, 108, 54}},
        {"BOX_BLUR_FILTER", {{0, -4}, {1, 1000000000}}, {3, 4094, 100, 8242}},
        {"HOR_WAVE_FILTER", {{0, 10}}, {13, -2, 120, 50}},
        {"HOR_WAVE_FILTER", {{0, -10}}, {13, -2, 120, 50}},
        {"HOR_WAVE_FILTER", {{0, INT_MIN}}, {4099, -2, 8292, 50}},
        {"VER_WAVE_FILTER", {{0, 6}}, {3, 4, 100, 62}},
        {"MASK_FILTER", {{1, 3}}, in},
        {"COLOR_OVERLAY_FILTER", {{3, 9}}, in},
        {"NOISE_OVERLAY_FILTER", {}, in},
        {"IMAGE_BLEND_FILTER", {{1, 100}}, in}, // no blend image: the input alone
    };
    for (const Case& c : cases) {
        FilterPtr f = createFilter(c.name, nullptr);
        for (auto [i, v] : c.params)
            f->setParam(i, v);
        EXPECT_EQ(f->getOutputRect(in), c.out) << c.name << " case " << (&c - cases);
        // The comparison always resolves to c.out, so the input extent must equal the output
        // extent in every row.
        EXPECT_EQ(f->getInputRect(in), c.out == in ? in : c.out) << c.name;
        // Nothing in, nothing out.
        EXPECT_TRUE(f->getOutputRect(Extent {}).empty()) << c.name;
    }
}

// Radii clamp to 0..4096. Amplitudes take the absolute value capped at 4096, and INT_MIN still
// gives 4096.
TEST(ImageFilterTest, LimitsOfRadiiAmplitudesAndImageSizes)
{
    EXPECT_EQ(qel::limitFilterRadius(-1), 0);
    EXPECT_EQ(qel::limitFilterRadius(INT_MIN), 0);
    EXPECT_EQ(qel::limitFilterRadius(4096), 4096);
    EXPECT_EQ(qel::limitFilterRadius(1000000000), 4096);
    EXPECT_EQ(qel::limitFilterAmplitude(-17), 17);
    EXPECT_EQ(qel::limitFilterAmplitude(INT_MIN), 4096);
    EXPECT_EQ(qel::limitFilterAmplitude(INT_MAX), 4096);
    // Size is limited by area, 8192 * 8192 = 2^26 pixels, so a 1 x 2^26 image passes. A side
    // beyond the 32-bit range fails even when the area is 0.
    EXPECT_TRUE(qel::isLayerImageSizeAllowed(8192, 8192));
    EXPECT_FALSE(qel::isLayerImageSizeAllowed(8193, 8192));
    EXPECT_TRUE(qel::isLayerImageSizeAllowed(1, int64_t(1) << 26)); // no limit per side
    EXPECT_TRUE(qel::isLayerImageSizeAllowed(0, INT32_MAX));
    EXPECT_FALSE(qel::isLayerImageSizeAllowed(0, int64_t(INT32_MAX) + 1));
    // createLayerImage refuses sizes over the area limit, origins beyond the 32-bit range, and
    // INT32_MIN, whose negation does not fit.
    EXPECT_FALSE(qel::createLayerImage(8193, 8192, 0, 0));
    EXPECT_FALSE(qel::createLayerImage(10, 10, int64_t(INT32_MAX) + 1, 0));
    EXPECT_FALSE(qel::createLayerImage(10, 10, INT32_MIN, 0)); // -origin does not fit
    auto image = qel::createLayerImage(3, 2, -7, 9);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->originX, -7);
    EXPECT_EQ(image->originY, 9);
}

// The divisor is (2rx+1)(2ry+1) * strength / 100, truncated and at least 1. For example, 1, 1, 50
// gives 9 * 50 / 100 = 4. Strength 0, strength -50, and 0, 0, 1 (1 / 100 = 0) all give 1. Negative
// radii count as 0, so -3, 1 gives 3. rx 1e9 clamps to 4096 and gives 8193. The last row needs 64
// bits.
TEST(ImageFilterTest, BoxBlurDivisor)
{
    struct Case {
        int rx, ry, strength;
        int64_t divisor;
    };
    const Case cases[] = {
        {0, 0, 100, 1},   {1, 1, 100, 9},          {1, 1, 50, 4},     {2, 0, 100, 5}, {1, 1, 0, 1},
        {1, 1, -50, 1},   {-3, 1, 100, 3},         {1, 1, 1000, 90},  {0, 0, 1, 1},
        {1000000000, 0, 100, 8193}, {4096, 4096, INT_MAX, int64_t(8193) * 8193 * INT_MAX / 100},
    };
    for (const Case& c : cases) {
        BoxBlurFilter f;
        f.setParam(0, c.rx);
        f.setParam(1, c.ry);
        f.setParam(2, c.strength);
        EXPECT_EQ(f.divisor(), c.divisor) << c.rx << " " << c.ry << " " << c.strength;
    }
}

TEST(ImageFilterTest, MaskRamp)
{
    MaskFilter f(nullptr);
    uint8_t t[256];
    // Centre 128, width 0: start 128 and end 128.
    f.setParam(4, 128);
    f.setParam(5, 0);
    f.buildRamp(t);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], i <= 128 ? 0 : 255) << i;
    // Centre 128, width 128: start 0, end 255.
    f.setParam(5, 128);
    f.buildRamp(t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[254], 254);
    EXPECT_EQ(t[255], 255);
    // Centre 100, width 10: start 90, end 109.
    f.setParam(4, 100);
    f.setParam(5, 10);
    f.buildRamp(t);
    EXPECT_EQ(t[90], 0);
    EXPECT_EQ(t[91], 255 / 19);
    EXPECT_EQ(t[108], 18 * 255 / 19);
    EXPECT_EQ(t[109], 255);
    // Extreme values do not wrap.
    f.setParam(4, INT_MAX);
    f.setParam(5, INT_MIN);
    f.buildRamp(t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 0);
}

TEST(ImageFilterTest, NoiseSelectorsAndColour)
{
    const uint32_t expected[] = {0, 8, 16, 24, 32, 40, 48, 56};
    // selector(s) is 8 * s for s in 0..7, and 0 for anything outside that range.
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(NoiseOverlayFilter::selector(s), expected[s]);
    EXPECT_EQ(NoiseOverlayFilter::selector(8), 0u);
    EXPECT_EQ(NoiseOverlayFilter::selector(-1), 0u);
    NoiseOverlayFilter f;
    // colour() packs parameter 8 as alpha, then 7, 6 and 5 as the three colour bytes from high to
    // low, each clamped to 0..255. Here 128, -4, 300 and 1 become 0x80, 0x00, 0xFF and 0x01.
    f.setParam(5, 1);
    f.setParam(6, 300);
    f.setParam(7, -4);
    f.setParam(8, 128);
    EXPECT_EQ(f.colour(), 0x8000FF01u);
}

// Each filter's apply against the image operation called with the arguments
// the filter is meant to pass.
TEST(ImageFilterTest, PixelsMatchTheImageOperations)
{
    // Each filter's apply must produce the same pixels as the direct image call it stands for, on
    // two destinations sized and placed at the filter's output extent.
    ImageScenario scenario;
    qel::ZetReader* zet = &scenario.rig.zet;
    // The source is created with -4 and 6 and sits at image coordinates x = 4, y = -6.
    auto src = randomArgb(30, 20, -4, 6);
    const int x = 4, y = -6, w = 30, h = 20; // image coordinates of the source
    struct Case {
        const char* label;
        FilterPtr filter;
        std::function<void(Image&)> direct;
    };
    const Image* s = src.get();
    auto maskImage = qel::loadImageResource(zet, 0);
    auto blendImage = qel::loadImageResource(zet, 1);
    std::vector<Case> cases;
    // The blur reads a source area widened by the radius on each side. Its divisor follows the
    // rule tested above: 9 at full strength, 4 at half strength, and 7 for a 3 x 0 radius.
    cases.push_back({"blur 1 1 100", make("BOX_BLUR_FILTER", {{0, 1}, {1, 1}}),
                     [&](Image& d) { d.drawBoxBlur(s, x - 1, y - 1, w + 2, h + 2, x, y, w, h, x - 1, y - 1, 1, 1, 9); }});
    cases.push_back({"blur 1 1 50", make("BOX_BLUR_FILTER", {{0, 1}, {1, 1}, {2, 50}}),
                     [&](Image& d) { d.drawBoxBlur(s, x - 1, y - 1, w + 2, h + 2, x, y, w, h, x - 1, y - 1, 1, 1, 4); }});
    cases.push_back({"blur 3 0 100", make("BOX_BLUR_FILTER", {{0, 3}}),
                     [&](Image& d) { d.drawBoxBlur(s, x - 3, y, w + 6, h, x, y, w, h, x - 3, y, 3, 0, 7); }});
    // The destination span widens by the amplitude on each side. A negative amplitude widens it by
    // its absolute value, 5 here.
    cases.push_back({"hor wave", make("HOR_WAVE_FILTER", {{0, 10}, {1, 17}, {2, 30}}),
                     [&](Image& d) { d.drawWaveHorizontal(s, x, y, x, y, w, h, 10, 17, 30, x - 10, w + 20); }});
    cases.push_back({"hor wave negative", make("HOR_WAVE_FILTER", {{0, -5}, {1, 9}}),
                     [&](Image& d) { d.drawWaveHorizontal(s, x, y, x, y, w, h, -5, 9, 0, x - 5, w + 10); }});
    cases.push_back({"ver wave", make("VER_WAVE_FILTER", {{0, 4}, {1, 11}, {2, -45}}),
                     [&](Image& d) { d.drawWaveVertical(s, x, y, x, y, w, h, 4, 11, -45, y - 4, h + 8); }});
    // The mask value is the ramp entry at the progress, t[100]. Parameters 2 and 3 (3 and -2)
    // shift the mask to x - 3, y + 2.
    cases.push_back({"mask", make("MASK_FILTER", {{0, 0}, {1, 100}, {2, 3}, {3, -2}, {4, 120}, {5, 30}}, zet),
                     [&](Image& d) {
                         uint8_t t[256];
                         MaskFilter m(nullptr);
                         m.setParam(4, 120);
                         m.setParam(5, 30);
                         m.buildRamp(t);
                         d.drawMaskTransitionTable(s, x, y, x, y, w, h, maskImage.get(), t[100], x - 3, y + 2, t, 256);
                     }});
    // A progress of 1000 is clamped to 255, and the ramp comes from the default centre and width.
    cases.push_back({"mask progress clamped", make("MASK_FILTER", {{0, 0}, {1, 1000}}, zet), [&](Image& d) {
                         uint8_t t[256];
                         MaskFilter(nullptr).buildRamp(t);
                         d.drawMaskTransitionTable(s, x, y, x, y, w, h, maskImage.get(), t[255], x, y, t, 256);
                     }});
    // Parameters 0 to 3 become the tint: 255, 0, 0 with alpha 128 gives 0x80FF0000. The clamped
    // row turns 999, -9, 7, 400 into 0xFFFF0007.
    cases.push_back({"colour overlay", make("COLOR_OVERLAY_FILTER", {{0, 255}, {1, 0}, {2, 0}, {3, 128}}),
                     [&](Image& d) {
                         d.copyWithAlpha(s, x, y, x, y, w, h, 255);
                         d.tintRect(x, y, w, h, 0x80FF0000);
                     }});
    cases.push_back({"colour overlay clamped", make("COLOR_OVERLAY_FILTER", {{0, 999}, {1, -9}, {2, 7}, {3, 400}}),
                     [&](Image& d) {
                         d.copyWithAlpha(s, x, y, x, y, w, h, 255);
                         d.tintRect(x, y, w, h, 0xFFFF0007);
                     }});
    // Parameters 1 to 4 (6, 1, 2, 3) pass through selector to become 48, 8, 16, 24. Parameter 7 =
    // 200 with the default parameter 8 = 255 gives 0xFFC80000, and parameters 0 and 9 pass as they
    // are.
    cases.push_back({"noise", make("NOISE_OVERLAY_FILTER", {{0, 99}, {1, 6}, {2, 1}, {3, 2}, {4, 3}, {7, 200}, {9, 1}}),
                     [&](Image& d) {
                         d.copyWithAlpha(s, x, y, x, y, w, h, 255);
                         d.blendNoise2(x, y, w, h, 0xFFC80000, 48, 8, 16, 24, 99, 1);
                     }});
    // Without a blend image the source is copied with alpha 255 - 100 = 155.
    cases.push_back({"blend without image", make("IMAGE_BLEND_FILTER", {{1, 100}}),
                     [&](Image& d) { d.copyWithAlpha(s, x, y, x, y, w, h, 155); }});
    cases.push_back({"blend", make("IMAGE_BLEND_FILTER", {{0, 1}, {1, 100}}, zet), [&](Image& d) {
                         // Union of (4, -6, 30, 20) and (10, -5, 40, 30).
                         d.crossfadeAlphaRegions(s, blendImage.get(), 4, -6, 4, -6, 4, -6, 46, 31, 100);
                     }});
    for (const Case& c : cases) {
        const Extent out = c.filter->getOutputRect(extentOf(s));
        auto got = marked(int(out.w), int(out.h), int(out.x), int(out.y));
        auto want = marked(int(out.w), int(out.h), int(out.x), int(out.y));
        EXPECT_TRUE(c.filter->apply(*got, s)) << c.label;
        c.direct(*want);
        EXPECT_TRUE(samePixels(*got, *want)) << c.label;
    }
}

// An amplitude animated from +10 to -10 shows the wave and then its mirror
// image: every line moves by the opposite offset, in an output of the same size.
TEST(ImageFilterTest, NegativeAmplitudeMirrorsTheWave)
{
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        // One opaque pixel per line, at 0 along the wave's axis.
        auto src = nuvo::image::createImageBARGB(vertical ? 24 : 1, vertical ? 1 : 24, false);
        src->fillRectReplace(0, 0, src->width, src->height, 0xFF102030);
        auto offsets = [&](int amplitude) {
            FilterPtr f = make(vertical ? "VER_WAVE_FILTER" : "HOR_WAVE_FILTER", {{0, amplitude}, {1, 17}, {2, 30}});
            const Extent out = f->getOutputRect(extentOf(src.get()));
            EXPECT_EQ(vertical ? out.h : out.w, 21);
            auto dst = marked(int(out.w), int(out.h), int(out.x), int(out.y));
            EXPECT_TRUE(f->apply(*dst, src.get()));
            std::vector<int> found;
            for (int line = 0; line < 24; ++line) {
                std::vector<int> at;
                for (int k = -10; k <= 10; ++k)
                    if ((vertical ? dst->getAlpha(line, k) : dst->getAlpha(k, line)) == 255)
                        at.push_back(k);
                EXPECT_EQ(at.size(), 1u) << "line " << line;
                found.push_back(at.empty() ? 99 : at[0]);
            }
            return found;
        };
        const std::vector<int> up = offsets(10), down = offsets(-10);
        EXPECT_EQ(*std::max_element(up.begin(), up.end()), 9); // 10 x sin, truncated
        for (int line = 0; line < 24; ++line)
            EXPECT_EQ(down[size_t(line)], -up[size_t(line)]) << "line " << line;
    }
}

TEST(ImageFilterTest, ColourOverlayTintsHalfWayAndKeepsAlpha)
{
    auto src = nuvo::image::createImageBARGB(2, 1, false);
    src->fillRectReplace(0, 0, 2, 1, 0x600000FF);
    FilterPtr f = make("COLOR_OVERLAY_FILTER", {{0, 255}, {1, 0}, {2, 0}, {3, 128}});
    auto dst = marked(2, 1, 0, 0);
    ASSERT_TRUE(f->apply(*dst, src.get()));
    const uint32_t p = dst->getPixel(0, 0);
    EXPECT_EQ(dst->getAlpha(0, 0), 0x60);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(p & 0xFF), 127, 1);
}

// A null source, a zero-width source and an 8-bit gray source all make apply return false.
TEST(ImageFilterTest, NothingToDrawFromNoSourceOrAnUnreadableOne)
{
    auto dst = marked(4, 4, 0, 0);
    auto empty = nuvo::image::createImageBARGB(0, 3, false);
    auto gray = nuvo::image::createImageBS(4, 4);
    for (const char* name : {"BOX_BLUR_FILTER", "HOR_WAVE_FILTER", "VER_WAVE_FILTER", "MASK_FILTER",
                             "COLOR_OVERLAY_FILTER", "NOISE_OVERLAY_FILTER", "IMAGE_BLEND_FILTER"}) {
        FilterPtr f = make(name, {{0, 1}, {1, 1}, {3, 1}});
        EXPECT_FALSE(f->apply(*dst, nullptr)) << name;
        EXPECT_FALSE(f->apply(*dst, empty.get())) << name;
        EXPECT_FALSE(f->apply(*dst, gray.get())) << name;
    }
    // No filter touched the destination on any of the refused sources, so the marked pixel is
    // unchanged.
    EXPECT_EQ(dst->getPixel(0, 0), 0xADBEEFu);
}

// Index 1 loads a 40 x 30 image with extent (-10, 5), and at opacity 255 the filter covers fully.
// An empty input gives the image's extent alone. With no source, apply draws the image at the
// opacity, 90 here.
TEST(ImageFilterTest, ImageBlendCoversWithItsImageAndFadesInWithoutSource)
{
    ImageScenario scenario;
    FilterPtr f = make("IMAGE_BLEND_FILTER", {{0, 1}, {1, 255}}, &scenario.rig.zet);
    auto image = f->getImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(extentOf(image.get()), (Extent {-10, 5, 40, 30}));
    EXPECT_TRUE(f->isFullCover());
    // Output extent: the union with the input.
    EXPECT_EQ(f->getOutputRect({0, 0, 20, 20}), (Extent {0, 5, 50, 30}));
    EXPECT_EQ(f->getOutputRect({}), (Extent {-10, 5, 40, 30}));
    // No source: the blend image at the opacity.
    f->setParam(1, 90);
    auto got = marked(40, 30, -10, 5);
    auto want = marked(40, 30, -10, 5);
    EXPECT_TRUE(f->apply(*got, nullptr));
    want->copyWithAlpha(image.get(), 10, -5, 10, -5, 40, 30, 90);
    EXPECT_TRUE(samePixels(*got, *want));
    // Releasing the image.
    EXPECT_TRUE(f->setParam(0, -1));
    EXPECT_FALSE(f->getImage());
}

// decodes counts image decodes. Loading index 0 decodes once, and setting the same index again
// reports no change and does not decode. Undecodable or missing indexes leave no mask but still
// store the index.
TEST(ImageFilterTest, ImageParametersLoadOnceAndUnloadableIndexesLeaveNoImage)
{
    ImageScenario scenario;
    qel::ZetReader* zet = &scenario.rig.zet;
    MaskFilter mask(zet);
    EXPECT_TRUE(mask.setParam(0, 0));
    EXPECT_EQ(ImageScenario::decodes, 1);
    EXPECT_TRUE(mask.getMask());
    EXPECT_FALSE(mask.setParam(0, 0));
    EXPECT_EQ(ImageScenario::decodes, 1);
    EXPECT_TRUE(mask.setParam(0, 2)); // cannot be decoded
    EXPECT_FALSE(mask.getMask());
    EXPECT_TRUE(mask.setParam(0, 99)); // no such resource
    EXPECT_FALSE(mask.getMask());
    EXPECT_EQ(mask.getParam(0), 99);
    // Without a mask, progress 255 and a ramp ending below 255 the mask is a no-op.
    mask.setParam(1, 255);
    mask.setParam(4, 100);
    mask.setParam(5, 100);
    EXPECT_TRUE(mask.isNoOp());
    mask.setParam(0, 0);
    EXPECT_FALSE(mask.isNoOp());
}

} // namespace

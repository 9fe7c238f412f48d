// Bilinear and nearest affine drawing: the span split, the sampling, the
// workers' stated values, the nearest rows, and differential runs of the
// dispatchers against the reference model.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/raster/AffineDraw.h"
#include "image/raster/AffineNearest.h"
#include "image/raster/AffineSmooth.h"
#include "image/raster/TransformSetup.h"
#include "platform/math/Matrix3.h"
#include "tests/support/affine_reference.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace nuvo::image;
using namespace testsupport::blendref;
using nuvo::math::vecmath::Matrix3;

// One source pixel in the bilinear fixed point, with 15 fractional bits, so 16384 is half a pixel.
constexpr int32_t kPx = 32768;

// ---------------------------------------------------------------------------
// Fixed-point mapping and the span split.

FixedMatrix unitMatrix()
{
    // Starts from all zeros, so translations and the source rectangle stay zero until a test sets
    // them; only the diagonal is one pixel.
    FixedMatrix m{};
    m.m00 = kPx;
    m.m11 = kPx;
    m.m22 = kPx;
    return m;
}

TEST(AffineSmoothSplit, MapXGivesThePixelCentre)
{
    FixedMatrix m = unitMatrix();
    m.m20 = 5 * kPx;
    // With m00 one pixel and m20 five, column 3 maps to its centre 3.5 plus 5, which is 8.5 ×
    // 32768 = 278528. Less the half pixel, that is 8 whole pixels.
    EXPECT_EQ(m.mapX(3, 7), 278528);
    EXPECT_EQ(m.mapX(3, 7) - 16384, 8 * kPx);
    m.m10 = -3;  // halves truncate toward zero each on its own
    // Trace: 16384 comes from m00, -1 from m10 = -3, and 163840 from m20.
    EXPECT_EQ(m.mapX(0, 0), kPx / 2 + 5 * kPx - 1);
}

// One span of n destination pixels walked along u from a start by a fixed step. lead, mid and
// trail are the expected counts of positions before, inside and after the source's u range.
struct SplitCase {
    int32_t n;
    double u;      // pixels
    double step;   // pixels per destination pixel
    int32_t width; // source rectangle width in pixels (x from 0)
    int32_t lead, mid, trail;
};

class AffineSmoothSplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AffineSmoothSplitTable, LeadMiddleTrail)
{
    const SplitCase c = GetParam();
    FixedMatrix m = unitMatrix();
    // srcW of width - 1 pixels makes the u range [0, width - 1]. v stays one pixel inside a
    // four-pixel-high range, so only u decides the split.
    m.m00 = int32_t(c.step * kPx);
    m.srcX = 0;
    m.srcW = (c.width - 1) * kPx;
    m.srcY = 0;
    m.srcH = 4 * kPx;
    const int64_t u = int64_t(c.u * kPx), v = kPx;
    const int32_t lead = m.countLeadingOutside(c.n, u, v);
    // The trailing count takes the leading one as its start.
    const int32_t trail = m.countTrailingOutside(c.n, u, v, lead);
    EXPECT_EQ(lead, c.lead);
    EXPECT_EQ(c.n - lead - trail, c.mid);
    EXPECT_EQ(trail, c.trail);
}

// A position exactly on the upper bound counts as inner when the walk is still or moves left (u 3
// with step 0 or -1), but trails when it moves right. On the lower bound, a walk moving left
// trails.
INSTANTIATE_TEST_SUITE_P(
    Cases, AffineSmoothSplitTable,
    ::testing::Values(SplitCase{20, -2.5, 1, 10, 3, 9, 8},  // 3-11 inner: samples 0.5 .. 8.5
                      SplitCase{6, -0.5, 1, 4, 1, 3, 2}, SplitCase{6, 4.5, -1, 4, 2, 3, 1},
                      SplitCase{4, 3, -1, 4, 0, 3, 1},   // leftwards from hi: 3, 2, 1 inner
                      SplitCase{4, 3, 1, 4, 0, 0, 4},    // rightwards from hi: all trail
                      SplitCase{5, -1, 0, 4, 5, 0, 0},   // zero step outside: all lead
                      SplitCase{5, 3, 0, 4, 0, 5, 0},    // zero step on hi: all inner
                      SplitCase{5, -4, -1, 4, 5, 0, 0},  // moving away: all lead
                      SplitCase{5, -1, 1, 1, 1, 0, 4}));  // one pixel wide: never inner

TEST(AffineSmoothSplit, CountInsideOfTheStatedSpan)
{
    FixedMatrix m = unitMatrix();
    m.srcW = 9 * kPx;
    m.srcH = 4 * kPx;
    // countInside counts the positions from the start up to the far bound: the three leading ones,
    // -2.5 to -0.5, plus the nine from 0.5 to 8.5 give 12.
    EXPECT_EQ(m.countInside(20, int64_t(-2.5 * kPx), kPx), 12);
    // Beyond the far bound: never negative.
    EXPECT_EQ(m.countInside(20, 20 * kPx, kPx), 0);
}

TEST(AffineSmoothSplit, ZeroStepOutsideOnVGivesOneLeadingPiece)
{
    FixedMatrix m = unitMatrix();
    m.srcW = 3 * kPx;
    m.srcH = 3 * kPx;
    // The unit matrix has m01 = 0, so v stays at -1, one unit above srcY 0, for all six positions.
    // The whole span is leading, and the trail, started after it, is empty.
    EXPECT_EQ(m.countLeadingOutside(6, kPx, -1), 6);
    EXPECT_EQ(m.countTrailingOutside(6, kPx, -1, 6), 0);
}

// A rotation at scale 1/100 near x 1000: the int32 products wrap, the 64-bit
// counts stay inside [0, n] and add up to n.
TEST(AffineSmoothSplit, SmallScalesKeepCountsInsideTheSpan)
{
    // inv runs from 100 to 10099, so each step is 1 to about 101 pixels. Over up to 4000 positions
    // that exceeds 2^31 fixed-point units, and the start is up to 2^40 units away.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        FixedMatrix m{};
        const double a = double(rng() % 6283) / 1000.0;
        const double inv = 100.0 + double(rng() % 10000);
        m.m00 = int32_t(std::cos(a) * inv * kPx / 100);
        m.m01 = int32_t(std::sin(a) * inv * kPx / 100);
        m.srcW = int32_t(rng() % 64) * kPx;
        m.srcH = int32_t(rng() % 64) * kPx;
        const int32_t n = int32_t(rng() % 4000) + 1;
        const int64_t u = int64_t(m.m00) * int64_t(rng() % 4000) - int64_t(rng() % (1ull << 40));
        const int64_t v = int64_t(m.m01) * int64_t(rng() % 4000) + int64_t(rng() % (1ull << 40));
        const int32_t lead = m.countLeadingOutside(n, u, v);
        const int32_t trail = m.countTrailingOutside(n, u, v, lead);
        ASSERT_GE(lead, 0);
        ASSERT_GE(trail, 0);
        ASSERT_LE(lead + trail, n);
        // Every middle position lies inside the clamp rectangle.
        for (int64_t k = lead; k < n - trail; k += std::max<int64_t>(1, (n - trail - lead) / 8)) {
            const int64_t pu = u + k * m.m00, pv = v + k * m.m01;
            ASSERT_TRUE(pu >= m.srcX && pu <= int64_t(m.srcX) + m.srcW) << k;
            ASSERT_TRUE(pv >= m.srcY && pv <= int64_t(m.srcY) + m.srcH) << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Sampling.

TEST(AffineSmoothSample, LerpFloorsTowardTheSmallerValue)
{
    // lerp15 takes a 15-bit fraction (32768 is one) and floors a + (b - a) × f / 32768. So 127.5
    // becomes 127 in both directions, and 255 - 255/32768 becomes 254.
    EXPECT_EQ(lerp15(0, 255, 16384), 127);
    EXPECT_EQ(lerp15(255, 0, 16384), 127);
    EXPECT_EQ(lerp15(10, 11, 32767), 10);
    EXPECT_EQ(lerp15(11, 10, 1), 10);
    EXPECT_EQ(lerp15(0, 255, 1), 0);
    EXPECT_EQ(lerp15(255, 0, 1), 254);
}

TEST(AffineSmoothSample, ZeroFractionsReadNoNeighbour)
{
    // The neighbours lie in memory the sampler may not touch: a pitch far
    // outside the buffer shows any read of the row below under ASan.
    std::vector<uint8_t> row = {1, 2, 3, 4, 5, 6};
    uint8_t out[4];
    // With both fractions 0, the sampler returns the source pixel's own address and reads no other
    // byte.
    EXPECT_EQ(sampleBilinear<3>(row.data(), 1 << 20, 0, 0, out), row.data());
    // At fx one half, the first bytes of the pixel and of its right neighbour, 1 and 4, give 2.5,
    // floored to 2.
    sampleBilinear<3>(row.data(), 1 << 20, 16384, 0, out);
    EXPECT_EQ(out[0], 2);
    const uint8_t column[] = {10, 20, 30, 40, 50, 60};
    // A pitch of 3 puts 40 directly below 10, so fy one half gives 25.
    sampleBilinear<3>(column, 3, 0, 16384, out);
    EXPECT_EQ(out[0], 25);
}

TEST(AffineSmoothSample, ArgbHalfwayBetweenOpaqueWhiteAndTransparentBlack)
{
    const uint8_t px[] = {255, 255, 255, 255, 0, 0, 0, 0};
    uint8_t out[4];
    sampleBilinear<4>(px, 8, 16384, 0, out);
    // Each channel is interpolated on its own, not weighted by alpha. So the colour falls to 127
    // along with the alpha instead of staying white.
    EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), (std::array<int, 4>{127, 127, 127, 127}));
}

// ---------------------------------------------------------------------------
// Workers on a hand-built parameter block: one row of source pixels, with a
// zeroed row under it so that the sampler's row-below reads (never reached at
// fy 0, but visible to the compiler) stay inside the buffer.

struct Block {
    AffineSpanParams p{};
    std::vector<uint8_t> src;
    Block(const std::vector<uint8_t>& pixels, int32_t width, int32_t bpp, int32_t opacity)
        : src(size_t(width) * size_t(bpp) * 2, 0)
    {
        std::copy(pixels.begin(), pixels.end(), src.begin());
        p.matrix = unitMatrix();
        // srcW one column short of the width and srcH 0 keep every sample on the first row,
        // because the clamp range is [0, width - 1] columns by 0 rows.
        p.matrix.srcW = (width - 1) * kPx;
        p.matrix.srcH = 0;
        p.srcPixels = src.data();
        p.srcPitch = width * bpp;
        p.op[0] = uint8_t(opacity);
        p.op[2] = uint8_t(opacity);
    }
};

TEST(AffineSmoothWorkers, RgbFromArgbFullNormalDarkensTowardTransparentColour)
{
    Block b({255, 255, 255, 255, 0, 0, 0, 0}, 2, 4, 255);
    uint8_t dst[7] = {0, 0, 0, 0, 0, 0, 0xEE};
    // Halfway gives colour 127 with alpha 127. Over black that lands at 63, so the transparent
    // neighbour's black pulls the result down.
    BlendAffineSmoothInnerSpan<PixelRgb, PixelArgb, BlendMode::Normal, OpacityVariant::Full>(b.p, 1, dst, 16384, 0);
    EXPECT_EQ((std::array<int, 3>{dst[0], dst[1], dst[2]}), (std::array<int, 3>{63, 63, 63}));
    // A fraction of 1 samples almost only the opaque white pixel, yet the result is 252, not 255.
    BlendAffineSmoothInnerSpan<PixelRgb, PixelArgb, BlendMode::Normal, OpacityVariant::Full>(b.p, 1, dst + 3, 1, 0);
    EXPECT_EQ((std::array<int, 3>{dst[3], dst[4], dst[5]}), (std::array<int, 3>{252, 252, 252}));
    // After two 3-byte pixels the seventh byte keeps its marker: nothing is written past the span.
    EXPECT_EQ(dst[6], 0xEE);
}

TEST(AffineSmoothWorkers, ArgbFromRgbCopyAndAddScaledWriteOpaqueAlpha)
{
    Block b({10, 20, 30, 50, 60, 70}, 2, 3, 255);
    uint8_t dst[8] = {9, 9, 9, 0, 9, 9, 9, 0};
    // The walk starts one pixel left of the source and steps one pixel. Both positions, -1 and 0,
    // read column 0, and the alpha byte becomes 255 although it was 0.
    BlendAffineSmoothEdgeSpan<PixelArgb, PixelRgb, BlendMode::Normal, OpacityVariant::Full>(b.p, 2, dst, -kPx, 0);
    EXPECT_EQ((std::array<int, 8>{dst[0], dst[1], dst[2], dst[3], dst[4], dst[5], dst[6], dst[7]}),
              (std::array<int, 8>{10, 20, 30, 255, 10, 20, 30, 255}));
    uint8_t add[4] = {9, 9, 9, 0};
    // At column 1 the opaque RGB source replaces the 9s entirely: the result is the source colour
    // 50, 60, 70 with alpha 255.
    BlendAffineSmoothInnerSpan<PixelArgb, PixelRgb, BlendMode::AddScaled, OpacityVariant::Full>(b.p, 1, add, kPx, 0);
    EXPECT_EQ((std::array<int, 4>{add[0], add[1], add[2], add[3]}), (std::array<int, 4>{50, 60, 70, 255}));
}

TEST(AffineSmoothWorkers, RgbFromArgbAddScaledWritesThreeBytesPerPixel)
{
    Block b({100, 100, 100, 255, 100, 100, 100, 0}, 2, 4, 255);
    uint8_t dst[7] = {1, 1, 1, 1, 1, 1, 0xEE};
    BlendAffineSmoothEdgeSpan<PixelRgb, PixelArgb, BlendMode::AddScaled, OpacityVariant::Full>(b.p, 2, dst, 16384,
                                                                                              0);
    // Sample alpha 127: 1 + 100 * 127 / 255 = 50; then on the last column, alpha 0.
    EXPECT_EQ((std::array<int, 7>{dst[0], dst[1], dst[2], dst[3], dst[4], dst[5], dst[6]}),
              (std::array<int, 7>{50, 50, 50, 1, 1, 1, 0xEE}));
}

TEST(AffineSmoothWorkers, EdgeClampDoesNotMoveTheRunningPosition)
{
    Block b({0, 0, 0, 90, 90, 90, 180, 180, 180}, 3, 3, 255);
    uint8_t dst[9] = {};
    // Stepping goes on from the unclamped position: -967232, -467232 and
    // 32768 (column 1); from the clamped one the third would pass the last column.
    b.p.matrix.m00 = 500000;
    BlendAffineSmoothEdgeSpan<PixelRgb, PixelRgb, BlendMode::Normal, OpacityVariant::Full>(b.p, 3, dst, -1000000 + kPx,
                                                                                          0);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(dst[6], 90);
}

// ---------------------------------------------------------------------------
// Images over test buffers.

std::unique_ptr<ImageBitmap> imageOver(GuardedBuffer& buf, int originX = 0, int originY = 0)
{
    // A 3-byte buffer becomes an ImageBRGB; any other becomes an ImageBARGB with four bytes per
    // pixel. Both use the given origin and the buffer's own pitch.
    if (buf.bpp() == 3)
        return std::make_unique<ImageBRGB>(nullptr, buf.pixels(), buf.width(), buf.height(), originX, originY,
                                           buf.pitch(), 3);
    return std::make_unique<ImageBARGB>(nullptr, buf.pixels(), buf.width(), buf.height(), originX, originY,
                                        buf.pitch(), 4);
}

// A source in an allocation of exactly its pixels, so that ASan reports any
// read outside the image.
struct TightSource {
    std::vector<uint8_t> bytes;
    int32_t width, height, bpp;
    bool bottomUp;
    std::unique_ptr<ImageBitmap> image;

    // bottomUp: raw row 0 is the last row in memory, the pitch negative.
    TightSource(std::mt19937_64& rng, int32_t w, int32_t h, int32_t bytesPerPixel, int originX = 0, int originY = 0,
                bool upwards = false)
        : bytes(size_t(w) * h * bytesPerPixel), width(w), height(h), bpp(bytesPerPixel), bottomUp(upwards)
    {
        // Every byte is random, alpha included, so ARGB sources carry any alpha.
        for (auto& b : bytes)
            b = uint8_t(rng());
        if (bpp == 3)
            image = std::make_unique<ImageBRGB>(nullptr, first(), w, h, originX, originY, pitch(), 3);
        else
            image = std::make_unique<ImageBARGB>(nullptr, first(), w, h, originX, originY, pitch(), 4);
    }
    int32_t pitch() const { return bottomUp ? -width * bpp : width * bpp; }
    uint8_t* first() const
    {
        uint8_t* p = const_cast<uint8_t*>(bytes.data());
        // Bottom-up, the image starts (height - 1) × width × bpp bytes in, and the negative pitch
        // walks back toward the start of the allocation.
        return bottomUp ? p + size_t(height - 1) * width * bpp : p;
    }
    // The reference's view of the same pixels, with the clip covering the whole image; no origin
    // is set here.
    RefSurface surface() const
    {
        RefSurface s;
        s.pixels = first();
        s.width = width;
        s.height = height;
        s.pitch = pitch();
        s.bpp = bpp;
        s.clipW = width;
        s.clipH = height;
        return s;
    }
};

using Dispatcher = void (*)(Image&, const Image&, const Matrix3&, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t);

// Maps a pixel pair to its bilinear entry. ArgbFromArgb also serves as the fallback for any other
// value.
Dispatcher smoothDispatcher(Pair pair)
{
    switch (pair) {
    case Pair::RgbFromRgb: return &blendAffineSmoothRgbFromRgb;
    case Pair::RgbFromArgb: return &blendAffineSmoothRgbFromArgb;
    case Pair::ArgbFromRgb: return &blendAffineSmoothArgbFromRgb;
    default: return &blendAffineSmoothArgbFromArgb;
    }
}

// The nearest-neighbour counterpart, with the same fallback.
Dispatcher nearestDispatcher(Pair pair)
{
    switch (pair) {
    case Pair::RgbFromRgb: return &blendAffineRgbFromRgb;
    case Pair::RgbFromArgb: return &blendAffineRgbFromArgb;
    case Pair::ArgbFromRgb: return &blendAffineArgbFromRgb;
    default: return &blendAffineArgbFromArgb;
    }
}

// All four destination/source pairs, looped over by most tests below.
const Pair kPairs[] = {Pair::RgbFromRgb, Pair::RgbFromArgb, Pair::ArgbFromRgb, Pair::ArgbFromArgb};

Matrix3 translate(float x, float y)
{
    // The translation sits in the third row, m[2][0] and m[2][1], which is how the failure
    // messages below print it.
    return Matrix3(1, 0, 0, 0, 1, 0, x, y, 1);
}

TEST(AffineSmoothDraw, WorkedDrawOfATwoByTwoSource)
{
    GuardedBuffer srcBuf(2, 2, 3, 0);
    const uint8_t blue[4] = {0, 100, 200, 255};
    for (int i = 0; i < 4; ++i)
        std::fill_n(srcBuf.pixelAt(i % 2, i / 2), 3, blue[i]);
    GuardedBuffer dstBuf(4, 4, 3, 2);
    std::fill_n(dstBuf.pixelAt(0, 0), 0, 0);
    for (int y = 0; y < 4; ++y)
        std::fill_n(dstBuf.pixelAt(0, y), 12, 7);
    auto dst = imageOver(dstBuf);
    auto src = imageOver(srcBuf);
    // A half-pixel translation puts destination centres on source pixel edges. (1, 0) reads
    // halfway between 0 and 100, giving 50, and (0, 1) halfway between 0 and 200, giving 100. (1,
    // 1) blends 50 with 227, giving 138. Column 2 and row 2 lie on the far edge and keep 7.
    blendAffineSmoothRgbFromRgb(*dst, *src, translate(0.5f, 0.5f), 0, 0, 2, 2, 255, 0);
    EXPECT_EQ(dstBuf.pixelAt(0, 0)[0], 0);
    EXPECT_EQ(dstBuf.pixelAt(1, 0)[0], 50);
    EXPECT_EQ(dstBuf.pixelAt(0, 1)[0], 100);
    EXPECT_EQ(dstBuf.pixelAt(1, 1)[0], 138);
    EXPECT_EQ(dstBuf.pixelAt(2, 0)[0], 7);
    EXPECT_EQ(dstBuf.pixelAt(0, 2)[0], 7);
}

// Opacity and mode values that draw nothing, on both paths and all pairs.
TEST(AffineDraw, OpacityZeroAndOtherModesDrawNothing)
{
    std::mt19937_64 rng(11);
    const Matrix3 rot(0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 3.25f, 1.5f, 1);
    for (Pair pair : kPairs) {
        TightSource src(rng, 6, 5, srcBytes(pair));
        GuardedBuffer dstBuf(10, 10, dstBytes(pair), 3);
        dstBuf.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        const std::vector<uint8_t> before = dstBuf.bytes();
        auto dst = imageOver(dstBuf);
        for (Dispatcher d : {smoothDispatcher(pair), nearestDispatcher(pair)}) {
            // Opacities 256 and 512 have a low byte of 0, as 0 itself does, and draw nothing.
            for (int32_t opacity : {0, 256, 512})
                d(*dst, *src.image, rot, 0, 0, 6, 5, opacity, 2);
            // Modes 13, 19 and 21 sit just beside the drawn ones (0 to 12, and 20), and -1 and
            // 1000 lie far outside; none of them writes.
            for (int32_t mode : {13, 19, 21, -1, 1000})
                d(*dst, *src.image, rot, 0, 0, 6, 5, 255, mode);
        }
        // Mode 0 draws nothing on the nearest path either, although the bilinear path draws with
        // it.
        nearestDispatcher(pair)(*dst, *src.image, rot, 0, 0, 6, 5, 255, 0);
        EXPECT_EQ(dstBuf.bytes(), before) << pairName(pair);
    }
}

TEST(AffineDraw, OpacityByteSelectsTheVariant)
{
    std::mt19937_64 rng(12);
    const Matrix3 rot(0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 3.25f, 1.5f, 1);
    for (Pair pair : kPairs) {
        TightSource src(rng, 6, 5, srcBytes(pair));
        GuardedBuffer base(10, 10, dstBytes(pair), 3);
        base.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        for (Dispatcher d : {smoothDispatcher(pair), nearestDispatcher(pair)}) {
            GuardedBuffer a = base, b = base, c = base;
            auto ia = imageOver(a), ib = imageOver(b), ic = imageOver(c);
            // 511 is 0x1FF, whose low byte 255 must match the first draw. 254 must give different
            // bytes.
            d(*ia, *src.image, rot, 0, 0, 6, 5, 255, 3);
            d(*ib, *src.image, rot, 0, 0, 6, 5, 511, 3);
            d(*ic, *src.image, rot, 0, 0, 6, 5, 254, 3);
            EXPECT_EQ(a.bytes(), b.bytes()) << pairName(pair);
            EXPECT_NE(a.bytes(), c.bytes()) << pairName(pair);
            // Also rules out all three draws leaving the buffer untouched, which would make the
            // equality meaningless.
            EXPECT_NE(a.bytes(), base.bytes()) << pairName(pair);
        }
    }
}

// With an integer translation every fraction is 0: the bilinear dispatcher
// draws what blendBlit draws (RGB<-RGB AddScaled below 255 excepted: the
// blit entry adds with its own scaling there).
TEST(AffineSmoothDraw, IntegerTranslationEqualsBlendBlit)
{
    // The body runs once for each level forEachRowLevel supplies; the level itself is not read
    // here.
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
    std::mt19937_64 rng(testSeed("IntegerTranslationEqualsBlendBlit"));
    for (Pair pair : kPairs) {
        for (int mode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
            for (int32_t opacity : {255, 77}) {
                if (pair == Pair::RgbFromRgb && mode == 20 && opacity != 255)
                    continue;
                // A source origin of (1, -2) and a destination origin of (2, 1) make both paths
                // convert between raw and origin-relative coordinates.
                TightSource src(rng, 7, 6, srcBytes(pair), 1, -2);
                GuardedBuffer a(12, 11, dstBytes(pair), 5);
                a.fill(rng, ValueKind::Special, AlphaKind::Uniform);
                GuardedBuffer b = a;
                auto ia = imageOver(a, 2, 1), ib = imageOver(b, 2, 1);
                // Both images get the same clip, so both draws are cut at the same edges.
                ia->clipRect = {1, 2, 9, 8};
                ib->clipRect = {1, 2, 9, 8};
                const int tx = int(rng() % 9) - 4, ty = int(rng() % 9) - 4;
                // The matrix moves the rectangle's corner (-2, 1) to (tx - 2, ty + 1), which is
                // where the blit is placed. For example, tx 3 and ty -4 place it at (1, -3).
                smoothDispatcher(pair)(*ia, *src.image, translate(float(tx), float(ty)), -2, 1, 6, 6, opacity, mode);
                ib->blendBlit(src.image.get(), tx - 2, ty + 1, -2, 1, 6, 6, opacity, mode);
                // compareBuffers takes the layout, the bytes before, the expected bytes and the
                // actual bytes, and returns an empty string when they agree.
                ASSERT_EQ(compareBuffers(a, a.bytes(), b.bytes(), a.bytes()), "")
                    << pairName(pair) << " mode " << mode << " opacity " << opacity << " t " << tx << "," << ty;
            }
        }
    }
    });
}

// The image entries hand rotated draws to these dispatchers: the same pixels
// as a direct call, bilinear through blendAffine, nearest through
// blendProjective with an affine matrix.
TEST(AffineDraw, ImageEntriesReachTheDispatchers)
{
    std::mt19937_64 rng(23);
    const Matrix3 rot(0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 3.25f, 1.5f, 1);
    for (Pair pair : kPairs) {
        TightSource src(rng, 7, 6, srcBytes(pair));
        GuardedBuffer base(12, 12, dstBytes(pair), 1);
        base.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        for (bool smooth : {true, false}) {
            GuardedBuffer a = base, b = base;
            auto ia = imageOver(a), ib = imageOver(b);
            (smooth ? smoothDispatcher(pair) : nearestDispatcher(pair))(*ia, *src.image, rot, 0, 0, 7, 6, 200, 2);
            if (smooth)
                ib->blendAffine(src.image.get(), rot, 0, 0, 7, 6, 200, 2, 1);
            else
                ib->blendProjective(src.image.get(), rot, 0, 0, 7, 6, 200, 2, 0);
            // The draw must touch pixels, or the comparison could pass on two untouched copies.
            EXPECT_NE(a.bytes(), base.bytes());
            EXPECT_EQ(compareBuffers(a, base.bytes(), a.bytes(), b.bytes()), "") << pairName(pair) << smooth;
        }
    }
}

// ---------------------------------------------------------------------------
// Nearest rows on a hand-built setup: one row, x only.

struct NearestRow {
    GuardedBuffer dst{12, 1, 3, 0};
    std::vector<uint8_t> src;
    PixelFrame d, s;
    // Built with zeros, then filled in field by field in the constructor.
    AffineNearestSetup setup{PixelFrame{}, PixelFrame{}, Matrix3{}, 0, 0, 0, 0};

    NearestRow()
    {
        // Ten source pixels whose first byte runs from 10 to 19, with the other two bytes 0.
        for (int i = 0; i < 10; ++i)
            src.insert(src.end(), {uint8_t(10 + i), 0, 0});
        d.pixels = dst.pixels();
        d.pitch = dst.pitch();
        d.bytesPerPixel = 3;
        s.pixels = src.data();
        // One row of 10 pixels, 30 bytes.
        s.pitch = 30;
        s.bytesPerPixel = 3;
        setup.valid = true;
        setup.width = 12;
        setup.height = 1;
        // The nearest setup counts 8192 units per pixel. Here that gives a source 10 pixels wide
        // and one high, v at the middle of that row, and one source pixel per destination pixel.
        setup.uw = 10 * 8192;
        setup.vh = 8192;
        setup.vStart = 4096;
        setup.dudx = 8192;
    }
    // Blue bytes of the row after a Lighten draw over zeros (0 untouched).
    std::vector<int> draw()
    {
        for (int i = 0; i < 12; ++i)
            std::fill_n(dst.pixelAt(i, 0), 3, 0);
        // Over zeroed pixels, Lighten leaves each drawn pixel at its source byte (10 to 19) and
        // undrawn ones at 0.
        BlendAffineRow<PixelRgb, PixelRgb, BlendMode::Lighten, OpacityVariant::Full>(setup, d, s, {});
        std::vector<int> out;
        for (int i = 0; i < 12; ++i)
            out.push_back(dst.pixelAt(i, 0)[0]);
        return out;
    }
};

TEST(AffineNearestRows, StatedRows)
{
    NearestRow r;
    r.setup.uStart = 4096;
    // Centres run from 0.5 to 11.5 pixels: the first ten fall inside, and the last two lie past
    // the right edge.
    EXPECT_EQ(r.draw(), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0}));
    r.setup.uStart = 9 * 8192 + 4096;
    r.setup.dudx = -8192;
    // From 9.5 leftwards the walk reads 19 down to 10; then -0.5 and -1.5 lie outside.
    EXPECT_EQ(r.draw(), (std::vector<int>{19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 0, 0}));
    r.setup.uStart = -8192 - 4096;
    r.setup.dudx = 8192;
    // From -1.5 rightwards, the first two positions lie left of the source.
    EXPECT_EQ(r.draw(), (std::vector<int>{0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // On srcX inside, on srcX + srcW outside.
    r.setup.uStart = 0;
    EXPECT_EQ(r.draw()[0], 10);
    r.setup.uStart = 10 * 8192;
    r.setup.dudx = -8192;
    // Starting exactly on srcX + srcW (10 pixels), the first position is outside. The walk then
    // reads columns 9 to 0 and ends at -1 pixel, again outside.
    EXPECT_EQ(r.draw(), (std::vector<int>{0, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 0}));
    // Starting left and moving away draws nothing.
    r.setup.uStart = -1;
    // One unit left of srcX, with the step still -8192, the walk moves further left, so every
    // position is outside.
    EXPECT_EQ(r.draw(), std::vector<int>(12, 0));
}

TEST(AffineNearestDraw, QuarterTurnMapsOntoATransposedBlock)
{
    std::mt19937_64 rng(13);
    for (Pair pair : kPairs) {
        TightSource src(rng, 5, 3, srcBytes(pair));
        GuardedBuffer dstBuf(9, 9, dstBytes(pair), 1);
        dstBuf.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        const GuardedBuffer before = dstBuf;
        auto dst = imageOver(dstBuf);
        // (x, y) -> (6 - y, x + 2): the 5 x 3 source onto columns 3-5, rows 2-6.
        const Matrix3 quarter(0, 1, 0, -1, 0, 0, 6, 2, 1);
        nearestDispatcher(pair)(*dst, *src.image, quarter, 0, 0, 5, 3, 255, 1);
        GuardedBuffer want = before;
        for (int y = 2; y < 7; ++y)
            for (int x = 3; x < 6; ++x) {
                // Destination (x, y) takes source column y - 2, row 5 - x.
                const uint8_t* s = src.bytes.data() + ((5 - x) * 5 + (y - 2)) * src.bpp;
                // refOp gives the reference result for mode 1 at opacity 255 from the current
                // destination pixel and the mapped source pixel; only the destination's bytes are
                // copied back.
                const auto r = refOp(pair, 1, false, 255, want.pixelAt(x, y), s);
                std::copy(r.begin(), r.begin() + dstBytes(pair), want.pixelAt(x, y));
            }
        EXPECT_EQ(compareBuffers(dstBuf, before.bytes(), want.bytes(), dstBuf.bytes()), "") << pairName(pair);
    }
}

// ---------------------------------------------------------------------------
// Differential runs against the reference.

// The destination as the references see it: its origin and writable clip.
RefSurface refTarget(const GuardedBuffer& out, const Image& dst)
{
    // The surface takes the image's origin, and the clip is copied from the image so the reference
    // cuts where the dispatcher does.
    RefSurface s = out.surface(dst.originX, dst.originY);
    s.clipX = dst.clipRect.x;
    s.clipY = dst.clipRect.y;
    s.clipW = dst.clipRect.width;
    s.clipH = dst.clipRect.height;
    return s;
}

RefSurface refSource(const TightSource& src)
{
    RefSurface s = src.surface();
    // surface() sets no origin, so the image's origin is copied in and the reference maps the same
    // source coordinates.
    s.originX = src.image->originX;
    s.originY = src.image->originY;
    return s;
}

void refSmoothDraw(Pair pair, GuardedBuffer& out, Image& dst, const TightSource& src, const Matrix3& m, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode)
{
    refAffineSmoothDraw(pair, refTarget(out, dst), refSource(src), m, sx, sy, sw, sh, opacity, mode);
}

void refNearestDraw(Pair pair, GuardedBuffer& out, Image& dst, const TightSource& src, const Matrix3& m, int32_t sx,
                    int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode)
{
    refAffineNearestDraw(pair, refTarget(out, dst), refSource(src), m, sx, sy, sw, sh, opacity, mode);
}

Matrix3 randomMatrix(std::mt19937_64& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // One draw in four takes the exact case; the other three get a random rotation that is scaled
    // and may be mirrored or sheared.
    switch (rng() % 4) {
    case 0: {
        // Exact quarter turns, mirrors and half scales: fractions 0 and 1/2,
        // positions exactly on the bounds.
        const float a[] = {0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f};
        // Entries drawn from the list can also form singular matrices, all zeros among them. The
        // translation runs from -2 to 6 in half-pixel steps.
        Matrix3 m(a[rng() % 6], a[rng() % 6], 0, a[rng() % 6], a[rng() % 6], 0, float(int(rng() % 17) - 4) * 0.5f,
                  float(int(rng() % 17) - 4) * 0.5f, 1);
        return m;
    }
    default: {
        const float angle = unit(rng) * 6.2831853f;
        // Scales run from 0.3 to 3.0 per axis, each negated one time in four, with a shear in
        // [-0.5, 0.5) one time in three.
        float scaleX = 0.3f + unit(rng) * 2.7f, scaleY = 0.3f + unit(rng) * 2.7f;
        if (rng() % 4 == 0)
            scaleX = -scaleX;
        if (rng() % 4 == 0)
            scaleY = -scaleY;
        const float shear = rng() % 3 == 0 ? unit(rng) - 0.5f : 0.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        const Matrix3 scale(scaleX, 0, 0, shear * scaleY, scaleY, 0, 0, 0, 1);
        // The translation runs from 3 to 13 on each axis.
        const Matrix3 rot(c, s, 0, -s, c, 0, 8.0f + unit(rng) * 10.0f - 5.0f, 8.0f + unit(rng) * 10.0f - 5.0f, 1);
        return nuvo::math::vecmath::multiply(scale, rot);
    }
    }
}

int randomMode(std::mt19937_64& rng, bool smooth)
{
    // Bilinear draws give k from 0 to 13 and nearest draws from 1 to 13. k 13 becomes 20, so the
    // modes are 0 (bilinear only) through 12, plus 20.
    const int n = smooth ? 14 : 13;
    const int k = int(rng() % n) + (smooth ? 0 : 1);
    return k == 13 ? 20 : k;
}

int32_t randomOpacity(std::mt19937_64& rng)
{
    // One time in five each gives 255, a value with low byte 0xFF and higher bits set, and 254;
    // otherwise the opacity is 1 to 254.
    switch (rng() % 5) {
    case 0: return 255;
    case 1: return 0x12345FF;
    case 2: return 254;
    default: return int32_t(rng() % 254) + 1;
    }
}

void differential(bool smooth, const char* name)
{
    std::mt19937_64 rng(testSeed(name));
    const int iterations = 600 * soakFactor();
    int drawn = 0;
    for (int it = 0; it < iterations; ++it) {
        const Pair pair = kPairs[rng() % 4];
        const int mode = randomMode(rng, smooth);
        const int32_t opacity = randomOpacity(rng);
        // The source is 1 to 9 pixels per side, with an origin of -2 to 2 on each axis, and is
        // bottom-up one time in four.
        TightSource src(rng, int32_t(rng() % 9) + 1, int32_t(rng() % 9) + 1, srcBytes(pair), int(rng() % 5) - 2,
                        int(rng() % 5) - 2, rng() % 4 == 0);
        // For a third of ARGB sources, every alpha byte becomes exactly 0 or 255, the two ends of
        // the alpha range.
        if (srcBytes(pair) == 4 && rng() % 3 == 0)
            for (size_t i = 3; i < src.bytes.size(); i += 4)
                src.bytes[i] = (rng() & 1) ? 255 : 0;
        // Destinations are 10 to 25 pixels per side, and the remaining two arguments are random as
        // well.
        GuardedBuffer a(int32_t(rng() % 16) + 10, int32_t(rng() % 16) + 10, dstBytes(pair), int32_t(rng() % 6),
                        rng() % 4 == 0);
        a.fill(rng, rng() % 3 == 0 ? ValueKind::Special : ValueKind::Uniform, AlphaKind::Uniform);
        const std::vector<uint8_t> before = a.bytes();
        // b starts as a copy of a: a gets the dispatcher's draw and b the reference's.
        GuardedBuffer b = a;
        const int ox = int(rng() % 5) - 2, oy = int(rng() % 5) - 2;
        auto ia = imageOver(a, ox, oy), ib = imageOver(b, ox, oy);
        // A third of runs add a clip, which may reach past the buffer.
        if (rng() % 3 == 0) {
            const nuvo::math::Rect clip{int(rng() % 6), int(rng() % 6), int(rng() % 20) + 1, int(rng() % 20) + 1};
            ia->clipRect = clip;
            ib->clipRect = clip;
        }
        // By default the rectangle starts at raw pixel 0 (the negated origin) and covers the whole
        // source. A third of runs shift it by -2 to 2 and give it 0 to 9 pixels per side, so it
        // can stick out of the source or be empty.
        int32_t sx = -src.image->originX, sy = -src.image->originY, sw = src.width, sh = src.height;
        if (rng() % 3 == 0) {
            sx += int32_t(rng() % 5) - 2;
            sy += int32_t(rng() % 5) - 2;
            sw = int32_t(rng() % 10);
            sh = int32_t(rng() % 10);
        }
        const Matrix3 m = randomMatrix(rng);
        if (smooth) {
            smoothDispatcher(pair)(*ia, *src.image, m, sx, sy, sw, sh, opacity, mode);
            refSmoothDraw(pair, b, *ib, src, m, sx, sy, sw, sh, opacity, mode);
        } else {
            nearestDispatcher(pair)(*ia, *src.image, m, sx, sy, sw, sh, opacity, mode);
            refNearestDraw(pair, b, *ib, src, m, sx, sy, sw, sh, opacity, mode);
        }
        // Counts the runs that changed any byte, for the check after the loop.
        if (a.bytes() != before)
            ++drawn;
        const std::string diff = compareBuffers(a, before, b.bytes(), a.bytes());
        ASSERT_EQ(diff, "") << "iteration " << it << " " << pairName(pair) << " mode " << mode << " opacity "
                            << opacity << " matrix " << m.m[0][0] << " " << m.m[0][1] << " " << m.m[1][0] << " "
                            << m.m[1][1] << " " << m.m[2][0] << " " << m.m[2][1];
    }
    // Most draws reach pixels: the comparison is not of untouched buffers.
    EXPECT_GT(drawn, iterations / 2);
}

TEST(AffineSmoothDraw, MatchesTheReference)
{
    testsupport::forEachRowLevel([](nuvo::image::RowLevel) { differential(true, "AffineSmoothDraw.MatchesTheReference"); });
}

TEST(AffineNearestDraw, MatchesTheReference)
{
    testsupport::forEachRowLevel([](nuvo::image::RowLevel) { differential(false, "AffineNearestDraw.MatchesTheReference"); });
}

// ---------------------------------------------------------------------------
// Extreme matrices: nothing written outside the clip rectangle, nothing read
// outside the source (ASan), no undefined arithmetic (UBSan).

TEST(AffineDraw, ExtremeMatricesStayInsideClipAndSource)
{
    testsupport::forEachRowLevel([](nuvo::image::RowLevel) {
    std::mt19937_64 rng(17);
    const float angle = 0.5f;
    const float c = std::cos(angle), s = std::sin(angle);
    // At scale 1/100 the inverse translation leaves the fixed point once the
    // drawing lies more than about 655 pixels from the origin: such draws draw
    // nothing; nearer ones draw with products beyond int32.
    struct Case {
        Matrix3 m;
        bool mustDraw;
    };
    std::vector<Case> cases;
    // Three scales times five translations, plus the three matrices below, make 18 cases. Only
    // scale 0.01 at tx 0 and at tx 640.5 must draw.
    for (float scale : {0.01f, 1e-4f, 1e4f})
        for (float tx : {0.0f, 640.5f, 1000.5f, 3980.0f, -2000.0f})
            cases.push_back({Matrix3(c * scale, s * scale, 0, -s * scale, c * scale, 0, tx, -0.25f, 1),
                             scale == 0.01f && tx >= 0.0f && tx < 1000.0f});
    cases.push_back({Matrix3(1, 2, 0, 2, 4, 0, 5, 1, 1), false});          // singular
    cases.push_back({Matrix3(0, 0, 0, 0, 0, 0, 5, 1, 1), false});          // zero
    cases.push_back({Matrix3(1e30f, 1, 0, -1, 1e-30f, 0, 0, 0, 1), false}); // beyond the fixed point
    struct Draw {
        bool smooth;
        int mode;
        int32_t opacity;
    };
    // Bilinear mode 0 at full opacity and mode 2 at 100; nearest mode 20 at full opacity and mode
    // 2 at 100.
    const Draw draws[] = {{true, 0, 255}, {true, 2, 100}, {false, 20, 255}, {false, 2, 100}};
    for (Pair pair : kPairs) {
        // A 600 × 300 source drawn on a 4000 × 3 destination.
        TightSource src(rng, 600, 300, srcBytes(pair));
        GuardedBuffer dstBuf(4000, 3, dstBytes(pair), 0);
        dstBuf.fill(rng, ValueKind::Uniform, AlphaKind::AllOpaque);
        auto dst = imageOver(dstBuf);
        // The clip covers columns 2 to 3989 and rows 0 and 1, so columns 0 and 1, every column
        // from 3990 and all of row 2 lie outside it.
        dst->clipRect = {2, 0, 3988, 2};
        for (const Case& k : cases) {
            for (const Draw& d : draws) {
                const std::vector<uint8_t> before = dstBuf.bytes();
                GuardedBuffer want = dstBuf;
                if (d.smooth) {
                    smoothDispatcher(pair)(*dst, *src.image, k.m, 0, 0, 600, 300, d.opacity, d.mode);
                    refSmoothDraw(pair, want, *dst, src, k.m, 0, 0, 600, 300, d.opacity, d.mode);
                } else {
                    nearestDispatcher(pair)(*dst, *src.image, k.m, 0, 0, 600, 300, d.opacity, d.mode);
                    refNearestDraw(pair, want, *dst, src, k.m, 0, 0, 600, 300, d.opacity, d.mode);
                }
                // The reference must agree even where the draw is skipped entirely.
                ASSERT_EQ(compareBuffers(dstBuf, before, want.bytes(), dstBuf.bytes()), "")
                    << pairName(pair) << " smooth " << d.smooth << " tx " << k.m.m[2][0];
                if (k.mustDraw) {
                    EXPECT_NE(dstBuf.bytes(), before) << pairName(pair) << " tx " << k.m.m[2][0];
                }
                const std::vector<uint8_t>& after = dstBuf.bytes();
                // Every pixel outside the clip is compared byte by byte with its value before the
                // draw.
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t x = 0; x < 4000; ++x) {
                        if (y < 2 && x >= 2 && x < 3990)
                            continue;
                        const size_t i = dstBuf.indexOf(x, y);
                        ASSERT_TRUE(std::equal(&after[i], &after[i] + dstBuf.bpp(), &before[i])) << x << "," << y;
                    }
            }
        }
    }
    });
}

// Source rectangles beyond the fixed point draw nothing: 65536 pixels for the
// bilinear positions, 262144 for the nearest ones; a smaller rectangle of the
// same wide image draws.
TEST(AffineDraw, SourceRectanglesBeyondTheFixedPointDrawNothing)
{
    testsupport::forEachRowLevel([](nuvo::image::RowLevel) {
    std::mt19937_64 rng(19);
    // Rotates source column x0 onto destination (3, 2).
    auto drawsAnything = [&](Dispatcher d, int32_t srcWidth, int32_t x0) {
        TightSource src(rng, srcWidth, 2, 3);
        GuardedBuffer dstBuf(16, 16, 3, 0);
        dstBuf.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        const std::vector<uint8_t> before = dstBuf.bytes();
        auto dst = imageOver(dstBuf);
        const Matrix3 m =
            nuvo::math::vecmath::multiply(translate(-float(x0), 0), Matrix3(0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 3, 2, 1));
        // The 12 columns from x0, two rows high, are drawn at full opacity.
        d(*dst, *src.image, m, x0, 0, 12, 2, 255, 10);
        return dstBuf.bytes() != before;
    };
    EXPECT_TRUE(drawsAnything(&blendAffineSmoothRgbFromRgb, 65536, 0));
    EXPECT_TRUE(drawsAnything(&blendAffineSmoothRgbFromRgb, 65536, 65536 - 13));
    // At x0 = 65536 - 12 the rectangle ends at column 65536, and 65536 × 32768 is 2^31; one column
    // less keeps it inside.
    EXPECT_FALSE(drawsAnything(&blendAffineSmoothRgbFromRgb, 65536, 65536 - 12));
    EXPECT_TRUE(drawsAnything(&blendAffineRgbFromRgb, 262144, 0));
    EXPECT_TRUE(drawsAnything(&blendAffineRgbFromRgb, 262144, 262144 - 13));
    // The nearest path's 8192 units per pixel give the same limit at 262144, since 262144 × 8192
    // is also 2^31.
    EXPECT_FALSE(drawsAnything(&blendAffineRgbFromRgb, 262144, 262144 - 12));
    });
}

}  // namespace

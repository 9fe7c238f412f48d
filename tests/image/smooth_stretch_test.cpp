/*
 * Tests the smooth stretch code: StretchCoordTable fills one 16.16 source position per destination
 * pixel, clipSmoothStretchRect gives the destination pixel range to fill, and smoothStretchRows
 * blends bilinear samples into the destination. Tests first clip, then build the x and y tables
 * over the clipped range, then stretch, comparing with fixed values or with the support reference
 * functions for the bilinear sample and the pixel op. The box average shrink, shrinkBoxAverageRgb,
 * is checked separately after clipStretchRects: for exact 4x4 blocks, for uneven blocks, and for
 * sums beyond 32 bits.
 */
#include "image/SmoothStretchRows.h"
#include "tests/support/stretch_reference.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using namespace nuvo::image;
using testsupport::TestBitmap;

TEST(SmoothStretch, CoordTableOfADoubling)
{
    const StretchCoordTable t(0, 4, 0, 2, 0, 4, 0, 2);
    ASSERT_TRUE(t);
    // The entries fit destination centres i + 0.5 mapped to (i + 0.5) / 2 - 0.5 and clamped to
    // 0-1. That maps -0.25, 0.25, 0.75 and 1.25 to 0, 16384, 49152 and 65536.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 16384);
    EXPECT_EQ(t[2], 49152);
    EXPECT_EQ(t[3], 65536);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t[i], testsupport::referenceCoordEntry(0, 4, 0, 2, i, 0, 2));
    // A table built for indices 2-4 only must hold the same entry at index 2 as the full table.
    const StretchCoordTable part(0, 4, 0, 2, 2, 4, 0, 2);
    EXPECT_EQ(part[2], 49152);
}

TEST(SmoothStretch, TablesRefuseShortLengthsAndNonFiniteValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double dstStart, dstLen, srcStart, srcLen;
        int from, to, lo, hi;
        bool built;
    };
    const Case cases[] = {
        {0, 4, 0, 2, 0, 4, 0, 2, true},      {0, 0.5, 0, 2, 0, 1, 0, 2, false}, {0, 4, 0, 0.9, 0, 4, 0, 2, false},
        {0, 4, 0, 2, 3, 3, 0, 2, false},     {0, 4, 0, 2, 0, 4, 2, 2, false},   {nan, 4, 0, 2, 0, 4, 0, 2, false},
        {0, inf, 0, 2, 0, 4, 0, 2, false},   {0, 4, nan, 2, 0, 4, 0, 2, false}, {0, 4, 0, nan, 0, 4, 0, 2, false},
        {0, 1, -1e300, 2, 0, 4, 0, 2, true}, {0, 1, 1e300, 2, 0, 4, 0, 2, true},
    };
    for (const Case& c : cases) {
        const StretchCoordTable t(c.dstStart, c.dstLen, c.srcStart, c.srcLen, c.from, c.to, c.lo, c.hi);
        EXPECT_EQ(static_cast<bool>(t), c.built) << c.dstStart << " " << c.dstLen << " " << c.srcStart;
    }
    // Huge positions clamp in double before the conversion.
    EXPECT_EQ(StretchCoordTable(0, 1, -1e300, 2, 0, 4, 0, 2)[0], 0);
    EXPECT_EQ(StretchCoordTable(0, 1, 1e300, 2, 0, 4, 0, 2)[3], 65536);
}

TEST(SmoothStretch, DoublingInterpolatesByQuarters)
{
    TestBitmap src(2, 1, 3);
    const uint8_t p0[3] = {10, 200, 0}, p1[3] = {50, 100, 255};
    std::copy(p0, p0 + 3, src.pixel(0, 0));
    std::copy(p1, p1 + 3, src.pixel(1, 0));
    TestBitmap dst(4, 1, 3);
    double dx = 0, dy = 0, sx = 0, sy = 0;
    int l, t, r, b;
    ASSERT_TRUE(clipSmoothStretchRect(dst.frame(), src.frame(), dx, dy, 4, 1, sx, sy, 2, 1, l, t, r, b));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 4);
    for (bool mmx : {false, true}) {
        // Four destination pixels over two source pixels give steps of a quarter, so pixels 1 and
        // 2 get floor(d / 4) and floor(3 d / 4) of the difference.
        const StretchCoordTable xs(dx, 4, sx, 2, l, r, 0, 2), ys(dy, 1, sy, 1, t, b, 0, 1);
        // 8 and 9 are the format values these tests pair with 3 and 4 bytes per pixel.
        smoothStretchRows(dst.frame(), 8, src.frame(), 8, xs, ys, 255, mmx);
        for (int c = 0; c < 3; ++c) {
            const int d = p1[c] - p0[c];
            EXPECT_EQ(dst.pixel(0, 0)[c], p0[c]);
            EXPECT_EQ(dst.pixel(1, 0)[c], p0[c] + static_cast<int>(std::floor(d / 4.0)));
            EXPECT_EQ(dst.pixel(2, 0)[c], p0[c] + static_cast<int>(std::floor(3 * d / 4.0)));
            EXPECT_EQ(dst.pixel(3, 0)[c], p1[c]);
        }
    }
}

TEST(SmoothStretch, EqualSizesAtIntegerPositionsCopy)
{
    std::mt19937 rng(3);
    for (int bpp : {3, 4}) {
        TestBitmap src(7, 5, bpp);
        src.fillRandom(rng);
        TestBitmap dst(9, 8, bpp);
        double dx = 2, dy = 1, sx = 0, sy = 0;
        int l, t, r, b;
        ASSERT_TRUE(clipSmoothStretchRect(dst.frame(), src.frame(), dx, dy, 7, 5, sx, sy, 7, 5, l, t, r, b));
        const StretchCoordTable xs(dx, 7, sx, 7, l, r, 0, 7), ys(dy, 5, sy, 5, t, b, 0, 5);
        for (int i = l; i < r; ++i)
            EXPECT_EQ(xs[i] & 0xFFFF, 0);
        smoothStretchRows(dst.frame(), bpp == 3 ? 8 : 9, src.frame(), bpp == 3 ? 8 : 9, xs, ys, 255, false);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(dst.pixel(x + 2, y + 1)[c], src.pixel(x, y)[c]);
    }
}

TEST(SmoothStretch, ClipCoversPixelCentres)
{
    TestBitmap src(4, 4, 3);
    TestBitmap dst(8, 8, 3);
    auto clip = [&](double dx, double dw, double sw, int& l, int& r) {
        double x = dx, y = 0, sx = 0, sy = 0;
        int t, b;
        return clipSmoothStretchRect(dst.frame(), src.frame(), x, y, dw, 4, sx, sy, sw, 4, l, t, r, b);
    };
    int l, r;
    // A left edge of 0.4 still covers the centre 0.5 of pixel 0, while 0.6 does not. With width 4
    // the last covered centre is 4.5, so r is 5.
    ASSERT_TRUE(clip(0.4, 4, 4, l, r));
    EXPECT_EQ(l, 0);
    ASSERT_TRUE(clip(0.6, 4, 4, l, r));
    EXPECT_EQ(l, 1);
    EXPECT_EQ(r, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(clip(nan, 4, 4, l, r));
    EXPECT_FALSE(clip(0, nan, 4, l, r));
    EXPECT_FALSE(clip(0, 4, nan, l, r));
    EXPECT_FALSE(clip(0, 0, 4, l, r));
    EXPECT_FALSE(clip(0, 4, -1, l, r));
    // Refused: NaN, a zero or negative width, and a rectangle wholly outside the destination,
    // either near it or at 1e300.
    EXPECT_FALSE(clip(100, 4, 4, l, r));
    EXPECT_FALSE(clip(1e300, 4, 4, l, r));
}

TEST(SmoothStretch, RandomScalesMatchThePerPixelFormula)
{
    std::mt19937 rng(11);
    auto rnd = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int pairs[4][2] = {{3, 3}, {3, 4}, {4, 3}, {4, 4}};
    for (int iter = 0; iter < 240; ++iter) {
        const int dbpp = pairs[iter % 4][0], sbpp = pairs[iter % 4][1];
        const bool mmx = (iter / 4) % 2 == 1;
        const int opacities[] = {255, 1, 90, 128, 254};
        const int opacity = opacities[rnd(0, 4)];
        TestBitmap src(rnd(1, 12), rnd(1, 9), sbpp, rnd(0, 2), rnd(0, 1) == 1);
        src.originX = rnd(-2, 2);
        src.fillRandom(rng);
        if (sbpp == 4 && iter % 3 == 0)
            for (int y = 0; y < src.height; ++y)
                for (int x = 0; x < src.width; ++x)
                    src.pixel(x, y)[3] = static_cast<uint8_t>(rnd(0, 1) * 255);
        TestBitmap dst(rnd(1, 20), rnd(1, 14), dbpp, rnd(0, 2), rnd(0, 1) == 1);
        dst.originY = rnd(-2, 2);
        dst.clipX = rnd(0, dst.width - 1);
        dst.clipW = rnd(1, dst.width - dst.clipX);
        dst.fillRandom(rng);
        // want starts equal to dst. When either table is refused, the stretch must leave dst
        // unchanged.
        TestBitmap want = dst;
        double dx = real(-4, 10), dy = real(-4, 8), dw = real(0.5, 25), dh = real(0.5, 18);
        double sx = real(-3, 8), sy = real(-3, 6), sw = real(0.5, 14), sh = real(0.5, 10);
        int l, t, r, b;
        if (!clipSmoothStretchRect(dst.frame(), src.frame(), dx, dy, dw, dh, sx, sy, sw, sh, l, t, r, b))
            continue;
        const StretchCoordTable xs(dx, dw, sx, sw, l, r, 0, src.width), ys(dy, dh, sy, sh, t, b, 0, src.height);
        if (xs && ys) {
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x) {
                    uint8_t v[4];
                    testsupport::referenceBilinear(
                        src, testsupport::referenceCoordEntry(dx, dw, sx, sw, x, 0, src.width),
                        testsupport::referenceCoordEntry(dy, dh, sy, sh, y, 0, src.height), v);
                    // Only pixels in the clipped range l..r, t..b are blended in want; the rest
                    // must match dst untouched.
                    testsupport::referencePixelOp(testsupport::RowKind::Smooth, dbpp == 3 ? 8 : 9,
                                                  sbpp == 3 ? 8 : 9, opacity, mmx, want.pixel(x, y), v);
                }
        }
        smoothStretchRows(dst.frame(), dbpp == 3 ? 8 : 9, src.frame(), sbpp == 3 ? 8 : 9, xs, ys, opacity, mmx);
        ASSERT_TRUE(dst.block == want.block) << "iteration " << iter << " mmx " << mmx << " opacity " << opacity;
    }
}

TEST(SmoothStretch, BoxAverageOfWholeBlocks)
{
    std::mt19937 rng(5);
    TestBitmap src(640, 480, 3);
    src.fillRandom(rng);
    TestBitmap dst(160, 120, 3);
    StretchGeometry g;
    ASSERT_TRUE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 160, 120, 0, 0, 640, 480, g, true));
    shrinkBoxAverageRgb(dst.frame(), src.frame(), g);
    // Every 7th row and 5th column is sampled; each result is the truncated mean of its 4x4 source
    // block.
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 160; x += 5)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        sum += src.pixel(4 * x + i, 4 * y + j)[c];
                ASSERT_EQ(dst.pixel(x, y)[c], sum / 16) << x << "," << y;
            }
}

TEST(SmoothStretch, UnevenBoxAverageCountsEverySourcePixelOnce)
{
    std::mt19937 rng(6);
    TestBitmap src(7, 7, 3);
    src.fillRandom(rng);
    TestBitmap dst(3, 3, 3);
    StretchGeometry g;
    ASSERT_TRUE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 3, 3, 0, 0, 7, 7, g, true));
    shrinkBoxAverageRgb(dst.frame(), src.frame(), g);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0, n = 0;
                // Seven pixels into three gives block edges 0, 2, 4 and 7, so the blocks are 2, 2
                // and 3 pixels wide and tall.
                for (int j = y * 7 / 3; j < (y + 1) * 7 / 3; ++j)
                    for (int i = x * 7 / 3; i < (x + 1) * 7 / 3; ++i, ++n)
                        sum += src.pixel(i, j)[c];
                EXPECT_EQ(dst.pixel(x, y)[c], sum / n) << x << "," << y;
            }
}

TEST(SmoothStretch, BoxAverageSumsDoNotOverflow)
{
    // 4200 x 4200 white pixels into one: the sum exceeds 32 bits.
    TestBitmap src(4200, 4200, 3);
    // 4200 * 4200 * 255 = 4,498,200,000, which is above 2^32, so a 32-bit sum would wrap and the
    // mean would not be 255.
    std::fill(src.block.begin(), src.block.end(), 255);
    TestBitmap dst(1, 1, 3);
    StretchGeometry g;
    ASSERT_TRUE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 1, 1, 0, 0, 4200, 4200, g, true));
    shrinkBoxAverageRgb(dst.frame(), src.frame(), g);
    EXPECT_EQ(dst.pixel(0, 0)[0], 255);
    EXPECT_EQ(dst.pixel(0, 0)[2], 255);
}

} // namespace

/*
 * Checks nearest-neighbour affine drawing. AffineNearestSetup turns either a rotation of a
 * destination rectangle about a pivot or a 3x3 matrix into three things: a destination rectangle,
 * 19.13 fixed-point source coordinates with per-pixel steps, and source bounds. affineRows,
 * affineAddRows and affineRowSpan then walk those values. Stated cases pin down placement,
 * copying, rejection of degenerate input and cutting of a partial source rectangle. Randomised and
 * extreme cases compare the drawn bytes with referenceAffine, which recomputes every pixel from
 * the same setup fields, so drawing is expected only where the setup's valid flag is set.
 */
#include "image/AffineNearestSetup.h"
#include "tests/support/image_kit.h"
#include "tests/support/stretch_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

using namespace nuvo::image;
using nuvo::math::vecmath::Matrix3;
using testsupport::TestBitmap;

const float kPi = std::numbers::pi_v<float>;

// 2 x 2 RGB source whose pixel (x, y) has blue 10 + x + 2 y.
TestBitmap square()
{
    // Only channel 0 is set; the quarter-turn test counts nonzero bytes across the destination and
    // expects exactly four, so the other two channels must stay zero.
    TestBitmap src(2, 2, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            src.pixel(x, y)[0] = static_cast<uint8_t>(10 + x + 2 * y);
    return src;
}

TEST(AffineNearest, QuarterTurnAboutAPivot)
{
    TestBitmap src = square();
    TestBitmap dst(20, 20, 3);
    // Arguments are the destination rectangle (10, 10, 2, 2), the source rectangle (0, 0, 2, 2),
    // the pivot (1, 1) and a quarter turn; the expectations below amount to source pixel (x, y)
    // landing at (11 - y, 10 + x), e.g. (1, 0) goes to (11, 11).
    const AffineNearestSetup s(dst.frame(), 10, 10, 2, 2, src.frame(), 0, 0, 2, 2, 1, 1, kPi / 2);
    ASSERT_TRUE(s.valid);
    // The 8 codes mark 3-byte pixels on both sides, as in the randomised test where 3 bytes map to
    // 8 and 4 to 9; opacity 255 on the non-MMX path.
    affineRows(s, dst.frame(), 8, src.frame(), 8, 255, false);
    EXPECT_EQ(dst.pixel(11, 10)[0], 10); // (0, 0)
    EXPECT_EQ(dst.pixel(11, 11)[0], 11); // (1, 0)
    EXPECT_EQ(dst.pixel(10, 10)[0], 12); // (0, 1)
    EXPECT_EQ(dst.pixel(10, 11)[0], 13); // (1, 1)
    // Counting nonzero bytes over the whole block shows that nothing was written outside the four
    // target pixels.
    int drawn = 0;
    for (uint8_t b : dst.block)
        drawn += b != 0;
    EXPECT_EQ(drawn, 4);
}

TEST(AffineNearest, AngleZeroWithEqualSizesIsACopy)
{
    std::mt19937 rng(1);
    TestBitmap src(9, 7, 4);
    src.fillRandom(rng);
    for (bool mmx : {false, true}) {
        TestBitmap dst(20, 16, 4);
        // Destination (5, 3) and source (2, 1) differ by (3, 2), so destination pixel (x, y) must
        // take source pixel (x - 3, y - 2); with angle 0 the pivot (3, 2) moves nothing.
        const AffineNearestSetup s(dst.frame(), 5, 3, 6, 4, src.frame(), 2, 1, 6, 4, 3, 2, 0.0f);
        ASSERT_TRUE(s.valid);
        EXPECT_EQ(s.left, 5);
        EXPECT_EQ(s.top, 3);
        EXPECT_EQ(s.width, 6);
        EXPECT_EQ(s.height, 4);
        // Opaque ARGB onto an all-zero ARGB destination copies pixels.
        affineRows(s, dst.frame(), 9, src.frame(), 9, 255, mmx);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                // The drawn area is the destination rectangle: columns 5..10 and rows 3..6.
                const bool inside = x >= 5 && x < 11 && y >= 3 && y < 7;
                const uint8_t* d = dst.pixel(x, y);
                if (!inside) {
                    EXPECT_EQ(d[0] | d[1] | d[2] | d[3], 0);
                } else if (!mmx || src.pixel(x - 3, y - 2)[3] != 0) {
                    for (int c = 0; c < 4; ++c)
                        EXPECT_EQ(d[c], src.pixel(x - 3, y - 2)[c]);
                }
            }
    }
}

TEST(AffineNearest, DegenerateMatricesDrawNothing)
{
    TestBitmap src = square();
    TestBitmap dst(8, 8, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix3 cases[] = {
        Matrix3(0, 0, 0, 0, 1, 0, 2, 2, 1),       // zero scale on x
        Matrix3(1, 1, 0, 2, 2, 0, 1, 1, 1),       // singular: a slanted line
        Matrix3(nan, 0, 0, 0, 1, 0, 0, 0, 1),     // not a number
        Matrix3(1, 0, 0, 0, 1, 0, 1e30f, 0, 1),   // far outside
        Matrix3(1e-30f, 0, 0, 0, 1e-30f, 0, 0, 0, 1),
    };
    for (const Matrix3& m : cases)
        EXPECT_FALSE(AffineNearestSetup(dst.frame(), src.frame(), m, 0, 0, 2, 2).valid);
    // A destination rectangle of width 0 is rejected even with a non-zero angle.
    EXPECT_FALSE(AffineNearestSetup(dst.frame(), 0, 0, 0, 2, src.frame(), 0, 0, 2, 2, 0, 0, 0.3f).valid);
    // A source rectangle of width 0 is rejected.
    EXPECT_FALSE(AffineNearestSetup(dst.frame(), src.frame(), Matrix3::identity(), 0, 0, 0, 2).valid);
    // A source rectangle starting at x = 5 lies wholly outside the 2-pixel-wide source.
    EXPECT_FALSE(AffineNearestSetup(dst.frame(), src.frame(), Matrix3::identity(), 5, 0, 2, 2).valid);
}

TEST(AffineNearest, SourceRectanglePartlyOutsideIsCutInPlace)
{
    TestBitmap src = square();
    TestBitmap dst(10, 10, 3);
    // Source rectangle (-2, 0, 4, 2): only columns 0 and 1 exist; they keep
    // their place two pixels right of dx.
    const AffineNearestSetup s(dst.frame(), 3, 3, 4, 2, src.frame(), -2, 0, 4, 2, 0, 0, 0.0f);
    ASSERT_TRUE(s.valid);
    affineRows(s, dst.frame(), 8, src.frame(), 8, 255, false);
    // Destination columns 3 and 4 map to the missing source columns -2 and -1, so they stay zero;
    // column 5 takes source (0, 0) = 10, and (6, 4) takes source (1, 1) = 10 + 1 + 2 = 13.
    EXPECT_EQ(dst.pixel(4, 3)[0], 0);
    EXPECT_EQ(dst.pixel(5, 3)[0], 10);
    EXPECT_EQ(dst.pixel(6, 4)[0], 13);
    EXPECT_EQ(dst.pixel(7, 4)[0], 0);
}

// Applies the reference: every pixel of the setup's area whose centre (in the
// setup's 19.13 values) falls inside the source rectangle.
void referenceAffine(const AffineNearestSetup& s, TestBitmap& want, const TestBitmap& src, int opacity, bool mmx,
                     bool additive)
{
    // An invalid setup leaves want untouched, so the drawing call must also write nothing.
    if (!s.valid)
        return;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // The position of pixel (x, y) is the start plus x column steps and y row steps,
            // summed in 64 bits so far-off coordinates like those of the extreme test do not wrap.
            const int64_t u = s.uStart + x * s.dudx + y * s.dudy;
            const int64_t v = s.vStart + x * s.dvdx + y * s.dvdy;
            // The source bounds are half-open: u must lie in [ux0, ux0 + uw), and v likewise.
            if (u < s.ux0 || u >= s.ux0 + s.uw || v < s.vy0 || v >= s.vy0 + s.vh)
                continue;
            uint8_t* d = want.pixel(s.left + x, s.top + y);
            // Shifting by 13 drops the fraction bits, so u = 3 * 8192 + 4000 samples column 3.
            const uint8_t* p = src.pixel(static_cast<int>(u >> 13), static_cast<int>(v >> 13));
            // Additive drawing adds the source scaled by opacity / 255 and saturates: d = 200, p =
            // 100, opacity 128 gives 200 + 12800 / 255 = 250, while d = 220 clips at 255.
            if (additive) {
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>(std::min(255, d[c] + p[c] * opacity / 255));
            } else {
                // Other drawing defers to the shared per-pixel reference with the 8/9 format codes
                // and the MMX flag.
                testsupport::referencePixelOp(testsupport::RowKind::Affine, want.bpp == 3 ? 8 : 9,
                                              src.bpp == 3 ? 8 : 9, opacity, mmx, d, p);
            }
        }
}

TEST(AffineNearest, RandomMatricesDrawExactlyTheCentresInside)
{
    // The body runs once for each row level and reseeds the generator, so every level sees the
    // same 800 cases.
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
    std::mt19937 rng(21);
    auto rnd = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const int pairs[4][2] = {{3, 3}, {3, 4}, {4, 3}, {4, 4}};
    int drawnCases = 0;
    for (int iter = 0; iter < 800; ++iter) {
        // The four format pairs cycle with the iteration and the MMX flag flips every four
        // iterations, so each pair meets both paths.
        const int dbpp = pairs[iter % 4][0], sbpp = pairs[iter % 4][1];
        const bool mmx = (iter / 4) % 2 == 1;
        const int opacities[] = {255, 1, 100, 128, 254};
        const int opacity = opacities[rnd(0, 4)];
        TestBitmap src(rnd(1, 10), rnd(1, 10), sbpp, rnd(0, 2), rnd(0, 1) == 1);
        src.originX = rnd(-2, 2);
        src.originY = rnd(-2, 2);
        src.fillRandom(rng);
        // Every third case with an ARGB source gets alpha values of only 0 or 255.
        if (sbpp == 4 && iter % 3 == 0)
            for (int y = 0; y < src.height; ++y)
                for (int x = 0; x < src.width; ++x)
                    src.pixel(x, y)[3] = static_cast<uint8_t>(rnd(0, 1) * 255);
        TestBitmap dst(rnd(6, 24), rnd(6, 24), dbpp, rnd(0, 2), rnd(0, 1) == 1);
        dst.originX = rnd(-3, 3);
        // The clip starts within the first third of the bitmap and keeps at least one pixel in
        // each direction.
        dst.clipX = rnd(0, dst.width / 3);
        dst.clipY = rnd(0, dst.height / 3);
        dst.clipW = rnd(1, dst.width - dst.clipX);
        dst.clipH = rnd(1, dst.height - dst.clipY);
        dst.fillRandom(rng);
        const float tx = real(0, static_cast<float>(dst.width)), ty = real(0, static_cast<float>(dst.height));
        const float angle = real(-4, 4);
        const float scale = real(0.3f, 3);
        // The two sine terms get separate random factors, so the matrix also scales and shears
        // rather than only rotating.
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale * real(0.5f, 1.5f);
        const Matrix3 m(c, s, 0, -s * real(0.5f, 1.5f), c, 0, tx, ty, 1);
        const AffineNearestSetup setup(dst.frame(), src.frame(), m, rnd(-3, 2), rnd(-3, 2), rnd(2, 10), rnd(2, 10));
        // want is a copy taken before drawing, so untouched bytes must match as well.
        TestBitmap want = dst;
        referenceAffine(setup, want, src, opacity, mmx, false);
        affineRows(setup, dst.frame(), dbpp == 3 ? 8 : 9, src.frame(), sbpp == 3 ? 8 : 9, opacity, mmx);
        ASSERT_TRUE(dst.block == want.block) << "iteration " << iter;
        // Counting valid setups guards the final check: at least 151 of the 800 cases must
        // actually draw.
        drawnCases += setup.valid;
        // The additive path has no format codes and is only run for 3-byte bitmaps; want restarts
        // from the already drawn dst.
        if (dbpp == 3 && sbpp == 3) {
            want = dst;
            referenceAffine(setup, want, src, opacity, mmx, true);
            affineAddRows(setup, dst.frame(), src.frame(), opacity);
            ASSERT_TRUE(dst.block == want.block) << "additive iteration " << iter;
        }
    }
    EXPECT_GT(drawnCases, 150);
    });
}

TEST(AffineNearest, ExtremeScalesAndCoordinatesStayInsideTheClip)
{
    std::mt19937 rng(2);
    TestBitmap src(16, 16, 3);
    src.fillRandom(rng);
    const float big = 1073741824.0f; // 2^30
    const Matrix3 cases[] = {
        Matrix3(1e-4f, 0, 0, 0, 1e-4f, 0, 3, 3, 1),
        Matrix3(1e4f, 0, 0, 0, 1e4f, 0, -5000, -7000, 1),
        Matrix3(1e4f, 3e3f, 0, -2e3f, 1e4f, 0, -50000, -7000, 1),
        Matrix3(1, 0, 0, 0, 1, 0, big, big, 1),
        Matrix3(1, 0, 0, 0, 1, 0, -big, 2, 1),
        Matrix3(1e-4f, 1e-4f, 0, 1e-4f, 1e-4f, 0, 0, 0, 1),
        Matrix3(1e-7f, 0, 0, 0, 1e-7f, 0, 5, 5, 1),
        Matrix3(0.7f, 0.7f, 0, -0.7f, 0.7f, 0, big / 4, -big / 4, 1),
    };
    for (const Matrix3& m : cases) {
        // The clip is 20 by 15 at (5, 4), so only columns 5..24 and rows 4..18 may change.
        TestBitmap dst(40, 30, 3, 3);
        dst.clipX = 5;
        dst.clipY = 4;
        dst.clipW = 20;
        dst.clipH = 15;
        std::fill(dst.block.begin(), dst.block.end(), 0);
        const AffineNearestSetup s(dst.frame(), src.frame(), m, 0, 0, 16, 16);
        // Both paths draw over the same bitmap; the single reference pass below expects the second
        // pass to leave the first one's result as it is.
        affineRows(s, dst.frame(), 8, src.frame(), 8, 255, false);
        affineRows(s, dst.frame(), 8, src.frame(), 8, 255, true);
        // Every pixel outside the clip must still be zero.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (x < 5 || x >= 25 || y < 4 || y >= 19) {
                    ASSERT_EQ(dst.pixel(x, y)[0] | dst.pixel(x, y)[1] | dst.pixel(x, y)[2], 0) << x << "," << y;
                }
        TestBitmap want(40, 30, 3, 3);
        want.clipX = 5;
        want.clipY = 4;
        want.clipW = 20;
        want.clipH = 15;
        // referenceAffine does not test the clip itself; it writes the whole setup area, so this
        // comparison also checks that the setup rectangle lies inside the clip.
        referenceAffine(s, want, src, 255, false, false);
        EXPECT_TRUE(dst.block == want.block);
    }
}

TEST(AffineNearest, RowSpanClampsToTheRow)
{
    TestBitmap src(4, 4, 3);
    TestBitmap dst(4, 4, 3);
    AffineNearestSetup s(dst.frame(), src.frame(), Matrix3::identity(), 0, 0, 4, 4);
    ASSERT_TRUE(s.valid);
    // A row far left of the source with a tiny step: the skip stops at the row end.
    s.dudx = 1;
    // Starting 2^40 units left of the source, the skip would need far more than four steps to
    // reach it, so it is cut to the row width of 4 with nothing left to draw.
    const AffineSpan far = affineRowSpan(s, -(int64_t(1) << 40), s.vy0, 4);
    EXPECT_EQ(far.skip, 4);
    EXPECT_EQ(far.count, 0);
    // Starting at the left source bound, all four pixels stay inside, since four steps of 1 unit
    // move less than one pixel.
    const AffineSpan inside = affineRowSpan(s, s.ux0, s.vy0, 4);
    EXPECT_EQ(inside.skip, 0);
    EXPECT_EQ(inside.count, 4);
}

} // namespace

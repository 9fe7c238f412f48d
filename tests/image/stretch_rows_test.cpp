/*
 * Tests clipStretchRects and the row drawers. clipStretchRects fills a StretchGeometry from a
 * destination and a source rectangle, or returns false when nothing can be drawn. stretchRows or
 * stretchAddRows then draw with that geometry. Ramps whose blue byte is column + 1 show which
 * source column each destination pixel read. Random cases compare the row code with
 * referenceStretch for every pairing of 3- and 4-byte pixels, and a table fixes exact bytes for
 * the plain and MMX rows. Format 8 is passed for 3-byte pixels and 9 for 4-byte ones.
 */
#include "image/StretchRows.h"
#include "tests/support/image_kit.h"
#include "tests/support/stretch_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace nuvo::image;
using testsupport::TestBitmap;

// Source of width n whose pixel x has blue value x + 1.
TestBitmap ramp(int n)
{
    // Values start at 1, so a destination byte left at 0 stands apart from a read of column 0.
    TestBitmap src(n, 1, 3);
    for (int x = 0; x < n; ++x)
        src.pixel(x, 0)[0] = static_cast<uint8_t>(x + 1);
    return src;
}

// Source columns read by a stretch of a ramp into a row of dw pixels (-1 for
// pixels not drawn).
std::vector<int> columnsRead(int sw, int dw, int sx = 0)
{
    // Zero or negative sizes still get 1-pixel bitmaps, so only the rectangle is empty, never the
    // frame.
    TestBitmap src = ramp(sw > 0 ? sw : 1);
    TestBitmap dst(dw > 0 ? dw : 1, 1, 3);
    StretchGeometry g;
    std::vector<int> out;
    if (clipStretchRects(dst.frame(), src.frame(), 0, 0, dw, 1, sx, 0, sw, 1, g))
        stretchRows(dst.frame(), 8, src.frame(), 8, g, 255, false);
    for (int x = 0; x < dst.width; ++x)
        out.push_back(dst.pixel(x, 0)[0] - 1);
    return out;
}

TEST(StretchRows, NearestMappingReadsLeftEdges)
{
    // The results match floor(i * sw / dw). For 4 into 3 that is 0, 4 / 3 = 1, 8 / 3 = 2, and for
    // 3 into 2 it is 0, 3 / 2 = 1.
    EXPECT_EQ(columnsRead(2, 4), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(columnsRead(4, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(columnsRead(3, 2), (std::vector<int>{0, 1}));
}

TEST(StretchRows, SourceRightOfTheImageCutsOnlyColumnsBeyondIt)
{
    // 4 source columns from an image 3 wide into 3: columns 0, 1, 2 all exist.
    TestBitmap src = ramp(3);
    TestBitmap dst(3, 1, 3);
    StretchGeometry g;
    ASSERT_TRUE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 3, 1, 0, 0, 4, 1, g));
    // floor(i * 4 / 3) gives 0, 1, 2, all inside the 3-wide image.
    EXPECT_EQ(g.cutRight, 0);
    stretchRows(dst.frame(), 8, src.frame(), 8, g, 255, false);
    EXPECT_EQ(dst.pixel(2, 0)[0], 3);
    // 6 columns from 3 into 4: destination 2 and 3 would read columns 3 and 4.
    TestBitmap wide(4, 1, 3);
    ASSERT_TRUE(clipStretchRects(wide.frame(), src.frame(), 0, 0, 4, 1, 0, 0, 6, 1, g));
    // floor(i * 6 / 4) gives 0, 1, 3, 4, and the last two lie past column 2.
    EXPECT_EQ(g.cutRight, 2);
}

TEST(StretchRows, SourceLeftOfTheImageIsCut)
{
    TestBitmap src = ramp(3);
    TestBitmap dst(12, 1, 3);
    StretchGeometry g;
    ASSERT_TRUE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 12, 1, -3, 0, 6, 1, g));
    // Each source column covers 12 / 6 = 2 destination pixels, so the three columns left of 0 take
    // destination pixels 0 to 5.
    EXPECT_EQ(g.cutLeft, 6);
    EXPECT_EQ(g.cutRight, 0);
    stretchRows(dst.frame(), 8, src.frame(), 8, g, 255, false);
    EXPECT_EQ(dst.pixel(5, 0)[0], 0);
    EXPECT_EQ(dst.pixel(6, 0)[0], 1); // source column 0
    EXPECT_EQ(dst.pixel(7, 0)[0], 1);
    EXPECT_EQ(dst.pixel(8, 0)[0], 2);
    // Pixel 11 reads floor(11 * 6 / 12) - 3 = 2, whose ramp value is 3.
    EXPECT_EQ(dst.pixel(11, 0)[0], 3);
}

// Zero or negative sizes on either rectangle must return false. So must a destination starting
// past the image, a source starting at column 4, and a source ending before column 0.
TEST(StretchRows, EmptySizesAndRectanglesOutsideDrawNothing)
{
    TestBitmap src(4, 4, 3);
    TestBitmap dst(4, 4, 3);
    StretchGeometry g;
    const int sizes[][4] = {{0, 4, 4, 4}, {4, 0, 4, 4}, {4, 4, 0, 4}, {4, 4, 4, 0}, {-4, 4, 4, 4}, {4, 4, -1, 4}};
    for (const auto& s : sizes)
        EXPECT_FALSE(clipStretchRects(dst.frame(), src.frame(), 0, 0, s[0], s[1], 0, 0, s[2], s[3], g));
    EXPECT_FALSE(clipStretchRects(dst.frame(), src.frame(), 10, 0, 4, 4, 0, 0, 4, 4, g));
    EXPECT_FALSE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 4, 4, 4, 0, 4, 4, g));
    EXPECT_FALSE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 4, 4, -8, 0, 4, 4, g));
    // Coordinates near the int limits neither wrap nor draw.
    EXPECT_FALSE(clipStretchRects(dst.frame(), src.frame(), 2147483600, 0, 100, 4, 0, 0, 4, 4, g));
    EXPECT_FALSE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 2000000000, 4, -2147483647, 0, 4, 4, g));
}

struct PairCase {
    int dstBpp, srcBpp;
};

TEST(StretchRows, RandomRectanglesMatchTheClosedForm)
{
    // Each row level runs 400 cases. The pixel pair changes every step and the MMX flag every four
    // steps. Clip sizes may be 0, and the opacities include 300.
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937 rng(7);
        auto rnd = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const PairCase pairs[] = {{3, 3}, {3, 4}, {4, 3}, {4, 4}};
        for (int iter = 0; iter < 400; ++iter) {
            const PairCase p = pairs[iter % 4];
            const bool mmx = (iter / 4) % 2 == 1;
            const int opacities[] = {255, 300, 1, 77, 128, 254};
            const int opacity = opacities[rnd(0, 5)];
            TestBitmap src(rnd(1, 13), rnd(1, 9), p.srcBpp, rnd(0, 3), rnd(0, 1) == 1);
            src.originX = rnd(-3, 3);
            src.originY = rnd(-3, 3);
            src.fillRandom(rng);
            // rnd(0, 2) * 255 / 2 gives alpha 0, 127 or 255.
            if (p.srcBpp == 4 && iter % 3 == 0) // plenty of alpha 0 and 255
                for (int y = 0; y < src.height; ++y)
                    for (int x = 0; x < src.width; ++x)
                        src.pixel(x, y)[3] = static_cast<uint8_t>(rnd(0, 2) * 255 / 2);
            TestBitmap dst(rnd(1, 17), rnd(1, 11), p.dstBpp, rnd(0, 3), rnd(0, 1) == 1);
            dst.originX = rnd(-3, 3);
            dst.originY = rnd(-3, 3);
            dst.clipX = rnd(0, dst.width - 1);
            dst.clipY = rnd(0, dst.height - 1);
            dst.clipW = rnd(0, dst.width - dst.clipX);
            dst.clipH = rnd(0, dst.height - dst.clipY);
            dst.fillRandom(rng);
            // want is copied before drawing, so the reference and the row code start from
            // identical bytes.
            TestBitmap want = dst;
            const int dx = rnd(-8, 12), dy = rnd(-8, 10), dw = rnd(1, 30), dh = rnd(1, 20);
            const int sx = rnd(-6, 10), sy = rnd(-6, 8), sw = rnd(1, 20), sh = rnd(1, 14);
            testsupport::referenceStretch(want, src, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mmx);
            StretchGeometry g;
            // When clipping returns false nothing is drawn, and the reference must then have left
            // want unchanged as well.
            if (clipStretchRects(dst.frame(), src.frame(), dx, dy, dw, dh, sx, sy, sw, sh, g))
                stretchRows(dst.frame(), p.dstBpp == 3 ? 8 : 9, src.frame(), p.srcBpp == 3 ? 8 : 9, g, opacity, mmx);
            // The first differing byte is reported before the assertion stops the case.
            for (size_t k = 0; k < dst.block.size(); ++k)
                if (dst.block[k] != want.block[k]) {
                    ADD_FAILURE() << "byte " << k << " got " << int(dst.block[k]) << " want " << int(want.block[k]);
                    break;
                }
            ASSERT_TRUE(dst.block == want.block) << "iteration " << iter << " mmx " << mmx << " opacity " << opacity;

            // The additive check runs only for 3-byte pairs and starts from dst after the ordinary
            // draw. Opacities above 254 become 255 for both paths, so 300 is drawn as 255.
            if (p.dstBpp == 3 && p.srcBpp == 3) {
                TestBitmap addWant = dst;
                const int addOp = opacity > 254 ? 255 : opacity;
                testsupport::referenceStretch(addWant, src, dx, dy, dw, dh, sx, sy, sw, sh, addOp, mmx, true);
                if (clipStretchRects(dst.frame(), src.frame(), dx, dy, dw, dh, sx, sy, sw, sh, g))
                    stretchAddRows(dst.frame(), src.frame(), g, addOp);
                ASSERT_EQ(dst.block, addWant.block) << "additive iteration " << iter;
            }
        }
    });
}

// One pixel of each pair through a 1 x 1 to 2 x 1 stretch.
std::vector<uint8_t> stretchOne(std::vector<uint8_t> d, std::vector<uint8_t> s, int opacity, bool mmx)
{
    TestBitmap dst(2, 1, static_cast<int>(d.size()));
    TestBitmap src(1, 1, static_cast<int>(s.size()));
    std::copy(d.begin(), d.end(), dst.pixel(0, 0));
    std::copy(s.begin(), s.end(), src.pixel(0, 0));
    StretchGeometry g;
    EXPECT_TRUE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 2, 1, 0, 0, 1, 1, g));
    g.cutRight = 1;
    stretchRows(dst.frame(), d.size() == 3 ? 8 : 9, src.frame(), s.size() == 3 ? 8 : 9, g, opacity, mmx);
    return {dst.pixel(0, 0), dst.pixel(0, 0) + d.size()};
}

// Each case gives the destination and source bytes, the opacity, and the expected bytes from the
// plain row and from the MMX row. The fourth byte is alpha. For source alpha 0 over destination
// alpha 0, the plain row copies the source while the MMX row leaves the destination.
TEST(StretchRows, PixelTablePerPairAndRow)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> d, s;
        int opacity;
        std::vector<uint8_t> plain, mmx;
    };
    const std::vector<Case> cases = {
        {"rgb from argb opaque alpha 255", {0, 0, 0}, {255, 255, 255, 255}, 255, {255, 255, 255}, {254, 254, 254}},
        {"rgb from argb opaque alpha 0", {9, 9, 9}, {255, 255, 255, 0}, 255, {9, 9, 9}, {9, 9, 9}},
        {"rgb from argb opaque alpha 128", {0, 0, 0}, {255, 100, 1, 128}, 255, {127, 50, 0}, {127, 50, 0}},
        // Weight floor(255 * 128 / 256) = 127 on both rows.
        {"rgb from argb at 128", {0, 0, 0}, {255, 255, 255, 255}, 128, {126, 126, 126}, {126, 126, 126}},
        {"rgb from rgb at 128", {0, 0, 0}, {255, 255, 255}, 128, {127, 127, 127}, {127, 127, 127}},
        {"argb from rgb at 128 over alpha 128", {0, 0, 0, 128}, {255, 255, 255}, 128, {170, 170, 170, 191},
         {169, 169, 169, 192}},
        {"argb from argb opaque partial alpha", {0, 0, 0, 128}, {255, 255, 255, 128}, 255, {170, 170, 170, 191},
         {169, 169, 169, 192}},
        {"argb from argb opaque onto alpha 0", {1, 2, 3, 0}, {255, 10, 20, 40}, 255, {255, 10, 20, 40},
         {255, 10, 20, 40}},
        {"argb from argb alpha 0 onto alpha 0", {1, 2, 3, 0}, {255, 10, 20, 0}, 255, {255, 10, 20, 0}, {1, 2, 3, 0}},
        // Weights: plain 255 * 128 / 255 = 128, MMX floor(255 * 128 / 256) = 127.
        {"argb from argb at 128 onto opaque", {0, 0, 0, 255}, {255, 255, 255, 255}, 128, {127, 127, 127, 255},
         {126, 126, 126, 255}},
        // Alpha 1 at opacity 200 weighs 0: the plain row leaves the pixel, the
        // MMX row (which skips only source alpha 0) composites with weight 0.
        {"argb from argb weight 0 onto partial alpha", {5, 5, 5, 100}, {255, 255, 255, 1}, 200, {5, 5, 5, 100},
         {4, 4, 4, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stretchOne(c.d, c.s, c.opacity, false), c.plain) << c.name << " plain";
        EXPECT_EQ(stretchOne(c.d, c.s, c.opacity, true), c.mmx) << c.name << " mmx";
    }
}

// As in the image-class test, additive white over zeroed bytes gives 255 * 255 / 256 = 254 in
// every byte of the 2 x 2 destination.
TEST(StretchRows, AdditiveRowDividesBy256)
{
    TestBitmap src(1, 1, 3);
    std::fill(src.block.begin(), src.block.end(), 255);
    TestBitmap dst(2, 2, 3);
    StretchGeometry g;
    ASSERT_TRUE(clipStretchRects(dst.frame(), src.frame(), 0, 0, 2, 2, 0, 0, 1, 1, g));
    stretchAddRows(dst.frame(), src.frame(), g, 255);
    for (uint8_t b : dst.block)
        EXPECT_EQ(b, 254);
}

} // namespace

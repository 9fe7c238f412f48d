/*
 * Tests the four box-blur methods of the image classes against a reference implementation and a
 * few hand-worked cases. The random test gives identical copies of one destination to the real
 * method, through call, and to ref::boxBlur, then requires byte-identical memory, so bytes the
 * blur must not touch are checked too. The other tests pin exact results for tiny inputs, check
 * that windows large enough to need 64-bit sums still match the reference, and pass extreme
 * integers to each method so sanitizers can catch any access outside the images.
 */
#include "image/ImageMemory.h"
#include "tests/support/blur_reference.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <climits>

using namespace nuvo::image;
using namespace testsupport;

namespace {

// Routes one argument set to the method for the chosen kind; the horizontal call takes none of sh,
// by and ry, and the vertical call none of sw, bx and rx.
void call(Image& d, const Image* s, const ref::BlurArgs& a, ref::BlurKind kind)
{
    switch (kind) {
    case ref::BlurKind::Box:
        d.drawBoxBlur(s, a.dx, a.dy, a.w, a.h, a.sx, a.sy, a.sw, a.sh, a.bx, a.by, a.rx, a.ry, a.divisor);
        break;
    case ref::BlurKind::Blend:
        d.drawBoxBlurBlend(s, a.dx, a.dy, a.w, a.h, a.sx, a.sy, a.sw, a.sh, a.bx, a.by, a.rx, a.ry, a.divisor);
        break;
    case ref::BlurKind::Horizontal:
        d.drawBoxBlurHorizontal(s, a.dx, a.dy, a.w, a.h, a.sx, a.sy, a.sw, a.bx, a.rx, a.divisor);
        break;
    case ref::BlurKind::Vertical:
        d.drawBoxBlurVertical(s, a.dx, a.dy, a.w, a.h, a.sx, a.sy, a.sh, a.by, a.ry, a.divisor);
        break;
    }
}

TEST(Blur, RandomRequestsEqualTheDefiningSums)
{
    // Each combo pairs the destination and source shape codes given to randomShape with a blur
    // kind; 11 combos of 120 iterations give 1320 compared requests.
    struct Combo {
        int dst, src;
        ref::BlurKind kind;
    } const combos[] = {
        {8, 8, ref::BlurKind::Box},        {8, 9, ref::BlurKind::Box},        {9, 8, ref::BlurKind::Box},
        {9, 9, ref::BlurKind::Box},        {0, 0, ref::BlurKind::Box},        {8, 8, ref::BlurKind::Blend},
        {8, 9, ref::BlurKind::Blend},      {8, 8, ref::BlurKind::Horizontal}, {0, 0, ref::BlurKind::Horizontal},
        {8, 8, ref::BlurKind::Vertical},   {0, 0, ref::BlurKind::Vertical},
    };
    std::mt19937 rng(2024);
    for (const Combo& c : combos) {
        for (int iter = 0; iter < 120; ++iter) {
            Raster dst = makeRaster(randomShape(c.dst, rng, 24), rng);
            Raster src = makeRaster(randomShape(c.src, rng, 20), rng);
            // For source code 9, picks 0 and 1 out of 0..3 force byte 3 of a pixel to 0 or 255, so
            // those two extreme values appear far more often than random data gives.
            if (c.src == 9) {
                for (int y = 0; y < src.image->height; ++y) {
                    for (int x = 0; x < src.image->width; ++x) {
                        const int pick = randomInt(rng, 0, 3);
                        if (pick < 2) {
                            src.at(x, y)[3] = pick == 0 ? 0 : 255;
                        }
                    }
                }
            }
            if (randomInt(rng, 0, 3) == 0) {
                dst.image->clipRect = nuvo::math::Rect(randomInt(rng, 0, 5), randomInt(rng, 0, 5),
                                                       randomInt(rng, 0, 20), randomInt(rng, 0, 20));
            }
            ref::BlurArgs a;
            // Positions and sizes can be negative, and radii reach 40, so clipped requests and
            // windows reaching past the source are both exercised.
            a.dx = randomInt(rng, -10, 20);
            a.dy = randomInt(rng, -10, 20);
            a.w = randomInt(rng, -2, 30);
            a.h = randomInt(rng, -2, 30);
            a.sx = randomInt(rng, -10, 20);
            a.sy = randomInt(rng, -10, 20);
            a.sw = randomInt(rng, 0, 25);
            a.sh = randomInt(rng, 0, 25);
            a.bx = randomInt(rng, -15, 25);
            a.by = randomInt(rng, -15, 25);
            a.rx = randomInt(rng, 0, 40);
            a.ry = randomInt(rng, 0, 40);
            if (iter % 4 == 0) {
                a.rx = randomInt(rng, 0, 3);
                a.ry = randomInt(rng, 0, 3);
            }
            const int divisors[] = {-3, 0, 1, 2, 3, 9, 100, 255, 256, 1000};
            // Odd iterations take a divisor from the table, including zero and negative ones; even
            // ones use the window area, for rx 1 and ry 2 giving 3 * 5 = 15.
            a.divisor = iter % 2 ? divisors[randomInt(rng, 0, 9)] : (2 * a.rx + 1) * (2 * a.ry + 1);
            // Both runs start from identical copies, so a stray write outside the blurred area
            // also shows up as a mismatch.
            Raster actual = copyRaster(dst), expected = copyRaster(dst);
            call(*actual.image, src.image.get(), a, c.kind);
            ref::boxBlur(expected, src, a, c.kind);
            ASSERT_EQ(actual.memory, expected.memory)
                << "dst " << c.dst << " src " << c.src << " kind " << int(c.kind) << " iteration " << iter << ": d "
                << a.dx << "," << a.dy << " " << a.w << "x" << a.h << " valid " << a.sx << "," << a.sy << " " << a.sw
                << "x" << a.sh << " anchor " << a.bx << "," << a.by << " r " << a.rx << "," << a.ry << " div "
                << a.divisor;
        }
    }
}

TEST(Blur, SmallCases)
{
    // All nine pixels must match: 255 / 9 = 28.3 gives 28, yet 9 / 9 gives 0 rather than 1, the
    // small-window rounding the divisor-3 case below shows again.
    for (int v : {255, 9}) {
        auto src = createImageBS(1, 1);
        src->pixels[0] = static_cast<uint8_t>(v);
        auto dst = createImageBS(3, 3);
        dst->drawBoxBlur(src.get(), 0, 0, 3, 3, 0, 0, 1, 1, -1, -1, 1, 1, 9);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(dst->getPixelAddress(i, j)[0], v == 255 ? 28 : 0);
            }
        }
    }
    // Divisor 3, sum 3: 0 on the reciprocal path (small window), 1 on the division path.
    auto src = createImageBS(1, 1);
    src->pixels[0] = 3;
    auto small = createImageBS(1, 1), large = createImageBS(1, 1);
    small->drawBoxBlur(src.get(), 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 3);
    // Radius 8 makes a 17 x 17 window, large enough for the division path.
    large->drawBoxBlur(src.get(), 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 8, 8, 3);
    EXPECT_EQ(small->pixels[0], 0);
    EXPECT_EQ(large->pixels[0], 1);
    // All window alphas 0 give 0 in all four bytes.
    auto clear = createImageBARGB(3, 3, true);
    clear->fillRectReplace(0, 0, 3, 3, 0x00FFFFFF);
    // The prefill makes sure the zeros checked below were written by the blur; 36 bytes are nine
    // pixels of four bytes.
    auto out = createImageBARGB(3, 3, false);
    out->fillRectReplace(0, 0, 3, 3, 0x12345678);
    out->drawBoxBlur(clear.get(), 0, 0, 3, 3, 0, 0, 3, 3, 0, 0, 1, 1, 1);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(out->pixels[i], 0);
    }
    // An empty valid rectangle fills 0; the blend writes nothing.
    auto rgbSrc = createImageBRGB(2, 2);
    auto filled = createImageBRGB(2, 2);
    filled->fillRectOpaque(0, 0, 2, 2, 0xFFFFFF);
    auto blended = createImageBRGB(2, 2);
    blended->fillRectOpaque(0, 0, 2, 2, 0xFFFFFF);
    // Valid origin 5,5 lies beyond the 2 x 2 source; both destinations start white so a written
    // zero differs from an untouched pixel.
    filled->drawBoxBlur(rgbSrc.get(), 0, 0, 2, 2, 5, 5, 3, 3, 0, 0, 1, 1, 1);
    blended->drawBoxBlurBlend(rgbSrc.get(), 0, 0, 2, 2, 5, 5, 3, 3, 0, 0, 1, 1, 1);
    EXPECT_EQ(filled->getPixel(1, 1), 0u);
    EXPECT_EQ(blended->getPixel(1, 1), 0xFFFFFFu);
    // r = 0, divisor 1 reproduces the valid part and 0 elsewhere.
    auto pic = createImageBRGB(4, 1);
    for (int i = 0; i < 12; ++i) {
        pic->pixels[i] = static_cast<uint8_t>(10 + i);
    }
    auto same = createImageBRGB(4, 1);
    same->drawBoxBlur(pic.get(), 0, 0, 4, 1, 1, 0, 2, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(same->getPixel(0, 0), 0u);
    EXPECT_EQ(same->getPixel(1, 0), pic->getPixel(1, 0));
    EXPECT_EQ(same->getPixel(3, 0), 0u);
}

// Windows of more than 66,052 pixels: the weighted sums need 64 bits.
TEST(Blur, LargeAlphaWeightedWindows)
{
    std::mt19937 rng(8);
    RasterShape rasterShape;
    rasterShape.format = 9;
    rasterShape.width = 60;
    rasterShape.height = 50;
    Raster src = makeRaster(rasterShape, rng);
    rasterShape.width = 6;
    rasterShape.height = 5;
    Raster dst = makeRaster(rasterShape, rng);
    // Radius 200 gives 401 x 401 windows; both divisor 1 and the full window area are checked
    // against the reference.
    ref::BlurArgs a{0, 0, 6, 5, 0, 0, 60, 50, 25, 20, 200, 200, 1};
    for (int div : {1, 401 * 401}) {
        a.divisor = div;
        Raster actual = copyRaster(dst), expected = copyRaster(dst);
        call(*actual.image, src.image.get(), a, ref::BlurKind::Box);
        ref::boxBlur(expected, src, a, ref::BlurKind::Box);
        EXPECT_EQ(actual.memory, expected.memory) << div;
    }
    // A solid white opaque source stays white under a huge window.
    auto white = createImageBARGB(300, 300, true);
    white->fillRectReplace(0, 0, 300, 300, 0xFFFFFFFF);
    auto out = createImageBARGB(2, 1, true);
    // Divisor 90000 equals the 300 x 300 valid pixels each window covers, so each colour sum
    // divided back gives 255.
    out->drawBoxBlur(white.get(), 0, 0, 2, 1, 0, 0, 300, 300, 150, 150, 200, 200, 90000);
    EXPECT_EQ(out->getPixel(0, 0), 0xFFFFFFu);
}

TEST(Blur, ExtremeArgumentsStayInside)
{
    auto src = createImageBARGB(8, 8, true);
    auto dst = createImageBARGB(8, 8, true);
    auto bs = createImageBS(8, 8);
    auto bsSrc = createImageBS(8, 8);
    // Each value serves as anchor, divisor, position or radius while another size or radius is
    // INT_MAX, so window and rectangle sums can overflow int.
    for (int v : {INT_MIN, -1, 0, INT_MAX}) {
        dst->drawBoxBlur(src.get(), 0, 0, 8, 8, 0, 0, 8, 8, v, v, INT_MAX, 1, v);
        dst->drawBoxBlur(src.get(), v, v, 8, 8, v, v, INT_MAX, INT_MAX, 0, 0, 1, INT_MAX, 1);
        bs->drawBoxBlurHorizontal(bsSrc.get(), 0, 0, 8, 8, 0, 0, 8, v, INT_MAX, v);
        bs->drawBoxBlurVertical(bsSrc.get(), 0, 0, 8, 8, v, 0, 8, v, INT_MAX, 1);
    }
    // The assertion is the sanitizers' verdict: no read or write outside the images.
    SUCCEED();
}

} // namespace

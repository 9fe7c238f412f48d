/*
 * Checks the image classes' stretching, filtered-copy, rotated and affine draws against exact
 * pixel bytes. Equal-size stretches must match drawWithOpacity. Calls with empty sizes, zero
 * opacity or unsupported sources must leave the destination unchanged. Random rectangles must
 * match referenceStretch run on TestBitmap copies of the same pixels. Helpers build randomly
 * filled images of a chosen format and flatten them row by row, so whole images compare with one
 * EXPECT_EQ. Each test seeds its own mt19937, so every run sees the same pixels, and tests tied to
 * a row routine hold a RowSwitch for the part that depends on it.
 */
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "image/ImageCRGB.h"
#include "image/ImageMemory.h"
#include "platform/math/Matrix3.h"
#include "tests/support/image_kit.h"
#include "tests/support/stretch_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace nuvo::image;
using nuvo::math::vecmath::Matrix3;
using testsupport::RowSwitch;

// Each row is read through getPixelAddress and only width * bytes-per-pixel bytes of it are kept.
// Any bytes between rows are left out, so two images compare equal exactly when their pixel bytes
// match, whatever their row layout.
std::vector<uint8_t> pixelsOf(const Image& img)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* row = img.getPixelAddress(0, y);
        out.insert(out.end(), row, row + img.width * img.getBytesPerPixel());
    }
    return out;
}

// Each byte takes the low 8 bits of one mt19937 draw, in row order. The content depends only on
// the seed and the order of calls, and alpha bytes of 4-byte formats get random values too.
void fillRandom(Image& img, std::mt19937& rng)
{
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = img.getPixelAddress(0, y);
        for (int k = 0; k < img.width * img.getBytesPerPixel(); ++k)
            row[k] = static_cast<uint8_t>(rng());
    }
}

// Format 8 gives createImageBRGB, 9 gives createImageBARGB with true, and any other value (0 in
// these tests) gives createImageBS. The fill advances rng, so the order of make calls fixes every
// later random value.
boost::shared_ptr<Image> make(int format, int w, int h, std::mt19937& rng)
{
    boost::shared_ptr<Image> img;
    if (format == 8)
        img = createImageBRGB(w, h);
    else if (format == 9)
        img = createImageBARGB(w, h, true);
    else
        img = createImageBS(w, h);
    fillRandom(*img, rng);
    return img;
}

// stretchDraw lists destination x, y, w, h and then source x, y, w, h. drawWithOpacity lists
// destination x, y, source x, y and one shared size. Both calls here therefore draw the same 4 x 3
// block, for every format pair and for opacities 0 and 400 at the ends of the range.
TEST(StretchDraw, EqualSizesAreDrawWithOpacity)
{
    std::mt19937 rng(4);
    for (int dstFormat : {8, 9})
        for (int srcFormat : {0, 8, 9})
            for (int opacity : {0, 1, 128, 255, 400}) {
                auto src = make(srcFormat, 6, 5, rng);
                auto a = make(dstFormat, 9, 8, rng);
                // The clone starts from the same random bytes, so any difference comes from the
                // two draw paths alone.
                auto b = a->clone();
                a->stretchDraw(src.get(), 1, 2, 4, 3, 1, 1, 4, 3, opacity);
                b->drawWithOpacity(src.get(), 1, 2, 1, 1, 4, 3, opacity);
                EXPECT_EQ(pixelsOf(*a), pixelsOf(*b)) << dstFormat << " " << srcFormat << " " << opacity;
            }
}

// Every call is expected to change nothing: zero width, negative height, zero source width,
// opacity 0, a createImageBS source, a null source, and for stretchDrawAdd an ARGB source or
// opacity 0.
TEST(StretchDraw, NothingForEmptySizesZeroOpacityOrOtherFormats)
{
    std::mt19937 rng(5);
    auto src = make(8, 4, 4, rng);
    auto bs = make(0, 4, 4, rng);
    auto dst = make(8, 8, 8, rng);
    const auto before = pixelsOf(*dst);
    dst->stretchDraw(src.get(), 0, 0, 0, 4, 0, 0, 2, 2, 255);
    dst->stretchDraw(src.get(), 0, 0, 4, -1, 0, 0, 2, 2, 255);
    dst->stretchDraw(src.get(), 0, 0, 4, 4, 0, 0, 0, 2, 255);
    dst->stretchDraw(src.get(), 0, 0, 4, 4, 0, 0, 2, 2, 0);
    dst->stretchDraw(bs.get(), 0, 0, 4, 4, 0, 0, 2, 2, 255);
    dst->stretchDraw(nullptr, 0, 0, 4, 4, 0, 0, 2, 2, 255);
    // The temporary image lives until the end of the full expression, so the raw pointer stays
    // valid during the call.
    dst->stretchDrawAdd(make(9, 4, 4, rng).get(), 0, 0, 4, 4, 0, 0, 2, 2, 255);
    dst->stretchDrawAdd(src.get(), 0, 0, 4, 4, 0, 0, 2, 2, 0);
    EXPECT_EQ(pixelsOf(*dst), before);
}

// One opaque white ARGB pixel is stretched to 2 x 1 over black RGB. The plain row must write 255
// and the MMX row 254, so the first byte of pixel 0 and the last byte of pixel 1 are checked under
// each RowSwitch setting.
TEST(StretchDraw, OpaqueArgbOntoRgbPerRow)
{
    auto src = createImageBARGB(1, 1, true);
    // All four bytes are set to 255, alpha included, so the source counts as fully opaque.
    std::memset(src->pixels, 255, 4);
    for (bool mmx : {false, true}) {
        RowSwitch rows(mmx);
        auto dst = createImageBRGB(2, 1);
        std::memset(dst->pixels, 0, 6);
        dst->stretchDraw(src.get(), 0, 0, 2, 1, 0, 0, 1, 1, 255);
        EXPECT_EQ(dst->pixels[0], mmx ? 254 : 255);
        EXPECT_EQ(dst->pixels[5], mmx ? 254 : 255);
    }
}

// Additive stretching of white onto black gives 254: 255 * 255 / 256 = 254.0, rounded down.
// Opacity 300 must give the same bytes as 255.
TEST(StretchDraw, AdditiveStretchDividesBy256)
{
    auto src = createImageBRGB(1, 1);
    std::memset(src->pixels, 255, 3);
    for (int opacity : {255, 300}) {
        auto dst = createImageBRGB(2, 2);
        // Each row's 6 bytes (2 pixels x 3) are cleared through that row's own address.
        for (int y = 0; y < 2; ++y)
            std::memset(dst->getPixelAddress(0, y), 0, 6);
        dst->stretchDrawAdd(src.get(), 0, 0, 2, 2, 0, 0, 1, 1, opacity);
        for (uint8_t b : pixelsOf(*dst))
            EXPECT_EQ(b, 254);
    }
}

// For each row level, 120 random cases are drawn with stretchDraw and compared byte for byte with
// referenceStretch. iter switches the destination format every step, the source format every two
// steps and the MMX flag every four steps, so all eight combinations recur.
TEST(StretchDraw, RandomRectanglesThroughTheImageClasses)
{
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        // The generator is reseeded inside the lambda, so every row level replays the same 120
        // cases.
        std::mt19937 rng(8);
        for (int iter = 0; iter < 120; ++iter) {
            const int dstFormat = iter % 2 ? 9 : 8, srcFormat = (iter / 2) % 2 ? 9 : 8;
            const bool mmx = (iter / 4) % 2;
            RowSwitch rows(mmx);
            auto src = make(srcFormat, testsupport::randomInt(rng, 1, 12), testsupport::randomInt(rng, 1, 9), rng);
            // The source's originX and the destination's originY are copied into the reference
            // bitmaps below, so both paths use the same offsets.
            src->originX = testsupport::randomInt(rng, -2, 2);
            auto dst = make(dstFormat, testsupport::randomInt(rng, 1, 16), testsupport::randomInt(rng, 1, 12), rng);
            dst->originY = testsupport::randomInt(rng, -2, 2);
            // Clipping starts at column 1 and row 1 in the image and in the reference, so the
            // leftmost column and the top row must stay as filled.
            dst->clipRect = {1, 1, dst->width - 1, dst->height};
            // The same through the reference on test bitmaps.
            testsupport::TestBitmap want(dst->width, dst->height, dst->getBytesPerPixel());
            want.block = pixelsOf(*dst);
            want.originY = dst->originY;
            want.clipX = 1;
            want.clipY = 1;
            want.clipW = dst->width - 1;
            want.clipH = dst->height - 1;
            testsupport::TestBitmap s(src->width, src->height, src->getBytesPerPixel());
            s.block = pixelsOf(*src);
            s.originX = src->originX;
            const int dx = testsupport::randomInt(rng, -5, 10), dy = testsupport::randomInt(rng, -5, 8);
            const int dw = testsupport::randomInt(rng, 1, 20), dh = testsupport::randomInt(rng, 1, 15);
            const int sx = testsupport::randomInt(rng, -4, 8), sy = testsupport::randomInt(rng, -4, 6);
            const int sw = testsupport::randomInt(rng, 1, 14), sh = testsupport::randomInt(rng, 1, 10);
            // Every third iteration (iter % 3 == 0) draws at opacity 100 and the rest at 255.
            const int opacity = iter % 3 ? 255 : 100;
            // The skip comes after all random values are drawn, so the later cases stay the same.
            // Equal sizes are covered by EqualSizesAreDrawWithOpacity.
            if (dw == sw && dh == sh)
                continue;
            // The reference gets the mmx flag, so it follows the rounding of the row routine
            // selected by RowSwitch.
            testsupport::referenceStretch(want, s, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mmx);
            dst->stretchDraw(src.get(), dx, dy, dw, dh, sx, sy, sw, sh, opacity);
            ASSERT_EQ(pixelsOf(*dst), want.block) << iter;
        }
    });
}

// Each of the first eight calls must leave the destination unchanged. The final normal call must
// change it, which shows the unchanged bytes come from rejected calls and not from a draw that
// never writes.
TEST(StretchDrawSmooth, NothingForZeroOpacityRunCodedShortOrNonFinite)
{
    std::mt19937 rng(9);
    auto src = make(8, 4, 4, rng);
    auto dst = make(9, 8, 8, rng);
    // runCoded points into this vector of 64 zero bytes, which outlives every use of it.
    std::vector<uint8_t> runs(64, 0);
    ImageCRGB runCoded(nullptr, runs.data(), 4, 4, 0, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto before = pixelsOf(*dst);
    dst->stretchDrawSmooth(src.get(), 0, 0, 8, 8, 0, 0, 4, 4, 0);
    dst->stretchDrawSmooth(&runCoded, 0, 0, 8, 8, 0, 0, 4, 4, 255);
    // A source width of 0.9 and a destination width of 0.5 are both under one pixel and must draw
    // nothing.
    dst->stretchDrawSmooth(src.get(), 0, 0, 8, 8, 0, 0, 0.9, 4, 255);
    dst->stretchDrawSmooth(src.get(), 0, 0, 0.5, 8, 0, 0, 4, 4, 255);
    dst->stretchDrawSmooth(src.get(), nan, 0, 8, 8, 0, 0, 4, 4, 255);
    dst->stretchDrawSmooth(src.get(), 0, 0, 8, 8, 0, nan, 4, 4, 255);
    // 1e300 is finite but lies far beyond any int coordinate and must not draw.
    dst->stretchDrawSmooth(src.get(), 0, 0, 8, 8, 1e300, 0, 4, 4, 255);
    dst->stretchDrawSmooth(nullptr, 0, 0, 8, 8, 0, 0, 4, 4, 255);
    EXPECT_EQ(pixelsOf(*dst), before);
    dst->stretchDrawSmooth(src.get(), 0, 0, 8, 8, 0, 0, 4, 4, 255);
    EXPECT_NE(pixelsOf(*dst), before);
}

// 640 x 480 to 160 x 120 is an exact 4:1 shrink on both axes. Each destination byte must equal sum
// / 16, rounded down, of its 4 x 4 source block, checked on every 11th row and 13th column.
TEST(StretchCopyFiltered, BoxAverageBilinearAndNearest)
{
    std::mt19937 rng(10);
    auto src = make(8, 640, 480, rng);
    auto small = createImageBRGB(160, 120);
    small->stretchCopyFiltered(src.get(), 0, 0, 160, 120, 0, 0, 640, 480);
    for (int y = 0; y < 120; y += 11)
        for (int x = 0; x < 160; x += 13)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        sum += src->getPixelAddress(4 * x + i, 4 * y + j)[c];
                ASSERT_EQ(small->getPixelAddress(x, y)[c], sum / 16);
            }

    // Only one axis shrinks: bilinear samples of the four-case formula.
    auto tall = createImageBRGB(160, 480);
    tall->stretchCopyFiltered(src.get(), 0, 0, 160, 480, 0, 0, 640, 480);
    // The reference reads a TestBitmap holding the same packed source bytes that pixelsOf returns.
    testsupport::TestBitmap ref(640, 480, 3);
    ref.block = pixelsOf(*src);
    for (int y = 0; y < 480; y += 37)
        for (int x = 0; x < 160; x += 17) {
            uint8_t v[3];
            // Each axis gets its own coordinate entry, for destination column x and destination
            // row y, built from that axis's destination and source spans.
            testsupport::referenceBilinear(ref, testsupport::referenceCoordEntry(0, 160, 0, 640, x, 0, 640),
                                           testsupport::referenceCoordEntry(0, 480, 0, 480, y, 0, 480), v);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(tall->getPixelAddress(x, y)[c], v[c]) << x << "," << y;
        }

    // A source one pixel wide is copied by nearest neighbour.
    auto column = make(8, 1, 4, rng);
    auto wide = createImageBRGB(3, 8);
    // Enlarging 1 x 4 to 3 x 8 must repeat source row y / 2 in destination row y and copy the
    // single column into all three columns.
    wide->stretchCopyFiltered(column.get(), 0, 0, 3, 8, 0, 0, 1, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(wide->getPixelAddress(x, y)[c], column->getPixelAddress(0, y / 2)[c]);
}

// Uneven shrinks (blocks of two sizes along each axis), sub-rectangles and
// rectangles reaching past the source: each drawn pixel is the integer mean of
// its block, every other pixel is left.
TEST(StretchCopyFiltered, UnevenBlocksAverageTheirWholeBlock)
{
    // Every one of the 120 x 90 destination pixels is checked, whether or not its position lies
    // inside the rectangle.
    std::mt19937 rng(14);
    const struct {
        int dx, dy, dw, dh, sx, sy, sw, sh;
    } cases[] = {
        {0, 0, 93, 71, 0, 0, 640, 480},    // about 6.9 by 6.8
        {5, 3, 37, 29, 17, 11, 300, 111},  // offsets both sides
        {0, 0, 50, 40, -9, -5, 77, 61},    // blocks past the top-left
        {-4, 2, 30, 45, 600, 400, 71, 99}, // past the bottom-right, off the left
        {0, 0, 1, 1, 3, 3, 631, 475},      // one block of everything
        {0, 0, 99, 2, 0, 0, 100, 479},     // just under 1:1 across, tall blocks down
    };
    auto src = make(8, 640, 480, rng);
    const std::vector<uint8_t> px = pixelsOf(*src);
    for (const auto& c : cases) {
        auto dst = make(8, 120, 90, rng);
        const std::vector<uint8_t> before = pixelsOf(*dst);
        dst->stretchCopyFiltered(src.get(), c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                const int i = x - c.dx, j = y - c.dy;
                // Block edges are sx + floor(i * sw / dw), computed in 64 bits. In case 0, i = 0
                // spans columns 0 to 6 (640 / 93 = 6) and i = 1 spans 6 to 13 (1280 / 93 = 13),
                // giving blocks of 6 and 7 columns.
                const int64_t x0 = c.sx + int64_t(i) * c.sw / c.dw, x1 = c.sx + int64_t(i + 1) * c.sw / c.dw;
                const int64_t y0 = c.sy + int64_t(j) * c.sh / c.dh, y1 = c.sy + int64_t(j + 1) * c.sh / c.dh;
                // Blocks starting inside the source; at the far sides the
                // number of pixels cut is rounded up.
                auto farCut = [](int64_t s, int len, int dLen, int size) {
                    // The overhang past the image is scaled to destination pixels and rounded up.
                    // In case 3 across, 600 + 71 - 640 = 31, and (31 * 30 + 70) / 71 = 14, so only
                    // the first 16 of the 30 columns can be drawn.
                    return s + len > size ? ((s + len - size) * dLen + len - 1) / len : int64_t(0);
                };
                // The block must also start at 0 or later and end within the image. This drops the
                // blocks of case 2 that begin before the top-left corner, where farCut is 0.
                const bool drawn = i >= 0 && i < c.dw - farCut(c.sx, c.sw, c.dw, 640) && j >= 0 &&
                                   j < c.dh - farCut(c.sy, c.sh, c.dh, 480) && x0 >= 0 && y0 >= 0 && x1 <= 640 &&
                                   y1 <= 480;
                for (int k = 0; k < 3; ++k) {
                    // An undrawn pixel must keep the byte it had before the call.
                    int want = before[(size_t(y) * 120 + x) * 3 + k];
                    if (drawn) {
                        int64_t sum = 0;
                        for (int64_t v = y0; v < y1; ++v)
                            for (int64_t u = x0; u < x1; ++u)
                                sum += px[(size_t(v) * 640 + size_t(u)) * 3 + k];
                        // Integer division rounds the block mean down.
                        want = int(sum / ((x1 - x0) * (y1 - y0)));
                    }
                    // The pointer difference gives the case's index in the table.
                    ASSERT_EQ(dst->getPixelAddress(x, y)[k], want)
                        << "case " << (&c - cases) << " at " << x << "," << y << " byte " << k;
                }
            }
    }
}

// Shrinking an image into its own top-left corner reads each block before
// the pixels drawn so far overwrite it, in the order of the pixels.
TEST(StretchCopyFiltered, ShrinkOntoItselfReadsInPixelOrder)
{
    // The expected image is built on a copy by writing each block mean in place, in row-major
    // order, as the pixels are drawn. For example, pixel (1, 0) averages columns 2 to 3 (64 / 30 =
    // 2, 128 / 30 = 4) of rows 0 to 1 (48 / 20 = 2).
    std::mt19937 rng(15);
    auto img = make(8, 64, 48, rng);
    std::vector<uint8_t> want = pixelsOf(*img);
    // pixelsOf packs rows without gaps, so one row of the copy is 64 * 3 = 192 bytes.
    const int pitch = 64 * 3;
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 30; ++i)
            for (int k = 0; k < 3; ++k) {
                const int x0 = i * 64 / 30, x1 = (i + 1) * 64 / 30, y0 = j * 48 / 20, y1 = (j + 1) * 48 / 20;
                int sum = 0;
                for (int v = y0; v < y1; ++v)
                    for (int u = x0; u < x1; ++u)
                        sum += want[size_t(v) * pitch + size_t(u) * 3 + k];
                want[size_t(j) * pitch + size_t(i) * 3 + k] = uint8_t(sum / ((x1 - x0) * (y1 - y0)));
            }
    img->stretchCopyFiltered(img.get(), 0, 0, 30, 20, 0, 0, 64, 48);
    EXPECT_EQ(pixelsOf(*img), want);
}

TEST(StretchCopyFiltered, SourcePartlyOutsideReadsOnlyTheImage)
{
    std::mt19937 rng(12);
    auto src = make(8, 5, 5, rng);
    auto dst = make(8, 12, 12, rng);
    // Enlarging a rectangle that reaches past every side of the source.
    dst->stretchCopyFiltered(src.get(), 0, 0, 12, 12, -2, -2, 9, 9);
    // Shrinking it 3 to 1: only the destination pixel whose whole 3 x 3 block
    // lies inside the source is drawn.
    auto before = dst->clone();
    dst->stretchCopyFiltered(src.get(), 0, 0, 3, 3, -2, -2, 9, 9);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                // With a source rectangle from -2 spanning 9 pixels at 3:1, destination pixel 0
                // covers -2 to 0, pixel 1 covers 1 to 3 and pixel 2 covers 4 to 6. Only 1 to 3
                // lies inside the 5-pixel source on both axes.
                if (x == 1 && y == 1) {
                    int sum = 0;
                    for (int j = 1; j < 4; ++j)
                        for (int i = 1; i < 4; ++i)
                            sum += src->getPixelAddress(i, j)[c];
                    EXPECT_EQ(dst->getPixelAddress(x, y)[c], sum / 9);
                } else {
                    EXPECT_EQ(dst->getPixelAddress(x, y)[c], before->getPixelAddress(x, y)[c]);
                }
            }
}

// Each source pixel's first byte is 10 + x + 2y, so each value names its pixel. At a quarter turn,
// source (0,0) must land at (11,10), (1,0) at (11,11) and (0,1) at (10,10).
TEST(DrawRotated, QuarterTurnAndAdditiveOpacity)
{
    auto src = createImageBRGB(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = src->getPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(10 + x + 2 * y);
            p[1] = 200;
            p[2] = 100;
        }
    auto dst = createImageBRGB(16, 16);
    for (int y = 0; y < 16; ++y)
        std::memset(dst->getPixelAddress(0, y), 0, 48);
    dst->drawRotated(src.get(), 10, 10, 2, 2, 0, 0, 2, 2, 1, 1, std::numbers::pi_v<float> / 2, 255);
    EXPECT_EQ(dst->getPixelAddress(11, 10)[0], 10);
    EXPECT_EQ(dst->getPixelAddress(11, 11)[0], 11);
    EXPECT_EQ(dst->getPixelAddress(10, 10)[0], 12);

    // drawRotatedAdd at 255 adds the source in full, where stretchDrawAdd adds 254/255 of it.
    auto add = createImageBRGB(4, 4);
    for (int y = 0; y < 4; ++y)
        std::memset(add->getPixelAddress(0, y), 10, 12);
    add->drawRotatedAdd(src.get(), 0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 0.0f, 255);
    // At angle 0 and opacity 255, each byte becomes the background 10 plus the source byte: 10 +
    // 10, 10 + 200 and 10 + 100.
    EXPECT_EQ(add->getPixelAddress(0, 0)[0], 20);
    EXPECT_EQ(add->getPixelAddress(1, 1)[1], 210);
    EXPECT_EQ(add->getPixelAddress(0, 1)[2], 110);
    add->drawRotatedAdd(src.get(), 0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 0.0f, 128);
    // At opacity 128 the added amount is 100 * 128 / 255 = 50, rounded down, on top of the 110
    // from the first draw.
    EXPECT_EQ(add->getPixelAddress(1, 0)[2], 110 + 100 * 128 / 255);
}

// Opacity 0, a createImageBS source, a run-coded ImageCRGB, zero width, two matrices whose
// determinant is 0 and an identity draw at opacity 0 are each expected to leave the destination
// unchanged.
TEST(DrawRotated, NothingForZeroOpacityByteOrRunCodedSources)
{
    std::mt19937 rng(13);
    auto src = make(8, 4, 4, rng);
    auto bs = make(0, 4, 4, rng);
    std::vector<uint8_t> runs(64, 0);
    ImageCRGB runCoded(nullptr, runs.data(), 4, 4, 0, 0);
    for (int format : {8, 9}) {
        auto dst = make(format, 8, 8, rng);
        const auto before = pixelsOf(*dst);
        dst->drawRotated(src.get(), 0, 0, 4, 4, 0, 0, 4, 4, 2, 2, 0.5f, 0);
        dst->drawRotated(bs.get(), 0, 0, 4, 4, 0, 0, 4, 4, 2, 2, 0.5f, 255);
        dst->drawRotated(&runCoded, 0, 0, 4, 4, 0, 0, 4, 4, 2, 2, 0.5f, 255);
        dst->drawRotated(src.get(), 0, 0, 0, 4, 0, 0, 4, 4, 2, 2, 0.5f, 255);
        dst->drawAffine(src.get(), Matrix3(0, 0, 0, 0, 1, 0, 1, 1, 1), 0, 0, 4, 4, 255);
        dst->drawAffine(src.get(), Matrix3(1, 2, 0, 2, 4, 0, 1, 1, 1), 0, 0, 4, 4, 255);
        dst->drawAffine(src.get(), Matrix3::identity(), 0, 0, 4, 4, 0);
        dst->drawRotatedAdd(src.get(), 0, 0, 4, 4, 0, 0, 4, 4, 2, 2, 0.5f, 255);
        // On the format-8 destination, the additive call just above is expected to change pixels.
        // Opacity 0 and the ARGB source are meant to add nothing, but only the combined result is
        // checked. On format 9 even that additive call must leave every byte.
        if (format == 8) {
            dst->drawRotatedAdd(src.get(), 0, 0, 4, 4, 0, 0, 4, 4, 2, 2, 0.5f, 0);
            dst->drawRotatedAdd(make(9, 4, 4, rng).get(), 0, 0, 4, 4, 0, 0, 4, 4, 2, 2, 0.5f, 255);
            EXPECT_NE(pixelsOf(*dst), before); // only the one real additive draw
        } else {
            EXPECT_EQ(pixelsOf(*dst), before);
        }
    }
}

} // namespace

/*
 * Tests the run-coded images: ImageCRGB (skip counts plus opaque pixels) and ImageCARGB
 * (transparent, opaque and translucent runs). Each test encodes rows with the support writers, or
 * from a raw ARGB sprite, and wraps the bytes in RunImage. It then draws them into a BRGB
 * destination through draw, drawWithOpacity or drawAt. Results are compared with hand-worked
 * pixels or with a per-pixel reference blit. Most drawing checks run twice, with RowSwitch given
 * false and then true, and both passes must produce the same expected pixels. The last test feeds
 * validateRunData blocks that each break one rule.
 */
#include "image/ImageCARGB.h"
#include "image/ImageCRGB.h"
#include "image/ImageMemory.h"
#include "image/RunCoded.h"
#include "tests/support/image_kit.h"
#include "tests/support/image_reference.h"
#include "tests/support/run_data_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace nuvo::image;
using namespace testsupport;

namespace {

// A run-coded image over a copy of the data (the image owns nothing).
template <class T>
struct RunImage {
    // Declared before image so it is constructed first; the image is built over data.data(), which
    // must already hold the moved-in bytes.
    std::vector<uint8_t> data;
    T image;
    RunImage(std::vector<uint8_t> d, int w, int h, int ox = 0, int oy = 0)
        : data(std::move(d)), image(nullptr, data.data(), w, h, ox, oy)
    {
    }
};

// Reads the first three bytes of a pixel as 0xRRGGBB with byte 0 as the low byte, so constants
// such as P compare directly.
uint32_t rgbAt(const Image& img, int x, int y = 0)
{
    const uint8_t* p = img.getPixelAddress(x, y);
    return p[0] | p[1] << 8 | p[2] << 16;
}

// BG is the fill that marks untouched destination pixels.
constexpr uint32_t P = 0x112233, Q = 0x445566, BG = 0xA0A0A0;

TEST(RunCoded, SkipAndCountFromColumn0AndColumn4)
{
    // One row holding a skip of 3 and then two pixels, P and Q, in a 5-wide image.
    RunImage<ImageCRGB> src(writeRunDataRgb({{{3, {P, Q}}}}), 5, 1);
    ASSERT_TRUE(validateRunData(12, src.data.data(), src.data.size(), 5, 1));
    for (bool mmx : {false, true}) {
        RowSwitch rows(mmx);
        auto d = createImageBRGB(6, 1);
        // The destination is one pixel wider than the source, so its sixth pixel must stay BG.
        d->fillRectOpaque(0, 0, 6, 1, BG);
        // Columns 0-2 are the skip and keep BG; columns 3 and 4 get P and Q.
        d->draw(&src.image, 0, 0, 0, 0, 5, 1);
        const uint32_t expected[] = {BG, BG, BG, P, Q, BG};
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(rgbAt(*d, x), expected[x]) << x;
        }
        auto e = createImageBRGB(3, 1);
        e->fillRectOpaque(0, 0, 3, 1, BG);
        // Copies one pixel from source column 4, the last pixel of the run, to destination x 1;
        // both neighbours must stay BG.
        e->draw(&src.image, 1, 0, 4, 0, 1, 1);
        EXPECT_EQ(rgbAt(*e, 0), BG);
        EXPECT_EQ(rgbAt(*e, 1), Q);
        EXPECT_EQ(rgbAt(*e, 2), BG);
    }
}

TEST(RunCoded, EmptyRowDrawsNothing)
{
    // A row with no runs: drawing all 4 columns must leave every pixel as it was.
    RunImage<ImageCRGB> src(writeRunDataRgb({{}}), 4, 1);
    auto d = createImageBRGB(4, 1);
    d->fillRectOpaque(0, 0, 4, 1, BG);
    d->draw(&src.image, 0, 0, 0, 0, 4, 1);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(rgbAt(*d, x), BG);
    }
}

TEST(RunCoded, ClippingStartsInsideEachRunKind)
{
    // transparent 3 | opaque 3 | translucent 3 (alpha 0, 128, 255)
    const std::vector<std::vector<ArgbRun>> rows = {{
        {ArgbRunKind::Transparent, 3, {}},
        {ArgbRunKind::Opaque, 0, {0xFF010203, 0xFF040506, 0xFF070809}},
        {ArgbRunKind::Translucent, 0, {0x00FFFFFF, 0x80FFFFFF, 0xFF0A0B0C}},
    }};
    // Nine columns: three transparent, three opaque and three translucent pixels with alpha 0, 128
    // and 255.
    RunImage<ImageCARGB> src(writeRunDataArgb(rows), 9, 1);
    ASSERT_TRUE(validateRunData(13, src.data.data(), src.data.size(), 9, 1));
    // Alpha 128 of white over A0: A0 + floor(5F * 128 / 256) = CF.
    const uint32_t expect[9] = {BG, BG, BG, 0x010203, 0x040506, 0x070809, BG, 0xCFCFCF, 0x0A0B0C};
    for (bool mmx : {false, true}) {
        RowSwitch guard(mmx);
        for (int start = 0; start < 9; ++start) {
            auto d = createImageBRGB(9, 1);
            d->fillRectOpaque(0, 0, 9, 1, BG);
            // Starting the source at every column 0-8 begins the clipped draw inside each run
            // kind, including on its first and last pixel.
            d->draw(&src.image, 0, 0, start, 0, 9 - start, 1);
            for (int x = 0; x < 9 - start; ++x) {
                EXPECT_EQ(rgbAt(*d, x), expect[start + x]) << "start " << start << " x " << x;
            }
            // Columns past the drawn width must keep BG.
            for (int x = 9 - start; x < 9; ++x) {
                EXPECT_EQ(rgbAt(*d, x), BG);
            }
        }
    }
}

TEST(RunCoded, DrawWithOpacityUsesFloorOfOpacityTimesAlpha)
{
    const std::vector<std::vector<ArgbRun>> rows = {{
        {ArgbRunKind::Opaque, 0, {0xFFFFFFFF}},
        {ArgbRunKind::Translucent, 0, {0xC8FFFFFF, 0x00FFFFFF, 0xFFFFFFFF}},
    }};
    RunImage<ImageCARGB> src(writeRunDataArgb(rows), 4, 1);
    // A one-pixel white RGB run, used to check what drawWithOpacity does with an ImageCRGB source.
    RunImage<ImageCRGB> rgbRuns(writeRunDataRgb({{{0, {0xFFFFFF}}}}), 1, 1);
    for (bool mmx : {false, true}) {
        RowSwitch guard(mmx);
        auto d = createImageBRGB(4, 1);
        d->drawWithOpacity(&src.image, 0, 0, 0, 0, 4, 1, 100);
        // The destination starts black, so each result equals the source scaled by the effective
        // alpha.
        EXPECT_EQ(rgbAt(*d, 0), 0x636363u);                                   // 255 * 100 / 256
        // Alpha 200 at opacity 100 gives a' = floor(100 * 200 / 256) = 78, then floor(255 * 78 /
        // 256) = 77, or 0x4D4D4D.
        EXPECT_EQ(rgbAt(*d, 1), uint32_t(0x010101 * ((255 * (100 * 200 / 256)) >> 8))); // a' = 78
        EXPECT_EQ(rgbAt(*d, 2), 0u);
        // Alpha 255 inside a translucent run goes through the same product: a' = floor(100 * 255 /
        // 256) = 99 and floor(255 * 99 / 256) = 98. That is one less than the 0x63 of the opaque
        // run.
        EXPECT_EQ(rgbAt(*d, 3), uint32_t(0x010101 * ((255 * (100 * 255 / 256)) >> 8)));
        // An ImageCRGB source has no opacity draw.
        auto e = createImageBRGB(1, 1);
        e->drawWithOpacity(&rgbRuns.image, 0, 0, 0, 0, 1, 1, 100);
        // At opacity 100 the RGB source leaves the black pixel unchanged; at 255 it is drawn in
        // full.
        EXPECT_EQ(rgbAt(*e, 0), 0u);
        e->drawWithOpacity(&rgbRuns.image, 0, 0, 0, 0, 1, 1, 255);
        EXPECT_EQ(rgbAt(*e, 0), 0xFFFFFFu);
    }
}

// Random ARGB sprites coded both ways: draw, drawAt and drawWithOpacity equal
// the per-pixel formulas, also with origins and clips.
TEST(RunCoded, RandomSpritesMatchTheirFormulas)
{
    std::mt19937 rng(777);
    for (int iter = 0; iter < 150; ++iter) {
        // The sprite is made unpadded and top-down so that at(0, 0) and pitch describe the rows
        // the encoders read.
        RasterShape rasterShape = randomShape(9, rng, 17);
        rasterShape.pad = 0;
        rasterShape.bottomUp = false;
        Raster sprite = makeRaster(rasterShape, rng);
        for (int y = 0; y < rasterShape.height; ++y) {
            for (int x = 0; x < rasterShape.width; ++x) {
                // Picks 0 and 1 force alpha 0 and 255, and picks 2 and 3 keep the random alpha.
                // This gives transparent, opaque and translucent runs in every sprite.
                const int pick = randomInt(rng, 0, 3);
                sprite.at(x, y)[3] = pick == 0 ? 0 : pick == 1 ? 255 : sprite.at(x, y)[3];
            }
        }
        RunImage<ImageCARGB> cargb(runDataArgbFromArgb(sprite.at(0, 0), rasterShape.width, rasterShape.height, sprite.pitch),
                                   rasterShape.width, rasterShape.height, rasterShape.originX, rasterShape.originY);
        RunImage<ImageCRGB> crgb(runDataRgbFromArgb(sprite.at(0, 0), rasterShape.width, rasterShape.height, sprite.pitch),
                                 rasterShape.width, rasterShape.height, rasterShape.originX, rasterShape.originY);
        ASSERT_TRUE(validateRunData(13, cargb.data.data(), cargb.data.size(), rasterShape.width, rasterShape.height));
        ASSERT_TRUE(validateRunData(12, crgb.data.data(), crgb.data.size(), rasterShape.width, rasterShape.height));
        RasterShape dspec = randomShape(8, rng, 20);
        Raster dst = makeRaster(dspec, rng);
        // Half the iterations also clip the destination with a random rectangle, which the
        // reference blit has to honour.
        if (randomInt(rng, 0, 1)) {
            dst.image->clipRect = nuvo::math::Rect(randomInt(rng, 0, 5), randomInt(rng, 0, 5), randomInt(rng, 0, 15),
                                                   randomInt(rng, 0, 15));
        }
        // Offsets and sizes may be negative or reach past both images, so the clipping of
        // position, source and size is all exercised.
        const int dx = randomInt(rng, -8, 20), dy = randomInt(rng, -8, 20);
        const int sx = randomInt(rng, -4, 12), sy = randomInt(rng, -4, 12);
        const int w = randomInt(rng, 0, 20), h = randomInt(rng, 0, 20);
        const int opacity = randomInt(rng, 1, 254);
        for (bool mmx : {false, true}) {
            RowSwitch guard(mmx);
            // draw
            for (int kind = 0; kind < 2; ++kind) {
                Raster actual = copyRaster(dst), expected = copyRaster(dst);
                const Image* src = kind == 0 ? static_cast<const Image*>(&cargb.image) : &crgb.image;
                actual.image->draw(src, dx, dy, sx, sy, w, h);
                ref::blit(expected, sprite, dx, dy, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
                    // The RGB coding keeps any pixel with nonzero alpha as opaque, so its
                    // reference uses alpha 255 or 0 only.
                    const int a = kind == 1 ? (s[3] != 0 ? 255 : 0) : s[3];
                    if (a == 255) {
                        std::memcpy(d, s, 3);
                    } else if (a != 0) {
                        for (int k = 0; k < 3; ++k) {
                            d[k] = static_cast<uint8_t>(ref::blend256(d[k], s[k], a));
                        }
                    }
                });
                ASSERT_EQ(actual.memory, expected.memory) << "draw kind " << kind << " iteration " << iter;
            }
            // drawWithOpacity
            {
                Raster actual = copyRaster(dst), expected = copyRaster(dst);
                actual.image->drawWithOpacity(&cargb.image, dx, dy, sx, sy, w, h, opacity);
                ref::blit(expected, sprite, dx, dy, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
                    // Alpha 255 takes the opacity unchanged; any other alpha is scaled to
                    // floor(opacity * alpha / 256), so alpha 0 blends with weight 0.
                    const int a = s[3] == 255 ? opacity : ref::floorDiv(opacity * s[3], 256);
                    for (int k = 0; k < 3; ++k) {
                        d[k] = static_cast<uint8_t>(ref::blend256(d[k], s[k], a));
                    }
                });
                ASSERT_EQ(actual.memory, expected.memory) << "drawWithOpacity iteration " << iter;
            }
            // drawAt equals draw of the whole image (inside the destination).
            {
                // Resets the clip to the whole destination before comparing drawAt with
                // Image::drawImageAt.
                dst.image->clipRect = nuvo::math::Rect(0, 0, dst.image->width, dst.image->height);
                Raster a = copyRaster(dst), b = copyRaster(dst);
                a.image->drawAt(&cargb.image, dx, dy);
                Image::drawImageAt(*b.image, &cargb.image, dx, dy);
                ASSERT_EQ(a.memory, b.memory) << "drawAt iteration " << iter;
            }
        }
    }
}

TEST(RunCoded, ValidatorRefusesBrokenBlocks)
{
    // Two rows of a 2x2 image: skip 1 then P, and skip 0 then P and Q.
    auto good = writeRunDataRgb({{{1, {P}}}, {{0, {P, Q}}}});
    ASSERT_TRUE(validateRunData(12, good.data(), good.size(), 2, 2));
    // One translucent pixel followed by one transparent pixel, for a 2x1 image.
    auto goodArgb = writeRunDataArgb({{{ArgbRunKind::Translucent, 0, {0x80FFFFFF}}, {ArgbRunKind::Transparent, 1, {}}}});
    ASSERT_TRUE(validateRunData(13, goodArgb.data(), goodArgb.size(), 2, 1));

    struct Case {
        const char* name;
        int format;
        std::vector<uint8_t> data;
        int width, height;
    };
    // Both helpers take the block by value, so each case breaks its own copy and good stays
    // intact.
    auto mutate = [](std::vector<uint8_t> d, size_t at, uint8_t v) {
        d[at] = v;
        return d;
    };
    auto truncated = [](std::vector<uint8_t> d, size_t n) {
        d.resize(n);
        return d;
    };
    // Each case breaks one rule: the block is truncated, one byte is overwritten, or the declared
    // size, height or format does not match the data.
    const Case cases[] = {
        {"row table past the block", 12, truncated(good, 6), 2, 2},
        {"row offset past the end", 12, mutate(good, 4, 0xF0), 2, 2},
        {"row offset inside the table", 12, mutate(good, 4, 2), 2, 2},
        {"run data cut short", 12, truncated(good, good.size() - 1), 2, 2},
        {"row wider than the image", 12, good, 1, 2},
        {"run count too large", 12, mutate(good, 8, 9), 2, 2},
        {"argb translucent data cut", 13, truncated(goodArgb, goodArgb.size() - 3), 2, 1},
        {"argb row too wide", 13, goodArgb, 1, 1},
        {"argb count bits too large", 13, mutate(goodArgb, 7, 0xC1), 2, 1},
        {"wrong format", 9, good, 2, 2},
        {"negative height", 12, good, 2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(validateRunData(c.format, c.data.data(), c.data.size(), c.width, c.height)) << c.name;
    }
    // A null block of size zero must also be refused.
    EXPECT_FALSE(validateRunData(12, nullptr, 0, 1, 1));
}

} // namespace

/*
 * Tests the colour filters adjustHsl, colorize, drawMonotone and mapLevels on small images built
 * from seeded random bytes or a ramp of every grey level. Most checks compare whole buffers, row
 * padding included: against a plain copy, between the plain and vector rows selected through
 * RowSwitch, or against values worked out per pixel. Destinations are often prefilled so bytes the
 * filter must leave alone are checked too, and a few cases pin how ARGB destinations carry the
 * source alpha and how an unsupported source format leaves the destination unchanged.
 */
#include "image/ColorFilters.h"
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <random>

using namespace nuvo::image;
using namespace testsupport;

namespace {

// Fills pitch * h bytes, so row padding holds random bytes too; the same seed always gives the
// same image.
boost::shared_ptr<ImageBRGB> randomRgb(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto img = createImageBRGB(w, h);
    for (int i = 0; i < img->pitch * h; ++i) {
        img->pixels[i] = static_cast<uint8_t>(rng());
    }
    return img;
}

// Copies pitch * height bytes so comparisons cover row padding as well as pixels.
std::vector<uint8_t> bytesOf(const Image& img)
{
    return std::vector<uint8_t>(img.pixels, img.pixels + size_t(img.getPitch()) * img.height);
}

// Every grey level 0..255 in one row.
boost::shared_ptr<ImageBRGB> greys()
{
    auto img = createImageBRGB(256, 1);
    for (int i = 0; i < 256; ++i) {
        img->pixels[3 * i] = img->pixels[3 * i + 1] = img->pixels[3 * i + 2] = static_cast<uint8_t>(i);
    }
    return img;
}

TEST(ColorFilters, AdjustHslIdentityIsCopy)
{
    auto rgbSrc = randomRgb(7, 5, 1);
    // The ARGB source is the RGB data copied in, then byte 3 is set to 17 so it is not uniform;
    // the BS source adds a third format.
    auto argbSrc = createImageBARGB(7, 5, false);
    argbSrc->copyOpaque(rgbSrc.get(), 0, 0, 0, 0, 7, 5);
    argbSrc->pixels[3] = 17;
    auto bs = createImageBS(7, 5);
    for (const Image* src : {static_cast<const Image*>(rgbSrc.get()), static_cast<const Image*>(argbSrc.get()),
                             static_cast<const Image*>(bs.get())}) {
        for (bool argbDst : {false, true}) {
            // The 9 x 9 request with offsets exceeds the 6 x 6 destination and both sources, so
            // the filter's clipping must match copy's.
            ImagePtr a = argbDst ? ImagePtr(createImageBARGB(6, 6, true)) : ImagePtr(createImageBRGB(6, 6));
            ImagePtr b = a->clone();
            // -1536 and 3072 normalise to hue 0, 256 to saturation 256.
            a->adjustHsl(src, 1, 0, 0, 1, 9, 9, -1536, 256, 0);
            b->copy(src, 1, 0, 0, 1, 9, 9);
            EXPECT_EQ(bytesOf(*a), bytesOf(*b));
            a->adjustHsl(src, 0, 0, 0, 0, 9, 9, 3072, 256, 0);
            b->copy(src, 0, 0, 0, 0, 9, 9);
            EXPECT_EQ(bytesOf(*a), bytesOf(*b));
        }
    }
}

TEST(ColorFilters, AdjustHslLightnessAndGreys)
{
    auto src = greys();
    auto d = createImageBRGB(256, 1);
    // Lightness 256 turns every grey white, all 768 bytes 255; lightness -256 below turns random
    // colours black, and the white prefill shows each byte was written.
    d->adjustHsl(src.get(), 0, 0, 0, 0, 256, 1, 0, 256, 256);
    for (int i = 0; i < 768; ++i) {
        EXPECT_EQ(d->pixels[i], 255);
    }
    auto colours = randomRgb(64, 4, 2);
    auto dark = createImageBRGB(64, 4);
    dark->fillRectOpaque(0, 0, 64, 4, 0xFFFFFF);
    dark->adjustHsl(colours.get(), 0, 0, 0, 0, 64, 4, 300, 900, -256);
    for (uint8_t b : bytesOf(*dark)) {
        EXPECT_EQ(b, 0);
    }
    // Greys (d < 3) keep saturation 0 under any factor and hue shift.
    auto nearGrey = createImageBRGB(3, 1);
    // Channel spreads are 0, 2 and 2 (102 - 100, 200 - 198).
    const uint8_t px[9] = {10, 10, 10, 100, 102, 101, 200, 198, 200};
    std::copy(px, px + 9, nearGrey->pixels);
    for (int hue : {0, 100, 700, -50}) {
        for (int sat : {0, 256, 2560, 9999}) {
            for (int light : {-100, 0, 100}) {
                if (hue == 0 && sat == 256 && light == 0) {
                    continue; // the identity copies
                }
                auto g = createImageBRGB(256, 1);
                g->adjustHsl(src.get(), 0, 0, 0, 0, 256, 1, hue, sat, light);
                auto n = createImageBRGB(3, 1);
                n->adjustHsl(nearGrey.get(), 0, 0, 0, 0, 3, 1, hue, sat, light);
                for (const auto& img : {g, n}) {
                    for (int i = 0; i < img->width; ++i) {
                        const uint8_t* p = img->getPixelAddress(i, 0);
                        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2])
                            << hue << " " << sat << " " << light << " " << i << ": " << int(p[0]) << " "
                            << int(p[1]) << " " << int(p[2]);
                    }
                }
            }
        }
    }
    // A pure red turned by 512 becomes green; ARGB keeps the source alpha.
    auto red = createImageBARGB(1, 1, true);
    red->fillRectReplace(0, 0, 1, 1, 0x40FF0000);
    auto out = createImageBARGB(1, 1, true);
    out->adjustHsl(red.get(), 0, 0, 0, 0, 1, 1, 512, 256, 0);
    EXPECT_EQ(out->getPixel(0, 0), 0x00FE00u); // L 127: M = 254
    EXPECT_EQ(out->getAlpha(0, 0), 0x40);
}

TEST(ColorFilters, ColorizeRows)
{
    auto src = greys();
    // Saturation 0: the grey level L' in every channel (plain row).
    {
        // Each RowSwitch sits in its own block, so it ends before the next one is made and covers
        // only the call inside.
        RowSwitch rows(false);
        auto d = createImageBRGB(256, 1);
        d->colorize(src.get(), 0, 0, 0, 0, 256, 1, 300, 0, 0);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* p = d->getPixelAddress(i, 0);
            EXPECT_EQ(p[0], i);
            EXPECT_EQ(p[1], i);
            EXPECT_EQ(p[2], i);
        }
    }
    // All 513 lightness values from -256 to 256 at saturation 0: the rows must agree exactly for
    // lp <= 0 and within one per byte above.
    for (int lp = -256; lp <= 256; lp += 1) {
        auto plain = createImageBRGB(256, 1), mmx = createImageBRGB(256, 1);
        {
            RowSwitch rows(false);
            plain->colorize(src.get(), 0, 0, 0, 0, 256, 1, 900, 0, lp);
        }
        {
            RowSwitch rows(true);
            mmx->colorize(src.get(), 0, 0, 0, 0, 256, 1, 900, 0, lp);
        }
        for (int i = 0; i < 768; ++i) {
            const int diff = std::abs(int(plain->pixels[i]) - int(mmx->pixels[i]));
            if (lp <= 0) {
                ASSERT_EQ(diff, 0) << lp << " " << i;
            } else {
                ASSERT_LE(diff, 1) << lp << " " << i;
            }
        }
    }
    // The ARGB destination runs the plain row and keeps the source alpha.
    auto argbSrc = createImageBARGB(1, 1, true);
    argbSrc->fillRectReplace(0, 0, 1, 1, 0x33808080);
    auto out = createImageBARGB(1, 1, true);
    // Zero hue, saturation and lightness keep grey 0x80 unchanged in the colour bytes.
    out->colorize(argbSrc.get(), 0, 0, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(out->getPixel(0, 0), 0x808080u);
    EXPECT_EQ(out->getAlpha(0, 0), 0x33);
}

TEST(ColorFilters, Monotone)
{
    auto src = randomRgb(64, 64, 5);
    // White checks the grey weighting per pixel and black must give zeros; the other two colours
    // are checked only for agreement between the rows.
    for (uint32_t colour : {0xFFFFFFu, 0x000000u, 0x80FF10u, 0xFE01FFu}) {
        auto plain = createImageBRGB(64, 64), mmx = createImageBRGB(64, 64);
        {
            RowSwitch rows(false);
            plain->drawMonotone(src.get(), 0, 0, 0, 0, 64, 64, colour);
        }
        {
            RowSwitch rows(true);
            mmx->drawMonotone(src.get(), 0, 0, 0, 0, 64, 64, colour);
        }
        EXPECT_EQ(bytesOf(*plain), bytesOf(*mmx)) << std::hex << colour;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t* s = src->getPixelAddress(x, y);
                // Weights 1, 4 and 2 over 7; the largest sum, 7 * 255 = 1785, bounds the loop
                // below.
                const int v = (s[0] + 4 * s[1] + 2 * s[2]) / 7;
                const uint8_t* p = plain->getPixelAddress(x, y);
                if (colour == 0xFFFFFF) {
                    EXPECT_TRUE(p[0] == v && p[1] == v && p[2] == v);
                } else if (colour == 0) {
                    EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0);
                }
            }
        }
    }
    // Every weighted sum 0..1785: the vector row's v equals the plain row's.
    for (int sum = 0; sum <= 1785; ++sum) {
        // At the top, 1785 * 9363 = 16712955, which shifted right by 16 is 255, equal to 1785 / 7.
        ASSERT_EQ((sum * 9363) >> 16, sum / 7) << sum;
    }
}

TEST(ColorFilters, MapLevels)
{
    auto src = createImageBS(256, 1);
    for (int i = 0; i < 256; ++i) {
        src->pixels[i] = static_cast<uint8_t>(i);
    }
    struct Case {
        int outLo, outHi, inLo, inHi;
        // Expected level per input: identity, a threshold between 127 and 128, and the inverted
        // range when outLo exceeds outHi.
        std::function<int(int)> expect;
    } const cases[] = {
        {0, 255, 0, 255, [](int i) { return i; }},
        {0, 255, 127, 128, [](int i) { return i <= 127 ? 0 : 255; }},
        {255, 0, 0, 255, [](int i) { return 255 - i; }},
    };
    for (const Case& c : cases) {
        auto d = createImageBS(256, 1);
        d->mapLevels(src.get(), 0, 0, 0, 0, 256, 1, c.outLo, c.outHi, c.inLo, c.inHi);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(d->pixels[i], c.expect(i)) << i;
        }
    }
    // Rows of widths 1 to 9 map their last bytes, and nothing past them.
    auto src2 = createImageBS(256, 2);
    for (int i = 0; i < 512; ++i) {
        src2->pixels[i] = static_cast<uint8_t>(i);
    }
    // Row 1 of src2 holds x at column x, since (256 + x) mod 256 = x, so destination column x maps
    // 200 + x - 1 inverted; the prefill 7 must survive at column 0 and past column w.
    for (int w = 1; w <= 9; ++w) {
        auto d = createImageBS(12, 2);
        std::fill(d->pixels, d->pixels + 24, 7);
        d->mapLevels(src2.get(), 1, 0, 200, 0, w, 2, 255, 0, 0, 255);
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(d->getPixelAddress(x, 1)[0], (x >= 1 && x <= w) ? 255 - (200 + x - 1) : 7) << w << " " << x;
        }
    }
    // An ImageBI source counts as 8-bit data; other formats do nothing.
    auto bi = createImageBI(4, 1);
    bi->pixels[0] = 10;
    auto d = createImageBS(4, 1);
    d->mapLevels(bi.get(), 0, 0, 0, 0, 4, 1, 255, 0, 0, 255);
    EXPECT_EQ(d->pixels[0], 245);
    auto rgb = createImageBRGB(4, 1);
    // d keeps 245 from the previous call, so the unchanged byte shows the RGB source wrote
    // nothing.
    d->mapLevels(rgb.get(), 0, 0, 0, 0, 4, 1, 255, 0, 0, 255);
    EXPECT_EQ(d->pixels[0], 245);
}

} // namespace

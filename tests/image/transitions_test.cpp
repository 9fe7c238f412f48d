/*
 * Tests the transition drawing calls of the image classes: the crossfade family (plain, pattern,
 * masked and alpha-weighted), mask transitions with and without a lookup table, and horizontal and
 * vertical waves. Expected pixels come from small formulas written here, such as blendWord for the
 * vector crossfade rows, or from mixColorsArgb. Each test picks the row implementation it checks
 * by holding a RowSwitch while the calls run. The tests read freshly created images as zero. Some
 * tests use random or extreme rectangles and check only that nothing outside the images changes.
 */
#include "image/Crossfade.h"
#include "image/ImageMemory.h"
#include "image/RoundRect.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <climits>
#include <random>

using namespace nuvo::image;
using namespace testsupport;

namespace {

// Two opaque colours that differ in every channel, so each crossfade pixel matches exactly one
// source or a blend of both.
constexpr uint32_t A = 0xC08040, B = 0x204060;

// Returns a w x h ImageBRGB filled with rgb. The 8 x 8 default matches the rectangle most
// crossfades here use, so those calls never need clipping.
boost::shared_ptr<ImageBRGB> solid(uint32_t rgb, int w = 8, int h = 8)
{
    auto img = createImageBRGB(w, h);
    img->fillRectOpaque(0, 0, w, h, rgb);
    return img;
}

// Expected output of the vector crossfade rows: each of the three low bytes becomes b + ((t * (a -
// b)) >> 8), and the top byte stays 0. For a b channel of 0x20, an a channel of 0xC0 and t 128:
// 0x20 + (128 * 160 >> 8) = 0x70. Going from 0x60 towards 0x40 the product is negative, and the
// shift gives 0x60 - 16 = 0x50.
uint32_t blendWord(uint32_t b, uint32_t a, int t)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const int bc = (b >> (8 * k)) & 0xFF, ac = (a >> (8 * k)) & 0xFF;
        // Each channel result lies between bc and ac, so it fits in its byte and the OR cannot
        // spill into the next channel.
        out |= uint32_t(bc + ((t * (ac - bc)) >> 8)) << (8 * k);
    }
    return out;
}

// With the plain rows a crossfade does not blend: each pixel is copied whole from one source,
// chosen by a dither pattern over the destination pixels.
TEST(Crossfade, PlainRowDithersOnTheDestinationGrid)
{
    auto a = solid(A), b = solid(B);
    // false selects the plain rows for every crossfade in this test.
    RowSwitch rows(false);
    for (bool argbDst : {false, true}) {
        // A 9 x 9 destination leaves room for the 8 x 8 rectangle after originX shifts it by one
        // pixel.
        ImagePtr d = argbDst ? ImagePtr(createImageBARGB(9, 9, true)) : ImagePtr(createImageBRGB(9, 9));
        d->originX = 1; // the pattern follows pixel positions, not coordinates
        // Destination x -1 with originX 1 writes pixel columns 0..7, which getPixel reads back at
        // coordinates x - 1.
        d->crossfade(a.get(), b.get(), -1, 0, 0, 0, 0, 0, 8, 8, 128);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // At t 128 the pattern is a checkerboard: pixels whose column plus row is even
                // come from A.
                const bool fromA = ((x + y) % 2) == 0; // AA, 55, AA, 55
                EXPECT_EQ(d->getPixel(x - 1, y), fromA ? A : B) << x << "," << y;
                if (argbDst) {
                    // An ARGB destination is written opaque.
                    EXPECT_EQ(d->getAlpha(x - 1, y), 255);
                }
            }
        }
    }
    // Counts the pixels taken from B in an unshifted 8 x 8 crossfade at level t. t weights A, so
    // the count falls as t grows.
    auto count = [&](int t) {
        auto d = createImageBRGB(8, 8);
        d->crossfade(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 8, 8, t);
        int fromB = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                fromB += d->getPixel(x, y) == B;
            }
        }
        return fromB;
    };
    // At t 0 all 64 pixels come from B.
    EXPECT_EQ(count(0), 64);
    // At 240 the dither still gives 4 pixels to B, and at 241 it gives none.
    EXPECT_EQ(count(240), 4);
    EXPECT_EQ(count(241), 0);
    EXPECT_EQ(count(256), 64); // the low byte
}

// The vector rows (RowSwitch true) blend per channel, so each pixel equals blendWord(B, A, t) and
// an ARGB destination gets alpha 255. At t 255 the result stops one short of A: 0x20 + (255 * 160
// >> 8) = 0xBF.
TEST(Crossfade, VectorRowBlends)
{
    auto a = solid(A), b = solid(B);
    RowSwitch rows(true);
    for (int t : {0, 1, 128, 240, 255}) {
        auto d = createImageBARGB(8, 8, true);
        d->crossfade(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 8, 8, t);
        EXPECT_EQ(d->getPixel(3, 3), blendWord(B, A, t)) << t;
        EXPECT_EQ(d->getAlpha(3, 3), 255);
    }
    // Both sources must be ImageBRGB.
    auto argbA = createImageBARGB(8, 8, true);
    auto d = createImageBRGB(8, 8);
    // When the first source is ARGB the call writes nothing, so the fresh destination still reads
    // 0.
    d->crossfade(argbA.get(), b.get(), 0, 0, 0, 0, 0, 0, 8, 8, 0);
    EXPECT_EQ(d->getPixel(0, 0), 0u);
}

TEST(Crossfade, PatternAndMask)
{
    auto a = solid(A), b = solid(B);
    auto d = createImageBRGB(16, 4);
    // The last argument is the pattern word, here with only its top bit set. The rectangle is 8 x
    // 3 at (3, 1) in a 16 x 4 image.
    d->crossfadePattern(a.get(), b.get(), 3, 1, 0, 0, 0, 0, 8, 3, 0x80000000u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 3 && x < 11 && y >= 1;
            // The expression picks A where the destination column is a multiple of 8 and the row a
            // multiple of 4. In the covered rows 1..3 the row test never holds, so every covered
            // pixel is expected to be B, and every pixel outside the rectangle stays 0.
            const uint32_t want = !inside ? 0u : (x % 8 == 0 && y % 4 == 0) ? A : B;
            EXPECT_EQ(d->getPixel(x, y), want) << x << "," << y;
        }
    }
    for (bool mmx : {false, true}) {
        RowSwitch rows(mmx);
        auto mask = createImageBS(8, 8);
        // Mask columns 4..7 become 255; columns 0..3 stay 0.
        mask->fillRectByte(4, 0, 4, 8, 255);
        auto m = createImageBRGB(8, 8);
        m->crossfadeMasked(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 8, 8, mask.get());
        // Mask 0 keeps pure B, and mask 255 gives the same value as a vector crossfade at t 255,
        // under both row settings.
        EXPECT_EQ(m->getPixel(0, 0), B);
        EXPECT_EQ(m->getPixel(7, 7), blendWord(B, A, 255));
        // Not an ImageBS: nothing.
        auto n = createImageBRGB(8, 8);
        // Passing an image that is not an ImageBS as the mask leaves the destination untouched.
        n->crossfadeMasked(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 8, 8, a.get());
        EXPECT_EQ(n->getPixel(0, 0), 0u);
    }
}

// Rectangles reaching past the sources and the mask are cut to them.
TEST(Crossfade, RectanglesAreCutToSourcesAndMask)
{
    // The two sources and the mask all have different sizes, so each one limits a different side
    // of the covered rectangle.
    auto a = solid(A, 4, 4), b = solid(B, 6, 3);
    auto mask = createImageBS(5, 5);
    mask->fillRectByte(0, 0, 5, 5, 255);
    auto d = createImageBARGB(10, 10, true);
    // These four calls have no expectations of their own. Their negative positions, odd source
    // offsets and rectangles of 20, 30 and INT_MAX pixels must be cut to the images without
    // touching memory outside them.
    d->crossfade(a.get(), b.get(), -2, -2, -3, -1, 1, 0, 20, 20, 128);
    d->crossfadePattern(a.get(), b.get(), 0, 0, 2, 2, 4, 1, INT_MAX, INT_MAX, 0xFFFFFFFF);
    d->crossfadeMasked(a.get(), b.get(), 1, 1, 0, 0, 0, 0, 9, 9, mask.get());
    d->crossfadeAlpha(a.get(), b.get(), 0, 0, 1, 1, 2, 0, 30, 30, 100);
    // The masked call covers destination pixels (1..3) x (1..2): inside A (4 x 4), B (6 x 3) and the mask.
    EXPECT_EQ(d->getAlpha(3, 2), 255);
    // A fresh destination separates what the masked call covers from the effects of the four calls
    // above.
    auto e = createImageBARGB(10, 10, true);
    e->crossfadeMasked(a.get(), b.get(), 1, 1, 0, 0, 0, 0, 9, 9, mask.get());
    // Written columns start at destination x 1, so A's four columns end at x 4, and x 5 stays at
    // alpha 0.
    EXPECT_EQ(e->getAlpha(4, 1), 255);
    EXPECT_EQ(e->getAlpha(5, 1), 0); // past A's width
    // In the same way, B's three rows starting at y 1 end at destination y 3.
    EXPECT_EQ(e->getAlpha(1, 3), 255);
    EXPECT_EQ(e->getAlpha(1, 4), 0); // past B's height
}

// Alpha crossfades: levels out of range, each pairing of RGB and ARGB sources, and two fully
// transparent sources.
TEST(CrossfadeAlpha, EndsAndFormatPairs)
{
    // Each channel of rb is 0x30 above the same channel of ra, which keeps the RGB formula below
    // easy to trace.
    auto ra = solid(0x102030, 2, 1), rb = solid(0x405060, 2, 1);
    auto aa = createImageBARGB(2, 1, true), ab = createImageBARGB(2, 1, true);
    aa->fillRectReplace(0, 0, 2, 1, 0x80102030);
    ab->fillRectReplace(0, 0, 2, 1, 0x00405060);
    // t = 0 and 255: copyWithAlpha with 255.
    auto d = createImageBARGB(2, 1, true);
    // A level below 0 gives the first source unchanged, including its alpha 0x80.
    d->crossfadeAlpha(aa.get(), rb.get(), 0, 0, 0, 0, 0, 0, 2, 1, -5);
    EXPECT_EQ(d->getAlpha(0, 0), 0x80);
    // A level above 255 gives the second source; it is RGB, so it arrives opaque.
    d->crossfadeAlpha(aa.get(), rb.get(), 0, 0, 0, 0, 0, 0, 2, 1, 300);
    EXPECT_EQ(d->getAlpha(0, 0), 255);
    EXPECT_EQ(d->getPixel(0, 0), 0x405060u);
    // Both RGB: A + (B - A) * t / 255, alpha 255.
    d->crossfadeAlpha(ra.get(), rb.get(), 0, 0, 0, 0, 0, 0, 2, 1, 100);
    // For the top channel: 0x10 + 0x30 * 100 / 255 = 16 + 4800 / 255 = 16 + 18 = 0x22. The
    // division truncates.
    EXPECT_EQ(d->getPixel(0, 0), uint32_t((0x10 + 0x30 * 100 / 255) << 16 | (0x20 + 0x30 * 100 / 255) << 8 |
                                          (0x30 + 0x30 * 100 / 255)));
    // RGB with ARGB: mixColorsArgb with the RGB pixel opaque.
    d->crossfadeAlpha(ra.get(), ab.get(), 0, 0, 0, 0, 0, 0, 2, 1, 100);
    // mixColorsArgb writes a packed pixel with alpha in the top byte, so the destination's colour
    // and alpha are packed the same way before comparing.
    uint32_t expected = 0;
    mixColorsArgb(expected, 0xFF102030, 0x00405060, 100);
    EXPECT_EQ(d->getPixel(0, 0) | uint32_t(d->getAlpha(0, 0)) << 24, expected);
    // Two alpha-0 pixels keep the destination colour with alpha 0, on every row.
    auto z1 = createImageBARGB(1, 1, true), z2 = createImageBARGB(1, 1, true);
    // z1 is transparent white; z2 stays as created and is read as alpha 0 too.
    z1->fillRectReplace(0, 0, 1, 1, 0x00FFFFFF);
    // Both flags loop, so all four RowSwitch combinations run, including SSE without MMX.
    for (bool sse : {false, true}) {
        for (bool mmx : {false, true}) {
            RowSwitch rows(mmx, sse);
            auto e = createImageBARGB(1, 1, true);
            // A distinctive colour with partial alpha, so the test can show that only the alpha
            // changes.
            e->fillRectReplace(0, 0, 1, 1, 0x7F123456);
            e->crossfadeAlpha(z1.get(), z2.get(), 0, 0, 0, 0, 0, 0, 1, 1, 128);
            EXPECT_EQ(e->getPixel(0, 0), 0x123456u);
            EXPECT_EQ(e->getAlpha(0, 0), 0);
        }
    }
}

// Each ARGB row against its formula over random pixels.
TEST(CrossfadeAlpha, EachArgbRowMatchesItsFormula)
{
    // A fixed seed, so every run checks the same pixels.
    std::mt19937 rng(41);
    auto a = createImageBARGB(64, 64, false), b = createImageBARGB(64, 64, false);
    // Every byte of every pixel is random, alpha included.
    for (int i = 0; i < 64 * 64 * 4; ++i) {
        a->pixels[i] = static_cast<uint8_t>(rng());
        b->pixels[i] = static_cast<uint8_t>(rng());
    }
    // Every fifth pixel makes A opaque and B opaque or transparent, so the opaque-pair branch and
    // a zero B weight both occur often.
    for (int i = 0; i < 64 * 64; i += 5) {
        a->pixels[4 * i + 3] = 255;
        b->pixels[4 * i + 3] = (i % 3) ? 255 : 0;
    }
    enum { Plain, Mmx, Sse };
    for (int row : {Plain, Mmx, Sse}) {
        RowSwitch rows(row != Plain, row == Sse);
        for (int t : {1, 77, 128, 254}) {
            auto d = createImageBARGB(64, 64, false);
            // 0x5A in every byte marks the bytes a row leaves untouched.
            std::fill(d->pixels, d->pixels + 64 * 64 * 4, 0x5A);
            d->crossfadeAlpha(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 64, 64, t);
            for (int i = 0; i < 64 * 64; ++i) {
                const uint8_t* pa = a->pixels + 4 * i;
                const uint8_t* pb = b->pixels + 4 * i;
                const uint8_t* pd = d->pixels + 4 * i;
                uint8_t want[4] = {0x5A, 0x5A, 0x5A, 0x5A};
                // Per-pixel weights: A's alpha times 255 - t and B's alpha times t. Their sum g is
                // at most 255 * 255 = 65025.
                const uint32_t wa = pa[3] * uint32_t(255 - t), wb = pb[3] * uint32_t(t), g = wa + wb;
                // The plain row's result is mixColorsArgb over the four bytes packed low byte
                // first, unpacked the same way.
                if (row == Plain) {
                    uint32_t out = 0x5A5A5A5A;
                    mixColorsArgb(out, pa[0] | pa[1] << 8 | pa[2] << 16 | uint32_t(pa[3]) << 24,
                                  pb[0] | pb[1] << 8 | pb[2] << 16 | uint32_t(pb[3]) << 24, t);
                    for (int k = 0; k < 4; ++k) {
                        want[k] = static_cast<uint8_t>(out >> (8 * k));
                    }
                } else if (pa[3] == 255 && pb[3] == 255) {
                    for (int k = 0; k < 4; ++k) {
                        want[k] = static_cast<uint8_t>(pa[k] + ((t * (pb[k] - pa[k])) >> 8));
                    }
                } else if (g == 0) {
                    want[3] = 0;
                } else {
                    // Otherwise each colour channel is the mean of the two colours weighted by wa
                    // and wb.
                    for (int k = 0; k < 3; ++k) {
                        const double exact = (double(pa[k]) * wa + double(pb[k]) * wb) / g;
                        if (row == Mmx) {
                            // The MMX row divides by multiplying with floor((2^32 - 1) / g) and
                            // keeping the top 32 bits. This truncates, so the result can land one
                            // below the exact mean; it is also capped at 255.
                            const uint64_t r = 0xFFFFFFFFull / g;
                            want[k] = static_cast<uint8_t>(
                                std::min<uint64_t>(255, ((uint64_t(pa[k]) * wa + uint64_t(pb[k]) * wb) * r) >> 32));
                        } else {
                            // The SSE row rounds the exact mean to the nearest value.
                            want[k] = static_cast<uint8_t>(std::min(255.0, std::nearbyint(exact)));
                        }
                    }
                    // Alpha is g / 255. MMX computes it as (257 * g + 256) >> 16, so g 65025 gives
                    // 16711681 >> 16 = 255. SSE multiplies in float and rounds.
                    want[3] = static_cast<uint8_t>(row == Mmx ? (257 * g + 256) >> 16
                                                              : std::nearbyint(float(g) * (1.0f / 255.0f)));
                }
                ASSERT_TRUE(std::equal(want, want + 4, pd)) << "row " << row << " t " << t << " pixel " << i;
            }
        }
    }
    // Two equal colours: the MMX colour is one below the plain row's.
    auto c1 = createImageBARGB(1, 1, true), c2 = createImageBARGB(1, 1, true);
    // Both colours are 0x64, with alphas 0x80 and 0x40, so the exact mean is 100 whatever the
    // weights.
    c1->fillRectReplace(0, 0, 1, 1, 0x80646464);
    c2->fillRectReplace(0, 0, 1, 1, 0x40646464);
    auto plain = createImageBARGB(1, 1, true), mmx = createImageBARGB(1, 1, true);
    {
        RowSwitch rows(false, false);
        plain->crossfadeAlpha(c1.get(), c2.get(), 0, 0, 0, 0, 0, 0, 1, 1, 100);
    }
    {
        RowSwitch rows(true, false);
        mmx->crossfadeAlpha(c1.get(), c2.get(), 0, 0, 0, 0, 0, 0, 1, 1, 100);
    }
    // At t 100: wa = 128 * 155 = 19840, wb = 64 * 100 = 6400, g = 26240, and the MMX reciprocal is
    // 163680. Then 2624000 * 163680 >> 32 comes to 99.99..., truncated to 0x63, while the plain
    // row gives 0x64.
    EXPECT_EQ(plain->pixels[0], 0x64);
    EXPECT_EQ(mmx->pixels[0], 0x63);
}

TEST(MaskTransition, MaskRightOfTheMiddle)
{
    auto src = createImageBARGB(8, 2, true);
    // Source alpha is 0xC8 = 200 everywhere.
    src->fillRectReplace(0, 0, 8, 2, 0xC8112233);
    auto mask = createImageBS(4, 2);
    for (int i = 0; i < 4; ++i) {
        // The four mask columns hold 10, 70, 130 and 190.
        mask->fillRectByte(i, 0, 1, 2, static_cast<uint8_t>(60 * i + 10));
    }
    mask->originX = -4; // the mask starts at the rectangle's column 4
    auto d = createImageBARGB(8, 2, true);
    // Level 300 with an ARGB source. Columns 0..3 lie outside the mask and use m 255, which gives
    // the full source alpha 200. Inside the mask, x 5 gives 200 * 70 / 255 = 54.
    d->drawMaskTransition(src.get(), 0, 0, 0, 0, 8, 2, mask.get(), 300, 0, 0);
    for (int x = 0; x < 8; ++x) {
        const int m = x < 4 ? 255 : 60 * (x - 4) + 10;
        EXPECT_EQ(d->getAlpha(x, 1), (200 * m) / 255) << x;
        // The colour bytes are copied unchanged.
        EXPECT_EQ(d->getPixel(x, 1), 0x112233u);
    }
    // RGB source: the mask value itself.
    auto rgbSrc = solid(0x445566, 8, 2);
    // With an RGB source, columns outside the mask take the level 7 itself, and covered columns
    // take the mask value, such as 70 at x 5.
    d->drawMaskTransition(rgbSrc.get(), 0, 0, 0, 0, 8, 2, mask.get(), 7, 0, 0);
    EXPECT_EQ(d->getAlpha(1, 0), 7);
    EXPECT_EQ(d->getAlpha(5, 0), 70);
}

// An ImageBARGB over its own 64-byte buffer, 4 x 4 with 16-byte rows. Its copyWithAlpha is a gmock
// method, so the test can observe a forwarded call.
class RecordingArgb : public ImageBARGB {
public:
    RecordingArgb() : ImageBARGB(nullptr, storage, 4, 4, 0, 0, 16, 4) {}
    MOCK_METHOD(void, copyWithAlpha, (const Image*, int, int, int, int, int, int, int), (override));
    uint8_t storage[64] = {};
};

TEST(MaskTransition, TablesAndMasksThatAreNotImageBS)
{
    auto src = createImageBARGB(4, 1, true);
    src->fillRectReplace(0, 0, 4, 1, 0x99ABCDEF);
    RecordingArgb rec;
    // A mask that is not an ImageBS turns the transition into one copyWithAlpha call with the same
    // rectangle and the level 300 as its last argument.
    EXPECT_CALL(rec, copyWithAlpha(src.get(), 0, 0, 0, 0, 4, 1, 300));
    rec.drawMaskTransition(src.get(), 0, 0, 0, 0, 4, 1, src.get(), 300, 0, 0);

    auto mask = createImageBS(4, 1);
    for (int i = 0; i < 4; ++i) {
        // Mask values 0..3 are used as table indexes.
        mask->pixels[i] = static_cast<uint8_t>(i);
    }
    uint8_t full[256];
    std::fill(full, full + 256, 255);
    auto d = createImageBARGB(4, 1, true);
    // A table of all 255 leaves the ARGB source's alpha 0x99 unchanged.
    d->drawMaskTransitionTable(src.get(), 0, 0, 0, 0, 4, 1, mask.get(), 0, 0, 0, full, 256);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(d->getAlpha(x, 0), 0x99);
    }
    // A short table repeats its last entry.
    const uint8_t shortTable[2] = {255, 51};
    auto rgbSrc = solid(0x010203, 4, 1);
    // With an RGB source the table entry becomes the alpha. Mask 0 takes entry 0 and mask 1 takes
    // entry 1; masks 2 and 3 fall past the two entries and get 51.
    d->drawMaskTransitionTable(rgbSrc.get(), 0, 0, 0, 0, 4, 1, mask.get(), 0, 0, 0, shortTable, 2);
    EXPECT_EQ(d->getAlpha(0, 0), 255);
    EXPECT_EQ(d->getAlpha(1, 0), 51);
    EXPECT_EQ(d->getAlpha(3, 0), 51);
    // No table: the mask values.
    d->drawMaskTransitionTable(rgbSrc.get(), 0, 0, 0, 0, 4, 1, mask.get(), 0, 0, 0, nullptr, 256);
    EXPECT_EQ(d->getAlpha(3, 0), 3);
}

// Runs 300 times with random destinations, sources, masks, rectangles and levels from -5 to 300,
// each time checking the guard bytes around the destination raster.
TEST(MaskTransition, PartlyOutsideWritesNothingOutside)
{
    std::mt19937 rng(6);
    for (int iter = 0; iter < 300; ++iter) {
        Raster dst = makeRaster(randomShape(9, rng, 12), rng);
        Raster src = makeRaster(randomShape(randomInt(rng, 0, 1) ? 8 : 9, rng, 12), rng);
        Raster mask = makeRaster(randomShape(0, rng, 12), rng);
        // The copy holds the guard bytes' values from before the call.
        Raster before = copyRaster(dst);
        // Positions up to 15 pixels either side of the origin and sizes up to 30 pixels.
        const int x = randomInt(rng, -15, 15), y = randomInt(rng, -15, 15);
        const int w = randomInt(rng, 0, 30), h = randomInt(rng, 0, 30);
        dst.image->drawMaskTransition(src.image.get(), x, y, randomInt(rng, -10, 10), randomInt(rng, -10, 10), w, h,
                                      mask.image.get(), randomInt(rng, -5, 300), randomInt(rng, -20, 20),
                                      randomInt(rng, -20, 20));
        // The guard bytes around the raster keep their values.
        ASSERT_TRUE(std::equal(dst.memory.begin(), dst.memory.begin() + 64, before.memory.begin()));
        ASSERT_TRUE(std::equal(dst.memory.end() - 64, dst.memory.end(), before.memory.end() - 64));
    }
}

// With amplitude 0 or period 0 the wave draws a plain copy of the source at (3, 1).
TEST(Wave, AmplitudeZeroAndPeriodZeroCopy)
{
    auto src = createImageBRGB(4, 3);
    for (int i = 0; i < 36; ++i) {
        src->pixels[i] = static_cast<uint8_t>(i + 1);
    }
    for (auto [amplitude, period] : {std::pair{0, 7}, std::pair{5, 0}}) {
        auto d = createImageBARGB(10, 5, true);
        d->fillRectReplace(0, 0, 10, 5, 0xFFFFFFFF);
        // The last two arguments give the band's start and size; the expectation below shows they
        // cover columns 1..8.
        d->drawWaveHorizontal(src.get(), 3, 1, 0, 0, 4, 3, amplitude, period, 90, 1, 8);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 10; ++x) {
                uint32_t want;
                // Band columns outside the four copied ones are cleared to 0, alpha included.
                // Everything outside rows 1..3 or columns 1..8 keeps the white fill.
                if (y < 1 || y > 3 || x < 1 || x >= 9) {
                    want = 0xFFFFFFFF; // outside the band rows or columns
                } else if (x >= 3 && x < 7) {
                    want = src->getPixel(x - 3, y - 1) | 0xFF000000u;
                } else {
                    want = 0;
                }
                EXPECT_EQ(d->getPixel(x, y) | uint32_t(d->getAlpha(x, y)) << 24, want) << x << "," << y;
            }
        }
    }
}

// A one-pixel-wide column of four opaque rows, drawn with a band that covers all 30 columns, so
// each row ends up with exactly one opaque pixel.
TEST(Wave, NegativeAmplitudeMovesRowsTheOtherWay)
{
    auto src = createImageBARGB(1, 4, true);
    src->fillRectReplace(0, 0, 1, 4, 0xFF010101);
    // Period 4, phase 90: rows 0 to 3 move by a, 0, -a, 0.
    for (int amplitude : {10, -10}) {
        auto d = createImageBARGB(30, 4, true);
        d->drawWaveHorizontal(src.get(), 14, 0, 0, 0, 1, 4, amplitude, 4, 90, 0, 30);
        // The expected column for each row, from offsets a, 0, -a, 0 around x 14.
        const int at[] = {14 + amplitude, 14, 14 - amplitude, 14};
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 30; ++x) {
                EXPECT_EQ(d->getAlpha(x, y), x == at[y] ? 255 : 0) << amplitude << ": " << x << "," << y;
            }
        }
    }
}

// The band 10..19 (start 10, size 10) clears any row pushed outside it.
TEST(Wave, RowsPushedOutAndPhaseUnderClipping)
{
    auto src = createImageBARGB(2, 20, true);
    src->fillRectReplace(0, 0, 2, 20, 0xFF010101);
    // Amplitude 10, period 4, phase 90: row offsets 10, 0, -10, 0, ...
    auto d = createImageBARGB(30, 20, true);
    d->drawWaveHorizontal(src.get(), 14, 0, 0, 0, 2, 20, 10, 4, 90, 10, 10);
    // Row 0 is pushed to 24..25, outside the band 10..19: all 0.
    for (int x = 0; x < 30; ++x) {
        EXPECT_EQ(d->getAlpha(x, 0), 0) << x;
    }
    // Row 1 has offset 0 and stays at x 14.
    EXPECT_EQ(d->getAlpha(14, 1), 255);
    // With the top rows clipped, row 5 keeps the phase of requested row 5 (offset 0 + sin(5 * pi/2 + pi/2) = -1 * 10).
    auto clipped = createImageBARGB(30, 20, true);
    // Clipping away rows 0..4 leaves the phase of the other rows unchanged, so rows 5..19 match
    // the unclipped draw.
    clipped->clipRect = nuvo::math::Rect(0, 5, 30, 15);
    clipped->drawWaveHorizontal(src.get(), 14, 0, 0, 0, 2, 20, 10, 4, 90, 0, 30);
    auto full = createImageBARGB(30, 20, true);
    full->drawWaveHorizontal(src.get(), 14, 0, 0, 0, 2, 20, 10, 4, 90, 0, 30);
    for (int y = 5; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            EXPECT_EQ(clipped->getAlpha(x, y), full->getAlpha(x, y)) << x << "," << y;
        }
    }
    // Row 4 lies outside the clip and stays as created.
    for (int x = 0; x < 30; ++x) {
        EXPECT_EQ(clipped->getAlpha(x, 4), 0);
    }
    // The vertical wave moves columns up and down.
    auto col = createImageBARGB(3, 30, true);
    auto vsrc = createImageBARGB(1, 2, true);
    vsrc->fillRectReplace(0, 0, 1, 2, 0xFF020202);
    // Column 0 gets offset +10, so its top pixel moves from y 14 to y 24.
    col->drawWaveVertical(vsrc.get(), 0, 14, 0, 0, 1, 2, 10, 4, 90, 0, 30);
    EXPECT_EQ(col->getAlpha(0, 24), 255); // column 0 offset +10
    EXPECT_EQ(col->getAlpha(0, 14), 0);
    // Extreme values stay inside (ASan).
    col->drawWaveVertical(vsrc.get(), INT_MAX, INT_MIN, 0, 0, INT_MAX, 2, INT_MAX, 1, 0, INT_MIN, INT_MAX);
    col->drawWaveHorizontal(vsrc.get(), INT_MIN, 0, INT_MIN, 0, INT_MAX, INT_MAX, INT_MIN, 3, 7, 0, INT_MAX);
}

} // namespace

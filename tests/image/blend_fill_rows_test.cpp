// Colour-fill and noise rows over raw pixel buffers.
#include "image/raster/BlendBlit.h"
#include "image/raster/BlendFill.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"
#include "tests/support/blend_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace nuvo::image;
using namespace testsupport::blendref;

std::vector<uint8_t> pixelOf(GuardedBuffer& b, int x, int y)
{
    uint8_t* p = b.pixelAt(x, y);
    return std::vector<uint8_t>(p, p + b.bpp());
}

void setPixel(GuardedBuffer& b, int x, int y, std::vector<uint8_t> v)
{
    std::copy(v.begin(), v.end(), b.pixelAt(x, y));
}

// Chooses the pixel template from the buffer's byte count: 3 gives PixelRgb and anything else
// gives PixelArgb. The fill gets the address of (x, y) and the buffer's pitch, so it covers the w
// by h rectangle whose top-left corner is there.
void fillSwitch(GuardedBuffer& b, int mode, int x, int y, int w, int h, uint32_t colour)
{
    if (b.bpp() == 3)
        blendFillModeSwitch<PixelRgb>(mode, b.pixelAt(x, y), b.pitch(), w, h, colour);
    else
        blendFillModeSwitch<PixelArgb>(mode, b.pixelAt(x, y), b.pitch(), w, h, colour);
}

TEST(BlendFillRows, StatedPixels)
{
    // The lambda ignores its RowLevel argument, so the same bytes are expected at every level the
    // harness runs.
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        GuardedBuffer argb(2, 1, 4, 0);
        setPixel(argb, 0, 0, {250, 10, 200, 128});
        setPixel(argb, 1, 0, {100, 200, 50, 7});
        fillSwitch(argb, 20, 0, 0, 1, 1, 0x80FF4020);
        EXPECT_EQ(pixelOf(argb, 0, 0), (std::vector<uint8_t>{141, 37, 228, 255}));
        fillSwitch(argb, 2, 1, 0, 1, 1, 0xFF808080);
        EXPECT_EQ(pixelOf(argb, 1, 0), (std::vector<uint8_t>{125, 127, 125, 255}));

        // The ARGB fillRect row with colour pixel 0, 0, 255, 128.
        GuardedBuffer f(2, 1, 4, 0);
        setPixel(f, 0, 0, {1, 2, 3, 0});
        setPixel(f, 1, 0, {10, 20, 30, 255});
        // Colour 0xFF0000 has red only and its alpha comes from the last argument. The transparent
        // pixel takes the colour with alpha 128 in B, G, R, A order. The opaque pixel moves about
        // halfway toward it: red 30 becomes 142, and blue 10 and green 20 become 5 and 10.
        normalFillRowArgb(f.pixels(), f.pitch(), 2, 1, 0xFF0000, 128);
        EXPECT_EQ(pixelOf(f, 0, 0), (std::vector<uint8_t>{0, 0, 255, 128}));
        EXPECT_EQ(pixelOf(f, 1, 0), (std::vector<uint8_t>{5, 10, 142, 255}));

        // The additive fill row of RGB images saturates per channel.
        GuardedBuffer rgb(1, 1, 3, 0);
        setPixel(rgb, 0, 0, {250, 10, 200});
        // Colour 0x802010 adds R 128, G 32 and B 16. With bytes in B, G, R order: blue 250+16
        // clips to 255, green 10+32 gives 42, and red 200+128 clips to 255.
        addFillRowRgb(rgb.pixels(), rgb.pitch(), 1, 1, 0x802010);
        EXPECT_EQ(pixelOf(rgb, 0, 0), (std::vector<uint8_t>{255, 42, 255}));
    });
}

// A fill equals a full-opacity blit from a solid image of the colour: an RGB
// image for alpha 255, an ARGB image of alpha a otherwise.
TEST(BlendFillRows, EqualsBlitFromSolidImage)
{
    const uint64_t seed = testSeed("BlendFillRows.EqualsBlitFromSolidImage");
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        // The generator is reseeded inside the lambda so that every row level sees the same
        // sequence of cases.
        std::mt19937_64 rng(seed);
        for (int bpp : {3, 4}) {
            for (int mode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
                // Mode 20 is only checked on four-byte buffers.
                if (bpp == 3 && mode == 20)
                    continue;
                // Besides 255, the edge alphas 1 and 254 and a midpoint are tried, plus one random
                // alpha; rng() % 253 + 1 keeps that one in 1..253.
                for (uint32_t alpha : {255u, 1u, 128u, 254u, uint32_t(rng() % 253 + 1)}) {
                    const uint32_t colour = alpha << 24 | uint32_t(rng() & 0xFFFFFF);
                    // The 9x3 rectangle at (2, 1) leaves two columns on each side and one row
                    // above and below. Because the whole buffers are compared, any write outside
                    // the rectangle also fails.
                    GuardedBuffer a(13, 5, bpp, 3), b(13, 5, bpp, 3);
                    a.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
                    b.bytes() = a.bytes();
                    fillSwitch(a, mode, 2, 1, 9, 3, colour);
                    // An opaque colour needs no alpha channel, so the solid source is RGB.
                    // Otherwise it is ARGB and carries the colour's alpha in every pixel.
                    const int sb = alpha == 255 ? 3 : 4;
                    GuardedBuffer solid(9, 3, sb, 0);
                    for (int y = 0; y < 3; ++y)
                        for (int x = 0; x < 9; ++x) {
                            uint8_t* p = solid.pixelAt(x, y);
                            // The low byte of the colour goes to p[0], so pixels are stored blue
                            // first, matching the fill's channel order.
                            p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16);
                            if (sb == 4)
                                p[3] = uint8_t(alpha);
                        }
                    uint8_t* d = b.pixelAt(2, 1);
                    // The blit is instantiated for each destination and source format pair. The
                    // blit opacity is always 255, so only the source alpha can reduce the effect.
                    if (bpp == 3 && sb == 3)
                        blendBlitModeSwitch<PixelRgb, PixelRgb>(mode, d, b.pitch(), 9, 3, solid.pixels(), solid.pitch(), 255);
                    else if (bpp == 3)
                        blendBlitModeSwitch<PixelRgb, PixelArgb>(mode, d, b.pitch(), 9, 3, solid.pixels(), solid.pitch(), 255);
                    else if (sb == 3)
                        blendBlitModeSwitch<PixelArgb, PixelRgb>(mode, d, b.pitch(), 9, 3, solid.pixels(), solid.pitch(), 255);
                    else
                        blendBlitModeSwitch<PixelArgb, PixelArgb>(mode, d, b.pitch(), 9, 3, solid.pixels(), solid.pitch(), 255);
                    ASSERT_EQ(a.bytes(), b.bytes()) << "bpp " << bpp << " mode " << mode << " alpha " << alpha;
                }
            }
        }
    });
}

// The table-driven modes (SoftLight, ColorDodge, ColorBurn) on both formats,
// opaque and translucent colours (alpha 0 is the entries' early return), rows
// of 1-80 pixels, against the reference with guard bytes.
TEST(BlendFillRows, TableModesEqualTheReference)
{
    const uint64_t seed = testSeed("BlendFillRows.TableModesEqualTheReference");
    static const uint32_t alphas[] = {255, 2, 1, 128, 254};
    static const AlphaKind kinds[] = {AlphaKind::Uniform, AlphaKind::AllZero, AlphaKind::AllOpaque,
                                      AlphaKind::Bimodal, AlphaKind::Ramp};
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(seed);
        for (int mode : {5, 7, 8}) {
            for (int bpp : {3, 4}) {
                for (int n = 0; n < 60 * soakFactor(); ++n) {
                    // Index 5 of every six cases draws alpha from 1..255. The others walk the
                    // table, so alpha is never 0.
                    const uint32_t alpha = n % 6 == 5 ? uint32_t(rng() % 255) + 1 : alphas[n % 6];
                    uint32_t colour = alpha << 24 | uint32_t(rng() & 0xFFFFFF);
                    // Every fourth case builds each colour channel from specialValue instead of
                    // random bits.
                    if (n % 4 == 0)
                        colour = alpha << 24 | 0x010000u * specialValue(rng) | 0x100u * specialValue(rng) |
                                 specialValue(rng);
                    // Width is 1..80 and height is 1..3.
                    const int32_t w = int32_t(rng() % 80) + 1, h = int32_t(rng() % 3) + 1;
                    GuardedBuffer buf(w + int32_t(rng() % 3), h, bpp, int32_t(rng() % 14), rng() % 5 == 0);
                    buf.fill(rng, n % 3 == 0 ? ValueKind::Special : ValueKind::Uniform, kinds[n % 5]);
                    // The buffer is 0..2 pixels wider than the fill, and x puts the rectangle
                    // flush against the right edge. A write past the row end lands outside the
                    // rectangle and shows up in the comparison.
                    const int32_t x = buf.width() - w;
                    GuardedBuffer expect = buf;
                    // The untouched bytes are kept so compareBuffers can report what changed. It
                    // returns an empty string when the buffers match.
                    const std::vector<uint8_t> before = buf.bytes();
                    refFill(expect.surface(), x, 0, w, h, colour, mode);
                    fillSwitch(buf, mode, x, 0, w, h, colour);
                    const std::string diff = compareBuffers(buf, before, expect.bytes(), buf.bytes());
                    ASSERT_TRUE(diff.empty()) << "case " << n << " bpp " << bpp << " mode " << mode << " colour "
                                              << std::hex << colour << std::dec << " size " << w << "x" << h << ": "
                                              << diff;
                }
            }
        }
    });
}

TEST(NoiseHash, KnownValues)
{
    // Fixed outputs pin the hash itself. The loop then checks that it agrees with the reference
    // over edge inputs.
    EXPECT_EQ(noiseHash(0), 0xC0A9496Au);
    EXPECT_EQ(noiseHash(1), 0x27922C9Du);
    EXPECT_EQ(noiseHash(0xFFFFFFFFu), 0x70F499D3u);
    for (uint32_t v : {0u, 1u, 77u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(noiseHash(v), refNoiseHash(v));
}

TEST(NoiseSelectors, SelectColorChannel)
{
    const uint32_t c = 0x11223344;
    // Shifts 32, 40, 48 and 56 select bytes 0 to 3 of the colour. Every other shift tried,
    // including 0, 33 and 64, yields 0.
    EXPECT_EQ(selectColorChannel(c, 32), 0x44);
    EXPECT_EQ(selectColorChannel(c, 40), 0x33);
    EXPECT_EQ(selectColorChannel(c, 48), 0x22);
    EXPECT_EQ(selectColorChannel(c, 56), 0x11);
    for (uint32_t s : {0u, 8u, 24u, 33u, 64u, 96u, 0xFFFFFFFFu})
        EXPECT_EQ(selectColorChannel(c, s), 0) << s;
}

// Noise words land in B, G, R (bytes 0, 1, 2 of n) on the opaque Normal path.
void noiseBytes(GuardedBuffer& b, int x, int y, int w, int h, uint32_t selB, uint32_t selG, uint32_t selR,
                uint32_t seed)
{
    // The colour is opaque, so Normal blending writes the noise bytes straight through. The
    // clipped x and y are passed so the noise counter starts from the rectangle's position, not
    // from 0.
    BlendNoiseMode<3, PixelRgb, BlendMode::Normal>(b.pixelAt(x, y), b.pitch(), w, h, 0xFF000000, selR, selG, selB,
                                                   56, x, y, seed);
}

TEST(NoiseCounter, RunsOnAcrossRowsFromTheClippedX)
{
    GuardedBuffer b(8, 8, 3, 0);
    const uint32_t seed = 1234;
    // Selectors 0, 8 and 16 put bits 0-7, 8-15 and 16-23 of each noise word into B, G and R of the
    // 4x2 rectangle at (2, 5).
    noiseBytes(b, 2, 5, 4, 2, 0, 8, 16, seed);
    const uint32_t H0 = noiseHash(seed);
    // R(k) is the row hash for image row k, seeded from the hash of the seed.
    auto R = [&](uint32_t k) { return noiseHash(H0 + k); };
    // The counter starts at the clipped x = 2 and rolls into the next row's hash once it reaches
    // the width 4. Row 5 yields R(5)+2 and R(5)+3, then R(6)+0 and R(6)+1. The next rectangle row
    // continues from R(6)+2.
    const uint32_t want[2][4] = {{noiseHash(R(5) + 2), noiseHash(R(5) + 3), noiseHash(R(6) + 0), noiseHash(R(6) + 1)},
                                 {noiseHash(R(6) + 2), noiseHash(R(6) + 3), noiseHash(R(7) + 0), noiseHash(R(7) + 1)}};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = b.pixelAt(2 + i, 5 + j);
            const uint32_t got = p[0] | p[1] << 8 | p[2] << 16;
            EXPECT_EQ(got, want[j][i] & 0xFFFFFF) << i << "," << j;
        }
}

TEST(NoiseSelectors, HighShiftsSpreadTheSignBit)
{
    GuardedBuffer b(64, 4, 3, 0);
    // Shift 31 for blue turns the signed noise word into 0 or 255. Shift 27 leaves five bits plus
    // the sign in green. Shift 64 for red behaves like 0, giving the low byte.
    noiseBytes(b, 0, 0, 64, 4, 31, 27, 64, 99);
    const uint32_t H0 = noiseHash(99);
    int negatives = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 64; ++i) {
            // Here x is 0 and the width equals the buffer width, so the counter is just i and
            // never rolls into the next row.
            const int32_t n = int32_t(noiseHash(noiseHash(H0 + uint32_t(j)) + uint32_t(i)));
            const uint8_t* p = b.pixelAt(i, j);
            negatives += n < 0;
            EXPECT_EQ(p[0], n < 0 ? 255 : 0);
            // After a shift of 27, a negative word gives a green byte of 0xF0 or above, and a
            // non-negative word gives at most 0x0F.
            if (n < 0)
                EXPECT_GE(p[1], 240);
            else
                EXPECT_LE(p[1], 15);
            EXPECT_EQ(p[2], uint8_t(n));  // 64 acts as 0
        }
    // Both signs must occur among the 256 pixels, so each branch of the checks above was actually
    // exercised.
    EXPECT_GT(negatives, 0);
    EXPECT_LT(negatives, 256);
}

}  // namespace

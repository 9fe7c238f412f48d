// The vector rows over runs of equal alpha: whole groups of transparent,
// opaque or equally translucent pixels take shortcuts in the lanes, and each
// kind of group, beside every other kind, must still give the scalar bytes.
#include "image/PixelOps.h"
#include "image/raster/BlendFill.h"
#include "image/raster/BlendOps.h"
#include "image/raster/VectorRows.h"
#include "tests/support/image_kit.h"
#include "tests/support/scalar_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using namespace nuvo::image;
using testsupport::scalarArgbFill;
using testsupport::scalarPixel;

namespace {

// Alpha of one group of 16 pixels (whole groups at every level: a register
// holds 4, 8 or 16 pixels).
enum Kind { kClear, kOpaque, kEqual, kRandom, kClearOrOpaque, kOneTranslucent, kKinds };
// Tests that each vectorised row level gives the same bytes as scalar reference code, over buffers
// whose alpha comes in 16-pixel groups of chosen kinds. Runs builds the shared rows: random
// colours, alpha per group cycling through each pair of destination and source kinds, and a short
// tail. Each check copies one start buffer into want and got, runs the scalar reference on want
// and a vector row on got, then compares every byte. Mode rows return how many pixels they
// handled, and only those get the reference, so bytes past that count must come back untouched.
// Later tests cover the Add fills' division trick, word fills at odd offsets, translucent RGB Add
// fills, whole fills under RowLevelCap, and fills starting at each pixel of an aligned line.
constexpr size_t kGroup = 16;

// Writes the alpha of kGroup pixels spaced stride bytes apart. Both random draws are made for
// every kind, so each call moves the generator on by at least two.
void fillAlpha(uint8_t* a, size_t stride, Kind kind, std::mt19937& rng)
{
    // Always 1..254, so kEqual and the odd pixel of kOneTranslucent are never clear or opaque.
    const auto v = static_cast<uint8_t>(1 + rng() % 254);
    // Index of the single translucent pixel for kOneTranslucent, 0..15.
    const size_t odd = rng() % kGroup;
    for (size_t k = 0; k < kGroup; ++k) {
        uint8_t x = 0;
        switch (kind) {
        case kClear: x = 0; break;
        case kOpaque: x = 255; break;
        case kEqual: x = v; break;
        case kRandom: x = static_cast<uint8_t>(rng()); break;
        case kClearOrOpaque: x = (rng() & 1) ? 255 : 0; break;
        // With odd = 5, pixel 5 gets v and the other 15 pixels are opaque.
        case kOneTranslucent: x = k == odd ? v : 255; break;
        case kKinds: break;
        }
        // Called with stride 4 and a pointer to byte 3 of a pixel, this lands on each ARGB pixel's
        // alpha byte.
        a[k * stride] = x;
    }
}

// Every pair of (destination kind, source kind) several times over, random
// colours, and a tail shorter than a group.
struct Runs {
    // Pixels per buffer. The RGB buffers use the same count at 3 bytes per pixel.
    size_t count = 0;
    std::vector<uint8_t> argbDst, argbSrc, rgbDst, rgbSrc;

    explicit Runs(uint32_t seed)
    {
        std::mt19937 rng(seed);
        // 6 kinds give 6 * 6 * 6 = 216 groups, so each of the 36 (destination, source) pairs
        // appears 6 times.
        const size_t groups = size_t(kKinds) * kKinds * 6;
        // 216 * 16 + 5 = 3461 pixels. The 5-pixel tail stays shorter than a group and keeps random
        // alpha.
        count = groups * kGroup + 5;
        argbDst.resize(count * 4);
        argbSrc.resize(count * 4);
        rgbDst.resize(count * 3);
        rgbSrc.resize(count * 3);
        // Every byte starts random. Only the ARGB alpha bytes of whole groups are rewritten below,
        // so RGB buffers and tail alpha stay random.
        for (auto* v : {&argbDst, &argbSrc, &rgbDst, &rgbSrc})
            for (auto& b : *v)
                b = static_cast<uint8_t>(rng());
        for (size_t g = 0; g < groups; ++g) {
            // The destination kind changes every group and the source kind every 6 groups. For
            // example, g = 13 gives dk = 1 (kOpaque) and sk = 2 (kEqual).
            const auto dk = static_cast<Kind>(g % kKinds);
            const auto sk = static_cast<Kind>(g / kKinds % kKinds);
            // 4 * g * kGroup + 3 is the alpha byte of the first pixel of group g.
            fillAlpha(&argbDst[4 * g * kGroup + 3], 4, dk, rng);
            fillAlpha(&argbSrc[4 * g * kGroup + 3], 4, sk, rng);
        }
    }
};

// Scalar reference for Normal blending of an ARGB source onto an RGB destination. Source alpha is
// scaled by opacity unless opacity is 255. For example, opacity 128 with source alpha 255 gives
// (128 * 255) >> 8 = 127, and opacity 254 gives 253.
void scalarRgbNormal(uint8_t* d, const uint8_t* s, int opacity)
{
    const int a = opacity == 255 ? s[3] : (opacity * s[3]) >> 8;
    // The effective alpha is 0, so the destination is left as it is.
    if (a == 0)
        return;
    for (int k = 0; k < 3; ++k)
        d[k] = a == 255 ? s[k] : static_cast<uint8_t>(blend256(d[k], s[k], a));
}

// Pairs a mode's index into the row tables with its scalar references for each pixel-format
// pairing and for the fill.
struct ModeRefs {
    int mode;
    // Each reference works on one pixel: destination, source and opacity.
    void (*argbArgb)(uint8_t*, const uint8_t*, int);
    void (*argbRgb)(uint8_t*, const uint8_t*, int);
    void (*rgbArgb)(uint8_t*, const uint8_t*, int);
    void (*fill)(uint8_t*, uint32_t);
};

// Builds a ModeRefs whose mode field is the enum value of M, the same number the tests use to
// index t->argbFromArgb, argbFill and the rest.
template <BlendMode M>
constexpr ModeRefs refs()
{
    return {static_cast<int>(M), scalarPixel<PixelArgb, PixelArgb, M>, scalarPixel<PixelArgb, PixelRgb, M>,
            scalarPixel<PixelRgb, PixelArgb, M>, scalarArgbFill<M>};
}

// Normal is not listed here; it is checked on its own against scalarRgbNormal and the composite
// rows.
const ModeRefs kModes[] = {
    refs<BlendMode::Add>(),     refs<BlendMode::Multiply>(),   refs<BlendMode::Screen>(),
    refs<BlendMode::Overlay>(), refs<BlendMode::HardLight>(),  refs<BlendMode::Darken>(),
    refs<BlendMode::Lighten>(), refs<BlendMode::Difference>(), refs<BlendMode::Exclusion>(),
    refs<BlendMode::AddScaled>(),
    refs<BlendMode::SoftLight>(), refs<BlendMode::ColorDodge>(),   refs<BlendMode::ColorBurn>(),
};

// Full opacity, one step below it, about half, and the smallest nonzero value.
const int kOpacities[] = {255, 254, 128, 1};

// The rows leave at most one group's worth of pixels to the scalar row.
template <size_t Bpp>
void expectRowDone(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, size_t done, size_t count,
                   const char* what, int mode, int opacity)
{
    // The row may leave at most 64 pixels to its caller. Every byte is then compared, including
    // those past done. Since want was never touched there, the row must not write beyond the
    // pixels it reports.
    ASSERT_GE(done + 64, count) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << what << " mode " << mode << " opacity " << opacity << " pixel " << i / Bpp
                                   << " byte " << i % Bpp;
}

TEST(VectorRuns, ArgbCompositingOverEveryPairOfRunKinds)
{
    // Fixed seeds keep the run kinds and colours the same on every run.
    const Runs r(41);
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        // The fast and exact paths each get compared with the scalar composite of the same flag.
        for (bool fast : {false, true}) {
            for (int opacity : kOpacities) {
                std::vector<uint8_t> want = r.argbDst, got = r.argbDst;
                testsupport::scalarCompositeArgb(want.data(), r.argbSrc.data(), r.count, opacity, fast);
                t->compositeArgb(got.data(), r.argbSrc.data(), r.count, opacity, fast);
                // Composite rows return no count, so done is given as r.count and the whole row
                // must match.
                expectRowDone<4>(got, want, r.count, r.count, fast ? "compositeArgb fast" : "compositeArgb exact", 0,
                                 opacity);
            }
        }
        for (uint32_t alpha : {0u, 1u, 128u, 254u, 255u}) {
            // Packed as 0xAARRGGBB. The reference takes the bytes in memory order, so the blue
            // byte 0xC1 comes first.
            const uint32_t colour = alpha << 24 | 0x5A93C1u;
            std::vector<uint8_t> want = r.argbDst, got = r.argbDst;
            t->compositeFillArgb(got.data(), r.count, colour);
            for (size_t i = 0; i < r.count; ++i)
                compositeExact(want.data() + 4 * i, 0xC1, 0x93, 0x5A, int(alpha));
            expectRowDone<4>(got, want, r.count, r.count, "compositeFillArgb", 0, int(alpha));
        }
        // The RGB-source composite is only checked at translucent opacities.
        for (int opacity : {254, 128, 1}) {
            for (bool fast : {false, true}) {
                std::vector<uint8_t> want = r.argbDst, got = r.argbDst;
                t->compositeRgb(got.data(), r.rgbSrc.data(), r.count, opacity, fast);
                // Builds the reference pixel by pixel, with the three source bytes fed straight to
                // compositeExact or compositeFast.
                for (size_t i = 0; i < r.count; ++i) {
                    const uint8_t* s = r.rgbSrc.data() + 3 * i;
                    if (fast)
                        compositeFast(want.data() + 4 * i, s[0], s[1], s[2], opacity);
                    else
                        compositeExact(want.data() + 4 * i, s[0], s[1], s[2], opacity);
                }
                expectRowDone<4>(got, want, r.count, r.count, "compositeRgb", 0, opacity);
            }
        }
    }
}

TEST(VectorRuns, ModeRowsOverEveryPairOfRunKinds)
{
    const Runs r(43);
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        for (const ModeRefs& m : kModes) {
            for (int opacity : kOpacities) {
                {
                    std::vector<uint8_t> want = r.argbDst, got = r.argbDst;
                    // The reference is applied only to the first done pixels; the rest belong to
                    // the caller's scalar path.
                    const size_t done = t->argbFromArgb[m.mode](got.data(), r.argbSrc.data(), r.count, opacity);
                    for (size_t i = 0; i < done; ++i)
                        m.argbArgb(want.data() + 4 * i, r.argbSrc.data() + 4 * i, opacity);
                    expectRowDone<4>(got, want, done, r.count, "argbFromArgb", m.mode, opacity);
                }
                {
                    std::vector<uint8_t> want = r.argbDst, got = r.argbDst;
                    const size_t done = t->argbFromRgb[m.mode](got.data(), r.rgbSrc.data(), r.count, opacity);
                    for (size_t i = 0; i < done; ++i)
                        m.argbRgb(want.data() + 4 * i, r.rgbSrc.data() + 3 * i, opacity);
                    expectRowDone<4>(got, want, done, r.count, "argbFromRgb", m.mode, opacity);
                }
                {
                    std::vector<uint8_t> want = r.rgbDst, got = r.rgbDst;
                    const size_t done = t->rgbFromArgb[m.mode](got.data(), r.argbSrc.data(), r.count, opacity);
                    for (size_t i = 0; i < done; ++i)
                        m.rgbArgb(want.data() + 3 * i, r.argbSrc.data() + 4 * i, opacity);
                    expectRowDone<3>(got, want, done, r.count, "rgbFromArgb", m.mode, opacity);
                }
            }
            // Steps by 1 near both ends and by 25 between them: 0, 1, 2, 3, 28, 53, ..., 228, 253,
            // 254, 255.
            for (uint32_t alpha = 0; alpha < 256; alpha += alpha < 3 || alpha > 252 ? 1 : 25) {
                // 0x2F80E4 is the low 24 bits of every fill colour here; only the alpha byte
                // varies.
                const uint32_t colour = alpha << 24 | 0x2F80E4u;
                std::vector<uint8_t> want = r.argbDst, got = r.argbDst;
                const size_t done = t->argbFill[m.mode](got.data(), r.count, colour);
                for (size_t i = 0; i < done; ++i)
                    m.fill(want.data() + 4 * i, colour);
                expectRowDone<4>(got, want, done, r.count, "argbFill", m.mode, int(alpha));
            }
        }
        for (int opacity : kOpacities) {
            std::vector<uint8_t> want = r.rgbDst, got = r.rgbDst;
            // Table index 0 is the Normal row, checked against the local scalarRgbNormal because
            // kModes has no Normal entry.
            const size_t done = t->rgbFromArgb[0](got.data(), r.argbSrc.data(), r.count, opacity);
            for (size_t i = 0; i < done; ++i)
                scalarRgbNormal(want.data() + 3 * i, r.argbSrc.data() + 4 * i, opacity);
            expectRowDone<3>(got, want, done, r.count, "rgbFromArgb Normal", 0, opacity);
        }
    }
}

// The translucent Add fill divides t * a by 255 (t, a bytes, a below 255) as
// one high multiply.
TEST(VectorRunTricks, DivisionOfByteProductsBy255ThroughOneHighMultiply)
{
    // Checks every a from 0 to 254 against every t. For example, t = 255 and a = 254 gives 255 *
    // 65279 = 16646145, and 16646145 >> 16 = 254, the same as 255 * 254 / 255.
    for (uint32_t a = 0; a <= 254; ++a)
        for (uint32_t t = 0; t <= 255; ++t)
            ASSERT_EQ((t * (257 * a + 1)) >> 16, t * a / 255) << t << " * " << a;
    // At a = 255 the multiplier would be 65536 and would not fit, which is why a stops at 254.
    static_assert(257 * 254 + 1 <= 0xFFFF, "the multiplier fits a 16-bit lane up to a = 254");
}

// The Add and AddScaled fills over opaque pixels: every colour byte and alpha
// against every destination byte, with blocks near saturation (left as they
// are, or mixed with bytes that still move) and translucent pixels in opaque
// blocks (the general row), from several pixel offsets of a register.
TEST(VectorRuns, AddFillsOverOpaquePixelsForEveryColourByteAndAlpha)
{
    // The destination built below has 16 + 256 + 64 + 256 + 69 = 661 pixels.
    std::mt19937 rng(47);
    std::vector<uint8_t> dst;
    auto push = [&](int b, int g, int r, int alpha) {
        for (int v : {b, g, r, alpha})
            dst.push_back(static_cast<uint8_t>(v));
    };
    // A lead of 16 pixels (the rows start at each of them, every pixel of a
    // 64-byte line) with one translucent pixel, then every destination byte
    // in each channel.
    for (int i = 0; i < 16; ++i)
        push(int(rng() & 255), int(rng() & 255), int(rng() & 255), i == 5 ? 200 : 255);
    // Because 7 is odd, (7i + 3) & 255 runs over all 256 bytes, just as i and 255 - i do, so each
    // channel meets every destination byte.
    for (int i = 0; i < 256; ++i)
        push(i, (i * 7 + 3) & 255, 255 - i, 255);
    // White opaque pixels, already saturated in every channel.
    for (int i = 0; i < 64; ++i)
        push(255, 255, 255, 255);
    for (int lowest : {254, 250, 240, 128}) {
        for (int i = 0; i < 64; ++i) {
            // Each byte is drawn from lowest..255. For example, lowest 240 gives 240..255.
            auto near = [&] { return lowest + int(rng() % uint32_t(256 - lowest)); };
            push(near(), near(), near(), 255);
        }
    }
    for (int i = 0; i < 64 + 5; ++i)
        push(int(rng() & 255), int(rng() & 255), 250 + int(rng() % 6), i == 37 ? 200 : 255);
    const size_t count = dst.size() / 4;
    const std::vector<const VectorRowTable*> tables = testsupport::vectorRowTables();
    std::vector<uint8_t> want(dst.size()), got(dst.size());
    const struct {
        int mode;
        void (*fill)(uint8_t*, uint32_t);
    } modes[] = {{1, scalarArgbFill<BlendMode::Add>}, {20, scalarArgbFill<BlendMode::AddScaled>}};
    for (const auto& m : modes) {
        for (uint32_t alpha = 0; alpha <= 255; ++alpha) {
            for (uint32_t s = 0; s < 256; ++s) {
                // Blue is s, green is 255 - s and red is s ^ 0x5A, so over the s loop every
                // channel takes all 256 bytes at each alpha.
                const uint32_t colour = alpha << 24 | (s ^ 0x5Au) << 16 | (255 - s) << 8 | s;
                // The start offset cycles 0..15 with s. Both the reference and the vector row skip
                // those first lead pixels.
                const size_t lead = s & 15;
                want = dst;
                for (size_t i = lead; i < count; ++i)
                    m.fill(want.data() + 4 * i, colour);
                for (const VectorRowTable* t : tables) {
                    got = dst;
                    // done counts from the buffer's start, so the lead and the row's own count add
                    // together.
                    const size_t done = lead + t->argbFill[m.mode](got.data() + 4 * lead, count - lead, colour);
                    ASSERT_GE(done + 64, count);
                    // Pixels before the row's start must be left as they were.
                    ASSERT_EQ(0, std::memcmp(got.data(), dst.data(), 4 * lead));
                    ASSERT_EQ(0, std::memcmp(got.data(), want.data(), 4 * done))
                        << testsupport::rowLevelName(t->level) << " mode " << m.mode << " colour " << std::hex
                        << colour << " lead " << lead;
                    // Pixels after those the row handled must also be left as they were.
                    ASSERT_EQ(0, std::memcmp(got.data() + 4 * done, dst.data() + 4 * done, got.size() - 4 * done));
                }
            }
        }
    }
}

// Word fills from every word offset of a register, at every short length,
// leave the words around them alone.
TEST(VectorRuns, WordFillsFromEveryOffset)
{
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        // Aligned to 64 bytes, so the 16 offsets put the first word at each 4-byte position of a
        // 64-byte register.
        alignas(64) uint32_t words[160];
        for (size_t offset = 0; offset < 16; ++offset) {
            for (size_t count = 0; count < 120; ++count) {
                for (size_t k = 0; k < 160; ++k)
                    words[k] = 0xA5A5A5A5u ^ uint32_t(k);
                t->fillWords(reinterpret_cast<uint8_t*>(words + offset), count, 0x12345678u);
                for (size_t k = 0; k < 160; ++k) {
                    const bool inside = k >= offset && k < offset + count;
                    ASSERT_EQ(words[k], inside ? 0x12345678u : (0xA5A5A5A5u ^ uint32_t(k)))
                        << "offset " << offset << " count " << count << " word " << k;
                }
            }
        }
        // Long fills (another way through).
        std::vector<uint32_t> longWords(5000 + 40);
        // Lengths around 1024 and a long one. The buffer has 40 spare words, so offset 8 plus 5000
        // stays inside.
        for (size_t count : {1023u, 1024u, 1037u, 5000u}) {
            for (size_t offset : {0u, 3u, 8u}) {
                for (size_t k = 0; k < longWords.size(); ++k)
                    longWords[k] = uint32_t(k);
                t->fillWords(reinterpret_cast<uint8_t*>(longWords.data() + offset), count, 0xFEDCBA98u);
                for (size_t k = 0; k < longWords.size(); ++k)
                    ASSERT_EQ(longWords[k], k >= offset && k < offset + count ? 0xFEDCBA98u : uint32_t(k))
                        << "offset " << offset << " count " << count << " word " << k;
            }
        }
    }
}

// The translucent Add fill of RGB rows at every alpha over every byte.
TEST(VectorRuns, TranslucentAddFillOfRgbRowsAtEveryAlpha)
{
    // 263 pixels. The 7 extra pixels past 256 make a tail that wraps the byte ramps again.
    const size_t count = 256 + 7;  // bytes 0-255 in each channel, and a tail
    std::vector<uint8_t> base(count * 3);
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<uint8_t>(i / 3 + 85 * (i % 3));
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        for (uint32_t rgb : {0x000000u, 0xFFFFFFu, 0x01FF80u, 0x3C7FA0u}) {
            for (int a = 0; a <= 254; ++a) {
                std::vector<uint8_t> got = base, want = base;
                t->addFillRgbAlpha(got.data(), count, rgb, a);
                for (size_t i = 0; i < want.size(); ++i) {
                    // Channel 0 (i % 3 == 0) takes the low byte of rgb.
                    const int d = want[i], c = (rgb >> (8 * (i % 3))) & 0xFF;
                    // Mixes the saturated sum with the destination by a/255, rounding down. For
                    // example, d = 200, c = 100 and a = 128 give (255 * 128 + 200 * 127) / 255 =
                    // 58040 / 255 = 227.
                    want[i] = static_cast<uint8_t>((std::min(255, d + c) * a + d * (255 - a)) / 255);
                }
                ASSERT_EQ(got, want) << "colour " << std::hex << rgb << std::dec << " alpha " << a;
            }
        }
    }
}

// Whole fills of rows longer than the fill rows' chunks: every level gives
// the scalar level's bytes.
TEST(VectorRuns, FillsOfLongRowsEqualTheScalarLevel)
{
    std::mt19937 rng(47);
    // 611 pixels, three rows.
    const int32_t width = 611, height = 3;
    // Rows apart, or one after the other (the fills join those).
    for (const auto& shape : {std::pair{3, true}, std::pair{3, false}, std::pair{4, true}, std::pair{4, false}}) {
        const int bpp = shape.first;
        const bool gap = shape.second;
        // A gap puts 5 spare bytes after each row, so rows are not contiguous. Without it the rows
        // follow one another.
        const int32_t pitch = width * bpp + (gap ? 5 : 0);
        std::vector<uint8_t> base(size_t(pitch) * height);
        for (auto& b : base)
            b = static_cast<uint8_t>(rng());
        // Only ARGB rows get alpha groups. With g * 16 < 595, groups 0..37 cover pixels 0..607,
        // and the last 3 pixels keep random alpha.
        if (bpp == 4) {
            for (int32_t y = 0; y < height; ++y)
                for (int32_t g = 0; g * int32_t(kGroup) < width - int32_t(kGroup); ++g)
                    fillAlpha(&base[size_t(y) * pitch + 4 * kGroup * g + 3], 4, static_cast<Kind>(rng() % kKinds), rng);
        }
        for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
            // Mode 0 is only run on ARGB images.
            if (mode == 0 && bpp == 3)
                continue;
            for (uint32_t alpha : {1u, 77u, 128u, 254u, 255u}) {
                const uint32_t colour = alpha << 24 | (rng() & 0xFFFFFF);
                // With a gap the fill starts one pixel in, so rows also begin off a register
                // boundary.
                const int32_t x0 = gap ? 1 : 0;
                auto fill = [&](std::vector<uint8_t>& px) {
                    if (mode == 0)  // the Normal fill of ARGB images
                        normalFillRowArgb(px.data() + 4 * x0, pitch, width - x0, height, colour, int(alpha));
                    else if (bpp == 3)
                        blendFillModeSwitch<PixelRgb>(mode, px.data() + 3 * x0, pitch, width - x0, height, colour);
                    else
                        blendFillModeSwitch<PixelArgb>(mode, px.data() + 4 * x0, pitch, width - x0, height, colour);
                };
                std::vector<uint8_t> want = base;
                {
                    // Caps the dispatch to the scalar level while the reference is built. The cap
                    // ends with this scope.
                    testsupport::RowLevelCap cap(RowLevel::Scalar);
                    fill(want);
                }
                // Reruns the same fill from the same start bytes at each level and compares whole
                // buffers, including the gaps and the skipped first pixel.
                for (RowLevel level : testsupport::rowLevels()) {
                    testsupport::RowLevelCap cap(level);
                    std::vector<uint8_t> got = base;
                    fill(got);
                    ASSERT_EQ(got, want) << testsupport::rowLevelName(level) << " bpp " << bpp << " mode " << mode
                                         << " alpha " << alpha << (gap ? " rows apart" : " rows joined");
                }
            }
        }
    }
}

// Fill rows starting at every pixel of a cache line: the rows first bring
// the destination to a register boundary, over opaque and other pixels.
TEST(VectorRuns, FillRowsFromEveryPixelOfALine)
{
    std::mt19937 rng(53);
    // 16 + 9 * 16 * 4 + 3 = 595 pixels.
    const size_t count = 16 + 9 * kGroup * 4 + 3;
    // 64 spare bytes leave room to move the start onto a 64-byte boundary.
    std::vector<uint8_t> store(4 * count + 64);
    // The first 64-byte-aligned address in store. For example, an address 40 past a boundary moves
    // forward 24 bytes, and an aligned one moves 0.
    uint8_t* line = store.data() + (64 - reinterpret_cast<uintptr_t>(store.data()) % 64) % 64;
    std::vector<uint8_t> base(4 * count);
    for (auto& b : base)
        b = static_cast<uint8_t>(rng());
    // Every pixel starts opaque.
    for (size_t i = 0; i < count; ++i)
        base[4 * i + 3] = 255;
    // Mostly opaque; one translucent pixel in the first register and one
    // further on, in the second pass.
    for (const bool mixed : {false, true}) {
        if (mixed) {
            // These two changes stay in base after they are set, so the second pass keeps them.
            base[4 * 2 + 3] = 77;
            base[4 * 90 + 3] = 0;
        }
        for (const VectorRowTable* t : testsupport::vectorRowTables()) {
            SCOPED_TRACE(testsupport::rowLevelName(t->level));
            // Starts the row at each of the 16 pixels of the aligned 64-byte line. The pixels
            // before the start must stay as they were in base.
            for (size_t lead = 0; lead < 16; ++lead) {
                const size_t n = count - lead;
                for (uint32_t alpha : {1u, 128u, 254u, 255u}) {
                    const uint32_t colour = alpha << 24 | (rng() & 0xFFFFFF);
                    for (const ModeRefs& m : kModes) {
                        // Resets the aligned buffer before every mode, so each fill starts from
                        // base.
                        std::memcpy(line, base.data(), base.size());
                        const size_t done = t->argbFill[m.mode](line + 4 * lead, n, colour);
                        std::vector<uint8_t> want = base;
                        // Only the pixels the row reports are filled in want. The full compare
                        // then also checks the lead pixels and those after done.
                        for (size_t i = 0; i < done; ++i)
                            m.fill(want.data() + 4 * (lead + i), colour);
                        ASSERT_GE(done + 64, n);
                        ASSERT_EQ(0, std::memcmp(line, want.data(), want.size()))
                            << "mode " << m.mode << " lead " << lead << " alpha " << alpha << " mixed " << mixed;
                    }
                    std::memcpy(line, base.data(), base.size());
                    // The Normal composite fill has no count, so all n pixels from the start must
                    // match.
                    t->compositeFillArgb(line + 4 * lead, n, colour);
                    std::vector<uint8_t> want = base;
                    for (size_t i = 0; i < n; ++i)
                        compositeExact(want.data() + 4 * (lead + i), int(colour & 0xFF), int(colour >> 8 & 0xFF),
                                       int(colour >> 16 & 0xFF), int(alpha));
                    ASSERT_EQ(0, std::memcmp(line, want.data(), want.size()))
                        << "Normal fill lead " << lead << " alpha " << alpha << " mixed " << mixed;
                }
            }
        }
    }
}

}  // namespace

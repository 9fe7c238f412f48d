// The vector rows against the scalar formulas: the division tricks over their
// whole operand ranges, every row entry over every (destination, source) byte
// pair at each level the machine runs, and the overlap fallback.
#include "image/ImageBARGB.h"
#include "image/ImageMemory.h"
#include "image/PixelOps.h"
#include "image/raster/BlendOps.h"
#include "image/raster/ModeTables.h"
#include "image/raster/VectorRows.h"
#include "tests/support/image_kit.h"
#include "tests/support/scalar_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace nuvo::image;
using testsupport::scalarArgbFill;
using testsupport::scalarCompositeArgb;

namespace {

// count ARGB pixels with random colours whose (destination alpha, source
// alpha) pairs run through every combination: alpha i and i >> 8.
void everyAlphaPair(std::mt19937& rng, size_t count, std::vector<uint8_t>& dst, std::vector<uint8_t>& src)
{
    // assign zero-fills both buffers; the loop then randomises the colour bytes and sets the
    // alphas from i.
    dst.assign(count * 4, 0);
    src.assign(count * 4, 0);
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            dst[4 * i + k] = static_cast<uint8_t>(rng());
            src[4 * i + k] = static_cast<uint8_t>(rng());
        }
        // The casts keep only the low byte, so with count 65536 + 5 the last five pixels repeat
        // the pairs (0..4, 0).
        dst[4 * i + 3] = static_cast<uint8_t>(i);
        src[4 * i + 3] = static_cast<uint8_t>(i >> 8);
    }
}

// Every (d, s) byte pair once, plus an odd tail so that both the lanes and the
// scalar tail run: d[i] = i & 0xFF, s[i] = i >> 8.
struct BytePairs {
    // d and s hold the destination and source bytes for the same index.
    std::vector<uint8_t> d, s;
    BytePairs()
    {
        const size_t n = 65536 + 37;
        d.resize(n);
        s.resize(n);
        for (size_t i = 0; i < n; ++i) {
            d[i] = static_cast<uint8_t>(i);
            // * binds before ^, so s is (i >> 8) ^ ((i >> 16) * 77). Below 65536 this is i >> 8.
            // In the tail, i >> 8 is 256, and 256 ^ 77 = 333 is kept as 77, so the tail pairs are
            // (0..36, 77).
            s[i] = static_cast<uint8_t>((i >> 8) ^ (i >> 16) * 77);
        }
    }
};

// Turns the templated channel function into a plain function pointer, so all modes fit in one
// table.
template <BlendMode M>
int channel(int d, int s)
{
    return blendChannel<M>(d, s);
}

using ChannelFn = int (*)(int, int);

// mode is the index into the row tables' per-mode arrays; f computes the same channel as a scalar.
struct ModeCase {
    int mode;
    ChannelFn f;
};

// Only modes 1..12 are listed; modes 0 and 20 are absent.
const ModeCase kModes[] = {
    {1, channel<BlendMode::Add>},     {2, channel<BlendMode::Multiply>}, {3, channel<BlendMode::Screen>},
    {4, channel<BlendMode::Overlay>}, {5, channel<BlendMode::SoftLight>}, {6, channel<BlendMode::HardLight>},
    {7, channel<BlendMode::ColorDodge>}, {8, channel<BlendMode::ColorBurn>},
    {9, channel<BlendMode::Darken>},  {10, channel<BlendMode::Lighten>}, {11, channel<BlendMode::Difference>},
    {12, channel<BlendMode::Exclusion>},
};

TEST(VectorRowTricks, DivisionBy255ThroughMultiplyAndShift)
{
    // 66298 * 0x8081 still fits in 32 bits, and the range covers every product of two bytes, which
    // is at most 255 * 255 = 65025.
    for (uint32_t x = 0; x <= 66298; ++x)
        ASSERT_EQ((x * 0x8081u) >> 23, x / 255) << x;
    // 66299 is the first value where the shift result and x / 255 differ.
    EXPECT_NE((66299u * 0x8081u) >> 23, 66299u / 255);
    // The rounding form some rows use elsewhere holds up to 65534 only.
    for (uint32_t x = 0; x <= 65534; ++x)
        ASSERT_EQ((x + 1 + (x >> 8)) >> 8, x / 255) << x;
    EXPECT_NE((65535u + 1 + (65535u >> 8)) >> 8, 65535u / 255);

    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        // 65541 words: after the uint16 cast the last five repeat 0..4. Each word, divided in
        // place, must equal its own value / 255.
        std::vector<uint16_t> words(65536 + 5);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(i);
        t->div255Words(words.data(), words.size());
        for (size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(words[i], static_cast<uint16_t>(i) / 255) << "level " << int(t->level) << " word " << i;
    }
}

// d * (256 - a) + s * a is at most 255 * 256 = 65280 for any a up to 256, so it fits in an
// unsigned 16-bit lane. Its top byte equals blend256 for a up to 255.
TEST(VectorRowTricks, Blend256AsOneUnsignedSum)
{
    for (int a = 0; a <= 256; ++a) {
        for (int d = 0; d < 256; ++d) {
            for (int s = 0; s < 256; ++s) {
                const int sum = d * (256 - a) + s * a;
                ASSERT_LE(sum, 65280);
                if (a <= 255) {
                    ASSERT_EQ(sum >> 8, blend256(d, s, a)) << d << " " << s << " " << a;
                }
            }
        }
    }
}

TEST(VectorRowTricks, Blend256ThroughAWrappingProduct)
{
    // Bits 8-15 of the 16-bit product (s - d) * a, added to d as a byte; a 256
    // replaces d by s.
    for (int a = 0; a <= 256; ++a) {
        for (int d = 0; d < 256; ++d) {
            for (int s = 0; s < 256; ++s) {
                // The cast wraps a negative difference. For d 20, s 10, a 128 the product -1280 is
                // kept as 64256; its top byte 251 added to 20 wraps to 15, just as d 10, s 20
                // gives 10 + 5 = 15.
                const auto product = static_cast<uint16_t>((s - d) * a);
                const auto r = static_cast<uint8_t>(d + (product >> 8));
                // With a 256 the product is (s - d) * 256, whose bits 8..15 are s - d modulo 256,
                // so adding them to d gives s.
                ASSERT_EQ(r, a == 256 ? s : blend256(d, s, a)) << d << " " << s << " " << a;
            }
        }
    }
}

// Branch-free Overlay (HardLight swaps the operands): both halves in 16-bit
// lanes, the kept one's product at most 64770, so the multiply-and-shift
// division holds; the lanes themselves over every pair at every level.
TEST(VectorRowTricks, BranchFreeOverlayForEveryPair)
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // Both halves are computed as in the lanes and truncated to 16 bits; only one of them
            // is kept.
            const uint32_t low = uint32_t(2 * a * b) & 0xFFFF;
            const uint32_t high = uint32_t(2 * (255 - a) * (255 - b)) & 0xFFFF;
            int v;
            if (a < 128) {
                // Below 128 the largest product is 2 * 127 * 255 = 64770, within the 66298 limit
                // of the 0x8081 division.
                ASSERT_LE(2 * a * b, 64770);
                v = int((low * 0x8081u) >> 23);
            } else if (a == 128) {
                v = b;
            } else {
                // Above 128 the same bound holds, because 255 - a is at most 127.
                ASSERT_LE(2 * (255 - a) * (255 - b), 64770);
                v = 255 - int((high * 0x8081u) >> 23);
            }
            ASSERT_EQ(v, blendChannelOverlay(a, b)) << a << " " << b;
        }
    }

    // 65565 bytes: every (d, s) pair, then 29 more with s wrapped to 0.
    std::vector<uint8_t> d(65536 + 29), s(d.size());
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = static_cast<uint8_t>(i);
        s[i] = static_cast<uint8_t>(i >> 8);
    }
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        std::vector<uint8_t> overlay = d, hard = d;
        // Index 4 is Overlay and index 6 is HardLight; each row runs over the whole buffer in one
        // call.
        t->modeBytes[4](overlay.data(), s.data(), d.size());
        t->modeBytes[6](hard.data(), s.data(), d.size());
        for (size_t i = 0; i < d.size(); ++i) {
            ASSERT_EQ(overlay[i], blendChannelOverlay(d[i], s[i])) << "overlay " << int(d[i]) << " " << int(s[i]);
            ASSERT_EQ(hard[i], blendChannelHardLight(d[i], s[i])) << "hard light " << int(d[i]) << " " << int(s[i]);
        }
    }
}

// The mode tables hold the scalar channel function at every (d, s): SoftLight
// against its direct pow evaluation, ColorDodge and ColorBurn against their
// kernels; every other mode has none.
TEST(VectorRowTricks, ModeTablesHoldTheChannelFunctionForEveryPair)
{
    // Only modes 5, 7 and 8 have a table, indexed as d * 256 + s.
    const uint8_t* soft = blendModeTable(5);
    const uint8_t* dodge = blendModeTable(7);
    const uint8_t* burn = blendModeTable(8);
    ASSERT_NE(soft, nullptr);
    ASSERT_NE(dodge, nullptr);
    ASSERT_NE(burn, nullptr);
    // A second call returns the same pointer.
    EXPECT_EQ(blendModeTable(5), soft) << "built once";
    for (int mode : {0, 1, 2, 3, 4, 6, 9, 10, 11, 12, 13, 20, -1})
        EXPECT_EQ(blendModeTable(mode), nullptr) << mode;
    // Checks all 65536 entries of each table.
    for (int d = 0; d < 256; ++d) {
        for (int s = 0; s < 256; ++s) {
            const size_t i = size_t(d) * 256 + size_t(s);
            ASSERT_EQ(soft[i], softLightChannel(d, s)) << d << " " << s;
            ASSERT_EQ(dodge[i], blendChannel<BlendMode::ColorDodge>(d, s)) << d << " " << s;
            ASSERT_EQ(burn[i], blendChannel<BlendMode::ColorBurn>(d, s)) << d << " " << s;
        }
    }
    // The stated ends: dodge by white keeps black, burn by black keeps white.
    EXPECT_EQ(dodge[0 * 256 + 255], 0);
    // One step above black, dodge by white already gives 255. Burn below is the mirror case: 254
    // under black gives 0.
    EXPECT_EQ(dodge[1 * 256 + 255], 255);
    EXPECT_EQ(burn[255 * 256 + 0], 255);
    EXPECT_EQ(burn[254 * 256 + 0], 0);
    // SoftLight with s 128 returns d unchanged.
    EXPECT_EQ(soft[77 * 256 + 128], 77);
}

TEST(VectorRows, ByteRowsEqualTheScalarFormulasForEveryPair)
{
    const BytePairs pairs;
    const size_t n = pairs.d.size();
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        // Levels near both ends and around 128; 0, 255 and 256 are not included.
        for (int a : {1, 2, 77, 127, 128, 129, 200, 253, 254}) {
            std::vector<uint8_t> mix = pairs.d, scaled = pairs.d;
            // mixBytes moves d towards s by a / 256, as blend256 does. addScaledBytes adds (s * a)
            // >> 8 and saturates.
            t->mixBytes(mix.data(), pairs.s.data(), n, a);
            t->addScaledBytes(scaled.data(), pairs.s.data(), n, a);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(mix[i], blend256(pairs.d[i], pairs.s[i], a)) << "mix a " << a << " at " << i;
                ASSERT_EQ(scaled[i], addSat(pairs.d[i], (pairs.s[i] * a) >> 8)) << "add a " << a << " at " << i;
            }
        }
        // addBytes is a plain saturating add.
        std::vector<uint8_t> add = pairs.d;
        t->addBytes(add.data(), pairs.s.data(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(add[i], addSat(pairs.d[i], pairs.s[i])) << i;
    }
}

TEST(VectorRows, ModeRowsEqualTheChannelFunctionsForEveryPair)
{
    const BytePairs pairs;
    const size_t n = pairs.d.size();
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        for (const ModeCase& m : kModes) {
            // Each listed mode has a full-strength row at every level.
            ASSERT_NE(t->modeBytes[m.mode], nullptr) << m.mode;
            std::vector<uint8_t> full = pairs.d;
            t->modeBytes[m.mode](full.data(), pairs.s.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(full[i], m.f(pairs.d[i], pairs.s[i])) << "mode " << m.mode << " at " << i;
            // w weights the mode's result against d, and the division by 255 truncates. w 0 leaves
            // d, since d * 255 / 255 = d. For f 200, d 100, w 128: (25600 + 12700) / 255 = 150.
            for (int w : {0, 1, 2, 100, 127, 128, 129, 253, 254}) {
                std::vector<uint8_t> part = pairs.d;
                t->modeBytesPartial[m.mode](part.data(), pairs.s.data(), n, w);
                for (size_t i = 0; i < n; ++i) {
                    const int d = pairs.d[i], s = pairs.s[i];
                    ASSERT_EQ(part[i], (m.f(d, s) * w + d * (255 - w)) / 255)
                        << "mode " << m.mode << " w " << w << " at " << i;
                }
            }
        }
    }
}

// Fills of 0..139 pixels starting one byte into a random buffer, so the start is never aligned and
// every tail length occurs.
TEST(VectorRows, PatternFillsRepeatTheColourAtEveryLength)
{
    std::mt19937 rng(7);
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        for (size_t count = 0; count < 140; ++count) {
            const uint32_t rgb = rng() & 0xFFFFFF;
            // a ranges over 1..254.
            const int a = int(rng() % 254) + 1;
            // 8 spare bytes after the fill make any overrun visible.
            std::vector<uint8_t> base(count * 3 + 8);
            for (auto& b : base)
                b = static_cast<uint8_t>(rng());
            auto fill = base, mix = base, words = base;
            // fillRgb repeats three bytes, mixFillRgb blends them into the background with
            // blend256, and fillWords repeats the four-byte word.
            t->fillRgb(fill.data() + 1, count, rgb);
            t->mixFillRgb(mix.data() + 1, count, rgb, a);
            // count * 3 / 4 words never cover more bytes than count RGB pixels: count 5 gives 15
            // bytes but only 3 words, 12 bytes.
            t->fillWords(words.data() + 1, count * 3 / 4, rgb | 0x5A000000u);
            for (size_t i = 0; i < base.size(); ++i) {
                const bool inside = i >= 1 && i < 1 + count * 3;
                // Byte k of each pixel is byte k of rgb, low byte first.
                const uint8_t c = static_cast<uint8_t>(rgb >> (8 * ((i - 1) % 3)));
                ASSERT_EQ(fill[i], inside ? c : base[i]) << count << " byte " << i;
                ASSERT_EQ(mix[i], inside ? blend256(base[i], c, a) : base[i]) << count << " byte " << i;
                // Bytes after the last whole word keep the background.
                const bool inWords = i >= 1 && i < 1 + (count * 3 / 4) * 4;
                const uint8_t wb = static_cast<uint8_t>((rgb | 0x5A000000u) >> (8 * ((i - 1) % 4)));
                ASSERT_EQ(words[i], inWords ? wb : base[i]) << count << " byte " << i;
            }
            // Mode fills combine the background with the fill colour through the mode's channel
            // function.
            for (const ModeCase& m : kModes) {
                auto out = base;
                t->modeFillRgb[m.mode](out.data() + 1, count, rgb);
                for (size_t i = 0; i < base.size(); ++i) {
                    const bool inside = i >= 1 && i < 1 + count * 3;
                    const uint8_t c = static_cast<uint8_t>(rgb >> (8 * ((i - 1) % 3)));
                    ASSERT_EQ(out[i], inside ? m.f(base[i], c) : base[i]) << "mode " << m.mode << " byte " << i;
                }
            }
        }
    }
}

// Sets the threshold of RowsBeyondCache for one test.
struct BeyondCacheBytes {
    // saved is initialised before the constructor body runs, so it holds the threshold in force
    // before this object replaces it. The destructor restores it.
    size_t saved = rowsBeyondCacheBytes();
    explicit BeyondCacheBytes(size_t bytes) { setRowsBeyondCacheBytes(bytes); }
    ~BeyondCacheBytes() { setRowsBeyondCacheBytes(saved); }
};

// Every (destination alpha, source alpha) pair with random colours, both
// arithmetic forms, against compositeFast / compositeExact as the rows use them.
TEST(VectorRows, ArgbCompositingEqualsTheScalarRowsForEveryAlphaPair)
{
    std::mt19937 rng(11);
    // 65541 pixels: every alpha pair, plus five repeats.
    const size_t count = 65536 + 5;
    std::vector<uint8_t> dst, src;
    everyAlphaPair(rng, count, dst, src);
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        for (bool fast : {false, true}) {
            for (int opacity : {255, 254, 200, 128, 3, 1}) {
                std::vector<uint8_t> want = dst, got = dst;
                // scalarCompositeArgb is the reference. fast chooses between the two arithmetic
                // forms, and the vector row gets the same flag.
                scalarCompositeArgb(want.data(), src.data(), count, opacity, fast);
                t->compositeArgb(got.data(), src.data(), count, opacity, fast);
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], want[i]) << (fast ? "fast" : "exact") << " opacity " << opacity << " pixel "
                                               << i / 4 << " byte " << i % 4 << " da " << int(dst[i | 3]) << " sa "
                                               << int(src[i | 3]);
            }
        }
    }
}

TEST(VectorRowTricks, FloatDivisionByTheCompositeTotal)
{
    // floor(float(n) / float(t)) for every numerator a composite can form.
    for (int t = 1; t <= 255; ++t) {
        // Numerators go up to 255 * t, at most 65025, so every operand is exact in a float. The
        // loop checks that truncating the float quotient always matches integer division.
        for (int n = 0; n <= 255 * t; ++n)
            ASSERT_EQ(static_cast<int>(static_cast<float>(n) / static_cast<float>(t)), n / t) << n << " / " << t;
    }
}

// Adapts scalarPixel for ARGB over ARGB to the pixel signature that ArgbModeCase uses.
template <BlendMode M>
void scalarArgbPixel(uint8_t* d, const uint8_t* s, int opacity)
{
    testsupport::scalarPixel<PixelArgb, PixelArgb, M>(d, s, opacity);
}

// For each mode: the scalar pixel operator checked against argbFromArgb, and the scalar fill
// checked against argbFill.
struct ArgbModeCase {
    int mode;
    void (*pixel)(uint8_t*, const uint8_t*, int);
    void (*fill)(uint8_t*, uint32_t);
};

// 20 is AddScaled, listed in addition to the twelve byte-row modes.
const ArgbModeCase kArgbModes[] = {
    {1, scalarArgbPixel<BlendMode::Add>, scalarArgbFill<BlendMode::Add>},
    {2, scalarArgbPixel<BlendMode::Multiply>, scalarArgbFill<BlendMode::Multiply>},
    {3, scalarArgbPixel<BlendMode::Screen>, scalarArgbFill<BlendMode::Screen>},
    {4, scalarArgbPixel<BlendMode::Overlay>, scalarArgbFill<BlendMode::Overlay>},
    {5, scalarArgbPixel<BlendMode::SoftLight>, scalarArgbFill<BlendMode::SoftLight>},
    {6, scalarArgbPixel<BlendMode::HardLight>, scalarArgbFill<BlendMode::HardLight>},
    {7, scalarArgbPixel<BlendMode::ColorDodge>, scalarArgbFill<BlendMode::ColorDodge>},
    {8, scalarArgbPixel<BlendMode::ColorBurn>, scalarArgbFill<BlendMode::ColorBurn>},
    {9, scalarArgbPixel<BlendMode::Darken>, scalarArgbFill<BlendMode::Darken>},
    {10, scalarArgbPixel<BlendMode::Lighten>, scalarArgbFill<BlendMode::Lighten>},
    {11, scalarArgbPixel<BlendMode::Difference>, scalarArgbFill<BlendMode::Difference>},
    {12, scalarArgbPixel<BlendMode::Exclusion>, scalarArgbFill<BlendMode::Exclusion>},
    {20, scalarArgbPixel<BlendMode::AddScaled>, scalarArgbFill<BlendMode::AddScaled>},
};

// Every (destination alpha, source alpha) pair with random colours.
TEST(VectorRows, ArgbModeRowsEqualTheScalarOperatorsForEveryAlphaPair)
{
    std::mt19937 rng(19);
    const size_t count = 65536 + 7;
    std::vector<uint8_t> dst, src;
    everyAlphaPair(rng, count, dst, src);
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        for (const ArgbModeCase& m : kArgbModes) {
            ASSERT_NE(t->argbFromArgb[m.mode], nullptr) << m.mode;
            for (int opacity : {255, 254, 128, 77, 1}) {
                std::vector<uint8_t> want = dst, got = dst;
                // Each row returns how many pixels it handled. The scalar operator runs only over
                // those, so any unhandled tail must keep its original bytes.
                const size_t done = t->argbFromArgb[m.mode](got.data(), src.data(), count, opacity);
                // At most 64 pixels may be left over for the caller.
                ASSERT_GE(done + 64, count);
                for (size_t i = 0; i < done; ++i)
                    m.pixel(want.data() + 4 * i, src.data() + 4 * i, opacity);
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], want[i]) << "mode " << m.mode << " opacity " << opacity << " pixel " << i / 4
                                               << " byte " << i % 4 << " da " << int(dst[i | 3]) << " sa "
                                               << int(src[i | 3]);
            }
            // Steps by 1 while alpha is below 4, then by 17: 0..4, 21, 38, ... 242, after which
            // 259 ends the loop.
            for (uint32_t alpha = 0; alpha < 256; alpha += (alpha < 4 || alpha > 250) ? 1 : 17) {
                const uint32_t colour = alpha << 24 | (rng() & 0xFFFFFF);
                std::vector<uint8_t> want = dst, got = dst;
                // 259 pixels, so a tail is left after the whole groups.
                const size_t done = t->argbFill[m.mode](got.data(), 256 + 3, colour);
                ASSERT_GE(done + 64, 256u + 3);
                for (size_t i = 0; i < done; ++i)
                    m.fill(want.data() + 4 * i, colour);
                ASSERT_EQ(got, want) << "fill mode " << m.mode << " colour " << std::hex << colour;
            }
        }
        // The Normal fill returns no done count: all 259 pixels must match compositeExact with the
        // fill's alpha.
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
            const uint32_t colour = alpha << 24 | (rng() & 0xFFFFFF);
            std::vector<uint8_t> want = dst, got = dst;
            t->compositeFillArgb(got.data(), 256 + 3, colour);
            for (size_t i = 0; i < 256 + 3; ++i)
                compositeExact(want.data() + 4 * i, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16),
                               int(alpha));
            ASSERT_EQ(got, want) << "Normal fill colour " << std::hex << colour;
        }
    }
}

// Scalar reference for mode rows onto RGB destinations: Full variant at opacity 255, Partial
// otherwise.
template <BlendMode M>
void scalarRgbFromArgb(uint8_t* d, const uint8_t* s, int opacity)
{
    // The op writes into out; only the three colour bytes go back to the RGB pixel.
    uint8_t out[4];
    if (opacity == 255)
        BlendPixelOp<PixelRgb, PixelArgb, M, OpacityVariant::Full>{}(out, d, s);
    else
        BlendPixelOp<PixelRgb, PixelArgb, M, OpacityVariant::Partial>{static_cast<uint8_t>(opacity)}(out, d, s);
    std::memcpy(d, out, 3);
}

// The RGB image's own Normal rows: draw (opacity 255) and drawWithOpacity.
void scalarRgbNormal(uint8_t* d, const uint8_t* s, int opacity)
{
    // Effective alpha: the source alpha at full opacity, otherwise (opacity * alpha) >> 8. For
    // example, 128 and 255 give 127.
    const int a = opacity == 255 ? s[3] : (opacity * s[3]) >> 8;
    // Zero leaves the pixel unchanged, 255 copies the source, and any other value blends with
    // blend256.
    if (a == 0)
        return;
    for (int k = 0; k < 3; ++k)
        d[k] = a == 255 ? s[k] : static_cast<uint8_t>(blend256(d[k], s[k], a));
}

TEST(VectorRows, RgbFromArgbRowsEqualTheScalarRowsForEveryAlphaAndByte)
{
    const struct {
        int mode;
        void (*pixel)(uint8_t*, const uint8_t*, int);
    } modes[] = {
        {0, scalarRgbNormal},
        {1, scalarRgbFromArgb<BlendMode::Add>},
        {2, scalarRgbFromArgb<BlendMode::Multiply>},
        {3, scalarRgbFromArgb<BlendMode::Screen>},
        {4, scalarRgbFromArgb<BlendMode::Overlay>},
        {5, scalarRgbFromArgb<BlendMode::SoftLight>},
        {6, scalarRgbFromArgb<BlendMode::HardLight>},
        {7, scalarRgbFromArgb<BlendMode::ColorDodge>},
        {8, scalarRgbFromArgb<BlendMode::ColorBurn>},
        {9, scalarRgbFromArgb<BlendMode::Darken>},
        {10, scalarRgbFromArgb<BlendMode::Lighten>},
        {11, scalarRgbFromArgb<BlendMode::Difference>},
        {12, scalarRgbFromArgb<BlendMode::Exclusion>},
        {20, scalarRgbFromArgb<BlendMode::AddScaled>},
    };
    std::mt19937 rng(23);
    const size_t count = 65536 + 9;
    std::vector<uint8_t> dst(count * 3), src(count * 4);
    for (size_t i = 0; i < count; ++i) {
        // Destination byte 0 takes i's low byte and the source alpha takes i >> 8, so every
        // (destination byte, source alpha) pair occurs. The other bytes are random.
        dst[3 * i] = static_cast<uint8_t>(i);
        dst[3 * i + 1] = static_cast<uint8_t>(rng());
        dst[3 * i + 2] = static_cast<uint8_t>(rng());
        for (int k = 0; k < 3; ++k)
            src[4 * i + k] = static_cast<uint8_t>(rng());
        src[4 * i + 3] = static_cast<uint8_t>(i >> 8);
    }
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        for (const auto& m : modes) {
            // Every listed mode, Normal included, must have an RGB-from-ARGB row.
            ASSERT_NE(t->rgbFromArgb[m.mode], nullptr) << m.mode;
            for (int opacity : {255, 254, 128, 77, 1}) {
                std::vector<uint8_t> want = dst, got = dst;
                // The same done-count rule as for the ARGB rows.
                const size_t done = t->rgbFromArgb[m.mode](got.data(), src.data(), count, opacity);
                ASSERT_GE(done + 64, count);
                for (size_t i = 0; i < done; ++i)
                    m.pixel(want.data() + 3 * i, src.data() + 4 * i, opacity);
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], want[i]) << "mode " << m.mode << " opacity " << opacity << " pixel " << i / 3
                                               << " byte " << i % 3;
            }
        }
    }
}

// Reference for ARGB destinations over RGB sources. All four bytes of out are copied back, because
// the alpha can change.
template <BlendMode M>
void scalarArgbFromRgb(uint8_t* d, const uint8_t* s, int opacity)
{
    uint8_t out[4];
    if (opacity == 255)
        BlendPixelOp<PixelArgb, PixelRgb, M, OpacityVariant::Full>{}(out, d, s);
    else
        BlendPixelOp<PixelArgb, PixelRgb, M, OpacityVariant::Partial>{static_cast<uint8_t>(opacity)}(out, d, s);
    std::memcpy(d, out, 4);
}

// Every destination alpha with every opacity; RGB sources.
TEST(VectorRows, ArgbFromRgbRowsEqualTheScalarRows)
{
    const struct {
        int mode;
        void (*pixel)(uint8_t*, const uint8_t*, int);
    } modes[] = {
        {1, scalarArgbFromRgb<BlendMode::Add>},          {2, scalarArgbFromRgb<BlendMode::Multiply>},
        {3, scalarArgbFromRgb<BlendMode::Screen>},       {4, scalarArgbFromRgb<BlendMode::Overlay>},
        {5, scalarArgbFromRgb<BlendMode::SoftLight>},    {6, scalarArgbFromRgb<BlendMode::HardLight>},
        {7, scalarArgbFromRgb<BlendMode::ColorDodge>},   {8, scalarArgbFromRgb<BlendMode::ColorBurn>},
        {9, scalarArgbFromRgb<BlendMode::Darken>},
        {10, scalarArgbFromRgb<BlendMode::Lighten>},     {11, scalarArgbFromRgb<BlendMode::Difference>},
        {12, scalarArgbFromRgb<BlendMode::Exclusion>},   {20, scalarArgbFromRgb<BlendMode::AddScaled>},
    };
    std::mt19937 rng(29);
    // 4101 pixels whose destination alpha is i's low byte, so each alpha appears at least 16
    // times.
    const size_t count = 4096 + 5;
    std::vector<uint8_t> dst(count * 4), src(count * 3);
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            dst[4 * i + k] = static_cast<uint8_t>(rng());
            src[3 * i + k] = static_cast<uint8_t>(rng());
        }
        dst[4 * i + 3] = static_cast<uint8_t>(i);
    }
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        // Every opacity from 1 to 255 for the mode rows.
        for (int opacity = 1; opacity <= 255; ++opacity) {
            for (const auto& m : modes) {
                std::vector<uint8_t> want = dst, got = dst;
                const size_t done = t->argbFromRgb[m.mode](got.data(), src.data(), count, opacity);
                ASSERT_GE(done + 64, count);
                for (size_t i = 0; i < done; ++i)
                    m.pixel(want.data() + 4 * i, src.data() + 3 * i, opacity);
                ASSERT_EQ(got, want) << "mode " << m.mode << " opacity " << opacity;
            }
            // compositeRgb runs only for partial opacities.
            if (opacity == 255)
                continue;
            // Both arithmetic forms, checked pixel by pixel against compositeFast and
            // compositeExact.
            for (bool fast : {false, true}) {
                std::vector<uint8_t> want = dst, got = dst;
                t->compositeRgb(got.data(), src.data(), count, opacity, fast);
                for (size_t i = 0; i < count; ++i) {
                    const uint8_t* sp = src.data() + 3 * i;
                    if (fast)
                        compositeFast(want.data() + 4 * i, sp[0], sp[1], sp[2], opacity);
                    else
                        compositeExact(want.data() + 4 * i, sp[0], sp[1], sp[2], opacity);
                }
                ASSERT_EQ(got, want) << (fast ? "fast" : "exact") << " opacity " << opacity;
            }
        }
    }
}

// Source and destination bytes overlapping in one row: the in-order scalar
// loop reads bytes it has already rewritten, and the vector rows must too.
TEST(VectorRows, OverlappingRowsKeepTheInOrderReads)
{
    std::mt19937 rng(3);
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        // Negative shifts put the destination before the source, positive ones after it, and 0
        // works in place.
        for (int shift : {-7, -3, -1, 0, 1, 3, 4, 16, 33}) {
            std::vector<uint8_t> base(300);
            for (auto& b : base)
                b = static_cast<uint8_t>(rng());
            // 200 bytes from offset 50, which stays inside the 300-byte buffer for every shift
            // listed.
            const size_t n = 200;
            const size_t so = 50, dof = size_t(50 + shift);
            // Applies the vector row to got and the in-order scalar loop to want over the same
            // bytes, then compares the whole buffers.
            auto run = [&](auto vectorFn, auto scalarFn) {
                auto got = base, want = base;
                vectorFn(got.data() + dof, got.data() + so);
                // With shift 3, source byte 53 is destination byte 0, so it has already been
                // rewritten when it is read as source byte 3.
                for (size_t k = 0; k < n; ++k)
                    want[dof + k] = static_cast<uint8_t>(scalarFn(want[dof + k], want[so + k]));
                EXPECT_EQ(got, want) << "shift " << shift;
            };
            run([&](uint8_t* d, const uint8_t* s) { t->addBytes(d, s, n); }, [](int d, int s) { return addSat(d, s); });
            run([&](uint8_t* d, const uint8_t* s) { t->mixBytes(d, s, n, 77); },
                [](int d, int s) { return blend256(d, s, 77); });
            // Index 2 is Multiply, d * s / 255.
            run([&](uint8_t* d, const uint8_t* s) { t->modeBytes[2](d, s, n); },
                [](int d, int s) { return d * s / 255; });
            // Index 11 is Difference at partial weight 90, so d keeps a weight of 255 - 90 = 165.
            run([&](uint8_t* d, const uint8_t* s) { t->modeBytesPartial[11](d, s, n, 90); },
                [](int d, int s) { return ((d > s ? d - s : s - d) * 90 + d * 165) / 255; });
            // The table-driven modes also have to keep the in-order reads: ColorDodge (7) here and
            // SoftLight partial (5) below.
            run([&](uint8_t* d, const uint8_t* s) { t->modeBytes[7](d, s, n); },
                [](int d, int s) { return blendChannel<BlendMode::ColorDodge>(d, s); });
            run([&](uint8_t* d, const uint8_t* s) { t->modeBytesPartial[5](d, s, n, 90); },
                [](int d, int s) { return (blendChannel<BlendMode::SoftLight>(d, s) * 90 + d * 165) / 255; });
        }
    }
}

// Rows beyond the caches start at any address and end at any length: the
// first and last groups are partial where the level has them, opaque runs
// are copied without the arithmetic, and every other pixel is composited
// as the scalar rows do.
TEST(VectorRows, ArgbCompositingBeyondTheCachesEqualsTheScalarRowsAtEveryAlignment)
{
    std::mt19937 rng(29);
    // The longest row used, 1100 pixels.
    const size_t most = 1100;
    // Runs of opaque, transparent, half-covered and random source alphas over
    // transparent, opaque and random destination alphas.
    std::vector<uint8_t> src(4 * most), dst(4 * most);
    for (size_t i = 0; i < most; ++i) {
        for (int k = 0; k < 3; ++k) {
            src[4 * i + k] = static_cast<uint8_t>(rng());
            dst[4 * i + k] = static_cast<uint8_t>(rng());
        }
        // Source alphas cycle in runs of 37 pixels through 255, 0, 128, 255 and random.
        // Destination alphas cycle in runs of 53 through 255, 0 and random.
        const size_t run = i / 37 % 5;
        src[4 * i + 3] = run == 0 || run == 3 ? 255 : run == 1 ? 0 : run == 2 ? 128 : static_cast<uint8_t>(rng());
        const size_t drun = i / 53 % 3;
        dst[4 * i + 3] = drun == 0 ? 255 : drun == 1 ? 0 : static_cast<uint8_t>(rng());
    }
    // A threshold of 0 plus a scope of 0 bytes makes every row count as beyond the caches.
    const BeyondCacheBytes everything(0);
    const RowsBeyondCache scope(0);
    // Confirms that state before any row runs.
    ASSERT_TRUE(rowsBeyondCache());
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        // Destinations from every byte offset within a 64-byte line (pixels
        // need not be word-aligned) and lengths around the group sizes.
        for (size_t offset = 0; offset < 68; offset += offset < 8 ? 1 : 4) {
            // Counts around the 16-pixel group size, plus most - 17 = 1083 for long rows.
            for (size_t count : {size_t(1), size_t(3), size_t(15), size_t(16), size_t(17), size_t(47), most - 17}) {
                for (bool fast : {false, true}) {
                    for (int opacity : {255, 128}) {
                        // 68 spare bytes, so any write past the row shows up in the whole-buffer
                        // comparison.
                        std::vector<uint8_t> want(4 * most + 68), got(4 * most + 68, 0);
                        std::memcpy(want.data() + offset, dst.data(), 4 * most);
                        got = want;
                        // The source start moves by offset % 7 pixels, so source and destination
                        // alignments vary independently.
                        scalarCompositeArgb(want.data() + offset, src.data() + 4 * (offset % 7), count, opacity, fast);
                        t->compositeArgb(got.data() + offset, src.data() + 4 * (offset % 7), count, opacity, fast);
                        ASSERT_EQ(got, want) << "offset " << offset << " count " << count << " opacity "
                                             << opacity << (fast ? " fast" : " exact");
                    }
                }
            }
        }
    }
}

TEST(VectorRows, RowsBeyondCacheScopesFollowTheThresholdAndNest)
{
    // With this threshold, rows count as beyond the caches from 1000 bytes on.
    const BeyondCacheBytes threshold(1000);
    EXPECT_FALSE(rowsBeyondCache());
    {
        // 999 is below the threshold.
        const RowsBeyondCache small(999);
        EXPECT_FALSE(rowsBeyondCache());
        {
            // 1000 reaches it.
            const RowsBeyondCache large(1000);
            EXPECT_TRUE(rowsBeyondCache());
            {
                // An inner small operation keeps the outer one's state.
                const RowsBeyondCache inner(10);
                EXPECT_TRUE(rowsBeyondCache());
            }
            EXPECT_TRUE(rowsBeyondCache());
        }
        // Leaving the large scope brings back the state of the small one.
        EXPECT_FALSE(rowsBeyondCache());
    }
    EXPECT_FALSE(rowsBeyondCache());
}

// The ARGB image's Normal blit and its direct draw give the same bytes
// whether their destination counts as beyond the caches or not, at every
// level: rows starting at several word offsets within a cache line (the
// pitch is not a multiple of 64 bytes), and a draw clipped by the image.
TEST(VectorRows, NormalBlitAndDrawBeyondTheCachesWriteTheSameBytes)
{
    // 300 pixels per row.
    const int w = 300, h = 7;
    auto makeImage = [&](uint32_t seed) {
        auto image = createImageBARGB(w, h, false);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y) {
            uint8_t* p = image->getPixelAddress(0, y);
            for (int x = 0; x < 4 * w; ++x)
                p[x] = static_cast<uint8_t>(rng());
            // Runs of 50 opaque pixels alternate with runs of 40 with random alpha, so both the
            // opaque copy and the compositing arithmetic run.
            for (int x = 0; x < w; ++x)
                p[4 * x + 3] = x % 90 < 50 ? 255 : p[4 * x + 3];
        }
        return image;
    };
    // Fixed seeds: 5 for the source and 6 for both destinations, so the two destinations start
    // identical.
    const auto source = makeImage(5);
    struct Entry {
        const char* name;
        void (*draw)(Image& dst, const Image& src);
    };
    // Blits at full and partial opacity, an unclipped draw, and a draw at (9, 0) reading from (1,
    // 1) with the image's full size, which has to be clipped.
    const Entry entries[] = {
        {"blit opacity 255",
         [](Image& d, const Image& s) { d.blendBlit(&s, 3, 1, 0, 0, w - 5, h - 2, 255, 0); }},
        {"blit opacity 200",
         [](Image& d, const Image& s) { d.blendBlit(&s, 3, 1, 0, 0, w - 5, h - 2, 200, 0); }},
        {"draw", [](Image& d, const Image& s) { d.draw(&s, 3, 1, 0, 0, w - 5, h - 2); }},
        {"draw clipped", [](Image& d, const Image& s) { d.draw(&s, 9, 0, 1, 1, w, h); }},
    };
    for (RowLevel level : testsupport::rowLevels()) {
        // RowLevelCap limits the rows to this level while it is in scope.
        testsupport::RowLevelCap cap(level);
        SCOPED_TRACE(testsupport::rowLevelName(level));
        for (const Entry& e : entries) {
            auto plain = makeImage(6), beyond = makeImage(6);
            {
                // SIZE_MAX means no row counts as beyond the caches; 0 means every row does.
                const BeyondCacheBytes never(SIZE_MAX);
                e.draw(*plain, *source);
            }
            {
                const BeyondCacheBytes everything(0);
                e.draw(*beyond, *source);
            }
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(0, std::memcmp(plain->getPixelAddress(0, y), beyond->getPixelAddress(0, y), 4 * w))
                    << e.name << ", row " << y;
        }
    }
}

TEST(VectorRows, LevelCapChoosesTheTable)
{
    {
        // Capped at Scalar, there is no vector table.
        testsupport::RowLevelCap cap(RowLevel::Scalar);
        EXPECT_EQ(rowLevel(), RowLevel::Scalar);
        EXPECT_EQ(vectorRows(), nullptr);
    }
    for (RowLevel level : testsupport::rowLevels()) {
        testsupport::RowLevelCap cap(level);
        EXPECT_EQ(rowLevel(), level);
        // Every other level has a table that reports that level.
        if (level != RowLevel::Scalar) {
            ASSERT_NE(vectorRows(), nullptr);
            EXPECT_EQ(vectorRows()->level, level);
        }
    }
}

}  // namespace

// The row copy at every level: each row's bytes, nothing else touched, for
// rows shorter than, equal to and longer than a register of each level (the
// last register of a row ends on its last byte), odd start addresses and
// pitches going both ways.
TEST(VectorRows, RowCopyGivesEachRowsBytesAndNothingElse)
{
    std::mt19937 rng(11);
    // Lengths just below, at and just above 16, 32, 64, 128 and 192 bytes, plus 300 and 512.
    const size_t lengths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 192, 193, 300, 512};
    for (const VectorRowTable* t : testsupport::vectorRowTables()) {
        SCOPED_TRACE(testsupport::rowLevelName(t->level));
        ASSERT_NE(t->copyRows, nullptr);
        for (size_t n : lengths) {
            for (ptrdiff_t pitchSign : {1, -1}) {
                const size_t rows = 3;
                // Source rows are 5 bytes longer than n and destination rows 70, so the gaps
                // between rows differ. With sign -1 both pitches go backwards through memory.
                const ptrdiff_t sPitch = pitchSign * ptrdiff_t(n + 5), dPitch = pitchSign * ptrdiff_t(n + 70);
                // 16 spare bytes cover the odd start offsets 3 and 7.
                std::vector<uint8_t> src(rows * (n + 5) + 16), dst(rows * (n + 70) + 16);
                for (auto& b : src)
                    b = static_cast<uint8_t>(rng());
                for (auto& b : dst)
                    b = static_cast<uint8_t>(rng());
                // Odd offsets; the first row is the last in memory for upward pitches.
                const size_t sFirst = pitchSign > 0 ? 3 : 3 + (rows - 1) * (n + 5);
                // For negative pitches the first row starts where the last row starts for positive
                // ones, so every row stays inside the buffer.
                const size_t dFirst = pitchSign > 0 ? 7 : 7 + (rows - 1) * (n + 70);
                std::vector<uint8_t> want = dst;
                // want gets each row with memcpy. The whole buffers are compared, so the bytes
                // between rows must keep their random values.
                for (size_t r = 0; r < rows; ++r)
                    std::memcpy(want.data() + dFirst + ptrdiff_t(r) * dPitch,
                                src.data() + sFirst + ptrdiff_t(r) * sPitch, n);
                // Arguments: destination, destination pitch, source, source pitch, bytes per row
                // and row count.
                t->copyRows(dst.data() + dFirst, dPitch, src.data() + sFirst, sPitch, n, rows);
                EXPECT_EQ(dst, want) << "n " << n << " pitch sign " << pitchSign;
            }
        }
    }
}

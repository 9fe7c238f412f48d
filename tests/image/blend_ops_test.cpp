// Per-pixel blend operators against fixed values and the reference model.
#include "image/raster/BlendOps.h"
#include "image/raster/BlendRows.h"
#include "tests/support/blend_harness.h"
#include "tests/support/blend_reference.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>

namespace {

using namespace nuvo::image;
using testsupport::blendref::Pair;
using testsupport::blendref::refOp;

// Modes exercised below: 0 through 12 and 20. These are exactly the values applyPair turns into
// template instantiations; any other value reaches its failure branch.
constexpr std::array<int, 14> kModes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};
// Edge set for alphas and opacity: both ends, their neighbours, and 127–129 around the midpoint.
constexpr std::array<int, 9> kAlphas = {0, 1, 2, 127, 128, 129, 253, 254, 255};

// Runs the production operator of (pair, mode, variant) on one pixel.
// rowForm: the operator the rows apply (in-place and inline forms between RGB
// images at full opacity); otherwise the three-pointer operator.
template <class D, class S, BlendMode M>
std::array<uint8_t, 4> applyTyped(bool partial, bool rowForm, int opacity, const uint8_t* dst, const uint8_t* src)
{
    // Zeroed so bytes past D::kSize stay 0. PartialAtOpacity255EqualsFullForModes1To12 compares
    // whole arrays, so it relies on both results having the same zero tail.
    std::array<uint8_t, 4> out{0, 0, 0, 0};
    // The operator writes in place, so it works on this copy and the caller's dst is left as it
    // was. Four bytes are always read from dst, so callers pass four-byte arrays even for RGB
    // destinations.
    uint8_t d[4];
    std::copy(dst, dst + 4, d);
    // partial is checked before rowForm, so a partial case with rowForm set still runs
    // PartialRowOp. GivesTheStatedPixel's second pass therefore repeats the same operator for
    // partial cases.
    if (partial) {
        PartialRowOp<D, S, M> op{static_cast<uint8_t>(opacity)};
        detail::applyPixelOp<D>(op, d, src);
    } else if (rowForm) {
        // FullRowOp is built without an opacity, so the opacity argument has no effect on this
        // branch.
        detail::applyPixelOp<D>(FullRowOp<D, S, M>{}, d, src);
    } else {
        BlendPixelOp<D, S, M, OpacityVariant::Full> op{static_cast<uint8_t>(opacity)};
        detail::applyPixelOp<D>(op, d, src);
    }
    // Only the destination's D::kSize bytes are copied back.
    std::copy(d, d + D::kSize, out.begin());
    return out;
}

// Turns the runtime mode into the BlendMode template argument. Each NUVO_CASE expands to a case
// that returns applyTyped instantiated for that mode.
template <class D, class S>
std::array<uint8_t, 4> applyPair(int mode, bool partial, bool rowForm, int opacity, const uint8_t* dst,
                                 const uint8_t* src)
{
    switch (mode) {
#define NUVO_CASE(n) \
    case n: return applyTyped<D, S, static_cast<BlendMode>(n)>(partial, rowForm, opacity, dst, src);
        NUVO_CASE(0) NUVO_CASE(1) NUVO_CASE(2) NUVO_CASE(3) NUVO_CASE(4) NUVO_CASE(5) NUVO_CASE(6)
        NUVO_CASE(7) NUVO_CASE(8) NUVO_CASE(9) NUVO_CASE(10) NUVO_CASE(11) NUVO_CASE(12) NUVO_CASE(20)
#undef NUVO_CASE
    }
    // Reached for any mode outside the fourteen cases. The failure is recorded without stopping
    // the test, and a zero pixel is returned.
    ADD_FAILURE() << "bad mode " << mode;
    return {};
}

// Picks the destination and source pixel types from the pair. The first word of each enumerator
// names the destination, matching the template order <D, S>.
std::array<uint8_t, 4> apply(Pair pair, int mode, bool partial, bool rowForm, int opacity, const uint8_t* dst,
                             const uint8_t* src)
{
    switch (pair) {
    case Pair::RgbFromRgb: return applyPair<PixelRgb, PixelRgb>(mode, partial, rowForm, opacity, dst, src);
    case Pair::RgbFromArgb: return applyPair<PixelRgb, PixelArgb>(mode, partial, rowForm, opacity, dst, src);
    case Pair::ArgbFromRgb: return applyPair<PixelArgb, PixelRgb>(mode, partial, rowForm, opacity, dst, src);
    case Pair::ArgbFromArgb: return applyPair<PixelArgb, PixelArgb>(mode, partial, rowForm, opacity, dst, src);
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

// Pixels are written B, G, R, A.
struct OpCase {
    // Message printed with every mismatching byte.
    const char* what;
    Pair pair;
    // Mode number as in kModes. partial selects PartialRowOp; otherwise the full operators run.
    int mode;
    bool partial;
    int opacity;
    // RGB pixels are written with three initialisers, so their fourth element is 0.
    std::array<uint8_t, 4> dst;
    std::array<uint8_t, 4> src;
    std::array<uint8_t, 4> expected;  // bytes beyond the destination size ignored
};

// Each OpCase is checked against the production operator in both forms and against refOp.
class BlendOpValues : public ::testing::TestWithParam<OpCase> {};

TEST_P(BlendOpValues, GivesTheStatedPixel)
{
    const OpCase& c = GetParam();
    // n is the destination pixel size from the harness, so the fourth byte of an RGB result is
    // never compared.
    const int n = testsupport::blendref::dstBytes(c.pair);
    // Every full-opacity case uses opacity 255, where the three-pointer operator and the row
    // operator must agree. Partial cases run PartialRowOp in both passes.
    for (bool rowForm : {false, true}) {
        std::array<uint8_t, 4> got = apply(c.pair, c.mode, c.partial, rowForm, c.opacity, c.dst.data(), c.src.data());
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(got[k], c.expected[k]) << c.what << " byte " << k << (rowForm ? " (row form)" : "");
        // The reference model agrees with the stated value too.
        std::array<uint8_t, 4> ref = refOp(c.pair, c.mode, c.partial, c.opacity, c.dst.data(), c.src.data());
        // The reference check runs in both passes with the same inputs. A wrong table entry
        // therefore fails under the "(reference)" label as well, while a production-only fault
        // fails only the first comparison.
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(ref[k], c.expected[k]) << c.what << " (reference) byte " << k;
    }
}

// Two-letter aliases: the first letter is the destination format and the second the source. For
// example, RA is an RGB destination with an ARGB source.
constexpr Pair RR = Pair::RgbFromRgb, RA = Pair::RgbFromArgb, AR = Pair::ArgbFromRgb, AA = Pair::ArgbFromArgb;

// Opaque RGB destinations. ARGB sources in RA cases carry their alpha in the fourth byte; for
// instance, the first case's source alpha of 255 yields 254 rather than 255.
INSTANTIATE_TEST_SUITE_P(
    RgbDestination, BlendOpValues,
    ::testing::Values(
        OpCase{"Normal full from ARGB, 0 under 255 alpha 255 gives 254", RA, 0, false, 255, {0, 0, 0}, {255, 255, 255, 255}, {254, 254, 254}},
        OpCase{"Normal 128: 10 toward 250", RR, 0, true, 128, {10, 250, 0}, {250, 10, 0}, {130, 130, 0}},
        OpCase{"Normal 1: 200 to 0 moves, 0 to 200 does not", RR, 0, true, 1, {200, 0, 5}, {0, 200, 5}, {199, 0, 5}},
        OpCase{"Overlay d 128 returns s", RR, 4, false, 255, {128, 128, 128}, {0, 77, 255}, {0, 77, 255}},
        OpCase{"HardLight s 128 returns d", RR, 6, false, 255, {0, 77, 255}, {128, 128, 128}, {0, 77, 255}},
        OpCase{"SoftLight 128/0 and 128/255 and 64/255", RR, 5, false, 255, {128, 128, 64}, {0, 255, 255}, {64, 180, 127}},
        OpCase{"SoftLight 1/255, s 128 keeps d", RR, 5, false, 255, {1, 77, 200}, {255, 128, 128}, {15, 77, 200}},
        OpCase{"ColorDodge s 255", RR, 7, false, 255, {0, 1, 200}, {255, 255, 255}, {0, 255, 255}},
        OpCase{"ColorBurn s 0", RR, 8, false, 255, {255, 254, 0}, {0, 0, 0}, {255, 0, 0}},
        OpCase{"Exclusion 128/128, 0/255, 255/255", RR, 12, false, 255, {128, 0, 255}, {128, 255, 255}, {126, 255, 0}},
        OpCase{"AddScaled 128: 200 + 100", RA, 20, true, 128, {200, 200, 200}, {100, 100, 100, 255}, {250, 250, 250}},
        OpCase{"Add partial 0 leaves d", RR, 1, true, 0, {100, 100, 100}, {200, 200, 200}, {100, 100, 100}},
        OpCase{"Add partial 255 is full", RR, 1, true, 255, {100, 100, 100}, {200, 200, 200}, {255, 255, 255}},
        OpCase{"Multiply partial sA 200 o 100", RA, 2, true, 100, {100, 100, 100}, {200, 200, 200, 200}, {93, 93, 93}},
        OpCase{"Difference full", RR, 11, false, 255, {10, 200, 128}, {30, 100, 128}, {20, 100, 0}}));

// ARGB destinations, where the fourth byte is the resulting alpha. The "Normal composite" numbers
// fit a truncating source-over: alpha 128 + 128·127/255 = 191.7 kept as 191, and colour
// 255·128/191 = 170.9 kept as 170. The RGB source at opacity 128 in the next case gives the same
// pixel.
INSTANTIATE_TEST_SUITE_P(
    ArgbDestination, BlendOpValues,
    ::testing::Values(
        OpCase{"Normal over alpha 0 takes the source", AA, 0, false, 255, {10, 20, 30, 0}, {100, 150, 200, 77}, {100, 150, 200, 77}},
        OpCase{"Normal source alpha 0 leaves d", AA, 0, false, 255, {10, 20, 30, 99}, {100, 150, 200, 0}, {10, 20, 30, 99}},
        OpCase{"Normal both alphas 0", AA, 0, false, 255, {10, 20, 30, 0}, {100, 150, 200, 0}, {100, 150, 200, 0}},
        OpCase{"Normal composite", AA, 0, false, 255, {0, 0, 0, 128}, {255, 255, 255, 128}, {170, 170, 170, 191}},
        OpCase{"Normal from RGB at 128", AR, 0, true, 128, {0, 0, 0, 128}, {255, 255, 255}, {170, 170, 170, 191}},
        OpCase{"Normal over opaque", AA, 0, false, 255, {0, 100, 255, 255}, {255, 100, 0, 128}, {127, 100, 127, 255}},
        OpCase{"Normal over opaque, partial", AA, 0, true, 100, {0, 100, 255, 255}, {255, 100, 0, 200}, {77, 100, 177, 255}},
        OpCase{"Multiply sA 0 over dA 0", AA, 2, false, 255, {10, 20, 30, 0}, {1, 2, 3, 0}, {0, 0, 0, 0}},
        OpCase{"Multiply sA 0 over dA 77", AA, 2, false, 255, {10, 20, 30, 77}, {1, 2, 3, 0}, {10, 20, 30, 77}},
        OpCase{"Screen half over half", AA, 3, false, 255, {100, 100, 100, 128}, {200, 200, 200, 128}, {173, 173, 173, 191}},
        OpCase{"Add from RGB at 100", AR, 1, true, 100, {100, 50, 0, 200}, {100, 250, 10}, {134, 141, 4, 221}},
        OpCase{"Multiply from RGB over alpha 0", AR, 2, false, 255, {9, 9, 9, 0}, {100, 150, 200}, {100, 150, 200, 255}},
        OpCase{"Multiply from RGB over opaque", AR, 2, false, 255, {100, 20, 30, 255}, {200, 150, 200}, {78, 11, 23, 255}},
        OpCase{"AddScaled of two transparent pixels", AA, 20, false, 255, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 255}},
        OpCase{"AddScaled half alphas", AA, 20, false, 255, {200, 100, 50, 128}, {100, 100, 100, 128}, {150, 100, 75, 255}},
        OpCase{"AddScaled from RGB", AR, 20, false, 255, {200, 100, 50, 128}, {100, 100, 100}, {200, 150, 125, 255}},
        OpCase{"AddScaled from RGB at 128", AR, 20, true, 128, {200, 100, 50, 128}, {100, 100, 100}, {150, 100, 75, 255}}));

// powChannel keeps 0 and 255 fixed for each listed second argument. HardLight is checked against
// Overlay with its two arguments swapped, on a grid stepping 5 and 3.
TEST(BlendChannelKernels, PowChannelEndsAndHardLightIsOverlaySwapped)
{
    for (int b : {1, 128, 256, 510}) {
        EXPECT_EQ(powChannel(0, b), 0);
        EXPECT_EQ(powChannel(255, b), 255);
    }
    for (int a = 0; a < 256; a += 5)
        for (int b = 0; b < 256; b += 3)
            EXPECT_EQ(blendChannelHardLight(a, b), blendChannelOverlay(b, a));
    // The table and the direct evaluation agree everywhere.
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s)
            ASSERT_EQ(blendChannel<BlendMode::SoftLight>(d, s), softLightChannel(d, s)) << d << "/" << s;
}

TEST(BlendChannelKernels, WeightedFormsAndMixChannels)
{
    // destination-weighted with w1 = w, w2 = 255 - w is the RGB operator's formula.
    EXPECT_EQ(BlendChannelWeighted<BlendMode::Exclusion>::destinationWeighted(128, 128, 255, 0), 126);
    // With weights 0 and 255, the destination-weighted form returns its first argument unchanged
    // (100).
    EXPECT_EQ(BlendChannelWeighted<BlendMode::Exclusion>::destinationWeighted(100, 50, 0, 255), 100);
    // The source-weighted form with the same weights returns its second argument (50).
    EXPECT_EQ(BlendChannelWeighted<BlendMode::ColorDodge>::sourceWeighted(100, 50, 0, 255), 50);
    // d 255 and s 0 give 255, the same value as the first byte of the "ColorBurn s 0" table case.
    EXPECT_EQ(BlendChannelWeighted<BlendMode::ColorBurn>::sourceWeighted(255, 0, 255, 0), 255);
    // 170 is 255·128/191 truncated, the colour of the "Normal composite" case; 63 there is
    // 128·127/255 truncated.
    EXPECT_EQ(mixChannels(0, 255, 128, 63, 191), 170);
    // SoftLight of 128 over 128 stays 128 with these extra arguments.
    EXPECT_EQ(mixChannels<BlendMode::SoftLight>(128, 128, 10, 0, 0, 10), 128);
}

// Every member, in its three-pointer form and in the form the rows apply,
// equals the reference over all (d, s), every alpha and opacity of the edge
// set, and random tuples.
TEST(BlendPixelOps, EveryMemberEqualsTheReference)
{
    // Seed named after the test. rng feeds only the random tail; the exhaustive sweep is fixed.
    const uint64_t seed = testsupport::blendref::testSeed("EveryMemberEqualsTheReference");
    std::mt19937_64 rng(seed);
    for (Pair pair : {RR, RA, AR, AA}) {
        for (int mode : kModes) {
            for (bool partial : {false, true}) {
                for (bool rowForm : {false, true}) {
                    // applyTyped runs PartialRowOp whenever partial is set, so this combination
                    // would only repeat the partial pass.
                    if (rowForm && partial)
                        continue;
                    // Every mismatching byte increments failures, but only the first three are
                    // printed. The ASSERT after both sweeps then stops the test for that
                    // combination.
                    int failures = 0;
                    auto check = [&](const uint8_t* d, const uint8_t* s, int o) {
                        auto got = apply(pair, mode, partial, rowForm, o, d, s);
                        auto ref = refOp(pair, mode, partial, o, d, s);
                        for (int k = 0; k < testsupport::blendref::dstBytes(pair); ++k) {
                            if (got[k] != ref[k] && ++failures <= 3) {
                                ADD_FAILURE() << testsupport::blendref::pairName(pair) << " mode " << mode
                                              << (partial ? " partial" : " full") << (rowForm ? " row form" : "")
                                              << " o " << o << " d {" << int(d[0]) << "," << int(d[1]) << ","
                                              << int(d[2]) << "," << int(d[3]) << "} s {" << int(s[0]) << ","
                                              << int(s[1]) << "," << int(s[2]) << "," << int(s[3]) << "} byte " << k
                                              << ": got " << int(got[k]) << " want " << int(ref[k]);
                            }
                        }
                    };
                    // combo numbers each (d, s) pair, and c walks through all 729 triples of edge
                    // values for sA, dA and opacity. The 65536 pairs cover each triple about 89
                    // times. For example, combo 100 gives sA = kAlphas[1] = 1, dA = kAlphas[11 %
                    // 9] = 2, and opacity kAlphas[1] = 1.
                    int combo = 0;
                    for (int d = 0; d < 256; ++d) {
                        for (int s = 0; s < 256; ++s, ++combo) {
                            const int c = combo % (9 * 9 * 9);
                            const uint8_t sA = uint8_t(kAlphas[c % 9]);
                            const uint8_t dA = uint8_t(kAlphas[c / 9 % 9]);
                            const int o = kAlphas[c / 81];
                            // Byte 0 runs through every (d, s) pair. Bytes 1 and 2 are derived
                            // from the same two numbers, so the channels of one pixel differ. Byte
                            // 3 is the alpha edge value, read only for ARGB pixels.
                            const uint8_t dp[4] = {uint8_t(d), uint8_t(s), uint8_t(255 - d), dA};
                            const uint8_t sp[4] = {uint8_t(s), uint8_t(d), uint8_t(d ^ s), sA};
                            check(dp, sp, o);
                        }
                    }
                    // One 64-bit draw fills all eight pixel bytes, and a second draw supplies the
                    // opacity; soakFactor scales the count.
                    for (int n = 0; n < 20000 * testsupport::blendref::soakFactor(); ++n) {
                        uint64_t r = rng();
                        const uint8_t dp[4] = {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
                        const uint8_t sp[4] = {uint8_t(r >> 32), uint8_t(r >> 40), uint8_t(r >> 48), uint8_t(r >> 56)};
                        check(dp, sp, int(rng() & 0xFF));
                    }
                    ASSERT_EQ(failures, 0);
                }
            }
        }
    }
}

// At opacity 255, the partial operator must give the full row operator's bytes for modes 1–12;
// modes 0 and 20 are left out. The fixed seed keeps the inputs the same on every run.
TEST(BlendPixelOps, PartialAtOpacity255EqualsFullForModes1To12)
{
    std::mt19937_64 rng(12345);
    for (Pair pair : {RR, RA, AR, AA}) {
        for (int mode = 1; mode <= 12; ++mode) {
            for (int n = 0; n < 3000; ++n) {
                uint64_t r = rng();
                const uint8_t dp[4] = {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
                const uint8_t sp[4] = {uint8_t(r >> 32), uint8_t(r >> 40), uint8_t(r >> 48), uint8_t(r >> 56)};
                // rowForm set with partial false selects FullRowOp.
                auto full = apply(pair, mode, false, true, 255, dp, sp);
                auto part = apply(pair, mode, true, false, 255, dp, sp);
                // Whole four-byte arrays are compared; bytes past the destination size are 0 in
                // both.
                ASSERT_EQ(full, part) << testsupport::blendref::pairName(pair) << " mode " << mode;
            }
        }
    }
}

// For an RGB source onto ARGB, the full row form must leave alpha 255 in every mode. Mode 20 must
// leave 255 for both ARGB destinations, partial or full, at opacities taken from bits 13–20 of r.
TEST(BlendPixelOps, ArgbFromRgbFullAndAddScaledAlwaysOpaque)
{
    std::mt19937_64 rng(777);
    for (int n = 0; n < 2000; ++n) {
        uint64_t r = rng();
        const uint8_t dp[4] = {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
        const uint8_t sp[4] = {uint8_t(r >> 32), uint8_t(r >> 40), uint8_t(r >> 48), uint8_t(r >> 56)};
        for (int mode : kModes)
            EXPECT_EQ(apply(AR, mode, false, true, 255, dp, sp)[3], 255);
        for (bool partial : {false, true})
            for (Pair pair : {AR, AA})
                EXPECT_EQ(apply(pair, 20, partial, false, int(r >> 13 & 0xFF), dp, sp)[3], 255);
    }
}

}  // namespace

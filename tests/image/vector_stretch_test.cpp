// The noise and stretch vector rows against the scalar rows: the same call on
// copies of one random raster at the scalar level and at each vector level
// must leave every byte, guards included, the same.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/raster/BlendFill.h"
#include "image/raster/VectorStretch.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace nuvo::image;
using testsupport::Raster;
using testsupport::randomInt;

// Runs op on a copy of r at the scalar level and on another copy at every
// vector level; the memory of each vector copy must equal the scalar copy's.
void expectLevelsAgree(const Raster& r, const std::function<void(Image&)>& op, const std::string& what)
{
    Raster want = testsupport::copyRaster(r);
    {
        testsupport::RowLevelCap cap(RowLevel::Scalar);
        op(*want.image);
    }
    for (RowLevel level : testsupport::rowLevels()) {
        if (level == RowLevel::Scalar)
            continue;
        Raster got = testsupport::copyRaster(r);
        {
            testsupport::RowLevelCap cap(level);
            op(*got.image);
        }
        ASSERT_EQ(got.memory, want.memory) << what << " at " << testsupport::rowLevelName(level);
    }
}

TEST(VectorStretchNoise, WordsEqualTheScalarHashAcrossTheWrap)
{
    for (RowLevel level : testsupport::rowLevels()) {
        const VectorStretchTable* t = level == RowLevel::Sse2   ? sse2StretchTable()
                                      : level == RowLevel::Avx2 ? avx2StretchTable()
                                                                : nullptr;
        if (t == nullptr)
            continue;
        const NoiseLanes lanes[] = {
            {{0, 8, 16, 24}, 0},
            {{31, 32, 3, 32}, 0x7F004000u},
            {{32, 32, 32, 25}, 0x00112233u},
        };
        for (const NoiseLanes& l : lanes) {
            for (uint32_t base : {0u, 0xFFFFFFF3u, 0x7FFFFFFAu, 12345u}) {
                for (size_t count : {size_t(1), size_t(7), size_t(8), size_t(33)}) {
                    std::vector<uint8_t> words(count * 4 + 8, 0xA5), rgb(count * 3 + 8, 0xA5);
                    t->noiseWords(words.data(), count, base, l);
                    t->noiseRgb(rgb.data(), count, base, l);
                    for (size_t k = 0; k < count; ++k) {
                        const uint32_t n = noiseHash(base + uint32_t(k));
                        uint32_t w = l.constWord;
                        for (int c = 0; c < 4; ++c)
                            if (l.shift[c] < 32)
                                w |= uint32_t((int32_t(n) >> l.shift[c]) & 0xFF) << (8 * c);
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(words[4 * k + size_t(c)], uint8_t(w >> (8 * c))) << k;
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(rgb[3 * k + size_t(c)], uint8_t(w >> (8 * c))) << k;
                    }
                    for (size_t k = count * 4; k < words.size(); ++k)
                        ASSERT_EQ(words[k], 0xA5);
                    for (size_t k = count * 3; k < rgb.size(); ++k)
                        ASSERT_EQ(rgb[k], 0xA5);
                }
            }
        }
    }
}

std::vector<const VectorStretchTable*> stretchTables()
{
    std::vector<const VectorStretchTable*> out;
    for (RowLevel level : testsupport::rowLevels()) {
        if (level == RowLevel::Sse2 && sse2StretchTable() != nullptr)
            out.push_back(sse2StretchTable());
        if (level == RowLevel::Avx2 && avx2StretchTable() != nullptr)
            out.push_back(avx2StretchTable());
    }
    return out;
}

// lerp(a, b, t) = a + floor((b - a) * t / 65536) in signed 16-bit lanes, for
// every difference b - a (-255 to 255) and every fraction t, along x (fx) and
// along y (fy). The result depends on a only through the sum, so one a per
// difference covers the operand range.
TEST(VectorStretchSmooth, LerpLanesExactForEveryDifferenceAndFraction)
{
    constexpr int kPairs = 128;  // 4 channels each: differences -255 .. 256
    auto diffOf = [](int pair, int c) { return std::min(255, pair * 4 + c - 255); };
    auto lowOf = [](int diff) { return diff < 0 ? -diff : (diff * 7) % (256 - diff); };
    // Four pixels after the pairs: the plan's windows start at the first column read.
    std::vector<uint8_t> pairs(kPairs * 8 + 16), lows(kPairs * 4), highs(kPairs * 4);
    for (int p = 0; p < kPairs; ++p)
        for (int c = 0; c < 4; ++c) {
            const int diff = diffOf(p, c);
            const int a = lowOf(diff);
            pairs[size_t(p) * 8 + size_t(c)] = uint8_t(a);
            pairs[size_t(p) * 8 + 4 + size_t(c)] = uint8_t(a + diff);
            lows[size_t(p) * 4 + size_t(c)] = uint8_t(a);
            highs[size_t(p) * 4 + size_t(c)] = uint8_t(a + diff);
        }
    for (const VectorStretchTable* t : stretchTables()) {
        std::vector<int64_t> xs(65536);
        std::vector<uint8_t> out(65536 * 4);
        std::vector<ColumnPlanGroup> plan(65536 * 4 / 32);
        for (int p = 0; p < kPairs; ++p) {
            for (int f = 0; f < 65536; ++f)
                xs[size_t(f)] = int64_t(2 * p) << 16 | f;
            // 0: two rows at fy 0; 1: one row; 2: one row by the shuffle plan.
            for (int columns = 0; columns < 3; ++columns) {
                if (columns == 2) {
                    if (t->columnsByPlan == nullptr)
                        continue;
                    ASSERT_TRUE(buildColumnPlan(plan.data(), xs.data(), xs.size(), 4, 2 * kPairs + 4));
                    t->columnsByPlan(out.data(), pairs.data(), plan.data(), plan.size(), 4);
                } else if (columns == 1) {
                    t->smoothColumnsArgb(out.data(), pairs.data(), xs.data(), xs.size(), 2 * kPairs);
                } else {
                    t->smoothArgb(out.data(), pairs.data(), pairs.data(), 0, xs.data(), xs.size(), 2 * kPairs);
                }
                for (int f = 0; f < 65536; ++f)
                    for (int c = 0; c < 4; ++c) {
                        const int diff = diffOf(p, c), a = lowOf(diff);
                        ASSERT_EQ(out[size_t(f) * 4 + size_t(c)], a + ((diff * f) >> 16))
                            << "fx " << f << " diff " << diff << " form " << columns;
                    }
            }
        }
        std::vector<int64_t> cols(kPairs);
        for (int p = 0; p < kPairs; ++p)
            cols[size_t(p)] = int64_t(p) << 16;
        std::vector<uint8_t> row(kPairs * 4);
        for (int f = 0; f < 65536; ++f) {
            t->smoothArgb(row.data(), lows.data(), highs.data(), f, cols.data(), cols.size(), kPairs);
            for (int p = 0; p < kPairs; ++p)
                for (int c = 0; c < 4; ++c) {
                    const int diff = diffOf(p, c), a = lowOf(diff);
                    ASSERT_EQ(row[size_t(p) * 4 + size_t(c)], a + ((diff * f) >> 16)) << "fy " << f << " diff " << diff;
                }
        }
    }
}

// Rows whose memory ends at their last pixel (the sanitizer sees any read
// past it), every column with and without a fraction, against the formula.
TEST(VectorStretchSmooth, SamplesReadNothingPastTheRow)
{
    std::mt19937 rng(7);
    for (const VectorStretchTable* t : stretchTables()) {
        for (int bpp : {3, 4}) {
            for (int width = 1; width <= 13; ++width) {
                std::vector<uint8_t> top(size_t(width * bpp)), bottom(size_t(width * bpp));
                for (auto& b : top)
                    b = uint8_t(rng());
                for (auto& b : bottom)
                    b = uint8_t(rng());
                std::vector<int64_t> xs;
                for (int x = 0; x < width; ++x) {
                    xs.push_back(int64_t(x) << 16);
                    if (x + 1 < width)
                        xs.push_back(int64_t(x) << 16 | int64_t(rng() % 65535 + 1));
                }
                for (int fy : {0, 40000}) {
                    const uint8_t* b = fy != 0 ? bottom.data() : top.data();
                    std::vector<uint8_t> out(xs.size() * size_t(bpp));
                    if (bpp == 3)
                        t->smoothRgb(out.data(), top.data(), b, fy, xs.data(), xs.size(), width);
                    else
                        t->smoothArgb(out.data(), top.data(), b, fy, xs.data(), xs.size(), width);
                    // The single-row form, into memory that ends at its last byte.
                    std::vector<uint8_t> columns(xs.size() * size_t(bpp));
                    if (bpp == 3)
                        t->smoothColumnsRgb(columns.data(), b, xs.data(), xs.size(), width);
                    else
                        t->smoothColumnsArgb(columns.data(), b, xs.data(), xs.size(), width);
                    // The shuffle plan where the row is long enough: whole groups.
                    const size_t groups = (xs.size() * size_t(bpp) + 31) / 32;
                    std::vector<ColumnPlanGroup> plan(groups);
                    std::vector<uint8_t> planned(groups * 32);
                    const bool byPlan = t->columnsByPlan != nullptr &&
                                        buildColumnPlan(plan.data(), xs.data(), xs.size(), bpp, width);
                    ASSERT_EQ(byPlan, t->columnsByPlan != nullptr && width * bpp >= 16) << width;
                    if (byPlan)
                        t->columnsByPlan(planned.data(), b, plan.data(), groups, bpp);
                    for (size_t k = 0; k < xs.size(); ++k) {
                        const int x = int(xs[k] >> 16), f = int(xs[k] & 0xFFFF), x1 = f != 0 ? x + 1 : x;
                        for (int c = 0; c < bpp; ++c) {
                            auto lerp = [](int p, int q, int w) { return p + (((q - p) * w) >> 16); };
                            if (byPlan) {
                                ASSERT_EQ(planned[k * size_t(bpp) + size_t(c)],
                                          lerp(b[x * bpp + c], b[x1 * bpp + c], f)) << width << " " << k;
                            }
                            const int tv = lerp(top[size_t(x * bpp + c)], top[size_t(x1 * bpp + c)], f);
                            const int bv = lerp(b[x * bpp + c], b[x1 * bpp + c], f);
                            ASSERT_EQ(out[k * size_t(bpp) + size_t(c)], lerp(tv, bv, fy)) << width << " " << k;
                            ASSERT_EQ(columns[k * size_t(bpp) + size_t(c)], bv) << width << " " << k;
                        }
                    }
                }
            }
        }
    }
}

// A plan takes a block of 8 output bytes only when its bytes, right
// neighbours of nonzero fractions included, fit one 16-byte window inside
// the row.
TEST(VectorStretchSmooth, ColumnPlanFitsBlocksInOneWindow)
{
    struct Case {
        int bpp, width;
        std::vector<int64_t> xs;
        bool fits;
    };
    const int64_t half = 0x8000;
    const Case cases[] = {
        // ARGB: two samples per block.
        {4, 8, {0, 3 << 16}, true},
        {4, 8, {0, 2 << 16 | half}, true},
        {4, 8, {0, 3 << 16 | half}, false},
        {4, 8, {4 << 16, 7 << 16}, true},
        {4, 3, {0, 1 << 16}, false},  // 12-byte row
        // RGB, six samples: block 1 holds byte 2 of sample 2, samples 3 and
        // 4 and byte 0 of sample 5; windows near the row's end start 16
        // bytes before it.
        {3, 10, {0, 0, 0, 1 << 16, 2 << 16, 3 << 16 | half}, true},
        {3, 10, {0, 0, 0, 1 << 16, 2 << 16, 4 << 16 | half}, true},
        {3, 10, {0, 0, 0, 1 << 16, 2 << 16, 5 << 16}, true},
        {3, 10, {0, 0, 0, 1 << 16, 2 << 16, 5 << 16 | half}, false},
        {3, 10, {4 << 16, 4 << 16, 4 << 16, 4 << 16, 5 << 16, 5 << 16, 9 << 16, 9 << 16, 9 << 16, 9 << 16, 9 << 16, 9 << 16}, true},
        // Bytes before the first column read are not the row's (a source
        // partly outside its image): 3 bytes from column 9 on.
        {3, 10, {9 << 16, 9 << 16, 9 << 16, 9 << 16, 9 << 16, 9 << 16}, false},
        {3, 5, {0, 4 << 16}, false},  // 15-byte row
    };
    for (const Case& c : cases) {
        std::vector<ColumnPlanGroup> plan((c.xs.size() * size_t(c.bpp) + 31) / 32);
        EXPECT_EQ(buildColumnPlan(plan.data(), c.xs.data(), c.xs.size(), c.bpp, c.width), c.fits)
            << c.bpp << " bytes, width " << c.width << ", last " << (c.xs.back() >> 16);
    }
}

// The row-pair lerp of shared rows: every difference (-255 to 255) at two
// low values each, every fraction, in runs of every length up to a few
// registers (whole blocks, the overlapping last block and the short form),
// with guard bytes after the output.
TEST(VectorStretchSmooth, RowLerpExactForEveryDifferenceAndFraction)
{
    std::vector<uint8_t> top, bottom;
    for (int diff = -255; diff <= 255; ++diff) {
        const int lows[2] = {diff < 0 ? -diff : 0, diff < 0 ? 255 : 255 - diff};
        for (int a : lows) {
            top.push_back(uint8_t(a));
            bottom.push_back(uint8_t(a + diff));
        }
    }
    std::vector<uint8_t> want(top.size() + 16, 0xA5), out(want.size());
    for (int f = 0; f < 65536; ++f) {
        for (size_t i = 0; i < top.size(); ++i)
            want[i] = uint8_t(top[i] + (((bottom[i] - top[i]) * f) >> 16));
        for (const VectorStretchTable* t : stretchTables()) {
            std::fill(out.begin(), out.end(), uint8_t(0xA5));
            t->lerpBytes(out.data(), top.data(), bottom.data(), f, top.size());
            if (out != want) {
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(out[i], want[i]) << "fy " << f << " byte " << i << " at " << testsupport::rowLevelName(t->level);
            }
        }
    }
    for (const VectorStretchTable* t : stretchTables()) {
        std::mt19937 rng(9);
        for (size_t count = 0; count <= 100; ++count) {
            const size_t at = size_t(rng() % (top.size() - count));
            const int f = int(rng() % 65536);
            std::fill(out.begin(), out.end(), uint8_t(0xA5));
            t->lerpBytes(out.data() + 1, top.data() + at, bottom.data() + at, f, count);
            ASSERT_EQ(out[0], 0xA5) << count;
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(out[i + 1], top[at + i] + (((bottom[at + i] - top[at + i]) * f) >> 16)) << count;
            for (size_t i = count + 1; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xA5) << count;
        }
    }
}

uint32_t noiseSelector(std::mt19937& rng)
{
    static const uint32_t sels[] = {0, 8, 16, 24, 25, 31, 7, 32, 40, 48, 56};
    return sels[size_t(randomInt(rng, 0, int(sizeof sels / sizeof sels[0]) - 1))];
}

// Wide rows (several chunks), every mode, both paths, start columns past the
// rectangle's width, clip edges and bottom-up pitches.
TEST(VectorStretchNoise, EveryModeAndPathEqualsTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchNoise.EveryModeAndPathEqualsTheScalarRows")));
    static const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};
    for (int n = 0; n < 1400 * testsupport::blendref::soakFactor(); ++n) {
        const int format = randomInt(rng, 0, 1) ? 9 : 8;
        testsupport::RasterShape shape = testsupport::randomShape(format, rng, 23);
        shape.width = randomInt(rng, 1, n % 5 == 0 ? 700 : 90);
        shape.height = randomInt(rng, 1, 9);
        Raster r = testsupport::makeRaster(shape, rng);
        if (n % 3 == 0)
            r.image->clipRect = {randomInt(rng, 0, 3), 1, shape.width - randomInt(rng, 0, 3), shape.height};
        const int mode = modes[n % 14];
        const bool noise2 = randomInt(rng, 0, 1);
        // Half the cases on the opaque path (a constant alpha of 255).
        const bool opaque = randomInt(rng, 0, 1);
        const uint32_t selA = opaque ? uint32_t(32 + 8 * randomInt(rng, 0, 3)) : noiseSelector(rng);
        uint32_t colour = uint32_t(rng());
        if (opaque)
            colour |= 0xFFFFFFFFu;
        else if (n % 3 == 0)
            colour |= 0xFF000000u;
        const uint32_t selR = noiseSelector(rng), selG = noiseSelector(rng), selB = noiseSelector(rng);
        const int x = randomInt(rng, -20, shape.width), y = randomInt(rng, -3, shape.height);
        const int w = randomInt(rng, 1, shape.width + 30), h = randomInt(rng, 1, shape.height + 4);
        const uint32_t seed = uint32_t(rng());
        expectLevelsAgree(
            r,
            [&](Image& img) {
                if (noise2)
                    img.blendNoise2(x, y, w, h, colour, selR, selG, selB, selA, seed, mode);
                else
                    img.blendNoise(x, y, w, h, colour, selR, selG, selB, selA, seed, mode);
            },
            "case " + std::to_string(n) + " format " + std::to_string(format) + " mode " + std::to_string(mode) +
                (noise2 ? " noise2" : " noise") + " sel " + std::to_string(selR) + "," + std::to_string(selG) + "," +
                std::to_string(selB) + "," + std::to_string(selA));
        if (HasFatalFailure())
            return;
    }
}

// Runs op on two random rasters (destination first) copied at the scalar
// level and at each vector level; both rasters must agree byte for byte.
void expectPairAgrees(const Raster& dst, const Raster& src, const std::function<void(Image&, const Image&)>& op,
                      const std::string& what)
{
    Raster wantD = testsupport::copyRaster(dst), wantS = testsupport::copyRaster(src);
    {
        testsupport::RowLevelCap cap(RowLevel::Scalar);
        op(*wantD.image, *wantS.image);
    }
    for (RowLevel level : testsupport::rowLevels()) {
        if (level == RowLevel::Scalar)
            continue;
        Raster gotD = testsupport::copyRaster(dst), gotS = testsupport::copyRaster(src);
        {
            testsupport::RowLevelCap cap(level);
            op(*gotD.image, *gotS.image);
        }
        ASSERT_EQ(gotD.memory, wantD.memory) << what << " at " << testsupport::rowLevelName(level);
        ASSERT_EQ(gotS.memory, wantS.memory) << what << " (source) at " << testsupport::rowLevelName(level);
    }
}

struct StretchCase {
    int dstFormat, srcFormat;
    bool mmx;
    int opacity;
    std::string name() const
    {
        return std::to_string(dstFormat) + "<-" + std::to_string(srcFormat) + (mmx ? " mmx" : " plain") + " opacity " +
               std::to_string(opacity);
    }
};

StretchCase randomStretchCase(std::mt19937& rng)
{
    static const int opacities[] = {255, 255, 1, 128, 254, 300};
    return {randomInt(rng, 0, 1) ? 9 : 8, randomInt(rng, 0, 1) ? 9 : 8, randomInt(rng, 0, 1) != 0,
            opacities[randomInt(rng, 0, 5)]};
}

Raster stretchRaster(int format, std::mt19937& rng, int maxWidth, int maxHeight)
{
    testsupport::RasterShape shape = testsupport::randomShape(format, rng, 23);
    shape.width = randomInt(rng, 1, maxWidth);
    shape.height = randomInt(rng, 1, maxHeight);
    Raster r = testsupport::makeRaster(shape, rng);
    // Alpha bytes of 0 and 255 often, for the shortcuts of the rows.
    if (format == 9 && randomInt(rng, 0, 1))
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x) {
                uint8_t& a = r.at(x, y)[3];
                a = a < 64 ? 0 : a > 192 ? 255 : a;
            }
    return r;
}

TEST(VectorStretchRows, NearestStretchAndStretchAddEqualTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchRows.NearestStretchAndStretchAddEqualTheScalarRows")));
    for (int n = 0; n < 500 * testsupport::blendref::soakFactor(); ++n) {
        const StretchCase c = randomStretchCase(rng);
        const bool add = n % 5 == 0;
        Raster dst = stretchRaster(add ? 8 : c.dstFormat, rng, n % 4 == 0 ? 300 : 60, 12);
        Raster src = stretchRaster(add ? 8 : c.srcFormat, rng, n % 4 == 0 ? 300 : 60, 12);
        if (n % 3 == 0)
            dst.image->clipRect = {randomInt(rng, 0, 3), 1, dst.image->width - randomInt(rng, 0, 3), dst.image->height};
        const int dx = randomInt(rng, -8, 20), dy = randomInt(rng, -3, 5);
        const int dw = randomInt(rng, 1, dst.image->width + 40), dh = randomInt(rng, 1, 20);
        const int sx = randomInt(rng, -6, 10), sy = randomInt(rng, -3, 4);
        const int sw = randomInt(rng, 1, src.image->width + 10), sh = randomInt(rng, 1, 16);
        testsupport::RowSwitch rows(c.mmx);
        expectPairAgrees(
            dst, src,
            [&](Image& d, const Image& s) {
                if (add)
                    d.stretchDrawAdd(&s, dx, dy, dw, dh, sx, sy, sw, sh, c.opacity);
                else
                    d.stretchDraw(&s, dx, dy, dw, dh, sx, sy, sw, sh, c.opacity);
            },
            "case " + std::to_string(n) + (add ? " add " : " ") + c.name());
        if (HasFatalFailure())
            return;
    }
}

TEST(VectorStretchRows, SmoothStretchEqualsTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchRows.SmoothStretchEqualsTheScalarRows")));
    for (int n = 0; n < 500 * testsupport::blendref::soakFactor(); ++n) {
        const StretchCase c = randomStretchCase(rng);
        Raster dst = stretchRaster(c.dstFormat, rng, n % 4 == 0 ? 300 : 60, 12);
        Raster src = stretchRaster(c.srcFormat, rng, n % 4 == 0 ? 300 : 60, 12);
        if (n % 3 == 0)
            dst.image->clipRect = {randomInt(rng, 0, 3), 1, dst.image->width - randomInt(rng, 0, 3), dst.image->height};
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        const double dx = randomInt(rng, -8, 20) + 0.5 * u(rng), dy = randomInt(rng, -3, 5) + 0.5 * u(rng);
        const double dw = randomInt(rng, 1, dst.image->width + 40) + 0.9 * std::abs(u(rng));
        const double dh = randomInt(rng, 1, 20) + 0.9 * std::abs(u(rng));
        // Whole source pixels often (fractions of 0 in one or both axes).
        const double sx = randomInt(rng, -4, 8) + (n % 3 ? u(rng) : 0.0), sy = randomInt(rng, -3, 4) + (n % 5 ? u(rng) : 0.0);
        const double sw = n % 7 == 0 ? dw : randomInt(rng, 1, src.image->width + 10) + std::abs(u(rng));
        const double sh = n % 11 == 0 ? dh : randomInt(rng, 1, 16) + std::abs(u(rng));
        testsupport::RowSwitch rows(c.mmx);
        expectPairAgrees(
            dst, src, [&](Image& d, const Image& s) { d.stretchDrawSmooth(&s, dx, dy, dw, dh, sx, sy, sw, sh, c.opacity); },
            "case " + std::to_string(n) + " " + c.name());
        if (HasFatalFailure())
            return;
    }
}

// Destination rows built from shared source rows: scales just above 1, whole
// scales (rows of fraction 0 between mixed ones), large scales, mild shrinks
// (still shared) and stronger ones (not), tall enough that the two held rows
// are replaced many times, odd widths, narrow sources, clipped on every side.
TEST(VectorStretchRows, SmoothStretchSharedRowsEqualTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchRows.SmoothStretchSharedRowsEqualTheScalarRows")));
    static const double scales[] = {1.0, 1.0001, 1.003, 1.25, 1.5, 2.0, 3.7, 17.0, 0.9, 0.75, 0.67, 0.5};
    constexpr int kScales = int(sizeof scales / sizeof scales[0]);
    for (int n = 0; n < 400 * testsupport::blendref::soakFactor(); ++n) {
        const StretchCase c = randomStretchCase(rng);
        const double scaleX = scales[randomInt(rng, 0, kScales - 1)];
        const double scaleY = n % 3 == 0 ? scaleX : scales[randomInt(rng, 0, kScales - 1)];
        Raster src = stretchRaster(c.srcFormat, rng, n % 4 == 0 ? 9 : 120, 40);
        Raster dst = stretchRaster(c.dstFormat, rng, 260, 60);
        if (n % 2 == 0)
            dst.image->clipRect = {randomInt(rng, 0, 5), randomInt(rng, 0, 5), dst.image->width - randomInt(rng, 0, 5),
                                   dst.image->height - randomInt(rng, 0, 5)};
        // Whole positions often, so that fractions of 0 come up.
        const bool whole = n % 4 == 1;
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double sx = randomInt(rng, -2, 3) + (whole ? 0.0 : u(rng)), sy = randomInt(rng, -2, 3) + (whole ? 0.0 : u(rng));
        const double sw = std::max(1.0, src.image->width - sx + randomInt(rng, -1, 2));
        const double sh = std::max(1.0, src.image->height - sy + randomInt(rng, -1, 2));
        const double dx = randomInt(rng, -6, 10) + (whole ? 0.0 : u(rng)), dy = randomInt(rng, -6, 6) + (whole ? 0.0 : u(rng));
        const double dw = sw * scaleX, dh = sh * scaleY;
        testsupport::RowSwitch rows(c.mmx);
        expectPairAgrees(
            dst, src, [&](Image& d, const Image& s) { d.stretchDrawSmooth(&s, dx, dy, dw, dh, sx, sy, sw, sh, c.opacity); },
            "case " + std::to_string(n) + " " + c.name() + " scales " + std::to_string(scaleX) + " " +
                std::to_string(scaleY));
        if (HasFatalFailure())
            return;
    }
}

// Nearest stretches at scales from 1/37 to 37 in either axis: the shuffled
// gathers (one and two loads, and widths where no plan fits), the chunk
// counts around the last whole store, repeated destination rows, clips and
// bottom-up pitches, for all four format pairs.
TEST(VectorStretchRows, NearestStretchAtEveryScaleEqualsTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchRows.NearestStretchAtEveryScaleEqualsTheScalarRows")));
    static const double scales[] = {1.0 / 37, 0.25, 0.4, 0.43, 0.5, 0.75, 0.8, 0.95, 1.05, 1.5, 2, 3.7, 37};
    constexpr int kScales = int(sizeof scales / sizeof scales[0]);
    for (int n = 0; n < 700 * testsupport::blendref::soakFactor(); ++n) {
        StretchCase c = randomStretchCase(rng);
        if (n % 2 == 0)
            c.opacity = 255;
        const double scaleX = scales[randomInt(rng, 0, kScales - 1)];
        const double scaleY = n % 3 == 0 ? scales[randomInt(rng, 0, kScales - 1)] : randomInt(rng, 0, 1) ? 0.5 : 3.7;
        // Up to a few hundred pixels the rows run in segments of a few chunks.
        const int dw = randomInt(rng, 1, n % 8 == 0 ? 1400 : n % 4 == 0 ? 260 : 48);
        const int dh = randomInt(rng, 1, scaleY > 10 ? 80 : 14);
        const int sw = std::max(1, int(std::lround(dw / scaleX)) + (n % 5 == 0 ? randomInt(rng, -1, 1) : 0));
        const int sh = std::max(1, std::min(60, int(std::lround(dh / scaleY))));
        testsupport::RasterShape dSpec = testsupport::randomShape(c.dstFormat, rng, 23);
        dSpec.width = dw + randomInt(rng, 0, 6);
        dSpec.height = dh + randomInt(rng, 0, 3);
        testsupport::RasterShape sSpec = testsupport::randomShape(c.srcFormat, rng, 23);
        sSpec.width = std::max(1, sw + randomInt(rng, -3, 3));
        sSpec.height = std::max(1, sh + randomInt(rng, -2, 2));
        Raster dst = testsupport::makeRaster(dSpec, rng);
        Raster src = testsupport::makeRaster(sSpec, rng);
        if (n % 3 == 0)
            dst.image->clipRect = {randomInt(rng, 0, 5), randomInt(rng, 0, 2), dSpec.width - randomInt(rng, 0, 5),
                                   dSpec.height};
        const int dx = randomInt(rng, -4, 4) - dSpec.originX, dy = randomInt(rng, -2, 2) - dSpec.originY;
        const int sx = randomInt(rng, -4, 4) - sSpec.originX, sy = randomInt(rng, -2, 2) - sSpec.originY;
        testsupport::RowSwitch rows(c.mmx);
        expectPairAgrees(
            dst, src, [&](Image& d, const Image& s) { d.stretchDraw(&s, dx, dy, dw, dh, sx, sy, sw, sh, c.opacity); },
            "case " + std::to_string(n) + " " + c.name() + " " + std::to_string(sw) + "x" + std::to_string(sh) +
                " -> " + std::to_string(dw) + "x" + std::to_string(dh));
        if (HasFatalFailure())
            return;
    }
}

// The gathers read only the sampled bytes of a source row: a one-row source
// in a heap block of its exact size (the sanitizer reports any byte past it),
// every destination width up to a few chunks, sources ending exactly at the
// last sampled pixel or just past it.
TEST(VectorStretchRows, NearestGathersReadNothingPastTheSampledPixels)
{
    std::mt19937 rng(29);
    for (int srcFormat : {8, 9}) {
        const int bpp = srcFormat == 8 ? 3 : 4;
        for (int sw = 1; sw <= 70; sw += sw < 24 ? 1 : 7) {
            for (int dw : {1, 3, 4, 5, 6, 9, 10, 11, 16, 21, 33, 40, 64, 77, 319, 320, 321, 643}) {
                if (dw == sw)
                    continue;
                for (int extra : {0, 1}) {
                    // The last destination pixel samples the last column but extra.
                    const int width = int(int64_t(dw - 1) * sw / dw) + 1 + extra;
                    std::vector<uint8_t> pixels(size_t(width * bpp));
                    for (auto& b : pixels)
                        b = uint8_t(rng());
                    const boost::shared_ptr<Image> src(
                        srcFormat == 8 ? static_cast<Image*>(new ImageBRGB(nullptr, pixels.data(), width, 1, 0, 0, width * 3, 3))
                                       : new ImageBARGB(nullptr, pixels.data(), width, 1, 0, 0, width * 4, 4));
                    testsupport::RasterShape shape;
                    shape.format = srcFormat;
                    shape.width = dw;
                    shape.height = 3;
                    Raster dst = testsupport::makeRaster(shape, rng);
                    expectLevelsAgree(
                        dst, [&](Image& d) { d.stretchDraw(src.get(), 0, 0, dw, 3, 0, 0, sw, 1, 255); },
                        std::to_string(bpp) + " bytes " + std::to_string(sw) + " -> " + std::to_string(dw));
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// Same-image stretches shifted down and up by a few rows: destination rows
// that repeat a source row, and source rows that earlier rows overwrote.
TEST(VectorStretchRows, SameImageAcrossRowsEqualsTheScalarRows)
{
    std::mt19937 rng(43);
    for (int n = 0; n < 120; ++n) {
        StretchCase c = randomStretchCase(rng);
        c.srcFormat = c.dstFormat;
        Raster r = stretchRaster(c.dstFormat, rng, 90, 24);
        const int w = r.image->width, h = r.image->height;
        const int dx = randomInt(rng, -3, 5), sx = randomInt(rng, -3, 5);
        const int dy = randomInt(rng, -3, 8), sy = randomInt(rng, -3, 8);
        const int dw = randomInt(rng, 1, w + 5), sw = randomInt(rng, 1, w + 5);
        const int dh = randomInt(rng, 1, h + 5), sh = randomInt(rng, 1, std::max(1, h / 3));
        testsupport::RowSwitch rows(c.mmx);
        expectLevelsAgree(
            r, [&](Image& img) { img.stretchDraw(&img, dx, dy, dw, dh, sx, sy, sw, sh, c.opacity); },
            "case " + std::to_string(n) + " " + c.name());
        if (HasFatalFailure())
            return;
    }
}

// A stretch of an image onto itself reads pixels the row has already written,
// as the scalar rows do.
TEST(VectorStretchRows, SameImageEqualsTheScalarRows)
{
    std::mt19937 rng(41);
    for (int n = 0; n < 80; ++n) {
        const StretchCase c = randomStretchCase(rng);
        Raster r = stretchRaster(c.dstFormat, rng, 120, 10);
        const int w = r.image->width, h = r.image->height;
        const int dx = randomInt(rng, -3, 5), sx = randomInt(rng, -3, 5);
        const int dw = randomInt(rng, 1, w + 5), sw = randomInt(rng, 1, w + 5);
        testsupport::RowSwitch rows(c.mmx);
        expectLevelsAgree(
            r,
            [&](Image& img) {
                if (n % 2)
                    img.stretchDraw(&img, dx, 0, dw, h, sx, 0, sw, h, c.opacity);
                else
                    img.stretchDrawSmooth(&img, dx + 0.25, 0, dw, h, sx + 0.5, 0.5, sw, h - 0.5, c.opacity);
            },
            "case " + std::to_string(n) + " " + c.name());
        if (HasFatalFailure())
            return;
    }
}

// The copies of the ARGB image (draw from RGB, copy, copyColor, copyOpaque,
// copyWithAlpha) from RGB and ARGB sources, and onto itself.
TEST(VectorStretchRows, ArgbCopiesEqualTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchRows.ArgbCopiesEqualTheScalarRows")));
    static const int alphas[] = {0, 1, 128, 254, 255, 300};
    for (int n = 0; n < 600 * testsupport::blendref::soakFactor(); ++n) {
        const int srcFormat = randomInt(rng, 0, 1) ? 9 : 8;
        const int kind = randomInt(rng, 0, 4);
        const int alpha = alphas[randomInt(rng, 0, 5)];
        const bool self = n % 6 == 0;
        Raster dst = stretchRaster(9, rng, n % 4 == 0 ? 200 : 50, 8);
        Raster src = stretchRaster(self ? 9 : srcFormat, rng, n % 4 == 0 ? 200 : 50, 8);
        const int dx = randomInt(rng, -5, 20), dy = randomInt(rng, -2, 4), sx = randomInt(rng, -5, 20),
                  sy = randomInt(rng, -2, 4);
        const int w = randomInt(rng, 1, 220), h = randomInt(rng, 1, 10);
        expectPairAgrees(
            dst, src,
            [&](Image& d, const Image& sImg) {
                const Image* s = self ? &d : &sImg;
                switch (kind) {
                case 0: d.draw(s, dx, dy, sx, sy, w, h); break;
                case 1: d.copy(s, dx, dy, sx, sy, w, h); break;
                case 2: d.copyColor(s, dx, dy, sx, sy, w, h); break;
                case 3: d.copyOpaque(s, dx, dy, sx, sy, w, h); break;
                default: d.copyWithAlpha(s, dx, dy, sx, sy, w, h, alpha); break;
                }
            },
            "case " + std::to_string(n) + " kind " + std::to_string(kind) + " source " +
                std::to_string(self ? 9 : srcFormat) + (self ? " self" : "") + " alpha " + std::to_string(alpha));
        if (HasFatalFailure())
            return;
    }
}

// The RGB image's copies from ARGB sources (B, G, R taken, alpha dropped).
TEST(VectorStretchRows, RgbCopiesFromArgbEqualTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchRows.RgbCopiesFromArgbEqualTheScalarRows")));
    for (int n = 0; n < 200 * testsupport::blendref::soakFactor(); ++n) {
        Raster dst = stretchRaster(8, rng, n % 4 == 0 ? 200 : 50, 8);
        Raster src = stretchRaster(9, rng, n % 4 == 0 ? 200 : 50, 8);
        const int dx = randomInt(rng, -5, 20), dy = randomInt(rng, -2, 4), sx = randomInt(rng, -5, 20),
                  sy = randomInt(rng, -2, 4);
        const int w = randomInt(rng, 1, 220), h = randomInt(rng, 1, 10);
        const bool colour = n % 2;
        expectPairAgrees(
            dst, src,
            [&](Image& d, const Image& s) {
                if (colour)
                    d.copyColor(&s, dx, dy, sx, sy, w, h);
                else
                    d.copy(&s, dx, dy, sx, sy, w, h);
            },
            "case " + std::to_string(n));
        if (HasFatalFailure())
            return;
    }
}

// stretchCopyFiltered: bilinear enlargements (and box shrinks), clipped,
// between two images and onto itself.
TEST(VectorStretchRows, FilteredCopyEqualsTheScalarRows)
{
    std::mt19937 rng(uint32_t(testsupport::blendref::testSeed("VectorStretchRows.FilteredCopyEqualsTheScalarRows")));
    for (int n = 0; n < 300 * testsupport::blendref::soakFactor(); ++n) {
        const bool self = n % 5 == 0;
        Raster dst = stretchRaster(8, rng, n % 4 == 0 ? 300 : 60, 12);
        Raster src = stretchRaster(8, rng, n % 4 == 0 ? 150 : 40, 10);
        if (n % 3 == 0)
            dst.image->clipRect = {randomInt(rng, 0, 3), 1, dst.image->width - randomInt(rng, 0, 3), dst.image->height};
        const int dx = randomInt(rng, -8, 20), dy = randomInt(rng, -3, 5);
        const int dw = randomInt(rng, 1, dst.image->width + 40), dh = randomInt(rng, 1, 20);
        const int sx = randomInt(rng, -6, 10), sy = randomInt(rng, -3, 4);
        const int sw = randomInt(rng, 1, src.image->width + 10), sh = randomInt(rng, 1, 16);
        expectPairAgrees(
            dst, src,
            [&](Image& d, const Image& s) { d.stretchCopyFiltered(self ? &d : &s, dx, dy, dw, dh, sx, sy, sw, sh); },
            "case " + std::to_string(n) + (self ? " self" : ""));
        if (HasFatalFailure())
            return;
    }
}

}  // namespace

// The noise and stretch vector rows against the scalar rows: the same call on
// copies of one random raster at the scalar level and at each vector level
// must leave every byte, guards included, the same.
#include "image/raster/BlendFill.h"
#include "image/raster/VectorStretch.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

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
        const VectorStretchTable* t = level == RowLevel::Sse2 ? sse2StretchTable()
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
        testsupport::RasterSpec spec = testsupport::randomSpec(format, rng, 23);
        spec.width = randomInt(rng, 1, n % 5 == 0 ? 700 : 90);
        spec.height = randomInt(rng, 1, 9);
        Raster r = testsupport::makeRaster(spec, rng);
        if (n % 3 == 0)
            r.image->clipRect = {randomInt(rng, 0, 3), 1, spec.width - randomInt(rng, 0, 3), spec.height};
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
        const int x = randomInt(rng, -20, spec.width), y = randomInt(rng, -3, spec.height);
        const int w = randomInt(rng, 1, spec.width + 30), h = randomInt(rng, 1, spec.height + 4);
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

}  // namespace

// Stretched, smooth, filtered and rotated drawing of the bitmap classes, each
// on the plain rows (arg 0) and the MMX rows (arg 1).
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

using namespace nuvo::image;

// Same filling as in the filter benchmarks, but with a seed per image, so source and destination
// hold different bytes. The row width comes from getBytesPerPixel().
template <class P>
void fill(const P& img, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < img->height; ++y) {
        uint8_t* row = img->getPixelAddress(0, y);
        for (int k = 0; k < img->width * img->getBytesPerPixel(); ++k)
            row[k] = static_cast<uint8_t>(rng());
    }
}

// Destination 1280 x 720; the source is the destination size divided by the
// scale (x 1000 in the argument).
void stretchCase(benchmark::State& state, bool smooth, int srcFormat)
{
    // The first argument is the scale times 1000. 2000 enlarges a 640 x 360 source, 500 reduces a
    // 2560 x 1440 one, and 1370 gives a ratio that is not a whole number, with the source cut down
    // to 934 x 525.
    const double scale = state.range(0) / 1000.0;
    testsupport::RowSwitch rows(state.range(1) != 0);
    const int sw = static_cast<int>(1280 / scale), sh = static_cast<int>(720 / scale);
    auto dst = createImageBRGB(1280, 720);
    boost::shared_ptr<Image> src;
    // Format 8 gives an RGB source; any other value gives ARGB.
    if (srcFormat == 8)
        src = createImageBRGB(sw, sh);
    else
        src = createImageBARGB(sw, sh, false);
    // The destination is filled as well, so its starting pixels are the same in every run.
    fill(dst, 1);
    fill(src, 2);
    for (auto _ : state) {
        if (smooth)
            dst->stretchDrawSmooth(src.get(), 0, 0, 1280, 720, 0, 0, sw, sh, 255);
        else
            dst->stretchDraw(src.get(), 0, 0, 1280, 720, 0, 0, sw, sh, 255);
        benchmark::DoNotOptimize(dst->pixels);
    }
    // Items are destination pixels, so rates stay comparable across scales whose source sizes
    // differ.
    state.SetItemsProcessed(state.iterations() * 1280 * 720);
}

void BM_StretchDrawRgb(benchmark::State& state) { stretchCase(state, false, 8); }
void BM_StretchDrawArgb(benchmark::State& state) { stretchCase(state, false, 9); }
void BM_StretchDrawSmoothRgb(benchmark::State& state) { stretchCase(state, true, 8); }
void BM_StretchDrawSmoothArgb(benchmark::State& state) { stretchCase(state, true, 9); }

// Every scale is run once with each row setting.
#define SCALES ->Args({2000, 0})->Args({2000, 1})->Args({500, 0})->Args({500, 1})->Args({1370, 0})->Args({1370, 1})
BENCHMARK(BM_StretchDrawRgb) SCALES;
BENCHMARK(BM_StretchDrawArgb) SCALES;
BENCHMARK(BM_StretchDrawSmoothRgb) SCALES;
BENCHMARK(BM_StretchDrawSmoothArgb) SCALES;

void BM_StretchCopyFiltered(benchmark::State& state)
{
    testsupport::RowSwitch rows(state.range(0) != 0);
    auto src = createImageBRGB(1280, 720);
    // The destination is one eighth of the source on each side, so each destination pixel covers
    // an 8 x 8 block of source pixels.
    auto dst = createImageBRGB(160, 90);
    fill(src, 3);
    for (auto _ : state) {
        dst->stretchCopyFiltered(src.get(), 0, 0, 160, 90, 0, 0, 1280, 720);
        benchmark::DoNotOptimize(dst->pixels);
    }
}
BENCHMARK(BM_StretchCopyFiltered)->Arg(0)->Arg(1);

void BM_DrawRotated30(benchmark::State& state)
{
    testsupport::RowSwitch rows(state.range(1) != 0);
    auto dst = createImageBRGB(1280, 720);
    boost::shared_ptr<Image> src;
    if (state.range(0) == 8)
        src = createImageBRGB(1280, 720);
    else
        src = createImageBARGB(1280, 720, false);
    fill(dst, 4);
    fill(src, 5);
    // Thirty degrees in radians, about 0.524, turned about the frame centre (640, 360).
    const float angle = 30.0f * 3.14159265f / 180.0f;
    for (auto _ : state) {
        dst->drawRotated(src.get(), 0, 0, 1280, 720, 0, 0, 1280, 720, 640, 360, angle, 255);
        benchmark::DoNotOptimize(dst->pixels);
    }
}
// The first argument is the source format as in stretchCase; the second is the row setting, as in
// the stretch cases.
BENCHMARK(BM_DrawRotated30)->Args({8, 0})->Args({8, 1})->Args({9, 0})->Args({9, 1});

} // namespace

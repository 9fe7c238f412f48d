// Blurs, colour filters and transitions per 1280 x 720 frame.
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace nuvo::image;

namespace {

// Every benchmark here works on whole frames of this size, and items processed are counted as W *
// H pixels per iteration, so the reported rate is pixels per second.
constexpr int W = 1280, H = 720;

// Fills the visible bytes of each row, width * bytesPerPixel of them, from a generator with the
// fixed seed 9, so every run sees the same pixels. Rows are reached one at a time through
// getPixelAddress, so any bytes past a row's end are left as they were.
template <class T>
void randomise(T& img)
{
    std::mt19937 rng(9);
    for (int y = 0; y < img->height; ++y) {
        uint8_t* p = img->getPixelAddress(0, y);
        for (int x = 0; x < img->width * img->bytesPerPixel; ++x) {
            p[x] = static_cast<uint8_t>(rng());
        }
    }
}

void BoxBlurArgb(benchmark::State& state)
{
    const int r = static_cast<int>(state.range(0));
    auto src = createImageBARGB(W, H, false);
    randomise(src);
    auto dst = createImageBARGB(W, H, false);
    for (auto _ : state) {
        // The last argument is the pixel count of the (2r + 1)-square box: 9 for r = 1, 289 for r
        // = 8.
        dst->drawBoxBlur(src.get(), 0, 0, W, H, 0, 0, W, H, 0, 0, r, r, (2 * r + 1) * (2 * r + 1));
        // Marks memory as read, so the blur's writes into dst count as used and the call is kept.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BoxBlurHorizontalRgb(benchmark::State& state)
{
    const int r = static_cast<int>(state.range(0));
    auto src = createImageBRGB(W, H);
    randomise(src);
    auto dst = createImageBRGB(W, H);
    for (auto _ : state) {
        // Only a horizontal run here, so the count is 2r + 1 pixels: 3 for r = 1, 257 for r = 128.
        dst->drawBoxBlurHorizontal(src.get(), 0, 0, W, H, 0, 0, W, 0, r, 2 * r + 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// Timing loop shared by the single-call filters. fn runs once per iteration, and throughput is
// counted per frame pixel as in the blur benchmarks.
template <class Fn>
void frames(benchmark::State& state, Fn fn)
{
    // Held for the whole loop with true, the setting that arg 1 picks in the stretch benchmarks.
    testsupport::RowSwitch rows(true);
    for (auto _ : state) {
        fn();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void Crossfade(benchmark::State& state)
{
    auto a = createImageBRGB(W, H), b = createImageBRGB(W, H), d = createImageBRGB(W, H);
    randomise(a);
    randomise(b);
    frames(state, [&] { d->crossfade(a.get(), b.get(), 0, 0, 0, 0, 0, 0, W, H, 100); });
}

void CrossfadeMasked(benchmark::State& state)
{
    auto a = createImageBRGB(W, H), b = createImageBRGB(W, H), d = createImageBRGB(W, H);
    auto mask = createImageBS(W, H);
    randomise(a);
    // The mask gets random bytes too, so the mask values vary from pixel to pixel.
    randomise(mask);
    frames(state, [&] { d->crossfadeMasked(a.get(), b.get(), 0, 0, 0, 0, 0, 0, W, H, mask.get()); });
}

void CrossfadeAlpha(benchmark::State& state)
{
    auto a = createImageBARGB(W, H, false), b = createImageBARGB(W, H, false), d = createImageBARGB(W, H, true);
    randomise(a);
    randomise(b);
    frames(state, [&] { d->crossfadeAlpha(a.get(), b.get(), 0, 0, 0, 0, 0, 0, W, H, 100); });
}

void MapLevels(benchmark::State& state)
{
    auto src = createImageBS(W, H), d = createImageBS(W, H);
    randomise(src);
    frames(state, [&] { d->mapLevels(src.get(), 0, 0, 0, 0, W, H, 0, 255, 50, 150); });
}

void AdjustHsl(benchmark::State& state)
{
    auto src = createImageBRGB(W, H), d = createImageBRGB(W, H);
    randomise(src);
    frames(state, [&] { d->adjustHsl(src.get(), 0, 0, 0, 0, W, H, 300, 400, 50); });
}

} // namespace

// Each radius is its own run, so cost against box size can be read from 1 up to 128.
BENCHMARK(BoxBlurArgb)->Arg(1)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BoxBlurHorizontalRgb)->Arg(1)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(Crossfade);
BENCHMARK(CrossfadeMasked);
BENCHMARK(CrossfadeAlpha);
BENCHMARK(MapLevels);
BENCHMARK(AdjustHsl);

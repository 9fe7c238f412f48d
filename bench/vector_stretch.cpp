// The noise, stretch and colour-copy rows of the vector stretch family at each
// row level (last argument: 0 scalar, 1 SSE2, 2 AVX2) on 1280 x 720 images.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace nuvo::image;

// Every destination is 1280 × 720, so each timed call covers 921600 pixels.
constexpr int kW = 1280, kH = 720;

// Format 8 gives an RGB image; any other value gives an ARGB one. Each row is filled byte by byte
// from a Mersenne Twister seeded with `seed`, covering width × bytes-per-pixel bytes, so the
// content repeats from run to run.
boost::shared_ptr<Image> make(int format, int w, int h, uint32_t seed)
{
    boost::shared_ptr<Image> img;
    if (format == 8)
        img = createImageBRGB(w, h);
    else
        img = createImageBARGB(w, h, false);
    std::mt19937 rng(seed);
    for (int y = 0; y < img->height; ++y) {
        uint8_t* row = img->getPixelAddress(0, y);
        for (int k = 0; k < img->width * img->getBytesPerPixel(); ++k)
            row[k] = static_cast<uint8_t>(rng());
    }
    return img;
}

// levelArg: the index of the level argument.
template <class Fn>
void run(benchmark::State& state, int levelArg, int64_t pixels, Fn fn)
{
    // The level is read from the argument at `levelArg`; a level above what the machine supports
    // skips the run instead of measuring a fallback.
    const auto level = static_cast<RowLevel>(state.range(levelArg));
    if (level > detectedRowLevel()) {
        state.SkipWithError("level not available");
        return;
    }
    // The cap stays in scope through the whole timed loop.
    testsupport::RowLevelCap cap(level);
    for (auto _ : state) {
        fn();
        // ClobberMemory keeps the writes into the images from being optimised away.
        benchmark::ClobberMemory();
    }
    // Items are pixels, so the reported rate is pixels per second: iterations × 921600.
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

// Args: destination format, mode, alpha selector (56: opaque colour, 24:
// noise alpha, 32: constant coverage 0x80 in the blue byte), level.
void BM_Noise(benchmark::State& state)
{
    auto img = make(int(state.range(0)), kW, kH, 1);
    const int mode = int(state.range(1));
    const uint32_t selA = uint32_t(state.range(2));
    // Selector 32 is paired with the grey colour, the other selectors with the second colour.
    const uint32_t colour = selA == 32 ? 0xFF808080u : 0xFF8080FFu;
    // The seed advances each call, so every iteration draws different noise.
    uint32_t seed = 1;
    run(state, 3, kW * kH, [&] { img->blendNoise(0, 0, kW, kH, colour, 0, 8, 16, selA, seed++, mode); });
}

void BM_Noise2Argb(benchmark::State& state)
{
    // Only an ARGB destination is made, so this benchmark's level is argument 2.
    auto img = make(9, kW, kH, 1);
    const int mode = int(state.range(0));
    const uint32_t selA = uint32_t(state.range(1));
    uint32_t seed = 1;
    run(state, 2, kW * kH, [&] { img->blendNoise2(0, 0, kW, kH, 0xFF8080FFu, 0, 8, 16, selA, seed++, mode); });
}

// Args: destination format, source format, scale x 1000, opacity, mmx, level.
void BM_StretchSmooth(benchmark::State& state)
{
    // The scale is given × 1000: 2000 means 2.0, a 640 × 360 source enlarged to 1280 × 720; 500
    // means 0.5, a 2560 × 1440 source reduced.
    const double scale = double(state.range(2)) / 1000.0;
    const int sw = int(kW / scale), sh = int(kH / scale);
    auto dst = make(int(state.range(0)), kW, kH, 2);
    auto src = make(int(state.range(1)), sw, sh, 3);
    const int opacity = int(state.range(3));
    // The switch is set from argument 4 and held for the whole run.
    testsupport::RowSwitch rows(state.range(4) != 0);
    run(state, 5, kW * kH, [&] { dst->stretchDrawSmooth(src.get(), 0, 0, kW, kH, 0, 0, sw, sh, opacity); });
}

void BM_StretchNearest(benchmark::State& state)
{
    const double scale = double(state.range(2)) / 1000.0;
    const int sw = int(kW / scale), sh = int(kH / scale);
    auto dst = make(int(state.range(0)), kW, kH, 2);
    auto src = make(int(state.range(1)), sw, sh, 3);
    const int opacity = int(state.range(3));
    testsupport::RowSwitch rows(state.range(4) != 0);
    run(state, 5, kW * kH, [&] { dst->stretchDraw(src.get(), 0, 0, kW, kH, 0, 0, sw, sh, opacity); });
}

// Args: opacity, level.
void BM_StretchAdd(benchmark::State& state)
{
    auto dst = make(8, kW, kH, 2);
    // A half-size RGB source, so every call doubles it in both directions.
    auto src = make(8, kW / 2, kH / 2, 3);
    const int opacity = int(state.range(0));
    run(state, 1, kW * kH, [&] { dst->stretchDrawAdd(src.get(), 0, 0, kW, kH, 0, 0, kW / 2, kH / 2, opacity); });
}

// Args: source format, kind (0 draw, 1 copyColor, 2 copyWithAlpha 100), level.
void BM_ArgbCopy(benchmark::State& state)
{
    auto dst = make(9, kW, kH, 2);
    auto src = make(int(state.range(0)), kW, kH, 3);
    const int kind = int(state.range(1));
    run(state, 2, kW * kH, [&] {
        // `kind` picks the operation each iteration: 0 draw, 1 copyColor, anything else
        // copyWithAlpha at 100.
        if (kind == 0)
            dst->draw(src.get(), 0, 0, 0, 0, kW, kH);
        else if (kind == 1)
            dst->copyColor(src.get(), 0, 0, 0, 0, kW, kH);
        else
            dst->copyWithAlpha(src.get(), 0, 0, 0, 0, kW, kH, 100);
    });
}

// stretchCopyFiltered enlarging 640 x 360 to 1280 x 720 (bilinear). Args: level.
void BM_FilteredCopyEnlarge(benchmark::State& state)
{
    auto dst = make(8, kW, kH, 2);
    auto src = make(8, kW / 2, kH / 2, 3);
    run(state, 0, kW * kH, [&] { dst->stretchCopyFiltered(src.get(), 0, 0, kW, kH, 0, 0, kW / 2, kH / 2); });
}

// The RGB image's copy from an ARGB source. Args: level.
void BM_RgbCopyFromArgb(benchmark::State& state)
{
    auto dst = make(8, kW, kH, 2);
    // Same size in both images, so this measures the ARGB to RGB conversion alone.
    auto src = make(9, kW, kH, 3);
    run(state, 0, kW * kH, [&] { dst->copy(src.get(), 0, 0, 0, 0, kW, kH); });
}

// Registers three runs per argument list, appending level 0, 1 and 2. The level is always the last
// argument, which is why each benchmark passes the count of its other arguments as `levelArg`.
void levels(benchmark::internal::Benchmark* b, std::vector<int64_t> args)
{
    for (int64_t level : {0, 1, 2}) {
        std::vector<int64_t> a = args;
        a.push_back(level);
        b->Args(a);
    }
}

// 2 formats × 3 modes × 3 selectors × 3 levels: 54 runs.
BENCHMARK(BM_Noise)->Apply([](benchmark::internal::Benchmark* b) {
    for (int format : {8, 9})
        for (int mode : {0, 1, 2})
            for (int sel : {56, 24, 32})
                levels(b, {format, mode, sel});
});
// 3 modes × 2 selectors × 3 levels: 18 runs.
BENCHMARK(BM_Noise2Argb)->Apply([](benchmark::internal::Benchmark* b) {
    for (int mode : {0, 1, 4})
        for (int sel : {56, 24})
            levels(b, {mode, sel});
});
// 16 enlarging combinations of formats, opacity and row switch, plus one reducing case at 0.5;
// with three levels, 51 runs.
BENCHMARK(BM_StretchSmooth)->Apply([](benchmark::internal::Benchmark* b) {
    for (int d : {8, 9})
        for (int s : {8, 9})
            for (int opacity : {255, 128})
                for (int mmx : {0, 1})
                    levels(b, {d, s, 2000, opacity, mmx});
    levels(b, {8, 8, 500, 255, 0});
});
// Four ARGB-destination combinations and two RGB-destination cases, all enlarging by 2; 18 runs
// with the levels.
BENCHMARK(BM_StretchNearest)->Apply([](benchmark::internal::Benchmark* b) {
    for (int opacity : {255, 128})
        for (int mmx : {0, 1})
            levels(b, {9, 8, 2000, opacity, mmx});
    levels(b, {8, 9, 2000, 255, 1});
    levels(b, {8, 8, 2000, 255, 0});
});
BENCHMARK(BM_StretchAdd)->Apply([](benchmark::internal::Benchmark* b) {
    levels(b, {255});
    levels(b, {100});
});
BENCHMARK(BM_FilteredCopyEnlarge)->Apply([](benchmark::internal::Benchmark* b) { levels(b, {}); });
BENCHMARK(BM_RgbCopyFromArgb)->Apply([](benchmark::internal::Benchmark* b) { levels(b, {}); });
// Draw runs only from an RGB source; copyColor and copyWithAlpha run from both formats.
BENCHMARK(BM_ArgbCopy)->Apply([](benchmark::internal::Benchmark* b) {
    levels(b, {8, 0});
    levels(b, {8, 1});
    levels(b, {9, 1});
    levels(b, {8, 2});
    levels(b, {9, 2});
});

}  // namespace

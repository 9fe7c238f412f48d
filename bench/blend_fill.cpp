// blendFill (modes 1, 2, 20 at alpha 255 and 128) and blendNoise2 over a whole
// 1280 x 720 image.
#include "image/ImageMemory.h"
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace nuvo::image;

constexpr int kW = 1280, kH = 720;

template <bool Argb>
boost::shared_ptr<Image> makeImage()
{
    // The ARGB image is made with the extra true argument. The RGB image takes only its size.
    if constexpr (Argb)
        return createImageBARGB(kW, kH, true);
    else
        return createImageBRGB(kW, kH);
}

template <bool Argb>
void BM_BlendFill(benchmark::State& state)
{
    auto img = makeImage<Argb>();
    const int mode = int(state.range(0));
    // The alpha comes from the second argument in the top byte. For alpha 128 the colour is
    // 0x80406080.
    const uint32_t colour = uint32_t(state.range(1)) << 24 | 0x406080u;
    for (auto _ : state) {
        // Each iteration fills the whole image. ClobberMemory keeps the compiler from treating the
        // writes as dead.
        img->blendFill(0, 0, kW, kH, colour, mode);
        benchmark::ClobberMemory();
    }
    // Items are pixels: 1280 * 720 = 921,600 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

template <bool Argb>
void BM_BlendNoise2(benchmark::State& state)
{
    auto img = makeImage<Argb>();
    const uint32_t alphaSelector = uint32_t(state.range(0));
    // The seed advances on each pass, so every iteration draws a different noise pattern.
    uint32_t seed = 1;
    for (auto _ : state) {
        img->blendNoise2(0, 0, kW, kH, 0xFF808080u, 0, 8, 16, alphaSelector, seed++, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void fillArgs(benchmark::internal::Benchmark* b)
{
    // This registers six argument pairs: modes 1, 2 and 20, each at alpha 255 and 128.
    for (int mode : {1, 2, 20})
        for (int alpha : {255, 128})
            b->Args({mode, alpha});
}

BENCHMARK_TEMPLATE(BM_BlendFill, false)->Apply(fillArgs);
BENCHMARK_TEMPLATE(BM_BlendFill, true)->Apply(fillArgs);
// Opaque path (alpha selector 56 of an opaque colour) and coverage path (24).
BENCHMARK_TEMPLATE(BM_BlendNoise2, false)->Arg(56)->Arg(24);
BENCHMARK_TEMPLATE(BM_BlendNoise2, true)->Arg(56)->Arg(24);

}  // namespace

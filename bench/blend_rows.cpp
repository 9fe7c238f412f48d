// Blend blit and stretch rows at 1280 x 720: RGB<-RGB Add, RGB<-ARGB
// AddScaled and ARGB<-ARGB Multiply, at full opacity and at 128.
#include "image/raster/BlendBlit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace nuvo::image;

constexpr int32_t kW = 1280, kH = 720;

// Fixed seeds make the pixel data the same on every run. The size is 1280 * 720 * bpp bytes.
std::vector<uint8_t> randomPixels(int32_t bpp, uint64_t seed)
{
    std::vector<uint8_t> v(size_t(kW) * kH * bpp);
    std::mt19937_64 rng(seed);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

template <class D, class S, BlendMode M>
void BM_BlitRow(benchmark::State& state)
{
    // The destination is blended in place, so each iteration works on the result of the one
    // before.
    auto dst = randomPixels(D::kSize, 1);
    const auto src = randomPixels(S::kSize, 2);
    const int32_t opacity = int32_t(state.range(0));
    for (auto _ : state) {
        // Both strides are packed rows, the width times the pixel size, with no padding.
        BlendBlitMode<D, S, M>(dst.data(), kW * D::kSize, kW, kH, src.data(), kW * S::kSize, opacity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// Enlarges a 640 x 360 source to the whole 1280 x 720 destination.
template <class D, class S, BlendMode M>
void BM_StretchRow(benchmark::State& state)
{
    auto dst = randomPixels(D::kSize, 3);
    auto src = randomPixels(S::kSize, 4);
    const int32_t opacity = int32_t(state.range(0));
    // Both surfaces describe whole 1280 x 720 buffers. The source buffer is allocated at full size
    // even though only a smaller region is read from it.
    const StretchSurface d{dst.data(), kW * D::kSize, kW, kH, 0, 0, 0, 0, kW, kH};
    const StretchSurface s{src.data(), kW * S::kSize, kW, kH, 0, 0, 0, 0, kW, kH};
    for (auto _ : state) {
        // The blend mode is passed as its integer value. The destination area is the whole image
        // and the source area is half its width and height.
        blendStretchSurfaces<D, S>(d, s, 0, 0, kW, kH, 0, 0, kW / 2, kH / 2, opacity, static_cast<int32_t>(M));
        benchmark::ClobberMemory();
    }
    // Items count destination pixels, 921,600 per iteration, not source pixels.
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// Each destination, source and mode combination is run at opacity 255 and at 128.
BENCHMARK_TEMPLATE(BM_BlitRow, PixelRgb, PixelRgb, BlendMode::Add)->Arg(255)->Arg(128);
BENCHMARK_TEMPLATE(BM_BlitRow, PixelRgb, PixelArgb, BlendMode::AddScaled)->Arg(255)->Arg(128);
BENCHMARK_TEMPLATE(BM_BlitRow, PixelArgb, PixelArgb, BlendMode::Multiply)->Arg(255)->Arg(128);
BENCHMARK_TEMPLATE(BM_StretchRow, PixelRgb, PixelRgb, BlendMode::Add)->Arg(255)->Arg(128);
BENCHMARK_TEMPLATE(BM_StretchRow, PixelRgb, PixelArgb, BlendMode::AddScaled)->Arg(255)->Arg(128);
BENCHMARK_TEMPLATE(BM_StretchRow, PixelArgb, PixelArgb, BlendMode::Multiply)->Arg(255)->Arg(128);

}  // namespace

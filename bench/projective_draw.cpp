// Projective drawing of a 1280 x 720 source onto a 1280 x 720 destination
// through a mild perspective that covers the whole destination: smooth and
// nearest RGB<-RGB Normal and Multiply, smooth ARGB<-ARGB Normal. The level
// argument caps the row level (0 scalar, 1 SSE2, 2 AVX2).
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageMemory.h"
#include "image/raster/VectorRows.h"
#include "platform/math/Matrix3.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace nuvo::image;
using nuvo::math::vecmath::Matrix3;

constexpr int kW = 1280, kH = 720;

template <bool Argb>
boost::shared_ptr<Image> makeImage()
{
    boost::shared_ptr<Image> img;
    if constexpr (Argb)
        img = createImageBARGB(kW, kH, true);
    else
        img = createImageBRGB(kW, kH);
    const int bpp = img->getBytesPerPixel();
    for (int y = 0; y < kH; ++y) {
        uint8_t* row = img->getPixelAddress(0, y);
        for (int x = 0; x < kW * bpp; ++x)
            row[x] = uint8_t(x * 7 + y * 13);
    }
    return img;
}

// Source to destination: a slight tilt, scaled up so that the quad covers the destination.
Matrix3 perspective()
{
    return Matrix3(1.1f, 0.02f, 0.00005f, -0.03f, 1.1f, 0.00008f, -40.0f, -30.0f, 1.0f);
}

template <bool Argb>
void BM_Projective(benchmark::State& state)
{
    auto dst = makeImage<Argb>();
    auto src = makeImage<Argb>();
    const int mode = int(state.range(0));
    const bool smooth = state.range(1) != 0;
    const RowLevel saved = rowLevelCap();
    setRowLevelCap(static_cast<RowLevel>(state.range(2)));
    const Matrix3 m = perspective();
    for (auto _ : state) {
        dst->blendProjective(src.get(), m, 0, 0, kW, kH, 255, mode, smooth);
        benchmark::ClobberMemory();
    }
    setRowLevelCap(saved);
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Projective, false)
    ->ArgNames({"mode", "smooth", "level"})
    ->ArgsProduct({{0, 2}, {1, 0}, {0, 1, 2}});
BENCHMARK_TEMPLATE(BM_Projective, true)->ArgNames({"mode", "smooth", "level"})->ArgsProduct({{0, 2}, {1}, {0, 1, 2}});

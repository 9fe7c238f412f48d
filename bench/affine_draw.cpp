// Affine drawing at 1280 x 720: a 30-degree bilinear rotation (RGB<-RGB
// Normal through the copy workers, ARGB<-ARGB Normal and Multiply) and
// nearest rotations (Normal through drawAffine, Add, Multiply), each of a
// whole 1280 x 720 source about its centre, at full opacity. The level
// argument caps the row level (0 scalar, 1 SSE2, 2 AVX2; capped to what the
// processor runs).
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/raster/AffineDraw.h"
#include "image/raster/BlendOps.h"
#include "image/raster/VectorRows.h"
#include "platform/math/Matrix3.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace nuvo::image;
using nuvo::math::vecmath::Matrix3;

// Every surface and every draw covers the whole frame, so each iteration counts kW * kH = 921,600
// pixels.
constexpr int32_t kW = 1280, kH = 720;

// The bytes are declared before the image, so the buffer exists when the image is made over it and
// is destroyed only after the image.
struct Surface {
    std::vector<uint8_t> bytes;
    std::unique_ptr<ImageBitmap> image;
    Surface(int32_t bpp, uint64_t seed) : bytes(size_t(kW) * kH * bpp)
    {
        // Fixed seeds make every run draw the same pixels; the destination (seed 1) and source
        // (seed 2) get different content, and in ARGB the alpha bytes vary too.
        std::mt19937_64 rng(seed);
        for (auto& b : bytes)
            b = uint8_t(rng());
        // Any bpp other than 3 gives ARGB; rows are packed with no padding, e.g. 1280 * 3 = 3840
        // bytes per RGB row.
        if (bpp == 3)
            image = std::make_unique<ImageBRGB>(nullptr, bytes.data(), kW, kH, 0, 0, kW * 3, 3);
        else
            image = std::make_unique<ImageBARGB>(nullptr, bytes.data(), kW, kH, 0, 0, kW * 4, 4);
    }
};

// Turns the source by 30 degrees about its centre, which stays in place.
Matrix3 rotation30()
{
    // a is pi / 6, so c is about 0.866 and s is 0.5.
    const float a = 3.14159265f / 6.0f, c = std::cos(a), s = std::sin(a);
    const float cx = kW / 2.0f, cy = kH / 2.0f;
    // The translation cancels the turn at the centre: for (640, 360), cx * c - cy * s is about
    // 374.3 and cx * s + cy * c about 631.8, giving about (265.7, -271.8), which sends the centre
    // back onto itself.
    return Matrix3(c, s, 0, -s, c, 0, cx - (cx * c - cy * s), cy - (cx * s + cy * c), 1);
}

using Dispatcher = void (*)(Image&, const Image&, const Matrix3&, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t);

// Holds the row level for one benchmark and puts back the one before it when the benchmark ends,
// so the next benchmark does not inherit it.
class LevelCap {
public:
    explicit LevelCap(const benchmark::State& state) : saved_(rowLevelCap())
    {
        // The benchmark's argument 0, 1 or 2 is cast directly to RowLevel.
        setRowLevelCap(static_cast<RowLevel>(state.range(0)));
    }
    ~LevelCap() { setRowLevelCap(saved_); }

private:
    RowLevel saved_;
};

void run(benchmark::State& state, Dispatcher draw, int32_t dstBpp, int32_t srcBpp, BlendMode mode)
{
    const LevelCap cap(state);
    // Setup stays outside the timed loop; only the draw and the clobber are measured.
    Surface dst(dstBpp, 1), src(srcBpp, 2);
    const Matrix3 m = rotation30();
    for (auto _ : state) {
        draw(*dst.image, *src.image, m, 0, 0, kW, kH, 255, static_cast<int32_t>(mode));
        // Keeps the compiler from dropping the writes into the destination as unused.
        benchmark::ClobberMemory();
    }
    // Reports pixels per second over the full destination rectangle.
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// drawAffine (nearest Normal).
void runDrawAffine(benchmark::State& state, int32_t dstBpp, int32_t srcBpp)
{
    const LevelCap cap(state);
    Surface dst(dstBpp, 1), src(srcBpp, 2);
    const Matrix3 m = rotation30();
    for (auto _ : state) {
        // drawAffine takes no blend mode or dispatcher, so this path is always Normal.
        dst.image->drawAffine(src.image.get(), m, 0, 0, kW, kH, 255);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_SmoothRgbFromRgbNormal(benchmark::State& state)
{
    run(state, &blendAffineSmoothRgbFromRgb, 3, 3, BlendMode::Normal);
}
void BM_SmoothArgbFromArgbNormal(benchmark::State& state)
{
    run(state, &blendAffineSmoothArgbFromArgb, 4, 4, BlendMode::Normal);
}
void BM_SmoothArgbFromArgbMultiply(benchmark::State& state)
{
    run(state, &blendAffineSmoothArgbFromArgb, 4, 4, BlendMode::Multiply);
}
void BM_NearestArgbFromArgbMultiply(benchmark::State& state)
{
    run(state, &blendAffineArgbFromArgb, 4, 4, BlendMode::Multiply);
}
void BM_NearestRgbFromRgbMultiply(benchmark::State& state)
{
    run(state, &blendAffineRgbFromRgb, 3, 3, BlendMode::Multiply);
}

void BM_NearestRgbFromRgbAdd(benchmark::State& state)
{
    run(state, &blendAffineRgbFromRgb, 3, 3, BlendMode::Add);
}
void BM_NearestRgbFromArgbMultiply(benchmark::State& state)
{
    // The only mixed-format case: an ARGB source drawn onto an RGB destination.
    run(state, &blendAffineRgbFromArgb, 3, 4, BlendMode::Multiply);
}
void BM_NearestRgbFromRgbNormal(benchmark::State& state)
{
    runDrawAffine(state, 3, 3);
}
void BM_NearestArgbFromArgbNormal(benchmark::State& state)
{
    runDrawAffine(state, 4, 4);
}

// Each registration makes three runs, reported as name/level:0, level:1 and level:2.
BENCHMARK(BM_SmoothRgbFromRgbNormal)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_SmoothArgbFromArgbNormal)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_SmoothArgbFromArgbMultiply)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NearestArgbFromArgbMultiply)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NearestRgbFromRgbMultiply)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NearestRgbFromRgbAdd)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NearestRgbFromArgbMultiply)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NearestRgbFromRgbNormal)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NearestArgbFromArgbNormal)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);

}  // namespace

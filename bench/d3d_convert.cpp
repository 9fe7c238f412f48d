// Surface pixel conversion at 640 x 480: copyImageToSurface per pair beside
// memcpy and pixman's SRC composite of the same formats, and the bilinear
// scaled conversion onto 1024 x 512 beside pixman's bilinear filter.
#include "render3d/PixelConvert.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kScaledW = 1024, kScaledH = 512;

// Bytes per pixel for a format number: 1 gives 3, 2 and 3 give 4, and every other number (4, 6)
// gives 2. This must agree with pixmanFormat for the same number, or pitch and pixman's view of a
// row would differ.
int bytesOf(int number) { return number == 1 ? 3 : (number == 2 || number == 3) ? 4 : 2; }

// Any number outside 1 to 4, such as the 6 used in pairs, falls to the 16-bit r5g6b5 default.
pixman_format_code_t pixmanFormat(int number)
{
    switch (number) {
    case 1: return PIXMAN_r8g8b8;
    case 2: return PIXMAN_x8r8g8b8;
    case 3: return PIXMAN_a8r8g8b8;
    case 4: return PIXMAN_x1r5g5b5;
    default: return PIXMAN_r5g6b5;
    }
}

// A buffer whose pitch is a multiple of 4, as pixman needs.
struct Surface {
    int number, width, height, pitch;
    std::vector<uint32_t> words;
    // The pitch rounds each row's bytes up to a multiple of 4. At 640 wide every format already
    // lands on one (1920, 2560 or 1280), but a 3-byte row 641 wide would give 1923, rounded to
    // 1924.
    Surface(int number_, int w, int h) : number(number_), width(w), height(h), pitch((w * bytesOf(number_) + 3) & ~3)
    {
        // The buffer holds pitch / 4 words per row, so it is exactly pitch * h bytes. A 4-byte
        // format at 640 x 480 gives 640 * 480 = 307200 words.
        words.resize(static_cast<size_t>(pitch / 4) * static_cast<size_t>(h));
        // The fixed seed gives every benchmark and every run the same pixel contents.
        std::mt19937 rng(11);
        for (auto& v : words)
            v = rng();
    }
    uint8_t* bits() { return reinterpret_cast<uint8_t*>(words.data()); }
    pixman_image_t* image()
    {
        // Each call makes a new pixman image over these words, which the caller must unref. The
        // Surface must outlive that image.
        return pixman_image_create_bits(pixmanFormat(number), width, height, words.data(), pitch);
    }
};

void BM_Convert(benchmark::State& state)
{
    const int dstNumber = static_cast<int>(state.range(0));
    const int srcNumber = static_cast<int>(state.range(1));
    Surface src(srcNumber, kW, kH), dst(dstNumber, kW, kH);
    for (auto _ : state) {
        // The whole 640 x 480 frame is converted, origin to origin, with each side's own pitch and
        // format number.
        nuvo::d3d::copyImageToSurface(dst.bits(), dst.pitch, dstNumber, 0, 0, kW, kH, src.bits(), src.pitch,
                                      srcNumber, 0, 0);
        benchmark::DoNotOptimize(dst.bits());
    }
    // Throughput counts source bytes. For 2 from 1 that is 640 * 480 * 3 = 921600 bytes per
    // iteration.
    state.SetBytesProcessed(state.iterations() * kW * kH * bytesOf(srcNumber));
}

void BM_PixmanSrc(benchmark::State& state)
{
    const int dstNumber = static_cast<int>(state.range(0));
    const int srcNumber = static_cast<int>(state.range(1));
    Surface src(srcNumber, kW, kH), dst(dstNumber, kW, kH);
    pixman_image_t* s = src.image();
    pixman_image_t* d = dst.image();
    for (auto _ : state) {
        // The SRC operator with no mask overwrites the destination with the converted source over
        // the same full rectangle, matching BM_Convert's work.
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(dst.bits());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetBytesProcessed(state.iterations() * kW * kH * bytesOf(srcNumber));
}

void BM_Memcpy(benchmark::State& state)
{
    Surface src(3, kW, kH), dst(3, kW, kH);
    for (auto _ : state) {
        // This copies the whole buffer including any row padding. For format 3 that is 307200
        // words * 4 = 1228800 bytes, the same figure as the reported count.
        std::memcpy(dst.bits(), src.bits(), src.words.size() * 4);
        benchmark::DoNotOptimize(dst.bits());
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void BM_ConvertScaled(benchmark::State& state)
{
    const int number = static_cast<int>(state.range(0));
    // The source and destination share one format, so only scaling and filtering differ from a
    // plain copy.
    Surface src(number, kW, kH), dst(number, kScaledW, kScaledH);
    for (auto _ : state) {
        nuvo::d3d::copyImageToSurfaceScaled(dst.bits(), dst.pitch, number, 0, 0, kScaledW, kScaledH, 0, 0, kScaledW,
                                            kScaledH, src.bits(), src.pitch, number, 0, 0, kW, kH, 0, 0, kW, kH);
        benchmark::DoNotOptimize(dst.bits());
    }
    // Items are destination pixels, 1024 * 512 = 524288 per iteration.
    state.SetItemsProcessed(state.iterations() * kScaledW * kScaledH);
}

void BM_PixmanBilinear(benchmark::State& state)
{
    const int number = static_cast<int>(state.range(0));
    Surface src(number, kW, kH), dst(number, kScaledW, kScaledH);
    pixman_image_t* s = src.image();
    pixman_image_t* d = dst.image();
    pixman_transform_t t;
    // A pixman transform maps destination coordinates to source ones, so the factors are source
    // over destination: 640 / 1024 = 0.625 across and 480 / 512 = 0.9375 down.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kW) / kScaledW),
                                pixman_double_to_fixed(double(kH) / kScaledH));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // PAD repeat makes bilinear taps past the last row or column reuse the edge pixels.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kScaledW, kScaledH);
        benchmark::DoNotOptimize(dst.bits());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * kScaledW * kScaledH);
}

// Pairs as (destination, source): 3 from 3, 2 from 1, 3 from 1, 6 from 3, 1 from 2.
void pairs(benchmark::internal::Benchmark* b)
{
    // Each pair becomes range(0) for the destination and range(1) for the source.
    b->Args({3, 3})->Args({2, 1})->Args({3, 1})->Args({6, 3})->Args({1, 2});
}

} // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Convert)->Apply(pairs);
BENCHMARK(BM_PixmanSrc)->Apply(pairs);
// A single argument serves as both the source and destination format.
BENCHMARK(BM_ConvertScaled)->Arg(3)->Arg(1);
BENCHMARK(BM_PixmanBilinear)->Arg(3)->Arg(1);

// LZ decoding speed on 1024 x 768 x 4 image-like data.
#include "platform/io/Lz.h"
#include "tests/support/lz_encoder.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LzDecodeImage(benchmark::State& state)
{
    // 1024 * 768 * 4 = 3145728 bytes. out has exactly this size, which is also the figure used for
    // bytes processed.
    const auto pixels = testsupport::imageLikeBytes(1024, 768, 4, 1);
    const auto packed = testsupport::lzCompress(pixels);
    std::vector<uint8_t> out(pixels.size());
    for (auto _ : state) {
        bool ok = nuvo::io::decompressLz(packed.data(), packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
    // Packed size over raw size, so 0.25 would mean the data packs to a quarter.
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(pixels.size());
}
BENCHMARK(BM_LzDecodeImage);

} // namespace

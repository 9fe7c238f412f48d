// Decoding a 1024 x 1024 ARGB iar entry, stored and LZ-compressed.
#include "image/IarReader.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

namespace {

void DecodeIarArgb(benchmark::State& state)
{
    // Argument 0 stores the pixels as they are; 1 LZ-compresses them.
    const bool lz = state.range(0) != 0;
    testsupport::IarArchive a;
    a.entries.push_back(testsupport::iarBitmap(0x03C, 1024, 1024, 4096, testsupport::imageLikeBytes(1024, 1024, 4, 3)));
    a.entries[0].lzPixels = lz;
    testsupport::TempDir dir;
    const std::string path = (dir / "bench.iar").string();
    // The archive is written once before timing, so the loop measures only reading and decoding
    // the file.
    testsupport::writeFileBytes(path, testsupport::writeIar(a));
    for (auto _ : state) {
        nuvo::image::ImagePtr img = nuvo::image::readIarImageFile(path.c_str(), 0);
        benchmark::DoNotOptimize(img.get());
    }
    // Counts decoded output: 1024 * 1024 * 4 = 4,194,304 bytes per iteration, whether stored or
    // compressed.
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}

} // namespace

BENCHMARK(DecodeIarArgb)->Arg(0)->Arg(1);

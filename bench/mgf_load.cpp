// Reading a field file against reading the same file's bytes into memory, in
// the same run: a field of 10 plains of 256 x 64 x 1 cells and 500 placed
// objects. The reader should take at most 4 times as long as the bytes
// alone; "x_bytes" is its mean time over the mean of BM_MgfBytes.
#include "field/BasicToken.h"
#include "field/FieldFileReader.h"
#include "platform/io/FileInputStream.h"
#include "tests/support/mgf_writer.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Built once, it writes the field into a temporary directory. dir is declared before path, so it
// exists before the constructor body runs.
struct FieldFile {
    testsupport::TempDir dir;
    std::string path;
    FieldFile()
    {
        testsupport::MgfFile file;
        for (int p = 0; p < 10; ++p) {
            testsupport::MgfPlain plain;
            plain.nx = 256;
            plain.ny = 64;
            plain.nz = 1;
            // Plains are laid side by side in x, 256 apart.
            plain.originX = static_cast<float>(p * 256);
            plain.cells.resize(256 * 64);
            for (size_t i = 0; i < plain.cells.size(); ++i)
                plain.cells[i] = (i % 256) < 3 || (i / 256) < 2 ? 1u : 0u;
            file.plains.push_back(plain);
        }
        std::vector<testsupport::MgfObject> objects;
        for (int i = 0; i < 500; ++i) {
            // The last two bytes carry i, high byte then low, so the 500 ids differ; i = 300 gives
            // 1 and 44.
            uint8_t data4[8] = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            // x runs from 0.5 to 2490.5 in steps of 10. Objects i and i + 250 share a position but
            // not an id.
            objects.push_back(testsupport::mgf::placed(lumo::Apple::typeId(), nuvo::util::Guid(1, 2, 3, data4),
                                                       static_cast<float>(i % 250) * 10.0f + 0.5f, 3.0f, 0.5f));
            objects.back().number("Speed", 2.0f).flag("Visible", true).text("Name", "apple");
        }
        file.root.objects("Objects", objects);
        file.root.objects("Entrances", {testsupport::mgf::entrance(0, 2, 3, 0.5f, 1, 0)});
        path = (dir / "fields/001.mgf").string();
        testsupport::writeFile(path, file.encode());
    }
};

const FieldFile& fieldFile()
{
    // Function-local static: the file is made on first use, before either timer starts, and both
    // benchmarks share it.
    static FieldFile f;
    return f;
}

// Written by BM_MgfBytes and read by BM_MgfRead, so x_bytes appears only when the byte benchmark
// has run earlier in the same process.
double bytesMean = 0.0;

double meanSeconds(std::chrono::steady_clock::time_point start, benchmark::State& state)
{
    // Wall time for the whole loop, including the library's own work, divided by the iteration
    // count; zero iterations give 0.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
}

void BM_MgfBytes(benchmark::State& state)
{
    const std::string& path = fieldFile().path;
    std::vector<uint8_t> bytes;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        nuvo::io::FileInputStream in(path);
        bytes.clear();
        uint8_t block[65536];
        // read returns the byte count, or 0 at the end, so the loop copies up to 64 KiB at a time
        // until then.
        for (uint32_t n; (n = in.read(block, sizeof block)) != 0;)
            bytes.insert(bytes.end(), block, block + n);
        benchmark::DoNotOptimize(bytes.data());
    }
    bytesMean = meanSeconds(start, state);
    // bytes holds the last iteration's read, which is the full file size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MgfBytes)->Unit(benchmark::kMicrosecond);

void BM_MgfRead(benchmark::State& state)
{
    const std::string& path = fieldFile().path;
    int objects = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto model = lumo::openFieldFile(path);
        if (!model)
            std::abort();
        objects = model->getPendingObjectCount();
    }
    const double mean = meanSeconds(start, state);
    state.counters["objects"] = objects;
    if (bytesMean > 0.0)
        state.counters["x_bytes"] = mean / bytesMean;
}
BENCHMARK(BM_MgfRead)->Unit(benchmark::kMicrosecond);

// Adding placed objects to a new model, as the reader does: each addition
// refuses an object already there.
void BM_FieldModelAdd(benchmark::State& state)
{
    std::vector<lumo::FieldObjectPtr> objects;
    for (int64_t i = 0; i < state.range(0); ++i)
        objects.push_back(boost::make_shared<lumo::Apple>());
    for (auto _ : state) {
        // Each iteration starts from an empty model with an empty grid pointer, so no object is in
        // the model before it is added.
        lumo::FieldModel model{boost::shared_ptr<lumo::MultiPlainGrid>()};
        for (const lumo::FieldObjectPtr& o : objects)
            model.addObject(o);
        benchmark::DoNotOptimize(model.getPendingObjectCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FieldModelAdd)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

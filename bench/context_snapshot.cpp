// A game snapshot and a save of it, with 10,000 string variables in the context.
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/support/ContextRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

struct Context {
    // The key is passed on to the rig. The two arguments used for the save benchmark are 0 and
    // 0x5A.
    explicit Context(int key)
    {
        testsupport::ZetBuilder b;
        b.stringGroup("s", 10000);
        b.code(std::string(8, '\0'));
        std::string bytes = b.bytes();
        // The benchmark cannot go on without a readable scenario, so it aborts.
        if (!zet.readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            std::abort();
        variables = std::make_unique<qel::VariableManager>(&zet);
        // Every one of the 10,000 strings is distinct.
        for (uint32_t i = 0; i < 10000; ++i)
            variables->setString(i, "variable text " + std::to_string(i));
        rig = std::make_unique<testsupport::ContextRig>(dir.path().string(),
                                                        std::map<std::string, qel::ContextHolder*> {}, key, &zet,
                                                        variables.get());
    }
    // Members are destroyed in reverse order: the rig goes first, then the variables that point at
    // zet, then zet, and the directory last.
    testsupport::TempDir dir;
    qel::ZetReader zet;
    std::unique_ptr<qel::VariableManager> variables;
    std::unique_ptr<testsupport::ContextRig> rig;
};

void BM_Snapshot(benchmark::State& state)
{
    Context c(0);
    for (auto _ : state)
        c.rig->manager->takeSnapshot();
}
BENCHMARK(BM_Snapshot);

void BM_SaveContextFile(benchmark::State& state)
{
    Context c(static_cast<int>(state.range(0)));
    // One snapshot is taken before the loop, so only saving is timed.
    c.rig->manager->takeSnapshot();
    std::string path = (c.dir / "bench.kzd").string();
    // Every iteration writes to the same path.
    for (auto _ : state)
        benchmark::DoNotOptimize(c.rig->manager->saveContextFile(path));
}
BENCHMARK(BM_SaveContextFile)->Arg(0)->Arg(0x5A);

} // namespace

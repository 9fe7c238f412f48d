// A game snapshot and a save of it, with 10,000 string variables in the context.
#include "tests/support/ContextRig.h"
#include "tests/support/temp_dir.h"

#include "platform/io/OutputStream.h"

#include <benchmark/benchmark.h>

namespace {

class StringVariables : public qel::ContextHolder {
public:
    StringVariables()
    {
        for (int i = 0; i < 10000; ++i)
            values.push_back("variable text " + std::to_string(i));
    }
    bool resetContext() override { return true; }
    void saveContext(nuvo::io::OutputStream& out) override
    {
        nuvo::io::writeInt32(out, static_cast<int32_t>(values.size()));
        for (const auto& v : values)
            nuvo::io::writeString(out, v);
    }
    bool loadContext(nuvo::io::InputStream&) override { return true; }
    std::vector<std::string> values;
};

void BM_Snapshot(benchmark::State& state)
{
    testsupport::TempDir dir;
    StringVariables vars;
    testsupport::ContextRig rig(dir.path().string(), {{"Vars", &vars}});
    for (auto _ : state)
        rig.manager->takeSnapshot();
}
BENCHMARK(BM_Snapshot);

void BM_SaveContextFile(benchmark::State& state)
{
    testsupport::TempDir dir;
    StringVariables vars;
    testsupport::ContextRig rig(dir.path().string(), {{"Vars", &vars}}, state.range(0));
    rig.manager->takeSnapshot();
    std::string path = (dir / "bench.kzd").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.manager->saveContextFile(path));
}
BENCHMARK(BM_SaveContextFile)->Arg(0)->Arg(0x5A);

} // namespace

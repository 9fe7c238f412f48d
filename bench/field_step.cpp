// One fixed step of a full-size field from the test stage builder, after the
// tokens have settled. The budget is 1/20 of a 60 Hz frame (833 us) on one
// core; each run prints its share of the frame.
#include "tests/support/field_stage.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kWarmUpSteps = 600;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kBudgetSeconds = kFrameSeconds / 20.0;

void stepStage(benchmark::State& state, const testsupport::StageBuilder& stage)
{
    boost::shared_ptr<lumo::FieldModel> model = stage.build(1234u);
    testsupport::runSteps(*model, kWarmUpSteps);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        model->step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double mean = state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
    state.counters["objects"] = model->getObjectCount();
    state.counters["contacts"] = static_cast<double>(model->getContacts().size());
    // The mean step in percent of a 60 Hz frame and of the budget.
    state.counters["frame_pct"] = 100.0 * mean / kFrameSeconds;
    state.counters["budget_pct"] = 100.0 * mean / kBudgetSeconds;
}

// The reference stage: 100 resting, 30 falling, 20 piled.
void BM_FieldStep150(benchmark::State& state) { stepStage(state, testsupport::benchStage(100, 30, 20)); }
BENCHMARK(BM_FieldStep150)->Unit(benchmark::kMicrosecond);

// Other populations in the same proportions.
void BM_FieldStepTokens(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int falling = n / 5;
    const int piled = n * 2 / 15;
    stepStage(state, testsupport::benchStage(n - falling - piled, falling, piled));
}
BENCHMARK(BM_FieldStepTokens)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

// Everything on one spot.
void BM_FieldStepPile500(benchmark::State& state) { stepStage(state, testsupport::benchStage(0, 0, 500)); }
BENCHMARK(BM_FieldStepPile500)->Unit(benchmark::kMicrosecond);

} // namespace

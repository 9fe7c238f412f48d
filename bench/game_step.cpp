// One model step of the busiest stand-in stage (field 90: sixty small
// enemies, two generators, every boss, the magic items, props, switches and
// a door), after 600 warm-up steps with the player invincible and the magic
// items used. The budget is 1/20 of a 60 Hz frame (833 us) on one core; the
// counter "frame_share_percent" is the mean step's share of a frame. Objects left in
// the model and the play state are printed once so that a reading says what
// was measured.
#include "bench/game_stage.h"
// The stage's objects are made by the game's registered factories.
#include "game/objects/TypeIds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

void measure(benchmark::State& state, bool useMagic)
{
    gamebench::ModelStage stage;
    if (!stage.open()) {
        state.SkipWithError("the busiest stage did not open");
        return;
    }
    gamebench::warmUp(*stage.model, *stage.player, useMagic);
    const int objects = stage.model->getObjectCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        stage.model->step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double step = state.iterations() ? seconds * 1e6 / static_cast<double>(state.iterations()) : 0.0;
    state.counters["objects"] = objects;
    state.counters["frame_share_percent"] = 100.0 * step / gamebench::kFrameMicroseconds;
    std::printf("field %d after %d warm-up steps%s: %d objects (%d at the end), playing %d; mean step %.1f us, "
                "%.2f %% of a 60 Hz frame (budget 833 us, 5 %%)\n",
                gamebench::kBusiestField, gamebench::kWarmUpSteps, useMagic ? " with the magic items used" : "", objects, stage.model->getObjectCount(),
                stage.model->isPlaying() ? 1 : 0, step, 100.0 * step / gamebench::kFrameMicroseconds);
}
void BM_GameStep(benchmark::State& state) { measure(state, true); }
// The same stage with its magic items left lying: every enemy still there.
void BM_GameStepMagicUnused(benchmark::State& state) { measure(state, false); }

// 1800 steps: thirty seconds of play, one run.
BENCHMARK(BM_GameStep)->Iterations(1800)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GameStepMagicUnused)->Iterations(1800)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

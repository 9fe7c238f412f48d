// One frame's drawing units of a crowded boss fight: forty small enemies of
// every kind in their phases (awake, asleep, waking, hurt, dead) and a
// Boss02 with its five blended animations, built by their object views into
// the field view's unit list (items are frames). The same crowd joins the
// magic of the busiest stage in bench/object_views.
#include "bench/object_view_stage.h"
#include "bench/object_views_enemies.h"
#include "field/FieldView.h"
#include "game/objects/Boss02.h"

#include <benchmark/benchmark.h>

namespace {

struct Stage : ObjectViewStage {
    Stage()
    {
        openView();
        benchcrowd::addEnemyCrowd(*this);
        loadViews();
    }
};

void BM_EnemyAndBossViewUnits(benchmark::State& state)
{
    Stage stage;
    stage.measureUnits(state);
}
BENCHMARK(BM_EnemyAndBossViewUnits)->Unit(benchmark::kMicrosecond);

} // namespace

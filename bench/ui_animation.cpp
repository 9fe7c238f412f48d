// One animation step: tick and apply of 200 running linear and spline tasks
// driving 4 channels each of 50 targets, every target committed once. The
// step budget is 50 microseconds.
#include "ui/animation/AnimationTask.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using namespace nuvo::animation;

namespace {

class Target : public AnimationTargetElement {
public:
    double getValue(uint32_t channel) override { return values[channel & 3]; }
    void setValue(uint32_t channel, double value) override { pending[channel & 3] = value; }
    void commit() override
    {
        values = pending;
        ++commits;
    }
    std::array<double, 4> values{};
    std::array<double, 4> pending{};
    int64_t commits = 0;
};

void BM_AnimationStep(benchmark::State& state)
{
    constexpr int64_t kDuration = 1000000000000; // long enough to keep running
    std::vector<Target> targets(50);
    AnimationTaskManager manager;
    for (int32_t key = 0; key < 200; ++key) {
        AnimationTaskParams p;
        p.target = &targets[key % 50];
        p.channel = static_cast<uint32_t>(key / 50);
        p.duration = kDuration;
        p.kind = key % 2 == 0 ? kAnimationLinear : kAnimationSpline;
        p.values = {0, 100, 50, 200};
        p.tangents.assign(3, AnimationTangent{0.25, 0.1, 0.25, 1.0});
        p.fillTimes();
        manager.addTask(key, p);
        manager.startTask(key, 0);
    }
    int64_t t = 0;
    for (auto _ : state) {
        t += 16666667;
        manager.tick(t);
        manager.applyValues();
    }
    benchmark::DoNotOptimize(targets[0].values);
}
BENCHMARK(BM_AnimationStep);

} // namespace

// One tick of the layer animations: 256 animations (a third stepping, a third
// linear, a third eased) over 64 image layers, each driving position, opacity
// or scale, with the commits of the changed layers; painting is excluded.
// Reports the time per tick and its share of a 60 Hz frame ("frame_share");
// a tick should stay under a sixteenth of a frame (1 ms).
#include "scene/DynamicLayerController.h"
#include "scene/ImageLayer.h"
#include "scene/LayerChannelInfo.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cstdint>

namespace {

constexpr int64_t kMs = 1000000;

void BM_LayerAnimationTick(benchmark::State& state)
{
    auto layers = boost::make_shared<qel::LayerManager>();
    for (int32_t id = 0; id < 64; ++id) {
        auto layer = boost::make_shared<qel::ImageLayer>(nullptr);
        layer->setValue(qel::kChannelVisible, 1);
        layer->commit();
        layers->addLocalLayer(id, layer);
    }
    qel::DynamicLayerController controller(layers, nullptr);
    const uint32_t channels[] = {qel::kChannelX, qel::kChannelY, qel::kChannelOpacity, qel::kChannelScaleX};
    for (int32_t id = 0; id < 256; ++id) {
        nuvo::animation::AnimationTaskParams p;
        p.kind = id % 3;
        p.channel = channels[id % 4];
        p.duration = 1000000 * kMs; // long enough that nothing finishes
        p.values = {0, 100, 20, 255, 10};
        if (p.kind == nuvo::animation::kAnimationSpline)
            p.tangents.assign(4, {0.25, 0.1, 0.25, 1.0});
        controller.defineAnimation(id, id % 64, p, false);
    }
    auto& manager = controller.getManager();
    for (int32_t id = 0; id < 256; ++id)
        manager.startTask(id, 0);
    int64_t t = 0;
    for (auto _ : state) {
        t += nuvo::animation::kAnimationPeriodNs;
        manager.tick(t);
        manager.applyValues();
    }
    state.counters["frame_share"] = benchmark::Counter(
        double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayerAnimationTick)->Unit(benchmark::kMicrosecond);

} // namespace

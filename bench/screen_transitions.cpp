// Screen transitions at 800 x 600: the cost of one step of the kinds 1
// (dissolve), 4 (crossfade composed at paint time, the paint included), 9
// (spiral), 10 (zoom), 21 (shake), 110 (zoom out of the old picture) and 300
// (rule transition); and one frame of the adjustment modes 1 to 4 and of a
// colour layer at opacity 128 over the whole frame. Each reports its ratio
// to a memcpy of the frame measured in the same run ("memcpy_ratio") and the
// ratio it should stay within ("limit"): 20 for a step (half of the 4 ms
// period of the time-based effects), 160 for a layer (about one 60 Hz frame).
#include "image/ImageMemory.h"
#include "scene/AdjustmentLayer.h"
#include "scene/ColorLayer.h"
#include "scene/ImageEffector.h"
#include "ui/compo/Component.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kStepLimit = 20;
constexpr double kLayerLimit = 160;

void fillRandom(nuvo::image::Image& image, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* p = image.getPixelAddress(0, y);
        for (int x = 0; x < image.width * image.getBytesPerPixel(); ++x)
            p[x] = uint8_t(rng());
    }
}

double memcpySeconds(const nuvo::image::Image& frame)
{
    const size_t bytes = size_t(frame.getPitch()) * size_t(frame.height);
    std::vector<uint8_t> copy(bytes);
    constexpr int kRounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::memcpy(copy.data(), frame.getPixelAddress(0, 0), bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

// Times body per iteration and reports it against the memcpy of the frame.
template <class Body>
void measure(benchmark::State& state, const nuvo::image::Image& frame, double limit, Body body)
{
    const double copySeconds = memcpySeconds(frame);
    double seconds = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body(n++);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    const double each = seconds / double(n);
    state.counters["step_ms"] = each * 1e3;
    state.counters["memcpy_ms"] = copySeconds * 1e3;
    state.counters["memcpy_ratio"] = each / copySeconds;
    state.counters["limit"] = limit;
}

void BM_TransitionStep(benchmark::State& state)
{
    const int kind = int(state.range(0));
    qel::ImageEffector effector(kW, kH);
    nuvo::imagecompo::Component owner;
    owner.visible = true;
    owner.setPositionAndSize(0, 0, kW, kH);
    effector.acquire(&owner);
    effector.captureBefore();
    effector.captureAfter();
    fillRandom(*effector.getBeforeImage(), 1);
    fillRandom(*effector.getAfterImage(), 2);
    effector.showBefore();
    effector.freeze();
    auto rule = nuvo::image::createImageBS(kW, kH);
    fillRandom(*rule, 3);
    effector.setRuleImage(rule, 32);
    effector.begin(kind, 10000);
    const int steps = effector.getStepCount();
    auto target = nuvo::image::createImageBRGB(kW, kH);
    measure(state, *target, kStepLimit, [&](int64_t i) {
        effector.step(int(1 + i % (steps - 1)));
        if (effector.isPaintTime())
            effector.paint(*target);
    });
    effector.finish();
}
BENCHMARK(BM_TransitionStep)->Arg(1)->Arg(4)->Arg(9)->Arg(10)->Arg(21)->Arg(110)->Arg(300)->Unit(
    benchmark::kMillisecond);

void BM_AdjustmentLayer(benchmark::State& state)
{
    qel::AdjustmentLayer layer;
    layer.setValue(24, kW);
    layer.setValue(25, kH);
    layer.setValue(26, double(state.range(0)));
    layer.setValue(27, 300);
    layer.setValue(28, 128);
    layer.setValue(29, 20);
    layer.setValue(33, 200);
    layer.commit();
    auto frame = nuvo::image::createImageBRGB(kW, kH);
    fillRandom(*frame, 4);
    measure(state, *frame, kLayerLimit, [&](int64_t) { layer.drawSelf(*frame); });
}
BENCHMARK(BM_AdjustmentLayer)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_ColorLayerHalfOpacity(benchmark::State& state)
{
    qel::ColorLayer layer;
    layer.setValue(24, kW);
    layer.setValue(25, kH);
    layer.setValue(10, 128);
    layer.setValue(26, 255);
    layer.commit();
    auto frame = nuvo::image::createImageBRGB(kW, kH);
    fillRandom(*frame, 5);
    measure(state, *frame, kLayerLimit, [&](int64_t) { layer.drawSelf(*frame); });
}
BENCHMARK(BM_ColorLayerHalfOpacity)->Unit(benchmark::kMillisecond);

} // namespace

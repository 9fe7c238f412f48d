// An 800 x 600 scene of 16 image layers painted into a 24-bit frame: an
// opaque background, twelve overlapping translucent ARGB images (64 to 400
// pixels a side), one turned 30 degrees with smoothing, one through the 3D
// transform, and one whose box blur strength changes every frame. Reports the
// time per frame and its ratio to a memcpy of the frame measured in the same
// run ("memcpy_ratio"); a frame should cost at most 40 memcpys.
#include "image/ImageMemory.h"
#include "scene/Camera3D.h"
#include "scene/ImageLayerBase.h"
#include "scene/LayerChannels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A minimal concrete image layer that shares the scene's camera manager and is made visible at
// construction; its save writes nothing.
class BenchLayer : public qel::ImageLayerBase {
public:
    BenchLayer(qel::Camera3DManager* cameras, const nuvo::image::ImagePtr& image) : ImageLayerBase(nullptr, cameras)
    {
        setSourceImage(image);
        setValue(qel::kChannelVisible, 1);
    }
    const char* getTypeName() const override { return "BenchLayer"; }
    void save(nuvo::io::OutputStream&) override {}
};

// Fills each pixel from its x, y and the seed, with wrapping byte arithmetic; the fourth byte is
// written only for ARGB images, e.g. x=1, y=2, seed 0 gives alpha (3*5)&0xFF = 15.
nuvo::image::ImagePtr filled(int w, int h, bool alpha, int seed)
{
    nuvo::image::ImagePtr img;
    if (alpha)
        img = nuvo::image::createImageBARGB(w, h, true);
    else
        img = nuvo::image::createImageBRGB(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->getPixelAddress(x, y);
            p[0] = uint8_t(x + seed);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t(x ^ y);
            if (alpha)
                p[3] = uint8_t(((x + y + seed) * 5) & 0xFF);
        }
    return img;
}

struct Scene {
    Scene()
    {
        add(filled(800, 600, false, 0), 0, 0);
        for (int i = 0; i < 12; ++i) {
            // Sides grow from 64 at i=0 to 400 at i=11 (64 + 11*336/11), with integer steps such
            // as 94 at i=1. Taking the offsets modulo 800 or 600 minus the side keeps each layer's
            // corner inside the frame, e.g. i=11 sits at (1067 % 400, 671 % 200) = (267, 71).
            const int side = 64 + i * 336 / 11;
            add(filled(side, side * 3 / 4, true, i), float((i * 97) % (800 - side)), float((i * 61) % (600 - side)));
        }
        BenchLayer* turned = add(filled(200, 150, true, 20), 300, 200);
        turned->setValue(qel::kChannelRotation, 30);
        turned->setValue(qel::kChannelSmoothing, 1);
        BenchLayer* flat = add(filled(240, 180, true, 30), 0, 0);
        flat->setValue(qel::kChannelTransformKind, 2);
        flat->setValue(44, 420);
        flat->setValue(45, 300);
        flat->setValue(54, 35);
        blurred = add(filled(256, 192, true, 40), 80, 360);
        blurred->addFilter("BOX_BLUR_FILTER", 1, 1, 100);
        blurred->setValue(100, 4);
        blurred->setValue(101, 4);
        blurred->setValue(102, 100);
        // Values set above take effect only after commit, so this runs once every layer is
        // configured.
        for (auto& layer : layers)
            layer->commit();
    }

    BenchLayer* add(const nuvo::image::ImagePtr& image, float x, float y)
    {
        // Each layer keeps a pointer to cameras; cameras is declared before layers, so it is built
        // before them and destroyed after them. The returned raw pointer stays valid when the
        // vector grows, because unique_ptr targets never move.
        layers.push_back(std::make_unique<BenchLayer>(&cameras, image));
        BenchLayer* layer = layers.back().get();
        layer->setValue(qel::kChannelTranslateX, x);
        layer->setValue(qel::kChannelTranslateY, y);
        return layer;
    }

    void frame(nuvo::image::Image& target, int n)
    {
        // Channel 102 cycles through 20..99 (frame 85 gives 25), and the commit re-applies it
        // before drawing.
        blurred->setValue(102, 20 + n % 80);
        blurred->commit();
        // Layers draw in insertion order, so the opaque background is painted first and the
        // blurred layer last.
        for (auto& layer : layers)
            layer->drawSelf(target);
    }

    qel::Camera3DManager cameras{800, 600};
    std::vector<std::unique_ptr<BenchLayer>> layers;
    BenchLayer* blurred = nullptr;
};

double memcpySeconds(const nuvo::image::Image& frame)
{
    // Copies pitch times height bytes, row padding included; the two benchmark calls keep the
    // compiler from dropping the repeated copies, and the total is averaged over 200 rounds.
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

void BM_SceneCompose(benchmark::State& state)
{
    Scene scene;
    nuvo::image::ImagePtr target = nuvo::image::createImageBRGB(800, 600);
    // Measured once, before the loop, on the same target the frames are painted into.
    const double copySeconds = memcpySeconds(*target);
    int n = 0;
    double frameSeconds = 0;
    for (auto _ : state) {
        // Only scene.frame is timed, so the framework's own loop overhead stays out of frame_ms.
        const auto start = std::chrono::steady_clock::now();
        scene.frame(*target, n++);
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    const double perFrame = frameSeconds / double(n);
    state.counters["frame_ms"] = perFrame * 1e3;
    state.counters["memcpy_ms"] = copySeconds * 1e3;
    // A frame of 4 ms against a 0.1 ms copy gives a ratio of 40, the allowed ceiling.
    state.counters["memcpy_ratio"] = perFrame / copySeconds;
}
BENCHMARK(BM_SceneCompose)->Unit(benchmark::kMillisecond);

} // namespace

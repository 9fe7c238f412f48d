// The composite layer over an 800 x 600 group of 16 image children (a 24-bit
// backdrop and fifteen translucent 64 x 64 sprites, ten of them fanned out in
// a row 16 pixels apart): one full compose against the tick after those ten
// moved by a pixel, which repaints only the union of their areas and should cost under a
// tenth of the full compose.
#include "image/ImageMemory.h"
#include "scene/CompositeLayer.h"
#include "ui/compo/ImageDrawComponent.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace nuvo::imagecompo;

namespace {

nuvo::image::ImagePtr filled(int w, int h, bool alpha)
{
    nuvo::image::ImagePtr img =
        alpha ? nuvo::image::ImagePtr(nuvo::image::createImageBARGB(w, h, true)) : nuvo::image::createImageBRGB(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->getPixelAddress(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            if (alpha)
                p[3] = uint8_t(128 + ((x * y) & 0x7F));
        }
    return img;
}

struct Group {
    Group()
    {
        layer.visible = true;
        add(filled(800, 600, false), 0, 0);
        auto sprite = filled(64, 64, true);
        for (int i = 0; i < 10; ++i)
            add(sprite, 200 + i * 16, 300);
        for (int i = 0; i < 5; ++i)
            add(sprite, (i * 151) % 720, (i * 97) % 220);
        layer.compose();
    }
    ~Group()
    {
        for (ImageDrawComponent* c : parts)
            c->release();
    }
    void add(const nuvo::image::ImagePtr& img, int x, int y)
    {
        auto* c = new ImageDrawComponent;
        c->visible = true;
        c->pendingImage = img;
        c->pendingImageChanges = kPendingImage;
        c->commitPendingChanges();
        c->setPosition(x, y);
        layer.addChild(c);
        parts.push_back(c);
    }

    qel::CompositeLayer layer{nullptr, nullptr};
    std::vector<ImageDrawComponent*> parts;
};

void BM_CompositeFullCompose(benchmark::State& state)
{
    Group group;
    for (auto _ : state) {
        group.layer.compositor.addDirtyRect(group.layer.compositor.getArea());
        group.layer.compose();
    }
}
BENCHMARK(BM_CompositeFullCompose)->Unit(benchmark::kMicrosecond);

void BM_CompositeTenSpritesMoved(benchmark::State& state)
{
    Group group;
    int step = 0;
    for (auto _ : state) {
        const int d = (step++ & 1) ? -1 : 1;
        for (int i = 1; i <= 10; ++i) {
            ImageDrawComponent* c = group.parts[size_t(i)];
            c->setPosition(c->x + d, c->y);
        }
        group.layer.compose();
    }
}
BENCHMARK(BM_CompositeTenSpritesMoved)->Unit(benchmark::kMicrosecond);

} // namespace

// The composite layer over an 800 x 600 group of 16 image children, two
// scenes, each one full compose against the tick after ten 64 x 64 children
// changed, which should cost under a tenth of the full compose:
// - sprites: a 24-bit backdrop and fifteen translucent sprites, ten of them
//   fanned out in a row 16 pixels apart and moved by a pixel; the tick must
//   blend every pixel of the ten sprites again.
// - HUD: a 24-bit backdrop, ten opaque 24-bit icons in a row with gaps
//   between them that swap between two pictures each tick, and five
//   translucent sprites elsewhere; the tick repaints the ten icons' areas
//   alone, each from its icon, nothing of the backdrop under them.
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

// A picture of the size with its colours turned by seed.
nuvo::image::ImagePtr icon(int w, int h, int seed)
{
    nuvo::image::ImagePtr img = nuvo::image::createImageBRGB(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->getPixelAddress(x, y);
            p[0] = uint8_t(x * 3 + seed);
            p[1] = uint8_t(y * 3 + seed * 7);
            p[2] = uint8_t(x ^ y ^ seed);
        }
    return img;
}

enum class Scene { Sprites, Hud };

struct Group {
    explicit Group(Scene scene = Scene::Sprites)
    {
        layer.visible = true;
        add(filled(800, 600, false), 0, 0);
        auto sprite = filled(64, 64, true);
        if (scene == Scene::Sprites) {
            for (int i = 0; i < 10; ++i)
                add(sprite, 200 + i * 16, 300);
        } else {
            iconA = icon(64, 64, 1);
            iconB = icon(64, 64, 2);
            for (int i = 0; i < 10; ++i)
                add(iconA, 16 + i * 78, 520); // 14 pixels apart
        }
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

    // The HUD's i-th child shows its other picture.
    ImageDrawComponent* swapIcon(size_t i)
    {
        ImageDrawComponent* c = parts[i];
        c->pendingImage = c->image == iconA ? iconB : iconA;
        c->pendingImageChanges = kPendingImage;
        c->commitPendingChanges();
        return c;
    }

    qel::CompositeLayer layer{nullptr, nullptr};
    std::vector<ImageDrawComponent*> parts;
    nuvo::image::ImagePtr iconA, iconB;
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

void BM_HudFullCompose(benchmark::State& state)
{
    Group group(Scene::Hud);
    for (auto _ : state) {
        group.layer.compositor.addDirtyRect(group.layer.compositor.getArea());
        group.layer.compose();
    }
}
BENCHMARK(BM_HudFullCompose)->Unit(benchmark::kMicrosecond);

void BM_HudTenIconsSwapped(benchmark::State& state)
{
    Group group(Scene::Hud);
    for (auto _ : state) {
        for (size_t i = 1; i <= 10; ++i)
            group.swapIcon(i);
        group.layer.compose();
    }
}
BENCHMARK(BM_HudTenIconsSwapped)->Unit(benchmark::kMicrosecond);

// The floor of that tick: the same ten swaps, and each icon alone drawn into
// the composed image over its own area, with no compositor at all.
void BM_HudTenIconsSwappedAndDrawnAlone(benchmark::State& state)
{
    Group group(Scene::Hud);
    nuvo::image::Image& image = *group.layer.compositor.getImage();
    for (auto _ : state) {
        for (int i = 1; i <= 10; ++i) {
            ImageDrawComponent* c = group.swapIcon(size_t(i));
            nuvo::image::ClipRectSaver clip(image, Rect::translated(c->rect, c->x, c->y));
            const int ox = image.originX, oy = image.originY;
            image.originX += c->x;
            image.originY += c->y;
            c->drawSelf(image);
            image.originX = ox;
            image.originY = oy;
        }
    }
}
BENCHMARK(BM_HudTenIconsSwappedAndDrawnAlone)->Unit(benchmark::kMicrosecond);

} // namespace

// The component compositor on a 1280 x 720 composite of 40 image draw
// components (24-bit backdrop, translucent 32-bit sprites, some turned):
// a full redraw against an update of a 10 x 10 dirty area, which should cost
// less than 1/100 of it.
#include "image/ImageMemory.h"
#include "ui/compo/ComponentCompositor.h"
#include "ui/compo/ImageDrawComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace nuvo::imagecompo;
using nuvo::math::Rect;
using nuvo::math::vecmath::Matrix3;

namespace {

// Fills a gradient from the pixel coordinates; the alpha variant takes alpha from the low byte of
// x * y, so translucency varies across the sprite.
nuvo::image::ImagePtr filled(int w, int h, bool alpha)
{
    nuvo::image::ImagePtr img;
    if (alpha)
        img = nuvo::image::createImageBARGB(w, h, true);
    else
        img = nuvo::image::createImageBRGB(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->getPixelAddress(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            if (alpha)
                p[3] = uint8_t((x * y) & 0xFF);
        }
    return img;
}

struct Composite {
    Composite()
    {
        owner.visible = true;
        owner.childrenVisible = false;
        compositor.attach(&owner);
        // One 1280 x 720 backdrop and 39 components sharing one 128 x 128 sprite image: 40
        // components.
        add(filled(1280, 720, false), Matrix3::identity());
        auto sprite = filled(128, 128, true);
        for (int i = 0; i < 39; ++i) {
            // Every third sprite (i = 0, 3, 6, ...) is rotated by 0.3 * i radians; i = 0 gives
            // angle 0.
            const float a = (i % 3 == 0) ? 0.3f * i : 0.0f;
            const float c = std::cos(a), s = std::sin(a);
            // Translation puts sprites at x = (i * 131) % 1100 + 30 and y = (i * 71) % 560 + 30,
            // so for i = 1 at 161, 101.
            add(sprite, Matrix3(c, s, 0, -s, c, 0, float((i * 131) % 1100 + 30), float((i * 71) % 560 + 30), 1));
        }
        // The first composite is drawn before any timing starts.
        compositor.update();
    }
    ~Composite()
    {
        // The components were made with new and are given up through release, not delete.
        for (ImageDrawComponent* c : parts)
            c->release();
    }
    void add(const nuvo::image::ImagePtr& img, const Matrix3& m)
    {
        auto* c = new ImageDrawComponent;
        c->visible = true;
        c->pendingImage = img;
        c->pendingTransform = m;
        // Both flags are set so that the commit applies the image and the transform together.
        c->pendingImageChanges = kPendingImage | kPendingTransform;
        c->commitPendingChanges();
        owner.addChild(c);
        parts.push_back(c);
    }

    InputableComponent owner;
    ComponentCompositor compositor;
    std::vector<ImageDrawComponent*> parts;
};

void BM_CompositorFullRedraw(benchmark::State& state)
{
    Composite scene;
    for (auto _ : state) {
        // Dirtying the whole area makes every update a full redraw.
        scene.compositor.addDirtyRect(scene.compositor.getArea());
        scene.compositor.update();
    }
}
BENCHMARK(BM_CompositorFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_CompositorDirty10x10(benchmark::State& state)
{
    Composite scene;
    int i = 0;
    for (auto _ : state) {
        // The 10 x 10 area moves each iteration and, with x below 1270 and y below 710, stays
        // inside 1280 x 720.
        scene.compositor.addDirtyRect(Rect((i * 37) % 1270, (i * 23) % 710, 10, 10));
        scene.compositor.update();
        ++i;
    }
}
BENCHMARK(BM_CompositorDirty10x10)->Unit(benchmark::kMicrosecond);

} // namespace

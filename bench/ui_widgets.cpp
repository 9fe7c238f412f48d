// Widget drawing and layout: a 640 × 480 frame of nine-part image shapes
// against the same pixels drawn as one image (budget: 1.5 times as long), and
// one layout pass over a 300-widget window of flows and grids (budget 2 ms).
#include "image/ImageMemory.h"
#include "ui/wui/Labels.h"
#include "ui/wui/Layouts.h"
#include "ui/wui/Shape.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <map>
#include <memory>
#include <vector>

namespace {

using nuvo::image::ImagePtr;
using nuvo::math::Rect;
using nuvo::math::Size;

// Serves images from the map by id; `at` throws for an id that was never stored.
class Loader : public nuvo::wui::ImageLoader {
public:
    ImagePtr load(int32_t id) override { return images.at(id); }
    std::map<int32_t, ImagePtr> images;
};

// Fills a new image with pseudo-random pixels from a linear congruential step, writing colour
// bytes from the higher bits of the state and 255 into byte 3. The same seed always gives the same
// image.
ImagePtr noise(int w, int h, uint32_t seed)
{
    ImagePtr img = nuvo::image::createImageBARGB(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = img->getPixelAddress(x, y);
            p[0] = uint8_t(seed >> 8);
            p[1] = uint8_t(seed >> 16);
            p[2] = uint8_t(seed >> 24);
            p[3] = 255;
        }
    return img;
}

void BM_NinePartFrame(benchmark::State& state)
{
    auto loader = boost::make_shared<Loader>();
    // One width and height per image id 0 to 8; the nine images differ in size so the shape has
    // parts of different extents to fit.
    const int sizes[9][2] = {{16, 16}, {16, 16}, {16, 16}, {16, 16}, {32, 16},
                             {16, 32}, {16, 32}, {32, 16}, {32, 32}};
    nuvo::wui::TiledImageShape shape;
    for (int i = 0; i < 9; ++i) {
        loader->images[i] = noise(sizes[i][0], sizes[i][1], uint32_t(i + 1));
        // The shape's slot i names image id i, which is the key the loader stores it under.
        shape.imageIds[size_t(i)] = i;
    }
    // The loader is installed globally before `acquire` and replaced by an empty pointer at the
    // end, so other benchmarks never see these images.
    nuvo::wui::setImageLoader(loader);
    shape.acquire();
    // Target and parts are made once; each iteration repaints the whole 640 × 480 rectangle at
    // full opacity.
    ImagePtr target = nuvo::image::createImageBARGB(640, 480, true);
    for (auto _ : state) {
        shape.paint(*target, Rect(0, 0, 640, 480), 255);
        benchmark::DoNotOptimize(target->pixels);
    }
    shape.release();
    nuvo::wui::setImageLoader({});
}
BENCHMARK(BM_NinePartFrame)->Unit(benchmark::kMicrosecond);

void BM_OneImageOfTheSamePixels(benchmark::State& state)
{
    // The baseline: the same 640 × 480 pixel count copied from one image, to compare the nine-part
    // frame against.
    ImagePtr source = noise(640, 480, 7);
    ImagePtr target = nuvo::image::createImageBARGB(640, 480, true);
    for (auto _ : state) {
        nuvo::image::Image::drawImageAt(*target, source.get(), 0, 0);
        benchmark::DoNotOptimize(target->pixels);
    }
}
BENCHMARK(BM_OneImageOfTheSamePixels)->Unit(benchmark::kMicrosecond);

// A visible leaf with a fixed preferred size and no insets.
class Box : public nuvo::wui::UIComponent {
public:
    Box(nuvo::imagecompo::Component* parent, Size preferred)
        : UIComponent(parent, "", "", "Box"), preferred_(preferred)
    {
        visible = true;
    }
    Size getPreferredSize() override { return preferred_; }
    nuvo::wui::Insets getContentInsets() override { return {}; }

private:
    Size preferred_;
};

// A window: a flow of 10 rows, each a grid of 3 × 10 boxes (300 in all) in a flow.
void BM_LayoutWindow(benchmark::State& state)
{
    // The layouts are attached through style rules on the type names "Window" and "Row", so the
    // type strings given to the containers below pick them.
    auto rows = boost::make_shared<nuvo::wui::FlowLayout>();
    rows->flowDir = 1;
    auto grid = boost::make_shared<nuvo::wui::GridLayout>();
    // Ten columns turn each row's 30 boxes into a grid of 3 × 10.
    grid->cols = 10;
    nuvo::wui::getStyleSheet().clear();
    nuvo::wui::StyleSelector window;
    window.addSimpleSelector("Window", "", "");
    nuvo::wui::StylePropertyMap windowProps;
    windowProps.set("layout", boost::shared_ptr<nuvo::wui::Layout>(rows));
    nuvo::wui::getStyleSheet().addRule(window, windowProps);
    nuvo::wui::StyleSelector row;
    row.addSimpleSelector("Row", "", "");
    nuvo::wui::StylePropertyMap rowProps;
    rowProps.set("layout", boost::shared_ptr<nuvo::wui::Layout>(grid));
    rowProps.set("spring-right", nuvo::wui::LayoutProperty(nuvo::wui::LayoutProperty::Integer, -1));
    nuvo::wui::getStyleSheet().addRule(row, rowProps);

    class Container : public nuvo::wui::UIComponent {
    public:
        Container(nuvo::imagecompo::Component* parent, const char* type) : UIComponent(parent, "", "", type)
        {
            visible = true;
        }
        Size getPreferredSize() override { return Size(0, 0); }
        nuvo::wui::Insets getContentInsets() override { return {}; }
    };
    Container top(nullptr, "Window");
    std::vector<std::unique_ptr<nuvo::imagecompo::Component>> owned;
    for (int r = 0; r < 10; ++r) {
        auto rowWidget = std::make_unique<Container>(&top, "Row");
        for (int i = 0; i < 30; ++i)
            owned.push_back(std::make_unique<Box>(rowWidget.get(), Size(20 + i % 5, 12 + i % 3)));
        // The row is moved into `owned` after its boxes, so the vector ends with boxes before
        // their row.
        owned.push_back(std::move(rowWidget));
    }
    for (auto _ : state) {
        // Each iteration lays the whole tree out again at the same 640 × 480 size.
        top.applySize(Size(640, 480), Size(640, 480));
        benchmark::DoNotOptimize(top.getRect());
    }
    // Boxes first, then their rows.
    for (auto& c : owned)
        if (dynamic_cast<Box*>(c.get()))
            c.reset();
    // Rows are destroyed here, before `top` goes out of scope at the end of the function, so each
    // child always goes before its parent.
    owned.clear();
    nuvo::wui::getStyleSheet().clear();
}
BENCHMARK(BM_LayoutWindow)->Unit(benchmark::kMicrosecond);

} // namespace

// Filter sequences on an 800 x 600 layer: renderArea (whole and in two halves)
// beside the image operation called directly over the same area, and a draw of
// an area that is already valid.
#include "image/ImageMemory.h"
#include "scene/FilterSequence.h"
#include "scene/ImageResource.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

using namespace qel::imagefilter;
using nuvo::image::Image;
using nuvo::image::ImagePtr;

namespace {

// Times filter sequences over an 800 x 600 layer of seeded random bytes. It compares a one-filter
// FilterSequence rendered whole or in two halves, the same filter's apply called straight into a
// fresh image, and renderArea over an area already rendered. makeFilter builds each filter by
// kind. The mask filter needs scenario(), which reads a small script from memory and installs a
// decoder returning a random mask. The layer and the script are built once and shared by every
// run.
constexpr int W = 800, H = 600;

template <class T>
void randomise(T& img)
{
    // Seed 5 makes every call write the same bytes. Only width * bytes-per-pixel bytes of each row
    // are written.
    std::mt19937 rng(5);
    for (int y = 0; y < img->height; ++y) {
        uint8_t* p = img->getPixelAddress(0, y);
        for (int x = 0; x < img->width * img->getBytesPerPixel(); ++x)
            p[x] = uint8_t(rng());
    }
}

const ImagePtr& layerImage()
{
    // Built on the first call and kept for the whole process, so every benchmark reads the same
    // layer.
    static ImagePtr image = [] {
        auto img = nuvo::image::createImageBARGB(W, H, false);
        randomise(img);
        return ImagePtr(img);
    }();
    return image;
}

// Ignores its arguments and returns a random W x H mask image, whatever file the script names.
ImagePtr decode(const std::string&, int, bool)
{
    auto mask = nuvo::image::createImageBS(W, H);
    randomise(mask);
    return mask;
}

qel::ZetReader& scenario()
{
    // Allocated once and never freed. If the script cannot be read, the run aborts.
    static qel::ZetReader* reader = [] {
        testsupport::ZetBuilder b;
        b.intGroup("i", 1);
        b.imageFile("mask", "file-pxg", "mask.pxg", 0);
        b.code(std::string(4, '\0'));
        const std::string bytes = b.bytes();
        auto* r = new qel::ZetReader();
        if (!r->readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            std::abort();
        // Installed on the first call, before any mask filter is made from the script.
        qel::setImageFileDecoder(&decode);
        return r;
    }();
    return *reader;
}

enum Kind { kBlur4, kBlur16, kHorWave, kVerWave, kMask };

FilterPtr makeFilter(int kind)
{
    FilterPtr f;
    switch (kind) {
    case kBlur4:
    case kBlur16:
        f = createFilter("BOX_BLUR_FILTER", nullptr);
        f->setParam(0, kind == kBlur4 ? 4 : 16);
        f->setParam(1, kind == kBlur4 ? 4 : 16);
        break;
    case kHorWave:
    case kVerWave:
        f = createFilter(kind == kHorWave ? "HOR_WAVE_FILTER" : "VER_WAVE_FILTER", nullptr);
        f->setParam(0, 12);
        f->setParam(1, 80);
        break;
    default:
        // Only the mask filter is given the script.
        f = createFilter("MASK_FILTER", &scenario());
        f->setParam(0, 0);
        f->setParam(1, 100);
        break;
    }
    return f;
}

const char* const kNames[] = {"blur4", "blur16", "hor_wave", "ver_wave", "mask"};

// The sequence: apply, then renderArea whole (halves = 1) or in two halves.
void Sequence(benchmark::State& state)
{
    // range(0) is the kind; range(1) is nonzero to render in two halves.
    const int kind = int(state.range(0));
    const bool halves = state.range(1) != 0;
    FilterSequence s;
    s.add(makeFilter(kind), 0, 0, 100);
    state.SetLabel(std::string(kNames[kind]) + (halves ? " halves" : " whole"));
    for (auto _ : state) {
        ImagePtr out = s.apply(layerImage());
        const int left = -out->originX, top = -out->originY;
        if (halves) {
            s.renderArea(left, top, out->width / 2, out->height);
            // The right half takes the remainder, so an odd width of 801 splits into 400 and 401.
            s.renderArea(left + out->width / 2, top, out->width - out->width / 2, out->height);
        } else {
            s.renderArea(left, top, out->width, out->height);
        }
        benchmark::DoNotOptimize(out.get());
    }
    // Items are layer pixels, W * H per iteration, whatever the output's size.
    state.SetItemsProcessed(state.iterations() * W * H);
}

// The same operation called directly into an image of the output's extent.
void Library(benchmark::State& state)
{
    const int kind = int(state.range(0));
    FilterPtr f = makeFilter(kind);
    const Image* src = layerImage().get();
    // The destination gets the filter's output extent for the layer, with its origin set to match.
    const Extent out = f->getOutputRect(extentOf(src));
    state.SetLabel(kNames[kind]);
    for (auto _ : state) {
        // A fresh uncleared image each time, as the sequence makes one.
        auto dst = nuvo::image::createImageBARGB(int(out.w), int(out.h), false);
        dst->originX = int(out.x);
        dst->originY = int(out.y);
        f->apply(*dst, src);
        benchmark::DoNotOptimize(dst.get());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// renderArea over an area already computed.
void AlreadyValid(benchmark::State& state)
{
    FilterSequence s;
    s.add(makeFilter(kBlur16), 0, 0, 100);
    ImagePtr out = s.apply(layerImage());
    // The first render happens outside the loop, so the loop times only repeat requests for an
    // area that is already done.
    s.renderArea(-out->originX, -out->originY, out->width, out->height);
    for (auto _ : state) {
        s.renderArea(-out->originX, -out->originY, out->width, out->height);
        benchmark::ClobberMemory();
    }
}

// Registers each of the five kinds with argument 0 and, when withHalves is set, again with 1.
void kinds(benchmark::internal::Benchmark* b, bool withHalves)
{
    for (int kind = kBlur4; kind <= kMask; ++kind) {
        b->Args({kind, 0});
        if (withHalves)
            b->Args({kind, 1});
    }
}

} // namespace

BENCHMARK(Sequence)->Apply([](benchmark::internal::Benchmark* b) { kinds(b, true); })->Unit(benchmark::kMicrosecond);
BENCHMARK(Library)->Apply([](benchmark::internal::Benchmark* b) { kinds(b, false); })->Unit(benchmark::kMicrosecond);
BENCHMARK(AlreadyValid)->Unit(benchmark::kNanosecond);

// Copy and compositing rows at 1280 x 720, plain (arg 0) and vector (arg 1) rows.
#include "image/ImageCARGB.h"
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"
#include "tests/support/run_data_writer.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace nuvo::image;

namespace {

// Every benchmark covers the full frame, so each iteration counts W * H = 921,600 items.
constexpr int W = 1280, H = 720;

// Every call seeds the generator with 5 and draws in the same order, so images of one size share
// their colour bytes and differ only in alpha. Pixels under transparentPercent get alpha 0, the
// next 10 percent keep a random alpha, and the rest get 255. For example, 30 gives 30 % clear, 10
// % partial and 60 % opaque.
boost::shared_ptr<ImageBARGB> randomArgb(int w, int h, int transparentPercent)
{
    std::mt19937 rng(5);
    auto img = createImageBARGB(w, h, false);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = img->getPixelAddress(0, y);
        // All four bytes of each pixel are filled first; the loop below then overwrites byte 3,
        // the alpha.
        for (int x = 0; x < w * 4; ++x) {
            p[x] = static_cast<uint8_t>(rng());
        }
        for (int x = 0; x < w; ++x) {
            const int r = static_cast<int>(rng() % 100);
            p[4 * x + 3] = r < transparentPercent ? 0 : (r < transparentPercent + 10 ? p[4 * x + 3] : 255);
        }
    }
    return img;
}

template <class Fn>
void runRows(benchmark::State& state, Fn fn)
{
    // Argument 0 selects plain rows and 1 selects vector rows. rows stays alive until the function
    // returns, so it covers the timed loop.
    testsupport::RowSwitch rows(state.range(0) != 0);
    for (auto _ : state) {
        fn();
        // Keeps the compiler from dropping the writes to dst as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void DrawArgbOntoRgb(benchmark::State& state)
{
    auto dst = createImageBRGB(W, H);
    auto src = randomArgb(W, H, 30);
    runRows(state, [&] { dst->draw(src.get(), 0, 0, 0, 0, W, H); });
}

void DrawArgbOntoArgb(benchmark::State& state)
{
    auto dst = randomArgb(W, H, 10);
    auto src = randomArgb(W, H, 30);
    runRows(state, [&] { dst->draw(src.get(), 0, 0, 0, 0, W, H); });
}

void DrawWithOpacityRgb(benchmark::State& state)
{
    auto dst = createImageBRGB(W, H);
    auto src = createImageBRGB(W, H);
    runRows(state, [&] { dst->drawWithOpacity(src.get(), 0, 0, 0, 0, W, H, 100); });
}

void DrawWithOpacityArgb(benchmark::State& state)
{
    auto dst = randomArgb(W, H, 10);
    auto src = randomArgb(W, H, 30);
    runRows(state, [&] { dst->drawWithOpacity(src.get(), 0, 0, 0, 0, W, H, 100); });
}

void CopyRgb(benchmark::State& state)
{
    auto dst = createImageBRGB(W, H);
    auto src = createImageBRGB(W, H);
    runRows(state, [&] { dst->copy(src.get(), 0, 0, 0, 0, W, H); });
}

void FillMask(benchmark::State& state)
{
    auto dst = createImageBRGB(W, H);
    auto mask = createImageBS(W, H);
    // The mask covers pitch * H bytes, padding included, with i * 31 cut to a byte. For example, i
    // = 9 gives 279, stored as 23.
    for (int i = 0; i < mask->pitch * H; ++i) {
        mask->pixels[i] = static_cast<uint8_t>(i * 31);
    }
    runRows(state, [&] { dst->fillMask(0, 0, 0, 0, W, H, 0x336699, mask.get()); });
}

void FillRectRgb(benchmark::State& state)
{
    auto dst = createImageBRGB(W, H);
    runRows(state, [&] { dst->fillRect(0, 0, W, H, 0x336699, 100); });
}

void FillRectReplaceArgb(benchmark::State& state)
{
    auto dst = createImageBARGB(W, H, true);
    runRows(state, [&] { dst->fillRectReplace(0, 0, W, H, 0x80336699); });
}

// A mostly transparent sprite, run-coded against the same sprite as ARGB.
void SpriteRunCoded(benchmark::State& state)
{
    auto sprite = randomArgb(W, H, 85);
    // The run data is built from the same pixels as SpriteArgb's sprite, so both benchmarks draw
    // the same content.
    auto data = testsupport::runDataArgbFromArgb(sprite->pixels, W, H, sprite->pitch);
    // runs reads from data's buffer, and data stays alive until the function ends.
    ImageCARGB runs(nullptr, data.data(), W, H, 0, 0);
    auto dst = createImageBRGB(W, H);
    runRows(state, [&] { dst->draw(&runs, 0, 0, 0, 0, W, H); });
}

void SpriteArgb(benchmark::State& state)
{
    auto sprite = randomArgb(W, H, 85);
    auto dst = createImageBRGB(W, H);
    runRows(state, [&] { dst->draw(sprite.get(), 0, 0, 0, 0, W, H); });
}

} // namespace

// Each benchmark runs twice: with plain rows (0) and with vector rows (1).
BENCHMARK(DrawArgbOntoRgb)->Arg(0)->Arg(1);
BENCHMARK(DrawArgbOntoArgb)->Arg(0)->Arg(1);
BENCHMARK(DrawWithOpacityRgb)->Arg(0)->Arg(1);
BENCHMARK(DrawWithOpacityArgb)->Arg(0)->Arg(1);
BENCHMARK(CopyRgb)->Arg(0)->Arg(1);
BENCHMARK(FillMask)->Arg(0)->Arg(1);
BENCHMARK(FillRectRgb)->Arg(0)->Arg(1);
BENCHMARK(FillRectReplaceArgb)->Arg(0)->Arg(1);
BENCHMARK(SpriteRunCoded)->Arg(0)->Arg(1);
BENCHMARK(SpriteArgb)->Arg(0)->Arg(1);

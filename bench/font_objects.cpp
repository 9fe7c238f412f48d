// Font objects made and released in numbers, as a style sheet with many text
// renderers makes them: each renderer asks for its font (a few faces and
// heights among them) and lets go of it when the sheet closes.
#include "compat/testing/codepage.h"
#include "compat/testing/fonts.h"
#include "compat/windows.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

HFONT makeFont(int n)
{
    static const char* const faces[] = {"MS PGothic", "MS Gothic", "MS PMincho"};
    static const int heights[] = {12, 16, 20, 24, 32};
    return CreateFontA(-heights[n % 5], 0, 0, 0, n % 7 == 0 ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                       OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, faces[n % 3]);
}

// Makes the fonts, then releases them in the order made (or the reverse).
void makeAndRelease(benchmark::State& state, bool reverse)
{
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    compat::testing::ScopedCodePage pin(932);
    const int count = static_cast<int>(state.range(0));
    std::vector<HFONT> fonts(static_cast<size_t>(count));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            fonts[static_cast<size_t>(i)] = makeFont(i);
        if (reverse) {
            for (int i = count - 1; i >= 0; --i)
                DeleteObject(fonts[static_cast<size_t>(i)]);
        } else {
            for (HFONT f : fonts)
                DeleteObject(f);
        }
    }
    state.counters["fonts/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// Releasing alone, last made first: the fonts are made outside the timing.
void releaseOnly(benchmark::State& state)
{
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    compat::testing::ScopedCodePage pin(932);
    const int count = static_cast<int>(state.range(0));
    std::vector<HFONT> fonts(static_cast<size_t>(count));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < count; ++i)
            fonts[static_cast<size_t>(i)] = makeFont(i);
        state.ResumeTiming();
        for (int i = count - 1; i >= 0; --i)
            DeleteObject(fonts[static_cast<size_t>(i)]);
    }
    state.counters["fonts/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FontsMadeAndReleasedInOrder(benchmark::State& state) { makeAndRelease(state, false); }
void BM_FontsMadeAndReleasedInReverse(benchmark::State& state) { makeAndRelease(state, true); }
void BM_FontsReleased(benchmark::State& state) { releaseOnly(state); }

BENCHMARK(BM_FontsMadeAndReleasedInOrder)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontsMadeAndReleasedInReverse)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontsReleased)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

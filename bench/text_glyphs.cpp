// Glyphs per second of the text rasterizer drawing a page of cp932 text,
// with the glyph cache warm (every glyph cached) and cold (cleared each time).
#include "compat/testing/codepage.h"
#include "compat/testing/fonts.h"
#include "compat/windows.h"
#include "image/GlyphCache.h"
#include "image/ImageMemory.h"
#include "image/TextRasterizer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace nuvo::image;

std::string page()
{
    const std::string utf8 = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
                             "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\n"
                             "The quick brown fox jumps over the lazy dog. 0123456789 ｱｲｳｴｵ\n";
    std::string line;
    // The UTF-8 line is converted to cp932; it ends with a newline and is repeated 8 times.
    compat::utf8ToCodePage(932, utf8, line);
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += line;
    return text;
}

int countCharacters(const std::string& text)
{
    int n = 0;
    // A lead byte also skips its trail byte, so each character, newlines included, counts once.
    for (size_t i = 0; i < text.size(); ++i, ++n)
        if (IsDBCSLeadByteEx(932, static_cast<BYTE>(text[i])))
            ++i;
    return n;
}

void drawPage(benchmark::State& state, bool warm)
{
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    // Code page 932 stays pinned until the function returns.
    compat::testing::ScopedCodePage pin(932);
    const std::string text = page();
    auto canvas = createImageBRGB(1280, 720);
    GlyphCache cache;
    TextRasterizer r(cache);
    r.setFont("sans-serif", 20, 0, 400, false, false, false);
    r.setBodyColor(0xFFFFFFFF);
    r.setDecorColor(0x80000000);
    r.setDecorShift(2, 2);
    // An untimed first draw puts every glyph of the page in the cache.
    r.drawText(*canvas, 10, 30, text.c_str(), 0, 0);
    for (auto _ : state) {
        if (!warm) {
            // Cache clearing is kept out of the measured time, so cold runs measure only glyph
            // rendering and drawing.
            state.PauseTiming();
            r.setFont("sans-serif", 20, 0, 400, false, false, false); // lets go of the held glyph
            cache.clear();
            state.ResumeTiming();
        }
        r.drawText(*canvas, 10, 30, text.c_str(), 0, 0);
        benchmark::ClobberMemory();
    }
    // The factor of two counts the decoration pass and the body pass of each character;
    // kIsIterationInvariantRate multiplies by iterations and divides by time.
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(countCharacters(text)) * 2, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TextPageWarmCache(benchmark::State& state) { drawPage(state, true); }
void BM_TextPageColdCache(benchmark::State& state) { drawPage(state, false); }

BENCHMARK(BM_TextPageWarmCache);
BENCHMARK(BM_TextPageColdCache);

} // namespace

// Fast-forward through scenario text: 100 pages of 200 cp932 characters,
// each cleared by the page command with a rewind snapshot of the text rig's
// game holders (layer manager, default text area, selector, Decoder). One
// item is one page.
#include "compat/testing/fonts.h"
#include "tests/support/text_area_rig.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char kText[] = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
                     "ニャーニャー泣いていた事だけは記憶している。";

// 200 characters of the text above, repeated.
std::string page()
{
    std::string out;
    size_t chars = 0;
    const std::string s = kText;
    for (size_t i = 0; chars < 200; ++chars) {
        const auto c = uint8_t(s[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out += s.substr(i, n);
        i = (i + n) % s.size();
    }
    return out;
}

void BM_FastForwardPages(benchmark::State& state)
{
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    constexpr int kPages = 100;
    testsupport::ScriptAssembler code;
    const std::string text = page();
    for (int i = 0; i < kPages; ++i)
        code.text(text).cmd(538);
    code.end();
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<testsupport::TextScriptRig>(code);
        rig->contexts.setRewindLimit(8);
        rig->decoder->execSpeed->startForced();
        state.ResumeTiming();
        rig->start();
        rig->settle();
        state.PauseTiming();
        if (rig->contexts.snapshots != kPages)
            state.SkipWithError("not every page took its snapshot");
        rig.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

} // namespace

BENCHMARK(BM_FastForwardPages)->Unit(benchmark::kMillisecond);

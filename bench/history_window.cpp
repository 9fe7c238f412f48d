// The message history window over a full history (300 entries of Japanese
// text, each wrapped at 520 px into several lines): building the window
// (budget 10 ms) and one wheel notch of scrolling, three rows redrawn
// (budget 1 ms).
#include "compat/testing/codepage.h"
#include "compat/testing/fonts.h"
#include "platform/io/MemoryInputStream.h"
#include "text/TextHistoryWindow.h"
#include "ui/wssl/Parser.h"
#include "ui/wui/StyleSheetObjectFactory.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The box rules set the wrapping: a 520 px text width, 16 visible lines, 20 px line height and 4
// px spacing, so each 80-byte entry breaks into several display lines.
const char kSheet[] = "font = TextRenderer { height: 16; face: \"sans-serif\"; };\n"
                      "Frame.text-history-window { layout: FlowLayout { flow-dir: 1; }; }\n"
                      "Frame.text-history-window > Panel#body { layout: FlowLayout { }; }\n"
                      "Frame.text-history-window #box { text-renderer: font; view-line-count: 16;"
                      " line-height: 20px; line-space-height: 4px; line-text-width: 520px; }\n"
                      "Frame.text-history-window PushButton.voice-button { width: 22px; height: 18px; }\n";

// Holds what both benchmarks share: fonts, the global style sheet parsed from kSheet and a filled
// history buffer. The benchmarks check ok and skip when the parse failed.
struct Fixture {
    Fixture()
    {
        compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
        // The global sheet is emptied so only kSheet's rules apply, and the destructor empties it
        // again so the next fixture starts from nothing.
        nuvo::wui::getStyleSheet().clear();
        nuvo::wui::StyleSheetObjectFactory factory;
        // The length leaves out the string's terminating NUL.
        nuvo::io::MemoryInputStream in(kSheet, sizeof(kSheet) - 1);
        nuvo::wui::wssl::ParseError error;
        ok = nuvo::wui::wssl::parseStyleSheet(nuvo::wui::getStyleSheet(), in, &error, factory);
        // Hiragana and kanji, about 80 characters a line: three or four display lines each.
        std::string line;
        // Forty two-byte pairs make 80 bytes. i % 3 is zero for i = 0, 3, ..., 39, so 14 of the
        // pairs are "\x93\xFA" and 26 are "\x82\xA0".
        for (int i = 0; i < 40; ++i)
            line += i % 3 ? "\x82\xA0" : "\x93\xFA";
        // Each of the 300 entries gets its own voice mark, numbered 0 to 299, then its text and a
        // line end.
        for (int i = 0; i < 300; ++i) {
            buffer.putVoiceMark(i);
            buffer.putString(line);
            buffer.putLineEnd();
        }
    }
    ~Fixture() { nuvo::wui::getStyleSheet().clear(); }

    // pin is declared first, so it is constructed before buffer and before the constructor body
    // runs, and it is destroyed last.
    compat::testing::ScopedCodePage pin{932};
    qel::TextHistoryBuffer buffer;
    bool ok = false;
};

void BM_HistoryWindowBuild(benchmark::State& state)
{
    Fixture f;
    if (!f.ok) {
        state.SkipWithError("style sheet");
        return;
    }
    nuvo::imagecompo::Component root;
    root.setRect(nuvo::math::Rect(0, 0, 800, 600));
    size_t lines = 0;
    for (auto _ : state) {
        // Each iteration builds a whole window over the 300 entries, so the time includes wrapping
        // every entry. lines keeps the count from the last window.
        auto* w = new qel::TextHistoryWindowWui(&root, &f.buffer);
        lines = w->getBox()->getLines()->size();
        root.removeChild(w);
        w->release();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_HistoryWindowBuild)->Unit(benchmark::kMillisecond);

void BM_HistoryWindowWheelNotch(benchmark::State& state)
{
    Fixture f;
    if (!f.ok) {
        state.SkipWithError("style sheet");
        return;
    }
    nuvo::imagecompo::Component root;
    root.setRect(nuvo::math::Rect(0, 0, 800, 600));
    auto* w = new qel::TextHistoryWindowWui(&root, &f.buffer);
    qel::TextHistoryBox* box = w->getBox();
    // Alternating between maxTop() - 3 and maxTop() moves three rows per iteration, up and down in
    // turn.
    const int32_t end = box->maxTop();
    bool up = true;
    for (auto _ : state) {
        box->scrollTo(up ? end - 3 : end);
        up = !up;
    }
    root.removeChild(w);
    w->release();
}
BENCHMARK(BM_HistoryWindowWheelNotch)->Unit(benchmark::kMicrosecond);

} // namespace

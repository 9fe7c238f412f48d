// One layoutItems pass over a list box of 1000 two-text rows (budget 16 ms),
// laid out by a style sheet like the engine's: a flow of the content panel
// and the scroll bar, the rows in a one-column grid.
#include "platform/io/MemoryInputStream.h"
#include "ui/wssl/Parser.h"
#include "ui/wui/ListBox.h"
#include "ui/wui/StyleSheetObjectFactory.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char kSheet[] = "ListBox { layout: FlowLayout { gap-col: 0; }; width: 400px; height: 300px; }\n"
                      "Panel.listbox-content { layout: GridLayout { cols: 1; gap-row: 0; }; width: 384px; }\n"
                      "Scrollbar { width: 16px; height: 300px; layout: GridLayout { cols: 1; gap-row: 0; }; }\n"
                      "PushButton { width: 16px; height: 16px; }\n"
                      "ScrollTrack { width: 16px; height: 268px; view: ScrollTrackView { vertical: 1; }; }\n"
                      "RadioButton { width: 384px; height: 20px; layout: FlowLayout { gap-col: 8; }; }\n"
                      "TextLabel.listbox-item-str1 { width: 200px; height: 20px; }\n"
                      "TextLabel.listbox-item-str2 { width: 150px; height: 20px; }\n";

void BM_ListBoxLayoutItems(benchmark::State& state)
{
    nuvo::wui::getStyleSheet().clear();
    nuvo::wui::StyleSheetObjectFactory factory;
    nuvo::io::MemoryInputStream in(kSheet, sizeof(kSheet) - 1);
    nuvo::wui::wssl::ParseError error;
    if (!nuvo::wui::wssl::parseStyleSheet(nuvo::wui::getStyleSheet(), in, &error, factory)) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    nuvo::wui::ListBox list(nullptr, "", "");
    for (int32_t i = 0; i < 1000; ++i)
        list.insertTwoTextItem(i, "item " + std::to_string(i), "value", false);
    for (auto _ : state)
        list.layoutItems();
    benchmark::DoNotOptimize(list.getScrollbar()->getTrack()->maximum);
    nuvo::wui::getStyleSheet().clear();
}
BENCHMARK(BM_ListBoxLayoutItems)->Unit(benchmark::kMillisecond);

} // namespace

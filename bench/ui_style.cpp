// Style reading: parsing a 53 KB sheet laid out like the built-in one
// (budget 20 ms), and constructing 300 widgets in window trees against its
// rules, each reading its two dozen properties (budget 50 ms).
#include "platform/io/MemoryInputStream.h"
#include "tests/ui/wssl_fixture_sheet.h"
#include "ui/wssl/Parser.h"
#include "ui/wui/UIComponent.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using nuvo::wui::StylePropertyMap;
using nuvo::wui::StyleValue;

// Accepts every nested object the parser meets by storing a copy of its property map as the value,
// so any rule of the fixture parses without real object types being registered.
class AnyFactory : public nuvo::wui::wssl::ParserObjectFactory {
public:
    bool create(const std::string&, const StylePropertyMap& properties, StyleValue& value) override
    {
        value = boost::make_shared<StylePropertyMap>(properties);
        return true;
    }
};

class Widget : public nuvo::wui::UIComponent {
public:
    Widget(nuvo::imagecompo::Component* parent, const char* type, const std::string& id = "",
           const std::string& className = "")
        : UIComponent(parent, id, className, type)
    {
        // Only a root frame keeps its construction reference, so the loop below releases just the
        // entries of `frames`.
        if (parent)
            release(); // held by the parent alone
    }
    nuvo::math::Size getPreferredSize() override { return nuvo::math::Size(40, 20); }
    nuvo::wui::Insets getContentInsets() override { return nuvo::wui::Insets(2, 2, 2, 2); }
};

// No error report is asked for, so a failure shows only as a false result.
bool parse(nuvo::wui::StyleSheet& sheet, const std::string& text)
{
    AnyFactory factory;
    nuvo::io::MemoryInputStream in(text.data(), text.size());
    return nuvo::wui::wssl::parseStyleSheet(sheet, in, nullptr, factory);
}

void BM_ParseFixtureSheet(benchmark::State& state)
{
    // The fixture is built once, outside the timed loop, so only parsing is measured.
    const auto fixture = wuitest::buildFixtureSheet();
    for (auto _ : state) {
        // A fresh sheet each iteration makes every parse start from empty; its destruction falls
        // inside the timed region.
        nuvo::wui::StyleSheet sheet;
        if (!parse(sheet, fixture.text))
            state.SkipWithError("the fixture failed to parse");
        benchmark::DoNotOptimize(sheet.size());
    }
    // Reporting bytes lets the library show the parse rate in bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.text.size()));
}
BENCHMARK(BM_ParseFixtureSheet)->Unit(benchmark::kMillisecond);

// 12 windows of 25 widgets: frame, header, caption, body, footer, two
// buttons, a message and four rows of four items.
void BM_Construct300Widgets(benchmark::State& state)
{
    const auto fixture = wuitest::buildFixtureSheet();
    // The widgets read their properties from the global sheet, so it is cleared before loading the
    // fixture and again on exit, keeping rules of other benchmarks out.
    nuvo::wui::getStyleSheet().clear();
    if (!parse(nuvo::wui::getStyleSheet(), fixture.text))
        state.SkipWithError("the fixture failed to parse");
    // `made` sums widgets over all iterations; the kIsRate counter divides it by the elapsed time,
    // giving widgets per second.
    int64_t made = 0;
    for (auto _ : state) {
        std::vector<Widget*> frames;
        for (const std::string& id : fixture.windows) {
            auto* frame = new Widget(nullptr, "Frame", id);
            auto* header = new Widget(frame, "Panel", "header");
            new Widget(header, "TextLabel", "caption");
            auto* body = new Widget(frame, "Panel", "body");
            auto* footer = new Widget(frame, "Panel", "footer");
            new Widget(footer, "PushButton", "ok");
            new Widget(footer, "PushButton", "cancel");
            new Widget(body, "TextLabel", "", "message");
            for (int r = 0; r < 4; ++r) {
                auto* row = new Widget(body, "Panel", "", "row" + std::to_string(r));
                for (int i = 0; i < 4; ++i)
                    new Widget(row, "PushButton", "", "item");
            }
            frames.push_back(frame);
            made += 25;
        }
        // Teardown is inside the timed loop, so the figure covers building and releasing each
        // tree.
        for (Widget* f : frames)
            f->release();
    }
    state.counters["widgets"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
    nuvo::wui::getStyleSheet().clear();
}
BENCHMARK(BM_Construct300Widgets)->Unit(benchmark::kMillisecond);

} // namespace

// The configuration window: building it under the built-in style sheet with
// three general tabs of 20 setting items each (budget 50 ms), and one tick of
// the message preview at the fastest message speed (budget 0.1 ms of
// main-thread time).
#include "compat/testing/headless.h"
#include "compat/windows.h"
#include "platform/io/MemoryInputStream.h"
#include "player/ConfigWindow.h"
#include "player/EngineSettingItems.h"
#include "player/MessagePreviewPanel.h"
#include "player/UiStyleSheet.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/fake_screen.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::OptionValue;

std::string builtInSheet()
{
    // The resource is looked up in the running executable's own module.
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC r = FindResourceA(module, "ID_WSSL_DEFAULT_STYLE", "WSSL");
    // An empty string is returned when the resource is missing.
    if (!r)
        return {};
    // Resource data carries no terminator, so the length comes from SizeofResource.
    return std::string(static_cast<const char*>(LockResource(LoadResource(module, r))), SizeofResource(module, r));
}

// A scenario with every image of the sheet and three general tabs of 20 items:
// choices, sliders and check boxes in turn.
struct Scenario {
    Scenario()
    {
        // Headless mode is switched on before any part of the scenario is built.
        compat::testing::enableHeadless();
        // Blank lines and lines starting with '#' are skipped. Every other line becomes an image
        // entry numbered in order from 0.
        std::istringstream names(testsupport::readFile(std::string(RO2_SOURCE_ROOT) + "/data/wssl/images.txt"));
        testsupport::ZetBuilder b;
        b.intGroup("i", 1);
        std::string line;
        uint32_t n = 0;
        while (std::getline(names, line))
            if (!line.empty() && line[0] != '#')
                b.imageFile(line, "file-iar", "ui.iar", n++);
        std::vector<OptionValue> tabs;
        for (int t = 0; t < 3; ++t) {
            std::vector<OptionValue> items;
            for (int k = 0; k < 20; ++k) {
                // Keys run Item0 to Item59 across the three tabs, so no two setting items share a
                // key.
                const std::string key = "Item" + std::to_string(t * 20 + k);
                // A "-" entry goes in before the eleventh item, so each tab lists 21 entries.
                if (k == 10)
                    items.push_back(OptionValue::string("-"));
                items.push_back(OptionValue::string(key));
                // k % 3 cycles through choice, slider and check box. Over k = 0 to 19 that gives 7
                // choices, 7 sliders and 6 check boxes per tab.
                if (k % 3 == 0)
                    settings->addItem(qel::SettingItemAnyInt::makeChoice(key, key, 1, {"One", "Two", "Three"}));
                else if (k % 3 == 1)
                    settings->addItem(qel::SettingItemAnyInt::makeLinear(key, key, 50, 0, 100, "Low", "High"));
                else
                    settings->addItem(qel::SettingItemAnyInt::makeBool(key, key, 1));
            }
            tabs.push_back(OptionValue::map({{"Name", OptionValue::string("Tab" + std::to_string(t))},
                                             {"Type", OptionValue::string("General")},
                                             {"Items", OptionValue::tuple(std::move(items))}}));
        }
        b.options(OptionValue::map({{"ConfigWindow", OptionValue::map({{"Tabs", OptionValue::tuple(std::move(tabs))}})}}));
        // The code section is eight zero bytes.
        b.code(std::string(8, '\0'));
        const std::string bytes = b.bytes();
        ok = reader->readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const std::string sheet = builtInSheet();
        nuvo::io::MemoryInputStream in(sheet.data(), sheet.size());
        // The sheet is parsed only if the scenario bytes were read. ok is true only when both
        // steps succeed.
        ok = ok && qel::parseUiStyleSheet(reader.get(), in);
    }
    // The style sheet is global, so it is cleared to keep one scenario's parse from carrying into
    // the next.
    ~Scenario() { nuvo::wui::getStyleSheet().clear(); }

    boost::shared_ptr<qel::ZetReader> reader = boost::make_shared<qel::ZetReader>();
    boost::shared_ptr<qel::UserSettingManager> settings = boost::make_shared<qel::UserSettingManager>();
    bool ok = false;
};

void BM_BuildConfigWindowThreeTabs(benchmark::State& state)
{
    Scenario scenario;
    if (!scenario.ok) {
        state.SkipWithError("the scenario or the built-in sheet failed");
        return;
    }
    // One 640 x 480 parent serves every iteration, so only the window's own build is timed.
    auto* parent = new nuvo::wui::Panel(nullptr, "", "");
    parent->setRect(nuvo::math::Rect(0, 0, 640, 480));
    for (auto _ : state) {
        // Each iteration builds, opens, closes and releases a new window.
        auto* window = new qel::ConfigWindowWui(parent, nullptr, scenario.reader, scenario.settings, nullptr);
        window->open(false);
        benchmark::DoNotOptimize(window->getRect());
        window->close();
        window->release();
        // Messages posted during close and release are dispatched inside the iteration, so their
        // cost is counted and they do not pile up.
        testsupport::dispatchPostedMessages();
    }
    parent->release();
}
BENCHMARK(BM_BuildConfigWindowThreeTabs)->Unit(benchmark::kMillisecond);

void BM_PreviewTickAtFullSpeed(benchmark::State& state)
{
    Scenario scenario;
    auto speed = boost::make_shared<qel::UserMessageSpeed>();
    auto item = boost::make_shared<qel::SettingItemUserMessageSpeed>(speed);
    item->setValue(20);
    scenario.settings->addItem(item);
    auto* parent = new nuvo::wui::Panel(nullptr, "", "");
    parent->setRect(nuvo::math::Rect(0, 0, 640, 480));
    auto* preview = new qel::MessagePreviewPanel(parent, "", "message-preview-panel");
    preview->setSettingManager(scenario.settings);
    preview->setMessage(std::string(200, 'x'));
    preview->start(0);
    for (auto _ : state) {
        // Once the 200-character message has left the revealing state, the preview is restarted,
        // so each timed tick does revealing work.
        if (preview->getState() != qel::MessagePreviewPanel::kRevealing)
            preview->start(0);
        preview->run();
        benchmark::DoNotOptimize(preview->getShown());
    }
    preview->stop();
    preview->release();
    parent->release();
}
BENCHMARK(BM_PreviewTickAtFullSpeed)->Unit(benchmark::kMicrosecond);

} // namespace

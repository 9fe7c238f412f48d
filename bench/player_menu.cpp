// The engine's windows: parsing the built-in style sheet with its images
// looked up in a scenario (budget 10 ms), and building and placing an 8-item
// main menu under it (budget 2 ms).
#include "compat/testing/headless.h"
#include "compat/windows.h"
#include "platform/io/MemoryInputStream.h"
#include "player/MainMenu.h"
#include "player/UiStyleSheet.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/temp_dir.h"
#include "ui/wui/Labels.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string builtInSheet()
{
    // A null module handle names the running executable, so the sheet is looked up among the
    // benchmark binary's own resources; when it is absent the empty string fails to parse and the
    // benchmarks skip.
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC r = FindResourceA(module, "ID_WSSL_DEFAULT_STYLE", "WSSL");
    if (!r)
        return {};
    // The string takes exactly SizeofResource bytes, so the sheet needs no terminating zero.
    return std::string(static_cast<const char*>(LockResource(LoadResource(module, r))), SizeofResource(module, r));
}

// A scenario holding every image the sheet names.
struct Scenario {
    // Builds a scenario from images.txt: blank lines and lines starting with '#' are skipped, and
    // each remaining name gets the next index from 0, so the third listed image gets 2.
    Scenario()
    {
        compat::testing::enableHeadless();
        std::istringstream names(testsupport::readFile(std::string(RO2_SOURCE_ROOT) + "/data/wssl/images.txt"));
        testsupport::ZetBuilder b;
        b.intGroup("i", 1);
        std::string line;
        uint32_t n = 0;
        while (std::getline(names, line))
            if (!line.empty() && line[0] != '#')
                b.imageFile(line, "file-iar", "ui.iar", n++);
        b.code(std::string(8, '\0'));
        const std::string bytes = b.bytes();
        // ok stays false when the reader rejects the built bytes, and both benchmarks then skip
        // with an error.
        ok = reader.readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    qel::ZetReader reader;
    bool ok = false;
};

// The scenario and the sheet are built once, outside the timed loop; each iteration needs a fresh
// stream because parsing reads it to the end.
void BM_ParseBuiltInSheet(benchmark::State& state)
{
    Scenario scenario;
    const std::string sheet = builtInSheet();
    for (auto _ : state) {
        nuvo::io::MemoryInputStream in(sheet.data(), sheet.size());
        if (!scenario.ok || !qel::parseUiStyleSheet(&scenario.reader, in))
            state.SkipWithError("the built-in sheet failed to parse");
    }
    // Reports sheet bytes per iteration, e.g. 100 iterations of a 20000-byte sheet give 2000000
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sheet.size()));
}
BENCHMARK(BM_ParseBuiltInSheet)->Unit(benchmark::kMillisecond);

// execute finishes at once with true, so no command does real work; name_ keeps the pointer from
// getName valid for the object's life.
class Cmd : public qel::UserCmd {
public:
    explicit Cmd(std::string name) : name_(std::move(name)) {}
    const char* getName() const override { return name_.c_str(); }
    void execute() override { finish(true); }

private:
    std::string name_;
};

void BM_BuildEightItemMenu(benchmark::State& state)
{
    Scenario scenario;
    const std::string sheet = builtInSheet();
    nuvo::io::MemoryInputStream in(sheet.data(), sheet.size());
    // The sheet is parsed once, before the timed loop, so the loop times only the menu.
    if (!scenario.ok || !qel::parseUiStyleSheet(&scenario.reader, in)) {
        state.SkipWithError("the built-in sheet failed to parse");
        return;
    }
    qel::UserCmdManager manager;
    const char* names[] = {"Save", "Load", "QuickSave", "QuickLoad", "Config", "AutoClickOn", "AutoClickOff", "Exit"};
    for (const char* n : names)
        manager.addCommand(boost::make_shared<Cmd>(n));
    auto* parent = new nuvo::wui::Panel(nullptr, "", "");
    parent->setRect(nuvo::math::Rect(0, 0, 640, 480));
    for (auto _ : state) {
        // Every iteration creates, fills, opens, places, closes and releases a menu, so the time
        // covers a menu's whole life.
        auto* menu = new qel::MainMenuWindowWui(parent);
        // Seven items by one name each, then one that pairs AutoClickOn with AutoClickOff, giving
        // eight items.
        for (const char* n : {"Save", "Load", "QuickSave", "QuickLoad", "Config", "Exit", "MainMenuCancel"})
            menu->addItem(&manager, n, "");
        menu->addItem(&manager, "AutoClickOn", "AutoClickOff");
        menu->open(true);
        menu->popupAt(600, 400);
        // Keeps the placed rectangle observable so the placement is not optimized away.
        benchmark::DoNotOptimize(menu->getRect());
        menu->close();
        menu->release();
    }
    parent->release();
    // Empties the style sheet after the run so this benchmark's parsed styles don't carry into
    // later ones.
    nuvo::wui::getStyleSheet().clear();
}
BENCHMARK(BM_BuildEightItemMenu)->Unit(benchmark::kMicrosecond);

} // namespace

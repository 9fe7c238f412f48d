// Scenarios for the engine assembly and the application: the options every
// game scenario carries, written to a file in a temporary folder, and a bare
// application object that owns a main window.
#pragma once

#include "app/EngineAssembly.h"
#include "app/MainWindow.h"
#include "compat/testing/display.h"
#include "platform/core/App.h"
#include "platform/core/Window.h"
#include "script/ZetReader.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/temp_dir.h"

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace assemblykit {

using testsupport::OptionValue;

// The options of a scenario of this game ("ro2sys", version 5, registry
// names "M"/"A"), followed by the extra pairs (which may repeat a name: the
// reader keeps the first, so extras come first).
inline OptionValue gameOptions(std::vector<std::pair<std::string, OptionValue>> extra = {})
{
    OptionValue root = OptionValue::map();
    for (auto& [name, value] : extra)
        root.add(name, std::move(value));
    root.add("CODE_CMD_SYSTEM_NAME", OptionValue::string("ro2sys"));
    root.add("CODE_CMD_COMPATIBLE_VER", OptionValue::integer(5));
    root.add("CODE_CMD_EXTENSION_VER", OptionValue::integer(0));
    root.add("Registry", OptionValue::map({{"Manufacturer", OptionValue::string("M")},
                                           {"Application", OptionValue::string("A")}}));
    root.add("MainWindow", OptionValue::map({{"ClientWidth", OptionValue::integer(320)},
                                             {"ClientHeight", OptionValue::integer(240)}}));
    return root;
}

// A scenario whose code ends at once.
inline testsupport::ZetBuilder endingScenario(const OptionValue& options)
{
    testsupport::ScriptAssembler code;
    code.end();
    testsupport::ZetBuilder builder;
    builder.options(options).code(code);
    return builder;
}

// A path as the engine gives it, with this system's separators.
inline std::filesystem::path posixPath(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return std::filesystem::path(path);
}

// The command line of a run of the scenario with an empty style sheet of its
// own in the folder (the built-in one names pictures that these scenarios do
// not carry).
inline std::vector<std::string> plainSheetArgs(const std::filesystem::path& folder, const std::string& scenario)
{
    const std::filesystem::path sheet = folder / "plain.wssl";
    testsupport::writeFile(sheet, "");
    return {"-s", scenario, "-k", sheet.string()};
}

// Where the scenario's saves go.
inline std::filesystem::path scenarioSaveFolder(const std::string& scenario)
{
    ro2::EngineAssembly probe;
    EXPECT_TRUE(probe.openScenario(scenario, "ro2sys", 5, 0));
    return posixPath(probe.resolveContextDirectory());
}

// How often the part stands in the text, without overlaps.
inline size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// One 1024 x 768 monitor with three modes while the object lives, so that the
// device settings do not depend on what the display offers.
class ScopedMonitor {
public:
    ScopedMonitor()
    {
        compat::testing::MonitorSpec m{};
        m.bounds = RECT{0, 0, 1024, 768};
        m.work = m.bounds;
        m.desktop = {1024, 768, 32, 60};
        m.modes = {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}};
        compat::testing::setMonitors({m});
    }
    ~ScopedMonitor() { compat::testing::setMonitors({}); }
    ScopedMonitor(const ScopedMonitor&) = delete;
    ScopedMonitor& operator=(const ScopedMonitor&) = delete;
};

// An application that only owns a main window made from the scenario.
class WindowApp : public nuvo::core::App {
public:
    explicit WindowApp(const qel::ZetReader& reader) : nuvo::core::App("ro2test")
    {
        window = qel::createMainWindow(reader);
        if (window)
            setMainWindow(boost::shared_ptr<nuvo::core::Window>(window.get(), [w = window](nuvo::core::Window*) {}));
    }
    ~WindowApp() override
    {
        if (window)
            window->destroy();
    }
    bool onInit() override { return true; }

    std::shared_ptr<nuvo::core::Window> window;
};

} // namespace assemblykit

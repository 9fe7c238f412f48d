// What the targets that feed the assembled engine share: the engine's own
// folder with the settings and data folders inside it, the headless platform,
// and the application that owns the engine's main window.
#pragma once

#include "app/EngineAssembly.h"
#include "app/MainWindow.h"
#include "compat/testing/display.h"
#include "compat/testing/fonts.h"
#include "compat/testing/headless.h"
#include "fuzz/fuzz_files.h"
#include "platform/core/App.h"
#include "platform/core/Window.h"

#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzzengine {

class OwnerApp : public nuvo::core::App {
public:
    OwnerApp() : nuvo::core::App("ro2fuzz") {}
    bool onInit() override { return true; }
};

// Makes the engine's folder, named after `tag`, and removed when the process
// ends; points the settings and data folders into it; runs headless with the
// tests' fonts on one 1024 x 768 monitor. The folder is in memory where the
// system offers it: the engine flushes every file it writes whole, which a
// busy disk makes slow.
inline std::string prepareEngineFolder(const std::string& tag)
{
    static std::string folder;
    std::string name = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/ro2-fuzz-" + tag + "-XXXXXX";
    if (!mkdtemp(name.data()))
        std::abort();
    folder = name;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    compat::testing::enableHeadless();
    // The software rasterizer draws on the calling thread: the targets' screens
    // are small, its worker threads' wake-ups cost more than they draw, and
    // scripts/fuzz.sh already runs one target on each core.
    setenv("LP_NUM_THREADS", "0", 0);
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    compat::testing::MonitorSpec monitor{};
    monitor.bounds = RECT{0, 0, 1024, 768};
    monitor.work = monitor.bounds;
    monitor.desktop = {1024, 768, 32, 60};
    monitor.modes = {monitor.desktop};
    compat::testing::setMonitors({monitor});
    return folder;
}

// The main window of the assembly's opened scenario, handed to `app`.
inline std::shared_ptr<nuvo::core::Window> attachMainWindow(const ro2::EngineAssembly& assembly, OwnerApp& app)
{
    std::shared_ptr<nuvo::core::Window> window = qel::createMainWindow(*assembly.getScenarioReader());
    if (!window)
        std::abort();
    app.setMainWindow(boost::shared_ptr<nuvo::core::Window>(window.get(), [w = window](nuvo::core::Window*) {}));
    return window;
}

} // namespace fuzzengine

// Save files: arbitrary bytes loaded as a game file (and read as a save
// summary) into the engine as the program assembles it, once per process,
// and as the system context file, read the way the engine's start-up reads
// it. Every load either succeeds or leaves a context that saves again.
#include "app/EngineAssembly.h"
#include "app/MainWindow.h"
#include "compat/testing/display.h"
#include "compat/testing/fonts.h"
#include "compat/testing/headless.h"
#include "platform/core/App.h"
#include "platform/core/Window.h"
#include "script/ContextManager.h"
#include "tests/app/scene_kit.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

void writeBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

class OwnerApp : public nuvo::core::App {
public:
    OwnerApp() : nuvo::core::App("ro2fuzz") {}
    bool onInit() override { return true; }
};

// The program's engine over a small game scenario in a folder of its own,
// with the settings and data folders beside it. It lives until the process ends.
struct Engine {
    std::string folder;
    std::unique_ptr<OwnerApp> app;
    std::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<ro2::EngineAssembly> assembly;

    Engine()
    {
        // In memory where the system offers it: the engine flushes every
        // file it writes whole, which a busy disk makes slow.
        std::string name = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/ro2-fuzz-engine-XXXXXX";
        if (!mkdtemp(name.data()))
            std::abort();
        folder = name;
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        compat::testing::enableHeadless();
        compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
        compat::testing::MonitorSpec monitor{};
        monitor.bounds = RECT{0, 0, 1024, 768};
        monitor.work = monitor.bounds;
        monitor.desktop = {1024, 768, 32, 60};
        monitor.modes = {monitor.desktop};
        compat::testing::setMonitors({monitor});

        // The scene of the program's save and load round trip, whose saves
        // are the corpus, in its small main window (320 x 240): every save
        // shrinks the screen into the save's thumbnail.
        testsupport::ZetBuilder builder = assemblykit::sceneBuilder();
        const std::vector<uint8_t> pictures = assemblykit::splitPictureArchive();
        writeBytes(folder + "/pictures.iar", pictures.data(), pictures.size());
        const std::string bytes = builder.bytes();
        const std::string scenario = folder + "/game.zet";
        writeBytes(scenario, bytes.data(), bytes.size());

        assembly = std::make_unique<ro2::EngineAssembly>();
        if (!assembly->openScenario(scenario, "ro2sys", 5, 0))
            std::abort();
        app = std::make_unique<OwnerApp>();
        window = qel::createMainWindow(*assembly->getScenarioReader());
        if (!window)
            std::abort();
        app->setMainWindow(boost::shared_ptr<nuvo::core::Window>(window.get(), [w = window](nuvo::core::Window*) {}));
        assembly->setOwner(app.get());
        if (!assembly->createAndStart() || !assembly->startScenarioCode())
            std::abort();
    }
};

Engine* theEngine = nullptr;

void removeFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(theEngine->folder, ec);
}

Engine& engine()
{
    if (!theEngine) {
        theEngine = new Engine();
        std::atexit(removeFolder);
    }
    return *theEngine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& e = engine();
    qel::ContextManager& context = *e.assembly->getContextManager();
    const std::string path = e.folder + "/input.kzd";
    writeBytes(path, data, size);

    context.readFileSummary(path, nullptr);
    std::vector<std::string> names{"date", "thumbnail"};
    context.readFileSummary(path, &names);
    context.loadContextFile(path);
    if (!context.getGameCollector().hasSnapshot())
        __builtin_trap();
    if (!context.saveContextFile(e.folder + "/again.kzd"))
        __builtin_trap();
    std::remove(path.c_str());

    // The same bytes as the system context file ("persists.cfg" in the save
    // folder), read or else reset as at start-up, then written again.
    const std::string& system = context.getSystemContextPath();
    writeBytes(system, data, size);
    context.loadSystemContextOrReset();
    if (!context.saveSystemContext())
        __builtin_trap();
    return 0;
}

// Save files: arbitrary bytes loaded as a game file (and read as a save
// summary) into the engine as the program assembles it, once per process,
// and as the system context file, read the way the engine's start-up reads
// it. Every load either succeeds or leaves a context that saves again.
#include "fuzz/engine_fuzz_support.h"
#include "script/ContextManager.h"
#include "tests/app/scene_kit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzengine::OwnerApp;
using fuzzsupport::writeBytes;

// The program's engine over a small game scenario in a folder of its own,
// with the settings and data folders beside it. It lives until the process ends.
struct Engine {
    std::string folder;
    std::unique_ptr<OwnerApp> app;
    std::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<ro2::EngineAssembly> assembly;

    Engine()
    {
        folder = fuzzengine::prepareEngineFolder("engine");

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
        window = fuzzengine::attachMainWindow(*assembly, *app);
        assembly->setOwner(app.get());
        if (!assembly->createAndStart() || !assembly->startScenarioCode())
            std::abort();
    }
};

Engine& engine()
{
    static Engine* theEngine = new Engine();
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

// The assembled engine over a small game scenario on its own main window:
// field 5 (a floor, entrance 0, an exit to field 6) and a picture archive in a
// temporary game folder, the scenario's code given by the test.
#pragma once

#include "app/EngineAssembly.h"

#include "compat/testing/messagebox.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "tests/app/assembly_kit.h"
#include "tests/app/scene_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/game_rig.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace enginegame {

// Ends the main loop once the condition holds or the time is up (far above a
// normal run: a loaded machine with sanitizers is slow). The loop keeps it
// for good, so one serves every run.
class LoopUntil : public nuvo::core::MainLoopTimeWaitObject {
public:
    void set(std::function<bool()> done, uint32_t limitMs)
    {
        done_ = std::move(done);
        deadline_ = nuvo::core::getTimeNs() + uint64_t(limitMs) * 1000000u;
    }
    uint32_t getWaitMilliseconds(uint64_t) override { return 5; }
    bool onLoop() override { return done_ && !done_() && !expired(); }
    bool expired() const { return nuvo::core::getTimeNs() >= deadline_; }

private:
    std::function<bool()> done_;
    uint64_t deadline_ = 0;
};

struct EngineGameTest : ::testing::Test {
    using Vector3 = nuvo::math::vecmath::Vector3;

    assemblykit::ScopedMonitor monitor;
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;

    EngineGameTest()
    {
        compat::testing::takeMessageBoxes();
        // Field 5: a floor with entrance 0 on it and an exit to field 6.
        testsupport::GameRig rig;
        rig.addPlain({std::string(40, '.'), std::string(40, '.'), std::string(40, '#')}, Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(3, 1, 0.5f), Vector3(1, 0, 0));
        rig.addExit(Vector3(30, 1, 0.5f), 6, 2);
        testsupport::writeFile(game / "fields/005.mgf", rig.makeFile().encode());
        testsupport::writeFileBytes((game.path() / "pictures.iar").string(), assemblykit::splitPictureArchive());
    }
    ~EngineGameTest() override { compat::testing::clearMessageBoxAnswers(); }

    // Eight int variables from slot 0; the picture as image resource 0.
    std::string writeScenario(const testsupport::ScriptAssembler& code)
    {
        testsupport::ZetBuilder builder;
        builder.options(assemblykit::gameOptions());
        builder.intGroup("i", 8);
        builder.imageFile("picture", "file-iar", "pictures.iar", 0);
        builder.code(code);
        return builder.write(game, "game.zet").string();
    }
};

// The engine of a scenario on its own main window; the code runs on run().
struct Engine {
    explicit Engine(const std::string& path)
    {
        if (!assembly.openScenario(path, "ro2sys", 5, 0))
            return;
        app = std::make_unique<assemblykit::WindowApp>(*assembly.getScenarioReader());
        if (app->window)
            app->window->show();
        assembly.setOwner(app.get());
        created = assembly.createAndStart();
    }
    // Runs the main loop until the condition holds (at most a minute). The
    // loop quits for good once an object asks it to, so after the first run
    // each run() is one pass: passes are made until the condition holds.
    void runUntil(const std::function<bool()>& done, uint32_t limitMs = 60000)
    {
        loop.set(done, limitMs);
        if (!loopAdded) {
            app->getMainLoop().addTimeWaitObject(&loop);
            loopAdded = true;
        }
        do
            app->getMainLoop().run();
        while (!done() && !loop.expired());
    }
    bool startCode() { return assembly.startScenarioCode(); }

    LoopUntil loop;
    bool loopAdded = false;
    std::unique_ptr<assemblykit::WindowApp> app;
    ro2::EngineAssembly assembly;
    bool created = false;
};

} // namespace enginegame

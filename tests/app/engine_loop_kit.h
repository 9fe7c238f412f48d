// The assembled engine on the main loop, headless: a fixture that opens,
// creates and starts the engine over a scenario with the built-in style
// sheet's images, runs the loop pass by pass and delivers clicks and keys as
// the window would.
#pragma once

#include "app/EngineAssembly.h"
#include "compat/testing/input.h"
#include "compat/testing/messagebox.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/WindowWin32.h"
#include "player/UiStyleSheet.h"
#include "player/UserCmdManager.h"
#include "script/Decoder.h"
#include "tests/app/scene_kit.h"
#include "tests/support/settings_sandbox.h"
#include "ui/compo/ScreenInputComponent.h"
#include "ui/wssl/StyleSheet.h"
#include "ui/wui/Shape.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace assemblykit {

// Asks the main loop to end after every pass, so that each run of the loop
// is one pass (the loop cannot be started afresh once it was asked to end).
class OnePass : public nuvo::core::MainLoopTimeWaitObject {
public:
    uint32_t getWaitMilliseconds(uint64_t) override { return 5; }
    bool onLoop() override { return false; }
};

struct EngineLoopTest : ::testing::Test {
    ScopedMonitor monitor;
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;
    std::unique_ptr<ro2::EngineAssembly> assembly;
    std::unique_ptr<WindowApp> app;
    OnePass onePass;

    EngineLoopTest() { compat::testing::takeMessageBoxes(); }
    ~EngineLoopTest() override
    {
        stop();
        compat::testing::clearMessageBoxAnswers();
    }

    // Writes the scenario (with the style sheet's images) to the game folder.
    std::string write(const testsupport::ScriptAssembler& code, std::vector<std::pair<std::string, OptionValue>> options)
    {
        testsupport::ZetBuilder builder;
        builder.intGroup("I", 4);
        builder.stringGroup("S", 2);
        builder.options(gameOptions(std::move(options)));
        builder.code(code);
        addStyleSheetImages(builder, game.path());
        return builder.write(game, "game.zet").string();
    }

    // Opens, creates and starts the engine over the scenario, its window shown.
    void start(const testsupport::ScriptAssembler& code, std::vector<std::pair<std::string, OptionValue>> options = {})
    {
        startFile(write(code, std::move(options)));
    }
    void startFile(const std::string& scenario)
    {
        assembly = std::make_unique<ro2::EngineAssembly>();
        ASSERT_TRUE(assembly->openScenario(scenario, "ro2sys", 5, 0));
        app = std::make_unique<WindowApp>(*assembly->getScenarioReader());
        ASSERT_TRUE(app->window);
        app->window->show();
        app->getMainLoop().addTimeWaitObject(&onePass);
        assembly->setOwner(app.get());
        // As the application does before it assembles the engine.
        qel::loadUiStyleSheet(assembly->getScenarioReader().get(), std::string());
        ASSERT_TRUE(assembly->createAndStart());
        ASSERT_TRUE(assembly->startScenarioCode());
    }
    // The engine's exit: the shut-down work, the release, then the window; and
    // the style sheet that the start loaded, whose image loader reads the
    // scenario that goes with the engine.
    void stop()
    {
        assembly.reset();
        app.reset();
        nuvo::wui::getStyleSheet().clear();
        nuvo::wui::setImageLoader({});
    }

    // Runs the main loop until the condition holds; false when time ran out.
    bool runUntil(const std::function<bool()>& done, uint32_t limitMs = 60000)
    {
        const uint64_t deadline = nuvo::core::getTimeNs() + uint64_t(limitMs) * 1000000u;
        while (!done()) {
            if (nuvo::core::getTimeNs() > deadline)
                return false;
            app->getMainLoop().run();
        }
        return true;
    }

    HWND handle() const { return qel::rawWindowOf(app->getMainWindow().get())->getHandle(); }

    // A left click at the centre of a component, as the pointer delivers it.
    void clickOn(const nuvo::imagecompo::Component* c)
    {
        nuvo::math::Point p(c->getRect().width / 2, c->getRect().height / 2);
        nuvo::imagecompo::Component::convertPoint(c, p, assembly->getScreenInputComponent().get());
        compat::testing::pushMouseMove(handle(), p.x, p.y);
        compat::testing::pushMouseButton(handle(), 1, true, 1, p.x, p.y);
        compat::testing::pushMouseButton(handle(), 1, false, 1, p.x, p.y);
    }
    void tapKey(const char* name)
    {
        compat::testing::pushKey(handle(), true, name);
        compat::testing::pushKey(handle(), false, name);
    }

    bool waitingAt(int32_t code) const
    {
        qel::Decoder& decoder = *assembly->getDecoder();
        return decoder.getCurrentCode() == code && decoder.getState() == qel::DecoderState::InCommand;
    }
    template <class T>
    T* command(const char* name) const
    {
        return dynamic_cast<T*>(assembly->getUserCmdManager()->find(name).get());
    }
};

} // namespace assemblykit

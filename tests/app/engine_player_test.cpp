// The assembled engine on the main loop, headless, with the player's side:
// hiding the message frames, the click wait and auto-click, typing a string,
// text layers and stage commands run from a scenario, and player commands
// reached through the key map and the user-command manager.
#include "app/EngineAssembly.h"

#include "compat/testing/input.h"
#include "compat/testing/messagebox.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/WindowWin32.h"
#include "player/AutoClickManager.h"
#include "player/ClickCmdExecutor.h"
#include "player/ClickWaitWindow.h"
#include "player/FrameHider.h"
#include "player/InputString.h"
#include "player/MessageBoxWui.h"
#include "player/SimpleUserCmds.h"
#include "player/UiStyleSheet.h"
#include "player/UserSettingManager.h"
#include "player/UserCmdManager.h"
#include "scene/GraphArea.h"
#include "scene/LayerManager.h"
#include "scene/ScreenArea.h"
#include "scene/TextLayer.h"
#include "scene/stage/StageCmdExecutor.h"
#include "script/ContextManager.h"
#include "script/Decoder.h"
#include "script/PauseState.h"
#include "script/VariableManager.h"
#include "tests/app/engine_loop_kit.h"
#include "tests/support/settings_sandbox.h"
#include "text/TextAreaLayer.h"
#include "ui/compo/ScreenInputComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using assemblykit::gameOptions;
using testsupport::OptionValue;
using E = testsupport::Expr;

namespace {

// Its length, six characters, is what textShown compares with the text area's shown count, so
// changing the text changes when the text counts as fully shown.
constexpr const char* kText = "Frames";
// Every scenario here ends on this command with an hour's wait, so reaching it means the script
// has run past everything before it and will not move on by itself during a test.
constexpr int32_t kWaitCommand = 60;
constexpr int32_t kLongWaitMs = 3600000;

// Teardown comes from EngineLoopTest: stop() drops the engine, then the window, then the style
// sheet and image loader, and clears the message-box answers.
struct EnginePlayerTest : assemblykit::EngineLoopTest {
    // Both parts are needed: the shown count alone could match before the decoder reaches the
    // wait, and the wait alone could be reached before the text has fully appeared.
    bool textShown() const
    {
        return assembly->getDefaultTextArea()->getShownCount() == std::string(kText).size() &&
               waitingAt(kWaitCommand);
    }

    // Text in the default text area, then a wait of an hour.
    static testsupport::ScriptAssembler textThenWait()
    {
        // A fresh assembler on each call, so every start in a looping test gets its own copy of
        // the code.
        testsupport::ScriptAssembler code;
        code.text(kText);
        code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
        code.end();
        return code;
    }
};

// ---- the frame hider ----

TEST_F(EnginePlayerTest, HideFramesHidesTheDefaultTextAreaUntilTheNextClick)
{
    start(textThenWait());
    // The frame hider only needs to act once the default text area holds all six characters.
    ASSERT_TRUE(runUntil([&] { return textShown(); }));
    qel::textarealayer::TextAreaLayer& area = *assembly->getDefaultTextArea();
    ASSERT_TRUE(area.isVisible());
    EXPECT_TRUE(assembly->getFrameHider()->hasFrame(&area));

    // command() looks the name up in the user-command manager and dynamic_casts it, so this is
    // null when the name is unknown or the command has another type; hence the ASSERT before any
    // use.
    auto* hide = command<qel::UserCmdHideFrames>("HideFrames");
    ASSERT_NE(hide, nullptr);
    ASSERT_TRUE(assembly->getUserCmdManager()->execute("HideFrames"));
    EXPECT_FALSE(area.isVisible());
    // Hiding the frames pauses the engine until the click-wait window is closed.
    EXPECT_TRUE(assembly->getPauseState()->isPaused());
    // The click-wait window covers the screen, with its message by default.
    ASSERT_NE(hide->getWindow(), nullptr);
    EXPECT_EQ(hide->getWindow()->getParent(), assembly->getScreenInputComponent().get());
    EXPECT_TRUE(hide->getWindow()->hasMessage());

    // The click that closes the window brings the frames back and the engine
    // runs on, still at its wait.
    ASSERT_TRUE(runUntil([&] { return hide->getWindow()->isOpen() && hide->getWindow()->getRect().width > 0; }));
    // The wait above for a non-zero width matters because clickOn aims at half the component's
    // width and height; on a rect not yet laid out it would click its corner.
    clickOn(hide->getWindow());
    ASSERT_TRUE(runUntil([&] { return !hide->isRunning(); }));
    EXPECT_TRUE(area.isVisible());
    EXPECT_FALSE(assembly->getPauseState()->isPaused());
    EXPECT_TRUE(waitingAt(kWaitCommand));
    // No message box appeared at any point of the run.
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

TEST_F(EnginePlayerTest, TheClickWaitMessageFollowsFrameHiderMessageVisible)
{
    // Each case gives the scenario's options and whether the click-wait window should show its
    // message.
    struct Case {
        std::vector<std::pair<std::string, OptionValue>> options;
        bool message;
    };
    // Only the integer 0 turns the message off: no option, the integer 2 and the string "0" all
    // keep it.
    const std::vector<Case> cases = {
        {{}, true},
        {{{"FrameHiderMessageVisible", OptionValue::integer(0)}}, false},
        {{{"FrameHiderMessageVisible", OptionValue::integer(2)}}, true},
        {{{"FrameHiderMessageVisible", OptionValue::string("0")}}, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Each case writes and starts its own engine over the game folder.
        start(textThenWait(), cases[i].options);
        // The default text area is a frame to hide once it holds the text.
        ASSERT_TRUE(runUntil([&] { return textShown(); }));
        auto* hide = command<qel::UserCmdHideFrames>("HideFrames");
        ASSERT_NE(hide, nullptr);
        ASSERT_TRUE(assembly->getUserCmdManager()->execute("HideFrames"));
        ASSERT_NE(hide->getWindow(), nullptr);
        EXPECT_EQ(hide->getWindow()->hasMessage(), cases[i].message);
        // The old engine and window go before the next start; otherwise startFile would build the
        // new ones while the previous pair still exists. The style sheet is left for stop() at
        // teardown.
        assembly.reset();
        app.reset();
    }
}

TEST_F(EnginePlayerTest, TheScenarioHidesTheFramesAndTheHiddenStateIsSaved)
{
    testsupport::ScriptAssembler code;
    code.text(kText);
    // The test expects this command, run from the script, to hide the default text area and leave
    // the frame hider's executor invisible.
    code.cmd(82);
    code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
    code.end();
    start(code);
    // textShown cannot be used here, since the text area is hidden once the script reaches the
    // wait.
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
    EXPECT_FALSE(assembly->getDefaultTextArea()->isVisible());
    EXPECT_FALSE(assembly->getFrameHiderCmdExecutor()->isVisible());

    // A saved game keeps the frames hidden; a new game shows them.
    qel::ContextManager& context = *assembly->getContextManager();
    const std::string path = (game.path() / "hidden.kzd").string();
    // The snapshot comes first so the file holds the state as it is now.
    context.takeSnapshot();
    ASSERT_TRUE(context.saveContextFile(path));
    // A reset acts as a new game and shows the frames again; loading the file hides them again.
    context.resetAll();
    EXPECT_TRUE(assembly->getDefaultTextArea()->isVisible());
    ASSERT_TRUE(context.loadContextFile(path));
    EXPECT_FALSE(assembly->getDefaultTextArea()->isVisible());
    EXPECT_FALSE(assembly->getFrameHiderCmdExecutor()->isVisible());
}

// ---- click wait and auto-click ----

TEST_F(EnginePlayerTest, AClickOrEnterEndsTheClickWaitAndAutoClickEndsItAlone)
{
    enum Ender { Click, Enter, AutoClick };
    // One fresh engine per way of ending the wait; each pass resets it at the end.
    for (Ender ender : {Click, Enter, AutoClick}) {
        SCOPED_TRACE(ender);
        testsupport::ScriptAssembler code;
        code.text(kText);
        code.cmd(96);
        code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
        code.end();
        start(code);
        // The test expects command 96 to be run by the click executor.
        ASSERT_TRUE(runUntil([&] { return waitingAt(96); }));
        EXPECT_EQ(assembly->getDecoder()->getCurrentExecutor(), assembly->getClickCmdExecutor().get());
        // Nothing ends it by itself.
        for (int i = 0; i < 20; ++i)
            app->getMainLoop().run();
        ASSERT_TRUE(waitingAt(96));
        switch (ender) {
        case Click: clickOn(assembly->getScreenArea().get()); break;
        case Enter: tapKey("Return"); break;
        case AutoClick:
            // Six characters at the shortest wait of the setting.
            assembly->getUserSettingManager()->findItem("AutoClickWait")->setValue(0);
            ASSERT_TRUE(assembly->getUserCmdManager()->execute("AutoClickOn"));
            EXPECT_TRUE(assembly->getAutoClickManager()->isEnabled());
            break;
        }
        // EXPECT rather than ASSERT, so a failed case still resets the engine and the loop goes on
        // to the other enders.
        EXPECT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
        assembly.reset();
        app.reset();
    }
}

// ---- string input ----

TEST_F(EnginePlayerTest, AStringTypedIntoTheInputWindowGoesIntoTheVariable)
{
    testsupport::ScriptAssembler code;
    // The test expects the typed text to end up in string variable 1.
    code.cmd(336, {{0, E::str("Name?")}, {1, E::i(1)}, {3, E::i(8)}});
    code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
    code.end();
    start(code);
    qel::InputStringCmdExecutorWui& input = *assembly->getInputStringCmdExecutor();
    // The text is sent only once the edit box has focus, since the typed characters go to the
    // focused control.
    ASSERT_TRUE(runUntil([&] { return input.getWindow() && input.getWindow()->editBox->hasFocus(); }));
    EXPECT_TRUE(waitingAt(qel::InputStringCmdExecutorWui::kCode));
    // The window opens in the screen area.
    EXPECT_EQ(input.getWindow()->getParent(), assembly->getScreenArea().get());

    compat::testing::pushText(handle(), "Taro");
    // Return is pressed only after all four characters have arrived, or it could confirm a shorter
    // string.
    ASSERT_TRUE(runUntil([&] { return input.getWindow()->getText() == "Taro"; }));
    tapKey("Return");
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
    EXPECT_FALSE(input.isActive());
    // Confirming closes the window and the executor lets it go.
    EXPECT_EQ(input.getWindow(), nullptr);
    EXPECT_EQ(assembly->getVariableManager()->getString(1), "Taro");
}

// ---- layer kinds and stage commands ----

TEST_F(EnginePlayerTest, TheScenarioMakesTextCompositeAndCameraLayersAndStageEntries)
{
    testsupport::ScriptAssembler code;
    // Layers 7, 8 and 9 are checked below against the type names they should get.
    code.cmd(288, {{0, E::i(7)}, {2, E::str("Caption")}});
    code.cmd(304, {{0, E::i(8)}});
    code.cmd(196, {{0, E::i(9)}});
    // The entry "hero" anchored at (100, 80); its position read back.
    code.cmd(641, {{0, E::str("hero")}, {2, E::i(100)}, {3, E::i(80)}});
    // The test expects this to write the entry's x and y into integer variables 0 and 1.
    code.cmd(651, {{0, E::str("hero")}, {1, E::i(0)}, {2, E::i(1)}});
    code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
    code.end();
    start(code);
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
    qel::LayerManager& layers = *assembly->getLayerManager();

    const struct {
        int32_t id;
        const char* type;
    } made[] = {{7, qel::TextLayer::kTypeName}, {8, "CompositeLayer"}, {9, "Camera3DLayer"}};
    for (const auto& m : made) {
        SCOPED_TRACE(m.id);
        const qel::ManagedLayerPtr layer = layers.getLayer(m.id);
        ASSERT_TRUE(layer);
        EXPECT_STREQ(layer->getTypeName(), m.type);
    }
    // The text layer's component sits under the graph area, not under the screen area.
    EXPECT_EQ(layers.getLayer(7)->getComponent()->getParent(), assembly->getGraphArea().get());

    qel5stage::StageCmdExecutor& stage = *assembly->getStageCmdExecutor();
    ASSERT_EQ(stage.getEntries().count("hero"), 1u);
    EXPECT_EQ(assembly->getVariableManager()->getInt(0), 100);
    EXPECT_EQ(assembly->getVariableManager()->getInt(1), 80);

    // The entries belong to the game: saved with it, gone with a new game.
    qel::ContextManager& context = *assembly->getContextManager();
    const std::string path = (game.path() / "stage.kzd").string();
    context.takeSnapshot();
    ASSERT_TRUE(context.saveContextFile(path));
    context.resetAll();
    // A reset empties the stage entries; the load restores "hero" and layer 7.
    EXPECT_TRUE(stage.getEntries().empty());
    ASSERT_TRUE(context.loadContextFile(path));
    EXPECT_EQ(stage.getEntries().count("hero"), 1u);
    EXPECT_TRUE(layers.getLayer(7));
}

// ---- player commands ----

TEST_F(EnginePlayerTest, AKeyBoundToSkipCommandEndsTheWait)
{
    testsupport::ScriptAssembler code;
    code.text(kText);
    code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
    // Two identical waits: the decoder's current start is what tells them apart after the skip.
    code.cmd(kWaitCommand, {{0, E::i(kLongWaitMs)}});
    code.end();
    // The key map binds K to the scenario's skip command, which is what tapKey("K") reaches below.
    start(code, {{"InitialKeyMap", OptionValue::tuple({OptionValue::string("Scenario.SkipCommand:K")})}});
    ASSERT_TRUE(runUntil([&] { return textShown(); }));
    const int32_t position = assembly->getDecoder()->getCurrentStart();
    tapKey("K");
    // The next wait runs.
    EXPECT_TRUE(
        runUntil([&] { return assembly->getDecoder()->getCurrentStart() != position && waitingAt(kWaitCommand); }));
}

TEST_F(EnginePlayerTest, ExitAsksFirstAndYesClosesTheMainWindow)
{
    start(textThenWait());
    ASSERT_TRUE(runUntil([&] { return textShown(); }));
    auto* exit = command<qel::UserCmdExit>("Exit");
    ASSERT_NE(exit, nullptr);

    // "No" keeps the program running.
    ASSERT_TRUE(assembly->getUserCmdManager()->execute("Exit"));
    // Read again on each call, since the confirm box comes into being only after Exit has run.
    auto box = [&] { return dynamic_cast<qel::MessageBoxWui*>(exit->getConfirmBox()); };
    // Null until the chosen button exists and has a width, so runUntil waits until it can be
    // clicked at its centre.
    auto yesNo = [&](bool yes) -> nuvo::imagecompo::Component* {
        qel::MessageBoxWui* b = box();
        if (!b || !b->getWindow())
            return nullptr;
        nuvo::wui::PushButton* button = yes ? b->getWindow()->yesButton : b->getWindow()->noButton;
        return button && button->getRect().width > 0 ? button : nullptr;
    };
    ASSERT_TRUE(runUntil([&] { return yesNo(false) != nullptr; }));
    EXPECT_EQ(box()->getWindow()->getParent(), assembly->getScreenInputComponent().get());
    clickOn(yesNo(false));
    ASSERT_TRUE(runUntil([&] { return !exit->isRunning(); }));
    // A handle still exists, so "No" left the main window open.
    EXPECT_NE(handle(), nullptr);

    ASSERT_TRUE(assembly->getUserCmdManager()->execute("Exit"));
    ASSERT_TRUE(runUntil([&] { return yesNo(true) != nullptr; }));
    clickOn(yesNo(true));
    // After "Yes" the main window's handle becomes null once the loop has processed the close.
    ASSERT_TRUE(runUntil([&] { return handle() == nullptr; }));
}

} // namespace

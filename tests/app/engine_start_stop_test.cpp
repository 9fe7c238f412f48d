// What the assembled engine leaves behind at its start and at its end: the
// player's stored key map gains the actions of every command (the Key page
// offers them all), and a main loop that runs on after the engine is gone
// calls none of its objects.
#include "player/ConfigWindow.h"
#include "player/KeyMapConfigPanel.h"

#include "compat/windows.h"
#include "platform/keys/KeyMap.h"
#include "tests/app/engine_loop_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using testsupport::OptionValue;
using nuvo::wui::KeyStroke;
using E = testsupport::Expr;

namespace {

constexpr int32_t kWaitCommand = 60;
constexpr char kBindingsKey[] = "SOFTWARE\\M\\A\\keybindings";

struct EngineStartStopTest : assemblykit::EngineLoopTest {
    EngineStartStopTest()
    {
        // The key maps are the process's own: start from empty ones, as the
        // program does.
        nuvo::wui::getDefaultKeyMap() = nuvo::wui::KeyMap();
        nuvo::wui::setKeyMap(nuvo::wui::KeyMap());
    }

    static testsupport::ScriptAssembler waitAnHour()
    {
        testsupport::ScriptAssembler code;
        code.cmd(kWaitCommand, {{0, E::i(3600000)}});
        code.end();
        return code;
    }
    static OptionValue s(const char* text) { return OptionValue::string(text); }

    // The stored key map: this one binding, whatever an earlier run wrote.
    static void storeOneBinding(const std::string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kBindingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        char name[64];
        DWORD size = sizeof name;
        while (RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            RegDeleteValueA(key, name);
            size = sizeof name;
        }
        RegSetValueExA(key, "bind0", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
        RegCloseKey(key);
    }

    // The command texts of the Key page of the configuration window, which
    // stays open (the engine's end closes it).
    std::vector<std::string> keyPageCommands()
    {
        auto* config = command<qel::UserCmdConfigWui>("Config");
        EXPECT_NE(config, nullptr);
        if (!config || !assembly->getUserCmdManager()->execute("Config") || !config->getWindow())
            return {};
        auto* panel =
            dynamic_cast<qel::KeyMapConfigPanel*>(config->getWindow()->getPagePanel()->getChildren().at(0));
        EXPECT_NE(panel, nullptr);
        std::vector<std::string> texts;
        for (int32_t i = 0; panel && i < panel->commandList->getItemCount(); ++i)
            texts.push_back(panel->commandList->getItemText(i));
        return texts;
    }
};

// Commands made after the key sender ("Exit", "Config", the game's "Giveup",
// ...) are offered on the Key page whether or not the player's bindings were
// stored, and the stored bindings stay as the player made them.
TEST_F(EngineStartStopTest, TheKeyPageOffersEveryCommandOverTheStoredKeyMap)
{
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        if (stored)
            storeOneBinding("Scenario.Save:Ctrl+S");
        start(waitAnHour(),
              {assemblykit::saveWindowSizedMainWindow(),
               {"ConfigWindow",
                OptionValue::map({{"Tabs", OptionValue::tuple({OptionValue::map(
                                               {{"Name", s("Keys")}, {"Type", s("Key")}})})}})}});
        ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));

        const nuvo::wui::KeyMap& current = nuvo::wui::getKeyMap();
        const std::vector<std::string> actions = current.getActionNames();
        nuvo::wui::KeyCommandRegistry& registry = nuvo::wui::getKeyCommandRegistry();
        const std::vector<std::string> texts = keyPageCommands();
        for (const char* name : {"Scenario.Exit", "Scenario.Config", "Scenario.Giveup", "Scenario.Save"}) {
            EXPECT_NE(std::find(actions.begin(), actions.end(), name), actions.end()) << name;
            const std::string text = nuvo::wui::getKeyCommand(registry, name)->text;
            EXPECT_FALSE(text.empty()) << name;
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << name;
        }
        if (stored) {
            // The player's one binding, nothing added to it or to the others.
            const int keyS = nuvo::wui::findKeyCode("S");
            const std::vector<KeyStroke>* strokes = current.findStrokes("Scenario.Save");
            ASSERT_NE(strokes, nullptr);
            EXPECT_EQ(*strokes, std::vector<KeyStroke>{KeyStroke(keyS, KeyStroke::Ctrl, true)});
            EXPECT_EQ(current.getBindings().size(), 1u);
        }
        stop();
    }
}

// The render manager and the screen fliper are taken out of the main loop
// with the engine: the loop that runs on calls no freed object (this fails
// under AddressSanitizer when they are left in).
TEST_F(EngineStartStopTest, TheMainLoopRunsOnAfterTheEngineIsGone)
{
    start(waitAnHour());
    ASSERT_TRUE(runUntil([&] { return waitingAt(kWaitCommand); }));
    assembly.reset();
    for (int pass = 0; pass < 3; ++pass)
        app->getMainLoop().run();
}

} // namespace

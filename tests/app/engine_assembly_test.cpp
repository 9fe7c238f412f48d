// The engine assembly: opening and checking the scenario, what the creation
// steps make and register in which order, the context file headers, the
// scenario options the steps read, a render device that cannot be made, and
// what is written at exit.
#include "app/EngineAssembly.h"

#include "compat/testing/codepage.h"
#include "compat/testing/d3d9.h"
#include "compat/testing/dialog.h"
#include "compat/testing/messagebox.h"
#include "compat/testing/registry.h"
#include "compat/windows.h"
#include "game/stage/FieldThumbnailLayer.h"
#include "game/stage/GameCmdExecutor.h"
#include "game/stage/GameEvents.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "game/stage/SaveThumbnail.h"
#include "platform/core/Message.h"
#include "platform/keys/KeyMap.h"
#include "player/MainMenu.h"
#include "player/MessageBoxWui.h"
#include "player/SaveWindow.h"
#include "player/KeyCmdSender.h"
#include "player/UserCmdManager.h"
#include "player/UserCmdCmdExecutor.h"
#include "player/UserCmdEnabled.h"
#include "player/UserCmdLayer.h"
#include "player/UserSettingManager.h"
#include "player/VirtualFontNameTable.h"
#include "render3d/RenderDevice.h"
#include "media/sound/AudioManager.h"
#include "media/sound/AudioPlayer.h"
#include "render3d/Screen2DByRenderElement.h"
#include "scene/AdjustmentLayer.h"
#include "scene/Camera3D.h"
#include "scene/Camera3DLayer.h"
#include "scene/ClearRenderElement.h"
#include "scene/ColorLayer.h"
#include "scene/CompositeLayer.h"
#include "scene/DynamicLayerController.h"
#include "scene/LayerCursorManager.h"
#include "scene/LayerKeyEvent.h"
#include "scene/LayerMouseEvent.h"
#include "scene/MovieLayer.h"
#include "scene/GraphArea.h"
#include "scene/ImageEffector.h"
#include "scene/ScreenArea.h"
#include "scene/TextLayer.h"
#include "scene/stage/StageCmdExecutor.h"
#include "player/AutoClickManager.h"
#include "player/ClickCmdExecutor.h"
#include "player/FrameHider.h"
#include "player/InputString.h"
#include "player/SelectCmdExecutor.h"
#include "text/TextAreaLayer.h"
#include "text/TextAreaLayerSelector.h"
#include "text/TextHistoryBuffer.h"
#include "text/TextHistoryWindow.h"
#include "ui/compo/ScreenInputComponent.h"
#include "scene/ImageLayer.h"
#include "scene/LayerManager.h"
#include "script/BitSet.h"
#include "script/CmdParamCmdExecutor.h"
#include "script/ContextManager.h"
#include "player/ContextSummarizerThumbnail.h"
#include "script/ContextSummarizers.h"
#include "script/Decoder.h"
#include "script/EventManager.h"
#include "script/ExecSpeed.h"
#include "script/RandomGenerator.h"
#include "script/ResourceReadCheckList.h"
#include "script/TimerEventSource.h"
#include "script/UserSaveLoadProxy.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using assemblykit::gameOptions;
using testsupport::OptionValue;

namespace {

namespace fs = std::filesystem;

// Shared fixture for every test here. Each test gets its own settings sandbox and its own
// temporary game folder, so files and registry values written by one test do not reach the next.
// The constructor and destructor clear the process-wide records and answers of the compat layer.
// Without that, message boxes, queued dialog answers or a forced D3D failure left by one test
// would show up in the counts of a later one.
struct EngineAssemblyTest : ::testing::Test {
    assemblykit::ScopedMonitor monitor;
    testsupport::SettingsSandbox sandbox;
    testsupport::TempDir game;

    // The records are taken and thrown away here. A later assertion such as boxes.size() == 1 then
    // counts only the boxes this test caused.
    EngineAssemblyTest() { compat::testing::takeMessageBoxes(); }
    ~EngineAssemblyTest() override
    {
        // The render-device failure test forces CreateDevice to fail. If that forced result
        // stayed, every later CreatedEngine would fail creation too.
        compat::testing::clearForcedD3DResults();
        compat::testing::clearMessageBoxAnswers();
    }

    // Every call writes to the same name, game.zet, in the temporary folder. A later write
    // replaces the earlier scenario, and the returned string is the full path to pass to open or
    // CreatedEngine.
    std::string write(const testsupport::ZetBuilder& builder)
    {
        return builder.write(game, "game.zet").string();
    }
    // Builds the ending scenario from gameOptions with the extra pairs added. For example,
    // writeGame({{"CodePage", OptionValue::integer(932)}}) gives a game that asks for code page
    // 932.
    std::string writeGame(std::vector<std::pair<std::string, OptionValue>> extra = {})
    {
        return write(assemblykit::endingScenario(gameOptions(std::move(extra))));
    }
    // The expected system name "ro2sys", compatible version 5 and extension 0 are the values the
    // version cases below are measured against. CreatedEngine passes the same three values.
    bool open(ro2::EngineAssembly& assembly, const std::string& path)
    {
        return assembly.openScenario(path, "ro2sys", 5, 0);
    }
    // The save folder of the game scenario (kind 3, under the scenario folder).
    static fs::path saveFolder(ro2::EngineAssembly& assembly) { return posix(assembly.resolveContextDirectory()); }
    // The path is taken by value, so the loop changes only the copy. Backslashes become forward
    // slashes so a path from the assembly compares equal to one built with fs::path and "/". For
    // example, "C:\g\save" becomes "C:/g/save".
    static fs::path posix(std::string path)
    {
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return fs::path(path);
    }
};

// ---- opening ----

TEST_F(EngineAssemblyTest, AFileThatCannotBeReadIsReportedWithItsPathAndNoReaderIsKept)
{
    // Collects the texts the engine reports while this object lives. Its count proves that exactly
    // one report was made.
    testsupport::ReportCapture reports;
    ro2::EngineAssembly assembly;
    // This file is never written, so reading it fails.
    const std::string path = (game / "absent.zet").string();
    EXPECT_FALSE(open(assembly, path));
    ASSERT_EQ(reports.texts().size(), 1u);
    // The report is the fixed sentence, a newline, then the full path in square brackets.
    EXPECT_EQ(reports.texts()[0], "Cannot open the scenario file.\n[" + path + "]");
    // A file that could not be read leaves no reader. The version check then fails with no reader
    // to ask, and the archive check with nullptr still passes.
    EXPECT_FALSE(assembly.getScenarioReader());
    EXPECT_FALSE(assembly.checkScenarioVersion("ro2sys", 5, 0));
    EXPECT_TRUE(assembly.checkResourceArchives(nullptr));
}

TEST_F(EngineAssemblyTest, OnlyThisSystemOfTheCompatibleVersionAndNoNewerExtensionIsAccepted)
{
    // Each case holds a label for the trace, the option map written into the scenario, and whether
    // openScenario should accept it.
    struct Case {
        const char* what;
        OptionValue options;
        bool accepted;
    };
    // A missing argument (nullopt) leaves its key out of the map altogether. This lets the cases
    // tell an absent option apart from one with a given value.
    auto scenario = [](std::optional<std::string> name, std::optional<int> compatible, std::optional<int> extension) {
        OptionValue root = OptionValue::map();
        if (name)
            root.add("CODE_CMD_SYSTEM_NAME", OptionValue::string(*name));
        if (compatible)
            root.add("CODE_CMD_COMPATIBLE_VER", OptionValue::integer(*compatible));
        if (extension)
            root.add("CODE_CMD_EXTENSION_VER", OptionValue::integer(*extension));
        return root;
    };
    // Read together, the cases accept only the exact, case-sensitive name "ro2sys" with integer
    // compatible version 5. The extension must be missing or at most 0: -1 and no extension pass,
    // 1 fails. A version stored as a string counts as no version and is refused.
    const std::vector<Case> cases = {
        {"this system", scenario("ro2sys", 5, 0), true},
        {"extension -1", scenario("ro2sys", 5, -1), true},
        {"no extension", scenario("ro2sys", 5, std::nullopt), true},
        {"extension 1", scenario("ro2sys", 5, 1), false},
        {"name in capitals", scenario("RO2SYS", 5, 0), false},
        {"no compatible version", scenario("ro2sys", std::nullopt, 0), false},
        {"compatible version 4", scenario("ro2sys", 4, 0), false},
        {"version as a string", OptionValue::map({{"CODE_CMD_SYSTEM_NAME", OptionValue::string("ro2sys")},
                                                  {"CODE_CMD_COMPATIBLE_VER", OptionValue::string("5")}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ReportCapture reports;
        ro2::EngineAssembly assembly;
        // Each case rewrites game.zet and opens it in a fresh assembly, so no reader is carried
        // between cases.
        EXPECT_EQ(open(assembly, write(assemblykit::endingScenario(c.options))), c.accepted);
        // An accepted scenario reports nothing. A refused one reports exactly one fixed text,
        // whichever check refused it.
        if (c.accepted) {
            EXPECT_TRUE(reports.texts().empty());
        } else {
            ASSERT_EQ(reports.texts().size(), 1u);
            EXPECT_EQ(reports.texts()[0], "Unsupported scenario file.");
        }
        // The reader stays once the file was read, whatever the checks said.
        EXPECT_TRUE(assembly.getScenarioReader());
    }
}

TEST_F(EngineAssemblyTest, AScenarioOfAnotherCodePageIsRefusedNamingBoth)
{
    // The current code page is 1252 for this scope, so the scenario's CodePage value is compared
    // with 1252.
    compat::testing::ScopedCodePage codePage(1252);
    {
        testsupport::ReportCapture reports;
        ro2::EngineAssembly assembly;
        // A required 932 against a current 1252 is refused, and the message names the required
        // page first and then the current one.
        EXPECT_FALSE(open(assembly, writeGame({{"CodePage", OptionValue::integer(932)}})));
        ASSERT_EQ(reports.texts().size(), 1u);
        EXPECT_EQ(reports.texts()[0],
                  "Scenario file requires Code Page 932.\nThe current Code Page(ACP) in this computer is 1252.");
    }
    // A CodePage of 0 and one equal to the current page are both accepted, with no report checked.
    for (int accepted : {0, 1252}) {
        ro2::EngineAssembly assembly;
        EXPECT_TRUE(open(assembly, writeGame({{"CodePage", OptionValue::integer(accepted)}}))) << accepted;
    }
}

TEST_F(EngineAssemblyTest, MissingRequiredFilesAreListedAndTheAnswerDecides)
{
    // Of the three required paths, one is a file, one is a directory and one does not exist. The
    // expected list shows that the directory is treated as missing like the absent file, while the
    // present file is left out.
    testsupport::writeFile(game / "data" / "present.hob", "x");
    fs::create_directories(game / "data" / "folder.hob");
    testsupport::ZetBuilder builder = assemblykit::endingScenario(gameOptions());
    builder.requiredFiles({"data/present.hob", "data/absent.hob", "data/folder.hob"});
    const std::string path = write(builder);
    // The folder ends in "/" so each expected line reads "relative (folder/relative)", the form
    // the assembly builds for a missing file.
    const std::string folder = game.path().string() + "/";
    const std::vector<std::string> expected = {"data/absent.hob (" + folder + "data/absent.hob)",
                                               "data/folder.hob (" + folder + "data/folder.hob)"};

    // The prompt is called exactly once per opening with both missing lines. Its answer decides
    // the result: 1 goes on and openScenario returns true, 2 gives up and it returns false.
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        ro2::EngineAssembly assembly;
        std::vector<std::vector<std::string>> shown;
        // This callback takes the place of the file checker dialog, so no window is shown and the
        // test chooses the answer.
        assembly.setRuntimeFilePrompt([&](const std::vector<std::string>& lines) {
            shown.push_back(lines);
            return answer;
        });
        EXPECT_EQ(open(assembly, path), answer == 1);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], expected);
    }

    // Without a prompt of the test's own: the file checker dialog, without an
    // owner, listing the lines; its close box gives up the opening, its
    // continue button goes on.
    compat::testing::takeDialogs();
    // With the test's prompt gone, the real dialog path is used and its answers come from the
    // queue. The close box counts as giving up, like answer 2 above.
    for (int answer : {compat::testing::kDialogCloseBox, 1}) {
        SCOPED_TRACE(answer);
        // The answer must be queued before the opening, because the dialog reads it while
        // openScenario runs.
        compat::testing::queueDialogAnswer(answer);
        ro2::EngineAssembly assembly;
        EXPECT_EQ(open(assembly, path), answer == 1);
        // Taking the dialogs also empties the record, so the next pass again expects exactly one
        // dialog.
        std::vector<compat::testing::DialogRecord> dialogs = compat::testing::takeDialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].owner, nullptr);
        EXPECT_EQ(dialogs[0].lines, expected);
    }
    // Clears any queued answer that was not used so it cannot reach another test. No message box
    // was shown on any of these paths.
    compat::testing::clearDialogAnswers();
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

// A checker dialog that cannot be shown (its failure answers -1, or 0 for a
// bad owner) neither stops the start in silence nor hides what is missing: the
// files are reported as an error and the opening goes on.
TEST_F(EngineAssemblyTest, MissingFilesAreReportedWhenTheCheckerCannotBeShown)
{
    // Two files are required and neither exists, so the checker always has two lines to show.
    testsupport::ZetBuilder builder = assemblykit::endingScenario(gameOptions());
    builder.requiredFiles({"data/absent.hob", "data/gone.war"});
    const std::string path = write(builder);
    const std::string folder = game.path().string() + "/";
    // The report starts with a fixed sentence, then lists each missing file on its own line in the
    // same "relative (full)" form the prompt receives.
    const std::string expected = "The following files needed to run were not found.\n"
                                 "data/absent.hob (" + folder + "data/absent.hob)\n"
                                 "data/gone.war (" + folder + "data/gone.war)";
    // Answers -1 and 0 mean the checker itself failed. The opening still succeeds, the reader is
    // kept, and exactly one report is made with the full list.
    for (int answer : {-1, 0}) {
        SCOPED_TRACE(answer);
        testsupport::ReportCapture reports;
        ro2::EngineAssembly assembly;
        assembly.setRuntimeFilePrompt([&](const std::vector<std::string>&) { return answer; });
        EXPECT_TRUE(open(assembly, path));
        EXPECT_TRUE(assembly.getScenarioReader());
        EXPECT_EQ(reports.texts(), std::vector<std::string>{expected});
    }
    // The player's own answers report nothing.
    for (int answer : {1, 2}) {
        testsupport::ReportCapture reports;
        ro2::EngineAssembly assembly;
        assembly.setRuntimeFilePrompt([&](const std::vector<std::string>&) { return answer; });
        EXPECT_EQ(open(assembly, path), answer == 1);
        EXPECT_TRUE(reports.texts().empty()) << answer;
    }
}

// ---- creation ----

struct CreatedEngine {
    // If the opening fails, the constructor returns early: app stays null, created stays false,
    // and the reader is never used. The owner window is set before createAndStart so that creation
    // can use it.
    explicit CreatedEngine(const std::string& path)
    {
        if (!assembly.openScenario(path, "ro2sys", 5, 0))
            return;
        app = std::make_unique<assemblykit::WindowApp>(*assembly.getScenarioReader());
        assembly.setOwner(app.get());
        created = assembly.createAndStart();
    }
    // Declared first so that it outlives the assembly.
    std::unique_ptr<assemblykit::WindowApp> app;
    ro2::EngineAssembly assembly;
    // Stays false both when the opening fails and when createAndStart fails, so tests check this
    // one flag before using the assembly.
    bool created = false;
};

// After a full creation with default options, this test pins down what each manager holds, in the
// order it was added. Any change to the order of the creation steps shows up as a failed vector
// comparison here.
TEST_F(EngineAssemblyTest, EveryManagerHoldsItsMembersInTheAssemblyOrder)
{
    CreatedEngine engine(writeGame());
    ASSERT_TRUE(engine.created);
    ro2::EngineAssembly& a = engine.assembly;

    qel::ContextManager& context = *a.getContextManager();
    qel::VariableManager& variables = *a.getVariableManager();
    // The list is compared whole, as a vector, so both membership and order count. The variable
    // manager's game serializer and auto variables come first, then the decoder, and the stage
    // command executor comes last. The save and load groups come just before the save/load proxy
    // that owns them.
    const std::vector<qel::ContextHolder*> gameHolders = {
        &variables.getGameSerializer(),
        &variables.getAutoVariables(),
        a.getDecoder().get(),
        a.getRandomGenerator().get(),
        a.getCmdParamCmdExecutor().get(),
        a.getTextHistory().get(),
        a.getUserCmdCmdExecutor().get(),
        a.getExecSpeed().get(),
        a.getAudioManager().get(),
        a.getCameraManager().get(),
        a.getLayerManager().get(),
        a.getScreenArea().get(),
        a.getGraphArea().get(),
        a.getGraphCmdExecutor().get(),
        a.getFrameHiderCmdExecutor().get(),
        a.getDefaultTextArea().get(),
        a.getTextAreaSelector().get(),
        a.getSelectCmdExecutor().get(),
        a.getDynamicLayerController().get(),
        a.getLayerCursors().get(),
        a.getClickCmdExecutor().get(),
        a.getAutoClickManager().get(),
        a.getTimerEventSource().get(),
        a.getEventManager().get(),
        a.getChapterSummarizer().get(),
        a.getSaveLoadProxy()->getSaveGroup().get(),
        a.getSaveLoadProxy()->getLoadGroup().get(),
        a.getSaveLoadProxy().get(),
        a.getGameManager().get(),
        a.getStageCmdExecutor().get(),
    };
    EXPECT_EQ(context.getGameCollector().getHolders(), gameHolders);

    // The system context holds only these four: system variables, the resource read checklist, the
    // read-text bit set and the play records.
    const std::vector<qel::ContextHolder*> systemHolders = {
        &variables.getSystemSerializer(),
        a.getResourceReadCheckList().get(),
        a.getReadTextBitSet().get(),
        a.getPlayingRecord().get(),
    };
    EXPECT_EQ(context.getSystemCollector().getHolders(), systemHolders);

    std::vector<std::string> summaryNames;
    // The summary iterates its entries in the order shown: date, chapter, comment, thumbnail. With
    // no size options, the thumbnail is 104 by 78.
    const std::shared_ptr<qel::ContextSummary> summary = context.collectCurrentSummary();
    for (const auto& [name, item] : *summary)
        summaryNames.push_back(name);
    EXPECT_EQ(summaryNames, (std::vector<std::string>{"date", "chapter", "comment", "thumbnail"}));
    EXPECT_EQ(a.getThumbnailSummarizer()->getWidth(), 104);
    EXPECT_EQ(a.getThumbnailSummarizer()->getHeight(), 78);

    // Each event source is registered under its name, and looking it up by name gives back the
    // same shared object the assembly exposes.
    EXPECT_EQ(a.getEventManager()->findEventType("TIMER_EVENT"), a.getTimerEventSource());
    EXPECT_EQ(a.getEventManager()->findEventType(qel::kLayerMouseEventName), a.getLayerMouseEvents());
    EXPECT_EQ(a.getEventManager()->findEventType(qel::kLayerKeyEventName), a.getLayerKeyEvents());
    EXPECT_EQ(a.getEventManager()->findEventType("RO2GAME_EVENT"), a.getGameEventSource());
    // The game's parts know each other: the event source its managers, the
    // stages the event source and the records, the thumbnail the stages.
    EXPECT_EQ(a.getGameEventSource()->getEventManager(), a.getEventManager().get());
    EXPECT_EQ(a.getGameEventSource()->getGameManager(), a.getGameManager());
    EXPECT_EQ(a.getGameManager()->getEnvironment().eventSource, a.getGameEventSource());
    EXPECT_EQ(a.getGameManager()->getEnvironment().playRecords, a.getPlayingRecord());
    EXPECT_EQ(a.getGameManager()->getEnvironment().scenarioFolder, a.getScenarioDirectory());
    EXPECT_EQ(a.getThumbnailSummarizer()->getGameManager(), a.getGameManager());
    EXPECT_EQ(a.getThumbnailSummarizer()->getComponent(), a.getScreenArea().get());
    // Every layer kind, including the game's field thumbnail layer, must be creatable by its type
    // name once the engine is built. The check is only that createLayer returns something.
    for (const char* type : {qel::ImageLayer::kTypeName, qel::ColorLayer::kTypeName, qel::AdjustmentLayer::kTypeName,
                             qel::TextLayer::kTypeName, qel::textarealayer::TextAreaLayer::kTypeName,
                             qel::CompositeLayer::kTypeName, qel::UserCmdLayer::kTypeName, qel::MovieLayer::kTypeName,
                             qel::Camera3DLayer::kTypeName, ro2::FieldThumbnailLayer::kTypeName})
        EXPECT_TRUE(a.getLayerManager()->createLayer(type)) << type;
    // The script commands of the player's side and of the later layer kinds
    // reach their executors.
    qel::Decoder& decoder = *a.getDecoder();
    // Command codes are looked up in the decoder. Both 0x2f0 and 0x2f1 reach the one
    // field-thumbnail executor, and both 640 and 651 reach the stage executor.
    EXPECT_EQ(decoder.findExecutor(80), a.getFrameHiderCmdExecutor().get());
    EXPECT_EQ(decoder.findExecutor(96), a.getClickCmdExecutor().get());
    EXPECT_EQ(decoder.findExecutor(112), a.getSelectCmdExecutor().get());
    EXPECT_EQ(decoder.findExecutor(336), a.getInputStringCmdExecutor().get());
    EXPECT_EQ(decoder.findExecutor(0x2f0), a.getFieldThumbnailCmdExecutor().get());
    EXPECT_EQ(decoder.findExecutor(0x2f1), a.getFieldThumbnailCmdExecutor().get());
    EXPECT_EQ(decoder.findExecutor(640), a.getStageCmdExecutor().get());
    EXPECT_EQ(decoder.findExecutor(651), a.getStageCmdExecutor().get());
    // For these codes only the type of executor is checked, because the assembly has no getter for
    // the object.
    EXPECT_TRUE(dynamic_cast<qel::AutoClickCmdExecutor*>(decoder.findExecutor(104)));
    EXPECT_TRUE(dynamic_cast<qel::TextLayerCmdExecutor*>(decoder.findExecutor(288)));
    EXPECT_TRUE(dynamic_cast<qel::CompositeLayerCmdExecutor*>(decoder.findExecutor(304)));
    EXPECT_TRUE(dynamic_cast<qel::Camera3DLayerCmdExecutor*>(decoder.findExecutor(196)));
    // The default text area is a frame the player can hide.
    EXPECT_TRUE(a.getFrameHider()->hasFrame(a.getDefaultTextArea().get()));
    // Exactly one frame is registered, so the default text area is the only thing the player can
    // hide.
    EXPECT_EQ(a.getFrameHider()->getFrameCount(), 1u);

    std::vector<std::string> commands;
    // The 30 user commands in the order they were registered. The list is compared whole, so
    // adding, removing or reordering a command fails this test.
    for (const qel::UserCmdPtr& command : a.getUserCmdManager()->getCommands())
        commands.push_back(command->getName());
    EXPECT_EQ(commands, (std::vector<std::string>{"FastForwardOn", "FastForwardOnForced", "FastForwardOff",
                                                  "FastForwardOffExclusive", "FastForwardToggle", "HideFrames",
                                                  "AutoClickOn", "AutoClickOff", "AutoClickOffExclusive",
                                                  "AutoClickToggle", "MainMenu", "SkipCommand", "SkipFeed", "Exit",
                                                  "Restart", "Rewind", "ReloadZet", "QuickLoadWithReloadZet", "Save",
                                                  "Load", "QuickSave", "QuickLoad", "Config",
                                                  "MessageHistory", "ReplayLastVoice", "DefaultSave",
                                                  "DefaultLoad", "Giveup", "Help", "RecordMovie"}));
    // With no SettingItemAny option, only the engine's 12 items exist, in this order.
    // WithoutTheOptionsTheStepsTakeTheirDefaults relies on the same count.
    std::vector<std::string> settings;
    for (const qel::SettingItemPtr& item : a.getUserSettingManager()->getItems())
        settings.push_back(item->getKey());
    EXPECT_EQ(settings, (std::vector<std::string>{"ScreenMode", "UseGameController", "HideMouseCursor",
                                                  "FastForwardAlways", "FastForwardAuto", "UserMessageSpeed",
                                                  "VisualEffect", "LayerCursorEnabled", "AutoClickWait",
                                                  "AutoClickVoiceEnabled", "DefaultSaveLoadMethod",
                                                  "PlayInvincibleMode"}));
    // The save group holds "Save", "QuickSave", "DefaultSave"; the load group the loads.
    auto names = [](const qel::UserCmdEnabled& group) {
        // Collects the command names of one enabled group in its own order.
        std::vector<std::string> out;
        for (const qel::UserCmdPtr& command : group.getCommands())
            out.push_back(command->getName());
        return out;
    };
    EXPECT_EQ(names(*a.getSaveLoadProxy()->getSaveGroup()),
              (std::vector<std::string>{"Save", "QuickSave", "DefaultSave"}));
    EXPECT_EQ(names(*a.getSaveLoadProxy()->getLoadGroup()),
              (std::vector<std::string>{"Load", "QuickLoad", "DefaultLoad"}));

    // The screen tree: the screen area is the input component's only child
    // and holds the graph area; both are global layers.
    std::vector<std::pair<int32_t, bool>> layers;
    // The test expects exactly three layers, all global. Id -3 is the graph area, -2 the default
    // text area, and -1 a layer whose component is the screen area.
    for (const auto& [id, info] : a.getLayerManager()->getLayers())
        layers.emplace_back(id, info->global);
    EXPECT_EQ(layers, (std::vector<std::pair<int32_t, bool>>{{-3, true}, {-2, true}, {-1, true}}));
    EXPECT_EQ(a.getLayerManager()->getLayer(-1)->getComponent(), a.getScreenArea().get());
    EXPECT_EQ(a.getLayerManager()->getLayer(-3).get(), a.getGraphArea().get());
    EXPECT_EQ(a.getLayerManager()->getLayer(-2).get(), a.getDefaultTextArea().get());
    EXPECT_EQ(a.getDefaultTextArea()->getParent(), a.getScreenArea().get());
    EXPECT_EQ(a.getDefaultTextArea()->getZOrder(), 0);
    EXPECT_EQ(a.getTextAreaSelector()->getCurrent(), a.getDefaultTextArea());
    EXPECT_EQ(a.getScreenArea()->getParent(), a.getScreenInputComponent().get());
    EXPECT_EQ(a.getGraphArea()->getParent(), a.getScreenArea().get());
    // The graph area's z order of 1000 is above the default text area's 0 inside the same screen
    // area.
    EXPECT_EQ(a.getGraphArea()->getZOrder(), 1000);
    // The screen area is 320 by 240, the same size the assembly reports as its screen size further
    // down.
    EXPECT_EQ(a.getScreenArea()->rect.width, 320);
    EXPECT_EQ(a.getScreenArea()->rect.height, 240);
    EXPECT_EQ(a.getImageEffector(), a.getScreenArea()->getEffector());
    EXPECT_EQ(a.getImageEffector(), a.getGraphArea()->getEffector());
    // The audio player is cast to its base type so the pointers compare as the same type.
    EXPECT_EQ(a.getAudioManager()->getPlayer(), static_cast<qel::AudioPlayer*>(a.getAudioPlayer().get()));

    // Message boxes of the player commands open over the whole screen tree.
    std::unique_ptr<qel::MessageBoxBase> box(a.getMessageBoxFactory()->create("Quit?", MB_YESNO));
    auto* wuiBox = dynamic_cast<qel::MessageBoxWui*>(box.get());
    ASSERT_NE(wuiBox, nullptr);
    box->show();
    ASSERT_NE(wuiBox->getWindow(), nullptr);
    EXPECT_EQ(wuiBox->getWindow()->getParent(), a.getScreenInputComponent().get());
    // The box is destroyed and the message queue is run until it is empty or dispatchOne returns
    // false. This way any entries it left are handled while the engine still exists.
    box.reset();
    if (nuvo::core::MessageQueue* queue = nuvo::core::getMessageQueue())
        while (queue->hasEntries() && queue->dispatchOne()) {
        }

    // The render device came first, on the main window, at its content size;
    // every frame starts from opaque black with the depth cleared.
    ASSERT_TRUE(a.getRenderDevice());
    // Creation also made a render manager. The clear element clears both the target and depth on
    // every frame.
    EXPECT_TRUE(a.getRenderManager());
    const std::shared_ptr<qel5d3d::ClearRenderElement> clear = a.getClearElement();
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->clearsTarget());
    EXPECT_TRUE(clear->clearsDepth());
    // The color is given alpha first: alpha 255, then red, green and blue at 0.
    EXPECT_EQ(clear->getColor(), nuvo::image::Color(255, 0, 0, 0));
    EXPECT_EQ(a.getScreenWidth(), 320);
    EXPECT_EQ(a.getScreenHeight(), 240);

    // The reader records the resources that it hands out from now on.
    EXPECT_TRUE(a.isSystemContextLoaded());
    EXPECT_TRUE(a.isUserSettingsLoaded());
    EXPECT_TRUE(a.isLatestSaveSlotLoaded());
    EXPECT_EQ(a.getDefaultSaveLoadMethod(), 1);
}

// Creation leaves the decoder stopped. Only startScenarioCode sets it running, and it may be
// called once.
TEST_F(EngineAssemblyTest, TheDecoderRunsTheScenarioCodeFromTheStart)
{
    CreatedEngine engine(writeGame());
    ASSERT_TRUE(engine.created);
    qel::Decoder& decoder = *engine.assembly.getDecoder();
    EXPECT_EQ(decoder.getState(), qel::DecoderState::Stopped);
    EXPECT_TRUE(engine.assembly.startScenarioCode());
    EXPECT_NE(decoder.getState(), qel::DecoderState::Stopped);
    // Started once: a second start is refused.
    EXPECT_FALSE(engine.assembly.startScenarioCode());
}

// Neither an empty assembly nor one that was only opened may write anything when it is destroyed.
// Exit saving is tied to a completed creation.
TEST_F(EngineAssemblyTest, AnAssemblyWithoutScenarioOrCreationWritesNothing)
{
    {
        // Without a scenario there is no code to start, so the call returns false.
        ro2::EngineAssembly empty;
        EXPECT_FALSE(empty.startScenarioCode());
    }
    std::string path = writeGame();
    fs::path folder;
    {
        ro2::EngineAssembly opened;
        ASSERT_TRUE(open(opened, path));
        // The save folder is read while the assembly still exists, because the path is resolved
        // through it.
        folder = saveFolder(opened);
    }
    EXPECT_FALSE(fs::exists(folder / "persists.cfg"));
    EXPECT_FALSE(fs::exists(sandbox.userFile()));
}

// ---- headers ----

TEST_F(EngineAssemblyTest, ContextFileHeadersCarryTitleAndVersion)
{
    // The header id is the fixed prefix, then ContextTitle if present or else Title, then ":" and
    // ContextVersion. A missing part is left empty. For example, Title "T" with version "1" gives
    // "...FILE:T:1", ContextTitle "C" wins over Title to give "C:1", and no options give ":".
    struct Case {
        std::vector<std::pair<std::string, OptionValue>> options;
        const char* title;
    };
    const std::vector<Case> cases = {
        {{{"Title", OptionValue::string("T")}, {"ContextVersion", OptionValue::string("1")}}, "T:1"},
        {{{"ContextTitle", OptionValue::string("C")}, {"Title", OptionValue::string("T")},
          {"ContextVersion", OptionValue::string("1")}},
         "C:1"},
        {{{"ContextVersion", OptionValue::string("1")}}, ":1"},
        {{}, ":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CreatedEngine engine(writeGame(c.options));
        ASSERT_TRUE(engine.created);
        qel::ContextManager& context = *engine.assembly.getContextManager();
        EXPECT_EQ(context.getGameCollector().getHeaderId(), std::string("QEL5 GAME CONTEXT FILE:") + c.title);
        EXPECT_EQ(context.getSystemCollector().getHeaderId(), std::string("QEL5 SYSTEM CONTEXT FILE:") + c.title);
        // Without ContextKey both collectors use key 0. ContextKey 77 sets the same key on both.
        EXPECT_EQ(context.getGameCollector().getKey(), 0);
        EXPECT_EQ(context.getSystemCollector().getKey(), 0);
    }
    CreatedEngine keyed(writeGame({{"ContextKey", OptionValue::integer(77)}}));
    ASSERT_TRUE(keyed.created);
    EXPECT_EQ(keyed.assembly.getContextManager()->getGameCollector().getKey(), 77);
    EXPECT_EQ(keyed.assembly.getContextManager()->getSystemCollector().getKey(), 77);
}

// ---- options read by the steps ----

TEST_F(EngineAssemblyTest, OptionCasesOfTheCreationSteps)
{
    // Wraps the given elements as the "Items" tuple that both SettingItemAny and MainMenu read.
    auto items = [](std::vector<OptionValue> elements) {
        return OptionValue::map({{"Items", OptionValue::tuple(std::move(elements))}});
    };
    // Builds an IntChoice setting item with the given choices and a title of "Title " plus the id.
    auto choiceItem = [](const std::string& id, OptionValue choices) {
        return OptionValue::map({{"Id", OptionValue::string(id)},
                                 {"Title", OptionValue::string("Title " + id)},
                                 {"Type", OptionValue::string("IntChoice")},
                                 {"Choices", std::move(choices)}});
    };
    // Of these eight elements only twoOfThree, linear and flag become settings. Empty choices, a
    // first choice that is an integer, a missing Type, a missing Title and a plain string are each
    // dropped. twoOfThree keeps its two string choices and not the integer after them, so its
    // maximum index is 1.
    const OptionValue settingItems = items({
        choiceItem("noChoices", OptionValue::tuple()),
        choiceItem("intFirst", OptionValue::tuple({OptionValue::integer(1), OptionValue::string("a")})),
        choiceItem("twoOfThree", OptionValue::tuple({OptionValue::string("a"), OptionValue::string("b"),
                                                     OptionValue::integer(3)})),
        OptionValue::map({{"Id", OptionValue::string("linear")},
                          {"Title", OptionValue::string("L")},
                          {"Type", OptionValue::string("IntLinear")},
                          {"Min", OptionValue::integer(-3)},
                          {"Max", OptionValue::integer(9)}}),
        OptionValue::map({{"Id", OptionValue::string("untyped")}, {"Title", OptionValue::string("U")}}),
        OptionValue::map({{"Id", OptionValue::string("noTitle")}, {"Type", OptionValue::string("IntBool")}}),
        OptionValue::string("not a map"),
        OptionValue::map({{"Id", OptionValue::string("flag")},
                          {"Title", OptionValue::string("F")},
                          {"Type", OptionValue::string("IntBool")},
                          {"Default", OptionValue::integer(1)}}),
    });
    // Every option read by a creation step is given at once, including odd values. The string
    // thumbnail height, the integer in the font list and the string audio parent each check that a
    // value of the wrong kind falls back or is skipped.
    CreatedEngine engine(writeGame({
        {"SettingItemAny", settingItems},
        {"CPM_COUNT", OptionValue::integer(20)},
        {"VirtualFontMappings",
         OptionValue::tuple({OptionValue::string("body:Body text::IPAGothic"), OptionValue::integer(3),
                             OptionValue::string("bad:x:NOFLAG:y"), OptionValue::string("body:Again::Other")})},
        {"SaveThumbnailSizeX", OptionValue::integer(160)},
        {"SaveThumbnailSizeY", OptionValue::string("120")},
        {"QuickSaveLoadFileName", OptionValue::string("q.kzd")},
        {"UserCmdMsgHist", OptionValue::map({{"CopyEnabled", OptionValue::integer(2)}})},
        {"AudioClasses",
         OptionValue::tuple({
             // No name: the parent only.
             OptionValue::map({{"Id", OptionValue::integer(3)}, {"Parent", OptionValue::integer(1)}}),
             // No parent: nothing for the class tree.
             OptionValue::map({{"Id", OptionValue::integer(4)}, {"Name", OptionValue::string("Voice")}}),
             // A parent of another kind, an id outside the classes, not a map.
             OptionValue::map({{"Id", OptionValue::integer(5)}, {"Parent", OptionValue::string("1")}}),
             OptionValue::map({{"Id", OptionValue::integer(25)}, {"Parent", OptionValue::integer(1)}}),
             OptionValue::integer(7),
             OptionValue::map({{"Id", OptionValue::integer(6)},
                               {"Parent", OptionValue::integer(3)},
                               {"Name", OptionValue::string("Effects")}}),
         })},
        {"MainMenu", items({
                         OptionValue::string("MainMenuCancel"),
                         // A map without "On" adds nothing, even with "Off".
                         OptionValue::map({{"Off", OptionValue::string("MainMenu")}}),
                         OptionValue::integer(1),
                         OptionValue::string(""),
                         OptionValue::map({{"On", OptionValue::string("MainMenu")},
                                           {"Off", OptionValue::string("MainMenu")}}),
                     })},
    }));
    ASSERT_TRUE(engine.created);
    ro2::EngineAssembly& a = engine.assembly;

    // Class 3 keeps parent 1. Classes 4 and 5 get -1 because one has no parent and the other's
    // parent is a string. Class 6 has parent 3, and class 25 was not added at all.
    qel::AudioManager& audio = *a.getAudioManager();
    EXPECT_EQ(audio.getAudioClass(3)->parent, 1);
    EXPECT_EQ(audio.getAudioClass(4)->parent, -1);
    EXPECT_EQ(audio.getAudioClass(5)->parent, -1);
    EXPECT_EQ(audio.getAudioClass(6)->parent, 3);
    EXPECT_EQ(audio.getAudioClass(25), nullptr);

    // The menu shows the items that name a command: the cancel button, then
    // the pair.
    auto* menu = dynamic_cast<qel::UserCmdMainMenuWui*>(a.getUserCmdManager()->find("MainMenu").get());
    ASSERT_NE(menu, nullptr);
    menu->execute();
    ASSERT_NE(menu->getMenu(), nullptr);
    const std::vector<qel::MainMenuWindowWui::Entry>& entries = menu->getMenu()->getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].second);
    EXPECT_EQ(entries[1].first.get(), menu);
    EXPECT_EQ(entries[1].second.get(), menu);
    // The closing reaches the command through the message queue while it lives.
    menu->getMenu()->close();
    if (nuvo::core::MessageQueue* queue = nuvo::core::getMessageQueue())
        while (queue->hasEntries() && queue->dispatchOne()) {
        }
    EXPECT_EQ(menu->getMenu(), nullptr);

    // The scenario items come first, then the engine's. Audio pairs follow FastForwardAuto and
    // exist only for the named classes 4 and 6. Font items follow UserMessageSpeed and repeat the
    // name "body" once for each of the two valid mappings.
    std::vector<std::string> keys;
    for (const qel::SettingItemPtr& item : a.getUserSettingManager()->getItems())
        keys.push_back(item->getKey());
    // The scenario's own items, then the engine's: a pair for each named
    // class of the audio tree and an item for each valid font mapping (a
    // repeated name shows the face of its first mapping).
    EXPECT_EQ(keys, (std::vector<std::string>{"twoOfThree", "linear", "flag", "ScreenMode", "UseGameController",
                                              "HideMouseCursor", "FastForwardAlways", "FastForwardAuto",
                                              "AudioClass4Enabled", "AudioClass4Volume", "AudioClass6Enabled",
                                              "AudioClass6Volume", "UserMessageSpeed", "VirtualFontName_body",
                                              "VirtualFontName_body", "VisualEffect", "LayerCursorEnabled",
                                              "AutoClickWait", "AutoClickVoiceEnabled", "DefaultSaveLoadMethod",
                                              "PlayInvincibleMode"}));
    // The display name is the class name with "Enabled" or "Volume" added, while the key uses the
    // class id.
    EXPECT_EQ(a.getUserSettingManager()->findItem("AudioClass4Enabled")->getDisplayName(), "VoiceEnabled");
    EXPECT_EQ(a.getUserSettingManager()->findItem("AudioClass6Volume")->getDisplayName(), "EffectsVolume");
    // Both VirtualFontName_body items show IPAGothic, the face of the first mapping, not "Other".
    for (const qel::SettingItemPtr& item : a.getUserSettingManager()->getItems()) {
        if (item->getKey() == "VirtualFontName_body") {
            EXPECT_EQ(item->getString(), "IPAGothic");
        }
    }
    // The maximum index is 1 because only two choices were kept. linear keeps its Min of -3 and
    // flag its Default of 1.
    const qel::SettingItemPtr twoOfThree = a.getUserSettingManager()->findItem("twoOfThree");
    EXPECT_EQ(twoOfThree->getMax(), 1);
    EXPECT_EQ(a.getUserSettingManager()->findItem("linear")->getMin(), -3);
    EXPECT_EQ(a.getUserSettingManager()->findItem("flag")->getValue(), 1);

    // 20 bits of read texts, kept with the system context.
    EXPECT_EQ(a.getReadTextBitSet()->getByteCount(), 3u);

    // The table keeps one entry for "body", from its first mapping. The integer is skipped, and
    // the entry with "NOFLAG" in its third field is not kept.
    const auto& fonts = a.getVirtualFontNameTable()->getEntries();
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(a.getVirtualFontNameTable()->getDisplayText("body"), "Body text");
    EXPECT_EQ(a.getVirtualFontNameTable()->getFaceName("body"), "IPAGothic");

    // A size of another kind keeps its default.
    EXPECT_EQ(a.getThumbnailSummarizer()->getWidth(), 160);
    EXPECT_EQ(a.getThumbnailSummarizer()->getHeight(), 78);

    // Both of these values are read from the scenario reader, not from the assembly.
    EXPECT_EQ(qel::getQuickSaveLoadFileName(*a.getScenarioReader()), "q.kzd");
    // Any value but 0 lets the history window copy lines.
    EXPECT_TRUE(qel::MsgHistOptions::read(*a.getScenarioReader()).copyEnabled);
}

// Cases: no option gives 0, -5 is raised to 0, 7 stays 7, and a string "7" counts as missing and
// gives 0.
TEST_F(EngineAssemblyTest, TheRewindLimitIsTheScenarioCountNeverBelowZero)
{
    struct Case {
        std::vector<std::pair<std::string, OptionValue>> options;
        int limit;
    };
    auto maxCount = [](OptionValue count) { return OptionValue::map({{"MaxCount", std::move(count)}}); };
    const std::vector<Case> cases = {
        {{}, 0},
        {{{"UserCmdRewind", maxCount(OptionValue::integer(-5))}}, 0},
        {{{"UserCmdRewind", maxCount(OptionValue::integer(7))}}, 7},
        {{{"UserCmdRewind", maxCount(OptionValue::string("7"))}}, 0},
    };
    // Each case builds a new engine, so the limit read comes only from that case's scenario.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        CreatedEngine engine(writeGame(cases[i].options));
        ASSERT_TRUE(engine.created);
        EXPECT_EQ(engine.assembly.getContextManager()->getRewindLimit(), cases[i].limit);
    }
}

// Defaults without options: no scenario settings, an empty bit set, no font mappings, the quick
// file "quick.kzd" and copying in the history window turned off.
TEST_F(EngineAssemblyTest, WithoutTheOptionsTheStepsTakeTheirDefaults)
{
    CreatedEngine engine(writeGame());
    ASSERT_TRUE(engine.created);
    ro2::EngineAssembly& a = engine.assembly;
    EXPECT_EQ(a.getUserSettingManager()->getItems().size(), 12u); // the engine's own
    EXPECT_EQ(a.getReadTextBitSet()->getByteCount(), 0u);
    EXPECT_TRUE(a.getVirtualFontNameTable()->getEntries().empty());
    EXPECT_EQ(qel::getQuickSaveLoadFileName(*a.getScenarioReader()), "quick.kzd");
    EXPECT_FALSE(qel::MsgHistOptions::read(*a.getScenarioReader()).copyEnabled);
}

TEST_F(EngineAssemblyTest, TheScenarioKeyCommandsAndTheInitialKeyMapAreInTheDefaultMap)
{
    // The integer and the empty string in InitialKeyMap are skipped, so only Scenario.X gets a key
    // in the default map.
    CreatedEngine engine(writeGame({{"InitialKeyMap", OptionValue::tuple({OptionValue::string("Scenario.X:Ctrl+S"),
                                                                          OptionValue::integer(1),
                                                                          OptionValue::string("")})}}));
    ASSERT_TRUE(engine.created);
    const std::vector<nuvo::wui::KeyStroke>* strokes = nuvo::wui::getDefaultKeyMap().findStrokes("Scenario.X");
    ASSERT_NE(strokes, nullptr);
    EXPECT_EQ(strokes->size(), 1u);
    // Nothing stored yet: the player starts with the default keys.
    strokes = nuvo::wui::getKeyMap().findStrokes("Scenario.X");
    ASSERT_NE(strokes, nullptr);
    EXPECT_EQ(strokes->size(), 1u);
}

// A key-binding section cut in half (its last value cut inside the action's
// name, the values after it gone): every action keeps a key, those lost at
// their defaults, and the player is told once.
TEST_F(EngineAssemblyTest, AKeyBindingSectionCutInHalfKeepsEveryActionBoundAndSaysSo)
{
    // Six scenario bindings on top of the engine's own ensure that more than four values are
    // written, which the counting below needs.
    const std::string path = writeGame({{"InitialKeyMap", OptionValue::tuple({OptionValue::string("Scenario.A:F2"),
                                                                               OptionValue::string("Scenario.B:F3"),
                                                                               OptionValue::string("Scenario.C:F4"),
                                                                               OptionValue::string("Scenario.D:F5"),
                                                                               OptionValue::string("Scenario.X:Ctrl+S"),
                                                                               OptionValue::string("Scenario.Y:F7")})}});
    {
        // The first start writes the bindings when the engine is destroyed at the end of this
        // block.
        CreatedEngine engine(path);
        ASSERT_TRUE(engine.created);
    }
    const char* section = "SOFTWARE\\M\\A\\keybindings";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, section, 0, KEY_ALL_ACCESS, &key), LSTATUS(ERROR_SUCCESS));
    // Counts the values bind0, bind1 and so on until the first number with no value.
    int count = 0;
    while (RegQueryValueExA(key, ("bind" + std::to_string(count)).c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS)
        ++count;
    ASSERT_GT(count, 4);
    // The value at half is cut and every value after it is deleted. For example, with count 9,
    // bind4 becomes "Scenario.Qu" and bind5 to bind8 are removed.
    const int half = count / 2;
    const std::string cut = "Scenario.Qu";
    RegSetValueExA(key, ("bind" + std::to_string(half)).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(cut.c_str()), DWORD(cut.size() + 1));
    for (int n = half + 1; n < count; ++n)
        RegDeleteValueA(key, ("bind" + std::to_string(n)).c_str());
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    // Both calls run before the second start, so its message boxes are the only ones taken
    // afterwards.
    compat::testing::forgetSettings();
    compat::testing::takeMessageBoxes();

    CreatedEngine engine(path);
    ASSERT_TRUE(engine.created);
    const nuvo::wui::KeyMap& defaults = nuvo::wui::getDefaultKeyMap();
    const nuvo::wui::KeyMap& current = nuvo::wui::getKeyMap();
    int bound = 0;
    // Every action with at least one default key must end up with at least one key in the current
    // map, whether it was read back or restored from its default.
    for (const std::string& action : defaults.getActionNames()) {
        if (defaults.findStrokes(action)->empty())
            continue;
        const std::vector<nuvo::wui::KeyStroke>* strokes = current.findStrokes(action);
        ASSERT_NE(strokes, nullptr) << action;
        EXPECT_FALSE(strokes->empty()) << action;
        ++bound;
    }
    // More actions are bound than the number of values that were kept intact.
    EXPECT_GT(bound, half);
    EXPECT_EQ(current.findStrokes("Scenario.Y")->size(), 1u);
    const std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // There is exactly one box, and it names the cut value as " bindN" on its own line.
    EXPECT_NE(boxes[0].text.find(" bind" + std::to_string(half) + "\n"), std::string::npos) << boxes[0].text;
}

// One key-binding line gone from the middle of the file (deleted, or cut at
// its closing quote so that the file's reader skips it): every other binding
// still works, an action left without a key has its default keys again, the
// player is told once which line went and what was defaulted, and the
// bindings are written back whole.
TEST_F(EngineAssemblyTest, AKeyBindingLineMissingFromTheMiddleCostsThatBindingOnlyAndIsToldOnce)
{
    using Bindings = std::vector<std::pair<std::string, nuvo::wui::KeyStroke>>;
    // Basic.Enter gets three keys, Scenario.MainMenu two, and QuickSave and Config one each.
    // Config is the action the second case leaves without a key.
    const std::string path =
        writeGame({{"InitialKeyMap", OptionValue::tuple({OptionValue::string("Basic.Enter:Enter"),
                                                         OptionValue::string("Basic.Enter:Joy1Trig1"),
                                                         OptionValue::string("Basic.Enter:Joy2Trig1"),
                                                         OptionValue::string("Scenario.QuickSave:F5"),
                                                         OptionValue::string("Scenario.MainMenu:MouseRButton"),
                                                         OptionValue::string("Scenario.MainMenu:Esc"),
                                                         OptionValue::string("Scenario.Config:F2")})}});
    // The full set of bindings after a clean first start, which each damaged start is compared
    // against.
    Bindings all;
    {
        CreatedEngine first(path);
        ASSERT_TRUE(first.created);
        all = nuvo::wui::getKeyMap().getBindings();
    }
    // The user file as written at the first exit. Each binding is a line of the form
    // "bindN"="action:stroke".
    const std::string whole = testsupport::readFile(sandbox.userFile());
    struct Case {
        const char* name;
        const char* binding;
        bool deleted;          // else cut at its closing quote
        const char* defaulted; // the command that lost its only key, if any
    };
    const Case cases[] = {
        {"one key of three of Enter deleted", "Basic.Enter:Joy2Trig1", true, nullptr},
        {"the configuration key cut at its closing quote", "Scenario.Config:F2", false, "Scenario.Config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line "bindN"="<binding>" and its number.
        const size_t at = whole.find("\"=\"" + std::string(c.binding) + "\"\n");
        ASSERT_NE(at, std::string::npos) << whole;
        // start and end cover the whole line including its newline. The number lies between the 5
        // characters of the opening quote plus "bind" and at. For example,
        // "bind6"="Scenario.Config:F2" gives "6".
        const size_t start = whole.rfind('\n', at) + 1;
        const size_t end = whole.find('\n', at) + 1;
        const std::string number = whole.substr(start + 5, at - start - 5);
        // The damaged line is never bind0, so it really sits in the middle of the file.
        ASSERT_GT(std::stoi(number), 0);
        std::string damaged = whole;
        // Deleting removes the line. Cutting drops its last two characters, the closing quote and
        // the newline, then puts the newline back, which leaves an unclosed value.
        damaged.replace(start, end - start, c.deleted ? std::string() : whole.substr(start, end - start - 2) + "\n");
        testsupport::writeFile(sandbox.userFile(), damaged);
        compat::testing::forgetSettings();
        compat::testing::takeMessageBoxes();
        Bindings after;
        {
            CreatedEngine engine(path);
            ASSERT_TRUE(engine.created);
            const nuvo::wui::KeyMap& current = nuvo::wui::getKeyMap();
            for (const auto& [action, stroke] : all) {
                const std::vector<nuvo::wui::KeyStroke>* strokes = current.findStrokes(action);
                ASSERT_NE(strokes, nullptr) << action;
                const bool bound = std::find(strokes->begin(), strokes->end(), stroke) != strokes->end();
                // Every binding is expected to remain except the damaged one. When the damaged
                // binding was its action's only key, it comes back through the default, so it is
                // bound too. Enter keeps its other two keys.
                EXPECT_EQ(bound, action + ":" + stroke.toString() != c.binding || c.defaulted != nullptr)
                    << action << ":" << stroke.toString();
            }
            after = current.getBindings();
            const std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
            ASSERT_EQ(boxes.size(), 1u);
            // The one box names the lost bind number on its own line. It then names either the
            // defaulted command after a newline or the fixed sentence saying every command still
            // has a key.
            EXPECT_NE(boxes[0].text.find(" bind" + number + "\n"), std::string::npos) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find(c.defaulted ? std::string("\n") + c.defaulted
                                                     : std::string("Every command still has a key.")),
                      std::string::npos)
                << boxes[0].text;
        }
        // Written back whole: the next start reads the same bindings without a word.
        compat::testing::forgetSettings();
        {
            // After the write-back, a start shows no box and finds exactly the bindings of the
            // damaged start.
            CreatedEngine again(path);
            ASSERT_TRUE(again.created);
            EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
            EXPECT_EQ(nuvo::wui::getKeyMap().getBindings(), after);
        }
    }
}

// ---- failure of the render device ----

TEST_F(EngineAssemblyTest, ARenderDeviceThatCannotBeMadeStopsCreationWithOneBoxAndNothingIsWritten)
{
    const std::string path = writeGame();
    fs::path folder;
    {
        // Only the device creation is forced to fail. The fixture clears this forced result when
        // the test ends.
        compat::testing::forceD3DResult("CreateDevice", D3DERR_NOTAVAILABLE);
        CreatedEngine engine(path);
        EXPECT_FALSE(engine.created);
        ro2::EngineAssembly& a = engine.assembly;
        // Creation stops right after the device: the reader and the device object exist, but no
        // render manager, context manager or decoder. None of the loads ran either.
        EXPECT_TRUE(a.getScenarioReader());
        EXPECT_TRUE(a.getRenderDevice());
        EXPECT_FALSE(a.getRenderManager());
        EXPECT_FALSE(a.getContextManager());
        EXPECT_FALSE(a.getDecoder());
        EXPECT_FALSE(a.isSystemContextLoaded());
        EXPECT_FALSE(a.isUserSettingsLoaded());
        EXPECT_FALSE(a.isLatestSaveSlotLoaded());
        folder = saveFolder(a);

        std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // The one error box has no owner, only an OK button, and the device's own error text.
        EXPECT_EQ(boxes[0].caption, "Error Report");
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_OK);
        EXPECT_EQ(boxes[0].text, a.getRenderDevice()->getErrorText());
    }
    // Neither the system context nor the user settings are written when creation has failed.
    EXPECT_FALSE(fs::exists(folder / "persists.cfg"));
    EXPECT_FALSE(fs::exists(sandbox.userFile()));
}

// ---- exit ----

TEST_F(EngineAssemblyTest, ANormalExitWritesSlotThenSettingsThenSystemContextWhileEverythingExists)
{
    const std::string path = writeGame();
    fs::path folder;
    std::vector<std::string> work;
    {
        CreatedEngine engine(path);
        ASSERT_TRUE(engine.created);
        ro2::EngineAssembly& a = engine.assembly;
        folder = saveFolder(a);
        EXPECT_FALSE(fs::exists(folder / "persists.cfg"));
        // No slot has been saved in the sandbox, so the latest slot starts at -1. It is then set
        // to 5 so the test can tell whether exit writes it.
        EXPECT_EQ(qel::getLatestSlotId(), -1);
        qel::setLatestSlotId(5);
        // The observer is set last, so it sees only the work done when the engine is destroyed at
        // the end of this block. The assembly member is destroyed before app, so each work step
        // runs with the window still there.
        a.setWorkObserver([&](const std::string& what) {
            // Every component is still there while the work runs.
            bool complete = a.getDecoder() && a.getContextManager() && a.getUserSettingManager() &&
                            a.getKeySender() && a.getThumbnailSummarizer() && a.getRenderDevice();
            work.push_back(what + (complete ? "" : " (incomplete)"));
        });
    }
    // The exit work runs in this order: save window settings, user settings, system context, then
    // release, and every step sees every component still present.
    EXPECT_EQ(work, (std::vector<std::string>{"saveSaveWindowSettings", "saveUserSettings", "saveSystemContext",
                                              "release"}));
    // The first start made the system context file, with its header first.
    ASSERT_TRUE(fs::exists(folder / "persists.cfg"));
    std::string bytes = testsupport::readFile(folder / "persists.cfg");
    // The empty title and version give a header of "QEL5 SYSTEM CONTEXT FILE::" at the very start
    // of the file.
    EXPECT_EQ(bytes.rfind("QEL5 SYSTEM CONTEXT FILE::", 0), 0u);
    // The key bindings went to the registry, and the slot last saved to is
    // the one the next start finds.
    EXPECT_TRUE(fs::exists(sandbox.userFile()));
    // The slot is reset first, so the 5 found by the next start can only have come from what was
    // stored at exit.
    qel::setLatestSlotId(-1);
    {
        CreatedEngine again(path);
        ASSERT_TRUE(again.created);
        EXPECT_EQ(qel::getLatestSlotId(), 5);
    }
    // The slot is a shared value, so it is reset to -1 to keep it out of later tests.
    qel::setLatestSlotId(-1);
}

TEST_F(EngineAssemblyTest, StartUpWorkRunsInEntryOrderAndReadsTheSystemContextOnce)
{
    CreatedEngine engine(writeGame());
    ASSERT_TRUE(engine.created);
    std::vector<std::string> work;
    engine.assembly.setWorkObserver([&](const std::string& what) { work.push_back(what); });
    // Running the start-up work again under the observer shows its order: the system context is
    // loaded first and the save window settings last. Each name appears once.
    EXPECT_TRUE(engine.assembly.startComponents());
    EXPECT_EQ(work, (std::vector<std::string>{"loadSystemContext", "loadUserSettings", "registerScenarioKeys",
                                              "loadSaveWindowSettings"}));
    // The observer captures the local vector, so it is removed before that vector goes away.
    engine.assembly.setWorkObserver(nullptr);
}

// The copies of damaged system context files beside it: "persists.cfg.<date>[-n].bak".
std::vector<fs::path> keptCopies(const fs::path& folder)
{
    // The name must start with "persists.cfg." (13 characters), end in ".bak" (4), and be longer
    // than 17, so something lies in between. Sorting makes the order of the result the same on
    // every run.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("persists.cfg.", 0) == 0 && name.size() > 17 && name.substr(name.size() - 4) == ".bak")
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(EngineAssemblyTest, TheSystemContextSurvivesARestartAndEachDamagedFileIsKeptWithItsDate)
{
    const std::string path = writeGame();
    fs::path folder;
    std::string first;
    {
        // The first exit writes persists.cfg. The second start reads it back without keeping any
        // copy.
        CreatedEngine engine(path);
        ASSERT_TRUE(engine.created);
        folder = saveFolder(engine.assembly);
    }
    first = testsupport::readFile(folder / "persists.cfg");
    ASSERT_FALSE(first.empty());
    {
        CreatedEngine engine(path);
        ASSERT_TRUE(engine.created);
    }
    EXPECT_TRUE(keptCopies(folder).empty());
    compat::testing::takeMessageBoxes();

    // Damaged twice in a row: the header is someone else's, then the file is cut.
    const std::vector<std::string> damaged = {"QEL5 SYSTEM CONTEXT FILE:other:9" + std::string(1, '\0') + "junk",
                                              first.substr(0, first.size() / 2)};
    // Copies pile up: after the i-th damaged start there are i + 1 copies, and one of them holds
    // each damaged text so far. The live file ends equal to the first good file because it is
    // written again at exit.
    for (size_t i = 0; i < damaged.size(); ++i) {
        testsupport::writeFile(folder / "persists.cfg", damaged[i]);
        {
            CreatedEngine engine(path);
            ASSERT_TRUE(engine.created);
        }
        const std::vector<fs::path> kept = keptCopies(folder);
        ASSERT_EQ(kept.size(), i + 1);
        std::vector<std::string> contents;
        for (const fs::path& copy : kept)
            contents.push_back(testsupport::readFile(copy));
        for (size_t j = 0; j <= i; ++j)
            EXPECT_NE(std::find(contents.begin(), contents.end(), damaged[j]), contents.end()) << j;
        EXPECT_EQ(testsupport::readFile(folder / "persists.cfg"), first);
        // The player is told once, with the name of the copy.
        const std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("could not be read"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(".bak]"), std::string::npos) << boxes[0].text;
    }
}

// A system context file that cannot be written at the end of a run is reported.
TEST_F(EngineAssemblyTest, AFailedSaveOfTheSystemContextIsReported)
{
    // The file is replaced by a directory of the same name while the engine is running, so the
    // save at the end of the block fails.
    const std::string path = writeGame();
    fs::path folder;
    {
        CreatedEngine engine(path);
        ASSERT_TRUE(engine.created);
        folder = saveFolder(engine.assembly);
        // The boxes from the start are thrown away, so only the box from the failed save is
        // counted afterwards.
        compat::testing::takeMessageBoxes();
        fs::remove(folder / "persists.cfg");
        fs::create_directory(folder / "persists.cfg"); // nothing can be renamed over it
    }
    // One box says the file could not be saved, gives the permission reason, and ends with the
    // path in square brackets.
    const std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("could not be saved"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("There is no permission to write the file."), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("persists.cfg]"), std::string::npos) << boxes[0].text;
}

TEST_F(EngineAssemblyTest, ASystemContextFileNamedByTheScenarioIsUsed)
{
    // SystemContextFileName replaces persists.cfg as the file name, and the folder stays the save
    // folder.
    CreatedEngine engine(writeGame({{"SystemContextFileName", OptionValue::string("system.dat")}}));
    ASSERT_TRUE(engine.created);
    fs::path folder = saveFolder(engine.assembly);
    EXPECT_EQ(posix(engine.assembly.getContextManager()->getSystemContextPath()), folder / "system.dat");
}

} // namespace

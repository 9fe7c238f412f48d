// The player commands without windows: skips, the reloads, rewind, exit,
// restart and the replay of the last voices. Confirmations and notices are
// the toolkit's message boxes, answered with their keys; texts go through a
// test catalogue.
#include "player/SimpleUserCmds.h"

#include "compat/win32/window.h"
#include "media/sound/AudioManager.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"
#include "platform/util/MessageCatalog.h"
#include "player/MessageBoxWui.h"
#include "script/ContextManager.h"
#include "tests/media/fake_audio_player.h"
#include "tests/player/player_screen_kit.h"
#include "tests/support/ContextRig.h"
#include "tests/support/mo_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_area_rig.h"
#include "text/TextHistoryBuffer.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace testsupport;
using playertest::PlayerScreenTest;
using E = Expr;

namespace {

// The English prompts and notices, indexed by the tests: 0 to 3 ask before reload, quick reload,
// exit and restart, 4 and 5 report reload and quick-load failures, and 6 and 7 report rewind
// failures. The fixture maps each text to tr(text), so a box showing tr(x) proves the command
// fetched x through the catalogue.
const char* const kTexts[] = {
    "Do you really want to reload the scenario file?",
    "Do you really want to reload the scenario file and load the quick game data?",
    "Do you really want to exit the program?",
    "Do you really want to restart the program?",
    "Failed to reload the scenario file. Please finish this application program.",
    "Failed to load the quick game data.",
    "Failed to load previous auto saved game data. The program will restart.",
    "Cannot rewind the game. No previous data.",
};

// The test catalogue's translation.
std::string tr(const std::string& text) { return "T:" + text; }

// Records each command's completion flag in the order the commands finish. An empty list means no
// command has reported yet.
class SenderLog : public qel::UserCmdSender {
public:
    void onUserCmdFinished(qel::UserCmd*, bool result) override { results.push_back(result); }
    std::vector<bool> results;
};

// Records the Name option of every scenario the reader loads. It then runs the optional action,
// which lets a test act at the moment a reload finishes reading the new scenario.
class ZetLog : public qel::ZetReaderEventListener {
public:
    void onZetLoaded(qel::ZetReader& reader) override
    {
        names.push_back(reader.readStringOption("Name", ""));
        if (action)
            action();
    }
    std::vector<std::string> names;
    std::function<void()> action;
};

// Builds a minimal scenario holding only an options map and an empty script. The map always has
// Name and has QuickSaveLoadFileName only when quickName is not empty.
std::string scenarioBytes(const std::string& name, const std::string& quickName = "")
{
    std::vector<std::pair<std::string, OptionValue>> options {{"Name", OptionValue::string(name)}};
    if (!quickName.empty())
        options.emplace_back("QuickSaveLoadFileName", OptionValue::string(quickName));
    ZetBuilder b;
    b.options(OptionValue::map(options));
    b.code(ScriptAssembler().end());
    return b.bytes();
}

// Each test gets a temporary folder, a test message catalogue installed as current, and a context
// manager over a game holder "Vars" and a system holder "PersistentVars". It also gets a toolkit
// box factory on the screen root, a scenario reader and a sender log.
class SimpleCmdsTest : public PlayerScreenTest {
protected:
    SimpleCmdsTest()
    {
        std::vector<MoEntry> entries;
        for (const char* t : kTexts)
            entries.push_back({t, tr(t)});
        // Entries are sorted by original text, the order a gettext MO table keeps for its binary
        // search; unsorted entries could fail to translate.
        std::sort(entries.begin(), entries.end(),
                  [](const MoEntry& a, const MoEntry& b) { return a.original < b.original; });
        catalogBytes = buildMoCatalog(entries);
        catalog = std::make_unique<nuvo::util::MessageCatalog>(
            nuvo::util::MessageCatalog{catalogBytes.data(), catalogBytes.data() + catalogBytes.size()});
        // The previous catalogue is kept so the destructor can put it back, and later tests then
        // see the catalogue they had before.
        savedCatalog = nuvo::util::getCurrentMessageCatalog();
        nuvo::util::setCurrentMessageCatalog(catalog.get());
        // The rig works in the temporary folder; the reload tests expect the system context file
        // persists.cfg to appear there.
        contexts = std::make_unique<ContextRig>(dir.path().string(),
                                                std::map<std::string, qel::ContextHolder*> {
                                                    {"Vars", &game}, {"PersistentVars", &system}});
        manager = contexts->manager.get();
        manager->takeSnapshot();
    }
    ~SimpleCmdsTest() override
    {
        // Pumps first, so work a test left queued still runs with the test catalogue current; the
        // saved catalogue is restored only afterwards.
        pump();
        nuvo::util::setCurrentMessageCatalog(savedCatalog);
    }

    // Returns the label of a toolkit message box, or "<no box>" for null or another kind of box. A
    // missing box then compares unequal to any translated text instead of crashing.
    static std::string textOf(qel::MessageBoxBase* box)
    {
        auto* w = dynamic_cast<qel::MessageBoxWui*>(box);
        return w ? w->getWindow()->messageLabel->text : std::string("<no box>");
    }
    // Answers the open box with key taps: Return accepts and Escape declines.
    void yes() { tap(wuitest::kVkReturn); }
    void no() { tap(wuitest::kVkEscape); }

    // The scenario file, opened by the reader with its listener.
    void openScenario()
    {
        writeFile(dir / "scenario.zet", scenarioBytes("first"));
        zet.addListener(&zetLog);
        ASSERT_TRUE(zet.open((dir / "scenario.zet").string()));
        // The listener is attached before opening, so it records the first scenario too; clearing
        // the list leaves only loads that a command causes.
        zetLog.names.clear();
    }

    TempDir dir;
    // The catalogue below reads these bytes in place, and declaring them first makes them outlive
    // it.
    std::string catalogBytes;
    std::unique_ptr<nuvo::util::MessageCatalog> catalog;
    const nuvo::util::MessageCatalog* savedCatalog = nullptr;
    ProbeHolder game;
    ProbeHolder system;
    std::unique_ptr<ContextRig> contexts;
    qel::ContextManager* manager = nullptr;
    qel::MessageBoxFactoryWui boxes {&root};
    qel::ZetReader zet;
    ZetLog zetLog;
    SenderLog sender;
};

} // namespace

// ---- confirmations

TEST_F(SimpleCmdsTest, EachConfirmationAsksItsQuestionAndNoFinishesFalse)
{
    // Each command first shows its question; the pump lets the box appear. While the box is open,
    // a second run is refused, and declining finishes the command with false and clears the box.
    // The game value set to 7 stays untouched, so a declined command neither reset nor loaded the
    // game context.
    openScenario();
    auto window = boost::make_shared<nuvo::core::Window>();
    qel::UserCmdReloadZet reload(&zet, manager, &boxes);
    qel::UserCmdQuickLoadWithReloadZet quick(&zet, manager, &boxes);
    qel::UserCmdExit exit(window, &boxes);
    qel::UserCmdRestart restart(manager, &boxes);
    // Each command is paired with the kTexts entry its box has to show.
    const std::pair<qel::UserCmdConfirmed*, const char*> cases[] = {
        {&reload, kTexts[0]}, {&quick, kTexts[1]}, {&exit, kTexts[2]}, {&restart, kTexts[3]}};
    for (const auto& [cmd, question] : cases) {
        SCOPED_TRACE(cmd->getName());
        sender.results.clear();
        game.value = 7;
        ASSERT_TRUE(cmd->run(&sender));
        pump();
        EXPECT_EQ(textOf(cmd->getConfirmBox()), tr(question));
        EXPECT_TRUE(cmd->isRunning());
        // A refused run adds nothing to the sender log, so after declining the log holds exactly
        // one false.
        EXPECT_FALSE(cmd->run(&sender));
        no();
        EXPECT_EQ(sender.results, std::vector<bool> {false});
        EXPECT_EQ(cmd->getConfirmBox(), nullptr);
        EXPECT_FALSE(cmd->isRunning());
        EXPECT_EQ(game.value, 7);
    }
    // No scenario was reloaded and no system file was written by any declined command.
    EXPECT_TRUE(zetLog.names.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "persists.cfg"));
}

// A factory that yields no box makes run still return true. The command reports false at once and
// is not left running.
TEST_F(SimpleCmdsTest, WithoutABoxTheCommandFinishesFalse)
{
    struct NoBoxes : qel::MessageBoxFactory {
        qel::MessageBoxBase* createWithParent(nuvo::imagecompo::Component*, const std::string&, int32_t) override
        {
            return nullptr;
        }
        qel::MessageBoxBase* create(const std::string&, int32_t) override { return nullptr; }
    } none;
    qel::UserCmdRestart restart(manager, &none);
    EXPECT_TRUE(restart.run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {false});
    EXPECT_FALSE(restart.isRunning());
}

// Exit uses a real Win32 window: it survives until the question is accepted, then the Return tap
// destroys it and the command reports true.
TEST_F(SimpleCmdsTest, ExitDestroysTheMainWindow)
{
    auto window = boost::make_shared<nuvo::core::Window>();
    window->setClientSize(320, 240);
    ASSERT_TRUE(window->create());
    // The platform object's Win32 side supplies the handle that IsWindow checks before and after
    // exit.
    HWND hwnd = dynamic_cast<nuvo::core::WindowWin32*>(window->getPlatform())->getHandle();
    ASSERT_TRUE(IsWindow(hwnd));
    qel::UserCmdExit exit(window, &boxes);
    ASSERT_TRUE(exit.run(&sender));
    pump();
    EXPECT_TRUE(IsWindow(hwnd));
    yes();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    // The quit message the destruction posts is not left for later tests.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// The script runs command 900 and then 901, whose stub is still running when the restart is
// confirmed. The logs show the restart aborting 901 and running the script again from 900, so 900
// executes twice and 901 starts again.
TEST_F(SimpleCmdsTest, RestartStartsTheScriptFromItsBeginning)
{
    ScriptAssembler a;
    a.cmd(900).cmd(901).end();
    TextScriptRig script(a);
    StubExecutor first {{900}, false};
    StubExecutor second {{901}, true};
    script.decoder->decoder->addExecutor(&first);
    script.decoder->decoder->addExecutor(&second);
    ASSERT_TRUE(script.start());
    script.settle();
    ASSERT_TRUE(second.running());
    // The restart is given the script rig's own contexts, so it restarts that script and not the
    // fixture's manager.
    qel::UserCmdRestart restart(&script.contexts, &boxes);
    ASSERT_TRUE(restart.run(&sender));
    pump();
    EXPECT_EQ(textOf(restart.getConfirmBox()), tr(kTexts[3]));
    yes();
    script.settle();
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(first.log, (std::vector<std::string> {"exec 900", "exec 900"}));
    EXPECT_EQ(second.log, (std::vector<std::string> {"exec 901", "abort", "exec 901"}));
    EXPECT_TRUE(second.running());
    // Finishing the restarted 901 lets the script end before the rig is destroyed.
    second.finish();
    script.settle();
}

// ---- reloads

TEST_F(SimpleCmdsTest, ReloadWritesTheSystemFileReopensAndReadsItBack)
{
    // A confirmed reload saves the system context to persists.cfg and reopens the rewritten file,
    // so the listener sees "second". It loads the system file back exactly once with 42 and "read
    // flags" intact, and raises the game reset count by two.
    openScenario();
    system.value = 42;
    system.text = "read flags";
    // Resets are counted from here because the fixture and the first open may already have added
    // some.
    const int gameResets = game.resets;
    writeFile(dir / "scenario.zet", scenarioBytes("second"));
    qel::UserCmdReloadZet reload(&zet, manager, &boxes);
    ASSERT_TRUE(reload.run(&sender));
    pump();
    yes();
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(zetLog.names, std::vector<std::string> {"second"});
    EXPECT_TRUE(std::filesystem::exists(dir / "persists.cfg"));
    EXPECT_EQ(system.loads, 1);
    EXPECT_EQ(system.value, 42);
    EXPECT_EQ(system.text, "read flags");
    EXPECT_EQ(game.resets, gameResets + 2);
    EXPECT_FALSE(reload.isRunning());
    // A successful reload leaves no notice box behind.
    EXPECT_EQ(reload.getNoticeBox(), nullptr);
}

// The listener overwrites persists.cfg after the reload saved it, so reading it back fails. The
// command reports nothing, stays running behind notice 4, keeps the system value 42 and refuses
// further runs.
TEST_F(SimpleCmdsTest, FailedReloadKeepsThePersistentStateAndStaysRunning)
{
    openScenario();
    system.value = 42;
    // The rewritten scenario's listeners spoil the system file.
    zetLog.action = [this] { writeFile(dir / "persists.cfg", "garbage"); };
    qel::UserCmdReloadZet reload(&zet, manager, &boxes);
    ASSERT_TRUE(reload.run(&sender));
    pump();
    yes();
    EXPECT_TRUE(sender.results.empty());
    EXPECT_TRUE(reload.isRunning());
    EXPECT_EQ(textOf(reload.getNoticeBox()), tr(kTexts[4]));
    EXPECT_EQ(system.value, 42);
    EXPECT_FALSE(reload.run(&sender));
    // What the exit then writes holds the persistent state still.
    zetLog.action = nullptr;
    // Saving over the spoiled file and reading it into a zeroed holder returns 42, which shows the
    // in-memory state survived the failed read.
    ASSERT_TRUE(manager->saveSystemContext());
    system.value = 0;
    ASSERT_TRUE(manager->loadSystemContext());
    EXPECT_EQ(system.value, 42);
    tap(wuitest::kVkReturn); // the notice
}

// The scenario file is replaced by bytes that do not parse. The reload fails with notice 4 before
// any listener call, and the system value 5 is kept.
TEST_F(SimpleCmdsTest, ReloadFailsWhenTheScenarioNoLongerOpens)
{
    openScenario();
    writeFile(dir / "scenario.zet", "not a scenario");
    system.value = 5;
    qel::UserCmdReloadZet reload(&zet, manager, &boxes);
    ASSERT_TRUE(reload.run(&sender));
    pump();
    yes();
    EXPECT_TRUE(reload.isRunning());
    EXPECT_EQ(textOf(reload.getNoticeBox()), tr(kTexts[4]));
    EXPECT_TRUE(zetLog.names.empty());
    // The reader still answers from the first scenario, so a failed open leaves the previous one
    // in place.
    EXPECT_EQ(zet.readStringOption("Name", ""), "first");
    EXPECT_EQ(system.value, 5);
}

// The quick file named by the new scenario's QuickSaveLoadFileName option is used. The game saved
// at 5 with "quick" and changed to 9 comes back as 5 and "quick".
TEST_F(SimpleCmdsTest, QuickLoadWithReloadLoadsTheQuickFileOfTheNewScenario)
{
    openScenario();
    game.value = 5;
    game.text = "quick";
    manager->takeSnapshot();
    // makeAbsolutePath places the file in the manager's folder; the next test removes
    // dir/quick.kzd made the same way.
    ASSERT_TRUE(manager->saveContextFile(manager->makeAbsolutePath("mine.kzd")));
    game.value = 9;
    writeFile(dir / "scenario.zet", scenarioBytes("second", "mine.kzd"));
    qel::UserCmdQuickLoadWithReloadZet quick(&zet, manager, &boxes);
    ASSERT_TRUE(quick.run(&sender));
    pump();
    yes();
    EXPECT_EQ(zetLog.names, std::vector<std::string> {"second"});
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(game.value, 5);
    EXPECT_EQ(game.text, "quick");
}

// Without the option, the command loads quick.kzd. The first run restores 5. After the file is
// removed, the second run reports false, resets the game to 0 and shows notice 5. Unlike a failed
// plain reload, it does not stay running.
TEST_F(SimpleCmdsTest, QuickLoadWithReloadLoadsQuickKzdByDefaultAndResetsOnFailure)
{
    openScenario();
    game.value = 5;
    manager->takeSnapshot();
    ASSERT_TRUE(manager->saveContextFile(manager->makeAbsolutePath("quick.kzd")));
    game.value = 9;
    qel::UserCmdQuickLoadWithReloadZet quick(&zet, manager, &boxes);
    ASSERT_TRUE(quick.run(&sender));
    pump();
    yes();
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(game.value, 5);

    std::filesystem::remove(dir / "quick.kzd");
    game.value = 9;
    ASSERT_TRUE(quick.run(&sender));
    pump();
    yes();
    EXPECT_EQ(sender.results, (std::vector<bool> {true, false}));
    EXPECT_EQ(game.value, 0);
    EXPECT_EQ(textOf(quick.getNoticeBox()), tr(kTexts[5]));
    EXPECT_FALSE(quick.isRunning());
}

// ---- rewind

namespace {

// Records pause and resume calls in the order they arrive.
class PauseLog : public qel::PauseListener {
public:
    void pause(const qel::PauseEvent&) override { events.push_back("pause"); }
    void resume(const qel::PauseEvent&) override { events.push_back("resume"); }
    std::vector<std::string> events;
};

} // namespace

// Two managers with nothing to rewind are tried: limit 0 keeps no history, and limit 3 holds one
// entry. In both cases the command finishes true at once with notice 7. It loads nothing, leaves
// the history size unchanged and never pauses.
TEST_F(SimpleCmdsTest, RewindWithoutPreviousDataChangesNothing)
{
    qel::PauseState pause;
    PauseLog pauses;
    pause.addListener(&pauses);
    for (int limit : {0, 3}) {
        SCOPED_TRACE(limit);
        // A manager at the start: with a limit, its first snapshot leaves an
        // entry without bytes in the history.
        TempDir folder;
        ProbeHolder holder;
        ContextRig fresh(folder.path().string(), {{"Vars", &holder}});
        fresh.manager->setRewindLimit(limit);
        fresh.manager->takeSnapshot();
        ASSERT_EQ(fresh.manager->getRewindHistorySize(), limit ? 1u : 0u);
        holder.value = 3;
        qel::UserCmdRewind rewind(fresh.manager.get(), &pause, &boxes);
        ASSERT_TRUE(rewind.run(&sender));
        // back() is used because the fixture's sender log is not cleared between the two passes,
        // so the second pass holds two results.
        EXPECT_EQ(sender.results.back(), true);
        EXPECT_EQ(textOf(rewind.getNoticeBox()), tr(kTexts[7]));
        EXPECT_EQ(holder.value, 3);
        EXPECT_EQ(holder.loads, 0);
        EXPECT_EQ(fresh.manager->getRewindHistorySize(), limit ? 1u : 0u);
        EXPECT_EQ(pause.getPauseCount(), 0);
        // The notice is dismissed so the next pass starts with no box open.
        tap(wuitest::kVkReturn);
    }
}

// With snapshots taken at 1 and 2 and the live value 3, the run leaves the game at 1 and shows no
// notice. The pause count is 0 right after the run, and one pause and one resume show up only
// after pumping.
TEST_F(SimpleCmdsTest, RewindRestoresTheNewestSnapshotPausingOnce)
{
    qel::PauseState pause;
    PauseLog pauses;
    pause.addListener(&pauses);
    manager->setRewindLimit(5);
    game.value = 1;
    manager->takeSnapshot();
    game.value = 2;
    manager->takeSnapshot();
    game.value = 3;
    qel::UserCmdRewind rewind(manager, &pause, &boxes);
    ASSERT_TRUE(rewind.run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(game.value, 1);
    EXPECT_EQ(rewind.getNoticeBox(), nullptr);
    EXPECT_EQ(pause.getPauseCount(), 0);
    pump();
    EXPECT_EQ(pauses.events, (std::vector<std::string> {"pause", "resume"}));
}

TEST_F(SimpleCmdsTest, RewindWhoseLoadFailsResetsAndTellsSo)
{
    qel::PauseState pause;
    manager->setRewindLimit(5);
    game.value = 1;
    manager->takeSnapshot();
    game.value = 2;
    manager->takeSnapshot();
    // The holder is set to fail loading, so restoring the snapshot fails. The command still
    // reports true, resets the game to 0 and shows notice 6.
    game.failLoads = 1;
    const int resets = game.resets;
    qel::UserCmdRewind rewind(manager, &pause, &boxes);
    ASSERT_TRUE(rewind.run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(textOf(rewind.getNoticeBox()), tr(kTexts[6]));
    EXPECT_EQ(game.value, 0);
    EXPECT_GT(game.resets, resets);
    EXPECT_EQ(pause.getPauseCount(), 0);
}

// ---- skips

TEST(SkipCommands, SkipFeedShowsTheTextUpToTheNextWaitingCommand)
{
    // The script shows text "abc", runs command 504, shows "def", blocks in command 900 and then
    // shows "ghi". Skipping shows everything up to the blocking command: the seven characters of
    // "abc\ndef", newline included. "ghi" waits behind 900.
    ScriptAssembler a;
    a.text("abc").cmd(504).text("def").cmd(900).text("ghi").end();
    TextScriptRig rig(a);
    StubExecutor blocker {{900}, true};
    rig.decoder->decoder->addExecutor(&blocker);
    ASSERT_TRUE(rig.start());
    rig.settle();
    // Only one character is shown before the skip.
    EXPECT_EQ(rig.layer().getShownCount(), 1u);
    qel::UserCmdSkipFeed skip(rig.decoder->decoder.get());
    SenderLog sender;
    ASSERT_TRUE(skip.run(&sender));
    rig.settle();
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "abc\ndef");
    EXPECT_EQ(rig.layer().getShownCount(), 7u);
    EXPECT_TRUE(blocker.running());
    // Finishing the blocker lets the script run to its end before the rig goes away.
    blocker.finish();
    rig.settle();
}

// endOnFeed is false, so a feed leaves the blocker running and its log shows only "feed". Skipping
// before the script starts succeeds and calls nothing. Both the running command and the paused
// command are fed, which gives three true results.
TEST(SkipCommands, SkipCommandFeedsOnlyACommandInProgress)
{
    ScriptAssembler a;
    a.cmd(900).end();
    TextScriptRig rig(a);
    StubExecutor blocker {{900}, true};
    blocker.endOnFeed = false;
    rig.decoder->decoder->addExecutor(&blocker);
    qel::UserCmdSkipCommand skip(rig.decoder->decoder.get());
    SenderLog sender;
    // Between commands (not started): nothing, and still success.
    ASSERT_TRUE(skip.run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_TRUE(blocker.log.empty());
    ASSERT_TRUE(rig.start());
    rig.settle();
    ASSERT_TRUE(blocker.running());
    ASSERT_TRUE(skip.run(&sender));
    EXPECT_EQ(blocker.log, (std::vector<std::string> {"exec 900", "feed"}));
    // Paused inside the command: fed the same.
    rig.decoder->decoder->pause();
    ASSERT_TRUE(skip.run(&sender));
    EXPECT_EQ(blocker.log.back(), "feed");
    EXPECT_EQ(sender.results, (std::vector<bool> {true, true, true}));
    rig.decoder->decoder->resume();
    blocker.finish();
    rig.settle();
}

// ---- replay of the last voices

namespace {

// The scenario holds twelve WAV audio resources named v0 to v11 whose resource ids are 0 to 11.
// The audio manager plays through the fake player, and the destructor detaches the player.
class ReplayTest : public ::testing::Test {
protected:
    ReplayTest()
    {
        ZetBuilder b;
        for (int i = 0; i < 12; ++i) {
            const std::string number = std::to_string(i);
            b.resource("v" + number, "audio", "WAV", "voice" + number);
        }
        b.code(ScriptAssembler().end());
        loadScenario(zet, b);
        audio = boost::make_shared<qel::AudioManager>(&zet);
        audio->setPlayer(player);
    }
    ~ReplayTest() override { audio->setPlayer({}); }

    // The command gets audio class 3, first channel 40 and volume 7000, the values the channel
    // checks expect.
    qel::UserCmdReplayLastVoice command() { return qel::UserCmdReplayLastVoice(history, audio.get(), 3, 40, 7000); }

    qel::ZetReader zet;
    boost::shared_ptr<FakeAudioPlayer> player = boost::make_shared<FakeAudioPlayer>();
    boost::shared_ptr<qel::AudioManager> audio;
    boost::shared_ptr<qel::TextHistoryBuffer> history = boost::make_shared<qel::TextHistoryBuffer>();
    SenderLog sender;
};

} // namespace

TEST_F(ReplayTest, NoVoiceInTheHistoryPlaysNothing)
{
    // A closed page whose entries hold no voice marks opens no channel and makes no player call.
    history->putString("\x82\xa0\x82\xa2 no voice");
    history->putLineEnd();
    history->putPageSeparator();
    auto cmd = command();
    ASSERT_TRUE(cmd.run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_TRUE(audio->getChannelIds().empty());
    EXPECT_TRUE(player->log.empty());
}

// Only the newest entry that has voice marks counts, and the older entry's mark 11 is ignored. All
// twelve marks are found, but only the first ten are played, on channels 40 to 49.
TEST_F(ReplayTest, TheNewestVoicedEntryPlaysItsFirstTenVoices)
{
    history->putString("old");
    history->putVoiceMark(11);
    history->putLineEnd();
    // The newest voiced entry: double-byte text with 12 voices.
    history->putString("\x82\xa0");
    for (int32_t v = 0; v < 12; ++v)
        history->putVoiceMark(v);
    history->putString("\x82\xa2");
    history->putLineEnd();
    // Newer entries without voices are passed over.
    history->putString("later");
    history->putLineEnd();
    history->putPageSeparator();
    history->putString("open");

    // The search returns all twelve marks; the limit of ten is applied by run.
    EXPECT_EQ(qel::UserCmdReplayLastVoice::findLastVoices(*history).size(), 12u);
    auto cmd = command();
    ASSERT_TRUE(cmd.run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    std::vector<int32_t> ids;
    for (int32_t id = 40; id < 50; ++id)
        ids.push_back(id);
    EXPECT_EQ(audio->getChannelIds(), ids);
    for (int32_t i = 0; i < 10; ++i) {
        const qel::Sound* s = audio->getChannel(40 + i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->resourceId, i);
        EXPECT_EQ(s->audioClass, 3);
        EXPECT_EQ(s->volume, 7000);
        EXPECT_EQ(s->pan, 0);
        EXPECT_EQ(s->pitch, 0);
    }
    // Every channel opens before the first plays; they play in order.
    std::vector<std::string> opensAndPlays;
    // rfind(prefix, 0) == 0 is a prefix test, so only "open" and "play" lines are kept.
    for (const std::string& line : player->log)
        if (line.rfind("open", 0) == 0 || line.rfind("play", 0) == 0)
            opensAndPlays.push_back(line);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back("open " + std::to_string(i) + " voice" + std::to_string(i));
    for (int i = 0; i < 10; ++i)
        expected.push_back("play " + std::to_string(i));
    EXPECT_EQ(opensAndPlays, expected);
}

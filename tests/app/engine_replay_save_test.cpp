// A replay found again through a saved game, in a new process: the first run
// plays a stage on field 5 and gives it up, the scenario ends the game and
// reads the play's replay name (0x342) into a string, and the game is saved to
// slot 3 while the script waits for a click; the program exits. A second run
// loads slot 3, the wait ends, and the scenario replays the play by the name
// the save kept (0x34a): the replay ends on the live play's final digest, step
// and reason. Each run is this test program started again on one of the
// DISABLED_ tests below.
#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "player/ClickCmdExecutor.h"
#include "script/ContextManager.h"
#include "script/Decoder.h"
#include "script/UserSaveLoadProxy.h"
#include "script/VariableManager.h"
#include "tests/app/engine_game_kit.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using enginegame::Engine;
using E = testsupport::Expr;

constexpr const char* kScenarioVariable = "RO2_REPLAY_SAVE_SCENARIO";
constexpr const char* kConfigVariable = "RO2_REPLAY_SAVE_CONFIG";
constexpr const char* kDataVariable = "RO2_REPLAY_SAVE_DATA";
constexpr const char* kResultVariable = "RO2_REPLAY_SAVE_RESULT";
constexpr int kSlot = 3;
constexpr int32_t kClickWait = 96;
constexpr int32_t kEventEnd = 1;

// The variable slots the scenario uses.
struct Slots {
    uint32_t replayName = 0;
    uint32_t playTime = 0;
    uint32_t replayOpened = 0;
};

// Field 5 played from entrance 0 (or the replay of the name in the string),
// the end's handler ending the wait for events.
void stageRoad(testsupport::ScriptAssembler& code, const Slots& slots, bool replay)
{
    if (replay)
        code.cmd(0x34a, {{0, E::strRef(slots.replayName)}, {1, E::i(int32_t(slots.replayOpened))}});
    else
        code.cmd(0x310, {{0, E::i(5)}});
    code.cmd(0x350).cmd(0x311);
    code.cmd(0x320, {{1, E::label("on_end")}, {2, E::i(1)}, {3, E::i(kEventEnd)}, {16, E::i(1)}});
    code.cmd(0x312);
    code.cmd(432);
    code.cmd(434, {{1, E::i(1)}});
    code.cmd(0x300);
}

std::string writeSaveScenario(const fs::path& folder)
{
    testsupport::ZetBuilder builder;
    builder.options(assemblykit::gameOptions());
    builder.intGroup("i", 8);
    Slots slots;
    slots.replayName = builder.stringGroup("name", 1);
    slots.playTime = builder.stringGroup("time", 1);
    slots.replayOpened = builder.flagGroup("opened", 1);
    builder.imageFile("picture", "file-iar", "pictures.iar", 0);
    testsupport::ScriptAssembler code;
    // Saves and loads allowed throughout; a save keeps the moment it is made.
    code.cmd(65, {{0, E::i(1)}, {1, E::i(1)}}).cmd(67, {{0, E::i(1)}});
    // The title: a click starts the stage; a saved game may be loaded here.
    code.cmd(kClickWait);
    stageRoad(code, slots, false);
    code.cmd(0x342, {{0, E::i(5)}, {3, E::i(0)}, {4, E::i(0)}, {5, E::i(int32_t(slots.playTime))},
                     {10, E::i(int32_t(slots.replayName))}});
    // The save is made here.
    code.cmd(kClickWait);
    stageRoad(code, slots, true);
    code.end();
    code.label("on_end");
    code.cmd(433);
    code.cmd(4);
    builder.code(code);
    return builder.write(folder, "game.zet").string();
}

// The model's digest after each step and where it ended; a listener the model
// does not own, outliving it.
struct DigestWatch : lumo::FieldModelDirectListener {
    uint64_t digest = 0;
    uint32_t frames = 0;
    uint32_t reason = 0;
    void onFieldModelUpdated(lumo::FieldModel* m, float) override
    {
        digest = testsupport::digestGameModel(*m);
        frames = m->getFrameCount();
        reason = m->getEndReason();
    }
};

lumo::FieldModel* model(Engine& engine)
{
    ro2::Ro2GameScene* scene = engine.assembly.getGameManager()->getScene();
    return scene ? scene->getFieldManager().getModel().get() : nullptr;
}

bool waitingForClick(Engine& engine)
{
    qel::Decoder& d = *engine.assembly.getDecoder();
    return d.getCurrentCode() == kClickWait && d.getState() == qel::DecoderState::InCommand &&
           engine.assembly.getClickCmdExecutor()->getState() == qel::ClickCmdExecutor::kWaiting;
}


struct ReplaySaveRun : ::testing::Test {
    assemblykit::ScopedMonitor monitor;
    std::unique_ptr<testsupport::ScopedEnv> config, data;
    std::string scenario, result;

    void SetUp() override
    {
        const char* path = std::getenv(kScenarioVariable);
        if (!path || !std::getenv(kConfigVariable) || !std::getenv(kDataVariable) || !std::getenv(kResultVariable))
            GTEST_SKIP() << "runs only when started by the saved replay's test";
        scenario = path;
        result = std::getenv(kResultVariable);
        config = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", std::getenv(kConfigVariable));
        data = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", std::getenv(kDataVariable));
        compat::testing::takeMessageBoxes();
    }
    void writeResult(const DigestWatch& watch, const std::string& name)
    {
        std::ofstream out(result, std::ios::trunc);
        out << watch.digest << " " << watch.frames << " " << watch.reason << " " << name << "\n";
    }
};

} // namespace

TEST_F(ReplaySaveRun, DISABLED_PlaysGivesUpAndSavesToSlotThree)
{
    static DigestWatch live;
    Engine engine(scenario);
    ASSERT_TRUE(engine.created);
    ASSERT_TRUE(engine.startCode());
    engine.runUntil([&] { return waitingForClick(engine); });
    ASSERT_TRUE(waitingForClick(engine)) << "the title";
    engine.assembly.getClickCmdExecutor()->feedCommand();
    engine.runUntil([&] { return model(engine) != nullptr; });
    ASSERT_TRUE(model(engine));
    model(engine)->addDirectListener(&live);
    engine.runUntil([&] { return !model(engine)->isWaitingForStart() && model(engine)->getFrameCount() > 8; });
    engine.assembly.getGameManager()->pressGiveup();
    engine.runUntil([&] { return waitingForClick(engine); });
    ASSERT_TRUE(waitingForClick(engine))
        << "decoder state " << int(engine.assembly.getDecoder()->getState()) << ", command "
        << engine.assembly.getDecoder()->getCurrentCode() << ", click wait state "
        << engine.assembly.getClickCmdExecutor()->getState() << ", model ended "
        << (model(engine) ? model(engine)->isEnded() : -1);
    EXPECT_FALSE(engine.assembly.getGameManager()->getScene()) << "the game ended";
    const std::string name = engine.assembly.getVariableManager()->getString(0);
    ASSERT_FALSE(name.empty()) << "0x342 gave the replay's name";
    qel::ContextManager& contexts = *engine.assembly.getContextManager();
    qel::UserSaveLoadProxy& proxy = *engine.assembly.getSaveLoadProxy();
    ASSERT_TRUE(proxy.saveWithComment(contexts.slotFileName(kSlot), "stage"))
        << "saves enabled " << proxy.getSaveGroup()->isEnabled() << ", snapshot first "
        << proxy.getSnapshotBeforeSave() << ", file " << contexts.slotFileName(kSlot);
    EXPECT_EQ(live.reason, 1u) << "given up";
    writeResult(live, name);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

TEST_F(ReplaySaveRun, DISABLED_LoadsSlotThreeAndWatchesTheReplay)
{
    static DigestWatch replay;
    Engine engine(scenario);
    ASSERT_TRUE(engine.created);
    EXPECT_TRUE(engine.assembly.getVariableManager()->getString(0).empty());
    qel::ContextManager& contexts = *engine.assembly.getContextManager();
    ASSERT_TRUE(engine.startCode());
    engine.runUntil([&] { return waitingForClick(engine); });
    ASSERT_TRUE(waitingForClick(engine)) << "the title";
    const int32_t title = engine.assembly.getDecoder()->getCurrentStart();
    ASSERT_TRUE(engine.assembly.getSaveLoadProxy()->load(contexts.slotFileName(kSlot)));
    // The script stands at the save's wait once the load has gone through.
    engine.runUntil(
        [&] { return waitingForClick(engine) && engine.assembly.getDecoder()->getCurrentStart() != title; });
    ASSERT_TRUE(waitingForClick(engine))
        << "the save's wait: decoder state " << int(engine.assembly.getDecoder()->getState()) << ", command "
        << engine.assembly.getDecoder()->getCurrentCode() << ", click wait state "
        << engine.assembly.getClickCmdExecutor()->getState();
    const std::string name = engine.assembly.getVariableManager()->getString(0);
    engine.assembly.getClickCmdExecutor()->feedCommand();
    engine.runUntil([&] { return model(engine) != nullptr; });
    ASSERT_TRUE(model(engine));
    ASSERT_TRUE(engine.assembly.getGameManager()->getScene()->isReplay());
    model(engine)->addDirectListener(&replay);
    engine.runUntil([&] { return engine.assembly.getDecoder()->getState() == qel::DecoderState::Stopped; });
    EXPECT_EQ(engine.assembly.getDecoder()->getState(), qel::DecoderState::Stopped);
    EXPECT_FALSE(engine.assembly.getGameManager()->getScene());
    writeResult(replay, name);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

using ReplayAcrossASave = enginegame::EngineGameTest;

TEST_F(ReplayAcrossASave, AReplayNamedInASavedGameEndsOnTheLivePlaysDigestInANewProcess)
{
    const std::string path = writeSaveScenario(game.path());
    const fs::path config = sandbox.dir() / "config";
    const fs::path dataHome = sandbox.dataHome();
    auto run = [&](const std::string& test, std::string& line) {
        const fs::path out = game.path() / (test + ".result");
        const fs::path log = game.path() / (test + ".txt");
        std::string command =
            "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT RO2_HEADLESS=1";
        command += std::string(" ") + kConfigVariable + "='" + config.string() + "'";
        command += std::string(" ") + kDataVariable + "='" + dataHome.string() + "'";
        command += std::string(" ") + kScenarioVariable + "='" + path + "'";
        command += std::string(" ") + kResultVariable + "='" + out.string() + "'";
        command += " '" + fs::read_symlink("/proc/self/exe").string() + "' --gtest_also_run_disabled_tests";
        command += " --gtest_filter='ReplaySaveRun.DISABLED_" + test + "' > '" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string output = testsupport::readFile(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        line = testsupport::readFile(out);
    };
    std::string live, replayed;
    run("PlaysGivesUpAndSavesToSlotThree", live);
    ASSERT_FALSE(live.empty());
    run("LoadsSlotThreeAndWatchesTheReplay", replayed);
    EXPECT_EQ(replayed, live) << "digest, step, reason and replay name";
}

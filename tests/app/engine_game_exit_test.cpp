// The program ends while a stage is still open: an ended play is filed in the
// play records before the system file with them is written, so the next run
// finds it and its replay; a play still running at the exit is not filed.
#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "tests/app/engine_game_kit.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using enginegame::Engine;
using enginegame::EngineGameTest;
using E = testsupport::Expr;

// A stage on field 5 started by the scenario, which then ends and leaves it open.
std::string openStage(EngineGameTest& test)
{
    testsupport::ScriptAssembler code;
    code.cmd(0x310, {{0, E::i(5)}}).cmd(0x350).cmd(0x311).cmd(0x312);
    code.end();
    return test.writeScenario(code);
}

lumo::FieldModel* model(Engine& engine)
{
    ro2::Ro2GameScene* scene = engine.assembly.getGameManager()->getScene();
    return scene ? scene->getFieldManager().getModel().get() : nullptr;
}

} // namespace

TEST_F(EngineGameTest, AStageEndedButOpenAtExitIsFiledBeforeTheRecordsAreSaved)
{
    const std::string path = openStage(*this);
    std::string replayName;
    {
        // The engine lives in this inner block so that its destruction, which runs the exit and
        // writes the system file, finishes before the second engine below reads that file.
        Engine engine(path);
        ASSERT_TRUE(engine.created);
        ASSERT_TRUE(engine.startCode());
        // The give-up must land on a play that has left its waiting-for-start state; runUntil
        // returns without a result after at most a minute, so the ASSERT below catches a model
        // that never appeared.
        engine.runUntil([&] { return model(engine) && !model(engine)->isWaitingForStart(); });
        ASSERT_TRUE(model(engine));
        engine.assembly.getGameManager()->pressGiveup();
        engine.runUntil([&] { return model(engine)->isEnded(); });
        // The frame count is streamed only to show how far the play got if it never ended.
        ASSERT_TRUE(model(engine)->isEnded()) << model(engine)->getFrameCount();
        ASSERT_TRUE(engine.assembly.getGameManager()->getScene()) << "still open at the exit";
        // The record list of field 5 is still empty while the scene is open.
        EXPECT_FALSE(engine.assembly.getPlayingRecord()->findFieldRecord(5)->recent.size())
            << "filed when the stage is dropped";
    }
    // A fresh engine reads back only what the first one's exit wrote.
    Engine again(path);
    ASSERT_TRUE(again.created);
    const ro2::Ro2FieldRecordPtr five = again.assembly.getPlayingRecord()->findFieldRecord(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->playCount, 1);
    ASSERT_EQ(five->recent.size(), 1u) << "the ended play reached the system file";
    EXPECT_EQ(five->recent[0]->endReason, 1) << "given up";
    ASSERT_FALSE(five->recent[0]->replayName.empty());
    EXPECT_TRUE(fs::exists(again.assembly.getPlayingRecord()->getReplayPath(five->recent[0]->replayName)));
    EXPECT_TRUE(again.assembly.getPlayingRecord()->loadReplay(five->recent[0]->replayName));
}

TEST_F(EngineGameTest, AStageStillPlayingAtExitIsCountedButNotFiled)
{
    const std::string path = openStage(*this);
    {
        Engine engine(path);
        ASSERT_TRUE(engine.created);
        ASSERT_TRUE(engine.startCode());
        // More than five frames shows the play is running, and the next check shows it has not
        // ended.
        engine.runUntil([&] { return model(engine) && model(engine)->getFrameCount() > 5; });
        ASSERT_TRUE(model(engine));
        EXPECT_FALSE(model(engine)->isEnded());
    }
    Engine again(path);
    ASSERT_TRUE(again.created);
    const ro2::Ro2FieldRecordPtr five = again.assembly.getPlayingRecord()->findFieldRecord(5);
    ASSERT_TRUE(five);
    // A play is counted even though it was never filed in the recent list.
    EXPECT_EQ(five->playCount, 1);
    EXPECT_TRUE(five->recent.empty());
    // The name "x" is only a means to get the replay folder; only its parent path is used.
    const fs::path folder =
        fs::path(again.assembly.getPlayingRecord()->getReplayPath("x")).parent_path();
    size_t replays = 0;
    // directory_iterator throws on a missing folder, and a run with no replay may never have
    // created it.
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            replays += entry.path().extension() == ".rep" ? 1 : 0;
    EXPECT_EQ(replays, 0u) << "no replay of an unfinished play";
}

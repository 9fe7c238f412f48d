// The game manager and its scene on the headless device: building and
// dropping stages, what an ended play leaves (replay, record, thumbnails),
// the stage operations and queries, the player commands and the invincible
// setting, and replays that repeat a live play step for step.
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerSide.h"
#include "game/objects/PlayerToken.h"
#include "game/stage/FieldThumbnail.h"
#include "game/stage/GameManager.h"
#include "game/stage/GameUserCmds.h"
#include "media/sound/AudioManager.h"
#include "platform/io/Path.h"
#include "player/UserSettingManager.h"
#include "render3d/RenderManager.h"
#include "script/ContextManager.h"
#include "script/PauseState.h"
#include "script/ZetReader.h"
#include "tests/media/fake_audio_player.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"
#include "tests/field/report_log.h"
#include "tests/render3d/D3DRig.h"
#include "tests/support/fake_screen.h"
#include "tests/support/field_stage.h"
#include "tests/support/open_files.h"
#include "tests/support/game_rig.h"
#include "tests/support/temp_dir.h"

#include "compat/testing/file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ro2;
using nuvo::math::vecmath::Vector3;

// A box that takes script commands: command 1 adds the first argument to
// its x speed and draws once from the model's engine for its y speed.
class CommandBox : public lumo::BasicToken {
public:
    // Bounds one unit wide and deep and one unit high from y = 0, so the box stands on the floor
    // where the field places it.
    CommandBox() : BasicToken(1.0f) { setBounds(nuvo::math::AxisAlignedBoxMinMax(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f)); }
    static const nuvo::util::Guid& typeId()
    {
        // A single static id serves both getTypeId and the registrar below, so the object that
        // fieldFile places under this type is built as a CommandBox.
        static const nuvo::util::Guid id("{7E570000-0000-4000-8000-0000000000C7}");
        return id;
    }
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    // Each step applies gravity and ground friction, so a push from command 1 slows and falls back
    // to the floor.
    void update(float dt) override
    {
        applyGravity();
        applyGroundFriction(dt, 0.5f, 0.5f);
    }
    // Every command is counted, ignored ones included (the query test sends command 9 and expects
    // a count of 1); only command 1 with at least one argument, on a box inside a model, changes
    // the speed.
    void receiveScriptCommand(int command, const int* arguments, int count) override
    {
        commands += 1;
        if (command != 1 || count < 1 || !getFieldModel())
            return;
        // The draw comes from the model's own random engine, so a replay with the same seed draws
        // the same number; for example, argument -3 with a draw of 6 gives 6 % 4 = 2 and adds (-3,
        // 4, 0) to the velocity.
        const uint32_t draw = getFieldModel()->getRandomEngine()();
        velocity_ += Vector3(static_cast<float>(arguments[0]), 2.0f + static_cast<float>(draw % 4), 0.0f);
    }
    int commands = 0;
};

// Registered during static initialisation, so any field this test loads can create the box from
// its type id.
const lumo::FieldObjectRegistrar commandBoxRegistrar(CommandBox::typeId(), lumo::makeFieldObject<CommandBox>);

const nuvo::util::Guid& boxInstance()
{
    static const uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 2};
    // The tests look up the box placed by fieldFile under this instance id.
    static const nuvo::util::Guid id(1, 0, 0, tail);
    return id;
}

class GameManagerTest : public d3drig::Rig {
protected:
    // Order matters: the save folder exists before the context manager points at it, records and
    // commands exist before the environment hands them over, and field 5 is written before any
    // stage opens; createUserCommands registers the manager's three player commands in commands.
    void SetUp() override
    {
        d3drig::Rig::SetUp();
        window->setContentSize(800, 600);
        start();
        registerPlayerSide();
        // The no-op deleter lends the rig's device to the environment as a shared_ptr without
        // handing over ownership; the rig still frees it.
        deviceRef = std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](nuvo::d3d::RenderDevice*) {});
        renderManager = std::make_shared<nuvo::d3d::RenderManager>(device.get());
        std::filesystem::create_directories(dir / "save");
        contexts = std::make_shared<qel::ContextManager>();
        contexts->setContextDirectory((dir / "save").string());
        records = std::make_shared<Ro2GamePlayingRecord>(contexts);
        commands = std::make_shared<qel::UserCmdManager>();
        writeField(5, fieldFile());

        Ro2GameEnvironment env;
        env.scenarioFolder = dir.path().string() + "/";
        env.renderDevice = deviceRef;
        env.renderManager = renderManager;
        env.playRecords = records;
        env.contextManager = contexts;
        env.userCmdManager = commands;
        manager = std::make_unique<Ro2GameManager>(env);
        manager->createUserCommands();
        // A copy of the environment is kept so a test can change it and build a second manager
        // from it.
        environment = env;
        compat::testing::clearFileDialogAnswers();
        compat::testing::takeFileDialogs();
    }
    void TearDown() override
    {
        // The manager goes first, before the records and render manager given to it; the
        // movie-writer creator is cleared because a test's creator captures that test's locals by
        // reference.
        manager.reset();
        records.reset();
        renderManager.reset();
        lumo::setFieldMovieWriterCreator({});
        d3drig::Rig::TearDown();
    }

    // A floor, the entrance 0, an exit to field 6 entrance 2 at x = 30 and
    // the command box.
    static testsupport::MgfFile fieldFile(float exitX = 30.0f)
    {
        // The exit's x is a parameter: 3.0 puts it on the entrance at x = 3 so the player starts
        // on it, and 31.0 makes a field file differing from the default one a replay was recorded
        // on.
        testsupport::GameRig rig;
        rig.addPlain({std::string(40, '.'), std::string(40, '.'), std::string(40, '#')}, Vector3(0, 0, 0));
        rig.addEntrance(0, Vector3(3, 1, 0.5f), Vector3(1, 0, 0));
        rig.addExit(Vector3(exitX, 1, 0.5f), 6, 2);
        rig.addPlaced(CommandBox::typeId(), Vector3(12, 1, 0.5f));
        return rig.makeFile();
    }
    void writeField(int number, const testsupport::MgfFile& file)
    {
        char name[32];
        // Zero-padded to three digits, so field 5 is fields/005.mgf; any old file is removed
        // before the new one is written.
        std::snprintf(name, sizeof name, "fields/%03d.mgf", number);
        std::filesystem::remove(dir / name);
        testsupport::writeFile(dir / name, file.encode());
    }

    // Valid only while a scene exists; it dereferences the scene and its model without a check.
    lumo::FieldModel& model() { return *manager->getScene()->getFieldManager().getModel(); }
    boost::shared_ptr<PlayerToken> player()
    {
        return boost::dynamic_pointer_cast<PlayerToken>(model().getPlayer());
    }
    // The live device the player commands reach.
    PlayerInputDeviceBasic& live()
    {
        // The test fails here if the field's live input is not a PlayerLiveInput.
        auto input = boost::dynamic_pointer_cast<PlayerLiveInput>(manager->getScene()->getFieldManager().getLiveInput());
        EXPECT_TRUE(input);
        return *input->getDevice();
    }
    void drawFrame()
    {
        ASSERT_TRUE(device->beginScene());
        renderManager->renderElements();
        ASSERT_TRUE(device->endScene());
    }
    int helpEvents()
    {
        int n = 0;
        // Counts help events among those the model holds for the current step; the player-command
        // test uses this to show that a help press is seen in exactly one step.
        for (int i = 0; i < model().getEventCount(); ++i)
            n += model().getEvent(i).kind == kEventPlayerHelp ? 1 : 0;
        return n;
    }
    // A placed, started live stage on field 5.
    void startLive()
    {
        // Unlike livePlay, this places the player before preparing the field.
        ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
        manager->placePlayer(0);
        manager->prepareField();
        ASSERT_TRUE(manager->startPlay());
    }
public:
    // Public because the Observer struct inside a test body calls it through a pointer to the
    // fixture; the sort makes comparisons against expected vectors independent of directory order.
    std::vector<std::string> files(const std::string& extension) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "save"))
            if (e.path().extension() == extension)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

protected:
    testsupport::TempDir dir;
    std::shared_ptr<nuvo::d3d::RenderDevice> deviceRef;
    std::shared_ptr<nuvo::d3d::RenderManager> renderManager;
    std::shared_ptr<qel::ContextManager> contexts;
    Ro2GamePlayingRecordPtr records;
    std::shared_ptr<qel::UserCmdManager> commands;
    Ro2GameEnvironment environment;
    std::unique_ptr<Ro2GameManager> manager;
};

// ---- building and dropping ----

TEST_F(GameManagerTest, ASecondStartLeavesTheSceneAndAMissingFieldBuildsNone)
{
    // A second start while a stage exists fails, keeps the same scene and counts no second play; a
    // start on field 9, which has no file, reports once, builds no scene, makes no record and
    // leaves the give-up command disabled.
    ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
    Ro2GameScene* scene = manager->getScene();
    EXPECT_FALSE(manager->startGame(5, "Base", nullptr));
    EXPECT_EQ(manager->getScene(), scene);
    EXPECT_EQ(records->findFieldRecord(5)->playCount, 1);
    manager->endGame();
    EXPECT_FALSE(manager->getScene());

    fieldtest::ReportLog warnings(3);
    EXPECT_FALSE(manager->startGame(9, "Base", nullptr));
    EXPECT_FALSE(manager->getScene());
    EXPECT_EQ(warnings.count("Failed to construct a action game scene."), 1);
    EXPECT_FALSE(records->findFieldRecord(9));
    EXPECT_FALSE(manager->getGiveupCmd()->isEnabled());
}

TEST_F(GameManagerTest, StagesHoldNoFileOnceDropped)
{
    // The thumbnails exist, so each stage looks at their files.
    auto picture = nuvo::image::createImageBRGB(8, 8);
    // With both thumbnails already saved, the opened stage asks its recorder for no screenshots
    // but still reads those files.
    ASSERT_TRUE(saveFieldThumbnail(contexts.get(), 5, kFieldThumbnailEntrance, 0, picture.get()));
    ASSERT_TRUE(saveFieldThumbnail(contexts.get(), 5, kFieldThumbnailExit, 0, picture.get()));
    ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
    EXPECT_TRUE(manager->getScene()->getScreenShotRecorder()->getRequests().empty());
    manager->endGame();
    // Measured after a first start and end, so files the first stage opens and keeps afterwards do
    // not count; ten more start/end cycles must leave the number of open descriptors unchanged.
    const size_t before = testsupport::openDescriptorCount();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
        manager->endGame();
    }
    EXPECT_EQ(testsupport::openDescriptorCount(), before);
}

TEST_F(GameManagerTest, WithoutASceneEveryOperationDoesNothing)
{
    // Every operation is called with no scene, the queries return their empty values (-1 for the
    // destinations, the zero vector for the position), and endGame still returns true.
    manager->prepareField();
    manager->holdField();
    manager->releaseField();
    manager->pause();
    manager->resume();
    manager->requestEnd(true, std::nullopt);
    manager->placePlayer(0);
    manager->resetPlayerInput();
    manager->pressGiveup();
    manager->pressHelp();
    manager->toggleMovieRecording();
    EXPECT_FALSE(manager->startPlay());
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_EQ(manager->getEndReason(), 0u);
    EXPECT_FALSE(manager->hasEndExit());
    EXPECT_EQ(manager->getEndExitDestField(), -1);
    EXPECT_EQ(manager->getEndExitDestEntrance(), -1);
    EXPECT_EQ(manager->getPlayerPosition(), Vector3());
    EXPECT_FALSE(manager->isPlayerAtExit());
    EXPECT_EQ(manager->getPlayerExitDestField(), -1);
    EXPECT_EQ(manager->getPlayerExitDestEntrance(), -1);
    EXPECT_FALSE(manager->findObject(boxInstance()));
    EXPECT_FALSE(manager->sendObjectCommand(boxInstance(), 1, {}));
    EXPECT_FALSE(manager->captureFieldImage());
    EXPECT_TRUE(manager->endGame());
}

TEST_F(GameManagerTest, DroppedDuringPlayLeavesNoReplayAndNoRecord)
{
    // endGame during play after 150 steps writes no .rep or .kzg file and adds nothing to the
    // field's recent plays.
    startLive();
    for (int i = 0; i < 150; ++i)
        model().step();
    EXPECT_TRUE(manager->isPlaying());
    manager->endGame();
    EXPECT_TRUE(files(".rep").empty());
    EXPECT_TRUE(records->findFieldRecord(5)->recent.empty());
    EXPECT_TRUE(files(".kzg").empty());
}

struct EndCase {
    const char* name;
    uint32_t reason;
};

// Runs the end test once for each EndCase, named after the case.
class GameEndTest : public GameManagerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GameEndTest, AnEndedPlayLeavesItsReplayItsRecordAndThumbnails)
{
    // For the exit case, field 5 is rewritten with its exit at x = 3, on the entrance, so the
    // player stands at the exit from the start.
    if (GetParam().reason == lumo::FieldModel::kEndReachedExit)
        writeField(5, fieldFile(3.0f));
    startLive();
    drawFrame();
    const uint32_t reason = GetParam().reason;
    for (int i = 0; i < 125; ++i) { // the countdown runs out: play starts
        model().step();
        drawFrame();
    }
    ASSERT_TRUE(model().isPlaying());
    switch (reason) {
    case lumo::FieldModel::kEndGaveUp:
        manager->getGiveupCmd()->run(nullptr);
        break;
    case lumo::FieldModel::kEndReachedExit:
        // Up at the exit opens it; once open, Up again leaves through it.
        live().setActionState(kActionUp, true, false, -1);
        model().step();
        live().setActionState(kActionUp, false, false, -1);
        // The 61 steps between the two Up presses let the opened exit become usable before the
        // second press leaves through it.
        for (int i = 0; i < 61; ++i)
            model().step();
        live().setActionState(kActionUp, true, false, -1);
        break;
    case lumo::FieldModel::kEndDied:
        player()->die();
        break;
    case lumo::FieldModel::kEndTimeUp:
        break;
    default:
        // Reached by both request cases: the flag is passed only for the request-with-flag reason,
        // and both carry an exit to field 6 entrance 2.
        manager->requestEnd(reason == lumo::FieldModel::kEndRequestedWithFlag,
                            lumo::FieldExit(0, Vector3(), 6, 2, false, Vector3()));
        break;
    }
    // Up to 36500 steps, enough for the time-limit case to run out with no other action; a frame
    // is drawn every 600 steps and on the step where play ends.
    for (int i = 0; i < 36500 && manager->isPlaying(); ++i) {
        model().step();
        if (i % 600 == 0 || !manager->isPlaying())
            drawFrame();
    }
    ASSERT_FALSE(manager->isPlaying());
    EXPECT_EQ(manager->getEndReason(), reason);
    // Three more steps and frames after the end, before the stage is dropped.
    for (int i = 0; i < 3; ++i) {
        model().step();
        drawFrame();
    }
    // Reaching the exit and every reason from kEndRequested upwards end through an exit, which is
    // to field 6 entrance 2 in each of those cases; only these leave an end exit and an exit
    // thumbnail.
    const bool throughExit = reason == lumo::FieldModel::kEndReachedExit || reason >= lumo::FieldModel::kEndRequested;
    EXPECT_EQ(manager->hasEndExit(), throughExit);
    EXPECT_EQ(manager->getEndExitDestField(), throughExit ? 6 : -1);
    EXPECT_EQ(manager->getEndExitDestEntrance(), throughExit ? 2 : -1);
    manager->endGame();

    const auto field = records->findFieldRecord(5);
    ASSERT_EQ(field->recent.size(), 1u);
    EXPECT_EQ(field->recent[0]->endReason, static_cast<int32_t>(reason));
    EXPECT_EQ(files(".rep"), std::vector<std::string>{field->recent[0]->replayName + ".rep"});
    EXPECT_TRUE(fieldThumbnailExists(contexts.get(), 5, kFieldThumbnailEntrance, 0));
    EXPECT_EQ(fieldThumbnailExists(contexts.get(), 5, kFieldThumbnailExit, 0), throughExit);
    // Only the exit and the request with its flag count as clearing the field.
    EXPECT_EQ(field->clearCount, reason == lumo::FieldModel::kEndReachedExit ||
                                         reason == lumo::FieldModel::kEndRequestedWithFlag
                                     ? 1
                                     : 0);
}

INSTANTIATE_TEST_SUITE_P(Reasons, GameEndTest,
                         ::testing::Values(EndCase{"GiveUp", 1}, EndCase{"Exit", 2}, EndCase{"Death", 3},
                                           EndCase{"TimeLimit", 4}, EndCase{"Request", 5},
                                           EndCase{"RequestWithFlag", 6}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_F(GameManagerTest, DroppingDisablesTheCommandsThenRecordsThenReleasesTheField)
{
    // The stage is ended by a request and stepped once before endGame, so endGame drops an ended
    // play that leaves a replay.
    startLive();
    for (int i = 0; i < 125; ++i)
        model().step();
    manager->requestEnd(false, std::nullopt);
    model().step();
    drawFrame();
    // A weak_ptr, so the test can see the view being freed without keeping it alive.
    std::weak_ptr<lumo::FieldView> view = manager->getScene()->getFieldManager().getView();
    // Fires when the give-up command changes state; on its disable it records how many replays
    // exist and whether the view still lives, which fixes the order of endGame's steps.
    struct Observer : qel::UserCmdStateObserver {
        void onUserCmdStateChanged(qel::UserCmd* cmd) override
        {
            if (cmd && !cmd->isEnabled()) {
                replaysAtDisable = test->files(".rep").size();
                viewAtDisable = !view->expired();
            }
        }
        GameManagerTest* test = nullptr;
        std::weak_ptr<lumo::FieldView>* view = nullptr;
        // Starts at 99, so a disable callback that never comes fails the check for 0.
        size_t replaysAtDisable = 99;
        bool viewAtDisable = false;
    } observer;
    observer.test = this;
    observer.view = &view;
    manager->getGiveupCmd()->addStateObserver(&observer);
    manager->endGame();
    manager->getGiveupCmd()->removeStateObserver(&observer);
    EXPECT_EQ(observer.replaysAtDisable, 0u);
    EXPECT_TRUE(observer.viewAtDisable);
    EXPECT_EQ(files(".rep").size(), 1u);
    EXPECT_TRUE(view.expired()) << "the view left the render manager with the field";
}

TEST_F(GameManagerTest, AContextResetDropsTheStageAndRecordsAnEndedOne)
{
    // A context reset during play drops the stage with no replay; after an ended play it drops the
    // stage and writes its replay, and playCount counts both starts.
    startLive();
    EXPECT_TRUE(manager->resetContext());
    EXPECT_FALSE(manager->getScene());
    EXPECT_TRUE(files(".rep").empty());

    startLive();
    for (int i = 0; i < 125; ++i)
        model().step();
    manager->requestEnd(false, std::nullopt);
    model().step();
    ASSERT_FALSE(manager->isPlaying());
    EXPECT_TRUE(manager->resetContext());
    EXPECT_FALSE(manager->getScene());
    EXPECT_EQ(files(".rep").size(), 1u);
    EXPECT_EQ(records->findFieldRecord(5)->playCount, 2);
}

// ---- operations ----

TEST_F(GameManagerTest, HoldAndPauseAreIndependent)
{
    // The pause arrives as posted messages, so each pause or resume is followed by
    // dispatchPostedMessages before the holds are checked.
    qel::PauseState pauses;
    pauses.addListener(manager.get());
    startLive();
    lumo::FieldManager& field = manager->getScene()->getFieldManager();
    manager->holdField();
    pauses.pause();
    testsupport::dispatchPostedMessages();
    EXPECT_TRUE(field.hasPauseHold());
    pauses.resume();
    testsupport::dispatchPostedMessages();
    EXPECT_FALSE(field.hasPauseHold());
    EXPECT_TRUE(field.hasScriptHold()) << "held by the scenario after the pause ended";
    pauses.pause();
    testsupport::dispatchPostedMessages();
    manager->releaseField();
    EXPECT_FALSE(field.hasScriptHold());
    EXPECT_TRUE(field.hasPauseHold()) << "paused after the scenario released it";
    pauses.resume();
    testsupport::dispatchPostedMessages();
    EXPECT_FALSE(field.hasPauseHold());
    // startLive has started play already, so this second start fails.
    EXPECT_FALSE(manager->startPlay()) << "a second start";
}

TEST_F(GameManagerTest, PlayerQueriesAndObjectCommands)
{
    ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
    // Before placePlayer the position is the zero vector; the second placePlayer, with entrance 3,
    // changes nothing, and the position stays at entrance 0's.
    EXPECT_EQ(manager->getPlayerPosition(), Vector3());
    manager->placePlayer(0);
    manager->placePlayer(3); // the field has its player already
    EXPECT_EQ(manager->getPlayerPosition(), Vector3(3, 1, 0.5f));
    const auto box = boost::dynamic_pointer_cast<CommandBox>(manager->findObject(boxInstance()));
    ASSERT_TRUE(box);
    // Returns true for a found object even though the box ignores command 9; the box's count shows
    // that the command arrived.
    EXPECT_TRUE(manager->sendObjectCommand(boxInstance(), 9, {1, 2}));
    EXPECT_EQ(box->commands, 1);
    EXPECT_FALSE(manager->sendObjectCommand(nuvo::util::Guid("{00000000-0000-0000-0000-00000000BEEF}"), 9, {}));
    EXPECT_FALSE(manager->isPlayerAtExit());
    // isPlaying is already true after startGame and placement, with no startPlay here.
    EXPECT_TRUE(manager->isPlaying());
}

// ---- player commands and the invincible setting ----

TEST_F(GameManagerTest, PlayerCommandsLiveWithTheScene)
{
    // Each command is registered by its name in the fixture's command manager and stays disabled,
    // and run fails, until a scene exists.
    for (const qel::UserCmdPtr& cmd : {manager->getGiveupCmd(), manager->getHelpCmd(), manager->getRecordMovieCmd()}) {
        ASSERT_TRUE(cmd);
        EXPECT_EQ(commands->find(cmd->getName()), cmd);
        EXPECT_FALSE(cmd->isEnabled());
        EXPECT_FALSE(cmd->run(nullptr));
    }
    // A second call adds nothing: the command manager still holds three commands.
    manager->createUserCommands(); // once only
    EXPECT_EQ(commands->getCommands().size(), 3u);

    startLive();
    for (int i = 0; i < 125; ++i)
        model().step();
    // The help command finishes at once; its event appears after the next step only and is gone
    // after the one after that.
    EXPECT_TRUE(manager->getHelpCmd()->run(nullptr));
    EXPECT_FALSE(manager->getHelpCmd()->isRunning());
    model().step();
    EXPECT_EQ(helpEvents(), 1);
    model().step();
    EXPECT_EQ(helpEvents(), 0);

    // The give-up takes effect in the next step, which ends the play with reason 1.
    EXPECT_TRUE(manager->getGiveupCmd()->run(nullptr));
    EXPECT_TRUE(manager->isPlaying()) << "the give-up comes with the next step";
    model().step();
    EXPECT_EQ(manager->getEndReason(), 1u);

    manager->endGame();
    EXPECT_FALSE(manager->getGiveupCmd()->isEnabled());
}

namespace {

// A player command of the story, known by its name only.
class StoryCmd : public qel::UserCmd {
public:
    // execute finishes at once with success, so run succeeds whenever the command is enabled.
    explicit StoryCmd(const char* name) : name_(name) {}
    const char* getName() const override { return name_; }
    void execute() override { finish(true); }

private:
    const char* name_;
};

} // namespace

// Hiding the message frames and the message history belong to the story: a
// stage holds them disabled while it lives (counted with the other holders),
// a stage that does not open holds nothing.
TEST_F(GameManagerTest, TheStorysFrameHidingAndHistoryWaitOutAStage)
{
    // Only the commands named HideFrames and MessageHistory are disabled by a stage; Save is
    // registered to show that other commands are left alone.
    const auto hideFrames = boost::make_shared<StoryCmd>("HideFrames");
    const auto history = boost::make_shared<StoryCmd>("MessageHistory");
    const auto save = boost::make_shared<StoryCmd>("Save");
    commands->addCommand(hideFrames);
    commands->addCommand(history);
    commands->addCommand(save);
    // The scenario disabled the history already: its own disable outlives the stage.
    history->disable();

    startLive();
    // The stage adds one disable to each: HideFrames goes from 0 to 1 and MessageHistory from 1 to
    // 2, and endGame removes only the stage's own disables.
    EXPECT_EQ(hideFrames->getDisableCount(), 1);
    EXPECT_FALSE(hideFrames->run(nullptr));
    EXPECT_EQ(history->getDisableCount(), 2);
    EXPECT_TRUE(save->isEnabled()) << "other commands are left as they are";
    manager->endGame();
    EXPECT_EQ(hideFrames->getDisableCount(), 0);
    EXPECT_TRUE(hideFrames->run(nullptr));
    EXPECT_EQ(history->getDisableCount(), 1);

    fieldtest::ReportLog warnings(3);
    // A start that fails on the missing field 9 disables nothing.
    EXPECT_FALSE(manager->startGame(9, "Base", nullptr));
    EXPECT_EQ(hideFrames->getDisableCount(), 0);
    EXPECT_EQ(history->getDisableCount(), 1);
    // Removes the scenario's own disable, which the test added.
    history->enable();
}

TEST_F(GameManagerTest, EachSceneSoundsThroughTheScenariosAudio)
{
    // With no audio manager in the environment, a scene has no sound view.
    EXPECT_FALSE(manager->getScene());
    startLive();
    EXPECT_FALSE(manager->getScene()->getSoundView()) << "no audio given";
    manager.reset();

    testsupport::ZetBuilder builder;
    builder.audioFile("SE_ZOL_MOUIKKAI", "wav", "give_up.wav");
    builder.code(testsupport::ScriptAssembler().end());
    auto zet = std::make_shared<qel::ZetReader>();
    // A scenario whose only audio is one wav file, loaded into a reader that the audio manager
    // takes.
    testsupport::loadScenario(*zet, builder);
    auto audio = std::make_shared<qel::AudioManager>(zet.get());
    audio->setPlayer(boost::make_shared<testsupport::FakeAudioPlayer>());
    environment.audioManager = audio;
    environment.scenarioReader = zet;
    // The second manager registers its commands in a new command manager of its own.
    environment.userCmdManager = std::make_shared<qel::UserCmdManager>();
    manager = std::make_unique<Ro2GameManager>(environment);
    manager->createUserCommands();
    startLive();
    ASSERT_TRUE(manager->getScene()->getSoundView());
    for (int i = 0; i < 125; ++i)
        model().step();
    ASSERT_TRUE(manager->getGiveupCmd()->run(nullptr));
    // The sound checked as 241 is not started by run itself, only by the model step that carries
    // out the give-up; endGame stops it.
    EXPECT_FALSE(audio->isPlaying(241));
    model().step();
    EXPECT_TRUE(audio->isPlaying(241)) << "the voice of a give-up";
    manager->endGame();
    EXPECT_FALSE(audio->isPlaying(241)) << "the scene's end silences its sounds";
    manager.reset();
    // Clears the audio manager and reader the fixture's environment copy was given.
    environment = {};
}

TEST_F(GameManagerTest, RecordMovieStartsAndStopsAMovie)
{
    // The creator counts the writers it builds; the queued file-dialog answer gives the path for
    // the movie.
    int writers = 0;
    struct Writer : lumo::FieldMovieWriter {
        bool failed() const override { return false; }
        nuvo::image::ImagePtr getFrameImage() override { return nuvo::image::createImageBRGB(8, 8); }
        bool writeFrame() override { return true; }
    };
    lumo::setFieldMovieWriterCreator([&](const std::string&, int, int, int) {
        ++writers;
        return std::make_shared<Writer>();
    });
    compat::testing::queueFileDialogAnswer((dir / "play.avi").string());
    ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
    // Recording starts before startPlay, and the second run stops it; only one writer is created
    // for the two runs.
    EXPECT_TRUE(manager->getRecordMovieCmd()->run(nullptr)) << "works before play starts";
    EXPECT_TRUE(manager->getScene()->getFieldManager().isRecordingMovie());
    EXPECT_TRUE(manager->getRecordMovieCmd()->run(nullptr));
    EXPECT_FALSE(manager->getScene()->getFieldManager().isRecordingMovie());
    EXPECT_EQ(writers, 1);
}

TEST_F(GameManagerTest, InvincibleModeIsKeptInTheSettingsAndTakenByTheNextStage)
{
    // The setting item reads and writes the manager's invincible flag under the key
    // PlayInvincibleMode as a bool.
    auto item = boost::make_shared<Ro2SettingItemInvincibleMode>(manager.get());
    EXPECT_EQ(item->getKey(), "PlayInvincibleMode");
    EXPECT_EQ(item->getKind(), qel::SettingItem::kBool);
    ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
    // The manager's flag changes at once, but the running model keeps the flag it was built with;
    // the next stage takes the new one.
    item->setValue(1);
    EXPECT_TRUE(manager->isInvincibleMode());
    EXPECT_FALSE(model().isInvincibleMode()) << "the running stage keeps its flag";
    manager->endGame();
    ASSERT_TRUE(manager->startGame(5, "Base", nullptr));
    EXPECT_TRUE(model().isInvincibleMode());
    EXPECT_EQ(item->getValue(), 1);
    item->setValue(0);
    EXPECT_FALSE(manager->isInvincibleMode());
}

TEST(InvincibleSetting, IsKeptInTheSettingsFile)
{
    // The sandbox keeps the settings this test writes apart from others; the scenario options give
    // the Registry names under which the settings are stored.
    testsupport::SettingsSandbox sandbox;
    using testsupport::OptionValue;
    const std::string zet =
        testsupport::ZetBuilder()
            .options(OptionValue::map({{"Registry", OptionValue::map({{"Manufacturer", OptionValue::string("M")},
                                                                      {"Application", OptionValue::string("G")}})}}))
            .bytes();
    qel::ZetReader reader;
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(zet.data()), zet.size()));
    {
        Ro2GameManager manager{Ro2GameEnvironment{}};
        qel::UserSettingManager settings;
        settings.addItem(boost::make_shared<Ro2SettingItemInvincibleMode>(&manager));
        settings.loadFromRegistry(reader);
        EXPECT_FALSE(manager.isInvincibleMode());
        // Saved by the first manager's settings; the second manager, in a fresh
        // UserSettingManager, reads the flag back as set.
        settings.findItem("PlayInvincibleMode")->setValue(1);
        settings.saveToRegistry(reader);
    }
    Ro2GameManager manager{Ro2GameEnvironment{}};
    qel::UserSettingManager settings;
    settings.addItem(boost::make_shared<Ro2SettingItemInvincibleMode>(&manager));
    settings.loadFromRegistry(reader);
    EXPECT_TRUE(manager.isInvincibleMode());
}

// ---- replays ----

class ReplayTest : public GameManagerTest {
protected:
    // What a play left: one model digest before each step plus one after the last, the end reason,
    // the frame count at the first step that found play over, and the player's position there.
    struct Play {
        std::vector<uint64_t> digests;
        uint32_t endReason = 0;
        uint32_t endStep = 0;
        Vector3 endPosition;
    };

    // Prepared before the player is placed; Jump at countdown step 20; run
    // for 60 steps; an object command; an end request with its exit 50
    // steps later; 30 steps after the end.
    Play livePlay()
    {
        // Unlike startLive, the field is prepared before the player is placed; the replay's
        // changes list records prepare, place and start in that order.
        Play play;
        EXPECT_TRUE(manager->startGame(5, "Base", nullptr));
        manager->prepareField();
        manager->placePlayer(0);
        EXPECT_TRUE(manager->startPlay());
        // The state between steps, once the scenario's commands are made.
        auto step = [&] {
            play.digests.push_back(testsupport::digestModel(model()));
            model().step();
            if (!manager->isPlaying() && play.endStep == 0) {
                play.endStep = model().getFrameCount();
                play.endPosition = player()->getPosition();
            }
        };
        for (int i = 0; i < 19; ++i)
            step();
        // The 20th step is taken with Jump down during the countdown, which is why the replay
        // records an early start at step 20.
        live().setActionState(kActionJump, true, false, -1);
        step();
        live().setActionState(kActionJump, false, false, -1);
        EXPECT_TRUE(model().isPlaying()) << "started early";
        // Left runs toward +x on this plain.
        live().setActionState(kActionLeft, true, false, -1);
        for (int i = 0; i < 60; ++i)
            step();
        live().setActionState(kActionLeft, false, false, -1);
        // Sent after 20 + 60 = 80 steps, the step the replay records for the object command.
        EXPECT_TRUE(manager->sendObjectCommand(boxInstance(), 1, {-3}));
        for (int i = 0; i < 50; ++i)
            step();
        manager->requestEnd(true, lumo::FieldExit(4, Vector3(1, 2, 3), 6, 2, false, Vector3()));
        for (int i = 0; i < 30; ++i)
            step();
        // After 19 + 1 + 60 + 50 + 30 = 160 steps this is the 161st digest, so a replay is run for
        // digests.size() - 1 = 160 steps.
        play.digests.push_back(testsupport::digestModel(model()));
        play.endReason = manager->getEndReason();
        manager->endGame();
        return play;
    }

    // The scenario's road for a replay: its own end request and object
    // command come at other times and are not made.
    Play replayPlay(const std::string& name, size_t steps)
    {
        Play play;
        // A replay that cannot start returns an empty Play, which then fails the digest size
        // check.
        if (!manager->startReplay(name, "Base"))
            return play;
        // Placed before preparing, in the opposite order from livePlay; the replay must still
        // follow its recorded changes.
        manager->placePlayer(0);
        manager->prepareField();
        EXPECT_TRUE(manager->startPlay());
        for (size_t i = 0; i < steps; ++i) {
            // At step 5 the scenario asks for an end and sends a command with another argument;
            // equal digests prove that the replay ignores both.
            if (i == 5) {
                manager->requestEnd(false, std::nullopt);
                manager->sendObjectCommand(boxInstance(), 1, {9});
            }
            play.digests.push_back(testsupport::digestModel(model()));
            model().step();
            if (!manager->isPlaying() && play.endStep == 0)
                play.endStep = model().getFrameCount();
        }
        play.digests.push_back(testsupport::digestModel(model()));
        play.endReason = manager->getEndReason();
        manager->endGame();
        return play;
    }

    // The replay name of the first recent play of field 5; at() throws if no play was recorded.
    std::string recordedName() { return records->findFieldRecord(5)->recent.at(0)->replayName; }
};

TEST_F(ReplayTest, AReplayRepeatsTheLivePlayStepForStep)
{
    const Play live = livePlay();
    EXPECT_EQ(live.endReason, lumo::FieldModel::kEndRequestedWithFlag)
        << live.endStep << " " << live.endPosition.x << " " << live.endPosition.y << " " << live.endPosition.z;
    const std::string name = recordedName();
    Ro2GameReplayData data;
    ASSERT_TRUE(data.read(contexts->makeAbsolutePath(name + ".rep")));
    ASSERT_TRUE(data.stage);
    // The five changes are prepare, place, start, the object command at step 80, and the end
    // request.
    EXPECT_EQ(data.stage->earlyStartStep, 20u);
    ASSERT_EQ(data.stage->changes.size(), 5u);
    EXPECT_EQ(data.stage->changes[0].kind, ReplayChange::kPrepareField);
    EXPECT_EQ(data.stage->changes[1].kind, ReplayChange::kPlacePlayer);
    EXPECT_EQ(data.stage->changes[2].kind, ReplayChange::kStartPlay);
    EXPECT_EQ(data.stage->changes[3].kind, ReplayChange::kObjectCommand);
    EXPECT_EQ(data.stage->changes[3].step, 80u);
    EXPECT_EQ(data.stage->changes[3].wordCount, 61u);
    EXPECT_EQ(data.stage->changes[4].kind, ReplayChange::kEndRequest);

    const size_t plays = records->findFieldRecord(5)->playCount;
    const Play replay = replayPlay(name, live.digests.size() - 1);
    ASSERT_EQ(replay.digests.size(), live.digests.size());
    for (size_t i = 0; i < live.digests.size(); ++i)
        ASSERT_EQ(replay.digests[i], live.digests[i]) << "after step " << i;
    EXPECT_EQ(replay.endReason, live.endReason);
    EXPECT_EQ(replay.endStep, live.endStep);
    // Replaying adds no play to the record and writes no replay file.
    EXPECT_EQ(records->findFieldRecord(5)->playCount, static_cast<int32_t>(plays)) << "a replay counts nothing";
    EXPECT_EQ(files(".rep").size(), 1u) << "and writes nothing";
}

TEST_F(ReplayTest, AFlippedWordDiverges)
{
    const Play live = livePlay();
    const std::string path = contexts->makeAbsolutePath(recordedName() + ".rep");
    // Written again whole, with the sum of its new bytes.
    Ro2GameReplayData data;
    ASSERT_TRUE(data.read(path));
    // Toggles the Left-down bit in word 10; the file is written again from a header copied field
    // by field, so its sum matches the new bytes and only the digests can tell the change.
    data.frameWords[10] ^= playerInputBit(kActionLeft, kInputDown);
    ReplayHeader header;
    header.fieldNumber = data.fieldNumber;
    header.dateTime = data.dateTime;
    header.playTime = data.playTime;
    header.cleared = data.cleared;
    header.endReason = data.endReason;
    header.endExitIndex = data.endExitIndex;
    header.randomSeed = data.randomSeed;
    header.invincible = data.invincible;
    const std::vector<uint8_t> bytes = encodeReplayFile(header, data.frameWords, data.stage ? &*data.stage : nullptr);
    std::filesystem::remove(path);
    testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
    const Play replay = replayPlay(recordedName(), live.digests.size() - 1);
    ASSERT_EQ(replay.digests.size(), live.digests.size());
    EXPECT_NE(replay.digests, live.digests);
    // The state after 20 steps still matches, though the words after it make the play diverge.
    EXPECT_EQ(replay.digests[20], live.digests[20]) << "the same up to the flipped word";
}

TEST_F(ReplayTest, AChangedFieldFileFailsTheReplayWithOneReport)
{
    livePlay();
    // The exit moved to x = 31 makes field 5's file differ from the recorded one.
    writeField(5, fieldFile(31.0f));
    fieldtest::ReportLog warnings(3);
    EXPECT_FALSE(manager->startReplay(recordedName(), "Base"));
    EXPECT_FALSE(manager->getScene());
    // One report, naming field 005, and no scene.
    EXPECT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.count("The replay was recorded on another field file 005."), 1);
}

// A replay file that cut, changed or random bytes have damaged is told as a
// damaged replay, once, naming the file and the cause; not as a stage that
// cannot be opened, and never through the field its damaged bytes name.
TEST_F(ReplayTest, ADamagedReplayIsToldOnceAsADamagedReplay)
{
    livePlay();
    const std::string bytes = testsupport::readFile(contexts->makeAbsolutePath(recordedName() + ".rep"));
    ASSERT_GT(bytes.size(), 200u);
    std::string changed = bytes;
    // The field number becomes 254 (a field this game has not), and 36 more
    // bytes change among the words.
    changed[8] = char(254);
    // Bytes 8 to 11 become 254 as a little-endian 32-bit field number.
    changed[9] = changed[10] = changed[11] = 0;
    // The word count is read little-endian from bytes 38 and 39 of the original file.
    const size_t words = uint8_t(bytes[38]) | size_t(uint8_t(bytes[39])) << 8;
    ASSERT_GT(words, 36u);
    for (size_t i = 0; i < 36; ++i)
        changed[kReplayHeaderSize + 4 * (i * words / 36) + 1] ^= 0x5A;
    std::string random(bytes.size(), '\0');
    uint32_t x = 12345;
    for (char& c : random) {
        // A fixed-seed linear congruential generator, taking bits 16 to 23 of each state, so the
        // random file is the same on every run.
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    struct Case {
        const char* name;
        std::string bytes;
        ReplayReadFailure why;
    };
    const Case cases[] = {
        {"cut", bytes.substr(0, bytes.size() / 2), ReplayReadFailure::CutShort},
        {"changed", changed, ReplayReadFailure::Damaged},
        {"random", random, ReplayReadFailure::NotAReplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = contexts->makeAbsolutePath(std::string("damaged_") + c.name + ".rep");
        testsupport::writeFile(path, c.bytes);
        fieldtest::ReportLog log(4);
        fieldtest::ReportLog boxes(2);
        // Two attempts on each file, yet the log must hold one line, so a damaged file is reported
        // only once; the second log must stay empty.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_FALSE(manager->startReplay(std::string("damaged_") + c.name, "Base"));
            EXPECT_FALSE(manager->getScene());
            EXPECT_EQ(manager->getReplayFailure(), c.why);
        }
        const std::string line = "The replay file " + nuvo::io::toDisplayPath(path) +
                                 " is damaged and cannot be played: " + describeReplayReadFailure(c.why);
        EXPECT_EQ(log.count(line), 1);
        EXPECT_EQ(log.texts().size(), 1u) << (log.texts().empty() ? "" : log.texts().back());
        EXPECT_TRUE(boxes.texts().empty());
    }

    // A missing replay is told as one that cannot be played, not as damaged.
    fieldtest::ReportLog log(4);
    // A missing file gives FileNotFound and a "cannot be played" line without the word damaged.
    EXPECT_FALSE(manager->startReplay("none", "Base"));
    EXPECT_EQ(manager->getReplayFailure(), ReplayReadFailure::FileNotFound);
    EXPECT_EQ(log.count("The replay file " + nuvo::io::toDisplayPath(contexts->makeAbsolutePath("none.rep")) +
                        " cannot be played: the replay file does not exist."),
              1);
}

TEST_F(ReplayTest, AReplayTakesSeedAndInvincibleFlagFromItsFileAndIgnoresThePlayerCommands)
{
    const std::string path = contexts->makeAbsolutePath("old.rep");
    // Words for longer than the steps below: the replay does not end on its own.
    ASSERT_TRUE(writeReplayFile(path, 5, 1000, 0, false, 0, 0, 4242, true, std::vector<uint32_t>(400, 0u)));
    // The manager's own flag is off, so a model that comes up invincible took the flag from the
    // file.
    manager->setInvincibleMode(false);
    ASSERT_TRUE(manager->startReplay("old", "Base"));
    EXPECT_EQ(model().getRandomSeed(), 4242u);
    EXPECT_TRUE(model().isInvincibleMode());
    EXPECT_FALSE(manager->getScene()->getScreenShotRecorder()) << "no thumbnails";
    manager->placePlayer(0);
    EXPECT_TRUE(manager->startPlay());
    // The give-up command is enabled and runs, but 200 steps later the replay is still playing.
    EXPECT_TRUE(manager->getGiveupCmd()->isEnabled());
    EXPECT_TRUE(manager->getGiveupCmd()->run(nullptr));
    for (int i = 0; i < 200; ++i)
        model().step();
    EXPECT_TRUE(manager->isPlaying()) << "no give-up reaches a replay";
    manager->requestEnd(false, std::nullopt); // a file without the block takes the scenario's requests
    model().step();
    EXPECT_EQ(manager->getEndReason(), 5u);
    manager->endGame();
    // A replay leaves no record for field 5 and no replay file besides the one written here.
    EXPECT_FALSE(records->findFieldRecord(5));
    EXPECT_EQ(files(".rep"), std::vector<std::string>{"old.rep"});
}

} // namespace

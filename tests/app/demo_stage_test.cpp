// The demo's action stage end to end, in a process of its own (see
// demo_driver.h): "Action stage" from the title, the play started early,
// help asked and given up through the player's keys, the result with the
// recorded play, "Watch the replay" played to the live play's step, "Try
// again" given up through the player command's key, back to the title and out.
#include "tests/app/demo_driver.h"

#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"

namespace {

using demoplay::Driver;

constexpr int32_t kStageField = 1;
constexpr int32_t kWaitEvents = 432;
constexpr int32_t kClickWait = 96;
constexpr size_t kStageMenuChoices = 3;

ro2::Ro2GameManager& game(Driver& d) { return *d.assembly().getGameManager(); }

lumo::FieldModel* model(Driver& d)
{
    ro2::Ro2GameScene* scene = game(d).getScene();
    return scene ? scene->getFieldManager().getModel().get() : nullptr;
}

bool stageMenuWaiting(Driver& d)
{
    const auto& select = *d.assembly().getSelectCmdExecutor();
    return d.waitingAt(demoplay::kChoiceWait) && select.getState() == qel::SelectCmdExecutor::kSelecting &&
           select.getChoices().size() == kStageMenuChoices && !d.assembly().getGraphArea()->isTransitionRunning();
}

// What the model was after its last step: a listener of the model, which
// the model does not own; these outlive every model of the run.
struct StepWatch : lumo::FieldModelDirectListener {
    uint32_t frames = 0;
    uint32_t reason = 0;
    void onFieldModelUpdated(lumo::FieldModel* m, float) override
    {
        frames = m->getFrameCount();
        reason = m->getEndReason();
    }
};

size_t recordedPlays(Driver& d)
{
    const auto field = d.assembly().getPlayingRecord()->findFieldRecord(kStageField);
    return field ? field->recent.size() : 0;
}

// The help handler holds the field and waits for a click; Enter answers it
// and the field goes on.
void addHelpAnswerSteps(Driver& d, const std::string& name)
{
    d.steps.push_back({name + " shown", [&d] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           if (!scene || !d.waitingAt(kClickWait) || !scene->getFieldManager().hasScriptHold())
                               return false;
                           d.tapKey("Return");
                           return true;
                       }});
    d.steps.push_back({name + " answered", [&d] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           return scene && !scene->getFieldManager().hasScriptHold() && d.waitingAt(kWaitEvents);
                       }});
}

void addStageSteps(Driver& d, std::vector<std::string>& notes)
{
    static StepWatch live, replay;
    d.addTitleChoiceSteps(1);
    // The countdown runs; a jump starts the play early.
    d.steps.push_back({"the stage counts down", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || !d.waitingAt(kWaitEvents) || !m->isWaitingForStart() || game(d).getScene()->isReplay())
                               return false;
                           m->addDirectListener(&live);
                           d.tapKey("Z");
                           return true;
                       }});
    // Help: the field stands still under the help text until a click.
    d.steps.push_back({"help asked", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->isWaitingForStart() || m->getFrameCount() < 10)
                               return false;
                           d.tapKey("F1");
                           return true;
                       }});
    addHelpAnswerSteps(d, "help");
    d.steps.push_back({"the stage plays", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->isWaitingForStart() || m->getFrameCount() < 30)
                               return false;
                           d.tapKey("G");
                           return true;
                       }});
    // The end's handler ends the game within the pass that ends the play, so
    // the result is where the end shows.
    d.steps.push_back({"the result", [&d, &notes] {
                           if (!stageMenuWaiting(d))
                               return false;
                           EXPECT_FALSE(game(d).getScene()) << "the game ended before the result";
                           EXPECT_EQ(recordedPlays(d), 1u) << "the ended play was recorded";
                           const auto field = d.assembly().getPlayingRecord()->findFieldRecord(kStageField);
                           if (field && !field->recent.empty()) {
                               EXPECT_FALSE(field->recent[0]->cleared) << "given up";
                               EXPECT_FALSE(field->recent[0]->replayName.empty());
                           }
                           notes.push_back("result shown");
                           d.tapKey("Down");
                           return true;
                       }});
    d.addDecideSteps(0, "watch the replay");
    d.steps.push_back({"the replay plays", [&d] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           if (!scene || !scene->isReplay() || !model(d))
                               return false;
                           model(d)->addDirectListener(&replay);
                           return true;
                       }});
    addHelpAnswerSteps(d, "help in the replay");
    d.steps.push_back({"the result after the replay", [&d] {
                           if (!stageMenuWaiting(d))
                               return false;
                           EXPECT_FALSE(game(d).getScene()) << "the replay ended";
                           EXPECT_EQ(recordedPlays(d), 1u) << "a replay records nothing";
                           EXPECT_EQ(live.reason, 1u) << "the play was given up";
                           EXPECT_EQ(replay.reason, live.reason);
                           EXPECT_GT(live.frames, 30u);
                           EXPECT_EQ(replay.frames, live.frames) << "the replay ends at the live play's step";
                           for (int i = 0; i < 2; ++i)
                               d.tapKey("Down");
                           return true;
                       }});
    // Another try, given up through the player command's key this time.
    d.addDecideSteps(1, "try again");
    d.steps.push_back({"the second try counts down", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || !d.waitingAt(kWaitEvents) || !m->isWaitingForStart() || game(d).getScene()->isReplay())
                               return false;
                           d.tapKey("Z");
                           return true;
                       }});
    d.steps.push_back({"the second try plays", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->isWaitingForStart() || m->getFrameCount() < 10)
                               return false;
                           d.tapKey("BackSpace");
                           return true;
                       }});
    d.steps.push_back({"the result of the second try", [&d] {
                           if (!stageMenuWaiting(d))
                               return false;
                           EXPECT_EQ(recordedPlays(d), 2u) << "both plays were recorded";
                           for (int i = 0; i < 3; ++i)
                               d.tapKey("Down");
                           return true;
                       }});
    d.addDecideSteps(2, "back to the title");
    d.addTitleChoiceSteps(4);
    d.addExitAnswerStep();
}

} // namespace

TEST(DemoRun, DISABLED_StageRun)
{
    // The stage's fields, models and textures lie beside the program, which
    // finds them there; this process is the test's, so it looks from there.
    std::filesystem::current_path(std::filesystem::path(RO2_PROGRAM).parent_path());
    Driver driver;
    std::vector<std::string> notes;
    addStageSteps(driver, notes);
    demoplay::playInThisProcess(driver, notes);
}

TEST(DemoPlay, TheActionStageIsPlayedReplayedToTheSameStepAndTriedAgain)
{
    ASSERT_TRUE(std::filesystem::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    demoplay::expectCleanRun(demoplay::runChild("stage", "StageRun", home.path(), folder.path()), "yes to exit");
}

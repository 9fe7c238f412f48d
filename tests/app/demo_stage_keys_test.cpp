// The demo's stage keys F3 and F12 in a process of its own (see
// demo_driver.h): F3, the scenario's help key, holds the field under the help
// text until a click; F12 starts a movie of the play (the file dialog and the
// compressor choice answered by the test hooks) and stops it again. The movie
// holds exactly one frame for each step the model took while it was recorded,
// 800 x 600 at 60 frames a second. G, the give-up key, pressed while the
// compressor choice is up belongs to the choice: the play goes on.
#include "tests/app/demo_stage_kit.h"

#include "compat/testing/file_dialog.h"
#include "compat/testing/input.h"
#include "compat/testing/vfw.h"
#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "tests/support/avi_probe.h"

#include <cstdio>

namespace {

using demoplay::Driver;
using demoplay::kClickWait;
using demostage::game;
using demostage::model;

constexpr uint32_t kStepsToRecord = 40;
constexpr DWORD kFfv1 = mmioFOURCC('F', 'F', 'V', '1');

bool recording(Driver& d)
{
    ro2::Ro2GameScene* scene = game(d).getScene();
    return scene && scene->getFieldManager().isRecordingMovie();
}

// Counts the model's steps taken while the movie was being recorded; a
// listener of the model, which does not own it, outliving every model.
struct RecordedSteps : lumo::FieldModelDirectListener {
    Driver* driver = nullptr;
    uint32_t steps = 0;
    void onFieldModelUpdated(lumo::FieldModel*, float) override { steps += recording(*driver) ? 1 : 0; }
};

std::string moviePath()
{
    const char* home = std::getenv(demoplay::kHomeVariable);
    return (std::filesystem::path(home ? home : "/tmp") / "play.avi").string();
}

void addKeySteps(Driver& d, std::vector<std::string>& notes)
{
    static RecordedSteps recorded;
    recorded.driver = &d;
    demostage::addStartSteps(d, &recorded);
    demostage::addKeyAfterStep(d, "F3 for the scenario's help", 10, "F3");
    d.steps.push_back({"the help of F3 holds the field", [&d, &notes] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           if (!scene || !d.waitingAt(kClickWait) || !scene->getFieldManager().hasScriptHold())
                               return false;
                           const uint32_t frames = model(d)->getFrameCount();
                           notes.push_back("help held at " + std::to_string(frames));
                           d.tapKey("Return");
                           return true;
                       }});
    demostage::addHelpAnsweredStep(d, "the help answered");
    d.steps.push_back({"F12 starts a movie", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->getFrameCount() < 20)
                               return false;
                           compat::testing::takeFileDialogs();
                           compat::testing::takeCompressorChooseCalls();
                           compat::testing::queueFileDialogAnswer(moviePath());
                           compat::testing::queueCompressorChoice(kFfv1);
                           // G pressed and released while the compressor choice is up.
                           compat::testing::setInputUnderModal([&d](compat::testing::ModalKind kind) {
                               if (kind != compat::testing::ModalKind::CompressorChoice)
                                   return;
                               compat::testing::pushKey(d.handle(), true, "G");
                               compat::testing::pushKey(d.handle(), false, "G");
                           });
                           d.tapKey("F12");
                           return true;
                       }});
    d.steps.push_back({"the movie records", [&d, &notes] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->isEnded()) {
                               // The G given to the choice reached the play.
                               compat::testing::setInputUnderModal({});
                               notes.push_back("the play ended after the compressor choice");
                               d.app().getMainWindow()->destroy();
                               return true;
                           }
                           if (!recording(d) || recorded.steps < kStepsToRecord)
                               return false;
                           compat::testing::setInputUnderModal({});
                           EXPECT_EQ(GetKeyState('G') & 0x8000, 0) << "G is not left down";
                           d.tapKey("F12");
                           return true;
                       }});
    d.steps.push_back({"F12 stops the movie", [&d, &notes] {
                           if (recording(d) || !model(d))
                               return false;
                           const auto dialogs = compat::testing::takeFileDialogs();
                           EXPECT_EQ(dialogs.size(), 1u) << "one file dialog";
                           if (!dialogs.empty()) {
                               EXPECT_TRUE(dialogs[0].save);
                               EXPECT_EQ(dialogs[0].defaultExtension, "avi");
                           }
                           const auto choices = compat::testing::takeCompressorChooseCalls();
                           EXPECT_EQ(choices.size(), 1u) << "one compressor choice";
                           notes.push_back("movie " + std::to_string(recorded.steps));
                           d.tapKey("G");
                           return true;
                       }});
    d.steps.push_back({"the result", [&d] {
                           if (!demostage::stageMenuWaiting(d))
                               return false;
                           demostage::tapDown(d, 3);
                           return true;
                       }});
    demostage::addLeaveSteps(d);
}

} // namespace

TEST(DemoRun, DISABLED_StageKeys)
{
    demostage::playStageRun(addKeySteps);
}

TEST(DemoPlay, F3AsksForHelpF12RecordsAMovieOfExactlyTheStepsTakenAndItsQuestionKeepsItsKeys)
{
    testsupport::TempDir home;
    const demoplay::RunResult run = demostage::playToTheEnd("keys", "StageKeys", home.path());
    int steps = -1;
    bool helped = false;
    for (const std::string& note : run.notes) {
        std::sscanf(note.c_str(), "movie %d", &steps);
        helped = helped || note.rfind("help held at ", 0) == 0;
    }
    EXPECT_TRUE(helped) << run.output;
    for (const std::string& note : run.notes)
        EXPECT_NE(note, "the play ended after the compressor choice");
    ASSERT_GE(steps, int(kStepsToRecord)) << run.output;
    const std::string path = (home.path() / "play.avi").string();
    ASSERT_TRUE(std::filesystem::exists(path)) << run.output;
    const testsupport::MovieProbe probe = testsupport::probeMovie(path);
    EXPECT_EQ(probe.frames, steps) << "one frame per step recorded";
    EXPECT_EQ(probe.width, 800);
    EXPECT_EQ(probe.height, 600);
    EXPECT_EQ(probe.rate, "60/1");
    EXPECT_EQ(probe.codec, "ffv1");
}

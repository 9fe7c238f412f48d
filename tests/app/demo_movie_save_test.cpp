// A game quick-saved while the demo's movie plays, through the program over
// the demo (see demo_driver.h), each run a process of its own. The first run
// plays to the movie, saves with F5 while it plays and lets it end: the last
// page comes in its frame. The next run loads that save with F9 from the
// title: the movie plays its rest with the frames hidden, and then the game
// goes on as the saved one did, the last page in its frame, the screen as the
// first run showed it.
#include "tests/app/demo_driver.h"

#include "player/QuickSaveLoad.h"
#include "player/SaveConfirmWindow.h"
#include "scene/MovieLayer.h"

namespace {

namespace fs = std::filesystem;
using demoplay::cp932;
using demoplay::addPageStep;
using demoplay::Driver;
using demoplay::moviePlaying;
using demoplay::pageWith;

constexpr int32_t kFrameLayer = 150;
constexpr int32_t kFirstButton = 160;

const char* const kEndJapanese = "おしまい。タイトルに戻ります。";
const char* const kEndEnglish = "The end. Back to the title.";

// The frame, its text area and its four buttons: the frames the scenario
// hides for the movie. Each "shown" or "hidden"; "missing" for a layer that
// does not exist.
std::vector<std::string> frameStates(Driver& d)
{
    std::vector<std::string> states;
    for (int32_t id : {kFrameLayer, demoplay::kMessageLayer, kFirstButton, kFirstButton + 1, kFirstButton + 2,
                       kFirstButton + 3}) {
        qel::ManagedLayerPtr layer = d.assembly().getLayerManager()->getLayer(id);
        nuvo::imagecompo::Component* c = layer ? layer->getComponent() : nullptr;
        states.push_back(!c ? "missing" : c->isVisible() ? "shown" : "hidden");
    }
    return states;
}

std::vector<std::string> allFrames(const char* state) { return std::vector<std::string>(6, state); }


// The movie has ended by itself and its layer has gone; the story's last
// line stands in its frame, on the screen as the reference shows it.
void addLastPageSteps(Driver& d)
{
    d.steps.push_back({"the last line in its frame", [&d] {
                           if (!pageWith(d, kEndEnglish)() || demoplay::movieLayer(d) ||
                               d.assembly().getGraphArea()->isTransitionRunning() || d.holding(3))
                               return false;
                           EXPECT_EQ(frameStates(d), allFrames("shown"));
                           EXPECT_EQ(d.messageText(), cp932(kEndJapanese) + "\n" + kEndEnglish);
                           d.capture("loaded");
                           return true;
                       }});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
}

// ---- the first run: saved during the movie ----

void addSavingRunSteps(Driver& d)
{
    demoplay::addStepsToTheMovie(d);
    d.steps.push_back({"F5 while the movie plays", [&d] {
                           if (!moviePlaying(d) || d.holding(3))
                               return false;
                           EXPECT_EQ(frameStates(d), allFrames("hidden"));
                           d.tapKey("F5");
                           return true;
                       }});
    d.steps.push_back({"the quick save confirmed", [&d] {
                           auto* quickSave = d.command<qel::UserCmdQuickSaveWui>("QuickSave");
                           qel::SaveConfirmWindowWui* confirm = quickSave ? quickSave->getConfirmWindow() : nullptr;
                           if (!confirm || !Driver::ready(confirm->okButton))
                               return false;
                           d.clickOn(confirm->okButton);
                           return true;
                       }});
    d.steps.push_back({"saved, the movie plays on", [&d] {
                           auto* quickSave = d.command<qel::UserCmdQuickSaveWui>("QuickSave");
                           if (!quickSave || quickSave->isRunning() || !moviePlaying(d))
                               return false;
                           const std::string quick = d.assembly().getContextManager()->makeAbsolutePath(
                               qel::getQuickSaveLoadFileName(*d.assembly().getScenarioReader()));
                           EXPECT_TRUE(fs::exists(quick)) << quick;
                           return true;
                       }});
    addLastPageSteps(d);
}

// ---- the next run: the save loaded from the title ----

void addLoadingRunSteps(Driver& d)
{
    d.addQuickLoadFromTitleSteps();
    d.steps.push_back({"the movie plays its rest, the frames hidden", [&d] {
                           auto* quickLoad = d.command<qel::UserCmdQuickLoadWui>("QuickLoad");
                           if (!quickLoad || quickLoad->isRunning() || !moviePlaying(d))
                               return false;
                           EXPECT_EQ(frameStates(d), allFrames("hidden"));
                           return true;
                       }});
    addLastPageSteps(d);
}

TEST(DemoRun, DISABLED_MovieSaveSaving)
{
    Driver driver;
    addSavingRunSteps(driver);
    demoplay::playInThisProcess(driver);
}

TEST(DemoRun, DISABLED_MovieSaveLoading)
{
    Driver driver;
    addLoadingRunSteps(driver);
    demoplay::playInThisProcess(driver);
}

TEST(DemoMovieSave, AGameSavedDuringTheMovieGoesOnToTheLastLineInItsFrame)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    {
        SCOPED_TRACE("the run that saves during the movie");
        demoplay::expectCleanRun(demoplay::runChild("moviesave", "MovieSaveSaving", home.path(), folder.path()),
                                 "yes to exit");
    }
    {
        SCOPED_TRACE("the run that loads the save");
        demoplay::expectCleanRun(demoplay::runChild("movieload", "MovieSaveLoading", home.path(), folder.path()),
                                 "yes to exit");
    }
}

} // namespace

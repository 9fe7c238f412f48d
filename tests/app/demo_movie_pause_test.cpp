// The demo's movie under the quick save and quick load questions and the
// boxes they show, through the program over the demo (see demo_driver.h).
// Under each the movie stops and stays where it stopped while time runs on,
// and once the question is answered it goes on from there: the save question
// and the box of a save that fails, the question before a file that cannot be
// loaded is replaced, the save question answered with Save (the save holds
// the moment the movie stopped at) and the load question answered with
// Cancel.
//
// The movie runs on the real clock, not on the driver's manual one: a step
// that shows that the picture stands waits until real time has passed.
#include "tests/app/demo_driver.h"

#include "platform/io/MemoryInputStream.h"
#include "player/MessageBoxWui.h"
#include "player/QuickSaveLoad.h"
#include "player/SaveConfirmWindow.h"
#include "scene/MovieLayer.h"
#include "script/ContextManager.h"
#include "tests/support/temp_dir.h"

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using demoplay::addPageStep;
using demoplay::Driver;
using demoplay::moviePlaying;
using demoplay::pageWith;

// Real time the movie is watched under a question: a sixth of the movie.
constexpr uint32_t kWatchMs = 500;

const char* const kEndEnglish = "The end. Back to the title.";



bool anyCommandRunning(Driver& d)
{
    const auto& commands = d.assembly().getUserCmdManager()->getCommands();
    return std::any_of(commands.begin(), commands.end(), [](const qel::UserCmdPtr& c) { return c->isRunning(); });
}

fs::path quickSavePath(Driver& d)
{
    std::string path = d.assembly().getContextManager()->makeAbsolutePath(
        qel::getQuickSaveLoadFileName(*d.assembly().getScenarioReader()));
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The movie layer of a saved game read back by its own layer type: the
// position it reopens the movie at (-1 without a movie layer in the file).
int32_t savedMoviePosition(Driver& d, const fs::path& file)
{
    const std::string bytes = testsupport::readFile(file);
    const size_t at = bytes.find(std::string("MovL\0\0\0\0", 8));
    if (at == std::string::npos)
        return -1;
    nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at);
    ro2::EngineAssembly& a = d.assembly();
    qel::MovieLayerType type(a.getScenarioReader().get(), a.getCameraManager().get(), a.getAudioManager().get());
    const qel::ManagedLayerPtr layer(type.createFromStream(in));
    auto* read = dynamic_cast<qel::MovieLayer*>(layer.get());
    return read ? read->getPosition() : -1;
}

// Where the movie stood when a question came up, and when that was.
struct Stop {
    int32_t position = -1;
    uint32_t seenMs = 0;
};

// The button that answers a question, once the question is up and laid out.
using Answer = std::function<nuvo::imagecompo::Component*()>;

template <class Command>
Answer confirmButton(Driver& d, const char* command, bool ok)
{
    return [&d, command, ok]() -> nuvo::imagecompo::Component* {
        auto* c = d.command<Command>(command);
        qel::SaveConfirmWindowWui* w = c ? c->getConfirmWindow() : nullptr;
        nuvo::imagecompo::Component* button = w ? (ok ? w->okButton : w->cancelButton) : nullptr;
        return Driver::ready(button) ? button : nullptr;
    };
}

Answer boxButton(Driver& d, qel::MessageBoxBase* (qel::UserCmdQuickSaveWui::*box)() const, bool no)
{
    return [&d, box, no]() -> nuvo::imagecompo::Component* {
        auto* c = d.command<qel::UserCmdQuickSaveWui>("QuickSave");
        auto* b = c ? dynamic_cast<qel::MessageBoxWui*>((c->*box)()) : nullptr;
        nuvo::imagecompo::Component* button =
            b && b->getWindow() ? (no ? b->getWindow()->noButton : b->getWindow()->okButton) : nullptr;
        return Driver::ready(button) ? button : nullptr;
    };
}

void addKeyStep(Driver& d, const char* key)
{
    d.steps.push_back({std::string(key) + " while the movie plays", [&d, key] {
                           if (!moviePlaying(d) || anyCommandRunning(d) || d.holding(3))
                               return false;
                           d.tapKey(key);
                           return true;
                       }});
}

// The question up with the movie stopped under it; the movie stays where it
// stopped while real time passes; then the answer.
void addStandsUnderSteps(Driver& d, const std::string& question, const Answer& answer, Stop& stop,
                         const std::function<void()>& beforeAnswer = {})
{
    d.steps.push_back({question + " is up, the movie stopped", [&d, answer, &stop] {
                           // Up, and the pause has reached the script, which waits for the movie.
                           if (!answer() || d.decoder().getState() != qel::DecoderState::PausedInCommand)
                               return false;
                           EXPECT_EQ(d.decoder().getCurrentCode(), demoplay::kMovieWait);
                           qel::MovieLayer* m = demoplay::movieLayer(d);
                           EXPECT_TRUE(m && m->getState() == 1) << "the movie stops under the question";
                           stop.position = m ? m->getPosition() : -1;
                           stop.seenMs = compat::testing::realTimeMs();
                           return true;
                       }});
    d.steps.push_back({"the movie stays where it stopped under " + question, [&d, answer, &stop, beforeAnswer] {
                           if (compat::testing::realTimeMs() - stop.seenMs < kWatchMs)
                               return false;
                           qel::MovieLayer* m = demoplay::movieLayer(d);
                           nuvo::imagecompo::Component* button = answer();
                           if (!m || !button)
                               return false;
                           EXPECT_EQ(m->getState(), 1);
                           EXPECT_EQ(m->getPosition(), stop.position);
                           if (beforeAnswer)
                               beforeAnswer();
                           d.clickOn(button);
                           return true;
                       }});
}

// The command has ended: the movie goes on from where it stopped.
void addGoesOnSteps(Driver& d, const std::string& name, const char* command, const Stop& stop,
                    const std::function<void()>& check = {})
{
    d.steps.push_back({name, [&d, command, &stop, check] {
                           const qel::UserCmdPtr c = d.assembly().getUserCmdManager()->find(command);
                           if (!c || c->isRunning() || !moviePlaying(d))
                               return false;
                           EXPECT_GE(demoplay::movieLayer(d)->getPosition(), stop.position);
                           if (check)
                               check();
                           return true;
                       }});
    d.steps.push_back({name + ", past where it stopped", [&d, &stop] {
                           qel::MovieLayer* m = demoplay::movieLayer(d);
                           return !m || (m->getState() == 2 && m->getPosition() > stop.position);
                       }});
}

// One stop per question or box shown while the movie plays.
struct Stops {
    Stop failedSave, failureBox, overwrite, saved, loadAsked;
};

void addSteps(Driver& d, Stops& stops)
{
    demoplay::addStepsToTheMovie(d);

    // A save that fails (a folder put in the way of the file once the
    // question is up): the movie stays under its box too.
    addKeyStep(d, "F5");
    addStandsUnderSteps(d, "the save question", confirmButton<qel::UserCmdQuickSaveWui>(d, "QuickSave", true),
                        stops.failedSave, [&d] { fs::create_directory(quickSavePath(d)); });
    addStandsUnderSteps(d, "the failure box", boxButton(d, &qel::UserCmdQuickSaveWui::getFailureBox, false),
                        stops.failureBox);
    addGoesOnSteps(d, "the failure told, the movie goes on", "QuickSave", stops.failureBox, [&stops] {
        EXPECT_EQ(stops.failureBox.position, stops.failedSave.position) << "stopped all along";
    });
    // The folder is no save that loads: F5 asks before replacing it.
    addKeyStep(d, "F5");
    addStandsUnderSteps(d, "the overwrite question", boxButton(d, &qel::UserCmdQuickSaveWui::getOverwriteBox, true),
                        stops.overwrite);
    addGoesOnSteps(d, "not replaced, the movie goes on", "QuickSave", stops.overwrite,
                   [&d] { EXPECT_TRUE(fs::remove(quickSavePath(d))); });

    addKeyStep(d, "F5");
    addStandsUnderSteps(d, "the save question", confirmButton<qel::UserCmdQuickSaveWui>(d, "QuickSave", true),
                        stops.saved);
    addGoesOnSteps(d, "saved, the movie goes on", "QuickSave", stops.saved, [&d, &stops] {
        EXPECT_EQ(savedMoviePosition(d, quickSavePath(d)), stops.saved.position)
            << "the save holds the moment the movie stopped at";
    });

    addKeyStep(d, "F9");
    addStandsUnderSteps(d, "the load question", confirmButton<qel::UserCmdQuickLoadWui>(d, "QuickLoad", false),
                        stops.loadAsked);
    addGoesOnSteps(d, "not loaded, the movie goes on", "QuickLoad", stops.loadAsked);

    d.steps.push_back({"the last line", pageWith(d, kEndEnglish)});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
}

TEST(DemoRun, DISABLED_MovieUnderQuickQuestions)
{
    Driver driver;
    Stops stops;
    addSteps(driver, stops);
    demoplay::playInThisProcess(driver);
}

TEST(DemoMoviePause, TheMovieStandsUnderTheQuickQuestionsAndTheSaveHoldsWhereItStood)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    demoplay::expectCleanRun(demoplay::runChild("moviequestions", "MovieUnderQuickQuestions", home.path(),
                                                folder.path()),
                             "yes to exit");
}

} // namespace

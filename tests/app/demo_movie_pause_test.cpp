// The demo's movie under the quick save and quick load questions, through the
// program over the demo (see demo_driver.h). F5 while the movie plays: the
// movie stops under the question and stays where it stopped while time runs
// on; the save holds that moment, and the movie goes on from it. F9 while it
// plays: the same under the load question, and Cancel lets it go on from
// where it stopped.
//
// The movie runs on the real clock, not on the driver's manual one: a step
// that shows that the picture stands waits until real time has passed.
#include "tests/app/demo_driver.h"

#include "platform/io/MemoryInputStream.h"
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
using demoplay::pageWith;

// Real time the movie is watched under a question: a sixth of the movie.
constexpr uint32_t kWatchMs = 500;

const char* const kEndEnglish = "The end. Back to the title.";

qel::MovieLayer* movie(Driver& d)
{
    return dynamic_cast<qel::MovieLayer*>(d.assembly().getLayerManager()->getLayer(demoplay::kMovieLayer).get());
}

bool moviePlaying(Driver& d)
{
    qel::MovieLayer* m = movie(d);
    return d.waitingAt(demoplay::kMovieWait) && m && m->getState() == 2;
}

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

// The key while the movie plays, then the question with the movie stopped
// under it; the movie stays where it stopped while real time passes, and the
// answer is given.
void addQuestionSteps(Driver& d, const char* key, const std::function<qel::SaveConfirmWindowWui*()>& question,
                      const std::function<nuvo::imagecompo::Component*(qel::SaveConfirmWindowWui&)>& answer,
                      Stop& stop)
{
    d.steps.push_back({std::string(key) + " while the movie plays", [&d, key] {
                           if (!moviePlaying(d) || anyCommandRunning(d) || d.holding(3))
                               return false;
                           d.tapKey(key);
                           return true;
                       }});
    d.steps.push_back({std::string("the movie stops under the question of ") + key, [&d, question, &stop] {
                           // Up, and the pause has reached the script, which waits for the movie.
                           qel::SaveConfirmWindowWui* window = question();
                           if (!window || !Driver::ready(window->okButton) ||
                               d.decoder().getState() != qel::DecoderState::PausedInCommand)
                               return false;
                           EXPECT_EQ(d.decoder().getCurrentCode(), demoplay::kMovieWait);
                           qel::MovieLayer* m = movie(d);
                           EXPECT_TRUE(m && m->getState() == 1) << "the movie stops under the question";
                           stop.position = m ? m->getPosition() : -1;
                           stop.seenMs = compat::testing::realTimeMs();
                           return true;
                       }});
    d.steps.push_back({std::string("the movie stays where it stopped under the question of ") + key,
                       [&d, question, answer, &stop] {
                           if (compat::testing::realTimeMs() - stop.seenMs < kWatchMs)
                               return false;
                           qel::MovieLayer* m = movie(d);
                           qel::SaveConfirmWindowWui* window = question();
                           if (!m || !window)
                               return false;
                           EXPECT_EQ(m->getState(), 1);
                           EXPECT_EQ(m->getPosition(), stop.position);
                           d.clickOn(answer(*window));
                           return true;
                       }});
}

// The question answered, the movie goes on from where it stopped.
void addGoesOnStep(Driver& d, const char* name, const char* command, const Stop& stop,
                   const std::function<void()>& check = {})
{
    d.steps.push_back({name, [&d, command, &stop, check] {
                           const qel::UserCmdPtr c = d.assembly().getUserCmdManager()->find(command);
                           if (!c || c->isRunning() || !moviePlaying(d))
                               return false;
                           EXPECT_GE(movie(d)->getPosition(), stop.position);
                           if (check)
                               check();
                           return true;
                       }});
    d.steps.push_back({std::string(name) + ", past where it stopped", [&d, &stop] {
                           qel::MovieLayer* m = movie(d);
                           return !m || (m->getState() == 2 && m->getPosition() > stop.position);
                       }});
}

void addSteps(Driver& d, Stop& saved, Stop& loadAsked)
{
    d.addTitleChoiceSteps(0);
    addPageStep(d, "the first page", "Welcome to the ro2 demo.");
    addPageStep(d, "the page on the menu and the history", "Right click opens the menu");
    addPageStep(d, "the voiced line", "synthesized vowels");
    d.addHillsChoiceSteps();
    addPageStep(d, "the hills", "hilltop");
    addPageStep(d, "before the movie", "short movie");

    auto quickSaveQuestion = [&d] {
        auto* c = d.command<qel::UserCmdQuickSaveWui>("QuickSave");
        return c ? c->getConfirmWindow() : nullptr;
    };
    addQuestionSteps(d, "F5", quickSaveQuestion, [](qel::SaveConfirmWindowWui& w) { return w.okButton; }, saved);
    addGoesOnStep(d, "saved, the movie goes on", "QuickSave", saved, [&d, &saved] {
        EXPECT_EQ(savedMoviePosition(d, quickSavePath(d)), saved.position)
            << "the save holds the moment the movie stopped at";
    });

    auto quickLoadQuestion = [&d] {
        auto* c = d.command<qel::UserCmdQuickLoadWui>("QuickLoad");
        return c ? c->getConfirmWindow() : nullptr;
    };
    addQuestionSteps(d, "F9", quickLoadQuestion, [](qel::SaveConfirmWindowWui& w) { return w.cancelButton; },
                     loadAsked);
    addGoesOnStep(d, "not loaded, the movie goes on", "QuickLoad", loadAsked);

    d.steps.push_back({"the last line", pageWith(d, kEndEnglish)});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
}

TEST(DemoRun, DISABLED_MovieUnderQuickQuestions)
{
    Driver driver;
    Stop saved, loadAsked;
    addSteps(driver, saved, loadAsked);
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

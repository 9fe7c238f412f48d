// The demo played end to end, twice, each run a process of its own (see
// demo_driver.h): the first plays from the title through the story, the
// movie, the history and the settings, saves to slot 1 through the save window
// and exits through the main menu; the second finds the setting kept, loads
// slot 1 from the title and stands where the first one saved.
#include "tests/app/demo_driver.h"

#include "player/ConfigWindow.h"
#include "player/MessageBoxWui.h"
#include "player/SaveConfirmWindow.h"
#include "player/SaveWindow.h"
#include "player/SimpleUserCmds.h"
#include "player/UserSettingManager.h"
#include "scene/ImageLayer.h"
#include "script/VariableManager.h"
#include "text/TextHistoryWindow.h"
#include "text/UserMessageSpeed.h"
#include "ui/wui/Slider.h"

#include <cstdio>

namespace {

namespace fs = std::filesystem;
using demoplay::cp932;
using demoplay::addPageStep;
using demoplay::Driver;
using demoplay::pageWith;

// Typed into the save confirmation in the first run. The second run expects it on slot 1 and in
// the load confirmation.
constexpr const char* kComment = "Before the end";
// An index into slotButtons, shown in the steps as "slot 1".
constexpr int32_t kSlot = 1;

// What the scenario shows, as the tests look for it.
const char* const kWelcomeJapanese = "「ようこそ、ro2 のデモへ。」";
const char* const kWelcomeEnglish = "\"Welcome to the ro2 demo.\"";
const char* const kEndEnglish = "The end. Back to the title.";
// Put into the history at the title. The history window must not show it once a new game has
// started.
const char* const kEarlierPlay = "A line of an earlier play";

// A widget of a window by its id.
template <class T>
T* findWidget(nuvo::imagecompo::Component* from, const std::string& id)
{
    // A depth-first search: each child is checked by id and type, then its own subtree. A child
    // with the right id but the wrong type is passed over and its children are still searched.
    // Returns null when nothing matches.
    for (nuvo::imagecompo::Component* c : from->getChildren()) {
        auto* w = dynamic_cast<nuvo::wui::UIComponent*>(c);
        if (w && w->getId() == id)
            if (T* t = dynamic_cast<T*>(w))
                return t;
        if (T* t = findWidget<T>(c, id))
            return t;
    }
    return nullptr;
}


// A layer shows the named picture resource.
void expectPicture(Driver& d, int32_t layerId, const char* resource)
{
    // ASSERT_NE returns only from this helper, so a missing layer ends the check here and the step
    // goes on.
    auto* layer = dynamic_cast<qel::ImageLayer*>(d.assembly().getLayerManager()->getLayer(layerId).get());
    ASSERT_NE(layer, nullptr) << "graph layer " << layerId;
    // Value 0 of the image layer is compared with the index the scenario reader gives for the
    // named resource.
    EXPECT_EQ(int32_t(layer->getValue(0)), d.assembly().getScenarioReader()->findResource(resource)) << resource;
}

// The open window of the "Save" or "Load" command, or null while there is none.
qel::SaveWindowWui* saveWindow(Driver& d, const char* name)
{
    auto* command = d.command<qel::UserCmdSaveLoadWui>(name);
    return command ? command->getWindow() : nullptr;
}

// Exit from the main menu, answered yes: the program ends.
void addExitSteps(Driver& d)
{
    // d.addMenuSteps opens the main menu and picks "Exit"; the answer step says yes, so the run
    // ends.
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
}

// ---- the first run ----

void addFirstRunSteps(Driver& d, int32_t& speedSet, std::vector<std::string>& notes)
{
    // Title choice 0 starts the game. The callback runs at the title: it checks the two title
    // pictures, captures the screen and fills the history with an earlier play.
    d.addTitleChoiceSteps(0, [&d] {
        expectPicture(d, 0, "title_background");
        expectPicture(d, 1, "title_emblem");
        d.capture("title");
        // What an earlier play left in the history; a new game starts without it.
        qel::TextHistoryBuffer& history = *d.assembly().getTextHistory();
        history.putString(kEarlierPlay);
        history.putLineEnd();
        history.putPageSeparator();
    });

    // The room comes in through the crossfade and the rule; the first page in
    // two languages, its wait mark after it.
    d.steps.push_back({"scene after the transition", [&d] {
                           // Waits for the welcome page, with no transition running and
                           // d.holding(3) false, before the messages and pictures are checked.
                           if (!pageWith(d, kWelcomeEnglish)() || d.assembly().getGraphArea()->isTransitionRunning() ||
                               d.holding(3))
                               return false;
                           EXPECT_EQ(d.messageText(), cp932(kWelcomeJapanese) + "\n" + kWelcomeEnglish);
                           expectPicture(d, 0, "room_background");
                           expectPicture(d, 10, "character");
                           expectPicture(d, 20, "foreground");
                           d.capture("scene");
                           // A click on the screen area moves on from the first page.
                           d.clickOn(d.assembly().getScreenArea().get());
                           return true;
                       }});
    addPageStep(d, "the page on the menu and the history", "Right click opens the menu");
    addPageStep(d, "the voiced line", "synthesized vowels");

    d.addHillsChoiceSteps();
    addPageStep(d, "the hills", "hilltop");
    addPageStep(d, "before the movie", "short movie");
    d.steps.push_back({"the movie plays", [&d] {
                           // The movie counts as playing once the script waits at kMovieWait and
                           // the movie layer exists.
                           return d.waitingAt(demoplay::kMovieWait) &&
                                  d.assembly().getLayerManager()->getLayer(demoplay::kMovieLayer);
                       }});

    // The movie ends by itself and its layer goes; the last page. The wheel
    // turned up opens the history.
    d.steps.push_back({"the last page", [&d] {
                           // Waits for the end page and for the movie layer to have gone, so the
                           // movie has ended by itself.
                           if (!pageWith(d, kEndEnglish)() ||
                               d.assembly().getLayerManager()->getLayer(demoplay::kMovieLayer))
                               return false;
                           // One notch of the wheel upwards opens the history window.
                           compat::testing::pushMouseWheel(d.handle(), 1);
                           return true;
                       }});
    d.steps.push_back({"the history window", [&d] {
                           auto* history = d.command<qel::UserCmdMsgHistWui>("MessageHistory");
                           qel::TextHistoryWindowWui* w = history ? history->getWindow() : nullptr;
                           if (!w || !w->isOpen() || !Driver::ready(w->getCloseButton()) || d.holding(3))
                               return false;
                           qel::TextHistoryBox& box = *w->getBox();
                           // The counter shows the top line of the view and the last top line.
                           char counter[32];
                           // The counter reads the view's top line counted from one, then maxTop,
                           // each four wide. A top line of 0 and a maxTop of 12 give "   1/  12".
                           std::snprintf(counter, sizeof counter, "%4d/%4d", int(box.getTopLine()) + 1,
                                         int(box.maxTop()));
                           EXPECT_EQ(w->getLineNumberText()->text, counter);
                           // A maxTop above zero means the history holds more lines than one view
                           // shows.
                           EXPECT_GT(box.maxTop(), 0);
                           // Every page so far is there, the voiced line with its voice.
                           bool welcome = false;
                           std::string voiced;
                           const qel::TextHistoryLines& lines = *box.getLines();
                           for (size_t i = 0; i < lines.size(); ++i) {
                               const std::string text = box.lineText(int32_t(i));
                               welcome = welcome || text == kWelcomeEnglish;
                               // Only this game's story: neither the title's texts nor an earlier play.
                               for (const char* notStory : {"ro2 Demo", "Start", "Action stage", "Configuration",
                                                            kEarlierPlay})
                                   EXPECT_EQ(text.find(notStory), std::string::npos)
                                       << "the history holds \"" << text << "\"";
                               // Only the first line is checked for the story's opening, in CP932
                               // as the history stores it.
                               if (i == 0) {
                                   EXPECT_EQ(text, cp932(kWelcomeJapanese)) << "the history begins with the story";
                               }
                               // Each line's voices are the range voiceStart to voiceEnd in
                               // voices(). Every line voiced with the "voice" resource is
                               // appended, so exactly one such line must match.
                               for (size_t v = lines.line(i).voiceStart; v < lines.line(i).voiceEnd; ++v)
                                   if (lines.voices()[v] == d.assembly().getScenarioReader()->findResource("voice"))
                                       voiced += text;
                           }
                           EXPECT_TRUE(welcome) << "the first page's English line";
                           EXPECT_EQ(voiced, cp932("「この声は、母音を合成して作りました。」")) << "the voiced line with its voice";
                           d.capture("history");
                           // Escape closes the history; the next step waits for the window to go
                           // and the command to stop.
                           d.tapKey("Escape");
                           return true;
                       }});
    d.steps.push_back({"the history closed", [&d] {
                           auto* history = d.command<qel::UserCmdMsgHistWui>("MessageHistory");
                           return history && !history->getWindow() && !history->isRunning() && d.pageShown();
                       }});

    // The settings: the message speed changed in the configuration window,
    // its slider clicked near its slow end.
    d.addMenuSteps("Config");
    d.steps.push_back({"the message speed slider", [&d, &speedSet] {
                           auto* config = d.command<qel::UserCmdConfigWui>("Config");
                           qel::ConfigWindowWui* w = config ? config->getWindow() : nullptr;
                           auto* slider = w ? findWidget<nuvo::wui::Slider>(w, "slider_UserMessageSpeed") : nullptr;
                           if (!Driver::ready(slider) || d.holding(3))
                               return false;
                           // The speed before the click, so the next step can wait for it to
                           // change.
                           speedSet = d.assembly().getMessageSpeed()->getValue();
                           // A point a fifth of the way along the slider at half its height,
                           // converted from slider coordinates to those of the screen input
                           // component. On a 200-pixel slider it lies at x = 40.
                           nuvo::math::Point p(slider->getRect().width / 5, slider->getRect().height / 2);
                           nuvo::imagecompo::Component::convertPoint(slider, p,
                                                                     d.assembly().getScreenInputComponent().get());
                           d.clickAt(p.x, p.y);
                           return true;
                       }});
    d.steps.push_back({"the message speed changed", [&d, &speedSet, &notes] {
                           const int32_t speed = d.assembly().getMessageSpeed()->getValue();
                           // Polls until the click has changed the speed. The new value is then
                           // recorded and noted as "speed N" for the outer test, which hands it to
                           // the second run.
                           if (speed == speedSet)
                               return false;
                           speedSet = speed;
                           notes.push_back("speed " + std::to_string(speed));
                           d.tapKey("Escape");
                           return true;
                       }});
    d.steps.push_back({"the configuration window closed", [&d] {
                           auto* config = d.command<qel::UserCmdConfigWui>("Config");
                           return config && !config->getWindow() && !config->isRunning() && d.pageShown();
                       }});

    // The save window: slot 1, a comment typed into the confirmation, OK.
    d.addMenuSteps("Save");
    d.steps.push_back({"slot 1 of the save window", [&d] {
                           qel::SaveWindowWui* w = saveWindow(d, "Save");
                           // Waits for slot 1 of the save window to be ready and enabled before
                           // clicking it.
                           if (!w || !w->isOpen() || !Driver::ready(w->slotButtons[kSlot]) ||
                               !w->slotButtons[kSlot]->isEnabled())
                               return false;
                           d.clickOn(w->slotButtons[kSlot]);
                           return true;
                       }});
    d.steps.push_back({"the comment typed", [&d] {
                           qel::SaveWindowWui* w = saveWindow(d, "Save");
                           qel::SaveConfirmWindowWui* confirm = w ? w->getConfirmWindow() : nullptr;
                           // The text is pushed only once the comment edit has focus, so it lands
                           // in the edit.
                           if (!confirm || !confirm->commentEdit || !confirm->commentEdit->hasFocus() ||
                               !Driver::ready(confirm->okButton))
                               return false;
                           compat::testing::pushText(d.handle(), kComment);
                           return true;
                       }});
    d.steps.push_back({"the save confirmed", [&d] {
                           qel::SaveWindowWui* w = saveWindow(d, "Save");
                           qel::SaveConfirmWindowWui* confirm = w ? w->getConfirmWindow() : nullptr;
                           // Waits until the confirmation shows the whole typed comment before OK
                           // is clicked.
                           if (!confirm || confirm->getCommentText() != kComment)
                               return false;
                           d.clickOn(confirm->okButton);
                           return true;
                       }});
    d.steps.push_back({"the save window after the save", [&d] {
                           qel::SaveWindowWui* w = saveWindow(d, "Save");
                           // The save is done once the confirmation has gone, the window is Idle
                           // again and the latest slot is kSlot.
                           if (!w || w->getConfirmWindow() || w->getState() != qel::SaveWindowWui::Idle ||
                               qel::getLatestSlotId() != kSlot || d.holding(3))
                               return false;
                           qel::SaveSlotButton& slot = *w->slotButtons[kSlot];
                           EXPECT_EQ(slot.comment->text, kComment);
                           // The slot now shows the comment and a thumbnail.
                           EXPECT_TRUE(slot.thumbnail->image);
                           d.capture("save");
                           d.clickOn(w->closeButton);
                           return true;
                       }});
    d.steps.push_back({"the save window closed", [&d] {
                           return !saveWindow(d, "Save") && !d.command<qel::UserCmdSaveLoadWui>("Save")->isRunning() &&
                                  d.pageShown();
                       }});
    addExitSteps(d);
}

// ---- the second run ----

void addSecondRunSteps(Driver& d, int32_t speedSet)
{
    // Title choice 2 opens the load window. The callback checks that the speed the first run set
    // was kept across processes.
    d.addTitleChoiceSteps(2, [&d, speedSet] {
        EXPECT_EQ(d.assembly().getMessageSpeed()->getValue(), speedSet) << "the message speed is kept";
    });
    d.steps.push_back({"slot 1 of the load window", [&d] {
                           qel::SaveWindowWui* w = saveWindow(d, "Load");
                           if (!w || !w->isOpen() || !Driver::ready(w->slotButtons[kSlot]) ||
                               !w->slotButtons[kSlot]->isEnabled())
                               return false;
                           qel::SaveSlotButton& slot = *w->slotButtons[kSlot];
                           EXPECT_EQ(slot.comment->text, kComment);
                           // The slot's date text is filled in and contains no "--".
                           EXPECT_FALSE(slot.date->text.empty());
                           EXPECT_EQ(slot.date->text.find("--"), std::string::npos) << slot.date->text;
                           EXPECT_TRUE(slot.thumbnail->image);
                           d.clickOn(&slot);
                           return true;
                       }});
    d.steps.push_back({"the load confirmed", [&d] {
                           qel::SaveWindowWui* w = saveWindow(d, "Load");
                           qel::SaveConfirmWindowWui* confirm = w ? w->getConfirmWindow() : nullptr;
                           if (!confirm || !Driver::ready(confirm->okButton))
                               return false;
                           EXPECT_EQ(confirm->getCommentText(), kComment);
                           d.clickOn(confirm->okButton);
                           return true;
                       }});
    d.steps.push_back({"the loaded scene", [&d] {
                           // Waits until the load window has gone and the end page, where the
                           // first run saved, stands.
                           if (saveWindow(d, "Load") || !pageWith(d, kEndEnglish)() || d.holding(3))
                               return false;
                           // The loaded scene shows the sky background the saved one had.
                           expectPicture(d, 0, "sky_background");
                           EXPECT_EQ(d.messageText(), cp932("おしまい。タイトルに戻ります。") + "\n" + kEndEnglish);
                           d.capture("loaded");
                           return true;
                       }});
    addExitSteps(d);
}

// The message speed the first run set, handed to the second.
const char* const kSpeedVariable = "RO2_DEMO_SPEED";

TEST(DemoRun, DISABLED_FirstRun)
{
    Driver driver;
    // Stays -1 until the slider step records the speed before its click.
    int32_t speedSet = -1;
    std::vector<std::string> notes;
    addFirstRunSteps(driver, speedSet, notes);
    demoplay::playInThisProcess(driver, notes);
}

TEST(DemoRun, DISABLED_SecondRun)
{
    // The speed the first run noted, handed over through the environment by the outer test.
    const char* speed = std::getenv(kSpeedVariable);
    ASSERT_NE(speed, nullptr);
    Driver driver;
    addSecondRunSteps(driver, std::atoi(speed));
    demoplay::playInThisProcess(driver);
}

TEST(DemoPlay, APlaySavedThroughTheSaveWindowIsLoadedByTheNextRun)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    std::string speed;
    {
        SCOPED_TRACE("first run");
        const demoplay::RunResult first = demoplay::runChild("first", "FirstRun", home.path(), folder.path());
        demoplay::expectCleanRun(first, "yes to exit");
        // The first run's "speed N" note gives the value the second run must find kept.
        for (const std::string& note : first.notes)
            if (note.rfind("speed ", 0) == 0)
                speed = note.substr(6);
        ASSERT_FALSE(speed.empty()) << "the message speed was changed";
    }
    // The run kept its settings and its system context in the home it was given.
    EXPECT_TRUE(fs::exists(home.path() / "config" / "ro2" / "registry.ini"));
    {
        SCOPED_TRACE("second run");
        // The second run gets the speed through kSpeedVariable in its environment.
        demoplay::expectCleanRun(demoplay::runChild("second", "SecondRun", home.path(), folder.path(),
                                                    std::string(kSpeedVariable) + "=" + speed),
                                 "yes to exit");
    }
}

TEST(DemoPlay, StringResourceOneNamesTheDemoBesideTheProgram)
{
    // With no app arguments set, loadDefaultScenarioPath has to find the scenario on its own.
    nuvo::core::setAppArgs({});
    ro2::Ro2App app;
    app.loadDefaultScenarioPath();
    const fs::path path = app.getScenarioPath();
    // The default path ends in demo/demo.zet.
    EXPECT_EQ(path.filename(), "demo.zet");
    EXPECT_EQ(path.parent_path().filename(), "demo");
    // The build places the demo beside the program, where the same text finds it.
    EXPECT_TRUE(fs::exists(fs::path(RO2_DEMO_SCENARIO).parent_path().parent_path() / "demo" / "demo.zet"));
}

} // namespace

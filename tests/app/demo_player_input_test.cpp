// The demo's player input through the assembled engine, each run a process of
// its own (see demo_driver.h): the message frame's buttons, hiding the
// frames, the movie's skip and pause, fast-forward over read and unread text,
// and the pointer in full screen.
#include "tests/app/demo_driver.h"

#include "player/FrameHider.h"
#include "player/MessageBoxWui.h"
#include "player/QuickSaveLoad.h"
#include "player/SaveConfirmWindow.h"
#include "player/UserCmdLayer.h"
#include "player/UserSettingManager.h"
#include "scene/MovieLayer.h"
#include "script/ContextManager.h"
#include "script/ExecSpeed.h"

#include "compat/testing/window.h"

#include <algorithm>
#include <map>

namespace {

namespace fs = std::filesystem;
using demoplay::addPageStep;
using demoplay::Driver;
using demoplay::pageWith;

// Layer ids looked up through the layer manager: the message frame at 150, its four buttons from
// 160 (quick save is the first, skip the fourth) and the movie at 50.
constexpr int32_t kFrameLayer = 150;
constexpr int32_t kFirstButton = 160;
constexpr int32_t kQuickSaveButton = kFirstButton;
constexpr int32_t kSkipButton = kFirstButton + 3;
constexpr int32_t kMovieLayer = 50;

// Text that the page checks look for in the message area; contains() matches it as a substring, so
// the quotes are part of the match.
const char* const kWelcomeEnglish = "\"Welcome to the ro2 demo.\"";
const char* const kEndEnglish = "The end. Back to the title.";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Null when no layer has this id, and also when the layer there is not a UserCmdLayer, because the
// dynamic_cast fails.
qel::UserCmdLayer* button(Driver& d, int32_t id)
{
    return dynamic_cast<qel::UserCmdLayer*>(d.assembly().getLayerManager()->getLayer(id).get());
}

// The quick save's file (the program's path has its own separators).
fs::path quickSavePath(Driver& d)
{
    // The quick save file name comes from the scenario reader and is made absolute by the context
    // manager, so it lands in the run's home folder.
    std::string path = d.assembly().getContextManager()->makeAbsolutePath(
        qel::getQuickSaveLoadFileName(*d.assembly().getScenarioReader()));
    // Each backslash becomes '/', so fs::rename below gets a path that std::filesystem splits into
    // folders; for example "a\b" becomes "a/b".
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

qel::MovieLayer* movie(Driver& d)
{
    // Null until the movie's layer exists, so callers test it before reading its state.
    return dynamic_cast<qel::MovieLayer*>(d.assembly().getLayerManager()->getLayer(kMovieLayer).get());
}

// The frame, its text area and its four buttons, as H hides and shows them.
std::vector<nuvo::imagecompo::Component*> frames(Driver& d)
{
    // Only the layers that exist are collected, so the list can hold fewer than six entries.
    std::vector<nuvo::imagecompo::Component*> out;
    for (int32_t id : {kFrameLayer, demoplay::kMessageLayer, kFirstButton, kFirstButton + 1, kFirstButton + 2,
                       kFirstButton + 3})
        if (qel::ManagedLayerPtr layer = d.assembly().getLayerManager()->getLayer(id))
            out.push_back(layer->getComponent());
    return out;
}

bool framesVisible(Driver& d, bool visible)
{
    const std::vector<nuvo::imagecompo::Component*> list = frames(d);
    // With any of the six layers missing, the check fails whichever way is asked, so "hidden"
    // can't pass just because the frames are not there yet.
    if (list.size() != 6)
        return false;
    for (nuvo::imagecompo::Component* c : list)
        if (c->isVisible() != visible)
            return false;
    return true;
}

// The tool tip the button layers share, once a button has shown it.
const qel::ToolTip* toolTip(Driver& d)
{
    // Takes the first ToolTip among the screen input component's children; while none has been
    // added, it returns null and the hover step keeps waiting.
    for (nuvo::imagecompo::Component* c : d.assembly().getScreenInputComponent()->getChildren())
        if (auto* tip = dynamic_cast<const qel::ToolTip*>(c))
            return tip;
    return nullptr;
}

// The main menu counts as open while its "Exit" item can be found.
bool mainMenuOpen(Driver& d) { return d.menuItem("Exit") != nullptr; }

// Opens the menu, picks Exit and answers the confirmation, in that order.
void addExitSteps(Driver& d)
{
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
}

// ---- the first run: buttons, H, unread text, the movie ----

void addFirstRunSteps(Driver& d)
{
    // Each step's lambda is called again while it returns false; returning true moves on to the
    // next step, so every step first waits for its state and then gives one input.
    d.addTitleChoiceSteps(0);
    d.steps.push_back({"the first page", [&d] {
                           // Waits for the welcome page with no transition running and until
                           // d.holding(3) stops asking for more passes.
                           if (!pageWith(d, kWelcomeEnglish)() || d.assembly().getGraphArea()->isTransitionRunning() ||
                               d.holding(3))
                               return false;
                           EXPECT_TRUE(framesVisible(d, true));
                           // Unread text, "always" off: nothing may be skipped, and the skip button says so.
                           qel::UserCmdLayer* skip = button(d, kSkipButton);
                           EXPECT_TRUE(skip && !skip->isEnabled()) << "the skip button on unread text";
                           // The pointer goes to the centre of the quick-save button, so the next
                           // step can see the hover and the tool tip.
                           const nuvo::math::Point p = d.centreOf(button(d, kQuickSaveButton)->getComponent());
                           compat::testing::pushMouseMove(d.handle(), p.x, p.y);
                           return true;
                       }});
    d.steps.push_back({"the quick-save button hovered, its tool tip shown", [&d] {
                           qel::UserCmdLayer* save = button(d, kQuickSaveButton);
                           const qel::ToolTip* tip = toolTip(d);
                           if (!save || !save->isHovered() || !tip || !tip->isVisible())
                               return false;
                           EXPECT_EQ(save->getShownPicture(), 2) << "the hovered picture";
                           // The one shared tip must show the picture of the button under the
                           // pointer.
                           EXPECT_EQ(tip->getImage(), save->getToolTipImage());
                           d.clickOn(save->getComponent());
                           return true;
                       }});
    d.steps.push_back({"the quick save asks, the page waits", [&d] {
                           auto* quickSave = d.command<qel::UserCmdQuickSaveWui>("QuickSave");
                           // The confirm window exists only once the command has opened it; the
                           // step waits until its OK button is ready.
                           qel::SaveConfirmWindowWui* confirm = quickSave ? quickSave->getConfirmWindow() : nullptr;
                           if (!confirm || !Driver::ready(confirm->okButton))
                               return false;
                           // The click ran the button's command and did not reach the click wait
                           // (paused meanwhile under the dialog).
                           EXPECT_EQ(d.decoder().getCurrentCode(), demoplay::kClickWait);
                           EXPECT_TRUE(contains(d.messageText(), kWelcomeEnglish));
                           d.clickOn(confirm->okButton);
                           return true;
                       }});
    d.steps.push_back({"saved; H hides the frames", [&d] {
                           auto* quickSave = d.command<qel::UserCmdQuickSaveWui>("QuickSave");
                           // Waits until the save has finished and the same page still waits for
                           // its click, so H reaches that page.
                           if (!quickSave || quickSave->isRunning() || !pageWith(d, kWelcomeEnglish)())
                               return false;
                           d.tapKey("H");
                           return true;
                       }});
    d.steps.push_back({"the frames hidden", [&d] {
                           auto* hide = d.command<qel::UserCmdHideFrames>("HideFrames");
                           if (!hide || !hide->isRunning() || !framesVisible(d, false) || d.holding(3))
                               return false;
                           // A click in the middle of the 800 x 600 screen, away from the buttons.
                           d.clickAt(400, 300);
                           return true;
                       }});
    d.steps.push_back({"the click shows them again and nothing more", [&d] {
                           auto* hide = d.command<qel::UserCmdHideFrames>("HideFrames");
                           // The frames are back, and ten passes allow time for a stray click to
                           // advance the page, which the next check would catch.
                           if (!hide || hide->isRunning() || !framesVisible(d, true) || d.holding(10))
                               return false;
                           EXPECT_TRUE(pageWith(d, kWelcomeEnglish)()) << "the page still waits for its click";
                           // Ctrl on unread text skips nothing.
                           compat::testing::pushKey(d.handle(), true, "Left Ctrl", compat::testing::kCtrl);
                           return true;
                       }});
    d.steps.push_back({"Ctrl held on unread text", [&d] {
                           if (d.holding(40))
                               return false;
                           // Off means no fast-forward began while Ctrl was held.
                           EXPECT_EQ(d.assembly().getExecSpeed()->getMode(), qel::ExecSpeedMode::Off);
                           EXPECT_TRUE(pageWith(d, kWelcomeEnglish)()) << "nothing skipped";
                           compat::testing::pushKey(d.handle(), false, "Left Ctrl");
                           // With the setting that skips unread text too, Ctrl held skips it.
                           d.assembly().getUserSettingManager()->findItem("FastForwardAlways")->setValue(1);
                           return true;
                       }});
    d.steps.push_back({"the skip button on with the setting", [&d] {
                           qel::UserCmdLayer* skip = button(d, kSkipButton);
                           if (!skip || !skip->isEnabled())
                               return false;
                           compat::testing::pushKey(d.handle(), true, "Left Ctrl", compat::testing::kCtrl);
                           return true;
                       }});
    d.steps.push_back({"Ctrl held skips the unread pages to the choice", [&d] {
                           // Ctrl is held until the choice waits; then it is released and the
                           // setting goes back to 0 for the rest of the run.
                           if (!d.waitingAt(demoplay::kChoiceWait))
                               return false;
                           compat::testing::pushKey(d.handle(), false, "Left Ctrl");
                           d.assembly().getUserSettingManager()->findItem("FastForwardAlways")->setValue(0);
                           return true;
                       }});
    d.addHillsChoiceSteps();
    addPageStep(d, "the hills", "hilltop");
    addPageStep(d, "before the movie", "short movie");
    d.steps.push_back({"the movie fills the scene", [&d] {
                           qel::MovieLayer* m = movie(d);
                           // Waits for the movie wait with the movie in state 2, the state that
                           // later steps expect while it runs (state 1 is expected while it is
                           // paused).
                           if (!d.waitingAt(demoplay::kMovieWait) || !m || m->getState() != 2 || d.holding(3))
                               return false;
                           // The movie component's origin is converted into screen coordinates;
                           // adding the rect's own x and y gives its top-left on screen, which
                           // must be 0,0 for a picture covering the whole 800 x 600 scene.
                           nuvo::math::Point origin(0, 0);
                           nuvo::imagecompo::Component::convertPoint(m->getComponent(), origin,
                                                                     d.assembly().getScreenInputComponent().get());
                           const nuvo::math::Rect r = m->getComponent()->getRect();
                           EXPECT_EQ(origin.x + r.x, 0);
                           EXPECT_EQ(origin.y + r.y, 0);
                           EXPECT_EQ(r.width, 800);
                           EXPECT_EQ(r.height, 600);
                           EXPECT_TRUE(framesVisible(d, false)) << "no empty message frame over the movie";
                           // The next step expects this click to have opened the main menu.
                           d.clickAt(400, 300, 3);
                           return true;
                       }});
    d.steps.push_back({"the menu pauses the movie", [&d] {
                           qel::MovieLayer* m = movie(d);
                           if (!mainMenuOpen(d) || !m || d.holding(3))
                               return false;
                           EXPECT_EQ(m->getState(), 1) << "paused under the menu";
                           // The cancel item may not exist yet, so the step waits for it.
                           nuvo::imagecompo::Component* cancel = d.menuItem("MainMenuCancel");
                           if (!cancel)
                               return false;
                           d.clickOn(cancel);
                           return true;
                       }});
    // F9 with no quick save (the one made above set aside for the second run):
    // the box that says so pauses the movie as the menu does.
    d.steps.push_back({"F9 with no quick save during the movie", [&d] {
                           qel::MovieLayer* m = movie(d);
                           // Waits for the menu to close, the movie to play again and the script
                           // to still wait at the movie before it moves the save.
                           if (mainMenuOpen(d) || !m || m->getState() != 2 || !d.waitingAt(demoplay::kMovieWait))
                               return false;
                           const fs::path quick = quickSavePath(d);
                           // With the quick save renamed, F9 finds none and shows its message box
                           // instead of loading.
                           fs::rename(quick, quick.string() + ".aside");
                           d.tapKey("F9");
                           return true;
                       }});
    d.steps.push_back({"the box pauses the movie", [&d] {
                           auto* quickLoad = d.command<qel::UserCmdQuickLoadWui>("QuickLoad");
                           // The box is reached through the quick-load command; the step waits
                           // until its OK button is ready.
                           auto* box = quickLoad ? dynamic_cast<qel::MessageBoxWui*>(quickLoad->getMessageBox()) : nullptr;
                           if (!box || !box->getWindow() || !Driver::ready(box->getWindow()->okButton) || d.holding(5))
                               return false;
                           qel::MovieLayer* m = movie(d);
                           EXPECT_TRUE(m && m->getState() == 1) << "paused under the box";
                           EXPECT_EQ(d.decoder().getCurrentCode(), demoplay::kMovieWait) << "the script waits for the movie";
                           d.clickOn(box->getWindow()->okButton);
                           return true;
                       }});
    d.steps.push_back({"the movie runs on; Enter skips it", [&d] {
                           qel::MovieLayer* m = movie(d);
                           auto* quickLoad = d.command<qel::UserCmdQuickLoadWui>("QuickLoad");
                           if (mainMenuOpen(d) || !quickLoad || quickLoad->isRunning() || !m || m->getState() != 2 ||
                               !d.waitingAt(demoplay::kMovieWait))
                               return false;
                           const fs::path quick = quickSavePath(d);
                           // The save goes back under its own name, because the second run
                           // quick-loads it from the title in the same home folder.
                           fs::rename(quick.string() + ".aside", quick);
                           d.tapKey("Return");
                           return true;
                       }});
    d.steps.push_back({"the wait ended at once", [&d] {
                           // Waits until the script has left the movie wait, plus one more pass.
                           if (d.waitingAt(demoplay::kMovieWait) || d.holding(1))
                               return false;
                           // The skip ended the wait with the movie still playing.
                           qel::MovieLayer* m = movie(d);
                           EXPECT_TRUE(m && m->getState() == 2) << "ended by the skip, not by the movie's end";
                           return true;
                       }});
    d.steps.push_back({"the last page, the frames back", [&d] {
                           // The frames hidden during the movie must be shown again on the last
                           // page.
                           if (!pageWith(d, kEndEnglish)())
                               return false;
                           EXPECT_TRUE(framesVisible(d, true));
                           return true;
                       }});
    addExitSteps(d);
}

// ---- the second run: read text is skipped page after page ----

void addSecondRunSteps(Driver& d, bool& transitionWhileSkipping)
{
    // Loads the save made in the first run; both child runs share one home folder, so the pages
    // read there count as read here.
    d.addQuickLoadFromTitleSteps();
    d.steps.push_back({"after the load the skip button is enabled on read text", [&d] {
                           qel::UserCmdLayer* skip = button(d, kSkipButton);
                           if (!pageWith(d, kWelcomeEnglish)() || !skip || !skip->isEnabled() || d.holding(3))
                               return false;
                           compat::testing::pushKey(d.handle(), true, "Left Ctrl", compat::testing::kCtrl);
                           return true;
                       }});
    // Nothing but Ctrl held: the three pages read before go by without a
    // click, and the rule transition to the sea with them.
    d.steps.push_back({"Ctrl held skips to the choice", [&d, &transitionWhileSkipping] {
                           // Checked on every pass until the choice: any pass with a transition
                           // running while the speed mode is not Off sets the flag that the test
                           // checks afterwards.
                           if (d.assembly().getGraphArea()->isTransitionRunning() &&
                               d.assembly().getExecSpeed()->getMode() != qel::ExecSpeedMode::Off)
                               transitionWhileSkipping = true;
                           if (!d.waitingAt(demoplay::kChoiceWait))
                               return false;
                           compat::testing::pushKey(d.handle(), false, "Left Ctrl");
                           return true;
                       }});
    addExitSteps(d);
}

// ---- full screen ----

// The title menu's item under each of a column of screen points, as the
// pointer finds it.
struct Sweep {
    // The screen rows to visit, in order.
    std::vector<int> ys;
    // Index of the row the pointer moves to on the next pass.
    size_t next = 0;
    // Each visited row mapped to getCurrent() after the move; a negative value means no item was
    // under the pointer.
    std::map<int, int> found;
};

void addSweepSteps(Driver& d, Sweep& sweep, const std::string& name, bool scaled)
{
    d.steps.push_back({name, [&d, &sweep, scaled] {
                           if (!d.titleMenuWaiting())
                               return false;
                           // The item is read one pass after the move, so the engine has handled
                           // the move before the read.
                           if (sweep.next > 0)
                               sweep.found[sweep.ys[sweep.next - 1]] = d.assembly().getSelectCmdExecutor()->getCurrent();
                           // After the last row is recorded, next goes back to 0 and the step
                           // ends; with 28 rows this takes 29 passes.
                           if (sweep.next == sweep.ys.size()) {
                               sweep.next = 0;
                               return true;
                           }
                           int x = 400, y = sweep.ys[sweep.next++];
                           if (scaled) {
                               // The window covers the display; the picture (800 x 600, the
                               // client area's size) fills its width or height, centred, and
                               // the pointer is where the picture's point is drawn.
                               RECT client{};
                               GetClientRect(d.handle(), &client);
                               EXPECT_EQ(client.right, 800);
                               EXPECT_EQ(client.bottom, 600);
                               int w = 0, h = 0;
                               compat::testing::windowPixelSize(d.handle(), w, h);
                               EXPECT_TRUE(w > 800 || h > 600) << w << " x " << h;
                               // The smaller of the two ratios keeps the whole picture on the
                               // display. For example, at 1920 x 1080 the scale is min(2.4, 1.8) =
                               // 1.8, the left margin is (1920 - 1440) / 2 = 240, and x = 400 maps
                               // to int(240 + 400.5 * 1.8) = 960.
                               const double scale = std::min(w / 800.0, h / 600.0);
                               // Adding 0.5 aims at the centre of the picture's pixel, so
                               // truncating to an int does not land on the neighbouring pixel.
                               x = int((w - 800 * scale) / 2 + (x + 0.5) * scale);
                               y = int((h - 600 * scale) / 2 + (y + 0.5) * scale);
                           }
                           compat::testing::pushMouseMove(d.handle(), x, y);
                           return false;
                       }});
}

void addFullScreenSteps(Driver& d, Sweep& windowed, Sweep& full, RECT& before, RECT& after)
{
    // Rows 360, 368 and so on up to 576 make 28 points; both sweeps use the same rows, so their
    // maps can be compared.
    for (int y = 360; y < 580; y += 8)
        windowed.ys.push_back(y);
    full.ys = windowed.ys;
    addSweepSteps(d, windowed, "the title menu under the pointer in a window", false);
    d.steps.push_back({"Alt+Enter", [&d, &before] {
                           // The window rect is taken before the switch, and compared with the
                           // rect taken after coming back.
                           GetWindowRect(d.handle(), &before);
                           // Alt goes down, Return goes down and up with Alt held, then Alt comes
                           // up.
                           compat::testing::pushKey(d.handle(), true, "Left Alt", compat::testing::kAlt);
                           compat::testing::pushKey(d.handle(), true, "Return", compat::testing::kAlt);
                           compat::testing::pushKey(d.handle(), false, "Return", compat::testing::kAlt);
                           compat::testing::pushKey(d.handle(), false, "Left Alt");
                           return true;
                       }});
    d.steps.push_back({"full screen", [&d] {
                           // The step waits for the window to report full screen and for five more
                           // passes before the sweep starts.
                           return d.app().getMainWindow()->isFullscreen() && !d.holding(5);
                       }});
    addSweepSteps(d, full, "the title menu under the pointer in full screen", true);
    d.steps.push_back({"Alt+Enter again", [&d] {
                           compat::testing::pushKey(d.handle(), true, "Left Alt", compat::testing::kAlt);
                           compat::testing::pushKey(d.handle(), true, "Return", compat::testing::kAlt);
                           compat::testing::pushKey(d.handle(), false, "Return", compat::testing::kAlt);
                           compat::testing::pushKey(d.handle(), false, "Left Alt");
                           return true;
                       }});
    d.steps.push_back({"back in a window", [&d, &after] {
                           if (d.app().getMainWindow()->isFullscreen() || d.holding(5))
                               return false;
                           // The rect is taken only after leaving full screen and five more
                           // passes.
                           GetWindowRect(d.handle(), &after);
                           return true;
                       }});
    d.steps.push_back({"exit from the title", [&d] {
                           if (!d.titleMenuWaiting())
                               return false;
                           for (int i = 0; i < 5; ++i)
                               d.tapKey("Down");
                           return true;
                       }});
    // The exit is confirmed by the same answer step that addExitSteps uses.
    d.addDecideSteps(4, "exit chosen");
    d.addExitAnswerStep();
}

TEST(DemoRun, DISABLED_InputFirstRun)
{
    // The DISABLED_ tests run only as child processes, started by name through runChild in the
    // tests at the end of this file.
    Driver driver;
    addFirstRunSteps(driver);
    demoplay::playInThisProcess(driver);
}

TEST(DemoRun, DISABLED_InputSecondRun)
{
    Driver driver;
    bool transitionWhileSkipping = false;
    addSecondRunSteps(driver, transitionWhileSkipping);
    demoplay::playInThisProcess(driver);
    // The flag was set while the steps played, so it is read after playInThisProcess returns.
    EXPECT_FALSE(transitionWhileSkipping) << "a transition played while fast-forwarding";
}

TEST(DemoRun, DISABLED_FullScreen)
{
    Driver driver;
    Sweep windowed, full;
    RECT before{}, after{};
    addFullScreenSteps(driver, windowed, full, before, after);
    demoplay::playInThisProcess(driver);
    // Every point finds the same item in full screen as in the window.
    EXPECT_EQ(full.found, windowed.found);
    // Each found item index sets its bit: item 3 sets 8, and a negative value adds nothing. 0x1F
    // therefore means items 0 to 4 were each found at least once.
    int items = 0;
    for (const auto& [y, current] : windowed.found)
        items |= current >= 0 ? 1 << current : 0;
    EXPECT_EQ(items, 0x1F) << "the sweep crosses all five items";
    // Leaving full screen puts the window back where it was.
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, 800);
    EXPECT_EQ(after.bottom - after.top, 600);
}

TEST(DemoPlayerInput, FrameButtonsHideFramesMovieSkipAndUnreadText)
{
    // RO2_DEMO_SCENARIO names the scenario that each child run plays.
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO));
    testsupport::TempDir home;
    testsupport::TempDir folder;
    // Both children get the same home and folder, so the second finds the first's quick save and
    // its read pages.
    demoplay::expectCleanRun(demoplay::runChild("input1", "InputFirstRun", home.path(), folder.path()),
                             "yes to exit");
    // The pages read there are skipped by Ctrl held after a quick load.
    demoplay::expectCleanRun(demoplay::runChild("input2", "InputSecondRun", home.path(), folder.path()),
                             "yes to exit");
}

TEST(DemoPlayerInput, PointerInFullScreenFindsWhatIsDrawnAndTheWindowComesBack)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO));
    testsupport::TempDir home;
    testsupport::TempDir folder;
    demoplay::expectCleanRun(demoplay::runChild("fullscreen", "FullScreen", home.path(), folder.path()),
                             "yes to exit");
}

} // namespace

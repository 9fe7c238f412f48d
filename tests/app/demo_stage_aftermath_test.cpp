// What the demo's action stage leaves behind, each run in a process of its
// own (see demo_driver.h): the title's menu takes the mouse again after a
// stage and its result; H, where no message frame of the story shows (the
// title, the stage, its result), does nothing: it brings no frame of the
// story back, stops no play, waits for no click, and the next click on the
// result's or the title's menu chooses; a play whose replay cannot be written
// is told at the end of the stage, with the cause, and its result offers no
// replay to watch; records that cannot be saved are told there once, and not
// again at the exit.
#include "tests/app/demo_stage_kit.h"

#include "compat/testing/faults.h"
#include "compat/testing/messagebox.h"

#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "player/SimpleUserCmds.h"
#include "scene/LayerManager.h"
#include "script/PauseState.h"
#include "text/TextAreaLayer.h"
#include "ui/compo/ScreenInputComponent.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using demoplay::Driver;
using demostage::game;
using demostage::model;

// Passes a step gives the engine to answer the pointer before the run goes
// on by the keys (and the parent reads the note of what failed).
constexpr int kAnswerPasses = 60;

// The centre of a waiting choice, in the coordinates of the window's client area.
bool choiceCentre(Driver& d, size_t index, nuvo::math::Point& at)
{
    const auto& choices = d.assembly().getSelectCmdExecutor()->getChoices();
    if (index >= choices.size() || !choices[index].layer)
        return false;
    const auto rects = choices[index].layer->getInlineRangeRects(choices[index].range);
    if (rects.empty())
        return false;
    at = nuvo::math::Point(rects[0].x + rects[0].width / 2, rects[0].y + rects[0].height / 2);
    nuvo::imagecompo::Component::convertPoint(choices[index].layer->getComponent(), at,
                                              d.assembly().getScreenInputComponent().get());
    return true;
}

bool highlighted(Driver& d, size_t index)
{
    const auto& choices = d.assembly().getSelectCmdExecutor()->getChoices();
    if (index >= choices.size() || !choices[index].layer)
        return false;
    const auto& list = choices[index].layer->getHighlightedRanges();
    return std::find(list.begin(), list.end(), choices[index].range) != list.end();
}

// The layer whose component the pointer finds at a point of the window, or
// a text saying there is none.
std::string layerUnder(Driver& d, const nuvo::math::Point& at)
{
    const nuvo::imagecompo::InputTarget target =
        d.assembly().getScreenInputComponent()->findInputTargetAt(at.x, at.y, 0x1);
    int32_t id = 0;
    for (nuvo::imagecompo::Component* c = target.component; c; c = c->getParent())
        if (d.assembly().getLayerManager()->findLayerIdByComponent(c, &id))
            return "layer " + std::to_string(id);
    return target.component ? "a component of no layer" : "nothing";
}

// From the title, "Action stage", a play given up, the result, and back to
// the title by the keys.
void addStageAndBackSteps(Driver& d)
{
    demostage::addStartSteps(d, nullptr);
    demostage::addKeyAfterStep(d, "give up", 10, "G");
    d.steps.push_back({"the result", [&d] {
                           if (!demostage::stageMenuWaiting(d))
                               return false;
                           demostage::tapDown(d, 3);
                           return true;
                       }});
    d.addDecideSteps(demostage::kTitleChoice, "back to the title");
}

// At the title after the stage, the pointer over each item of the menu, from
// "Exit" up to "Start", highlights it; a click on "Start" starts the story.
// Should the pointer do nothing, the run goes on by the keys.
void addPointerAtTitleSteps(Driver& d, std::vector<std::string>& notes)
{
    static nuvo::math::Point at;
    static int item = 0;
    static int passes = 0;
    static bool byKeys = false;
    d.steps.push_back({"the title again", [&d, &notes] {
                           if (!d.titleMenuWaiting() || d.holding(3) || !choiceCentre(d, 0, at))
                               return false;
                           notes.push_back("under Start: " + layerUnder(d, at));
                           item = int(d.assembly().getSelectCmdExecutor()->getChoices().size());
                           passes = kAnswerPasses;
                           return true;
                       }});
    d.steps.push_back({"the pointer over each item", [&d, &notes] {
                           const bool lit =
                               item < 5 && d.assembly().getSelectCmdExecutor()->getCurrent() == item && highlighted(d, size_t(item));
                           if (!lit && ++passes < kAnswerPasses)
                               return false;
                           if (item < 5)
                               notes.push_back("item " + std::to_string(item) + (lit ? " highlighted" : " not highlighted"));
                           if (item == 0) {
                               d.clickAt(at.x, at.y);
                               passes = 0;
                               return true;
                           }
                           --item;
                           if (!choiceCentre(d, size_t(item), at))
                               return false;
                           compat::testing::pushMouseMove(d.handle(), at.x, at.y);
                           passes = 0;
                           return false;
                       }});
    d.steps.push_back({"the story begins", [&d, &notes] {
                           if (d.pageShown()) {
                               notes.push_back(byKeys ? "the keys started the story" : "the click started the story");
                               return true;
                           }
                           if (++passes >= kAnswerPasses && !byKeys && d.titleMenuWaiting()) {
                               // The click did nothing: Start by the keys.
                               byKeys = true;
                               d.tapKey("Down");
                               d.tapKey("Return");
                           }
                           return false;
                       }});
}

// The story's message frame and its buttons (the frames H hides).
constexpr int32_t kFrameLayers[] = {150, 160, 161, 162, 163};

// Whether a frame of the story shows: one of its layers is there, visible.
bool storyFrameShown(Driver& d)
{
    for (int32_t id : kFrameLayers) {
        const qel::ManagedLayerPtr layer = d.assembly().getLayerManager()->getLayer(id);
        if (layer && layer->getComponent() && layer->getComponent()->isVisible())
            return true;
    }
    return false;
}

// The story from its first page to the title again: pages clicked on, the
// first choice taken, the movie skipped.
void addStoryToTheEndSteps(Driver& d)
{
    static bool inStory = false;
    static int passes = 0;
    d.addTitleChoiceSteps(0);
    d.steps.push_back({"the story to its end", [&d] {
                           inStory = inStory || d.pageShown();
                           if (inStory && d.titleMenuWaiting())
                               return true;
                           // A key or a click now and then, once the last one has been answered.
                           if (++passes % 20 != 0)
                               return false;
                           const auto& select = *d.assembly().getSelectCmdExecutor();
                           if (d.pageShown())
                               d.clickOn(d.assembly().getScreenArea().get());
                           else if (inStory && d.waitingAt(demoplay::kChoiceWait))
                               d.tapKey(select.getCurrent() < 0 ? "Down" : "Return");
                           else if (d.waitingAt(demoplay::kMovieWait))
                               d.tapKey("Return");
                           return false;
                       }});
}

// H, then a click once the frames are back or after a while: notes whether H
// ran, whether it stopped the running play, and whether a frame of the story
// shows afterwards, each under the name of the place.
void addHideAndClickSteps(Driver& d, std::vector<std::string>& notes, const std::string& place)
{
    struct State {
        int passes = 0;
        uint32_t frames = 0;
        bool ran = false;
    };
    auto state = std::make_shared<State>();
    d.steps.push_back({"H at " + place, [&d, state] {
                           if (d.holding(3))
                               return false;
                           lumo::FieldModel* m = model(d);
                           state->frames = m ? m->getFrameCount() : 0;
                           d.tapKey("H");
                           return true;
                       }});
    d.steps.push_back({"after H at " + place, [&d, &notes, state, place] {
                           auto* hide = d.command<qel::UserCmdHideFrames>("HideFrames");
                           state->ran = state->ran || (hide && hide->isRunning());
                           if (++state->passes < kAnswerPasses)
                               return false;
                           lumo::FieldModel* m = model(d);
                           if (state->ran)
                               notes.push_back(place + ": H ran");
                           if (m && m->isPlaying() && m->getFrameCount() < state->frames + 10)
                               notes.push_back(place + ": H stopped the play");
                           if (m && d.assembly().getPauseState()->getPauseCount() > 0)
                               notes.push_back(place + ": the stage paused after H");
                           d.clickAt(400, 300);
                           state->passes = 0;
                           return true;
                       }});
    d.steps.push_back({"after the click at " + place, [&d, &notes, state, place] {
                           auto* hide = d.command<qel::UserCmdHideFrames>("HideFrames");
                           if ((hide && hide->isRunning()) || ++state->passes < 10)
                               return false;
                           if (storyFrameShown(d))
                               notes.push_back(place + ": a frame of the story shows");
                           return true;
                       }});
}

// The pointer on a choice of the waiting menu (by its index), H, then a
// click there: notes whether H ran and whether the click chose. When it did
// not, the run goes on by the keys. Then waits until `chosen` sees where the
// choice leads.
void addHideThenChooseSteps(Driver& d, std::vector<std::string>& notes, const std::string& place, size_t choice,
                            const std::function<bool()>& chosen)
{
    struct State {
        int passes = 0;
        bool ran = false;
        bool byKeys = false;
        nuvo::math::Point at;
    };
    auto state = std::make_shared<State>();
    d.steps.push_back({"the pointer on the choice at " + place, [&d, state, choice] {
                           if (d.holding(3) || !choiceCentre(d, choice, state->at))
                               return false;
                           compat::testing::pushMouseMove(d.handle(), state->at.x, state->at.y);
                           return true;
                       }});
    d.steps.push_back({"H at " + place, [&d, state, choice] {
                           // Once the choice is lit (or the pointer had its time).
                           if (d.assembly().getSelectCmdExecutor()->getCurrent() != int32_t(choice) &&
                               ++state->passes < kAnswerPasses)
                               return false;
                           d.tapKey("H");
                           state->passes = 0;
                           return true;
                       }});
    d.steps.push_back({"a click on the choice at " + place, [&d, state] {
                           auto* hide = d.command<qel::UserCmdHideFrames>("HideFrames");
                           state->ran = state->ran || (hide && hide->isRunning());
                           if (++state->passes < 10)
                               return false;
                           d.clickAt(state->at.x, state->at.y);
                           state->passes = 0;
                           return true;
                       }});
    d.steps.push_back({"the choice taken at " + place, [&d, &notes, state, place, choice] {
                           if (d.assembly().getSelectCmdExecutor()->getState() == qel::SelectCmdExecutor::kIdle) {
                               if (state->ran)
                                   notes.push_back(place + ": H ran");
                               notes.push_back(place + (state->byKeys ? ": the click did nothing" : ": the click chose"));
                               return true;
                           }
                           if (++state->passes >= kAnswerPasses && !state->byKeys) {
                               // The same choice by the keys.
                               state->byKeys = true;
                               const int32_t current = d.assembly().getSelectCmdExecutor()->getCurrent();
                               const int moves = int(choice) - (current < 0 ? -1 : current);
                               demostage::tapDown(d, std::max(moves, 0));
                               for (int i = moves; i < 0; ++i)
                                   d.tapKey("Up");
                               d.tapKey("Return");
                           }
                           return false;
                       }});
    d.steps.push_back({"where the choice leads from " + place, chosen});
}

// The save folder turns read-only while a play runs (every file written
// through a temporary name fails as it would there); at the result the box
// that told it is noted and the folder mended.
// The save folder turns read-only during the play; at the result it is
// mended, or stays so until the program has ended.
void addUnkeptReplaySteps(Driver& d, std::vector<std::string>& notes, bool mendAtTheResult)
{
    demostage::addStartSteps(d, nullptr);
    d.steps.push_back({"the folder turns read-only, give up", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->isWaitingForStart() || m->getFrameCount() < 10)
                               return false;
                           compat::testing::takeMessageBoxes();
                           compat::testing::setFileCreateFails(".tmp", ERROR_WRITE_PROTECT);
                           d.tapKey("G");
                           return true;
                       }});
    d.steps.push_back({"the result", [&d, &notes, mendAtTheResult] {
                           const auto& select = *d.assembly().getSelectCmdExecutor();
                           if (!d.waitingAt(demoplay::kChoiceWait) || select.getState() != qel::SelectCmdExecutor::kSelecting ||
                               d.assembly().getGraphArea()->isTransitionRunning() || d.holding(3))
                               return false;
                           if (mendAtTheResult)
                               compat::testing::setFileCreateFails("", ERROR_SUCCESS);
                           notes.push_back("choices " + std::to_string(select.getChoices().size()));
                           const auto boxes = compat::testing::takeMessageBoxes();
                           notes.push_back("boxes " + std::to_string(boxes.size()));
                           const auto field = d.assembly().getPlayingRecord()->findFieldRecord(demostage::kStageField);
                           if (field && !field->recent.empty() && field->recent[0]->replayName.empty())
                               notes.push_back("the play is filed without a replay");
                           for (const auto& box : boxes) {
                               // One line a note: the box's text, its lines joined by " | ".
                               std::string text = box.text;
                               for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
                                   text.replace(at, 1, " | ");
                               notes.push_back("box " + text);
                           }
                           // "Back to the title", the last choice.
                           demostage::tapDown(d, int(select.getChoices().size()));
                           return true;
                       }});
    d.steps.push_back({"back to the title", [&d] {
                           const auto& select = *d.assembly().getSelectCmdExecutor();
                           if (select.getCurrent() + 1 != int32_t(select.getChoices().size()))
                               return false;
                           d.tapKey("Return");
                           return true;
                       }});
    demostage::addExitFromTitleSteps(d);
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The user.log somewhere below a folder, or an empty text.
std::string userLogBelow(const std::filesystem::path& folder)
{
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().filename() == "user.log")
            return readAll(e.path());
    return {};
}

bool hasNote(const demoplay::RunResult& run, const std::string& note)
{
    return std::find(run.notes.begin(), run.notes.end(), note) != run.notes.end();
}

std::string notesOf(const demoplay::RunResult& run)
{
    std::string text;
    for (const std::string& note : run.notes)
        text += note + "\n";
    return text;
}

} // namespace

TEST(DemoRun, DISABLED_TitleAfterStage)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>& notes) {
        addStageAndBackSteps(d);
        addPointerAtTitleSteps(d, notes);
        d.addMenuSteps("Exit");
        d.addExitAnswerStep();
    });
}

TEST(DemoPlay, AfterAStageAndItsResultEveryItemOfTheTitleTakesThePointerAndStartItsClick)
{
    testsupport::TempDir home;
    const demoplay::RunResult run = demostage::playToTheEnd("title", "TitleAfterStage", home.path());
    EXPECT_TRUE(hasNote(run, "under Start: layer 202")) << "the title menu's text area is under the pointer\n"
                                                        << notesOf(run);
    for (int item = 0; item < 5; ++item)
        EXPECT_TRUE(hasNote(run, "item " + std::to_string(item) + " highlighted")) << notesOf(run);
    EXPECT_TRUE(hasNote(run, "the click started the story")) << notesOf(run);
}

TEST(DemoRun, DISABLED_HideAroundTheStage)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>& notes) {
        addStoryToTheEndSteps(d);
        d.steps.push_back({"the title after the story", [&d, &notes] {
                               if (!d.titleMenuWaiting() || d.holding(3))
                                   return false;
                               if (storyFrameShown(d))
                                   notes.push_back("the title: a frame of the story shows before H");
                               return true;
                           }});
        addHideAndClickSteps(d, notes, "the title");
        demostage::addStartSteps(d, nullptr);
        demostage::addKeyAfterStep(d, "the stage plays", 30, "Right");
        addHideAndClickSteps(d, notes, "the stage");
        d.steps.push_back({"give up", [&d] {
                               if (!model(d))
                                   return false;
                               d.tapKey("G");
                               return true;
                           }});
        d.steps.push_back({"the result", [&d] { return demostage::stageMenuWaiting(d) && !d.holding(3); }});
        addHideAndClickSteps(d, notes, "the result");
        d.steps.push_back({"the result's menu", [&d] {
                               if (!demostage::stageMenuWaiting(d))
                                   return false;
                               demostage::tapDown(d, 3);
                               return true;
                           }});
        d.addDecideSteps(demostage::kTitleChoice, "back to the title");
        d.steps.push_back({"the title after the stage", [&d, &notes] {
                               if (!d.titleMenuWaiting() || d.holding(3))
                                   return false;
                               if (storyFrameShown(d))
                                   notes.push_back("the title after the stage: a frame of the story shows");
                               return true;
                           }});
        demostage::addExitFromTitleSteps(d);
    });
}

TEST(DemoPlay, HidingTheFramesBringsNoFrameOfTheStoryOverTheTitleTheStageOrItsResult)
{
    testsupport::TempDir home;
    const demoplay::RunResult run = demostage::playToTheEnd("hide", "HideAroundTheStage", home.path());
    // No frame of the story shows at the title, in the stage or at its
    // result: H does nothing there, and nowhere does a frame come back.
    EXPECT_EQ(notesOf(run), "");
}

TEST(DemoRun, DISABLED_HideThenChoose)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>& notes) {
        demostage::addStartSteps(d, nullptr);
        demostage::addKeyAfterStep(d, "give up", 10, "G");
        d.steps.push_back({"the result", [&d] { return demostage::stageMenuWaiting(d); }});
        addHideThenChooseSteps(d, notes, "the result", demostage::kTitleChoice, [&d] { return d.titleMenuWaiting(); });
        addHideThenChooseSteps(d, notes, "the title", 0, [&d] { return d.pageShown(); });
        d.addMenuSteps("Exit");
        d.addExitAnswerStep();
    });
}

// On a fresh profile: H at the stage's result, then a click on "Back to the
// title" goes to the title; H there, then a click on "Start" starts the story.
TEST(DemoPlay, AClickAfterHOnTheResultOrTheTitleChoosesAtOnce)
{
    testsupport::TempDir home;
    const demoplay::RunResult run = demostage::playToTheEnd("choose", "HideThenChoose", home.path());
    EXPECT_EQ(notesOf(run), "the result: the click chose\nthe title: the click chose\n");
}

TEST(DemoRun, DISABLED_UnkeptReplay)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>& notes) { addUnkeptReplaySteps(d, notes, true); });
}

TEST(DemoRun, DISABLED_UnkeptRecordsToTheEnd)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>& notes) { addUnkeptReplaySteps(d, notes, false); });
}

TEST(DemoPlay, AReplayThatCannotBeWrittenIsToldAtTheEndOfTheStageAndNotOffered)
{
    using demoplay::cp932;
    testsupport::TempDir home, folder;
    const demoplay::RunResult run = demoplay::runChild("unkept", "UnkeptReplay", home.path(), folder.path());
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.lastStep, "yes to exit") << run.output;
    EXPECT_TRUE(hasNote(run, "the play is filed without a replay")) << notesOf(run);
    // "Try again" and "Back to the title" only.
    EXPECT_TRUE(hasNote(run, "choices 2")) << notesOf(run);
    // Told once, in a box that came before the result, in both languages,
    // with the cause in words and the file.
    ASSERT_TRUE(hasNote(run, "boxes 1")) << notesOf(run);
    std::string box;
    for (const std::string& note : run.notes)
        if (note.rfind("box ", 0) == 0)
            box = note;
    for (const std::string& part :
         {cp932("フィールド 1 のプレイのリプレイファイルを書き込めませんでした。") +
              " | Could not write the replay file of the play of field 1.",
          cp932("このプレイのリプレイは見られません。") + " | There is no replay of this play to watch.",
          cp932("フォルダーは読み取り専用です。") + " | The folder is read-only.",
          std::string("_00.rep]"),
          cp932("プレイの記録 (クリアしたステージ、既読の文章) をセーブできませんでした。") +
              " | The records of play (cleared stages, read text) could not be saved."})
        EXPECT_NE(box.find(part), std::string::npos) << part << "\nin " << box;
    // The log keeps the same, in both languages, and no error number.
    const std::string log = userLogBelow(home.path());
    EXPECT_NE(log.find(cp932("フィールド 1 のプレイのリプレイファイルを書き込めませんでした。") +
                       "\nCould not write the replay file of the play of field 1.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(cp932("フォルダーは読み取り専用です。") + "\nThe folder is read-only."), std::string::npos) << log;
    EXPECT_EQ(log.find("(error "), std::string::npos) << log;
}

// The save folder stays read-only from the play to the end of the program:
// the records that cannot be saved are told at the end of the stage, and the
// write at the exit, failing for the same cause, tells them no more.
TEST(DemoPlay, RecordsThatCannotBeSavedAreToldOnceNotAgainAtTheExit)
{
    testsupport::TempDir home, folder;
    const demoplay::RunResult run = demoplay::runChild("unkept-to-the-end", "UnkeptRecordsToTheEnd", home.path(),
                                                       folder.path());
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.lastStep, "yes to exit") << run.output;
    ASSERT_TRUE(hasNote(run, "boxes 1")) << notesOf(run);
    // Every report of the run is in the log: the records' failure once.
    const std::string log = userLogBelow(home.path());
    const std::string records = "The records of play (cleared stages, read text) could not be saved.";
    size_t told = 0;
    for (size_t at = log.find(records); at != std::string::npos; at = log.find(records, at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << log;
    EXPECT_NE(log.find("The folder is read-only."), std::string::npos) << log;
}

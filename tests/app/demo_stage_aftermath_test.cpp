// What the demo's action stage leaves behind, each run in a process of its
// own (see demo_driver.h): the title's menu takes the mouse again after a
// stage and its result; H in a stage brings no frame of the story over the
// stage, its result or the title.
#include "tests/app/demo_stage_kit.h"

#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "scene/LayerManager.h"
#include "text/TextAreaLayer.h"
#include "ui/compo/ScreenInputComponent.h"

#include <algorithm>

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

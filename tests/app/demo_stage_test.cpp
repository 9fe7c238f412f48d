// The demo's action stage end to end, in a process of its own (see
// demo_driver.h): "Action stage" from the title, the play started early,
// help asked and given up through the player's keys, the result with the
// recorded play, "Watch the replay" played to the live play's step, "Try
// again" given up through the player command's key, back to the title and out.
// What the window shows is read back from the render device after the whole
// frame is drawn: the field under the empty 2D screen, the help text over
// the field, the result with its thumbnail.
#include "tests/app/demo_stage_kit.h"

#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "field/FieldView.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "render3d/RenderManager.h"
#include "scene/ColorLayer.h"
#include "scene/LayerManager.h"
#include "text/TextAreaLayer.h"
#include "tests/support/reference_frames.h"

#include <limits>

namespace {

using demoplay::Driver;
using demoplay::kClickWait;
using demostage::game;
using demostage::kStageField;
using demostage::kWaitEvents;
using demostage::model;
using demostage::stageMenuWaiting;
using demostage::StepWatch;
using testsupport::PictureRegion;

constexpr int32_t kStageText = 203;
constexpr int32_t kStageHelpPanel = 204;
constexpr int32_t kReplayLabel = 205;
constexpr int32_t kReplayPanel = 206;

// The frame the window shows, read from the render device after every other
// element has drawn, with the field view's own picture of the same frame.
// Armed for one frame at a time: a read-back is dear.
struct FrameProbe : nuvo::d3d::RenderElement {
    std::shared_ptr<lumo::FieldView> view;
    bool armed = false;
    nuvo::image::ImagePtr frame;
    nuvo::image::ImagePtr field;

    void render(nuvo::d3d::RenderDevice& device) override
    {
        if (!armed)
            return;
        armed = false;
        frame = device.getRenderTargetImage();
        field = view ? view->getScreenShot() : nullptr;
        // The view belongs to the stage, which may end before the program.
        view.reset();
    }
};

const std::shared_ptr<FrameProbe>& probeElement()
{
    static const auto element = std::make_shared<FrameProbe>();
    return element;
}
FrameProbe& probe() { return *probeElement(); }

// The next frame drawn is read (with the running stage's view, if any).
void armProbe(Driver& d)
{
    FrameProbe& p = probe();
    ro2::Ro2GameScene* scene = game(d).getScene();
    p.view = scene ? scene->getFieldManager().getView() : nullptr;
    p.frame.reset();
    p.field.reset();
    p.armed = true;
    // Last of all elements; adding it again keeps it there.
    d.assembly().getRenderManager()->addElement(probeElement(), std::numeric_limits<int32_t>::max());
    d.assembly().getRenderManager()->requestRedraw();
}

// The frame against its reference beside this file (rewritten with
// RO2_DEMO_REWRITE_REFERENCES=1, as the demo's other frames).
void expectReference(const nuvo::image::Image& frame, const std::string& name)
{
    EXPECT_TRUE(testsupport::matchesReference(frame, demoplay::referencePath(name), "RO2_DEMO_REWRITE_REFERENCES"));
}

// The share of boxes of a region alike in the frame and in the field view's
// picture of it.
double shareLikeTheField(const FrameProbe& p, const PictureRegion& r)
{
    const int w = r.width / 4, h = r.height / 4;
    return testsupport::shareAlike(testsupport::boxAverage(*p.frame, r, w, h),
                                   testsupport::boxAverage(*p.field, r, w, h));
}

// The window shows the field: the frame is no flat colour, and where the 2D
// screen is empty it is the field view's own picture.
void expectFieldShown(const FrameProbe& p, const PictureRegion& empty2d, const std::string& name)
{
    ASSERT_TRUE(p.frame) << name;
    ASSERT_TRUE(p.field) << name << ": the stage's view has a picture";
    ASSERT_EQ(p.frame->width, 800);
    ASSERT_EQ(p.frame->height, 600);
    const uint32_t centre = p.frame->getPixel(400, 300);
    size_t differing = 0, sampled = 0;
    for (int y = 0; y < 600; y += 5)
        for (int x = 0; x < 800; x += 5, ++sampled) {
            const uint32_t c = p.frame->getPixel(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((c >> shift) & 0xFF) - int((centre >> shift) & 0xFF)) > 16) {
                    ++differing;
                    break;
                }
        }
    EXPECT_GT(differing, sampled / 5) << name << ": the window shows (nearly) one flat colour";
    EXPECT_GE(shareLikeTheField(p, empty2d), 0.98) << name << ": the field does not show where the 2D screen is empty";
}

size_t recordedPlays(Driver& d)
{
    const auto field = d.assembly().getPlayingRecord()->findFieldRecord(kStageField);
    return field ? field->recent.size() : 0;
}

// The stage's text area (help and result) shows its whole text.
bool helpTextShown(Driver& d)
{
    auto area = boost::dynamic_pointer_cast<qel::textarealayer::TextAreaLayer>(
        d.assembly().getLayerManager()->getLayer(kStageText));
    return area && !area->isRevealing() && !area->getInlines().empty() &&
           area->getShownCount() == area->getInlines().size();
}

// Where the stage's text area puts its text.
nuvo::math::Rect stageTextRect(Driver& d)
{
    auto area = boost::dynamic_pointer_cast<qel::textarealayer::TextAreaLayer>(
        d.assembly().getLayerManager()->getLayer(kStageText));
    return area ? area->getTextRect() : nuvo::math::Rect();
}

// Waits for the probe's frame, then runs the check.
void addFrameStep(Driver& d, const std::string& name, std::function<void(const FrameProbe&)> check)
{
    d.steps.push_back({name, [check] {
                           if (!probe().frame)
                               return false;
                           check(probe());
                           return true;
                       }});
}

// The frames of a replay's last steps (those of the live play's) are read
// until the stage is gone; the last one read is the replay's last frame.
FrameProbe& lastReplayFrame()
{
    static FrameProbe last;
    return last;
}
void addReplayEndSteps(Driver& d, const StepWatch& live)
{
    d.steps.push_back({"the replay's last frames", [&d, &live] {
                           if (probe().frame && probe().field) {
                               lastReplayFrame().frame = probe().frame;
                               lastReplayFrame().field = probe().field;
                           }
                           if (!game(d).getScene())
                               return true;
                           lumo::FieldModel* m = model(d);
                           if (!probe().armed && m && m->getFrameCount() + 5 >= live.frames)
                               armProbe(d);
                           return false;
                       }});
}

// The result's frame against its reference, then "Watch the replay" and the
// replay's model watched.
void addResultThenReplaySteps(Driver& d, const std::string& name, const std::string& reference, StepWatch& replay)
{
    addFrameStep(d, name, [&d, reference](const FrameProbe& p) {
        if (p.frame)
            expectReference(*p.frame, reference);
        d.tapKey("Down");
    });
    d.addDecideSteps(demostage::kReplayChoice, "watch the replay");
    demostage::addReplayPlaysStep(d, replay);
}

// Over the field, the 2D screen is empty but for the help text low on it.
const PictureRegion kAboveTheText{0, 0, 800, 392};
const PictureRegion kHelpText{100, 404, 600, 48};
const PictureRegion kWholeFrame{0, 0, 800, 600};
// A strip of the help's panel left of its lines, and the replay's label
// with its panel at the top left; below the label the field shows.
const PictureRegion kHelpPanelMargin{64, 400, 24, 150};
const PictureRegion kReplayLabelArea{8, 8, 240, 32};
const PictureRegion kBelowTheReplayLabel{0, 48, 800, 552};

// The mean of (3 R + 6 G + B) / 10 over a region of a picture.
double meanLuma(const nuvo::image::Image& image, const PictureRegion& r)
{
    double sum = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const uint32_t c = image.getPixel(x, y);
            sum += (3.0 * double((c >> 16) & 0xFF) + 6.0 * double((c >> 8) & 0xFF) + double(c & 0xFF)) / 10.0;
        }
    return sum / double(r.width * r.height);
}

// The share of a region's pixels at least as light as the luma given.
double lightShare(const nuvo::image::Image& image, const PictureRegion& r, int luma)
{
    int light = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const uint32_t c = image.getPixel(x, y);
            light += int((c >> 16) & 0xFF) * 3 + int((c >> 8) & 0xFF) * 6 + int(c & 0xFF) >= luma * 10 ? 1 : 0;
        }
    return double(light) / double(r.width * r.height);
}

template <class T>
boost::shared_ptr<T> layerAs(Driver& d, int32_t id)
{
    return boost::dynamic_pointer_cast<T>(d.assembly().getLayerManager()->getLayer(id));
}

void addStageSteps(Driver& d, std::vector<std::string>& notes)
{
    static StepWatch live, replay;
    static uint32_t helpFrame = 0;
    static nuvo::math::Rect helpRect;
    // The countdown runs; a jump starts the play early.
    demostage::addStartSteps(d, &live);
    // The window shows the field once the play runs: nothing of the 2D
    // screen lies over it.
    d.steps.push_back({"the play runs", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || !m->isPlaying() || m->getFrameCount() < 5)
                               return false;
                           armProbe(d);
                           return true;
                       }});
    addFrameStep(d, "the field in the window", [](const FrameProbe& p) {
        expectFieldShown(p, kWholeFrame, "the play");
        if (p.frame)
            expectReference(*p.frame, "stage_play");
    });
    // Help: the field stands still under the help text until a click.
    d.steps.push_back({"help asked", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->isWaitingForStart() || m->getFrameCount() < 10)
                               return false;
                           helpFrame = m->getFrameCount();
                           d.tapKey("F1");
                           return true;
                       }});
    d.steps.push_back({"help shown", [&d] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           if (!scene || !d.waitingAt(kClickWait) || !scene->getFieldManager().hasScriptHold() ||
                               !helpTextShown(d) || d.holding(3))
                               return false;
                           helpRect = stageTextRect(d);
                           armProbe(d);
                           return true;
                       }});
    addFrameStep(d, "the help text over the field", [&d](const FrameProbe& p) {
        expectFieldShown(p, kAboveTheText, "help");
        if (p.frame && p.field) {
            EXPECT_LT(shareLikeTheField(p, kHelpText), 0.9) << "the help text shows over the field";
            // The lines sit on a dark panel: beside them the field is dimmed
            // to well under half its lightness.
            EXPECT_LT(meanLuma(*p.frame, kHelpPanelMargin), 0.5 * meanLuma(*p.field, kHelpPanelMargin));
            EXPECT_LT(meanLuma(*p.frame, kHelpPanelMargin), 90.0);
        }
        EXPECT_TRUE(layerAs<qel::ColorLayer>(d, kStageHelpPanel)) << "the help's panel";
        if (p.frame)
            expectReference(*p.frame, "stage_help");
        d.tapKey("Return");
    });
    demostage::addHelpAnsweredStep(d, "help answered");
    d.steps.push_back({"the help's panel goes with it", [&d] {
                           EXPECT_FALSE(layerAs<qel::ColorLayer>(d, kStageHelpPanel));
                           return true;
                       }});
    demostage::addKeyAfterStep(d, "the stage plays", 30, "G");
    // The end's handler ends the game within the pass that ends the play, so
    // the result is where the end shows.
    d.steps.push_back({"the result", [&d, &notes] {
                           if (!stageMenuWaiting(d) || d.holding(3))
                               return false;
                           EXPECT_FALSE(game(d).getScene()) << "the game ended before the result";
                           EXPECT_EQ(recordedPlays(d), 1u) << "the ended play was recorded";
                           const auto field = d.assembly().getPlayingRecord()->findFieldRecord(kStageField);
                           if (field && !field->recent.empty()) {
                               EXPECT_FALSE(field->recent[0]->cleared) << "given up";
                               EXPECT_FALSE(field->recent[0]->replayName.empty());
                           }
                           notes.push_back("result shown");
                           armProbe(d);
                           return true;
                       }});
    addResultThenReplaySteps(d, "the result in the window", "stage_result", replay);
    // A replay says so in both languages, at the top left on a dark panel,
    // while it plays.
    d.steps.push_back({"the replay is labelled", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m || m->getFrameCount() < 5)
                               return false;
                           const auto label = layerAs<qel::textarealayer::TextAreaLayer>(d, kReplayLabel);
                           EXPECT_TRUE(label) << "the replay's label";
                           // "リプレイ再生中　Replay"
                           if (label) {
                               EXPECT_EQ(label->getShownCount(), 14u);
                           }
                           EXPECT_TRUE(layerAs<qel::ColorLayer>(d, kReplayPanel)) << "the label's panel";
                           armProbe(d);
                           return true;
                       }});
    addFrameStep(d, "the replay's label in the window", [](const FrameProbe& p) {
        if (!p.frame || !p.field)
            return;
        EXPECT_LT(meanLuma(*p.frame, kReplayLabelArea), 0.6 * meanLuma(*p.field, kReplayLabelArea));
        EXPECT_GT(lightShare(*p.frame, kReplayLabelArea, 200), 0.05) << "the label's letters";
        EXPECT_GE(shareLikeTheField(p, kBelowTheReplayLabel), 0.98);
    });
    // The recorded help press does not stop the replay: no handler waits
    // for a click there.
    d.steps.push_back({"the replay passes the help press", [&d] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           lumo::FieldModel* m = model(d);
                           if (!scene || !m || m->getFrameCount() < helpFrame + 10)
                               return false;
                           EXPECT_FALSE(scene->getFieldManager().hasScriptHold());
                           EXPECT_FALSE(d.waitingAt(kClickWait));
                           return true;
                       }});
    addReplayEndSteps(d, live);
    d.steps.push_back({"the result after the replay", [&d] {
                           if (!stageMenuWaiting(d))
                               return false;
                           EXPECT_FALSE(game(d).getScene()) << "the replay ended";
                           EXPECT_EQ(recordedPlays(d), 1u) << "a replay records nothing";
                           EXPECT_EQ(live.reason, 1u) << "the play was given up";
                           EXPECT_EQ(replay.reason, live.reason);
                           EXPECT_GT(live.frames, 30u);
                           EXPECT_EQ(replay.frames, live.frames) << "the replay ends at the live play's step";
                           expectFieldShown(lastReplayFrame(), kBelowTheReplayLabel, "the replay's last frame");
                           EXPECT_FALSE(layerAs<qel::textarealayer::TextAreaLayer>(d, kReplayLabel));
                           EXPECT_FALSE(layerAs<qel::ColorLayer>(d, kReplayPanel));
                           if (lastReplayFrame().frame)
                               expectReference(*lastReplayFrame().frame, "stage_replay_end");
                           demostage::tapDown(d, 2);
                           return true;
                       }});
    // Another try, given up through the player command's key this time.
    d.addDecideSteps(demostage::kAgainChoice, "try again");
    demostage::addCountdownStep(d, "the second try counts down");
    // The result moved the text area to the middle; the second try's help
    // has it low on the screen again, where the first try's help was.
    d.steps.push_back({"the second try's help area", [&d] {
                           EXPECT_EQ(stageTextRect(d), helpRect);
                           EXPECT_FALSE(helpRect.isEmpty());
                           return true;
                       }});
    demostage::addKeyAfterStep(d, "the second try plays", 10, "BackSpace");
    d.steps.push_back({"the result of the second try", [&d] {
                           if (!stageMenuWaiting(d))
                               return false;
                           EXPECT_EQ(recordedPlays(d), 2u) << "both plays were recorded";
                           demostage::tapDown(d, 3);
                           return true;
                       }});
    demostage::addLeaveSteps(d);
}

// The demo's course played to its exit by keys at fixed steps of the play
// (counted from its early start): run right, jump the bomb, jump the switch
// plate (which opens the lattice door), stop at the exit, open it, pass it.
struct ScheduledKey {
    uint32_t step;
    const char* key;
    bool down;
};
const ScheduledKey kClearingSchedule[] = {
    {0, "Right", true},  {125, "Z", true},  {150, "Z", false}, {430, "Z", true},   {455, "Z", false},
    {610, "Right", false}, {620, "Up", true}, {630, "Up", false}, {700, "Up", true}, {710, "Up", false},
};

void addClearingSteps(Driver& d)
{
    static StepWatch live, replay;
    static size_t next = 0;
    demostage::addStartSteps(d, &live);
    // The keys go down and up at their steps; the play ends at the exit and
    // the game with it.
    d.steps.push_back({"the stored keys", [&d] {
                           lumo::FieldModel* m = model(d);
                           if (!m) {
                               // Ended: the keys still down go up.
                               for (; next < std::size(kClearingSchedule); ++next)
                                   if (!kClearingSchedule[next].down)
                                       compat::testing::pushKey(d.handle(), false, kClearingSchedule[next].key);
                               return true;
                           }
                           while (m->isPlaying() && next < std::size(kClearingSchedule) &&
                                  m->getFrameCount() >= kClearingSchedule[next].step) {
                               compat::testing::pushKey(d.handle(), kClearingSchedule[next].down,
                                                        kClearingSchedule[next].key);
                               ++next;
                           }
                           return false;
                       }});
    d.steps.push_back({"the result of the cleared play", [&d] {
                           if (!stageMenuWaiting(d) || d.holding(3))
                               return false;
                           EXPECT_EQ(live.reason, uint32_t(lumo::FieldModel::kEndReachedExit));
                           const auto field = d.assembly().getPlayingRecord()->findFieldRecord(kStageField);
                           EXPECT_TRUE(field && field->recent.size() == 1 && field->recent[0]->cleared);
                           EXPECT_EQ(field ? field->clearCount : 0, 1);
                           const auto exit = field ? field->findExitRecord(0) : nullptr;
                           EXPECT_TRUE(exit && exit->best.size() == 1) << "the exit's best time";
                           armProbe(d);
                           return true;
                       }});
    addResultThenReplaySteps(d, "the cleared result in the window", "stage_cleared", replay);
    addReplayEndSteps(d, live);
    d.steps.push_back({"the result after the replay", [&d] {
                           if (!stageMenuWaiting(d))
                               return false;
                           expectFieldShown(lastReplayFrame(), kBelowTheReplayLabel, "the replay's last frame");
                           EXPECT_FALSE(layerAs<qel::textarealayer::TextAreaLayer>(d, kReplayLabel));
                           EXPECT_FALSE(layerAs<qel::ColorLayer>(d, kReplayPanel));
                           if (lastReplayFrame().frame)
                               expectReference(*lastReplayFrame().frame, "stage_cleared_replay_end");
                           EXPECT_EQ(replay.reason, live.reason) << "the replay reaches the exit too";
                           EXPECT_EQ(replay.frames, live.frames) << "at the live play's step";
                           EXPECT_EQ(recordedPlays(d), 1u) << "a replay records nothing";
                           demostage::tapDown(d, 3);
                           return true;
                       }});
    demostage::addLeaveSteps(d);
}

} // namespace

TEST(DemoRun, DISABLED_StageCleared)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>&) { addClearingSteps(d); });
}

TEST(DemoPlay, TheActionStageIsClearedByStoredKeysAndItsReplayReachesTheExitAtTheSameStep)
{
    testsupport::TempDir home;
    demostage::playToTheEnd("cleared", "StageCleared", home.path());
}

TEST(DemoRun, DISABLED_StageRun)
{
    demostage::playStageRun(addStageSteps);
}

TEST(DemoPlay, TheActionStageIsPlayedReplayedToTheSameStepAndTriedAgain)
{
    testsupport::TempDir home;
    demostage::playToTheEnd("stage", "StageRun", home.path());
}

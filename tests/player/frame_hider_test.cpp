// The frame hider: nested hide requests of the scenario (commands 80-82) and
// the player ("HideFrames"), the frame layers of command 80, the hold on
// "HideFrames", deleted layers, and the executor's record.
#include "tests/player/frame_hider_kit.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;
using playertest::FrameHiderScene;
using E = Expr;
using qel::ClickWaitWindow;

namespace {

const std::vector<bool> kAllShown {true, true, true};
const std::vector<bool> kAllHidden {false, false, false};

ScriptAssembler addFrames()
{
    ScriptAssembler a;
    a.cmd(80, {{2, E::i(10)}, {2, E::i(11)}, {2, E::i(12)}});
    return a;
}

std::string bytesOf(const nuvo::io::ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

using FrameHiderTest = FrameHiderScene;

ScriptAssembler hideThenShow()
{
    ScriptAssembler a = addFrames();
    a.cmd(82).cmd(900).cmd(81).cmd(900).end();
    return a;
}

} // namespace

// With every frame hidden by the scenario there is nothing for the player to
// hide: "HideFrames" finishes at once, opens no window and pauses nothing,
// and the frames come back when the scenario shows them.
TEST_F(FrameHiderTest, HideFramesDoesNothingWhileTheScenarioHidesEveryFrame)
{
    build(hideThenShow());
    start();
    ASSERT_TRUE(blocker.running());
    EXPECT_EQ(shown(), kAllHidden);
    EXPECT_EQ(hider->getHideCount(), 1);
    EXPECT_FALSE(executor->isVisible());

    ASSERT_TRUE(hideFrames->run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {false});
    EXPECT_FALSE(hideFrames->isRunning());
    EXPECT_EQ(hideFrames->getWindow(), nullptr);
    EXPECT_EQ(hider->getHideCount(), 1);
    EXPECT_EQ(rig->decoder->pauseState.getPauseCount(), 0);

    next(); // 81
    ASSERT_TRUE(blocker.running());
    EXPECT_EQ(hider->getHideCount(), 0);
    EXPECT_EQ(shown(), kAllShown);
    EXPECT_TRUE(executor->isVisible());
}

TEST_F(FrameHiderTest, SecondHideDoesNothing)
{
    ScriptAssembler a = addFrames();
    a.cmd(82).cmd(82).cmd(900).cmd(81).cmd(900).end();
    build(a);
    start();
    EXPECT_EQ(hider->getHideCount(), 1);
    next();
    EXPECT_EQ(hider->getHideCount(), 0);
    EXPECT_EQ(shown(), kAllShown);
}

TEST_F(FrameHiderTest, HideFramesEnabledAndItsHoldThroughResets)
{
    ScriptAssembler a;
    a.cmd(80, {{1, E::i(0)}}).cmd(80, {{1, E::i(0)}}).cmd(900);
    a.cmd(80, {{1, E::i(1)}}).cmd(900);
    a.cmd(80, {{1, E::i(0)}}).cmd(900).end();
    build(a);
    start();
    EXPECT_FALSE(hideFrames->isEnabled());
    EXPECT_EQ(hideFrames->getDisableCount(), 1);
    EXPECT_FALSE(executor->isHideFramesEnabled());
    EXPECT_FALSE(hideFrames->run(&sender));
    next();
    EXPECT_TRUE(hideFrames->isEnabled());
    EXPECT_EQ(hideFrames->getDisableCount(), 0);
    next();
    EXPECT_EQ(hideFrames->getDisableCount(), 1);
    EXPECT_TRUE(executor->resetContext());
    EXPECT_TRUE(executor->isHideFramesEnabled());
    EXPECT_EQ(hideFrames->getDisableCount(), 0);
    // A reset that holds nothing gives nothing up.
    EXPECT_TRUE(executor->resetContext());
    EXPECT_EQ(hideFrames->getDisableCount(), 0);
    hideFrames->disable();
    EXPECT_FALSE(hideFrames->isEnabled());
    hideFrames->enable();
}

TEST_F(FrameHiderTest, ResetShowsHiddenFramesAndForgetsTheLayers)
{
    build(hideThenShow());
    start();
    EXPECT_EQ(shown(), kAllHidden);
    EXPECT_TRUE(executor->resetContext());
    EXPECT_TRUE(executor->isVisible());
    EXPECT_EQ(shown(), kAllShown);
    EXPECT_EQ(hider->getHideCount(), 0);
    EXPECT_TRUE(executor->getFrameLayers().empty());
    // The hider's own list stays: layers leave it when they are deleted.
    EXPECT_EQ(hider->getFrameCount(), 3u);
}

namespace {

// Records, at each change of the command's state, whether frame 10 was visible.
class VisibilityAtChange : public qel::UserCmdStateObserver {
public:
    explicit VisibilityAtChange(nuvo::imagecompo::Component* c) : c_(c) {}
    void onUserCmdStateChanged(qel::UserCmd*) override { seen.push_back(c_->isVisible()); }
    std::vector<bool> seen;

private:
    nuvo::imagecompo::Component* c_;
};

} // namespace

TEST_F(FrameHiderTest, SetupActsOnLayersInOrderThenEnabledThenVisible)
{
    ScriptAssembler a;
    // Removing 10 before it is added does nothing; 11 twice is one entry; 99 has no layer.
    a.cmd(80, {{0, E::i(0)}, {3, E::i(10)}, {2, E::i(10)}, {2, E::i(11)}, {2, E::i(11)}, {2, E::i(99)},
               {7, E::i(5)}, {1, E::i(0)}, {3, E::i(11)}, {3, E::i(99)}});
    a.cmd(900).end();
    build(a);
    VisibilityAtChange observer(frame(10));
    hideFrames->addStateObserver(&observer);
    start();
    ASSERT_TRUE(blocker.running());
    EXPECT_EQ(executor->getFrameLayers(), std::vector<int32_t> {10});
    EXPECT_EQ(hider->getFrameCount(), 1u);
    // Frame 10 hidden; 11 was removed before the hide, 12 never added.
    EXPECT_EQ(shown(), (std::vector<bool> {false, true, true}));
    // "HideFrames" was disabled while frame 10 was still shown.
    EXPECT_EQ(observer.seen, std::vector<bool> {true});
    EXPECT_FALSE(hideFrames->isEnabled());
    hideFrames->removeStateObserver(&observer);
}

TEST_F(FrameHiderTest, DeletedFrameLayerLeavesTheHider)
{
    ScriptAssembler a = addFrames();
    a.cmd(900).cmd(82).cmd(900).end();
    build(a);
    start();
    EXPECT_EQ(executor->getFrameLayers(), (std::vector<int32_t> {10, 11, 12}));
    rig->layers->removeLayer(11);
    EXPECT_EQ(executor->getFrameLayers(), (std::vector<int32_t> {10, 12}));
    EXPECT_EQ(hider->getFrameCount(), 2u);
    next();
    EXPECT_EQ(shown(), (std::vector<bool> {false, true, false}));
}

TEST_F(FrameHiderTest, RecordRoundTripsAndALoadHidesAtOnce)
{
    build(hideThenShow());
    start(); // frames 10-12 added and hidden
    executor->setHideFramesEnabled(false);
    nuvo::io::ByteArrayOutputStream out;
    executor->saveContext(out);
    const std::string record = bytesOf(out);
    EXPECT_EQ(record, std::string("\0\0", 2) + le32(3) + le32(10) + le32(11) + le32(12));

    // A fresh executor over the same layers, with the frames shown.
    executor.reset();
    ASSERT_TRUE(hider->show(nullptr, true));
    ASSERT_EQ(shown(), kAllShown);
    EXPECT_EQ(hideFrames->getDisableCount(), 0);
    // As after a load's reset: a hider without the frames.
    auto fresh = boost::make_shared<qel::QelFrameHider>();
    qel::FrameHiderCmdExecutor loaded(fresh, hideFrames, rig->decoder->execSpeed.get(), rig->layers);
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    EXPECT_TRUE(loaded.loadContext(in));
    EXPECT_EQ(shown(), kAllHidden);
    EXPECT_FALSE(loaded.isVisible());
    EXPECT_FALSE(loaded.isHideFramesEnabled());
    EXPECT_EQ(hideFrames->getDisableCount(), 1);
    EXPECT_EQ(loaded.getFrameLayers(), (std::vector<int32_t> {10, 11, 12}));
    nuvo::io::ByteArrayOutputStream again;
    loaded.saveContext(again);
    EXPECT_EQ(bytesOf(again), record);
    EXPECT_TRUE(loaded.resetContext());
    EXPECT_EQ(shown(), kAllShown);
}

TEST_F(FrameHiderTest, ShortRecordThrowsAndMissingLayersAreDropped)
{
    build(hideThenShow());
    const std::string record = std::string("\1\1", 2) + le32(3) + le32(10) + le32(99) + le32(11);
    for (size_t n = 0; n < record.size(); ++n) {
        qel::FrameHiderCmdExecutor e(boost::make_shared<qel::QelFrameHider>(), nullptr, nullptr, rig->layers);
        nuvo::io::MemoryInputStream in(record.data(), n);
        EXPECT_THROW(e.loadContext(in), nuvo::io::IOFormatException) << n;
        EXPECT_TRUE(e.getFrameLayers().empty());
        EXPECT_TRUE(e.isVisible());
    }
    // Frame 11 is in the hider already: dropped too.
    ASSERT_TRUE(hider->addFrame(frame(11)));
    qel::FrameHiderCmdExecutor e(hider, nullptr, nullptr, rig->layers);
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    EXPECT_TRUE(e.loadContext(in));
    EXPECT_EQ(e.getFrameLayers(), std::vector<int32_t> {10});
    EXPECT_EQ(hider->getFrameCount(), 2u);
}

TEST(FrameHiderLifetime, ExecutorGoesBeforeTheLayerManager)
{
    auto layers = boost::make_shared<qel::LayerManager>();
    auto component = boost::make_shared<nuvo::imagecompo::Component>();
    layers->addLocalLayer(4, boost::make_shared<qel::ManagedGlobalLayer>(component));
    auto hider = boost::make_shared<qel::QelFrameHider>();
    {
        qel::FrameHiderCmdExecutor e(hider, nullptr, nullptr, layers);
        e.addFrameLayer(4);
        EXPECT_EQ(hider->getFrameCount(), 1u);
    }
    // The executor left the listeners: deleting the layer calls nobody.
    layers->removeLayer(4);
    EXPECT_EQ(hider->getFrameCount(), 1u);
    layers.reset();
}

TEST(FrameHiderCount, NestedRequestsChangeTheFramesOnlyAtTheEnds)
{
    qel::QelFrameHider hider;
    nuvo::imagecompo::Component a;
    a.visible = true;
    EXPECT_FALSE(hider.addFrame(nullptr));
    EXPECT_TRUE(hider.addFrame(&a));
    EXPECT_FALSE(hider.addFrame(&a));
    EXPECT_FALSE(hider.show(nullptr, false)); // count 0: nothing
    EXPECT_EQ(hider.getHideCount(), 0);
    EXPECT_TRUE(hider.hide(nullptr, false));
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(hider.hide(nullptr, false));
    EXPECT_TRUE(hider.isHidden());
    EXPECT_FALSE(hider.show(nullptr, false));
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(hider.show(nullptr, false));
    EXPECT_TRUE(a.isVisible());
    EXPECT_TRUE(hider.removeFrame(&a));
    EXPECT_FALSE(hider.removeFrame(&a));
    EXPECT_FALSE(hider.removeFrame(nullptr));
}

// Showing brings back only what the hide took away: a frame hidden before by
// other means (a layer's own visibility) stays hidden, and so does one that
// left the list meanwhile.
TEST(FrameHiderShow, BringsBackOnlyWhatItsHideTookAway)
{
    struct Case {
        const char* name;
        std::vector<bool> before;
        int removedWhileHidden;
        std::vector<bool> after;
    };
    const Case cases[] = {
        {"all shown", {true, true, true}, -1, {true, true, true}},
        {"the second hidden before", {true, false, true}, -1, {true, false, true}},
        {"all hidden before", {false, false, false}, -1, {false, false, false}},
        {"the first removed while hidden", {true, true, true}, 0, {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qel::QelFrameHider hider;
        nuvo::imagecompo::Component frames[3];
        for (size_t i = 0; i < 3; ++i) {
            frames[i].visible = c.before[i];
            ASSERT_TRUE(hider.addFrame(&frames[i]));
        }
        ASSERT_TRUE(hider.hide(nullptr, false));
        for (const auto& f : frames) {
            EXPECT_FALSE(f.isVisible());
        }
        if (c.removedWhileHidden >= 0) {
            EXPECT_TRUE(hider.removeFrame(&frames[c.removedWhileHidden]));
        }
        ASSERT_TRUE(hider.show(nullptr, false));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(frames[i].isVisible(), c.after[i]) << "frame " << i;
        }
    }
}

// A second round hides and shows what is shown then, not what the first took.
TEST(FrameHiderShow, EachRoundRemembersItsOwnFrames)
{
    qel::QelFrameHider hider;
    nuvo::imagecompo::Component a, b;
    a.visible = b.visible = true;
    hider.addFrame(&a);
    hider.addFrame(&b);
    hider.hide(nullptr, false);
    hider.show(nullptr, false);
    b.setVisible(false);
    hider.hide(nullptr, false);
    hider.show(nullptr, false);
    EXPECT_TRUE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
}

// Whether a frame shows on the screen: the frame and everything above it
// visible, and something to see (a size; for a text area, text or a
// background).
TEST(FrameHiderShown, OnlyAFrameThePlayerCanSeeCounts)
{
    using nuvo::imagecompo::Component;
    struct Case {
        const char* name;
        std::function<void(Component& frame, Component& parent)> set;
        bool shown;
    };
    const Case cases[] = {
        {"visible with a size", [](Component&, Component&) {}, true},
        {"hidden", [](Component& f, Component&) { f.setVisible(false); }, false},
        {"of no size", [](Component& f, Component&) { f.setRect(nuvo::math::Rect(0, 0, 0, 20)); }, false},
        {"under a hidden parent", [](Component&, Component& p) { p.setVisible(false); }, false},
        {"under a parent whose children are hidden", [](Component&, Component& p) { p.setChildrenVisible(false); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Component parent, frame;
        parent.setRect(nuvo::math::Rect(0, 0, 100, 100));
        parent.setVisible(true);
        frame.setRect(nuvo::math::Rect(0, 0, 40, 20));
        frame.setVisible(true);
        parent.addChild(&frame);
        qel::QelFrameHider hider;
        EXPECT_FALSE(hider.hasShownFrame()) << "no frames";
        ASSERT_TRUE(hider.addFrame(&frame));
        c.set(frame, parent);
        EXPECT_EQ(hider.hasShownFrame(), c.shown);
        // Hidden by the hider itself, nothing shows.
        if (c.shown) {
            hider.hide(nullptr, true);
            EXPECT_FALSE(hider.hasShownFrame());
            hider.show(nullptr, true);
            EXPECT_TRUE(hider.hasShownFrame());
        }
        parent.removeChild(&frame);
    }
}

TEST(FrameHiderShown, ATextAreaShowsWhileItHoldsTextOrABackground)
{
    testsupport::TextAreaRig rig;
    qel::textarealayer::TextAreaLayer& area = rig.layer();
    area.getComponent()->setVisible(true);
    qel::QelFrameHider hider;
    ASSERT_TRUE(hider.addFrame(area.getComponent()));
    EXPECT_FALSE(hider.hasShownFrame()) << "empty";
    area.appendString("a");
    EXPECT_TRUE(hider.hasShownFrame()) << "with text";
    area.clearText();
    EXPECT_FALSE(hider.hasShownFrame()) << "cleared";
    area.setBackgroundImage(testsupport::TextAreaRig::kBackground);
    EXPECT_TRUE(hider.hasShownFrame()) << "with a background";
    area.getComponent()->setVisible(false);
    EXPECT_FALSE(hider.hasShownFrame()) << "hidden";
}

// ---- the "HideFrames" player command

// Where no frame shows (each hidden by its layer, only an empty text area
// left) "HideFrames" takes no click: no window, no pause, false at once.
// Once the text area holds text, it hides and waits as always.
TEST_F(FrameHiderTest, HideFramesWithNoFrameShownTakesNoClick)
{
    build(addFrames().cmd(900).end());
    start();
    auto area = rig->makeTextArea();
    area->getComponent()->setVisible(true);
    ASSERT_TRUE(hider->addFrame(area->getComponent()));
    for (int32_t id : {10, 11, 12})
        frame(id)->setVisible(false);
    auto& pause = rig->decoder->pauseState;

    ASSERT_TRUE(hideFrames->run(&sender));
    EXPECT_EQ(sender.results, std::vector<bool> {false});
    EXPECT_FALSE(hideFrames->isRunning());
    EXPECT_EQ(hideFrames->getWindow(), nullptr);
    EXPECT_EQ(hider->getHideCount(), 0);
    EXPECT_EQ(pause.getPauseCount(), 0);
    EXPECT_TRUE(area->getComponent()->isVisible());

    area->appendString("a");
    ASSERT_TRUE(hideFrames->run(&sender));
    EXPECT_TRUE(hideFrames->isRunning());
    EXPECT_FALSE(area->getComponent()->isVisible());
    ASSERT_NE(hideFrames->getWindow(), nullptr);
    EXPECT_EQ(pause.getPauseCount(), 1);
    click(10, 10);
    EXPECT_EQ(sender.results, (std::vector<bool> {false, true}));
    EXPECT_TRUE(area->getComponent()->isVisible());
    EXPECT_EQ(shown(), kAllHidden) << "the frames the scenario hid stay hidden";
    hider->removeFrame(area->getComponent());
}

TEST_F(FrameHiderTest, HideFramesHidesWaitsForTheClickAndShows)
{
    ScriptAssembler a = addFrames();
    a.cmd(900).end();
    build(a);
    start();
    auto& pause = rig->decoder->pauseState;
    ASSERT_TRUE(hideFrames->run(&sender));
    EXPECT_EQ(shown(), kAllHidden);
    EXPECT_TRUE(executor->isVisible()); // the scenario's view is unchanged
    ClickWaitWindow* w = hideFrames->getWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getParent(), &root);
    EXPECT_EQ(w->getMessage()->getState(), qel::ClickWaitMessage::FadingIn);
    EXPECT_EQ(pause.getPauseCount(), 1);
    EXPECT_TRUE(hideFrames->isRunning());
    // Refused while the first waits for the click.
    EXPECT_FALSE(hideFrames->run(&sender));
    EXPECT_EQ(hider->getHideCount(), 1);

    tap(wuitest::kVkEscape);
    EXPECT_EQ(shown(), kAllShown);
    EXPECT_EQ(pause.getPauseCount(), 0);
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(w->getParent(), nullptr);
    EXPECT_EQ(w->getMessage()->getState(), qel::ClickWaitMessage::Idle);

    // The window is made once and opened again.
    ASSERT_TRUE(hideFrames->run(&sender));
    EXPECT_EQ(hideFrames->getWindow(), w);
    EXPECT_EQ(w->getParent(), &root);
    click(10, 10);
    EXPECT_EQ(sender.results, (std::vector<bool> {true, true}));
}

// The scenario hid one frame through its layer (not through the hider): the
// player's hide and click leave it hidden and bring back the others.
TEST_F(FrameHiderTest, HideFramesKeepsAFrameTheScenarioHidByItsLayer)
{
    build(addFrames().cmd(900).end());
    start();
    frame(11)->setVisible(false);
    ASSERT_TRUE(hideFrames->run(&sender));
    EXPECT_EQ(shown(), kAllHidden);
    click(100, 100);
    EXPECT_EQ(sender.results, std::vector<bool> {true});
    EXPECT_EQ(shown(), (std::vector<bool> {true, false, true}));
}

TEST_F(FrameHiderTest, HideFramesWithoutTheMessage)
{
    build(addFrames().cmd(900).end(), false);
    start();
    ASSERT_TRUE(hideFrames->run(&sender));
    ASSERT_NE(hideFrames->getWindow(), nullptr);
    EXPECT_FALSE(hideFrames->getWindow()->hasMessage());
    tap(wuitest::kVkReturn);
    EXPECT_EQ(shown(), kAllShown);
    EXPECT_EQ(sender.results, std::vector<bool> {true});
}

namespace {

// A hider whose changes take time: the notify comes when the test says.
class SlowFrameHider : public qel::FrameHider {
public:
    bool addFrame(nuvo::imagecompo::Component*) override { return true; }
    bool removeFrame(nuvo::imagecompo::Component*) override { return true; }
    void skip() override { complete(); }
    void complete()
    {
        qel::FrameHiderNotify* n = pending;
        pending = nullptr;
        if (n && hiding)
            n->onFramesHidden(this);
        else if (n)
            n->onFramesShown(this);
    }

    qel::FrameHiderNotify* pending = nullptr;
    bool hiding = false;

protected:
    void doHide(qel::FrameHiderNotify* notify, bool) override
    {
        pending = notify;
        hiding = true;
    }
    void doShow(qel::FrameHiderNotify* notify, bool) override
    {
        pending = notify;
        hiding = false;
    }
};

} // namespace

TEST_F(FrameHiderTest, HideFramesStartsTheMessageOnceTheFramesAreHidden)
{
    build(ScriptAssembler().cmd(900).end());
    auto slow = boost::make_shared<SlowFrameHider>();
    qel::PauseState pause;
    qel::UserCmdHideFrames cmd(slow, &root, &pause, true);
    ASSERT_TRUE(cmd.run(&sender));
    ASSERT_NE(cmd.getWindow(), nullptr);
    EXPECT_TRUE(cmd.isWaitingForHide());
    EXPECT_EQ(cmd.getWindow()->getMessage()->getState(), qel::ClickWaitMessage::Idle);
    slow->complete();
    EXPECT_FALSE(cmd.isWaitingForHide());
    EXPECT_EQ(cmd.getWindow()->getMessage()->getState(), qel::ClickWaitMessage::FadingIn);
    EXPECT_EQ(pause.getPauseCount(), 1);

    click(20, 20);
    // Waiting for the frames to come back: still running and paused.
    EXPECT_TRUE(cmd.isWaitingForShow());
    EXPECT_TRUE(cmd.isRunning());
    EXPECT_EQ(pause.getPauseCount(), 1);
    slow->complete();
    EXPECT_FALSE(cmd.isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
    EXPECT_EQ(sender.results, std::vector<bool> {true});
}

// Loaded, the hide holds the recreated layers as its own: the scenario's
// show brings them back, as it would have in the game that was saved.
TEST_F(FrameHiderTest, LoadingAGameWithHiddenFramesHidesTheRecreatedLayersUntilTheScenarioShowsThem)
{
    ScriptAssembler a;
    a.cmd(80, {{2, E::i(5)}, {2, E::i(6)}}).cmd(82).cmd(900).cmd(81).cmd(900).end();
    build(a);
    // Text areas, which the layer manager saves and makes again; not the kit's plain layers.
    rig->layers->removeLayersInRange(10, 12);
    for (int32_t id : {5, 6}) {
        auto area = rig->makeTextArea();
        area->getComponent()->setVisible(true);
        ASSERT_TRUE(rig->layers->addLocalLayer(id, area));
    }
    // The executor's record follows the layers' and the decoder's.
    rig->contexts.addGameContextHolder(executor.get());
    rig->contexts.setContextDirectory(testing::TempDir());
    rig->contexts.setGameHeader("QEL5 GAME CONTEXT FILE:Frames:1.0");
    start();
    ASSERT_TRUE(blocker.running());
    auto visibleOf = [&](int32_t id) { return rig->layers->getLayer(id)->getComponent()->isVisible(); };
    EXPECT_FALSE(visibleOf(5));
    EXPECT_FALSE(visibleOf(6));
    rig->contexts.takeSnapshot();
    const std::string path = rig->contexts.makeAbsolutePath("frames.kzd");
    ASSERT_TRUE(rig->contexts.saveContextFile(path));

    rig->contexts.resetAll();
    EXPECT_TRUE(executor->isVisible());
    EXPECT_EQ(rig->layers->getLayer(5), nullptr);
    EXPECT_EQ(hider->getFrameCount(), 0u); // the deleted layers left the hider

    ASSERT_TRUE(rig->contexts.loadContextFile(path));
    ASSERT_NE(rig->layers->getLayer(5), nullptr);
    EXPECT_FALSE(executor->isVisible());
    EXPECT_EQ(executor->getFrameLayers(), (std::vector<int32_t> {5, 6}));
    EXPECT_FALSE(visibleOf(5));
    EXPECT_FALSE(visibleOf(6));
    EXPECT_EQ(hider->getHideCount(), 1);
    std::remove(path.c_str());

    next(); // the scenario shows the frames
    EXPECT_TRUE(executor->isVisible());
    EXPECT_EQ(hider->getHideCount(), 0);
    EXPECT_TRUE(visibleOf(5));
    EXPECT_TRUE(visibleOf(6));
}

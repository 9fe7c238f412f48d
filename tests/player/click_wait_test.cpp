// The click wait: what ends it (left press on the screen area, "Basic.Enter",
// feeding, aborting) and what does not, the own wait mark set by commands 97
// to 99 and shown unless a hook showed one, and the wait restored after a load.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/player/wait_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using playertest::WaitRig;
using qel::ClickCmdExecutor;
using qel::DecoderState;
using qel::TextWaitMarkParams;
using testsupport::ScriptAssembler;
using testsupport::TextAreaRig;
using testsupport::TextScriptRig;
using E = testsupport::Expr;

// Counts the begin and end calls of the click wait. When given a manager and frames, it also shows
// a mark of its own as the wait begins, so a test can check that the executor's own mark then
// stays hidden.
class ProbeHook : public qel::ClickCmdHook {
public:
    void onClickWaitBegin() override
    {
        ++begins;
        // With marks left null, or with no frames, the hook only counts, which is how most tests
        // use it.
        if (marks && !own.frames.empty())
            marks->show(own);
    }
    void onClickWaitEnd() override { ++ends; }
    int begins = 0;
    int ends = 0;
    // Not owned. It is set by the test to the text area's manager only after the first wait.
    qel::TextWaitMarkManager* marks = nullptr;
    TextWaitMarkParams own;
};

// Marks the left presses that reach it handled.
class Taker : public nuvo::imagecompo::RoutedMouseEventListener {
public:
    // Counts every left press that reaches it. With take set, it marks the press handled so that
    // it goes no further.
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override
    {
        ++seen;
        if (take)
            args.handled = true;
    }
    int seen = 0;
    // False lets the press pass on, so the listener can count the presses that reach it without
    // stopping them.
    bool take = true;
};

// Records the codes of key downs that reach the screen area's other listeners, in order.
class KeyProbe : public nuvo::imagecompo::KeyListener {
public:
    void onKeyDown(const nuvo::imagecompo::KeyEvent& e) override { downs.push_back(e.code); }
    std::vector<int32_t> downs;
};

ScriptAssembler waitScript()
{
    ScriptAssembler a;
    // The decoder shows "ab", stops in command 96 (the click wait), and only after the wait shows
    // "cd", so "ab" against "abcd" tells whether the wait held.
    a.text("ab").cmd(96).text("cd").end();
    return a;
}

// Runs the rig to the click wait of the script.
void toWait(WaitRig& rig)
{
    // An ASSERT failing here returns from this helper only, so a caller goes on with whatever
    // state the rig was left in.
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.state(), DecoderState::InCommand);
    ASSERT_EQ(rig.currentCode(), 96);
    // Every test that calls this starts from kWaiting, the state that a press, Enter, feeding or
    // aborting must end.
    ASSERT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
}

TEST(ClickWait, UnderFastForwardTheWaitEndsAtOnceAndNoHookIsTold)
{
    // Runs once with skip (forced 0) and once with forced mode (forced 1), each on a fresh rig and
    // hook.
    for (int forced = 0; forced < 2; ++forced) {
        WaitRig rig(waitScript());
        ProbeHook hook;
        rig.clickWait->addHook(&hook);
        rig.execSpeed().setAlways(true);
        if (forced)
            rig.execSpeed().startForced();
        else
            rig.execSpeed().startSkip();
        ASSERT_NE(rig.execSpeed().getMode(), qel::ExecSpeedMode::Off);
        ASSERT_TRUE(rig.start());
        rig.runToCommand();
        // With the mode on, a single runToCommand goes through command 96 to the end: the state is
        // Stopped and all of "abcd" is shown.
        EXPECT_EQ(rig.state(), DecoderState::Stopped) << forced;
        EXPECT_EQ(TextScriptRig::text(rig.text->layer()), "abcd");
        // No begin and no end reached the hook, so no wait was begun at all.
        EXPECT_EQ(hook.begins + hook.ends, 0);
        // Even when called directly, beginWait returns false while the mode is on.
        EXPECT_FALSE(rig.clickWait->beginWait());
        // The hook is declared after the rig and so is destroyed first; removing it keeps the
        // executor from holding it past its life.
        rig.clickWait->removeHook(&hook);
    }
}

TEST(ClickWait, ALeftPressOnTheScreenAreaEndsTheWaitAndIsTaken)
{
    WaitRig rig(waitScript());
    ProbeHook hook;
    rig.clickWait->addHook(&hook);
    toWait(rig);
    EXPECT_EQ(hook.begins, 1);

    // A component above the screen area that takes its presses.
    nuvo::imagecompo::InputableComponent button;
    // The rectangle covers the press at (510, 410) but not the one at (300, 400).
    button.rect = nuvo::math::Rect(500, 400, 50, 50);
    button.visible = true;
    Taker taker;
    button.addMouseLButtonDownListener(&taker);
    rig.area->addChild(&button);
    // What the screen area leaves goes on to the root.
    Taker after;
    after.take = false;
    rig.root->addMouseLButtonDownListener(&after);

    // The button takes this press (seen 1), so it never reaches the wait and the state stays
    // kWaiting.
    rig.click(510, 410);
    EXPECT_EQ(taker.seen, 1);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    // A right press does not end the wait, and the decoder still sits in command 96.
    rig.rightClick(300, 400);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    EXPECT_EQ(rig.currentCode(), 96);

    // Outside the button the press reaches the screen area and ends the wait. after.seen staying 0
    // shows that the wait marked the press handled.
    rig.click(300, 400);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
    EXPECT_EQ(after.seen, 0);
    EXPECT_EQ(hook.ends, 1);
    // Once the wait has ended, the decoder goes past command 96 to the end.
    rig.runToCommand();
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    EXPECT_EQ(TextScriptRig::text(rig.text->layer()), "abcd");

    // Without a wait the press passes on.
    rig.click(300, 400);
    // With no wait, the same press is left unhandled and reaches the root.
    EXPECT_EQ(after.seen, 1);
    rig.area->removeChild(&button);
    rig.root->removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, &after);
    rig.clickWait->removeHook(&hook);
}

TEST(ClickWait, EnterEndsTheWaitExceptWhileTheDecoderIsPaused)
{
    WaitRig rig(waitScript());
    KeyProbe other;
    rig.area->addKeyListener(&other);
    toWait(rig);

    // A key other than Enter leaves the wait as it is.
    rig.key('A');
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    // Pausing the decoder moves the executor from kWaiting to kPaused.
    rig.decoder().pause();
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kPaused);
    // While paused, neither Enter nor a left press ends the wait.
    rig.key(playertest::kEnter);
    rig.click(300, 400);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kPaused);
    rig.decoder().resume();
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    // Drops the earlier 'A' and Enter, so only the next key is checked.
    other.downs.clear();
    rig.key(playertest::kEnter);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
    // The key went on to the screen area's other listeners.
    EXPECT_EQ(other.downs, std::vector<int32_t>{playertest::kEnter});
    rig.runToCommand();
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    rig.area->removeKeyListener(&other);
}

// A table of scripts that run commands 97 to 99, each paired with the own mark parameters expected
// once the script has run to its end.
TEST(ClickWait, MarkCommandsSetTheOwnMark)
{
    using Frames = std::vector<TextWaitMarkParams::Frame>;
    // 300 ids of kind 2 for command 99. The "256 ids kept" case expects only the first 256.
    std::vector<testsupport::Param> manyIds;
    for (int i = 0; i < 300; ++i)
        manyIds.push_back({2, E::i(i)});
    struct Case {
        const char* name;
        ScriptAssembler code;
        TextWaitMarkParams want;
    };
    std::vector<Case> cases;
    // Default parameters. Each case sets only the fields it expects to change.
    auto base = [] { return TextWaitMarkParams(); };
    {
        ScriptAssembler a;
        // Two kind-1 params give frames 12 and 13. With no kind-0 param before them, each gets 500
        // ms.
        a.cmd(97, {{1, E::i(12)}, {1, E::i(13)}}).end();
        TextWaitMarkParams p = base();
        p.frames = Frames{{12, 500}, {13, 500}};
        cases.push_back({"frames of 500 ms", a, p});
    }
    {
        ScriptAssembler a;
        // The second command 97 replaces the first, so frame 14 is gone. Each kind-0 value sets
        // the duration of the frames after it: 100 ms for 12 and 13, 300 ms for 15. The expected
        // list shows no effect of the kind-7 param.
        a.cmd(97, {{1, E::i(14)}})
            .cmd(97, {{0, E::i(100)}, {1, E::i(12)}, {1, E::i(13)}, {0, E::i(300)}, {7, E::i(1)}, {1, E::i(15)}})
            .end();
        TextWaitMarkParams p = base();
        p.frames = Frames{{12, 100}, {13, 100}, {15, 300}};
        cases.push_back({"durations apply to the frames after them", a, p});
    }
    {
        ScriptAssembler a;
        // The first command has no kind-0 param and the second has kind 0 set to 2. Neither
        // changes anything from the defaults.
        a.cmd(98, {{1, E::i(7)}, {2, E::i(8)}}).cmd(98, {{0, E::i(2)}, {1, E::i(7)}}).end();
        cases.push_back({"no valid kind changes nothing", a, base()});
    }
    {
        ScriptAssembler a;
        // With kind 0 set to 1, kinds 1, 2, 4, 5 and 6 give x 7, y 8, align 3, offsetY -4 and
        // offsetX 9, while the anchor value 5 of kind 3 is dropped.
        a.cmd(98, {{0, E::i(1)}, {1, E::i(7)}, {2, E::i(8)}, {3, E::i(5)}, {4, E::i(3)}, {5, E::i(-4)}, {6, E::i(9)}})
            .end();
        TextWaitMarkParams p = base();
        p.x = 7;
        p.y = 8;
        p.align = 3;
        p.offsetY = -4;
        p.offsetX = 9;
        cases.push_back({"anchor 5 ignored", a, p});
    }
    {
        ScriptAssembler a;
        // With kind 0 set to 0 the position is absolute and kind 3 sets the anchor to 4, while the
        // align value of kind 4 is dropped.
        a.cmd(98, {{0, E::i(0)}, {1, E::i(7)}, {3, E::i(4)}, {4, E::i(4)}}).end();
        TextWaitMarkParams p = base();
        p.absolute = true;
        p.x = 7;
        p.anchor = 4;
        cases.push_back({"fixed position, align 4 ignored", a, p});
    }
    {
        ScriptAssembler a;
        a.cmd(99, manyIds).end();
        TextWaitMarkParams p = base();
        for (int i = 0; i < 256; ++i)
            p.layerIds.push_back(i);
        cases.push_back({"256 ids kept", a, p});
    }
    {
        ScriptAssembler a;
        // The second command 99 replaces the flags and ids of the first. Only allTextAreas, from
        // its kind 0 set to 1, remains, and id 5 is gone.
        a.cmd(99, {{0, E::i(1)}, {1, E::i(0)}, {2, E::i(5)}}).cmd(99, {{0, E::i(1)}}).end();
        TextWaitMarkParams p = base();
        p.allTextAreas = true;
        cases.push_back({"flags and ids replaced each time", a, p});
    }
    // Each case runs on a fresh rig, so no case sees the parameters of another.
    for (const Case& c : cases) {
        WaitRig rig(c.code);
        ASSERT_TRUE(rig.start());
        rig.runToCommand();
        EXPECT_EQ(rig.state(), DecoderState::Stopped) << c.name;
        EXPECT_EQ(rig.clickWait->getOwnParams(), c.want) << c.name;
    }
}

TEST(ClickWait, TheOwnMarkShowsUnlessAHookShowedOneAndAllHideAtTheEnd)
{
    ScriptAssembler a;
    // The own mark is one frame, and three waits follow: one ended by a press, one by feeding and
    // one by aborting.
    a.cmd(97, {{1, E::i(TextAreaRig::kMark0)}}).text("ab").cmd(96).text("c").cmd(96).text("d").cmd(96).end();
    WaitRig rig(a);
    ProbeHook hook;
    rig.clickWait->addHook(&hook);
    toWait(rig);
    auto& marks = *rig.text->waitMarks;
    ASSERT_TRUE(marks.isShown());
    ASSERT_EQ(marks.getMarks().size(), 1u);
    EXPECT_EQ(marks.getMarks()[0]->getFrameCount(), 1u);
    // The own mark is shown in the text layer's component with its single frame.
    EXPECT_EQ(marks.getMarks()[0]->getParent(), rig.text->layer().getComponent());
    // Only the press: the Decoder has not gone on yet.
    rig.root->leftButtonDown(300, 400, 1, false);
    testsupport::dispatchPostedMessages();
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
    EXPECT_FALSE(marks.isShown());
    EXPECT_TRUE(marks.getMarks().empty());

    // The hook shows a mark of its own: it stays in place of the own mark.
    hook.marks = &marks;
    // From now on the hook shows its own two-frame mark as each wait begins.
    hook.own.frames = {{TextAreaRig::kMark0 + 1, 100}, {TextAreaRig::kMark0 + 2, 100}};
    rig.runToCommand();
    ASSERT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    // Still one mark, and it has two frames: the hook's mark is shown and the executor's one-frame
    // mark is not added.
    ASSERT_EQ(marks.getMarks().size(), 1u);
    EXPECT_EQ(marks.getMarks()[0]->getFrameCount(), 2u);
    // Feeding ends the wait and hides it.
    rig.decoder().feedCommand();
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
    EXPECT_FALSE(marks.isShown());
    // Two ends: the press and now the feed.
    EXPECT_EQ(hook.ends, 2);

    // Aborting ends the third wait.
    rig.runToCommand();
    ASSERT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    rig.clickWait->abortCommand();
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
    EXPECT_FALSE(marks.isShown());
    rig.runToCommand();
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    rig.clickWait->removeHook(&hook);
}

TEST(ClickWait, ASaveDuringAWaitLoadsWaitingAgainWithItsMarkFromTheFirstFrame)
{
    ScriptAssembler a;
    // The own mark has two frames of 50 ms each, and two waits follow.
    a.cmd(97, {{0, E::i(50)}, {1, E::i(TextAreaRig::kMark0)}, {1, E::i(TextAreaRig::kMark0 + 1)}})
        .text("ab")
        .cmd(96)
        .text("cd")
        .cmd(96)
        .end();
    WaitRig rig(a);
    ProbeHook hook;
    rig.clickWait->addHook(&hook);
    toWait(rig);
    // 70 ms is past the first 50 ms frame, so the mark is on frame 1.
    rig.advance(70);
    auto& marks = *rig.text->waitMarks;
    ASSERT_EQ(marks.getMarks().size(), 1u);
    EXPECT_EQ(marks.getMarks()[0]->getFrameIndex(), 1u);
    const TextWaitMarkParams saved = rig.clickWait->getOwnParams();

    rig.text->contexts.getGameCollector().snapshot();
    nuvo::io::ByteArrayOutputStream out;
    ASSERT_TRUE(rig.text->contexts.getGameCollector().writeSnapshot(out));
    // After the snapshot the wait is ended and the script runs on to its second wait, so the load
    // below must bring back both the text and the wait.
    rig.click(300, 400);
    rig.runToCommand();
    ASSERT_EQ(TextScriptRig::text(rig.text->layer()), "abcd");
    // Clearing the own parameters makes the later equality prove they came from the snapshot.
    rig.clickWait->setOwnParams(TextWaitMarkParams());

    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    ASSERT_TRUE(rig.text->contexts.getGameCollector().loadFrom(in));
    rig.settle();
    EXPECT_EQ(rig.state(), DecoderState::InCommand);
    EXPECT_EQ(rig.currentCode(), 96);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    EXPECT_EQ(rig.clickWait->getOwnParams(), saved);
    // Three begins: the first wait, the second one reached after the press, and the wait begun
    // again by the load.
    EXPECT_EQ(hook.begins, 3);
    EXPECT_EQ(TextScriptRig::text(rig.text->layer()), "ab");
    ASSERT_EQ(marks.getMarks().size(), 1u);
    // The restored mark starts again from frame 0 and not from the saved frame 1.
    EXPECT_EQ(marks.getMarks()[0]->getFrameIndex(), 0u);
    rig.key(playertest::kEnter);
    rig.runToCommand();
    EXPECT_EQ(rig.currentCode(), 96);
    EXPECT_EQ(TextScriptRig::text(rig.text->layer()), "abcd");
    rig.clickWait->removeHook(&hook);
}

TEST(ClickWait, TheRecordIsOneMarkRecordAndADamagedOneThrows)
{
    WaitRig rig(waitScript());
    TextWaitMarkParams p;
    // Non-default values, including a negative layer id, so the round trip is checked beyond the
    // defaults.
    p.frames = {{TextAreaRig::kMark0, 70}};
    p.layerIds = {4, -2};
    p.showProgress = true;
    rig.clickWait->setOwnParams(p);
    nuvo::io::ByteArrayOutputStream out;
    rig.clickWait->saveContext(out);
    const std::string bytes(reinterpret_cast<const char*>(out.data()), size_t(out.size()));
    // The record begins with the four-character tag "TWMS".
    ASSERT_EQ(bytes.substr(0, 4), "TWMS");

    // Resetting returns true and brings the parameters back to the defaults before the load.
    ASSERT_TRUE(rig.clickWait->resetContext());
    EXPECT_EQ(rig.clickWait->getOwnParams(), TextWaitMarkParams());
    {
        nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
        ASSERT_TRUE(rig.clickWait->loadContext(in));
        EXPECT_EQ(rig.clickWait->getOwnParams(), p);
    }
    // Both a record cut short by one byte and one whose tag is changed make loadContext throw
    // IOFormatException.
    for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), "TWMX" + bytes.substr(4)}) {
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size());
        EXPECT_THROW(rig.clickWait->loadContext(in), nuvo::io::IOFormatException);
    }
}

} // namespace

namespace {

TEST(ClickWait, AWaitLoadedWhileTheEngineIsPausedWaitsPausedUntilTheResume)
{
    ScriptAssembler a;
    // Two waits, so the decoder has somewhere to go after the restored wait ends.
    a.text("ab").cmd(96).text("cd").cmd(96).end();
    WaitRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.currentCode(), 96);
    auto& collector = rig.text->contexts.getGameCollector();
    // The snapshot is taken while the first wait is running.
    collector.snapshot();
    nuvo::io::ByteArrayOutputStream out;
    ASSERT_TRUE(collector.writeSnapshot(out));

    // A load window pauses the engine and loads.
    rig.decoder().pause();
    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    ASSERT_TRUE(collector.loadFrom(in));
    rig.settle();
    // After the load the decoder is paused in command 96 and the executor is kPaused rather than
    // kWaiting.
    EXPECT_EQ(rig.state(), DecoderState::PausedInCommand);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kPaused);
    rig.click(300, 400);
    rig.key(playertest::kEnter);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kPaused);
    rig.decoder().resume();
    // Only the resume brings back kWaiting, and then a left press ends the wait.
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting);
    rig.click(300, 400);
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kIdle);
    rig.runToCommand();
    EXPECT_EQ(rig.clickWait->getState(), ClickCmdExecutor::kWaiting); // the second wait
    EXPECT_EQ(TextScriptRig::text(rig.text->layer()), "abcd");
}

} // namespace

// The fast-forward commands: their enabled states following the posted
// events of the fast-forward state, what each does to the mode, and feeding
// the running command (a click wait ends, a choice stays).
#include "player/UserCmdFastForward.h"
#include "player/UserCmdManager.h"
#include "tests/player/wait_kit.h"
#include "tests/support/DecoderRig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using playertest::WaitRig;
using qel::ExecSpeedMode;
using testsupport::ScriptAssembler;
using E = testsupport::Expr;

// Tests that run the five fast-forward commands through a UserCmdManager over one ExecSpeed. They
// check the enabled flags as a five-character string in the order of kNames. A command's enabled
// state changes only when an ExecSpeed event is delivered by pumping, so between a mode change and
// the next pump a command can still run, or still be refused. The FastForward fixture builds the
// state from a decoder rig and registers a listener that counts change and read-state events. The
// last test runs a short assembled script to see which waits FastForwardOn ends.
const char* const kNames[] = {"FastForwardOn", "FastForwardOnForced", "FastForwardOff", "FastForwardOffExclusive",
                              "FastForwardToggle"};

// The five commands over a fast-forward state, in the order of kNames.
struct Commands {
    Commands(qel::Decoder* decoder, const boost::shared_ptr<qel::ExecSpeed>& speed)
    {
        manager.addCommand(boost::make_shared<qel::UserCmdFastForwardOn>(decoder, speed));
        manager.addCommand(boost::make_shared<qel::UserCmdFastForwardOnForced>(decoder, speed));
        // FastForwardOff and FastForwardOffExclusive take only the speed; the other three also
        // take the decoder.
        manager.addCommand(boost::make_shared<qel::UserCmdFastForwardOff>(speed));
        manager.addCommand(boost::make_shared<qel::UserCmdFastForwardOffExclusive>(speed));
        manager.addCommand(boost::make_shared<qel::UserCmdFastForwardToggle>(decoder, speed));
    }
    // Enabled flags in the order of kNames, as "10101".
    std::string enabled() const
    {
        std::string out;
        for (const char* name : kNames)
            out += manager.find(name)->isEnabled() ? '1' : '0';
        return out;
    }
    qel::UserCmdManager manager;
};

class SpeedProbe : public qel::ExecSpeedListener {
public:
    void onExecSpeedChanged(const qel::ExecSpeedEvent&) override { ++changes; }
    void onReadStateChanged(const qel::ExecSpeedEvent&) override { ++reads; }
    int changes = 0;
    int reads = 0;
};

class FastForward : public ::testing::Test {
protected:
    FastForward() : rig(testsupport::ZetBuilder().code(std::string(8, '\0')), 4), commands(rig.decoder.get(), rig.execSpeed)
    {
        rig.execSpeed->addListener(&probe);
    }
    ~FastForward() override { rig.execSpeed->removeListener(&probe); }

    qel::ExecSpeed& speed() { return *rig.execSpeed; }
    // Text 0 read, then text 1 unread: a read-state event on unread text.
    void toUnreadText()
    {
        rig.readTexts->set(0);
        speed().setCurrentText(0);
        speed().setCurrentText(1);
        rig.pump();
    }

    testsupport::DecoderRig rig;
    Commands commands;
    SpeedProbe probe;
};

TEST_F(FastForward, BeforeAnyEventOnlyTheOffCommandsAreDisabled)
{
    // "11001" means the three start commands are enabled and both off commands are disabled.
    EXPECT_EQ(commands.enabled(), "11001");
    const qel::UserCmdPtr off = commands.manager.find("FastForwardOffExclusive");
    EXPECT_EQ(off->getPriority(), 1);
    EXPECT_TRUE(off->isExclusive());
    EXPECT_FALSE(commands.manager.find("FastForwardOff")->isExclusive());
    // A disabled command is refused by the manager.
    EXPECT_FALSE(commands.manager.execute("FastForwardOff"));
}

TEST_F(FastForward, OnUnreadTextOnlyTheForcedStartRemainsAndOnlyOffStopsIt)
{
    toUnreadText();
    EXPECT_FALSE(speed().canSkip());
    // On unread text canSkip is false, and only FastForwardOnForced stays enabled.
    EXPECT_EQ(commands.enabled(), "01000");

    ASSERT_TRUE(commands.manager.execute("FastForwardOnForced"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::Forced);
    EXPECT_TRUE(speed().isSkipping() || speed().getMode() == ExecSpeedMode::Forced);
    rig.pump();
    // Once the mode is forced, only the two off commands are enabled. Toggle is then refused and
    // the mode stays Forced.
    EXPECT_EQ(commands.enabled(), "00110");
    EXPECT_FALSE(commands.manager.execute("FastForwardToggle"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::Forced);
    ASSERT_TRUE(commands.manager.execute("FastForwardOff"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::Off);
    rig.pump();
    EXPECT_EQ(commands.enabled(), "01000");
}

TEST_F(FastForward, OnReadTextTheToggleStartsAndStops)
{
    rig.readTexts->set(0);
    speed().setCurrentText(0);
    rig.pump();
    // Read text keeps the starting flags, "11001".
    EXPECT_EQ(commands.enabled(), "11001");
    ASSERT_TRUE(commands.manager.execute("FastForwardToggle"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::On);
    rig.pump();
    // Once fast-forward is on, Toggle joins the two off commands: "00111".
    EXPECT_EQ(commands.enabled(), "00111");
    ASSERT_TRUE(commands.manager.execute("FastForwardToggle"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::Off);
    rig.pump();
    ASSERT_TRUE(commands.manager.execute("FastForwardOn"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::On);
    // Still disabled until the event of the start arrives.
    EXPECT_FALSE(commands.manager.execute("FastForwardOffExclusive"));
    rig.pump();
    ASSERT_TRUE(commands.manager.execute("FastForwardOffExclusive"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::Off);
    // Every run finished at once.
    for (const char* name : kNames)
        EXPECT_FALSE(commands.manager.find(name)->isRunning()) << name;
}

TEST_F(FastForward, OnInAutoModeMakesItOnWithoutAnEvent)
{
    // With auto start set, visiting read text switches the mode to Auto at once, before any pump.
    speed().setAutoStart(true);
    rig.readTexts->set(0);
    speed().setCurrentText(0);
    ASSERT_EQ(speed().getMode(), ExecSpeedMode::Auto);
    // The auto start's event is still queued: "FastForwardOn" still runs.
    ASSERT_TRUE(commands.manager.execute("FastForwardOn"));
    EXPECT_EQ(speed().getMode(), ExecSpeedMode::On);
    rig.pump();
    // Only one change event reaches the probe, although the mode went to Auto and then to On.
    EXPECT_EQ(probe.changes, 1);
    EXPECT_EQ(commands.enabled(), "00111");
}

TEST_F(FastForward, AScenarioThatForbidsItDisablesTheStartsAtTheNextEvent)
{
    speed().setAlways(true);
    rig.pump();
    EXPECT_EQ(commands.enabled(), "11001");
    speed().setEnabled(false);
    // setEnabled(false) changes no flag until its event is pumped, and then every command is
    // disabled.
    EXPECT_EQ(commands.enabled(), "11001");
    rig.pump();
    EXPECT_EQ(commands.enabled(), "00000");
    speed().setEnabled(true);
    rig.pump();
    EXPECT_EQ(commands.enabled(), "11001");
}

TEST_F(FastForward, ADestroyedCommandLeavesTheStateAndItsQueuedEvents)
{
    auto off = boost::make_shared<qel::UserCmdFastForwardOff>(rig.execSpeed);
    // A new off command starts with a disable count of 1. The start event clears it, and stop
    // leaves the count at 0 until its own event is pumped.
    EXPECT_EQ(off->getDisableCount(), 1);
    speed().setAlways(true);
    speed().startSkip();
    rig.pump();
    EXPECT_EQ(off->getDisableCount(), 0);
    speed().stop();
    EXPECT_EQ(off->getDisableCount(), 0);
    // Destroyed with its event queued; later changes post nothing to it.
    off.reset();
    speed().startSkip();
    rig.pump();
    // The probe ends at three change events, after the command was freed while its event was still
    // queued.
    EXPECT_EQ(probe.changes, 3);
}

TEST(FastForwardFeed, OnEndsAClickWaitAtOnceButAChoiceStays)
{
    ScriptAssembler a;
    // The script is the text "ab", then commands 96, 113 (with a string and a label argument) and
    // 112, then the label and the end.
    a.text("ab").cmd(96).cmd(113, {{1, E::str("yes")}, {2, E::label("end")}}).cmd(112).label("end").end();
    WaitRig rig(a);
    Commands commands(&rig.decoder(), rig.text->decoder->execSpeed);
    rig.execSpeed().setAlways(true);
    ASSERT_TRUE(rig.start());
    rig.runToCommand();
    ASSERT_EQ(rig.currentCode(), 96);
    // At the first command, FastForwardOn leaves the click-wait executor idle at once.
    ASSERT_TRUE(commands.manager.execute("FastForwardOn"));
    EXPECT_EQ(rig.clickWait->getState(), qel::ClickCmdExecutor::kIdle);
    EXPECT_EQ(rig.execSpeed().getMode(), ExecSpeedMode::On);

    // Running into the choice stops fast-forward.
    rig.runToCommand();
    // Running on stops at 112, where the select executor waits and fast-forward is switched off.
    ASSERT_EQ(rig.currentCode(), 112);
    EXPECT_EQ(rig.select->getState(), qel::SelectCmdExecutor::kSelecting);
    EXPECT_EQ(rig.execSpeed().getMode(), ExecSpeedMode::Off);
    rig.settle();
    ASSERT_TRUE(commands.manager.execute("FastForwardOn"));
    EXPECT_EQ(rig.execSpeed().getMode(), ExecSpeedMode::On);
    // Even with fast-forward on again, the choice is still waiting at the same command 100 ms
    // later.
    rig.advance(100);
    EXPECT_EQ(rig.select->getState(), qel::SelectCmdExecutor::kSelecting);
    EXPECT_EQ(rig.currentCode(), 112);
    // The test stops fast-forward and settles the rig, so it ends with the mode off.
    rig.execSpeed().stop();
    rig.settle();
}

} // namespace

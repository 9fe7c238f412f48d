// Commands 48-50 on the read check list and 56-59 on the execution speed.
#include "script/ExecSpeedCmdExecutor.h"
#include "script/ResourceCmdExecutor.h"
#include "tests/support/DecoderRig.h"

#include <gtest/gtest.h>

using namespace testsupport;
using E = Expr;

namespace {

// Builds the rig, a read check list on the rig's reader, and the resource and speed executors on
// its variables; members initialise in declaration order, so d has to stay declared first.
struct Machine {
    explicit Machine(ScriptAssembler& code, int32_t readTexts = 0)
        : d(builder(code), readTexts), list(&d.zet), resources(d.variables.get(), &list),
          speed(d.execSpeed.get(), d.variables.get())
    {
        d.decoder->addExecutor(&resources);
        d.decoder->addExecutor(&speed);
        // The stub for command 900 holds the script at each 900 until next() finishes it, which
        // lets the checks inspect state between script sections.
        d.decoder->addExecutor(&blocker);
    }
    static ZetBuilder builder(ScriptAssembler& code)
    {
        ZetBuilder b;
        b.intGroup("i", 8);
        b.flagGroup("f", 8);
        b.resource("r0", "image", "file-iar", "a");
        b.resource("r1", "image", "file-iar", "b");
        b.resource("r2", "sound", "file-wav", "c");
        b.code(code);
        return b;
    }
    void run()
    {
        d.decoder->start(0);
        d.runUntilIdle(1000);
    }
    void next()
    {
        blocker.finish();
        d.runUntilIdle(1000);
    }

    DecoderRig d;
    qel::ResourceReadCheckList list;
    qel::ResourceCmdExecutor resources;
    qel::ExecSpeedCmdExecutor speed;
    StubExecutor blocker {{900}, true};
};

// Counts each kind of speed notification, so the checks can tell how many of each were sent.
class SpeedEvents : public qel::ExecSpeedListener {
public:
    void onExecSpeedChanged(const qel::ExecSpeedEvent&) override { ++speedChanges; }
    void onReadStateChanged(const qel::ExecSpeedEvent&) override { ++readChanges; }
    int speedChanges = 0;
    int readChanges = 0;
};

TEST(ResourceCommands, CountBranchAndMark)
{
    ScriptAssembler a;
    a.cmd(48, {{0, E::i(0)}, {1, E::i(0)}, {2, E::i(1)}, {3, E::i(3)}});
    a.cmd(49, {{0, E::label("all1")}, {1, E::label("not1")}}).label("not1").cmd(48, {{0, E::i(7)}}).label("all1");
    a.cmd(50, {{0, E::i(0)}, {1, E::i(3)}, {3, E::i(0)}});
    a.cmd(48, {{0, E::i(1)}, {1, E::i(0)}, {2, E::i(1)}, {3, E::i(3)}});
    a.cmd(49, {{0, E::label("all2")}, {1, E::label("not2")}, {2, E::i(0)}, {3, E::i(1)}});
    a.label("all2").cmd(48, {{0, E::i(6)}}).label("not2");
    a.cmd(49, {{0, E::label("all3")}, {1, E::label("not3")}, {2, E::i(0)}, {4, E::i(3)}});
    a.label("all3").cmd(48, {{0, E::i(5)}}).label("not3").cmd(900);
    a.cmd(50, {{3, E::i(1)}}).cmd(48, {{0, E::i(2)}, {1, E::i(0)}, {2, E::i(1)}, {3, E::i(2)}}).end();
    Machine m(a);
    m.d.variables->setInt(7, 9);
    m.d.variables->setInt(6, 9);
    m.d.variables->setInt(5, 9);
    // A fetch through the reader is a use; a name lookup is not.
    m.d.zet.setResourceReadCheckList(&m.list);
    m.d.zet.getResourceName(1);
    m.d.zet.getResource(1);
    m.run();
    auto i = [&](uint32_t s) { return m.d.variables->getInt(s); };
    EXPECT_EQ(i(0), 1);
    EXPECT_EQ(i(7), 9); // 49 without indices: all read
    EXPECT_EQ(i(1), 2);
    EXPECT_EQ(i(6), 0); // all read: continued at the 48 that counts nothing
    EXPECT_EQ(i(5), 9); // index 3 equals the count: not read
    // Past the stop, command 50 with tag 3 and the final 48 run, and the count in int 2 becomes 3.
    m.next();
    EXPECT_EQ(i(2), 3);
    // The list is declared after the rig, so it is destroyed first; detaching it keeps the reader
    // from holding a pointer to it.
    m.d.zet.setResourceReadCheckList(nullptr);
}

TEST(ExecSpeedCommands, PermissionTextBlocksAndQueries)
{
    ScriptAssembler a;
    a.cmd(59, {{0, E::i(0)}}).cmd(58, {{0, E::i(1)}}).cmd(900);
    a.cmd(56, {{0, E::i(0)}}).cmd(58, {{0, E::i(2)}}).cmd(900);
    a.cmd(56, {{0, E::i(0)}}).cmd(900);
    a.cmd(57, {{0, E::i(3)}}).cmd(57, {{0, E::i(4)}}).cmd(59, {{0, E::i(3)}}).cmd(57).cmd(900);
    a.cmd(57, {{0, E::i(3)}}).cmd(59, {{0, E::i(4)}}).end();
    Machine m(a, 8);
    SpeedEvents events;
    m.d.execSpeed->addListener(&events);
    // Flag 0 starts out true, so the check shows command 59 writing false into it.
    m.d.variables->setFlag(0, true);
    m.run();
    auto flag = [&](uint32_t s) { return m.d.variables->getFlag(s); };
    EXPECT_FALSE(flag(0));
    EXPECT_FALSE(flag(1));
    // A forced start followed by a pump puts the speed into a mode that command 56 then turns off;
    // the events are cleared afterwards so that only 56's notifications are counted.
    m.d.execSpeed->startForced();
    m.d.pump();
    events = SpeedEvents();
    m.next();
    EXPECT_EQ(m.d.execSpeed->getMode(), qel::ExecSpeedMode::Off);
    EXPECT_FALSE(flag(2));
    // Notifications arrive on pump: one speed change and one read-state change.
    m.d.pump();
    EXPECT_EQ(events.speedChanges, 1);
    EXPECT_EQ(events.readChanges, 1);
    m.next();
    // The second 56 finds the mode already off and adds no read-state notification.
    m.d.pump();
    EXPECT_EQ(events.readChanges, 1);
    // By this stop text 4 is current and text 3 is recorded in the read-text set.
    m.next();
    EXPECT_EQ(m.d.execSpeed->getCurrentText(), 4u);
    EXPECT_TRUE(m.d.readTexts->test(3));
    EXPECT_FALSE(flag(3));
    m.next();
    EXPECT_TRUE(flag(4));
}

} // namespace

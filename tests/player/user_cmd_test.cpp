// User commands, their manager and the enabled groups.
#include "player/UserCmdEnabled.h"
#include "player/UserCmdManager.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

class TestCmd : public qel::UserCmd {
public:
    explicit TestCmd(const char* name, bool finishAtOnce = true) : name_(name), finishAtOnce_(finishAtOnce) {}
    const char* getName() const override { return name_; }
    void execute() override
    {
        ++executions;
        if (finishAtOnce_)
            finish(true);
    }
    int executions = 0;

private:
    const char* name_;
    bool finishAtOnce_;
};

class Observer : public qel::UserCmdStateObserver {
public:
    void onUserCmdStateChanged(qel::UserCmd*) override { ++changes; }
    int changes = 0;
};

class Sender : public qel::UserCmdSender {
public:
    void onUserCmdFinished(qel::UserCmd*, bool r) override
    {
        ++finished;
        result = r;
    }
    int finished = 0;
    bool result = true;
};

// Disables are counted: after two disable calls one enable is not enough. Observers hear only the
// switch into and out of the disabled state, so the count goes 1 and then 2. The second disable
// and the first enable notify nothing.
TEST(UserCmdTest, DisablingIsCounted)
{
    TestCmd cmd("A");
    Observer o;
    cmd.addStateObserver(&o);
    cmd.disable();
    cmd.disable();
    cmd.enable();
    EXPECT_FALSE(cmd.isEnabled());
    EXPECT_EQ(o.changes, 1);
    // A disabled command refuses to run and returns false; run takes a null sender.
    EXPECT_FALSE(cmd.run(nullptr));
    cmd.enable();
    EXPECT_TRUE(cmd.isEnabled());
    EXPECT_EQ(o.changes, 2);
    EXPECT_TRUE(cmd.run(nullptr));
}

// A command that does not finish inside execute stays running. A second run is refused without
// reaching execute. The finish report goes to the sender passed to run and also notifies the
// observers.
TEST(UserCmdTest, RunningCommandIsRefusedUntilFinished)
{
    TestCmd cmd("W", false);
    Observer o;
    Sender s;
    cmd.addStateObserver(&o);
    EXPECT_TRUE(cmd.run(&s));
    EXPECT_EQ(o.changes, 1);
    EXPECT_FALSE(cmd.run(nullptr));
    EXPECT_EQ(cmd.executions, 1);
    cmd.finish(false);
    EXPECT_EQ(s.finished, 1);
    EXPECT_FALSE(s.result);
    EXPECT_EQ(o.changes, 2);
    // A finish while the command is not running reaches no sender, so the count stays at 1.
    cmd.finish(true);
    EXPECT_EQ(s.finished, 1);
    EXPECT_TRUE(cmd.run(nullptr));
    EXPECT_EQ(cmd.executions, 2);
}

// After two adds and one remove the observer still gets notices. Removing nullptr is tolerated. A
// run that finishes inside execute gives the observer one change in all, and the command is no
// longer running afterwards.
TEST(UserCmdTest, CommandFinishingAtOnceNotifiesOnce)
{
    TestCmd cmd("Q");
    Observer o;
    cmd.addStateObserver(&o);
    cmd.addStateObserver(&o);
    cmd.removeStateObserver(&o);
    cmd.removeStateObserver(nullptr);
    EXPECT_TRUE(cmd.run(nullptr));
    EXPECT_EQ(o.changes, 1);
    EXPECT_FALSE(cmd.isRunning());
}

// Each holdDisabled call keeps at most one disable through the slot. Repeating the held command
// adds nothing. Passing another command releases the old one first. The final null call releases b
// and empties the slot.
TEST(UserCmdTest, HoldSlotKeepsOneCount)
{
    TestCmd a("A");
    TestCmd b("B");
    qel::UserCmd* slot = nullptr;
    qel::UserCmd::holdDisabled(&a, slot, false);
    qel::UserCmd::holdDisabled(&a, slot, false);
    EXPECT_EQ(a.getDisableCount(), 1);
    qel::UserCmd::holdDisabled(&b, slot, false);
    EXPECT_EQ(a.getDisableCount(), 0);
    EXPECT_EQ(b.getDisableCount(), 1);
    qel::UserCmd::holdDisabled(nullptr, slot, true);
    EXPECT_EQ(b.getDisableCount(), 0);
    EXPECT_EQ(slot, nullptr);
}

// A pointer already added is not stored twice, but two objects with the same name are both kept.
// find and execute match the exact, case-sensitive name, use the first added, and report false for
// an unknown name.
TEST(UserCmdManagerTest, FindsTheFirstOfANameAndKeepsOneEntryPerObject)
{
    qel::UserCmdManager m;
    auto first = boost::make_shared<TestCmd>("Save");
    auto second = boost::make_shared<TestCmd>("Save");
    m.addCommand(first);
    m.addCommand(second);
    m.addCommand(first);
    EXPECT_EQ(m.getCommands().size(), 2u);
    EXPECT_EQ(m.find("Save"), first);
    EXPECT_FALSE(m.find("save"));
    EXPECT_TRUE(m.execute("Save"));
    EXPECT_EQ(first->executions, 1);
    EXPECT_FALSE(m.execute("None"));
}

// A new group is disabled, so adding a member disables that member once. setEnabled(false) on a
// disabled group adds nothing. Once the group is enabled, new members stay enabled. resetContext
// returns true, disables the group again and gives every member one disable.
TEST(UserCmdEnabledTest, GroupDisablesItsMembersOnce)
{
    qel::UserCmdEnabled group;
    auto a = boost::make_shared<TestCmd>("Save");
    group.addCommand(a);
    EXPECT_EQ(a->getDisableCount(), 1);
    group.setEnabled(false);
    EXPECT_EQ(a->getDisableCount(), 1);
    group.setEnabled(true);
    EXPECT_EQ(a->getDisableCount(), 0);
    auto b = boost::make_shared<TestCmd>("QuickSave");
    group.addCommand(b);
    EXPECT_EQ(b->getDisableCount(), 0);
    EXPECT_TRUE(group.resetContext());
    EXPECT_FALSE(group.isEnabled());
    EXPECT_EQ(a->getDisableCount(), 1);
    EXPECT_EQ(b->getDisableCount(), 1);
}

// The saved record is four tag bytes and one byte. A different tag makes loadContext return false.
// A record cut short inside the tag, or just after it, throws instead.
TEST(UserCmdEnabledTest, RecordRoundTripAndBadRecords)
{
    qel::UserCmdEnabled group;
    auto a = boost::make_shared<TestCmd>("Load");
    group.addCommand(a);
    group.setEnabled(true);
    nuvo::io::ByteArrayOutputStream out;
    group.saveContext(out);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()), std::string("UCE \x01", 5));

    // Resetting first makes the restored enabled state come from the record and not from the
    // earlier setEnabled.
    group.resetContext();
    nuvo::io::MemoryInputStream in(out.data(), out.size());
    EXPECT_TRUE(group.loadContext(in));
    EXPECT_TRUE(group.isEnabled());
    EXPECT_EQ(a->getDisableCount(), 0);

    std::string other = "UCE!\x01";
    nuvo::io::MemoryInputStream wrongTag(other.data(), other.size());
    EXPECT_FALSE(group.loadContext(wrongTag));
    std::string cut = "UCE ";
    nuvo::io::MemoryInputStream noByte(cut.data(), cut.size());
    EXPECT_THROW(group.loadContext(noByte), nuvo::io::IOFormatException);
    std::string tagCut = "UC";
    nuvo::io::MemoryInputStream shortTag(tagCut.data(), tagCut.size());
    EXPECT_THROW(group.loadContext(shortTag), nuvo::io::IOFormatException);
}

} // namespace

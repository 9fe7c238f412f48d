// Every holder built so far, registered in the engine's order: game and system
// contexts round-trip, and the resource read check list.
#include "tests/support/ContextRig.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/temp_dir.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Builds the script every test here shares: int, string and "P" groups, three resources at indices
// 0 "first", 1 (no name) and 2 "third", and 16 zero bytes of code. Passing false drops "third", so
// a later run can have fewer resources than the one that saved.
ZetBuilder scenario(bool withExtraResource = true)
{
    ZetBuilder b;
    b.intGroup("I", 4);
    b.stringGroup("S", 3);
    b.intGroup("P", 2, true);
    b.resource("first", "IMG", "IAR", "a");
    b.resource("", "IMG", "IAR", "nameless");
    if (withExtraResource)
        b.resource("third", "SND", "WAV", "c");
    b.code(std::string(16, '\0'));
    return b;
}

// Members are built in declaration order and destroyed in reverse, so the script is built before
// the rig that holds pointers into it and outlives it, and the temporary directory outlives both.
class ContextRigTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptRig script {scenario()};
    ContextRig rig {dir.path().string(), {}, 0x21, &script.zet, script.variables.get()};
};

TEST_F(ContextRigTest, RegistersEveryBuiltHolderInOrder)
{
    // Registration order matters: the expected vectors list the names in exactly the order the
    // engine registers them.
    EXPECT_EQ(rig.gameNames,
              (std::vector<std::string> {"Vars", "VarA", "RandomGenerator", "CPCE", "UserCmdCmdExecutor",
                                         "AudioManager", "FrameHiderCmdExecutor", "SelectCmdExecutor", "ClickCmdExecutor",
                                         "AutoClickManager", "TimerEventSource", "EventManager", "chapter", "saveGroup",
                                         "loadGroup", "proxy"}));
    EXPECT_EQ(rig.systemNames, (std::vector<std::string> {"PersistentVars", "ResourceReadCheckList"}));
}

// Sets state in every kind of holder, snapshots and saves it, changes it, and then checks that
// loading the file gives back byte-identical snapshot bytes as well as the individual values.
TEST_F(ContextRigTest, GameContextRoundTrips)
{
    auto& vars = *script.variables;
    vars.setInt(1, 11);
    vars.setString(2, "two");
    vars.getAutoVariables().enterFrame(-1, 3);
    rig.random.draw(0, 100);
    rig.timerSource->createTimer(4, 100, 100, false);
    // Timer 6 is created but never started, so after the load there are two timers and only timer
    // 4 runs.
    rig.timerSource->createTimer(6, 0, 0, true);
    rig.timerSource->startTimer(4);
    rig.eventManager->addHandler(rig.timerSource->createHandler(0, 3, 4), 9);
    rig.chapter.setText("Round trip");
    rig.proxy->getSaveGroup()->setEnabled(true);
    rig.userCmdCommands->setUserCmdEnabled("Kept", false);
    rig.frameHiderCommands->setVisible(false);
    rig.frameHiderCommands->setHideFramesEnabled(false);
    // The snapshot has to be taken before snapshotBytes, or the bytes would not reflect the state
    // just set.
    rig.manager->takeSnapshot();
    std::string saved = rig.snapshotBytes();
    ASSERT_TRUE(rig.manager->saveContextFile((dir / "r.kzd").string()));

    vars.setInt(1, 12);
    vars.setString(2, "changed");
    vars.getAutoVariables().leaveFrame(-1);
    rig.random.draw(0, 100);
    rig.chapter.setText("Other");
    rig.userCmdCommands->setUserCmdEnabled("Kept", true);
    // "Dropped" is disabled only after the save, so the single disabled name after loading shows
    // that the load replaces the set instead of merging into it.
    rig.userCmdCommands->setUserCmdEnabled("Dropped", false);
    rig.frameHiderCommands->setVisible(true);
    rig.frameHiderCommands->setHideFramesEnabled(true);
    rig.manager->takeSnapshot();
    // This proves the changes reached the snapshot, so the equality after loading cannot pass just
    // because nothing changed.
    ASSERT_NE(rig.snapshotBytes(), saved);

    ASSERT_TRUE(rig.manager->loadContextFile((dir / "r.kzd").string()));
    EXPECT_EQ(rig.snapshotBytes(), saved);
    EXPECT_EQ(vars.getInt(1), 11);
    EXPECT_EQ(vars.getString(2), "two");
    EXPECT_EQ(vars.getAutoVariables().getFrameCount(), 1u);
    EXPECT_EQ(rig.timerSource->getTimerCount(), 2u);
    EXPECT_TRUE(rig.timerSource->findTimer(4)->isRunning());
    EXPECT_EQ(rig.eventManager->getHandlerCount(), 1u);
    ASSERT_EQ(rig.userCmdCommands->getDisabledNames().size(), 1u);
    EXPECT_EQ(rig.userCmdCommands->getDisabledNames().count("Kept"), 1u);
    EXPECT_FALSE(rig.frameHiderCommands->isVisible());
    EXPECT_TRUE(rig.frameHider->isHidden());
    EXPECT_FALSE(rig.hideFrames->isEnabled());
}

TEST_F(ContextRigTest, ResourcesReadThroughTheReaderStayReadAcrossRuns)
{
    EXPECT_EQ(script.zet.getResourceName(0), "first");
    EXPECT_FALSE(rig.readCheckList->isRead(0));
    ASSERT_TRUE(script.zet.getResource(0));
    ASSERT_TRUE(script.zet.getResource(1));
    // Only indices 0 to 2 exist, so asking for resource 3 fails and leaves no read mark.
    EXPECT_FALSE(script.zet.getResource(3));
    EXPECT_TRUE(rig.readCheckList->isRead(0));
    EXPECT_TRUE(rig.readCheckList->isRead(1));
    EXPECT_FALSE(rig.readCheckList->isRead(2));
    EXPECT_FALSE(rig.readCheckList->isRead(3));
    EXPECT_FALSE(rig.readCheckList->isRead(-1));
    // The last int slot is written only here, before the system save; the second run expects it
    // back, so it must travel through the system context.
    script.variables->setInt(script.zet.getVariableTotal(qel::VariableTable::Int) - 1, 77);
    ASSERT_TRUE(rig.manager->saveSystemContext());

    // A new run with a scenario without the third resource.
    ScriptRig next {scenario(false)};
    // Uses the same directory, so the new rig finds the system context the first run saved, even
    // though its scenario has no "third".
    ContextRig nextRig {dir.path().string(), {}, 0x21, &next.zet, next.variables.get()};
    EXPECT_TRUE(nextRig.manager->loadSystemContextOrReset());
    EXPECT_TRUE(nextRig.readCheckList->isRead(0));
    // A resource without a name is not saved.
    EXPECT_FALSE(nextRig.readCheckList->isRead(1));
    EXPECT_EQ(next.variables->getInt(next.zet.getVariableTotal(qel::VariableTable::Int) - 1), 77);
}

TEST_F(ContextRigTest, ReadCheckListRecord)
{
    // The count is 3 because the nameless resource counts too.
    qel::ResourceReadCheckList list(&script.zet);
    EXPECT_EQ(list.getCount(), 3);
    list.noteRead(2);
    list.noteRead(0);
    // Index 3 is out of range and adds nothing. The record lists the names of the read resources
    // in index order, not call order: each name is a 4-byte little-endian length followed by its
    // bytes, and a zero length ends the list. Here that is 4+5+4+5+4 = 22 bytes.
    list.noteRead(3);
    nuvo::io::ByteArrayOutputStream out;
    list.saveContext(out);
    std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_EQ(bytes, std::string("\x05\0\0\0first\x05\0\0\0third\0\0\0\0", 22));

    // Unknown names are ignored; bits are only set.
    std::string record = std::string("\x03\0\0\0old\x05\0\0\0third\0\0\0\0", 20);
    qel::ResourceReadCheckList other(&script.zet);
    // Index 0 is marked before loading and is still set afterwards, so loading never clears marks.
    other.noteRead(0);
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    EXPECT_TRUE(other.loadContext(in));
    EXPECT_TRUE(other.isRead(0));
    EXPECT_TRUE(other.isRead(2));
    EXPECT_TRUE(other.resetContext());
    EXPECT_FALSE(other.isRead(0));
    // markAllRead also sets the nameless index 1, which loading by name can never reach.
    other.markAllRead();
    EXPECT_TRUE(other.isRead(1));

    // Every prefix of the 22-byte record throws, down to an empty stream, including one that holds
    // both names but lacks the zero terminator.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        nuvo::io::MemoryInputStream shortIn(bytes.data(), cut);
        EXPECT_THROW(other.loadContext(shortIn), nuvo::io::IOFormatException) << cut;
    }
}

} // namespace

// Commands 64-71 run as scripts against the context manager in the engine's order.
#include "script/ContextCmdExecutor.h"
#include "tests/support/ContextRig.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;
using E = Expr;

namespace {

// User command that only counts how often it was executed; it keeps the name pointer rather than a
// copy, so the string must outlive the command.
class WaitingCmd : public qel::UserCmd {
public:
    explicit WaitingCmd(const char* name) : name_(name) {}
    const char* getName() const override { return name_; }
    void execute() override { ++executions; }
    int executions = 0;

private:
    const char* name_;
};

// Counts every state change reported for the observed user command.
class Observer : public qel::UserCmdStateObserver {
public:
    void onUserCmdStateChanged(qel::UserCmd*) override { ++changes; }
    int changes = 0;
};

// Wires one script to the context commands: a decoder rig over the script, a context rig that also
// registers the decoder and exec-speed holders, the context command executor, a text stub and a
// stub that blocks on code 900.
struct Machine {
    // extra is taken by value, so adding the Decoder and ExecSpeed entries never alters the
    // caller's map.
    Machine(const TempDir& dir, ScriptAssembler& code, std::map<std::string, qel::ContextHolder*> extra = {})
        : decoder((builder(code)), 0)
    {
        extra["Decoder"] = decoder.decoder.get();
        extra["ExecSpeed"] = decoder.execSpeed.get();
        context = std::make_unique<ContextRig>(dir.path().string(), extra, 0, &decoder.zet, decoder.variables.get());
        commands = std::make_unique<qel::ContextCmdExecutor>(&context->userCmds, context->manager, &context->chapter,
                                                              context->proxy);
        // Executors are added in this order: context commands, then text, then the blocker.
        decoder.decoder->addExecutor(commands.get());
        decoder.decoder->addExecutor(&text);
        decoder.decoder->addExecutor(&blocker);
        // A first snapshot is taken here because a save with no snapshot writes no file, as the
        // context file tests show.
        context->manager->takeSnapshot();
    }
    // Static so it can build the decoder's script in the member initializer, before the object
    // exists; the script gets four int variables.
    static ZetBuilder builder(ScriptAssembler& code)
    {
        ZetBuilder b;
        b.intGroup("i", 4);
        b.code(code);
        return b;
    }
    void run()
    {
        decoder.decoder->start(0);
        decoder.runUntilIdle(1000);
    }

    DecoderRig decoder;
    std::unique_ptr<ContextRig> context;
    std::unique_ptr<qel::ContextCmdExecutor> commands;
    // The text stub is set up with code -1 and the blocker with 900; the blocker stays running
    // until finish is called on it.
    StubExecutor text {{-1}, false};
    StubExecutor blocker {{900}, true};
};

TEST(ContextCommands, SaveBySlotOrFileName)
{
    TempDir dir;
    ScriptAssembler a;
    // 71 snapshots; 64 with slot 2 saves save02.kzd and on success jumps to parameter 3's label,
    // so "x" is skipped and "y" printed.
    a.cmd(71).cmd(64, {{0, E::i(2)}, {3, E::label("saved")}}).text("x").label("saved").text("y");
    // With both a slot and a file name, the file name wins: named.kzd is written and save03.kzd is
    // not.
    a.cmd(64, {{0, E::i(3)}, {1, E::str("named.kzd")}});
    // The subfolder does not exist, so the save fails, no jump is taken and "f" prints, giving
    // "yf" in all.
    a.cmd(64, {{1, E::str("sub/none.kzd")}, {3, E::label("skip")}}).text("f").label("skip").end();
    Machine m(dir, a);
    m.run();
    EXPECT_EQ(m.text.text, "yf");
    EXPECT_TRUE(std::filesystem::exists(dir / "save02.kzd"));
    EXPECT_TRUE(std::filesystem::exists(dir / "named.kzd"));
    EXPECT_FALSE(std::filesystem::exists(dir / "save03.kzd"));
}

TEST(ContextCommands, WithoutSlotOrFileTheUserCommandsStart)
{
    TempDir dir;
    ScriptAssembler a;
    // 64 with no slot or file starts the Save user command and 66 starts Load; the second 64 finds
    // Save still running and does not execute it again.
    a.cmd(64).cmd(66).cmd(64).text("z").end();
    Machine m(dir, a);
    auto save = boost::make_shared<WaitingCmd>("Save");
    auto load = boost::make_shared<WaitingCmd>("Load");
    Observer o;
    m.context->userCmds.addCommand(save);
    m.context->userCmds.addCommand(load);
    m.context->proxy->addSaveCommand(save);
    m.context->proxy->addLoadCommand(load);
    save->addStateObserver(&o);
    // Save is disabled before the run, yet the script still executes it once.
    ASSERT_FALSE(save->isEnabled());
    m.run();
    EXPECT_EQ(m.text.text, "z");
    EXPECT_EQ(save->executions, 1); // the second 64 finds it running
    EXPECT_EQ(load->executions, 1);
    EXPECT_TRUE(save->isRunning());
    EXPECT_EQ(o.changes, 1);
}

TEST(ContextCommands, GroupsSnapshotFlagAndChapter)
{
    TempDir dir;
    ScriptAssembler a;
    // 65's parameter 1 sets the snapshot-before-save flag; the save group stays disabled until
    // parameter 0 enables it, and 900 holds the script so each stage can be checked.
    a.cmd(65, {{1, E::i(1)}}).label("one").cmd(900);
    // 65 {0:1} enables the save group, 67 {0:1} the load group and 68 sets the chapter text.
    a.cmd(65, {{0, E::i(1)}}).cmd(67, {{0, E::i(1)}}).cmd(68, {{0, E::str("Chapter 2")}}).cmd(900);
    // Zeros turn the snapshot flag and both groups off again.
    a.cmd(65, {{0, E::i(0)}, {1, E::i(0)}}).cmd(67, {{0, E::i(0)}}).end();
    Machine m(dir, a);
    m.run();
    auto& proxy = *m.context->proxy;
    EXPECT_TRUE(proxy.getSnapshotBeforeSave());
    EXPECT_FALSE(proxy.getSaveGroup()->isEnabled());
    m.blocker.finish();
    m.decoder.runUntilIdle(1000);
    EXPECT_TRUE(proxy.getSaveGroup()->isEnabled());
    EXPECT_TRUE(proxy.getLoadGroup()->isEnabled());
    EXPECT_EQ(m.context->chapter.getText(), "Chapter 2");
    m.blocker.finish();
    m.decoder.runUntilIdle(1000);
    EXPECT_FALSE(proxy.getSnapshotBeforeSave());
    EXPECT_FALSE(proxy.getSaveGroup()->isEnabled());
    EXPECT_FALSE(proxy.getLoadGroup()->isEnabled());
}

TEST(ContextCommands, TestSaveFileBranches)
{
    TempDir dir;
    ScriptAssembler a;
    a.cmd(71).cmd(64, {{0, E::i(1)}});
    // Slot 1 was saved, so 70 jumps to parameter 0's label e1 and prints "E"; a1 is not taken.
    a.cmd(70, {{0, E::label("e1")}, {1, E::label("a1")}, {2, E::i(1)}}).label("a1").text("A").label("e1").text("E");
    // Slot 5 has no file, so 70 jumps to parameter 1's label a2, past "-" and "e", and prints
    // nothing.
    a.cmd(70, {{0, E::label("e2")}, {1, E::label("a2")}, {2, E::i(5)}}).text("-").label("e2").text("e").label("a2");
    // The file name save01.kzd outweighs slot 5; it exists, so the jump to e3 skips "N" and prints
    // "F".
    a.cmd(70, {{0, E::label("e3")}, {2, E::i(5)}, {3, E::str("save01.kzd")}}).text("N").label("e3").text("F");
    // With neither slot nor file nothing is tested, no jump is taken and "P" then "Q" print.
    a.cmd(70, {{0, E::label("e4")}}).text("P").label("e4").text("Q");
    // save07.kzd is absent, so the jump to e5 skips "R"; the pieces add up to "EFPQS".
    a.cmd(70, {{1, E::label("e5")}, {3, E::str("save07.kzd")}}).text("R").label("e5").text("S").end();
    Machine m(dir, a);
    m.run();
    EXPECT_EQ(m.text.text, "EFPQS");
}

TEST(ContextCommands, SnapshotEndsTheCommandFirstAndRewindResumesAfterIt)
{
    TempDir dir;
    ScriptAssembler a;
    a.text("a").cmd(71).text("b").cmd(71).text("c").cmd(900).end();
    Machine m(dir, a);
    // A limit of 3 keeps enough history for the two snapshots taken by the 71s.
    m.context->manager->setRewindLimit(3);
    m.run();
    EXPECT_EQ(m.text.text, "abc");
    ASSERT_TRUE(m.blocker.running());
    // Back to the first snapshot: the script goes on right after the first 71.
    ASSERT_TRUE(m.context->manager->rewind());
    // The snapshot was taken with 71 already ended, so resuming prints "b" and "c" again without
    // re-running 71 and stops at 900 once more.
    m.decoder.runUntilIdle(1000);
    EXPECT_EQ(m.text.text, "abcbc");
    EXPECT_EQ(m.decoder.decoder->getCurrentCode(), 900);
}

TEST(ContextCommands, SnapshotFailureIsReportedAndTheScriptGoesOn)
{
    TempDir dir;
    ProbeHolder broken;
    ScriptAssembler a;
    a.cmd(71).text("a").cmd(900).cmd(71).text("b").end();
    // A probe holder registered under the CPCE name lets the test make only the second snapshot
    // fail.
    Machine m(dir, a, {{"CPCE", &broken}});
    ReportCapture reports;
    m.run();
    ASSERT_TRUE(m.blocker.running());
    std::string before = m.context->snapshotBytes();
    // Fails the snapshot of the second 71; that snapshot's bytes must stay as before, one report
    // naming "snapshot" is raised, and the script still prints "b".
    broken.throwOnSave = true;
    m.blocker.finish();
    m.decoder.runUntilIdle(1000);
    EXPECT_EQ(m.text.text, "ab");
    EXPECT_EQ(m.context->snapshotBytes(), before);
    ASSERT_EQ(reports.texts().size(), 1u);
    EXPECT_NE(reports.texts()[0].find("snapshot"), std::string::npos);
}

TEST(ContextCommands, LoadReentersTheCommandSavedRunning)
{
    TempDir dir;
    const std::string path = (dir / "running.kzd").string();
    ScriptAssembler a;
    // 65 enables saving with a snapshot first; the script then prints "s" and holds at 900 so the
    // save below happens mid-command.
    a.cmd(65, {{0, E::i(1)}, {1, E::i(1)}}).text("s").cmd(900).text("z");
    // Once loaded, the script is back inside 900, so "q" is never reached.
    a.cmd(66, {{1, E::str("running.kzd")}}).text("q").end();
    Machine m(dir, a);
    m.decoder.decoder->start(0);
    m.decoder.runUntilIdle(1000);
    ASSERT_TRUE(m.blocker.running());
    // The player saves while the command runs; the save front snapshots first.
    ASSERT_TRUE(m.context->proxy->saveWithComment(path, "c"));
    // Finishing 900 prints "z", then 66 loads running.kzd, which restores the blocker with its
    // saved bytes "stub" and leaves it running.
    m.blocker.finish();
    m.decoder.runUntilIdle(1000);
    EXPECT_EQ(m.text.text, "sz");
    EXPECT_EQ(m.blocker.log.back(), "restore");
    EXPECT_EQ(m.blocker.restoredBytes, "stub");
    EXPECT_EQ(m.decoder.decoder->getCurrentCode(), 900);
    EXPECT_TRUE(m.blocker.running());
    // Finishing the restored 900 prints "z" a second time, giving "szz".
    m.blocker.finish();
    m.decoder.runUntilIdle(1000);
    EXPECT_EQ(m.text.text, "szz");
}

TEST(ContextCommands, FailedLoadContinuesFromTheLastSnapshot)
{
    TempDir dir;
    testsupport::writeFile(dir / "bad.kzd", "not a save");
    ScriptAssembler a;
    // bad.kzd holds text that is not a save, so this load fails; the expected "abcd" shows "c" and
    // "d" are still printed.
    a.text("a").cmd(71).text("b").cmd(66, {{1, E::str("bad.kzd")}}).text("c");
    // Slot 9 was never saved, so this load fails too and the script goes on to "d".
    a.cmd(66, {{0, E::i(9)}}).text("d").end();
    Machine m(dir, a);
    m.run();
    EXPECT_EQ(m.text.text, "abcd");
}

} // namespace

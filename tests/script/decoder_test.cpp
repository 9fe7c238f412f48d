// Decoder: stepping, executors, pause, burst, feed, bounds and the context record.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/DecoderRig.h"
#include "script/ScriptError.h"
#include "tests/support/ScriptRig.h"
#include "compat/testing/clock.h"
#include "compat/windows.h"

#include <functional>

#include <gtest/gtest.h>

using namespace testsupport;
using qel::DecoderState;
using nuvo::io::ByteArrayOutputStream;
using nuvo::io::MemoryInputStream;

namespace {

// Every decoder scenario gets an int group of 8 named "i", the assembled code and the sections the
// assembler declared; the bounds test builds a bare ZetBuilder instead.
ZetBuilder scenarioOf(const ScriptAssembler& code)
{
    ZetBuilder b;
    b.intGroup("i", 8);
    b.code(code);
    b.sectionsFrom(code);
    return b;
}

// Copies the whole buffer using its explicit size, so zero bytes inside a saved record are kept
// and do not end the string.
std::string bytesOf(const ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string saveDecoder(qel::Decoder& d)
{
    ByteArrayOutputStream out;
    d.saveContext(out);
    return bytesOf(out);
}

bool loadDecoder(qel::Decoder& d, const std::string& record)
{
    MemoryInputStream in(record.data(), record.size());
    return d.loadContext(in);
}

// Writes v as four bytes, lowest first: 0x01020304 gives 04 03 02 01, and uint32_t(-2) gives FE FF
// FF FF. The record tests compare and patch saved command codes with it.
std::string u32le(uint32_t v)
{
    std::string s;
    for (int k = 0; k < 4; ++k)
        s.push_back(char(uint8_t(v >> (8 * k))));
    return s;
}

} // namespace

TEST(Decoder, LoneEndMarkStops)
{
    ScriptAssembler a;
    a.end();
    DecoderRig rig(scenarioOf(a));
    ASSERT_TRUE(rig.decoder->start(0));
    // A second start on a decoder that has already been started returns false.
    EXPECT_FALSE(rig.decoder->start(0));
    rig.runUntilIdle();
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Stopped);
    // Reaching the end mark tells each stop listener once, with true.
    EXPECT_EQ(rig.stops.stops, std::vector<bool>{true});
    EXPECT_EQ(rig.decoder->getReader().getPosition(), 0);
}

TEST(Decoder, CommandWithoutExecutorIsPassedOver)
{
    ScriptAssembler a;
    a.cmd(99, {{0, Expr::assignInt(1, Expr::i(5))}, {1, Expr::str("abc")}}).text("x").end();
    DecoderRig rig(scenarioOf(a));
    rig.decoder->start(0);
    // One run handles one item. Here it steps over command 99, which has no executor, and leaves
    // the decoder Running for the text that follows.
    rig.decoder->run();
    EXPECT_TRUE(rig.text.log.empty());
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Running);
    EXPECT_EQ(rig.variables->getInt(1), 0); // skipped, not evaluated
    rig.decoder->run();
    EXPECT_EQ(rig.text.text, "x");
    // The second run starts the text, which stays the running command under code -1 until its
    // executor finishes.
    EXPECT_EQ(rig.decoder->getState(), DecoderState::InCommand);
    EXPECT_EQ(rig.decoder->getCurrentCode(), -1);
    EXPECT_EQ(rig.decoder->getCurrentStart(), int32_t(a.offset() - 2));
}

TEST(Decoder, ExecutorRegistration)
{
    ScriptAssembler a;
    a.end();
    DecoderRig rig(scenarioOf(a));
    // The table starts with 1024 slots, and registering code 2000 grows it to 2010.
    EXPECT_EQ(rig.decoder->getExecutorTableSize(), 1024u);
    StubExecutor big({2000, -1}, false);
    rig.decoder->addExecutor(&big);
    EXPECT_EQ(rig.decoder->getExecutorTableSize(), 2010u);
    EXPECT_EQ(rig.decoder->findExecutor(2000), &big);
    EXPECT_EQ(rig.decoder->findExecutor(-1), &big);
    // An executor whose only code is -1 leaves the size alone. A later registration for a code
    // replaces the earlier one, here for -1 and below for 2000.
    StubExecutor textOnly({-1}, true);
    rig.decoder->addExecutor(&textOnly);
    EXPECT_EQ(rig.decoder->getExecutorTableSize(), 2010u);
    EXPECT_EQ(rig.decoder->findExecutor(-1), &textOnly);
    StubExecutor later({2000}, false);
    rig.decoder->addExecutor(&later);
    EXPECT_EQ(rig.decoder->findExecutor(2000), &later);
    // Codes nobody registered, negative codes other than -1 and codes past the table all give
    // nullptr. Codes 60 and 3 belong to executors the rig installs.
    EXPECT_EQ(rig.decoder->findExecutor(2001), nullptr);
    EXPECT_EQ(rig.decoder->findExecutor(-2), nullptr);
    EXPECT_EQ(rig.decoder->findExecutor(5000), nullptr);
    EXPECT_EQ(rig.decoder->findExecutor(60), rig.wait.get());
    EXPECT_EQ(rig.decoder->findExecutor(3), &rig.decoderCommands);
}

TEST(Decoder, NestedPause)
{
    ScriptAssembler a;
    a.text("ab").end();
    DecoderRig rig(scenarioOf(a));
    rig.decoder->start(0);
    // Pauses are counted: two pauses need two resumes. After only one resume the decoder stays
    // Paused and prints nothing.
    rig.decoder->pause();
    rig.decoder->pause();
    rig.decoder->resume();
    rig.runUntilIdle();
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Paused);
    EXPECT_TRUE(rig.text.log.empty());
    rig.decoder->resume();
    rig.runUntilIdle();
    EXPECT_EQ(rig.text.text, "a");
}

TEST(Decoder, CommandEndingWhilePausedWaitsForTheLastResume)
{
    ScriptAssembler a;
    a.text("ab").end();
    DecoderRig rig(scenarioOf(a));
    rig.decoder->start(0);
    rig.runUntilIdle();
    ASSERT_EQ(rig.decoder->getState(), DecoderState::InCommand);
    // A pause while a command runs reaches the decoder as an event, which is handled on the next
    // pass.
    rig.pauseState.pause();
    rig.pauseState.pause();
    EXPECT_EQ(rig.decoder->getState(), DecoderState::InCommand); // the event comes later
    rig.runUntilIdle();
    EXPECT_EQ(rig.decoder->getState(), DecoderState::PausedInCommand);
    // The two pauses reach the executor as a single pause.
    EXPECT_EQ(rig.text.log, (std::vector<std::string>{"exec -1", "pause"}));
    // A command that ends while paused drops the decoder to Paused with no current command,
    // instead of letting it go on with the script.
    rig.text.finish();
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Paused);
    EXPECT_EQ(rig.decoder->getCurrentCode(), qel::Decoder::kNoCommand);
    rig.pauseState.resume();
    rig.runUntilIdle();
    EXPECT_EQ(rig.text.text, "a");
    rig.pauseState.resume();
    rig.runUntilIdle();
    EXPECT_EQ(rig.text.text, "ab");
}

TEST(Decoder, PauseAndResumeReachTheRunningCommand)
{
    ScriptAssembler a;
    a.text("a").end();
    DecoderRig rig(scenarioOf(a));
    rig.decoder->start(0);
    rig.runUntilIdle();
    // The command is told to pause when the count leaves zero and to resume when it returns to
    // zero. The extra resume and the pause after it send nothing.
    rig.decoder->pause();
    rig.decoder->resume();
    rig.decoder->resume(); // below zero
    rig.decoder->pause();  // back to zero: no pause
    EXPECT_EQ(rig.text.log, (std::vector<std::string>{"exec -1", "pause", "resume"}));
    EXPECT_EQ(rig.decoder->getState(), DecoderState::InCommand);
}

TEST(Decoder, FinishFalseTellsListenersBeforeClearing)
{
    ScriptAssembler a;
    a.cmd(500).text("x").end();
    DecoderRig rig(scenarioOf(a));
    StubExecutor blocking({500}, true);
    rig.decoder->addExecutor(&blocking);
    rig.decoder->start(0);
    rig.runUntilIdle();
    // Finishing with false stops the script. Listeners are told false while the current code is
    // still 500, and only then is the code cleared.
    blocking.finish(false);
    EXPECT_EQ(rig.stops.stops, std::vector<bool>{false});
    EXPECT_EQ(rig.stops.runningCodeAtStop, std::vector<int32_t>{500});
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Stopped);
    EXPECT_EQ(rig.decoder->getCurrentCode(), qel::Decoder::kNoCommand);
    // Once stopped, further passes never reach the text after the command.
    rig.runUntilIdle();
    EXPECT_TRUE(rig.text.log.empty());
}

TEST(Decoder, PositionsOutsideTheCodeStopWithOneReport)
{
    struct Case {
        const char* name;
        std::function<void(ScriptAssembler&)> build;
    };
    // Each case puts the read position where the decoder cannot read, by a jump, a return or code
    // that ends early. In "jump to the end" the label sits after the end mark, one past the last
    // byte. Every case must stop with one false stop report and one message.
    const Case cases[] = {
        {"jump to -5", [](ScriptAssembler& a) { a.cmd(2, {{1, Expr::i(-5)}}).end(); }},
        {"jump past the end", [](ScriptAssembler& a) { a.cmd(2, {{1, Expr::i(1000)}}).end(); }},
        {"jump to the end", [](ScriptAssembler& a) { a.cmd(2, {{1, Expr::label("E")}}).end().label("E"); }},
        {"return to -1", [](ScriptAssembler& a) { a.cmd(5, {{0, Expr::i(-1)}}).cmd(4).end(); }},
        {"code cut inside the command code", [](ScriptAssembler& a) { a.raw("\x1B\x02"); }},
        {"code cut inside a parameter", [](ScriptAssembler& a) { a.raw("\x1B\x02\x00\x01\x01\x05"); }},
        {"code without end mark", [](ScriptAssembler& a) { a.cmd(7, {{0, Expr::i(0)}}); }},
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        c.build(a);
        std::string code = a.finish();
        ZetBuilder b;
        b.code(code);
        DecoderRig rig(b);
        ReportCapture reports;
        rig.decoder->start(0);
        rig.runUntilIdle(100);
        EXPECT_EQ(rig.decoder->getState(), DecoderState::Stopped) << c.name;
        EXPECT_EQ(rig.stops.stops, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(reports.texts(), std::vector<std::string>{"Script position out of range."}) << c.name;
    }
}

TEST(Decoder, BurstRunsUntilTheBudgetIsSpent)
{
    ScriptAssembler a;
    // Command 7 with parameter 0 set to 1 turns burst on and leaves the budget at its initial
    // value.
    a.cmd(7, {{0, Expr::i(1)}});
    for (int i = 0; i < 50; ++i)
        a.cmd(500);
    a.end();
    DecoderRig rig(scenarioOf(a));
    StubExecutor quick({500}, false);
    // Each execution moves the manual clock by 10 ms, so a 200 ms budget, the value resetContext
    // restores, covers 20 executions per run, as both counts show.
    quick.advanceMsOnExecute = 10;
    rig.decoder->addExecutor(&quick);
    rig.decoder->start(0);
    rig.decoder->run();
    EXPECT_EQ(quick.log.size(), 20u);
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Running);
    rig.decoder->run();
    EXPECT_EQ(quick.log.size(), 40u);
}

TEST(Decoder, BurstWithBudgetZeroStepsOnce)
{
    ScriptAssembler a;
    // Parameter 1 sets the budget. A budget of 0 still executes one item per run, never none.
    a.cmd(7, {{0, Expr::i(1)}, {1, Expr::i(0)}});
    for (int i = 0; i < 5; ++i)
        a.cmd(500);
    a.end();
    DecoderRig rig(scenarioOf(a));
    StubExecutor quick({500}, false);
    rig.decoder->addExecutor(&quick);
    rig.decoder->start(0);
    rig.decoder->run();
    EXPECT_TRUE(rig.decoder->isBurst());
    EXPECT_EQ(rig.decoder->getBurstBudgetMs(), 0);
    rig.decoder->run();
    EXPECT_EQ(quick.log.size(), 1u);
    rig.decoder->run();
    EXPECT_EQ(quick.log.size(), 2u);
}

TEST(Decoder, WithoutBurstOneItemPerRun)
{
    ScriptAssembler a;
    for (int i = 0; i < 3; ++i)
        a.cmd(500);
    a.end();
    DecoderRig rig(scenarioOf(a));
    StubExecutor quick({500}, false);
    rig.decoder->addExecutor(&quick);
    rig.decoder->start(0);
    // Without burst each run handles one item, so only the first of the three commands executes.
    rig.decoder->run();
    EXPECT_EQ(quick.log.size(), 1u);
}

TEST(Decoder, FeedPassesTextAndQuickCommandsUntilABlockingOne)
{
    ScriptAssembler a;
    a.text("ab").cmd(500).text("c").cmd(501).text("d").end();
    DecoderRig rig(scenarioOf(a));
    StubExecutor quick({500}, false), blocking({501}, true);
    rig.decoder->addExecutor(&quick);
    rig.decoder->addExecutor(&blocking);
    rig.decoder->start(0);
    rig.runUntilIdle();
    ASSERT_TRUE(rig.decoder->isTextCommandRunning());
    // Feeding ends the running text and keeps going through text and non-blocking commands. It
    // stops once the blocking command 501 has started.
    rig.decoder->feedCommand();
    EXPECT_EQ(rig.text.text, "abc");
    EXPECT_EQ(quick.log.size(), 1u);
    EXPECT_EQ(blocking.log, std::vector<std::string>{"exec 501"});
    EXPECT_EQ(rig.decoder->getState(), DecoderState::InCommand);
    // A feed of a non-text command reaches it once.
    blocking.endOnFeed = false;
    rig.decoder->feedCommand();
    EXPECT_EQ(blocking.log, (std::vector<std::string>{"exec 501", "feed"}));
}

TEST(Decoder, FeedIsBoundedInTime)
{
    ScriptAssembler a;
    // The jump back to L after the text loops forever, so the feed can never meet a blocking
    // command and has to give up on time.
    a.text("a").label("L").cmd(2, {{1, Expr::label("L")}}).end();
    DecoderRig rig(scenarioOf(a));
    rig.decoder->start(0);
    rig.runUntilIdle();
    ASSERT_TRUE(rig.decoder->isTextCommandRunning());
    // The bound is measured on the real clock here.
    DecoderRig::useRealClock();
    // The manual clock is restored right after the call, before any expectation is checked.
    const DWORD started = timeGetTime();
    rig.decoder->feedCommand();
    const DWORD took = timeGetTime() - started;
    DecoderRig::useManualClock();
    EXPECT_GE(took, 200u);
    EXPECT_LT(took, 5000u);
    // After giving up, the decoder is left Running and scheduled for another pass.
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Running);
    EXPECT_TRUE(rig.decoder->isScheduled());
}

TEST(Decoder, ResetRestartsAtZeroAndAbortsTheCommand)
{
    ScriptAssembler a;
    a.text("ab").end();
    DecoderRig rig(scenarioOf(a));
    rig.decoder->start(0);
    rig.runUntilIdle();
    rig.text.finish();
    rig.runUntilIdle();
    ASSERT_EQ(rig.text.text, "ab");
    rig.decoder->setBurst(true);
    rig.decoder->setBurstBudgetMs(5);
    // The pushed call position, burst mode and the budget of 5 give the reset something to undo.
    rig.decoder->getReader().pushPosition(1);
    EXPECT_TRUE(rig.decoder->resetContext());
    EXPECT_EQ(rig.text.log.back(), "abort");
    EXPECT_FALSE(rig.decoder->isBurst());
    EXPECT_EQ(rig.decoder->getBurstBudgetMs(), 200);
    EXPECT_TRUE(rig.decoder->getReader().getCallStack().empty());
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Running);
    rig.runUntilIdle();
    // Restarting at 0 prints the text again, so "a" follows the earlier "ab".
    EXPECT_EQ(rig.text.text, "aba");
}

TEST(DecoderRecord, NoRunningCommandAndOutOfRangeCodes)
{
    ScriptAssembler a;
    a.section("main").text("abc").end();
    DecoderRig rig(scenarioOf(a));
    rig.decoder->setBurst(true);
    rig.decoder->setBurstBudgetMs(77);
    const std::string record = saveDecoder(*rig.decoder);
    // The record ends with the running command code as four little-endian bytes, and that code is
    // -2 when nothing runs.
    ASSERT_EQ(record.substr(record.size() - 4), u32le(uint32_t(-2)));
    rig.decoder->resetContext();
    ASSERT_TRUE(loadDecoder(*rig.decoder, record));
    EXPECT_TRUE(rig.decoder->isBurst());
    EXPECT_EQ(rig.decoder->getBurstBudgetMs(), 77);
    EXPECT_EQ(rig.decoder->getSavedCode(), qel::Decoder::kNoCommand);
    // With no command to re-enter, afterLoadContext returns true.
    EXPECT_TRUE(rig.decoder->afterLoadContext());
    // Out-of-range codes, 65536 and -3, load without error but are read as no command.
    for (uint32_t code : {65536u, uint32_t(-3)}) {
        std::string patched = record.substr(0, record.size() - 4) + u32le(code);
        ASSERT_TRUE(loadDecoder(*rig.decoder, patched));
        EXPECT_EQ(rig.decoder->getSavedCode(), qel::Decoder::kNoCommand) << code;
    }
    // Every shorter prefix, including the empty one, throws a format error rather than loading
    // part of the record.
    for (size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_THROW(loadDecoder(*rig.decoder, record.substr(0, cut)), nuvo::io::IOFormatException) << cut;
}

TEST(DecoderRecord, BlockingCommandIsReentered)
{
    ScriptAssembler a;
    a.section("main").text("x").cmd(500, {{0, Expr::i(1)}}).text("y").end();
    DecoderRig rig(scenarioOf(a));
    StubExecutor blocking({500}, true);
    // The length 7 is given explicitly because the bytes start with a zero byte, where a plain C
    // string would stop.
    blocking.saveBytes = std::string("\0state\xFF", 7);
    rig.decoder->addExecutor(&blocking);
    rig.decoder->start(0);
    rig.runUntilIdle();
    // The first text must finish so that command 500 starts and is running when the record is
    // taken.
    rig.text.finish();
    rig.runUntilIdle();
    ASSERT_TRUE(blocking.running());
    const int32_t start = rig.decoder->getCurrentStart();
    const std::string record = saveDecoder(*rig.decoder);

    for (bool paused : {false, true}) {
        // Reset aborts the blocking command and restarts the script at 0. The restarted text is
        // finished below if it is still running.
        rig.decoder->resetContext();
        EXPECT_FALSE(blocking.running());
        rig.runUntilIdle();
        if (rig.text.running())
            rig.text.finish();
        if (paused)
            rig.decoder->pause();
        ASSERT_TRUE(loadDecoder(*rig.decoder, record));
        EXPECT_EQ(rig.decoder->getSavedCode(), 500);
        // Re-entering hands the executor its saved bytes and the pause flag, restores the start
        // position and clears the saved code.
        ASSERT_TRUE(rig.decoder->afterLoadContext());
        EXPECT_EQ(blocking.restoredBytes, blocking.saveBytes);
        EXPECT_EQ(blocking.restoredPaused, paused);
        EXPECT_EQ(rig.decoder->getState(), paused ? DecoderState::PausedInCommand : DecoderState::InCommand);
        EXPECT_EQ(rig.decoder->getCurrentStart(), start);
        EXPECT_EQ(rig.decoder->getSavedCode(), qel::Decoder::kNoCommand);
        if (paused)
            rig.decoder->resume();
        // When the re-entered command ends, the script goes on to the text after it.
        blocking.finish();
        rig.runUntilIdle();
        EXPECT_EQ(rig.text.text.back(), 'y');
    }

    // A false executor data length ends at the end of the stream.
    const size_t lengthAt = record.size() - blocking.saveBytes.size() - 4;
    // In this record the executor data is the tail, preceded by its 4-byte length. With 7 data
    // bytes in an N-byte record, the length starts at N - 11. A length of 0xFFFFFFFF asks for more
    // than the stream holds.
    std::string patched = record.substr(0, lengthAt) + u32le(0xFFFFFFFFu) + blocking.saveBytes;
    EXPECT_THROW(loadDecoder(*rig.decoder, patched), nuvo::io::IOFormatException);
}

TEST(DecoderRecord, NonBlockingRunningCommandGoesOn)
{
    ScriptAssembler a;
    a.section("main").cmd(500).text("n").end();
    DecoderRig rig(scenarioOf(a));
    StubExecutor blocking({500}, true);
    rig.decoder->addExecutor(&blocking);
    rig.decoder->start(0);
    rig.runUntilIdle();
    // The record is saved while the blocking executor runs command 500.
    const std::string record = saveDecoder(*rig.decoder);
    rig.decoder->resetContext();
    ASSERT_EQ(rig.decoder->getState(), DecoderState::Running);

    StubExecutor quick({500}, false);
    // Registered later, the non-blocking executor replaces the blocking one for code 500 before
    // the load.
    rig.decoder->addExecutor(&quick);
    ASSERT_TRUE(loadDecoder(*rig.decoder, record));
    // A command whose executor does not block is not re-entered. afterLoadContext returns false,
    // and the script goes on with the next item.
    EXPECT_FALSE(rig.decoder->afterLoadContext());
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Running);
    EXPECT_EQ(rig.decoder->getCurrentCode(), qel::Decoder::kNoCommand);
    const size_t before = rig.text.text.size();
    rig.runUntilIdle();
    EXPECT_EQ(rig.text.text.substr(before), "n");

    ByteArrayOutputStream out;
    EXPECT_THROW(rig.decoderCommands.saveRunningCommand(out), nuvo::io::IOException);
}

// The first script error tells the program's handler, which stops the
// Decoder at once without telling its listeners; errors after it reach only
// the log, so a script that would meet the same error again and again shows
// it once.
TEST(Decoder, TheFirstScriptErrorIsShownOnceAndHaltsTheDecoder)
{
    // Jumps to the value of an auto variable while no frame exists: an error,
    // and position 0, again and again.
    ScriptAssembler a;
    a.cmd(2, {{1, Expr::intRef(qel::kAutoSlotBit)}}).end();
    DecoderRig rig(scenarioOf(a));
    ReportCapture reports;
    int told = 0;
    // The handler captures the local rig and counter by reference. It is cleared at the end of the
    // test, before they go away.
    qel::setScriptErrorHandler([&] {
        ++told;
        rig.decoder->halt();
    });
    const int before = qel::getScriptErrorCount();
    rig.decoder->start(0);
    // Twenty passes give the jump many chances to fail again. The single call and single report
    // below show the repeats were not told.
    rig.passes(20);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(reports.texts().size(), 1u);
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Stopped);
    EXPECT_TRUE(rig.stops.stops.empty());
    EXPECT_EQ(qel::getScriptErrorCount(), before + 1);
    EXPECT_TRUE(qel::isEndingOnScriptError());
    // A command that finishes later leaves it stopped.
    rig.decoder->finishCommand(true);
    rig.passes(3);
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Stopped);
    // A later error is counted and logged, not shown, and told to no one.
    qel::reportScriptError("Array index out of range.");
    EXPECT_EQ(reports.texts().size(), 1u);
    EXPECT_EQ(qel::getScriptErrorCount(), before + 2);
    EXPECT_EQ(told, 1);
    // A new handler starts afresh.
    qel::setScriptErrorHandler(nullptr);
    EXPECT_FALSE(qel::isEndingOnScriptError());
}

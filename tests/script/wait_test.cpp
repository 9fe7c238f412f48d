// Command 60: timed waits with pause, skip, fast-forward and save.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/DecoderRig.h"

#include <gtest/gtest.h>

using namespace testsupport;
using qel::DecoderState;
using qel::WaitCmdExecutor;

namespace {

// Builds a scenario whose "main" section runs command 60 with the given parameters and then shows
// the text "z". Once "z" reaches rig.text, the wait has let the decoder go on.
ZetBuilder waitScript(std::vector<Param> params)
{
    ScriptAssembler a;
    a.section("main").cmd(60, params).text("z").end();
    ZetBuilder b;
    // Code and section table come from the same assembler, so the section offsets match the code
    // bytes.
    b.code(a);
    b.sectionsFrom(a);
    return b;
}

} // namespace

// A duration of 0 or -5 ms ends inside the first run() call. The executor is Idle, the decoder is
// still Running, and the reader has already moved past the wait to two bytes before the code end.
TEST(Wait, NonPositiveDurationEndsInTheSameStep)
{
    for (int32_t ms : {0, -5}) {
        DecoderRig rig(waitScript({{0, Expr::i(ms)}}));
        rig.decoder->start(0);
        rig.decoder->run();
        EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Idle) << ms;
        EXPECT_EQ(rig.decoder->getState(), DecoderState::Running) << ms;
        EXPECT_EQ(uint32_t(rig.decoder->getReader().getPosition()), rig.zet.getCodeSize() - 2) << ms;
    }
}

TEST(Wait, EndsWhenTheTimeHasPassed)
{
    DecoderRig rig(waitScript({{0, Expr::i(1000)}}));
    rig.decoder->start(0);
    rig.runUntilIdle();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Waiting);
    // At 999 of 1000 ms nothing is shown yet. The wait ends only when the elapsed time reaches the
    // full duration.
    rig.advance(999);
    rig.runUntilIdle();
    EXPECT_TRUE(rig.text.log.empty());
    rig.advance(1);
    rig.runUntilIdle();
    EXPECT_EQ(rig.text.text, "z");
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Idle);
}

// In each of the three speed modes, the 500 ms wait is Idle right after the first run() only when
// parameter 1 is 0 and parameter 2 is nonzero. Setting parameter 1, or clearing parameter 2, keeps
// it waiting in every mode.
TEST(Wait, FastForwardEndsItUnlessProtected)
{
    struct Case {
        bool tag1;
        bool tag2;
        bool endsAtOnce;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (int mode = 1; mode <= 3; ++mode) {
        for (const Case& c : cases) {
            DecoderRig rig(waitScript({{0, Expr::i(500)}, {1, Expr::i(c.tag1)}, {2, Expr::i(c.tag2)}}), 4);
            rig.execSpeed->setAlways(true);
            // Mode 1 is reached by marking text 0 read, turning auto start on and making text 0
            // current. The assertion below checks that each branch gives the mode number it is
            // meant to.
            if (mode == 1) {
                rig.readTexts->set(0);
                rig.execSpeed->setAutoStart(true);
                rig.execSpeed->setCurrentText(0);
            } else if (mode == 2) {
                rig.execSpeed->startSkip();
            } else {
                rig.execSpeed->startForced();
            }
            ASSERT_EQ(int(rig.execSpeed->getMode()), mode);
            rig.decoder->start(0);
            rig.decoder->run();
            EXPECT_EQ(rig.wait->getState() == WaitCmdExecutor::WaitState::Idle, c.endsAtOnce)
                << mode << c.tag1 << c.tag2;
        }
    }
}

// feedCommand ends the wait only when parameter 2 is nonzero; with 0 the executor stays out of
// Idle.
TEST(Wait, SkipRequestEndsAFeedableWait)
{
    for (bool feedable : {true, false}) {
        DecoderRig rig(waitScript({{0, Expr::i(1000)}, {2, Expr::i(feedable)}}));
        rig.decoder->start(0);
        rig.runUntilIdle();
        rig.decoder->feedCommand();
        EXPECT_EQ(rig.wait->getState() == WaitCmdExecutor::WaitState::Idle, feedable);
    }
}

TEST(Wait, PauseKeepsTheTimeLeft)
{
    DecoderRig rig(waitScript({{0, Expr::i(1000)}}));
    rig.decoder->start(0);
    rig.runUntilIdle();
    rig.advance(300);
    rig.runUntilIdle();
    rig.pauseState.pause();
    rig.runUntilIdle();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::WaitPaused);
    rig.decoder->feedCommand(); // a paused wait is not skipped
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::WaitPaused);
    // While paused, 5000 ms pass with no effect. 300 ms were used before the pause, so 700 more
    // are needed after resume, and 699 are not enough.
    rig.advance(5000);
    rig.runUntilIdle();
    EXPECT_TRUE(rig.text.log.empty());
    rig.pauseState.resume();
    rig.runUntilIdle();
    rig.advance(699);
    rig.runUntilIdle();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Waiting);
    rig.advance(1);
    rig.runUntilIdle();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Idle);
    EXPECT_EQ(rig.text.text, "z");
}

TEST(Wait, RecordAndRestore)
{
    DecoderRig rig(waitScript({{0, Expr::i(1000)}, {2, Expr::i(0)}}));
    rig.decoder->start(0);
    rig.runUntilIdle();
    rig.advance(250);
    // The tick lets the executor take in the 250 ms just advanced before the record is taken.
    rig.tick();
    nuvo::io::ByteArrayOutputStream out;
    rig.wait->saveRunningCommand(out);
    const std::string record(reinterpret_cast<const char*>(out.data()), out.size());
    // The record is one flag byte, then the time left in nanoseconds as 8 little-endian bytes. The
    // flag is 0 here, where parameter 2 is 0. The time left is 1000 - 250 = 750 ms = 750000000 ns.
    std::string expected = std::string("\0", 1);
    for (int k = 0; k < 8; ++k)
        expected.push_back(char(uint8_t(750000000ull >> (8 * k))));
    EXPECT_EQ(record, expected);

    // Saved through the Decoder, reset, loaded back: the wait resumes with the time left.
    nuvo::io::ByteArrayOutputStream whole;
    // The same record travels inside the decoder's whole context. After resetContext the executor
    // is Idle; loading plus afterLoadContext brings back a non-feedable wait with 750 ms left, so
    // 749 ms later it still waits and 1 ms more ends it.
    rig.decoder->saveContext(whole);
    rig.decoder->resetContext();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Idle);
    nuvo::io::MemoryInputStream in(whole.data(), whole.size());
    ASSERT_TRUE(rig.decoder->loadContext(in));
    ASSERT_TRUE(rig.decoder->afterLoadContext());
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Waiting);
    EXPECT_FALSE(rig.wait->isFeedable());
    rig.advance(749);
    rig.runUntilIdle();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Waiting);
    rig.advance(1);
    rig.runUntilIdle();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Idle);
}

TEST(Wait, RestoreEdgeCases)
{
    DecoderRig rig(waitScript({}));
    rig.tick(); // the time left is counted from the manager's tick time
    // A time left whose top byte is 0x80 is negative. Restoring it gives a running wait with 0 ns
    // left, which ends at the next tick.
    const std::string negative = std::string("\1", 1) + std::string("\0\0\0\0\0\0\0\x80", 8);
    nuvo::io::MemoryInputStream in(negative.data(), negative.size());
    rig.wait->restoreRunningCommand(in, 60, rig.decoder->getReader(), *rig.decoder, false);
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Waiting);
    EXPECT_EQ(rig.wait->getRemainingNs(), 0u);
    rig.tick();
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::Idle);

    // With the last argument true, the restored wait starts paused; abortCommand clears it before
    // the truncation checks.
    const std::string paused = std::string("\1", 1) + std::string("\x10\0\0\0\0\0\0\0", 8);
    nuvo::io::MemoryInputStream in2(paused.data(), paused.size());
    rig.wait->restoreRunningCommand(in2, 60, rig.decoder->getReader(), *rig.decoder, true);
    EXPECT_EQ(rig.wait->getState(), WaitCmdExecutor::WaitState::WaitPaused);
    rig.wait->abortCommand();

    // Every cut of the 9-byte record, from empty up to 8 bytes, throws IOFormatException.
    for (size_t cut = 0; cut < 9; ++cut) {
        nuvo::io::MemoryInputStream part(negative.data(), cut);
        EXPECT_THROW(rig.wait->restoreRunningCommand(part, 60, rig.decoder->getReader(), *rig.decoder, false),
                     nuvo::io::IOFormatException);
    }
    // The executor reports code 60 for index 0 and 0 for index 1.
    EXPECT_EQ(rig.wait->getCmdCode(0), 60);
    EXPECT_EQ(rig.wait->getCmdCode(1), 0);
}

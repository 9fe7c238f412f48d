// Script text through the Decoder into the text areas: runs of characters,
// the wait for the reveal, feed, pause, resume, abort and the running record.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/io/OutputStream.h"
#include "tests/support/cp932_text.h"
#include "tests/support/text_area_rig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using qel::DecoderState;
using testsupport::Expr;
using testsupport::ScriptAssembler;
using testsupport::TextScriptRig;
using E = testsupport::Expr;

// Concatenates n copies of s.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string kA = "\x82\xa0"; // "あ" in cp932

TEST(TextExecutor, LongTextRunsAsCommandsOf256CharactersNeverSplittingACharacter)
{
    ScriptAssembler a;
    // One one-byte character and 300 two-byte ones make 301 characters in 601 bytes.
    a.text("a" + repeat("あ", 300)).end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    // The first run: 256 characters, 511 bytes, waiting for the reveal.
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "a" + repeat(kA, 255));
    EXPECT_EQ(rig.state(), DecoderState::InCommand);
    EXPECT_EQ(rig.executor->getWaitingLayers().size(), 1u);
    // The first run of 256 characters at 15 ms each takes 3840 ms. The extra 5 ms lets the
    // remaining 45 be appended.
    rig.advance(256 * 15 + 5);
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "a" + repeat(kA, 300));
    // 45 characters at 15 ms take 675 ms, which ends the second run and the script.
    rig.advance(45 * 15 + 5);
    EXPECT_EQ(rig.layer().getShownCount(), 301u);
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    EXPECT_TRUE(rig.executor->getWaitingLayers().empty());
}

TEST(TextExecutor, TextBeforeTheEndMarkIsAppendedAndTheCommandEnds)
{
    ScriptAssembler a;
    a.text("abc").end();
    TextScriptRig rig(a);
    rig.decoder->execSpeed->startForced();
    ASSERT_TRUE(rig.start());
    rig.settle();
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "abc");
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    ASSERT_EQ(rig.decoder->stops.stops.size(), 1u);
    EXPECT_TRUE(rig.decoder->stops.stops[0]);
}

TEST(TextExecutor, WithoutACurrentLayerTheCharactersAreDropped)
{
    ScriptAssembler a;
    // A bare 530 selects nothing, so the text has nowhere to go, yet the command still ends.
    a.cmd(530).text("abc").end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    EXPECT_TRUE(rig.layer().getInlines().empty());
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
}

TEST(TextExecutor, WithAutomaticDisplayOffTextIsAppendedButNotShown)
{
    ScriptAssembler a;
    a.cmd(533, {{1, E::i(1)}}).text("abc").end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "abc");
    EXPECT_EQ(rig.layer().getShownCount(), 0u);
    EXPECT_FALSE(rig.layer().isRevealing());
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
}

TEST(TextExecutor, InFastForwardTextShowsAtOnceAndNothingWaits)
{
    ScriptAssembler a;
    a.text("abc").cmd(504).text("def").end();
    TextScriptRig rig(a);
    rig.decoder->execSpeed->startForced();
    ASSERT_TRUE(rig.start());
    rig.settle();
    // 504 adds a newline, so the count is 3 + 1 + 3 = 7.
    EXPECT_EQ(rig.layer().getShownCount(), 7u);
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
}

TEST(TextExecutor, OneFeedShowsAllTextUpToTheNextWaitingCommand)
{
    ScriptAssembler a;
    a.text("abc").cmd(504).text("def").cmd(60, {{0, E::i(1000)}}).text("ghi").end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    // Outside fast-forward, one character shows at once and the rest wait for the reveal.
    EXPECT_EQ(rig.layer().getShownCount(), 1u);
    // One feed shows everything through "def" and runs on to command 60. Because 60 waits, "ghi"
    // is never appended.
    rig.decoder->decoder->feedCommand();
    rig.settle();
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "abc\ndef");
    EXPECT_EQ(rig.layer().getShownCount(), 7u);
    EXPECT_EQ(rig.decoder->decoder->getCurrentCode(), 60);
    EXPECT_TRUE(rig.executor->getWaitingLayers().empty());
}

TEST(TextExecutor, PauseKeepsTheShownCountAndResumeShowsTheNextCharacterAtOnce)
{
    ScriptAssembler a;
    a.text("abcdefgh").end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    rig.advance(31); // two more steps of 15 ms
    const uint32_t shown = rig.layer().getShownCount();
    EXPECT_EQ(shown, 3u);
    // Pausing stops the reveal, and 200 ms later the count is unchanged.
    rig.decoder->decoder->pause();
    rig.advance(200);
    EXPECT_EQ(rig.layer().getShownCount(), shown);
    EXPECT_FALSE(rig.layer().isRevealing());
    EXPECT_EQ(rig.state(), DecoderState::PausedInCommand);
    // Resuming shows one character at once, taking the count from 3 to 4.
    rig.decoder->decoder->resume();
    EXPECT_EQ(rig.layer().getShownCount(), shown + 1);
    // 120 ms covers the remaining four characters at 15 ms each.
    rig.advance(15 * 8);
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
}

TEST(TextExecutor, AnEndEventQueuedBeforeAFeedDoesNotEndTheNextWait)
{
    ScriptAssembler a;
    a.text("ab").cmd(60, {{0, E::i(1)}}).text("cdef").end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    // The reveal shows its last character and queues its event, undelivered.
    rig.decoder->advance(15);
    rig.decoder->tick();
    EXPECT_EQ(rig.layer().getShownCount(), 2u);
    // The feed ends the wait; the next text waits on the same layer.
    rig.decoder->decoder->feedCommand();
    rig.decoder->advance(1);
    rig.decoder->tick(); // command 60 ends
    rig.decoder->tick(); // the text starts revealing
    ASSERT_EQ(rig.executor->getWaitingLayers().size(), 1u);
    // This end event belongs to the earlier reveal. The executor must ignore it and keep waiting
    // for the new one.
    rig.decoder->pump(); // the old event
    EXPECT_EQ(rig.executor->getWaitingLayers().size(), 1u);
    EXPECT_EQ(rig.state(), DecoderState::InCommand);
    rig.advance(100);
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
}

TEST(TextExecutor, ShowingTwoLayersEndsOnlyAfterBothEvents)
{
    ScriptAssembler a;
    a.cmd(496, {{0, E::i(5)}});
    a.cmd(533, {{1, E::i(1)}}).text("ab");
    a.cmd(530, {{0, E::i(5)}}).cmd(533, {{1, E::i(1)}}).text("abcdef");
    // Both areas are filled with automatic display off. 531 reveals both and waits, and 504 adds a
    // newline to -2 only after that wait.
    a.cmd(531, {{0, E::i(-2)}, {0, E::i(5)}}).cmd(504, {{0, E::i(-2)}}).end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    ASSERT_EQ(rig.executor->getWaitingLayers().size(), 2u);
    // 20 ms ends the two-character reveal but not the six-character one, which needs 90 ms.
    rig.advance(20);
    EXPECT_EQ(rig.executor->getWaitingLayers().size(), 1u);
    EXPECT_EQ(rig.state(), DecoderState::InCommand);
    rig.advance(100);
    EXPECT_EQ(rig.state(), DecoderState::Stopped);
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "ab\n");
}

TEST(TextExecutor, AnExecutorDestroyedWhileWaitingLeavesTheRevealToEndCleanly)
{
    ScriptAssembler a;
    a.end();
    TextScriptRig rig(a);
    // The reveal is started on the layer directly, with no command waiting on it.
    rig.layer().appendString("abcdef");
    rig.layer().startReveal();
    nuvo::io::ByteArrayOutputStream record;
    // This record is built by hand: a count of 1, then the id -2.
    nuvo::io::writeInt32(record, 1);
    nuvo::io::writeInt32(record, -2);
    {
        // This executor restores a wait on -2 from the record and is destroyed while the reveal is
        // still running.
        qel::TextAreaLayerCmdExecutor other(rig.layers.get(), rig.selector.get(), nullptr, nullptr);
        nuvo::io::MemoryInputStream in(record.data(), size_t(record.size()));
        other.restoreRunningCommand(in, -1, rig.decoder->decoder->getReader(), *rig.decoder->decoder, false);
        EXPECT_EQ(other.getWaitingLayers().size(), 1u);
    }
    // The reveal must still finish all six characters after the waiting executor is gone.
    rig.advance(200);
    EXPECT_EQ(rig.layer().getShownCount(), 6u);
}

TEST(TextExecutor, AbortLeavesTheLayerRevealingOnItsOwn)
{
    ScriptAssembler a;
    a.text("abcdef").cmd(60, {{0, E::i(100000)}}).end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    ASSERT_EQ(rig.state(), DecoderState::InCommand);
    // Aborting drops the waits, but the reveal goes on, and the decoder moves on to 60.
    rig.executor->abortCommand();
    EXPECT_TRUE(rig.executor->getWaitingLayers().empty());
    EXPECT_TRUE(rig.layer().isRevealing());
    rig.settle();
    EXPECT_EQ(rig.decoder->decoder->getCurrentCode(), 60);
    rig.advance(200);
    EXPECT_EQ(rig.layer().getShownCount(), 6u);
    EXPECT_EQ(rig.decoder->decoder->getCurrentCode(), 60);
}

TEST(TextExecutor, ServesTheTextAndTheTextCommandsInTableOrder)
{
    ScriptAssembler a;
    a.end();
    TextScriptRig rig(a);
    std::vector<int32_t> codes;
    // getCmdCode returns 0 past the end of its table, which ends the loop.
    for (int32_t i = 0; rig.executor->getCmdCode(i) != 0; ++i)
        codes.push_back(rig.executor->getCmdCode(i));
    std::vector<int32_t> want = {-1, 496, 497};
    for (int32_t c = 499; c <= 538; ++c)
        want.push_back(c);
    EXPECT_EQ(codes, want);
    EXPECT_EQ(rig.decoder->decoder->findExecutor(-1), rig.executor.get());
    // 498 is not in the table, so the decoder finds no executor for it.
    EXPECT_EQ(rig.decoder->decoder->findExecutor(498), nullptr);
}

// --- The running record ------------------------------------------------------------

std::string bytesOf(const nuvo::io::ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(TextExecutorRecord, SavingLeavesOutARemovedLayer)
{
    ScriptAssembler a;
    a.cmd(496, {{0, E::i(5)}}).cmd(533, {{1, E::i(1)}}).text("ab");
    a.cmd(530, {{0, E::i(5)}}).cmd(533, {{1, E::i(1)}}).text("abcdef");
    a.cmd(531, {{0, E::i(-2)}, {0, E::i(5)}}).end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    ASSERT_EQ(rig.executor->getWaitingLayers().size(), 2u);
    {
        nuvo::io::ByteArrayOutputStream out;
        rig.executor->saveRunningCommand(out);
        // The record is a count followed by each waiting id, here 2 then -2 and 5.
        EXPECT_EQ(bytesOf(out), std::string("\x02\0\0\0\xfe\xff\xff\xff\x05\0\0\0", 12));
    }
    // Once 5 is removed, only -2 is written and the count drops to 1.
    rig.layers->removeLayer(5);
    nuvo::io::ByteArrayOutputStream out;
    rig.executor->saveRunningCommand(out);
    EXPECT_EQ(bytesOf(out), std::string("\x01\0\0\0\xfe\xff\xff\xff", 8));
}

TEST(TextExecutorRecord, SavingWithNothingWaitedForFails)
{
    ScriptAssembler a;
    a.end();
    TextScriptRig rig(a);
    nuvo::io::ByteArrayOutputStream out;
    // An empty wait list makes saving throw instead of writing a count of zero.
    EXPECT_THROW(rig.executor->saveRunningCommand(out), nuvo::io::IOException);
}

TEST(TextExecutorRecord, RestoringRefusesBadRecords)
{
    ScriptAssembler a;
    a.end();
    TextScriptRig rig(a);
    struct Case {
        const char* name;
        std::string bytes;
        bool format;
    };
    // Truncated records throw IOFormatException. A zero count or an id with no layer throw
    // IOException instead.
    const Case cases[] = {
        {"zero count", std::string("\0\0\0\0", 4), false},
        {"short count", std::string("\x01\0", 2), true},
        {"short id", std::string("\x02\0\0\0\xfe\xff\xff\xff\x05", 9), true},
        {"unknown id", std::string("\x01\0\0\0\x07\0\0\0", 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qel::TextAreaLayerCmdExecutor other(rig.layers.get(), rig.selector.get(), nullptr, nullptr);
        nuvo::io::MemoryInputStream in(c.bytes.data(), c.bytes.size());
        auto restore = [&] {
            other.restoreRunningCommand(in, -1, rig.decoder->decoder->getReader(), *rig.decoder->decoder, false);
        };
        if (c.format)
            EXPECT_THROW(restore(), nuvo::io::IOFormatException);
        else
            EXPECT_THROW(restore(), nuvo::io::IOException);
        // A failed restore leaves no wait behind.
        EXPECT_TRUE(other.getWaitingLayers().empty());
    }
}

TEST(TextExecutorRecord, AfterALoadTheRestoredWaitEndsWithTheResumedReveal)
{
    ScriptAssembler a;
    a.text("abcdef").cmd(504).cmd(60, {{0, E::i(100000)}}).end();
    TextScriptRig rig(a);
    ASSERT_TRUE(rig.start());
    rig.settle();
    // Twenty milliseconds in, the six-character reveal is still running when the snapshot is
    // taken.
    rig.advance(20);
    ASSERT_EQ(rig.state(), DecoderState::InCommand);
    rig.contexts.getGameCollector().snapshot();
    nuvo::io::ByteArrayOutputStream saved;
    ASSERT_TRUE(rig.contexts.getGameCollector().writeSnapshot(saved));
    // Play on to the long wait, then load the saved state.
    rig.advance(200);
    ASSERT_EQ(rig.decoder->decoder->getCurrentCode(), 60);
    // By now 504 has added its newline.
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "abcdef\n");
    nuvo::io::MemoryInputStream in(saved.data(), size_t(saved.size()));
    ASSERT_TRUE(rig.contexts.getGameCollector().loadFrom(in));
    rig.settle();
    // Loading brings back the text as it was before 504, together with the wait on the reveal.
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "abcdef");
    EXPECT_EQ(rig.state(), DecoderState::InCommand);
    EXPECT_EQ(rig.executor->getWaitingLayers().size(), 1u);
    // The resumed reveal ends the restored wait, and the script runs 504 again and reaches 60.
    rig.advance(200);
    EXPECT_EQ(rig.decoder->decoder->getCurrentCode(), 60);
    EXPECT_EQ(TextScriptRig::text(rig.layer()), "abcdef\n");
}

} // namespace

/*
 * Supports Decoder tests. DecoderRig builds a scenario, variables, a decoder and its executors on
 * a manual clock, and tests drive it by advancing time and calling pass, which runs due timer
 * tasks and then posted messages. StubExecutor logs each request and, when blocking, keeps its
 * command running until finish, feedCommand or abortCommand ends it. StopRecorder records each
 * decoder stop and the code running at that moment.
 */
#include "tests/support/DecoderRig.h"

#include "compat/testing/clock.h"
#include "compat/windows.h"
#include "platform/core/Clock.h"
#include "platform/core/Message.h"
#include "platform/core/TimerTask.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "tests/support/ScriptRig.h"

#include <gtest/gtest.h>

namespace testsupport {

StubExecutor::StubExecutor(std::vector<int32_t> codes, bool blocking) : codes_(std::move(codes)), blocking_(blocking)
{
    // A 0 is appended after the given codes: {-1} becomes {-1, 0}, and getCmdCode(2) then throws
    // through at.
    codes_.push_back(0);
}

int32_t StubExecutor::getCmdCode(int32_t index)
{
    return codes_.at(size_t(index));
}

void StubExecutor::execute(int32_t code, qel::CodeReader& reader, qel::Decoder& decoder)
{
    log.push_back("exec " + std::to_string(code));
    if (advanceMsOnExecute)
        compat::testing::advanceManualTime(advanceMsOnExecute);
    // As the text executor, it reads one character and appends the raw bytes the reader advanced
    // over, however many readChar consumed.
    if (code == -1) {
        const int32_t before = reader.getPosition();
        reader.readChar();
        text.append(reinterpret_cast<const char*>(reader.getCodeBytes()) + before, size_t(reader.getPosition() - before));
    } else {
        reader.skipParams();
    }
    // The decoder is kept so finish can end the command later; a non-blocking command finishes at
    // once, inside execute.
    decoder_ = &decoder;
    if (!blocking_)
        finish(true);
}

void StubExecutor::finish(bool keepRunning)
{
    if (!decoder_)
        return;
    // The pointer is cleared before finishCommand, so a nested execute started by the decoder can
    // store its own decoder, and a second finish does nothing.
    qel::Decoder* d = decoder_;
    decoder_ = nullptr;
    d->finishCommand(keepRunning);
}

void StubExecutor::feedCommand()
{
    log.push_back("feed");
    if (endOnFeed)
        finish(true);
}

void StubExecutor::abortCommand()
{
    log.push_back("abort");
    finish(true);
}

void StubExecutor::saveRunningCommand(nuvo::io::OutputStream& out)
{
    // A non-blocking command never stays running, so saving or restoring one throws.
    if (!blocking_)
        throw nuvo::io::IOException();
    nuvo::io::writeBytes(out, saveBytes.data(), uint32_t(saveBytes.size()));
}

void StubExecutor::restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, qel::CodeReader& reader,
                                         qel::Decoder& decoder, bool paused)
{
    if (!blocking_)
        throw nuvo::io::IOException();
    log.push_back("restore");
    restoredBytes.clear();
    // Every remaining byte is read, until readByte answers a negative value.
    for (int b; (b = in.readByte()) >= 0;)
        restoredBytes.push_back(char(b));
    restoredPaused = paused;
    decoder_ = &decoder;
}

void StopRecorder::onDecoderStopped(qel::Decoder& decoder, bool reachedEnd)
{
    stops.push_back(reachedEnd);
    runningCodeAtStop.push_back(decoder.getCurrentCode());
}

DecoderRig::DecoderRig(const ZetBuilder& builder, int32_t readTextCount)
{
    // The manual clock is set before anything that reads the time is built.
    useManualClock();
    loadScenario(zet, builder);
    variables = std::make_unique<qel::VariableManager>(&zet);
    readTexts = std::make_unique<qel::BitSet>(readTextCount);
    execSpeed = boost::shared_ptr<qel::ExecSpeed>(new qel::ExecSpeed(readTexts.get()));
    decoder = std::make_unique<qel::Decoder>(variables.get(), &zet);
    pauseState.addListener(decoder.get());
    decoder->addExecutor(&decoderCommands);
    wait = std::make_unique<qel::WaitCmdExecutor>(execSpeed);
    decoder->addExecutor(wait.get());
    decoder->addExecutor(&text);
    decoder->addListener(&stops);
    pump(); // drop what earlier tests left behind
}

DecoderRig::~DecoderRig()
{
    // Wait and decoder go first; the pump then delivers what they left queued, and only then does
    // the real clock return.
    wait.reset();
    decoder.reset();
    pump();
    useRealClock();
}

void DecoderRig::useManualClock()
{
    // Manual time starts at the current time, so timeGetTime does not jump.
    compat::testing::setManualTime(timeGetTime());
}

void DecoderRig::useRealClock()
{
    if (!compat::testing::isManualTime())
        return;
    // The offset continues from the manual time: manual 5000 with real 4000 gives offset 1000, so
    // the real clock goes on from 5000. The time is read before the manual clock is cleared.
    const uint32_t now = timeGetTime();
    compat::testing::clearManualTime();
    compat::testing::setClockOffsetMs(now - compat::testing::realTimeMs());
}

void DecoderRig::tick()
{
    nuvo::core::GlobalTimerTaskManager::getInstance().tick(nuvo::core::getTimeNs());
}

void DecoderRig::pump()
{
    if (auto* p = nuvo::core::MessagePump::getInstance())
        p->onLoop();
}

void DecoderRig::pass()
{
    tick();
    pump();
}

void DecoderRig::passes(int n)
{
    for (int i = 0; i < n; ++i)
        pass();
}

int DecoderRig::runUntilIdle(int maxPasses)
{
    int n = 0;
    for (; n < maxPasses; ++n) {
        const uint64_t now = nuvo::core::getTimeNs();
        // A wait of zero milliseconds means a timer task is due now; the loop stops at the first
        // pass with neither a due task nor a waiting message, and returns maxPasses if it never
        // goes idle.
        const bool due = nuvo::core::GlobalTimerTaskManager::getInstance().getWaitMilliseconds(now) == 0;
        auto* queue = nuvo::core::getMessageQueue();
        const bool messages = queue && queue->hasEntries();
        if (!due && !messages)
            break;
        pass();
    }
    return n;
}

void DecoderRig::advance(uint32_t ms)
{
    compat::testing::advanceManualTime(ms);
}

} // namespace testsupport

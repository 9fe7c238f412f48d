/*
 * Carries out command 60 as a timer task with three states. startWait parses the tagged arguments
 * and then either finishes the command at once or enters Waiting with a scheduled timer. The timer
 * firing, a feed and an abort all end in finishWait, which returns to Idle and then tells the
 * Decoder the command is done. Pausing turns the time left into remainingNs_ and cancels the
 * timer, and resuming schedules it again. A save stores the feedable flag and the nanoseconds
 * left.
 */
#include "script/WaitCmdExecutor.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ExecSpeed.h"

namespace qel {

WaitCmdExecutor::WaitCmdExecutor(boost::shared_ptr<ExecSpeed> execSpeed) : execSpeed_(std::move(execSpeed)) {}

WaitCmdExecutor::~WaitCmdExecutor()
{
    // Cancelling here keeps the timer manager from running a destroyed task.
    nuvo::core::cancelTimerTask(this);
}

void WaitCmdExecutor::execute(int32_t code, CodeReader& reader, Decoder& decoder)
{
    if (code == 60)
        startWait(reader, decoder);
}

void WaitCmdExecutor::startWait(CodeReader& reader, Decoder& decoder)
{
    int32_t duration = 0;
    bool notSkipped = false;
    bool feedable = true;
    // Arguments are tag/value pairs ended by 0xFF: tag 0 is the duration in milliseconds, 1 the
    // not-skipped flag and 2 the feedable flag. Any other tag skips its expression, so later tags
    // still parse.
    for (uint8_t tag; (tag = reader.readByte()) != 0xFF;) {
        if (tag == 0)
            duration = reader.readInt();
        else if (tag == 1)
            notSkipped = reader.readBool();
        else if (tag == 2)
            feedable = reader.readBool();
        else
            reader.skipExpression();
    }
    if (duration <= 0) {
        decoder.finishCommand(true);
        return;
    }
    // While the speed mode is anything but Off, a wait that may be skipped and fed ends
    // immediately.
    if (!notSkipped && feedable && execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off) {
        decoder.finishCommand(true);
        return;
    }
    // While another wait is active, this returns without finishing the new command.
    if (state_ != WaitState::Idle)
        return;
    // The multiplication is done in 64 bits so long waits cannot overflow; for example, 1500 ms
    // becomes 1,500,000,000 ns.
    enterWait(decoder, feedable, uint64_t(uint32_t(duration)) * 1000000u, false);
}

void WaitCmdExecutor::enterWait(Decoder& decoder, bool feedable, uint64_t timeNs, bool paused)
{
    if (state_ != WaitState::Idle)
        return;
    decoder_ = &decoder;
    feedable_ = feedable;
    if (paused) {
        state_ = WaitState::WaitPaused;
        remainingNs_ = timeNs;
    } else {
        state_ = WaitState::Waiting;
        nuvo::core::scheduleTimerTaskNs(this, timeNs);
    }
}

void WaitCmdExecutor::finishWait()
{
    nuvo::core::cancelTimerTask(this);
    // State is cleared before the callback, so a wait started during finishCommand finds the
    // executor Idle.
    Decoder* decoder = decoder_;
    decoder_ = nullptr;
    state_ = WaitState::Idle;
    feedable_ = false;
    if (decoder)
        decoder->finishCommand(true);
}

uint64_t WaitCmdExecutor::getRemainingNs() const
{
    if (!isScheduled())
        return 0;
    // The difference is signed, so a due time already passed gives 0 instead of a huge unsigned
    // value.
    const int64_t left = int64_t(getDue() - nuvo::core::getTimerTaskTime());
    return left > 0 ? uint64_t(left) : 0;
}

void WaitCmdExecutor::run()
{
    finishWait();
}

void WaitCmdExecutor::pauseCommand()
{
    if (state_ != WaitState::Waiting)
        return;
    state_ = WaitState::WaitPaused;
    remainingNs_ = getRemainingNs();
    nuvo::core::cancelTimerTask(this);
}

void WaitCmdExecutor::resumeCommand()
{
    if (state_ != WaitState::WaitPaused)
        return;
    state_ = WaitState::Waiting;
    nuvo::core::scheduleTimerTaskNs(this, remainingNs_);
}

void WaitCmdExecutor::feedCommand()
{
    if (state_ == WaitState::Waiting && feedable_)
        abortCommand();
}

void WaitCmdExecutor::abortCommand()
{
    finishWait();
}

void WaitCmdExecutor::saveRunningCommand(nuvo::io::OutputStream& out)
{
    out.writeByte(feedable_ ? 1 : 0);
    // A paused wait saves its stored remainder; a running one saves the live time left, and an
    // unscheduled one saves 0.
    nuvo::io::writeUInt64(out, state_ == WaitState::WaitPaused ? remainingNs_ : getRemainingNs());
}

void WaitCmdExecutor::restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader,
                                            Decoder& decoder, bool paused)
{
    const bool feedable = nuvo::io::readByteChecked(in) != 0;
    const uint64_t saved = nuvo::io::readUInt64(in);
    // A saved value of 2^63 or more reads as negative and becomes 0, so the restored wait ends at
    // once.
    const uint64_t timeNs = int64_t(saved) < 0 ? 0 : saved;
    enterWait(decoder, feedable, timeNs, paused);
}

} // namespace qel

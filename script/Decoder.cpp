/*
 * Interprets the scenario code as a timer task. run calls step once, or repeatedly in burst mode
 * within a millisecond budget. step reads one item and either stops, skips it, or hands it to the
 * executor registered for its command code. An executor holding a command keeps the state
 * InCommand until it calls finishCommand, which sets Running and reschedules the task. Pauses nest
 * through a counter. loadContext keeps a saved running command aside, and afterLoadContext replays
 * it.
 */
#include "script/Decoder.h"

#include "compat/windows.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/InputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/io/OutputStream.h"
#include "script/CodeCmdExecutor.h"
#include "script/ScriptError.h"
#include "script/ZetReader.h"

#include <algorithm>

namespace qel {

namespace {

bool inCommand(DecoderState s)
{
    return s == DecoderState::InCommand || s == DecoderState::PausedInCommand;
}

// Unsigned subtraction gives the right difference even when timeGetTime wraps: since 0xFFFFFFF0
// and now 0x10 give 32.
int32_t elapsedMs(DWORD since)
{
    return static_cast<int32_t>(timeGetTime() - since);
}

} // namespace

Decoder::Decoder(VariableManager* variables, ZetReader* zetReader)
    : zetReader_(zetReader), reader_(zetReader, variables), executors_(kInitialTableSize, nullptr)
{
}

Decoder::~Decoder()
{
    nuvo::core::cancelTimerTask(this);
}

void Decoder::addListener(DecoderListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Decoder::notifyStopped(bool reachedEnd)
{
    for (size_t i = 0; i < listeners_.size(); ++i)
        if (listeners_[i])
            listeners_[i]->onDecoderStopped(*this, reachedEnd);
}

// Reads the executor's codes from index 0 until it returns 0. The text code makes it the default
// executor. Other codes index a table that grows to code + 10 entries when too small, so code 1500
// in a 1024-entry table grows it to 1510. A later executor for the same code replaces the earlier
// one.
void Decoder::addExecutor(CodeCmdExecutor* executor)
{
    if (!executor)
        return;
    for (int32_t i = 0;; ++i) {
        const int32_t code = executor->getCmdCode(i);
        if (code == 0)
            break;
        if (code == kTextCommand) {
            defaultExecutor_ = executor;
            continue;
        }
        // Codes are 16-bit in the code stream; anything else could never be sent.
        if (code < 0 || code > 0xFFFF)
            continue;
        if (size_t(code) >= executors_.size())
            executors_.resize(size_t(code) + 10, nullptr);
        executors_[size_t(code)] = executor;
    }
}

CodeCmdExecutor* Decoder::findExecutor(int32_t code) const
{
    if (code == kTextCommand)
        return defaultExecutor_;
    if (code < 0 || size_t(code) >= executors_.size())
        return nullptr;
    return executors_[size_t(code)];
}

bool Decoder::start(int32_t position)
{
    if (state_ != DecoderState::Stopped)
        return false;
    reader_.setPosition(position);
    state_ = DecoderState::Running;
    nuvo::core::scheduleTimerTask(this, 0);
    return true;
}

// Only the first of nested pauses acts, and a running command is told to pause as well.
void Decoder::pause()
{
    if (pauseCount_++ != 0)
        return;
    if (state_ == DecoderState::Running) {
        state_ = DecoderState::Paused;
    } else if (state_ == DecoderState::InCommand) {
        state_ = DecoderState::PausedInCommand;
        if (currentExecutor_)
            currentExecutor_->pauseCommand();
    }
}

// Only the call that brings the count back to zero acts.
void Decoder::resume()
{
    if (--pauseCount_ != 0)
        return;
    if (state_ == DecoderState::Paused) {
        state_ = DecoderState::Running;
        nuvo::core::scheduleTimerTask(this, 0);
    } else if (state_ == DecoderState::PausedInCommand) {
        state_ = DecoderState::InCommand;
        if (currentExecutor_)
            currentExecutor_->resumeCommand();
    }
}

// While a text command runs, it is fed, and each time it hands control back the next item is
// stepped in this same call. Text and commands that end at once therefore flow without waiting for
// the timer. After kDefaultBurstBudgetMs the task is rescheduled instead. Any other running or
// paused command is fed once.
void Decoder::feedCommand()
{
    if (state_ == DecoderState::InCommand && currentCode_ == kTextCommand && currentExecutor_) {
        // Feed text and pass commands that end at once, for at most one burst budget.
        const DWORD started = timeGetTime();
        for (;;) {
            if (state_ == DecoderState::InCommand && isTextCommandRunning() && currentExecutor_)
                currentExecutor_->feedCommand();
            if (state_ != DecoderState::Running)
                return;
            if (elapsedMs(started) >= kDefaultBurstBudgetMs) {
                nuvo::core::scheduleTimerTask(this, 0);
                return;
            }
            // finishCommand or continueRunning has just scheduled the task. That schedule is
            // cancelled because the next item is stepped here directly.
            nuvo::core::cancelTimerTask(this);
            step();
        }
    }
    if (inCommand(state_) && currentExecutor_)
        currentExecutor_->feedCommand();
}

// There is always one step. More follow only while burst is on, the decoder stays Running and
// fewer than burstBudgetMs_ milliseconds have passed since run began.
void Decoder::run()
{
    const DWORD started = timeGetTime();
    step();
    while (state_ == DecoderState::Running && burst_ && elapsedMs(started) < burstBudgetMs_)
        step();
}

void Decoder::stopOutOfRange()
{
    state_ = DecoderState::Stopped;
    reportScriptError("Script position out of range.");
    notifyStopped(false);
}

void Decoder::step()
{
    if (state_ != DecoderState::Running)
        return;
    const int32_t start = reader_.getPosition();
    if (!reader_.isInside(start)) {
        stopOutOfRange();
        return;
    }
    const uint16_t c = reader_.peekChar();
    if (c == 0x1A) {
        state_ = DecoderState::Stopped;
        notifyStopped(true);
        return;
    }
    // A command is the escape byte followed by a little-endian 16-bit code, so three bytes must
    // lie inside the code. For example, bytes 0x1B, 0xB0, 0x01 give code 0x01B0, which is 432.
    if (c == 0x1B) {
        if (!reader_.isInside(start + 2)) {
            stopOutOfRange();
            return;
        }
        reader_.readByte();
        const uint8_t low = reader_.readByte();
        const int32_t code = low | int32_t(reader_.readByte()) << 8;
        if (CodeCmdExecutor* executor = findExecutor(code)) {
            beginCommand(code, executor, start);
            executor->execute(code, reader_, *this);
        } else {
            reader_.skipParams();
            continueRunning();
        }
        return;
    }
    // Anything else is text. It goes to the default executor if one is registered; otherwise it is
    // read and dropped one character at a time.
    if (defaultExecutor_) {
        beginCommand(kTextCommand, defaultExecutor_, start);
        defaultExecutor_->execute(kTextCommand, reader_, *this);
    } else {
        reader_.readChar();
        continueRunning();
    }
}

// The command is marked as running before execute is called. An executor that finishes at once
// inside execute therefore moves the state straight back to Running.
void Decoder::beginCommand(int32_t code, CodeCmdExecutor* executor, int32_t start)
{
    currentCode_ = code;
    currentExecutor_ = executor;
    currentStart_ = start;
    state_ = state_ == DecoderState::Paused ? DecoderState::PausedInCommand : DecoderState::InCommand;
}

void Decoder::clearRunningCommand()
{
    currentCode_ = kNoCommand;
    currentExecutor_ = nullptr;
    currentStart_ = -1;
}

// With keepRunning false, the decoder stops, listeners hear it did not reach the end, and neither
// state branch applies. Otherwise a paused command leaves the decoder Paused, so the last resume
// reschedules it. After halt the state is Stopped and stays so.
void Decoder::finishCommand(bool keepRunning)
{
    if (!keepRunning) {
        state_ = DecoderState::Stopped;
        notifyStopped(false);
    }
    if (state_ == DecoderState::PausedInCommand) {
        state_ = DecoderState::Paused;
    } else if (state_ == DecoderState::InCommand) {
        state_ = DecoderState::Running;
        nuvo::core::scheduleTimerTask(this, 0);
    }
    clearRunningCommand();
}

void Decoder::continueRunning()
{
    state_ = DecoderState::Running;
    nuvo::core::scheduleTimerTask(this, 0);
}

bool Decoder::isTextCommandRunning() const
{
    return inCommand(state_) && currentCode_ == kTextCommand;
}

void Decoder::stopAtEnd()
{
    state_ = DecoderState::Stopped;
    notifyStopped(true);
}

void Decoder::halt()
{
    state_ = DecoderState::Stopped;
    nuvo::core::cancelTimerTask(this);
}

void Decoder::forgetSavedCommand()
{
    savedCode_ = kNoCommand;
    savedStart_ = -1;
    savedCommandBytes_.clear();
}

bool Decoder::restoreRunningCommand()
{
    if (savedCode_ == kNoCommand)
        return false;
    if (state_ != DecoderState::Running && state_ != DecoderState::Paused)
        return false;
    CodeCmdExecutor* executor = findExecutor(savedCode_);
    if (!executor)
        return false;
    currentCode_ = savedCode_;
    currentExecutor_ = executor;
    currentStart_ = savedStart_;
    state_ = state_ == DecoderState::Paused ? DecoderState::PausedInCommand : DecoderState::InCommand;
    const std::vector<uint8_t> bytes = std::move(savedCommandBytes_);
    const int32_t code = savedCode_;
    forgetSavedCommand();
    try {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        // The executor starts paused when any pause is outstanding. An IOException while reading
        // the bytes ends the command with the decoder kept running, and false is returned.
        executor->restoreRunningCommand(in, code, reader_, *this, pauseCount_ > 0);
    } catch (const nuvo::io::IOException&) {
        finishCommand(true);
        return false;
    }
    return true;
}

bool Decoder::resetContext()
{
    burst_ = false;
    burstBudgetMs_ = kDefaultBurstBudgetMs;
    if (inCommand(state_) && currentExecutor_)
        currentExecutor_->abortCommand();
    if (!reader_.reset())
        return false;
    forgetSavedCommand();
    return true;
}

// Writes the burst settings and the reader. It then writes either kNoCommand, or the running
// command's code, start, byte count and bytes. The executor's data is buffered first so its length
// can precede it.
void Decoder::saveContext(nuvo::io::OutputStream& out)
{
    out.writeByte(burst_ ? 1 : 0);
    nuvo::io::writeInt32(out, burstBudgetMs_);
    reader_.save(out);
    if (!inCommand(state_)) {
        nuvo::io::writeInt32(out, kNoCommand);
        return;
    }
    nuvo::io::ByteArrayOutputStream data;
    if (currentExecutor_)
        currentExecutor_->saveRunningCommand(data);
    nuvo::io::writeInt32(out, currentCode_);
    zetReader_->writeCodePosition(out, currentStart_);
    nuvo::io::writeInt32(out, int32_t(data.size()));
    if (data.size() > 0)
        nuvo::io::writeBytes(out, data.data(), data.size());
}

// Changes neither the state nor the running command: a command found in the stream is only kept
// aside for afterLoadContext.
bool Decoder::loadContext(nuvo::io::InputStream& in)
{
    burst_ = nuvo::io::readByteChecked(in) != 0;
    burstBudgetMs_ = nuvo::io::readInt32(in);
    if (!reader_.load(in))
        return false;
    const int32_t code = nuvo::io::readInt32(in);
    if (code < kTextCommand || code > 0xFFFF) {
        forgetSavedCommand();
        return true;
    }
    const int32_t start = zetReader_->readCodePosition(in);
    uint32_t left = nuvo::io::readUInt32(in);
    // Read in blocks, so that a false length ends at the end of the stream
    // instead of allocating it up front.
    std::vector<uint8_t> bytes;
    while (left > 0) {
        // Blocks are at most 65536 bytes, so a length of 200000 is read as three blocks of 65536
        // and one of 3392.
        const uint32_t n = std::min<uint32_t>(left, 1u << 16);
        const size_t at = bytes.size();
        bytes.resize(at + n);
        nuvo::io::readFully(in, bytes.data() + at, n);
        left -= n;
    }
    savedCode_ = code;
    savedStart_ = start;
    savedCommandBytes_ = std::move(bytes);
    return true;
}

bool Decoder::afterLoadContext()
{
    if (savedCode_ == kNoCommand)
        return true;
    return restoreRunningCommand();
}

} // namespace qel

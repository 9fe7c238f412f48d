/*
 * Runs the script's audio commands (codes 272 to 280) against an AudioManager. The table maps each
 * code to a member. Each member reads tagged parameters from reader_ until a 0xFF tag, skips the
 * expression of any tag it does not know, and then calls the manager; with no manager, the
 * parameters are still read but nothing is done. execute finishes a command at once unless a wait
 * set waiting_. In that case a fixed-delay timer task polls run() until the channel stops, or
 * feedCommand (when the wait is skippable) or abortCommand ends it. saveRunningCommand and
 * restoreRunningCommand carry a pending wait's channel and skippable flag across a save.
 */
#include "media/sound/AudioCmdExecutor.h"

#include "media/sound/AudioManager.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ExecSpeed.h"

namespace qel {
namespace {

// Appends first..last (ascending, none when first > last) while the list has room.
void appendRange(std::vector<int32_t>& ids, int32_t first, int32_t last)
{
    // The counter is 64-bit so that last == INT32_MAX cannot overflow and loop forever. For
    // example, first 10 and last 12 append 10, 11, 12; first 5 and last 3 append nothing. Ids past
    // kMaxListIds are dropped silently.
    for (int64_t id = first; id <= last && ids.size() < AudioCmdExecutor::kMaxListIds; ++id)
        ids.push_back(static_cast<int32_t>(id));
}

} // namespace

AudioCmdExecutor::AudioCmdExecutor(boost::shared_ptr<ExecSpeed> execSpeed, boost::shared_ptr<AudioManager> manager)
    : manager_(std::move(manager)), execSpeed_(std::move(execSpeed))
{
}

AudioCmdExecutor::~AudioCmdExecutor()
{
    // Cancels any poll that enterWait scheduled with this object as its task.
    nuvo::core::cancelTimerTask(this);
}

const CommandTableEntry<AudioCmdExecutor>* AudioCmdExecutor::commandTable()
{
    // The entry with code 0 and a null handler marks the end of the table.
    static const CommandTableEntry<AudioCmdExecutor> table[] = {
        {272, 0, &AudioCmdExecutor::cmdPlayChannel},   {273, 0, &AudioCmdExecutor::cmdStopChannel},
        {274, 0, &AudioCmdExecutor::cmdOpenChannel},   {275, 0, &AudioCmdExecutor::cmdCloseChannels},
        {276, 0, &AudioCmdExecutor::cmdPlayChannels},  {277, 0, &AudioCmdExecutor::cmdStopChannels},
        {278, 0, &AudioCmdExecutor::cmdWaitChannel},   {279, 0, &AudioCmdExecutor::cmdChangeChannel},
        {280, 0, &AudioCmdExecutor::cmdSetVolume},     {0, 0, nullptr},
    };
    return table;
}

void AudioCmdExecutor::execute(int32_t code, CodeReader& reader, Decoder& decoder)
{
    CodeCmdExecutorImpl<AudioCmdExecutor>::execute(code, reader, decoder);
    // A wait command sets waiting_ through enterWait. Its command is finished later by endWait,
    // not here.
    if (!waiting_)
        finishCommand(true);
}

void AudioCmdExecutor::openFromParams(bool play)
{
    // A resource of -1 means none was given, and then no channel is opened.
    int32_t id = 0, audioClass = 0, resource = -1, volume = 10000, pan = 0, pitch = 0;
    bool closeWhenStopped = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); break;
        case 1: audioClass = reader_->readInt(); break;
        case 2: resource = reader_->readInt(); break;
        // Only a play reads tag 3 as its close-when-stopped flag. An open skips the expression so
        // the reader stays aligned with the following tags.
        case 3:
            if (play)
                closeWhenStopped = reader_->readBool();
            else
                reader_->skipExpression();
            break;
        case 4: volume = reader_->readInt(); break;
        case 5: pan = reader_->readInt(); break;
        case 6: pitch = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (resource == -1 || !manager_)
        return;
    manager_->openChannel(id, audioClass, resource, volume, pan, pitch);
    if (play)
        manager_->play(id, closeWhenStopped);
}

void AudioCmdExecutor::cmdPlayChannel()
{
    openFromParams(true);
}

void AudioCmdExecutor::cmdOpenChannel()
{
    openFromParams(false);
}

void AudioCmdExecutor::cmdStopChannel()
{
    int32_t id = 0, fade = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            id = reader_->readInt();
        else if (tag == 1)
            fade = reader_->readInt();
        else
            reader_->skipExpression();
    }
    if (!manager_)
        return;
    // A fade of 0 closes the channel at once; any other fade stops it through the manager with
    // that fade.
    if (fade == 0)
        manager_->closeChannel(id);
    else
        manager_->stop(id, fade);
}

void AudioCmdExecutor::cmdCloseChannels()
{
    // Range starts form a stack. Tag 1 pushes a start, and tag 2 pops the latest start and closes
    // the range [start, last]. A tag 2 without a start still reads its value, so the stream stays
    // aligned, but closes nothing.
    std::vector<int32_t> starts;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            const int32_t id = reader_->readInt();
            if (manager_)
                manager_->closeChannel(id);
        } else if (tag == 1) {
            starts.push_back(reader_->readInt());
        } else if (tag == 2) {
            const int32_t last = reader_->readInt();
            if (starts.empty())
                continue;
            const int32_t first = starts.back();
            starts.pop_back();
            // Only channels that exist can be closed: walk those, not the whole range.
            if (manager_) {
                // Ranges are closed by filtering existing ids, so a huge range costs no more than
                // the number of open channels.
                for (int32_t id : manager_->getChannelIds())
                    if (id >= first && id <= last)
                        manager_->closeChannel(id);
            }
        } else {
            reader_->skipExpression();
        }
    }
}

template <class Other>
std::vector<int32_t> AudioCmdExecutor::readIdList(Other other)
{
    std::vector<int32_t> ids;
    std::vector<int32_t> starts;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            const int32_t id = reader_->readInt();
            if (ids.size() < kMaxListIds)
                ids.push_back(id);
        } else if (tag == 2) {
            // Here tag 2 pushes a range start and tag 3 closes it. For example, tags 2(10), 3(12)
            // add 10, 11, 12.
            starts.push_back(reader_->readInt());
        } else if (tag == 3) {
            const int32_t last = reader_->readInt();
            if (starts.empty())
                continue;
            appendRange(ids, starts.back(), last);
            starts.pop_back();
        } else if (!other(tag)) {
            reader_->skipExpression();
        }
    }
    return ids;
}

void AudioCmdExecutor::cmdPlayChannels()
{
    bool closeWhenStopped = false;
    // Unlike openFromParams, the flag defaults to false here when tag 1 is absent.
    const std::vector<int32_t> ids = readIdList([&](uint8_t tag) {
        if (tag != 1)
            return false;
        closeWhenStopped = reader_->readBool();
        return true;
    });
    if (!manager_)
        return;
    for (int32_t id : ids)
        manager_->play(id, closeWhenStopped);
}

void AudioCmdExecutor::cmdStopChannels()
{
    int32_t fade = 0;
    const std::vector<int32_t> ids = readIdList([&](uint8_t tag) {
        if (tag != 1)
            return false;
        fade = reader_->readInt();
        return true;
    });
    if (!manager_)
        return;
    for (int32_t id : ids)
        manager_->stop(id, fade);
}

void AudioCmdExecutor::cmdWaitChannel()
{
    bool hasChannel = false;
    int32_t channel = 0;
    bool skippable = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            channel = reader_->readInt();
            hasChannel = true;
        } else if (tag == 1) {
            skippable = reader_->readBool();
        } else {
            reader_->skipExpression();
        }
    }
    // A skippable wait is dropped entirely when the exec-speed mode is anything but Off. A wait
    // with no channel is also dropped, so the command finishes at once.
    if (skippable && execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off)
        return;
    if (!hasChannel)
        return;
    enterWait(channel, skippable);
}

void AudioCmdExecutor::cmdChangeChannel()
{
    int32_t id = 0;
    bool hasVolume = false, hasPan = false, hasPitch = false;
    int32_t volume = 0, pan = 0, pitch = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); break;
        case 1: volume = reader_->readInt(); hasVolume = true; break;
        case 2: pan = reader_->readInt(); hasPan = true; break;
        case 3: pitch = reader_->readInt(); hasPitch = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!manager_)
        return;
    // Only the fields that were given are changed, and the volume is set without a fade.
    if (hasVolume)
        manager_->setVolume(id, volume, 0);
    if (hasPan)
        manager_->setPan(id, pan);
    if (hasPitch)
        manager_->setPitch(id, pitch);
}

void AudioCmdExecutor::cmdSetVolume()
{
    int32_t id = 0, volume = 10000, fade = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            id = reader_->readInt();
        else if (tag == 1)
            volume = reader_->readInt();
        else if (tag == 2)
            fade = reader_->readInt();
        else
            reader_->skipExpression();
    }
    if (manager_)
        manager_->setVolume(id, volume, fade);
}

void AudioCmdExecutor::enterWait(int32_t channel, bool skippable)
{
    waitedChannel_ = channel;
    skippable_ = skippable;
    waiting_ = true;
    // Polls run() every kPollMs, with the first poll after kPollMs.
    nuvo::core::scheduleTimerTaskFixedDelay(this, kPollMs, kPollMs);
}

void AudioCmdExecutor::endWait()
{
    waiting_ = false;
    nuvo::core::cancelTimerTask(this);
    // Every ended wait goes through here, and this finishes the command that execute left open.
    finishCommand(true);
}

void AudioCmdExecutor::run()
{
    // The wait also ends when there is no manager, since no channel can then be playing.
    if (waiting_ && !(manager_ && manager_->isPlaying(waitedChannel_)))
        endWait();
}

void AudioCmdExecutor::feedCommand()
{
    if (waiting_ && skippable_)
        endWait();
}

void AudioCmdExecutor::abortCommand()
{
    if (waiting_)
        endWait();
}

void AudioCmdExecutor::saveRunningCommand(nuvo::io::OutputStream& out)
{
    // Only a wait leaves a command running, so saving at any other time throws.
    if (!waiting_)
        throw nuvo::io::IOException();
    nuvo::io::writeInt32(out, waitedChannel_);
    out.writeByte(skippable_ ? 1 : 0);
}

void AudioCmdExecutor::restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader,
                                             Decoder& decoder, bool paused)
{
    // Read in the order saveRunningCommand writes: the channel as 32 bits, then the skippable flag
    // as one byte.
    const auto channel = static_cast<int32_t>(nuvo::io::readUInt32(in));
    const bool skippable = nuvo::io::readByteChecked(in) != 0;
    reader_ = &reader;
    decoder_ = &decoder;
    enterWait(channel, skippable);
    // The wait is scheduled first and then paused, matching the state it was saved in.
    if (paused)
        pauseCommand();
}

} // namespace qel

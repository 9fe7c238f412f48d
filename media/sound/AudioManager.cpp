/*
 * Keeps the scenario's audio channels in a map by id, each a Sound owning at most one player
 * handle, and forwards volume, pan, pitch and play state to the AudioPlayer. A channel's effective
 * volume is its own scaled through its class and that class's ancestors. A disabled channel or
 * class chain closes the player sound but keeps the channel's settings, reopening and restarting
 * it when enabled again. Timed stops fade to zero and are finished by endFadeOuts, which the timer
 * task runs again.
 */
#include "media/sound/AudioManager.h"

#include "compat/winmm/mmtime.h"
#include "media/sound/AudioPlayer.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

namespace qel {
namespace {

// a * b / 10000 as the 32-bit arithmetic of the volume chain: the product wraps
// (defined here, where a plain int32 product would not be), the quotient truncates.
int32_t scaleVolume(int32_t a, int32_t b)
{
    // 10000 is full volume: 5000 and 8000 give 40000000 / 10000 = 4000, and each step of a chain
    // truncates.
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(int64_t{a} * int64_t{b}));
    return product / 10000;
}

constexpr uint32_t kMaxResourceName = 1048576;

} // namespace

Sound::Sound(AudioManager* manager, int32_t id, int32_t audioClass, int32_t resourceId, int32_t volume, int32_t pan,
             int32_t pitch)
    : manager(manager), id(id), audioClass(audioClass), resourceId(resourceId), volume(volume), pan(pan), pitch(pitch)
{
}

Sound::~Sound()
{
    // A Sound reaches the player through its manager as a friend; a sound never opened, or closed
    // by updateChannelsEnabled, has handle -1 and is skipped.
    if (manager != nullptr && manager->player_ && handle != -1)
        manager->player_->close(handle);
}

AudioManager::AudioManager(ZetReader* zet) : zet_(zet) {}

AudioManager::~AudioManager()
{
    // The task is cancelled before the channels go, so endFadeOuts cannot run on a half-destroyed
    // manager; clearing the map closes every open player sound.
    nuvo::core::cancelTimerTask(this);
    channels_.clear();
}

void AudioManager::setPlayer(boost::shared_ptr<AudioPlayer> player)
{
    player_ = std::move(player);
}

AudioClass* AudioManager::getAudioClass(int32_t id)
{
    return isClass(id) ? &classes_[id] : nullptr;
}

int32_t AudioManager::getClassVolume(int32_t audioClass) const
{
    // The chain from the class up, at most one visit per class.
    int32_t chain[kClassCount];
    int32_t length = 0;
    // The walk ends at a class with no parent or after kClassCount steps, so even a cyclic chain
    // stops.
    for (int32_t c = audioClass; isClass(c) && length < kClassCount; c = classes_[c].parent)
        chain[length++] = c;
    if (length == 0)
        return 10000;
    // Scaling starts at the topmost class: class 3 at 5000 under class 1 at 8000 gives 8000 scaled
    // by 5000, that is 4000.
    int32_t volume = classes_[chain[length - 1]].volume;
    for (int32_t i = length - 2; i >= 0; --i)
        volume = scaleVolume(volume, classes_[chain[i]].volume);
    return volume;
}

int32_t AudioManager::getEffectiveVolume(const Sound& sound) const
{
    if (!isClass(sound.audioClass))
        return sound.volume;
    return scaleVolume(getClassVolume(sound.audioClass), sound.volume);
}

bool AudioManager::isClassChainEnabled(int32_t audioClass) const
{
    int32_t steps = 0;
    // Any disabled class on the way up disables the chain; a class outside 0..19 counts as
    // enabled.
    for (int32_t c = audioClass; isClass(c) && steps < kClassCount; c = classes_[c].parent, ++steps) {
        if (!classes_[c].enabled)
            return false;
    }
    return true;
}

Sound* AudioManager::getChannel(int32_t id) const
{
    auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : it->second.get();
}

std::vector<int32_t> AudioManager::getChannelIds() const
{
    std::vector<int32_t> ids;
    ids.reserve(channels_.size());
    for (const auto& entry : channels_)
        ids.push_back(entry.first);
    return ids;
}

void AudioManager::openPlayerSound(Sound& sound)
{
    if (!player_ || sound.handle != -1)
        return;
    const ZetResource* entry = zet_ != nullptr ? zet_->getResource(sound.resourceId) : nullptr;
    bool loops = sound.loopsForever;
    // The player reports through the flag whether the resource loops forever; a failed open leaves
    // handle -1 and the channel silent but present.
    sound.handle = player_->open(entry, &loops);
    sound.loopsForever = loops;
    if (sound.handle == -1)
        return;
    player_->setVolume(sound.handle, getEffectiveVolume(sound));
    player_->setPan(sound.handle, sound.pan);
    player_->setPitch(sound.handle, sound.pitch);
    // A sustained channel is restarted, and stays sustained only if the player answers that the
    // sound loops forever.
    if (sound.sustained) {
        bool answer = sound.loopsForever;
        player_->play(sound.handle, &answer);
        sound.sustained = answer;
    }
}

void AudioManager::stopNow(Sound& sound)
{
    if (player_ && sound.handle != -1)
        player_->stop(sound.handle);
    sound.sustained = false;
    sound.fadeOutPending = false;
    sound.fadeOutEnd = 0;
}

void AudioManager::openChannel(int32_t id, int32_t audioClass, int32_t resource, int32_t volume, int32_t pan,
                               int32_t pitch)
{
    // Reopening an id replaces the channel; erasing the old Sound closes its player sound before
    // the new one opens.
    channels_.erase(id);
    auto sound = boost::make_shared<Sound>(this, id, audioClass, resource, volume, pan, pitch);
    // With a disabled class chain no player sound opens; checkSound only learns whether the
    // resource loops forever, so a later play can still mark the channel sustained.
    if (isClass(audioClass) && !isClassChainEnabled(audioClass)) {
        sound->effectiveEnabled = false;
        if (player_) {
            const ZetResource* entry = zet_ != nullptr ? zet_->getResource(resource) : nullptr;
            bool loops = false;
            if (player_->checkSound(entry, &loops))
                sound->loopsForever = loops;
        }
    } else {
        sound->effectiveEnabled = true;
        openPlayerSound(*sound);
    }
    channels_[id] = std::move(sound);
}

void AudioManager::closeChannel(int32_t id)
{
    channels_.erase(id);
}

void AudioManager::play(int32_t id, bool closeWhenStopped)
{
    Sound* sound = getChannel(id);
    if (sound == nullptr)
        return;
    // Without an open player sound, sustained is taken from the stored loop flag, so a disabled
    // channel of a forever-looping sound still becomes sustained and restarts once enabled.
    bool answer = sound->loopsForever;
    if (player_ && sound->handle != -1)
        player_->play(sound->handle, &answer);
    sound->autoClose = closeWhenStopped;
    sound->sustained = answer;
}

void AudioManager::stop(int32_t id, int32_t ms)
{
    Sound* sound = getChannel(id);
    if (sound == nullptr)
        return;
    if (ms == 0) {
        stopNow(*sound);
        // An auto-closing channel is removed at once; sound then points into the erased entry, so
        // nothing may use it afterwards.
        if (sound->autoClose)
            channels_.erase(id);
        return;
    }
    if (ms > 0) {
        // setVolume also stores 0 as the channel's own volume, so it stays at 0 until its volume
        // is set again.
        setVolume(id, 0, ms);
        sound->fadeOutPending = true;
        sound->fadeOutEnd = timeGetTime() + static_cast<uint32_t>(ms);
        sound->sustained = false;
    } else {
        setVolume(id, 0, 0);
        stopNow(*sound);
    }
    // This also covers fade-outs of other channels, so the task is aimed at the earliest one
    // pending.
    endFadeOuts();
}

void AudioManager::setVolume(int32_t id, int32_t volume, int32_t ms)
{
    Sound* sound = getChannel(id);
    if (sound == nullptr)
        return;
    sound->volume = volume;
    if (!player_ || sound->handle == -1)
        return;
    if (ms != 0)
        player_->fadeVolume(sound->handle, getEffectiveVolume(*sound), ms);
    else
        player_->setVolume(sound->handle, getEffectiveVolume(*sound));
}

void AudioManager::setPan(int32_t id, int32_t pan)
{
    Sound* sound = getChannel(id);
    if (sound == nullptr)
        return;
    sound->pan = pan;
    if (player_ && sound->handle != -1)
        player_->setPan(sound->handle, pan);
}

void AudioManager::setPitch(int32_t id, int32_t pitch)
{
    Sound* sound = getChannel(id);
    if (sound == nullptr)
        return;
    sound->pitch = pitch;
    if (player_ && sound->handle != -1)
        player_->setPitch(sound->handle, pitch);
}

bool AudioManager::isPlaying(int32_t id)
{
    Sound* sound = getChannel(id);
    return sound != nullptr && player_ && sound->handle != -1 && player_->isPlaying(sound->handle);
}

void AudioManager::setClassVolume(int32_t audioClass, int32_t volume)
{
    if (!isClass(audioClass))
        return;
    classes_[audioClass].volume = volume;
    if (!player_)
        return;
    // Every open channel is updated, not only those of this class, since a class's volume also
    // scales every class below it.
    for (const auto& entry : channels_) {
        const Sound& sound = *entry.second;
        if (sound.handle != -1)
            player_->setVolume(sound.handle, getEffectiveVolume(sound));
    }
}

void AudioManager::setClassParent(int32_t audioClass, int32_t parent)
{
    if (!isClass(audioClass) || !isClass(parent) || audioClass == parent)
        return;
    // A parent whose chain reaches the class would close a cycle.
    int32_t steps = 0;
    // Walking up from the new parent: with 1 under 2, setClassParent(2, 1) visits 1, then 2, finds
    // the class and leaves the tree unchanged.
    for (int32_t c = parent; isClass(c) && steps < kClassCount; c = classes_[c].parent, ++steps) {
        if (c == audioClass)
            return;
    }
    classes_[audioClass].parent = parent;
}

void AudioManager::setChannelsEnabledInClass(bool enabled, int32_t audioClass)
{
    for (const auto& entry : channels_) {
        // Only channels whose own class matches change their flag; channels of its child classes
        // keep theirs.
        if (entry.second->audioClass == audioClass)
            entry.second->enabled = enabled;
    }
    updateChannelsEnabled();
}

void AudioManager::updateChannelsEnabled()
{
    for (auto it = channels_.begin(); it != channels_.end();) {
        Sound& sound = *it->second;
        // A channel is effectively enabled only when its own flag and every class on its chain are
        // enabled.
        const bool now = sound.enabled && (!isClass(sound.audioClass) || isClassChainEnabled(sound.audioClass));
        if (now != sound.effectiveEnabled) {
            sound.effectiveEnabled = now;
            if (now) {
                openPlayerSound(sound);
            } else if (sound.handle != -1) {
                if (player_)
                    player_->close(sound.handle);
                // Disabling closes the player sound but keeps the settings and the sustained flag,
                // so enabling reopens and restarts it.
                sound.handle = -1;
            }
        }
        // A disabled auto-closing channel that is not sustained is removed; destroying it closes
        // any handle it still holds.
        if (!sound.effectiveEnabled && sound.autoClose && !sound.sustained)
            it = channels_.erase(it);
        else
            ++it;
    }
}

void AudioManager::endFadeOuts()
{
    const uint32_t now = timeGetTime();
    bool found = false;
    int32_t smallest = 0;
    for (auto it = channels_.begin(); it != channels_.end();) {
        Sound& sound = *it->second;
        if (sound.fadeOutPending) {
            // The difference is taken in unsigned arithmetic and read as signed, so wrapping of
            // timeGetTime works: an end of 5 at a time of 0xFFFFFFFB leaves 10 ms.
            const auto diff = static_cast<int32_t>(sound.fadeOutEnd - now);
            if (diff < 1) {
                stopNow(sound);
                if (sound.autoClose) {
                    it = channels_.erase(it);
                    continue;
                }
            } else if (!found || diff < smallest) {
                found = true;
                smallest = diff;
            }
        }
        ++it;
    }
    // The task is set for the nearest pending end plus kFadeOutGraceMs; with none pending nothing
    // is scheduled.
    if (found)
        nuvo::core::scheduleTimerTask(this, static_cast<uint32_t>(smallest) + kFadeOutGraceMs);
}

void AudioManager::run()
{
    endFadeOuts();
}

bool AudioManager::resetContext()
{
    channels_.clear();
    return true;
}

void AudioManager::saveContext(nuvo::io::OutputStream& out)
{
    // Each channel is written as id, class, resource reference, auto-close and sustained bytes,
    // then volume, pan and pitch, the order loadContext reads.
    nuvo::io::writeInt32(out, static_cast<int32_t>(channels_.size()));
    for (const auto& entry : channels_) {
        const Sound& sound = *entry.second;
        nuvo::io::writeInt32(out, sound.id);
        nuvo::io::writeInt32(out, sound.audioClass);
        if (zet_ != nullptr)
            zet_->writeResourceRef(out, sound.resourceId);
        else
            nuvo::io::writeString(out, std::string());
        out.writeByte(sound.autoClose ? 1 : 0);
        out.writeByte(sound.sustained ? 1 : 0);
        nuvo::io::writeInt32(out, sound.volume);
        nuvo::io::writeInt32(out, sound.pan);
        nuvo::io::writeInt32(out, sound.pitch);
    }
}

bool AudioManager::loadContext(nuvo::io::InputStream& in)
{
    struct Entry {
        int32_t id, audioClass, resource;
        bool autoClose, sustained;
        int32_t volume, pan, pitch;
    };
    // Every entry is read before any channel opens, so a cut record changes
    // nothing; the count only bounds the reading, nothing is reserved from it.
    // A count of 0 or less loads nothing.
    const int32_t count = nuvo::io::readInt32(in);
    std::vector<Entry> entries;
    for (int32_t i = 0; i < count; ++i) {
        Entry e {};
        e.id = nuvo::io::readInt32(in);
        e.audioClass = nuvo::io::readInt32(in);
        if (zet_ != nullptr) {
            e.resource = zet_->readResourceRef(in);
        } else {
            if (!nuvo::io::readString(in, kMaxResourceName).empty())
                throw nuvo::io::IOFormatException();
            e.resource = -1;
        }
        e.autoClose = nuvo::io::readByteChecked(in) != 0;
        e.sustained = nuvo::io::readByteChecked(in) != 0;
        e.volume = nuvo::io::readInt32(in);
        e.pan = nuvo::io::readInt32(in);
        e.pitch = nuvo::io::readInt32(in);
        entries.push_back(e);
    }
    for (const Entry& e : entries) {
        // Channels without a resource, and auto-closing ones not sustained, are not restored;
        // sustained ones are opened and played again.
        if (e.resource == -1 || (e.autoClose && !e.sustained))
            continue;
        openChannel(e.id, e.audioClass, e.resource, e.volume, e.pan, e.pitch);
        if (e.sustained)
            play(e.id, e.autoClose);
    }
    return true;
}

} // namespace qel

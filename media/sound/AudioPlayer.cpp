/*
 * Plays scenario sounds through DirectSound, each open sound named by a handle that is never
 * reused. open turns a resource entry into a wave reader for its file format, then into a static
 * or stream buffer. A sound whose file or buffer fails still gets a handle, and later calls on it
 * do nothing. Problems are reported once per sound and cause. Volumes, 10000 being full, become
 * buffer levels on a log scale, and timed changes go through an AudioFader whose ticks call
 * setFadeVolume and getFadeVolume from the timer thread.
 */
#include "media/sound/AudioPlayer.h"

#include "compat/windows.h"
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/DirectSound.h"
#include "media/sound/OggFileReader.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/SoundBuffer.h"
#include "media/sound/WarFileReader.h"
#include "platform/core/Window.h"
#include "platform/core/WindowWin32.h"
#include "platform/io/Path.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "script/ZetReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qel {
namespace {

// Holds the player's critical section for one scope; it guards the handle map and buffers against
// fader ticks on the timer thread.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
    ~Locked() { LeaveCriticalSection(section_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION* section_;
};

// The level volumeToLevel gives for a volume of 0 or less.
constexpr int32_t kSilence = -10000;

using nuvo::dsound::WaveIssue;
using nuvo::dsound::WaveProblem;
using nuvo::util::translate;

template <class... Args>
std::string format(const char* text, Args... args)
{
    // Text longer than one report line is cut; snprintf always ends it with a NUL.
    char line[nuvo::util::kReportLineSize];
    std::snprintf(line, sizeof line, text, args...);
    return line;
}

// What is wrong with a sound, in words; archive: the sound is an entry of a
// war archive (the file named is the archive).
std::string describe(const WaveIssue& issue, bool archive)
{
    switch (issue.problem) {
    case WaveProblem::None: return {};
    case WaveProblem::CannotOpenFile: return translate("the file is missing or cannot be read.");
    case WaveProblem::NotWave: return translate("it is not a RIFF wave file.");
    case WaveProblem::FormatNotFirst: return translate("its first chunk is not \"fmt \".");
    case WaveProblem::DamagedFormat: return translate("its format chunk is damaged.");
    case WaveProblem::NoData: return translate("it has no \"data\" chunk.");
    case WaveProblem::UnsupportedFormat: return format(translate("its format tag 0x%04X is not supported."), issue.detail);
    case WaveProblem::UnsupportedSubFormat:
        return format(translate("it is WAVE_FORMAT_EXTENSIBLE with the sub-format 0x%04X, which is not supported."),
                      issue.detail);
    case WaveProblem::UnsupportedSampleSize:
        return format(translate("its samples of %u bits are not supported."), issue.detail);
    case WaveProblem::WrongBlockAlign:
        return format(translate("its block align of %u bytes does not fit its channels and sample size."),
                      issue.detail);
    case WaveProblem::NotOgg: return translate("it is not an Ogg Vorbis stream.");
    case WaveProblem::DamagedOgg: return translate("its Ogg Vorbis stream is damaged.");
    case WaveProblem::DamagedArchive: return translate("the archive is damaged.");
    case WaveProblem::NoSuchEntry: return translate("the archive has no such entry.");
    case WaveProblem::UnknownKind: return format(translate("the archive entry is of the unknown kind %u."), issue.detail);
    case WaveProblem::CutShort:
        return archive ? translate("the archive is cut short.") : translate("the file is cut short.");
    }
    return {};
}

} // namespace

// Told once a run for each sound and cause (a sound played again, or a
// looping one reopened, adds no line); the story goes on without it.
void AudioPlayerDirectSound::tell(const Source& source, bool played, const std::string& cause)
{
    // An archive entry carries its index in the text, so entries of one archive are told apart.
    const std::string file = nuvo::io::toDisplayPath(source.path);
    if (source.entry >= 0) {
        const char* text = played ? translate("The sound %s (archive entry %d) is played only in part: %s")
                                  : translate("The sound %s (archive entry %d) cannot be played: %s");
        nuvo::util::reportOnce(3, text, file.c_str(), source.entry, cause.c_str());
    } else {
        const char* text = played ? translate("The sound %s is played only in part: %s")
                                  : translate("The sound %s cannot be played: %s");
        nuvo::util::reportOnce(3, text, file.c_str(), cause.c_str());
    }
}

int32_t volumeToLevel(int32_t volume)
{
    if (volume <= 0)
        return kSilence;
    // Levels are hundredths of a decibel: 10000 gives 0, and 5000 gives 2000 * log10(0.5),
    // truncated to -602.
    return static_cast<int32_t>(2000.0 * std::log10(static_cast<double>(volume) / 10000.0));
}

int32_t levelToVolume(int32_t level)
{
    // The inverse of volumeToLevel up to truncation: -602 gives 5000.
    return static_cast<int32_t>(std::pow(10.0, static_cast<double>(level) / 2000.0) * 10000.0);
}

AudioPlayerDirectSound::AudioPlayerDirectSound(boost::shared_ptr<nuvo::core::Window> window, std::string folder)
    : folder_(std::move(folder)), device_(std::make_shared<nuvo::dsound::DirectSound>()),
      fader_(std::make_shared<AudioFader>())
{
    InitializeCriticalSection(&lock_);
    HWND handle = nullptr;
    // Only a Win32 window yields a handle; without one, or if the device cannot be created, the
    // fader has no target, so its add returns -1 and fades never start.
    if (window) {
        if (auto* win32 = dynamic_cast<nuvo::core::WindowWin32*>(window->getPlatform()))
            handle = win32->getHandle();
    }
    if (handle != nullptr && device_->create(handle)) {
        device_->setPrimaryFormat();
        fader_->setTarget(this);
    }
}

AudioPlayerDirectSound::~AudioPlayerDirectSound()
{
    // The fader first: once it is gone no tick calls back into this player.
    fader_.reset();
    DeleteCriticalSection(&lock_);
    sounds_.clear();
    device_.reset();
}

bool AudioPlayerDirectSound::hasDevice() const
{
    return device_->device() != nullptr;
}

size_t AudioPlayerDirectSound::getOpenSoundCount()
{
    Locked hold(&lock_);
    return sounds_.size();
}

std::shared_ptr<nuvo::dsound::WaveReader>
AudioPlayerDirectSound::makeReader(const ZetResource* entry, Source* source) const
{
    if (entry == nullptr || entry->type != "audio")
        return nullptr;
    const std::string& data = entry->value;
    // The value holds a file name up to its first NUL, and for war archives a four-byte entry
    // index after it; without a NUL the whole value is the name.
    const size_t nameEnd = data.find('\0');
    const std::string name = data.substr(0, nameEnd);
    Source where;
    // The folder may end in a slash of its own: one between the names. (A
    // final backslash may be the trail byte of a double-byte character.)
    const bool separated = folder_.empty() || folder_.back() == '/';
    where.path = separated ? folder_ + name : folder_ + "/" + name;
    std::shared_ptr<nuvo::dsound::WaveReader> reader;
    WaveIssue issue;
    if (entry->format == "file-wav") {
        auto plain = std::make_shared<nuvo::dsound::PlainWavFileReader>();
        // A plain reader that opens may still report an issue; the sound is then told as played in
        // part.
        if (plain->open(where.path)) {
            reader = plain;
            issue = plain->issue();
        } else {
            // Not PCM, or not readable at all: the compressed reader tells which.
            auto acm = std::make_shared<nuvo::dsound::AcmWavFileReader>();
            if (acm->open(where.path))
                reader = acm;
            // The issue is the compressed reader's, since it was the last to try the file.
            issue = acm->issue();
        }
    } else if (entry->format == "file-ogg") {
        auto ogg = std::make_shared<nuvo::dsound::OggFileReader>();
        if (ogg->open(where.path))
            reader = ogg;
        issue = ogg->issue();
    } else if (entry->format == "file-war") {
        // The name, its NUL and the four index bytes must all be present; a shorter value yields
        // no reader.
        if (data.size() < name.size() + 5)
            return nullptr;
        const auto* p = reinterpret_cast<const uint8_t*>(data.data() + name.size() + 1);
        // The index is little-endian: bytes 02 01 00 00 give 258.
        const uint32_t index = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        where.entry = static_cast<int32_t>(index);
        auto war = std::make_shared<nuvo::dsound::WarFileReader>();
        if (war->open(where.path, static_cast<int32_t>(index)))
            reader = war;
        issue = war->issue();
    } else {
        return nullptr;
    }
    // A reader that opened despite an issue is told as played in part; one that failed, as not
    // played.
    if (issue.problem != WaveProblem::None)
        tell(where, reader != nullptr, describe(issue, where.entry >= 0));
    if (source != nullptr)
        *source = where;
    return reader;
}

bool AudioPlayerDirectSound::checkSound(const ZetResource* entry, bool* loopsForever)
{
    if (entry == nullptr || loopsForever == nullptr)
        return false;
    // The reader is made only to read its loop count; -1 marks a sound that loops forever.
    auto reader = makeReader(entry);
    if (!reader)
        return false;
    *loopsForever = reader->getLoopCount() == -1;
    return true;
}

int32_t AudioPlayerDirectSound::open(const ZetResource* entry, bool* loopsForever)
{
    Source source;
    auto reader = makeReader(entry, &source);
    if (!reader)
        return -1;
    // The entry is made even when no buffer can be, so the caller gets a handle and later calls on
    // it do nothing.
    auto sound = std::make_shared<Sound>();
    sound->loopsForever = reader->getLoopCount() == -1;
    if (hasDevice()) {
        HRESULT made = E_FAIL;
        // The reader's preference picks a stream buffer, which receives shared ownership of the
        // reader, or a static buffer, which is given the reader by reference.
        if (reader->isStreamPreferred()) {
            auto buffer = std::make_shared<nuvo::dsound::StreamSoundBuffer>();
            if (buffer->create(*device_, reader))
                sound->buffer = buffer;
            made = buffer->createResult();
        } else {
            auto buffer = std::make_shared<nuvo::dsound::StaticSoundBuffer>();
            if (buffer->create(*device_, *reader))
                sound->buffer = buffer;
            made = buffer->createResult();
        }
        if (!sound->buffer) {
            const nuvo::dsound::PcmFormat f = reader->getFormat();
            // The cause is picked in order: a sound of no length, then a format the device
            // rejects, else a general failure.
            if (reader->getLength() <= 0)
                tell(source, false, translate("it holds no sound."));
            else if (made == DSERR_BADFORMAT)
                tell(source, false,
                     format(translate("the sound device cannot play %u channels of %u bits at %u Hz."),
                            unsigned{f.channels}, unsigned{f.bitsPerSample}, unsigned{f.samplesPerSec}));
            else
                tell(source, false, translate("no sound buffer could be made for it."));
        }
    }
    if (loopsForever != nullptr)
        *loopsForever = sound->loopsForever;
    // The lock is taken only to insert; reading the file and making the buffer happen outside it.
    Locked hold(&lock_);
    // Handles count up and are never reused; once the count reaches the int32 maximum, open
    // returns -1.
    if (nextHandle_ == std::numeric_limits<int32_t>::max())
        return -1;
    const int32_t handle = nextHandle_++;
    sounds_.emplace(handle, std::move(sound));
    return handle;
}

AudioPlayerDirectSound::Sound* AudioPlayerDirectSound::soundLocked(int32_t handle)
{
    const auto it = sounds_.find(handle);
    return it == sounds_.end() ? nullptr : it->second.get();
}

void AudioPlayerDirectSound::cancelFade(int32_t handle)
{
    // The fade id is taken under the player's lock and cancelled after leaving it: a tick holds
    // the fader's lock while setFadeVolume takes the player's, so taking both here in the other
    // order could deadlock.
    int32_t fadeId = -1;
    {
        Locked hold(&lock_);
        if (Sound* sound = soundLocked(handle)) {
            fadeId = sound->fadeId;
            sound->fadeId = -1;
        }
    }
    if (fadeId != -1)
        fader_->cancel(fadeId);
}

void AudioPlayerDirectSound::close(int32_t handle)
{
    // Cancelling first frees the fader slot; a tick that still names the handle finds no sound and
    // changes nothing.
    cancelFade(handle);
    std::shared_ptr<nuvo::dsound::SoundBuffer> released;
    {
        Locked hold(&lock_);
        const auto it = sounds_.find(handle);
        if (it == sounds_.end())
            return;
        released = std::move(it->second->buffer);
        sounds_.erase(it);
    }
    // A stream buffer waits for its worker: not under the lock.
    released.reset();
}

void AudioPlayerDirectSound::play(int32_t handle, bool* loopsForever)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    if (sound == nullptr)
        return;
    // The loop flag is reported even when the sound has no buffer.
    if (loopsForever != nullptr)
        *loopsForever = sound->loopsForever;
    if (sound->buffer)
        sound->buffer->play();
}

void AudioPlayerDirectSound::stop(int32_t handle)
{
    // A running fade is cancelled so it cannot keep moving the stopped sound's volume.
    cancelFade(handle);
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    if (sound != nullptr && sound->buffer)
        sound->buffer->stop();
}

void AudioPlayerDirectSound::setVolume(int32_t handle, int32_t volume)
{
    // A direct set cancels any fade; setFadeVolume, the fader's own path, does not, or every tick
    // would end its own fade.
    cancelFade(handle);
    setFadeVolume(handle, volume);
}

int32_t AudioPlayerDirectSound::getVolume(int32_t handle)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    if (sound == nullptr)
        return handle >= 0 && handle < nextHandle_ ? 10000 : 0; // a closed sound has no buffer
    int32_t level = 0;
    // Without a buffer, or when its level cannot be read, full volume is returned.
    if (!sound->buffer || !sound->buffer->getVolume(&level))
        return 10000;
    return levelToVolume(level);
}

void AudioPlayerDirectSound::setPan(int32_t handle, int32_t pan)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    if (sound != nullptr && sound->buffer)
        sound->buffer->setPan(pan);
}

int32_t AudioPlayerDirectSound::getPan(int32_t handle)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    int32_t pan = 0;
    // Pan, like pitch below, reads as 0 without a buffer or when the read fails.
    if (sound != nullptr && sound->buffer && sound->buffer->getPan(&pan))
        return pan;
    return 0;
}

void AudioPlayerDirectSound::setPitch(int32_t handle, int32_t pitch)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    if (sound != nullptr && sound->buffer)
        sound->buffer->setPitch(pitch);
}

int32_t AudioPlayerDirectSound::getPitch(int32_t handle)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    int32_t pitch = 0;
    if (sound != nullptr && sound->buffer && sound->buffer->getPitch(&pitch))
        return pitch;
    return 0;
}

bool AudioPlayerDirectSound::isPlaying(int32_t handle)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    return sound != nullptr && sound->buffer && sound->buffer->isPlaying();
}

void AudioPlayerDirectSound::fadeVolume(int32_t handle, int32_t volume, int32_t ms)
{
    // A duration under 1 ms sets the volume at once, which also cancels a running fade.
    if (ms < 1) {
        setVolume(handle, volume);
        return;
    }
    bool active = false;
    {
        Locked hold(&lock_);
        Sound* sound = soundLocked(handle);
        if (sound == nullptr)
            return;
        // The flag is read under the lock, which is released before cancelFade and the fader
        // calls, keeping the lock order described at cancelFade.
        active = sound->active;
    }
    cancelFade(handle);
    // A sound not marked active gets no fade: any earlier fade is cancelled and its volume left
    // where it is.
    if (!active)
        return;
    // add returns -1 without a target, and start ignores an invalid id such as -1.
    const int32_t fadeId = fader_->add(handle, volume, ms);
    fader_->start(fadeId);
    Locked hold(&lock_);
    // The id is stored only while the sound is still open; a handle closed meanwhile is ignored by
    // setFadeVolume.
    if (Sound* sound = soundLocked(handle))
        sound->fadeId = fadeId;
}

void AudioPlayerDirectSound::setFadeVolume(int32_t handle, int32_t volume)
{
    Locked hold(&lock_);
    Sound* sound = soundLocked(handle);
    // Fader ticks on the timer thread call this as well as setVolume, hence the lock.
    if (sound != nullptr && sound->buffer)
        sound->buffer->setVolume(volumeToLevel(volume));
}

int32_t AudioPlayerDirectSound::getFadeVolume(int32_t handle)
{
    // A fade starts from the buffer's level converted back, so rounding shows: 7000 is set as -309
    // and read back as 7006.
    return getVolume(handle);
}

} // namespace qel

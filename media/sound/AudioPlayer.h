// The interface the audio manager plays sounds through, and its DirectSound
// implementation: resource entries become wave readers and sound buffers,
// kept by handle; volumes are linear 0..10000 here, fades go through the fader.
#pragma once

#include "compat/win32/kernel.h"
#include "media/sound/AudioFader.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nuvo::core {
class Window;
}
namespace nuvo::dsound {
class DirectSound;
class SoundBuffer;
class WaveReader;
} // namespace nuvo::dsound

namespace qel {

struct ZetResource;

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual bool checkSound(const ZetResource* entry, bool* loopsForever) = 0;
    virtual int32_t open(const ZetResource* entry, bool* loopsForever) = 0;
    virtual void close(int32_t handle) = 0;
    virtual void play(int32_t handle, bool* loopsForever) = 0;
    virtual void stop(int32_t handle) = 0;
    virtual void setVolume(int32_t handle, int32_t volume) = 0;
    virtual int32_t getVolume(int32_t handle) = 0;
    virtual void setPan(int32_t handle, int32_t pan) = 0;
    virtual int32_t getPan(int32_t handle) = 0;
    virtual void setPitch(int32_t handle, int32_t pitch) = 0;
    virtual int32_t getPitch(int32_t handle) = 0;
    virtual bool isPlaying(int32_t handle) = 0;
    virtual void fadeVolume(int32_t handle, int32_t volume, int32_t ms) = 0;
};

// Engine volume (0..10000, linear) to a DirectSound level in hundredths of a
// decibel, and back. Volumes at or below 0 are silence.
int32_t volumeToLevel(int32_t volume);
int32_t levelToVolume(int32_t level);

class AudioPlayerDirectSound : public AudioPlayer, public AudioFaderTarget {
public:
    // Without a window no device is made: sounds open but never sound.
    AudioPlayerDirectSound(boost::shared_ptr<nuvo::core::Window> window, std::string folder);
    ~AudioPlayerDirectSound() override;
    AudioPlayerDirectSound(const AudioPlayerDirectSound&) = delete;
    AudioPlayerDirectSound& operator=(const AudioPlayerDirectSound&) = delete;

    bool checkSound(const ZetResource* entry, bool* loopsForever) override;
    int32_t open(const ZetResource* entry, bool* loopsForever) override;
    void close(int32_t handle) override;
    void play(int32_t handle, bool* loopsForever) override;
    void stop(int32_t handle) override;
    void setVolume(int32_t handle, int32_t volume) override;
    int32_t getVolume(int32_t handle) override;
    void setPan(int32_t handle, int32_t pan) override;
    int32_t getPan(int32_t handle) override;
    void setPitch(int32_t handle, int32_t pitch) override;
    int32_t getPitch(int32_t handle) override;
    bool isPlaying(int32_t handle) override;
    void fadeVolume(int32_t handle, int32_t volume, int32_t ms) override;

    void setFadeVolume(int32_t handle, int32_t volume) override;
    int32_t getFadeVolume(int32_t handle) override;

    bool hasDevice() const;
    // Sounds opened and not closed yet.
    size_t getOpenSoundCount();
    AudioFader& fader() { return *fader_; }

    struct Sound {
        bool active = true;
        bool loopsForever = false;
        std::shared_ptr<nuvo::dsound::SoundBuffer> buffer;
        int32_t fadeId = -1;
    };

private:
    // The file a resource names, and its entry when it is a war archive (-1 otherwise).
    struct Source {
        std::string path;
        int32_t entry = -1;
    };
    // The reader of a resource, or null. A sound that cannot be played, or
    // that plays only in part, is told once in the log.
    std::shared_ptr<nuvo::dsound::WaveReader> makeReader(const ZetResource* entry, Source* source = nullptr) const;
    // Tells in the log, once a run, why a sound cannot be played (played:
    // it plays in part).
    static void tell(const Source& source, bool played, const std::string& cause);
    // The sound of an open handle, or null; the lock is held.
    Sound* soundLocked(int32_t handle);
    // Takes the sound's fade id (under the lock) and cancels it (outside).
    void cancelFade(int32_t handle);

    std::string folder_;
    std::shared_ptr<nuvo::dsound::DirectSound> device_;
    // The open sounds by handle. Handles count up and are never reused; a
    // closed sound leaves the table (a handle below the next one that the
    // table lacks is a closed sound), so a long run does not grow it.
    std::unordered_map<int32_t, std::shared_ptr<Sound>> sounds_;
    int32_t nextHandle_ = 0;
    CRITICAL_SECTION lock_;
    std::shared_ptr<AudioFader> fader_;
};

} // namespace qel

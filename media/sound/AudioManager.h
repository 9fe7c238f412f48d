// Every sound the scenario plays: channels by caller-chosen id, each bound to a
// resource, an audio class, a volume, a pan and a pitch, and owning at most one
// open sound of the audio player. Twenty audio classes scale and silence their
// channels through parent chains. Saved with the game context; a timer task
// ends fade-outs. Main thread only.
#pragma once

#include "platform/core/TimerTask.h"
#include "script/ContextHolder.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace qel {

class AudioManager;
class AudioPlayer;
class ZetReader;

struct AudioClass {
    bool enabled = true;
    int32_t volume = 10000;
    // Outside 0..19: no parent.
    int32_t parent = -1;
};

// One channel. Destroying it closes its player sound.
class Sound {
public:
    Sound(AudioManager* manager, int32_t id, int32_t audioClass, int32_t resourceId, int32_t volume, int32_t pan,
          int32_t pitch);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    AudioManager* manager;
    int32_t id;
    // Outside 0..19: no class (full volume, never silenced by a class).
    int32_t audioClass;
    int32_t resourceId;
    bool loopsForever = false;
    int32_t volume;
    int32_t pan;
    int32_t pitch;
    // Removed from the manager when stopped.
    bool autoClose = false;
    // Logically playing a sound that loops forever: restarted when re-enabled or loaded.
    bool sustained = false;
    bool enabled = true;
    bool effectiveEnabled = true;
    int32_t handle = -1;
    bool fadeOutPending = false;
    // Multimedia time (ms) at which the pending fade-out's stop is due.
    uint32_t fadeOutEnd = 0;
};

class AudioManager : public ContextHolder, public nuvo::core::TimerTask {
public:
    static constexpr int32_t kClassCount = 20;
    // The task runs this long after the earliest fade-out has ended.
    static constexpr int32_t kFadeOutGraceMs = 20;

    explicit AudioManager(ZetReader* zet);
    ~AudioManager() override;

    void setPlayer(boost::shared_ptr<AudioPlayer> player);
    AudioPlayer* getPlayer() const { return player_.get(); }

    // Class 0..19, else null. After changing `enabled`, call updateChannelsEnabled.
    AudioClass* getAudioClass(int32_t id);

    void openChannel(int32_t id, int32_t audioClass, int32_t resource, int32_t volume, int32_t pan, int32_t pitch);
    void closeChannel(int32_t id);
    void play(int32_t id, bool closeWhenStopped);
    // ms 0: stop now; ms > 0: fade to silence, then stop; ms < 0: silence and
    // stop now, keeping the channel even when it closes when stopped.
    void stop(int32_t id, int32_t ms);
    void setVolume(int32_t id, int32_t volume, int32_t ms);
    void setPan(int32_t id, int32_t pan);
    void setPitch(int32_t id, int32_t pitch);
    bool isPlaying(int32_t id);

    void setClassVolume(int32_t audioClass, int32_t volume);
    // Ignored unless both are 0..19, differ, and the parent's chain does not
    // lead back to the class.
    void setClassParent(int32_t audioClass, int32_t parent);
    void setChannelsEnabledInClass(bool enabled, int32_t audioClass);
    void updateChannelsEnabled();

    // The class's volume scaled by every class above it.
    int32_t getClassVolume(int32_t audioClass) const;
    // What the player is sent for the channel.
    int32_t getEffectiveVolume(const Sound& sound) const;
    bool isClassChainEnabled(int32_t audioClass) const;

    // Stops the fade-outs that are due and schedules the task for the next one.
    void endFadeOuts();

    // The channel of an id, or null; ids in ascending order.
    Sound* getChannel(int32_t id) const;
    std::vector<int32_t> getChannelIds() const;

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

    void run() override;

private:
    friend class Sound;
    static bool isClass(int32_t id) { return id >= 0 && id < kClassCount; }
    void openPlayerSound(Sound& sound);
    void stopNow(Sound& sound);

    ZetReader* zet_;
    boost::shared_ptr<AudioPlayer> player_;
    std::map<int32_t, boost::shared_ptr<Sound>> channels_;
    AudioClass classes_[kClassCount];
};

} // namespace qel

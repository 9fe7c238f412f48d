// The sounds of an action stage: after every step of the field model the
// sound view reads the step's field events and plays or stops the sound
// effects and the player character's voice clips on the audio manager's
// channels 200 to 247, and sounds the time-limit ticks. A repeat guard keeps a
// sound from restarting within 1/32 s, and a stop that comes within 0.05 s of
// the start waits until that time has passed.
#pragma once

#include "field/FieldModel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qel {
class AudioManager;
class ZetReader;
} // namespace qel

namespace ro2 {

class SoundView : public lumo::FieldModelDirectListener {
public:
    static constexpr int32_t kFirstId = 200;
    static constexpr int32_t kCount = 48;
    static constexpr float kRepeatGuard = 0.03125f;
    static constexpr float kStopGuard = 0.05f;

    // Opens a channel for every sound whose key the scenario has, replacing
    // the scenario's own channel of that id.
    SoundView(std::shared_ptr<qel::AudioManager> audio, std::shared_ptr<qel::ZetReader> scenario);
    // Silences every channel 200 to 247; the channels stay open.
    ~SoundView() override;
    SoundView(const SoundView&) = delete;
    SoundView& operator=(const SoundView&) = delete;

    // The resource key of the id; null outside 200..247.
    static const char* getKey(int32_t id);
    static bool isVoice(int32_t id);

    void onFieldModelUpdated(lumo::FieldModel* model, float dt) override;

    float getClock() const { return clock_; }
    int32_t getAlarmCount() const { return alarmCount_; }
    bool isStopPending(int32_t id) const { return inRange(id) && stopPending_[index(id)]; }

private:
    static bool inRange(int32_t id) { return id >= kFirstId && id < kFirstId + kCount; }
    static size_t index(int32_t id) { return static_cast<size_t>(id - kFirstId); }
    float elapsed(int32_t id) const;
    void play(int32_t id, float interval = kRepeatGuard);
    void stop(int32_t id);
    void stopVoices();
    void voice(int32_t id, float interval = kRepeatGuard);
    void alarmOn();
    void alarmOff();
    void onEvent(const lumo::FieldModel& model, const lumo::FieldEvent& event, const lumo::FieldObject* player);

    std::shared_ptr<qel::AudioManager> audio_;
    std::shared_ptr<qel::ZetReader> scenario_;
    float clock_ = 0.0f;
    std::array<float, kCount> lastStart_;
    std::array<bool, kCount> stopPending_ {};
    int32_t alarmCount_ = 0;
};

} // namespace ro2

// The software mixer behind DirectSound: one SDL2 audio device shared by
// every DirectSound object, and the voices (secondary buffers) it mixes.
#pragma once

#include "compat/dsound/dsound.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace compat::dsound::detail {

inline constexpr uint32_t kOutputRate = 44100;
inline constexpr uint32_t kMaxPeriodFrames = 1024;

// Unity gain of the fixed-point gains (Q15).
inline constexpr int32_t kUnityGain = 32768;

// The sound of one secondary buffer as the mixer reads it. The fields under
// `lock` are read by the mixer thread; Play, Stop and position changes take
// the mixer lock first, then `lock`.
struct Voice {
    // Fixed at creation.
    std::unique_ptr<uint8_t[]> data;
    uint32_t bytes = 0;
    uint32_t frames = 0;
    uint32_t blockAlign = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t sourceRate = 0;

    std::mutex lock;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    uint64_t position = 0; // frames, 32.32 fixed point
    uint64_t step = 0;     // source frames per output frame, 32.32
    uint32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    int32_t gainLeft = kUnityGain;
    int32_t gainRight = kUnityGain;
    std::vector<DSBPOSITIONNOTIFY> notes; // sorted by offset
    std::vector<HANDLE> stopEvents;
};

// With the voice's lock held.
void setVoiceFrequency(Voice& voice, uint32_t frequency);
void setVoiceGains(Voice& voice, int32_t volume, int32_t pan);
uint32_t voicePlayCursor(const Voice& voice);
// Bytes the write cursor runs ahead of the play cursor while playing.
uint32_t voiceWriteAhead(const Voice& voice);
// Stops the voice and appends its stop events (with the mixer lock held too).
void stopVoice(Voice& voice, std::vector<HANDLE>& events);

// Adds `frames` output frames of the voice to `accum` (interleaved stereo)
// and advances it; appends the events of the offsets passed, in order, and
// the stop events when a non-looping voice ends. Takes the voice's lock.
void mixVoice(Voice& voice, int32_t* accum, uint32_t frames, std::vector<HANDLE>& events);

// The mixer lock: guards the voice list, the capture and the clock mode.
std::mutex& mixerLock();

// Opens the audio device on first success; false when there is none (or a
// test forces the failure). Safe from any thread.
bool openDevice();
bool deviceOpen();
// Output frames of one device period; kMaxPeriodFrames while closed.
uint32_t periodFrames();

// Enter and leave the mixer's voice list (they take the mixer lock). After
// removeVoice returns the mixer no longer reads the voice.
void addVoice(Voice* voice);
void removeVoice(Voice* voice);

// Sets the events with the mixer lock held, then clears the list.
void setEvents(std::vector<HANDLE>& events);

// A test forced the next Lock to find its buffer lost (the call clears it).
bool takeForcedLoss();

} // namespace compat::dsound::detail

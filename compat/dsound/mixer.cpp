/*
 * Mixes every registered DirectSound voice into one shared SDL audio device as 16-bit stereo at
 * kOutputRate. SDL's device thread calls deviceCallback, which takes the mixer lock and runs
 * mixLocked one period at a time. mixLocked has mixVoice resample each voice through mixFrames and
 * gather notification events through collectNotes, and the gathered events are set once the period
 * is written. In manual-clock mode the device plays silence and tests drive mixAudioFrames on
 * their own thread, optionally capturing the mixed samples. Locks are always taken in the order
 * openLock, the mixer lock, then a voice's lock.
 */
#include "compat/dsound/mixer.h"

#include "compat/testing/audio.h"
#include "compat/testing/headless.h"
#include "compat/win32/kernel.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace compat::dsound::detail {
namespace {

// Process-wide mixer state; everything except the atomics is guarded by `lock`. openDevice sizes
// accum and manualOut for kMaxPeriodFrames, and period never exceeds that, so one period always
// fits without resizing.
struct Mixer {
    std::mutex openLock; // serialises opening; taken before the mixer lock
    std::mutex lock;
    std::atomic<bool> open{false};
    SDL_AudioDeviceID device = 0;
    // Stays kMaxPeriodFrames until openDevice records the period SDL actually granted.
    uint32_t period = kMaxPeriodFrames;
    std::vector<Voice*> voices;
    // While set, the device callback outputs silence and only mixAudioFrames advances the voices.
    bool manual = false;
    // While set, every mixed sample is appended to `captured` until takeAudioCapture swaps it out.
    bool capture = false;
    std::vector<int16_t> captured;
    std::vector<int32_t> accum;        // one period, interleaved stereo
    std::vector<HANDLE> deviceEvents;  // used by the device thread only
    std::vector<int16_t> manualOut;    // one period, for the manual clock
    std::vector<HANDLE> manualEvents;
    // Test hooks: failOpen makes openDevice report failure, and loseNextLock is consumed by
    // takeForcedLoss.
    std::atomic<bool> failOpen{false};
    std::atomic<bool> loseNextLock{false};
};

// Never destroyed: the device thread may run until the exit handler closes it.
Mixer& mixer()
{
    // Function-local static initialisation runs once even when the first callers race on different
    // threads.
    static Mixer* instance = new Mixer;
    return *instance;
}

// Clamps the sum of all voices to 16 bits; e.g. two voices adding up to 40000 output 32767.
int16_t saturate(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// With the mixer lock held: mixes `frames` output frames into `out`, in
// periods, appending the events to set.
void mixLocked(Mixer& m, int16_t* out, uint32_t frames, std::vector<HANDLE>& events)
{
    // Works in chunks of at most one period because accum holds only one period; e.g. 2500 frames
    // with period 1024 run as 1024, 1024 and 452.
    while (frames > 0) {
        uint32_t n = std::min(frames, m.period);
        // Only the first 2*n entries are cleared and read; the rest of accum keeps stale values.
        std::fill(m.accum.begin(), m.accum.begin() + 2 * n, 0);
        for (Voice* v : m.voices)
            mixVoice(*v, m.accum.data(), n, events);
        for (uint32_t i = 0; i < 2 * n; ++i)
            out[i] = saturate(m.accum[i]);
        if (m.capture)
            m.captured.insert(m.captured.end(), out, out + 2 * n);
        out += 2 * n;
        frames -= n;
    }
}

// Runs on SDL's device thread. length is in bytes, and each stereo 16-bit frame takes 4 of them.
// The events are set while the mixer lock is still held, as setEvents requires.
void deviceCallback(void*, Uint8* stream, int length)
{
    Mixer& m = mixer();
    auto* out = reinterpret_cast<int16_t*>(stream);
    uint32_t frames = static_cast<uint32_t>(length) / 4;
    std::lock_guard<std::mutex> guard(m.lock);
    // In manual mode the voices must not advance here, so the device gets silence instead.
    if (m.manual) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    mixLocked(m, out, frames, m.deviceEvents);
    setEvents(m.deviceEvents);
}

// Stops the device before static objects are destroyed.
void closeDeviceAtExit()
{
    // Clears device and the open flag under the lock, then closes outside it, because the device
    // callback takes that same lock.
    Mixer& m = mixer();
    SDL_AudioDeviceID device;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        device = m.device;
        m.device = 0;
        m.open.store(false);
    }
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Fixed-point gain of a level in hundredths of a decibel; -10000 is silence.
int32_t levelGain(int32_t level)
{
    // At DSBVOLUME_MIN or below the gain is 0, and at 0 or above it is unity. In between it is
    // 10^(level/2000) in Q15; e.g. -600 gives about 0.501, which is 16423.
    if (level <= DSBVOLUME_MIN)
        return 0;
    if (level >= 0)
        return kUnityGain;
    return static_cast<int32_t>(std::lround(std::pow(10.0, level / 2000.0) * kUnityGain));
}

// 8-bit samples are unsigned with 128 as zero, so they are recentred and scaled by 256 (0 becomes
// -32768, 255 becomes 32512). 16-bit samples are read with memcpy, which makes no alignment demand
// on p.
template <uint32_t Bits>
int32_t sampleAt(const uint8_t* p)
{
    if constexpr (Bits == 8) {
        return (static_cast<int32_t>(*p) - 128) * 256;
    } else {
        int16_t s;
        std::memcpy(&s, p, 2);
        return s;
    }
}

// Mixes up to n frames; returns the frames produced before a non-looping
// voice ran out (n when it did not), and the wraps of a looping one.
template <uint32_t Bits, uint32_t Channels>
uint32_t mixFrames(Voice& v, int32_t* accum, uint32_t n, uint64_t& wraps)
{
    constexpr uint32_t kBytes = Bits / 8;
    constexpr uint32_t kAlign = kBytes * Channels;
    const uint8_t* data = v.data.get();
    const uint32_t frames = v.frames;
    // The buffer length in 32.32 fixed point, to compare against pos.
    const uint64_t end = static_cast<uint64_t>(frames) << 32;
    const bool looping = v.looping;
    const uint64_t step = v.step;
    const int32_t gl = v.gainLeft;
    const int32_t gr = v.gainRight;
    uint64_t pos = v.position;
    uint32_t i = 0;
    for (; i < n; ++i) {
        // A looping voice wraps back by whole buffer lengths and counts each pass in wraps. A
        // non-looping voice stops here, leaving i below n.
        if (pos >= end) {
            if (!looping)
                break;
            while (pos >= end) {
                pos -= end;
                ++wraps;
            }
        }
        uint32_t f = static_cast<uint32_t>(pos >> 32);
        uint32_t next = f + 1;
        // At the last frame a looping voice interpolates toward frame 0, while a non-looping one
        // holds its last sample.
        if (next == frames)
            next = looping ? 0 : f;
        // Takes the top 15 bits of the 32-bit fraction as a Q15 weight; e.g. a half-frame fraction
        // of 0x80000000 gives 16384.
        int32_t frac = static_cast<int32_t>((pos >> 17) & 0x7FFF);
        const uint8_t* a = data + static_cast<size_t>(f) * kAlign;
        const uint8_t* b = data + static_cast<size_t>(next) * kAlign;
        int32_t l0 = sampleAt<Bits>(a);
        int32_t l1 = sampleAt<Bits>(b);
        int32_t left = l0 + (((l1 - l0) * frac) >> 15);
        // A mono voice feeds the same interpolated sample to both sides.
        int32_t right = left;
        if constexpr (Channels == 2) {
            int32_t r0 = sampleAt<Bits>(a + kBytes);
            int32_t r1 = sampleAt<Bits>(b + kBytes);
            right = r0 + (((r1 - r0) * frac) >> 15);
        }
        // Applies the Q15 gains with rounding (add 16384, then shift by 15), so kUnityGain leaves
        // the sample unchanged.
        accum[2 * i] += (left * gl + 16384) >> 15;
        accum[2 * i + 1] += (right * gr + 16384) >> 15;
        pos += step;
    }
    // Wrapping after the final step keeps a looping voice's position below end, so voicePlayCursor
    // stays in range.
    if (looping) {
        while (pos >= end) {
            pos -= end;
            ++wraps;
        }
    }
    v.position = pos;
    return i;
}

// Appends the events of the offsets in (from, to], bytes counted from the
// start of the first pass; a looping voice may pass the end (one more pass
// at most is reported: an event set twice stays set once).
void collectNotes(const Voice& v, uint64_t from, uint64_t to, std::vector<HANDLE>& events)
{
    // Passes count buffer lengths from the first pass. e.g. bytes 1000, from 1500, to 3200 gives
    // passes = min(4, 4), so bases 1000, 2000 and 3000 are checked. The from/bytes+3 cap bounds
    // the scan however far `to` runs.
    if (v.notes.empty() || to <= from)
        return;
    uint64_t passes = v.looping ? std::min<uint64_t>(to / v.bytes + 1, from / v.bytes + 3) : 1;
    for (uint64_t pass = from / v.bytes; pass < passes; ++pass) {
        uint64_t base = pass * v.bytes;
        for (const DSBPOSITIONNOTIFY& note : v.notes) {
            uint64_t at = base + note.dwOffset;
            if (at > from && at <= to)
                events.push_back(note.hEventNotify);
        }
    }
}

} // namespace

void setVoiceFrequency(Voice& voice, uint32_t frequency)
{
    voice.frequency = frequency;
    // Source frames per output frame in 32.32; e.g. 22050 Hz gives 0x80000000, half a source frame
    // per output frame.
    voice.step = (static_cast<uint64_t>(frequency) << 32) / kOutputRate;
}

void setVoiceGains(Voice& voice, int32_t volume, int32_t pan)
{
    voice.volume = volume;
    voice.pan = pan;
    int32_t level = levelGain(volume);
    // Pan attenuates only the far side: a positive pan lowers the left and a negative one the
    // right.
    int32_t left = pan > 0 ? levelGain(-pan) : kUnityGain;
    int32_t right = pan < 0 ? levelGain(pan) : kUnityGain;
    // Volume and pan gains multiply in Q15 with rounding. e.g. volume 0 and pan 600 give left
    // 16423 and right 32768.
    voice.gainLeft = static_cast<int32_t>((static_cast<int64_t>(level) * left + kUnityGain / 2) / kUnityGain);
    voice.gainRight = static_cast<int32_t>((static_cast<int64_t>(level) * right + kUnityGain / 2) / kUnityGain);
}

uint32_t voicePlayCursor(const Voice& voice)
{
    uint32_t frame = static_cast<uint32_t>(voice.position >> 32);
    // A position at or past the last frame reads as byte 0.
    if (frame >= voice.frames)
        frame = 0;
    return frame * voice.blockAlign;
}

uint32_t voiceWriteAhead(const Voice& voice)
{
    // One device period converted to source frames, rounded up, then to bytes, capped at one frame
    // less than the buffer. e.g. period 1024 at 22050 Hz is 512 frames, which is 2048 bytes for
    // 16-bit stereo.
    uint64_t frames = (static_cast<uint64_t>(periodFrames()) * voice.frequency + kOutputRate - 1) / kOutputRate;
    uint64_t bytes = frames * voice.blockAlign;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, voice.bytes - voice.blockAlign));
}

void stopVoice(Voice& voice, std::vector<HANDLE>& events)
{
    // Stopping twice appends nothing, so each stop reports its events once.
    if (!voice.playing)
        return;
    voice.playing = false;
    events.insert(events.end(), voice.stopEvents.begin(), voice.stopEvents.end());
}

void mixVoice(Voice& v, int32_t* accum, uint32_t frames, std::vector<HANDLE>& events)
{
    std::lock_guard<std::mutex> guard(v.lock);
    if (!v.playing || v.lost)
        return;
    // The byte offset where this pass starts, taken before mixFrames moves the position.
    uint64_t from = static_cast<uint64_t>(v.position >> 32) * v.blockAlign;
    uint64_t wraps = 0;
    uint32_t done;
    // Dispatches on bits*4+channels to a specialised mixFrames; any other combination takes the
    // 16-bit stereo path.
    switch (v.bits * 4 + v.channels) {
    case 8 * 4 + 1: done = mixFrames<8, 1>(v, accum, frames, wraps); break;
    case 8 * 4 + 2: done = mixFrames<8, 2>(v, accum, frames, wraps); break;
    case 16 * 4 + 1: done = mixFrames<16, 1>(v, accum, frames, wraps); break;
    default: done = mixFrames<16, 2>(v, accum, frames, wraps); break;
    }
    if (done < frames) {
        // A non-looping voice ran out: its cursor passed the last byte.
        collectNotes(v, from, v.bytes, events);
        v.position = 0;
        stopVoice(v, events);
        return;
    }
    // The byte offset reached, counted from the start of the pass where mixing began, with one
    // buffer length per wrap. e.g. 1000 frames, blockAlign 4, one wrap ending at frame 200 gives
    // 4800.
    uint64_t to = (wraps * v.frames + (v.position >> 32)) * v.blockAlign;
    collectNotes(v, from, to, events);
}

std::mutex& mixerLock() { return mixer().lock; }

bool openDevice()
{
    Mixer& m = mixer();
    // Checked before the open flag, so the forced failure holds even while the device is open.
    if (m.failOpen.load())
        return false;
    // Once open, the atomic flag answers without locking. openLock then makes sure only one thread
    // runs the SDL setup.
    if (m.open.load())
        return true;
    std::lock_guard<std::mutex> openGuard(m.openLock);
    if (m.open.load())
        return true;
    // Headless runs use SDL's dummy driver, so no real output device is needed.
    if (compat::testing::isHeadless())
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(kMaxPeriodFrames);
    want.callback = deviceCallback;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m.lock);
        m.device = device;
        // The granted buffer size, clamped to 1..kMaxPeriodFrames so one period never outgrows
        // accum or manualOut.
        m.period = std::clamp<uint32_t>(have.samples, 1, kMaxPeriodFrames);
        m.accum.assign(2 * static_cast<size_t>(kMaxPeriodFrames), 0);
        m.deviceEvents.reserve(64);
        m.manualOut.assign(2 * static_cast<size_t>(kMaxPeriodFrames), 0);
        // Set last, after period is written, because periodFrames reads period without locking
        // once open is true.
        m.open.store(true);
    }
    // Guarded by openLock, so the exit handler is registered only once even if the device is
    // opened again.
    static bool exitHandler = false;
    if (!exitHandler) {
        exitHandler = true;
        std::atexit(closeDeviceAtExit);
    }
    // Unpausing starts the callbacks, only after the mixer state is ready.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool deviceOpen() { return mixer().open.load(); }

uint32_t periodFrames()
{
    // Written once, before the device is marked open.
    Mixer& m = mixer();
    return m.open.load() ? m.period : kMaxPeriodFrames;
}

void addVoice(Voice* voice)
{
    std::lock_guard<std::mutex> guard(mixer().lock);
    mixer().voices.push_back(voice);
}

void removeVoice(Voice* voice)
{
    std::lock_guard<std::mutex> guard(mixer().lock);
    // Every mixing pass holds the mixer lock, so taking it here waits out any pass that is reading
    // the voice.
    std::erase(mixer().voices, voice);
}

void setEvents(std::vector<HANDLE>& events)
{
    for (HANDLE e : events)
        SetEvent(e);
    // Clearing keeps the vector's capacity for the next period.
    events.clear();
}

// exchange makes the forced loss fire once per request.
bool takeForcedLoss() { return mixer().loseNextLock.exchange(false); }

} // namespace compat::dsound::detail

namespace compat::testing {

using compat::dsound::detail::mixer;

void setManualAudioClock(bool on)
{
    std::lock_guard<std::mutex> guard(mixer().lock);
    mixer().manual = on;
}

bool isManualAudioClock()
{
    std::lock_guard<std::mutex> guard(mixer().lock);
    return mixer().manual;
}

// Mixes on the caller's thread into manualOut, one period at a time, setting the events after each
// period. Returns false while the device is closed.
bool mixAudioFrames(uint32_t frames)
{
    auto& m = mixer();
    if (!m.open.load())
        return false;
    std::lock_guard<std::mutex> guard(m.lock);
    while (frames > 0) {
        uint32_t n = std::min(frames, m.period);
        compat::dsound::detail::mixLocked(m, m.manualOut.data(), n, m.manualEvents);
        compat::dsound::detail::setEvents(m.manualEvents);
        frames -= n;
    }
    return true;
}

// Unlike periodFrames, reports 0 while the device is closed.
uint32_t audioPeriodFrames() { return mixer().open.load() ? compat::dsound::detail::periodFrames() : 0; }

void setAudioCapture(bool on)
{
    std::lock_guard<std::mutex> guard(mixer().lock);
    mixer().capture = on;
}

std::vector<int16_t> takeAudioCapture()
{
    std::lock_guard<std::mutex> guard(mixer().lock);
    std::vector<int16_t> out;
    // Swapping hands over every sample captured so far and leaves the capture empty.
    out.swap(mixer().captured);
    return out;
}

void setAudioOpenFails(bool fail) { mixer().failOpen.store(fail); }

void loseNextSoundBufferLock() { mixer().loseNextLock.store(true); }

} // namespace compat::testing

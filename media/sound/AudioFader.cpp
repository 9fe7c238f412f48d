/*
 * Moves player volumes linearly on a periodic multimedia timer. add records a fade in a reusable
 * slot, and start lets it run. Each tick, on the timer's thread, advances a private millisecond
 * clock by 10 and writes an interpolated volume to the target. The timer exists only while a fade
 * runs: the first start makes it and the last stop kills it. One critical section guards the
 * slots, the clock and the timer id against both threads.
 */
#include "media/sound/AudioFader.h"

#include "compat/windows.h"
#include "compat/winmm/mmtime.h"

namespace qel {
namespace {

// Holds the critical section for one scope, so early returns still leave it.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
    ~Locked() { LeaveCriticalSection(section_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION* section_;
};

} // namespace

AudioFader::AudioFader()
{
    InitializeCriticalSection(&lock_);
}

AudioFader::~AudioFader()
{
    // The ids are moved out under the lock and waited on after leaving it, since a tick blocked on
    // the lock could not finish while the destructor held it.
    std::vector<UINT> timers;
    {
        Locked hold(&lock_);
        if (timerId_ != 0)
            timeKillEvent(timerId_);
        timerId_ = 0;
        // With no target, any tick that still gets the lock returns at once.
        target_ = nullptr;
        timers.swap(madeTimers_);
    }
    // A tick may already be inside (or waiting for) the lock: let it finish
    // before the lock and the records go.
    for (UINT id : timers)
        compat::waitForTimerCallback(id);
    DeleteCriticalSection(&lock_);
}

void AudioFader::setTarget(AudioFaderTarget* target)
{
    Locked hold(&lock_);
    target_ = target;
}

bool AudioFader::validLocked(int32_t id) const
{
    return id >= 0 && static_cast<size_t>(id) < fades_.size() && fades_[static_cast<size_t>(id)].inUse;
}

bool AudioFader::isActive(int32_t id)
{
    Locked hold(&lock_);
    return validLocked(id);
}

int32_t AudioFader::add(int32_t handle, int32_t volume, int32_t ms)
{
    Locked hold(&lock_);
    if (target_ == nullptr || handle == -1)
        return -1;
    // Any live fade of the same handle is cancelled first, so a handle never has two fades writing
    // its volume.
    for (size_t i = 0; i < fades_.size(); ++i) {
        if (fades_[i].inUse && fades_[i].handle == handle)
            cancelLocked(static_cast<int32_t>(i));
    }
    // The first free slot is reused, so an id may later name a different fade.
    size_t index = 0;
    while (index < fades_.size() && fades_[index].inUse)
        ++index;
    if (index == fades_.size())
        fades_.emplace_back();
    Fade& fade = fades_[index];
    fade.inUse = true;
    fade.running = false;
    fade.handle = handle;
    fade.startVolume = target_->getFadeVolume(handle);
    fade.targetVolume = volume;
    fade.startTime = clock_;
    // The end is computed in unsigned arithmetic so a clock near the int32 limit wraps instead of
    // overflowing: a clock of 100 and 1000 ms end at 1100.
    fade.endTime = static_cast<int32_t>(static_cast<uint32_t>(clock_) + static_cast<uint32_t>(ms));
    return static_cast<int32_t>(index);
}

void AudioFader::start(int32_t id)
{
    Locked hold(&lock_);
    startLocked(id);
}

void AudioFader::stop(int32_t id)
{
    Locked hold(&lock_);
    stopLocked(id);
}

void AudioFader::cancel(int32_t id)
{
    Locked hold(&lock_);
    cancelLocked(id);
}

void AudioFader::startLocked(int32_t id)
{
    if (!validLocked(id))
        return;
    Fade& fade = fades_[static_cast<size_t>(id)];
    if (fade.running)
        return;
    fade.running = true;
    // Only the first running fade creates the timer; its id is also kept in madeTimers_ so the
    // destructor can wait for it even after it has been killed.
    if (runningCount_ == 0 && timerId_ == 0) {
        timerId_ = timeSetEvent(kTickMs, kTickMs, &AudioFader::timerProc, reinterpret_cast<DWORD_PTR>(this),
                                TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
        if (timerId_ != 0)
            madeTimers_.push_back(timerId_);
    }
    ++runningCount_;
}

void AudioFader::stopLocked(int32_t id)
{
    if (!validLocked(id))
        return;
    Fade& fade = fades_[static_cast<size_t>(id)];
    if (!fade.running)
        return;
    fade.running = false;
    // The last running fade to stop kills the timer; a later start creates a new one.
    if (--runningCount_ == 0 && timerId_ != 0) {
        timeKillEvent(timerId_);
        timerId_ = 0;
    }
}

void AudioFader::cancelLocked(int32_t id)
{
    if (!validLocked(id))
        return;
    stopLocked(id);
    fades_[static_cast<size_t>(id)].inUse = false;
}

void CALLBACK AudioFader::timerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<AudioFader*>(user)->tick();
}

void AudioFader::tick()
{
    Locked hold(&lock_);
    if (target_ == nullptr)
        return;
    clock_ += static_cast<int32_t>(kTickMs);
    const int32_t t = clock_;
    for (size_t i = 0; i < fades_.size(); ++i) {
        Fade& fade = fades_[i];
        if (!fade.inUse || !fade.running)
            continue;
        const int64_t s = fade.startTime;
        const int64_t e = fade.endTime;
        const int64_t a = fade.startVolume;
        const int64_t b = fade.targetVolume;
        // Worked: start volume 10000, target 0, start time 100, end 1100; at t = 600 the volume is
        // 10000 + 500 * -10000 / 1000 = 5000.
        if (e - t > 0) {
            // 64-bit product: long fades at full range overflow 32 bits.
            const int64_t v = a + (t - s) * (b - a) / (e - s);
            target_->setFadeVolume(fade.handle, static_cast<int32_t>(v));
        } else {
            target_->setFadeVolume(fade.handle, fade.targetVolume);
            // At the end the exact target is written and the fade stops, but its slot stays in use
            // until cancelled or replaced by add.
            stopLocked(static_cast<int32_t>(i));
        }
    }
}

int32_t AudioFader::clock()
{
    Locked hold(&lock_);
    return clock_;
}

bool AudioFader::hasTimer()
{
    Locked hold(&lock_);
    return timerId_ != 0;
}

} // namespace qel

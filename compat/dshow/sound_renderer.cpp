// The sound renderer: PCM samples are written into a looping DirectSound
// buffer of one second, which plays while the graph runs. The renderer is
// the graph's clock: it runs with the system clock, and while the buffer
// plays it is pulled toward the sound played (so pictures follow the sound).
// The rate is followed by the buffer's frequency. When no sound is waiting
// the buffer plays silence, so stale sound is never heard again.
#include "compat/dshow/baseclasses.h"
#include "compat/dshow/graph.h"
#include "compat/dshow/stream_format.h"
#include "compat/dsound/dsound.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

using compat::dshow::IID_IRateLimits;
using compat::dshow::IRateLimits;
using compat::dshow::kUnitsPerSecond;

constexpr DWORD kBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                               DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
// Silence kept ready ahead of the play cursor, in seconds of sound.
constexpr int kSilenceAheadDivisor = 4;
// How much faster or slower than the system clock the clock may run to follow the sound.
constexpr double kMaxPull = 0.1;
constexpr auto kServicePeriod = std::chrono::milliseconds(10);

class SoundRenderer;

// The clock the renderer offers the graph.
class SoundClock : public CSystemClock {
public:
    SoundClock(SoundRenderer* owner, LPUNKNOWN outer) : CSystemClock("sound clock", outer, nullptr), owner_(owner) {}

protected:
    REFERENCE_TIME currentTime() override;

private:
    SoundRenderer* owner_;
};

class SoundRenderer : public CBaseRenderer, public IBasicAudio, public IRateLimits {
public:
    explicit SoundRenderer(HRESULT* hr)
        : CBaseRenderer(CLSID_DSoundRender, "sound renderer", nullptr, hr),
          clock_(this, static_cast<IBaseFilter*>(this))
    {
    }

    ~SoundRenderer() override
    {
        Stop();
        stopService();
        releaseSound();
    }

    DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IBasicAudio)
            return GetInterface(static_cast<IBasicAudio*>(this), object);
        if (riid == IID_IReferenceClock)
            return GetInterface(static_cast<IReferenceClock*>(&clock_), object);
        if (riid == IID_IRateLimits)
            return GetInterface(static_cast<IRateLimits*>(this), object);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
    }

    // ---- Connection
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        if (type->majortype != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_PCM ||
            type->formattype != FORMAT_WaveFormatEx || type->cbFormat < sizeof(WAVEFORMATEX))
            return S_FALSE;
        WAVEFORMATEX wave;
        std::memcpy(&wave, type->pbFormat, sizeof(wave));
        bool ok = wave.wFormatTag == WAVE_FORMAT_PCM && (wave.nChannels == 1 || wave.nChannels == 2) &&
                  (wave.wBitsPerSample == 8 || wave.wBitsPerSample == 16) &&
                  wave.nBlockAlign == wave.nChannels * wave.wBitsPerSample / 8 &&
                  wave.nSamplesPerSec >= DSBFREQUENCY_MIN && wave.nSamplesPerSec <= DSBFREQUENCY_MAX;
        return ok ? S_OK : S_FALSE;
    }

    HRESULT SetMediaType(const CMediaType* type) override
    {
        std::memcpy(&format_, type->pbFormat, sizeof(format_));
        format_.cbSize = 0;
        return S_OK;
    }

    // The sound output is opened when the connection completes: without it
    // the connection fails and the graph plays the movie without sound.
    HRESULT CompleteConnect(IPin*) override
    {
        releaseSound();
        IDirectSound* sound = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                                      reinterpret_cast<void**>(&sound));
        if (FAILED(hr))
            return VFW_E_NO_AUDIO_HARDWARE;
        if (FAILED(sound->Initialize(nullptr)) || FAILED(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL))) {
            sound->Release();
            return VFW_E_NO_AUDIO_HARDWARE;
        }
        DWORD bytes = format_.nSamplesPerSec * format_.nBlockAlign;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = kBufferFlags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &format_;
        IDirectSoundBuffer* buffer = nullptr;
        hr = sound->CreateSoundBuffer(&desc, &buffer, nullptr);
        if (FAILED(hr)) {
            sound->Release();
            return hr == DSERR_BADFORMAT ? VFW_E_UNSUPPORTED_AUDIO : VFW_E_NO_AUDIO_HARDWARE;
        }
        std::lock_guard<std::mutex> ring(ringMutex_);
        sound_ = sound;
        buffer_ = buffer;
        size_ = bytes;
        frequency_ = format_.nSamplesPerSec;
        buffer_->SetVolume(volume_);
        buffer_->SetPan(balance_);
        resetRing();
        return S_OK;
    }

    HRESULT BreakConnect() override
    {
        HRESULT hr = CBaseRenderer::BreakConnect();
        releaseSound();
        return hr;
    }

    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

    // ---- State
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        CAutoLock lock(&m_InterfaceLock);
        std::unique_lock<std::recursive_mutex> streaming(m_RendererLock.native());
        FILTER_STATE old = m_State;
        HRESULT hr = CBaseRenderer::Pause();
        if (FAILED(hr))
            return hr;
        if (old == State_Running) {
            stopPlayback();
            // The sound written so far is ready to play: the pause is complete.
            m_bHaveFirstSample = TRUE;
            hr = S_OK;
        }
        if (old == State_Stopped)
            startService();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override
    {
        CAutoLock lock(&m_InterfaceLock);
        std::unique_lock<std::recursive_mutex> streaming(m_RendererLock.native());
        if (m_State == State_Stopped) {
            HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        HRESULT hr = CBaseFilter::Run(start);
        if (FAILED(hr))
            return hr;
        startPlayback();
        checkComplete();
        wakeStreaming();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        CAutoLock lock(&m_InterfaceLock);
        // The service thread takes the renderer lock: it ends before the lock is taken here.
        stopService();
        HRESULT hr = CBaseRenderer::Stop();
        std::lock_guard<std::mutex> ring(ringMutex_);
        stopPlaybackLocked();
        resetRing();
        return hr;
    }

    // ---- Streaming
    HRESULT Receive(IMediaSample* sample) override
    {
        std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
        if (m_State == State_Stopped)
            return VFW_E_WRONG_STATE;
        if (m_bEOS)
            return VFW_E_SAMPLE_REJECTED_EOS;
        if (m_pInputPin->IsFlushing())
            return S_FALSE;
        if (m_State == State_Paused && !m_bHaveFirstSample) {
            OnReceiveFirstSample(sample);
            m_bHaveFirstSample = TRUE;
            wakeStreaming();
        }
        LONG generation = m_generation;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || data == nullptr)
            return S_OK;
        DWORD align = std::max<DWORD>(1, format_.nBlockAlign);
        DWORD left = static_cast<DWORD>(std::max<LONG>(0, sample->GetActualDataLength())) / align * align;
        while (left > 0) {
            if (m_generation != generation || m_State == State_Stopped || m_pInputPin->IsFlushing())
                return S_OK;
            DWORD written = write(data, left);
            if (written == 0) {
                // A graph without a clock renders every sample at once: what
                // does not fit is not waited for.
                if (m_pClock == nullptr)
                    return S_OK;
                // The buffer is full: wait for the sound to play on (or for a stop or flush).
                m_stateChanged.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            data += written;
            left -= written;
        }
        return S_OK;
    }

    HRESULT EndOfStream() override
    {
        std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
        if (m_State == State_Stopped)
            return S_OK;
        m_bEOS = TRUE;
        wakeStreaming();
        checkComplete();
        return S_OK;
    }

    HRESULT BeginFlush() override
    {
        HRESULT hr = CBaseRenderer::BeginFlush();
        std::lock_guard<std::mutex> ring(ringMutex_);
        stopPlaybackLocked();
        resetRing();
        return hr;
    }

    HRESULT EndFlush() override
    {
        HRESULT hr = CBaseRenderer::EndFlush();
        std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
        if (m_State == State_Running)
            startPlayback();
        return hr;
    }

    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
    {
        HRESULT hr = CBaseRenderer::NewSegment(start, stop, rate);
        std::lock_guard<std::mutex> ring(ringMutex_);
        applyFrequency(rate);
        return hr;
    }

    // ---- IBasicAudio
    HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) override
    {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> ring(ringMutex_);
        volume_ = volume;
        if (buffer_ != nullptr)
            buffer_->SetVolume(volume);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) override
    {
        if (volume == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> ring(ringMutex_);
        *volume = volume_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Balance(LONG balance) override
    {
        if (balance < DSBPAN_LEFT || balance > DSBPAN_RIGHT)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> ring(ringMutex_);
        balance_ = balance;
        if (buffer_ != nullptr)
            buffer_->SetPan(balance);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) override
    {
        if (balance == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> ring(ringMutex_);
        *balance = balance_;
        return S_OK;
    }

    // ---- IRateLimits: the buffer frequency must stay within the sound output's range.
    HRESULT STDMETHODCALLTYPE CheckRate(double rate) override
    {
        if (!(rate > 0.0))
            return E_INVALIDARG;
        if (!m_pInputPin->IsConnected())
            return S_OK;
        double frequency = rate * format_.nSamplesPerSec;
        return frequency >= DSBFREQUENCY_MIN && frequency <= DSBFREQUENCY_MAX ? S_OK : E_INVALIDARG;
    }

    // ---- The clock
    REFERENCE_TIME clockTime(REFERENCE_TIME system)
    {
        std::lock_guard<std::mutex> ring(ringMutex_);
        return clockTimeLocked(system);
    }

private:
    REFERENCE_TIME systemTime() { return clock_.systemTime(); }

    REFERENCE_TIME bytesToTime(uint64_t bytes) const
    {
        if (frequency_ == 0 || format_.nBlockAlign == 0)
            return 0;
        return static_cast<REFERENCE_TIME>(bytes / format_.nBlockAlign * static_cast<uint64_t>(kUnitsPerSecond) /
                                           frequency_);
    }

    // The clock runs with the system clock; while the sound plays, its speed
    // is pulled (by at most a tenth) toward the sound's position, so that it
    // follows the sound without the jumps of the mixer's periods.
    REFERENCE_TIME clockTimeLocked(REFERENCE_TIME system)
    {
        if (!clockStarted_) {
            clockStarted_ = true;
            lastSystem_ = system;
        }
        double elapsed = static_cast<double>(std::max<REFERENCE_TIME>(0, system - lastSystem_));
        double speed = 1.0;
        if (soundClock_) {
            updatePlayed();
            REFERENCE_TIME sound = anchorTime_ + bytesToTime(played_ - anchorPlayed_);
            double behind = static_cast<double>(sound - lastTime_) / static_cast<double>(kUnitsPerSecond);
            speed = 1.0 + std::clamp(behind, -kMaxPull, kMaxPull);
        }
        lastTime_ += static_cast<REFERENCE_TIME>(elapsed * speed);
        lastSystem_ = system;
        return lastTime_;
    }

    // The clock follows the sound from now on (ringMutex_ held).
    void followSound()
    {
        REFERENCE_TIME now = clockTimeLocked(systemTime());
        updatePlayed();
        anchorTime_ = now;
        anchorPlayed_ = played_;
        soundClock_ = true;
    }

    // The clock follows the system clock from now on (ringMutex_ held).
    void followSystem()
    {
        if (!soundClock_)
            return;
        clockTimeLocked(systemTime());
        soundClock_ = false;
    }

    // The bytes played since the ring was reset, from the play cursor's moves.
    void updatePlayed()
    {
        if (buffer_ == nullptr || size_ == 0)
            return;
        DWORD play = 0;
        if (FAILED(buffer_->GetCurrentPosition(&play, nullptr)))
            return;
        played_ += (play + size_ - lastCursor_) % size_;
        lastCursor_ = play;
    }

    void resetRing()
    {
        played_ = written_ = soundEnd_ = 0;
        lastCursor_ = 0;
        if (buffer_ == nullptr)
            return;
        buffer_->SetCurrentPosition(0);
        void* part1 = nullptr;
        void* part2 = nullptr;
        DWORD bytes1 = 0, bytes2 = 0;
        if (SUCCEEDED(buffer_->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER))) {
            std::memset(part1, format_.wBitsPerSample == 8 ? 0x80 : 0, bytes1);
            buffer_->Unlock(part1, bytes1, part2, bytes2);
        }
    }

    // Copies bytes into the ring at ring position `at` (ringMutex_ held).
    void copyInto(uint64_t at, const BYTE* data, DWORD bytes)
    {
        void* part1 = nullptr;
        void* part2 = nullptr;
        DWORD bytes1 = 0, bytes2 = 0;
        if (FAILED(buffer_->Lock(static_cast<DWORD>(at % size_), bytes, &part1, &bytes1, &part2, &bytes2, 0)))
            return;
        BYTE silence = format_.wBitsPerSample == 8 ? 0x80 : 0;
        if (data != nullptr) {
            std::memcpy(part1, data, bytes1);
            if (part2 != nullptr)
                std::memcpy(part2, data + bytes1, bytes2);
        } else {
            std::memset(part1, silence, bytes1);
            if (part2 != nullptr)
                std::memset(part2, silence, bytes2);
        }
        buffer_->Unlock(part1, bytes1, part2, bytes2);
    }

    // Writes what fits of the sound after the sound already written, never
    // behind the write cursor; the bytes taken (0 when the ring is full).
    DWORD write(const BYTE* data, DWORD bytes)
    {
        std::lock_guard<std::mutex> ring(ringMutex_);
        if (buffer_ == nullptr)
            return bytes; // nothing to play into: the sound is dropped
        updatePlayed();
        uint64_t at = soundEnd_;
        if (playing_) {
            DWORD play = 0, writeCursor = 0;
            buffer_->GetCurrentPosition(&play, &writeCursor);
            uint64_t ahead = (writeCursor + size_ - play) % size_;
            at = std::max(at, played_ + ahead + format_.nBlockAlign);
        }
        uint64_t limit = played_ + size_ - format_.nBlockAlign;
        if (at >= limit)
            return 0;
        DWORD n = static_cast<DWORD>(std::min<uint64_t>(bytes, limit - at));
        n -= n % format_.nBlockAlign;
        if (n == 0)
            return 0;
        copyInto(at, data, n);
        soundEnd_ = at + n;
        written_ = std::max(written_, soundEnd_);
        return n;
    }

    // Keeps silence ready ahead of the play cursor (ringMutex_ held).
    void padSilence()
    {
        uint64_t target = played_ + std::max<uint64_t>(format_.nAvgBytesPerSec / kSilenceAheadDivisor, 1) /
                                        format_.nBlockAlign * format_.nBlockAlign;
        uint64_t limit = played_ + size_ - format_.nBlockAlign;
        target = std::min(target, limit);
        uint64_t from = std::max(written_, played_);
        if (from >= target)
            return;
        copyInto(from, nullptr, static_cast<DWORD>(target - from));
        written_ = target;
    }

    void startPlayback()
    {
        std::lock_guard<std::mutex> ring(ringMutex_);
        if (buffer_ == nullptr || playing_)
            return;
        applyFrequency(m_dRate);
        updatePlayed();
        padSilence();
        if (SUCCEEDED(buffer_->Play(0, 0, DSBPLAY_LOOPING))) {
            playing_ = true;
            followSound();
        }
    }

    void stopPlayback()
    {
        std::lock_guard<std::mutex> ring(ringMutex_);
        stopPlaybackLocked();
    }

    void stopPlaybackLocked()
    {
        if (!playing_)
            return;
        updatePlayed();
        followSystem();
        buffer_->Stop();
        playing_ = false;
    }

    // ringMutex_ held.
    void applyFrequency(double rate)
    {
        if (buffer_ == nullptr)
            return;
        double wanted = (rate > 0 ? rate : 1.0) * format_.nSamplesPerSec;
        auto frequency = static_cast<DWORD>(std::clamp(wanted, static_cast<double>(DSBFREQUENCY_MIN),
                                                       static_cast<double>(DSBFREQUENCY_MAX)) +
                                            0.5);
        if (frequency == frequency_)
            return;
        bool following = soundClock_;
        followSystem();
        buffer_->SetFrequency(frequency);
        frequency_ = frequency;
        if (following)
            followSound();
    }

    // EC_COMPLETE once the end of stream came and every sound written has
    // played; at once in a graph without a clock.
    void checkComplete()
    {
        if (!m_bEOS || m_State != State_Running)
            return;
        bool played = true;
        if (m_pClock != nullptr) {
            std::lock_guard<std::mutex> ring(ringMutex_);
            if (buffer_ != nullptr && playing_) {
                updatePlayed();
                played = played_ >= soundEnd_;
            }
        }
        if (played)
            SendEndOfStream();
    }

    // ---- The service thread: silence ahead, the played count and the end of stream.
    void startService()
    {
        std::lock_guard<std::mutex> guard(serviceMutex_);
        if (service_.joinable())
            return;
        serviceQuit_ = false;
        service_ = std::thread([this] { serviceLoop(); });
    }

    void stopService()
    {
        {
            std::lock_guard<std::mutex> guard(serviceMutex_);
            serviceQuit_ = true;
        }
        serviceWake_.notify_all();
        if (service_.joinable())
            service_.join();
    }

    void serviceLoop()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(serviceMutex_);
                if (serviceWake_.wait_for(guard, kServicePeriod, [this] { return serviceQuit_; }))
                    return;
            }
            std::unique_lock<std::recursive_mutex> lock(m_RendererLock.native());
            {
                std::lock_guard<std::mutex> ring(ringMutex_);
                if (playing_) {
                    updatePlayed();
                    padSilence();
                }
            }
            checkComplete();
        }
    }

    void releaseSound()
    {
        std::lock_guard<std::mutex> ring(ringMutex_);
        if (buffer_ != nullptr) {
            buffer_->Stop();
            buffer_->Release();
            buffer_ = nullptr;
        }
        if (sound_ != nullptr) {
            sound_->Release();
            sound_ = nullptr;
        }
        playing_ = false;
        soundClock_ = false;
        size_ = 0;
    }

    SoundClock clock_;
    WAVEFORMATEX format_{};

    std::mutex ringMutex_; // the ring, the buffer and the clock below
    IDirectSound* sound_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
    DWORD size_ = 0;
    DWORD frequency_ = 0;
    LONG volume_ = 0;
    LONG balance_ = 0;
    bool playing_ = false;
    // Byte counts since the last reset: played by the mixer, filled with
    // sound or silence, and the end of the sound itself.
    uint64_t played_ = 0;
    uint64_t written_ = 0;
    uint64_t soundEnd_ = 0;
    DWORD lastCursor_ = 0;
    // The clock: the last time given and the system time it was given at;
    // while following the sound, the time and played count it started from.
    bool clockStarted_ = false;
    bool soundClock_ = false;
    REFERENCE_TIME lastTime_ = 0;
    REFERENCE_TIME lastSystem_ = 0;
    REFERENCE_TIME anchorTime_ = 0;
    uint64_t anchorPlayed_ = 0;

    std::mutex serviceMutex_;
    std::condition_variable serviceWake_;
    bool serviceQuit_ = false;
    std::thread service_;
};

REFERENCE_TIME SoundClock::currentTime() { return owner_->clockTime(systemTime()); }

} // namespace

namespace compat::dshow {

HRESULT createSoundRenderer(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    auto* renderer = new (std::nothrow) SoundRenderer(&hr);
    if (renderer == nullptr)
        return E_OUTOFMEMORY;
    renderer->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = renderer->NonDelegatingQueryInterface(riid, object);
    renderer->NonDelegatingRelease();
    return hr;
}

} // namespace compat::dshow

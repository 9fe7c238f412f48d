/*
 * Implements the DirectSound device, primary buffer and secondary buffers on top of the software
 * mixer in detail. The device object opens the output once in Initialize, stores a cooperative
 * level, and creates buffers; CreateSoundBuffer and SetCooperativeLevel fail until Initialize
 * succeeds. A primary buffer holds a reference to its device, checks formats and otherwise does
 * nothing. Each secondary buffer owns its sample memory inside a Voice that it registers with the
 * mixer on construction and removes on destruction. Voice fields are read and written under
 * voice_.lock; Play, SetCurrentPosition and Stop take the mixer lock first and the voice lock
 * second.
 */
#include "compat/dsound/dsound.h"

#include "compat/dsound/mixer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace compat::dsound {
namespace {

using detail::Voice;

// PCM of 8 or 16 bits, 1 or 2 channels, at a rate secondary buffers accept.
bool acceptableFormat(const WAVEFORMATEX& f)
{
    if (f.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (f.nChannels != 1 && f.nChannels != 2)
        return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)
        return false;
    if (f.nSamplesPerSec < DSOUND_MIN_BUFFER_RATE || f.nSamplesPerSec > DSOUND_MAX_BUFFER_RATE)
        return false;
    // Block alignment must be exactly one frame, so 16-bit stereo needs 2 * 2 = 4; SecondaryBuffer
    // divides the byte count by it to get its frame count.
    return f.nBlockAlign == f.nChannels * (f.wBitsPerSample / 8);
}

// The fields of a PCM format; cbSize is not read (a caller may pass the
// 16-byte PCM form).
WAVEFORMATEX readPcmFormat(LPCWAVEFORMATEX format)
{
    WAVEFORMATEX f{};
    // Only the bytes before cbSize are copied; the rest of f stays zero from the value
    // initialization, so the returned cbSize is always 0.
    std::memcpy(&f, format, offsetof(WAVEFORMATEX, cbSize));
    return f;
}

// Null out with a size pointer reports the full struct size; a size smaller than the struct
// without cbSize is refused; otherwise min(size, sizeof) bytes are copied and reported, so a size
// of sizeof minus one WORD gets every field but cbSize.
HRESULT copyFormat(const WAVEFORMATEX& format, LPWAVEFORMATEX out, DWORD size, LPDWORD written)
{
    if (out == nullptr && written == nullptr)
        return DSERR_INVALIDPARAM;
    if (out == nullptr) {
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    if (size < sizeof(WAVEFORMATEX) - sizeof(WORD))
        return DSERR_INVALIDPARAM;
    DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(out, &format, n);
    if (written != nullptr)
        *written = n;
    return DS_OK;
}

// Declared ahead because PrimaryBuffer keeps a pointer to its device, and its constructor,
// destructor and SetFormat, which call into the device, are defined after it.
class DirectSoundObject;

// The primary buffer: it stands for the device's output and takes a format
// (the device keeps its own). It has no memory, cursors or controls.
class PrimaryBuffer final : public IDirectSoundBuffer, public compat::com::RefCount {
public:
    explicit PrimaryBuffer(DirectSoundObject* owner);
    ~PrimaryBuffer() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer) {
            addRef();
            *object = static_cast<IDirectSoundBuffer*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD, LPDWORD) override { return DSERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override
    {
        // Reports the fixed device output: stereo 16-bit at kOutputRate, so a frame is 2 * 2 = 4
        // bytes and the byte rate is kOutputRate * 4.
        WAVEFORMATEX device{WAVE_FORMAT_PCM, 2, detail::kOutputRate, detail::kOutputRate * 4, 4, 16, 0};
        return copyFormat(device, format, size, written);
    }
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override
    {
        if (status == nullptr)
            return DSERR_INVALIDPARAM;
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override
    {
        return DSERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD flags) override
    {
        // Only a looping Play is accepted, and nothing changes state either way.
        return (flags & DSBPLAY_LOOPING) ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT STDMETHODCALLTYPE SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT STDMETHODCALLTYPE SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE Restore() override { return DS_OK; }

private:
    DirectSoundObject* owner_;
};

// A secondary buffer: its memory and its mixer voice.
class SecondaryBuffer final : public IDirectSoundBuffer,
                              public IDirectSoundNotify,
                              public compat::com::RefCount {
public:
    // The caller has checked the format and that bytes is a multiple of nBlockAlign; data must
    // hold bytes bytes.
    SecondaryBuffer(DWORD flags, const WAVEFORMATEX& format, std::unique_ptr<uint8_t[]> data, DWORD bytes)
        : flags_(flags), format_(format)
    {
        // Zeroed so GetFormat hands back a plain PCM format whatever cbSize the caller's struct
        // held.
        format_.cbSize = 0;
        voice_.data = std::move(data);
        voice_.bytes = bytes;
        voice_.blockAlign = format.nBlockAlign;
        // For example 4000 bytes of 16-bit stereo (blockAlign 4) give 1000 frames.
        voice_.frames = bytes / format.nBlockAlign;
        voice_.channels = format.nChannels;
        voice_.bits = format.wBitsPerSample;
        voice_.sourceRate = format.nSamplesPerSec;
        // Starts as silence: 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is
        // signed with silence at zero.
        std::memset(voice_.data.get(), format.wBitsPerSample == 8 ? 0x80 : 0, bytes);
        detail::setVoiceFrequency(voice_, format.nSamplesPerSec);
        // Every voice field is filled in before addVoice hands the voice to the mixer.
        detail::addVoice(&voice_);
    }

    // Unregisters the voice before voice_ and its memory are destroyed with the object.
    ~SecondaryBuffer() override { detail::removeVoice(&voice_); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer) {
            addRef();
            *object = static_cast<IDirectSoundBuffer*>(this);
            return S_OK;
        }
        // The notify interface is offered only to buffers created with DSBCAPS_CTRLPOSITIONNOTIFY.
        if (riid == IID_IDirectSoundNotify && (flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) {
            addRef();
            *object = static_cast<IDirectSoundNotify*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) override
    {
        std::lock_guard<std::mutex> guard(voice_.lock);
        uint32_t p = detail::voicePlayCursor(voice_);
        if (play != nullptr)
            *play = p;
        if (write != nullptr)
            *write = voice_.playing ? (p + detail::voiceWriteAhead(voice_)) % voice_.bytes : p;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override
    {
        return copyFormat(format_, format, size, written);
    }

    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override
    {
        if (volume == nullptr)
            return DSERR_INVALIDPARAM;
        // The null check comes first, so a null pointer yields DSERR_INVALIDPARAM even when the
        // control is absent; the flags were fixed at creation.
        if (!(flags_ & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> guard(voice_.lock);
        *volume = voice_.volume;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) override
    {
        if (pan == nullptr)
            return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> guard(voice_.lock);
        *pan = voice_.pan;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override
    {
        if (frequency == nullptr)
            return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> guard(voice_.lock);
        *frequency = voice_.frequency;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override
    {
        if (status == nullptr)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> guard(voice_.lock);
        DWORD s = 0;
        // LOOPING is reported only together with PLAYING; BUFFERLOST is independent of both.
        if (voice_.playing)
            s |= DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0u);
        if (voice_.lost)
            s |= DSBSTATUS_BUFFERLOST;
        *status = s;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2,
                                   LPDWORD bytes2, DWORD flags) override
    {
        // The outputs are cleared before any later check, so every failure leaves them null and
        // zero.
        if (part1 == nullptr || bytes1 == nullptr)
            return DSERR_INVALIDPARAM;
        *part1 = nullptr;
        *bytes1 = 0;
        if (part2 != nullptr)
            *part2 = nullptr;
        if (bytes2 != nullptr)
            *bytes2 = 0;
        std::lock_guard<std::mutex> guard(voice_.lock);
        const uint32_t size = voice_.bytes;
        // ENTIREBUFFER replaces the requested length, and FROMWRITECURSOR replaces the offset with
        // the write cursor, computed as in GetCurrentPosition.
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size;
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            uint32_t p = detail::voicePlayCursor(voice_);
            offset = voice_.playing ? (p + detail::voiceWriteAhead(voice_)) % size : p;
        }
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        // A pending forced loss marks the buffer lost here; Lock and Play then fail until Restore
        // clears the flag.
        if (detail::takeForcedLoss())
            voice_.lost = true;
        if (voice_.lost)
            return DSERR_BUFFERLOST;
        // A range past the end is split: size 1000, offset 800 and 300 bytes give 200 bytes at
        // offset 800 and 100 at the start. Without part2 or bytes2 only the first part is
        // returned.
        uint32_t first = std::min(bytes, size - offset);
        *part1 = voice_.data.get() + offset;
        *bytes1 = first;
        if (first < bytes && part2 != nullptr && bytes2 != nullptr) {
            *part2 = voice_.data.get();
            *bytes2 = bytes - first;
        }
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD flags) override
    {
        // Play keeps the current position rather than rewinding, and a second Play only updates
        // the looping flag.
        std::lock_guard<std::mutex> mixing(detail::mixerLock());
        std::lock_guard<std::mutex> guard(voice_.lock);
        if (voice_.lost)
            return DSERR_BUFFERLOST;
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        voice_.playing = true;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override
    {
        std::lock_guard<std::mutex> mixing(detail::mixerLock());
        std::lock_guard<std::mutex> guard(voice_.lock);
        if (position >= voice_.bytes)
            return DSERR_INVALIDPARAM;
        // Truncates to a whole frame and stores it in the upper 32 bits with the lower 32 bits
        // cleared: byte 1003 with blockAlign 4 becomes frame 250.
        voice_.position = static_cast<uint64_t>(position / voice_.blockAlign) << 32;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }

    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override
    {
        if (!(flags_ & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume > DSBVOLUME_MAX || volume < DSBVOLUME_MIN)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> guard(voice_.lock);
        // setVoiceGains takes volume and pan together, so the stored pan is passed back to keep
        // it; SetPan does the same with the volume.
        detail::setVoiceGains(voice_, volume, voice_.pan);
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override
    {
        if (!(flags_ & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan > DSBPAN_RIGHT || pan < DSBPAN_LEFT)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> guard(voice_.lock);
        detail::setVoiceGains(voice_, voice_.volume, pan);
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override
    {
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // ORIGINAL restores the creation rate, which may lie outside 100..100000 because buffers
        // accept rates up to DSOUND_MAX_BUFFER_RATE.
        if (frequency == DSBFREQUENCY_ORIGINAL)
            frequency = format_.nSamplesPerSec;
        else if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> guard(voice_.lock);
        detail::setVoiceFrequency(voice_, frequency);
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        std::lock_guard<std::mutex> mixing(detail::mixerLock());
        std::vector<HANDLE> events;
        {
            std::lock_guard<std::mutex> guard(voice_.lock);
            detail::stopVoice(voice_, events);
        }
        // The stop events gathered under the voice lock are set after that lock is released, while
        // the mixer lock is still held.
        detail::setEvents(events);
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override
    {
        // The lock orders the caller's writes before the mixer's next read.
        std::lock_guard<std::mutex> guard(voice_.lock);
        // Unlock only checks that each non-null part lies inside this buffer's memory; the sizes
        // need not match those Lock returned.
        if (!within(part1, bytes1) || !within(part2, bytes2))
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Restore() override
    {
        std::lock_guard<std::mutex> guard(voice_.lock);
        voice_.lost = false;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override
    {
        // Count 0 with null positions is allowed and clears both the offsets and the stop events.
        if (count > 0 && positions == nullptr)
            return DSERR_INVALIDPARAM;
        std::vector<DSBPOSITIONNOTIFY> notes;
        std::vector<HANDLE> stops;
        // The whole list is checked before anything changes, so one bad entry leaves the previous
        // notifications in place.
        for (DWORD i = 0; i < count; ++i) {
            const DSBPOSITIONNOTIFY& n = positions[i];
            if (n.hEventNotify == nullptr || n.hEventNotify == INVALID_HANDLE_VALUE)
                return DSERR_INVALIDPARAM;
            if (n.dwOffset == DSBPN_OFFSETSTOP)
                stops.push_back(n.hEventNotify);
            else if (n.dwOffset >= voice_.bytes)
                return DSERR_INVALIDPARAM;
            else
                notes.push_back(n);
        }
        // stable_sort keeps entries with equal offsets in the caller's order.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const DSBPOSITIONNOTIFY& a, const DSBPOSITIONNOTIFY& b) { return a.dwOffset < b.dwOffset; });
        std::lock_guard<std::mutex> guard(voice_.lock);
        // The playing check runs under the lock, after validation, so a buffer started meanwhile
        // still refuses the change.
        if (voice_.playing)
            return DSERR_INVALIDCALL;
        voice_.notes = std::move(notes);
        voice_.stopEvents = std::move(stops);
        return DS_OK;
    }

private:
    bool within(const void* part, DWORD bytes) const
    {
        if (part == nullptr)
            return true;
        auto* p = static_cast<const uint8_t*>(part);
        const uint8_t* begin = voice_.data.get();
        // The part must start inside the memory and fit in what remains: with 1000 bytes, 100
        // bytes at offset 900 pass and 101 do not.
        return p >= begin && p < begin + voice_.bytes && bytes <= static_cast<DWORD>(begin + voice_.bytes - p);
    }

    // Creation flags; they decide which controls and interfaces the buffer offers.
    const DWORD flags_;
    // The creation format, reported by GetFormat and used for DSBFREQUENCY_ORIGINAL.
    WAVEFORMATEX format_;
    // Shared with the mixer thread; its fields are touched only under voice_.lock.
    Voice voice_;
};

class DirectSoundObject final : public IDirectSound, public compat::com::RefCount {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectSound) {
            addRef();
            *object = static_cast<IDirectSound*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (initialized_)
            return DSERR_ALREADYINITIALIZED;
        // Only the default device, given as a null GUID, is accepted; Initialize succeeds at most
        // once per object.
        if (device != nullptr)
            return DSERR_NODRIVER;
        // A failed open leaves initialized_ false, so Initialize can be retried.
        if (!detail::openDevice())
            return DSERR_NODRIVER;
        initialized_ = true;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD level) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!initialized_)
            return DSERR_UNINITIALIZED;
        // The level must be one of DSSCL_NORMAL through DSSCL_WRITEPRIMARY, that is 1 to 4.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                LPUNKNOWN outer) override
    {
        if (buffer == nullptr)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer != nullptr)
            return DSERR_NOAGGREGATION;
        {
            // The lock is held only for the check and is released before any allocation.
            std::lock_guard<std::mutex> guard(lock_);
            if (!initialized_)
                return DSERR_UNINITIALIZED;
        }
        // dwSize must be either the older 20-byte form or the full struct.
        if (desc == nullptr || (desc->dwSize != DSBUFFERDESC1_SIZE && desc->dwSize != sizeof(DSBUFFERDESC)))
            return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer is described by flags alone; every request makes a new
            // PrimaryBuffer that holds a reference to this device.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr)
                return DSERR_INVALIDPARAM;
            auto* primary = new (std::nothrow) PrimaryBuffer(this);
            if (primary == nullptr)
                return DSERR_OUTOFMEMORY;
            *buffer = primary;
            return DS_OK;
        }
        if (desc->lpwfxFormat == nullptr)
            return DSERR_INVALIDPARAM;
        WAVEFORMATEX format = readPcmFormat(desc->lpwfxFormat);
        if (!acceptableFormat(format))
            return DSERR_BADFORMAT;
        DWORD bytes = desc->dwBufferBytes;
        // The size must hold whole frames: with 4-byte frames, 1002 bytes are refused.
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % format.nBlockAlign != 0)
            return DSERR_INVALIDPARAM;
        // The nothrow new returns null instead of throwing, which is reported as out of memory.
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[bytes]);
        if (!data)
            return DSERR_OUTOFMEMORY;
        SecondaryBuffer* secondary = nullptr;
        try {
            // Buffer construction can still throw bad_alloc; it is turned into DSERR_OUTOFMEMORY.
            secondary = new SecondaryBuffer(desc->dwFlags, format, std::move(data), bytes);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        *buffer = secondary;
        return DS_OK;
    }

    DWORD level()
    {
        // Locked because PrimaryBuffer::SetFormat reads the level while SetCooperativeLevel may
        // change it.
        std::lock_guard<std::mutex> guard(lock_);
        return level_;
    }

private:
    std::mutex lock_;
    bool initialized_ = false;
    DWORD level_ = 0;
};

// The reference taken here keeps the device alive as long as any primary buffer it created; the
// destructor releases it.
PrimaryBuffer::PrimaryBuffer(DirectSoundObject* owner) : owner_(owner) { owner_->AddRef(); }

PrimaryBuffer::~PrimaryBuffer() { owner_->Release(); }

HRESULT PrimaryBuffer::SetFormat(LPCWAVEFORMATEX format)
{
    if (format == nullptr)
        return DSERR_INVALIDPARAM;
    WAVEFORMATEX f = readPcmFormat(format);
    if (!acceptableFormat(f))
        return DSERR_BADFORMAT;
    // The format is checked before the level, so a bad format gives DSERR_BADFORMAT at any level;
    // an accepted format is not stored.
    if (owner_->level() < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    return DS_OK;
}

HRESULT createDirectSound(REFIID riid, void** object)
{
    // createAndQuery constructs the device object and answers the request for riid.
    return compat::com::createAndQuery<DirectSoundObject>(riid, object);
}

} // namespace

// Ties CLSID_DirectSound to createDirectSound so class creation can reach the device object.
void registerClasses() { compat::com::registerClass(CLSID_DirectSound, createDirectSound); }

} // namespace compat::dsound

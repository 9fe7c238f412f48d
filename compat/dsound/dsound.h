// DirectSound: a device object, a primary buffer that only takes the output
// format, and secondary buffers mixed in software onto one SDL2 audio device
// (44100 Hz, stereo, signed 16-bit), with position notifications set from the
// mixer thread. Created through CoCreateInstance(CLSID_DirectSound) and
// Initialize.
//
// Mixing: every playing secondary buffer (PCM, 8-bit unsigned or 16-bit
// signed, mono or stereo) is read at its frequency with linear
// interpolation, scaled by 10^(volume/2000) and, on the side away from the
// pan, by 10^(-|pan|/2000) (-10000 on either is silence), and summed into the
// output with saturation. A looping buffer wraps; another stops at its end.
//
// Cursors: the play cursor is the byte position reached by the mixer, block
// aligned; the write cursor lies one mixer period (at the buffer's frequency)
// ahead while playing and equals the play cursor while stopped. Lock hands out
// the buffer's own memory: the caller writes outside play..write.
//
// Notifications: each offset the play cursor passes sets its event once, in
// order of the offsets, on the mixer thread (an offset is passed when the
// cursor moves from before it to after it, or reaches the end of a
// non-looping buffer); DSBPN_OFFSETSTOP events are set when the buffer
// stops. Nothing is set while a buffer is stopped.
#pragma once

#include "compat/com/com.h"
#include "compat/win32/types.h"
#include "compat/winmm/wave.h"

#define DS_OK S_OK
#define DSERR_ALLOCATED (static_cast<HRESULT>(0x8878000Au))
#define DSERR_CONTROLUNAVAIL (static_cast<HRESULT>(0x8878001Eu))
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL (static_cast<HRESULT>(0x88780032u))
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED (static_cast<HRESULT>(0x88780046u))
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT (static_cast<HRESULT>(0x88780064u))
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER (static_cast<HRESULT>(0x88780078u))
#define DSERR_ALREADYINITIALIZED (static_cast<HRESULT>(0x88780082u))
#define DSERR_NOAGGREGATION CLASS_E_NOAGGREGATION
#define DSERR_BUFFERLOST (static_cast<HRESULT>(0x88780096u))
#define DSERR_OTHERAPPHASPRIO (static_cast<HRESULT>(0x887800A0u))
#define DSERR_UNINITIALIZED (static_cast<HRESULT>(0x887800AAu))
#define DSERR_NOINTERFACE E_NOINTERFACE

#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u
#define DSSCL_EXCLUSIVE 3u
#define DSSCL_WRITEPRIMARY 4u

#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_LOCHARDWARE 0x00000004u
#define DSBCAPS_LOCSOFTWARE 0x00000008u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100u
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000u
#define DSBCAPS_GLOBALFOCUS 0x00008000u
#define DSBCAPS_STICKYFOCUS 0x00004000u

#define DSBPLAY_LOOPING 0x00000001u

#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u

#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0u
#define DSBFREQUENCY_MIN 100u
#define DSBFREQUENCY_MAX 100000u

#define DSBSIZE_MIN 4u
#define DSBSIZE_MAX 0x0FFFFFFFu

#define DSBPN_OFFSETSTOP 0xFFFFFFFFu

// The formats secondary buffers accept.
#define DSOUND_MIN_BUFFER_RATE 100u
#define DSOUND_MAX_BUFFER_RATE 200000u

// {37F74FE8-63D4-48F4-9603-AE0615B4E1C4}
inline constexpr CLSID CLSID_DirectSound = {0x37F74FE8, 0x63D4, 0x48F4, {0x96, 0x03, 0xAE, 0x06, 0x15, 0xB4, 0xE1, 0xC4}};
// {F1787FE3-38AE-4B2F-B3C4-8D3CD4D38F7A}
inline constexpr IID IID_IDirectSound = {0xF1787FE3, 0x38AE, 0x4B2F, {0xB3, 0xC4, 0x8D, 0x3C, 0xD4, 0xD3, 0x8F, 0x7A}};
// {EFDE5E42-EE5D-43F2-B280-199EFDE915A8}
inline constexpr IID IID_IDirectSoundBuffer = {0xEFDE5E42, 0xEE5D, 0x43F2, {0xB2, 0x80, 0x19, 0x9E, 0xFD, 0xE9, 0x15, 0xA8}};
// {DCF54237-EA0F-4BBF-A6CF-6AC562E6386D}
inline constexpr IID IID_IDirectSoundNotify = {0xDCF54237, 0xEA0F, 0x4BBF, {0xA6, 0xCF, 0x6A, 0xC5, 0x62, 0xE6, 0x38, 0x6D}};

// dwSize is sizeof(DSBUFFERDESC), or 20 for the older form that ends with
// lpwfxFormat (guid3DAlgorithm is then not read).
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
using LPDSBUFFERDESC = DSBUFFERDESC*;
using LPCDSBUFFERDESC = const DSBUFFERDESC*;
#define DSBUFFERDESC1_SIZE 20u

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};
using LPDSBPOSITIONNOTIFY = DSBPOSITIONNOTIFY*;
using LPCDSBPOSITIONNOTIFY = const DSBPOSITIONNOTIFY*;

using LPCGUID = const GUID*;

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2,
                                           LPDWORD bytes2, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPan(LONG pan) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) = 0;
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                        LPUNKNOWN outer) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) = 0;

protected:
    ~IDirectSound() = default;
};
using LPDIRECTSOUND = IDirectSound*;

// Offsets lie below the buffer size or are DSBPN_OFFSETSTOP; count 0 clears
// them. Refused with DSERR_INVALIDCALL while the buffer plays.
struct IDirectSoundNotify : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};
using LPDIRECTSOUNDNOTIFY = IDirectSoundNotify*;

namespace compat::dsound {

// Enters CLSID_DirectSound in compat's class registry.
void registerClasses();

} // namespace compat::dsound

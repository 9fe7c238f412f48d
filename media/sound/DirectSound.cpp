/*
 * Wraps the DirectSound device: create makes it through COM and sets priority cooperation for a
 * window, and setPrimaryFormat then creates the primary buffer on first use and sets its output
 * format. create must come first, as setPrimaryFormat fails without a device.
 */
#include "media/sound/DirectSound.h"

#include "compat/windows.h"
#include "platform/core/Com.h"

namespace nuvo::dsound {

DirectSound::~DirectSound()
{
    if (primary_)
        primary_->Release();
    if (device_)
        device_->Release();
}

bool DirectSound::create(HWND window)
{
    // A second create on a device that already exists fails and leaves the first in place.
    if (device_)
        return false;
    if (!core::initializeCom())
        return false;
    IDirectSound* device = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                                reinterpret_cast<void**>(&device))) ||
        device == nullptr)
        return false;
    // The device is released here so device_ stays null and a later create can try again.
    if (FAILED(device->Initialize(nullptr)) || FAILED(device->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        device->Release();
        return false;
    }
    device_ = device;
    return true;
}

bool DirectSound::setPrimaryFormat()
{
    if (!device_)
        return false;
    if (!primary_) {
        DSBUFFERDESC desc{};
        desc.dwSize = DSBUFFERDESC1_SIZE;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        if (FAILED(device_->CreateSoundBuffer(&desc, &primary_, nullptr))) {
            // Reset to null so the next call tries the creation again.
            primary_ = nullptr;
            return false;
        }
    }
    // The byte rate 176400 is 44100 frames times a block align of 4, that is 2 channels of 2
    // bytes.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    return SUCCEEDED(primary_->SetFormat(&format));
}

} // namespace nuvo::dsound

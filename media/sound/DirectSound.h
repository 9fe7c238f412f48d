// The DirectSound device with its primary buffer.
#pragma once

#include "compat/dsound/dsound.h"

namespace nuvo::dsound {

class DirectSound {
public:
    DirectSound() = default;
    // Releases the primary buffer, then the device.
    ~DirectSound();
    DirectSound(const DirectSound&) = delete;
    DirectSound& operator=(const DirectSound&) = delete;

    // Creates and initialises the device at priority level for the window.
    // Any failure releases what was made and returns false.
    bool create(HWND window);
    // Sets the output format: PCM, stereo, 44100 Hz, 16 bits.
    bool setPrimaryFormat();

    IDirectSound* device() const { return device_; }

private:
    IDirectSound* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
};

} // namespace nuvo::dsound

// Test control over the sound output (compat/dsound).
#pragma once

#include <cstdint>
#include <vector>

namespace compat::testing {

// The manual audio clock. While on, the device thread mixes nothing (it
// outputs silence and advances no buffer); mixAudioFrames mixes the given
// number of output frames on the calling thread, in device periods, firing
// notifications as the device thread would. False when the device is not
// open (no DirectSound object was initialised).
void setManualAudioClock(bool on);
bool isManualAudioClock();
bool mixAudioFrames(uint32_t frames);

// Output frames of one device period (at most 1024); 0 while the device is not open.
uint32_t audioPeriodFrames();

// Capture: while on, every mixed period (device thread or manual clock) is
// appended as interleaved stereo 16-bit samples (left, right, ...).
void setAudioCapture(bool on);
// The samples captured so far; the capture is emptied.
std::vector<int16_t> takeAudioCapture();

// While set, Initialize fails with DSERR_NODRIVER as if the device could not be opened.
void setAudioOpenFails(bool fail);

// The next Lock of any secondary buffer finds the buffer lost: it answers
// DSERR_BUFFERLOST, as does every Lock and Play until Restore.
void loseNextSoundBufferLock();

} // namespace compat::testing

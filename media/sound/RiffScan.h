// Walking the chunks of a RIFF wave file (shared by the wave readers).
#pragma once

#include "compat/win32/types.h"
#include "media/sound/WaveReader.h"

#include <cstdint>

namespace nuvo::dsound::riff {

// The largest format chunk body a reader accepts: a WAVEFORMATEX with the
// most extra bytes its size field can announce.
inline constexpr uint32_t kMaxFormatBytes = 18 + 65535;

// Reads exactly `bytes` bytes at `position`; false on a short read.
// A little-endian 32-bit field.
inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Sets the file pointer to a 64-bit position.
bool seekTo(HANDLE file, uint64_t position);
bool readAt(HANDLE file, uint64_t position, void* buffer, uint32_t bytes);
uint64_t fileSize(HANDLE file);

// A data size that a writer which could not go back (a pipe) leaves in
// place: the data runs to the end of the file.
inline constexpr uint32_t kOpenEndedSize = 0xFFFFFFFFu;

struct WaveLayout {
    uint32_t formatSize = 0;   // body bytes of the "fmt " chunk
    uint64_t dataOffset = 0;   // file position of the sample data
    uint32_t dataSize = 0;     // sample bytes, cut to what the file holds
    bool cutShort = false;     // the "data" chunk said more than the file holds
    bool hasFact = false;      // a "fact" chunk before "data" gave...
    uint32_t factFrames = 0;   // ...the sound's length in frames
    WaveProblem problem = WaveProblem::None; // why the scan failed
};

// Checks the "RIFF" ... "WAVE" "fmt " header (the format chunk must come
// first; its body must fit in the file and within kMaxFormatBytes, and be at
// least `minFormatSize` bytes) and finds the "data" chunk, noting a "fact"
// chunk on the way. An odd-sized chunk is followed by the next chunk; when no
// chunk id stands there, a pad byte is stepped over (files written with pads).
bool scanWave(HANDLE file, uint32_t minFormatSize, WaveLayout& layout);

} // namespace nuvo::dsound::riff

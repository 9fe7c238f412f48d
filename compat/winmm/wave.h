// Wave formats: the format block of PCM and compressed sound, as stored in
// wave files and passed to the sound and codec modules.
#pragma once

#include "compat/win32/types.h"

#define WAVE_FORMAT_PCM 1u

// Part of the wave file format: packed, 18 bytes, little-endian fields.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize; // bytes of format data that follow (0 for PCM)
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is part of the wave file format");
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

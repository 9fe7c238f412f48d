// The sound file writers, shared with the demo generator, under the names the
// tests use.
#pragma once

#include "tools/writers/sound_writer.h"

#include <cstdint>
#include <string>

namespace testsupport {
using writers::frameOf;
using writers::indexedPcm;
using writers::oggTone;
using writers::oggVorbis;
using writers::pcmFormatBody;
using writers::WarSound;
using writers::WarSpec;
using writers::warArchive;
using writers::waveFile;
using writers::WaveSpec;

// The 22 bytes a WAVE_FORMAT_EXTENSIBLE format (tag 0xFFFE) has after its
// WAVEFORMATEX, as WaveSpec::formatExtra: valid bits, channel mask and the
// sub-format's GUID, whose first two bytes are the sub-format's tag (1 PCM,
// 3 IEEE float).
inline std::string extensibleFormatExtra(uint16_t validBits, uint32_t channelMask, uint16_t subFormatTag)
{
    std::string extra;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            extra.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(validBits, 2);
    put(channelMask, 4);
    put(subFormatTag, 2);
    extra += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return extra;
}
} // namespace testsupport

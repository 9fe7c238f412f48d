// Writers of sound files: RIFF wave files, "war " sound archives and
// Ogg Vorbis tones, built in memory as byte strings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace writers {

// Interleaved PCM whose samples carry their frame index: 16-bit frames hold
// the index (low 15 bits) on the first channel and index >> 15 on a second;
// 8-bit frames hold index % 251 on the first channel and one more on the others.
std::string indexedPcm(uint32_t frames, uint16_t channels, uint16_t bits);
// The frame index a 16-bit sample pair carries.
inline uint32_t frameOf(int16_t first, int16_t second)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(first)) | static_cast<uint32_t>(second) << 15;
}

struct WaveSpec {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    int32_t blockAlign = -1;          // -1: channels x bits / 8
    std::string formatExtra;          // bytes after the 16-byte format (an 18-byte form when set)
    std::string data;                 // the "data" chunk body
    int32_t listBytes = -1;           // a "LIST" chunk of that many bytes before "data"; -1 none
    bool pad = true;                  // pad odd chunks to even
    bool formatFirst = true;          // false: the "LIST" chunk comes before "fmt "
    int64_t cutTo = -1;               // keep only that many bytes of the file
    int64_t riffSize = -1;            // -1: the true RIFF size
};
std::string waveFile(const WaveSpec& desc);

struct WarSound {
    uint8_t kind = 0;                 // 0 PCM wave, 1 compressed wave, 2 Ogg Vorbis
    uint8_t flags = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    int32_t loopCount = 0;
    std::string format;               // kinds 0 and 1: the format chunk body
    std::string data;                 // kinds 0 and 1: sample data; kind 2: the Ogg stream
};
struct WarSpec {
    std::vector<WarSound> sounds;
    std::string magic = "war ";
    uint32_t entrySize = 24;
    int64_t cutTo = -1;
};
std::string warArchive(const WarSpec& desc);

// The 16-byte PCM format body.
std::string pcmFormatBody(uint16_t channels, uint32_t rate, uint16_t bits);

// An Ogg Vorbis stream of any sound: sample (frame, channel) gives each
// sample in -1..1; quality as vorbisenc takes it (-0.1..1).
std::string oggVorbis(uint32_t frames, uint16_t channels, uint32_t rate, float quality,
                      const std::function<float(uint32_t frame, uint16_t channel)>& sample);

// An Ogg Vorbis stream of a tone (quality 0.4).
std::string oggTone(uint32_t frames, uint16_t channels, uint32_t rate, double hz = 440.0);

} // namespace writers

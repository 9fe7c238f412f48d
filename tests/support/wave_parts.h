// Reading back what the tests write or decode: the chunks of a RIFF wave file
// and every byte a wave reader gives.
#pragma once

#include "media/sound/WaveReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline uint32_t le32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The pieces of a wave file the tests look at.
struct WaveParts {
    std::string format;
    size_t dataAt = 0;
    uint32_t dataSize = 0;
    bool hasFact = false;
    uint32_t factFrames = 0;
    size_t factAt = 0; // where the "fact" chunk's id stands; 0: none
};

inline WaveParts waveParts(const std::string& file)
{
    WaveParts p;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = le32(file, at + 4);
        if (file.compare(at, 4, "fmt ") == 0)
            p.format = file.substr(at + 8, size);
        if (file.compare(at, 4, "fact") == 0) {
            p.hasFact = true;
            p.factFrames = le32(file, at + 8);
            p.factAt = at;
        }
        if (file.compare(at, 4, "data") == 0) {
            p.dataAt = at + 8;
            p.dataSize = size;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return p;
}

// Everything the reader gives from where it stands, read `chunk` bytes at a time.
inline std::vector<uint8_t> readAll(nuvo::dsound::WaveReader& reader, uint32_t chunk)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    while (true) {
        int32_t got = 0;
        EXPECT_TRUE(reader.read(buffer.data(), chunk, &got));
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

} // namespace testsupport

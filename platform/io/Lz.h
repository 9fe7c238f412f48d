// Decoder of the LZ format of the image containers: literal bytes and
// back-references steered by flag bits packed LSB first into 16-bit
// little-endian words that are interleaved with the data bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuvo::io {

// Decodes src (srcSize bytes) into dst (room for dstSize bytes) up to the end
// marker. Answers false, writing nothing outside dst and reading nothing past
// src + srcSize, when a write would pass dstSize, a distance reaches before
// dst, or the input ends before the end marker. The counts, when given, get
// the bytes written and the bytes consumed (the end-marker byte included); on
// failure they hold how far decoding came.
bool decompressLz(const void* src, size_t srcSize, void* dst, size_t dstSize, int* outCount = nullptr,
                  int* inCount = nullptr);

// One flag bit. The register starts at 0; when its word is used up (r <= 0x1FFFF)
// the next little-endian word is loaded with sixteen marker bits above it.
// Returns 0 or 1, or -1 (nothing consumed) when a word is needed and fewer than
// two bytes are left before end.
inline int readLzFlagBit(uint32_t& reg, const uint8_t*& pos, const uint8_t* end)
{
    if (reg > 0x1FFFF) {
        reg >>= 1;
    } else {
        if (end - pos < 2)
            return -1;
        reg = 0xFFFF0000u | static_cast<uint32_t>(pos[0]) | (static_cast<uint32_t>(pos[1]) << 8);
        pos += 2;
    }
    return static_cast<int>(reg & 1);
}

} // namespace nuvo::io

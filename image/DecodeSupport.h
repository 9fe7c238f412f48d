// Shared steps of the image decoders.
#pragma once

#include "image/Image.h"
#include "image/ImageMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nuvo::image::decode {

struct BlockDeleter {
    void operator()(uint8_t* p) const { freeImageMemory(p); }
};
using Block = std::unique_ptr<uint8_t, BlockDeleter>;

inline uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Unpacks stored bytes into dst (unpacked bytes): LZ into a cleared block,
// or a copy that needs at least unpacked stored bytes.
bool unpack(const uint8_t* stored, size_t storedSize, size_t unpacked, bool lz, uint8_t* dst);

// A bitmap of width x height at pitch fits a block of size bytes.
bool bitmapFits(int64_t width, int64_t height, int64_t pitch, int64_t bytesPerPixel, int64_t size);

enum class Kind { Indexed, Mask, Rgb, Argb, RunRgb, RunArgb };

// Builds the image over the block (taking it); checks the pixel layout first.
// palette: 4-byte R, G, B, x entries for Indexed.
ImagePtr buildImage(Kind kind, Block block, size_t blockSize, int width, int height, int originX, int originY,
                    int pitch, const uint8_t* palette, int paletteCount);

} // namespace nuvo::image::decode

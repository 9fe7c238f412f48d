// Writers of run-coded image data (ImageCRGB, ImageCARGB blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

struct RgbRun {
    int skip = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB
};

enum class ArgbRunKind { Transparent, Opaque, Translucent };

struct ArgbRun {
    ArgbRunKind kind = ArgbRunKind::Transparent;
    int count = 0;                // transparent runs
    std::vector<uint32_t> pixels; // 0xAARRGGBB; opaque runs store B, G, R only
};

std::vector<uint8_t> writeRunDataRgb(const std::vector<std::vector<RgbRun>>& rows);
std::vector<uint8_t> writeRunDataArgb(const std::vector<std::vector<ArgbRun>>& rows);

// Run data of an ARGB raster (B, G, R, A bytes, rows `pitch` apart): alpha 0
// is transparent, 255 opaque, others translucent. For the RGB kind alpha 0 is
// skipped and every other pixel is data.
std::vector<uint8_t> runDataRgbFromArgb(const uint8_t* pixels, int width, int height, int pitch);
std::vector<uint8_t> runDataArgbFromArgb(const uint8_t* pixels, int width, int height, int pitch);

} // namespace testsupport

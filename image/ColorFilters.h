// Helpers of the colour filters.
#pragma once

#include <cstdint>

namespace nuvo::image {

// Writes table[byte] for every source byte of a width x height rectangle.
void mapBytesThroughTable(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
                          const uint8_t* table);

} // namespace nuvo::image

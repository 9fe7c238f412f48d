// Dither patterns of the plain crossfade row: level n (0..16) selects the first
// source at n of every 16 pixels of a 4 x 4 cell. Byte 3 serves rows with
// y mod 4 = 0, byte 0 rows with y mod 4 = 3; bit 7 - (x mod 8) column x.
#pragma once

#include <cstdint>

namespace nuvo::image {

extern const uint32_t crossfadeDitherPatterns[17];

} // namespace nuvo::image

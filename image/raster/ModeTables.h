// The channel functions of SoftLight, ColorDodge and ColorBurn as 64 KiB
// tables: table[d * 256 + s] = f(d, s), filled once from the scalar kernels
// (thread-safe on first use) and shared by every vector level.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

// Entries of a table, plus 4 readable bytes past the last one so that a
// 32-bit load at any entry stays inside.
inline constexpr size_t kModeTableEntries = 65536;
inline constexpr size_t kModeTableBytes = kModeTableEntries + 4;

// Modes 5, 7 and 8; null for every other mode.
const uint8_t* blendModeTable(int mode);

}  // namespace nuvo::image

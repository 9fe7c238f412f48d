// The process-wide full-screen options that the application shell writes at
// start-up from the command line and the registry.
#pragma once

#include <cstdint>

namespace nuvo::core {

enum SystemOptionId : int {
    kOptionDirectDraw = 1,       // bool
    kOptionFullscreenNoChange = 2, // bool: keep the display mode
    kOptionFullscreenWidth = 3,
    kOptionFullscreenHeight = 4,
    kOptionFullscreenBits = 5,
    kOptionFullscreenFrequency = 6,
    kOptionFullscreenStretch = 7, // bool
};

// Stores the value under the id; ids outside 1 to 7 change nothing.
void setSystemOption(int id, int32_t value);
// The stored value (0 until set, and for unknown ids).
int32_t getSystemOption(int id);

} // namespace nuvo::core

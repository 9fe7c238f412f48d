// The one switch that makes the program run without a display or sound card.
// It is on when the environment variable RO2_HEADLESS is set to anything but
// "" or "0", or after enableHeadless(). Headless runs use SDL's offscreen
// video driver (a real OpenGL context through EGL, drawn by Mesa's
// llvmpipe) and its dummy audio driver; message boxes and dialogs answer
// with their default button and are logged instead of shown.
#pragma once

namespace compat::testing {

inline constexpr const char* kHeadlessVariable = "RO2_HEADLESS";

bool isHeadless();

// Turns the switch on for this process and points SDL at its headless drivers.
// Call before the first window or audio device is opened.
void enableHeadless();

} // namespace compat::testing

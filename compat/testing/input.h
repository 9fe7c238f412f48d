// Keyboard and mouse input as SDL would deliver it, for tests.
#pragma once

#include "compat/win32/input.h"

#include <functional>
#include <string>

namespace compat::testing {

// Modifier bits of pushKey.
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
// A key by SDL's key name ("A", "Left Shift", "Return", "F10"...), with the
// modifiers held and SDL's repeat flag.
void pushKey(HWND window, bool down, const char* sdlKeyName, int modifiers = 0, bool repeat = false);
// Text as SDL_TEXTINPUT delivers it (UTF-8).
void pushText(HWND window, const std::string& utf8);
// Pointer at client (x, y); buttons 1 left, 2 middle, 3 right as SDL numbers them.
void pushMouseMove(HWND window, int x, int y);
void pushMouseButton(HWND window, int sdlButton, bool down, int clicks, int x, int y);
void pushMouseWheel(HWND window, int notchesAway);
void pushMouseLeave(HWND window);

// What SystemParametersInfoA answers for the keyboard repeat delay (0..3) and
// speed (0..31); the Windows defaults are 1 and 31.
void setKeyboardRepeatSettings(int delay, int speed);

// The cursor display counter of ShowCursor.
int cursorCounter();

// The boxes and dialogs that keep the program's thread until they close.
enum class ModalKind { MessageBox, FileDialog, CompressorChoice };

// Called while a message box, a file dialog or the compressor choice is up
// (in a headless run, while it is answered), on the thread that shows it:
// input it pushes arrives while the box is up. An empty function clears it.
void setInputUnderModal(std::function<void(ModalKind)> give);

} // namespace compat::testing

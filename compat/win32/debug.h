// The debugger output. Texts go to stderr (as UTF-8) when the debug-output
// switch is on, else they are dropped. The switch is on when the environment
// variable RO2_DEBUG_OUTPUT is set to anything but "" or "0", or after
// setDebugOutputEnabled(true).
#pragma once

#include "compat/win32/types.h"

void OutputDebugStringA(LPCSTR text);

namespace compat {

inline constexpr const char* kDebugOutputVariable = "RO2_DEBUG_OUTPUT";

bool debugOutputEnabled();
void setDebugOutputEnabled(bool enabled);

// Writes a text of the program (ANSI code page) to standard error as UTF-8,
// followed by a line break, whatever the debug-output switch says: for what
// a person starting the program from a terminal must read.
void printToStandardError(LPCSTR text);

} // namespace compat

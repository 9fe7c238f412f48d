// Test view of the cursors: what a cursor handle stands for (a standard cursor
// id or a resource name) and which one SetCursor showed last. Headless runs
// make no real cursors, so tests read this instead of the screen.
#pragma once

#include "compat/win32/window.h"

#include <cstdint>
#include <string>

namespace compat::testing {

struct CursorInfo {
    bool valid = false;    // false for null or a handle that is no cursor
    uint32_t standard = 0; // the IDC_ id of a standard cursor, else 0
    std::string resource;  // the resource name (upper case; "#n" for ids), else empty
};

CursorInfo describeCursor(HCURSOR cursor);
// The cursor of the last SetCursor (null before any, or after SetCursor(null)).
HCURSOR getShownCursor();
// How many times SetCursor ran.
uint64_t getSetCursorCount();

} // namespace compat::testing

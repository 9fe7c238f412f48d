// Injected monitors and display modes, and the record of mode changes.
#pragma once

#include "compat/win32/display.h"

#include <string>
#include <vector>

namespace compat::testing {

struct DisplayModeSpec {
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;
    DWORD frequency;
};

struct MonitorSpec {
    RECT bounds;
    RECT work;
    std::vector<DisplayModeSpec> modes;
    DisplayModeSpec desktop;
};

// Completes a display as SDL reports it: a refresh rate and size where it
// gives none, and the common modes below its desktop that it does not list.
// Injected monitors are used as given.
void completeDisplayModes(MonitorSpec& monitor);

// Replaces SDL's displays for every display call; an empty list restores them.
void setMonitors(std::vector<MonitorSpec> monitors);

struct DisplayChange {
    std::string device;
    bool restore; // a null mode: back to the desktop mode
    DWORD width;
    DWORD height;
    DWORD flags;
};

// The mode changes applied (not tests) since the last call; clears the record.
std::vector<DisplayChange> takeDisplayChanges();

} // namespace compat::testing

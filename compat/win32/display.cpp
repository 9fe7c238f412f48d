/*
 * Answers monitor and display-mode queries from a list of MonitorSpec: the list a test injected
 * through setMonitors, else a new snapshot of SDL's displays completed with default refresh rates
 * and common smaller modes. Monitor handles are the index plus one, and device names are
 * "\\.\DISPLAYn" with n = index + 1, so both are recomputed from the list on every call and the
 * first entry is the primary. Mode changes are checked against the listed modes and appended to a
 * change log that tests drain with takeDisplayChanges; the display itself keeps its mode.
 */
#include "compat/win32/display.h"

#include "compat/testing/display.h"
#include "compat/win32/error.h"
#include "compat/win32/window_internal.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using compat::testing::DisplayModeSpec;
using compat::testing::MonitorSpec;

// Guards injected and changes; monitors() copies injected while holding it.
std::mutex displayLock;
std::vector<MonitorSpec> injected;
std::vector<compat::testing::DisplayChange> changes;

RECT toRect(const SDL_Rect& r) { return RECT{r.x, r.y, r.x + r.w, r.y + r.h}; }

} // namespace

// SDL's offscreen display reports a desktop without a refresh rate and no
// usable mode. Such a display is shown with the values of a common monitor
// (60 Hz; 1024 x 768 when it has no size either). Every display also offers
// the common modes below its desktop that it does not list (a desktop under
// Xvfb or Wayland lists only its own): a full-screen window here never changes
// the display's mode but shows its back buffer scaled to fit with black bars,
// so any smaller mode looks as a mode change would, and a program that picks
// the mode nearest to its picture keeps the picture's aspect.
void compat::testing::completeDisplayModes(MonitorSpec& m)
{
    // A zero desktop width or height replaces bounds, work area and desktop mode with 1024 x 768
    // at the same top-left corner.
    if (m.desktop.width == 0 || m.desktop.height == 0) {
        m.bounds = RECT{m.bounds.left, m.bounds.top, m.bounds.left + 1024, m.bounds.top + 768};
        m.work = m.bounds;
        m.desktop = DisplayModeSpec{1024, 768, 32, 60};
    }
    if (m.desktop.frequency == 0)
        m.desktop.frequency = 60;
    for (DisplayModeSpec& mode : m.modes) {
        if (mode.frequency == 0)
            mode.frequency = 60;
    }
    auto listed = [&m](const DisplayModeSpec& mode) {
        for (const DisplayModeSpec& o : m.modes)
            if (o.width == mode.width && o.height == mode.height)
                return true;
        return false;
    };
    std::vector<DisplayModeSpec> missing;
    // For a 1280 x 1024 desktop that lists only itself, all three modes are appended. For an 800 x
    // 600 desktop only 640 x 480 is appended, because a size equal to the desktop is skipped.
    static const DisplayModeSpec common[] = {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}};
    for (const DisplayModeSpec& mode : common) {
        if (mode.width <= m.desktop.width && mode.height <= m.desktop.height &&
            (mode.width != m.desktop.width || mode.height != m.desktop.height) && !listed(mode))
            missing.push_back(mode);
    }
    // Listing compares width and height only, so a desktop already listed at another refresh rate
    // is not added again.
    if (!listed(m.desktop))
        missing.push_back(m.desktop);
    m.modes.insert(m.modes.end(), missing.begin(), missing.end());
}

namespace {

// The monitors as the display functions see them: injected ones, else SDL's.
std::vector<MonitorSpec> monitors()
{
    {
        std::lock_guard<std::mutex> guard(displayLock);
        // Returns a copy, so callers use the list without holding the lock.
        if (!injected.empty())
            return injected;
    }
    std::vector<MonitorSpec> out;
    // Without SDL video the list is empty, and the handle queries then return null or zero.
    if (!compat::detail::ensureSdlVideo())
        return out;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        MonitorSpec m{};
        SDL_Rect r{};
        SDL_GetDisplayBounds(i, &r);
        m.bounds = toRect(r);
        if (SDL_GetDisplayUsableBounds(i, &r) == 0)
            m.work = toRect(r);
        else
            m.work = m.bounds;
        SDL_DisplayMode mode{};
        // If this fails, desktop stays zero, and completeDisplayModes turns it into 1024 x 768.
        if (SDL_GetDesktopDisplayMode(i, &mode) == 0)
            m.desktop = DisplayModeSpec{static_cast<DWORD>(mode.w), static_cast<DWORD>(mode.h), 32,
                                        static_cast<DWORD>(mode.refresh_rate)};
        int modes = SDL_GetNumDisplayModes(i);
        for (int k = 0; k < modes; ++k) {
            // Every mode is reported at 32 bits per pixel, whatever SDL's pixel format is.
            if (SDL_GetDisplayMode(i, k, &mode) == 0 && mode.w > 0 && mode.h > 0)
                m.modes.push_back(DisplayModeSpec{static_cast<DWORD>(mode.w), static_cast<DWORD>(mode.h), 32,
                                                  static_cast<DWORD>(mode.refresh_rate)});
        }
        compat::testing::completeDisplayModes(m);
        out.push_back(m);
    }
    return out;
}

// Adding one keeps index 0 from becoming a null handle.
HMONITOR toHandle(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1)); }

// Index of a monitor handle, or -1.
int fromHandle(HMONITOR monitor, size_t count)
{
    auto v = reinterpret_cast<uintptr_t>(monitor);
    // With a count of 2, handles 1 and 2 are valid, while 0 and 3 give -1.
    return v >= 1 && v <= count ? static_cast<int>(v - 1) : -1;
}

std::string deviceName(size_t index)
{
    char name[CCHDEVICENAME];
    std::snprintf(name, sizeof(name), "\\\\.\\DISPLAY%zu", index + 1);
    return name;
}

int deviceIndex(LPCSTR device, size_t count)
{
    // A null device means the first monitor.
    if (device == nullptr)
        return count > 0 ? 0 : -1;
    for (size_t i = 0; i < count; ++i) {
        if (deviceName(i) == device)
            return static_cast<int>(i);
    }
    return -1;
}

// Computed in long long so the difference of two int edges cannot overflow; (0,0,10,10) against
// (5,5,20,20) gives 25.
long long overlap(const RECT& a, const RECT& b)
{
    long long w = static_cast<long long>(std::min(a.right, b.right)) - std::max(a.left, b.left);
    long long h = static_cast<long long>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// The squared distance; in double, as across the whole int range it passes 2^64.
double distance(const RECT& r, POINT p)
{
    const long long x = p.x, y = p.y;
    // Right and bottom edges are exclusive, so for a rectangle from 0 to 100, x = 100 is one pixel
    // away.
    const double dx = double(x < r.left ? r.left - x : (x >= r.right ? x - r.right + 1 : 0));
    const double dy = double(y < r.top ? r.top - y : (y >= r.bottom ? y - r.bottom + 1 : 0));
    return dx * dx + dy * dy;
}

HMONITOR fromRect(const RECT& rect, DWORD flags)
{
    auto list = monitors();
    if (list.empty())
        return nullptr;
    // The comparison is strict, so ties keep the earlier monitor and rectangles that only touch a
    // monitor fall through to the flags.
    long long best = 0;
    int found = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        long long a = overlap(rect, list[i].bounds);
        if (a > best) {
            best = a;
            found = static_cast<int>(i);
        }
    }
    if (found >= 0)
        return toHandle(static_cast<size_t>(found));
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return toHandle(0);
    if (flags == MONITOR_DEFAULTTONEAREST) {
        // Summed in long long so that extreme edges cannot overflow before the halving.
        POINT centre{LONG((static_cast<long long>(rect.left) + rect.right) / 2),
                     LONG((static_cast<long long>(rect.top) + rect.bottom) / 2)};
        size_t nearest = 0;
        for (size_t i = 1; i < list.size(); ++i) {
            if (distance(list[i].bounds, centre) < distance(list[nearest].bounds, centre))
                nearest = i;
        }
        return toHandle(nearest);
    }
    // MONITOR_DEFAULTTONULL and any unknown flag value yield nullptr.
    return nullptr;
}

void fillMode(LPDEVMODEA out, const DisplayModeSpec& m)
{
    out->dmPelsWidth = m.width;
    out->dmPelsHeight = m.height;
    out->dmBitsPerPel = m.bitsPerPixel;
    out->dmDisplayFrequency = m.frequency;
    // Only these four fields are written; the rest of the structure keeps the caller's values.
    out->dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
}

} // namespace

namespace compat::testing {

void setMonitors(std::vector<MonitorSpec> list)
{
    std::lock_guard<std::mutex> guard(displayLock);
    // An empty list switches back to SDL's displays.
    injected = std::move(list);
}

std::vector<DisplayChange> takeDisplayChanges()
{
    std::lock_guard<std::mutex> guard(displayLock);
    std::vector<DisplayChange> out;
    out.swap(changes);
    return out;
}

} // namespace compat::testing

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    RECT r{};
    // A null or unknown window falls back to the first monitor unless the flag is
    // MONITOR_DEFAULTTONULL.
    if (window == nullptr || !GetWindowRect(window, &r)) {
        if (flags == MONITOR_DEFAULTTONULL)
            return nullptr;
        return monitors().empty() ? nullptr : toHandle(0);
    }
    return fromRect(r, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect)
        return nullptr;
    return fromRect(*rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    // The pixel at the largest coordinate lies on no monitor (a monitor's
    // right and bottom edges are outside it): an empty rectangle finds none.
    RECT r{point.x, point.y, point.x == INT32_MAX ? point.x : point.x + 1,
           point.y == INT32_MAX ? point.y : point.y + 1};
    return fromRect(r, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info)
{
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto list = monitors();
    int i = fromHandle(monitor, list.size());
    if (i < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    info->rcMonitor = list[static_cast<size_t>(i)].bounds;
    info->rcWork = list[static_cast<size_t>(i)].work;
    info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXA)) {
        auto* ex = reinterpret_cast<MONITORINFOEXA*>(info);
        std::string name = deviceName(static_cast<size_t>(i));
        std::memset(ex->szDevice, 0, sizeof(ex->szDevice));
        // The field is zero-filled and at most 31 bytes are copied, so the name is always
        // NUL-terminated.
        std::memcpy(ex->szDevice, name.c_str(), std::min(name.size(), sizeof(ex->szDevice) - 1));
    }
    return TRUE;
}

BOOL EnumDisplaySettingsA(LPCSTR device, DWORD modeNumber, LPDEVMODEA mode)
{
    if (!mode)
        return FALSE;
    auto list = monitors();
    int i = deviceIndex(device, list.size());
    if (i < 0)
        return FALSE;
    const MonitorSpec& m = list[static_cast<size_t>(i)];
    // Both numbers report the desktop mode, since the mode is never actually changed.
    if (modeNumber == ENUM_CURRENT_SETTINGS || modeNumber == ENUM_REGISTRY_SETTINGS) {
        fillMode(mode, m.desktop);
        return TRUE;
    }
    // Enumeration ends with FALSE one past the last listed mode.
    if (modeNumber >= m.modes.size())
        return FALSE;
    fillMode(mode, m.modes[modeNumber]);
    return TRUE;
}

LONG ChangeDisplaySettingsExA(LPCSTR device, LPDEVMODEA mode, HWND, DWORD flags, LPVOID)
{
    auto list = monitors();
    int i = deviceIndex(device, list.size());
    if (i < 0)
        return DISP_CHANGE_BADPARAM;
    std::string name = deviceName(static_cast<size_t>(i));
    // A null mode records a reset to the registry mode.
    if (mode == nullptr) {
        std::lock_guard<std::mutex> guard(displayLock);
        changes.push_back({name, true, 0, 0, flags});
        return DISP_CHANGE_SUCCESSFUL;
    }
    bool listed = false;
    for (const DisplayModeSpec& m : list[static_cast<size_t>(i)].modes) {
        // A field missing from dmFields matches any value, and frequency and bit depth are never
        // compared. For example, a request with only DM_PELSWIDTH set to 800 accepts any mode 800
        // pixels wide.
        if (((mode->dmFields & DM_PELSWIDTH) == 0 || m.width == mode->dmPelsWidth) &&
            ((mode->dmFields & DM_PELSHEIGHT) == 0 || m.height == mode->dmPelsHeight))
            listed = true;
    }
    if (!listed)
        return DISP_CHANGE_BADMODE;
    // CDS_TEST validates the mode without recording a change.
    if (flags & CDS_TEST)
        return DISP_CHANGE_SUCCESSFUL;
    std::lock_guard<std::mutex> guard(displayLock);
    changes.push_back({name, false, mode->dmPelsWidth, mode->dmPelsHeight, flags});
    return DISP_CHANGE_SUCCESSFUL;
}

LONG ChangeDisplaySettingsA(LPDEVMODEA mode, DWORD flags)
{
    return ChangeDisplaySettingsExA(nullptr, mode, nullptr, flags, nullptr);
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
        {
            auto list = monitors();
            if (list.empty())
                return 0;
            // The screen size is the first monitor's bounds.
            const RECT& b = list[0].bounds;
            return index == SM_CXSCREEN ? b.right - b.left : b.bottom - b.top;
        }
    case SM_CMONITORS:
        return static_cast<int>(monitors().size());
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17; // the dialog host's list boxes draw their scroll bars this wide

    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN:
        {
            auto list = monitors();
            if (list.empty())
                return 0;
            // The virtual screen is the bounding box of all monitor bounds, gaps included.
            RECT u = list[0].bounds;
            for (auto& m : list) {
                u.left = std::min(u.left, m.bounds.left);
                u.top = std::min(u.top, m.bounds.top);
                u.right = std::max(u.right, m.bounds.right);
                u.bottom = std::max(u.bottom, m.bounds.bottom);
            }
            return index == SM_CXVIRTUALSCREEN ? u.right - u.left : u.bottom - u.top;
        }
    default:
        return 0; // frames, borders and captions: the windows have none
    }
}

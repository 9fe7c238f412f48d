/*
 * Implements Window's constructor and destructor, display-mode selection, a raw Win32 window
 * wrapper and the WindowWin32 platform object on top of it. Before creation, WindowWin32's setters
 * only fill a creation parameter; create hands it to the raw window, which may register a fresh
 * class and passes itself as creation data, and afterwards the same setters act on the live
 * handle. The static window procedure finds the raw window through the window's user data and
 * offers each message to its listeners in order until one handles it, then to the full-screen
 * handling, then to the default procedure. Full screen saves the window's rectangle and style, may
 * switch the monitor to the best-scoring display mode, and is undone by leaveFullscreen.
 */
#include "platform/core/WindowWin32.h"

#include "platform/core/AppStartup.h"
#include "platform/util/MessageCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace nuvo::core {

// ---- Window ----

Window::Window() : platform_(new WindowWin32) {}

// The order matters to any stored value whose destructor uses the platform object: it still exists
// while the map is cleared.
Window::~Window()
{
    properties_.clear();
    delete platform_;
}

// ---- creation parameters ----

WindowWin32RawCreateParam::WindowWin32RawCreateParam()
    : owner(GetDesktopWindow()), instance(GetModuleHandleA(nullptr))
{
}

// ---- display modes ----

std::string getMonitorDeviceName(HMONITOR monitor)
{
    MONITORINFOEXA info{};
    // cbSize names the extended structure so that GetMonitorInfoA also fills szDevice; strnlen
    // keeps the copy inside that array even without a terminator.
    info.cbSize = sizeof(MONITORINFOEXA);
    if (!GetMonitorInfoA(monitor, reinterpret_cast<MONITORINFO*>(&info)))
        return {};
    return std::string(info.szDevice, strnlen(info.szDevice, sizeof(info.szDevice)));
}

RECT getMonitorRect(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    // Failure gives an empty rectangle, which callers reject by checking right > left and bottom >
    // top.
    if (!GetMonitorInfoA(monitor, &info))
        return RECT{0, 0, 0, 0};
    return info.rcMonitor;
}

DisplayMode getRegistryDisplayMode(const std::string& device)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    EnumDisplaySettingsA(device.c_str(), 0, &mode);
    std::memset(&mode, 0, sizeof(mode));
    mode.dmSize = sizeof(DEVMODEA);
    // Reads the mode stored in the registry for the device, which serves as the desktop mode the
    // candidates are scored against.
    if (!EnumDisplaySettingsA(device.c_str(), ENUM_REGISTRY_SETTINGS, &mode))
        return DisplayMode{};
    return DisplayMode{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency, mode.dmBitsPerPel};
}

std::vector<DisplayMode> enumDisplayModes(const std::string& device)
{
    std::vector<DisplayMode> modes;
    // Indices count up from 0 until EnumDisplaySettingsA fails; modes keep the order the system
    // reports, duplicates included.
    for (DWORD i = 0;; ++i) {
        DEVMODEA mode{};
        mode.dmSize = sizeof(DEVMODEA);
        if (!EnumDisplaySettingsA(device.c_str(), i, &mode))
            break;
        modes.push_back(DisplayMode{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency, mode.dmBitsPerPel});
    }
    return modes;
}

// Scores a candidate mode m for a width by height request against the desktop mode d; 0 means
// unusable and higher is better.
double scoreDisplayMode(const DisplayMode& m, int width, int height, const DisplayMode& d)
{
    const double w = static_cast<double>(static_cast<uint32_t>(width));
    const double h = static_cast<double>(static_cast<uint32_t>(height));
    // Modes smaller than the request or under 16 bits per pixel score 0; a negative width or
    // height turns into a huge unsigned value, so then every mode scores 0.
    if (m.width < static_cast<uint32_t>(width) || m.height < static_cast<uint32_t>(height) || m.bitsPerPixel < 16)
        return 0.0;
    const double dw = d.width, dh = d.height, mw = m.width, mh = m.height;
    double sx = dw / mw, sy = dh / mh;
    // s is the factor that fits the mode inside the desktop, the smaller of the two ratios.
    double s = sy < sx ? sy : sx;
    // One minus the gap between the aspect ratios, held at 0 from below; for a 1920x1080 desktop
    // and a 640x480 mode that is 1 - |1.778 - 1.333| = 0.556. The negated test also turns NaN into
    // 0.
    double aspect = 1.0 - std::fabs(dw / dh - mw / mh);
    if (!(aspect > 0.0))
        aspect = 0.0;
    // The area term dominates: with a 1920x1080 desktop and a 640x480 request at 32 bits, 640x480
    // scores 5.6 + 75000 + 1, 800x600 scores 5.6 + 48000 + 1 and 1920x1080 scores 10 + 14815 + 1,
    // so the smallest mode that fits wins.
    return 10.0 * aspect + 100000.0 * (w * h * s * s) / (dw * dh) + (m.bitsPerPixel >= 24 ? 1.0 : 0.0);
}

bool findBestDisplayMode(HMONITOR monitor, DisplayMode* out, int width, int height)
{
    std::string device = getMonitorDeviceName(monitor);
    DisplayMode desktop = getRegistryDisplayMode(device);
    // Without a usable desktop mode no candidate can be scored.
    if (desktop.width == 0 || desktop.height == 0)
        return false;
    double bestScore = 0.0;
    DisplayMode best;
    for (const DisplayMode& m : enumDisplayModes(device)) {
        double score = scoreDisplayMode(m, width, height, desktop);
        // Strictly greater, so among equal scores the first mode listed is kept.
        if (score > bestScore) {
            bestScore = score;
            best = m;
        }
    }
    // False both when nothing scored above 0 and when there is nowhere to store the result.
    if (!(bestScore > 0.0) || out == nullptr)
        return false;
    *out = best;
    return true;
}

// ---- raw window ----

namespace {

const char* kFullscreenFailedCaption = "Error: changeToFullscreen failed.";

} // namespace

WindowWin32Raw::~WindowWin32Raw()
{
    // Leaves full screen and destroys the window before listeners are told, so they hear of it
    // with the display already restored.
    destroy();
    // A snapshot: a listener may remove others (or itself) while told.
    std::vector<WindowWin32RawListener*> snapshot = listeners_;
    for (WindowWin32RawListener* l : snapshot) {
        // A listener removed by an earlier one during this loop is skipped.
        if (isListening(l))
            l->onRawWindowDestroy();
    }
    listeners_.clear();
}

bool WindowWin32Raw::isListening(WindowWin32RawListener* listener) const
{
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void WindowWin32Raw::addListener(WindowWin32RawListener* listener)
{
    // Null and repeated listeners are ignored, so each registered listener is called once per
    // message.
    if (listener && !isListening(listener))
        listeners_.push_back(listener);
}

void WindowWin32Raw::removeListener(WindowWin32RawListener* listener)
{
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end())
        listeners_.erase(it);
}

void WindowWin32Raw::destroy()
{
    // Restores the display first; this does nothing when the window is not in full screen.
    leaveFullscreen();
    if (handle_ != nullptr) {
        // The handle may already name a window the system has destroyed.
        if (IsWindow(handle_))
            DestroyWindow(handle_);
        handle_ = nullptr;
    }
}

bool WindowWin32Raw::create(const WindowWin32RawCreateParam& p)
{
    std::string className = p.className;
    // Without a class name a new class is registered for this window; the counter makes each
    // generated name distinct.
    if (className.empty()) {
        static int classCounter = 0;
        char name[64];
        std::snprintf(name, sizeof(name), "vantoric WindowWin32RawCreateParam %d", classCounter++);
        className = name;
        HCURSOR cursor = p.cursor ? p.cursor : LoadCursorA(nullptr, IDC_ARROW);
        ATOM atom;
        // The major version byte of GetVersion decides the call: above 3 it registers with
        // WNDCLASSEXA, which carries the small icon, otherwise with WNDCLASSA, which has no small
        // icon.
        if (LOBYTE(GetVersion()) > 3) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof(WNDCLASSEXA);
            wc.style = CS_BYTEALIGNWINDOW | CS_OWNDC | CS_DBLCLKS;
            wc.lpfnWndProc = &WindowWin32Raw::windowProc;
            wc.hInstance = p.instance;
            wc.hIcon = p.icon;
            wc.hCursor = cursor;
            wc.lpszClassName = className.c_str();
            wc.hIconSm = p.smallIcon;
            atom = RegisterClassExA(&wc);
        } else {
            WNDCLASSA wc{};
            wc.style = CS_BYTEALIGNWINDOW | CS_OWNDC | CS_DBLCLKS;
            wc.lpfnWndProc = &WindowWin32Raw::windowProc;
            wc.hInstance = p.instance;
            wc.hIcon = p.icon;
            wc.hCursor = cursor;
            wc.lpszClassName = className.c_str();
            atom = RegisterClassA(&wc);
        }
        if (atom == 0)
            return false;
    }
    int width = p.width, height = p.height;
    // The size is meant for the client area; AdjustWindowRectEx grows it by the frame of the given
    // styles and menu to get the outer size.
    if (p.clientSize) {
        RECT r{0, 0, p.width, p.height};
        AdjustWindowRectEx(&r, p.style, p.menu != nullptr, p.exStyle);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    int x = p.x, y = p.y;
    // When centred, x and y are offsets from the centred spot: a 1920-pixel-wide screen, an
    // 800-pixel window and x 0 give x 560. A window taller than the screen is moved so its top
    // edge stays at 0.
    if (p.centered && x != CW_USEDEFAULT && y != CW_USEDEFAULT) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2 + x;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2 + y;
        if (y < 0)
            y = 0;
    }
    if (handle_ != nullptr)
        return false;
    // this travels as the creation data; windowProc picks it up at WM_CREATE.
    HWND h = CreateWindowExA(p.exStyle, className.c_str(), p.title.c_str(), p.style, x, y, width, height, p.owner,
                             p.menu, p.instance, this);
    if (h == nullptr)
        return false;
    handle_ = h;
    return true;
}

LRESULT WindowWin32Raw::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // Before WM_CREATE the user data is empty, so earlier messages take the default procedure;
        // afterwards every message finds the raw window. handle_ is set here so handlers run
        // during creation can already use it.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        if (auto* raw = static_cast<WindowWin32Raw*>(cs->lpCreateParams))
            raw->handle_ = window;
    }
    auto* raw = reinterpret_cast<WindowWin32Raw*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (raw == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    return raw->handleMessage(window, message, wParam, lParam);
}

LRESULT WindowWin32Raw::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCDESTROY is the window's last message; clearing the handle stops later calls from using
    // a dead one.
    if (message == WM_NCDESTROY)
        handle_ = nullptr;
    // A snapshot: listeners add and remove themselves during the calls.
    std::vector<WindowWin32RawListener*> snapshot = listeners_;
    for (WindowWin32RawListener* l : snapshot) {
        if (!isListening(l))
            continue;
        // A listener leaves handled true to end the search with its result, or sets it false to
        // pass the message on.
        bool handled = true;
        LRESULT result = l->onRawMessage(window, message, wParam, lParam, handled);
        if (handled)
            return result;
    }
    LRESULT result = 0;
    if (handleFullscreenMessage(message, wParam, lParam, result))
        return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

bool WindowWin32Raw::handleFullscreenMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_ACTIVATEAPP:
        // Only on systems with one monitor does the window follow activation.
        if (GetSystemMetrics(SM_CMONITORS) <= 1) {
            if (fullscreen_.request) {
                // When full screen is requested, activation restores the minimised window and
                // enters full screen again at the requested size, and deactivation leaves full
                // screen and minimises the window; without a request, deactivation only leaves
                // full screen.
                if (wParam) {
                    OpenIcon(handle_);
                    changeToFullscreen(fullscreen_.requestedWidth, fullscreen_.requestedHeight);
                } else {
                    leaveFullscreen();
                    CloseWindow(handle_);
                }
            } else if (!wParam) {
                leaveFullscreen();
            }
        }
        // These cases return false so the listener result is not replaced and the default
        // procedure still runs.
        return false;
    case WM_WINDOWPOSCHANGING:
        if (fullscreen_.fullscreen) {
            RECT r = getMonitorRect(fullscreen_.monitor);
            // While full screen, every move or resize is forced to cover the monitor, unless its
            // rectangle is empty.
            if (r.right > r.left && r.bottom > r.top) {
                auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
                pos->x = r.left;
                pos->y = r.top;
                pos->cx = r.right - r.left;
                pos->cy = r.bottom - r.top;
            }
        }
        return false;
    case WM_DISPLAYCHANGE:
        // After a display change the window is fitted to the monitor's new rectangle.
        if (fullscreen_.fullscreen) {
            RECT r = getMonitorRect(fullscreen_.monitor);
            if (r.right > r.left && r.bottom > r.top)
                SetWindowPos(handle_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        }
        return false;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before comparing; answering 1 and
        // claiming the message keeps the screensaver from starting while full screen.
        if (fullscreen_.fullscreen && (wParam & 0xFFF0u) == SC_SCREENSAVE) {
            result = 1;
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool WindowWin32Raw::changeDisplayMode(int width, int height, int& outWidth, int& outHeight, HMONITOR& outMonitor)
{
    DisplayMode best;
    HMONITOR monitor = MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST);
    // The monitor nearest the window is tried first, then the primary one.
    bool found = findBestDisplayMode(monitor, &best, width, height);
    if (!found) {
        monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
        found = findBestDisplayMode(monitor, &best, width, height);
    }
    const char* caption = util::translate(kFullscreenFailedCaption);
    if (!found) {
        MessageBoxA(handle_,
                    util::translate("Cannot find a suitable display mode.\nCannot use fullscreen-mode in this computer "
                                    "or current settings.\nPlease use window-mode or change related settings."),
                    caption, MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL);
        return false;
    }
    // Width and height come from the overrides when nonzero, else from the best mode; bit depth
    // and frequency are requested only when set, otherwise the system chooses them.
    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmPelsWidth = fullscreen_.widthOverride ? static_cast<DWORD>(fullscreen_.widthOverride) : best.width;
    mode.dmPelsHeight = fullscreen_.heightOverride ? static_cast<DWORD>(fullscreen_.heightOverride) : best.height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (fullscreen_.bitsPerPixel) {
        mode.dmBitsPerPel = static_cast<DWORD>(fullscreen_.bitsPerPixel);
        mode.dmFields |= DM_BITSPERPEL;
    }
    if (fullscreen_.frequency) {
        mode.dmDisplayFrequency = static_cast<DWORD>(fullscreen_.frequency);
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    std::string device = getMonitorDeviceName(monitor);
    // A test run first, so an unusable mode is reported without the display having changed.
    if (ChangeDisplaySettingsExA(device.c_str(), &mode, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL) {
        MessageBoxA(handle_,
                    util::translate("Cannot change display settings immediately.\nCannot use fullscreen-mode in this "
                                    "computer or current settings.\nPlease use window-mode or change related settings."),
                    caption, MB_TOPMOST | MB_SETFOREGROUND);
        return false;
    }
    // CDS_FULLSCREEN makes the change temporary, not stored in the registry. On failure the window
    // is hidden while the message box is up and shown again afterwards.
    if (ChangeDisplaySettingsExA(device.c_str(), &mode, nullptr, CDS_FULLSCREEN, nullptr) != DISP_CHANGE_SUCCESSFUL) {
        ShowWindow(handle_, SW_HIDE);
        MessageBoxA(nullptr,
                    util::translate("Failed to change display settings.\nCannot use fullscreen-mode in this computer or "
                                    "current settings.\nPlease use window-mode or change related settings."),
                    caption, MB_OK);
        ShowWindow(handle_, SW_SHOW);
        return false;
    }
    // The outputs are written only on success.
    outWidth = static_cast<int>(mode.dmPelsWidth);
    outHeight = static_cast<int>(mode.dmPelsHeight);
    outMonitor = monitor;
    return true;
}

bool WindowWin32Raw::changeToFullscreen(int width, int height)
{
    // Calling again while already full screen changes nothing.
    if (fullscreen_.fullscreen)
        return true;
    int w = 0, h = 0;
    HMONITOR monitor = nullptr;
    // Keeping the display mode means covering the monitor at its current size; modeChanged records
    // whether leaveFullscreen must restore the display.
    if (fullscreen_.noChange) {
        monitor = MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST);
        RECT r = getMonitorRect(monitor);
        w = r.right - r.left;
        h = r.bottom - r.top;
        fullscreen_.modeChanged = false;
    } else {
        if (!changeDisplayMode(width, height, w, h, monitor))
            return false;
        fullscreen_.modeChanged = true;
    }
    // The rectangle and style are saved before they change, for leaveFullscreen to restore.
    GetWindowRect(handle_, &fullscreen_.savedRect);
    fullscreen_.savedStyle = static_cast<uint32_t>(GetWindowLongA(handle_, GWL_STYLE));
    SetWindowLongA(handle_, GWL_STYLE, static_cast<LONG>(0x86000000u));
    SetWindowLongA(handle_, GWL_EXSTYLE,
                   static_cast<LONG>(static_cast<uint32_t>(GetWindowLongA(handle_, GWL_EXSTYLE)) | WS_EX_TOPMOST));
    // SWP_FRAMECHANGED makes the new styles take effect without moving or sizing the window.
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    RECT r = getMonitorRect(monitor);
    SetWindowPos(handle_, HWND_TOPMOST, r.left, r.top, w, h, SWP_SHOWWINDOW);
    InvalidateRect(handle_, nullptr, TRUE);
    // The flag is set only after the window is placed, so WM_WINDOWPOSCHANGING does not yet force
    // the monitor rectangle on these calls.
    fullscreen_.fullscreen = true;
    fullscreen_.fullscreenWidth = w;
    fullscreen_.fullscreenHeight = h;
    fullscreen_.monitor = monitor;
    return true;
}

void WindowWin32Raw::leaveFullscreen()
{
    if (!fullscreen_.fullscreen)
        return;
    // Cleared first, so the restoring SetWindowPos calls are no longer forced to the monitor
    // rectangle.
    fullscreen_.fullscreen = false;
    // A null mode goes back to the registry settings of the monitor used.
    if (fullscreen_.modeChanged)
        ChangeDisplaySettingsExA(getMonitorDeviceName(fullscreen_.monitor).c_str(), nullptr, nullptr, 0, nullptr);
    // Without a window only the display is restored.
    if (handle_ == nullptr)
        return;
    uint32_t visible = static_cast<uint32_t>(GetWindowLongA(handle_, GWL_STYLE)) & WS_VISIBLE;
    // The saved style comes back, but the current visibility is kept.
    SetWindowLongA(handle_, GWL_STYLE, static_cast<LONG>((fullscreen_.savedStyle & ~WS_VISIBLE) | visible));
    SetWindowLongA(handle_, GWL_EXSTYLE,
                   static_cast<LONG>(static_cast<uint32_t>(GetWindowLongA(handle_, GWL_EXSTYLE)) & ~WS_EX_TOPMOST));
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    const RECT& s = fullscreen_.savedRect;
    // If the saved rectangle no longer lies on any monitor, only its size is restored and the
    // window keeps its position.
    if (MonitorFromRect(&s, MONITOR_DEFAULTTONULL) != nullptr)
        SetWindowPos(handle_, HWND_NOTOPMOST, s.left, s.top, s.right - s.left, s.bottom - s.top, 0);
    else
        SetWindowPos(handle_, HWND_NOTOPMOST, 0, 0, s.right - s.left, s.bottom - s.top, SWP_NOMOVE);
    InvalidateRect(handle_, nullptr, TRUE);
}

// ---- WindowWin32 ----

void WindowWin32::changeStyle(uint32_t clear, uint32_t set, uint32_t exClear, uint32_t exSet)
{
    // Before creation the change is only recorded in the creation parameter.
    if (!created_) {
        param_.style = (param_.style & ~clear) | set;
        param_.exStyle = (param_.exStyle & ~exClear) | exSet;
        return;
    }
    HWND h = raw_.getHandle();
    // Created but without a live window: nothing changes.
    if (h == nullptr)
        return;
    uint32_t style = static_cast<uint32_t>(GetWindowLongA(h, GWL_STYLE));
    uint32_t exStyle = static_cast<uint32_t>(GetWindowLongA(h, GWL_EXSTYLE));
    SetWindowLongA(h, GWL_STYLE, static_cast<LONG>((style & ~clear) | set));
    SetWindowLongA(h, GWL_EXSTYLE, static_cast<LONG>((exStyle & ~exClear) | exSet));
    SetWindowPos(h, nullptr, 0, 0, 0, 0, 0x27);
}

void WindowWin32::setTitle(const std::string& text)
{
    if (!created_)
        param_.title = text;
    else if (raw_.getHandle())
        SetWindowTextA(raw_.getHandle(), text.c_str());
}

void WindowWin32::setStyleStandard() { changeStyle(0xFFFFFFFFu, 0x06CF0000u, 0xFFFFFFFFu, 0); }

// Drops the sizing frame and maximise box, keeps a caption.
void WindowWin32::setStyleFixedFrame() { changeStyle(WS_THICKFRAME | WS_MAXIMIZEBOX, WS_CAPTION, 0, 0); }

void WindowWin32::setResizable(bool resizable)
{
    if (resizable)
        changeStyle(0, WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 0);
    else
        changeStyle(WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 0, 0);
}

void WindowWin32::setStylePopup() { changeStyle(~0xFF3BFFFFu, WS_POPUP, WS_EX_DLGMODALFRAME, 0); }

void WindowWin32::setMinimizeBox(bool on)
{
    on ? changeStyle(0, WS_MINIMIZEBOX, 0, 0) : changeStyle(WS_MINIMIZEBOX, 0, 0, 0);
}

void WindowWin32::setMaximizeBox(bool on)
{
    on ? changeStyle(0, WS_MAXIMIZEBOX, 0, 0) : changeStyle(WS_MAXIMIZEBOX, 0, 0, 0);
}

void WindowWin32::setPositionDefault()
{
    // Position setters act only before creation; afterwards they change nothing.
    if (created_)
        return;
    param_.centered = false;
    param_.x = param_.y = CW_USEDEFAULT;
}

void WindowWin32::setPositionCentered()
{
    if (created_)
        return;
    param_.centered = true;
    // Centred with zero offsets; create computes the real position from the screen size.
    param_.x = param_.y = 0;
}

void WindowWin32::setPosition(int x, int y)
{
    if (created_)
        return;
    param_.centered = false;
    param_.x = x;
    param_.y = y;
}

void WindowWin32::setSizeDefault()
{
    if (created_)
        return;
    param_.clientSize = false;
    param_.width = param_.height = CW_USEDEFAULT;
}

void WindowWin32::setClientSize(int width, int height)
{
    if (!created_) {
        param_.clientSize = true;
        param_.width = width;
        param_.height = height;
        return;
    }
    HWND h = raw_.getHandle();
    if (h == nullptr)
        return;
    RECT r{0, 0, width, height};
    // Computed from the window's current styles and with no menu.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)));
    SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

void WindowWin32::setWindowSize(int width, int height)
{
    if (!created_) {
        param_.clientSize = false;
        param_.width = width;
        param_.height = height;
        return;
    }
    if (HWND h = raw_.getHandle())
        SetWindowPos(h, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void WindowWin32::setOwner(Window* owner)
{
    // Only before creation, and only an owner whose platform object is a WindowWin32; otherwise
    // the owner stays the desktop window set by the parameter's constructor.
    if (created_ || owner == nullptr)
        return;
    if (auto* other = dynamic_cast<WindowWin32*>(owner->getPlatform()))
        param_.owner = other->getHandle();
}

void WindowWin32::setIcon(const char* resourceName)
{
    if (created_)
        return;
    HINSTANCE module = GetModuleHandleA(nullptr);
    param_.icon = LoadIconA(module, resourceName);
    // The small icon is loaded at the system's small-icon size and shared, so the same resource
    // loaded again gives the same icon.
    param_.smallIcon = static_cast<HICON>(LoadImageA(module, resourceName, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

// A width or height of 0 makes the product 0, so no content size is set.
bool WindowWin32::hasContentSize() { return contentWidth_ * contentHeight_ > 0; }

void WindowWin32::setContentSize(int width, int height)
{
    // Before creation the content size also becomes the client size the window is created with.
    if (!created_) {
        param_.clientSize = true;
        param_.width = width;
        param_.height = height;
    }
    contentWidth_ = width;
    contentHeight_ = height;
}

// Without a content size, the client area stands in.
Size WindowWin32::getContentSize() { return hasContentSize() ? Size(contentWidth_, contentHeight_) : getClientSize(); }

Size WindowWin32::getClientSize()
{
    RECT r{};
    // With no window GetClientRect fails and the size is 0 by 0.
    if (!GetClientRect(raw_.getHandle(), &r))
        return Size(0, 0);
    return Size(r.right - r.left, r.bottom - r.top);
}

void WindowWin32::fitClientSizeToContent()
{
    Size s = getContentSize();
    setClientSize(s.width, s.height);
}

Point WindowWin32::getPosition()
{
    if (!created_)
        return Point(0, 0);
    RECT r{};
    if (!GetWindowRect(raw_.getHandle(), &r))
        return Point(0, 0);
    return Point(r.left, r.top);
}

bool WindowWin32::setFullscreen(bool on)
{
    // Asking for the current state succeeds without calling the handler.
    if (on == fullscreen_)
        return true;
    // With a handler, it decides; the flag changes only when it reports success. Without one, only
    // the flag changes.
    if (fullscreenHandler_) {
        bool r = fullscreenHandler_->onFullscreenChanged(on);
        if (r)
            fullscreen_ = on;
        return r;
    }
    fullscreen_ = on;
    return true;
}

bool WindowWin32::isFullscreen() { return fullscreen_; }

bool WindowWin32::getFullscreenFlag() { return fullscreen_; }

bool WindowWin32::create()
{
    // A window is created once; a second call returns false.
    if (created_)
        return false;
    // A failed creation leaves created_ false, so the setters still fill the parameter and create
    // can be tried again.
    if (!raw_.create(param_))
        return false;
    created_ = true;
    return true;
}

void WindowWin32::update() {}

void WindowWin32::show()
{
    if (HWND h = raw_.getHandle())
        ShowWindow(h, getAppShowState());
}

void WindowWin32::showDefault()
{
    if (HWND h = raw_.getHandle())
        ShowWindow(h, SW_SHOWDEFAULT);
}

void WindowWin32::destroy() { raw_.destroy(); }

bool WindowWin32::hasFocus()
{
    if (!created_)
        return false;
    HWND h = raw_.getHandle();
    // True only when the focus is on the window itself, not on a child of it.
    return h != nullptr && GetFocus() == h;
}

// A null handler returns setFullscreen to changing only the flag.
void WindowWin32::setFullscreenImpl(WindowWin32FullscreenImpl* handler) { fullscreenHandler_ = handler; }

} // namespace nuvo::core

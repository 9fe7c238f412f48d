/*
 * Emulates Win32 windows on top of SDL, using one registry of classes and windows guarded by a
 * single mutex. Each window copies its class at creation and gets a counter value as its handle.
 * It is backed by an SDL window, or, when no video is available, only by a stored RECT.
 * SendMessageA and DispatchMessageA call the window's procedure directly. translateSdlEvent turns
 * SDL events into MSG entries for the message queue, and the window's own thread repaints through
 * the invalid flag. A SIGUSR1 handler, a pipe and a reader thread turn raise requests into an SDL
 * event.
 */
#include "compat/win32/window.h"

#include "compat/win32/input.h"

#include "compat/testing/headless.h"
#include "compat/testing/window.h"
#include "compat/win32/codepage.h"
#include "compat/win32/dialog.h"
#include "compat/win32/error.h"
#include "compat/win32/kernel.h"
#include "compat/win32/resource.h"
#include "compat/win32/window_internal.h"
#include "compat/winmm/joystick.h"
#include "compat/winmm/mmtime.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <cctype>

namespace compat::detail {
namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127. Class names and icon keys
// are compared through this lowered form.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// CreateWindowExA copies the whole class into each window. Changing GWLP_WNDPROC, or unregistering
// the class later, therefore touches only that copy.
struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
};

// Held by shared_ptr, so a caller that found a window keeps a live object even after DestroyWindow
// erases it from the registry.
struct WindowData {
    HWND handle = nullptr;
    WindowClass cls;
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    DWORD thread = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    HWND owner = nullptr;
    std::string title;
    bool visible = false;
    bool minimized = false;
    // Set by exposure, resizing, ShowWindow and InvalidateRect, and cleared by ValidateRect.
    // findInvalidWindow reports it only to the window's own thread.
    bool invalid = false;
    // Set at the start of DestroyWindow. A nested DestroyWindow from WM_DESTROY then returns
    // FALSE, and the raise, repaint and device-change searches skip the window.
    bool destroying = false;
    RECT rect{}; // outer = client, screen coordinates; used when SDL gives no window
    int backBufferWidth = 0; // a full-screen device's back buffer, 0 when none
    int backBufferHeight = 0;
    bool placementKept = false; // the windowed place below is restored after full screen
    int windowedX = 0;
    int windowedY = 0;
    int windowedWidth = 0;
    int windowedHeight = 0;
};

// A single mutex guards the class map, the window maps and focus. Atoms count up from nextAtom and
// are not reused after UnregisterClassA.
struct Registry {
    std::mutex lock;
    std::map<std::string, WindowClass> classes;
    ATOM nextAtom = 0xC000;
    std::map<uintptr_t, std::shared_ptr<WindowData>> windows; // creation order by handle value
    std::unordered_map<Uint32, HWND> bySdlId;
    // Handles are plain counters, never dereferenced, stepping by 0x10 (0x10000, 0x10010, and so
    // on). The desktop value 0x10 and the icon sentinel 0x20 lie below the first one.
    uintptr_t nextHandle = 0x10000;
    HWND focus = nullptr;
};

Registry& registry()
{
    // Allocated once and never freed, so the registry stays usable in code that runs during static
    // destruction.
    static Registry* r = new Registry;
    return *r;
}

const HWND kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10));

// Returns null for any handle not in the map, including the desktop handle.
std::shared_ptr<WindowData> find(HWND window)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.windows.find(reinterpret_cast<uintptr_t>(window));
    return it == r.windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowData> findOrFail(HWND window)
{
    auto w = find(window);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

HWND bySdlId(Uint32 id)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.bySdlId.find(id);
    return it == r.bySdlId.end() ? nullptr : it->second;
}

void setInvalid(const std::shared_ptr<WindowData>& w, bool invalid)
{
    std::lock_guard<std::mutex> guard(registry().lock);
    w->invalid = invalid;
}

// Without SDL, the stored rect is the answer. With a full-screen back buffer, the size reported is
// the buffer's, not the window's: a 1920x1080 window with an 800x600 buffer gives a client area of
// 800x600.
RECT currentRect(const WindowData& w)
{
    if (!w.sdl)
        return w.rect;
    int x = 0, y = 0, cx = 0, cy = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    SDL_GetWindowSize(w.sdl, &cx, &cy);
    if (w.backBufferWidth > 0 && w.backBufferHeight > 0) {
        cx = w.backBufferWidth;
        cy = w.backBufferHeight;
    }
    return RECT{x, y, x + cx, y + cy};
}

void applyStyle(WindowData& w)
{
    if (!w.sdl)
        return;
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    // WS_CAPTION is compared as a whole mask, so the window keeps its border only when every bit
    // of the mask is set.
    SDL_SetWindowBordered(w.sdl, (w.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w.sdl, (w.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

// A null text gives an empty string. If the ANSI-to-UTF-8 conversion fails, the raw bytes are used
// unchanged.
std::string toUtf8(const char* text)
{
    std::string out;
    if (text && !ansiToUtf8(text, out))
        out = text;
    return out;
}

// Icons: BMP images of the program's resources, as SDL surfaces.
struct Icon {
    SDL_Surface* surface = nullptr;
};

// Caches loaded icons by key for the rest of the process. DestroyIcon does nothing, so a shared
// handle stays valid for every caller.
std::map<std::string, HICON>& sharedIcons()
{
    static auto* m = new std::map<std::string, HICON>;
    return *m;
}

// Returned for a null instance. iconSurface maps it to no surface, so such windows keep SDL's
// default icon.
HICON systemIcon() { return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x20)); }

SDL_Surface* iconSurface(HICON icon)
{
    if (!icon || icon == systemIcon())
        return nullptr;
    return reinterpret_cast<Icon*>(icon)->surface;
}

// Integer resources are keyed as "#" plus their number, for example "#101", and names are keyed in
// lower case, so "App" and "APP" share one icon. Failures are not cached, so a later call tries
// again.
HICON loadIcon(HINSTANCE instance, LPCSTR name)
{
    if (instance == nullptr)
        return systemIcon();
    std::string key;
    if (IS_INTRESOURCE(name)) {
        key = '#';
        key += std::to_string(reinterpret_cast<uintptr_t>(name));
    } else {
        key = lower(name ? name : "");
    }
    auto it = sharedIcons().find(key);
    if (it != sharedIcons().end())
        return it->second;
    HRSRC res = FindResourceA(instance, name, RT_ICON);
    if (!res)
        return nullptr;
    HGLOBAL data = LoadResource(instance, res);
    const void* bytes = LockResource(data);
    DWORD size = SizeofResource(instance, res);
    if (!bytes || size == 0)
        return nullptr;
    // The resource must hold a BMP image. The final argument 1 makes SDL close the memory stream
    // itself.
    SDL_Surface* surface = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1);
    if (!surface)
        return nullptr;
    auto* icon = new Icon{surface};
    HICON handle = reinterpret_cast<HICON>(icon);
    sharedIcons()[key] = handle;
    return handle;
}

} // namespace

namespace {

// Filled by ensureSdlVideo when video cannot be used, and handed out by openDisplay.
std::string& videoProblem()
{
    static auto* text = new std::string;
    return *text;
}

// Drivers that draw into memory only: a person sees nothing of their windows.
bool showsNothing(const char* driver)
{
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Example output: `DISPLAY is not set, WAYLAND_DISPLAY is not set`.
std::string describeDisplayVariables()
{
    std::string out;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (!out.empty())
            out += ", ";
        out += name;
        out += value ? "=\"" + std::string(value) + "\"" : std::string(" is not set");
    }
    return out;
}

// Raise requests of another copy of the program (see askMutexOwnerToRaise):
// the signal handler only writes a byte to a pipe; a thread turns it into an
// SDL event, which the window thread answers by raising its windows.
int raisePipe[2] = {-1, -1};
// Stays 0 until listenForRaiseRequests registers a type. The reader thread also checks for SDL's
// out-of-types value.
std::atomic<Uint32> raiseEventType{0};

// Does only a write, which is safe inside a signal handler, and restores errno so the interrupted
// code sees its own value. The write end is non-blocking, so a full pipe drops the byte instead of
// stalling the handler.
void onRaiseSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(raisePipe[1], &byte, 1);
    errno = saved;
}

// Collects the SDL windows under the lock but calls SDL after releasing it, so SDL work never
// holds the registry mutex. Minimized windows are restored first, because raising alone would
// leave them minimized.
void raiseAllWindows()
{
    std::vector<SDL_Window*> shown;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto& [value, w] : r.windows)
            if (w->sdl && w->visible && !w->destroying)
                shown.push_back(w->sdl);
    }
    for (SDL_Window* window : shown) {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(window);
        SDL_RaiseWindow(window);
    }
}

} // namespace

// The handler is installed only after the pipe and its reader exist, so the handler's write always
// has an open descriptor. If pipe2 fails, SIGUSR1 keeps its previous action.
void listenForRaiseRequests()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(raisePipe, O_CLOEXEC) != 0)
            return;
        ::fcntl(raisePipe[1], F_SETFL, O_NONBLOCK);
        raiseEventType.store(SDL_RegisterEvents(1));
        std::thread([] {
            char byte;
            for (;;) {
                ssize_t n = ::read(raisePipe[0], &byte, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                SDL_Event event{};
                event.type = raiseEventType.load();
                // A request that arrives before video is initialised is dropped rather than
                // queued.
                if (event.type != static_cast<Uint32>(-1) && SDL_WasInit(SDL_INIT_VIDEO))
                    SDL_PushEvent(&event);
            }
        }).detach();
        struct sigaction action {};
        action.sa_handler = onRaiseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &action, nullptr);
    });
}

// Runs once per process. The result is kept, so a failed start is not retried. The hints are set
// before SDL_InitSubSystem because SDL reads them during initialisation.
bool ensureSdlVideo()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
        disableSdlPollSentinels();
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!ok) {
            videoProblem() = describeDisplayVariables() + "; SDL: " + SDL_GetError();
        } else if (!compat::testing::isHeadless() && showsNothing(SDL_GetCurrentVideoDriver())) {
            // Without a display SDL falls back to drawing into memory: a run
            // that is not headless would go on with a window nobody sees.
            videoProblem() = describeDisplayVariables() + "; SDL found no display, only its \"" +
                             std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") +
                             "\" driver, which shows nothing";
            // Shuts video down again, so later window creation takes the no-SDL path instead of
            // drawing into memory.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            ok = false;
        }
        // Loaded once for the process: unloading the GL driver with the last
        // window would only load it again for the next one.
        if (ok)
            SDL_GL_LoadLibrary(nullptr);
        // Windows get a depth-stencil buffer: a Direct3D device draws its back
        // buffer and automatic depth-stencil there when they fit.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        // Set even when video failed; the attributes then simply go unused.
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    });
    return ok;
}

HWND windowFromSdlId(Uint32 id) { return bySdlId(id); }

// Records the windowed place only once. Later calls do nothing until setWindowBackBufferSize
// clears the back buffer, so entering full screen twice still restores the first place.
void keepWindowedPlacement(HWND window)
{
    auto w = find(window);
    if (!w || !w->sdl || w->placementKept)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &width, &height);
    std::lock_guard<std::mutex> guard(registry().lock);
    w->windowedX = x;
    w->windowedY = y;
    w->windowedWidth = width;
    w->windowedHeight = height;
    w->placementKept = true;
}

// A width or height of zero or less clears both dimensions. Clearing also restores a kept
// placement, and the SDL calls are made outside the lock.
void setWindowBackBufferSize(HWND window, int width, int height)
{
    auto w = find(window);
    if (!w)
        return;
    bool restore = false;
    int x = 0, y = 0, cx = 0, cy = 0;
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        w->backBufferWidth = width > 0 && height > 0 ? width : 0;
        w->backBufferHeight = width > 0 && height > 0 ? height : 0;
        if (w->backBufferWidth == 0 && w->placementKept) {
            restore = true;
            x = w->windowedX;
            y = w->windowedY;
            cx = w->windowedWidth;
            cy = w->windowedHeight;
            w->placementKept = false;
        }
    }
    // Back in a window: where it was before full screen, whatever the display
    // (or its absent window manager) did with it meanwhile.
    if (restore && w->sdl) {
        // The size is restored only if one was recorded; the position is always restored.
        if (cx > 0 && cy > 0)
            SDL_SetWindowSize(w->sdl, cx, cy);
        SDL_SetWindowPosition(w->sdl, x, y);
    }
}

// Maps window pixels onto a centred, letterboxed back buffer. Example: a 1280x720 window with an
// 800x600 buffer gives an image 960 wide with 160-pixel bars, and a pointer at (640, 360) maps to
// (400, 300). Without a back buffer the coordinates are unchanged.
void mapPointerToClient(HWND window, int& x, int& y)
{
    auto w = find(window);
    if (!w || !w->sdl)
        return;
    int bw, bh;
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        bw = w->backBufferWidth;
        bh = w->backBufferHeight;
    }
    if (bw <= 0 || bh <= 0)
        return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w->sdl, &ww, &wh);
    if (ww <= 0 || wh <= 0)
        return;
    // The back buffer fills the window's width or height, centred.
    long long sw = ww, sh = wh;
    // Both products are computed in long long so large sizes do not overflow int. The wider side
    // is cut to match the buffer's aspect ratio.
    if (sw * bh > sh * bw)
        sw = sh * bw / bh;
    else
        sh = sw * bh / bw;
    if (sw <= 0 || sh <= 0)
        return;
    long long ox = (ww - sw) / 2, oy = (wh - sh) / 2;
    long long mx = (x - ox) * bw / sw, my = (y - oy) * bh / sh;
    // A pointer over a bar clamps to the buffer's nearest edge.
    x = static_cast<int>(std::clamp<long long>(mx, 0, bw - 1));
    y = static_cast<int>(std::clamp<long long>(my, 0, bh - 1));
}

// Returns 0 for unknown handles and for windows created without SDL.
Uint32 sdlIdOfWindow(HWND window)
{
    auto w = find(window);
    return w ? w->sdlId : 0;
}

UINT windowClassStyle(HWND window)
{
    auto w = find(window);
    return w ? w->cls.style : 0;
}

DWORD windowThread(HWND window)
{
    auto w = find(window);
    return w ? w->thread : 0;
}

// Returns the first match in creation order among the calling thread's windows. A filter of
// nullptr matches any of them.
HWND findInvalidWindow(HWND filter)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    DWORD self = GetCurrentThreadId();
    for (auto& [value, w] : r.windows) {
        if (w->invalid && !w->destroying && w->thread == self && (filter == nullptr || filter == w->handle))
            return w->handle;
    }
    return nullptr;
}

bool anyWindowExists()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return !r.windows.empty();
}

// Appends zero or more messages for one SDL event, all with the same time stamp. Handles are
// copied under the lock and messages are built after it, since GetClientRect and find take the
// lock again.
void translateSdlEvent(const SDL_Event& event, std::deque<MSG>& out)
{
    const DWORD time = timeGetTime();
    auto add = [&](HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
        out.push_back(MSG{h, message, wParam, lParam, time, {0, 0}});
    };
    // Closing the application sends WM_CLOSE to every window of every thread, including ones being
    // destroyed.
    if (event.type == SDL_QUIT) {
        std::vector<HWND> all;
        {
            Registry& r = registry();
            std::lock_guard<std::mutex> guard(r.lock);
            for (auto& [value, w] : r.windows)
                all.push_back(w->handle);
        }
        for (HWND h : all)
            add(h, WM_CLOSE, 0, 0);
        return;
    }
    // Device changes go only to the calling thread's live windows.
    if (event.type == SDL_JOYDEVICEADDED || event.type == SDL_JOYDEVICEREMOVED) {
        std::vector<HWND> mine;
        {
            Registry& r = registry();
            std::lock_guard<std::mutex> guard(r.lock);
            const DWORD self = GetCurrentThreadId();
            for (auto& [value, w] : r.windows)
                if (w->thread == self && !w->destroying)
                    mine.push_back(w->handle);
        }
        for (HWND h : mine)
            add(h, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        return;
    }
    // The 0 check keeps an event of type 0 from matching before any type has been registered.
    if (raiseEventType.load() != 0 && event.type == raiseEventType.load()) {
        raiseAllWindows();
        return;
    }
    if (event.type != SDL_WINDOWEVENT) {
        translateInputEvent(event, out);
        return;
    }
    // A pointer leaving a window is input, not window state, so it goes to the input translator.
    if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        translateInputEvent(event, out);
        return;
    }
    HWND h = bySdlId(event.window.windowID);
    auto w = find(h);
    // Events for SDL windows with no registered handle, for example ones already destroyed, are
    // dropped.
    if (!w)
        return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        add(h, WM_CLOSE, 0, 0);
        break;
    // Activation messages come before WM_SETFOCUS, and focus is recorded first, so a handler
    // calling GetFocus sees the new window.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        {
            std::lock_guard<std::mutex> guard(registry().lock);
            registry().focus = h;
        }
        add(h, WM_ACTIVATEAPP, TRUE, 0);
        add(h, WM_ACTIVATE, WA_ACTIVE, 0);
        add(h, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        {
            std::lock_guard<std::mutex> guard(registry().lock);
            if (registry().focus == h)
                registry().focus = nullptr;
        }
        add(h, WM_ACTIVATE, WA_INACTIVE, 0);
        add(h, WM_ACTIVATEAPP, FALSE, 0);
        add(h, WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        setInvalid(w, true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        w->minimized = false;
        setInvalid(w, true);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->minimized = true;
        add(h, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    // The client size comes from GetClientRect, so with a full-screen back buffer WM_SIZE reports
    // the buffer size, not the window size.
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        setInvalid(w, true);
        RECT client{};
        GetClientRect(h, &client);
        add(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        break;
    }
    case SDL_WINDOWEVENT_RESIZED:
        setInvalid(w, true);
        break;
    case SDL_WINDOWEVENT_MOVED:
        add(h, WM_MOVE, 0, MAKELPARAM(event.window.data1, event.window.data2));
        break;
    default:
        break;
    }
}

} // namespace compat::detail

namespace compat {

// problem is written only when the display cannot be opened.
bool openDisplay(std::string& problem)
{
    if (detail::ensureSdlVideo())
        return true;
    problem = detail::videoProblem();
    return false;
}

} // namespace compat

using namespace compat::detail;

// Names are unique regardless of case, but the class keeps the caller's spelling, which
// GetClassNameA returns. Success clears the last error.
static ATOM registerClass(const char* name, UINT style, WNDPROC proc, HINSTANCE instance, HICON icon, HICON smallIcon,
                          HCURSOR cursor)
{
    if (!name || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::string key = lower(name);
    if (r.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c{name, style, proc, instance, icon, smallIcon, cursor, r.nextAtom++};
    r.classes.emplace(key, c);
    SetLastError(ERROR_SUCCESS);
    return c.atom;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    // A WNDCLASSEXA whose cbSize does not match this struct is rejected before any field is read.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hInstance, wc->hIcon, wc->hIconSm,
                         wc->hCursor);
}

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A WNDCLASSA has no small icon, so that slot is nullptr.
    return registerClass(wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hInstance, wc->hIcon, nullptr,
                         wc->hCursor);
}

// The instance is ignored. Windows already created keep their copy of the class.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    if (!className)
        return FALSE;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.classes.erase(lower(className)) ? TRUE : FALSE;
}

// The handle is registered before WM_NCCREATE and WM_CREATE are sent, so the procedure can already
// use it. If WM_NCCREATE returns 0 or WM_CREATE returns -1, the window is destroyed and creation
// fails.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    Registry& r = registry();
    auto w = std::make_shared<WindowData>();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = className ? r.classes.find(lower(className)) : r.classes.end();
        if (it == r.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        w->cls = it->second;
    }
    // WS_VISIBLE is stripped, so the window appears only through ShowWindow, after WM_CREATE has
    // run.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->owner = parent == kDesktop ? nullptr : parent;
    w->title = windowName ? windowName : "";
    w->thread = GetCurrentThreadId();
    // CW_USEDEFAULT gives 640x480. Any other size of zero or less becomes 1.
    if (width == CW_USEDEFAULT || width <= 0)
        width = width == CW_USEDEFAULT ? 640 : 1;
    if (height == CW_USEDEFAULT || height <= 0)
        height = height == CW_USEDEFAULT ? 480 : 1;
    int sx = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    int sy = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    // Example: CW_USEDEFAULT for both position and size gives a rect of {0, 0, 640, 480}, while
    // SDL picks the screen position itself.
    w->rect = RECT{x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y, 0, 0};
    w->rect.right = w->rect.left + width;
    w->rect.bottom = w->rect.top + height;

    // The message thread owns SDL's event queue; make sure it exists.
    PeekMessageA(nullptr, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
    if (ensureSdlVideo()) {
        // The SDL window starts hidden. If a window with OpenGL cannot be made, a second attempt
        // without OpenGL follows.
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
        if (style & WS_THICKFRAME)
            flags |= SDL_WINDOW_RESIZABLE;
        if ((style & WS_CAPTION) != WS_CAPTION)
            flags |= SDL_WINDOW_BORDERLESS;
        if (exStyle & WS_EX_TOPMOST)
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        std::string title = toUtf8(windowName);
        w->sdl = SDL_CreateWindow(title.c_str(), sx, sy, width, height, flags);
        if (!w->sdl)
            w->sdl = SDL_CreateWindow(title.c_str(), sx, sy, width, height, flags & ~SDL_WINDOW_OPENGL);
        if (w->sdl) {
            w->sdlId = SDL_GetWindowID(w->sdl);
            if (SDL_Surface* icon = iconSurface(w->cls.icon))
                SDL_SetWindowIcon(w->sdl, icon);
        }
    }
    {
        std::lock_guard<std::mutex> guard(r.lock);
        w->handle = reinterpret_cast<HWND>(r.nextHandle);
        r.nextHandle += 0x10;
        r.windows.emplace(reinterpret_cast<uintptr_t>(w->handle), w);
        if (w->sdl)
            r.bySdlId[w->sdlId] = w->handle;
    }
    HWND h = w->handle;
    RECT rc = currentRect(*w);
    // The order follows the struct: height and width come before y and x.
    CREATESTRUCTA cs{param,
                     instance,
                     menu,
                     parent,
                     rc.bottom - rc.top,
                     rc.right - rc.left,
                     rc.top,
                     rc.left,
                     static_cast<LONG>(style),
                     windowName,
                     className,
                     exStyle};
    LPARAM lp = reinterpret_cast<LPARAM>(&cs);
    if (!SendMessageA(h, WM_NCCREATE, 0, lp) || SendMessageA(h, WM_CREATE, 0, lp) == -1) {
        DestroyWindow(h);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    SetLastError(ERROR_SUCCESS);
    return h;
}

// WM_DESTROY and WM_NCDESTROY are sent while the window is still registered, so the procedure can
// still query it. The SDL window is destroyed only after the registry lock is released.
BOOL DestroyWindow(HWND window)
{
    auto w = findOrFail(window);
    if (!w || w->destroying)
        return FALSE;
    w->destroying = true;
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.windows.erase(reinterpret_cast<uintptr_t>(window));
        if (w->sdl)
            r.bySdlId.erase(w->sdlId);
        if (r.focus == window)
            r.focus = nullptr;
    }
    if (w->sdl) {
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL IsWindow(HWND window) { return find(window) ? TRUE : FALSE; }

HWND GetDesktopWindow() { return kDesktop; }

HWND GetFocus()
{
    std::lock_guard<std::mutex> guard(registry().lock);
    return registry().focus;
}

// A null window clears focus. An unknown handle returns null and changes nothing. The messages are
// sent outside the lock and only when focus actually changes.
HWND SetFocus(HWND window)
{
    if (window && !find(window))
        return nullptr;
    HWND previous;
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        previous = registry().focus;
        registry().focus = window;
    }
    if (previous != window) {
        if (previous)
            SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
        if (window)
            SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

// Only raises the SDL window. Focus and activation follow later, through SDL's focus events.
BOOL SetForegroundWindow(HWND window)
{
    auto w = find(window);
    if (!w)
        return FALSE;
    if (w->sdl)
        SDL_RaiseWindow(w->sdl);
    return TRUE;
}

// WM_PAINT validates the window so UpdateWindow does not paint again. For WM_SYSKEYDOWN, bit 29 of
// lParam marks that Alt was held, which makes Alt+F4 a close command.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before matching.
        switch (wParam & 0xFFF0u) {
        case SC_CLOSE:
            SendMessageA(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(window, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

// The character message is handed to pushInputFront.
BOOL TranslateMessage(const MSG* msg)
{
    MSG character{};
    if (!msg || !translateKeyMessage(*msg, character))
        return FALSE;
    pushInputFront(character);
    return TRUE;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// Calls the procedure directly on the calling thread, without any queue. For an unknown handle, it
// sets the last error and returns 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (compat::dialog::owns(window))
        return compat::dialog::sendMessage(window, message, wParam, lParam);
    auto w = findOrFail(window);
    if (!w)
        return 0;
    return w->cls.proc(window, message, wParam, lParam);
}

// Unlike SendMessageA, an unknown handle here leaves the last error untouched.
LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    auto w = find(msg->hwnd);
    if (!w)
        return 0;
    return w->cls.proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    if (compat::dialog::owns(window))
        return compat::dialog::getLong(window, index);
    auto w = findOrFail(window);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_USERDATA: return w->userData;
    // WS_VISIBLE is added back from the visible flag, which ShowWindow keeps.
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0u));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->cls.proc);
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (compat::dialog::owns(window))
        return compat::dialog::setLong(window, index, value);
    auto w = findOrFail(window);
    if (!w)
        return 0;
    // The old value is read before the write, so the result is the value that was replaced.
    LONG_PTR previous = GetWindowLongPtrA(window, index);
    switch (index) {
    case GWLP_USERDATA:
        w->userData = value;
        break;
    case GWL_STYLE:
        // Visibility follows ShowWindow only.
        w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
        applyStyle(*w);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        applyStyle(*w);
        break;
    case GWLP_WNDPROC:
        // Changes only this window's copy of the class; other windows of the class keep their
        // procedure.
        w->cls.proc = reinterpret_cast<WNDPROC>(value);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return previous;
}

LONG GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrA(window, index)); }

LONG SetWindowLongA(HWND window, int index, LONG value)
{
    // Style values go through DWORD, so a style with bit 31 set stays positive instead of
    // sign-extending.
    LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                               : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrA(window, index, v));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    auto w = findOrFail(window);
    if (!w)
        return FALSE;
    WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags};
    // The procedure may edit pos or destroy the window, so the fields are read from pos afterwards
    // and the window's existence is checked again.
    SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!find(window))
        return FALSE;
    RECT before = currentRect(*w);
    if (!(pos.flags & SWP_NOMOVE)) {
        if (w->sdl)
            SDL_SetWindowPosition(w->sdl, pos.x, pos.y);
        // A move keeps the stored width and height.
        w->rect = RECT{pos.x, pos.y, pos.x + (w->rect.right - w->rect.left), pos.y + (w->rect.bottom - w->rect.top)};
    }
    if (!(pos.flags & SWP_NOSIZE)) {
        // Sizes are clamped to at least 1.
        int cw = std::max(pos.cx, 1), ch = std::max(pos.cy, 1);
        if (w->sdl)
            SDL_SetWindowSize(w->sdl, cw, ch);
        w->rect.right = w->rect.left + cw;
        w->rect.bottom = w->rect.top + ch;
    }
    // Only the topmost markers change the style; any other insertAfter merely reapplies it.
    if (!(pos.flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
        applyStyle(*w);
    }
    if (pos.flags & SWP_FRAMECHANGED)
        applyStyle(*w);
    if (pos.flags & SWP_SHOWWINDOW)
        ShowWindow(window, SW_SHOWNA);
    if (pos.flags & SWP_HIDEWINDOW)
        ShowWindow(window, SW_HIDE);
    RECT after = currentRect(*w);
    // Only a change in size invalidates the window; a pure move does not.
    if (after.right - after.left != before.right - before.left || after.bottom - after.top != before.bottom - before.top)
        setInvalid(w, true);
    SendMessageA(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

// Returns whether the window was visible before the call. Hiding and minimizing return early
// without invalidating; every other command shows the window and marks it for repainting.
BOOL ShowWindow(HWND window, int command)
{
    auto w = findOrFail(window);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        if (w->sdl)
            SDL_HideWindow(w->sdl);
        w->visible = false;
        return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_MinimizeWindow(w->sdl);
        }
        w->visible = true;
        w->minimized = true;
        return wasVisible;
    case SW_SHOWMAXIMIZED:
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_MaximizeWindow(w->sdl);
        }
        break;
    case SW_RESTORE:
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_RestoreWindow(w->sdl);
        }
        w->minimized = false;
        break;
    default:
        if (w->sdl)
            SDL_ShowWindow(w->sdl);
        break;
    }
    w->visible = true;
    setInvalid(w, true);
    return wasVisible;
}

BOOL IsWindowVisible(HWND window)
{
    auto w = find(window);
    return w && w->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND window)
{
    auto w = find(window);
    return w && w->minimized ? TRUE : FALSE;
}

// The origin is always 0,0, with the size from currentRect.
BOOL GetClientRect(HWND window, LPRECT rect)
{
    auto w = findOrFail(window);
    if (!w || !rect)
        return FALSE;
    RECT r = currentRect(*w);
    *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    auto w = findOrFail(window);
    if (!w || !rect)
        return FALSE;
    *rect = currentRect(*w);
    return TRUE;
}

// Outer and client rects are the same here, so the rect is left unchanged.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

BOOL AdjustWindowRect(LPRECT rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    auto w = findOrFail(window);
    if (!w)
        return FALSE;
    w->title = text ? text : "";
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, toUtf8(w->title.c_str()).c_str());
    return TRUE;
}

// Copies the stored ANSI title, truncated to fit. Example: "Hello" with bufferMax 3 gives "He" and
// returns 2.
int GetWindowTextA(HWND window, LPSTR buffer, int bufferMax)
{
    auto w = find(window);
    if (!w || !buffer || bufferMax <= 0)
        return 0;
    size_t n = std::min(w->title.size(), static_cast<size_t>(bufferMax - 1));
    std::memcpy(buffer, w->title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// The rect and erase arguments are ignored; the whole window is invalidated. A null window
// invalidates every window.
BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    if (window == nullptr) {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto& [value, w] : r.windows)
            w->invalid = true;
        return TRUE;
    }
    auto w = findOrFail(window);
    if (!w)
        return FALSE;
    setInvalid(w, true);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*)
{
    auto w = findOrFail(window);
    if (!w)
        return FALSE;
    setInvalid(w, false);
    return TRUE;
}

// Sends WM_PAINT synchronously, and only if the window is invalid.
BOOL UpdateWindow(HWND window)
{
    auto w = findOrFail(window);
    if (!w)
        return FALSE;
    if (w->invalid)
        SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

// The comma operator runs ShowWindow and then returns whether the window still exists, not what
// ShowWindow returned.
BOOL OpenIcon(HWND window) { return ShowWindow(window, SW_RESTORE), find(window) ? TRUE : FALSE; }

BOOL CloseWindow(HWND window) { return ShowWindow(window, SW_MINIMIZE), find(window) ? TRUE : FALSE; }

// The low byte holds the major version (6), the next byte the minor (1), and the high word the
// build (7601).
DWORD GetVersion() { return (7601u << 16) | (1u << 8) | 6u; }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return loadIcon(instance, name); }

// The size and flags are ignored. Types other than icon and cursor give null.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT)
{
    if (type == IMAGE_ICON)
        return loadIcon(instance, name);
    if (type == IMAGE_CURSOR)
        return LoadCursorA(instance, name);
    return nullptr;
}

// A no-op, because loaded icons are shared through the cache.
BOOL DestroyIcon(HICON) { return TRUE; }

// ---- test hooks ----

namespace compat::testing {

// Windows without an SDL window get no event.
static void pushWindowEvent(HWND window, Uint8 kind, int data1 = 0, int data2 = 0)
{
    auto w = find(window);
    if (!w || !w->sdl)
        return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = w->sdlId;
    e.window.event = kind;
    e.window.data1 = data1;
    e.window.data2 = data2;
    SDL_PushEvent(&e);
}

void pushWindowClose(HWND window) { pushWindowEvent(window, SDL_WINDOWEVENT_CLOSE); }

bool pushQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return SDL_PushEvent(&e) == 1;
}

// The event type is registered once and reused. The result is -1 when SDL has no types left to
// give.
int sdlEventQueueRoom()
{
    // Fills the queue with events of a type of its own, then takes them out.
    static const Uint32 type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1))
        return -1;
    SDL_Event e{};
    e.type = type;
    int room = 0;
    while (SDL_PushEvent(&e) == 1)
        ++room;
    SDL_FlushEvent(type);
    return room;
}

void pushFocus(HWND window, bool gained)
{
    pushWindowEvent(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void pushExposed(HWND window) { pushWindowEvent(window, SDL_WINDOWEVENT_EXPOSED); }

// Resizes as a user would, then queues SIZE_CHANGED so the next translation produces WM_SIZE.
void userResizeWindow(HWND window, int width, int height)
{
    auto w = find(window);
    if (!w)
        return;
    if (w->sdl)
        SDL_SetWindowSize(w->sdl, width, height);
    w->rect.right = w->rect.left + width;
    w->rect.bottom = w->rect.top + height;
    pushWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED, width, height);
}

void windowPixelSize(HWND window, int& width, int& height)
{
    width = height = 0;
    auto w = find(window);
    if (w && w->sdl)
        SDL_GetWindowSize(w->sdl, &width, &height);
}

// The flag is read under the same lock its writers use.
bool isWindowInvalid(HWND window)
{
    auto w = find(window);
    std::lock_guard<std::mutex> guard(registry().lock);
    return w && w->invalid;
}

} // namespace compat::testing

// Returns the class name as registered, in the caller's original case, truncated like
// GetWindowTextA.
int GetClassNameA(HWND window, LPSTR buffer, int bufferMax)
{
    auto w = find(window);
    if (!w || !buffer || bufferMax <= 0)
        return 0;
    size_t n = std::min(w->cls.name.size(), static_cast<size_t>(bufferMax - 1));
    std::memcpy(buffer, w->cls.name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

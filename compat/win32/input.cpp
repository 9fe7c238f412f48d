/*
 * Turns SDL events into Win32-style input messages and keeps the keyboard and pointer state that
 * GetKeyState, GetCursorPos and mouse tracking report. translateInputEvent appends messages to a
 * queue. noteInputMessageRemoved updates key state only as the program removes each message, so
 * the state follows what the program has read. While a modal box is up, fenceInputUnderModal
 * strips presses, characters and wheel input and marks the keys the box took; admitInputMessage
 * later drops their releases, repeats and characters. The compat::testing functions inject
 * synthetic SDL events and hooks into the same path.
 */
#include "compat/win32/input.h"

#include "compat/testing/input.h"
#include "compat/win32/codepage.h"
#include "compat/win32/window_internal.h"
#include "compat/winmm/mmtime.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

namespace compat::detail {
namespace {

// One mutex guards every field. The three arrays are indexed by virtual key, which callers mask or
// check to stay within 0..255.
struct InputState {
    std::mutex lock;
    std::array<bool, 256> down{};
    std::array<bool, 256> toggled{};
    // Keys and buttons (by their virtual key) whose press a box took, until
    // their release.
    std::array<bool, 256> takenByModal{};
    // The test hook of input given while a box is up.
    std::function<void(compat::testing::ModalKind)> underModal;
    POINT pointer{0, 0}; // screen coordinates
    // The one window armed for WM_MOUSELEAVE by TrackMouseEvent. Sending the leave or cancelling
    // disarms it, so each arming yields at most one leave from SDL.
    HWND leaveTracking = nullptr;
    // ShowCursor's display count; the cursor is visible while it is 0 or more.
    int cursorCounter = 0;
};

InputState& state()
{
    // Never destroyed, so calls made during static destruction still find it.
    static InputState* s = new InputState;
    return *s;
}

// Letters and digits are matched by keycode, so they follow the keyboard layout; every other key
// is matched by scancode, its physical position. A result of 0 means unmapped, and the caller
// drops the event. F13 becomes VK_F1 + 12, the code after F12; keypad 1..9 become VK_NUMPAD0 +
// 1..9.
int vkFromSdl(SDL_Keycode key, SDL_Scancode scan)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12)
        return VK_F1 + (scan - SDL_SCANCODE_F1);
    if (scan >= SDL_SCANCODE_F13 && scan <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (scan - SDL_SCANCODE_F13);
    if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (scan - SDL_SCANCODE_KP_1);
    switch (scan) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    // Left and right modifiers share one code, so GetKeyState cannot tell them apart.
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_INTERNATIONAL2: case SDL_SCANCODE_LANG3: case SDL_SCANCODE_LANG4: return VK_KANA;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;
    case SDL_SCANCODE_INTERNATIONAL3: return 0xDC;
    default: return 0;
    }
}

// Builds the MK_ flag word of mouse messages from an SDL button mask and modifier state; Alt has
// no flag.
WPARAM mouseKeyState(Uint32 buttons, Uint16 mod)
{
    WPARAM w = 0;
    if (buttons & SDL_BUTTON_LMASK)
        w |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        w |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        w |= MK_MBUTTON;
    if (mod & KMOD_SHIFT)
        w |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        w |= MK_CONTROL;
    return w;
}

POINT windowOrigin(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{r.left, r.top};
}

// Stores the pointer in screen coordinates by adding the window's top-left to client coordinates.
// The window rectangle is read before the lock is taken.
void setPointer(HWND window, int x, int y)
{
    POINT o = windowOrigin(window);
    std::lock_guard<std::mutex> guard(state().lock);
    state().pointer = POINT{o.x + x, o.y + y};
}

// What an input message does to the keys and buttons.
enum class InputKind { Other, Press, Release, Character, Wheel };

struct InputAct {
    InputKind kind = InputKind::Other;
    size_t key = 0; // the virtual key of a press or release
    bool repeat = false;
};

// Classifies a message for the modal fence. Key codes are masked to a byte so they index the
// 256-entry arrays. repeat is lParam bit 30, which translateInputEvent sets on auto-repeat.
InputAct actOf(const MSG& m)
{
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return {InputKind::Press, m.wParam & 0xFF, ((static_cast<uintptr_t>(m.lParam) >> 30) & 1) != 0};
    case WM_KEYUP:
    case WM_SYSKEYUP: return {InputKind::Release, m.wParam & 0xFF, false};
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: return {InputKind::Press, VK_LBUTTON, false};
    case WM_LBUTTONUP: return {InputKind::Release, VK_LBUTTON, false};
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: return {InputKind::Press, VK_RBUTTON, false};
    case WM_RBUTTONUP: return {InputKind::Release, VK_RBUTTON, false};
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: return {InputKind::Press, VK_MBUTTON, false};
    case WM_MBUTTONUP: return {InputKind::Release, VK_MBUTTON, false};
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_IME_CHAR: return {InputKind::Character, 0, false};
    case WM_MOUSEWHEEL: return {InputKind::Wheel, 0, false};
    default: return {};
    }
}

} // namespace

void translateInputEvent(const SDL_Event& e, std::deque<MSG>& out)
{
    const DWORD time = timeGetTime();
    // Every message from one event gets the same timeGetTime stamp; pt is left zero.
    auto add = [&](HWND h, UINT m, WPARAM w, LPARAM l) { out.push_back(MSG{h, m, w, l, time, {0, 0}}); };
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Key and text events whose SDL window is unknown go to the focus window instead, whereas
        // mouse events without a window are dropped.
        HWND h = windowFromSdlId(e.key.windowID);
        if (!h)
            h = GetFocus();
        int vk = vkFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
        if (!h || vk == 0)
            return;
        bool down = e.type == SDL_KEYDOWN;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
        // Builds a Win32 key lParam: repeat count 1, the scancode byte in bits 16-23, bit 29 when
        // Alt is involved, bit 30 on a repeat and on every release, and bit 31 on a release. A
        // first press of scancode 30 without Alt gives 0x001E0001.
        LPARAM l = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16) | (alt ? (1 << 29) : 0) |
                   ((down ? e.key.repeat != 0 : true) ? (1 << 30) : 0) |
                   (down ? 0 : static_cast<LPARAM>(static_cast<uint32_t>(1u << 31)));
        // Alt or F10 turns the message into its WM_SYS form.
        bool sys = alt || vk == VK_F10;
        add(h, down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP), static_cast<WPARAM>(vk), l);
        return;
    }
    case SDL_TEXTINPUT: {
        HWND h = windowFromSdlId(e.text.windowID);
        if (!h)
            h = GetFocus();
        std::string ansi;
        if (!h || !utf8ToAnsi(e.text.text, ansi))
            return;
        // The UTF-8 text is converted to the ANSI code page. A double-byte lead byte followed by a
        // trail byte becomes one WM_IME_CHAR with the lead in the high byte; a lead byte at the
        // very end is sent alone as WM_CHAR.
        for (size_t i = 0; i < ansi.size(); ++i) {
            auto c = static_cast<unsigned char>(ansi[i]);
            if (IsDBCSLeadByte(c) && i + 1 < ansi.size()) {
                auto t = static_cast<unsigned char>(ansi[++i]);
                add(h, WM_IME_CHAR, static_cast<WPARAM>(c) << 8 | t, 1);
            } else {
                add(h, WM_CHAR, c, 1);
            }
        }
        return;
    }
    case SDL_MOUSEMOTION: {
        HWND h = windowFromSdlId(e.motion.windowID);
        if (!h)
            return;
        int x = e.motion.x, y = e.motion.y;
        // From here x and y are client coordinates, used both for the stored screen pointer and
        // for the message lParam.
        mapPointerToClient(h, x, y);
        setPointer(h, x, y);
        // Each move sends WM_SETCURSOR first, naming the client area and the mouse-move that
        // caused it, and then the WM_MOUSEMOVE itself.
        add(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        add(h, WM_MOUSEMOVE, mouseKeyState(e.motion.state, static_cast<Uint16>(SDL_GetModState())),
            MAKELPARAM(x, y));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND h = windowFromSdlId(e.button.windowID);
        if (!h)
            return;
        int x = e.button.x, y = e.button.y;
        mapPointerToClient(h, x, y);
        setPointer(h, x, y);
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // A second click becomes a double-click only for classes with CS_DBLCLKS; a click count of
        // 3 gives a plain press.
        bool dbl = down && e.button.clicks == 2 && (windowClassStyle(h) & CS_DBLCLKS) != 0;
        UINT base;
        Uint32 mask;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: base = WM_LBUTTONDOWN; mask = SDL_BUTTON_LMASK; break;
        case SDL_BUTTON_RIGHT: base = WM_RBUTTONDOWN; mask = SDL_BUTTON_RMASK; break;
        case SDL_BUTTON_MIDDLE: base = WM_MBUTTONDOWN; mask = SDL_BUTTON_MMASK; break;
        default: return;
        }
        // The polled button mask is forced to agree with this event, so wParam shows the button
        // down on its press and up on its release.
        Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        buttons = down ? (buttons | mask) : (buttons & ~mask);
        // Relies on Win32 numbering each button's DOWN, UP and DBLCLK messages consecutively.
        UINT message = down ? (dbl ? base + 2 : base) : base + 1;
        add(h, message, mouseKeyState(buttons, static_cast<Uint16>(SDL_GetModState())), MAKELPARAM(x, y));
        return;
    }
    case SDL_MOUSEWHEEL: {
        HWND h = windowFromSdlId(e.wheel.windowID);
        if (!h || e.wheel.y == 0)
            return;
        // Notches are multiplied by WHEEL_DELTA and negated for flipped wheels: a y of -2 gives
        // -240, packed as a signed 16-bit high word. The position is the stored screen pointer,
        // because this message carries screen coordinates.
        int delta = e.wheel.y * WHEEL_DELTA;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        POINT p;
        {
            std::lock_guard<std::mutex> guard(state().lock);
            p = state().pointer;
        }
        WPARAM keys = mouseKeyState(SDL_GetMouseState(nullptr, nullptr), static_cast<Uint16>(SDL_GetModState()));
        add(h, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<SHORT>(delta))), MAKELPARAM(p.x, p.y));
        return;
    }
    case SDL_WINDOWEVENT:
        // A leave goes only to the window armed by TrackMouseEvent and disarms it, so repeated SDL
        // leave events give one message.
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            HWND h = windowFromSdlId(e.window.windowID);
            bool armed;
            {
                std::lock_guard<std::mutex> guard(state().lock);
                armed = h != nullptr && state().leaveTracking == h;
                if (armed)
                    state().leaveTracking = nullptr;
            }
            if (armed)
                add(h, WM_MOUSELEAVE, 0, 0);
        }
        return;
    default:
        return;
    }
}

// Called as the program removes a message, so GetKeyState reports keys as of the messages already
// read. toggled flips on each fresh press only: holding Caps Lock through repeats flips it once,
// and the next separate press flips it back.
void noteInputMessageRemoved(const MSG& msg)
{
    InputState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto setKey = [&](size_t vk, bool down) {
        if (down && !s.down[vk])
            s.toggled[vk] = !s.toggled[vk];
        s.down[vk] = down;
    };
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        setKey(msg.wParam & 0xFF, true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        setKey(msg.wParam & 0xFF, false);
        break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: setKey(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: setKey(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: setKey(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: setKey(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: setKey(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: setKey(VK_MBUTTON, false); break;
    default: break;
    }
}

// messages is input that arrived while a box was up; queued is what the program has not yet read.
// Queued presses and releases are first replayed on a copy of down, giving the state the program
// will have seen. Every press, character and wheel message is then removed, and a press of a key
// not down there is marked as taken by the box. Other messages are kept in order.
void fenceInputUnderModal(std::deque<MSG>& messages, const std::deque<MSG>& queued)
{
    InputState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Down for the program once it has read what is queued.
    std::array<bool, 256> down = s.down;
    for (const MSG& m : queued) {
        const InputAct act = actOf(m);
        if (act.kind == InputKind::Press)
            down[act.key] = true;
        else if (act.kind == InputKind::Release)
            down[act.key] = false;
    }
    std::deque<MSG> kept;
    for (const MSG& m : messages) {
        const InputAct act = actOf(m);
        switch (act.kind) {
        case InputKind::Press:
            // A repeat of a key held from before says nothing new; a new press was the box's.
            if (!down[act.key])
                s.takenByModal[act.key] = true;
            break;
        // A key held before the box and released in it keeps that release once, so the program
        // sees it let go. Enter pressed and released inside the box is marked, then cleared, and
        // leaves nothing.
        case InputKind::Release:
            if (down[act.key]) {
                down[act.key] = false;
                kept.push_back(m);
            } else {
                s.takenByModal[act.key] = false;
            }
            break;
        case InputKind::Character:
        case InputKind::Wheel: break;
        case InputKind::Other: kept.push_back(m); break;
        }
    }
    messages.swap(kept);
}

// Filters messages read after the box has closed. Presses, releases and characters pass unless a
// mark from fenceInputUnderModal applies. A key pressed in the box and released later has that
// release dropped and its mark cleared, so the program sees neither half.
bool admitInputMessage(const MSG& msg)
{
    const InputAct act = actOf(msg);
    if (act.kind == InputKind::Other || act.kind == InputKind::Wheel)
        return true;
    InputState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    switch (act.kind) {
    case InputKind::Press:
        if (!s.takenByModal[act.key])
            return true;
        // A new press starts afresh (the release went unseen); a repeat is the box's.
        if (act.repeat)
            return false;
        s.takenByModal[act.key] = false;
        return true;
    case InputKind::Release:
        if (!s.takenByModal[act.key])
            return true;
        s.takenByModal[act.key] = false;
        return false;
    case InputKind::Character:
        // The characters of a held key's repeats; buttons type none.
        for (size_t key = 0; key < s.takenByModal.size(); ++key)
            if (s.takenByModal[key] && key != VK_LBUTTON && key != VK_RBUTTON && key != VK_MBUTTON)
                return false;
        return true;
    default: return true;
    }
}

// The hook is copied under the lock and called outside it, so it can push events or replace itself
// without deadlocking on the non-recursive mutex.
void giveInputUnderModal(compat::testing::ModalKind kind)
{
    std::function<void(compat::testing::ModalKind)> give;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        give = state().underModal;
    }
    if (give)
        give(kind);
}

// Makes the WM_CHAR for key-downs that SDL sends no text for. Backspace, Tab, Return and Escape
// give character codes equal to their virtual keys. Ctrl+letter without Alt gives control code
// 1..26, so Ctrl+C gives 3. Ctrl is read through GetKeyState, so it reflects messages already
// removed. Only WM_KEYDOWN qualifies, so WM_SYSKEYDOWN gives none. The character keeps the key's
// lParam with bit 31 cleared.
bool translateKeyMessage(const MSG& msg, MSG& character)
{
    if (msg.message != WM_KEYDOWN)
        return false;
    UINT code = 0;
    switch (msg.wParam) {
    case VK_BACK: case VK_TAB: case VK_RETURN: case VK_ESCAPE: code = static_cast<UINT>(msg.wParam); break;
    default:
        if (msg.wParam >= 'A' && msg.wParam <= 'Z' && (GetKeyState(VK_CONTROL) & 0x8000) &&
            !(GetKeyState(VK_MENU) & 0x8000))
            code = static_cast<UINT>(msg.wParam - 'A' + 1);
        break;
    }
    if (code == 0)
        return false;
    character = MSG{msg.hwnd, WM_CHAR, code, msg.lParam & ~static_cast<LPARAM>(static_cast<uint32_t>(1u << 31)),
                    msg.time, msg.pt};
    return true;
}

} // namespace compat::detail

using namespace compat::detail;

// The high bit (0x8000, negative as a SHORT) means down and bit 0 means toggled, both as of
// messages already removed; codes outside 0..255 give 0.
SHORT GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    InputState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto vk = static_cast<size_t>(virtualKey);
    unsigned v = (s.down[vk] ? 0x8000u : 0u) | (s.toggled[vk] ? 1u : 0u);
    return static_cast<SHORT>(static_cast<uint16_t>(v));
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    std::lock_guard<std::mutex> guard(state().lock);
    *point = state().pointer;
    return TRUE;
}

// Offsets by the window rectangle's top-left, the same origin setPointer uses, so this and
// ClientToScreen undo each other.
BOOL ScreenToClient(HWND window, LPPOINT point)
{
    RECT r{};
    if (!point || !GetWindowRect(window, &r))
        return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    RECT r{};
    if (!point || !GetWindowRect(window, &r))
        return FALSE;
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

// Only TME_LEAVE is acted on, and other flags are accepted without effect. Cancel disarms only the
// named window. Otherwise the window is armed, unless the pointer is already outside its rectangle
// (right and bottom edges exclusive); then WM_MOUSELEAVE is posted at once, after the lock is
// released, instead.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT) || !IsWindow(track->hwndTrack))
        return FALSE;
    if (!(track->dwFlags & TME_LEAVE))
        return TRUE;
    InputState& s = state();
    bool outside;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (track->dwFlags & TME_CANCEL) {
            if (s.leaveTracking == track->hwndTrack)
                s.leaveTracking = nullptr;
            return TRUE;
        }
        RECT r{};
        GetWindowRect(track->hwndTrack, &r);
        POINT p = s.pointer;
        outside = p.x < r.left || p.y < r.top || p.x >= r.right || p.y >= r.bottom;
        s.leaveTracking = outside ? nullptr : track->hwndTrack;
    }
    if (outside)
        PostMessageA(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

// The counter starts at 0, so FALSE twice then TRUE leaves -1 and the cursor stays hidden. SDL is
// only touched once its video subsystem is up, but the count is kept either way.
int ShowCursor(BOOL show)
{
    int counter;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        counter = state().cursorCounter += show ? 1 : -1;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return counter;
}

namespace compat::testing {

namespace {
Uint32 sdlId(HWND window) { return compat::detail::sdlIdOfWindow(window); }
} // namespace

// Test input goes through the real SDL queue, so it is translated like device input. The name sets
// both keycode and scancode, and modifiers use the left-hand keys.
void pushKey(HWND window, bool down, const char* sdlKeyName, int modifiers, bool repeat)
{
    SDL_Keycode sdlKeycode = SDL_GetKeyFromName(sdlKeyName);
    SDL_Scancode sdlScancode = SDL_GetScancodeFromName(sdlKeyName);
    int sdlModifiers = ((modifiers & kShift) ? KMOD_LSHIFT : 0) | ((modifiers & kAlt) ? KMOD_LALT : 0) |
                       ((modifiers & kCtrl) ? KMOD_LCTRL : 0);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = sdlId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sdlKeycode;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
    e.key.keysym.mod = static_cast<Uint16>(sdlModifiers);
    SDL_PushEvent(&e);
}

void pushText(HWND window, const std::string& utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = sdlId(window);
    // Text longer than the event's buffer is cut to fit.
    SDL_strlcpy(e.text.text, utf8.c_str(), sizeof(e.text.text));
    SDL_PushEvent(&e);
}

void pushMouseMove(HWND window, int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdlId(window);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void pushMouseButton(HWND window, int sdlButton, bool down, int clicks, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = sdlId(window);
    e.button.button = static_cast<Uint8>(sdlButton);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// Positive notches give positive y, and the direction is normal so translateInputEvent does not
// flip it.
void pushMouseWheel(HWND window, int notchesAway)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = sdlId(window);
    e.wheel.y = notchesAway;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void pushMouseLeave(HWND window)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = sdlId(window);
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    SDL_PushEvent(&e);
}

int cursorCounter()
{
    std::lock_guard<std::mutex> guard(state().lock);
    return state().cursorCounter;
}

// Installs the hook that giveInputUnderModal calls; an empty function turns it off.
void setInputUnderModal(std::function<void(ModalKind)> give)
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().underModal = std::move(give);
}

} // namespace compat::testing

namespace {
// Values SystemParametersInfoA reports. They are atomic because tests set them and readers do not
// take the state lock.
std::atomic<int> keyboardDelay{1};
std::atomic<int> keyboardSpeed{31};
} // namespace

namespace compat::testing {
void setKeyboardRepeatSettings(int delay, int speed)
{
    keyboardDelay = delay;
    keyboardSpeed = speed;
}
} // namespace compat::testing

// Answers only the keyboard delay, written as an int, and the speed, written as a DWORD; other
// actions and a null value give FALSE.
BOOL SystemParametersInfoA(UINT action, UINT, PVOID value, UINT)
{
    if (!value)
        return FALSE;
    switch (action) {
    case SPI_GETKEYBOARDDELAY:
        *static_cast<int*>(value) = keyboardDelay;
        return TRUE;
    case SPI_GETKEYBOARDSPEED:
        *static_cast<DWORD*>(value) = static_cast<DWORD>(keyboardSpeed.load());
        return TRUE;
    default:
        return FALSE;
    }
}

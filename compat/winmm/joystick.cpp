/*
 * Serves the winmm joystick queries from SDL's joystick subsystem, or from test joysticks whenever
 * any have been added. One process-wide state under a mutex holds the test joysticks, whether
 * SDL's joystick subsystem was tried and came up, and the SDL joysticks opened per device index.
 * While the test list is not empty, both queries read only it and never touch SDL. The test
 * functions add, remove, set or fail test joysticks, and adding or removing one pushes an SDL
 * device event. SDL is tried once, on the first query that needs it, and never in a headless run.
 */
#include "compat/winmm/joystick.h"

#include "compat/testing/headless.h"
#include "compat/testing/joystick.h"

#include <SDL.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Defaults: 16 buttons, both axes centred at 32767 of the 0..65535 range, no buttons down.
struct FakeJoystick {
    int buttons = 16;
    DWORD x = 32767;
    DWORD y = 32767;
    DWORD bits = 0;
    bool failing = false;
};

struct JoystickState {
    std::mutex lock;
    std::vector<FakeJoystick> fakes;
    bool sdlTried = false;
    bool sdlUp = false;
    // Entries stay null until a query opens that index; a handle is closed only when it is
    // replaced.
    std::vector<SDL_Joystick*> open; // by device index
};

JoystickState& state()
{
    static JoystickState s;
    return s;
}

// With the state lock held.
bool ensureSdlJoysticks(JoystickState& s)
{
    // Only the first call tries; a failed start is not retried, so every later call answers false.
    if (!s.sdlTried) {
        s.sdlTried = true;
        if (!compat::testing::isHeadless())
            s.sdlUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    }
    return s.sdlUp;
}

// The opened joystick of a device index, reopened when the device changed. State lock held.
SDL_Joystick* openedJoystick(JoystickState& s, int index)
{
    if (index < 0 || index >= SDL_NumJoysticks())
        return nullptr;
    if (s.open.size() <= static_cast<size_t>(index))
        s.open.resize(static_cast<size_t>(index) + 1, nullptr);
    SDL_Joystick*& j = s.open[static_cast<size_t>(index)];
    // A cached handle is reopened when its device was unplugged or another device now holds that
    // index, compared by instance id.
    if (j && (!SDL_JoystickGetAttached(j) || SDL_JoystickInstanceID(j) != SDL_JoystickGetDeviceInstanceID(index))) {
        SDL_JoystickClose(j);
        j = nullptr;
    }
    if (!j)
        j = SDL_JoystickOpen(index);
    return j;
}

// Shifts SDL's signed axis range onto 0..65535: -32768 gives 0, 0 gives 32768, 32767 gives 65535.
DWORD axisValue(Sint16 v) { return static_cast<DWORD>(static_cast<int>(v) + 32768); }

void fillCaps(JOYCAPSA& caps, const char* name, int buttons, int axes)
{
    std::memset(&caps, 0, sizeof caps);
    // After the memset, copying at most size-1 bytes leaves the name NUL-terminated, cut short if
    // longer.
    std::strncpy(caps.szPname, name ? name : "", sizeof caps.szPname - 1);
    caps.wXmax = caps.wYmax = caps.wZmax = 65535;
    caps.wNumButtons = static_cast<UINT>(buttons);
    caps.wMaxButtons = 32;
    caps.wPeriodMin = 10;
    caps.wPeriodMax = 1000;
    caps.wMaxAxes = 6;
    caps.wNumAxes = static_cast<UINT>(axes);
}

void pushDeviceEvent(Uint32 type, int index)
{
    SDL_Event e{};
    e.type = type;
    e.jdevice.which = index;
    SDL_PushEvent(&e);
}

} // namespace

MMRESULT joyGetDevCapsA(UINT_PTR id, LPJOYCAPSA caps, UINT size)
{
    // Test joysticks report two axes and the name "Test joystick".
    if (!caps || size < sizeof(JOYCAPSA))
        return JOYERR_PARMS;
    JoystickState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.fakes.empty()) {
        if (id >= s.fakes.size())
            return JOYERR_UNPLUGGED;
        fillCaps(*caps, "Test joystick", s.fakes[id].buttons, 2);
        return JOYERR_NOERROR;
    }
    if (!ensureSdlJoysticks(s))
        return JOYERR_UNPLUGGED;
    SDL_LockJoysticks();
    SDL_Joystick* j = openedJoystick(s, static_cast<int>(id));
    MMRESULT result = JOYERR_UNPLUGGED;
    if (j) {
        fillCaps(*caps, SDL_JoystickName(j), SDL_JoystickNumButtons(j), SDL_JoystickNumAxes(j));
        result = JOYERR_NOERROR;
    }
    SDL_UnlockJoysticks();
    return result;
}

MMRESULT joyGetPosEx(UINT id, LPJOYINFOEX info)
{
    if (!info || info->dwSize < sizeof(JOYINFOEX))
        return JOYERR_PARMS;
    JoystickState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const DWORD flags = info->dwFlags;
    DWORD x = 0, y = 0, buttons = 0;
    if (!s.fakes.empty()) {
        // A failing test joystick answers as unplugged.
        if (id >= s.fakes.size() || s.fakes[id].failing)
            return JOYERR_UNPLUGGED;
        x = s.fakes[id].x;
        y = s.fakes[id].y;
        buttons = s.fakes[id].bits;
    } else {
        if (!ensureSdlJoysticks(s))
            return JOYERR_UNPLUGGED;
        SDL_LockJoysticks();
        // Refreshes SDL's joystick state so the axes and buttons read below are current.
        SDL_JoystickUpdate();
        SDL_Joystick* j = openedJoystick(s, static_cast<int>(id));
        if (j) {
            x = axisValue(SDL_JoystickGetAxis(j, 0));
            y = axisValue(SDL_JoystickGetAxis(j, 1));
            const int n = SDL_JoystickNumButtons(j);
            // Only the first 32 buttons fit in the DWORD mask; higher ones are ignored.
            for (int b = 0; b < n && b < 32; ++b)
                if (SDL_JoystickGetButton(j, b))
                    buttons |= 1u << b;
        }
        SDL_UnlockJoysticks();
        if (!j)
            return JOYERR_UNPLUGGED;
    }
    // Only fields asked for in dwFlags are written; the others keep what the caller put there.
    if (flags & JOY_RETURNX)
        info->dwXpos = x;
    if (flags & JOY_RETURNY)
        info->dwYpos = y;
    if (flags & JOY_RETURNBUTTONS) {
        info->dwButtons = buttons;
        info->dwButtonNumber = 0;
        // Counts set bits by clearing the lowest each pass: 0b1011 takes three passes, giving 3.
        for (DWORD b = buttons; b; b &= b - 1)
            ++info->dwButtonNumber;
    }
    return JOYERR_NOERROR;
}

namespace compat::testing {

int addFakeJoystick(int buttons)
{
    int index;
    {
        JoystickState& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        FakeJoystick f;
        f.buttons = buttons;
        s.fakes.push_back(f);
        index = static_cast<int>(s.fakes.size()) - 1;
    }
    // The event is pushed after the lock is released, with the new joystick's index.
    pushDeviceEvent(SDL_JOYDEVICEADDED, index);
    return index;
}

void removeFakeJoystick()
{
    int index;
    {
        JoystickState& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.fakes.empty())
            return;
        s.fakes.pop_back();
        // After pop_back the size equals the removed joystick's index: with three, index 2 is
        // removed.
        index = static_cast<int>(s.fakes.size());
    }
    pushDeviceEvent(SDL_JOYDEVICEREMOVED, index);
}

void clearFakeJoysticks()
{
    JoystickState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Unlike removal, clearing pushes no device events.
    s.fakes.clear();
}

void setFakeJoystick(int id, DWORD x, DWORD y, DWORD buttons)
{
    JoystickState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (id < 0 || static_cast<size_t>(id) >= s.fakes.size())
        return;
    s.fakes[static_cast<size_t>(id)].x = x;
    s.fakes[static_cast<size_t>(id)].y = y;
    s.fakes[static_cast<size_t>(id)].bits = buttons;
}

void setFakeJoystickFailing(int id, bool failing)
{
    JoystickState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (id >= 0 && static_cast<size_t>(id) < s.fakes.size())
        s.fakes[static_cast<size_t>(id)].failing = failing;
}

} // namespace compat::testing

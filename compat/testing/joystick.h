// Joysticks for tests: fake devices that replace SDL's while any exists.
#pragma once

#include "compat/winmm/joystick.h"

namespace compat::testing {

// Appends a device (its id is its index) and pushes SDL's device-added event.
int addFakeJoystick(int buttons = 16);
// Removes the last device and pushes SDL's device-removed event.
void removeFakeJoystick();
void clearFakeJoysticks();
// Position in 0..65535 and button bits as joyGetPosEx reports them.
void setFakeJoystick(int id, DWORD x, DWORD y, DWORD buttons);
// The next joyGetPosEx calls for the id fail while set.
void setFakeJoystickFailing(int id, bool failing);

} // namespace compat::testing

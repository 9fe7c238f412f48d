// WINMM joysticks over SDL2: id n is SDL's device index n.
#pragma once

#include "compat/winmm/mmtime.h"

#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_INVALPARAM 11u
#define JOYERR_NOERROR 0u
#define JOYERR_PARMS 165u
#define JOYERR_UNPLUGGED 167u

#define JOY_RETURNX 0x00000001u
#define JOY_RETURNY 0x00000002u
#define JOY_RETURNBUTTONS 0x00000080u
#define JOY_RETURNCENTERED 0x00000400u

#define DBT_DEVNODES_CHANGED 0x0007u

struct JOYCAPSA {
    WORD wMid;
    WORD wPid;
    CHAR szPname[32];
    UINT wXmin;
    UINT wXmax;
    UINT wYmin;
    UINT wYmax;
    UINT wZmin;
    UINT wZmax;
    UINT wNumButtons;
    UINT wPeriodMin;
    UINT wPeriodMax;
    UINT wMaxAxes;
    UINT wNumAxes;
    UINT wMaxButtons;
};
using LPJOYCAPSA = JOYCAPSA*;

struct JOYINFOEX {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwXpos;
    DWORD dwYpos;
    DWORD dwZpos;
    DWORD dwRpos;
    DWORD dwUpos;
    DWORD dwVpos;
    DWORD dwButtons;
    DWORD dwButtonNumber;
    DWORD dwPOV;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
using LPJOYINFOEX = JOYINFOEX*;

// Axes range 0..65535; JOYERR_UNPLUGGED when no device has the id.
MMRESULT joyGetDevCapsA(UINT_PTR id, LPJOYCAPSA caps, UINT size);
// X and Y in 0..65535 and buttons as bits. Callable from any thread.
MMRESULT joyGetPosEx(UINT id, LPJOYINFOEX info);

// Monitors and display settings. Monitors are SDL displays ("\\.\DISPLAYn",
// n from 1), display modes SDL's modes reported at 32 bits per pixel. A
// full-screen mode change is recorded and answered, never applied to the
// real display.
#pragma once

#include "compat/win32/types.h"

struct HWND__;
using HWND = HWND__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The fields must stay in the same order as the head of MONITORINFOEXA, because GetMonitorInfoA
// casts one to the other according to cbSize.
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

struct MONITORINFOEXA {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
    // Written NUL-terminated, holding at most CCHDEVICENAME - 1 characters.
    CHAR szDevice[CCHDEVICENAME];
};

// EnumDisplaySettingsA and ChangeDisplaySettingsExA use only dmFields, dmBitsPerPel, dmPelsWidth,
// dmPelsHeight and dmDisplayFrequency, and leave the other fields untouched.
struct DEVMODEA {
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
using LPDEVMODEA = DEVMODEA*;

// The fallback when nothing overlaps: no monitor, the first monitor, or the monitor whose bounds
// lie nearest the centre.
#define MONITOR_DEFAULTTONULL 0x00000000u
#define MONITOR_DEFAULTTOPRIMARY 0x00000001u
#define MONITOR_DEFAULTTONEAREST 0x00000002u
#define MONITORINFOF_PRIMARY 0x00000001u

// Both report the desktop mode; any other mode number indexes the monitor's mode list.
#define ENUM_CURRENT_SETTINGS (static_cast<DWORD>(-1))
#define ENUM_REGISTRY_SETTINGS (static_cast<DWORD>(-2))

#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFREQUENCY 0x00400000u

// Only CDS_TEST changes behaviour; the flags are stored with each recorded change.
#define CDS_UPDATEREGISTRY 0x00000001u
#define CDS_TEST 0x00000002u
#define CDS_FULLSCREEN 0x00000004u
#define CDS_RESET 0x40000000u

// ChangeDisplaySettingsExA returns only SUCCESSFUL, BADMODE and BADPARAM.
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_BADPARAM (-5)

// GetSystemMetrics returns 0 for indexes it does not handle, including the caption, border and
// frame sizes.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// Takes a MONITORINFO or a MONITORINFOEXA, told apart by cbSize.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
// A null deviceName selects the first monitor.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, LPDEVMODEA mode);
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, LPDEVMODEA mode, HWND window, DWORD flags, LPVOID param);
LONG ChangeDisplaySettingsA(LPDEVMODEA mode, DWORD flags);
int GetSystemMetrics(int index);

// The open and save file dialogs. A desktop run asks zenity, else kdialog
// (spawned with an argument vector); with neither the dialog fails with
// CDERR_INITIALIZATION.
// Headless runs show nothing: the request is recorded for tests and answered
// from a queue a test fills (cancel when it is empty).
//
// On the answer compat applies the default extension (added when the chosen
// name has none) and, for the open dialog, OFN_FILEMUSTEXIST. An answer that
// does not convert to the ANSI code page or does not fit nMaxFile fails.
#pragma once

#include "compat/win32/types.h"

struct HWND__;
using HWND = HWND__*;

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;       // pairs of description and pattern, each 0-terminated, then a 0 byte
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;       // 1-based
    LPSTR lpstrFile;          // in: initial file; out: the chosen path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;         // out: where the name starts in lpstrFile
    WORD nFileExtension;      // out: where the extension starts, 0 when there is none
    LPCSTR lpstrDefExt;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

// TRUE with the chosen path in lpstrFile; FALSE on cancel or failure.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);

#define CDERR_INITIALIZATION 0x0002u

// Why the calling thread's last dialog answered FALSE: 0 when the player
// cancelled (or it succeeded), CDERR_INITIALIZATION when no dialog could be
// shown at all (neither zenity nor kdialog is installed).
DWORD CommDlgExtendedError();

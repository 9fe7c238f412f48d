// Modules: the system folder's name and the libraries built into compat.
// Nothing is ever read from disk: LoadLibraryA finds a module only by its
// file name among the built-in ones ("d3d9.dll"), given bare or in the system
// folder; any other name fails with ERROR_MOD_NOT_FOUND.
#pragma once

#include "compat/win32/types.h"

using FARPROC = INT_PTR (*)();

#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u

// The fixed system folder "C:\Windows\system32". Answers the length copied
// (without the terminator), or the size needed (with it) when the buffer is
// too small; nothing is written then.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// Appends `more` to `text`; answers `text`, or null when either is null.
LPSTR lstrcatA(LPSTR text, LPCSTR more);

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

// Global memory blocks and the clipboard. CF_TEXT data (ANSI code page) is
// handed to SDL's clipboard as UTF-8 when it is set; the block then belongs to
// the clipboard, which frees it when it is emptied or replaced.
#pragma once

#include "compat/win32/types.h"

struct HWND__;
using HWND = HWND__*;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define CF_TEXT 1u

#define ERROR_NOT_LOCKED 158u
#define ERROR_CLIPBOARD_NOT_OPEN 1418u

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
// Null on success, the block itself on failure.
HGLOBAL GlobalFree(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);

BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// On success the clipboard owns the block; on failure it stays the caller's.
HANDLE SetClipboardData(UINT format, HANDLE data);
BOOL CloseClipboard();

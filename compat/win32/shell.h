// Shell folders and the user's name.
//
// The application-data folder of the user (CSIDL_APPDATA, also given for
// CSIDL_LOCAL_APPDATA) is $XDG_DATA_HOME (default ~/.local/share), made when
// it is missing. As on Windows the answer must fit in MAX_PATH bytes; a
// longer folder fails. The user's name is the passwd entry's, else $USER.
#pragma once

#include "compat/win32/types.h"

#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0u
#define SHGFP_TYPE_DEFAULT 1u

// `path` receives at least MAX_PATH bytes. E_INVALIDARG for other folders,
// E_FAIL when the folder cannot be had or made, or does not fit.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);

#define UNLEN 256

// `size` holds the buffer's size; on success the length with the terminating
// zero, on ERROR_INSUFFICIENT_BUFFER the size needed.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

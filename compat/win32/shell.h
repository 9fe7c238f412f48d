// Shell folders, the user's name, and opening a document.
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
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0u
#define SHGFP_TYPE_DEFAULT 1u

// `path` receives at least MAX_PATH bytes. E_INVALIDARG for other folders,
// E_FAIL when the folder cannot be had or made (the last error says why), or
// does not fit. With CSIDL_FLAG_DONT_VERIFY the path is answered without
// making the folder.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);

#define UNLEN 256

// `size` holds the buffer's size; on success the length with the terminating
// zero, on ERROR_INSUFFICIENT_BUFFER the size needed.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

// Opening a document, file or web address with the desktop's handler: the
// text (code page bytes) goes to `xdg-open` as one argument of its own,
// started without a shell and reaped in the background. Only the verb "open"
// (or none) without parameters is known; the folder is not used. A text that
// begins with "-" would read as an option and is refused. Headless runs
// record the request (compat/testing/shell.h) and start nothing. Answers a
// value above 32 on success, else ERROR_FILE_NOT_FOUND (empty text, no
// handler), SE_ERR_ACCESSDENIED (a text read as an option) or SE_ERR_NOASSOC.
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand);

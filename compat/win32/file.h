// Files and folders over POSIX.
//
// Names are in the ANSI code page. Every call converts the name to UTF-8 first
// (a name that does not convert fails with ERROR_INVALID_NAME), then treats '\'
// and '/' alike as separators (after decoding, so a cp932 trail byte 0x5C stays
// part of its character). A component that does not exist as written is looked
// up ASCII case-insensitively in its folder (first match in sorted order); a
// creating call makes the last component as written when nothing matches.
// No 260-byte limit applies.
//
// Share modes are accepted and not enforced: Linux has no mandatory sharing.
#pragma once

#include "compat/win32/handle.h"
#include "compat/win32/types.h"

#include <string>

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_DEVICE 0x40u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// At the end of the file: TRUE with 0 bytes read.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
// Retries partial writes until everything is written or an error occurs.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
// 64-bit position when distanceHigh is given. Failure: 0xFFFFFFFF with GetLastError set
// (success always sets it to 0).
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DEVICE for anything that is neither
// a folder nor a plain file (a pipe, a device, a socket), else
// FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES on failure.
DWORD GetFileAttributesA(LPCSTR fileName);
BOOL DeleteFileA(LPCSTR fileName);

#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_WRITE_THROUGH 0x8u
// Renames atomically: with MOVEFILE_REPLACE_EXISTING an existing file target
// is replaced (a folder target fails with ERROR_ACCESS_DENIED); without it
// any existing target fails with ERROR_ALREADY_EXISTS (renameat2's no-replace
// rename, so no check can be overtaken). A folder never replaces anything.
// The target's folder is synced afterwards.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
// fsync of the file behind the handle.
BOOL FlushFileBuffers(HANDLE file);
BOOL RemoveDirectoryA(LPCSTR pathName);
// Makes one folder (mode 0777 less the umask); ERROR_ALREADY_EXISTS when the
// name exists, ERROR_PATH_NOT_FOUND when its parent does not.
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);
// Lexical: a relative name is joined to the working folder, "." and ".." are folded,
// separators become '/'. Returns the length (without terminator), or the size needed
// (with terminator) when the buffer is too small, or 0 on failure.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
// The executable's path (from /proc/self/exe), in the ANSI code page.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// One entry of a folder listing.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes; // FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    CHAR cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// Lists the entries of a folder whose names match the last component of the
// name, in which '*' stands for any run of characters and '?' for one (ASCII
// letter case ignored). Entries come in sorted order; "." and "..", and names
// that do not convert or do not fit cFileName, are left out. No match:
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND; no more: FALSE with
// ERROR_NO_MORE_FILES. FindClose ends the listing.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE find);

namespace compat {

// Turns an ANSI-code-page name into the UTF-8 path to hand to the system, with the
// separator and letter-case rules above. `creating`: the last component is made as
// written when nothing matches. Fails (false, last error set) when the name does not
// convert (ERROR_INVALID_NAME) or a folder on the way is missing (ERROR_PATH_NOT_FOUND;
// the path is still filled in as written).
bool hostPath(LPCSTR ansiName, bool creating, std::string& utf8Path);

// The same for a name already in UTF-8 (separators still '\' or '/').
bool hostPathUtf8(const std::string& utf8Name, bool creating, std::string& utf8Path);

// The file descriptor behind a file handle, or -1 (ERROR_INVALID_HANDLE set).
int fileDescriptor(HANDLE file);

// Number of files CreateFileA has opened so far in this process (for tests).
uint64_t fileOpenCount();

} // namespace compat

// Windows base types with their Windows widths, on any 64-bit Linux.
// DWORD and UINT are 32 bits, LONG, BOOL and HRESULT are signed 32 bits,
// WPARAM, LPARAM and LRESULT are pointer-sized. `long` is never used.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using CHAR = char;
using SHORT = int16_t;
using INT = int32_t;
using LONG = int32_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using HRESULT = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using FLOAT = float;
using WCHAR = char16_t;
using LCID = uint32_t;
using LANGID = uint16_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using SSIZE_T = ptrdiff_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;
using PLONG = LONG*;

// Opaque handles. HANDLE values are entries of compat's handle table.
using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
// Each handle kind is a pointer to its own incomplete struct, so passing an HDC where an HWND is
// expected fails to compile. HGLOBAL and HGDIOBJ stay void* and mix freely.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;
struct HFONT__;
using HFONT = HFONT__*;

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

// The coordinates are signed 32-bit LONG on every platform here, never the host's long.
struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

// cx and cy are a width and a height, not a corner.
struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

// The window code computes width as right - left and height as bottom - top, so right and bottom
// lie one past the last pixel.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

#ifndef TRUE
// Both TRUE and FALSE are guarded so a definition from another header wins. BOOL results are
// compared against them as ints.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The handle with every bit set, distinct from nullptr, which is also a failure value for some
// calls.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define MAX_PATH 260
// The all-ones 32-bit value, used as a wait timeout that never expires.
#define INFINITE 0xFFFFFFFFu

// The argument is cast to DWORD_PTR first, so these macros take pointer-sized WPARAM and LPARAM
// values and negative numbers alike. LOWORD(0x12345678) is 0x5678 and HIWORD(0x12345678) is
// 0x1234.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))
// MAKEWORD puts a in the low byte and b in the high byte, keeping only 8 bits of each.
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// MAKELONG puts a in the low word and b in the high word. MAKELONG(640, 480) is 640 | 480 << 16. A
// high word of 0x8000 or above makes the LONG negative.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// Passing through DWORD zero-extends, so a high word of 0xFFFF still gives a positive 64-bit
// LPARAM, and HIWORD reads the same word back.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

#define S_OK (static_cast<HRESULT>(0))
#define S_FALSE (static_cast<HRESULT>(1))
// Failure codes have bit 31 set, so as a signed HRESULT they are negative. That is the test used
// by FAILED.
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001u))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002u))
#define E_POINTER (static_cast<HRESULT>(0x80004003u))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
// Any non-negative code counts as success, S_FALSE included.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Checks the 32-bit widths that structs and messages rely on, which a 64-bit long would otherwise
// break.
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4 && sizeof(HRESULT) == 4);
// WPARAM and LPARAM must be able to carry pointers, as CreateWindowExA does with the CREATESTRUCTA
// address.
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));

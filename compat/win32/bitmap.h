// The device-independent bitmap header, packed as bitmap and AVI files store it.
#pragma once

#include "compat/win32/types.h"

#ifndef BI_RGB
#define BI_RGB 0u
#endif
#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom-up rows; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is part of the bitmap file format");
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

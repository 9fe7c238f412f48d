// GDI text: device contexts, fonts, text metrics, grey-level glyph bitmaps and
// the font-family list, over FreeType, fontconfig and HarfBuzz.
//
// A font is the fontconfig match for its face name opened at |height| pixels
// per em (a positive and a negative height give the same font). Windows face
// names (ASCII or Japanese) map to installed families through one alias
// table; other names get fontconfig's best match. When fontconfig matches
// nothing, any installed face stands in (a Japanese Gothic one first), found
// in the font folders when fontconfig lists none. Face names and glyph codes
// are strings of the ANSI code page. A face name beginning with "@" selects
// vertical writing: full-width glyphs stand upright in their vertical forms,
// half-width glyphs are turned 90 degrees clockwise, and the cell increment
// runs downward.
#pragma once

#include <functional>

#include "compat/win32/types.h"

#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

#define MM_TEXT 1

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136

#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable-pitch font).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define NTM_REGULAR 0x00000040u

#define GGO_GRAY8_BITMAP 6u
#define GDI_ERROR 0xFFFFFFFFu

#define TCI_SRCCODEPAGE 2u

using PSTR = char*;
using LPINT = INT*;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTA = LOGFONTA*;

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRICA = TEXTMETRICA*;

// The text metrics followed by the font-list extras.
struct NEWTEXTMETRICA : TEXTMETRICA {
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

struct FONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
};

struct NEWTEXTMETRICEXA {
    NEWTEXTMETRICA ntmTm;
    FONTSIGNATURE ntmFontSig;
};

struct CHARSETINFO {
    UINT ciCharset;
    UINT ciACP;
    FONTSIGNATURE fs;
};
using LPCHARSETINFO = CHARSETINFO*;

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};

// The string members hold byte offsets from the start of the record.
struct OUTLINETEXTMETRICA {
    UINT otmSize;
    TEXTMETRICA otmTextMetrics;
    BYTE otmFiller;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection;
    UINT otmfsType;
    INT otmsCharSlopeRise;
    INT otmsCharSlopeRun;
    INT otmItalicAngle;
    UINT otmEMSquare;
    INT otmAscent;
    INT otmDescent;
    UINT otmLineGap;
    UINT otmsCapEmHeight;
    UINT otmsXHeight;
    RECT otmrcFontBox;
    INT otmMacAscent;
    INT otmMacDescent;
    UINT otmMacLineGap;
    UINT otmusMinimumPPEM;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize;
    INT otmsStrikeoutPosition;
    INT otmsUnderscoreSize;
    INT otmsUnderscorePosition;
    PSTR otmpFamilyName;
    PSTR otmpFaceName;
    PSTR otmpStyleName;
    PSTR otmpFullName;
};
using LPOUTLINETEXTMETRICA = OUTLINETEXTMETRICA*;

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
using LPGLYPHMETRICS = GLYPHMETRICS*;

struct FIXED {
    WORD fract;
    SHORT value;
};

struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};

using FONTENUMPROCA = int (*)(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD fontType, LPARAM param);

// Device contexts. CreateCompatibleDC(NULL) and GetDC(NULL) give contexts
// with the stock font selected; only MM_TEXT is offered.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int SetMapMode(HDC dc, int mode);

// Fonts. CreateFontA fails (NULL) only when no font is usable at all.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
// The advance width of the string's characters (single bytes and double-byte
// pairs of the ANSI code page) in the selected font, and the font's height.
// A character the font cannot show counts the average character width.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);

#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
// The stock font for SYSTEM_FONT and DEFAULT_GUI_FONT; NULL for other indices.
HGDIOBJ GetStockObject(int index);
// With a null record: the size the record needs. Otherwise fills at most
// `size` bytes and answers the full size (0 on failure).
UINT GetOutlineTextMetricsA(HDC dc, UINT size, LPOUTLINETEXTMETRICA metrics);
// GGO_GRAY8_BITMAP with the identity matrix: rows of levels 0..64, top row
// first, each padded to a multiple of 4 bytes. With no buffer (or a size of 0)
// the size the bitmap needs; GDI_ERROR for a code the font's code page cannot
// convert, a buffer that is too small or another format.
DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix);

// Lists the installed families once each (for DEFAULT_CHARSET, or those
// covering the given character set), plus an "@" entry for each family with
// Japanese coverage. A non-empty lfFaceName lists that family only. Answers
// the last value the callback returned; a callback answer of 0 stops the walk.
int EnumFontFamiliesExA(HDC dc, LPLOGFONTA logFont, FONTENUMPROCA proc, LPARAM param, DWORD flags);

// TCI_SRCCODEPAGE: `source` carries a code page number cast to a pointer.
BOOL TranslateCharsetInfo(DWORD* source, LPCHARSETINFO info, DWORD flags);

namespace compat {

// Told once per run, outside the font engine's lock, when a font is asked
// for and no installed face at all can draw it (see CreateFontA: otherwise a
// face fontconfig does not match still stands in).
void setMissingFontReporter(std::function<void()> reporter);

} // namespace compat

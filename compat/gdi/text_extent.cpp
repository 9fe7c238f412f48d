// Text extents measured glyph by glyph through the selected font.
#include "compat/gdi/gdi.h"

#include "compat/win32/codepage.h"
#include "compat/win32/error.h"

#include <cstring>

// A null text is allowed only with a length of 0, which measures as width 0 and the font's height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size)
{
    TEXTMETRICA tm{};
    if (size == nullptr || length < 0 || (text == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!GetTextMetricsA(dc, &tm))
        return FALSE;
    static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    LONG width = 0;
    for (int i = 0; i < length;) {
        UINT code = static_cast<BYTE>(text[i]);
        int step = 1;
        // A lead byte in the last position is measured alone; otherwise, where 0x82 is a lead
        // byte, bytes 0x82 0xA0 form code 0x82A0 and advance two.
        if (i + 1 < length && IsDBCSLeadByte(static_cast<BYTE>(code))) {
            code = (code << 8) | static_cast<BYTE>(text[i + 1]);
            step = 2;
        }
        GLYPHMETRICS gm{};
        // With no buffer the call only fills the metrics; a code the font cannot convert counts
        // the average character width.
        if (GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity) == GDI_ERROR)
            width += tm.tmAveCharWidth;
        else
            width += gm.gmCellIncX;
        i += step;
    }
    size->cx = width;
    size->cy = tm.tmHeight;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

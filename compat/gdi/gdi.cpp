/*
 * Implements a subset of the GDI font API on top of the font engine. Device contexts and fonts
 * live in one process-wide handle table, and each exported call looks up its handle, checks it and
 * sets the last error. A context starts with the shared stock font and holds a shared pointer to
 * its selected font object, so a deleted font handle keeps serving any context that still selects
 * it. Glyph bitmaps are rendered through Font::glyph and cached per context. When a font cannot be
 * made because no face is installed at all, the reporter set through setMissingFontReporter is
 * called, once per reporter.
 */
#include "compat/gdi/gdi.h"

#include "compat/gdi/FontEngine.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Guards the reporter and its told flag; the engine's own lock is separate.
std::mutex missingFontLock;
std::function<void()> missingFontReporter;
bool missingFontTold = false;

// After a font could not be made: tells the reporter once when the reason is
// that no face is installed at all.
void tellIfNoFontInstalled()
{
    if (!compat::gdi::noInstalledFace())
        return;
    // The reporter is copied under the lock and called after the lock is released. It may
    // therefore call setMissingFontReporter itself without deadlocking on the non-recursive mutex.
    std::function<void()> reporter;
    {
        std::lock_guard guard(missingFontLock);
        if (missingFontTold || !missingFontReporter)
            return;
        // The flag is set before the call, so threads that fail at the same time report only once.
        missingFontTold = true;
        reporter = missingFontReporter;
    }
    reporter();
}

using compat::gdi::Font;

struct GdiObject {
    // The virtual destructor makes the type polymorphic, which lets lookup use
    // dynamic_pointer_cast to tell fonts from contexts.
    virtual ~GdiObject() = default;
};

struct FontObject : GdiObject {
    std::shared_ptr<Font> font;
    // Stock fonts survive DeleteObject.
    bool stock = false;
};

struct DeviceContext : GdiObject {
    int mapMode = MM_TEXT;
    HGDIOBJ fontHandle = nullptr;
    std::shared_ptr<FontObject> font;
    bool screen = false;
    // The last glyph asked for, so that a size query and the fill that
    // follows render once.
    UINT lastCode = 0;
    bool lastVertical = false;
    std::shared_ptr<Font> lastFont;
    compat::gdi::GlyphImage lastGlyph;
};

// GDI handles: their own table, values never reused.
struct ObjectTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    // Handles only grow, in steps of 4 from 0x10000, and are never reused. A stale handle
    // therefore misses the table instead of reaching a newer object.
    uintptr_t next = 0x10000;
    HGDIOBJ stockFont = nullptr;

    uintptr_t add(std::shared_ptr<GdiObject> object)
    {
        uintptr_t value = next;
        next += 4;
        objects.emplace(value, std::move(object));
        return value;
    }
};

ObjectTable& table()
{
    // Heap-allocated and never freed, so the table still works during static destruction at exit.
    static ObjectTable* t = new ObjectTable;
    return *t;
}

// Returns null when the handle is absent or names an object of another kind, for example a font
// handle passed as a context.
template <class T>
std::shared_ptr<T> lookup(const void* handle)
{
    ObjectTable& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
}

// Double-checked creation: the font is built outside the lock. If two threads race, only the first
// one to relock is stored, and the other object is dropped.
HGDIOBJ stockFont()
{
    ObjectTable& t = table();
    {
        std::lock_guard guard(t.lock);
        if (t.stockFont != nullptr)
            return t.stockFont;
    }
    LOGFONTA request{};
    request.lfHeight = -16;
    request.lfWeight = FW_NORMAL;
    request.lfCharSet = DEFAULT_CHARSET;
    auto object = std::make_shared<FontObject>();
    object->font = Font::create(request);
    object->stock = true;
    // Nothing is stored on failure, so the next call tries again.
    if (!object->font) {
        tellIfNoFontInstalled();
        return nullptr;
    }
    std::lock_guard guard(t.lock);
    if (t.stockFont == nullptr)
        t.stockFont = reinterpret_cast<HGDIOBJ>(t.add(object));
    return t.stockFont;
}

HDC newDeviceContext(bool screen)
{
    auto dc = std::make_shared<DeviceContext>();
    dc->screen = screen;
    dc->fontHandle = stockFont();
    // When no stock font could be made, the handle is null and this lookup yields null. Text calls
    // on the context then fail in selectedFont.
    dc->font = lookup<FontObject>(dc->fontHandle);
    ObjectTable& t = table();
    std::lock_guard guard(t.lock);
    return reinterpret_cast<HDC>(t.add(dc));
}

bool removeObject(const void* handle)
{
    ObjectTable& t = table();
    std::lock_guard guard(t.lock);
    return t.objects.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

// Sets ERROR_INVALID_HANDLE for an unknown context, and ERROR_INVALID_PARAMETER when the context
// holds no usable font.
std::shared_ptr<Font> selectedFont(HDC dc)
{
    auto context = lookup<DeviceContext>(dc);
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!context->font || !context->font->font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return context->font->font;
}

} // namespace

HDC CreateCompatibleDC(HDC dc)
{
    // A null source context is accepted; any other value must be a live context.
    if (dc != nullptr && !lookup<DeviceContext>(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return newDeviceContext(false);
}

BOOL DeleteDC(HDC dc)
{
    auto context = lookup<DeviceContext>(dc);
    // Memory contexts are removed here, while screen contexts from GetDC must go through
    // ReleaseDC.
    if (!context || context->screen || !removeObject(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Both accepted indices return the same single font object.
HGDIOBJ GetStockObject(int index)
{
    if (index != SYSTEM_FONT && index != DEFAULT_GUI_FONT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return stockFont();
}

HDC GetDC(HWND)
{
    SetLastError(ERROR_SUCCESS);
    return newDeviceContext(true);
}

int ReleaseDC(HWND, HDC dc)
{
    auto context = lookup<DeviceContext>(dc);
    if (!context || !context->screen || !removeObject(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
}

int SetMapMode(HDC dc, int mode)
{
    auto context = lookup<DeviceContext>(dc);
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Only MM_TEXT is accepted, so the previous mode returned on success is always MM_TEXT.
    if (mode != MM_TEXT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    int previous = context->mapMode;
    context->mapMode = mode;
    SetLastError(ERROR_SUCCESS);
    return previous;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONTA request{};
    request.lfHeight = height;
    request.lfWidth = width;
    request.lfEscapement = escapement;
    request.lfOrientation = orientation;
    request.lfWeight = weight;
    // Any nonzero flag becomes 1, which fits the BYTE fields.
    request.lfItalic = italic ? 1 : 0;
    request.lfUnderline = underline ? 1 : 0;
    request.lfStrikeOut = strikeOut ? 1 : 0;
    request.lfCharSet = static_cast<BYTE>(charSet);
    request.lfOutPrecision = static_cast<BYTE>(outPrecision);
    request.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    request.lfQuality = static_cast<BYTE>(quality);
    request.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName != nullptr) {
        // The name is copied up to LF_FACESIZE - 1 bytes; the zeroed request keeps the final
        // terminator.
        size_t n = strnlen(faceName, LF_FACESIZE - 1);
        std::memcpy(request.lfFaceName, faceName, n);
    }
    auto object = std::make_shared<FontObject>();
    object->font = Font::create(request);
    if (!object->font) {
        tellIfNoFontInstalled();
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    ObjectTable& t = table();
    std::lock_guard guard(t.lock);
    return reinterpret_cast<HFONT>(t.add(object));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    auto context = lookup<DeviceContext>(dc);
    // Only font objects can be selected. The handle returned may be null when the context started
    // without a stock font.
    auto font = lookup<FontObject>(object);
    if (!context || !font) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ previous = context->fontHandle;
    context->fontHandle = object;
    context->font = font;
    SetLastError(ERROR_SUCCESS);
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    // Removing the handle drops only the table's reference. Any context that still selects the
    // font holds its own shared pointer.
    auto font = lookup<FontObject>(object);
    if (!font) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects stay; a font still selected lives on with its context.
    if (!font->stock)
        removeObject(object);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics)
{
    auto font = selectedFont(dc);
    if (!font || metrics == nullptr)
        return FALSE;
    *metrics = font->textMetrics();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT GetOutlineTextMetricsA(HDC dc, UINT size, LPOUTLINETEXTMETRICA metrics)
{
    auto font = selectedFont(dc);
    if (!font)
        return 0;
    SetLastError(ERROR_SUCCESS);
    // A null buffer turns into a size of 0, which asks only for the byte count needed.
    return font->outlineTextMetrics(metrics != nullptr ? size : 0, metrics);
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix)
{
    auto context = lookup<DeviceContext>(dc);
    auto font = selectedFont(dc);
    if (!context || !font)
        return GDI_ERROR;
    // Each MAT2 entry is a FIXED value with fract 0, so this matches exactly the matrix
    // [[1,0],[0,1]]. A null matrix counts as non-identity.
    const bool identity = matrix != nullptr && matrix->eM11.value == 1 && matrix->eM11.fract == 0 &&
                          matrix->eM12.value == 0 && matrix->eM12.fract == 0 && matrix->eM21.value == 0 &&
                          matrix->eM21.fract == 0 && matrix->eM22.value == 1 && matrix->eM22.fract == 0;
    if (format != GGO_GRAY8_BITMAP || metrics == nullptr || !identity) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    // A size query (null buffer) followed by the fill for the same font and code renders only
    // once. Any other code or font replaces the cached glyph.
    if (!(context->lastFont == font && context->lastCode == code)) {
        compat::gdi::GlyphImage glyph;
        if (!font->glyph(code, glyph))
            return GDI_ERROR;
        context->lastGlyph = std::move(glyph);
        context->lastFont = font;
        context->lastCode = code;
    }
    const compat::gdi::GlyphImage& g = context->lastGlyph;
    // GDI reports an empty glyph, such as a space, as a 1x1 black box at origin 0,0 with no bitmap
    // bytes.
    const bool empty = g.width == 0 || g.height == 0;
    // Rows are padded to 4 bytes: width 5 gives pitch 8, and a 5x10 glyph needs 80 bytes.
    const UINT pitch = (static_cast<UINT>(g.width) + 3u) & ~3u;
    const DWORD needed = empty ? 0 : pitch * static_cast<UINT>(g.height);

    GLYPHMETRICS gm{};
    gm.gmBlackBoxX = empty ? 1 : static_cast<UINT>(g.width);
    gm.gmBlackBoxY = empty ? 1 : static_cast<UINT>(g.height);
    // The glyph's top is measured downward from the pen, while GDI's origin y points up. A top of
    // -10 (10 pixels above the pen) gives an origin y of 10.
    gm.gmptGlyphOrigin = {empty ? 0 : g.left, empty ? 0 : -g.top};
    if (font->isVertical()) {
        gm.gmCellIncX = 0;
        // Vertical fonts advance down the page, which GDI expresses as a negative y increment.
        gm.gmCellIncY = static_cast<SHORT>(-g.advance);
    } else {
        gm.gmCellIncX = static_cast<SHORT>(g.advance);
        gm.gmCellIncY = 0;
    }
    *metrics = gm;
    SetLastError(ERROR_SUCCESS);
    if (buffer == nullptr || bufferSize == 0)
        return needed;
    if (bufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return GDI_ERROR;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    // Clearing first zeroes the padding bytes between width and pitch.
    std::memset(out, 0, needed);
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* src = g.coverage.data() + static_cast<size_t>(y) * g.width;
        uint8_t* row = out + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < g.width; ++x)
            row[x] = static_cast<uint8_t>((src[x] * 64u + 127u) / 255u);
    }
    return needed;
}

int EnumFontFamiliesExA(HDC dc, LPLOGFONTA logFont, FONTENUMPROCA proc, LPARAM param, DWORD)
{
    if (!lookup<DeviceContext>(dc) || logFont == nullptr || proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An empty face name enumerates every family; otherwise only the entry whose name matches
    // exactly, with or without "@", is reported.
    std::string only(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
    auto families = compat::gdi::listFamilies(logFont->lfCharSet);
    int answer = 1;
    for (const auto& family : families) {
        // Japanese families are reported twice, the second time with an "@" prefix naming the
        // vertical form.
        for (int vertical = 0; vertical < 2; ++vertical) {
            if (vertical && !family.japanese)
                continue;
            std::string name = (vertical ? "@" : "") + family.name;
            if (!only.empty() && only != name)
                continue;
            ENUMLOGFONTEXA elf{};
            NEWTEXTMETRICEXA ntm{};
            LOGFONTA& lf = elf.elfLogFont;
            lf.lfWeight = FW_NORMAL;
            lf.lfCharSet = family.charSet;
            lf.lfOutPrecision = OUT_TT_PRECIS;
            lf.lfQuality = DEFAULT_QUALITY;
            lf.lfPitchAndFamily = static_cast<BYTE>(family.fixedPitch ? (FIXED_PITCH | FF_MODERN) : VARIABLE_PITCH);
            // Names are cut to leave room for the terminator that the zeroed structures supply;
            // "Regular" takes 7 of elfStyle's bytes for the same reason.
            std::memcpy(lf.lfFaceName, name.data(), std::min<size_t>(name.size(), LF_FACESIZE - 1));
            std::memcpy(elf.elfFullName, name.data(), std::min<size_t>(name.size(), LF_FULLFACESIZE - 1));
            std::memcpy(elf.elfStyle, "Regular", 7);
            ntm.ntmTm.tmWeight = FW_NORMAL;
            ntm.ntmTm.tmCharSet = family.charSet;
            ntm.ntmTm.tmPitchAndFamily =
                static_cast<BYTE>((family.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                  (family.trueType ? TMPF_TRUETYPE : 0) | (family.fixedPitch ? FF_MODERN : 0));
            ntm.ntmTm.ntmFlags = NTM_REGULAR;
            DWORD type = family.trueType ? TRUETYPE_FONTTYPE : 0;
            answer = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&ntm), type, param);
            // A zero from the callback stops enumeration at once. Otherwise the last callback's
            // value is returned, or 1 when nothing matched.
            if (answer == 0)
                return 0;
        }
    }
    return answer;
}

BOOL TranslateCharsetInfo(DWORD* source, LPCHARSETINFO info, DWORD flags)
{
    struct Row {
        UINT codePage;
        UINT charSet;
        int bit;
    };
    static const Row rows[] = {
        {1252, ANSI_CHARSET, 0}, {1250, 238, 1},  {1251, 204, 2},  {1253, 161, 3},
        {1254, 162, 4},          {1255, 177, 5},  {1256, 178, 6},  {1257, 186, 7},
        {874, 222, 16},          {932, SHIFTJIS_CHARSET, 17},      {936, GB2312_CHARSET, 18},
        {949, HANGUL_CHARSET, 19}, {950, CHINESEBIG5_CHARSET, 20},
    };
    if (flags != TCI_SRCCODEPAGE || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With TCI_SRCCODEPAGE the pointer argument carries the code page number itself, not an
    // address.
    UINT codePage = static_cast<UINT>(reinterpret_cast<uintptr_t>(source));
    for (const Row& row : rows) {
        if (row.codePage == codePage) {
            *info = CHARSETINFO{};
            info->ciCharset = row.charSet;
            info->ciACP = row.codePage;
            // The bit indexes the code page field: 932 has bit 17, giving fsCsb[0] = 0x20000.
            info->fs.fsCsb[0] = 1u << row.bit;
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

namespace compat {

void setMissingFontReporter(std::function<void()> reporter)
{
    std::lock_guard guard(missingFontLock);
    missingFontReporter = std::move(reporter);
    // Clearing the flag lets a newly installed reporter be told once, even if an earlier reporter
    // already was.
    missingFontTold = false;
}

} // namespace compat

namespace compat::testing {

// Returns -1 for an unknown handle, for a handle of another kind, or for a font object without a
// font.
int fontFaceSizeCount(HFONT font)
{
    auto object = lookup<FontObject>(font);
    return object && object->font ? object->font->faceSizeCount() : -1;
}

} // namespace compat::testing

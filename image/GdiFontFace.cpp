/*
 * Wraps one GDI font selected into a memory device context and renders single glyphs from it as
 * grey bitmaps. createFont must succeed before renderGlyph: it maps generic face names, selects
 * the font and caches text and underline metrics. renderGlyph calls GetGlyphOutlineA once for size
 * and metrics and once for the bits, corrects the box, wraps the buffer as an ImageBS and widens
 * the grey levels. state_ moves from kNoFont to kFont to kMetrics to kBitmap, which lets a
 * repeated request for the same code return at once.
 */
#include "image/GdiFontFace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace nuvo::image {

std::string mapGenericFontFace(const FontSpec& fontSpec)
{
    const bool vertical = fontSpec.isVertical();
    const bool monospace = (fontSpec.style & kFontMonospace) != 0;
    const bool serif = fontSpec.face == "serif";
    const bool sans = fontSpec.face == "sans-serif" || fontSpec.face.empty();
    if (serif || sans) {
        // Only code page 932 has serif, monospace and vertical variants; other code pages ignore
        // those bits. Under 932, serif, monospace and vertical together give "@MS Mincho".
        switch (GetACP()) {
        case 950: return "MingLiU";
        case 936: return "SimHei";
        case 932: {
            std::string name = serif ? (monospace ? "MS Mincho" : "MS PMincho") : (monospace ? "MS Gothic" : "MS PGothic");
            return vertical ? "@" + name : name;
        }
        default: return "MS Shell Dlg";
        }
    }
    if (vertical && fontSpec.face[0] != '@')
        return "@" + fontSpec.face;
    return fontSpec.face;
}

void expandGray8Levels(uint8_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        unsigned v = pixels[i];
        // 0 stays 0 rather than wrapping to -1, 1 becomes 3 and 64 becomes 255; anything above 64
        // is capped at 255.
        pixels[i] = static_cast<uint8_t>(v == 0 ? 0 : std::min(255u, v * 4 - 1));
    }
}

GdiFontFace::GdiFontFace()
{
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ != nullptr)
        SetMapMode(dc_, MM_TEXT);
}

GdiFontFace::~GdiFontFace()
{
    glyphImage_.reset();
    if (dc_ != nullptr && initialFont_ != nullptr)
        SelectObject(dc_, initialFont_);
    if (font_ != nullptr)
        DeleteObject(font_);
    if (dc_ != nullptr)
        DeleteDC(dc_);
}

bool GdiFontFace::createFont(const FontSpec& fontSpec)
{
    if (dc_ == nullptr)
        return false;
    const std::string face = mapGenericFontFace(fontSpec);
    const bool vertical = fontSpec.isVertical();
    const int angle = vertical ? 2700 : 0;
    // The magnitude is taken in 64 bits so that INT_MIN cannot overflow, then capped. The negative
    // height below asks GDI for character height.
    const int height = static_cast<int>(std::min<int64_t>(std::llabs(static_cast<int64_t>(fontSpec.height)), INT32_MAX));
    HFONT font = CreateFontA(-height, fontSpec.width, angle, angle, fontSpec.weight, (fontSpec.style & kFontItalic) ? TRUE : FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             (fontSpec.style & kFontMonospace) ? FIXED_PITCH : DEFAULT_PITCH, face.c_str());
    if (font == nullptr)
        return false;
    HGDIOBJ previous = SelectObject(dc_, font);
    // Only the first selection's return is kept, so the destructor restores the context's own
    // font.
    if (initialFont_ == nullptr)
        initialFont_ = previous;
    if (font_ != nullptr)
        DeleteObject(font_);
    font_ = font;

    textMetrics_ = TEXTMETRICA{};
    outlineMetrics_ = OUTLINETEXTMETRICA{};
    if (GetOutlineTextMetricsA(dc_, sizeof(outlineMetrics_), &outlineMetrics_) != 0) {
        textMetrics_ = outlineMetrics_.otmTextMetrics;
    } else {
        if (!GetTextMetricsA(dc_, &textMetrics_)) {
            state_ = kNoFont;
            return false;
        }
        // Fonts without outline metrics get a one-pixel underline at the baseline and a one-pixel
        // strikeout at half the cell height.
        outlineMetrics_.otmsUnderscoreSize = 1;
        outlineMetrics_.otmsStrikeoutSize = 1;
        outlineMetrics_.otmsUnderscorePosition = 0;
        outlineMetrics_.otmsStrikeoutPosition = textMetrics_.tmHeight / 2;
    }
    spec_ = fontSpec;
    state_ = kFont;
    return true;
}

void GdiFontFace::getUnderlineMetrics(int& underscorePosition, int& underscoreSize, int& strikeoutPosition,
                                      int& strikeoutSize) const
{
    underscorePosition = outlineMetrics_.otmsUnderscorePosition;
    underscoreSize = outlineMetrics_.otmsUnderscoreSize;
    strikeoutPosition = outlineMetrics_.otmsStrikeoutPosition;
    strikeoutSize = static_cast<int>(outlineMetrics_.otmsStrikeoutSize);
}

bool GdiFontFace::renderGlyph(uint32_t code)
{
    if ((state_ == kMetrics || state_ == kBitmap) && character_ == code)
        return true;
    if (state_ == kNoFont)
        return false;
    static const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    // With no buffer, GDI returns only the bitmap size and fills gm; the second call below fetches
    // the bits.
    DWORD size = GetGlyphOutlineA(dc_, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR)
        return false;
    character_ = code;
    size_ = size;
    boxWidth_ = static_cast<int>(gm.gmBlackBoxX);
    boxHeight_ = static_cast<int>(gm.gmBlackBoxY);
    originX_ = gm.gmptGlyphOrigin.x;
    originY_ = gm.gmptGlyphOrigin.y;
    cellIncX_ = gm.gmCellIncX;
    cellIncY_ = std::abs(static_cast<int>(gm.gmCellIncY));
    fixGlyphMetrics();
    state_ = kMetrics;

    // The old image points into buffer_, so it is dropped before buffer_ may be resized.
    glyphImage_.reset();
    if (size_ != 0) {
        if (buffer_.size() < size_)
            buffer_.resize(size_);
        if (GetGlyphOutlineA(dc_, code, GGO_GRAY8_BITMAP, &gm, size_, buffer_.data(), &identity) == GDI_ERROR)
            return false;
    }
    wrapGlyphImage();
    if (size_ != 0)
        expandGray8Levels(buffer_.data(), size_);
    state_ = kBitmap;
    return true;
}

void GdiFontFace::fixGlyphMetrics()
{
    // GGO_GRAY8_BITMAP rows are padded to a multiple of 4 bytes, so a box 10 wide has pitch 12.
    const uint32_t pitch = (static_cast<uint32_t>(boxWidth_) + 3u) & ~3u;
    if (size_ == 0 || boxWidth_ == 0 || boxHeight_ == 0) {
        size_ = 0;
        boxWidth_ = 0;
        boxHeight_ = 0;
        return;
    }
    // GDI sometimes fills one row more than the box says.
    if (size_ == pitch + pitch * static_cast<uint32_t>(boxHeight_)) {
        // The extra row is kept only when the box starts at the ascent, or at 1 for vertical text.
        // A 10 x 16 box with size 12 * 17 = 204 grows to 17 rows.
        const bool grow = spec_.isVertical() ? originY_ == 1 : originY_ == textMetrics_.tmAscent;
        if (grow) {
            ++boxHeight_;
            ++originY_;
        }
    }
}

void GdiFontFace::wrapGlyphImage()
{
    int pitch = 0;
    if (size_ != 0 && boxHeight_ > 0)
        pitch = static_cast<int>(size_ / static_cast<uint32_t>(boxHeight_)) & ~3;
    if (size_ == 0 || pitch < boxWidth_) {
        glyphImage_.reset();
        return;
    }
    glyphImage_.reset(new ImageBS(nullptr, buffer_.data(), boxWidth_, boxHeight_, -originX_, originY_, pitch));
}

} // namespace nuvo::image

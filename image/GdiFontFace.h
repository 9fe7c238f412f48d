// One font of the platform's GDI in a memory device context, and the glyph
// bitmaps it renders.
#pragma once

#include "compat/windows.h"
#include "image/FontSpec.h"
#include "image/ImageBS.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace nuvo::image {

// The face name GDI gets for a request: generic names ("serif",
// "sans-serif", "") become the system faces of the ANSI code page, and
// vertical writing puts "@" before the name once.
std::string mapGenericFontFace(const FontSpec& fontSpec);

// Levels 0..64 of a grey bitmap become 0..255 (v -> 4v - 1).
void expandGray8Levels(uint8_t* pixels, size_t count);

class GdiFontFace {
public:
    enum State { kNoFont = 0, kFont = 1, kMetrics = 2, kBitmap = 3 };

    GdiFontFace();
    ~GdiFontFace();
    GdiFontFace(const GdiFontFace&) = delete;
    GdiFontFace& operator=(const GdiFontFace&) = delete;

    bool createFont(const FontSpec& fontSpec);
    bool renderGlyph(uint32_t code);

    int getState() const { return state_; }
    const TEXTMETRICA& getTextMetrics() const { return textMetrics_; }
    void getUnderlineMetrics(int& underscorePosition, int& underscoreSize, int& strikeoutPosition,
                             int& strikeoutSize) const;

    // The glyph of the last renderGlyph.
    uint32_t getCharacter() const { return character_; }
    int getBoxWidth() const { return boxWidth_; }
    int getBoxHeight() const { return boxHeight_; }
    int getOriginX() const { return originX_; }
    int getOriginY() const { return originY_; }
    int getCellIncX() const { return cellIncX_; }
    int getCellIncY() const { return cellIncY_; }
    // The bitmap wrapped as an image whose reference point is the pen on the
    // baseline; it refers to the face's buffer (null for an empty glyph).
    const boost::shared_ptr<ImageBS>& getGlyphImage() const { return glyphImage_; }

private:
    void fixGlyphMetrics();
    void wrapGlyphImage();

    int state_ = kNoFont;
    HDC dc_ = nullptr;
    HGDIOBJ initialFont_ = nullptr;
    HFONT font_ = nullptr;
    TEXTMETRICA textMetrics_{};
    OUTLINETEXTMETRICA outlineMetrics_{};
    FontSpec spec_;
    uint32_t character_ = 0;
    uint32_t size_ = 0;
    std::vector<uint8_t> buffer_;
    int boxWidth_ = 0;
    int boxHeight_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    int cellIncX_ = 0;
    int cellIncY_ = 0;
    boost::shared_ptr<ImageBS> glyphImage_;
};

} // namespace nuvo::image

// The text renderer of the widgets (the image library's text rasterizer) and
// the helpers every widget measures and draws its text with.
#pragma once

#include "image/Image.h"
#include "image/TextRasterizer.h"
#include "platform/math/Rect.h"
#include "ui/wui/LayoutProperty.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace nuvo::wui {

using TextRenderer = nuvo::image::TextRasterizer;
using TextRendererPtr = boost::shared_ptr<TextRenderer>;

// Where a glyph sits along the writing direction: its start inside the
// advance, its length, and the space after it.
struct GlyphExtent {
    int32_t start = 0;
    int32_t length = 0;
    int32_t after = 0;

    friend bool operator==(const GlyphExtent&, const GlyphExtent&) = default;
};

// The layout bounds' size of the text; an empty text is one line high.
nuvo::math::Size measureText(const std::string& text, TextRenderer& renderer);
// Draws the text aligned in r (0 start, 1 centre, 2 end; others clamped) and moved by (dx, dy).
void drawTextAligned(const nuvo::math::Rect& r, TextRenderer& renderer, nuvo::image::Image& target,
                     const std::string& text, int32_t alignHor, int32_t alignVer, int32_t dx, int32_t dy);
nuvo::math::Rect deflateRect(const Insets& insets, const nuvo::math::Rect& r);
GlyphExtent getGlyphExtent(TextRenderer& renderer, uint32_t code);
// Draws one character with its pen at (x, y) on the line's top, moved to the baseline.
GlyphExtent drawGlyph(int32_t x, int32_t y, TextRenderer& renderer, nuvo::image::Image& target, uint32_t code);

TextRendererPtr createTextRenderer(const std::string& face, int32_t width, int32_t height, int32_t weight,
                                   bool italic, bool monospace, bool strikeout, bool underline, int32_t bodyShiftX,
                                   int32_t bodyShiftY, int32_t bodyBlurWidth, int32_t bodyBlurHeight,
                                   int32_t bodyBlurScale, int32_t decorShiftX, int32_t decorShiftY,
                                   int32_t decorBlurWidth, int32_t decorBlurHeight, int32_t decorBlurScale);
// Gives the renderer another face, keeping the rest of its font.
void setTextRendererFace(TextRenderer& renderer, const std::string& face);

} // namespace nuvo::wui

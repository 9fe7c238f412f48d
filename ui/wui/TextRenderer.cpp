/*
 * Measures, aligns and draws text and single glyphs with the image library's text rasterizer, and
 * builds configured renderers. When the font is vertical, the helpers use the y axis and the y
 * advance in place of x, and they move the pen to the baseline leftward instead of downward.
 * Coordinate sums go through `add`, which wraps instead of overflowing. `createTextRenderer` and
 * `setTextRendererFace` set up or change a renderer's font and effects.
 */
#include "ui/wui/TextRenderer.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace nuvo::wui {

using nuvo::math::Rect;
using nuvo::math::Size;

namespace {

// Adding as unsigned wraps modulo 2^32, which avoids signed overflow. For example, `INT32_MAX` + 1
// gives `INT32_MIN`.
int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

int32_t alignedOffset(int32_t align, int32_t room, int32_t used)
{
    // For example, with room 100 and used 40, align 1 gives 30 and align 2 gives 60. The offset
    // turns negative when the text is larger than the room. The 64-bit product cannot overflow.
    return static_cast<int32_t>(static_cast<int64_t>(std::clamp(align, 0, 2)) * (int64_t(room) - used) / 2);
}

GlyphExtent extentOf(TextRenderer& renderer, uint32_t code)
{
    const Rect bounds = renderer.measureCharacter(code);
    if (renderer.getFont().isVertical())
        return {bounds.y, bounds.height, renderer.getAdvanceY(code) - (bounds.y + bounds.height)};
    return {bounds.x, bounds.width, renderer.getAdvanceX(code) - (bounds.x + bounds.width)};
}

} // namespace

Size measureText(const std::string& text, TextRenderer& renderer)
{
    const Rect bounds = renderer.measureLayoutBounds(text.c_str(), 0, 0);
    return Size(bounds.width, bounds.height < 1 ? renderer.getLineHeight() : bounds.height);
}

void drawTextAligned(const Rect& r, TextRenderer& renderer, nuvo::image::Image& target, const std::string& text,
                     int32_t alignHor, int32_t alignVer, int32_t dx, int32_t dy)
{
    const Size size = measureText(text, renderer);
    int32_t x = add(add(r.x, dx), alignedOffset(alignHor, r.width, size.width));
    int32_t y = add(add(r.y, dy), alignedOffset(alignVer, r.height, size.height));
    // The pen starts on the line's top and is moved to the baseline: down for horizontal fonts,
    // and left for vertical ones.
    if (renderer.getFont().isVertical())
        x = add(x, -renderer.getBaselineOffset());
    else
        y = add(y, renderer.getBaselineOffset());
    renderer.drawText(target, x, y, text.c_str(), 0, 0);
}

Rect deflateRect(const Insets& i, const Rect& r)
{
    return Rect(add(r.x, i.left), add(r.y, i.top), add(add(r.width, -i.left), -i.right),
                add(add(r.height, -i.top), -i.bottom));
}

GlyphExtent getGlyphExtent(TextRenderer& renderer, uint32_t code) { return extentOf(renderer, code); }

GlyphExtent drawGlyph(int32_t x, int32_t y, TextRenderer& renderer, nuvo::image::Image& target, uint32_t code)
{
    if (renderer.getFont().isVertical())
        x = add(x, -renderer.getBaselineOffset());
    else
        y = add(y, renderer.getBaselineOffset());
    renderer.drawCharacter(target, x, y, code);
    return extentOf(renderer, code);
}

TextRendererPtr createTextRenderer(const std::string& face, int32_t width, int32_t height, int32_t weight,
                                   bool italic, bool monospace, bool strikeout, bool underline, int32_t bodyShiftX,
                                   int32_t bodyShiftY, int32_t bodyBlurWidth, int32_t bodyBlurHeight,
                                   int32_t bodyBlurScale, int32_t decorShiftX, int32_t decorShiftY,
                                   int32_t decorBlurWidth, int32_t decorBlurHeight, int32_t decorBlurScale)
{
    auto renderer = boost::make_shared<TextRenderer>();
    // `setFont` takes the height before the width, the reverse of this function's parameters.
    renderer->setFont(face, height, width, weight, italic, monospace, false);
    renderer->setStrikeout(strikeout);
    renderer->setUnderline(underline);
    renderer->setBodyShift(bodyShiftX, bodyShiftY);
    renderer->setBodyBlur(bodyBlurWidth, bodyBlurHeight, bodyBlurScale);
    renderer->setDecorShift(decorShiftX, decorShiftY);
    renderer->setDecorBlur(decorBlurWidth, decorBlurHeight, decorBlurScale);
    return renderer;
}

void setTextRendererFace(TextRenderer& renderer, const std::string& face)
{
    // An unchanged face returns early, so the font is not rebuilt.
    if (renderer.getFont().face == face)
        return;
    nuvo::image::FontSpec desc = renderer.getFont();
    desc.face = face;
    renderer.setFontSpec(desc);
}

} // namespace nuvo::wui

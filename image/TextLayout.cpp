/*
 * Lays out a NUL-terminated, possibly double-byte text as lines of glyphs from a TextRasterizer
 * and lets subclasses act on each step. TextLayout::walkText calls begin, then for each line
 * beginLine, glyph for each selectable character and endLine, then end. TextMeasurerForLayout
 * gathers line corners into a rectangle, TextMeasurerForPaint unites glyph boxes and bar
 * rectangles, and TextPainter draws glyph masks and fills underline and strikeout bars into an
 * Image. Pen and line start move along step vectors fixed once from the font's orientation, and
 * the rasterizer's selected character carries metrics from selectCharacter to the calls that read
 * them.
 */
#include "image/TextLayout.h"

#include "compat/windows.h"

#include <algorithm>

namespace nuvo::image {

using nuvo::math::Rect;

TextLayout::TextLayout(TextRasterizer& rasterizer, const char* text, int x, int y, int lineSpacing, int charSpacing,
                       int blockAlign, int lineAlign)
    : rasterizer_(rasterizer),
      text_(reinterpret_cast<const unsigned char*>(text != nullptr ? text : "")),
      originX_(x),
      originY_(y),
      lineSpacing_(lineSpacing),
      charSpacing_(charSpacing),
      blockAlign_(blockAlign),
      lineAlign_(lineAlign)
{
    // A vertical font lays lines right to left (line step -1 on x) and characters top to bottom; a
    // horizontal one lays lines downward and characters rightward.
    const bool vertical = rasterizer.getFont().isVertical();
    lineStepX_ = vertical ? -1 : 0;
    lineStepY_ = vertical ? 0 : 1;
    charStepX_ = vertical ? 0 : 1;
    charStepY_ = vertical ? 1 : 0;
    lineStartX_ = penX_ = originX_;
    lineStartY_ = penY_ = originY_;
    if (blockAlign_ != 0) {
        // Moves the first line back along the line step by blockAlign halves of the extent beyond
        // one line: 3 lines of height 20 with spacing 4 give extent 68, so blockAlign 1 shifts the
        // start 24 pixels up, or 24 right for a vertical font.
        const int extent = measureBlockExtent();
        const int shift = -(blockAlign_ * (extent - rasterizer.getLineHeight()) / 2);
        lineStartX_ += shift * lineStepX_;
        lineStartY_ += shift * lineStepY_;
        penX_ = lineStartX_;
        penY_ = lineStartY_;
    }
}

uint32_t TextLayout::peek(size_t pos, size_t& next) const
{
    // At the NUL, next stays at pos, so every later peek returns 0 as well.
    const unsigned char c = text_[pos];
    if (c == 0) {
        next = pos;
        return 0;
    }
    // IsDBCSLeadByte tests against the current ANSI code page; lead and trail form one code, lead
    // << 8 | trail.
    if (IsDBCSLeadByte(c)) {
        const unsigned char trail = text_[pos + 1];
        if (trail == 0) {
            next = pos + 1; // a lead byte without its trail ends the text
            return 0;
        }
        next = pos + 2;
        return (static_cast<uint32_t>(c) << 8) | trail;
    }
    next = pos + 1;
    return c;
}

int TextLayout::measureBlockExtent() const
{
    // Each LF closes a line and characters after the last LF make one more, so "a\nb" and "\n\n"
    // count 2 and "a\n" counts 1, as many lines as walkText visits; characters the rasterizer
    // rejects still count.
    int lines = 0;
    bool pending = false; // characters after the last LF
    size_t pos = 0;
    for (;;) {
        size_t next = 0;
        uint32_t c = peek(pos, next);
        if (c == 0)
            break;
        if (c == '\n') {
            ++lines;
            pending = false;
        } else {
            pending = true;
        }
        pos = next;
    }
    if (pending)
        ++lines;
    if (lines == 0)
        return 0;
    return lines * rasterizer_.getLineHeight() + (lines - 1) * lineSpacing_;
}

int TextLayout::measureLineExtent()
{
    int sum = 0;
    size_t pos = cursor_;
    for (;;) {
        size_t next = 0;
        uint32_t c = peek(pos, next);
        if (c == 0 || c == '\n')
            break;
        pos = next;
        // Unselectable characters add nothing, as in walkLine; since this changes the rasterizer's
        // selected character, it runs before beginLine.
        if (!rasterizer_.selectCharacter(c))
            continue;
        GlyphMetrics m = rasterizer_.getGlyphMetrics();
        sum += m.pre + m.size + m.post + charSpacing_;
    }
    // Drops the last character's charSpacing, which walkLine's pen still adds after the last
    // glyph.
    if (sum != 0)
        sum -= charSpacing_;
    return sum;
}

void TextLayout::walkText()
{
    begin();
    for (;;) {
        size_t next = 0;
        if (peek(cursor_, next) == 0)
            break;
        walkLine();
        // Every line, empty ones too, moves the line start by lineHeight + lineSpacing.
        lineStartX_ += (rasterizer_.getLineHeight() + lineSpacing_) * lineStepX_;
        lineStartY_ += (rasterizer_.getLineHeight() + lineSpacing_) * lineStepY_;
    }
    end();
}

void TextLayout::walkLine()
{
    if (lineAlign_ != 0) {
        // lineAlign 1 centres the line on its start and 2 ends it there: an extent of 100 puts the
        // pen 50 or 100 back along the character step.
        const int back = measureLineExtent() * lineAlign_ / 2;
        penX_ = lineStartX_ - back * charStepX_;
        penY_ = lineStartY_ - back * charStepY_;
    } else {
        penX_ = lineStartX_;
        penY_ = lineStartY_;
    }
    beginLine();
    for (;;) {
        size_t next = 0;
        uint32_t c = peek(cursor_, next);
        // cursor_ passes an LF but stays on the terminator, so walkText's next peek ends the walk.
        cursor_ = next;
        if (c == 0 || c == '\n') {
            endLine();
            return;
        }
        if (!rasterizer_.selectCharacter(c))
            continue;
        // The selected character and character_ are set before glyph() so the hook reads this
        // character's metrics.
        character_ = c;
        glyph();
        GlyphMetrics m = rasterizer_.getGlyphMetrics();
        const int advance = m.pre + m.size + m.post + charSpacing_;
        penX_ += advance * charStepX_;
        penY_ += advance * charStepY_;
    }
}

// ---- layout bounds

TextMeasurerForLayout::TextMeasurerForLayout(TextRasterizer& rasterizer, const char* text, int blockAlign,
                                             int lineAlign)
    : TextLayout(rasterizer, text, 0, 0, rasterizer.getLineSpacing(), rasterizer.getCharSpacing(), blockAlign,
                 lineAlign)
{
}

void TextMeasurerForLayout::add(int x, int y)
{
    minX_ = std::min(minX_, x);
    minY_ = std::min(minY_, y);
    maxX_ = std::max(maxX_, x);
    maxY_ = std::max(maxY_, y);
}

void TextMeasurerForLayout::beginLine()
{
    // The pen is on the baseline: stepping back by the ascent gives the line's top at its start,
    // and endLine adds its bottom at the pen's end.
    const int ascent = rasterizer_.getFontAscent();
    add(penX_ - ascent * lineStepX_, penY_ - ascent * lineStepY_);
}

void TextMeasurerForLayout::endLine()
{
    const int below = rasterizer_.getLineHeight() - rasterizer_.getFontAscent();
    add(penX_ + below * lineStepX_, penY_ + below * lineStepY_);
}

Rect TextMeasurerForLayout::result() const
{
    // A box with no width or height, as from an empty text, gives an empty Rect.
    if (minX_ < maxX_ && minY_ < maxY_)
        return Rect(minX_, minY_, maxX_ - minX_, maxY_ - minY_);
    return Rect();
}

// ---- painting

Rect TextPainterBase::barRect(bool vertical, int startX, int startY, int penX, int penY, int position, int size,
                              int left, int top, int right, int bottom)
{
    // Vertical bars are columns size wide ending position - 1 from the start x; horizontal ones
    // are rows size high at position above the start y. Example: start (10,100), pen x 60,
    // position 3, size 2, zero margins give Rect(10, 97, 50, 2); a pen behind the start gives
    // length 0.
    if (vertical)
        return Rect(startX + position + left - size - 1, startY + top, size + right - left,
                    std::max(penY - startY, 0) + bottom - top);
    return Rect(startX + left, startY + top - position, std::max(penX - startX, 0) + right - left,
                size + bottom - top);
}

TextMeasurerForPaint::TextMeasurerForPaint(TextRasterizer& rasterizer, const char* text, int blockAlign,
                                           int lineAlign)
    : TextLayout(rasterizer, text, 0, 0, rasterizer.getLineSpacing(), rasterizer.getCharSpacing(), blockAlign,
                 lineAlign),
      TextPainterBase(nullptr, 0, rasterizer.getStrikeout(), rasterizer.getUnderline())
{
}

void TextMeasurerForPaint::begin()
{
    bounds_ = Rect();
    // Margins (0, 0, 1) measure the glyph boxes without blur.
    rasterizer_.setEffectMargins(0, 0, 1);
}

void TextMeasurerForPaint::beginLine()
{
    barStartX_ = penX_;
    barStartY_ = penY_;
}

void TextMeasurerForPaint::glyph()
{
    GlyphMetrics m = rasterizer_.getGlyphMetrics();
    // The box is pen plus glyph offset, in layout coordinates without an image origin.
    bounds_.unite(Rect(penX_ + m.offsetX, penY_ + m.offsetY, m.boxWidth, m.boxHeight));
}

void TextMeasurerForPaint::endLine()
{
    // charStepY_ is nonzero only for a vertical font.
    const bool vertical = charStepY_ != 0;
    int underscorePosition = 0, underscoreSize = 0, strikeoutPosition = 0, strikeoutSize = 0;
    rasterizer_.getUnderlineMetrics(underscorePosition, underscoreSize, strikeoutPosition, strikeoutSize);
    if (underline_)
        bounds_.unite(barRect(vertical, barStartX_, barStartY_, penX_, penY_, underscorePosition, underscoreSize, 0,
                              0, 0, 0));
    if (strikeout_)
        bounds_.unite(barRect(vertical, barStartX_, barStartY_, penX_, penY_, strikeoutPosition, strikeoutSize, 0,
                              0, 0, 0));
}

TextPainter::TextPainter(TextRasterizer& rasterizer, Image& image, const char* text, int x, int y,
                         const TextPass& pass, int blockAlign, int lineAlign)
    : TextLayout(rasterizer, text, x + pass.shiftX, y + pass.shiftY, rasterizer.getLineSpacing(),
                 rasterizer.getCharSpacing(), blockAlign, lineAlign),
      TextPainterBase(&image, pass.colour, rasterizer.getStrikeout(), rasterizer.getUnderline()),
      blurWidth_(pass.blurWidth),
      blurHeight_(pass.blurHeight),
      blurScale_(pass.blurScale)
{
}

void TextPainter::begin() { rasterizer_.setEffectMargins(blurWidth_, blurHeight_, blurScale_); }

void TextPainter::beginLine()
{
    barStartX_ = penX_;
    barStartY_ = penY_;
}

void TextPainter::glyph()
{
    GlyphMetrics m = rasterizer_.getGlyphMetrics();
    // Empty glyphs and an empty clip skip the glyph image fetch.
    if (m.boxWidth < 1 || m.boxHeight < 1 || image_->clipRect.isEmpty())
        return;
    // The box adds the image origin only to be tested against clipRect; drawMaskAt gets the pen
    // position itself.
    const Rect box(penX_ + m.offsetX + image_->originX, penY_ + m.offsetY + image_->originY, m.boxWidth, m.boxHeight);
    if (!Rect::intersects(box, image_->clipRect))
        return;
    boost::shared_ptr<ImageBS> glyph = rasterizer_.getGlyphImage();
    if (!glyph)
        return;
    // colour_ keeps the colour in its low 24 bits; its top byte goes as the last argument.
    Image::drawMaskAt(*image_, penX_, penY_, colour_ & 0xFFFFFFu, static_cast<int>(colour_ >> 24), glyph.get());
}

void TextPainter::fillBar(int position, int size)
{
    // The bar widens on every side by blurWidth_ and blurHeight_, the margins begin gives the
    // rasterizer.
    const Rect bar = barRect(charStepY_ != 0, barStartX_, barStartY_, penX_, penY_, position, size, -blurWidth_,
                             -blurHeight_, blurWidth_, blurHeight_);
    image_->fillRect(bar.x, bar.y, bar.width, bar.height, colour_ & 0xFFFFFFu, static_cast<int>(colour_ >> 24));
}

void TextPainter::endLine()
{
    int underscorePosition = 0, underscoreSize = 0, strikeoutPosition = 0, strikeoutSize = 0;
    rasterizer_.getUnderlineMetrics(underscorePosition, underscoreSize, strikeoutPosition, strikeoutSize);
    // Underline is filled before strikeout, so strikeout lies on top where they overlap.
    if (underline_)
        fillBar(underscorePosition, underscoreSize);
    if (strikeout_)
        fillBar(strikeoutPosition, strikeoutSize);
}

} // namespace nuvo::image

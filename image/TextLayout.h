// The text walk behind every string operation of TextRasterizer: lines
// downward (horizontal writing) or columns right to left (vertical), with
// block and line alignment, and one visitor per purpose.
#pragma once

#include "image/Image.h"
#include "image/TextRasterizer.h"
#include "platform/math/Rect.h"

#include <cstdint>

namespace nuvo::image {

class TextLayout {
public:
    TextLayout(TextRasterizer& rasterizer, const char* text, int x, int y, int lineSpacing, int charSpacing,
               int blockAlign, int lineAlign);
    virtual ~TextLayout() = default;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    void walkText();

    // Lines of the text times the line height, plus the spacing between them.
    int measureBlockExtent() const;
    // The advance of the rest of the line from the cursor, without the
    // spacing after its last character.
    int measureLineExtent();

protected:
    virtual void begin() {}
    virtual void beginLine() {}
    virtual void glyph() {}
    virtual void endLine() {}
    virtual void end() {}

    // Reads the character at `pos` (0 at the end of the text, also for a lead
    // byte followed by NUL) and the position after it.
    uint32_t peek(size_t pos, size_t& next) const;
    void walkLine();

    TextRasterizer& rasterizer_;
    const unsigned char* text_;
    int originX_;
    int originY_;
    int lineSpacing_;
    int charSpacing_;
    int blockAlign_;
    int lineAlign_;
    int lineStepX_;
    int lineStepY_;
    int charStepX_;
    int charStepY_;
    size_t cursor_ = 0;
    int lineStartX_;
    int lineStartY_;
    int penX_;
    int penY_;
    uint32_t character_ = 0;
};

class TextMeasurerForLayout : public TextLayout {
public:
    TextMeasurerForLayout(TextRasterizer& rasterizer, const char* text, int blockAlign, int lineAlign);
    nuvo::math::Rect result() const;

protected:
    void beginLine() override;
    void endLine() override;

private:
    void add(int x, int y);
    int minX_ = INT32_MAX;
    int minY_ = INT32_MAX;
    int maxX_ = INT32_MIN;
    int maxY_ = INT32_MIN;
};

class TextPainterBase {
public:
    TextPainterBase(Image* image, uint32_t colour, bool strikeout, bool underline)
        : image_(image), colour_(colour), strikeout_(strikeout), underline_(underline)
    {
    }

protected:
    // A bar along the line from the line start to the pen, `position` pixels
    // above the baseline, grown by the margins.
    static nuvo::math::Rect barRect(bool vertical, int startX, int startY, int penX, int penY, int position, int size,
                                    int left, int top, int right, int bottom);

    Image* image_;
    uint32_t colour_;
    bool strikeout_;
    bool underline_;
    int barStartX_ = 0;
    int barStartY_ = 0;
};

class TextMeasurerForPaint : public TextLayout, public TextPainterBase {
public:
    TextMeasurerForPaint(TextRasterizer& rasterizer, const char* text, int blockAlign, int lineAlign);
    const nuvo::math::Rect& bounds() const { return bounds_; }

protected:
    void begin() override;
    void beginLine() override;
    void glyph() override;
    void endLine() override;

private:
    nuvo::math::Rect bounds_;
};

class TextPainter : public TextLayout, public TextPainterBase {
public:
    TextPainter(TextRasterizer& rasterizer, Image& image, const char* text, int x, int y, const TextPass& pass,
                int blockAlign, int lineAlign);

protected:
    void begin() override;
    void beginLine() override;
    void glyph() override;
    void endLine() override;

private:
    void fillBar(int position, int size);
    int blurWidth_;
    int blurHeight_;
    int blurScale_;
};

} // namespace nuvo::image

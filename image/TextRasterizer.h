// Text drawing of the image library: a font request, the styling of a body
// pass and a decoration pass (shadow or glow), and the glyphs of the current
// font, shared with every other rasterizer through the glyph cache. Text is
// code page 932: a character is a byte, or lead << 8 | trail.
#pragma once

#include "image/FontSpec.h"
#include "image/GlyphRenderer.h"
#include "image/Image.h"
#include "image/ImageBS.h"
#include "platform/math/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace nuvo::image {

struct TextPass {
    uint32_t colour = 0; // 0xAARRGGBB; alpha 0 skips the pass
    int blurWidth = 0;
    int blurHeight = 0;
    int blurScale = 1;
    int shiftX = 0;
    int shiftY = 0;

    bool isVisible() const { return (colour >> 24) != 0; }
};

class TextRasterizer {
public:
    TextRasterizer();
    explicit TextRasterizer(GlyphCache& cache);
    ~TextRasterizer();
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    bool setFont(const std::string& face, int height, int width, int weight, bool italic, bool monospace,
                 bool vertical);
    // On failure the rasterizer keeps its previous FontSpec and has no font.
    bool setFontSpec(const FontSpec& fontSpec);
    const FontSpec& getFont() const { return spec_; }

    int getFontHeight() const;
    int getFontAscent() const;
    int getFontDescent() const;
    int getAverageCharWidth() const;
    int getLineHeight() const { return getFontHeight(); }
    int getBaselineOffset() const { return getFontAscent(); }
    void getUnderlineMetrics(int& underscorePosition, int& underscoreSize, int& strikeoutPosition,
                             int& strikeoutSize) const;

    void setUnderline(bool on) { underline_ = on; }
    void setStrikeout(bool on) { strikeout_ = on; }
    bool getUnderline() const { return underline_; }
    bool getStrikeout() const { return strikeout_; }
    void setBodyColor(uint32_t argb) { body_.colour = argb; }
    void setBodyBlur(int width, int height, int scale);
    void setBodyShift(int x, int y);
    void setDecorColor(uint32_t argb) { decor_.colour = argb; }
    void setDecorBlur(int width, int height, int scale);
    void setDecorShift(int x, int y);
    const TextPass& getBodyPass() const { return body_; }
    const TextPass& getDecorPass() const { return decor_; }
    void setLineSpacing(int pixels) { lineSpacing_ = pixels; }
    void setCharSpacing(int pixels) { charSpacing_ = pixels; }
    int getLineSpacing() const { return lineSpacing_; }
    int getCharSpacing() const { return charSpacing_; }

    void setEffectMargins(int width, int height, int scale) { renderer_->setEffectMargins(width, height, scale); }
    void getEffectMargins(int& width, int& height, int& scale) const { renderer_->getEffectMargins(width, height, scale); }

    bool selectCharacter(uint32_t code) { return renderer_->selectCharacter(code); }
    GlyphMetrics getGlyphMetrics() const { return renderer_->getGlyphMetrics(); }
    int getAdvanceX(uint32_t code);
    int getAdvanceY(uint32_t code);
    boost::shared_ptr<ImageBS> getGlyphImage() { return renderer_->getGlyphImage(); }

    // Rectangles relative to the drawing point (the pen at the start of the
    // first line, before alignment). Alignments: 0 start, 1 centre, 2 end.
    nuvo::math::Rect measureLayoutBounds(const char* text, int blockAlign, int lineAlign);
    nuvo::math::Rect measurePaintBounds(const char* text, int blockAlign, int lineAlign);
    void drawText(Image& image, int x, int y, const char* text, int blockAlign, int lineAlign);
    // Relative to the pen.
    nuvo::math::Rect measureCharacter(uint32_t code);
    // The rectangle touched.
    nuvo::math::Rect drawCharacter(Image& image, int x, int y, uint32_t code);

private:
    std::unique_ptr<GlyphRenderer> renderer_;
    FontSpec spec_;
    bool underline_ = false;
    bool strikeout_ = false;
    TextPass body_;
    TextPass decor_;
    int lineSpacing_ = 2;
    int charSpacing_ = 0;
};

using TextRasterizerPtr = boost::shared_ptr<TextRasterizer>;

// One pass of a single character: the glyph box relative to the pen, moved
// by the pass shift (empty for an invisible pass or a character that cannot
// be selected).
nuvo::math::Rect measureCharacterPass(TextRasterizer& rasterizer, const TextPass& pass, uint32_t code);
nuvo::math::Rect drawCharacterPass(TextRasterizer& rasterizer, Image& image, int x, int y, const TextPass& pass,
                                   uint32_t code);

} // namespace nuvo::image

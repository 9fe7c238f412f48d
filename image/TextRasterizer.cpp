/*
 * TextRasterizer keeps a GlyphRenderer, the last accepted font request, and two TextPass styles
 * (decoration and body). String operations build a TextLayout visitor (a layout measurer, a paint
 * measurer or a painter) and call walkText on it. Painting runs one full walk per visible pass,
 * decoration first. Single-character operations go pass by pass too: they set the renderer's
 * effect margins from the pass, select the character, then read its metrics or draw its mask. The
 * renderer's effect margins and current character are shared state, so each of these calls leaves
 * them set by the last visible pass it handled.
 */
#include "image/TextRasterizer.h"

#include "image/TextLayout.h"

namespace nuvo::image {

using nuvo::math::Rect;

TextRasterizer::TextRasterizer() : renderer_(std::make_unique<GlyphRenderer>()) {}

TextRasterizer::TextRasterizer(GlyphCache& cache) : renderer_(std::make_unique<GlyphRenderer>(cache)) {}

TextRasterizer::~TextRasterizer() = default;

bool TextRasterizer::setFont(const std::string& face, int height, int width, int weight, bool italic, bool monospace,
                             bool vertical)
{
    FontSpec fontSpec;
    fontSpec.face = face;
    fontSpec.height = height;
    fontSpec.width = width;
    fontSpec.weight = weight;
    // The three flags are ORed into one style word; for example, italic and vertical with no
    // monospace gives kFontItalic | kFontVertical.
    fontSpec.style = (italic ? kFontItalic : 0) | (monospace ? kFontMonospace : 0) | (vertical ? kFontVertical : 0);
    return setFontSpec(fontSpec);
}

bool TextRasterizer::setFontSpec(const FontSpec& fontSpec)
{
    // spec_ is assigned only after the renderer accepts the font, so getFont reports the last
    // request that succeeded.
    if (!renderer_->selectFont(fontSpec))
        return false;
    spec_ = fontSpec;
    return true;
}

// Each metric is read from the renderer's current face on every call; nothing is cached here.
int TextRasterizer::getFontHeight() const { return renderer_->getFace().getTextMetrics().tmHeight; }
int TextRasterizer::getFontAscent() const { return renderer_->getFace().getTextMetrics().tmAscent; }
int TextRasterizer::getFontDescent() const { return renderer_->getFace().getTextMetrics().tmDescent; }
int TextRasterizer::getAverageCharWidth() const { return renderer_->getFace().getTextMetrics().tmAveCharWidth; }

void TextRasterizer::getUnderlineMetrics(int& underscorePosition, int& underscoreSize, int& strikeoutPosition,
                                         int& strikeoutSize) const
{
    renderer_->getFace().getUnderlineMetrics(underscorePosition, underscoreSize, strikeoutPosition, strikeoutSize);
}

// Pass settings are read when a draw or measure runs, so a change applies to the next call only.
void TextRasterizer::setBodyBlur(int width, int height, int scale)
{
    body_.blurWidth = width;
    body_.blurHeight = height;
    body_.blurScale = scale;
}

void TextRasterizer::setBodyShift(int x, int y)
{
    body_.shiftX = x;
    body_.shiftY = y;
}

void TextRasterizer::setDecorBlur(int width, int height, int scale)
{
    decor_.blurWidth = width;
    decor_.blurHeight = height;
    decor_.blurScale = scale;
}

void TextRasterizer::setDecorShift(int x, int y)
{
    decor_.shiftX = x;
    decor_.shiftY = y;
}

// Selecting the character changes the renderer's current glyph, which is why this is not const. It
// returns 0 when the character cannot be selected.
int TextRasterizer::getAdvanceX(uint32_t code) { return selectCharacter(code) ? getGlyphMetrics().advanceX : 0; }

int TextRasterizer::getAdvanceY(uint32_t code) { return selectCharacter(code) ? getGlyphMetrics().advanceY : 0; }

Rect TextRasterizer::measureLayoutBounds(const char* text, int blockAlign, int lineAlign)
{
    // result() reads the extremes that the line callbacks gathered, so it is valid only after
    // walkText.
    TextMeasurerForLayout measurer(*this, text, blockAlign, lineAlign);
    measurer.walkText();
    return measurer.result();
}

namespace {

// A pass's rectangle: the bounds moved by its shift and grown by its blur.
Rect passRect(const Rect& bounds, const TextPass& pass)
{
    // Empty bounds stay empty, so blur cannot grow nothing into a blur-sized rectangle.
    if (bounds.isEmpty())
        return Rect();
    // Example: bounds (10,20,30,40), shift (2,3), blur (4,5) give x 10+2-4=8, y 20+3-5=18, width
    // 30+8=38, height 40+10=50.
    return Rect(bounds.x + pass.shiftX - pass.blurWidth, bounds.y + pass.shiftY - pass.blurHeight,
                bounds.width + 2 * pass.blurWidth, bounds.height + 2 * pass.blurHeight);
}

} // namespace

Rect TextRasterizer::measurePaintBounds(const char* text, int blockAlign, int lineAlign)
{
    TextMeasurerForPaint measurer(*this, text, blockAlign, lineAlign);
    measurer.walkText();
    // Starts empty, and an invisible pass adds nothing, so with both passes invisible the result
    // is an empty Rect.
    Rect result;
    if (decor_.isVisible())
        result = passRect(measurer.bounds(), decor_);
    if (body_.isVisible())
        result = nuvo::math::unionRect(result, passRect(measurer.bounds(), body_));
    return result;
}

void TextRasterizer::drawText(Image& image, int x, int y, const char* text, int blockAlign, int lineAlign)
{
    // The decoration pass is painted first so the body glyphs land on top of the shadow or glow.
    // Each pass runs its own painter and walks the whole text again.
    if (decor_.isVisible()) {
        TextPainter painter(*this, image, text, x, y, decor_, blockAlign, lineAlign);
        painter.walkText();
    }
    if (body_.isVisible()) {
        TextPainter painter(*this, image, text, x, y, body_, blockAlign, lineAlign);
        painter.walkText();
    }
}

Rect measureCharacterPass(TextRasterizer& rasterizer, const TextPass& pass, uint32_t code)
{
    if (!pass.isVisible())
        return Rect();
    // Margins must be set before selecting, because the selected glyph's metrics and box include
    // the margins. An invisible pass returns before this and leaves the margins unchanged.
    rasterizer.setEffectMargins(pass.blurWidth, pass.blurHeight, pass.blurScale);
    if (!rasterizer.selectCharacter(code))
        return Rect();
    GlyphMetrics m = rasterizer.getGlyphMetrics();
    // Relative to the pen. Example: shift (1,1), offset (-2,-10), box 12x14 give (-1,-9,12,14).
    return Rect(pass.shiftX + m.offsetX, pass.shiftY + m.offsetY, m.boxWidth, m.boxHeight);
}

Rect drawCharacterPass(TextRasterizer& rasterizer, Image& image, int x, int y, const TextPass& pass, uint32_t code)
{
    if (!pass.isVisible())
        return Rect();
    rasterizer.setEffectMargins(pass.blurWidth, pass.blurHeight, pass.blurScale);
    if (!rasterizer.selectCharacter(code))
        return Rect();
    boost::shared_ptr<ImageBS> glyph = rasterizer.getGlyphImage();
    // When the renderer gives no image, nothing is drawn and the pass reports an empty rectangle.
    if (!glyph)
        return Rect();
    const int px = x + pass.shiftX, py = y + pass.shiftY;
    // The colour is split into its low 24 RGB bits and its top byte as alpha; for example,
    // 0x80FF0000 gives 0xFF0000 at alpha 128.
    Image::drawMaskAt(image, px, py, pass.colour & 0xFFFFFFu, static_cast<int>(pass.colour >> 24), glyph.get());
    // The glyph's origin is where the pen sits inside the mask, so the touched area starts at the
    // shifted pen minus that origin.
    return Rect(px - glyph->originX, py - glyph->originY, glyph->width, glyph->height);
}

Rect TextRasterizer::measureCharacter(uint32_t code)
{
    // Decoration is handled before body, so the renderer ends with the body's margins whenever the
    // body is visible.
    Rect decor = measureCharacterPass(*this, decor_, code);
    Rect body = measureCharacterPass(*this, body_, code);
    return nuvo::math::unionRect(decor, body);
}

Rect TextRasterizer::drawCharacter(Image& image, int x, int y, uint32_t code)
{
    // Same order as drawText: the body is drawn over the decoration.
    Rect decor = drawCharacterPass(*this, image, x, y, decor_, code);
    Rect body = drawCharacterPass(*this, image, x, y, body_, code);
    return nuvo::math::unionRect(decor, body);
}

} // namespace nuvo::image

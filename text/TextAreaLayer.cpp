/*
 * Builds and draws the text of a message window: each character or inline image becomes an Inline
 * that is appended both to the layouter's current logical line and to the flat inlines_ list,
 * whose indices are what speed changes and inline ranges refer to. Character attributes live in
 * shared const CharAtr objects that set fonts on the main or ruby rasterizer, and each Character
 * rasterizes its body and decoration glyphs once when it is built. Inlines report moves into the
 * shared textDirtyRect_, while background and highlight changes go through addImageDirty. Most
 * setters only mark layoutDirty_; resetContext restores the defaults and also runs from the
 * constructor.
 */
#include "text/TextAreaLayer.h"

#include "compat/win32/codepage.h"
#include "scene/ImageResource.h"
#include "scene/LayerChannelValues.h"
#include "ui/textlayout/CharClassTable.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace qel::textarealayer {

using nuvo::math::Point;
using nuvo::math::Rect;

namespace {

// Tab, line break and indent mark; getBreakClass gives all three class 23.
constexpr uint32_t kCodeTab = 9;
constexpr uint32_t kCodeLineBreak = 10;
constexpr uint32_t kCodeIndentMark = 31;

// The layout's vertical alignment of a layer alignment value
// (0 baseline, 1 middle, 2 top, 3 bottom).
int32_t layoutAlign(int32_t layerAlign)
{
    // Any value not listed, including 0, maps to 2; for example layer value 2 becomes layout value
    // 0.
    switch (layerAlign) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 3;
    default: return 2;
    }
}

// Saved records and scripts may ask for any size; glyph images are made for
// every character, so fonts and blur margins are held to sizes a message
// window can use.
constexpr int64_t kMaxFontSize = 1024;
constexpr int32_t kMaxBlurMargin = 255;

// Size times scale / 256; a non-zero size never becomes 0.
int32_t scaled(int32_t size, int32_t scale, bool keepNonZero)
{
    // Scale counts in 1/256 steps and the product is taken in 64 bits: size 20 at scale 384 gives
    // 30. Results are held to plus or minus 1024.
    int64_t v = int64_t(size) * scale / 256;
    v = std::clamp<int64_t>(v, -kMaxFontSize, kMaxFontSize);
    if (keepNonZero && v == 0 && size != 0)
        v = (int64_t(size) * scale) < 0 ? -1 : 1;
    return int32_t(v);
}

nuvo::image::TextPass makePass(uint32_t colour, const int32_t blur[3], const int32_t shift[2])
{
    nuvo::image::TextPass p;
    p.colour = colour;
    // Only the blur margins are clamped to 0..255; blur scale and shifts pass through, and shifts
    // are limited by limitMetric where glyphs are placed.
    p.blurWidth = std::clamp(blur[0], 0, kMaxBlurMargin);
    p.blurHeight = std::clamp(blur[1], 0, kMaxBlurMargin);
    p.blurScale = blur[2];
    p.shiftX = shift[0];
    p.shiftY = shift[1];
    return p;
}

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

Rect glyphRect(const nuvo::image::Image& glyph, int32_t dx, int32_t dy)
{
    // The glyph's origin is its anchor inside the image, so the box starts at the offset minus
    // that origin.
    return Rect(dx - glyph.originX, dy - glyph.originY, glyph.width, glyph.height);
}

} // namespace

// --- CharAtr -----------------------------------------------------------------

void CharAtr::applyTo(const TextAreaLayer& layer, nuvo::image::TextRasterizer& rasterizer) const
{
    nuvo::image::FontSpec font;
    const VirtualFontNameTable* table = layer.getFontNameTable();
    // Names are mapped through the layer's virtual font name table when one is set, and used as
    // given otherwise.
    font.face = table ? table->getFaceName(face) : face;
    // Width keeps a non-zero size from rounding to 0; height may become 0.
    font.width = scaled(width, scale, true);
    font.height = scaled(height, scale, false);
    font.weight = weight;
    font.style = (italic ? nuvo::image::kFontItalic : 0) | (fixedPitch ? nuvo::image::kFontMonospace : 0) |
                 (layer.isVerticalWriting() ? nuvo::image::kFontVertical : 0);
    // An equal spec is skipped only when a font is already loaded (height above 0); otherwise the
    // spec is set again.
    if (rasterizer.getFont() == font && rasterizer.getFontHeight() > 0)
        return;
    rasterizer.setFontSpec(font);
}

nuvo::image::TextPass CharAtr::bodyPass() const { return makePass(bodyColor, bodyBlur, bodyShift); }
nuvo::image::TextPass CharAtr::decorPass() const { return makePass(decorColor, decorBlur, decorShift); }

// --- Inlines -----------------------------------------------------------------

void Inline::setPosition(int32_t x, int32_t y, int32_t line)
{
    // The old bounds are added before the move and the new ones after, so both places get redrawn;
    // nothing is added for hidden inlines, unchanged positions or a null dirty rect.
    const bool moved = x != along || y != across || line != visualLine;
    if (visible && moved && dirtyRect)
        dirtyRect->unite(getBounds());
    nuvo::textlayout::Inline::setPosition(x, y, line);
    if (visible && moved && dirtyRect)
        dirtyRect->unite(getBounds());
}

Character::Character(nuvo::image::TextRasterizer& rasterizer, uint32_t code, const CharAtrPtr& atr,
                     int32_t charAlign, Rect* dirty)
    : charAtr(atr)
{
    dirtyRect = dirty;
    // Taken from the rasterizer's current font, so the CharAtr must have been applied with the
    // layer's current writing mode (applyTo sets the vertical flag).
    vertical = rasterizer.getFont().isVertical() ? 1 : 0;
    bool selectable = false;
    // Codes below 32 get no glyph and keep their default advance, yet still take the font's
    // metrics below.
    if (code >= 32) {
        const nuvo::image::TextPass passes[2] = {atr->bodyPass(), atr->decorPass()};
        boost::shared_ptr<nuvo::image::ImageBS>* glyphs[2] = {&bodyGlyph, &decorGlyph};
        for (int i = 0; i < 2; ++i) {
            if (!passes[i].isVisible())
                continue;
            // Each pass sets its own blur margins before selecting, so the glyph image includes
            // room for that pass's blur.
            rasterizer.setEffectMargins(passes[i].blurWidth, passes[i].blurHeight, passes[i].blurScale);
            if (rasterizer.selectCharacter(code)) {
                selectable = true;
                *glyphs[i] = rasterizer.getGlyphImage();
            }
        }
        // With both passes invisible the character is still selected, without margins, so
        // invisible text keeps its advance.
        if (!passes[0].isVisible() && !passes[1].isVisible()) {
            rasterizer.setEffectMargins(0, 0, 1);
            selectable = rasterizer.selectCharacter(code);
        }
        if (selectable) {
            const nuvo::image::GlyphMetrics m = rasterizer.getGlyphMetrics();
            advance = vertical ? m.advanceY : m.advanceX;
            auto limit = TextAreaLayer::limitMetric;
            if (bodyGlyph)
                paintedBounds.unite(glyphRect(*bodyGlyph, limit(atr->bodyShift[0]), limit(atr->bodyShift[1])));
            if (decorGlyph)
                paintedBounds.unite(glyphRect(*decorGlyph, limit(atr->decorShift[0]), limit(atr->decorShift[1])));
        }
    }
    // Computed in 64 bits and saturated so a huge average width cannot overflow.
    fullWidth = saturate(2 * int64_t(rasterizer.getAverageCharWidth()));
    ascent = rasterizer.getFontAscent();
    height = rasterizer.getFontHeight();
    this->code = int32_t(code);
    breakClass = 0;
    layerCharAlign = charAlign;
    this->charAlign = layoutAlign(charAlign);
    // Codes from 256 whose class is listed below are narrowed to half of fullWidth. With fullWidth
    // 40 and an advance of 40, class 1 gives advance 20 and drawOffset -20, classes 6 and 11 give
    // advance 20 and drawOffset 30 - 40 = -10, and classes 2 and 7 to 10 give advance 20 with no
    // offset.
    if (code >= 256) {
        const int cls = nuvo::textlayout::getCharClassTable().classOf(code);
        const int32_t old = advance;
        switch (cls) {
        case 1:
            advance = fullWidth / 2;
            drawOffset = saturate(int64_t(advance) - old);
            break;
        case 2:
        case 7:
        case 8:
        case 9:
        case 10: advance = fullWidth / 2; break;
        case 6:
        case 11:
            drawOffset = saturate((3 * int64_t(fullWidth)) / 4 - old);
            advance = fullWidth / 2;
            break;
        default: break;
        }
    }
}

void Character::draw(nuvo::image::Image& image, int32_t x, int32_t y, int pass) const
{
    // drawOffset applies along the writing direction: down for vertical text, right for
    // horizontal.
    if (vertical)
        y = nuvo::math::detail::wrapAdd(y, drawOffset);
    else
        x = nuvo::math::detail::wrapAdd(x, drawOffset);
    // Pass 1 draws the body; any other pass draws the decoration.
    const boost::shared_ptr<nuvo::image::ImageBS>& glyph = pass == 1 ? bodyGlyph : decorGlyph;
    const uint32_t colour = pass == 1 ? charAtr->bodyColor : charAtr->decorColor;
    const int32_t* shift = pass == 1 ? charAtr->bodyShift : charAtr->decorShift;
    // The top byte of the colour is its alpha, and zero alpha draws nothing.
    if (!glyph || (colour >> 24) == 0)
        return;
    // The position is taken in 64 bits so the bounds check below cannot itself overflow.
    const int64_t px = int64_t(x) + TextAreaLayer::limitMetric(shift[0]);
    const int64_t py = int64_t(y) + TextAreaLayer::limitMetric(shift[1]);
    // Positions whose glyph box leaves the 32-bit plane are never inside the image.
    if (px - glyph->originX < INT32_MIN || px - glyph->originX + glyph->width > INT32_MAX ||
        py - glyph->originY < INT32_MIN || py - glyph->originY + glyph->height > INT32_MAX)
        return;
    // The colour is split into its low 24 bits and an alpha of 0..255.
    nuvo::image::Image::drawMaskAt(image, int32_t(px), int32_t(py), colour & 0xFFFFFF, int(colour >> 24), glyph.get());
}

Rect Character::getBounds() const
{
    // For vertical text, along runs down the y axis and across is negated onto x.
    if (vertical)
        return Rect::translated(paintedBounds, -across, nuvo::math::detail::wrapAdd(along, drawOffset));
    return Rect::translated(paintedBounds, nuvo::math::detail::wrapAdd(along, drawOffset), across);
}

InlineImage::InlineImage(int32_t id, int32_t belowBaseline, int32_t align, int32_t em,
                         const nuvo::image::ImagePtr& img, Rect* dirty, bool isVertical)
    : resourceId(id), image(img)
{
    dirtyRect = dirty;
    // A null image gives an empty box, so advance and cross both end up 0.
    Rect r = image ? Rect(-image->originX, -image->originY, image->width, image->height) : Rect();
    int32_t cross;
    if (isVertical) {
        // The advance reaches the box's far edge and is never negative: originX 5 and width 30
        // give a right edge of 25 and an advance of 25.
        advance = std::max<int32_t>(0, r.getBottom());
        // Any part of the box past the origin on the cross axis is added: height 30 with originY
        // -4 gives y 4 and a cross of 34.
        cross = saturate(int64_t(r.width) + (r.x > 0 ? r.x : 0));
    } else {
        advance = std::max<int32_t>(0, r.getRight());
        cross = saturate(int64_t(r.height) + (r.y > 0 ? r.y : 0));
    }
    height = cross;
    // belowBaseline pixels hang under the baseline: a cross of 34 with 6 below gives an ascent of
    // 28.
    ascent = TextAreaLayer::limitMetric(saturate(int64_t(cross) - belowBaseline));
    height = TextAreaLayer::limitMetric(height);
    // Code -1 marks an image; getBreakClass returns its stored break class of 0.
    code = -1;
    breakClass = 0;
    fullWidth = em;
    layerCharAlign = align;
    charAlign = layoutAlign(align);
    vertical = isVertical ? 1 : 0;
}

void InlineImage::draw(nuvo::image::Image& target, int32_t x, int32_t y, int pass) const
{
    // Images draw only on pass 1.
    if (pass != 1 || !image)
        return;
    // Horizontal images move up by ascent so their baseline sits at y; vertical ones move right by
    // ascent.
    if (vertical)
        nuvo::image::Image::drawImageAt(target, image.get(), nuvo::math::detail::wrapAdd(x, ascent), y);
    else
        nuvo::image::Image::drawImageAt(target, image.get(), x, nuvo::math::detail::wrapSub(y, ascent));
}

Rect InlineImage::getBounds() const
{
    if (!image)
        return Rect();
    const Rect r(-image->originX, -image->originY, image->width, image->height);
    if (vertical)
        return Rect::translated(r, nuvo::math::detail::wrapSub(ascent, across), along);
    return Rect::translated(r, along, nuvo::math::detail::wrapSub(across, ascent));
}

// --- The layer ---------------------------------------------------------------

TextAreaLayer::TextAreaLayer(ZetReader* zetReader, Camera3DManager* cameras,
                             boost::shared_ptr<UserMessageSpeed> speed, boost::shared_ptr<TextHistoryBuffer> history,
                             boost::shared_ptr<VirtualFontNameTable> fonts)
    : ImageLayerBase(zetReader, cameras), userMessageSpeed_(std::move(speed)), historyBuffer_(std::move(history)),
      fontNameTable_(std::move(fonts))
{
    // -1 marks a frame slot with no image.
    frameImageIds_.fill(-1);
    charAtr_ = boost::make_shared<const CharAtr>(CharAtr::mainDefault());
    rubyCharAtr_ = boost::make_shared<const CharAtr>(CharAtr::rubyDefault());
    // Construction writes nothing to the history.
    recordHistory = false;
    resetContext();
    if (fontNameTable_)
        fontNameTable_->addChangeListener(this);
}

TextAreaLayer::~TextAreaLayer()
{
    if (fontNameTable_)
        fontNameTable_->removeChangeListener(this);
    // Cancels this layer's timer tasks and detaches every range, so later calls with an
    // outstanding range fail their layer check.
    nuvo::core::cancelTimerTask(this);
    for (const InlineRangePtr& range : inlineRanges_)
        range->layer = nullptr;
}

bool TextAreaLayer::resetContext()
{
    LayerChannelValues values;
    // Channel values start from defaults with two overridden, then are applied and committed
    // before the text settings are reset.
    values.setDefaults(0);
    values.set(5, 1);
    values.set(6, 0);
    values.applyTo(this);
    commit();
    clearBackground();
    setTextRect(0, 0, 400, 200);
    charAtr_ = boost::make_shared<const CharAtr>(CharAtr::mainDefault());
    rubyCharAtr_ = boost::make_shared<const CharAtr>(CharAtr::rubyDefault());
    applyCharAtrs();
    charAtrStack_.clear();
    charAlign_ = 1;
    verticalWriting_ = 0;
    // Applied a second time after verticalWriting_ is reset, so the fonts' vertical flag matches
    // horizontal writing.
    applyCharAtrs();
    clearText();
    detachInlineRanges();
    autoShow = true;
    speedStack_.clear();
    charDelay_ = 15;
    useUserSpeed = true;
    stopReveal();
    recordHistory = true;
    layouter_.setDefaultLineMode(nuvo::textlayout::LineMode());
    defaultTabSet_ = nuvo::textlayout::TabSet();
    defaultAutoIndent_ = nuvo::textlayout::AutoIndent();
    layouter_.setDefaultTabSet(defaultTabSet_);
    layouter_.setDefaultAutoIndent(defaultAutoIndent_);
    layouter_.setFixedLineHeight(-1, -1);
    layouter_.clear();
    // Once the layouter is cleared, the new current line takes the main font's height.
    setMainFontLineHeight();
    layoutDirty_ = 1;
    update();
    return true;
}

void TextAreaLayer::applyCharAtrs()
{
    charAtr_->applyTo(*this, rasterizer_);
    rubyCharAtr_->applyTo(*this, rubyRasterizer_);
}

void TextAreaLayer::setMainFontLineHeight()
{
    const nuvo::textlayout::LogicalLinePtr& line = layouter_.getCurrentLine();
    // Each line starts at the main font's height; appendInline raises naturalHeight for taller
    // elements.
    line->fixedHeight = rasterizer_.getFontHeight();
    line->fixedAscent = rasterizer_.getFontAscent();
}

// --- Text --------------------------------------------------------------------

void TextAreaLayer::appendInline(const InlinePtr& element)
{
    // A line break opens a new logical line and joins no line's elements, but it is still kept in
    // inlines_, so indices count it.
    const bool lineBreak = element->code == int32_t(kCodeLineBreak);
    if (lineBreak) {
        layouter_.newLogicalLine();
    } else {
        const nuvo::textlayout::LogicalLinePtr& line = layouter_.getCurrentLine();
        if (element->height > line->naturalHeight) {
            line->naturalHeight = element->height;
            line->naturalAscent = element->ascent;
        }
        line->elements.push_back(element);
    }
    inlines_.push_back(element);
    // After a break the new line takes the main font's height; other inlines raise appendedCount_,
    // except while loading.
    if (lineBreak)
        setMainFontLineHeight();
    else if (!loading_)
        ++appendedCount_;
    // History gets line ends and codes above 31, cut to 16 bits; images (code -1) and control
    // codes are left out, as is everything while loading.
    if (recordHistory && !loading_ && historyBuffer_) {
        if (lineBreak)
            historyBuffer_->putLineEnd();
        else if (element->code > 31)
            historyBuffer_->putCode(uint16_t(element->code));
    }
    layoutDirty_ = 1;
}

boost::shared_ptr<Character> TextAreaLayer::makeChar(uint32_t code)
{
    // Main characters use the current attributes and alignment; ruby characters always use
    // rubyCharAtr_ and alignment 3. Both report into textDirtyRect_.
    return boost::make_shared<Character>(rasterizer_, code, charAtr_, charAlign_, &textDirtyRect_);
}

boost::shared_ptr<Character> TextAreaLayer::createRubyChar(uint32_t code)
{
    return boost::make_shared<Character>(rubyRasterizer_, code, rubyCharAtr_, 3, &textDirtyRect_);
}

void TextAreaLayer::appendChar(uint32_t code) { appendInline(makeChar(code)); }

namespace {

// The characters of a cp932 string up to its terminator (a lead byte before
// the end ends it).
template <class F>
void forEachChar(const std::string& text, F f)
{
    const size_t n = text.size();
    // Stops at the first NUL or the end. A lead byte L followed by trail byte T gives the code L
    // << 8 | T, and a lead byte with no trail ends the walk.
    for (size_t i = 0; i < n && text[i] != '\0'; ++i) {
        uint32_t code = uint8_t(text[i]);
        if (IsDBCSLeadByte(uint8_t(text[i]))) {
            if (i + 1 >= n || text[i + 1] == '\0')
                return;
            code = code << 8 | uint8_t(text[i + 1]);
            ++i;
        }
        f(code);
    }
}

} // namespace

void TextAreaLayer::appendString(const std::string& text)
{
    forEachChar(text, [this](uint32_t code) { appendChar(code); });
}

void TextAreaLayer::appendInlineImage(int32_t belowBaseline, int32_t resourceId)
{
    // -1 means no image and adds nothing.
    if (resourceId == -1)
        return;
    // The em is twice the main font's average width, matching Character's fullWidth.
    appendInline(boost::make_shared<InlineImage>(resourceId, belowBaseline, charAlign_,
                                                 saturate(2 * int64_t(rasterizer_.getAverageCharWidth())),
                                                 loadImageResource(zetReader_, resourceId), &textDirtyRect_,
                                                 verticalWriting_ != 0));
}

void TextAreaLayer::appendRuby(size_t count, const std::vector<std::string>& baseTexts,
                               const std::vector<std::string>& rubyTexts)
{
    // Only as many pairs as the shortest of the three are used; a shared Ruby group is made only
    // for more than one pair.
    count = std::min({count, baseTexts.size(), rubyTexts.size()});
    if (count == 0)
        return;
    nuvo::textlayout::RubyPtr group;
    if (count > 1)
        group = boost::make_shared<nuvo::textlayout::Ruby>();
    for (size_t i = 0; i < count; ++i) {
        auto ruby = boost::make_shared<nuvo::textlayout::RubyText>();
        ruby->group = group;
        // Ruby characters are built and their advances summed but never appended; each base
        // character is appended carrying a pointer to its ruby text. An empty base string leaves
        // that ruby text on no character.
        forEachChar(rubyTexts[i], [&](uint32_t code) {
            auto ch = createRubyChar(code);
            ruby->totalWidth += ch->advance;
            ruby->rubyChars.push_back(ch);
        });
        forEachChar(baseTexts[i], [&](uint32_t code) {
            auto ch = makeChar(code);
            ch->rubyText = ruby;
            appendInline(ch);
        });
    }
    layoutDirty_ = 1;
}

void TextAreaLayer::clearText()
{
    // The old content area is marked dirty before the text goes.
    addImageDirty(getContentRect());
    stopReveal();
    delayChanges_.clear();
    layouter_.clear();
    inlines_.clear();
    shownCount_ = 0;
    setMainFontLineHeight();
    // A separator is written only when the last history code is not one already, so repeated
    // clears record a single separator.
    if (recordHistory && !loading_ && historyBuffer_ &&
        historyBuffer_->getLastCode() != TextHistoryBuffer::kPageSeparator)
        historyBuffer_->putPageSeparator();
    layoutDirty_ = 1;
}

// --- Attributes and line settings ----------------------------------------------

void TextAreaLayer::setCharAtr(const CharAtr& atr)
{
    // Characters already built keep the attribute object they were made with, so only later
    // characters change.
    charAtr_ = boost::make_shared<const CharAtr>(atr);
    charAtr_->applyTo(*this, rasterizer_);
}

void TextAreaLayer::setRubyCharAtr(const CharAtr& atr)
{
    rubyCharAtr_ = boost::make_shared<const CharAtr>(atr);
    rubyCharAtr_->applyTo(*this, rubyRasterizer_);
}

void TextAreaLayer::pushCharAtr(const CharAtr& atr)
{
    charAtrStack_.push_back(charAtr_);
    setCharAtr(atr);
    // Above kMaxCharAtrStack entries the oldest is dropped, so the pops that would have reached it
    // do nothing.
    if (charAtrStack_.size() > kMaxCharAtrStack)
        charAtrStack_.erase(charAtrStack_.begin());
}

void TextAreaLayer::popCharAtr()
{
    // Popping an empty stack leaves the current attributes as they are.
    if (charAtrStack_.empty())
        return;
    charAtr_ = charAtrStack_.back();
    charAtrStack_.pop_back();
    charAtr_->applyTo(*this, rasterizer_);
}

void TextAreaLayer::setVerticalWriting(bool vertical, bool clear)
{
    verticalWriting_ = vertical ? 1 : 0;
    // Fonts are reapplied so new glyphs follow the writing mode; existing inlines keep theirs
    // unless clear is set.
    applyCharAtrs();
    layoutDirty_ = 1;
    if (clear) {
        clearText();
        detachInlineRanges();
    }
}

void TextAreaLayer::setTextRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Layout is marked dirty only when the rectangle actually changes.
    if (x != textX_ || y != textY_ || width != textWidth_ || height != textHeight_)
        layoutDirty_ = 1;
    textX_ = x;
    textY_ = y;
    textWidth_ = width;
    textHeight_ = height;
}

// Values outside 1..3 become 0.
void TextAreaLayer::setCharAlign(int32_t value) { charAlign_ = (value >= 1 && value <= 3) ? value : 0; }

namespace {

int32_t toLayoutAlignment(int32_t a)
{
    // fromLayoutAlignment below undoes this for -1..3: layer 1 becomes 3 and reads back as 1.
    // Other layer values map to 0 and so read back as -1.
    switch (a) {
    case -1: return 0;
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

int32_t fromLayoutAlignment(int32_t a)
{
    switch (a) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: return 3;
    default: return -1;
    }
}

nuvo::textlayout::LineMode makeLineMode(int32_t alignment, int32_t firstIndent, int32_t otherIndent,
                                        int32_t endIndent, int32_t spaceAbove, int32_t spaceBelow,
                                        int32_t lineSpacing, int32_t paragraphSpacing)
{
    // Every metric is held in range with limitMetric; the alignment is converted to the layout's
    // numbering.
    auto limit = TextAreaLayer::limitMetric;
    nuvo::textlayout::LineMode m;
    m.alignment = toLayoutAlignment(alignment);
    m.firstIndent = limit(firstIndent);
    m.indent = limit(otherIndent);
    m.endIndent = limit(endIndent);
    m.spaceAbove = limit(spaceAbove);
    m.spaceBelow = limit(spaceBelow);
    m.lineGap = limit(lineSpacing);
    m.paragraphGap = limit(paragraphSpacing);
    return m;
}

} // namespace

void TextAreaLayer::setLineMode(int32_t alignment, int32_t firstIndent, int32_t otherIndent, int32_t endIndent,
                                int32_t spaceAbove, int32_t spaceBelow, int32_t lineSpacing,
                                int32_t paragraphSpacing)
{
    layouter_.setLineMode(makeLineMode(alignment, firstIndent, otherIndent, endIndent, spaceAbove, spaceBelow,
                                       lineSpacing, paragraphSpacing));
    layoutDirty_ = 1;
}

void TextAreaLayer::setDefaultLineMode(int32_t alignment, int32_t firstIndent, int32_t otherIndent,
                                       int32_t endIndent, int32_t spaceAbove, int32_t spaceBelow,
                                       int32_t lineSpacing, int32_t paragraphSpacing)
{
    layouter_.setDefaultLineMode(makeLineMode(alignment, firstIndent, otherIndent, endIndent, spaceAbove,
                                              spaceBelow, lineSpacing, paragraphSpacing));
}

int32_t TextAreaLayer::getLineAlign() const
{
    const auto& mode = layouter_.getCurrentLine()->lineMode;
    // A line with no mode of its own reads as layout alignment 0, which is -1.
    return fromLayoutAlignment(mode ? mode->alignment : 0);
}

int32_t TextAreaLayer::getDefaultLineAlign() const
{
    return fromLayoutAlignment(layouter_.getDefaultLineMode().alignment);
}

void TextAreaLayer::setTabStops(const std::vector<int32_t>& positions)
{
    nuvo::textlayout::TabSet tabs;
    // The stops become both the current and the default tab set; clearDefaultTabStops resets only
    // the default.
    for (int32_t p : positions)
        tabs.stops.push_back(limitMetric(p));
    layouter_.setTabSet(tabs);
    defaultTabSet_ = tabs;
    layouter_.setDefaultTabSet(tabs);
    layoutDirty_ = 1;
}

void TextAreaLayer::clearDefaultTabStops()
{
    defaultTabSet_ = nuvo::textlayout::TabSet();
    layouter_.setDefaultTabSet(defaultTabSet_);
}

void TextAreaLayer::setIndent(int32_t kind, int32_t a, int32_t b)
{
    nuvo::textlayout::AutoIndent indent;
    // The kind is stored unchecked; the two amounts are limited.
    indent.mode = kind;
    indent.amount = limitMetric(a);
    indent.extra = limitMetric(b);
    layouter_.setAutoIndent(indent);
    defaultAutoIndent_ = indent;
    layouter_.setDefaultAutoIndent(indent);
    layoutDirty_ = 1;
}

// --- Background --------------------------------------------------------------

Rect TextAreaLayer::getBackgroundRect() const
{
    // Kind 1 is the image's box at its origin. Kind 2 is the text rect grown by the frame
    // extensions: rect 10, 10, 100 x 50 with extensions 4 on each side gives 6, 6, 108 x 58.
    // Negative sizes become 0.
    if (backgroundKind_ == 1 && backgroundImage_) {
        const auto& img = *backgroundImage_;
        return Rect(-img.originX, -img.originY, img.width, img.height);
    }
    if (backgroundKind_ == 2) {
        const int64_t x = int64_t(textRect_.x) - frameExtensions_[0];
        const int64_t y = int64_t(textRect_.y) - frameExtensions_[1];
        const int64_t w = int64_t(textRect_.width) + frameExtensions_[0] + frameExtensions_[2];
        const int64_t h = int64_t(textRect_.height) + frameExtensions_[1] + frameExtensions_[3];
        return Rect(saturate(x), saturate(y), saturate(std::max<int64_t>(0, w)), saturate(std::max<int64_t>(0, h)));
    }
    return Rect();
}

void TextAreaLayer::clearBackground()
{
    if (backgroundKind_ == 0)
        return;
    // The old background area is dirtied before the kind is reset.
    addImageDirty(getBackgroundRect());
    backgroundKind_ = 0;
}

void TextAreaLayer::setBackgroundImage(int32_t resourceId)
{
    // The same image already loaded is kept; an earlier failed load (null image) is retried.
    if (backgroundKind_ == 1 && backgroundImageId_ == resourceId && backgroundImage_)
        return;
    // Dirtying before and after covers both the old and the new background areas.
    addImageDirty(getBackgroundRect());
    backgroundKind_ = 1;
    backgroundImageId_ = resourceId;
    backgroundImage_ = loadImageResource(zetReader_, resourceId);
    addImageDirty(getBackgroundRect());
}

void TextAreaLayer::setBackgroundFrame(const std::array<int32_t, 9>& ids, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom)
{
    addImageDirty(getBackgroundRect());
    backgroundKind_ = 2;
    for (size_t i = 0; i < 9; ++i) {
        frameImageIds_[i] = ids[i];
        // Slots with id -1 stay empty.
        frameImages_[i] = ids[i] == -1 ? nuvo::image::ImagePtr() : loadImageResource(zetReader_, ids[i]);
    }
    frameExtensions_ = {left, top, right, bottom};
    addImageDirty(getBackgroundRect());
}

// --- Delays --------------------------------------------------------------------

void TextAreaLayer::setSpeed(int32_t delay)
{
    // delayChanges_ holds pairs of inline index and delay, starting with the delay at index 0.
    // Example: with no text, setSpeed(30) gives [(0, 30)]; after 5 characters setSpeed(5) gives
    // [(0, 30), (5, 5)]. A change at an index already recorded replaces its delay.
    const uint32_t n = uint32_t(inlines_.size());
    if (delayChanges_.empty())
        delayChanges_.emplace_back(0, charDelay_);
    if (delayChanges_.back().first == n)
        delayChanges_.back().second = delay;
    else if (delayChanges_.back().first < n)
        delayChanges_.emplace_back(n, delay);
    charDelay_ = delay;
}

void TextAreaLayer::pushSpeed(int32_t delay)
{
    // The current delay is saved before the new one is set; past kMaxSpeedStack entries the oldest
    // is dropped.
    speedStack_.push_back(charDelay_);
    if (speedStack_.size() > kMaxSpeedStack)
        speedStack_.erase(speedStack_.begin());
    setSpeed(delay);
}

void TextAreaLayer::popSpeed()
{
    if (speedStack_.empty())
        return;
    const int32_t top = speedStack_.back();
    // Restored through setSpeed, so the change is recorded at the current index.
    setSpeed(top);
    speedStack_.pop_back();
}

int32_t TextAreaLayer::getBreakClass(const nuvo::textlayout::Inline& element)
{
    const int32_t code = element.code;
    // Images use their stored class; codes 0-8 and 11-30 get 0, tab, line break and 31 get 23,
    // ruby base characters get 53 below 256 and 21 otherwise, and the rest come from the class
    // table.
    if (code == -1)
        return element.breakClass;
    if ((code >= 0 && code <= 8) || (code >= 11 && code <= 30))
        return 0;
    if (code == int32_t(kCodeTab) || code == int32_t(kCodeLineBreak) || code == int32_t(kCodeIndentMark))
        return 23;
    if (element.rubyText)
        return code < 256 ? 53 : 21;
    return nuvo::textlayout::getCharClassTable().classOf(uint32_t(code));
}

// --- Listeners and ranges ------------------------------------------------------

void TextAreaLayer::addListener(TextAreaLayerListener* listener)
{
    // Null listeners and duplicates are ignored.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void TextAreaLayer::removeListener(TextAreaLayerListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

InlineRangePtr TextAreaLayer::createInlineRange(uint32_t start, uint32_t end)
{
    // Both ends are held to the inline count and swapped if reversed: (8, 3) with 5 inlines gives
    // start 3, end 5.
    const uint32_t n = uint32_t(inlines_.size());
    start = std::min(start, n);
    end = std::min(end, n);
    if (end < start)
        std::swap(start, end);
    auto range = boost::make_shared<InlineRange>();
    range->start = start;
    range->end = end;
    range->layer = this;
    inlineRanges_.push_back(range);
    return range;
}

void TextAreaLayer::addRangeRectsToDirty(const InlineRange& range)
{
    // A non-owning handle with a no-op deleter lets getInlineRangeRects take the reference; it
    // must not outlive this call.
    InlineRangePtr handle(const_cast<InlineRange*>(&range), [](InlineRange*) {});
    for (const Rect& r : getInlineRangeRects(handle))
        addImageDirty(r);
}

void TextAreaLayer::addHighlight(const InlineRangePtr& range)
{
    // Only ranges created by this layer and still attached are taken; the same range may be added
    // more than once.
    if (!range || range->layer != this)
        return;
    highlightedRanges_.push_back(range);
    addRangeRectsToDirty(*range);
}

void TextAreaLayer::removeHighlight(const InlineRangePtr& range)
{
    // Removes only the first matching entry.
    auto it = std::find(highlightedRanges_.begin(), highlightedRanges_.end(), range);
    if (it == highlightedRanges_.end())
        return;
    addRangeRectsToDirty(**it);
    highlightedRanges_.erase(it);
}

void TextAreaLayer::clearHighlights()
{
    if (highlightedRanges_.empty())
        return;
    highlightedRanges_.clear();
    // The whole content area is dirtied rather than each range's rectangles.
    addImageDirty(getContentRect());
}

Rect TextAreaLayer::inlineRect(const nuvo::textlayout::Inline& e) const
{
    const Point o = getTextOrigin();
    // For vertical text, along runs down y and the box spans x from ascent - (across + height).
    if (verticalWriting_) {
        const Rect r(nuvo::math::detail::wrapSub(e.ascent, nuvo::math::detail::wrapAdd(e.across, e.height)), e.along,
                     e.height, e.advance);
        return Rect::translated(r, o.x, o.y);
    }
    const Rect r(e.along, nuvo::math::detail::wrapSub(e.across, e.ascent), e.advance, e.height);
    return Rect::translated(r, o.x, o.y);
}

std::vector<Rect> TextAreaLayer::getInlineRangeRects(const InlineRangePtr& range) const
{
    std::vector<Rect> rects;
    // Null, detached, foreign or empty ranges give no rectangles.
    if (!range || range->layer != this || range->start >= range->end)
        return rects;
    const uint32_t end = std::min<uint32_t>(range->end, uint32_t(inlines_.size()));
    int32_t line = 0;
    bool open = false;
    Rect current;
    for (uint32_t i = range->start; i < end; ++i) {
        const Inline& e = *inlines_[i];
        if (e.code == int32_t(kCodeLineBreak))
            continue;
        const Rect r = inlineRect(e);
        if (open && e.visualLine == line) {
            current = nuvo::math::unionRect(current, r);
            // When both the rectangle so far and the new one are empty, the new one is kept as the
            // current rectangle.
            if (r.isEmpty() && current.isEmpty())
                current = r;
            continue;
        }
        if (open)
            rects.push_back(current);
        current = r;
        line = e.visualLine;
        open = true;
    }
    if (open)
        rects.push_back(current);
    return rects;
}

bool TextAreaLayer::hitTestInlineRange(const InlineRangePtr& range, int32_t x, int32_t y) const
{
    if (!range || range->layer != this)
        return false;
    double lx = 0, ly = 0;
    // The point is mapped into layer space with inverseTransform and floored; points outside the
    // 32-bit range never hit.
    nuvo::imagecompo::transformPointDouble(inverseTransform, x, y, lx, ly);
    const double fx = std::floor(lx), fy = std::floor(ly);
    if (!(fx >= INT32_MIN && fx <= INT32_MAX && fy >= INT32_MIN && fy <= INT32_MAX))
        return false;
    for (const Rect& r : getInlineRangeRects(range))
        if (r.contains(int32_t(fx), int32_t(fy)))
            return true;
    return false;
}

void TextAreaLayer::detachInlineRanges()
{
    // Detached before clearing, so holders outside the layer see a null layer.
    for (const InlineRangePtr& range : inlineRanges_)
        range->layer = nullptr;
    inlineRanges_.clear();
    clearHighlights();
}

// --- Type --------------------------------------------------------------------

ManagedLayer* TextAreaLayerType::create()
{
    return new TextAreaLayer(zetReader_, cameras_, speed_, history_, fonts_);
}

ManagedLayer* TextAreaLayerType::createFromStream(nuvo::io::InputStream& in)
{
    std::unique_ptr<TextAreaLayer> layer(new TextAreaLayer(zetReader_, cameras_, speed_, history_, fonts_));
    // On a failed load the unique_ptr deletes the layer and null is returned; on success ownership
    // passes to the caller.
    if (!layer->load(in, false))
        return nullptr;
    return layer.release();
}

} // namespace qel::textarealayer

// Layout, the layer image and its redrawing, the reveal and the wait-mark place.
#include "text/TextAreaLayer.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "scene/LayerImageLimits.h"

#include <algorithm>

namespace qel::textarealayer {

using nuvo::math::Point;
using nuvo::math::Rect;
using nuvo::math::detail::wrapAdd;
using nuvo::math::detail::wrapSub;

namespace {

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A special anchor resolved against the size.
int64_t resolveAnchor(int32_t value, int64_t size)
{
    // Three reserved values are replaced by an offset derived from the size, so that the start,
    // the middle or the end of the extent lands at 0. Any other value is used as a plain
    // coordinate. For example, with a size of 300, 0x80000002 gives -150 and 0x80000003 gives
    // -300.
    switch (uint32_t(value)) {
    case 0x80000001u: return 0;
    case 0x80000002u: return -(size / 2);
    case 0x80000003u: return -size;
    default: return value;
    }
}

// The rectangle uses 64-bit fields so that the sums in union64 and the bounds checks in
// updateImage cannot overflow 32 bits. A width or height below 1 counts as empty.
struct Rect64 {
    int64_t x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w < 1 || h < 1; }
};

Rect64 toRect64(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// An empty operand is ignored; otherwise the result is the bounding box of both. For example,
// {0,0,10,10} and {20,5,5,5} give {0,0,25,15}.
Rect64 union64(const Rect64& a, const Rect64& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int64_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// The rectangle is in layer-image coordinates and keeps growing until repaint draws it and resets
// it.
void TextAreaLayer::addImageDirty(const Rect& r) { imageDirtyRect_.unite(r); }

// In vertical writing the lines advance leftward, so the origin is the top-right corner of the
// text rect instead of the top-left one.
Point TextAreaLayer::getTextOrigin() const
{
    if (verticalWriting_)
        return Point(wrapAdd(textRect_.x, textRect_.width), textRect_.y);
    return Point(textRect_.x, textRect_.y);
}

// Maps an element's along and across offsets to layer coordinates. In vertical writing, across
// runs left from the right edge and along runs down; otherwise along runs right and across runs
// down.
Point TextAreaLayer::toLayer(const nuvo::textlayout::Inline& e) const
{
    const Point o = getTextOrigin();
    if (verticalWriting_)
        return Point(wrapSub(o.x, e.across), wrapAdd(o.y, e.along));
    return Point(wrapAdd(o.x, e.along), wrapAdd(o.y, e.across));
}

// Returns an empty Rect when both the background and the text rect are empty; otherwise the 64-bit
// union is saturated back to 32 bits.
Rect TextAreaLayer::getContentRect() const
{
    const Rect64 c = union64(toRect64(getBackgroundRect()), toRect64(textRect_));
    if (c.empty())
        return Rect();
    return Rect(clamp32(c.x), clamp32(c.y), clamp32(c.w), clamp32(c.h));
}

// The order matters: layout fixes textRect_, updateImage sizes the image to that rect, repaint
// draws what became dirty, and only then is the result committed.
void TextAreaLayer::update()
{
    layoutText();
    updateImage();
    repaint();
    commit();
}

// The highlighted ranges are marked dirty both before and after the layout, so that their old and
// new positions are both repainted.
void TextAreaLayer::layoutText()
{
    if (!layoutDirty_)
        return;
    layoutDirty_ = 0;
    for (const InlineRangePtr& range : highlightedRanges_)
        addRangeRectsToDirty(*range);
    // The wrap limit is the text height in vertical writing. -1 means no fixed width; any other
    // value is clamped to [0, kMaxWrapWidth].
    const int32_t wrap = verticalWriting_ ? textHeight_ : textWidth_;
    layouter_.setFixedWidth(wrap == -1 ? -1 : std::clamp(wrap, 0, kMaxWrapWidth));
    layouter_.layout();
    // The extent is the total stacked size of the lines, and used is the widest line. In vertical
    // writing the two swap roles, so the width comes from the extent.
    const int64_t extent = layouter_.getTotalHeight();
    const int64_t used = layouter_.getWidth();
    // Sizes below 0 other than -1 count as 0.
    auto size = [](int32_t v, int64_t automatic) { return v == -1 ? automatic : std::max<int64_t>(0, v); };
    // For example, in horizontal writing with textWidth_ -1 and a widest line of 480, the width is
    // 480. With textWidth_ -5, the width is 0.
    const int64_t width = size(textWidth_, verticalWriting_ ? extent : used);
    const int64_t height = size(textHeight_, verticalWriting_ ? used : extent);
    const int64_t x = resolveAnchor(textX_, width);
    const int64_t y = resolveAnchor(textY_, height);
    // When the origin moves, every drawn character moves with it, so the whole content rect has to
    // be redrawn.
    const Point oldOrigin = getTextOrigin();
    textRect_ = Rect(clamp32(x), clamp32(y), clamp32(width), clamp32(height));
    if (getTextOrigin() != oldOrigin)
        addImageDirty(getContentRect());
    for (const InlineRangePtr& range : highlightedRanges_)
        addRangeRectsToDirty(*range);
}

// The image covers the union of the background and the text rect, and the layer point (0,0) lies
// at (-c.x, -c.y) inside it. When the image is too large, or any covered coordinate leaves 32
// bits, the image is dropped and the source image is cleared.
void TextAreaLayer::updateImage()
{
    const Rect64 c = union64(toRect64(getBackgroundRect()), toRect64(textRect_));
    // The image's origin and every covered coordinate must fit 32 bits.
    if (c.empty() || !isLayerImageSizeAllowed(c.w, c.h) || c.x + c.w > INT32_MAX || c.y + c.h > INT32_MAX ||
        -c.x > INT32_MAX || -c.y > INT32_MAX) {
        if (renderedImage_ || getSourceImage()) {
            renderedImage_.reset();
            setSourceImage(nuvo::image::ImagePtr());
        }
        return;
    }
    const int32_t ox = clamp32(-c.x), oy = clamp32(-c.y);
    const Rect content(int32_t(c.x), int32_t(c.y), int32_t(c.w), int32_t(c.h));
    // An image of the same size is kept. When only the origin changed, the source image is cleared
    // and set again, and all of the content is marked dirty because every pixel moved.
    if (renderedImage_ && renderedImage_->width == c.w && renderedImage_->height == c.h) {
        if (renderedImage_->originX == ox && renderedImage_->originY == oy)
            return;
        renderedImage_->originX = ox;
        renderedImage_->originY = oy;
        setSourceImage(nuvo::image::ImagePtr());
        setSourceImage(renderedImage_);
        addImageDirty(content);
        return;
    }
    // A new image starts fully filled with value 0. The fill coordinates are relative to the
    // origin, hence the negated origin.
    renderedImage_ = createLayerImage(c.w, c.h, -c.x, -c.y);
    if (!renderedImage_) {
        setSourceImage(nuvo::image::ImagePtr());
        return;
    }
    renderedImage_->fillRectValue(-renderedImage_->originX, -renderedImage_->originY, renderedImage_->width,
                                  renderedImage_->height, 0);
    setSourceImage(renderedImage_);
    addImageDirty(content);
}

void TextAreaLayer::repaint()
{
    // textDirtyRect_ is collected in text coordinates, so it is shifted by the text origin into
    // image coordinates before it joins the image dirty rect.
    if (!textDirtyRect_.isEmpty()) {
        const Point o = getTextOrigin();
        addImageDirty(Rect::translated(textDirtyRect_, o.x, o.y));
        textDirtyRect_ = Rect();
    }
    if (renderedImage_ && !imageDirtyRect_.isEmpty()) {
        nuvo::image::ImageBARGB& image = *renderedImage_;
        {
            // The clip restricts clearing and drawing to the dirty rect, and the clip saver
            // restores the previous clip when this block ends.
            nuvo::image::ClipRectSaver clip(image, imageDirtyRect_);
            if (!image.clipRect.isEmpty()) {
                image.fillRectValue(-image.originX, -image.originY, image.width, image.height, 0);
                drawBackground(image);
                // The highlight lies under the characters, so that highlighted text keeps its own colour.
                drawHighlights(image);
                drawInlines(image);
            }
        }
        ++repaintCount_;
        lastRepaintRect_ = imageDirtyRect_;
        // Only the dirty rect is invalidated when the layer has an identity transform and no
        // filters. Otherwise the image is applied at once and the whole layer is invalidated.
        if (nuvo::imagecompo::isIdentity(transform) && getFilters()->getEntries().empty()) {
            invalidate(imageDirtyRect_);
        } else {
            applyImageNow();
            invalidate();
        }
    }
    // The rect is cleared even when there is no image, so dirty areas do not pile up while the
    // layer has no image.
    imageDirtyRect_ = Rect();
}

// Kind 1 draws one image at the layer origin, kind 2 draws a nine-part frame, and any other kind
// draws nothing.
void TextAreaLayer::drawBackground(nuvo::image::Image& image)
{
    if (backgroundKind_ == 1) {
        if (backgroundImage_)
            nuvo::image::Image::drawImageAt(image, backgroundImage_.get(), 0, 0);
        return;
    }
    if (backgroundKind_ != 2)
        return;
    const Rect b = getBackgroundRect();
    auto partW = [this](int i) { return frameImages_[size_t(i)] ? frameImages_[size_t(i)]->width : 0; };
    auto partH = [this](int i) { return frameImages_[size_t(i)] ? frameImages_[size_t(i)]->height : 0; };
    // The left column is as wide as part 0 and the right column as wide as part 2. When the two
    // overlap, both inner edges meet at their midpoint. For example, a width of 30 with parts of
    // 20 gives xs[1] = 20 and xs[2] = 10, so both become 15.
    const int64_t right = int64_t(b.x) + b.width, bottom = int64_t(b.y) + b.height;
    int64_t xs[4] = {b.x, std::min<int64_t>(int64_t(b.x) + partW(0), right),
                     std::max<int64_t>(right - partW(2), b.x), right};
    if (xs[1] > xs[2])
        xs[1] = xs[2] = (xs[1] + xs[2]) / 2;
    // The rows follow the same rule, using the heights of part 0 and part 6.
    int64_t ys[4] = {b.y, std::min<int64_t>(int64_t(b.y) + partH(0), bottom),
                     std::max<int64_t>(bottom - partH(6), b.y), bottom};
    if (ys[1] > ys[2])
        ys[1] = ys[2] = (ys[1] + ys[2]) / 2;
    // The tile steps come from part 1's width and part 3's height, whichever part is being drawn.
    // A missing part gives a step of 0.
    const int64_t stepX = partW(1), stepY = partH(3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const nuvo::image::ImagePtr& part = frameImages_[size_t(r * 3 + c)];
            const int64_t cw = xs[c + 1] - xs[c], ch = ys[r + 1] - ys[r];
            if (!part || cw <= 0 || ch <= 0)
                continue;
            nuvo::image::ClipRectSaver clip(image, Rect(int32_t(xs[c]), int32_t(ys[r]), int32_t(cw), int32_t(ch)));
            if (image.clipRect.isEmpty())
                continue;
            // The right column and the bottom row are anchored to the outer edge, so those parts
            // end exactly there. When the columns overlap, the clip trims the part.
            const int64_t x0 = c == 2 ? xs[3] - partW(2) : xs[c];
            const int64_t y0 = r == 2 ? ys[3] - partH(6) : ys[r];
            // The middle column and row repeat their parts; a step of 0 draws once.
            const bool tileX = c == 1 && stepX > 0, tileY = r == 1 && stepY > 0;
            // Each loop runs at least once. With tiling it continues until the step passes the end
            // of the middle column or row; without tiling, the break stops after one row.
            for (int64_t y = y0; y == y0 || (tileY && y < ys[2]); y += tileY ? stepY : 1) {
                for (int64_t x = x0; x == x0 || (tileX && x < xs[2]); x += tileX ? stepX : 1)
                    nuvo::image::Image::drawImageAt(image, part.get(), int32_t(x), int32_t(y));
                if (!tileY)
                    break;
            }
        }
    }
}

void TextAreaLayer::drawInlines(nuvo::image::Image& image)
{
    // Every element and its ruby are drawn in pass 0 before anything is drawn in pass 1, so all
    // pass 1 drawing lies above all pass 0 drawing.
    for (int pass = 0; pass < 2; ++pass) {
        const nuvo::textlayout::RubyText* previous = nullptr;
        for (const InlinePtr& e : inlines_) {
            if (e->visible) {
                const Point p = toLayer(*e);
                e->draw(image, p.x, p.y, pass);
            }
            const nuvo::textlayout::RubyText* ruby = e->rubyText.get();
            // Consecutive elements share one RubyText, so its characters are drawn once, at the
            // first element of the run. Each ruby character's own visible flag decides whether it
            // is drawn, independent of the base element.
            if (ruby != previous && ruby) {
                for (const nuvo::textlayout::InlinePtr& r : ruby->rubyChars) {
                    auto* ch = static_cast<const Inline*>(r.get());
                    if (!ch->visible)
                        continue;
                    const Point p = toLayer(*ch);
                    ch->draw(image, p.x, p.y, pass);
                }
            }
            previous = ruby;
        }
    }
}

void TextAreaLayer::drawHighlights(nuvo::image::Image& image)
{
    for (const InlineRangePtr& range : highlightedRanges_)
        for (const Rect& r : getInlineRangeRects(range))
            image.fillRect(r.x, r.y, r.width, r.height, 0xFF0000, 128);
}

// --- Reveal --------------------------------------------------------------------

bool TextAreaLayer::startReveal()
{
    // Returns true when no new reveal began, because one is already running or nothing is left to
    // show. After starting, it returns false; revealStep then shows the first hidden element at
    // once, and the period of 0 makes it schedule a timer.
    if (revealing_ == 1 || shownCount_ >= inlines_.size())
        return true;
    revealing_ = 1;
    revealPeriod_ = 0;
    revealStep();
    return false;
}

void TextAreaLayer::stopReveal()
{
    // Calling this when no reveal is running does nothing.
    if (!revealing_)
        return;
    nuvo::core::cancelTimerTask(this);
    revealPeriod_ = 0;
    revealing_ = 0;
}

int32_t TextAreaLayer::getCharDelay(uint32_t index) const
{
    if (index < inlines_.size()) {
        const Inline& e = *inlines_[index];
        // Control codes up to 31 and elements of break class 15 never delay.
        if (uint32_t(e.code) <= 31 || getBreakClass(e) == 15)
            return 0;
    }
    // The last change whose index is not above the given index wins, and the loop stops at the
    // first later one, so the changes must be in ascending index order. For example, with
    // charDelay_ 40 and changes (5,10),(9,0): index 3 gives 40, index 7 gives 10 and index 9 gives
    // 0.
    int32_t delay = charDelay_;
    bool passed = false;
    for (const auto& [at, d] : delayChanges_) {
        if (at > index)
            break;
        delay = d;
        passed = true;
    }
    return passed ? delay : charDelay_;
}

void TextAreaLayer::revealStep()
{
    if (revealing_ != 1)
        return;
    // Each tick shows one element and then every following element whose delay is 0. The delay of
    // the next hidden element becomes the timer period.
    setShownCount(shownCount_ + 1);
    int32_t d = 0;
    while (shownCount_ < inlines_.size()) {
        d = getCharDelay(shownCount_);
        // The user speed is a percentage. For example, a delay of 40 at speed 50 becomes 20.
        if (useUserSpeed && userMessageSpeed_)
            d = int32_t(int64_t(d) * userMessageSpeed_->getValue() / 100);
        if (d != 0)
            break;
        setShownCount(shownCount_ + 1);
    }
    // The completion event is posted before the final update, with the total element count.
    if (shownCount_ >= inlines_.size()) {
        stopReveal();
        TextAreaLayerEvent event;
        event.layer = this;
        event.count = uint32_t(inlines_.size());
        nuvo::core::postEventToListeners(listeners_, &TextAreaLayerListener::onTextAreaLayerEvent, event);
        update();
        return;
    }
    // The fixed-rate timer is replaced only when the period changes. A negative delay is treated
    // as a period of 1.
    if (d != revealPeriod_) {
        const uint32_t period = uint32_t(std::max(1, d));
        nuvo::core::cancelTimerTask(this);
        nuvo::core::scheduleTimerTaskFixedRate(this, period, period);
        revealPeriod_ = d;
    }
    update();
}

void TextAreaLayer::setShownCount(uint32_t count)
{
    // The count is clamped to the number of elements and only ever grows, so nothing is hidden
    // again. Each newly shown element and its ruby characters add their bounds to the text dirty
    // rect.
    count = std::min<uint32_t>(count, uint32_t(inlines_.size()));
    while (shownCount_ < count) {
        Inline& e = *inlines_[shownCount_];
        if (!e.visible) {
            e.visible = 1;
            textDirtyRect_.unite(e.getBounds());
        }
        if (e.rubyText) {
            for (const nuvo::textlayout::InlinePtr& r : e.rubyText->rubyChars) {
                auto* ch = static_cast<Inline*>(r.get());
                if (!ch->visible) {
                    ch->visible = 1;
                    textDirtyRect_.unite(ch->getBounds());
                }
            }
        }
        ++shownCount_;
    }
}

void TextAreaLayer::showAll()
{
    stopReveal();
    setShownCount(uint32_t(inlines_.size()));
    update();
}

// --- Fonts -------------------------------------------------------------------

void TextAreaLayer::reloadFonts()
{
    // The layer is round-tripped through an in-memory record with reload set, so every element is
    // rebuilt with the fonts now in effect while its inline ranges stay attached. An I/O error is
    // swallowed and leaves the layer as far as load got.
    try {
        nuvo::io::ByteArrayOutputStream out;
        save(out);
        nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
        load(in, true);
    } catch (const nuvo::io::IOException&) {
    }
}

// --- Wait mark -----------------------------------------------------------------

Point TextAreaLayer::getWaitMarkPosition(bool explicitPosition, int32_t x, int32_t y, int32_t mode, int32_t align,
                                         int32_t acrossOffset, int32_t alongOffset, int32_t markWidth,
                                         int32_t markHeight)
{
    // An explicit position is an offset from the text rect's top-left corner.
    if (explicitPosition)
        return Point(clamp32(int64_t(textRect_.x) + x), clamp32(int64_t(textRect_.y) + y));
    const bool v = verticalWriting_ != 0;
    const int64_t markAlong = v ? markHeight : markWidth;
    const int64_t markAcross = v ? markWidth : markHeight;
    const int64_t alongExtent = v ? textRect_.height : textRect_.width;
    const int64_t acrossExtent = v ? textRect_.width : textRect_.height;
    const int lines = layouter_.getVisualLineCount();
    const int last = std::max(0, lines - 1);
    constexpr int32_t kEndAlignment = 2;
    int line = 0;
    int64_t across = 0;
    // Mode 0 uses the top of the first line. Mode 1 uses the top of the last line, and mode 3 the
    // top of the line after it. Mode 4 puts the mark at the far across edge. Any other mode uses
    // the last line, or the next line when the mark does not fit in that line's room.
    switch (mode) {
    case 0: break;
    case 1:
        line = last;
        across = layouter_.getVisualLineTop(line);
        break;
    case 3:
        line = lines;
        across = layouter_.getVisualLineTop(line);
        break;
    case 4:
        line = lines;
        across = acrossExtent - markAcross;
        break;
    default: {
        line = last;
        const bool endAligned = layouter_.getVisualLineAlignment(line) == kEndAlignment;
        // An end-aligned line has its room before its start; any other line has its room in its
        // free space at the end.
        const int64_t room = endAligned ? layouter_.getVisualLineStartX(line) : layouter_.getVisualLineFreeSpace(line);
        if (room < markAlong)
            ++line;
        across = layouter_.getVisualLineTop(line);
        break;
    }
    }
    int64_t along;
    switch (align) {
    case 1: along = 0; break;
    case 2: along = alongExtent - markAlong; break;
    case 3: along = (alongExtent - markAlong) / 2; break;
    // By default the mark follows the last character. An end-aligned line instead places it just
    // before the line start. For example, an extent of 600 with 120 free gives an along of 480.
    default:
        if (layouter_.getVisualLineAlignment(line) == kEndAlignment)
            along = int64_t(layouter_.getVisualLineStartX(line)) - markAlong;
        else
            along = alongExtent - layouter_.getVisualLineFreeSpace(line);
        break;
    }
    across += acrossOffset;
    along += alongOffset;
    // In vertical writing, across is measured leftward from the right edge and the mark's width is
    // subtracted. For example, x 100, width 400, across 30 and mark width 24 give an x of 446.
    if (v)
        return Point(clamp32(int64_t(textRect_.x) + textRect_.width - across - markWidth),
                     clamp32(int64_t(textRect_.y) + along));
    return Point(clamp32(int64_t(textRect_.x) + along), clamp32(int64_t(textRect_.y) + across));
}

} // namespace qel::textarealayer

/*
 * Implements a single-line text box that holds system code page characters as 16-bit units, one
 * unit per single- or double-byte character. Typing, key navigation, clicks and drags all end in
 * moveCaret. moveCaret sets caret_, recomputes caretRect_ in updateCaretRect and adjusts scrollX_
 * so the caret stays inside the content rect. The caret's x is the text origin plus the advances
 * of the units before it, so any change to text, scroll or view must be followed by
 * updateCaretRect. A timer task blinks the caret from focus gain until focus loss.
 */
#include "ui/wui/EditBox.h"

#include "compat/win32/codepage.h"

#include <algorithm>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::FocusEvent;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;

namespace {

// Clamps instead of wrapping, e.g. 3000000000 becomes 2147483647; positions are summed in 64 bits
// and narrowed here.
int32_t narrow(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// onKeyDown swallows key-down codes in these three ranges, so they never reach
// handleNavigationCommand.
bool isTypingKey(int32_t code)
{
    return (code >= 65 && code <= 90) || (code >= 48 && code <= 57) || (code >= 96 && code <= 111);
}

} // namespace

EditBox::EditBox(Component* parent, std::string id, std::string className)
    : UIComponent(parent, std::move(id), std::move(className), "EditBox")
{
    setView(getStyle<boost::shared_ptr<EditBoxView>>("view", {}));
    addFocusListener(this);
    addKeyListener(this);
    addMouseLButtonDownListener(this);
    addMouseMoveListener(this);
    keyEnabled = true;
    updateCaretRect();
    visible = true;
}

EditBox::~EditBox()
{
    // The timer is cancelled so run is never called on a destroyed box.
    setView({});
    nuvo::core::cancelTimerTask(this);
}

void EditBox::setView(const boost::shared_ptr<EditBoxView>& view)
{
    if (view_) {
        for (const ShapePtr& s : view_->shapes) {
            if (s)
                s->release();
        }
    }
    view_ = view;
    if (view_) {
        for (const ShapePtr& s : view_->shapes) {
            if (s)
                s->acquire();
        }
    }
}

int32_t EditBox::getState()
{
    if (!enabled_)
        return EditBoxView::Disabled;
    return hasFocus() ? EditBoxView::Focused : EditBoxView::Normal;
}

ShapePtr EditBox::stateShape() { return view_ ? view_->shapes[getState()] : ShapePtr(); }

Rect EditBox::getContentRect()
{
    const ShapePtr s = stateShape();
    // Without a view or state shape the content rect is empty. moveCaret then skips scrolling, and
    // drawText and caretIndexAt return early.
    return s ? deflateRect(s->getInsets(), getRect()) : Rect(0, 0, 0, 0);
}

Point EditBox::textOrigin()
{
    const Rect c = getContentRect();
    // Text starts at the content corner shifted back by the scroll, e.g. content x 10 and scrollX_
    // 25 give origin x -15.
    return Point(narrow(int64_t(c.x) - scrollX_), narrow(int64_t(c.y) - scrollY_));
}

int32_t EditBox::advanceOf(uint16_t unit)
{
    // Callers must already have checked that view_ and its textRenderer are set; vertical fonts
    // advance along y.
    TextRenderer& r = *view_->textRenderer;
    return r.getFont().isVertical() ? r.getAdvanceY(unit) : r.getAdvanceX(unit);
}

void EditBox::setText(const std::string& bytes)
{
    moveCaret(0);
    text_.clear();
    invalidate();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        uint16_t unit = b;
        // A lead byte followed by another byte becomes one unit, lead*256+trail: if 200 is a lead
        // byte, 200 then 65 gives 51265. A lead byte at the very end stays a single unit.
        if (IsDBCSLeadByte(b) && i + 1 < bytes.size()) {
            unit = static_cast<uint16_t>(b * 256 + static_cast<uint8_t>(bytes[i + 1]));
            ++i;
        }
        // The check runs after both bytes are consumed, so a character that no longer fits is
        // dropped whole and the rest of the input is discarded.
        if (getLength() >= maxLength_)
            break;
        text_.push_back(unit);
    }
    updateCaretRect();
    invalidate();
}

std::string EditBox::getText() const
{
    std::string out;
    out.reserve(text_.size() * 2);
    for (uint16_t u : text_) {
        // Units above 255 came from double-byte characters and are written back high byte first,
        // the inverse of setText.
        if (u > 255)
            out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

void EditBox::setMaxLength(int32_t units)
{
    maxLength_ = std::max(0, units);
    if (getLength() <= maxLength_)
        return;
    text_.resize(static_cast<size_t>(maxLength_));
    if (caret_ > getLength()) {
        caret_ = getLength();
        updateCaretRect();
    }
    invalidate();
}

void EditBox::setEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    invalidate();
}

void EditBox::moveCaret(int32_t index)
{
    // Out-of-range indices, including -1 from caretIndexAt, and the current index change nothing,
    // not even the blink.
    if (index < 0 || index > getLength() || index == caret_)
        return;
    caret_ = index;
    updateCaretRect();
    startBlink();
    if (!view_)
        return;
    const Rect c = getContentRect();
    if (c.isEmpty())
        return;
    const int64_t caretRight = int64_t(caretRect_.x) + caretRect_.width;
    const int64_t contentRight = int64_t(c.x) + c.width;
    // Scrolls just enough to bring the caret in. Left of the content it scrolls back by the gap,
    // but not below 0. Past the right edge it scrolls forward by the overhang, e.g. content right
    // 110 and caret right 111 add 1 to scrollX_.
    if (caretRect_.x < c.x)
        scrollX_ = narrow(std::max<int64_t>(0, int64_t(scrollX_) + caretRect_.x - c.x));
    else if (caretRight > contentRight)
        scrollX_ = narrow(int64_t(scrollX_) + caretRight - contentRight);
    else
        return;
    updateCaretRect();
    invalidate();
}

void EditBox::updateCaretRect()
{
    caret_ = std::clamp(caret_, 0, getLength());
    if (view_) {
        const Point o = textOrigin();
        int64_t x = o.x;
        if (view_->textRenderer) {
            // The caret's x is the origin plus the advance of every unit before it; without a
            // renderer it stays at the origin.
            for (int32_t i = 0; i < caret_; ++i)
                x += advanceOf(text_[static_cast<size_t>(i)]);
        }
        const int32_t w = view_->caretWidth < 0 ? 3 : view_->caretWidth;
        int32_t h = view_->caretHeight;
        if (h < 0)
            h = view_->textRenderer ? view_->textRenderer->getLineHeight() : 16;
        const Rect r(narrow(x), o.y, w, h);
        // Both the old and the new caret areas are invalidated, and only when the rect changed, so
        // a moved caret leaves no trace.
        if (!(r == caretRect_)) {
            invalidate(caretRect_);
            caretRect_ = r;
            invalidate(caretRect_);
        }
    }
    scrollIntoView(caretRect_.x, caretRect_.y);
}

void EditBox::startBlink()
{
    // Rescheduling puts the first toggle kBlinkMs away and shows the caret now, so after each move
    // it stays visible for a full period.
    nuvo::core::scheduleTimerTaskFixedDelay(this, kBlinkMs, kBlinkMs);
    caretVisible_ = true;
    invalidate(caretRect_);
}

void EditBox::stopBlink()
{
    nuvo::core::cancelTimerTask(this);
    caretVisible_ = false;
    invalidate(caretRect_);
}

void EditBox::run()
{
    caretVisible_ = !caretVisible_;
    invalidate(caretRect_);
}

int32_t EditBox::caretIndexAt(int32_t x, int32_t y)
{
    // Returns -1 without a renderer, with empty content or text, or when y lies outside the single
    // line.
    if (!view_ || !view_->textRenderer)
        return -1;
    const Rect c = getContentRect();
    if (c.isEmpty() || text_.empty())
        return -1;
    const Point o = textOrigin();
    if (y < o.y || int64_t(y) >= int64_t(o.y) + view_->textRenderer->getLineHeight())
        return -1;
    int64_t start = o.x;
    // Picks the nearest gap: a unit counts as passed once x reaches its midpoint. With advances of
    // 8 from origin 0, x 3 gives index 0 and x 5 gives 1; past the last unit the result is the
    // text length.
    for (int32_t i = 0; i < getLength(); ++i) {
        const int32_t a = advanceOf(text_[static_cast<size_t>(i)]);
        if (x < start + a / 2)
            return i;
        start += a;
    }
    return getLength();
}

void EditBox::insertUnit(uint16_t unit)
{
    if (getLength() >= maxLength_)
        return;
    text_.insert(text_.begin() + caret_, unit);
    moveCaret(caret_ + 1);
    invalidate();
}

void EditBox::backspace()
{
    if (caret_ == 0)
        return;
    text_.erase(text_.begin() + (caret_ - 1));
    moveCaret(caret_ - 1);
    invalidate();
}

void EditBox::deleteForward()
{
    if (caret_ >= getLength())
        return;
    text_.erase(text_.begin() + caret_);
    invalidate();
}

void EditBox::drawSelf(nuvo::image::Image& image)
{
    if (!view_)
        return;
    if (const ShapePtr s = stateShape())
        s->paint(image, getRect(), opacity.kind == LayoutProperty::Integer ? opacity.value : 255);
    drawText(image);
}

void EditBox::drawText(nuvo::image::Image& image)
{
    // The image clip is in image coordinates; shifting it by the origin brings it into the box's
    // coordinates so it can be intersected with the content rect.
    const Rect clipLocal = Rect::translated(image.clipRect, -image.originX, -image.originY);
    const Rect area = Rect::intersect(getContentRect(), clipLocal);
    if (area.isEmpty() || !view_->textRenderer)
        return;
    TextRenderer& r = *view_->textRenderer;
    const Rect saved = image.clipRect;
    // Glyphs are clipped to the visible content and the old clip is restored afterwards, so
    // scrolled-out text never paints outside the content rect.
    image.clipRect = Rect::translated(area, image.originX, image.originY);
    r.setBodyColor(view_->textColors[getState()]);
    const Point o = textOrigin();
    int64_t x = o.x;
    for (uint16_t u : text_) {
        drawGlyph(narrow(x), o.y, r, image, u);
        x += advanceOf(u);
    }
    if (caretVisible_)
        image.invertRect(caretRect_.x, caretRect_.y, caretRect_.width, caretRect_.height);
    image.clipRect = saved;
}

bool EditBox::hitTest(int32_t px, int32_t py)
{
    if (!view_)
        return true;
    const Rect& r = getRect();
    if (const ShapePtr s = stateShape())
        return s->hitTest(px, py, r);
    return px >= r.x && py >= r.y && int64_t(px) < int64_t(r.x) + r.width && int64_t(py) < int64_t(r.y) + r.height;
}

bool EditBox::wantsKeyFirst(const KeyEvent& event)
{
    for (nuvo::imagecompo::KeyListener* l : keyListeners) {
        if (l && l != this && l->wantsKeyFirst(event))
            return true;
    }
    return false;
}

bool EditBox::wantsKey(const KeyEvent& event)
{
    // An enabled box claims every key except codes 27 and 13; only other listeners may claim those
    // two.
    if (enabled_ && event.code != 27 && event.code != 13)
        return true;
    for (nuvo::imagecompo::KeyListener* l : keyListeners) {
        if (l && l != this && l->wantsKey(event))
            return true;
    }
    return false;
}

Size EditBox::getPreferredSize()
{
    if (!view_)
        return Size(0, 0);
    // Width is that of the fixed sample string plus the normal shape's insets. Insets at
    // kUnboundedInset or above count as 0, and the shape's minimum size is a floor.
    Size t = view_->textRenderer ? measureText("ABCDEFGHIJKLMN", *view_->textRenderer) : Size(0, 0);
    int64_t w = t.width;
    int64_t h = t.height;
    const ShapePtr& normal = view_->shapes[EditBoxView::Normal];
    if (normal) {
        const Insets i = normal->getInsets();
        auto counted = [](int32_t v) { return v < kUnboundedInset ? v : 0; };
        w += int64_t(counted(i.left)) + counted(i.right);
        h += int64_t(counted(i.top)) + counted(i.bottom);
        w = std::max<int64_t>(w, normal->getMinWidth());
        h = std::max<int64_t>(h, normal->getMinHeight());
    }
    return Size(narrow(w), narrow(h));
}

Insets EditBox::getContentInsets()
{
    const ShapePtr s = stateShape();
    return s ? s->getInsets() : Insets();
}

void EditBox::onKeyDown(const KeyEvent& event)
{
    if (!enabled_)
        return;
    switch (event.code) {
    // Code 35 moves the caret to the end and 36 to the start; both are consumed even when the
    // caret is already there.
    case 35:
        if (caret_ != getLength())
            moveCaret(getLength());
        return;
    case 36:
        if (caret_ != 0)
            moveCaret(0);
        return;
    // Codes 37 and 39 step the caret; at the start or end they fall through to
    // handleNavigationCommand.
    case 37:
        if (caret_ > 0) {
            moveCaret(caret_ - 1);
            return;
        }
        break;
    case 39:
        if (caret_ < getLength()) {
            moveCaret(caret_ + 1);
            return;
        }
        break;
    case 46:
        deleteForward();
        return;
    default:
        if (isTypingKey(event.code))
            return;
        break;
    }
    handleNavigationCommand(event);
}

void EditBox::onChar(const KeyEvent& event)
{
    if (!enabled_)
        return;
    // Code 8 deletes backwards, codes 32 to 0xFFFF are inserted as one unit, and any other code is
    // ignored.
    if (event.code == 8)
        backspace();
    else if (event.code > 31 && event.code <= 0xFFFF)
        insertUnit(static_cast<uint16_t>(event.code));
}

void EditBox::onMouseLButtonDown(RoutedEventArgs& args)
{
    if (!enabled_)
        return;
    // Focus is requested even without a view; the caret then moves to the pointer, or stays put
    // when caretIndexAt gives -1.
    requestFocus();
    if (!view_)
        return;
    const Point p = args.event.getPositionIn(this);
    moveCaret(caretIndexAt(p.x, p.y));
}

void EditBox::onMouseMove(RoutedEventArgs& args)
{
    if (!enabled_ || !(args.event.buttons & 1) || !view_)
        return;
    const Point p = args.event.getPositionIn(this);
    moveCaret(caretIndexAt(p.x, p.y));
}

void EditBox::onFocusGained(const FocusEvent&)
{
    startBlink();
    updateCaretRect();
    invalidate();
}

void EditBox::onFocusLost(const FocusEvent&)
{
    stopBlink();
    invalidate();
}

} // namespace nuvo::wui

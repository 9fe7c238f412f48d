/*
 * Holds a slider's integer value inside its range and maps that value to and from positions along
 * a track. Mouse, keyboard and focus events all end in setValue, which clamps the value, repaints
 * and posts a change event. The view supplies trackStart, trackEnd and the thumb rectangle, and
 * SliderBase converts pointer positions through them. SliderView moves a thumb of fixed size,
 * while ScrollTrackView sizes the thumb in proportion to the page. Scrollbar builds a ScrollTrack
 * between two repeating PushButtons and turns their actions into steps of the track.
 */
#include "ui/wui/Slider.h"

#include "platform/keys/KeyMap.h"

#include <algorithm>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::FocusEvent;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;

namespace {

// Clamps a 64-bit result into int32 range, so geometry summed in 64 bits saturates instead of
// wrapping; for example, narrow(3000000000) gives INT32_MAX.
int32_t narrow(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Half-open test: the right and bottom edges are excluded, so with r.x 10 and width 5, x 10..14 is
// inside and 15 is not. The far edge is summed in 64 bits.
bool inside(const Rect& r, int32_t px, int32_t py)
{
    return px >= r.x && py >= r.y && int64_t(px) < int64_t(r.x) + r.width && int64_t(py) < int64_t(r.y) + r.height;
}

// Acquires or releases every non-null shape of the thumb's button view and the track shape; null
// entries are skipped. Both views call it, so acquire and release cover the same set.
void acquireViewShapes(const boost::shared_ptr<ButtonView>& view, const ShapePtr& track, bool acquire)
{
    auto one = [acquire](const ShapePtr& s) {
        if (!s)
            return;
        if (acquire)
            s->acquire();
        else
            s->release();
    };
    if (view) {
        for (const ShapePtr& s : view->shapes)
            one(s);
    }
    one(track);
}

// Paints the track first so the thumb lands on top of it, both at the slider's opacity.
void paintThumbAndTrack(nuvo::image::Image& target, SliderBase& slider, const ShapePtr& trackShape,
                        const Rect& trackRect, const boost::shared_ptr<ButtonView>& thumbView, const Rect& thumbRect)
{
    const int32_t alpha = slider.getOpacityValue();
    if (trackShape)
        trackShape->paint(target, trackRect, alpha);
    if (thumbView) {
        // The thumb model's view state is the index into the button view's shapes, so each button
        // state can have its own look; a state with no shape draws no thumb.
        const int32_t state = slider.thumbModel.getViewState();
        if (const ShapePtr& s = thumbView->shapes[static_cast<size_t>(state)])
            s->paint(target, thumbRect, alpha);
    }
}

// -1 before the thumb, +1 at or after its far edge, 0 on it; negated when inverted.
int32_t sideOf(int32_t along, int32_t thumbStart, int32_t thumbLength, bool inverted)
{
    int32_t s = 0;
    // With thumbStart 40 and thumbLength 10, along 39 gives -1, 45 gives 0 and 50 gives +1 (before
    // inversion).
    if (along < thumbStart)
        s = -1;
    else if (int64_t(along) >= int64_t(thumbStart) + thumbLength)
        s = 1;
    return inverted ? -s : s;
}

// Mirrors the coordinate inside start..end when inverted: with start 8 and end 91, c 20 becomes
// 79. Differences of two results therefore run in the direction of increasing value.
int32_t along(bool vertical, bool inverted, int32_t x, int32_t y, int32_t start, int32_t end)
{
    const int32_t c = vertical ? y : x;
    return inverted ? narrow(int64_t(start) + end - c) : c;
}

} // namespace

SliderViewBase::~SliderViewBase() = default;

SliderBase::SliderBase(Component* parent, std::string id, std::string className, std::string typeName)
    : UIComponent(parent, std::move(id), std::move(className), std::move(typeName))
{
    // Takes the view from the style, then registers the slider for its own mouse, focus and key
    // events. It also listens to the thumb model so that thumb state changes repaint it.
    // thumbModel.source makes the thumb's events name this slider.
    setView(getStyle<SliderViewPtr>("view", {}));
    thumbModel.source = this;
    thumbModel.addChangeListener(this);
    addMouseEnterListener(this);
    addMouseLeaveListener(this);
    addMouseLButtonDownListener(this);
    addMouseLButtonUpListener(this);
    addMouseMoveListener(this);
    keyEnabled = true;
    addFocusListener(this);
    addKeyListener(this);
    visible = true;
}

SliderBase::~SliderBase()
{
    // Clearing the view releases the shapes it acquired.
    setView({});
    thumbModel.removeChangeListener(this);
}

void SliderBase::setView(const SliderViewPtr& view)
{
    // Setting the same view again returns early, keeping the shapes' acquire/release counts
    // balanced.
    if (view == view_)
        return;
    // The new view is acquired before the old one is released. Shapes that both views share then
    // never drop to zero users in between.
    if (view)
        view->acquire();
    if (view_)
        view_->release();
    view_ = view;
}

void SliderBase::removeChangeListener(nuvo::core::ChangeListener* l)
{
    // Removes every registration of the listener, not only the first.
    changeListeners.erase(std::remove(changeListeners.begin(), changeListeners.end(), l), changeListeners.end());
}

// Only an integer opacity counts; any other kind of property paints fully opaque (255).
int32_t SliderBase::getOpacityValue() const { return opacity.kind == LayoutProperty::Integer ? opacity.value : 255; }

// Repairs the range on the fields themselves: a maximum below the minimum is raised to it, and a
// page wider than the range shrinks to it. Example: minimum 0, maximum 100, page 10 makes
// setValue(95) store 90 and setValue(-5) store 0. An unchanged value returns false with no repaint
// and no event.
bool SliderBase::setValue(int32_t v)
{
    if (maximum < minimum)
        maximum = minimum;
    if (int64_t(maximum) - minimum < page)
        page = narrow(int64_t(maximum) - minimum);
    const int32_t top = narrow(int64_t(maximum) - page);
    const int32_t next = v < minimum ? minimum : std::min(v, top);
    if (next == value)
        return false;
    value = next;
    invalidate();
    nuvo::core::ChangeEvent event;
    // The event's source is sourceOverride when it is set (a Scrollbar sets itself), otherwise the
    // slider.
    event.source = sourceOverride ? sourceOverride : static_cast<void*>(this);
    event.changed = kSliderValueChanged;
    event.value = value;
    nuvo::core::ChangeEventMessage::postToListeners(event, changeListeners);
    return true;
}

int32_t SliderBase::keyStep(const KeyEvent& event)
{
    // Without a view, no key counts as the slider's.
    if (!view_)
        return 0;
    // Arrow keys follow the orientation: up/down when vertical, left/right otherwise. Codes 33 and
    // 34 on key down move by pageStep backward and forward. Every step is negated when the view is
    // inverted.
    const int64_t sign = view_->isInverted() ? -1 : 1;
    const KeyMap& map = getKeyMap();
    const bool vertical = view_->isVertical();
    if (KeyMap::matchKeyEvent(event, map, vertical ? "Basic.DirUp" : "Basic.DirLeft"))
        return narrow(-int64_t(step) * sign);
    if (KeyMap::matchKeyEvent(event, map, vertical ? "Basic.DirDown" : "Basic.DirRight"))
        return narrow(int64_t(step) * sign);
    if (event.kind == nuvo::imagecompo::kKeyDown && event.code == 33)
        return narrow(-int64_t(pageStep) * sign);
    if (event.kind == nuvo::imagecompo::kKeyDown && event.code == 34)
        return narrow(int64_t(pageStep) * sign);
    return 0;
}

// Maps value linearly onto trackStart..trackEnd without mirroring. With start 8, end 91, range
// 0..100 and value 50, it gives 8 + 50*83/100 = 49. An empty track or range gives 0.
int32_t SliderBase::positionOfValue()
{
    if (!view_)
        return 0;
    const int64_t start = view_->trackStart(*this);
    const int64_t l = view_->trackEnd(*this) - start;
    const int64_t r = int64_t(maximum) - minimum;
    if (l <= 0 || r <= 0)
        return 0;
    return narrow(start + (int64_t(value) - minimum) * l / r);
}

// The inverse of positionOfValue, clamped to the track and rounded by adding half a value's width
// in pixels (l/r/2). With l 200, r 10 and a position 15 past start, (15+10)*10/200 = 1 rather than
// 0. It does nothing on a track shorter than 1 or an empty range.
void SliderBase::setValueFromPosition(int32_t position)
{
    if (!view_)
        return;
    const int64_t start = view_->trackStart(*this);
    const int64_t l = view_->trackEnd(*this) - start;
    const int64_t r = int64_t(maximum) - minimum;
    if (l < 1 || r <= 0)
        return;
    const int64_t c = std::clamp<int64_t>(position - start, 0, l);
    setValue(narrow(r * (c + l / r / 2) / l + minimum));
}

void SliderBase::drawSelf(nuvo::image::Image& image)
{
    if (view_)
        view_->paint(image, *this);
}

// Without a view, every point counts as a hit.
bool SliderBase::hitTest(int32_t px, int32_t py) { return view_ ? view_->hitTest(px, py, *this) : true; }

Size SliderBase::getPreferredSize() { return view_ ? view_->getPreferredSize() : Size(0, 0); }

Insets SliderBase::getContentInsets() { return view_ ? view_->getContentInsets() : Insets(); }

// The slider takes focus only while its thumb is enabled.
bool SliderBase::isFocusable() { return thumbModel.enabled; }

bool SliderBase::wantsKeyFirst(const KeyEvent& event)
{
    // Other key listeners are asked; the slider skips itself so the query does not come back to
    // it.
    for (nuvo::imagecompo::KeyListener* l : keyListeners) {
        if (l && l != this && l->wantsKeyFirst(event))
            return true;
    }
    return false;
}

bool SliderBase::wantsKey(const KeyEvent& event)
{
    // Navigation commands are claimed too, so onKeyDown can pass them on.
    if (isNavigationCommand(event) || keyStep(event) != 0)
        return true;
    for (nuvo::imagecompo::KeyListener* l : keyListeners) {
        if (l && l != this && l->wantsKey(event))
            return true;
    }
    return false;
}

void SliderBase::onKeyDown(const KeyEvent& event)
{
    // When the value does not change, because the key is not the slider's or the value is already
    // at a limit, the key falls through to navigation handling.
    if (!setValue(narrow(int64_t(value) + keyStep(event))))
        handleNavigationCommand(event);
}

// Hover is shown only while enabled. With bit 1 of buttons set, the thumb is pressed; otherwise an
// armed thumb is disarmed.
void SliderBase::thumbEnter(int32_t buttons)
{
    if (thumbModel.enabled)
        thumbModel.setHovered(true);
    if (buttons & 1) {
        if (thumbModel.enabled && !thumbModel.pressed)
            thumbModel.setPressed(true);
    } else if (thumbModel.armed) {
        thumbModel.setArmed(false);
    }
}

// Clears hover, armed and pressed together, each only if it was set.
void SliderBase::thumbLeave()
{
    if (thumbModel.enabled && thumbModel.hovered)
        thumbModel.setHovered(false);
    if (thumbModel.armed)
        thumbModel.setArmed(false);
    if (thumbModel.enabled && thumbModel.pressed)
        thumbModel.setPressed(false);
}

// Gaining focus shows the thumb as hovered with no buttons held, and losing focus clears it.
void SliderBase::onFocusGained(const FocusEvent&) { thumbEnter(0); }

void SliderBase::onFocusLost(const FocusEvent&) { thumbLeave(); }

void SliderBase::onChange(const nuvo::core::ChangeEvent&) { invalidate(); }

void SliderBase::onMouseEnter(RoutedEventArgs& args)
{
    // Entering the slider counts for the thumb only when the pointer lands on it.
    const Point p = args.event.getPositionIn(this);
    if (view_ && view_->hitThumb(p.x, p.y, *this))
        thumbEnter(args.event.buttons);
}

void SliderBase::onMouseLeave(RoutedEventArgs&) { thumbLeave(); }

// A second call while already dragging only re-arms and re-presses the thumb. dragStart is the
// value's position and dragAnchor the pointer's, so moves shift the thumb by the pointer's travel
// instead of snapping to it. Capturing the mouse keeps moves outside the slider coming here.
void SliderBase::startDrag(const Point& p)
{
    if (!view_ || !thumbModel.enabled)
        return;
    thumbModel.setArmed(true);
    thumbModel.setPressed(true);
    if (dragging)
        return;
    dragging = true;
    dragStart = positionOfValue();
    dragAnchor = view_->positionAlongTrack(p.x, p.y, *this);
    captureMouse(this, true);
}

void SliderBase::onMouseLButtonDown(RoutedEventArgs& args)
{
    // Marked handled even without a view, so the press stops at the slider.
    args.handled = true;
    if (!view_)
        return;
    const Point p = args.event.getPositionIn(this);
    if (view_->hitThumb(p.x, p.y, *this)) {
        startDrag(p);
        return;
    }
    // A press on the track off the thumb pages one pageStep toward the press. trackSide has
    // already flipped its sign for an inverted view.
    const int32_t side = view_->trackSide(p.x, p.y, *this);
    if (side != 0)
        setValue(narrow(int64_t(value) + int64_t(side) * pageStep));
}

void SliderBase::onMouseMove(RoutedEventArgs& args)
{
    args.handled = true;
    if (!view_)
        return;
    const Point p = args.event.getPositionIn(this);
    if (dragging) {
        // The new position is dragStart plus the pointer's travel: with dragStart 49, anchor 52
        // and the pointer now at 62, the value is set from 59.
        setValueFromPosition(narrow(int64_t(dragStart) + view_->positionAlongTrack(p.x, p.y, *this) - dragAnchor));
        return;
    }
    if (view_->hitThumb(p.x, p.y, *this))
        thumbEnter(args.event.buttons);
    else
        thumbLeave();
}

void SliderBase::onMouseLButtonUp(RoutedEventArgs& args)
{
    args.handled = true;
    // Ends the drag and its capture before updating the thumb state.
    if (dragging) {
        dragging = false;
        releaseMouseCapture(this);
    }
    if (thumbModel.enabled && thumbModel.pressed)
        thumbModel.setPressed(false);
    const Point p = args.event.getPositionIn(this);
    // If the release is off the thumb, or there is no view, the hover is cleared as well.
    if (!view_ || !view_->hitThumb(p.x, p.y, *this))
        thumbLeave();
}

Slider::Slider(Component* parent, std::string id, std::string className)
    : SliderBase(parent, std::move(id), std::move(className), "Slider")
{
    // A page of 0 lets the value reach the maximum.
    page = 0;
    invalidate();
}

// SliderView

void SliderView::acquire() { acquireViewShapes(thumbButtonView, trackShape, true); }
void SliderView::release() { acquireViewShapes(thumbButtonView, trackShape, false); }

int32_t SliderView::trackStart(SliderBase& slider)
{
    const Rect& r = slider.getRect();
    // The minimum sits at the thumb's centre offset from the slider's origin: with r.x 0 and
    // thumbCenterX 8, that is 8.
    return narrow(vertical ? int64_t(r.y) + thumbCenterY : int64_t(r.x) + thumbCenterX);
}

int32_t SliderView::trackEnd(SliderBase& slider)
{
    const Rect& r = slider.getRect();
    // The thumb's centre travels the slider's length less one thumb: with width 100 and thumbWidth
    // 17, the end is 8 + 83 = 91.
    return narrow(vertical ? int64_t(trackStart(slider)) + r.height - thumbHeight
                           : int64_t(trackStart(slider)) + r.width - thumbWidth);
}

Rect SliderView::getTrackRect(SliderBase& slider)
{
    const Rect& r = slider.getRect();
    const int32_t cx = narrow(int64_t(r.x) + r.width / 2);
    const int32_t cy = narrow(int64_t(r.y) + r.height / 2);
    // The track is centred across the slider and spans exactly the thumb's centre travel.
    if (vertical)
        return Rect(cx - trackWidth / 2, narrow(int64_t(r.y) + thumbCenterY), trackWidth,
                    narrow(int64_t(r.height) - thumbHeight));
    return Rect(narrow(int64_t(r.x) + thumbCenterX), cy - trackWidth / 2, narrow(int64_t(r.width) - thumbWidth),
                trackWidth);
}

Rect SliderView::getThumbRect(SliderBase& slider)
{
    const Rect& r = slider.getRect();
    const int64_t cx = int64_t(r.x) + r.width / 2;
    const int64_t cy = int64_t(r.y) + r.height / 2;
    const int64_t start = trackStart(slider);
    const int64_t end = trackEnd(slider);
    const int64_t range = int64_t(slider.maximum) - slider.minimum;
    int64_t d;
    // An empty range avoids dividing by zero.
    if (range == 0) {
        d = inverted ? end : start;
    } else {
        // When inverted, the distance is measured down from the maximum. With value 50 in 0..100
        // on 8..91, the centre d is 49, so the thumb's x is 49 - 8 = 41.
        const int64_t c = inverted ? int64_t(slider.maximum) - slider.value : int64_t(slider.value) - slider.minimum;
        d = start + (end - start) * c / range;
    }
    if (vertical)
        return Rect(narrow(cx - thumbCenterX), narrow(d - thumbCenterY), thumbWidth, thumbHeight);
    return Rect(narrow(d - thumbCenterX), narrow(cy - thumbCenterY), thumbWidth, thumbHeight);
}

void SliderView::paint(nuvo::image::Image& target, SliderBase& slider)
{
    paintThumbAndTrack(target, slider, trackShape, getTrackRect(slider), thumbButtonView, getThumbRect(slider));
}

bool SliderView::hitTest(int32_t x, int32_t y, SliderBase& slider) { return inside(slider.getRect(), x, y); }

bool SliderView::hitThumb(int32_t x, int32_t y, SliderBase& slider) { return inside(getThumbRect(slider), x, y); }

int32_t SliderView::trackSide(int32_t x, int32_t y, SliderBase& slider)
{
    // A point outside the slider is neither before nor after the thumb.
    if (!hitTest(x, y, slider))
        return 0;
    const Rect t = getThumbRect(slider);
    return vertical ? sideOf(y, t.y, t.height, inverted) : sideOf(x, t.x, t.width, inverted);
}

int32_t SliderView::positionAlongTrack(int32_t x, int32_t y, SliderBase& slider)
{
    return along(vertical, inverted, x, y, trackStart(slider), trackEnd(slider));
}

Size SliderView::getPreferredSize()
{
    // Along the track, the preferred size is trackLength plus one thumb; across it, it is the
    // larger of thumb and track.
    if (vertical)
        return Size(std::max(thumbWidth, trackWidth), narrow(int64_t(trackLength) + thumbHeight));
    return Size(narrow(int64_t(trackLength) + thumbWidth), std::max(thumbHeight, trackWidth));
}

// ScrollTrack and its view

ScrollTrack::ScrollTrack(Component* parent, std::string id, std::string className)
    : SliderBase(parent, std::move(id), std::move(className), "ScrollTrack")
{
    // A page of 10 keeps the value at or below maximum - 10.
    page = 10;
    invalidate();
}

void ScrollTrackView::acquire() { acquireViewShapes(thumbButtonView, trackShape, true); }
void ScrollTrackView::release() { acquireViewShapes(thumbButtonView, trackShape, false); }

Rect ScrollTrackView::getArea(SliderBase& slider)
{
    const Rect& r = slider.getRect();
    return trackShape ? deflateRect(trackShape->getInsets(), r) : r;
}

int32_t ScrollTrackView::getMinThumbLength()
{
    if (!thumbButtonView)
        return thumbMinLength;
    // The thumb is never shorter than its button drawn with no text, nor than thumbMinLength.
    const Size s = measureButton(*thumbButtonView, std::string(), false, Insets());
    return std::max(thumbMinLength, vertical ? s.height : s.width);
}

int32_t ScrollTrackView::getThumbLength(SliderBase& slider)
{
    const Rect a = getArea(slider);
    const int64_t length = vertical ? a.height : a.width;
    const int64_t r = int64_t(slider.maximum) - slider.minimum;
    if (r < 1)
        return narrow(length);
    // The thumb is the page's share of the area: area 200, page 10 and range 100 give 20. A result
    // at or above the area fills it, and one below the minimum is raised to it. An empty range
    // also fills the area.
    const int64_t t = length * slider.page / r;
    const int64_t lower = getMinThumbLength();
    if (t >= length)
        return narrow(length);
    if (t < lower)
        return narrow(lower);
    return narrow(t);
}

Rect ScrollTrackView::getThumbRect(SliderBase& slider)
{
    const Rect a = getArea(slider);
    // e is the scrollable extent, maximum - page - minimum. When it is 0 or less the thumb covers
    // the whole area.
    const int64_t e = int64_t(slider.maximum) - slider.page - slider.minimum;
    if (e <= 0)
        return a;
    const int64_t t = getThumbLength(slider);
    const int64_t length = vertical ? a.height : a.width;
    const int64_t d =
        inverted ? int64_t(slider.maximum) - slider.page - slider.value : int64_t(slider.value) - slider.minimum;
    const int64_t free = std::max<int64_t>(0, length - t);
    // The free length is spread over e: with area 200, thumb 20, e 90 and value 45, the offset is
    // 180*45/90 = 90. The clamp keeps the thumb inside the area.
    const int64_t offset = std::clamp<int64_t>((length - t) * d / e, 0, free);
    if (vertical)
        return Rect(a.x, narrow(a.y + offset), a.width, narrow(t));
    return Rect(narrow(a.x + offset), a.y, narrow(t), a.height);
}

int32_t ScrollTrackView::trackStart(SliderBase& slider)
{
    const Rect a = getArea(slider);
    return vertical ? a.y : a.x;
}

int32_t ScrollTrackView::trackEnd(SliderBase& slider)
{
    const Rect a = getArea(slider);
    const int64_t e = int64_t(slider.maximum) - slider.page - slider.minimum;
    const int64_t length = vertical ? a.height : a.width;
    if (e < 1)
        return narrow(int64_t(trackStart(slider)) + length);
    const int64_t r = int64_t(slider.maximum) - slider.minimum;
    // positionOfValue maps the whole range onto start..end, so the end is stretched to put maximum
    // - page at the last thumb offset. With r 100, free length 180 and e 90, end = start + 200,
    // and value 90 maps to start + 180.
    return narrow(trackStart(slider) + r * (length - getThumbLength(slider)) / e);
}

void ScrollTrackView::paint(nuvo::image::Image& target, SliderBase& slider)
{
    // The track shape covers the whole rectangle, not only the inset area that the thumb moves in.
    paintThumbAndTrack(target, slider, trackShape, slider.getRect(), thumbButtonView, getThumbRect(slider));
}

bool ScrollTrackView::hitTest(int32_t x, int32_t y, SliderBase& slider)
{
    // With a track shape, the shape decides hits over the slider's full rectangle.
    return trackShape ? trackShape->hitTest(x, y, slider.getRect()) : inside(slider.getRect(), x, y);
}

bool ScrollTrackView::hitThumb(int32_t x, int32_t y, SliderBase& slider) { return inside(getThumbRect(slider), x, y); }

int32_t ScrollTrackView::trackSide(int32_t x, int32_t y, SliderBase& slider)
{
    if (!hitTest(x, y, slider))
        return 0;
    const Rect t = getThumbRect(slider);
    return vertical ? sideOf(y, t.y, t.height, inverted) : sideOf(x, t.x, t.width, inverted);
}

int32_t ScrollTrackView::positionAlongTrack(int32_t x, int32_t y, SliderBase& slider)
{
    return along(vertical, inverted, x, y, trackStart(slider), trackEnd(slider));
}

Insets ScrollTrackView::getContentInsets() { return trackShape ? trackShape->getInsets() : Insets(); }

Size ScrollTrackView::getPreferredSize()
{
    Insets i = getContentInsets();
    // An inset at or above kUnboundedInset adds nothing to the preferred size.
    auto counted = [](int32_t v) { return v >= kUnboundedInset ? 0 : v; };
    const int64_t h = int64_t(counted(i.left)) + counted(i.right);
    const int64_t v = int64_t(counted(i.top)) + counted(i.bottom);
    if (vertical)
        return Size(narrow(preferredThickness + h), narrow(preferredLength + v));
    return Size(narrow(preferredLength + h), narrow(preferredThickness + v));
}

// Scrollbar

Scrollbar::Scrollbar(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "Scrollbar")
{
    keyEnabled = true;
    visible = true;
    upButton_ = new PushButton(this, "", "v-scrollbar-up");
    upButton_->release();
    upButton_->keyEnabled = false;
    track_ = new ScrollTrack(this, "", "v-scrollbar-track");
    track_->release();
    // The track's change events carry the scroll bar as their source.
    track_->sourceOverride = this;
    // Records the track as the focus child without moving the focus.
    keyEnabled = false;
    track_->requestFocus();
    keyEnabled = true;
    downButton_ = new PushButton(this, "", "v-scrollbar-down");
    downButton_->release();
    downButton_->keyEnabled = false;
    // The up repeater sends command 0 and the down repeater command 1; onAction steps by that
    // word.
    upRepeater_.setButton(upButton_);
    upRepeater_.setActionCommand(0, 0, 0);
    upRepeater_.addActionListener(this);
    downRepeater_.setButton(downButton_);
    downRepeater_.setActionCommand(1, 0, 0);
    downRepeater_.addActionListener(this);
}

Scrollbar::~Scrollbar()
{
    // Detaches both buttons from the repeaters in the destructor body, before the member repeaters
    // are destroyed.
    upRepeater_.setButton(nullptr);
    downRepeater_.setButton(nullptr);
}

void Scrollbar::onAction(const nuvo::core::ActionEvent& event)
{
    int64_t delta;
    // Any command other than 0 or 1 is ignored.
    if (event.command[0] == 0)
        delta = -int64_t(track_->step);
    else if (event.command[0] == 1)
        delta = track_->step;
    else
        return;
    // An inverted track turns each step around, as keyStep does.
    if (track_->getView() && track_->getView()->isInverted())
        delta = -delta;
    track_->setValue(narrow(track_->value + delta));
}

void Scrollbar::setEnabled(bool on)
{
    track_->thumbModel.setEnabled(on);
    upButton_->model.setEnabled(on);
    downButton_->model.setEnabled(on);
}

void Scrollbar::updateEnabled()
{
    // With autoEnable set, the bar is enabled while the page is smaller than the range: page 100
    // in 0..100 disables it. With autoEnable cleared, setEnabled alone decides.
    if (autoEnable)
        setEnabled(int64_t(track_->page) < int64_t(track_->maximum) - track_->minimum);
}

void Scrollbar::setMaximum(int32_t v)
{
    // The value is not re-clamped here; the new maximum applies at the next setValue.
    track_->maximum = v;
    track_->invalidate();
    updateEnabled();
}

void Scrollbar::setPage(int32_t v)
{
    // As with setMaximum, the stored value keeps its place until setValue clamps it.
    track_->page = v;
    track_->invalidate();
    track_->pageStep = narrow(std::max<int64_t>(1, int64_t(v) - 1));
    updateEnabled();
}

} // namespace nuvo::wui

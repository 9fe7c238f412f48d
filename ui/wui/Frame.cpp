/*
 * Implements the top-level frame. A member key listener moves focus to the frame's first or last
 * focusable component when a navigation key reaches it. Drawing adds an optional client shape over
 * the content rect. close tears the frame down and notifies frame listeners. open_ starts true and
 * close clears it first, so only the first close has any effect.
 */
#include "ui/wui/Frame.h"

#include "platform/keys/KeyMap.h"

#include <algorithm>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;

UIComponent* Frame::FrameKeyListener::deliveredTo(const KeyEvent& event) const
{
    // A source that is not a UIComponent yields null and the key is ignored; with no source the
    // owning frame is asked.
    return event.source ? dynamic_cast<UIComponent*>(event.source) : owner;
}

bool Frame::FrameKeyListener::wantsKey(const KeyEvent& event)
{
    UIComponent* c = deliveredTo(event);
    return c && c->isNavigationCommand(event);
}

void Frame::FrameKeyListener::onKeyDown(const KeyEvent& event)
{
    UIComponent* c = deliveredTo(event);
    if (!c || !c->isNavigationCommand(event))
        return;
    const KeyMap& map = getKeyMap();
    // Up, left and end bindings from the key map focus the last focusable; any other navigation
    // key focuses the first.
    const bool towardsEnd = KeyMap::matchKeyEvent(event, map, "Basic.DirUp") ||
                            KeyMap::matchKeyEvent(event, map, "Basic.DirLeft") ||
                            KeyMap::matchKeyEvent(event, map, "Basic.End");
    if (UIComponent* target = towardsEnd ? c->findLastFocusable() : c->findFirstFocusable())
        target->requestFocus();
}

Frame::Frame(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "Frame")
{
    keyListener_.owner = this;
    addKeyListener(&keyListener_);
    keyEnabled = true;
    setView(getStyle<boost::shared_ptr<FrameView>>("view", {}));
    // Frames start hidden until open is called.
    visible = false;
}

Frame::~Frame()
{
    // The listener is a member, so it is unregistered before it is destroyed.
    removeKeyListener(&keyListener_);
    setView({});
}

void Frame::setView(const boost::shared_ptr<FrameView>& view)
{
    if (view_ && view_->clientShape)
        view_->clientShape->release();
    view_ = view;
    if (view_ && view_->clientShape)
        view_->clientShape->acquire();
}

void Frame::drawSelf(nuvo::image::Image& image)
{
    UIComponentWithBG::drawSelf(image);
    if (view_)
        paintClient(image);
}

void Frame::paintClient(nuvo::image::Image& image)
{
    if (!hasBoundedInsets() || !view_->clientShape)
        return;
    const int32_t alpha = opacity.kind == LayoutProperty::Integer ? opacity.value : 255;
    view_->clientShape->paint(image, getContentRect(), alpha);
}

Size Frame::measureClient()
{
    if (!view_ || !hasBoundedInsets() || !view_->clientShape)
        return Size(0, 0);
    return Size(view_->clientShape->getMinWidth(), view_->clientShape->getMinHeight());
}

Size Frame::getPreferredSize() { return preferredSizeWithInsets(measureClient()); }

void Frame::open(bool focus)
{
    setVisible(true);
    if (focus)
        requestFocus();
}

void Frame::close()
{
    if (!open_)
        return;
    // The parent may hold the only reference: keep the frame alive until the
    // event is posted.
    addRef();
    // Clearing open_ first makes a re-entrant close return at once. Focus and mouse capture are
    // given up before the frame is hidden and detached.
    open_ = false;
    yieldFocus();
    releaseMouseCapture(this);
    setVisible(false);
    if (Component* p = getParent())
        p->removeChild(this);
    postFrameEvent(FrameEvent{this, FrameEvent::Closed});
    release();
}

void Frame::addFrameListener(FrameListener* l) { frameListeners_.push_back(l); }

void Frame::removeFrameListener(FrameListener* l)
{
    // Removes every copy of the listener, since adding does not prevent duplicates.
    frameListeners_.erase(std::remove(frameListeners_.begin(), frameListeners_.end(), l), frameListeners_.end());
}

void Frame::postFrameEvent(const FrameEvent& event)
{
    nuvo::core::postEventToListeners(frameListeners_, &FrameListener::onFrameEvent, event);
}

} // namespace nuvo::wui

/*
 * Implements input delivery for components. Each listener call is wrapped in a message that holds
 * the life tokens of the components it names and checks them at dispatch, so a component destroyed
 * in the meantime silences its queued messages. Focus is a chain of focusChild links from the root
 * down; requestFocus and setFocusChild call each other up that chain, and focus events are posted
 * down the old and new chains. Pointer targets are found by searching children from last to first
 * before the component itself. Key targets are found by offering the key to a component before its
 * focus chain and again after it.
 */
#include "ui/compo/InputableComponent.h"

#include "platform/util/Vectors.h"

#include <algorithm>

namespace nuvo::imagecompo {

using nuvo::core::postMessage;

Point RoutedMouseEvent::getPositionIn(const Component* component) const
{
    Point p(x, y);
    // The point is converted from the source's coordinates into the component's own.
    Component::convertPoint(source, p, component);
    return p;
}

RoutedMouseEventListener::Slot RoutedMouseEventListener::slotOfList(int list)
{
    using L = RoutedMouseEventListener;
    // The table order must match the RoutedList indices, with tunnel (preview) before bubble for
    // each kind. Reordering either one sends events to the wrong operation.
    static const Slot slots[kRoutedListCount] = {
        &L::onMouseEnter,
        &L::onMouseLeave,
        &L::onPreviewMouseLButtonDown,
        &L::onMouseLButtonDown,
        &L::onPreviewMouseLButtonUp,
        &L::onMouseLButtonUp,
        &L::onPreviewMouseRButtonDown,
        &L::onMouseRButtonDown,
        &L::onPreviewMouseRButtonUp,
        &L::onMouseRButtonUp,
        &L::onPreviewMouseMButtonDown,
        &L::onMouseMButtonDown,
        &L::onPreviewMouseMButtonUp,
        &L::onMouseMButtonUp,
        &L::onPreviewMouseMove,
        &L::onMouseMove,
        &L::onPreviewMouseWheel,
        &L::onMouseWheel,
    };
    // An index outside the 18 lists gives no slot, and RoutedEventMessage::dispatch then does
    // nothing.
    if (list < 0 || list >= kRoutedListCount)
        return nullptr;
    return slots[list];
}

namespace {
std::shared_ptr<const bool> lifeOf(const Component* c)
{
    // A null component gets an empty token.
    return c ? c->getLifeToken() : std::shared_ptr<const bool>();
}
// A message about no component at all is delivered; one about a destroyed component is not.
bool stillAlive(const Component* c, const std::shared_ptr<const bool>& life)
{
    // A non-null component whose token is empty or holds false counts as gone.
    return !c || (life && *life);
}
} // namespace

// ---- messages ----

MouseEventMessage::MouseEventMessage(MouseListener* listener, const MouseEvent& event)
    : listener_(listener), event_(event), sourceAlive_(lifeOf(event.source))
{
}

void MouseEventMessage::dispatch()
{
    if (!stillAlive(event_.source, sourceAlive_))
        return;
    MouseListener* l = listener_;
    // Ids outside the table are dropped without a call.
    switch (event_.id) {
    case kMouseEntered: l->mouseEntered(event_); break;
    case kMouseExited: l->mouseExited(event_); break;
    case kMouseLeftClick: l->mouseClicked(event_); break;
    case kMouseLeftPress: l->mousePressed(event_); break;
    case kMouseLeftRelease: l->mouseReleased(event_); break;
    case kMouseRightClick: l->rightMouseClicked(event_); break;
    case kMouseRightPress: l->rightMousePressed(event_); break;
    case kMouseRightRelease: l->rightMouseReleased(event_); break;
    case kMouseMiddleClick: l->middleMouseClicked(event_); break;
    case kMouseMiddlePress: l->middleMousePressed(event_); break;
    case kMouseMiddleRelease: l->middleMouseReleased(event_); break;
    case kMouseMoved: l->mouseMovedOver(event_); break;
    case kMouseReserved: l->reservedMouseEvent(event_); break;
    case kMouseWheel: l->mouseWheelMoved(event_); break;
    default: break;
    }
}

// The source's token is taken when the message is posted, not when it is dispatched.
KeyEventMessage::KeyEventMessage(KeyListener* listener, const KeyEvent& event)
    : listener_(listener), event_(event), sourceAlive_(lifeOf(event.source))
{
}

void KeyEventMessage::dispatch()
{
    if (!stillAlive(event_.source, sourceAlive_))
        return;
    // Kinds other than down, up and char reach no listener.
    switch (event_.kind) {
    case kKeyDown: listener_->onKeyDown(event_); break;
    case kKeyUp: listener_->onKeyUp(event_); break;
    case kKeyChar: listener_->onChar(event_); break;
    default: break;
    }
}

// The message keeps the component pointer, and the token taken here is what lets dispatch tell
// whether it still lives.
FocusEventMessage::FocusEventMessage(FocusListener* listener, Component* component, int32_t kind)
    : listener_(listener), component_(component), kind_(kind), componentAlive_(lifeOf(component))
{
}

void FocusEventMessage::dispatch()
{
    if (!stillAlive(component_, componentAlive_))
        return;
    // The focus event record is built at dispatch. Kinds other than gained and lost are dropped.
    FocusEvent e;
    e.source = component_;
    e.kind = kind_;
    if (kind_ == kFocusGained)
        listener_->onFocusGained(e);
    else if (kind_ == kFocusLost)
        listener_->onFocusLost(e);
}

// The source token comes from the route and is shared by all its messages; the sender's own token
// is taken here.
RoutedEventMessage::RoutedEventMessage(RoutedMouseEventListener* listener, RoutedMouseEventListener::Slot slot,
                                       const RoutedEventArgsPtr& args, const std::shared_ptr<const bool>& sourceAlive,
                                       Component* sender)
    : listener_(listener), slot_(slot), args_(args), sourceAlive_(sourceAlive), sender_(sender),
      senderAlive_(lifeOf(sender))
{
}

void RoutedEventMessage::dispatch()
{
    // Handled is read at dispatch, so once one listener of the route marks it, the route's
    // messages still queued do nothing.
    if (!args_ || args_->handled || !slot_)
        return;
    if (!stillAlive(args_->event.source, sourceAlive_) || !stillAlive(sender_, senderAlive_))
        return;
    // The args object is shared along the route, so the sender is set just before each call to
    // name the list being served.
    args_->sender = sender_;
    (listener_->*slot_)(*args_);
}

// ---- the component ----

InputableComponent::InputableComponent() = default;

InputableComponent* InputableComponent::inputableParent() const
{
    // Null when the parent is missing or is not an InputableComponent.
    return dynamic_cast<InputableComponent*>(parent);
}

// Drops the focus link when that child leaves, so the link never names a removed child.
void InputableComponent::onChildRemoved(Component* child)
{
    if (focusChild == child)
        focusChild = nullptr;
}

bool InputableComponent::hitTest(int32_t, int32_t)
{
    return true;
}

// The request climbs to the topmost inputable ancestor. Without one the capture fails, and an
// override is needed to grant it.
bool InputableComponent::captureMouse(InputableComponent* component, bool exclusive)
{
    InputableComponent* p = inputableParent();
    return p ? p->captureMouse(component, exclusive) : false;
}

void InputableComponent::releaseMouseCapture(InputableComponent* component)
{
    if (InputableComponent* p = inputableParent())
        p->releaseMouseCapture(component);
}

InputableComponent* InputableComponent::getFocusChild()
{
    // A focus child that is no longer a child is cleared. One that is not an InputableComponent
    // stays recorded but is returned as null.
    if (focusChild && !hasChild(focusChild))
        focusChild = nullptr;
    return dynamic_cast<InputableComponent*>(focusChild);
}

bool InputableComponent::hasFocus()
{
    // Focus holds only when this component and every ancestor up to the root are visible and
    // key-enabled, and each parent names the one below as its focus child. A parent that is not
    // inputable ends the chain as unfocused.
    if (!visible || !keyEnabled)
        return false;
    if (!parent)
        return true;
    InputableComponent* p = inputableParent();
    return p && p->getFocusChild() == this && p->hasFocus();
}

// Trace for child C under P under root R: C asks P.setFocusChild(C), which asks
// R.setFocusChild(P). R has no parent, so its requestFocus answers 2 when R has focus. If R's old
// child was not P, the loss is posted down R's old chain and 1 comes back. P then posts its own
// gain, and C posts its gain.
int InputableComponent::requestFocus()
{
    if (visible && keyEnabled && parent) {
        InputableComponent* p = inputableParent();
        if (!p)
            return 0;
        int r = p->setFocusChild(this);
        if (r == 1) {
            postFocusEvent(kFocusGained);
            return 1;
        }
        // Any answer other than 1 or 2 is treated as a refusal.
        return r == 2 ? 2 : 0;
    }
    // A component that cannot ask, or has no parent, only reports whether it already has focus.
    return hasFocus() ? 2 : 0;
}

int InputableComponent::setFocusChild(InputableComponent* child)
{
    InputableComponent* old = getFocusChild();
    // The link is written before the request and stays written when the request is refused.
    focusChild = child;
    int a = requestFocus();
    if (a == 0)
        return 0;
    if (a == 1)
        return 1;
    // When focus already reached this component and the child is unchanged, nothing is posted.
    if (old == child)
        return 2;
    if (old)
        postFocusChange(kFocusLost, old);
    return 1;
}

void InputableComponent::yieldFocus()
{
    InputableComponent* p = inputableParent();
    if (!p)
        return;
    InputableComponent* old = p->getFocusChild();
    // Only the current focus holder, or any child when the parent has no focus child, can pass
    // focus on.
    if (p->focusChild && p->focusChild != this)
        return;
    InputableComponent* found = nullptr;
    const auto& siblings = p->getChildren();
    // The search runs from the last child down, so the last visible, key-enabled sibling gets
    // focus. When none qualifies, the link becomes null.
    for (size_t i = siblings.size(); i-- > 0;) {
        auto* c = dynamic_cast<InputableComponent*>(siblings[i]);
        if (c && c != this && c->keyEnabled && c->visible) {
            found = c;
            break;
        }
    }
    // Events are posted only when the parent itself is focused; otherwise the link moves silently.
    if (p->hasFocus()) {
        if (old)
            postFocusChange(kFocusLost, old);
        p->focusChild = found;
        if (found)
            postFocusChange(kFocusGained, found);
    } else {
        p->focusChild = found;
    }
}

bool InputableComponent::wantsKeyFirst(const KeyEvent& event)
{
    // A single willing listener is enough; null entries are skipped.
    for (KeyListener* l : keyListeners) {
        if (l && l->wantsKeyFirst(event))
            return true;
    }
    return false;
}

bool InputableComponent::wantsKey(const KeyEvent& event)
{
    for (KeyListener* l : keyListeners) {
        if (l && l->wantsKey(event))
            return true;
    }
    return false;
}

void InputableComponent::scrollIntoView(int32_t px, int32_t py)
{
    InputableComponent* p = inputableParent();
    if (!p)
        return;
    // The point is lifted into the parent's coordinates, then passed on upward until a component
    // has no inputable parent.
    Point q = p->clientToParent(localToParent(Point(px, py)));
    p->scrollIntoView(q.x, q.y);
}

InputTarget InputableComponent::findInputTargetAt(int32_t px, int32_t py, int32_t mask)
{
    // Any bit shared between mask and mouseTransparentMask hides this component and all of its
    // children from the search.
    if (mouseTransparent || !visible || (mask & mouseTransparentMask) != 0)
        return {};
    const bool inside = rect.contains(px, py);
    // A point outside the rectangle still searches children when they are not clipped, since a
    // child may reach past its parent.
    if (!inside && (clipChildren || children.empty()))
        return {};
    // With mouseEnabled off, children are skipped but this component can still be the target.
    if ((childrenVisible || hitTestHiddenChildren) && mouseEnabled) {
        // Later children are tried first, so the one drawn last wins where children overlap.
        for (size_t i = children.size(); i-- > 0;) {
            auto* c = dynamic_cast<InputableComponent*>(children[i]);
            if (!c)
                continue;
            Point q = c->parentToLocal(parentToClient(Point(px, py)));
            InputTarget t = c->findInputTargetAt(q.x, q.y, mask);
            if (t.component)
                return t;
        }
    }
    if (!inside || !hitTest(px, py))
        return {};
    return InputTarget{this, Point(px, py)};
}

InputableComponent* InputableComponent::findKeyTarget(const KeyEvent& event)
{
    if (!visible || !keyEnabled)
        return nullptr;
    // The order is this component's first chance, then the focus chain downward, then this
    // component's second chance on the way back.
    if (wantsKeyFirst(event))
        return this;
    if (InputableComponent* fc = getFocusChild()) {
        if (InputableComponent* t = fc->findKeyTarget(event))
            return t;
    }
    return wantsKey(event) ? this : nullptr;
}

void InputableComponent::postFocusChange(int32_t kind, InputableComponent* component)
{
    InputableComponent* c = component;
    while (c) {
        c->postFocusEvent(kind);
        Component* next = c->focusChild;
        // The walk stops at a stale link, clearing it, or at a focus child that is not inputable.
        if (next && !c->hasChild(next)) {
            c->focusChild = nullptr;
            break;
        }
        c = dynamic_cast<InputableComponent*>(next);
    }
}

// ---- listener lists ----

void InputableComponent::addMouseListener(MouseListener* l) { nuvo::util::appendUnique(mouseListeners, l); }
void InputableComponent::removeMouseListener(MouseListener* l) { nuvo::util::eraseValue(mouseListeners, l); }
void InputableComponent::addKeyListener(KeyListener* l) { nuvo::util::appendUnique(keyListeners, l); }
void InputableComponent::removeKeyListener(KeyListener* l) { nuvo::util::eraseValue(keyListeners, l); }
void InputableComponent::addFocusListener(FocusListener* l) { nuvo::util::appendUnique(focusListeners, l); }
void InputableComponent::removeFocusListener(FocusListener* l) { nuvo::util::eraseValue(focusListeners, l); }

void InputableComponent::addRoutedMouseListener(int list, RoutedMouseEventListener* l, bool atFront)
{
    // Out-of-range lists and null listeners are ignored.
    if (list < 0 || list >= kRoutedListCount || !l)
        return;
    auto& v = routedMouseListeners[size_t(list)];
    // A listener already in the list keeps its place, even when atFront is asked for.
    if (std::find(v.begin(), v.end(), l) != v.end())
        return;
    if (atFront)
        v.insert(v.begin(), l);
    else
        v.push_back(l);
}

void InputableComponent::removeRoutedMouseListener(int list, RoutedMouseEventListener* l)
{
    if (list < 0 || list >= kRoutedListCount)
        return;
    nuvo::util::eraseValue(routedMouseListeners[size_t(list)], l);
}

// These helpers add only to the bubble list of each kind; preview lists are reached through
// addRoutedMouseListener.
void InputableComponent::addMouseEnterListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseEnter, l, f); }
void InputableComponent::addMouseLeaveListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseLeave, l, f); }
void InputableComponent::addMouseMoveListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseMove, l, f); }
void InputableComponent::addMouseLButtonDownListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseLButtonDown, l, f); }
void InputableComponent::addMouseLButtonUpListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseLButtonUp, l, f); }
void InputableComponent::addMouseRButtonDownListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseRButtonDown, l, f); }
void InputableComponent::addMouseRButtonUpListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseRButtonUp, l, f); }
void InputableComponent::addMouseMButtonDownListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseMButtonDown, l, f); }
void InputableComponent::addMouseMButtonUpListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseMButtonUp, l, f); }
void InputableComponent::addMouseWheelListener(RoutedMouseEventListener* l, bool f) { addRoutedMouseListener(kListMouseWheel, l, f); }

void InputableComponent::postMouseEvent(const MouseEvent& event)
{
    for (MouseListener* l : mouseListeners) {
        // Each message carries its own copy of the event; null entries get no message.
        if (l)
            postMessage(new MouseEventMessage(l, event));
    }
}

void InputableComponent::postKeyEvent(const KeyEvent& event)
{
    for (KeyListener* l : keyListeners) {
        if (l)
            postMessage(new KeyEventMessage(l, event));
    }
}

void InputableComponent::postFocusEvent(int32_t kind)
{
    for (FocusListener* l : focusListeners) {
        if (l)
            postMessage(new FocusEventMessage(l, this, kind));
    }
}

void InputableComponent::postRoutedEvent(int list, const RoutedEventArgsPtr& args,
                                         const std::shared_ptr<const bool>& sourceAlive)
{
    // Out-of-range lists post nothing.
    if (list < 0 || list >= kRoutedListCount)
        return;
    // The slot is looked up once. Every message of this list shares the same args, so handled set
    // by an earlier listener stops the later ones.
    RoutedMouseEventListener::Slot slot = RoutedMouseEventListener::slotOfList(list);
    for (RoutedMouseEventListener* l : routedMouseListeners[size_t(list)]) {
        if (l)
            postMessage(new RoutedEventMessage(l, slot, args, sourceAlive, this));
    }
}

} // namespace nuvo::imagecompo

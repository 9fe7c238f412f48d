/*
 * Turns the screen's input callbacks into events posted to components. Pointer callbacks record
 * the position and buttons, find a target through findPointerTarget, which checks the top of the
 * capture stack before the ordinary hit test, and post both a plain mouse event and a routed one
 * that tunnels from this root down to the target and then bubbles back up. Hover is recomputed on
 * moves, capture changes, the pointer leaving and before painting, and a change posts an exit to
 * the old target and an enter to the new one. Each button remembers the component it was pressed
 * on, and a release over that same component also posts a click. Keys and characters go to
 * whatever findKeyTarget returns.
 */
#include "ui/compo/ScreenInputComponent.h"

namespace nuvo::imagecompo {

namespace {
// Codes passed to isKeyDown for the three modifier keys.
constexpr int32_t kVkShift = 16, kVkControl = 17, kVkAlt = 18;
} // namespace

ScreenInputComponent::ScreenInputComponent(const boost::shared_ptr<nuvo::screen2d::Screen2D>& s)
    : ScreenComponent(s)
{
    // Without an input, no listener is registered and getModifiers returns 0.
    input = screen ? screen->getInput() : nullptr;
    if (input)
        input->addListener(this);
}

ScreenInputComponent::~ScreenInputComponent()
{
    // Unregistering here keeps the input from holding this listener after destruction.
    if (input)
        input->removeListener(this);
}

bool ScreenInputComponent::hasFocus()
{
    // Focus depends only on these two flags.
    return visible && keyEnabled;
}

void ScreenInputComponent::scrollIntoView(int32_t px, int32_t py)
{
    if (input)
        input->requestPointerPosition(px, py);
}

int32_t ScreenInputComponent::getModifiers()
{
    if (!input)
        return 0;
    int32_t m = 0;
    if (input->isKeyDown(kVkShift))
        m |= kModifierShift;
    if (input->isKeyDown(kVkAlt))
        m |= kModifierAlt;
    if (input->isKeyDown(kVkControl))
        m |= kModifierControl;
    return m;
}

InputableComponent* ScreenInputComponent::getHoverTarget()
{
    InputableComponent* h = hoverTarget.get();
    // The stored reference may name a component that has left this tree; such a target reads as
    // none.
    return inThisTree(h) ? h : nullptr;
}

// ---- targets and capture ----

InputTarget ScreenInputComponent::findPointerTarget(int32_t x, int32_t y, int32_t mask)
{
    // Stale entries are dropped from the top only; a stale entry lower down stays until it reaches
    // the top.
    while (!captureStack.empty() && !inThisTree(captureStack.back().component.get()))
        captureStack.pop_back();
    if (!captureStack.empty()) {
        const CaptureEntry& entry = captureStack.back();
        InputableComponent* capturer = entry.component.get();
        bool applies = true;
        // A non-exclusive capture yields when the ordinary hit is a different component inside the
        // capturer's subtree, so the capturer's descendants still get their own events; an
        // exclusive capture always applies.
        if (!entry.exclusive) {
            InputTarget normal = findInputTargetAt(x, y, mask);
            if (normal.component && normal.component != capturer && capturer->isInSubtree(normal.component))
                applies = false;
        }
        if (applies) {
            std::vector<Component*> path; // capturer up to this root
            for (Component* c = capturer; c; c = c->getParent())
                path.push_back(c);
            // The point is converted only when the capturer's parent chain reaches this root;
            // otherwise the ordinary hit test is used.
            if (path.back() == this) {
                Point p(x, y);
                // Walks from the root down the chain; for the path [capturer, panel, root], i = 1
                // converts root to panel and i = 0 converts panel to capturer.
                for (size_t i = path.size() - 1; i-- > 0;)
                    p = path[i]->parentToLocal(path[i + 1]->parentToClient(p));
                return InputTarget{capturer, p};
            }
        }
    }
    return findInputTargetAt(x, y, mask);
}

bool ScreenInputComponent::captureMouse(InputableComponent* component, bool exclusive)
{
    if (!component)
        return false;
    // The newest capture wins, and the same component may be pushed more than once; hover is
    // recomputed because the target at the last position may now differ.
    captureStack.push_back(CaptureEntry{ComponentRef<InputableComponent>(component), exclusive});
    updateHover(lastButtons);
    return true;
}

void ScreenInputComponent::releaseMouseCapture(InputableComponent* component)
{
    if (!component)
        return;
    // The search starts at the top and removes only the newest entry for the component; an older
    // entry for it stays.
    for (size_t i = captureStack.size(); i-- > 0;) {
        if (captureStack[i].component.get() == component) {
            captureStack.erase(captureStack.begin() + std::ptrdiff_t(i));
            updateHover(lastButtons);
            return;
        }
    }
}

// ---- delivery ----

void ScreenInputComponent::postMouse(InputableComponent* target, int32_t id, int32_t buttons, const Point& p,
                                     int32_t clickCount, int32_t wheel)
{
    MouseEvent e;
    e.source = target;
    e.id = id;
    e.buttons = buttons;
    e.x = p.x;
    e.y = p.y;
    e.clickCount = clickCount;
    e.wheelDelta = wheel;
    target->postMouseEvent(e);
}

void ScreenInputComponent::route(InputableComponent* target, int32_t kind, int32_t button, int32_t buttons,
                                 const Point& p, int32_t clickCount, int32_t wheel)
{
    RoutedMouseEvent e;
    e.source = target;
    e.kind = kind;
    e.button = button;
    e.buttons = buttons;
    e.x = p.x;
    e.y = p.y;
    e.clickCount = clickCount;
    e.wheelDelta = wheel;
    e.modifiers = getModifiers();
    RoutedEventArgsPtr args(new RoutedEventArgs(e));
    const std::shared_ptr<const bool> alive = target->getLifeToken();
    // Enter and leave go to the target alone, without tunnelling or bubbling.
    if (kind == kRoutedEnter || kind == kRoutedLeave) {
        target->postRoutedEvent(kind == kRoutedEnter ? kListMouseEnter : kListMouseLeave, args, alive);
        return;
    }
    // Every other kind maps to a pair of ids; kind 3 tunnels as 4 and bubbles as 5, so these kinds
    // must be numbered from 1.
    const int tunnel = 2 * (kind - 1);
    const int bubble = tunnel + 1;
    std::vector<InputableComponent*> path; // target up to this root
    // Parents that are not InputableComponent are skipped but the walk goes on, and it stops at
    // this root.
    for (Component* c = target; c; c = c->getParent()) {
        if (auto* ic = dynamic_cast<InputableComponent*>(c))
            path.push_back(ic);
        if (c == this)
            break;
    }
    // The tunnel runs from the root, the last entry, down to the target, then the bubble runs back
    // up, all sharing one args object.
    for (size_t i = path.size(); i-- > 0;)
        path[i]->postRoutedEvent(tunnel, args, alive);
    for (InputableComponent* c : path)
        c->postRoutedEvent(bubble, args, alive);
}

// ---- hover ----

void ScreenInputComponent::setHoverTarget(int32_t buttons, InputableComponent* target, const Point& p)
{
    InputableComponent* old = hoverTarget.get();
    if (target == old)
        return;
    // A previous target that has left this tree gets no exit.
    if (old && !inThisTree(old))
        old = nullptr;
    // Exit comes before enter; the plain exit carries (0, 0) while the routed leave carries the
    // current point.
    if (old && old->mouseEnabled) {
        postMouse(old, kMouseExited, buttons, Point(0, 0), 0, 0);
        route(old, kRoutedLeave, 0, buttons, p, 0, 0);
    }
    hoverTarget = inThisTree(target) ? target : nullptr;
    InputableComponent* now = hoverTarget.get();
    if (now && now->mouseEnabled) {
        postMouse(now, kMouseEntered, buttons, p, 0, 0);
        route(now, kRoutedEnter, 0, buttons, p, 0, 0);
    }
}

InputTarget ScreenInputComponent::updateHover(int32_t buttons)
{
    InputTarget t;
    // With the pointer outside, the target stays empty, so the current hover target gets its exit.
    if (pointerInside)
        t = findPointerTarget(lastX, lastY, kMaskMove);
    setHoverTarget(buttons, t.component, t.point);
    return t;
}

// ---- screen input ----

void ScreenInputComponent::mouseMoved(int32_t x, int32_t y, int32_t buttons)
{
    // The position is stored before updateHover so the hit test uses the new point.
    lastX = x;
    lastY = y;
    pointerInside = true;
    lastButtons = buttons;
    InputTarget t = updateHover(buttons);
    InputableComponent* h = hoverTarget.get();
    // A move is posted only to the hover target just set, when it is the hit component and
    // mouse-enabled.
    if (h && h == t.component && h->mouseEnabled) {
        postMouse(h, kMouseMoved, buttons, t.point, 0, 0);
        route(h, kRoutedMove, 0, buttons, t.point, 0, 0);
    }
}

void ScreenInputComponent::buttonDown(const ButtonRoute& b, ComponentRef<InputableComponent>& press, int32_t x,
                                      int32_t y, int32_t buttons, bool doubleClick)
{
    lastButtons = buttons;
    InputTarget t = findPointerTarget(x, y, b.mask);
    if (!t.component) {
        // A press that found nothing leaves nothing for a later release to click.
        press.reset();
        return;
    }
    // The press is recorded even for a component that is not mouse-enabled; the release checks
    // mouseEnabled on its own.
    press = t.component;
    if (!t.component->mouseEnabled)
        return;
    // The doubleClick flag turns into a click count of 2.
    const int32_t clicks = doubleClick ? 2 : 1;
    postMouse(t.component, b.pressId, buttons, t.point, clicks, 0);
    route(t.component, b.downKind, b.button, buttons, t.point, clicks, 0);
}

void ScreenInputComponent::buttonUp(const ButtonRoute& b, ComponentRef<InputableComponent>& press, int32_t x,
                                    int32_t y, int32_t buttons)
{
    lastButtons = buttons;
    InputTarget t = findPointerTarget(x, y, b.mask);
    if (t.component && t.component->mouseEnabled) {
        postMouse(t.component, b.releaseId, buttons, t.point, 0, 0);
        // Pressing on A and releasing on B posts a release to B and no click.
        if (t.component == press.get())
            postMouse(t.component, b.clickId, buttons, t.point, 0, 0);
        // The routed button-up always carries a click count of 1.
        route(t.component, b.upKind, b.button, buttons, t.point, 1, 0);
    }
    // Each press makes at most one click.
    press.reset();
}

namespace {
using Route = ScreenInputComponent::ButtonRoute;
// The second field, 1, 2 or 3, becomes the routed event's button.
constexpr Route kLeft{kMaskLeft, 1, kMouseLeftPress, kMouseLeftRelease, kMouseLeftClick, kRoutedLButtonDown,
                      kRoutedLButtonUp};
constexpr Route kRight{kMaskRight, 2, kMouseRightPress, kMouseRightRelease, kMouseRightClick, kRoutedRButtonDown,
                       kRoutedRButtonUp};
constexpr Route kMiddle{kMaskMiddle, 3, kMouseMiddlePress, kMouseMiddleRelease, kMouseMiddleClick,
                        kRoutedMButtonDown, kRoutedMButtonUp};
} // namespace

void ScreenInputComponent::leftButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick)
{
    buttonDown(kLeft, leftPressTarget, x, y, buttons, doubleClick);
}

void ScreenInputComponent::leftButtonUp(int32_t x, int32_t y, int32_t buttons)
{
    buttonUp(kLeft, leftPressTarget, x, y, buttons);
}

void ScreenInputComponent::rightButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick)
{
    buttonDown(kRight, rightPressTarget, x, y, buttons, doubleClick);
}

void ScreenInputComponent::rightButtonUp(int32_t x, int32_t y, int32_t buttons)
{
    buttonUp(kRight, rightPressTarget, x, y, buttons);
}

void ScreenInputComponent::middleButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick)
{
    buttonDown(kMiddle, middlePressTarget, x, y, buttons, doubleClick);
}

void ScreenInputComponent::middleButtonUp(int32_t x, int32_t y, int32_t buttons)
{
    buttonUp(kMiddle, middlePressTarget, x, y, buttons);
}

void ScreenInputComponent::mouseWheel(int32_t x, int32_t y, int32_t buttons, int32_t delta)
{
    lastButtons = buttons;
    InputTarget t = findPointerTarget(x, y, kMaskWheel);
    // The wheel leaves the stored pointer position and the hover target unchanged.
    if (!t.component || !t.component->mouseEnabled)
        return;
    postMouse(t.component, kMouseWheel, buttons, t.point, 0, delta);
    route(t.component, kRoutedWheel, 0, buttons, t.point, 0, delta);
}

void ScreenInputComponent::mouseLeft()
{
    // Clearing pointerInside makes updateHover find no target, so the current hover target gets
    // its exit.
    pointerInside = false;
    updateHover(lastButtons);
}

void ScreenInputComponent::keyChanged(bool& handled, int32_t key, bool down, bool repeat)
{
    KeyEvent e;
    e.kind = down ? kKeyDown : kKeyUp;
    e.code = key;
    e.repeat = repeat ? 1 : 0;
    e.modifiers = getModifiers();
    InputableComponent* target = findKeyTarget(e);
    // handled is set only when a target was found; otherwise the caller's flag is left as it was.
    if (!target)
        return;
    e.source = target;
    target->postKeyEvent(e);
    handled = true;
}

void ScreenInputComponent::characterTyped(bool& handled, int32_t character, bool repeat)
{
    KeyEvent e;
    e.kind = kKeyChar;
    e.code = character;
    e.repeat = repeat ? 1 : 0;
    e.modifiers = getModifiers();
    InputableComponent* target = findKeyTarget(e);
    if (!target)
        return;
    e.source = target;
    target->postKeyEvent(e);
    handled = true;
}

void ScreenInputComponent::focusGained()
{
    // Uses the same test as hasFocus, so focus changes are posted only while this root can hold
    // focus.
    if (visible && keyEnabled)
        postFocusChange(kFocusGained, this);
}

void ScreenInputComponent::focusLost()
{
    if (visible && keyEnabled)
        postFocusChange(kFocusLost, this);
}

void ScreenInputComponent::paintDirtyRects()
{
    // Before a paint that will draw something, hover is hit-tested again at the last pointer
    // position, so enter and leave follow changes in the tree even while the pointer stays still.
    if (!dirtyRects.empty() || screenNeedsFullRepaint())
        updateHover(lastButtons);
    ScreenComponent::paintDirtyRects();
}

} // namespace nuvo::imagecompo

// A component that takes part in input: it can be the target of pointer
// events, hold the keyboard focus and carry listener lists for mouse, key,
// focus and routed mouse events. Nothing is delivered by direct call: every
// delivery is a message posted to the message pump and handed over when the
// main loop dispatches it.
#pragma once

#include "platform/core/Message.h"
#include "platform/keys/KeyEvent.h"
#include "ui/compo/Component.h"

#include <boost/intrusive_ptr.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuvo::imagecompo {

class InputableComponent;

// Kinds of routed mouse events.
enum RoutedKind : int32_t {
    kRoutedEnter = 0,
    kRoutedLeave = 1,
    kRoutedLButtonDown = 2,
    kRoutedLButtonUp = 3,
    kRoutedRButtonDown = 4,
    kRoutedRButtonUp = 5,
    kRoutedMButtonDown = 6,
    kRoutedMButtonUp = 7,
    kRoutedMove = 8,
    kRoutedWheel = 9,
};

// Indices of the eighteen routed listener lists: for the kinds from left down
// on, the tunnel (preview) list is 2 × (kind − 1) and the bubble list the one after.
enum RoutedList : int {
    kListMouseEnter = 0,
    kListMouseLeave = 1,
    kListPreviewMouseLButtonDown = 2,
    kListMouseLButtonDown = 3,
    kListPreviewMouseLButtonUp = 4,
    kListMouseLButtonUp = 5,
    kListPreviewMouseRButtonDown = 6,
    kListMouseRButtonDown = 7,
    kListPreviewMouseRButtonUp = 8,
    kListMouseRButtonUp = 9,
    kListPreviewMouseMButtonDown = 10,
    kListMouseMButtonDown = 11,
    kListPreviewMouseMButtonUp = 12,
    kListMouseMButtonUp = 13,
    kListPreviewMouseMove = 14,
    kListMouseMove = 15,
    kListPreviewMouseWheel = 16,
    kListMouseWheel = 17,
    kRoutedListCount = 18,
};

// Modifier bits of the event records.
enum : int32_t { kModifierShift = 1, kModifierAlt = 2, kModifierControl = 4 };

// Pointer-class bits of mouseTransparentMask and of the target searches.
enum : int32_t { kMaskMove = 0x1, kMaskWheel = 0x2, kMaskLeft = 0x4, kMaskRight = 0x8, kMaskMiddle = 0x10 };

struct RoutedMouseEvent {
    Component* source = nullptr; // the target
    int32_t kind = 0;
    int32_t button = 0; // 0 none, 1 left, 2 right, 3 middle
    int32_t buttons = 0;
    int32_t x = 0; // in the source's coordinates
    int32_t y = 0;
    int32_t clickCount = 0;
    int32_t wheelDelta = 0;
    int32_t modifiers = 0;

    // (x, y) in the component's coordinates (positions only); unchanged when
    // the two are not in one tree.
    Point getPositionIn(const Component* component) const;
};

// One routed event as every listener of its route sees it; shared by all the
// messages of the route and destroyed with the last of them.
class RoutedEventArgs {
public:
    explicit RoutedEventArgs(const RoutedMouseEvent& e) : event(e) {}
    RoutedEventArgs(const RoutedEventArgs&) = delete;
    RoutedEventArgs& operator=(const RoutedEventArgs&) = delete;

    RoutedMouseEvent event;
    Component* sender = nullptr; // whose list is being served
    bool handled = false;

    void addRef() { ++refCount_; }
    void release()
    {
        if (--refCount_ == 0)
            delete this;
    }

private:
    int32_t refCount_ = 0;
};

inline void intrusive_ptr_add_ref(RoutedEventArgs* a) { a->addRef(); }
inline void intrusive_ptr_release(RoutedEventArgs* a) { a->release(); }
using RoutedEventArgsPtr = boost::intrusive_ptr<RoutedEventArgs>;

enum MouseEventId : int32_t {
    kMouseEntered = 0,
    kMouseExited = 1,
    kMouseLeftClick = 2,
    kMouseLeftPress = 3,
    kMouseLeftRelease = 4,
    kMouseRightClick = 5,
    kMouseRightPress = 6,
    kMouseRightRelease = 7,
    kMouseMiddleClick = 8,
    kMouseMiddlePress = 9,
    kMouseMiddleRelease = 10,
    kMouseMoved = 11,
    kMouseReserved = 12, // never produced
    kMouseWheel = 13,
};

struct MouseEvent {
    Component* source = nullptr;
    int32_t id = 0;
    int32_t buttons = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t clickCount = 0;
    int32_t wheelDelta = 0;
};

enum : int32_t { kKeyDown = 0, kKeyUp = 1, kKeyChar = 2 };
enum : int32_t { kFocusGained = 0, kFocusLost = 1 };

struct FocusEvent {
    Component* source = nullptr;
    int32_t kind = 0; // 0 gained, 1 lost
};

class RoutedMouseEventListener : public nuvo::core::MessageListener {
public:
    virtual void onMouseEnter(RoutedEventArgs&) {}
    virtual void onMouseLeave(RoutedEventArgs&) {}
    virtual void onMouseLButtonDown(RoutedEventArgs&) {}
    virtual void onPreviewMouseLButtonDown(RoutedEventArgs&) {}
    virtual void onMouseLButtonUp(RoutedEventArgs&) {}
    virtual void onPreviewMouseLButtonUp(RoutedEventArgs&) {}
    virtual void onMouseRButtonDown(RoutedEventArgs&) {}
    virtual void onPreviewMouseRButtonDown(RoutedEventArgs&) {}
    virtual void onMouseRButtonUp(RoutedEventArgs&) {}
    virtual void onPreviewMouseRButtonUp(RoutedEventArgs&) {}
    virtual void onMouseMButtonDown(RoutedEventArgs&) {}
    virtual void onPreviewMouseMButtonDown(RoutedEventArgs&) {}
    virtual void onMouseMButtonUp(RoutedEventArgs&) {}
    virtual void onPreviewMouseMButtonUp(RoutedEventArgs&) {}
    virtual void onMouseMove(RoutedEventArgs&) {}
    virtual void onPreviewMouseMove(RoutedEventArgs&) {}
    virtual void onMouseWheel(RoutedEventArgs&) {}
    virtual void onPreviewMouseWheel(RoutedEventArgs&) {}

    using Slot = void (RoutedMouseEventListener::*)(RoutedEventArgs&);
    // The operation that serves a routed list.
    static Slot slotOfList(int list);
};

class KeyListener : public nuvo::core::MessageListener {
public:
    virtual void onKeyDown(const KeyEvent&) {}
    virtual void onKeyUp(const KeyEvent&) {}
    virtual void onChar(const KeyEvent&) {}
    virtual bool wantsKeyFirst(const KeyEvent&) { return false; }
    virtual bool wantsKey(const KeyEvent&) { return false; }
};

class FocusListener : public nuvo::core::MessageListener {
public:
    virtual void onFocusGained(const FocusEvent&) {}
    virtual void onFocusLost(const FocusEvent&) {}
};

class MouseListener : public nuvo::core::MessageListener {
public:
    virtual void mouseEntered(const MouseEvent&) {}
    virtual void mouseExited(const MouseEvent&) {}
    virtual void mouseClicked(const MouseEvent&) {}
    virtual void mousePressed(const MouseEvent&) {}
    virtual void mouseReleased(const MouseEvent&) {}
    virtual void rightMouseClicked(const MouseEvent&) {}
    virtual void rightMousePressed(const MouseEvent&) {}
    virtual void rightMouseReleased(const MouseEvent&) {}
    virtual void middleMouseClicked(const MouseEvent&) {}
    virtual void middleMousePressed(const MouseEvent&) {}
    virtual void middleMouseReleased(const MouseEvent&) {}
    virtual void mouseMovedOver(const MouseEvent&) {}
    virtual void reservedMouseEvent(const MouseEvent&) {}
    virtual void mouseWheelMoved(const MouseEvent&) {}
};

// The messages. Each holds the life token of the component it speaks of and
// is dropped when that component was destroyed before dispatch, so a listener
// that destroys a component never lets later messages of the same event read it.
class MouseEventMessage : public nuvo::core::Message {
public:
    MouseEventMessage(MouseListener* listener, const MouseEvent& event);
    void dispatch() override;
    nuvo::core::MessageListener* getListener() override { return listener_; }

private:
    MouseListener* listener_;
    MouseEvent event_;
    std::shared_ptr<const bool> sourceAlive_;
};

class KeyEventMessage : public nuvo::core::Message {
public:
    KeyEventMessage(KeyListener* listener, const KeyEvent& event);
    void dispatch() override;
    nuvo::core::MessageListener* getListener() override { return listener_; }

private:
    KeyListener* listener_;
    KeyEvent event_;
    std::shared_ptr<const bool> sourceAlive_;
};

class FocusEventMessage : public nuvo::core::Message {
public:
    FocusEventMessage(FocusListener* listener, Component* component, int32_t kind);
    void dispatch() override;
    nuvo::core::MessageListener* getListener() override { return listener_; }

private:
    FocusListener* listener_;
    Component* component_;
    int32_t kind_;
    std::shared_ptr<const bool> componentAlive_;
};

class RoutedEventMessage : public nuvo::core::Message {
public:
    // sourceAlive is the life token of the args' source, shared by the route.
    RoutedEventMessage(RoutedMouseEventListener* listener, RoutedMouseEventListener::Slot slot,
                       const RoutedEventArgsPtr& args, const std::shared_ptr<const bool>& sourceAlive,
                       Component* sender);
    void dispatch() override;
    nuvo::core::MessageListener* getListener() override { return listener_; }

private:
    RoutedMouseEventListener* listener_;
    RoutedMouseEventListener::Slot slot_;
    RoutedEventArgsPtr args_;
    std::shared_ptr<const bool> sourceAlive_;
    Component* sender_;
    std::shared_ptr<const bool> senderAlive_;
};

// Result of a pointer-target search: the component and the point in its coordinates.
struct InputTarget {
    InputableComponent* component = nullptr;
    Point point;
};

class InputableComponent : public Component {
public:
    InputableComponent();

    void onChildRemoved(Component* child) override;

    // Whether the component accepts a pointer at that point of its own coordinates.
    virtual bool hitTest(int32_t px, int32_t py);
    virtual bool captureMouse(InputableComponent* component, bool exclusive);
    virtual void releaseMouseCapture(InputableComponent* component);
    virtual bool hasFocus();
    // 0 refused, 1 focus moved here, 2 already here.
    virtual int requestFocus();
    virtual int setFocusChild(InputableComponent* child);
    // Hands the focus from this component to a sibling.
    virtual void yieldFocus();
    virtual bool wantsKeyFirst(const KeyEvent& event);
    virtual bool wantsKey(const KeyEvent& event);
    virtual void scrollIntoView(int32_t px, int32_t py);

    void setKeyEnabled(bool b) { keyEnabled = b; }
    bool isKeyEnabled() const { return keyEnabled; }
    InputTarget findInputTargetAt(int32_t px, int32_t py, int32_t mask);
    InputableComponent* findKeyTarget(const KeyEvent& event);
    // Posts the focus event to the component and to every component down its focus chain.
    static void postFocusChange(int32_t kind, InputableComponent* component);
    // The focus child after the still-a-child check (cleared when stale).
    InputableComponent* getFocusChild();

    void addMouseListener(MouseListener* l);
    void removeMouseListener(MouseListener* l);
    void addKeyListener(KeyListener* l);
    void removeKeyListener(KeyListener* l);
    void addFocusListener(FocusListener* l);
    void removeFocusListener(FocusListener* l);
    void addRoutedMouseListener(int list, RoutedMouseEventListener* l, bool atFront = false);
    void removeRoutedMouseListener(int list, RoutedMouseEventListener* l);

    void addMouseEnterListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseLeaveListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseMoveListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseLButtonDownListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseLButtonUpListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseRButtonDownListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseRButtonUpListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseMButtonDownListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseMButtonUpListener(RoutedMouseEventListener* l, bool atFront = false);
    void addMouseWheelListener(RoutedMouseEventListener* l, bool atFront = false);

    // One message per listener of the list, in list order.
    void postMouseEvent(const MouseEvent& event);
    void postKeyEvent(const KeyEvent& event);
    void postFocusEvent(int32_t kind);
    void postRoutedEvent(int list, const RoutedEventArgsPtr& args, const std::shared_ptr<const bool>& sourceAlive);

    bool mouseEnabled = true;
    bool mouseTransparent = false;
    int32_t mouseTransparentMask = 0;
    bool keyEnabled = false;
    Component* focusChild = nullptr; // plain reference, checked before use

    std::vector<MouseListener*> mouseListeners;
    std::vector<KeyListener*> keyListeners;
    std::vector<FocusListener*> focusListeners;
    std::array<std::vector<RoutedMouseEventListener*>, kRoutedListCount> routedMouseListeners;

protected:
    InputableComponent* inputableParent() const;
};

} // namespace nuvo::imagecompo

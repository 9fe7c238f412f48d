// The root of the component tree that listens to the screen's input and routes
// it: pointer events to the component under the pointer or to the one that
// captured it (with enter and leave when that changes), keys down the focus
// chain, window focus changes to the components on the focus chain. Every
// delivery is a posted message.
#pragma once

#include "ui/compo/ScreenComponent.h"
#include "ui/screen2d/Screen2D.h"

#include <cstdint>
#include <vector>

namespace nuvo::imagecompo {

class ScreenInputComponent : public ScreenComponent, public nuvo::screen2d::Screen2DInputListener {
public:
    // Listens to the screen's input when it has one.
    explicit ScreenInputComponent(const boost::shared_ptr<nuvo::screen2d::Screen2D>& screen);
    ~ScreenInputComponent() override;

    bool captureMouse(InputableComponent* component, bool exclusive) override;
    void releaseMouseCapture(InputableComponent* component) override;
    bool hasFocus() override;
    void scrollIntoView(int32_t px, int32_t py) override;
    void paintDirtyRects() override;

    void mouseMoved(int32_t x, int32_t y, int32_t buttons) override;
    void leftButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick) override;
    void leftButtonUp(int32_t x, int32_t y, int32_t buttons) override;
    void rightButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick) override;
    void rightButtonUp(int32_t x, int32_t y, int32_t buttons) override;
    void middleButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick) override;
    void middleButtonUp(int32_t x, int32_t y, int32_t buttons) override;
    void mouseWheel(int32_t x, int32_t y, int32_t buttons, int32_t delta) override;
    void mouseLeft() override;
    void keyChanged(bool& handled, int32_t key, bool down, bool repeat) override;
    void characterTyped(bool& handled, int32_t character, bool repeat) override;
    void focusGained() override;
    void focusLost() override;

    // The target of a pointer event at (x, y) in screen coordinates, capture
    // included, with the point in the target's coordinates.
    InputTarget findPointerTarget(int32_t x, int32_t y, int32_t mask);
    // Shift bit 0, Alt bit 1, Control bit 2, read from the input now.
    int32_t getModifiers();

    bool isPointerInside() const { return pointerInside; }
    Point getLastPointerPosition() const { return Point(lastX, lastY); }
    int32_t getLastButtons() const { return lastButtons; }
    // The component under the pointer, or none.
    InputableComponent* getHoverTarget();
    nuvo::screen2d::Screen2DInput* getInput() const { return input; }

    // How one pointer button is reported.
    struct ButtonRoute {
        int32_t mask;
        int32_t button;
        int32_t pressId, releaseId, clickId;
        int32_t downKind, upKind;
    };

private:
    struct CaptureEntry {
        ComponentRef<InputableComponent> component;
        bool exclusive = false;
    };
    bool inThisTree(InputableComponent* c) const { return c && isInSubtree(c); }
    void setHoverTarget(int32_t buttons, InputableComponent* target, const Point& p);
    InputTarget updateHover(int32_t buttons);
    void buttonDown(const ButtonRoute& b, ComponentRef<InputableComponent>& press, int32_t x, int32_t y,
                    int32_t buttons, bool doubleClick);
    void buttonUp(const ButtonRoute& b, ComponentRef<InputableComponent>& press, int32_t x, int32_t y,
                  int32_t buttons);
    void postMouse(InputableComponent* target, int32_t id, int32_t buttons, const Point& p, int32_t clickCount,
                   int32_t wheel);
    void route(InputableComponent* target, int32_t kind, int32_t button, int32_t buttons, const Point& p,
               int32_t clickCount, int32_t wheel);

    nuvo::screen2d::Screen2DInput* input = nullptr;
    bool pointerInside = false;
    int32_t lastX = 0;
    int32_t lastY = 0;
    int32_t lastButtons = 0;
    ComponentRef<InputableComponent> hoverTarget;
    ComponentRef<InputableComponent> leftPressTarget;
    ComponentRef<InputableComponent> rightPressTarget;
    ComponentRef<InputableComponent> middlePressTarget;
    std::vector<CaptureEntry> captureStack;
};

} // namespace nuvo::imagecompo

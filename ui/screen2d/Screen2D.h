// The display surface behind the 2D component tree and its input source. The
// screen shows one image of fixed size; the input calls its listeners with
// pointer, button, wheel, key, character and focus events in screen coordinates.
#pragma once

#include "image/Image.h"
#include "platform/math/Rect.h"

#include <cstdint>
#include <vector>

namespace nuvo::screen2d {

using nuvo::math::Point;

class Screen2DInputListener {
public:
    virtual ~Screen2DInputListener() = default;
    virtual void mouseMoved(int32_t x, int32_t y, int32_t buttons) {}
    virtual void leftButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick) {}
    virtual void leftButtonUp(int32_t x, int32_t y, int32_t buttons) {}
    virtual void rightButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick) {}
    virtual void rightButtonUp(int32_t x, int32_t y, int32_t buttons) {}
    virtual void middleButtonDown(int32_t x, int32_t y, int32_t buttons, bool doubleClick) {}
    virtual void middleButtonUp(int32_t x, int32_t y, int32_t buttons) {}
    virtual void mouseWheel(int32_t x, int32_t y, int32_t buttons, int32_t delta) {}
    // The pointer left the screen.
    virtual void mouseLeft() {}
    // A listener that uses the key sets handled.
    virtual void keyChanged(bool& handled, int32_t key, bool down, bool repeat) {}
    virtual void characterTyped(bool& handled, int32_t character, bool repeat) {}
    // The window got / lost the keyboard focus.
    virtual void focusGained() {}
    virtual void focusLost() {}
};

class Screen2DInput {
public:
    virtual ~Screen2DInput() = default;
    // None is ignored, a present listener is not added twice.
    virtual void addListener(Screen2DInputListener* listener);
    virtual void removeListener(Screen2DInputListener* listener);
    // A point in screen coordinates handed down by the component tree.
    virtual void requestPointerPosition(int32_t x, int32_t y) {}
    // The pointer in window client coordinates; (0, 0) without a mouse.
    virtual Point getPointerPosition() = 0;
    virtual bool isKeyDown(int32_t keyCode) = 0;

    const std::vector<Screen2DInputListener*>& getListeners() const { return listeners; }

protected:
    std::vector<Screen2DInputListener*> listeners;
};

class Screen2D {
public:
    virtual ~Screen2D() = default;
    // The image to draw into; its pixel coordinates are screen coordinates.
    virtual nuvo::image::ImagePtr getImage() = 0;
    // True while the display side cannot take another present.
    virtual bool isBusy() = 0;
    // True when the content was lost and everything must be painted and transferred again.
    virtual bool needsFullRepaint() = 0;
    virtual void addTransferRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Forgets the added areas: the next transfer copies the whole image.
    virtual void clearTransferRects() = 0;
    virtual void transfer() = 0;
    virtual void present() = 0;
    virtual bool supportsTransferRects() = 0;
    virtual int32_t getWidth() = 0;
    virtual int32_t getHeight() = 0;
    virtual Screen2DInput* getInput() = 0;
};

} // namespace nuvo::screen2d

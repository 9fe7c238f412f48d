// The platform-independent window of the base library (the program uses one,
// the main window): forwards every operation to its platform object and keeps
// named properties through which its input objects are found.
#pragma once

#include "platform/math/Rect.h"

#include <any>
#include <map>
#include <memory>
#include <string>

namespace nuvo::core {

using nuvo::math::Point;
using nuvo::math::Size;

// Declares the interface a platform window implements and the Window that forwards to it. A Window
// owns one WindowPlatformImpl, created in its constructor and deleted in its destructor after its
// properties are cleared; each window operation is a virtual method on Window calling the
// same-named method on that object. Window also keeps a name-ordered map of std::any values:
// getProperty looks one up by name and type, findProperty scans all of them for the first of a
// type, and both return pointers into the map that stay valid until that entry is replaced or the
// window is destroyed.
class WindowPlatformImpl {
public:
    virtual ~WindowPlatformImpl() = default;
    virtual void setTitle(const std::string& text) = 0;
    virtual void setStyleStandard() = 0;
    virtual void setStyleFixedFrame() = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual void setStylePopup() = 0;
    virtual void setMinimizeBox(bool on) = 0;
    virtual void setMaximizeBox(bool on) = 0;
    virtual void setPositionDefault() = 0;
    virtual void setPositionCentered() = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setSizeDefault() = 0;
    virtual void setClientSize(int width, int height) = 0;
    virtual void setWindowSize(int width, int height) = 0;
    virtual void setOwner(class Window* owner) = 0;
    virtual void setIcon(const char* resourceName) = 0;
    virtual bool hasContentSize() = 0;
    virtual void setContentSize(int width, int height) = 0;
    virtual Size getContentSize() = 0;
    virtual Size getClientSize() = 0;
    virtual void fitClientSizeToContent() = 0;
    virtual Point getPosition() = 0;
    virtual bool setFullscreen(bool on) = 0;
    virtual bool isFullscreen() = 0;
    virtual bool getFullscreenFlag() = 0;
    virtual bool create() = 0;
    virtual void update() = 0;
    virtual void show() = 0;
    virtual void showDefault() = 0;
    virtual void destroy() = 0;
    virtual bool hasFocus() = 0;
};

// Every operation below is virtual and only forwards, so a subclass can act before or instead of
// the platform call.
class Window {
public:
    Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Releases the properties first, then the platform object.
    virtual ~Window();

    virtual void setTitle(const std::string& text) { platform_->setTitle(text); }
    virtual void setStyleStandard() { platform_->setStyleStandard(); }
    virtual void setStyleFixedFrame() { platform_->setStyleFixedFrame(); }
    virtual void setResizable(bool resizable) { platform_->setResizable(resizable); }
    virtual void setStylePopup() { platform_->setStylePopup(); }
    virtual void setMinimizeBox(bool on) { platform_->setMinimizeBox(on); }
    virtual void setMaximizeBox(bool on) { platform_->setMaximizeBox(on); }
    virtual void setPositionDefault() { platform_->setPositionDefault(); }
    virtual void setPositionCentered() { platform_->setPositionCentered(); }
    virtual void setPosition(int x, int y) { platform_->setPosition(x, y); }
    virtual void setSizeDefault() { platform_->setSizeDefault(); }
    virtual void setClientSize(int width, int height) { platform_->setClientSize(width, height); }
    virtual void setWindowSize(int width, int height) { platform_->setWindowSize(width, height); }
    virtual void setOwner(Window* owner) { platform_->setOwner(owner); }
    virtual void setIcon(const char* resourceName) { platform_->setIcon(resourceName); }
    virtual bool hasContentSize() { return platform_->hasContentSize(); }
    virtual void setContentSize(int width, int height) { platform_->setContentSize(width, height); }
    virtual Size getContentSize() { return platform_->getContentSize(); }
    virtual Size getClientSize() { return platform_->getClientSize(); }
    virtual void fitClientSizeToContent() { platform_->fitClientSizeToContent(); }
    virtual Point getPosition() { return platform_->getPosition(); }
    virtual bool setFullscreen(bool on) { return platform_->setFullscreen(on); }
    virtual bool isFullscreen() { return platform_->isFullscreen(); }
    virtual bool getFullscreenFlag() { return platform_->getFullscreenFlag(); }
    virtual bool create() { return platform_->create(); }
    virtual void update() { platform_->update(); }
    virtual void show() { platform_->show(); }
    virtual void showDefault() { platform_->showDefault(); }
    virtual void destroy() { platform_->destroy(); }
    virtual bool hasFocus() { return platform_->hasFocus(); }

    // The platform object stays owned by the window; callers downcast it to reach the Win32
    // handle.
    WindowPlatformImpl* getPlatform() const { return platform_; }

    // Replaces and destroys any value already stored under the name, so pointers earlier obtained
    // for it no longer hold.
    void setProperty(const std::string& name, std::any value) { properties_[name] = std::move(value); }

    // The value of the name when it holds a T; null otherwise.
    template <class T>
    T* getProperty(const std::string& name)
    {
        auto it = properties_.find(name);
        // A pointer any_cast yields null unless the stored type is exactly T, so a value stored as
        // a derived class is not found as its base.
        return it == properties_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

    // The first value, in name order, that holds a T; null when none.
    template <class T>
    T* findProperty()
    {
        // The map is sorted by name, so with two values holding a T the one whose name sorts first
        // wins.
        for (auto& [name, value] : properties_) {
            if (T* p = std::any_cast<T>(&value))
                return p;
        }
        return nullptr;
    }

private:
    // Set in the constructor, deleted in the destructor; not null in between.
    WindowPlatformImpl* platform_;
    std::map<std::string, std::any> properties_;
};

} // namespace nuvo::core

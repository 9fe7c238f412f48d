// The Win32 side of the main window: creation parameters, the raw window with
// its listeners and shared window procedure, and the switch of a raw window to
// a full-screen display mode.
#pragma once

#include "compat/windows.h"
#include "platform/core/Window.h"

#include <string>
#include <vector>

namespace nuvo::core {

class WindowWin32RawListener {
public:
    virtual ~WindowWin32RawListener() = default;
    // The raw window object is being destroyed; forget it.
    virtual void onRawWindowDestroy() = 0;
    // Leave handled true to keep the message from later listeners and the default handling.
    virtual LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

class WindowWin32FullscreenImpl {
public:
    virtual ~WindowWin32FullscreenImpl() = default;
    // Switches the presentation; true on success.
    virtual bool onFullscreenChanged(bool on) = 0;
};

struct WindowWin32RawCreateParam {
    WindowWin32RawCreateParam();

    std::string className;
    std::string title;
    uint32_t style = 0x06CF0000u;
    uint32_t exStyle = 0;
    bool centered = false;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    bool clientSize = false;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    HWND owner = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HICON smallIcon = nullptr;
};

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frequency = 0;
    uint32_t bitsPerPixel = 0;
};

std::string getMonitorDeviceName(HMONITOR monitor);
RECT getMonitorRect(HMONITOR monitor);
DisplayMode getRegistryDisplayMode(const std::string& device);
std::vector<DisplayMode> enumDisplayModes(const std::string& device);
// How well a mode suits a request of width × height on the desktop mode; 0 when unusable.
double scoreDisplayMode(const DisplayMode& mode, int width, int height, const DisplayMode& desktop);
bool findBestDisplayMode(HMONITOR monitor, DisplayMode* out, int width, int height);

// Full-screen state of a raw window.
struct WindowFullscreenState {
    bool request = false;
    int requestedWidth = 0;
    int requestedHeight = 0;
    bool fullscreen = false;
    bool modeChanged = false;
    uint32_t savedStyle = 0;
    RECT savedRect{};
    int fullscreenWidth = 0;
    int fullscreenHeight = 0;
    HMONITOR monitor = nullptr;
    bool noChange = false;
    int widthOverride = 0;
    int heightOverride = 0;
    int bitsPerPixel = 0;
    int frequency = 0;
};

class WindowWin32Raw {
public:
    WindowWin32Raw() = default;
    WindowWin32Raw(const WindowWin32Raw&) = delete;
    WindowWin32Raw& operator=(const WindowWin32Raw&) = delete;
    // Leaves full screen, destroys the window, tells every listener.
    virtual ~WindowWin32Raw();

    HWND getHandle() const { return handle_; }
    void addListener(WindowWin32RawListener* listener);
    void removeListener(WindowWin32RawListener* listener);

    bool create(const WindowWin32RawCreateParam& param);
    // Leaves full screen and destroys the window if it still exists.
    void destroy();

    bool changeToFullscreen(int width, int height);
    void leaveFullscreen();
    WindowFullscreenState& getFullscreenState() { return fullscreen_; }

    // The one procedure of every class the raw windows register.
    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool handleFullscreenMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool changeDisplayMode(int width, int height, int& outWidth, int& outHeight, HMONITOR& outMonitor);
    bool isListening(WindowWin32RawListener* listener) const;

    HWND handle_ = nullptr;
    std::vector<WindowWin32RawListener*> listeners_;
    WindowFullscreenState fullscreen_;
};

class WindowWin32 : public WindowPlatformImpl {
public:
    WindowWin32() = default;

    void setTitle(const std::string& text) override;
    void setStyleStandard() override;
    void setStyleFixedFrame() override;
    void setResizable(bool resizable) override;
    void setStylePopup() override;
    void setMinimizeBox(bool on) override;
    void setMaximizeBox(bool on) override;
    void setPositionDefault() override;
    void setPositionCentered() override;
    void setPosition(int x, int y) override;
    void setSizeDefault() override;
    void setClientSize(int width, int height) override;
    void setWindowSize(int width, int height) override;
    void setOwner(Window* owner) override;
    void setIcon(const char* resourceName) override;
    bool hasContentSize() override;
    void setContentSize(int width, int height) override;
    Size getContentSize() override;
    Size getClientSize() override;
    void fitClientSizeToContent() override;
    Point getPosition() override;
    bool setFullscreen(bool on) override;
    bool isFullscreen() override;
    bool getFullscreenFlag() override;
    bool create() override;
    void update() override;
    void show() override;
    void showDefault() override;
    void destroy() override;
    bool hasFocus() override;
    virtual void setFullscreenImpl(WindowWin32FullscreenImpl* handler);

    HWND getHandle() const { return raw_.getHandle(); }
    WindowWin32Raw& getRaw() { return raw_; }
    const WindowWin32RawCreateParam& getCreateParam() const { return param_; }

private:
    // Changes the style bits before creation, or on the live window after it.
    void changeStyle(uint32_t clear, uint32_t set, uint32_t exClear, uint32_t exSet);
    bool live() const { return created_ && raw_.getHandle() != nullptr; }

    bool created_ = false;
    WindowWin32Raw raw_;
    WindowWin32RawCreateParam param_;
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    WindowWin32FullscreenImpl* fullscreenHandler_ = nullptr;
    bool fullscreen_ = false;
};

} // namespace nuvo::core

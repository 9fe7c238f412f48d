// The render manager: a main-loop object that draws its render elements, in
// ascending priority inside one scene of the render device, whenever a
// redraw was requested, and polls a lost device every 200 ms. Its Win32 part
// turns the main window's WM_PAINT into a request and Alt+Enter into the
// switch between window and full screen.
#pragma once

#include "platform/core/MainLoop.h"
#include "platform/core/WindowWin32.h"
#include "render3d/RenderDevice.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace nuvo::d3d {

class RenderElement {
public:
    virtual ~RenderElement() = default;
    // Draws into the current scene.
    virtual void render(RenderDevice& device) = 0;
};

class RenderManager;

class RenderManagerWin32Impl : public core::WindowWin32RawListener {
public:
    RenderManagerWin32Impl(RenderDevice* device, RenderManager* manager);
    ~RenderManagerWin32Impl() override;
    RenderManagerWin32Impl(const RenderManagerWin32Impl&) = delete;
    RenderManagerWin32Impl& operator=(const RenderManagerWin32Impl&) = delete;

    // The raw window is going away.
    void onWindowDetached() { window_ = nullptr; }
    void onRawWindowDestroy() override { onWindowDetached(); }
    LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    core::WindowWin32* getWindow() const { return window_; }

private:
    core::WindowWin32* window_ = nullptr;
    RenderManager* manager_;
};

class RenderManager : public core::MainLoopTimeWaitObject, public core::MainLoopSignalWaitObject {
public:
    // The device must outlive the manager.
    explicit RenderManager(RenderDevice* device);
    ~RenderManager() override;
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // Elements of equal priority are drawn in the order they were added;
    // adding an element again moves it behind them.
    void addElement(std::shared_ptr<RenderElement> element, int32_t priority);
    void removeElement(const std::shared_ptr<RenderElement>& element);
    void requestRedraw() { redrawRequested_ = true; }
    bool isRedrawRequested() const { return redrawRequested_; }
    std::shared_ptr<core::Window> getWindow() const;
    RenderDevice* getDevice() const { return device_; }

    uint32_t getWaitMilliseconds(uint64_t now) override;
    bool onLoop() override;
    bool getWaitHandle(HANDLE& handle) override;
    bool onSignaled() override { return true; }

    void renderElements();

private:
    std::shared_ptr<RenderManagerWin32Impl> win32Impl_;
    RenderDevice* device_;
    std::vector<std::pair<int32_t, std::shared_ptr<RenderElement>>> elements_;
    bool redrawRequested_ = false;
};

} // namespace nuvo::d3d

/*
 * RenderManager keeps render elements sorted by priority and draws them all in one scene whenever
 * a redraw has been requested. RenderManagerWin32Impl listens to the device's Win32 window:
 * WM_PAINT becomes a redraw request, and Alt+Enter toggles full screen. The caller's loop asks
 * getWaitMilliseconds and getWaitHandle how long to sleep, then calls onLoop. onLoop draws a
 * pending scene and tries to restore a lost device.
 */
#include "render3d/RenderManager.h"

#include "compat/windows.h"

#include <algorithm>

namespace nuvo::d3d {

RenderManagerWin32Impl::RenderManagerWin32Impl(RenderDevice* device, RenderManager* manager) : manager_(manager)
{
    RenderDeviceD3D* d3d = device != nullptr ? device->getRenderDeviceD3D() : nullptr;
    if (d3d == nullptr || !d3d->getWindow())
        return;
    // window_ stays null when the platform object is not a WindowWin32; then no listener is added,
    // and the destructor and the Alt+Enter toggle skip it.
    window_ = dynamic_cast<core::WindowWin32*>(d3d->getWindow()->getPlatform());
    if (window_ != nullptr)
        window_->getRaw().addListener(this);
}

RenderManagerWin32Impl::~RenderManagerWin32Impl()
{
    if (window_ != nullptr)
        window_->getRaw().removeListener(this);
}

LRESULT RenderManagerWin32Impl::onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    if (message == WM_PAINT) {
        if (manager_ != nullptr)
            manager_->requestRedraw();
        // Validating the whole client area stops Windows from resending WM_PAINT; the drawing
        // itself happens later in onLoop.
        ValidateRect(window, nullptr);
        handled = true;
        return 0;
    }
    if (message == WM_SYSKEYDOWN && wParam == VK_RETURN) {
        if (window_ != nullptr)
            window_->setFullscreen(!window_->isFullscreen());
        handled = true;
        return 0;
    }
    // Everything else goes on to the later listeners and the default handling
    // (the window hands each listener handled = true).
    handled = false;
    return 0;
}

RenderManager::RenderManager(RenderDevice* device) : device_(device)
{
    win32Impl_ = std::make_shared<RenderManagerWin32Impl>(device, this);
}

RenderManager::~RenderManager()
{
    for (auto& entry : elements_)
        entry.second.reset();
    elements_.clear();
    win32Impl_.reset();
}

void RenderManager::addElement(std::shared_ptr<RenderElement> element, int32_t priority)
{
    if (!element)
        return;
    // Removing first keeps one entry per element, so adding an element again only changes its
    // priority.
    removeElement(element);
    // Inserting before the first larger priority keeps the list ascending and equal priorities in
    // insertion order: with 1, 5, 5, 9, a new 5 goes just before 9.
    const auto at = std::find_if(elements_.begin(), elements_.end(),
                                 [priority](const auto& entry) { return entry.first > priority; });
    elements_.insert(at, {priority, std::move(element)});
}

void RenderManager::removeElement(const std::shared_ptr<RenderElement>& element)
{
    const auto it = std::find_if(elements_.begin(), elements_.end(),
                                 [&](const auto& entry) { return entry.second == element; });
    if (it != elements_.end())
        elements_.erase(it);
}

std::shared_ptr<core::Window> RenderManager::getWindow() const
{
    if (!win32Impl_ || win32Impl_->getWindow() == nullptr || device_ == nullptr)
        return {};
    RenderDeviceD3D* d3d = device_->getRenderDeviceD3D();
    return d3d != nullptr ? d3d->getWindow() : std::shared_ptr<core::Window>{};
}

uint32_t RenderManager::getWaitMilliseconds(uint64_t)
{
    // While the device is lost the loop wakes every 200 ms so onLoop can try to restore it.
    if (device_->isDeviceLost())
        return 200;
    if (!redrawRequested_)
        return INFINITE;
    if (device_->isWaiting())
        return INFINITE;
    return 0;
}

bool RenderManager::getWaitHandle(HANDLE& handle)
{
    if (!redrawRequested_ || !device_->isWaiting())
        return false;
    HANDLE h = device_->getWaitHandle();
    if (h == nullptr)
        return false;
    handle = h;
    return true;
}

bool RenderManager::onLoop()
{
    if (redrawRequested_ && !device_->isWaiting()) {
        if (device_->beginScene()) {
            renderElements();
            device_->endScene();
        }
        // The request is cleared even when beginScene fails; a successful restore below sets it
        // again.
        redrawRequested_ = false;
    }
    if (device_->isDeviceLost()) {
        device_->restoreLostDevice();
        if (!device_->isDeviceLost())
            redrawRequested_ = true;
    }
    return true;
}

void RenderManager::renderElements()
{
    // A copy: an element may add or remove elements while it draws.
    const auto elements = elements_;
    for (const auto& entry : elements)
        entry.second->render(*device_);
}

} // namespace nuvo::d3d

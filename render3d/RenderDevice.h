// The render device: the one interface through which everything is drawn in
// 3D or shown on screen, and its Direct3D 9 implementation on the main window.
// The device has two states, destroyed and lost; its listeners follow every
// change (DeviceListener). Messages beginning "D3DERR:" are reported, and the
// ones that explain a failed creation are also collected in getErrorText.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "image/Color.h"
#include "platform/core/WindowWin32.h"
#include "render3d/DeviceListener.h"

#include <cstdint>
#include <memory>
#include <string>

namespace nuvo::d3d {

class RenderDeviceD3D;

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual bool clear(bool target, bool depth, image::Color color) = 0;
    // False while the device is lost.
    virtual bool beginScene() = 0;
    // Ends the scene and presents it.
    virtual bool endScene() = 0;
    virtual bool isWaiting() = 0;
    virtual HANDLE getWaitHandle() = 0;
    virtual uint32_t getSceneCount() = 0;
    virtual bool isDeviceLost() = 0;
    virtual void restoreLostDevice() = 0;
    virtual void addDeviceListener(DeviceListener* listener) = 0;
    virtual void removeDeviceListener(DeviceListener* listener) = 0;
    virtual RenderDeviceD3D* getRenderDeviceD3D() { return nullptr; }
    virtual void setDialogBoxMode(bool enable) {}
};

// The process's IDirect3D9, made on the first call from the system folder's
// d3d9.dll; none (after one message box) when that fails. Kept for the
// process's lifetime: later calls never try again.
IDirect3D9* getDirect3D();

class RenderDeviceD3D : public RenderDevice, public core::WindowWin32FullscreenImpl {
public:
    explicit RenderDeviceD3D(std::shared_ptr<core::Window> window);
    ~RenderDeviceD3D() override;
    RenderDeviceD3D(const RenderDeviceD3D&) = delete;
    RenderDeviceD3D& operator=(const RenderDeviceD3D&) = delete;

    // Creates the device for the window's current full-screen flag.
    bool create();
    const std::string& getErrorText() const { return errorText_; }

    bool clear(bool target, bool depth, image::Color color) override;
    bool beginScene() override;
    bool endScene() override;
    bool isWaiting() override { return false; }
    HANDLE getWaitHandle() override { return nullptr; }
    uint32_t getSceneCount() override { return sceneCount_; }
    bool isDeviceLost() override { return lost_; }
    void restoreLostDevice() override;
    void addDeviceListener(DeviceListener* listener) override { listeners_->add(listener); }
    void removeDeviceListener(DeviceListener* listener) override { listeners_->remove(listener); }
    RenderDeviceD3D* getRenderDeviceD3D() override { return this; }

    // The window's switch between window and full screen.
    bool onFullscreenChanged(bool fullscreen) override;

    const std::shared_ptr<core::Window>& getWindow() const { return window_; }
    core::WindowWin32* getWin32Window() const { return win32Window_; }
    IDirect3DDevice9* getDevice() const { return device_; }
    bool isDestroyed() const { return destroyed_; }
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return presentParameters_; }
    DWORD getBehaviourFlags() const { return behaviourFlags_; }
    const D3DCAPS9& getCaps() const { return caps_; }
    const std::shared_ptr<DeviceListenerContainer>& getListeners() const { return listeners_; }

    // Drawing into a texture: the back buffer, depth surface and viewport in
    // force before it are kept until the default target is restored.
    bool saveDefaultRenderTarget();
    void restoreDefaultRenderTarget();
    void forgetDefaultRenderTarget();
    bool isRenderTargetRedirected() const { return renderTargetRedirected_; }

private:
    bool createAndInitialize(bool fullscreen);
    bool createDevice(bool fullscreen);
    bool callCreateDevice(const D3DPRESENT_PARAMETERS& parameters, UINT adapter, D3DDEVTYPE type, HWND focus,
                          DWORD behaviourFlags);
    void applyWindowMode(bool windowed, UINT width, UINT height);
    void releaseDevice();
    bool resetDevice();
    void enterDestroyedState();
    bool leaveDestroyedState();
    void enterLostState();
    bool leaveLostState();
    void appendErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A redirected target is put back before the listeners hear of a loss or
    // destruction: Direct3D refuses to reset while a saved surface is held.
    void dropRenderTargetRedirection();

    std::shared_ptr<core::Window> window_;
    core::WindowWin32* win32Window_ = nullptr;
    D3DPRESENT_PARAMETERS presentParameters_{};
    DWORD behaviourFlags_ = 0;
    IDirect3DDevice9* device_ = nullptr;
    D3DCAPS9 caps_{};
    bool destroyed_ = true;
    bool lost_ = true;
    uint32_t sceneCount_ = 0;
    std::shared_ptr<DeviceListenerContainer> listeners_;
    std::string errorText_;
    bool renderTargetRedirected_ = false;
    IDirect3DSurface9* savedRenderTarget_ = nullptr;
    IDirect3DSurface9* savedDepthStencil_ = nullptr;
    D3DVIEWPORT9 savedViewport_{};
    // A failing Reset is reported once per lost period.
    bool resetFailureReported_ = false;
};

} // namespace nuvo::d3d

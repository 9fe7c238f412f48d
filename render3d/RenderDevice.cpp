/*
 * Owns the Direct3D 9 device of one Win32 window and tells registered listeners when it is
 * created, destroyed, lost or reset. A process-wide IDirect3D9 is loaded once from the system
 * d3d9.dll. Creation runs createDevice, then leaveLostState, then leaveDestroyedState; teardown
 * runs enterDestroyedState, enterLostState, then Release. A failed Present marks the device lost
 * until restoreLostDevice gets a Reset through. The saved default render target is restored or
 * dropped before listeners hear of destruction or loss.
 */
#include "render3d/RenderDevice.h"

#include "compat/windows.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "render3d/DeviceSettings.h"

#include <cstdarg>
#include <cstdio>

namespace nuvo::d3d {

namespace {

const char* tr(const char* text) { return util::translate(text); }

// The text is passed as a %s argument, so a translation containing % signs is not read as a
// format.
void reportText(int level, const char* text) { util::report(level, "%s", tr(text)); }

constexpr const char* kNotWin32 = "D3DERR:Unexpected error occurred. Window object is not Win32 implementation.";
constexpr const char* kNoDirect3D = "D3DERR:Failed to initialize Direct3D.\nPlease install the latest DirectX runtime.";

// Holds the process's single IDirect3D9. The pointer stays null when the library, its entry point
// or the creation fails, after a message box says which.
struct Direct3DHolder {
    IDirect3D9* direct3d = nullptr;
    Direct3DHolder()
    {
        using CreateFn = IDirect3D9* (*)(UINT);
        CreateFn create = nullptr;
        char path[261];
        // The DLL is loaded by full path from the system directory. GetSystemDirectoryA returns
        // the length without the terminator, or the size it needs when the buffer is too small.
        // Requiring n below 251 leaves room for the 9 characters of \d3d9.dll and its terminator.
        const UINT n = GetSystemDirectoryA(path, sizeof(path));
        if (n > 0 && n < sizeof(path) - 10) {
            lstrcatA(path, "\\d3d9.dll");
            if (HMODULE module = LoadLibraryA(path))
                create = reinterpret_cast<CreateFn>(
                    reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate9")));
        }
        if (create == nullptr) {
            MessageBoxA(nullptr, tr("Cannot found Direct3DCreate9 in the d3d9.dll.\nPlease install the latest DirectX runtime."),
                        tr("Error Report"), MB_OK);
            return;
        }
        direct3d = create(D3D_SDK_VERSION);
        if (direct3d == nullptr)
            MessageBoxA(nullptr, tr("Direct3DCreate9() failed.\nPlease install the latest DirectX runtime."),
                        tr("Error Report"), MB_OK);
    }
    ~Direct3DHolder()
    {
        if (direct3d != nullptr)
            direct3d->Release();
    }
};

} // namespace

// The function-local static is built on the first call only, so a failed load isn't retried and
// every later call returns the same pointer or null; it is released at program exit.
IDirect3D9* getDirect3D()
{
    static Direct3DHolder holder;
    return holder.direct3d;
}

// The cast yields null for any window that isn't the Win32 implementation. Registration with the
// window is undone in the destructor.
RenderDeviceD3D::RenderDeviceD3D(std::shared_ptr<core::Window> window)
    : window_(std::move(window)), listeners_(std::make_shared<DeviceListenerContainer>())
{
    if (window_)
        win32Window_ = dynamic_cast<core::WindowWin32*>(window_->getPlatform());
    if (win32Window_ != nullptr)
        win32Window_->setFullscreenImpl(this);
}

RenderDeviceD3D::~RenderDeviceD3D()
{
    // The window must not switch a device that is gone.
    if (win32Window_ != nullptr)
        win32Window_->setFullscreenImpl(nullptr);
    // Listeners hear destroyed, then lost, while the device still exists, so they can free its
    // resources before the final Release.
    if (device_ != nullptr) {
        enterDestroyedState();
        enterLostState();
        device_->Release();
        device_ = nullptr;
    }
    // Drops any saved render-target references, even when no device was made.
    forgetDefaultRenderTarget();
}

void RenderDeviceD3D::appendErrorText(const char* format, ...)
{
    // vsnprintf truncates at 2046 characters. Each message is followed by a blank line, so several
    // errors read as separate paragraphs.
    char text[2047];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    errorText_ += text;
    errorText_ += "\n\n";
}

bool RenderDeviceD3D::create()
{
    if (win32Window_ == nullptr) {
        appendErrorText("%s", tr(kNotWin32));
        reportText(1, kNotWin32);
        return false;
    }
    // The window's current fullscreen flag picks the mode of the first device.
    return createAndInitialize(window_->isFullscreen());
}

bool RenderDeviceD3D::createAndInitialize(bool fullscreen)
{
    if (getDirect3D() == nullptr) {
        appendErrorText("%s", tr(kNoDirect3D));
        reportText(1, kNoDirect3D);
        return false;
    }
    if (win32Window_ == nullptr) {
        appendErrorText("%s", tr(kNotWin32));
        reportText(1, kNotWin32);
        return false;
    }
    if (!createDevice(fullscreen)) {
        reportText(3, "D3DERR:Failed to create/initialize a 3DDevice.");
        return false;
    }
    // After a release both flags are set, so a re-created device makes listeners hear
    // onDeviceReset first and onDeviceCreated second. A listener failure releases the new device
    // again.
    if (!leaveLostState()) {
        releaseDevice();
        appendErrorText("%s", tr("D3DERR:Failed to initialize a 3DDevice.\nleaveLostState() failed."));
        return false;
    }
    if (!leaveDestroyedState()) {
        releaseDevice();
        appendErrorText("%s", tr("D3DERR:Failed to initialize a 3DDevice.\nleaveDestroyedState() failed."));
        return false;
    }
    return true;
}

bool RenderDeviceD3D::createDevice(bool fullscreen)
{
    if (win32Window_ == nullptr) {
        appendErrorText("%s", tr(kNotWin32));
        reportText(1, kNotWin32);
        return false;
    }
    const math::Size content = window_->getContentSize();
    // findValidDeviceSetting treats these values as the target and returns the nearest combination
    // the enumeration accepts, so the created device can differ from them.
    DeviceSetting desired;
    desired.adapter = 0;
    desired.deviceType = D3DDEVTYPE_HAL;
    desired.adapterFormat = D3DFMT_X8R8G8B8;
    desired.behaviourFlags = D3DCREATE_MIXED_VERTEXPROCESSING;
    D3DPRESENT_PARAMETERS& p = desired.presentParameters;
    p.BackBufferWidth = static_cast<UINT>(content.width);
    p.BackBufferHeight = static_cast<UINT>(content.height);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 2;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.MultiSampleQuality = 0;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = nullptr;
    p.Windowed = fullscreen ? FALSE : TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D32;
    p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    p.FullScreen_RefreshRateInHz = 0;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    IDirect3D9* direct3d = getDirect3D();
    // The condition is referenced, not owned, by the enumeration, and both live only inside this
    // call.
    EnvDefaultCondition condition(static_cast<UINT>(content.width), static_cast<UINT>(content.height));
    DeviceEnumeration enumeration;
    enumeration.condition = &condition;
    enumeration.enumerate(direct3d);
    DeviceSetting setting;
    if (!findValidDeviceSetting(direct3d, enumeration, desired, setting)) {
        appendErrorText("%s", tr("D3DERR:Cannot find a suitable 3DDevice setting."));
        reportText(3, "D3DERR:Cannot find a suitable 3DDevice setting.");
        return false;
    }
    util::report(4, "selected setting: %s", formatDeviceSetting(setting).c_str());
    const HWND hwnd = win32Window_->getHandle();
    // The window handle is added after the search, as both the present window and the focus
    // window.
    setting.presentParameters.hDeviceWindow = hwnd;
    return callCreateDevice(setting.presentParameters, setting.adapter, setting.deviceType, hwnd,
                            setting.behaviourFlags);
}

void RenderDeviceD3D::applyWindowMode(bool windowed, UINT width, UINT height)
{
    // Runs before CreateDevice so the window already has the style and size of the requested mode:
    // a framed, non-topmost window fitted to the content, or a popup the size of the back buffer.
    if (windowed) {
        window_->setStyleFixedFrame();
        window_->fitClientSizeToContent();
        SetWindowPos(win32Window_->getHandle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    } else {
        window_->setStylePopup();
        window_->setWindowSize(static_cast<int>(width), static_cast<int>(height));
    }
}

bool RenderDeviceD3D::callCreateDevice(const D3DPRESENT_PARAMETERS& parameters, UINT adapter, D3DDEVTYPE type,
                                       HWND focus, DWORD behaviourFlags)
{
    IDirect3D9* direct3d = getDirect3D();
    if (direct3d == nullptr) {
        appendErrorText("%s", tr(kNoDirect3D));
        return false;
    }
    applyWindowMode(parameters.Windowed != FALSE, parameters.BackBufferWidth, parameters.BackBufferHeight);
    // CreateDevice takes a non-const pointer, so it gets a copy; presentParameters_ keeps the
    // caller's values for later Reset calls.
    D3DPRESENT_PARAMETERS copy = parameters;
    IDirect3DDevice9* device = nullptr;
    // D3DCREATE_FPU_PRESERVE keeps the thread's floating-point precision as the program set it;
    // the flag is also stored in behaviourFlags_.
    const DWORD flags = behaviourFlags | D3DCREATE_FPU_PRESERVE;
    const HRESULT hr = direct3d->CreateDevice(adapter, type, focus, flags, &copy, &device);
    if (FAILED(hr)) {
        // The user text names the cause for four known codes and shows the raw HRESULT in hex
        // otherwise; the log always gets the raw code.
        switch (hr) {
        case D3DERR_OUTOFVIDEOMEMORY:
            appendErrorText("%s", tr("D3DERR:Failed to initialize 3DDevice. Not enough display memory."));
            break;
        case D3DERR_DEVICELOST:
            appendErrorText("%s", tr("D3DERR:Failed to initialize 3DDevice. 3DDevice is not usable currently. "
                                     "Please check whether the 3DDevice is used by another application."));
            break;
        case D3DERR_NOTAVAILABLE:
            appendErrorText("%s", tr("D3DERR:Failed to initialize 3DDevice. Not available 3D Graphics Accelerator. "
                                     "Please check device drivers and device settings."));
            break;
        case D3DERR_INVALIDCALL:
            appendErrorText("%s", tr("D3DERR:Failed to initialize 3DDevice. Invalid parameters of device "
                                     "initialization."));
            break;
        default: {
            char text[128];
            std::snprintf(text, sizeof(text), tr("D3DERR:Failed to initialize 3DDevice(HRESULT:%x)."),
                          static_cast<unsigned>(hr));
            appendErrorText("%s", text);
            break;
        }
        }
        char text[128];
        std::snprintf(text, sizeof(text), tr("D3DERR:CreateDevice failed(HRESULT:%x)."), static_cast<unsigned>(hr));
        util::report(3, "%s", text);
        return false;
    }
    D3DCAPS9 caps{};
    if (FAILED(device->GetDeviceCaps(&caps))) {
        appendErrorText("%s", tr("D3DERR:Failed to get device capabilities."));
        reportText(3, "D3DERR:Failed to get device capabilities.");
        device->Release();
        return false;
    }
    // Members change only after both creation and the caps query succeed, so a failure keeps any
    // earlier device. A previous device is released here without listener events, so callers tear
    // it down first.
    caps_ = caps;
    presentParameters_ = parameters;
    behaviourFlags_ = flags;
    if (device_ != nullptr)
        device_->Release();
    device_ = device;
    return true;
}

void RenderDeviceD3D::releaseDevice()
{
    if (device_ == nullptr)
        return;
    // Listeners are told while the pointer is still valid; device_ is cleared before Release so
    // the member never holds a released device.
    enterDestroyedState();
    enterLostState();
    IDirect3DDevice9* device = device_;
    device_ = nullptr;
    device->Release();
}

void RenderDeviceD3D::dropRenderTargetRedirection()
{
    // Restoring puts the saved surfaces back on the device, and forgetting then releases the
    // references in either case.
    if (renderTargetRedirected_)
        restoreDefaultRenderTarget();
    forgetDefaultRenderTarget();
}

void RenderDeviceD3D::enterDestroyedState()
{
    // Repeated calls do nothing, so teardown paths may call it more than once. A listener failure
    // is only logged, and the state is entered regardless.
    if (destroyed_)
        return;
    dropRenderTargetRedirection();
    if (!listeners_->notifyAll(&DeviceListener::onDeviceDestroyed, *this))
        reportText(3, "D3DERR:Error occurred in processing device destroyed event.");
    destroyed_ = true;
    reportText(4, "Enter to device destroyed state in RenderDeviceD3D::enterDestroyedState().");
}

bool RenderDeviceD3D::leaveDestroyedState()
{
    if (!destroyed_)
        return true;
    // When a listener fails, every listener gets onDeviceDestroyed to undo what the others already
    // built, and the device stays destroyed.
    if (!listeners_->notifyAll(&DeviceListener::onDeviceCreated, *this)) {
        reportText(3, "D3DERR:Error detected in RenderDeviceD3D::leaveDestroyedState().");
        reportText(2, "D3DERR:Error occurred in processing device created event.");
        listeners_->notifyAll(&DeviceListener::onDeviceDestroyed, *this);
        return false;
    }
    destroyed_ = false;
    reportText(4, "Leave from device destroyed state in RenderDeviceD3D::leaveDestroyedState().");
    return true;
}

void RenderDeviceD3D::enterLostState()
{
    if (lost_)
        return;
    dropRenderTargetRedirection();
    if (!listeners_->notifyAll(&DeviceListener::onDeviceLost, *this))
        reportText(3, "D3DERR:Error occurred in processing device lost event.");
    lost_ = true;
    // Clearing the flag lets the first Reset failure of this loss be logged again.
    resetFailureReported_ = false;
    reportText(4, "D3DERR:Enter to device lost state in RenderDeviceD3D::enterLostState().");
}

bool RenderDeviceD3D::leaveLostState()
{
    if (!lost_)
        return true;
    // As with creation, a failed reset event is followed by onDeviceLost, and the lost flag stays
    // set.
    if (!listeners_->notifyAll(&DeviceListener::onDeviceReset, *this)) {
        reportText(3, "D3DERR:Error detected in RenderDeviceD3D::leaveLostState().");
        reportText(2, "D3DERR:Error occurred in processing device reset event.");
        listeners_->notifyAll(&DeviceListener::onDeviceLost, *this);
        return false;
    }
    lost_ = false;
    reportText(4, "D3DERR:Leave from device lost state in RenderDeviceD3D::leaveLostState().");
    return true;
}

bool RenderDeviceD3D::resetDevice()
{
    if (device_ == nullptr)
        return false;
    // A working device needs no reset. D3DERR_DEVICELOST means Reset cannot succeed yet, so only
    // D3DERR_DEVICENOTRESET goes on to Reset.
    const HRESULT level = device_->TestCooperativeLevel();
    if (SUCCEEDED(level))
        return true;
    if (level != D3DERR_DEVICENOTRESET)
        return false;
    D3DPRESENT_PARAMETERS parameters = presentParameters_;
    const HRESULT hr = device_->Reset(&parameters);
    if (SUCCEEDED(hr))
        return true;
    // A Reset that fails because the device is lost again is retried silently on a later call;
    // other failures are logged once per lost period.
    if (hr == D3DERR_DEVICELOST || resetFailureReported_)
        return false;
    resetFailureReported_ = true;
    switch (hr) {
    case D3DERR_DRIVERINTERNALERROR:
        reportText(3, "D3DERR:Failed to reset the device. D3DERR_DRIVERINTERNALERROR detected.");
        break;
    case D3DERR_INVALIDCALL: reportText(3, "D3DERR:Failed to reset the device. D3DERR_INVALIDCALL detected."); break;
    case D3DERR_OUTOFVIDEOMEMORY:
        reportText(3, "D3DERR:Failed to reset the device. D3DERR_OUTOFVIDEOMEMORY detected.");
        break;
    case E_OUTOFMEMORY: reportText(3, "D3DERR:Failed to reset the device. E_OUTOFMEMORY detected."); break;
    default: {
        char text[160];
        std::snprintf(text, sizeof(text), tr("D3DERR:Failed to reset the device. Unexpected error code(%x) detected."),
                      static_cast<unsigned>(hr));
        util::report(3, "%s", text);
        break;
    }
    }
    return false;
}

void RenderDeviceD3D::restoreLostDevice()
{
    // Polled while lost: listeners hear onDeviceReset only after Reset has succeeded.
    if (lost_ && resetDevice())
        leaveLostState();
}

bool RenderDeviceD3D::clear(bool target, bool depth, image::Color color)
{
    if (device_ == nullptr)
        return false;
    // Depth clears to 1.0 and stencil to 0; with both flags false, Clear is still called, with no
    // flags.
    const DWORD flags = (target ? D3DCLEAR_TARGET : 0u) | (depth ? D3DCLEAR_ZBUFFER : 0u);
    const HRESULT hr = device_->Clear(0, nullptr, flags, color.getARGB(), 1.0f, 0);
    if (FAILED(hr)) {
        char text[128];
        std::snprintf(text, sizeof(text), tr("D3DERR:RenderDeviceD3D::clear() failed(%x)."), static_cast<unsigned>(hr));
        util::report(3, "%s", text);
        return false;
    }
    return true;
}

bool RenderDeviceD3D::beginScene()
{
    // No scene starts while lost, and sceneCount_ counts only scenes that began.
    if (lost_ || device_ == nullptr)
        return false;
    if (FAILED(device_->BeginScene()))
        return false;
    ++sceneCount_;
    return true;
}

bool RenderDeviceD3D::endScene()
{
    if (device_ == nullptr)
        return false;
    if (FAILED(device_->EndScene()))
        return false;
    // Any Present failure marks the device lost and still returns true, since the scene itself
    // ended.
    if (FAILED(device_->Present(nullptr, nullptr, nullptr, nullptr)))
        enterLostState();
    return true;
}

bool RenderDeviceD3D::onFullscreenChanged(bool fullscreen)
{
    // The device is torn down fully before the mode changes. If the new mode fails, the old mode
    // is created again; that result is not checked, and the call returns false.
    if (device_ != nullptr) {
        enterDestroyedState();
        enterLostState();
        releaseDevice();
    }
    if (createAndInitialize(fullscreen)) {
        util::report(4, "fullscreen-mode=%d", fullscreen ? 1 : 0);
        return true;
    }
    createAndInitialize(!fullscreen);
    return false;
}

bool RenderDeviceD3D::saveDefaultRenderTarget()
{
    // A second save while redirected keeps the first saved set, so nested saves restore to the
    // device's own target.
    if (renderTargetRedirected_)
        return true;
    if (device_ == nullptr)
        return false;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* target = nullptr;
    // Each Get call adds a reference to the surface it returns, held until
    // forgetDefaultRenderTarget. A failed query stores null, which restore then skips.
    if (FAILED(device_->GetDepthStencilSurface(&depth)))
        depth = nullptr;
    if (FAILED(device_->GetRenderTarget(0, &target)))
        target = nullptr;
    if (savedDepthStencil_ != nullptr)
        savedDepthStencil_->Release();
    if (savedRenderTarget_ != nullptr)
        savedRenderTarget_->Release();
    savedDepthStencil_ = depth;
    savedRenderTarget_ = target;
    renderTargetRedirected_ = true;
    D3DVIEWPORT9 viewport{};
    // A failed viewport read keeps the previous savedViewport_.
    if (SUCCEEDED(device_->GetViewport(&viewport)))
        savedViewport_ = viewport;
    return true;
}

void RenderDeviceD3D::restoreDefaultRenderTarget()
{
    if (!renderTargetRedirected_)
        return;
    // Without a device, the references are only dropped.
    if (device_ != nullptr) {
        if (savedDepthStencil_ != nullptr)
            device_->SetDepthStencilSurface(savedDepthStencil_);
        if (savedRenderTarget_ != nullptr)
            device_->SetRenderTarget(0, savedRenderTarget_);
        // The viewport is set last because SetRenderTarget resets it to the full size of the new
        // target.
        device_->SetViewport(&savedViewport_);
    }
    forgetDefaultRenderTarget();
}

// Leaves no references held, the flag cleared and the viewport zeroed, whatever state it is called
// from.
void RenderDeviceD3D::forgetDefaultRenderTarget()
{
    renderTargetRedirected_ = false;
    if (savedRenderTarget_ != nullptr)
        savedRenderTarget_->Release();
    if (savedDepthStencil_ != nullptr)
        savedDepthStencil_->Release();
    savedRenderTarget_ = nullptr;
    savedDepthStencil_ = nullptr;
    savedViewport_ = D3DVIEWPORT9{};
}

} // namespace nuvo::d3d

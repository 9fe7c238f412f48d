// The render device: the one interface through which everything is drawn in
// 3D or shown on screen, and its Direct3D 9 implementation on the main window.
// The device has two states, destroyed and lost; its listeners follow every
// change (DeviceListener). Messages beginning "D3DERR:" are reported, and the
// ones that explain a failed creation are also collected in getErrorText.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "image/Color.h"
#include "image/Image.h"
#include "platform/core/WindowWin32.h"
#include "platform/math/Matrix4.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector.h"
#include "render3d/Buffers.h"
#include "render3d/DeviceListener.h"
#include "render3d/Texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nuvo::d3d {

class RenderDeviceD3D;

using math::vecmath::Matrix4;
using math::vecmath::Vector3;
using math::vecmath::Vector4;

// Fog of the fixed-function pipeline. mode: 1 linear, 2 exponential,
// 3 squared exponential, anything else none.
struct FogParameters {
    int32_t mode = 0;
    image::Color color;
    float density = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
};

// Blend-factor numbers: 2..11 are Direct3D's D3DBLEND values (ONE ...
// SRCALPHASAT); every other number is ZERO.
DWORD toD3DBlend(int32_t factor);
// Address mode 0 (repeat) or 1 (clamp) as the caps allow it; otherwise the
// first mode the caps allow of wrap, clamp, mirror, mirror-once, border.
DWORD chooseTextureAddressMode(int32_t mode, const D3DCAPS9& caps);

// Render states are never cached: each operation goes straight to the device
// and a state stays as the last caller left it.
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

    // Transforms (row vectors). World matrices exist for indices 0..255.
    virtual void setViewTransform(const Matrix4& matrix) = 0;
    virtual void setWorldTransform(const Matrix4& matrix, uint32_t index) = 0;
    virtual void setProjectionTransform(const Matrix4& matrix) = 0;
    // Each zeroes the matrix, then reads the device's.
    virtual Matrix4& getViewTransform(Matrix4& matrix) = 0;
    virtual Matrix4& getWorldTransform(Matrix4& matrix, uint32_t index) = 0;
    virtual Matrix4& getProjectionTransform(Matrix4& matrix) = 0;
    virtual void setAlphaBlendEnable(bool enable) = 0;
    // On: pixels of alpha 0 are discarded (where the device can compare).
    virtual void setAlphaTestEnable(bool enable) = 0;
    virtual void setBlendFactors(int32_t source, int32_t destination) = 0;
    virtual void setZEnable(bool enable) = 0;
    virtual void setZWriteEnable(bool enable) = 0;
    virtual void setSoftwareVertexProcessing(bool enable) = 0;
    // weights 0..3; others disable blending.
    virtual void setVertexBlend(bool enable, int32_t weights, bool indexed) = 0;
    // Stage 0: colour = texture x incoming colour, alpha = texture alpha.
    virtual void setTextureStageModulate() = 0;
    // Stage 0 from which of texture and diffuse take part in alpha and colour.
    virtual void setTextureStageOps(bool textureAlpha, bool diffuseAlpha, bool textureColor, bool diffuseColor) = 0;
    // 1 colour 1, 2 colour 2, others the material.
    virtual void setDiffuseMaterialSource(int32_t source) = 0;
    virtual void setNormalizeNormals(bool enable) = 0;
    // Vertices from memory; true when the device drew them.
    virtual bool drawTriangleList(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) = 0;
    virtual bool drawTriangleFan(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) = 0;
    virtual bool drawTriangleStrip(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) = 0;
    virtual bool drawLineStrip(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) = 0;
    // From the buffers set before. kind 1..5: point list, line list, line
    // strip, triangle list, triangle strip; other kinds draw nothing.
    virtual void drawIndexed(int32_t kind, uint32_t startIndex, uint32_t indexCount, uint32_t minVertexIndex,
                             uint32_t vertexCount) = 0;
    virtual void drawLine(const Vector3& from, const Vector3& to, image::Color color) = 0;
    // Screen rectangles, corners on pixel edges; the caller sets texture,
    // stage and blend states.
    virtual void fillRect(const math::Rect& rect, image::Color color) = 0;
    virtual void drawTextureRect(const math::Rect& destination, const std::shared_ptr<Texture>& texture,
                                 const math::Rect& source) = 0;
    virtual void setLightingEnable(bool enable) = 0;
    virtual void setAmbientLight(const Vector4& color) = 0;
    virtual void setSpecularEnable(bool enable) = 0;
    virtual HRESULT setDirectionalLight(uint32_t index, const Vector4& diffuse, const Vector4& specular,
                                        const Vector4& ambient, const Vector3& direction) = 0;
    virtual void setLightEnable(uint32_t index, bool enable) = 0;
    virtual void setMaterial(const Vector4& diffuse, const Vector4& ambient, const Vector4& specular,
                             const Vector4& emissive, float power) = 0;
    virtual void setPixelFog(FogParameters fog) = 0;
    virtual void setVertexFog(FogParameters fog) = 0;
    virtual void setFogEnable(bool enable) = 0;
    virtual bool getFogEnable() = 0;
    // Modes 0 repeat, 1 clamp.
    virtual void setTextureAddressMode(uint32_t stage, int32_t u, int32_t v) = 0;
    // 1 linear, others point.
    virtual void setTextureFilter(uint32_t stage, int32_t magnification, int32_t minification) = 0;
    virtual void setTexture(const std::shared_ptr<Texture>& texture, uint32_t stage) = 0;
    // Empty pointers when the texture cannot be made.
    virtual std::shared_ptr<Texture> createTextureFromImage(const image::ImagePtr& image, int32_t levels) = 0;
    // alphaClass 0 no alpha, 1 alpha. onCreated refills the texture after
    // every later re-creation.
    virtual std::shared_ptr<Texture> createDynamicTexture(math::Size size, int32_t alphaClass, int32_t levels,
                                                          std::function<void()> onCreated) = 0;
    virtual std::shared_ptr<Texture> createRenderableTexture(math::Size size, int32_t alphaClass, int32_t levels,
                                                             std::function<void()> onCreated) = 0;
    virtual void setVertexBuffer(const std::shared_ptr<VertexBuffer>& buffer) = 0;
    virtual std::shared_ptr<VertexBuffer>
    createVertexBuffer(const std::shared_ptr<VertexContainerFreeFormat>& container, bool softwareProcessing) = 0;
    virtual void setIndexBuffer(const std::shared_ptr<IndexBuffer>& buffer) = 0;
    virtual std::shared_ptr<IndexBuffer> createIndexBuffer(const std::shared_ptr<IndexContainerFreeFormat>& container,
                                                           bool softwareProcessing) = 0;
    // Draws into a render-target texture until restoreDefaultRenderTarget.
    virtual bool setRenderTargetTexture(const std::shared_ptr<Texture>& texture) = 0;
    virtual void restoreDefaultRenderTarget() = 0;
    // A 24-bit picture of the whole current render target; empty on failure.
    virtual image::ImagePtr getRenderTargetImage() = 0;
    // (0, 0, 0, 0) when the device cannot tell.
    virtual math::Rect getViewport() = 0;
    virtual bool setViewport(const math::Rect& rect) = 0;

    virtual RenderDeviceD3D* getRenderDeviceD3D() { return nullptr; }
    virtual void setDialogBoxMode(bool enable) {}

    // Fixed vertex formats over the drawing operations above.
    // x, y, z, colour (FVF 0x42, 16 bytes).
    bool drawTriangleFanPositionColor(const void* vertices, uint32_t primitiveCount);
    // x, y, z, nx, ny, nz, u, v (FVF 0x112, 32 bytes).
    bool drawTriangleFanPositionNormalTex(const void* vertices, uint32_t primitiveCount);
    bool drawTriangleListPositionNormalTex(const void* vertices, uint32_t primitiveCount);
    // x, y, z, colour, u, v (FVF 0x142, 24 bytes).
    bool drawTriangleListPositionColorTex(const void* vertices, uint32_t primitiveCount);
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

    void setViewTransform(const Matrix4& matrix) override;
    void setWorldTransform(const Matrix4& matrix, uint32_t index) override;
    void setProjectionTransform(const Matrix4& matrix) override;
    Matrix4& getViewTransform(Matrix4& matrix) override;
    Matrix4& getWorldTransform(Matrix4& matrix, uint32_t index) override;
    Matrix4& getProjectionTransform(Matrix4& matrix) override;
    void setAlphaBlendEnable(bool enable) override;
    void setAlphaTestEnable(bool enable) override;
    void setBlendFactors(int32_t source, int32_t destination) override;
    void setZEnable(bool enable) override;
    void setZWriteEnable(bool enable) override;
    void setSoftwareVertexProcessing(bool enable) override;
    void setVertexBlend(bool enable, int32_t weights, bool indexed) override;
    void setTextureStageModulate() override;
    void setTextureStageOps(bool textureAlpha, bool diffuseAlpha, bool textureColor, bool diffuseColor) override;
    void setDiffuseMaterialSource(int32_t source) override;
    void setNormalizeNormals(bool enable) override;
    bool drawTriangleList(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) override;
    bool drawTriangleFan(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) override;
    bool drawTriangleStrip(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) override;
    bool drawLineStrip(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride) override;
    void drawIndexed(int32_t kind, uint32_t startIndex, uint32_t indexCount, uint32_t minVertexIndex,
                     uint32_t vertexCount) override;
    void drawLine(const Vector3& from, const Vector3& to, image::Color color) override;
    void fillRect(const math::Rect& rect, image::Color color) override;
    void drawTextureRect(const math::Rect& destination, const std::shared_ptr<Texture>& texture,
                         const math::Rect& source) override;
    void setLightingEnable(bool enable) override;
    void setAmbientLight(const Vector4& color) override;
    void setSpecularEnable(bool enable) override;
    HRESULT setDirectionalLight(uint32_t index, const Vector4& diffuse, const Vector4& specular, const Vector4& ambient,
                                const Vector3& direction) override;
    void setLightEnable(uint32_t index, bool enable) override;
    void setMaterial(const Vector4& diffuse, const Vector4& ambient, const Vector4& specular, const Vector4& emissive,
                     float power) override;
    void setPixelFog(FogParameters fog) override;
    void setVertexFog(FogParameters fog) override;
    void setFogEnable(bool enable) override;
    bool getFogEnable() override;
    void setTextureAddressMode(uint32_t stage, int32_t u, int32_t v) override;
    void setTextureFilter(uint32_t stage, int32_t magnification, int32_t minification) override;
    void setTexture(const std::shared_ptr<Texture>& texture, uint32_t stage) override;
    std::shared_ptr<Texture> createTextureFromImage(const image::ImagePtr& image, int32_t levels) override;
    std::shared_ptr<Texture> createDynamicTexture(math::Size size, int32_t alphaClass, int32_t levels,
                                                  std::function<void()> onCreated) override;
    std::shared_ptr<Texture> createRenderableTexture(math::Size size, int32_t alphaClass, int32_t levels,
                                                     std::function<void()> onCreated) override;
    void setVertexBuffer(const std::shared_ptr<VertexBuffer>& buffer) override;
    std::shared_ptr<VertexBuffer> createVertexBuffer(const std::shared_ptr<VertexContainerFreeFormat>& container,
                                                     bool softwareProcessing) override;
    void setIndexBuffer(const std::shared_ptr<IndexBuffer>& buffer) override;
    std::shared_ptr<IndexBuffer> createIndexBuffer(const std::shared_ptr<IndexContainerFreeFormat>& container,
                                                   bool softwareProcessing) override;
    bool setRenderTargetTexture(const std::shared_ptr<Texture>& texture) override;
    image::ImagePtr getRenderTargetImage() override;
    math::Rect getViewport() override;
    bool setViewport(const math::Rect& rect) override;
    RenderDeviceD3D* getRenderDeviceD3D() override { return this; }
    void setDialogBoxMode(bool enable) override;

    // Screen-space quads: x, y, z, rhw, colour, u, v (FVF 0x144, 28 bytes),
    // drawn as a fan.
    bool drawScreenQuadsTextured(const void* vertices, uint32_t primitiveCount);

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
    void restoreDefaultRenderTarget() override;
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
    bool drawUserPrimitives(D3DPRIMITIVETYPE type, const void* vertices, uint32_t primitiveCount, uint32_t fvf,
                            uint32_t stride);
    void setFogValues(const FogParameters& fog);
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

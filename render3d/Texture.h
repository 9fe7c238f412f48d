// Textures: the form in which an engine image reaches the device. Drawing
// clients see the abstract Texture; TextureD3D keeps one IDirect3DTexture9
// and follows the device's states as a DeviceListener. Three kinds exist:
// const-image textures (managed pool, refilled from their image whenever they
// are created), dynamic textures (default pool, written by the client) and
// render targets (default pool, with their own depth-stencil surface).
//
// Also here: how pixels are written into a texture surface (SurfaceInfo,
// SurfaceLockerD3D, which goes through a system-memory copy where the surface
// itself cannot be locked) and the copies built on them.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "image/Image.h"
#include "platform/math/Rect.h"
#include "render3d/DeviceListener.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace nuvo::d3d {

class RenderDeviceD3D;

// Pixel-format number (1..10) to its Direct3D format; 0 for the others.
D3DFORMAT toD3DFormat(int32_t pixelFormat);
// Alpha bits of a Direct3D format; 0 for formats without alpha.
uint32_t getAlphaBitsOfFormat(D3DFORMAT format);

class Texture {
public:
    virtual ~Texture() = default;
    // The requested size.
    virtual math::Size getSize() = 0;
    // The part of the texture that holds content: the requested size within
    // the actual one.
    virtual math::Size getContentSize() = 0;
    // The size of a mip level as created; (0, 0) without a texture.
    virtual math::Size getActualSize(int32_t level) = 0;
    virtual bool hasAlpha() = 0;
    // Copies the whole image 1:1 into level 0, its top-left pixel at (0, 0).
    virtual bool setData(const image::ImagePtr& image) = 0;
    // Copies the image over every level, scaled to each level's size.
    virtual bool setDataStretch(const image::ImagePtr& image) = 0;
    // Reads the texture back (render targets only); empty otherwise.
    virtual image::ImagePtr getData() = 0;
    virtual bool restoreContent() = 0;

    // Both sides of the actual level-0 size are powers of two (0 counts as one).
    bool isPowerOfTwoSize();
};

class TextureD3D : public Texture, public DeviceListener {
public:
    enum Kind : int32_t { kConst = 0, kDynamic = 1, kRenderTarget = 2 };

    TextureD3D() = default;
    ~TextureD3D() override;
    TextureD3D(const TextureD3D&) = delete;
    TextureD3D& operator=(const TextureD3D&) = delete;

    math::Size getSize() override;
    math::Size getContentSize() override;
    math::Size getActualSize(int32_t level) override;
    bool hasAlpha() override;
    bool setData(const image::ImagePtr& image) override;
    bool setDataStretch(const image::ImagePtr& image) override;
    image::ImagePtr getData() override { return {}; }
    bool restoreContent() override { return true; }

    // True for kinds whose Direct3D texture does not survive a reset.
    virtual bool isInDefaultPool() = 0;
    virtual bool create(RenderDeviceD3D* device) = 0;
    virtual void releaseTexture() = 0;
    virtual int32_t getLevelCount();

    bool onDeviceLost(RenderDevice& device) override;
    bool onDeviceReset(RenderDevice& device) override;
    bool onDeviceDestroyed(RenderDevice& device) override;
    bool onDeviceCreated(RenderDevice& device) override;

    // The creation step common to every kind.
    bool createTexture(RenderDeviceD3D* device);
    D3DFORMAT getActualD3DFORMAT();
    // The device owning the texture, with a reference of its own; none
    // without a texture.
    IDirect3DDevice9* getDevice();
    // No new reference.
    IDirect3DTexture9* getD3DTexture() const { return texture_; }

    // What the next creation makes (set by the making device operation).
    void setRequirements(math::Size size, int32_t alphaClass, int32_t levels, int32_t kind);
    void setOnCreated(std::function<void()> onCreated) { onCreated_ = std::move(onCreated); }
    int32_t getKind() const { return kind_; }
    int32_t getAlphaClass() const { return alphaClass_; }

protected:
    void releaseD3DTexture();
    void callOnCreated();

    bool hasRequirements_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t levels_ = 1;
    int32_t alphaClass_ = 1;
    int32_t kind_ = kConst;
    IDirect3DTexture9* texture_ = nullptr;
    std::shared_ptr<DeviceListenerContainer> listenerRegistry_;
    std::function<void()> onCreated_;
};

class TextureConstImageD3D : public TextureD3D {
public:
    ~TextureConstImageD3D() override;
    bool restoreContent() override { return copyConstImageToTexture(); }
    bool isInDefaultPool() override { return false; }
    bool create(RenderDeviceD3D* device) override;
    void releaseTexture() override { releaseD3DTexture(); }

    void assignImage(const image::ImagePtr& image, IDirect3DTexture9* texture, int32_t levels);
    bool copyConstImageToTexture();
    const image::ImagePtr& getImage() const { return image_; }

private:
    image::ImagePtr image_;
};

class TextureDynamicD3D : public TextureD3D {
public:
    ~TextureDynamicD3D() override;
    bool isInDefaultPool() override { return true; }
    bool create(RenderDeviceD3D* device) override;
    void releaseTexture() override { releaseD3DTexture(); }
};

class TextureRenderableD3D : public TextureD3D {
public:
    ~TextureRenderableD3D() override;
    // A 24-bit picture of level 0; empty when any step fails or the surface
    // format cannot be read.
    image::ImagePtr getData() override;
    bool isInDefaultPool() override { return true; }
    bool create(RenderDeviceD3D* device) override;
    void releaseTexture() override;

    // Level 0 with a reference of its own; none without a texture.
    IDirect3DSurface9* getSurface();
    // No new reference.
    IDirect3DSurface9* getDepthStencil() const { return depthStencil_; }
    bool createDepthStencilSurface(RenderDeviceD3D* device, IDirect3DTexture9* texture);

private:
    IDirect3DSurface9* depthStencil_ = nullptr;
    // The system-memory copy getData reads through, kept for the next one.
    IDirect3DSurface9* readBack_ = nullptr;
};

// The size to create for a requested one: raised to powers of two on devices
// that need them, made square where required, clamped to the maximum. Sides
// that would not fit 32 bits come back as 0.
math::Size chooseTextureSize(math::Size requested, const D3DCAPS9& caps);
// The first format and pool the device accepts for the alpha class and kind;
// *texture is none when nothing could be created, *result the last result.
void createD3DTexture(int32_t alphaClass, IDirect3DDevice9* device, IDirect3DTexture9** texture, HRESULT* result,
                      int32_t width, int32_t height, int32_t levels, int32_t kind);
// A depth-stencil format usable with the render-target format, or 0.
D3DFORMAT chooseDepthStencilFormat(const D3DCAPS9& caps, IDirect3DDevice9* device, D3DFORMAT renderTargetFormat);
// The adapter's current display format, or 0.
D3DFORMAT getAdapterFormatOf(IDirect3DDevice9* device);
// The IDirect3D9 behind the device (no new reference: the device keeps it).
IDirect3D9* getDirect3DFromDevice(IDirect3DDevice9* device);

// One surface to be written: a texture level or a plain surface.
struct SurfaceInfo {
    SurfaceInfo() = default;
    ~SurfaceInfo();
    SurfaceInfo(const SurfaceInfo&) = delete;
    SurfaceInfo& operator=(const SurfaceInfo&) = delete;

    bool setFromTexture(IDirect3DTexture9* texture, int32_t level);

    IDirect3DSurface9* surface = nullptr; // owned
    D3DSURFACE_DESC desc{};
    int32_t pixelFormat = 0;
    bool fromTexture = false;
};

// A write lock of a region of a surface. Surfaces that cannot be locked
// (default pool, not dynamic) are written through a system-memory copy as
// large as the whole surface, sent back by unlockToWrite.
struct SurfaceLockerD3D {
    SurfaceLockerD3D() = default;
    ~SurfaceLockerD3D();
    SurfaceLockerD3D(const SurfaceLockerD3D&) = delete;
    SurfaceLockerD3D& operator=(const SurfaceLockerD3D&) = delete;

    // bits address pixel (0, 0) of the whole surface.
    static bool lockToWrite(SurfaceInfo& info, IDirect3DDevice9* device, SurfaceLockerD3D& locker, int64_t x,
                            int64_t y, int64_t width, int64_t height);
    static bool unlockToWrite(SurfaceLockerD3D& locker, IDirect3DDevice9* device);

    IDirect3DSurface9* target = nullptr;            // owned
    IDirect3DSurface9* locked = nullptr;            // owned
    IDirect3DTexture9* temporaryTexture = nullptr;  // owned
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Clips a copy of width x height pixels from (srcX, srcY) to (dstX, dstY)
// against both extents; true when at least one pixel is left. Computed in 64
// bits, so extreme coordinates cannot overflow.
bool clipCopyRect(int64_t& dstX, int64_t& dstY, int64_t& srcX, int64_t& srcY, int64_t& width, int64_t& height,
                  int64_t dstWidth, int64_t dstHeight, int64_t srcWidth, int64_t srcHeight);

// 1:1 copy of an image rectangle into a texture level. Source coordinates
// are relative to the image's origin.
bool copyImageToTexture(IDirect3DTexture9* texture, const image::Image* image, IDirect3DDevice9* device,
                        int32_t level, int64_t dstX, int64_t dstY, int64_t srcX, int64_t srcY, int64_t width,
                        int64_t height);
// The whole image over the whole level: 1:1 at equal sizes, else scaled.
bool copyImageToTextureOverwrite(IDirect3DTexture9* texture, IDirect3DDevice9* device, int32_t level,
                                 const image::Image* image);
// copyImageToTextureOverwrite on every level, stopping at the first failure.
bool copyImageToTextureAllLevels(IDirect3DTexture9* texture, IDirect3DDevice9* device, const image::Image* image);

} // namespace nuvo::d3d

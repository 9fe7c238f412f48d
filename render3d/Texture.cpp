/*
 * Direct3D 9 textures for the render device, and the pixel moves between images and texture
 * surfaces. createD3DTexture picks size, format, usage and pool from the device caps for three
 * kinds: constant (managed pool, filled from an image), dynamic (default pool) and render target
 * (default pool, with a matching depth-stencil surface). On device events, textures in the default
 * pool are released when the device is lost and made again on reset; the other textures are
 * released on destroy and made again on create. Writes go through SurfaceInfo and
 * SurfaceLockerD3D: they lock the surface directly when it is lockable, otherwise they stage in
 * system memory and push the data with UpdateSurface on unlock. Reads copy a render target into
 * system memory with GetRenderTargetData.
 */
#include "render3d/Texture.h"

#include "image/ImageMemory.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "render3d/DeviceSettings.h"
#include "render3d/PixelConvert.h"
#include "render3d/RenderDevice.h"
#include "render3d/D3DReport.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace nuvo::d3d {

namespace {

// Releases the COM reference and nulls the pointer, so a later release of the same field does
// nothing.
template <class T> void releaseRef(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

// Pixel-format numbers that can be read (converted from).
bool isSourceFormat(int32_t number)
{
    switch (number) {
    case kPixelFormatR8G8B8:
    case kPixelFormatX8R8G8B8:
    case kPixelFormatA8R8G8B8:
    case kPixelFormatX1R5G5B5:
    case kPixelFormatR5G6B5:
    case kPixelFormatX4R4G4B4: return true;
    default: return false;
    }
}

int64_t nextPowerOfTwo(int64_t v)
{
    // Values of zero or below come back unchanged. For example, 300 gives 512 and 512 stays 512.
    if (v <= 0)
        return v;
    int64_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// 0 and 1 are the only alpha classes createD3DTexture accepts. These names appear only in failure
// reports.
const char* alphaClassName(int32_t alphaClass)
{
    switch (alphaClass) {
    case 0: return "RGB";
    case 1: return "ARGB";
    default: return "UNKNOWN";
    }
}

const char* kindName(int32_t kind)
{
    switch (kind) {
    case TextureD3D::kConst: return "CONST";
    case TextureD3D::kDynamic: return "DYNAMIC";
    case TextureD3D::kRenderTarget: return "RENDERTARGET";
    default: return "UNKNOWN";
    }
}

// Fixed texts reported through reportD3DText with no formatting arguments.
const char* kCopyNoSurface = "D3DERR:Error in copyImageToTextureOverwrite(). Cannot get the surface in the texture.";
const char* kCopyNoLock = "D3DERR:Error in copyImageToTextureOverwrite(). Cannot lock the surface.";
const char* kCopyNoUnlock = "D3DERR:Error in copyImageToTextureOverwrite(). Cannot unlock the surface.";

} // namespace

// Maps engine pixel-format numbers to D3D formats. Numbers not listed give D3DFMT_UNKNOWN, which
// has no alpha bits, so assignImage treats such images as RGB.
D3DFORMAT toD3DFormat(int32_t pixelFormat)
{
    switch (pixelFormat) {
    case kPixelFormatR8G8B8: return D3DFMT_R8G8B8;
    case kPixelFormatX8R8G8B8: return D3DFMT_X8R8G8B8;
    case kPixelFormatA8R8G8B8: return D3DFMT_A8R8G8B8;
    case kPixelFormatX1R5G5B5: return D3DFMT_X1R5G5B5;
    case kPixelFormatA1R5G5B5: return D3DFMT_A1R5G5B5;
    case kPixelFormatR5G6B5: return D3DFMT_R5G6B5;
    case kPixelFormatA2R10G10B10: return D3DFMT_A2R10G10B10;
    case kPixelFormatX4R4G4B4: return D3DFMT_X4R4G4B4;
    case kPixelFormatA4R4G4B4: return D3DFMT_A4R4G4B4;
    default: return D3DFMT_UNKNOWN;
    }
}

// Callers test only for zero versus nonzero. Every format not listed, including all the X formats,
// counts as having no alpha.
uint32_t getAlphaBitsOfFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8B8G8R8: return 8;
    case D3DFMT_A1R5G5B5: return 1;
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 2;
    case D3DFMT_A16B16G16R16: return 16;
    default: return 0;
    }
}

bool Texture::isPowerOfTwoSize()
{
    const math::Size s = getActualSize(0);
    // v & -v keeps only the lowest set bit, so it equals v only when one bit is set. For example,
    // 256 passes, while 96 & -96 is 32 and fails. The test uses the actual level-0 size, not the
    // requested size.
    const auto pow2 = [](int64_t v) { return (v & -v) == v; };
    return pow2(s.width) && pow2(s.height);
}

// ---- sizes, formats and pools ----

math::Size chooseTextureSize(math::Size requested, const D3DCAPS9& caps)
{
    // Sizes are rounded up only when the caps demand powers of two without the conditional
    // exception. Square-only devices get the larger side on both axes, then each side is capped by
    // the device maximum. For example, a 300x100 request on a device with both POW2 and SQUAREONLY
    // becomes 512x128 and then 512x512.
    int64_t w = requested.width;
    int64_t h = requested.height;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
        w = nextPowerOfTwo(w);
        h = nextPowerOfTwo(h);
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        w = h = std::max(w, h);
    w = std::min<int64_t>(w, caps.MaxTextureWidth);
    h = std::min<int64_t>(h, caps.MaxTextureHeight);
    // A side too large for int32 becomes 0, which createD3DTexture rejects as D3DERR_INVALIDCALL.
    const auto fit = [](int64_t v) { return v > INT32_MAX ? 0 : static_cast<int32_t>(v); };
    return {fit(w), fit(h)};
}

IDirect3D9* getDirect3DFromDevice(IDirect3DDevice9* device)
{
    if (device == nullptr)
        return nullptr;
    IDirect3D9* direct3d = nullptr;
    if (FAILED(device->GetDirect3D(&direct3d)) || direct3d == nullptr)
        return nullptr;
    // GetDirect3D added a reference, which is dropped here, so the returned pointer is borrowed
    // and callers must not Release it.
    direct3d->Release();
    return direct3d;
}

// The adapter's current display-mode format, used as the adapter format in the format checks
// below.
D3DFORMAT getAdapterFormatOf(IDirect3DDevice9* device)
{
    if (device == nullptr)
        return D3DFMT_UNKNOWN;
    D3DCAPS9 caps{};
    if (FAILED(device->GetDeviceCaps(&caps))) {
        reportD3D("D3DERR:GetDeviceCaps failed.");
        return D3DFMT_UNKNOWN;
    }
    IDirect3D9* direct3d = getDirect3DFromDevice(device);
    D3DDISPLAYMODE mode{};
    if (direct3d == nullptr || FAILED(direct3d->GetAdapterDisplayMode(caps.AdapterOrdinal, &mode)))
        return D3DFMT_UNKNOWN;
    return mode.Format;
}

D3DFORMAT chooseDepthStencilFormat(const D3DCAPS9& caps, IDirect3DDevice9* device, D3DFORMAT renderTargetFormat)
{
    IDirect3D9* direct3d = getDirect3DFromDevice(device);
    if (direct3d == nullptr)
        return D3DFMT_UNKNOWN;
    const D3DFORMAT adapterFormat = getAdapterFormatOf(device);
    // Candidates are tried in order, 16-bit first. The first one that the adapter supports as a
    // depth-stencil surface and that matches the render-target format wins.
    static const D3DFORMAT candidates[] = {D3DFMT_D16, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D15S1, D3DFMT_D24S8,
                                           D3DFMT_D24X4S4};
    for (D3DFORMAT candidate : candidates) {
        if (SUCCEEDED(direct3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, adapterFormat,
                                                  D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, candidate)) &&
            SUCCEEDED(direct3d->CheckDepthStencilMatch(caps.AdapterOrdinal, caps.DeviceType, adapterFormat,
                                                       renderTargetFormat, candidate)))
            return candidate;
    }
    return D3DFMT_UNKNOWN;
}

// The texture is returned through *texture and the last HRESULT through *result. Some failure
// paths, such as a missing IDirect3D9, leave *result at a success code, so callers must test
// *texture, as createTexture does.
void createD3DTexture(int32_t alphaClass, IDirect3DDevice9* device, IDirect3DTexture9** texture, HRESULT* result,
                      int32_t width, int32_t height, int32_t levels, int32_t kind)
{
    *texture = nullptr;
    D3DCAPS9 caps{};
    *result = device->GetDeviceCaps(&caps);
    // kind 0, 1 and 2 are constant, dynamic and render target, following the usage tables below.
    // Alpha classes 0 and 1 are RGB and ARGB.
    if (FAILED(*result) || kind < 0 || kind > 2 || alphaClass < 0 || alphaClass > 1)
        return;
    const math::Size size = chooseTextureSize({width, height}, caps);
    if (size.width < 1 || size.height < 1) {
        *result = D3DERR_INVALIDCALL;
        return;
    }
    IDirect3D9* direct3d = getDirect3DFromDevice(device);
    if (direct3d == nullptr) {
        reportD3D("D3DERR:Failed to get IDirect3D9 from IDirect3DDevice9.");
        return;
    }
    const D3DFORMAT adapterFormat = getAdapterFormatOf(device);

    // Formats are listed in order of preference. The RGB list falls back to alpha formats last,
    // and the ARGB list holds only formats with alpha.
    static const D3DFORMAT rgb[] = {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5,
                                    D3DFMT_X4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    static const D3DFORMAT argb[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    const D3DFORMAT* formats = alphaClass == 0 ? rgb : argb;
    const size_t formatCount = alphaClass == 0 ? std::size(rgb) : std::size(argb);

    struct UsagePool {
        DWORD usage;
        D3DPOOL pool;
    };
    static const UsagePool constUsages[] = {{0, D3DPOOL_MANAGED}};
    // A dynamic texture first tries D3DUSAGE_DYNAMIC and then plain usage, both in the default
    // pool.
    static const UsagePool dynamicUsages[] = {{D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT}, {0, D3DPOOL_DEFAULT}};
    static const UsagePool targetUsages[] = {{D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT}};
    const UsagePool* usages = kind == 0 ? constUsages : kind == 1 ? dynamicUsages : targetUsages;
    const size_t usageCount = kind == 1 ? 2 : 1;

    // Usage is the outer loop, so every format is tried with the preferred usage before any
    // fallback usage.
    for (size_t u = 0; u < usageCount; ++u) {
        for (size_t f = 0; f < formatCount; ++f) {
            *result = direct3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, adapterFormat,
                                                  usages[u].usage, D3DRTYPE_TEXTURE, formats[f]);
            if (FAILED(*result))
                continue;
            // A render-target format with no matching depth-stencil format is skipped, because
            // TextureRenderableD3D::create needs one.
            if (kind == 2 && chooseDepthStencilFormat(caps, device, formats[f]) == D3DFMT_UNKNOWN)
                continue;
            IDirect3DTexture9* made = nullptr;
            *result = device->CreateTexture(static_cast<UINT>(size.width), static_cast<UINT>(size.height),
                                            static_cast<UINT>(std::max(levels, 0)), usages[u].usage, formats[f],
                                            usages[u].pool, &made, nullptr);
            if (SUCCEEDED(*result) && made != nullptr) {
                *texture = made;
                return;
            }
        }
    }
}

// ---- TextureD3D ----

TextureD3D::~TextureD3D()
{
    // The texture leaves the device's listener list before its D3D texture is released, so device
    // events no longer reach the object being destroyed.
    if (listenerRegistry_) {
        listenerRegistry_->remove(this);
        listenerRegistry_.reset();
    }
    releaseD3DTexture();
}

void TextureD3D::releaseD3DTexture() { releaseRef(texture_); }

void TextureD3D::callOnCreated()
{
    if (onCreated_)
        onCreated_();
}

void TextureD3D::setRequirements(math::Size size, int32_t alphaClass, int32_t levels, int32_t kind)
{
    hasRequirements_ = true;
    width_ = size.width;
    height_ = size.height;
    alphaClass_ = alphaClass;
    levels_ = levels;
    kind_ = kind;
}

bool TextureD3D::createTexture(RenderDeviceD3D* device)
{
    if (device == nullptr) {
        reportD3D("D3DERR:Error in TextureD3D::createTexture(). Pointer to device is NULL.");
        return false;
    }
    // An existing D3D texture is kept as it is; the call only warns and reports success.
    if (texture_ != nullptr) {
        reportD3D("D3DERR:Warning in TextureD3D::createTexture(). TextureD3D already assigned a texture.");
        return true;
    }
    if (!hasRequirements_) {
        reportD3D("D3DERR:Error in TextureD3D::createTexture(). TextureD3D has not texture requirements.");
        return false;
    }
    IDirect3DDevice9* d3dDevice = device->getDevice();
    if (d3dDevice == nullptr) {
        reportD3D("D3DERR:Error in TextureD3D::createTexture(). Pointer to IDirect3DDevice9 is NULL.");
        return false;
    }
    IDirect3DTexture9* made = nullptr;
    HRESULT hr = D3D_OK;
    createD3DTexture(alphaClass_, d3dDevice, &made, &hr, width_, height_, levels_, kind_);
    if (made == nullptr) {
        reportD3D("D3DERR:Error in TextureD3D::createTexture(). Failed to create a texture. hr=%x (%d x %d %s %s)",
                  static_cast<unsigned>(hr), width_, height_, alphaClassName(alphaClass_), kindName(kind_));
        return false;
    }
    texture_ = made;
    // The registry is joined once and kept, so the re-creations after a device reset or re-create
    // do not register the texture twice.
    if (!listenerRegistry_) {
        listenerRegistry_ = device->getListeners();
        listenerRegistry_->add(this);
    }
    return true;
}

math::Size TextureD3D::getSize() { return hasRequirements_ ? math::Size{width_, height_} : math::Size{}; }

math::Size TextureD3D::getActualSize(int32_t level)
{
    // Can differ from getSize() because chooseTextureSize may round and cap the requested size.
    if (texture_ == nullptr)
        return {};
    D3DSURFACE_DESC desc{};
    if (level < 0 || FAILED(texture_->GetLevelDesc(static_cast<UINT>(level), &desc))) {
        reportD3D("D3DERR:Error in TextureD3D::getActualSize(). GetLevelDesc failed.");
        return {};
    }
    return {static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
}

math::Size TextureD3D::getContentSize()
{
    // The part of the texture that holds content. For example, a 300x100 request on a 512x512
    // texture gives 300x100. Before creation the actual size is {0,0}, so the result is {0,0}.
    const math::Size requested = getSize();
    const math::Size actual = getActualSize(0);
    return {std::min(requested.width, actual.width), std::min(requested.height, actual.height)};
}

bool TextureD3D::hasAlpha()
{
    if (texture_ == nullptr)
        return false;
    D3DSURFACE_DESC desc{};
    if (FAILED(texture_->GetLevelDesc(0, &desc))) {
        reportD3D("D3DERR:Error in TextureD3D::hasAlpha(). GetLevelDesc failed.");
        return false;
    }
    // Based on the created format, so an RGB request that fell back to A8R8G8B8 reports alpha.
    return getAlphaBitsOfFormat(desc.Format) != 0;
}

D3DFORMAT TextureD3D::getActualD3DFORMAT()
{
    if (texture_ == nullptr)
        return D3DFMT_UNKNOWN;
    D3DSURFACE_DESC desc{};
    if (FAILED(texture_->GetLevelDesc(0, &desc))) {
        reportD3D("D3DERR:Error in TextureD3D::getActualD3DFORMAT(). GetLevelDesc failed.");
        return D3DFMT_UNKNOWN;
    }
    return desc.Format;
}

int32_t TextureD3D::getLevelCount()
{
    return texture_ == nullptr ? 0 : static_cast<int32_t>(texture_->GetLevelCount());
}

// GetDevice adds a reference, so every non-null result must be Released by the caller, as setData
// and setDataStretch do.
IDirect3DDevice9* TextureD3D::getDevice()
{
    if (texture_ == nullptr)
        return nullptr;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(texture_->GetDevice(&device)))
        return nullptr;
    return device;
}

bool TextureD3D::setData(const image::ImagePtr& image)
{
    IDirect3DDevice9* device = getDevice();
    // When the image is missing, the device reference taken above is still released before
    // failing.
    if (device == nullptr || !image) {
        if (device != nullptr)
            device->Release();
        return false;
    }
    // The whole image, whatever its origin, lands at (0, 0).
    const bool ok = copyImageToTexture(texture_, image.get(), device, 0, 0, 0, -static_cast<int64_t>(image->originX),
                                       -static_cast<int64_t>(image->originY), image->width, image->height);
    device->Release();
    return ok;
}

bool TextureD3D::setDataStretch(const image::ImagePtr& image)
{
    IDirect3DDevice9* device = getDevice();
    // Fills every mipmap level, scaling the image to each level's size.
    const bool ok = copyImageToTextureAllLevels(texture_, device, image.get());
    if (device != nullptr)
        device->Release();
    return ok;
}

bool TextureD3D::onDeviceLost(RenderDevice&)
{
    // Default-pool resources must be released before a Direct3D 9 reset. Managed textures survive
    // it and are kept.
    if (isInDefaultPool())
        releaseTexture();
    return true;
}

bool TextureD3D::onDeviceReset(RenderDevice& device)
{
    // Only default-pool textures are made again after a reset. A device without a Direct3D 9 side
    // counts as success.
    if (!isInDefaultPool())
        return true;
    RenderDeviceD3D* d3d = device.getRenderDeviceD3D();
    return d3d != nullptr ? create(d3d) : true;
}

bool TextureD3D::onDeviceDestroyed(RenderDevice&)
{
    // The mirror of onDeviceLost: on destroy the managed and other non-default textures go, and
    // onDeviceCreated makes them again.
    if (!isInDefaultPool())
        releaseTexture();
    return true;
}

bool TextureD3D::onDeviceCreated(RenderDevice& device)
{
    if (isInDefaultPool())
        return true;
    RenderDeviceD3D* d3d = device.getRenderDeviceD3D();
    return d3d != nullptr ? create(d3d) : true;
}

// ---- the three kinds ----

TextureConstImageD3D::~TextureConstImageD3D() { releaseTexture(); }

void TextureConstImageD3D::assignImage(const image::ImagePtr& image, IDirect3DTexture9*, int32_t levels)
{
    // The old texture is released and only the requirements are recorded. Nothing is created until
    // create(). The alpha class follows the image's color type, mapped through toD3DFormat.
    releaseTexture();
    const int32_t colorType = image ? image->getColorType() : 0;
    alphaClass_ = getAlphaBitsOfFormat(toD3DFormat(colorType)) != 0 ? 1 : 0;
    image_ = image;
    hasRequirements_ = true;
    width_ = image ? image->width : 0;
    height_ = image ? image->height : 0;
    levels_ = levels;
    kind_ = kConst;
}

bool TextureConstImageD3D::copyConstImageToTexture()
{
    // Having no texture or no image to copy counts as success.
    if (texture_ == nullptr || !image_)
        return true;
    if (!setDataStretch(image_)) {
        reportD3D("D3DERR:Error in TextureConstImageD3D::copyConstImageToTexture(). setDataStretch failed.");
        return false;
    }
    return true;
}

bool TextureConstImageD3D::create(RenderDeviceD3D* device)
{
    if (!image_) {
        reportD3D("D3DERR:Error in TextureConstImageD3D::create(). Have not assigned a valid image.");
        return false;
    }
    if (!createTexture(device))
        return false;
    copyConstImageToTexture();
    // Runs after the image has been copied, so the callback sees a filled texture.
    callOnCreated();
    return true;
}

TextureDynamicD3D::~TextureDynamicD3D() { releaseTexture(); }

bool TextureDynamicD3D::create(RenderDeviceD3D* device)
{
    // A dynamic texture gets no contents here. They come from later setData calls or from the
    // onCreated callback.
    if (!createTexture(device))
        return false;
    callOnCreated();
    return true;
}

TextureRenderableD3D::~TextureRenderableD3D() { releaseTexture(); }

void TextureRenderableD3D::releaseTexture()
{
    // Drops the depth-stencil surface and the cached read-back surface together with the texture.
    releaseD3DTexture();
    releaseRef(depthStencil_);
    releaseRef(readBack_);
}

bool TextureRenderableD3D::create(RenderDeviceD3D* device)
{
    if (!createTexture(device))
        return false;
    // The texture is released again when no depth-stencil surface can be made, so a render target
    // never exists without one.
    if (!createDepthStencilSurface(device, texture_)) {
        releaseD3DTexture();
        return false;
    }
    callOnCreated();
    return true;
}

IDirect3DSurface9* TextureRenderableD3D::getSurface()
{
    if (texture_ == nullptr)
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    // GetSurfaceLevel adds a reference, so the caller must Release the returned surface.
    if (FAILED(texture_->GetSurfaceLevel(0, &surface)))
        return nullptr;
    return surface;
}

bool TextureRenderableD3D::createDepthStencilSurface(RenderDeviceD3D* device, IDirect3DTexture9* texture)
{
    if (device == nullptr || texture == nullptr)
        return false;
    releaseRef(depthStencil_);
    IDirect3DDevice9* d3dDevice = device->getDevice();
    if (d3dDevice == nullptr) {
        reportD3D("D3DERR:Error in TextureRenderableD3D::createDepthStencilSurface(). Pointer to IDirect3DDevice9 "
                  "is NULL.");
        return false;
    }
    D3DCAPS9 caps{};
    if (FAILED(d3dDevice->GetDeviceCaps(&caps))) {
        reportD3D("D3DERR:Error in TextureRenderableD3D::createDepthStencilSurface(). Failed to get device "
                  "capabilities.");
        return false;
    }
    const D3DFORMAT format = chooseDepthStencilFormat(caps, d3dDevice, getActualD3DFORMAT());
    if (format == D3DFMT_UNKNOWN) {
        reportD3D("D3DERR:Error in TextureRenderableD3D::createDepthStencilSurface(). Not found depth/stencil "
                  "format.");
        return false;
    }
    const math::Size size = getActualSize(0);
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(d3dDevice->CreateDepthStencilSurface(static_cast<UINT>(size.width), static_cast<UINT>(size.height),
                                                    format, D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr))) {
        reportD3D("D3DERR:Error in TextureRenderableD3D::createDepthStencilSurface(). Failed to create a "
                  "depth/stencil buffer.");
        return false;
    }
    depthStencil_ = surface;
    return true;
}

image::ImagePtr TextureRenderableD3D::getData()
{
    if (texture_ == nullptr)
        return {};
    IDirect3DDevice9* device = getDevice();
    if (device == nullptr)
        return {};
    image::ImagePtr result;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = texture_->GetSurfaceLevel(0, &surface);
    if (FAILED(hr)) {
        reportD3D("D3DERR:Error in TextureRenderableD3D::getData(). GetSurfaceLevel failed. hr=%x",
                  static_cast<unsigned>(hr));
    } else {
        D3DSURFACE_DESC desc{};
        hr = surface->GetDesc(&desc);
        if (FAILED(hr))
            reportD3D("D3DERR:Error in TextureRenderableD3D::getData(). GetDesc failed. hr=%x",
                      static_cast<unsigned>(hr));
        else
            result = readSurfaceToImage(device, surface, desc, true, &readBack_);
        surface->Release();
    }
    device->Release();
    return result;
}

// Copies a render-target surface into a new RGB image, or returns empty on failure. Failures are
// reported only when reporting is set. When kept is non-null, it caches the system-memory copy
// surface between calls.
image::ImagePtr readSurfaceToImage(IDirect3DDevice9* device, IDirect3DSurface9* source, const D3DSURFACE_DESC& desc,
                                   bool reporting, IDirect3DSurface9** kept)
{
    auto fail = [reporting](const char* text, HRESULT hr) {
        if (!reporting)
            return;
        char line[512];
        std::snprintf(line, sizeof(line), util::translate(text), static_cast<unsigned>(hr));
        util::report(3, "%s", line);
    };
    IDirect3DSurface9* copy = nullptr;
    IDirect3DTexture9* copyTexture = nullptr;
    HRESULT hr = D3D_OK;
    // The cached surface is reused only when its width, height and format equal the source's.
    // Otherwise the cache is released, and the new surface made below takes its place.
    if (kept != nullptr && *kept != nullptr) {
        D3DSURFACE_DESC keptDesc{};
        if (SUCCEEDED((*kept)->GetDesc(&keptDesc)) && keptDesc.Width == desc.Width &&
            keptDesc.Height == desc.Height && keptDesc.Format == desc.Format) {
            copy = *kept;
            copy->AddRef();
        } else {
            releaseRef(*kept);
        }
    }
    if (copy == nullptr) {
        hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr);
        if (SUCCEEDED(hr) && kept != nullptr) {
            *kept = copy;
            // The cache holds its own reference, so releasing copy at the end leaves the cached
            // surface alive.
            copy->AddRef();
        }
    }
    // As a fallback, level 0 of a one-level system-memory texture is used. Silent callers give up
    // at once and get an empty image.
    if (FAILED(hr)) {
        if (!reporting)
            return {};
        fail("D3DERR:Error in TextureRenderableD3D::getData(). CreateOffscreenPlainSurface failed. hr=%x", hr);
        hr = device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copyTexture,
                                   nullptr);
        if (SUCCEEDED(hr))
            hr = copyTexture->GetSurfaceLevel(0, &copy);
        if (FAILED(hr)) {
            fail("D3DERR:Error in TextureRenderableD3D::getData(). CreateTexture failed. hr=%x", hr);
            releaseRef(copyTexture);
            return {};
        }
    }
    image::ImagePtr result;
    // GetRenderTargetData needs a system-memory destination with the source's size and format,
    // which is why copy was made from desc.
    hr = device->GetRenderTargetData(source, copy);
    if (FAILED(hr)) {
        fail("D3DERR:Error in TextureRenderableD3D::getData(). GetRenderTargetData failed. hr=%x", hr);
    } else {
        const int32_t format = toPixelFormatNumber(desc.Format);
        if (format == 0) {
            if (reporting)
                reportD3D("D3DERR:Error in TextureRenderableD3D::getData(). Destination surface has a unknown pixel "
                          "format. (%s)",
                          getD3DFormatName(desc.Format).c_str());
        } else {
            // The conversion writes every pixel of a format it reads; a format
            // with a number but no reader (the alpha 16-bit and 10-bit ones)
            // converts nothing and leaves the picture black.
            auto image = image::createImageBRGB(static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                                                !isSourceFormat(format));
            D3DLOCKED_RECT locked{};
            hr = copy->LockRect(&locked, nullptr, 0);
            if (FAILED(hr)) {
                fail("D3DERR:Error in TextureRenderableD3D::getData(). LockRect failed. hr=%x", hr);
            } else if (image) {
                // The same copy routine runs in reverse here: the image is the destination, and
                // the locked surface is the source, read in its own format.
                copyImageToSurface(image->getPixelAddress(0, 0), image->getPitch(), image->getColorType(), 0, 0,
                                   static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height),
                                   static_cast<const uint8_t*>(locked.pBits), locked.Pitch, format, 0, 0);
                hr = copy->UnlockRect();
                if (FAILED(hr))
                    fail("D3DERR:Error in TextureRenderableD3D::getData(). UnlockRect failed. hr=%x", hr);
                else
                    result = image;
            } else {
                copy->UnlockRect();
            }
        }
    }
    // Both temporaries are released on every path. A cached surface survives through the extra
    // reference held in *kept.
    releaseRef(copy);
    releaseRef(copyTexture);
    return result;
}

// ---- surfaces and locks ----

SurfaceInfo::~SurfaceInfo() { releaseRef(surface); }

bool SurfaceInfo::setFromTexture(IDirect3DTexture9* texture, int32_t level)
{
    if (texture == nullptr)
        return false;
    // fromTexture is set first, so lockToWrite picks the staging-texture path for this surface
    // even if a later step fails.
    fromTexture = true;
    releaseRef(surface);
    HRESULT hr = level < 0 ? D3DERR_INVALIDCALL : texture->GetSurfaceLevel(static_cast<UINT>(level), &surface);
    if (FAILED(hr)) {
        surface = nullptr;
        reportD3D("D3DERR:Error in SurfaceInfo::setFromTexture(). Cannot get the surface in the texture. hr=%x",
                  static_cast<unsigned>(hr));
        return false;
    }
    hr = surface->GetDesc(&desc);
    if (FAILED(hr)) {
        reportD3D("D3DERR:Error in SurfaceInfo::setFromTexture(). Cannot get the surface descriptor. hr=%x",
                  static_cast<unsigned>(hr));
        return false;
    }
    pixelFormat = toPixelFormatNumber(desc.Format);
    // 0 marks a D3D format with no engine pixel-format number, which the copy routines cannot
    // write.
    if (pixelFormat == 0) {
        reportD3D("D3DERR:Error in SurfaceInfo::setFromTexture(). Detect unknown pixel format on surface.");
        return false;
    }
    return true;
}

// Releases whatever a lock left behind when unlockToWrite did not run or failed.
SurfaceLockerD3D::~SurfaceLockerD3D()
{
    releaseRef(temporaryTexture);
    releaseRef(locked);
    releaseRef(target);
}

bool SurfaceLockerD3D::lockToWrite(SurfaceInfo& info, IDirect3DDevice9* device, SurfaceLockerD3D& locker, int64_t x,
                                   int64_t y, int64_t width, int64_t height)
{
    if (info.surface == nullptr || device == nullptr)
        return false;
    // A locker can be reused: references from an earlier lock are dropped first, and then the
    // target takes its own reference.
    releaseRef(locker.temporaryTexture);
    releaseRef(locker.locked);
    releaseRef(locker.target);
    locker.target = info.surface;
    locker.target->AddRef();
    const D3DSURFACE_DESC& desc = info.desc;
    // The requested area is clipped into the surface. For example, on a 256-wide surface, x = -10
    // with width 100 gives left 0 and width 90, and x = 200 with width 100 gives left 200 and
    // width 56.
    const int64_t left = std::max<int64_t>(0, x);
    const int64_t top = std::max<int64_t>(0, y);
    locker.left = static_cast<int32_t>(std::min<int64_t>(left, desc.Width));
    locker.top = static_cast<int32_t>(std::min<int64_t>(top, desc.Height));
    locker.width = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(desc.Width, x + width) - left, INT32_MIN,
                                                            INT32_MAX));
    locker.height = static_cast<int32_t>(
        std::clamp<int64_t>(std::min<int64_t>(desc.Height, y + height) - top, INT32_MIN, INT32_MAX));

    // Surfaces outside the default pool, and dynamic ones, are locked in place. Other default-pool
    // surfaces are written to a system-memory copy of the same size and format, which is a texture
    // when the surface came from one and a plain offscreen surface otherwise.
    if (desc.Pool != D3DPOOL_DEFAULT || (desc.Usage & D3DUSAGE_DYNAMIC)) {
        locker.locked = locker.target;
        locker.locked->AddRef();
    } else if (info.fromTexture) {
        HRESULT hr = device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM,
                                           &locker.temporaryTexture, nullptr);
        if (FAILED(hr)) {
            locker.temporaryTexture = nullptr;
            reportD3D("D3DERR:Error in SurfaceLockerD3D::lockToWrite(). Cannot create a temporary texture.device=%p "
                      "sx=%d sy=%d fmt=0x%x hr=%x",
                      static_cast<void*>(device), static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                      static_cast<unsigned>(desc.Format), static_cast<unsigned>(hr));
            return false;
        }
        hr = locker.temporaryTexture->GetSurfaceLevel(0, &locker.locked);
        if (FAILED(hr)) {
            locker.locked = nullptr;
            reportD3D("D3DERR:Error in SurfaceLockerD3D::lockToWrite(). Cannot get the surface in the temporary "
                      "texture. hr=%x",
                      static_cast<unsigned>(hr));
            return false;
        }
    } else {
        const HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                               D3DPOOL_SYSTEMMEM, &locker.locked, nullptr);
        if (FAILED(hr)) {
            locker.locked = nullptr;
            reportD3D("D3DERR:Error in SurfaceLockerD3D::lockToWrite(). Cannot create a temporary surface.device=%p "
                      "sx=%d sy=%d fmt=0x%x hr=%x",
                      static_cast<void*>(device), static_cast<int>(desc.Width), static_cast<int>(desc.Height),
                      static_cast<unsigned>(desc.Format), static_cast<unsigned>(hr));
            return false;
        }
    }
    D3DLOCKED_RECT rect{};
    // The whole surface is locked, so bits points at its top-left corner, and the copy routines
    // are handed the destination x and y. D3DLOCK_DISCARD on a dynamic surface does not keep its
    // old contents.
    const HRESULT hr = locker.locked->LockRect(&rect, nullptr, (desc.Usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0u);
    if (FAILED(hr)) {
        reportD3D("D3DERR:Error in SurfaceLockerD3D::lockToWrite(). Cannot lock the surface. hr=%x",
                  static_cast<unsigned>(hr));
        return false;
    }
    locker.pitch = rect.Pitch;
    locker.bits = static_cast<uint8_t*>(rect.pBits);
    return true;
}

bool SurfaceLockerD3D::unlockToWrite(SurfaceLockerD3D& locker, IDirect3DDevice9* device)
{
    if (locker.locked == nullptr)
        return false;
    HRESULT hr = locker.locked->UnlockRect();
    if (FAILED(hr)) {
        reportD3D("D3DERR:Error in SurfaceLockerD3D::unlockToWrite(). Cannot unlock the surface. hr=%x",
                  static_cast<unsigned>(hr));
        return false;
    }
    locker.bits = nullptr;
    // Only the clipped rectangle of a staging copy is pushed to the target, at the same position.
    if (locker.locked != locker.target) {
        const RECT source{locker.left, locker.top, locker.left + locker.width, locker.top + locker.height};
        const POINT at{locker.left, locker.top};
        hr = device != nullptr ? device->UpdateSurface(locker.locked, &source, locker.target, &at) : D3DERR_INVALIDCALL;
        if (FAILED(hr)) {
            reportD3D("D3DERR:Error in SurfaceLockerD3D::unlockToWrite(). UpdateSurface failed. hr=%x",
                      static_cast<unsigned>(hr));
            return false;
        }
    }
    // The staging objects are dropped after a successful push. The target reference stays until
    // the next lock or the destructor.
    releaseRef(locker.locked);
    releaseRef(locker.temporaryTexture);
    return true;
}

// ---- copies ----

bool clipCopyRect(int64_t& dstX, int64_t& dstY, int64_t& srcX, int64_t& srcY, int64_t& width, int64_t& height,
                  int64_t dstWidth, int64_t dstHeight, int64_t srcWidth, int64_t srcHeight)
{
    // Clips against the destination first and then the source, moving the other side's start by
    // the same amount. For example, with a destination 100 wide, a source 80 wide, dstX -5, srcX 0
    // and width 90, the result is dstX 0, srcX 5 and width 85, then cut to 75 by the source edge.
    if (dstX < 0) {
        width += dstX;
        srcX -= dstX;
        dstX = 0;
    }
    if (dstY < 0) {
        height += dstY;
        srcY -= dstY;
        dstY = 0;
    }
    if (dstX + width > dstWidth)
        width = dstWidth - dstX;
    if (dstY + height > dstHeight)
        height = dstHeight - dstY;
    if (srcX < 0) {
        width += srcX;
        dstX -= srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        height += srcY;
        dstY -= srcY;
        srcY = 0;
    }
    if (srcX + width > srcWidth)
        width = srcWidth - srcX;
    if (srcY + height > srcHeight)
        height = srcHeight - srcY;
    // False means nothing is left to copy.
    return width >= 1 && height >= 1;
}

bool copyImageToTexture(IDirect3DTexture9* texture, const image::Image* image, IDirect3DDevice9* device,
                        int32_t level, int64_t dstX, int64_t dstY, int64_t srcX, int64_t srcY, int64_t width,
                        int64_t height)
{
    if (texture == nullptr || image == nullptr || device == nullptr)
        return false;
    SurfaceInfo info;
    if (!info.setFromTexture(texture, level)) {
        reportD3DText(kCopyNoSurface);
        return false;
    }
    // Source coordinates arrive relative to the image origin. Adding the origin turns them into
    // stored-pixel coordinates, so setData's negated origin becomes 0.
    srcX += image->originX;
    srcY += image->originY;
    // A copy clipped away entirely counts as success.
    if (!clipCopyRect(dstX, dstY, srcX, srcY, width, height, info.desc.Width, info.desc.Height, image->width,
                      image->height))
        return true;
    SurfaceLockerD3D locker;
    if (!SurfaceLockerD3D::lockToWrite(info, device, locker, dstX, dstY, width, height)) {
        reportD3DText(kCopyNoLock);
        return false;
    }
    // Every value now lies inside both buffers.
    copyImageToSurface(locker.bits, locker.pitch, info.pixelFormat, static_cast<int32_t>(dstX),
                       static_cast<int32_t>(dstY), static_cast<int32_t>(width), static_cast<int32_t>(height),
                       image->getPixelAddress(0, 0), image->getPitch(), image->getColorType(),
                       static_cast<int32_t>(srcX), static_cast<int32_t>(srcY));
    if (!SurfaceLockerD3D::unlockToWrite(locker, device)) {
        reportD3DText(kCopyNoUnlock);
        return false;
    }
    return true;
}

bool copyImageToTextureOverwrite(IDirect3DTexture9* texture, IDirect3DDevice9* device, int32_t level,
                                 const image::Image* image)
{
    if (texture == nullptr || device == nullptr || image == nullptr)
        return false;
    SurfaceInfo info;
    if (!info.setFromTexture(texture, level)) {
        reportD3DText(kCopyNoSurface);
        return false;
    }
    const int64_t surfaceWidth = info.desc.Width;
    const int64_t surfaceHeight = info.desc.Height;
    // An empty surface or an empty image counts as success with nothing written.
    if (surfaceWidth <= 0 || surfaceHeight <= 0 || image->width <= 0 || image->height <= 0)
        return true;
    // When the sizes match, the image is copied one to one. Otherwise it is scaled to fill the
    // whole level.
    if (image->width == surfaceWidth && image->height == surfaceHeight)
        return copyImageToTexture(texture, image, device, level, 0, 0, -static_cast<int64_t>(image->originX),
                                  -static_cast<int64_t>(image->originY), image->width, image->height);
    SurfaceLockerD3D locker;
    if (!SurfaceLockerD3D::lockToWrite(info, device, locker, 0, 0, surfaceWidth, surfaceHeight)) {
        reportD3DText(kCopyNoLock);
        return false;
    }
    const int32_t w = static_cast<int32_t>(surfaceWidth);
    const int32_t h = static_cast<int32_t>(surfaceHeight);
    copyImageToSurfaceScaled(locker.bits, locker.pitch, info.pixelFormat, 0, 0, w, h, 0, 0, w, h,
                             image->getPixelAddress(0, 0), image->getPitch(), image->getColorType(), 0, 0,
                             image->width, image->height, 0, 0, image->width, image->height);
    if (!SurfaceLockerD3D::unlockToWrite(locker, device)) {
        reportD3DText(kCopyNoUnlock);
        return false;
    }
    return true;
}

bool copyImageToTextureAllLevels(IDirect3DTexture9* texture, IDirect3DDevice9* device, const image::Image* image)
{
    if (texture == nullptr)
        return false;
    // Level-count failures stop at the first level that fails. The levels already written keep
    // their new contents.
    const int32_t levels = static_cast<int32_t>(texture->GetLevelCount());
    for (int32_t level = 0; level < levels; ++level)
        if (!copyImageToTextureOverwrite(texture, device, level, image))
            return false;
    return true;
}

} // namespace nuvo::d3d

// The device side of compat/testing/d3d9.h.
#include "compat/d3d9/objects.h"
#include "compat/testing/d3d9.h"

#include <cstring>

namespace compat::testing {

using compat::d3d9::Device;
using compat::d3d9::Surface;
using compat::d3d9::Texture;

// Byte offset of pixel (x, y) in a tightly packed row-major buffer; a format that formatInfo does
// not know is taken as 4 bytes per pixel. Example: width 10, 4 bytes, (3, 2) gives (2 * 10 + 3) *
// 4 = 92.
size_t Pixels::offset(UINT x, UINT y) const
{
    const compat::d3d9::FormatInfo* info = compat::d3d9::formatInfo(format);
    UINT bpp = info ? info->bytesPerPixel : 4;
    return (static_cast<size_t>(y) * width + x) * bpp;
}

// A null device is ignored; the queries below likewise answer false for null.
void loseDevice(IDirect3DDevice9* device, int lostAnswers)
{
    if (device)
        static_cast<Device*>(device)->lose(lostAnswers);
}

bool isDeviceLost(IDirect3DDevice9* device) { return device && static_cast<Device*>(device)->lost(); }

void setD3DStateCache(bool enabled) { compat::d3d9::setStateCacheEnabled(enabled); }

void setD3DWindowDrawing(bool enabled) { compat::d3d9::setWindowDrawingAllowed(enabled); }

bool backBufferInWindow(IDirect3DDevice9* device)
{
    return device && static_cast<Device*>(device)->backBufferInWindow();
}

bool dialogBoxMode(IDirect3DDevice9* device) { return device && static_cast<Device*>(device)->dialogBoxMode(); }

// Returns empty Pixels for a null surface, a depth surface or one without a known format.
// Otherwise the zeroed buffer covers the whole surface and is filled with rows width *
// bytesPerPixel apart, with no padding.
Pixels readSurface(IDirect3DSurface9* surface)
{
    Pixels out;
    auto* s = static_cast<Surface*>(surface);
    if (!s || s->isDepth() || !s->storage.format)
        return out;
    const auto& f = *s->storage.format;
    out.width = s->storage.width;
    out.height = s->storage.height;
    out.format = f.format;
    out.bytes.assign(static_cast<size_t>(out.width) * out.height * f.bytesPerPixel, 0);
    s->download(out.bytes.data(), out.width * f.bytesPerPixel);
    return out;
}

Pixels readTexture(IDirect3DTexture9* texture, UINT level)
{
    auto* t = static_cast<Texture*>(texture);
    // A level past the texture's count yields empty Pixels.
    if (!t || level >= t->levels.size())
        return Pixels{};
    return readSurface(t->levels[level].get());
}

Pixels readWindow(IDirect3DDevice9* device)
{
    Pixels out;
    auto* d = static_cast<Device*>(device);
    if (!d || !d->makeCurrent())
        return out;
    int width = 0, height = 0;
    d->context()->drawableSize(width, height);
    if (width <= 0 || height <= 0)
        return out;
    const compat::d3d9::GlFunctions& g = compat::d3d9::gl();
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    // Reads the default framebuffer's back buffer. GL_BGRA with the reversed 8_8_8_8 type matches
    // the byte order of D3DFMT_A8R8G8B8, and alignment 4 adds no padding because each row is width
    // * 4 bytes.
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g.ReadBuffer(GL_BACK);
    g.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, raw.data());
    out.width = static_cast<UINT>(width);
    out.height = static_cast<UINT>(height);
    out.format = D3DFMT_A8R8G8B8;
    out.bytes.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // OpenGL returns the bottom row first, so rows are copied in reverse to put row 0 at the top.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.bytes.data() + static_cast<size_t>(y) * row,
                    raw.data() + static_cast<size_t>(height - 1 - y) * row, row);
    // Byte 3 of each pixel is alpha; it is forced to 255 so the window always reads opaque.
    for (size_t i = 3; i < out.bytes.size(); i += 4)
        out.bytes[i] = 255;
    return out;
}

} // namespace compat::testing

/*
 * Implements Direct3D 9 surfaces, textures and vertex and index buffers over OpenGL textures,
 * renderbuffers and buffers, with a CPU copy wherever a lock must hand out memory. ResourceCount
 * splits references into an external count (AddRef and Release) and an internal one; an object
 * deletes itself only once both reach zero, and it holds one device reference while its external
 * count is above zero. Surfaces that are texture levels forward every count to their texture and
 * share its OpenGL texture at their level. Locks return the CPU copy, and unlocks copy the written
 * bytes into the OpenGL object.
 */
#include "compat/d3d9/objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace compat::d3d9 {
namespace {

// The texture unit uploads and read-backs bind to, apart from the units the
// drawing pipeline samples.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

// Drains every pending OpenGL error and reports whether any was GL_OUT_OF_MEMORY. It is called
// once before an allocation to clear older errors, so the call after it judges only errors from
// that allocation.
bool outOfMemory()
{
    bool oom = false;
    for (GLenum e = gl().GetError(); e != GL_NO_ERROR; e = gl().GetError())
        oom = oom || e == GL_OUT_OF_MEMORY;
    return oom;
}

// Any pool other than the three named ones, out-of-range values included, reads as SCRATCH; the
// name only goes into the live-object notes.
const char* poolName(D3DPOOL pool)
{
    switch (pool) {
    case D3DPOOL_DEFAULT: return "DEFAULT";
    case D3DPOOL_MANAGED: return "MANAGED";
    case D3DPOOL_SYSTEMMEM: return "SYSTEMMEM";
    default: return "SCRATCH";
    }
}

// Counts mip levels from the longer side down to 1. For 256x64 the side goes 256, 128, 64, 32, 16,
// 8, 4, 2, so there are 1 + 8 = 9 levels; 0x0 and 1x1 give 1.
UINT fullChain(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// Rejects any bit outside the known set, and READONLY combined with DISCARD.
bool lockFlagsValid(DWORD flags)
{
    const DWORD known = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD |
                        D3DLOCK_DONOTWAIT | D3DLOCK_NO_DIRTY_UPDATE;
    return (flags & ~known) == 0 && !((flags & D3DLOCK_READONLY) && (flags & D3DLOCK_DISCARD));
}

} // namespace

// ---- counts ----

ResourceCount::ResourceCount(Device* device, bool implicit) : device_(device), external_(implicit ? 0 : 1)
{
    // Implicit resources start with no external reference and take no device reference until their
    // first addExternal; the others start at one and hold the device from the start.
    if (!implicit)
        device_->AddRef();
}

// Only the step from 0 to 1 takes a device reference, so the device is held once however many
// external references exist. Returns the new count.
ULONG ResourceCount::addExternal()
{
    ULONG before = external_.fetch_add(1, std::memory_order_relaxed);
    if (before == 0)
        device_->AddRef();
    return before + 1;
}

ULONG ResourceCount::releaseExternal()
{
    // The decrement of the value fetch_sub returns gives the count after this release.
    ULONG left = external_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // device_ is copied first because the delete may free this object. The device is released
        // after the delete, so the destructor's untrack still runs against a live device.
        Device* device = device_;
        if (internal_.load(std::memory_order_acquire) == 0)
            delete this;
        device->Release();
    }
    return left;
}

// Internal references keep the object alive after the external count reaches zero, but they hold
// no device reference.
void ResourceCount::addInternal() { internal_.fetch_add(1, std::memory_order_relaxed); }

void ResourceCount::releaseInternal()
{
    // Deletes only when this was the last internal reference and no external ones remain;
    // otherwise the last releaseExternal deletes.
    if (internal_.fetch_sub(1, std::memory_order_acq_rel) == 1 && external_.load(std::memory_order_acquire) == 0)
        delete this;
}

// ---- surfaces ----

Surface::Surface(Device* device, Texture* containerTexture, UINT levelIndex, DWORD usageFlags, D3DPOOL poolKind,
                 bool implicit)
    : ResourceCount(device, implicit || containerTexture != nullptr), usage(usageFlags), pool(poolKind),
      container(containerTexture), level(levelIndex)
{
    // Only standalone surfaces are tracked and noted; level surfaces live and die in their
    // texture's levels vector.
    if (!container)
        device->track(this);
}

Surface::~Surface()
{
    releaseGl();
    if (!container) {
        device()->untrack(this);
        noteGone(this);
    }
}

void Surface::releaseGl()
{
    // A level surface never deletes the texture name, which belongs to its container; it only
    // zeroes it. If the context cannot be made current, the names are dropped without deletion.
    if (storage.renderbuffer && device()->makeCurrent())
        gl().DeleteRenderbuffers(1, &storage.renderbuffer);
    storage.renderbuffer = 0;
    if (!container && storage.texture && device()->makeCurrent())
        gl().DeleteTextures(1, &storage.texture);
    storage.texture = 0;
}

bool Surface::allocate(const FormatInfo& format, UINT width, UINT height)
{
    storage.format = &format;
    storage.width = width;
    storage.height = height;
    storage.pitch = rowPitch(format, width);
    // A CPU copy is kept for every pool except DEFAULT, and for DEFAULT surfaces made DYNAMIC.
    // LockRect depends on that copy.
    const bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    if (pool != D3DPOOL_DEFAULT || dynamic)
        storage.memory.assign(static_cast<size_t>(storage.pitch) * height, 0);
    if (!container) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %ux%u format %u pool %s", format.depth ? "depth-stencil" : "colour",
                      width, height, format.format, poolName(pool));
        noteLive(this, "Surface", text);
    }
    // Level surfaces use their texture's storage and system-memory surfaces need none, so both
    // stop here with success.
    if (container || pool == D3DPOOL_SYSTEMMEM)
        return true;
    if (!device()->makeCurrent())
        return false;
    outOfMemory();
    const GlFunctions& g = gl();
    if (format.depth) {
        g.GenRenderbuffers(1, &storage.renderbuffer);
        g.BindRenderbuffer(GL_RENDERBUFFER, storage.renderbuffer);
        g.RenderbufferStorage(GL_RENDERBUFFER, format.internalFormat, static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height));
        // If the 32-bit depth renderbuffer is refused, the 24-bit one is tried. storage.format
        // still names the format that was asked for, and the outOfMemory below judges only the
        // retry.
        if (g.GetError() != GL_NO_ERROR && format.internalFormat == GL_DEPTH_COMPONENT32)
            g.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(width),
                                  static_cast<GLsizei>(height));
        g.BindRenderbuffer(GL_RENDERBUFFER, 0);
        return !outOfMemory();
    }
    // Zero-filled data gives the new texture defined contents, sized with the same row pitch that
    // locks use.
    std::vector<uint8_t> zeros(static_cast<size_t>(storage.pitch) * height, 0);
    g.GenTextures(1, &storage.texture);
    g.ActiveTexture(kScratchUnit);
    g.BindTexture(GL_TEXTURE_2D, storage.texture);
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format.glFormat, format.glType, zeros.data());
    // MAX_LEVEL 0 with nearest filtering makes the single-level texture complete without mipmaps.
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.BindTexture(GL_TEXTURE_2D, 0);
    return !outOfMemory();
}

void Surface::upload(const uint8_t* rectStart, UINT pitch, UINT x, UINT y, UINT width, UINT height)
{
    // Surfaces without a texture (system memory, depth renderbuffers) and empty rectangles upload
    // nothing.
    if (!storage.texture || width == 0 || height == 0 || !device()->makeCurrent())
        return;
    const GlFunctions& g = gl();
    const FormatInfo& f = *storage.format;
    g.ActiveTexture(kScratchUnit);
    g.BindTexture(GL_TEXTURE_2D, storage.texture);
    // Alignment 1 stops OpenGL from assuming the pitch is a multiple of 4. ROW_LENGTH turns the
    // byte pitch into pixels (pitch 1024 at 4 bytes per pixel gives 256), so the upload can skip
    // the rest of each row outside the rectangle. Both are restored afterwards.
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / f.bytesPerPixel));
    g.TexSubImage2D(GL_TEXTURE_2D, storage.level, static_cast<GLint>(x), static_cast<GLint>(y),
                    static_cast<GLsizei>(width), static_cast<GLsizei>(height), f.glFormat, f.glType, rectStart);
    g.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g.BindTexture(GL_TEXTURE_2D, 0);
    // The scratch unit's active texture and binding changed, so the device state is marked dirty.
    device()->state.dirty = true;
}

void Surface::download(uint8_t* out, UINT pitch)
{
    const FormatInfo& f = *storage.format;
    // Without a texture, rows are copied from the CPU copy: width times bytes per pixel per row,
    // at the caller's pitch. A surface with no CPU copy writes nothing.
    if (!storage.texture) {
        for (UINT row = 0; row < storage.height && !storage.memory.empty(); ++row)
            std::memcpy(out + static_cast<size_t>(row) * pitch,
                        storage.memory.data() + static_cast<size_t>(row) * storage.pitch,
                        static_cast<size_t>(storage.width) * f.bytesPerPixel);
        return;
    }
    if (!device()->makeCurrent())
        return;
    // A back buffer shown in the window is read from the window rather than from its texture.
    if (this == device()->backBuffer() && device()->backBufferInWindow()) {
        device()->readBackBufferFromWindow(out, pitch);
        return;
    }
    const GlFunctions& g = gl();
    g.ActiveTexture(kScratchUnit);
    g.BindTexture(GL_TEXTURE_2D, storage.texture);
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / f.bytesPerPixel));
    // Reads the whole level, never a sub-rectangle, into `out` at the caller's pitch.
    g.GetTexImage(GL_TEXTURE_2D, storage.level, f.glFormat, f.glType, out);
    g.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    g.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g.BindTexture(GL_TEXTURE_2D, 0);
    device()->state.dirty = true;
}

HRESULT Surface::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    // All three interface IDs return the same pointer, with one added reference.
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DSurface9) {
        *object = static_cast<IDirect3DSurface9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void Surface::addInternal()
{
    // Level surfaces forward their counts to the container, so a texture and all its levels stay
    // alive together.
    if (container)
        container->addInternal();
    else
        ResourceCount::addInternal();
}

void Surface::releaseInternal()
{
    if (container)
        container->releaseInternal();
    else
        ResourceCount::releaseInternal();
}

// External references to a level surface count on its texture too.
ULONG Surface::AddRef() { return container ? container->AddRef() : addExternal(); }

ULONG Surface::Release() { return container ? container->Release() : releaseExternal(); }

HRESULT Surface::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device()->AddRef();
    *out = device();
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{storage.format->format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0,
                            storage.width, storage.height};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    HRESULT forced;
    // A forced result configured for this call name comes back before any check is done.
    if (takeForcedResult("LockRect", forced))
        return forced;
    // Nested locks, depth surfaces and invalid flags are refused.
    if (!out || locked || isDepth() || !lockFlagsValid(flags))
        return D3DERR_INVALIDCALL;
    // Default-pool memory is locked only when made for it.
    if (storage.memory.empty())
        return D3DERR_INVALIDCALL;
    // With no rectangle given, the whole surface is locked.
    RECT r{0, 0, static_cast<LONG>(storage.width), static_cast<LONG>(storage.height)};
    if (rect) {
        // The rectangle must be non-empty and lie inside the surface, with right and bottom
        // exclusive.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->right > static_cast<LONG>(storage.width) || rect->bottom > static_cast<LONG>(storage.height))
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    locked = true;
    lockedRect = r;
    lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
    out->Pitch = static_cast<INT>(storage.pitch);
    // pBits points at the rectangle's top-left inside the full-pitch copy. For left 8, top 2,
    // pitch 1024 and 4 bytes per pixel the offset is 2*1024 + 8*4 = 2080.
    out->pBits = storage.memory.data() + static_cast<size_t>(r.top) * storage.pitch +
                 static_cast<size_t>(r.left) * storage.format->bytesPerPixel;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    HRESULT forced;
    if (takeForcedResult("UnlockRect", forced))
        return forced;
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    // Only a writable lock on a surface with a texture uploads, and only the locked rectangle.
    // Passing the full row pitch makes upload skip the bytes outside it.
    if (!lockedReadOnly && storage.texture) {
        const RECT& r = lockedRect;
        upload(storage.memory.data() + static_cast<size_t>(r.top) * storage.pitch +
                   static_cast<size_t>(r.left) * storage.format->bytesPerPixel,
               storage.pitch, static_cast<UINT>(r.left), static_cast<UINT>(r.top), static_cast<UINT>(r.right - r.left),
               static_cast<UINT>(r.bottom - r.top));
    }
    return D3D_OK;
}

// ---- textures ----

Texture::Texture(Device* device, DWORD usageFlags, D3DPOOL poolKind)
    : ResourceCount(device, false), usage(usageFlags), pool(poolKind)
{
    device->track(this);
}

Texture::~Texture()
{
    // The level surfaces are destroyed first, zeroing their copies of the texture name, and then
    // the texture itself is deleted.
    levels.clear();
    releaseGl();
    device()->untrack(this);
    noteGone(this);
}

void Texture::releaseGl()
{
    if (glTexture && device()->makeCurrent())
        gl().DeleteTextures(1, &glTexture);
    glTexture = 0;
}

bool Texture::allocate(const FormatInfo& format, UINT width, UINT height, UINT levelCount)
{
    char text[96];
    std::snprintf(text, sizeof text, "%ux%u levels %u format %u pool %s", width, height, levelCount, format.format,
                  poolName(pool));
    noteLive(this, "Texture", text);
    // System-memory textures get level surfaces with CPU copies but no OpenGL texture.
    if (pool != D3DPOOL_SYSTEMMEM) {
        if (!device()->makeCurrent())
            return false;
        const GlFunctions& g = gl();
        outOfMemory();
        g.GenTextures(1, &glTexture);
        g.ActiveTexture(kScratchUnit);
        g.BindTexture(GL_TEXTURE_2D, glTexture);
        g.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // One zero buffer sized for level 0 serves every smaller level as the source data.
        std::vector<uint8_t> zeros(static_cast<size_t>(rowPitch(format, width)) * height, 0);
        for (UINT l = 0; l < levelCount; ++l)
            g.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLint>(format.internalFormat),
                         static_cast<GLsizei>(std::max(1u, width >> l)), static_cast<GLsizei>(std::max(1u, height >> l)),
                         0, format.glFormat, format.glType, zeros.data());
        // MAX_LEVEL limits sampling to the levels that were actually defined.
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levelCount - 1));
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.BindTexture(GL_TEXTURE_2D, 0);
        if (outOfMemory())
            return false;
    }
    for (UINT l = 0; l < levelCount; ++l) {
        // Level surfaces are made implicit, so they hold no device reference of their own, and
        // they share glTexture at their level. On failure the levels made so far stay in `levels`.
        auto surface = std::make_unique<Surface>(device(), this, l, usage, pool, true);
        surface->storage.texture = glTexture;
        surface->storage.level = static_cast<GLint>(l);
        if (!surface->allocate(format, std::max(1u, width >> l), std::max(1u, height >> l)))
            return false;
        levels.push_back(std::move(surface));
    }
    return true;
}

UINT textureLevelsFor(UINT width, UINT height, UINT levels)
{
    UINT chain = fullChain(width, height);
    // Zero asks for the full chain, and a count above the chain gives 0. For 64x64 the chain is 7:
    // 0 gives 7, 3 gives 3, 8 gives 0.
    return levels == 0 ? chain : (levels > chain ? 0 : levels);
}

HRESULT Texture::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
        riid == IID_IDirect3DTexture9) {
        *object = static_cast<IDirect3DTexture9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Texture::AddRef() { return addExternal(); }

ULONG Texture::Release() { return releaseExternal(); }

HRESULT Texture::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device()->AddRef();
    *out = device();
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    HRESULT forced;
    if (takeForcedResult("GetLevelDesc", forced))
        return forced;
    if (level >= levels.size() || !desc)
        return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    HRESULT forced;
    if (takeForcedResult("GetSurfaceLevel", forced))
        return forced;
    if (level >= levels.size() || !surface)
        return D3DERR_INVALIDCALL;
    // The reference returned with the level is taken on the texture, since a level's Release
    // forwards to its container.
    AddRef();
    *surface = levels[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// ---- vertex and index buffers ----

Buffer::Buffer(Device* device, bool isIndex, UINT size, DWORD usageFlags, DWORD fvfOrFormatValue, D3DPOOL poolKind)
    : ResourceCount(device, false), index(isIndex), length(size), usage(usageFlags), fvfOrFormat(fvfOrFormatValue),
      pool(poolKind)
{
    device->track(this);
}

Buffer::~Buffer()
{
    releaseGl();
    device()->untrack(this);
    noteGone(this);
}

void Buffer::releaseGl()
{
    // The converted copy is dropped before the buffer itself is deleted.
    dropConverted();
    if (glBuffer && device()->makeCurrent()) {
        gl().DeleteBuffers(1, &glBuffer);
        // The name may come back for another buffer: the pipeline binds again.
        device()->state.dirty = true;
    }
    glBuffer = 0;
}

void Buffer::dropConverted()
{
    // Deleting a buffer name marks the device state dirty; the record then goes back to its
    // default.
    if (converted.buffer && device()->makeCurrent()) {
        gl().DeleteBuffers(1, &converted.buffer);
        device()->state.dirty = true;
    }
    converted = Converted{};
}

void Buffer::indexRange(UINT start, UINT count, uint32_t& lowest, uint32_t& highest)
{
    // The cached ranges are valid only for the data version they were computed from; a
    // write-unlock bumps the version and so clears them.
    if (rangesVersion != version) {
        ranges.clear();
        rangesVersion = version;
    }
    // A piece drawn again with the same start and count reuses its stored minimum and maximum.
    for (const IndexRange& r : ranges)
        if (r.start == start && r.count == count) {
            lowest = r.lowest;
            highest = r.highest;
            return;
        }
    // If count is zero these starting values stay as they are: lowest UINT32_MAX, highest 0.
    lowest = UINT32_MAX;
    highest = 0;
    // Any format other than INDEX32 is read as 16-bit. `start` counts indices, so it is scaled by
    // the index size, and memcpy reads each value without alignment assumptions.
    if (fvfOrFormat == D3DFMT_INDEX32) {
        const uint8_t* at = memory.data() + static_cast<size_t>(start) * 4;
        for (UINT i = 0; i < count; ++i) {
            uint32_t v = 0;
            std::memcpy(&v, at + 4 * static_cast<size_t>(i), 4);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    } else {
        const uint8_t* at = memory.data() + static_cast<size_t>(start) * 2;
        for (UINT i = 0; i < count; ++i) {
            uint16_t v = 0;
            std::memcpy(&v, at + 2 * static_cast<size_t>(i), 2);
            lowest = std::min<uint32_t>(lowest, v);
            highest = std::max<uint32_t>(highest, v);
        }
    }
    // A buffer drawn in many pieces keeps the most recent ones.
    if (ranges.size() >= 64)
        ranges.erase(ranges.begin());
    ranges.push_back({start, count, lowest, highest});
}

bool Buffer::allocate()
{
    char text[96];
    std::snprintf(text, sizeof text, "%u bytes %s %u pool %s", length, index ? "format" : "fvf", fvfOrFormat,
                  poolName(pool));
    noteLive(this, index ? "IndexBuffer" : "VertexBuffer", text);
    // Every buffer keeps a zeroed CPU copy, which Lock hands out. System-memory buffers stop here
    // without an OpenGL buffer.
    memory.assign(length, 0);
    if (pool == D3DPOOL_SYSTEMMEM)
        return true;
    if (!device()->makeCurrent())
        return false;
    const GlFunctions& g = gl();
    outOfMemory();
    g.GenBuffers(1, &glBuffer);
    // Allocating through the copy-write binding leaves the vertex and index bindings untouched.
    // DYNAMIC usage picks the dynamic usage hint.
    g.BindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
    g.BufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), memory.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    g.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return !outOfMemory();
}

HRESULT Buffer::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 ||
        riid == (index ? IID_IDirect3DIndexBuffer9 : IID_IDirect3DVertexBuffer9)) {
        if (index)
            *object = static_cast<IDirect3DIndexBuffer9*>(this);
        else
            *object = static_cast<IDirect3DVertexBuffer9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Buffer::AddRef() { return addExternal(); }

ULONG Buffer::Release() { return releaseExternal(); }

HRESULT Buffer::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device()->AddRef();
    *out = device();
    return D3D_OK;
}

HRESULT Buffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    HRESULT forced;
    if (takeForcedResult("Lock", forced))
        return forced;
    // An offset equal to the length is allowed here; the size check that follows decides.
    if (!data || locked || !lockFlagsValid(flags) || offset > length)
        return D3DERR_INVALIDCALL;
    // A size of 0 means up to the end. With length 100 and offset 40 that is 60 bytes; a size of
    // 70 at that offset is refused.
    if (size == 0)
        size = length - offset;
    if (size > length - offset)
        return D3DERR_INVALIDCALL;
    locked = true;
    lockedOffset = offset;
    // Read-only locks record a size of 0, so Unlock neither bumps the version nor uploads. DISCARD
    // and NOOVERWRITE are only validated and hand out the same memory.
    lockedSize = (flags & D3DLOCK_READONLY) ? 0 : size;
    *data = memory.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::Unlock()
{
    HRESULT forced;
    if (takeForcedResult("Unlock", forced))
        return forced;
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    // A write bumps the version, which invalidates indexRange's cached ranges.
    if (lockedSize > 0)
        ++version;
    // Only the locked span is copied into the OpenGL buffer, through the copy-write binding.
    if (glBuffer && lockedSize > 0 && device()->makeCurrent()) {
        const GlFunctions& g = gl();
        g.BindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
        g.BufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(lockedOffset), static_cast<GLsizeiptr>(lockedSize),
                        memory.data() + lockedOffset);
        g.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    return D3D_OK;
}

// Both descriptors are filled from the same fields without checking which kind of buffer this is.
HRESULT Buffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvfOrFormat};
    return D3D_OK;
}

HRESULT Buffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{fvfOrFormat, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    return D3D_OK;
}

} // namespace compat::d3d9

/*
 * Implements the Direct3D 9 device on an OpenGL context tied to its window: it validates and
 * creates textures, buffers and surfaces, keeps the bound resources alive through internal
 * references taken by bind, stores fixed-function state in `state` and marks it dirty for the
 * drawing pipeline, and presents. The swap chain's back buffer lives either in its own texture
 * storage or directly in the window's default framebuffer (backInWindow_); bindRenderTarget
 * chooses, and moveBackBuffer copies the contents across whenever the choice changes. Loss is
 * tracked by lost_ and lostAnswers_, which TestCooperativeLevel reports and only a successful
 * Reset clears. Most entry points first ask takeForcedResult whether a result is forced for that
 * call name.
 */
#include "compat/d3d9/objects.h"

#include "compat/win32/debug.h"
#include "compat/win32/window.h"
#include "compat/win32/window_internal.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace compat::d3d9 {

// CreateTexture takes the result as the level count to allocate and rejects a zero result.
UINT textureLevelsFor(UINT width, UINT height, UINT levels);

namespace {

// Process-wide switch read by windowCanHoldBackBuffer: while false, every device keeps its back
// buffer in texture storage. Relaxed ordering is enough because the flag guards no other data.
std::atomic<bool> windowDrawing{true};

// Turns pixels of bytes R, G, B, A into B, G, R, A.
void swapRedAndBlue(uint8_t* row, UINT count)
{
    // Shared by the SSE2 loop and the scalar tail, so the tail finishes the last count % 4 pixels,
    // or every pixel when SSE2 is not compiled in.
    UINT i = 0;
#if defined(__SSE2__)
    // In each little-endian 32-bit pixel this keeps bytes 1 and 3, green and alpha, untouched.
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    // Four pixels, 16 bytes, per step with unaligned loads and stores, since rows carry no
    // alignment. With count 10 this loop handles pixels 0 to 7 and the tail swaps 8 and 9.
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(row + static_cast<size_t>(i) * 4);
        const __m128i v = _mm_loadu_si128(at);
        // Red is byte 0 and blue byte 2 after shifting down 16 bits; the store puts red into byte
        // 2 and blue into byte 0.
        const __m128i red = _mm_and_si128(v, low);
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(v, 16), low);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(_mm_slli_epi32(red, 16), blue)));
    }
#endif
    for (; i < count; ++i)
        std::swap(row[static_cast<size_t>(i) * 4], row[static_cast<size_t>(i) * 4 + 2]);
}

// Zero is excluded because 0 & (0 - 1) is also zero. 8 & 7 is 0, so 8 passes; 6 & 5 is 4, so 6
// fails.
bool isPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// An unchecked downcast; callers then compare the result's device() with this device before using
// it.
Surface* asSurface(IDirect3DSurface9* s) { return static_cast<Surface*>(s); }

} // namespace

bool windowDrawingAllowed() { return windowDrawing.load(std::memory_order_relaxed); }

void setWindowDrawingAllowed(bool allowed) { windowDrawing.store(allowed, std::memory_order_relaxed); }

// The reference taken on direct3d_ here is dropped at the very end of the destructor, after all GL
// work.
Device::Device(Direct3D* direct3d, UINT adapter, HWND focus, DWORD behavior, const D3DCAPS9& caps)
    : direct3d_(direct3d), adapter_(adapter), focus_(focus), behavior_(behavior), caps_(caps)
{
    direct3d_->AddRef();
    noteLive(this, "Device", "IDirect3DDevice9");
}

// resetBindings first drops sampler, stream and index bindings and points the target slots back at
// the swap chain; releaseSwapChain then lets those go. Full screen is only undone while the window
// still exists, and GL objects are only deleted when the context can still be made current.
Device::~Device()
{
    resetBindings();
    releaseSwapChain();
    if (fullscreen_ && gl_ && gl_->alive()) {
        SDL_SetWindowFullscreen(gl_->sdlWindow(), 0);
        compat::detail::setWindowBackBufferSize(window_, 0, 0);
    }
    if (gl_ && makeCurrent()) {
        const GlFunctions& g = gl();
        pipeline_.reset();
        g.BindFramebuffer(GL_FRAMEBUFFER, 0);
        g.DeleteFramebuffers(1, &drawFramebuffer_);
        g.DeleteFramebuffers(1, &readFramebuffer_);
        g.DeleteVertexArrays(1, &vertexArray_);
    }
    // A pipeline is still present here only when the context could not be made current above, so
    // it is told to forget before it is destroyed.
    if (pipeline_)
        pipeline_->forget();
    pipeline_.reset();
    gl_.reset();
    // Runs after gl_ is reset, so this device no longer holds its context when the sweep happens.
    sweepGlContexts();
    direct3d_->Release();
    noteGone(this);
}

// False both without a context and when it cannot be made current; every GL path below checks this
// before calling GL.
bool Device::makeCurrent() { return gl_ && gl_->makeCurrent(); }

// The device window falls back to the focus window. Creation fails when no context can be made
// current or when GL's maximum texture size is below caps_.MaxTextureWidth, so the caps never
// promise a size GL cannot hold.
HRESULT Device::initialize(const D3DPRESENT_PARAMETERS& parameters)
{
    window_ = parameters.hDeviceWindow ? parameters.hDeviceWindow : focus_;
    gl_ = GlContext::forWindow(window_);
    if (!gl_ || !makeCurrent())
        return D3DERR_NOTAVAILABLE;
    if (static_cast<DWORD>(gl_->maxTextureSize()) < caps_.MaxTextureWidth)
        return D3DERR_NOTAVAILABLE;
    const GlFunctions& g = gl();
    // These must exist before buildSwapChain, whose initial clear goes through bindRenderTarget
    // and may attach to drawFramebuffer_.
    g.GenFramebuffers(1, &drawFramebuffer_);
    g.GenFramebuffers(1, &readFramebuffer_);
    g.GenVertexArrays(1, &vertexArray_);
    pipeline_ = std::make_unique<Pipeline>();
    // Stored before buildSwapChain and applyWindowMode, which both read parameters_ rather than
    // the argument.
    parameters_ = parameters;
    HRESULT hr = buildSwapChain();
    if (FAILED(hr))
        return hr;
    state.softwareVertexProcessing = (behavior_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    applyWindowMode();
    return D3D_OK;
}

// Creates the back buffer and, when asked for, an automatic depth surface of the same size, each
// held by an internal reference. Any allocation failure tears both down and reports out of video
// memory. On success both are bound as targets, state is reset and the viewport covers the whole
// buffer: a 640x480 back buffer gives {0, 0, 640, 480, 0, 1}.
HRESULT Device::buildSwapChain()
{
    const D3DPRESENT_PARAMETERS& p = parameters_;
    backBuffer_ = new Surface(this, nullptr, 0, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, true);
    backBuffer_->addInternal();
    bool ok = backBuffer_->allocate(*formatInfo(p.BackBufferFormat), p.BackBufferWidth, p.BackBufferHeight);
    if (ok && p.EnableAutoDepthStencil) {
        autoDepth_ = new Surface(this, nullptr, 0, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, true);
        autoDepth_->addInternal();
        ok = autoDepth_->allocate(*formatInfo(p.AutoDepthStencilFormat), p.BackBufferWidth, p.BackBufferHeight);
    }
    if (!ok) {
        releaseSwapChain();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    bind(renderTarget_, backBuffer_);
    bind(depthStencil_, autoDepth_);
    // state.reset is told whether an automatic depth buffer exists.
    state.reset(p.EnableAutoDepthStencil != FALSE);
    state.viewport = D3DVIEWPORT9{0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
    state.softwareVertexProcessing = (behavior_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    // The back buffer starts black.
    if (makeCurrent()) {
        bindRenderTarget();
        const GlFunctions& g = gl();
        // Scissor and write masks are reset so the clear reaches every pixel whatever earlier
        // state left; depth clears to 1.0 and stencil to 0 only when there is an automatic depth
        // surface.
        g.Disable(GL_SCISSOR_TEST);
        g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g.DepthMask(GL_TRUE);
        g.StencilMask(0xFFu);
        g.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        g.ClearDepth(1.0);
        g.ClearStencil(0);
        g.Clear(GL_COLOR_BUFFER_BIT | (autoDepth_ ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0u));
    }
    return D3D_OK;
}

// Gives up this device's claim on the shared window and forgets that the back buffer was in it,
// without copying anything back. Targets are unbound through bind before the internal references
// go, and both pointers end null, so a second call does nothing.
void Device::releaseSwapChain()
{
    backInWindow_ = false;
    if (gl_ && gl_->windowHolder == this)
        gl_->windowHolder = nullptr;
    bind(renderTarget_, static_cast<Surface*>(nullptr));
    bind(depthStencil_, static_cast<Surface*>(nullptr));
    if (backBuffer_)
        backBuffer_->releaseInternal();
    if (autoDepth_)
        autoDepth_->releaseInternal();
    backBuffer_ = autoDepth_ = nullptr;
}

// Takes the new reference before dropping the old one and marks state dirty. Rebinding the pointer
// already in the slot returns early and leaves dirty untouched; binding null to a filled slot just
// releases the old value.
template <class T> void Device::bind(T*& slot, T* value)
{
    if (slot == value)
        return;
    if (value)
        value->addInternal();
    T* old = slot;
    slot = value;
    if (old)
        old->releaseInternal();
    state.dirty = true;
}

// Clears every sampler slot, the stream and the index buffer, and points the target slots back at
// the swap chain surfaces, which are null once releaseSwapChain has run.
void Device::resetBindings()
{
    for (Texture*& t : textures_)
        bind(t, static_cast<Texture*>(nullptr));
    bind(stream_, static_cast<Buffer*>(nullptr));
    bind(indices_, static_cast<Buffer*>(nullptr));
    streamOffset_ = streamStride_ = 0;
    bind(renderTarget_, backBuffer_);
    bind(depthStencil_, autoDepth_);
}

// Windowed mode leaves full screen only if it was entered. Full screen uses the adapter's display,
// falling back to display 0 when the adapter number is not below the display count: adapter 2 with
// two displays picks 0. Placement and move happen only on the first switch into full screen. The
// swap interval is 0 for immediate presentation, 1 otherwise.
void Device::applyWindowMode()
{
    if (!gl_ || !gl_->alive())
        return;
    SDL_Window* sdl = gl_->sdlWindow();
    if (parameters_.Windowed) {
        if (fullscreen_) {
            SDL_SetWindowFullscreen(sdl, 0);
            compat::detail::setWindowBackBufferSize(window_, 0, 0);
            fullscreen_ = false;
        }
    } else {
        int displays = SDL_GetNumVideoDisplays();
        int display = static_cast<int>(adapter_) < displays ? static_cast<int>(adapter_) : 0;
        if (!fullscreen_) {
            // Called while the window still has its windowed position and size, before the move
            // and resize below.
            compat::detail::keepWindowedPlacement(window_);
            // The window covers the display before full screen is asked for:
            // a desktop without a window manager ignores the request, and the
            // picture is then still shown over the whole display.
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
                SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
                SDL_SetWindowSize(sdl, bounds.w, bounds.h);
            } else {
                // Without usable display bounds the window is only centred on the chosen display.
                SDL_SetWindowPosition(sdl, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                                      static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
            }
        }
        // Desktop full screen keeps the display mode; the back buffer size goes to the window
        // layer instead.
        SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        compat::detail::setWindowBackBufferSize(window_, static_cast<int>(parameters_.BackBufferWidth),
                                                static_cast<int>(parameters_.BackBufferHeight));
        fullscreen_ = true;
    }
    gl_->setSwapInterval(parameters_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
}

// Decides whether drawing can go straight into the window's default framebuffer: the target must
// be the back buffer, the context must draw top down, the global switch must allow it, the swap
// effect must not be COPY, and no other device sharing the context may hold the window.
bool Device::windowCanHoldBackBuffer() const
{
    if (!renderTarget_ || renderTarget_ != backBuffer_ || !gl_ || !gl_->canDrawTopDown() || !windowDrawingAllowed() ||
        parameters_.SwapEffect == D3DSWAPEFFECT_COPY || (gl_->windowHolder && gl_->windowHolder != this))
        return false;
    int width = 0, height = 0;
    gl_->drawableSize(width, height);
    const SurfaceStorage& b = backBuffer_->storage;
    // Sizes must match exactly: an 800x600 back buffer in a 1024x768 drawable stays in storage and
    // Present scales it instead.
    if (width != static_cast<int>(b.width) || height != static_cast<int>(b.height))
        return false;
    const GlContext::WindowBits& bits = gl_->windowBits();
    if (bits.red != 8 || bits.green != 8 || bits.blue != 8)
        return false;
    // A back buffer without alpha reads alpha as one; the window's must not
    // keep what was drawn there.
    if (b.format->format == D3DFMT_X8R8G8B8 ? bits.alpha != 0
                                             : b.format->format != D3DFMT_A8R8G8B8 || bits.alpha != 8)
        return false;
    // With no depth surface bound the window itself must have neither depth nor stencil bits.
    if (!depthStencil_)
        return bits.depth == 0 && bits.stencil == 0;
    // Only the automatic depth surface can pair with the window; an app-created depth surface
    // keeps the back buffer in storage.
    if (depthStencil_ != autoDepth_)
        return false;
    const FormatInfo& d = *autoDepth_->storage.format;
    // D16 formats need at least 16 window depth bits, others 24, and stencil formats 8 stencil
    // bits. A D24S8 surface with a 24/8 window passes; with a 24/0 window it fails.
    return bits.depth >= (d.internalFormat == GL_DEPTH_COMPONENT16 ? 16 : 24) && (!d.stencil || bits.stencil >= 8);
}

// Copies the back buffer, and when possible the automatic depth, between its texture storage and
// the window in the given direction, flipping rows on the way, then records where the contents now
// live.
void Device::moveBackBuffer(bool toWindow)
{
    const GlFunctions& g = gl();
    const GLint w = static_cast<GLint>(backBuffer_->storage.width), h = static_cast<GLint>(backBuffer_->storage.height);
    // Toward the window the storage is the read side and the window the draw side; the other way
    // round when moving back.
    const GLuint own = toWindow ? readFramebuffer_ : drawFramebuffer_;
    const GLenum ownTarget = toWindow ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
    const GLenum windowTarget = toWindow ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
    g.BindFramebuffer(ownTarget, own);
    g.FramebufferTexture2D(ownTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer_->storage.texture, 0);
    // Depth is carried only when the automatic surface has a renderbuffer and the window has depth
    // bits.
    const bool depth = autoDepth_ && autoDepth_->storage.renderbuffer && gl_->windowBits().depth > 0;
    // Detached first so a depth renderbuffer left from an earlier call is not still attached when
    // no depth is copied now.
    g.FramebufferRenderbuffer(ownTarget, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depth)
        g.FramebufferRenderbuffer(ownTarget,
                                  autoDepth_->storage.format->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, autoDepth_->storage.renderbuffer);
    if (toWindow) {
        g.ReadBuffer(GL_COLOR_ATTACHMENT0);
        g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        g.DrawBuffer(GL_BACK);
    } else {
        g.DrawBuffer(GL_COLOR_ATTACHMENT0);
        g.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        g.ReadBuffer(GL_BACK);
    }
    (void)windowTarget;
    // Cleared so a scissor or write mask set for drawing cannot cut the copy short.
    g.Disable(GL_SCISSOR_TEST);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.DepthMask(GL_TRUE);
    g.StencilMask(0xFFu);
    // Row 0 of the storage is the picture's top row, the window's top row is
    // its last.
    g.BlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Depth and stencil follow where their formats match (the blit refuses
    // others, which then start over at the next clear).
    if (depth)
        g.BlitFramebuffer(0, 0, w, h, 0, h, w, 0,
                          GL_DEPTH_BUFFER_BIT | (autoDepth_->storage.format->stencil ? GL_STENCIL_BUFFER_BIT : 0u),
                          GL_NEAREST);
    // Drains errors such as a refused depth blit so they do not surface in a later GetError.
    while (g.GetError() != GL_NO_ERROR) {
    }
    // Both depth attachments are removed so the private framebuffer is left without depth, and the
    // read binding goes back to the default.
    g.FramebufferRenderbuffer(ownTarget, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    g.FramebufferRenderbuffer(ownTarget, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    backInWindow_ = toWindow;
    // Framebuffer bindings changed, so the pipeline must set its own again.
    state.dirty = true;
}

// Brings window contents back into storage before something touches the storage directly; does
// nothing when the buffer is already there or no context can be made current.
void Device::backBufferToStorage()
{
    if (backInWindow_ && makeCurrent())
        moveBackBuffer(false);
}

// Reads the window's back buffer into caller memory with the caller's pitch. The row length is
// given in pixels: pitch 2560 at 4 bytes per pixel reads rows of 640. Pack settings go back to 0
// and 4 afterwards.
void Device::readBackBufferFromWindow(uint8_t* out, UINT pitch)
{
    const GlFunctions& g = gl();
    const FormatInfo& f = *backBuffer_->storage.format;
    const UINT height = backBuffer_->storage.height;
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g.ReadBuffer(GL_BACK);
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / f.bytesPerPixel));
    g.ReadPixels(0, 0, static_cast<GLsizei>(backBuffer_->storage.width), static_cast<GLsizei>(height), f.glFormat,
                 f.glType, out);
    g.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    g.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The window's rows run bottom up.
    const size_t rowBytes = static_cast<size_t>(backBuffer_->storage.width) * f.bytesPerPixel;
    std::vector<uint8_t> row(rowBytes);
    // Swaps rows pairwise from both ends; with height 5 it swaps 0 with 4 and 1 with 3, and row 2
    // stays in place.
    for (UINT top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = out + static_cast<size_t>(top) * pitch;
        uint8_t* b = out + static_cast<size_t>(bottom) * pitch;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

// Points drawing at the window when windowCanHoldBackBuffer allows it, moving the back buffer in
// on the first such bind; otherwise attaches the current target and depth surface to
// drawFramebuffer_.
void Device::bindRenderTarget()
{
    const GlFunctions& g = gl();
    if (windowCanHoldBackBuffer()) {
        // Claims the shared window so no other device moves its own back buffer in.
        gl_->windowHolder = this;
        if (!backInWindow_)
            moveBackBuffer(true);
        g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        g.DrawBuffer(GL_BACK);
        gl_->setTopDown(true);
        // A nonzero windowHeight tells Clear that scissor rows must count from the window's
        // bottom.
        state.windowHeight = static_cast<int32_t>(backBuffer_->storage.height);
        return;
    }
    // The window's contents return to storage only when the back buffer or automatic depth is
    // about to be drawn through the private framebuffer; drawing to some other target leaves them
    // in the window.
    if (backInWindow_ && (renderTarget_ == backBuffer_ || (depthStencil_ && depthStencil_ == autoDepth_)))
        moveBackBuffer(false);
    gl_->setTopDown(false);
    state.windowHeight = 0;
    g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    // Without a render target, texture 0 is attached, which detaches the colour image.
    GLuint colour = renderTarget_ ? renderTarget_->storage.texture : 0;
    GLint level = renderTarget_ ? renderTarget_->storage.level : 0;
    g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, level);
    GLuint depth = depthStencil_ ? depthStencil_->storage.renderbuffer : 0;
    bool stencil = depthStencil_ && depthStencil_->storage.format->stencil;
    // The combined attachment is cleared first, so switching to a depth-only surface leaves no old
    // stencil attached.
    g.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    g.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depth);
    g.DrawBuffer(GL_COLOR_ATTACHMENT0);
}

// Returns 0 for null or for a surface without a texture. Otherwise attaches the surface's level to
// readFramebuffer_ and leaves it bound for reading; callers rebind 0 when done.
GLuint Device::readFramebufferFor(Surface* surface)
{
    if (!surface || !surface->storage.texture)
        return 0;
    const GlFunctions& g = gl();
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->storage.texture,
                           surface->storage.level);
    g.ReadBuffer(GL_COLOR_ATTACHMENT0);
    return readFramebuffer_;
}

// lostAnswers_ counts how many TestCooperativeLevel calls still report DEVICELOST before NOTRESET;
// negative counts become 0. After lose(2) the answers are LOST, LOST, then NOTRESET until Reset.
void Device::lose(int lostAnswers)
{
    lost_ = true;
    lostAnswers_ = std::max(0, lostAnswers);
    dropConvertedVertices();
}

// Reset is refused while the app holds references to either swap chain surface or to any
// default-pool texture, surface or buffer; managed and system-memory resources never block. Swap
// chain surfaces are checked first and skipped in the loop.
bool Device::resourcesBlockReset() const
{
    if ((backBuffer_ && backBuffer_->externalCount() > 0) || (autoDepth_ && autoDepth_->externalCount() > 0))
        return true;
    for (ResourceCount* r : resources_) {
        if (r == backBuffer_ || r == autoDepth_ || r->externalCount() == 0)
            continue;
        if (auto* t = dynamic_cast<Texture*>(r); t && t->pool == D3DPOOL_DEFAULT)
            return true;
        if (auto* s = dynamic_cast<Surface*>(r); s && s->pool == D3DPOOL_DEFAULT)
            return true;
        if (auto* b = dynamic_cast<Buffer*>(r); b && b->pool == D3DPOOL_DEFAULT)
            return true;
    }
    return false;
}

// ---- IUnknown and device-wide calls ----

HRESULT Device::QueryInterface(REFIID riid, void** object)
{
    // Only IUnknown and the device interface are served; on any other request the out pointer is
    // cleared.
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        *object = static_cast<IDirect3DDevice9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Device::TestCooperativeLevel()
{
    HRESULT forced;
    if (takeForcedResult("TestCooperativeLevel", forced))
        return forced;
    // The order makes a lost device answer DEVICELOST lostAnswers_ times, then DEVICENOTRESET on
    // every later call.
    if (!lost_)
        return D3D_OK;
    if (lostAnswers_ > 0) {
        --lostAnswers_;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT Device::GetDirect3D(IDirect3D9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    direct3d_->AddRef();
    *out = direct3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* out)
{
    HRESULT forced;
    if (takeForcedResult("GetDeviceCaps", forced))
        return forced;
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = caps_;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    // Only swap chain 0 exists.
    if (swapChain != 0 || !mode)
        return D3DERR_INVALIDCALL;
    // Full screen keeps the desktop mode, so it reports the back buffer's size, refresh rate and
    // format as the mode.
    if (parameters_.Windowed)
        return direct3d_->GetAdapterDisplayMode(adapter_, mode);
    *mode = D3DDISPLAYMODE{parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                           parameters_.FullScreen_RefreshRateInHz, parameters_.BackBufferFormat};
    return D3D_OK;
}

// A forced failure leaves the device lost with no LOST answers left, so TestCooperativeLevel
// answers NOTRESET.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    HRESULT forced;
    if (takeForcedResult("Reset", forced)) {
        if (FAILED(forced)) {
            lost_ = true;
            lostAnswers_ = 0;
        }
        return forced;
    }
    if (!parameters)
        return D3DERR_INVALIDCALL;
    // As in Direct3D 9, a Reset that fails leaves the device lost until one
    // succeeds.
    auto fail = [this](HRESULT hr) {
        lost_ = true;
        lostAnswers_ = 0;
        return hr;
    };
    if (resourcesBlockReset())
        return fail(D3DERR_INVALIDCALL);
    // Completed on a copy, so a failure here leaves the caller's structure and the current swap
    // chain untouched.
    D3DPRESENT_PARAMETERS p = *parameters;
    HRESULT hr = direct3d_->completeParameters(adapter_, focus_, p, currentProfile());
    if (FAILED(hr))
        return fail(hr);
    if (!makeCurrent())
        return fail(D3DERR_DEVICELOST);
    // Teardown comes only after every check that can fail without side effects.
    resetBindings();
    releaseSwapChain();
    dropConvertedVertices();
    parameters_ = p;
    hr = buildSwapChain();
    if (FAILED(hr))
        return fail(hr);
    // An open scene does not survive a reset.
    inScene_ = false;
    lost_ = false;
    lostAnswers_ = 0;
    applyWindowMode();
    *parameters = p;
    return D3D_OK;
}

// Source, destination and dirty regions are only accepted with the COPY swap effect, and an
// override window must be the device window itself.
HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void* dirtyRegion)
{
    HRESULT forced;
    if (takeForcedResult("Present", forced))
        return forced;
    if (lost_)
        return D3DERR_DEVICELOST;
    if ((sourceRect || destRect || dirtyRegion) && parameters_.SwapEffect != D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (destWindowOverride && destWindowOverride != window_)
        return D3DERR_INVALIDCALL;
    // A device whose window (and so its drawing context) is gone stays lost:
    // a reset cannot bring it back.
    if (!makeCurrent()) {
        lost_ = true;
        lostAnswers_ = 0;
        return D3DERR_DEVICELOST;
    }
    // Drawing already went into the window, so presenting is just a buffer swap.
    if (backInWindow_) {
        // Drawn in the window already.
        gl_->swap();
        state.dirty = true;
        return D3D_OK;
    }
    const GlFunctions& g = gl();
    int width = 0, height = 0;
    gl_->drawableSize(width, height);
    const int bw = static_cast<int>(parameters_.BackBufferWidth);
    const int bh = static_cast<int>(parameters_.BackBufferHeight);
    int x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (!parameters_.Windowed) {
        // Scaled to fit with black bars, as a mode change would show it.
        if (static_cast<long long>(width) * bh > static_cast<long long>(height) * bw) {
            int w = static_cast<int>(static_cast<long long>(height) * bw / bh);
            x0 = (width - w) / 2;
            x1 = x0 + w;
        } else {
            int h = static_cast<int>(static_cast<long long>(width) * bh / bw);
            y0 = (height - h) / 2;
            y1 = y0 + h;
        }
    }
    g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    g.DrawBuffer(GL_BACK);
    g.Disable(GL_SCISSOR_TEST);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_->setTopDown(false);
    // The window is cleared to opaque black only when the picture leaves bars uncovered.
    if (x0 != 0 || y0 != 0 || x1 != width || y1 != height) {
        g.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        g.Clear(GL_COLOR_BUFFER_BIT);
    }
    readFramebufferFor(backBuffer_);
    // Row 0 of the back buffer is its top row: flipped onto the window.
    const bool same = x1 - x0 == bw && y1 - y0 == bh;
    g.BlitFramebuffer(0, 0, bw, bh, x0, height - y0, x1, height - y1, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_->swap();
    state.dirty = true;
    return D3D_OK;
}

// Any index below BackBufferCount returns the same single surface; the back buffer type is
// ignored. The caller receives a new reference.
HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    if (!surface || swapChain != 0 || index >= parameters_.BackBufferCount || !backBuffer_)
        return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

// ---- resources ----

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared)
{
    HRESULT forced;
    if (takeForcedResult("CreateTexture", forced))
        return forced;
    // Shared handles are not supported.
    if (!texture || shared)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const FormatInfo* info = formatInfo(format);
    if (width == 0 || height == 0 || !info || !info->colour)
        return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // Only DYNAMIC and RENDERTARGET usage are accepted.
    if (usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    // Dynamic textures need the caps flag and cannot be managed or render targets.
    if ((usage & D3DUSAGE_DYNAMIC) &&
        (pool == D3DPOOL_MANAGED || (usage & D3DUSAGE_RENDERTARGET) || !(caps_.Caps2 & D3DCAPS2_DYNAMICTEXTURES)))
        return D3DERR_INVALIDCALL;
    // Render targets need the default pool and a format marked renderable.
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !info->renderable))
        return D3DERR_INVALIDCALL;
    if (width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    UINT levelCount = textureLevelsFor(width, height, levels);
    if (levelCount == 0)
        return D3DERR_INVALIDCALL;
    const bool pow2 = isPowerOfTwo(width) && isPowerOfTwo(height);
    // With POW2 set, a 100x64 texture is allowed only when NONPOW2CONDITIONAL is also set and it
    // has exactly one level; without that flag every non-power-of-two size fails.
    if ((caps_.TextureCaps & D3DPTEXTURECAPS_POW2) && !pow2 &&
        (!(caps_.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || levelCount != 1))
        return D3DERR_INVALIDCALL;
    if ((caps_.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height)
        return D3DERR_INVALIDCALL;
    auto* made = new Texture(this, usage, pool);
    // A failed allocation releases the new object through its own Release rather than deleting it.
    if (!made->allocate(*info, width, height, levelCount)) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE* shared)
{
    HRESULT forced;
    if (takeForcedResult("CreateVertexBuffer", forced))
        return forced;
    if (!buffer || shared)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Accepted usage flags; dynamic buffers cannot be managed.
    const DWORD known = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS |
                        D3DUSAGE_DYNAMIC;
    if (length == 0 || (usage & ~known) ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    auto* made = new Buffer(this, false, length, usage, fvf, pool);
    if (!made->allocate()) {
        // The cast picks the interface, so Release is called through the vertex buffer side of
        // Buffer.
        static_cast<IDirect3DVertexBuffer9*>(made)->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* shared)
{
    HRESULT forced;
    if (takeForcedResult("CreateIndexBuffer", forced))
        return forced;
    if (!buffer || shared)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    const DWORD known = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS |
                        D3DUSAGE_DYNAMIC;
    if (length == 0 || (usage & ~known) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    // Index buffers pass their index format where vertex buffers pass the FVF.
    auto* made = new Buffer(this, true, length, usage, format, pool);
    if (!made->allocate()) {
        static_cast<IDirect3DIndexBuffer9*>(made)->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD quality, BOOL, IDirect3DSurface9** surface, HANDLE* shared)
{
    HRESULT forced;
    if (takeForcedResult("CreateDepthStencilSurface", forced))
        return forced;
    if (!surface || shared)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = formatInfo(format);
    // Multisampling is not supported, the discard flag is ignored, and the format must pass the
    // adapter's depth-stencil check against X8R8G8B8. The surface always lives in the default
    // pool.
    if (width == 0 || height == 0 || !info || !info->depth || multiSample != D3DMULTISAMPLE_NONE || quality != 0 ||
        width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
        direct3d_->CheckDeviceFormat(adapter_, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, format) != D3D_OK)
        return D3DERR_INVALIDCALL;
    auto* made = new Surface(this, nullptr, 0, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false);
    if (!made->allocate(*info, width, height)) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = made;
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE* shared)
{
    HRESULT forced;
    if (takeForcedResult("CreateOffscreenPlainSurface", forced))
        return forced;
    if (!surface || shared)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = formatInfo(format);
    // Plain surfaces may live only in the default or system-memory pool and carry no usage flags.
    if (width == 0 || height == 0 || !info || !info->colour || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM) ||
        width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    auto* made = new Surface(this, nullptr, 0, 0, pool, false);
    if (!made->allocate(*info, width, height)) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = made;
    return D3D_OK;
}

// Copies a rectangle from a system-memory surface into a default-pool surface of the same format,
// neither locked nor depth.
HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                              const POINT* destPoint)
{
    HRESULT forced;
    if (takeForcedResult("UpdateSurface", forced))
        return forced;
    Surface* src = asSurface(source);
    Surface* dst = asSurface(destination);
    if (!src || !dst || src->device() != this || dst->device() != this)
        return D3DERR_INVALIDCALL;
    if (src->pool != D3DPOOL_SYSTEMMEM || dst->pool != D3DPOOL_DEFAULT || src->isDepth() || dst->isDepth() ||
        src->storage.format != dst->storage.format || src->locked || dst->locked)
        return D3DERR_INVALIDCALL;
    RECT r{0, 0, static_cast<LONG>(src->storage.width), static_cast<LONG>(src->storage.height)};
    if (sourceRect) {
        r = *sourceRect;
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            r.right > static_cast<LONG>(src->storage.width) || r.bottom > static_cast<LONG>(src->storage.height))
            return D3DERR_INVALIDCALL;
    }
    POINT at = destPoint ? *destPoint : POINT{0, 0};
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // A 64x32 rectangle placed at (200, 0) in a 256-wide surface ends at 264 and is refused.
    if (at.x < 0 || at.y < 0 || at.x + w > static_cast<LONG>(dst->storage.width) ||
        at.y + h > static_cast<LONG>(dst->storage.height))
        return D3DERR_INVALIDCALL;
    // Window contents come back into storage first, so the partial upload lands on the current
    // picture.
    if (dst == backBuffer_)
        backBufferToStorage();
    const UINT bpp = src->storage.format->bytesPerPixel;
    const uint8_t* from = src->storage.memory.data() + static_cast<size_t>(r.top) * src->storage.pitch +
                          static_cast<size_t>(r.left) * bpp;
    // The destination's CPU copy, when it has one, is updated too before the GPU upload.
    if (!dst->storage.memory.empty()) {
        for (LONG row = 0; row < h; ++row)
            std::memcpy(dst->storage.memory.data() + static_cast<size_t>(at.y + row) * dst->storage.pitch +
                            static_cast<size_t>(at.x) * bpp,
                        from + static_cast<size_t>(row) * src->storage.pitch, static_cast<size_t>(w) * bpp);
    }
    dst->upload(from, src->storage.pitch, static_cast<UINT>(at.x), static_cast<UINT>(at.y), static_cast<UINT>(w),
                static_cast<UINT>(h));
    return D3D_OK;
}

// Needs a render target source and a system-memory destination of the same size and format that is
// not locked.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    HRESULT forced;
    if (takeForcedResult("GetRenderTargetData", forced))
        return forced;
    Surface* src = asSurface(renderTarget);
    Surface* dst = asSurface(destination);
    if (!src || !dst || src->device() != this || dst->device() != this || !src->isRenderTarget() ||
        dst->pool != D3DPOOL_SYSTEMMEM || src->storage.format != dst->storage.format ||
        src->storage.width != dst->storage.width || src->storage.height != dst->storage.height || dst->locked)
        return D3DERR_INVALIDCALL;
    // Argument errors are still reported while lost.
    if (lost_)
        return D3DERR_DEVICELOST;
    if (!makeCurrent())
        return D3DERR_DEVICELOST;
    // A back buffer held in the window is read from there.
    if (src == backBuffer_ && backInWindow_) {
        readBackBufferFromWindow(dst->storage.memory.data(), dst->storage.pitch);
        return D3D_OK;
    }
    const GlFunctions& g = gl();
    const FormatInfo& f = *src->storage.format;
    readFramebufferFor(src);
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(dst->storage.pitch / f.bytesPerPixel));
    // Drivers hand 8-bit channels over in their own red-first order much
    // faster than turned to blue first: read so and swap in place.
    const bool swap = f.glType == GL_UNSIGNED_INT_8_8_8_8_REV && f.glFormat == GL_BGRA;
    g.ReadPixels(0, 0, static_cast<GLsizei>(src->storage.width), static_cast<GLsizei>(src->storage.height),
                 swap ? GL_RGBA : f.glFormat, swap ? GL_UNSIGNED_BYTE : f.glType, dst->storage.memory.data());
    g.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    g.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The swap covers width pixels of each row, not the padding up to the pitch.
    if (swap)
        for (UINT y = 0; y < src->storage.height; ++y)
            swapRedAndBlue(dst->storage.memory.data() + static_cast<size_t>(y) * dst->storage.pitch, src->storage.width);
    return D3D_OK;
}

// ---- targets and scenes ----

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    HRESULT forced;
    if (takeForcedResult("SetRenderTarget", forced))
        return forced;
    Surface* s = asSurface(surface);
    // Any index below NumSimultaneousRTs addresses the same single slot; a null surface is
    // refused.
    if (index >= caps_.NumSimultaneousRTs || !s || s->device() != this || !s->isRenderTarget())
        return D3DERR_INVALIDCALL;
    bind(renderTarget_, s);
    // The viewport resets to the whole new target: a 256x128 surface gives {0, 0, 256, 128, 0, 1}.
    state.viewport = D3DVIEWPORT9{0, 0, s->storage.width, s->storage.height, 0.0f, 1.0f};
    state.dirty = true;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    HRESULT forced;
    if (takeForcedResult("GetRenderTarget", forced))
        return forced;
    if (!surface || index >= caps_.NumSimultaneousRTs)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // No bound target is reported as NOTFOUND, with the out pointer cleared.
    if (!renderTarget_)
        return D3DERR_NOTFOUND;
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    HRESULT forced;
    if (takeForcedResult("SetDepthStencilSurface", forced))
        return forced;
    Surface* s = asSurface(surface);
    // Null is accepted and unbinds the depth surface.
    if (s && (s->device() != this || !s->isDepth()))
        return D3DERR_INVALIDCALL;
    bind(depthStencil_, s);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    HRESULT forced;
    if (takeForcedResult("GetDepthStencilSurface", forced))
        return forced;
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!depthStencil_)
        return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    *surface = depthStencil_;
    return D3D_OK;
}

// Only the flag is tracked; nesting or ending without a begin is refused.
HRESULT Device::BeginScene()
{
    HRESULT forced;
    if (takeForcedResult("BeginScene", forced))
        return forced;
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    HRESULT forced;
    if (takeForcedResult("EndScene", forced))
        return forced;
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    HRESULT forced;
    if (takeForcedResult("Clear", forced))
        return forced;
    if ((count > 0 && !rects) || flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    // Depth or stencil clears need a bound depth surface, and stencil clears need a format with
    // stencil.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !depthStencil_->storage.format->stencil)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && (z < 0.0f || z > 1.0f))
        return D3DERR_INVALIDCALL;
    // Valid clears on a lost device, or without a current context, succeed doing nothing.
    if (lost_)
        return D3D_OK;
    if (!makeCurrent())
        return D3D_OK;
    const GlFunctions& g = gl();
    bindRenderTarget();
    g.Enable(GL_SCISSOR_TEST);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.DepthMask(GL_TRUE);
    g.StencilMask(0xFFFFFFFFu);
    // D3DCOLOR holds alpha, red, green, blue from the top byte down: 0xFF336699 clears to 0.2,
    // 0.4, 0.6 with alpha 1.
    g.ClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
    g.ClearDepth(z);
    g.ClearStencil(static_cast<GLint>(stencil));
    GLbitfield mask = ((flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0u) |
                      ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0u) |
                      ((flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0u);
    const D3DVIEWPORT9& vp = state.viewport;
    const LONG vx0 = static_cast<LONG>(vp.X), vy0 = static_cast<LONG>(vp.Y);
    const LONG vx1 = vx0 + static_cast<LONG>(vp.Width), vy1 = vy0 + static_cast<LONG>(vp.Height);
    // Rows run top to bottom in the target's memory, which is OpenGL's
    // bottom-up order read the other way: Direct3D's y is OpenGL's y.
    auto clearRect = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        // Each rectangle is clipped to the viewport; an empty result clears nothing.
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        if (x0 >= x1 || y0 >= y1)
            return;
        // The window's rows count from its bottom.
        const LONG sy = state.windowHeight ? state.windowHeight - y1 : y0;
        g.Scissor(x0, sy, x1 - x0, y1 - y0);
        g.Clear(mask);
    };
    // No rectangles means the whole viewport.
    if (count == 0)
        clearRect(vx0, vy0, vx1, vy1);
    for (DWORD i = 0; i < count; ++i)
        clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    g.Disable(GL_SCISSOR_TEST);
    state.dirty = true;
    return D3D_OK;
}

// ---- states ----

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* matrix)
{
    // Validation of the transform type is left to state.setTransform.
    if (!matrix || !state.setTransform(which, *matrix))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix)
{
    if (!matrix || !state.transform(which, *matrix))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    HRESULT forced;
    if (takeForcedResult("SetViewport", forced))
        return forced;
    if (!viewport || !renderTarget_)
        return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9& v = *viewport;
    // Sums are taken in 64 bits so X plus Width cannot wrap to a small value.
    const uint64_t right = static_cast<uint64_t>(v.X) + v.Width, bottom = static_cast<uint64_t>(v.Y) + v.Height;
    // The negated range tests also reject NaN depths; a render target must be bound.
    if (v.Width == 0 || v.Height == 0 || right > renderTarget_->storage.width ||
        bottom > renderTarget_->storage.height || !(v.MinZ >= 0.0f && v.MinZ <= 1.0f) ||
        !(v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    state.viewport = v;
    state.dirty = true;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    HRESULT forced;
    if (takeForcedResult("GetViewport", forced))
        return forced;
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    HRESULT forced;
    if (takeForcedResult("SetMaterial", forced))
        return forced;
    if (!material)
        return D3DERR_INVALIDCALL;
    state.material = *material;
    state.dirty = true;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = state.material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    HRESULT forced;
    if (takeForcedResult("SetLight", forced))
        return forced;
    if (!light || !state.setLight(index, *light))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (!light || !state.light(index, *light))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    // The state's answer is ignored, so enabling any index reports success.
    state.enableLight(index, enable != FALSE);
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    bool on = false;
    if (!enable || !state.lightEnabled(index, on))
        return D3DERR_INVALIDCALL;
    *enable = on ? TRUE : FALSE;
    return D3D_OK;
}

namespace {

// Render states the drawing pipeline applies; the others are kept and
// ignored, each named once in the debug output.
bool drawnState(DWORD which)
{
    switch (which) {
    case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ALPHATESTENABLE: case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND: case D3DRS_CULLMODE: case D3DRS_ZFUNC: case D3DRS_ALPHAREF: case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHABLENDENABLE: case D3DRS_FOGENABLE: case D3DRS_SPECULARENABLE: case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY:
    case D3DRS_TEXTUREFACTOR: case D3DRS_LIGHTING: case D3DRS_AMBIENT: case D3DRS_FOGVERTEXMODE:
    case D3DRS_COLORVERTEX: case D3DRS_LOCALVIEWER: case D3DRS_NORMALIZENORMALS: case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_VERTEXBLEND: case D3DRS_INDEXEDVERTEXBLENDENABLE: case D3DRS_COLORWRITEENABLE: case D3DRS_BLENDOP:
        return true;
    default:
        return false;
    }
}

void noteIgnoredState(DWORD which)
{
    // The set lives for the whole process under its own lock, so each state number is written
    // once.
    static std::mutex lock;
    static std::set<DWORD> named;
    std::lock_guard<std::mutex> hold(lock);
    if (!named.insert(which).second)
        return;
    OutputDebugStringA(("d3d9: render state " + std::to_string(which) + " is kept but not drawn\n").c_str());
}

} // namespace

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE which, DWORD value)
{
    HRESULT forced;
    if (takeForcedResult("SetRenderState", forced))
        return forced;
    // Unknown states and values are refused before any note is written.
    if (!state.setRenderState(which, value))
        return D3DERR_INVALIDCALL;
    if (!drawnState(which))
        noteIgnoredState(which);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE which, DWORD* value)
{
    HRESULT forced;
    if (takeForcedResult("GetRenderState", forced))
        return forced;
    if (!value || !state.renderState(which, *value))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    // An empty slot returns null with success.
    if (!texture || stage >= kSamplers)
        return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    HRESULT forced;
    if (takeForcedResult("SetTexture", forced))
        return forced;
    if (stage >= kSamplers)
        return D3DERR_INVALIDCALL;
    // Every texture of this module is a Texture.
    Texture* t = texture ? static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture)) : nullptr;
    if (t && t->device() != this)
        return D3DERR_INVALIDCALL;
    bind(textures_[stage], t);
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || !state.textureStageState(stage, type, *value))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return state.setTextureStageState(stage, type, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value || !state.samplerState(sampler, type, *value))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    return state.setSamplerState(sampler, type, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Mixed devices switch freely; the others succeed only when asked for the mode they already have.
HRESULT Device::SetSoftwareVertexProcessing(BOOL software)
{
    // Only a mixed device switches; the others keep what they were made with.
    if (behavior_ & D3DCREATE_MIXED_VERTEXPROCESSING) {
        state.softwareVertexProcessing = software != FALSE;
        state.dirty = true;
        return D3D_OK;
    }
    return (software != FALSE) == state.softwareVertexProcessing ? D3D_OK : D3DERR_INVALIDCALL;
}

BOOL Device::GetSoftwareVertexProcessing() { return state.softwareVertexProcessing ? TRUE : FALSE; }

HRESULT Device::SetFVF(DWORD fvf)
{
    // Any value is stored without checks.
    state.fvf = fvf;
    state.dirty = true;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = state.fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    HRESULT forced;
    if (takeForcedResult("SetStreamSource", forced))
        return forced;
    Buffer* b = buffer ? static_cast<Buffer*>(buffer) : nullptr;
    // Every stream number below MaxStreams shares one slot; the offset is stored without checks
    // and the stride is capped by the caps.
    if (stream >= caps_.MaxStreams || (b && b->device() != this) || stride > caps_.MaxStreamStride)
        return D3DERR_INVALIDCALL;
    bind(stream_, b);
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    // Reports the single shared slot whatever stream is asked for, adding a reference for the
    // caller.
    if (!buffer || !offset || !stride || stream >= caps_.MaxStreams)
        return D3DERR_INVALIDCALL;
    *buffer = stream_;
    if (stream_)
        stream_->AddRef();
    *offset = streamOffset_;
    *stride = streamStride_;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    HRESULT forced;
    if (takeForcedResult("SetIndices", forced))
        return forced;
    Buffer* b = buffer ? static_cast<Buffer*>(buffer) : nullptr;
    // Null is accepted and unbinds the index buffer.
    if (b && b->device() != this)
        return D3DERR_INVALIDCALL;
    bind(indices_, b);
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = indices_;
    // The cast picks the index buffer side of Buffer for AddRef.
    if (indices_)
        static_cast<IDirect3DIndexBuffer9*>(indices_)->AddRef();
    return D3D_OK;
}

} // namespace compat::d3d9

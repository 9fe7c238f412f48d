// The objects behind the interfaces: the factory, the device, and the
// resources with their storage. Kept apart: the state storage (state.h),
// the OpenGL context (gl.h), the resources (storage in system memory and in
// OpenGL objects) and the device that ties them together; the drawing
// pipeline reads the state and binds the resources' OpenGL objects.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "compat/d3d9/formats.h"
#include "compat/d3d9/gl.h"
#include "compat/d3d9/pipeline.h"
#include "compat/d3d9/state.h"
#include "compat/testing/d3d9.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace compat::d3d9 {

class Device;
class Texture;

// A forced result queued for the named call, if any.
bool takeForcedResult(const char* call, HRESULT& result);

// The live-object list of the testing interface.
void noteLive(const void* object, const char* kind, std::string description);
void noteGone(const void* object);

compat::testing::D3DProfile currentProfile();

// Whether devices may draw their back buffer straight into the window (on
// unless a test turns it off).
bool windowDrawingAllowed();
void setWindowDrawingAllowed(bool allowed);

// Counts of a resource: external references (the program's) keep the device
// alive; internal ones (the device's bindings) keep only the resource. The
// object goes when both reach zero. Resources a device makes itself (the back
// buffer, the automatic depth-stencil) start without external references.
class ResourceCount {
public:
    ResourceCount(Device* device, bool implicit);
    virtual ~ResourceCount() = default;
    ResourceCount(const ResourceCount&) = delete;
    ResourceCount& operator=(const ResourceCount&) = delete;

    ULONG addExternal();
    ULONG releaseExternal();
    virtual void addInternal();
    virtual void releaseInternal();
    ULONG externalCount() const { return external_.load(std::memory_order_acquire); }

    Device* device() const { return device_; }

private:
    Device* device_;
    std::atomic<ULONG> external_;
    std::atomic<ULONG> internal_{0};
};

// Where a surface's pixels live.
struct SurfaceStorage {
    const FormatInfo* format = nullptr;
    UINT width = 0;
    UINT height = 0;
    UINT pitch = 0;
    std::vector<uint8_t> memory; // system memory, managed copy or dynamic staging; empty otherwise
    GLuint texture = 0;          // colour in OpenGL: a texture (level `level`)
    GLint level = 0;
    GLuint renderbuffer = 0;     // depth-stencil in OpenGL
};

class Surface final : public IDirect3DSurface9, public ResourceCount {
public:
    // A surface of its own (plain, depth-stencil, back buffer) or level
    // `level` of a texture, which owns it and counts for it.
    Surface(Device* device, Texture* container, UINT level, DWORD usage, D3DPOOL pool, bool implicit);
    ~Surface() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect() override;

    // A level of a texture is bound for its texture.
    void addInternal() override;
    void releaseInternal() override;

    // Allocates the storage; false when OpenGL runs out of memory.
    bool allocate(const FormatInfo& format, UINT width, UINT height);
    void releaseGl();

    SurfaceStorage storage;
    DWORD usage;
    D3DPOOL pool;
    Texture* container;
    UINT level;
    bool locked = false;
    RECT lockedRect{};
    bool lockedReadOnly = false;

    bool isDepth() const { return storage.format && storage.format->depth; }
    bool isRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }
    // Writes a rectangle of system memory laid out with `pitch` into the
    // OpenGL copy at (x, y).
    void upload(const uint8_t* bytes, UINT pitch, UINT x, UINT y, UINT width, UINT height);
    // Reads the whole OpenGL copy into `out` (rows top to bottom, `pitch`).
    void download(uint8_t* out, UINT pitch);
};

class Texture final : public IDirect3DTexture9, public ResourceCount {
public:
    Texture(Device* device, DWORD usage, D3DPOOL pool);
    ~Texture() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override;

    bool allocate(const FormatInfo& format, UINT width, UINT height, UINT levelCount);
    void releaseGl();

    DWORD usage;
    D3DPOOL pool;
    GLuint glTexture = 0;
    std::vector<std::unique_ptr<Surface>> levels;
};

class Buffer final : public IDirect3DVertexBuffer9, public IDirect3DIndexBuffer9, public ResourceCount {
public:
    Buffer(Device* device, bool index, UINT length, DWORD usage, DWORD fvfOrFormat, D3DPOOL pool);
    ~Buffer() override;

    // Both interfaces share one IUnknown implementation.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override
    {
        return index ? D3DRTYPE_INDEXBUFFER : D3DRTYPE_VERTEXBUFFER;
    }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    bool allocate();
    void releaseGl();

    bool index;
    UINT length;
    DWORD usage;
    DWORD fvfOrFormat; // the FVF of a vertex buffer, the D3DFORMAT of an index buffer
    D3DPOOL pool;
    std::vector<uint8_t> memory; // every pool keeps the bytes; OpenGL gets them at Unlock
    GLuint glBuffer = 0;
    bool locked = false;
    UINT lockedOffset = 0;
    UINT lockedSize = 0;
    uint64_t version = 0; // raised by every write

    // A vertex buffer's vertices in the pipeline's inner layout, kept in an
    // OpenGL buffer while the bytes and what their conversion reads stay the
    // same: the format, the stride, the stream offset within a stride (whole
    // strides of offset just skip vertices) and stage 0's coordinate set.
    struct Converted {
        GLuint buffer = 0;
        uint64_t version = 0;
        DWORD fvf = 0;
        UINT stride = 0;
        UINT phase = 0;
        UINT texSet = 0;
        UINT count = 0;
        bool valid = false;
    } converted;
    // An index buffer's smallest and largest index over ranges already
    // drawn, for the current bytes.
    struct IndexRange {
        UINT start, count;
        uint32_t lowest, highest;
    };
    std::vector<IndexRange> ranges;
    uint64_t rangesVersion = 0;
    // Forgets the converted vertices and their OpenGL buffer.
    void dropConverted();
    // The smallest and largest of `count` indices from `start` (inside the
    // buffer), looked up again only after a write.
    void indexRange(UINT start, UINT count, uint32_t& lowest, uint32_t& highest);
};

class Direct3D final : public IDirect3D9, public compat::com::RefCount {
public:
    Direct3D();
    ~Direct3D() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    UINT STDMETHODCALLTYPE GetAdapterCount() override;
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                   D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                               D3DDISPLAYMODE* displayMode) override;
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                              D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                                D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                         BOOL windowed, D3DMULTISAMPLE_TYPE multiSample,
                                                         DWORD* qualityLevels) override;
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                     D3DFORMAT renderTargetFormat,
                                                     D3DFORMAT depthStencilFormat) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                           D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    // The display modes of an adapter in one format; false for no adapter.
    bool modes(UINT adapter, D3DFORMAT format, std::vector<D3DDISPLAYMODE>& out);
    bool desktopMode(UINT adapter, D3DDISPLAYMODE& mode);
    // Checks presentation parameters for CreateDevice and Reset and fills in
    // what Direct3D fills in (sizes and format of a windowed back buffer, a
    // back-buffer count of 0).
    HRESULT completeParameters(UINT adapter, HWND focusWindow, D3DPRESENT_PARAMETERS& parameters,
                               const compat::testing::D3DProfile& profile);
    D3DCAPS9 capsFor(UINT adapter, const compat::testing::D3DProfile& profile) const;
};

// OpenGL state outside drawing: Clear, Present, uploads and read-backs bind
// framebuffers, a scratch texture unit (15), scissor and write masks as they
// need and raise state.dirty, so that drawing applies its own state again.
class Device final : public IDirect3DDevice9, public compat::com::RefCount {
public:
    Device(Direct3D* direct3d, UINT adapter, HWND focus, DWORD behavior, const D3DCAPS9& caps);
    ~Device() override;

    // Makes the OpenGL side and the back buffer for the parameters (already
    // checked and completed).
    HRESULT initialize(const D3DPRESENT_PARAMETERS& parameters);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                      const void* dirtyRegion) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface9** surface) override;
    void STDMETHODCALLTYPE SetDialogBoxMode(BOOL enable) override { dialogBoxMode_ = enable != FALSE; }

    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                        D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                          IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                            IDirect3DSurface9* destination, const POINT* destPoint) override;
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                                  IDirect3DSurface9* destination) override;

    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                    DWORD stencil) override;

    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) override;
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override;
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL software) override;
    BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override;
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override;
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                              UINT stride) override;
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                              UINT* stride) override;
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** buffer) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                                   UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                              UINT vertexStride) override;

    // For the resources and the testing interface.
    bool makeCurrent();
    void track(ResourceCount* resource) { resources_.insert(resource); }
    void untrack(ResourceCount* resource) { resources_.erase(resource); }
    const D3DCAPS9& caps() const { return caps_; }
    const std::shared_ptr<GlContext>& context() const { return gl_; }
    bool dialogBoxMode() const { return dialogBoxMode_; }
    void lose(int lostAnswers);
    bool lost() const { return lost_ || lossPending_; }
    // Binds a framebuffer that reads the colour surface; 0 when it has none.
    GLuint readFramebufferFor(Surface* surface);
    // Binds the draw framebuffer of the current render target and depth: the
    // window's own framebuffer, drawn top down, when it can hold the back
    // buffer (see windowCanHoldBackBuffer), else the target's texture.
    void bindRenderTarget();
    Surface* backBuffer() const { return backBuffer_; }
    // Whether the back buffer's pixels (and the automatic depth-stencil's)
    // are in the window's framebuffer rather than in their own storage.
    bool backBufferInWindow() const { return backInWindow_; }
    // Moves the back buffer and the automatic depth-stencil out of the
    // window into their own storage (for writes that go there).
    void backBufferToStorage();
    // Reads the back buffer out of the window in its format's layout, rows
    // top to bottom `pitch` bytes apart.
    void readBackBufferFromWindow(uint8_t* out, UINT pitch);

    DeviceState state;

private:
    HRESULT buildSwapChain();
    void releaseSwapChain();
    void resetBindings();
    void applyWindowMode();
    bool resourcesBlockReset() const;
    // Drawing into the back buffer goes straight to the window when nothing
    // tells the two apart: the drawable has the back buffer's size and
    // channels, the depth-stencil bound is the automatic one (or none) and
    // fits the window's, the swap effect does not copy, and no other device
    // on the window holds it. Present then only swaps.
    bool windowCanHoldBackBuffer() const;
    // Copies the back buffer (and the automatic depth-stencil) between its
    // storage and the window, turned upside down.
    void moveBackBuffer(bool toWindow);
    template <class T> void bind(T*& slot, T* value);
    // Checks a draw of `primitiveCount` primitives: D3D_OK with the layout
    // and vertex (or index) count, S_FALSE when nothing is to be drawn.
    HRESULT checkDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, VertexLayout& layout, UINT& count);
    void submit(D3DPRIMITIVETYPE type, const VertexLayout& layout, const uint8_t* source, UINT stride, UINT count,
                const std::vector<uint32_t>* indices);
    // The bound stream's vertices converted and kept in OpenGL for this draw's
    // state: their buffer and the inner vertex of the stream offset; false
    // when the draw streams instead (dynamic or system-memory buffers,
    // vertices blended on the CPU).
    bool storedVertices(const VertexLayout& layout, GLuint& buffer, GLint& skip);
    // Drops every buffer's converted vertices (their OpenGL buffers go too).
    void dropConvertedVertices();

    Direct3D* direct3d_;
    UINT adapter_;
    HWND focus_;
    HWND window_ = nullptr;
    DWORD behavior_;
    D3DCAPS9 caps_;
    D3DPRESENT_PARAMETERS parameters_{};
    std::shared_ptr<GlContext> gl_;
    GLuint drawFramebuffer_ = 0;
    GLuint readFramebuffer_ = 0;
    GLuint vertexArray_ = 0;
    std::unique_ptr<Pipeline> pipeline_;
    std::vector<InnerVertex> inner_;
    bool fullscreen_ = false;
    bool backInWindow_ = false;

    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    Texture* textures_[kSamplers] = {};
    Buffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    Buffer* indices_ = nullptr;

    std::set<ResourceCount*> resources_;
    bool inScene_ = false;
    bool lost_ = false;
    bool lossPending_ = false;
    int lostAnswers_ = 0;
    bool dialogBoxMode_ = false;
};

} // namespace compat::d3d9

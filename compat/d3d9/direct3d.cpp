/*
 * Implements the IDirect3D9 object on top of the Windows display settings, together with the test
 * hooks that steer it. Adapters are display devices found by name, and their modes, formats and
 * caps come from the current display settings filtered through a shared profile that tests can
 * replace. Most public calls first consult a per-call queue of forced results, so a test can make
 * the next call of a given name return a chosen HRESULT. CreateDevice runs the presentation
 * parameters through the same checks the query methods expose, completes them, and only then
 * builds a Device. Objects are recorded in a live-object table between noteLive and noteGone.
 */
#include "compat/d3d9/objects.h"

#include "compat/win32/display.h"
#include "compat/win32/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

namespace compat::d3d9 {
namespace {

// Guards profileStore; every read goes through currentProfile and every write through
// setD3DProfile, both under this lock.
std::mutex profileLock;
// The profile is heap-allocated and never deleted, so it stays usable even from code that runs
// during static destruction.
compat::testing::D3DProfile& profileStore()
{
    static auto* p = new compat::testing::D3DProfile;
    return *p;
}

// Guards forcedResults and keeps its updates in step with forcedCount.
std::mutex forcedLock;
// Total number of queued forced results across all call names; zero lets takeForcedResult return
// without taking the lock.
std::atomic<int> forcedCount{0};
// Maps a call name to a FIFO of HRESULTs that the next calls of that name return instead of doing
// their work.
std::map<std::string, std::deque<HRESULT>>& forcedResults()
{
    static auto* m = new std::map<std::string, std::deque<HRESULT>>;
    return *m;
}

// Guards liveObjects, which noteLive, noteGone and liveD3DObjects share.
std::mutex liveLock;
// Keyed by object address, so an address reused by a new object simply overwrites the old entry.
std::unordered_map<const void*, compat::testing::LiveD3DObject>& liveObjects()
{
    static auto* m = new std::unordered_map<const void*, compat::testing::LiveD3DObject>;
    return *m;
}

// Adapter ordinals are zero-based while display device names count from one: adapter 0 gives
// "\\.\DISPLAY1", adapter 1 gives "\\.\DISPLAY2".
std::string displayName(UINT adapter)
{
    char name[CCHDEVICENAME];
    std::snprintf(name, sizeof(name), "\\\\.\\DISPLAY%u", adapter + 1);
    return name;
}

// An adapter exists when its display device reports current settings; every query method uses this
// as its range check on the ordinal.
bool adapterExists(UINT adapter)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    return EnumDisplaySettingsA(displayName(adapter).c_str(), ENUM_CURRENT_SETTINGS, &mode) != FALSE;
}

// Maps a desktop bit depth to the format reported for it; with force16 every depth reports R5G6B5.
// Both 24 and 32 bits give X8R8G8B8, and depths such as 8 give D3DFMT_UNKNOWN, so those modes
// never match a requested format.
D3DFORMAT formatOfBits(DWORD bits, bool force16)
{
    if (force16)
        return D3DFMT_R5G6B5;
    switch (bits) {
    case 32:
    case 24:
        return D3DFMT_X8R8G8B8;
    case 16:
        return D3DFMT_R5G6B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

bool contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f) { return std::find(list.begin(), list.end(), f) != list.end(); }

// Only these three formats are accepted as adapter (display) formats by the Check methods.
bool isDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5; }

// Groups formats by colour depth so a full-screen back buffer can be compared with the display;
// formats outside these two groups give 0.
UINT colourBits(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A2R10G10B10:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 16;
    default:
        return 0;
    }
}

} // namespace

// Pops the oldest forced result queued under this call name. Returns false, leaving result
// untouched, when nothing is queued for it; each forced result is consumed by exactly one call.
bool takeForcedResult(const char* call, HRESULT& result)
{
    // Relaxed fast path: with nothing queued anywhere, the common case skips the mutex entirely.
    if (forcedCount.load(std::memory_order_relaxed) == 0)
        return false;
    std::lock_guard<std::mutex> guard(forcedLock);
    auto it = forcedResults().find(call);
    if (it == forcedResults().end() || it->second.empty())
        return false;
    result = it->second.front();
    it->second.pop_front();
    // Kept equal to the total queue length so the fast path above stays correct.
    forcedCount.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

// Records or replaces the entry for this address; description is moved in to avoid a copy.
void noteLive(const void* object, const char* kind, std::string description)
{
    std::lock_guard<std::mutex> guard(liveLock);
    liveObjects()[object] = compat::testing::LiveD3DObject{kind, std::move(description)};
}

void noteGone(const void* object)
{
    std::lock_guard<std::mutex> guard(liveLock);
    liveObjects().erase(object);
}

// Returns a copy taken under the lock, so callers can read the profile afterwards without holding
// it while tests change it.
compat::testing::D3DProfile currentProfile()
{
    std::lock_guard<std::mutex> guard(profileLock);
    return profileStore();
}

// ---- IDirect3D9 ----

Direct3D::Direct3D() { noteLive(this, "Direct3D", "IDirect3D9"); }

Direct3D::~Direct3D() { noteGone(this); }

// Only IUnknown and IDirect3D9 are supported; on success the returned pointer carries a new
// reference, on failure it is set to null.
HRESULT Direct3D::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
        *object = static_cast<IDirect3D9*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Counts consecutive ordinals from 0 until the first one without a display device, so a gap in the
// display numbering ends the count there.
UINT Direct3D::GetAdapterCount()
{
    UINT count = 0;
    while (adapterExists(count))
        ++count;
    return count;
}

// The flags argument is ignored. The structure is zeroed before filling so every field not written
// below reads as zero.
HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    HRESULT forced;
    if (takeForcedResult("GetAdapterIdentifier", forced))
        return forced;
    if (!identifier || !adapterExists(adapter))
        return D3DERR_INVALIDCALL;
    std::memset(identifier, 0, sizeof(*identifier));
    std::snprintf(identifier->Driver, sizeof(identifier->Driver), "ro2 OpenGL 3.3");
    std::snprintf(identifier->Description, sizeof(identifier->Description), "Direct3D 9 over OpenGL 3.3");
    std::string name = displayName(adapter);
    std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "%s", name.c_str());
    // A fixed base plus the ordinal gives each adapter a distinct device identifier.
    identifier->DeviceIdentifier.Data1 = 0x726F3200u + adapter;
    return D3D_OK;
}

// Builds the list that EnumAdapterModes indexes and GetAdapterModeCount counts, so both must go
// through here to agree. Returns false only for a missing adapter; a valid adapter with no mode in
// the format gives true and an empty list.
bool Direct3D::modes(UINT adapter, D3DFORMAT format, std::vector<D3DDISPLAYMODE>& out)
{
    out.clear();
    std::string name = displayName(adapter);
    if (!adapterExists(adapter))
        return false;
    // The profile is read once, so a profile change during enumeration cannot mix formats within
    // one list.
    const bool force16 = currentProfile().desktop16Bit;
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // Enumerates every mode of the device; modes whose depth maps to a different format are
    // skipped.
    for (DWORD i = 0; EnumDisplaySettingsA(name.c_str(), i, &mode); ++i) {
        if (formatOfBits(mode.dmBitsPerPel, force16) != format)
            continue;
        D3DDISPLAYMODE m{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency, format};
        // 24- and 32-bit modes both map to X8R8G8B8, so the same width, height and refresh can
        // arrive twice; only the first is kept, in enumeration order.
        bool seen = false;
        for (const D3DDISPLAYMODE& o : out)
            seen = seen || (o.Width == m.Width && o.Height == m.Height && o.RefreshRate == m.RefreshRate);
        if (!seen)
            out.push_back(m);
    }
    return true;
}

// The reported format may be D3DFMT_UNKNOWN when the desktop depth is one formatOfBits does not
// map.
bool Direct3D::desktopMode(UINT adapter, D3DDISPLAYMODE& out)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsA(displayName(adapter).c_str(), ENUM_CURRENT_SETTINGS, &mode))
        return false;
    out = D3DDISPLAYMODE{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency,
                         formatOfBits(mode.dmBitsPerPel, currentProfile().desktop16Bit)};
    return true;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    std::vector<D3DDISPLAYMODE> list;
    modes(adapter, format, list);
    return static_cast<UINT>(list.size());
}

// The mode list is rebuilt on every call, so an index is only meaningful while the display
// settings stay unchanged.
HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    HRESULT forced;
    if (takeForcedResult("EnumAdapterModes", forced))
        return forced;
    std::vector<D3DDISPLAYMODE> list;
    if (!displayMode || !modes(adapter, format, list))
        return D3DERR_INVALIDCALL;
    if (mode >= list.size())
        return D3DERR_INVALIDCALL;
    *displayMode = list[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    HRESULT forced;
    if (takeForcedResult("GetAdapterDisplayMode", forced))
        return forced;
    if (!mode || !desktopMode(adapter, *mode))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Order of checks: adapter ordinal (INVALIDCALL), then device type, adapter format, back-buffer
// format and depth match (NOTAVAILABLE). An adapter format other than the desktop's is accepted
// only if some mode exists in it.
HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                  BOOL windowed)
{
    HRESULT forced;
    if (takeForcedResult("CheckDeviceType", forced))
        return forced;
    if (!adapterExists(adapter))
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (!isDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    D3DDISPLAYMODE desktop{};
    // The result is ignored; if the query fails, desktop.Format stays zero and the mode-count test
    // below decides.
    desktopMode(adapter, desktop);
    if (adapterFormat != desktop.Format && GetAdapterModeCount(adapter, adapterFormat) == 0)
        return D3DERR_NOTAVAILABLE;
    const auto profile = currentProfile();
    // A windowed device may leave the back-buffer format unknown; it is then checked as the
    // adapter format.
    if (backBufferFormat == D3DFMT_UNKNOWN && windowed)
        backBufferFormat = adapterFormat;
    if (!contains(profile.backBufferFormats, backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    // A full-screen back buffer has the display's depth; a window converts
    // at Present.
    if (!windowed && colourBits(backBufferFormat) != colourBits(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Depth-stencil usage is decided on its own path; any other usage is checked as colour. Example:
// X1R5G5B5 with D3DUSAGE_RENDERTARGET fails because its table entry is not renderable, while the
// same format as a plain texture passes.
HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    HRESULT forced;
    if (takeForcedResult("CheckDeviceFormat", forced))
        return forced;
    if (!adapterExists(adapter))
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (!isDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    const auto profile = currentProfile();
    const FormatInfo* info = formatInfo(checkFormat);
    if (!info)
        return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        // Depth formats are offered only as surfaces, only if listed in the profile, and only with
        // no other usage bits.
        if (resourceType != D3DRTYPE_SURFACE || !info->depth || !contains(profile.depthFormats, checkFormat))
            return D3DERR_NOTAVAILABLE;
        return (usage & ~D3DUSAGE_DEPTHSTENCIL) == 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    if (!info->colour)
        return D3DERR_NOTAVAILABLE;
    const DWORD known = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING |
                        D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_WRAPANDMIP;
    // Any usage bit outside the known set makes the format unavailable rather than being ignored.
    if (usage & ~known)
        return D3DERR_NOTAVAILABLE;
    // Dynamic usage needs the profile to allow it and applies to textures only.
    if ((usage & D3DUSAGE_DYNAMIC) && (!profile.dynamicTextures || resourceType != D3DRTYPE_TEXTURE))
        return D3DERR_NOTAVAILABLE;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) && !info->renderable)
        return D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Only D3DMULTISAMPLE_NONE is supported, for any known format; it reports one quality level when a
// count is requested.
HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels)
{
    HRESULT forced;
    if (takeForcedResult("CheckDeviceMultiSampleType", forced))
        return forced;
    if (!adapterExists(adapter))
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (!formatInfo(surfaceFormat) || multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    if (qualityLevels)
        *qualityLevels = 1;
    return D3D_OK;
}

// The render-target format must be renderable and the depth format a listed depth format; their
// sizes are not compared with each other.
HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    HRESULT forced;
    if (takeForcedResult("CheckDepthStencilMatch", forced))
        return forced;
    if (!adapterExists(adapter))
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const FormatInfo* target = formatInfo(renderTargetFormat);
    const FormatInfo* depth = formatInfo(depthStencilFormat);
    if (!isDisplayFormat(adapterFormat) || !target || !target->renderable || !depth || !depth->depth ||
        !contains(currentProfile().depthFormats, depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Most caps are fixed; the profile supplies dynamic textures, hardware T&L, the fog mode bits
// (masked to the four fog flags), alpha compare caps, texture size and address caps, and the
// maximum texture size.
D3DCAPS9 Direct3D::capsFor(UINT adapter, const compat::testing::D3DProfile& p) const
{
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = adapter;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | (p.dynamicTextures ? D3DCAPS2_DYNAMICTEXTURES : 0u);
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWRASTERIZATION |
                (p.hardwareTransformAndLight ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0u);
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_SCISSORTEST |
                   D3DPRASTERCAPS_MIPMAPLODBIAS |
                   (p.fogCaps & (D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG |
                                 D3DPRASTERCAPS_ZFOG));
    c.ZCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x7FF;
    c.AlphaCmpCaps = p.alphaCmpCaps;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                  D3DPSHADECAPS_FOGGOURAUD;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP |
                    D3DPTEXTURECAPS_PROJECTED | p.textureSizeCaps;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = p.textureAddressCaps;
    c.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    c.MaxTextureWidth = c.MaxTextureHeight = p.maxTextureSize;
    c.MaxTextureRepeat = 8192;
    // The aspect-ratio limit equals the size limit, so any texture within the size limit passes
    // it.
    c.MaxTextureAspectRatio = p.maxTextureSize;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -32768.0f;
    c.GuardBandRight = c.GuardBandBottom = 32768.0f;
    c.StencilCaps = 0xFF;
    c.FVFCaps = 8;
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE |
                      D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED |
                      D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                      D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA;
    // Both stage limits follow the device's texture stage count, so they stay in step with it.
    c.MaxTextureBlendStages = kTextureStages;
    c.MaxSimultaneousTextures = kTextureStages;
    c.VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    c.MaxVertexBlendMatrices = 4;
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    // A single vertex stream, matching the one stream the device draws from.
    c.MaxStreams = 1;
    c.MaxStreamStride = 255;
    c.MasterAdapterOrdinal = adapter;
    c.NumberOfAdaptersInGroup = 1;
    c.NumSimultaneousRTs = 1;
    return c;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    HRESULT forced;
    if (takeForcedResult("GetDeviceCaps", forced))
        return forced;
    if (!caps || !adapterExists(adapter))
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    *caps = capsFor(adapter, currentProfile());
    return D3D_OK;
}

// Returns null for a missing adapter or one numbered at or beyond the monitor count.
HMONITOR Direct3D::GetAdapterMonitor(UINT adapter)
{
    if (!adapterExists(adapter))
        return nullptr;
    // Monitors are numbered as the adapters are.
    UINT count = static_cast<UINT>(GetSystemMetrics(SM_CMONITORS));
    // The handle's value is the ordinal plus one, so adapter 0 gives 1 and no adapter gives a null
    // handle.
    return adapter < count ? reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(adapter + 1)) : nullptr;
}

// Validates p and fills in its defaults in place; the caller passes a copy so a failure leaves the
// program's structure untouched. Returns D3DERR_INVALIDCALL for every rejection, even where a
// Check method reported NOTAVAILABLE.
HRESULT Direct3D::completeParameters(UINT adapter, HWND focusWindow, D3DPRESENT_PARAMETERS& p,
                                     const compat::testing::D3DProfile& profile)
{
    const D3DDEVTYPE type = D3DDEVTYPE_HAL;
    // The device window falls back to the focus window; one of them must be a live window.
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    if (!window || !IsWindow(window))
        return D3DERR_INVALIDCALL;
    D3DDISPLAYMODE desktop{};
    desktopMode(adapter, desktop);
    // Windowed: zero width or height takes the client area size, and an unknown format takes the
    // desktop format.
    if (p.Windowed) {
        RECT client{};
        GetClientRect(window, &client);
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = static_cast<UINT>(client.right - client.left);
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
        if (p.BackBufferFormat == D3DFMT_UNKNOWN)
            p.BackBufferFormat = desktop.Format;
    } else {
        std::vector<D3DDISPLAYMODE> list;
        // Mode lists hold display formats only, so an A8R8G8B8 back buffer is looked up among
        // X8R8G8B8 modes.
        modes(adapter, p.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : p.BackBufferFormat, list);
        bool found = false;
        // Width and height must match a mode exactly; a refresh rate of 0 matches any rate.
        // Example: 800x600 at 0 Hz matches an 800x600 mode at 75 Hz.
        for (const D3DDISPLAYMODE& m : list)
            found = found || (m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight &&
                              (p.FullScreen_RefreshRateInHz == 0 || p.FullScreen_RefreshRateInHz == m.RefreshRate));
        if (!found)
            return D3DERR_INVALIDCALL;
    }
    // Also catches a windowed device whose client area is empty.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > profile.maxTextureSize ||
        p.BackBufferHeight > profile.maxTextureSize)
        return D3DERR_INVALIDCALL;
    // Full screen: a 16-bit back buffer implies an R5G6B5 display, anything else X8R8G8B8.
    const D3DFORMAT adapterFormat = p.Windowed ? desktop.Format
                                               : (colourBits(p.BackBufferFormat) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
    if (CheckDeviceType(adapter, type, adapterFormat, p.BackBufferFormat, p.Windowed) != D3D_OK)
        return D3DERR_INVALIDCALL;
    // A count of 0 means one back buffer; at most three are allowed.
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    if (p.BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE || p.MultiSampleQuality != 0)
        return D3DERR_INVALIDCALL;
    // Accepts the swap effects from DISCARD through COPY, relying on their numeric order.
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil &&
        CheckDepthStencilMatch(adapter, type, adapterFormat, p.BackBufferFormat, p.AutoDepthStencilFormat) != D3D_OK)
        return D3DERR_INVALIDCALL;
    if (p.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT && p.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
        p.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return D3DERR_INVALIDCALL;

    return D3D_OK;
}

// Behaviour: the forced-result check runs before any argument is touched, so a forced failure
// leaves *device unchanged.
HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    HRESULT forced;
    if (takeForcedResult("CreateDevice", forced))
        return forced;
    if (!device || !parameters)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!adapterExists(adapter))
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Exactly one vertex-processing flag must be set; none or a combination is rejected.
    const DWORD vertexProcessing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                    D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                    D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vertexProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        vertexProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING && vertexProcessing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    const auto profile = currentProfile();
    // Hardware or mixed processing needs the profile to offer hardware transform and light.
    if (vertexProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !profile.hardwareTransformAndLight)
        return D3DERR_INVALIDCALL;
    // Work on a copy so the program's parameters are rewritten only after the device is fully
    // initialized.
    D3DPRESENT_PARAMETERS p = *parameters;
    HRESULT checked = completeParameters(adapter, focusWindow, p, profile);
    if (FAILED(checked))
        return checked;
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    // The device keeps the focus window when given, otherwise the device window.
    auto* created = new Device(this, adapter, focusWindow ? focusWindow : window, behaviorFlags,
                               capsFor(adapter, profile));
    HRESULT hr = created->initialize(p);
    if (FAILED(hr)) {
        // Release disposes of the half-built device; the program receives neither it nor completed
        // parameters.
        created->Release();
        return hr;
    }
    *parameters = p;
    *device = created;
    return D3D_OK;
}

} // namespace compat::d3d9

namespace compat::testing {

// Replaces the whole profile at once, so readers see either the old or the new one.
void setD3DProfile(const D3DProfile& profile)
{
    std::lock_guard<std::mutex> guard(compat::d3d9::profileLock);
    compat::d3d9::profileStore() = profile;
}

void resetD3DProfile() { setD3DProfile(D3DProfile{}); }

D3DProfile d3dProfile() { return compat::d3d9::currentProfile(); }

// Appends to the queue for this call name; results for one name come back in the order they were
// forced.
void forceD3DResult(const std::string& call, HRESULT result)
{
    std::lock_guard<std::mutex> guard(compat::d3d9::forcedLock);
    compat::d3d9::forcedResults()[call].push_back(result);
    compat::d3d9::forcedCount.fetch_add(1, std::memory_order_relaxed);
}

// Empties every queue and resets the count, turning takeForcedResult back to its lock-free fast
// path.
void clearForcedD3DResults()
{
    std::lock_guard<std::mutex> guard(compat::d3d9::forcedLock);
    compat::d3d9::forcedResults().clear();
    compat::d3d9::forcedCount.store(0, std::memory_order_relaxed);
}

// Returns a snapshot copy; its order follows the hash table and is not stable.
std::vector<LiveD3DObject> liveD3DObjects()
{
    std::lock_guard<std::mutex> guard(compat::d3d9::liveLock);
    std::vector<LiveD3DObject> out;
    for (auto& [key, value] : compat::d3d9::liveObjects())
        out.push_back(value);
    return out;
}

} // namespace compat::testing

// The SDK version must match exactly. A forced result is consumed here; a failing one yields null,
// while a success code still creates the object.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    HRESULT forced;
    if (compat::d3d9::takeForcedResult("Direct3DCreate9", forced) && FAILED(forced))
        return nullptr;
    return new compat::d3d9::Direct3D;
}

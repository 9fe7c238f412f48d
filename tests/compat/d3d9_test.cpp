/*
 * Exercises a Direct3D 9 layer built on OpenGL: loading d3d9.dll, adapter and format queries,
 * device creation, state defaults, clears, textures, buffers, device loss and reset, presenting
 * and object lifetimes. Each fixture test starts from a reset capability profile, an empty
 * forced-result queue and one injected monitor, then opens a factory. A test creates its device
 * through create(), which stores the parameters in the fixture so CreateDevice can write back the
 * values it fills in. TearDown releases the device before the factory and expects both counts to
 * reach zero and no live objects to remain, so each test must release what it makes or null the
 * pointer it already released.
 */
#include "compat/d3d9/d3d9.h"
#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "compat/testing/input.h"
#include "compat/win32/module.h"
#include "compat/windows.h"
#include "tests/compat/d3d9_rig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using compat::testing::D3DProfile;
using compat::testing::Pixels;

// Builds one monitor at the origin whose work area equals its bounds and whose desktop mode is
// width x height at desktopBits and refresh 60; the listed modes are what the adapter enumerates.
compat::testing::MonitorSpec monitor(DWORD width, DWORD height, std::vector<compat::testing::DisplayModeSpec> modes,
                                     DWORD desktopBits = 32)
{
    // Value-initialised so any spec field not set below starts at zero.
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    m.work = m.bounds;
    m.modes = std::move(modes);
    m.desktop = {width, height, desktopBits, 60};
    return m;
}

// The rig's windowed parameters with the depth buffer discarded at each
// present and the default interval.
D3DPRESENT_PARAMETERS windowedParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS p = d3d9rig::windowedParameters(width, height);
    p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return p;
}

// Injected displays: 1024 x 768 desktop; 32-bit 640 x 480, 800 x 600,
// 1024 x 768; 16-bit 800 x 600.
struct D3DFixture : ::testing::Test {
    // Profile and forced results are reset before the monitors are injected and the factory is
    // created, so no earlier test's settings reach the factory.
    void SetUp() override
    {
        compat::testing::resetD3DProfile();
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({monitor(
            1024, 768, {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {800, 600, 16, 60}})});
        // The single monitor carries three 32-bit modes and one 16-bit mode; the adapter and
        // 16-bit desktop tests count against exactly this list.
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    // Order matters: the device holds the factory, so it is released first, and each Release must
    // return 0 or the test leaks.
    void TearDown() override
    {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        // Cleared even when no device was made, so a test that released its device and nulled the
        // pointer is not released twice.
        device = nullptr;
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        // Tests that destroy the window themselves set it to null so it is not destroyed a second
        // time here.
        if (window)
            DestroyWindow(window);
        compat::testing::setMonitors({});
        compat::testing::resetD3DProfile();
        compat::testing::clearForcedD3DResults();
        // Every COM object a test made must be gone by now, including ones kept alive only by
        // device bindings.
        EXPECT_TRUE(compat::testing::liveD3DObjects().empty());
    }

    // The window is remembered in the fixture so create() and TearDown use the same handle.
    HWND makeWindow(int width = 640, int height = 480)
    {
        window = d3d9rig::makeWindow("d3d9", width, height);
        return window;
    }

    // The parameters are copied into the member and its address is passed, so whatever
    // CreateDevice writes back (zero sizes, unknown format, zero buffer count) can be read from
    // params afterwards and reused for Reset.
    HRESULT create(D3DPRESENT_PARAMETERS p, DWORD behavior = D3DCREATE_MIXED_VERTEXPROCESSING)
    {
        // Creates a 640 x 480 window on demand; tests that need another size call makeWindow
        // first.
        if (!window)
            makeWindow();
        params = p;
        return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behavior, &params, &device);
    }

    // A 640 x 480 windowed device with mixed vertex processing; the ASSERTs stop the test if it
    // fails.
    void createDefault()
    {
        ASSERT_EQ(create(windowedParameters(640, 480)), D3D_OK);
        ASSERT_NE(device, nullptr);
    }

    // The render target's pixels through GetRenderTargetData.
    Pixels renderTargetPixels() { return testsupport::renderTargetData(device); }

    // Owned by the fixture and released in TearDown.
    IDirect3D9* d3d = nullptr;
    // Null whenever no device is held; tests that release it early must reset it to null.
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    // The parameters the device was last created with, as updated by CreateDevice.
    D3DPRESENT_PARAMETERS params{};
};

// Reads one 32-bit pixel at (x, y) in native byte order, so on a little-endian machine 0xAARRGGBB
// comes back as written in the clear colour.
[[maybe_unused]] uint32_t pixel32(const Pixels& p, UINT x, UINT y)
{
    uint32_t v;
    // memcpy rather than a cast keeps the read valid when the pixel offset is not 4-byte aligned.
    std::memcpy(&v, p.bytes.data() + p.offset(x, y), 4);
    return v;
}

// ---- loading ----

TEST(D3D9Loader, SystemFolderModuleExportsTheFactory)
{
    // 261 bytes hold a path of up to 260 characters plus its terminator.
    char path[261];
    // On success the return is the length without the terminator, which is why it must be below
    // the buffer size and equal strlen.
    UINT n = GetSystemDirectoryA(path, sizeof(path));
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof(path));
    EXPECT_EQ(std::strlen(path), n);
    // lstrcatA returns its destination pointer on success, so comparing with path checks the
    // append happened.
    EXPECT_EQ(lstrcatA(path, "\\d3d9.dll"), path);
    HMODULE module = LoadLibraryA(path);
    ASSERT_NE(module, nullptr);
    using Create = IDirect3D9* (*)(UINT);
    // GetProcAddress's result goes through a plain function pointer type so the conversion stays
    // function-pointer to function-pointer.
    auto create = reinterpret_cast<Create>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate9")));
    ASSERT_NE(create, nullptr);
    // A wrong SDK version number makes the factory answer null rather than an object.
    EXPECT_EQ(create(31), nullptr);
    IDirect3D9* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    // The module exports only Direct3DCreate9; asking for another name fails and leaves
    // ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate8"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(D3D9Loader, OtherModulesFailWithModNotFound)
{
    // Another folder's d3d9, d3d8 by path or by bare name, and the empty name all fail the same
    // way; SetLastError(0) first proves the error code comes from this call.
    for (const char* name : {"C:\\Windows\\system32\\d3d8.dll", "d3d8.dll", "C:\\Games\\d3d9.dll", ""}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }
    // The bare name loads in any letter case.
    EXPECT_NE(LoadLibraryA("D3D9.DLL"), nullptr);
}

TEST(D3D9Loader, HookDropsTheExport)
{
    HMODULE module = LoadLibraryA("d3d9.dll");
    ASSERT_NE(module, nullptr);
    // Hiding the export makes GetProcAddress fail on a module that is already loaded; the hook is
    // undone straight after so later lookups see it again.
    compat::testing::setExportHidden("d3d9.dll", "Direct3DCreate9", true);
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate9"), nullptr);
    compat::testing::setExportHidden("d3d9.dll", "Direct3DCreate9", false);
    EXPECT_NE(GetProcAddress(module, "Direct3DCreate9"), nullptr);
}

TEST(D3D9Loader, SmallBufferGetsTheSizeNeeded)
{
    // Preset so the test can see the too-small buffer is left untouched.
    char small[4] = "abc";
    // With a 4-byte buffer the call returns the size needed including the terminator: strlen of
    // the system folder plus 1.
    UINT need = GetSystemDirectoryA(small, sizeof(small));
    EXPECT_EQ(need, std::strlen("C:\\Windows\\system32") + 1);
    EXPECT_STREQ(small, "abc");
    // A null destination makes lstrcatA return null.
    EXPECT_EQ(lstrcatA(nullptr, "x"), nullptr);
}

// ---- device smoke ----

TEST_F(D3DFixture, CreatesADeviceOnAHiddenWindow)
{
    // The back buffer of a 640 x 480 windowed device is an X8R8G8B8 render target of the window's
    // size.
    createDefault();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(target->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 640u);
    EXPECT_EQ(desc.Height, 480u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    target->Release();
}

TEST_F(D3DFixture, ClearReadsBackEverywhere)
{
    createDefault();
    // Clears the whole target to ARGB 0xFF336699.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    Pixels p = renderTargetPixels();
    ASSERT_EQ(p.width, 640u);
    // Steps of 37 rows and 41 columns sample the target across its full area without reading every
    // pixel.
    for (UINT y = 0; y < p.height; y += 37)
        for (UINT x = 0; x < p.width; x += 41) {
            const uint8_t* px = p.bytes.data() + p.offset(x, y);
            // In memory an X8R8G8B8 pixel is stored blue, green, red, so 0xFF336699 reads back as
            // 0x99, 0x66, 0x33; the unused X byte is not checked.
            ASSERT_EQ(px[0], 0x99);
            ASSERT_EQ(px[1], 0x66);
            ASSERT_EQ(px[2], 0x33);
        }
}

// ---- adapters and checks ----

TEST_F(D3DFixture, AdaptersAreTheDisplaysWithModesPerFormat)
{
    // One injected monitor gives exactly one adapter, named after the first display device.
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.DeviceName, "\\\\.\\DISPLAY1");
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    // The adapter's device name must be usable with the display-settings API.
    EXPECT_TRUE(EnumDisplaySettingsA(id.DeviceName, ENUM_CURRENT_SETTINGS, &mode));
    // Adapter 1 does not exist, so the call is invalid rather than unavailable.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);

    // Modes are counted per format: three 32-bit modes map to X8R8G8B8, the one 16-bit mode to
    // R5G6B5, and none to X1R5G5B5.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X1R5G5B5), 0u);
    D3DDISPLAYMODE m{};
    // Index 1 of the X8R8G8B8 list is 800 x 600, the second 32-bit mode in the order they were
    // injected.
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &m), D3D_OK);
    EXPECT_EQ(m.Width, 800u);
    EXPECT_EQ(m.Height, 600u);
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &m), D3D_OK);
    EXPECT_EQ(m.Width, 800u);
    EXPECT_EQ(m.Format, D3DFMT_R5G6B5);
    // Index 3 is one past the last of the three X8R8G8B8 modes.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &m), D3DERR_INVALIDCALL);
    // The desktop mode comes from the monitor's 1024 x 768, 32-bit desktop.
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &m), D3D_OK);
    EXPECT_EQ(m.Width, 1024u);
    EXPECT_EQ(m.Height, 768u);
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
}

TEST_F(D3DFixture, SixteenBitDesktopProfile)
{
    // With desktop16Bit the desktop reports R5G6B5 and all modes are listed under R5G6B5.
    D3DProfile p;
    p.desktop16Bit = true;
    p.backBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    compat::testing::setD3DProfile(p);
    D3DDISPLAYMODE m{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &m), D3D_OK);
    EXPECT_EQ(m.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 0u);
    // Three sizes, not four: the 32-bit and 16-bit 800 x 600 modes collapse into one entry once
    // both report R5G6B5.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 3u) << "800 x 600 once";
    // On a 16-bit display an X8R8G8B8 back buffer is accepted windowed but not full screen, while
    // an R5G6B5 back buffer is accepted full screen.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
}

TEST_F(D3DFixture, CapsComeFromTheProfileForHalOnly)
{
    // The default profile reports these values; the second half of the test changes the profile
    // and reads them again.
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.MaxTextureHeight, 4096u);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.AlphaCmpCaps, 0xFFu);
    EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY), 0u);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_WFOG);
    EXPECT_TRUE(caps.TextureAddressCaps & D3DPTADDRESSCAPS_CLAMP);
    EXPECT_TRUE(caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR);
    EXPECT_TRUE(caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR);
    EXPECT_EQ(caps.PresentationIntervals, D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE);
    // Only the HAL device type has caps; SW and REF are unavailable while an unknown adapter is an
    // invalid call.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);

    // Each profile field set here shows up in the matching caps field on the next GetDeviceCaps,
    // without creating a device.
    D3DProfile p;
    p.maxTextureSize = 512;
    p.textureSizeCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
    // All eight comparison bits except GREATEREQUAL.
    p.alphaCmpCaps = 0xFF & ~D3DPCMPCAPS_GREATEREQUAL;
    // Wrap and mirror only, so the clamp bit reported by default disappears.
    p.textureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR;
    p.hardwareTransformAndLight = false;
    compat::testing::setD3DProfile(p);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 512u);
    EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY),
              D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY);
    EXPECT_FALSE(caps.AlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL);
    EXPECT_FALSE(caps.TextureAddressCaps & D3DPTADDRESSCAPS_CLAMP);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
}

// One adapter query: the profile change to apply, the call to make on the factory and the result
// it must return; name labels failures.
struct CheckCase {
    const char* name;
    void (*profile)(D3DProfile&);
    HRESULT (*call)(IDirect3D9*);
    HRESULT expected;
};

// Leaves the default-constructed profile untouched.
void defaultProfile(D3DProfile&) {}
void noDynamic(D3DProfile& p) { p.dynamicTextures = false; }
// A profile listing every depth format, including D15S1 and D24X4S4 that the default does not
// offer.
void allDepths(D3DProfile& p)
{
    p.depthFormats = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
}
// A profile with only D16, so D32 and D24S8 become unavailable.
void onlyD16(D3DProfile& p) { p.depthFormats = {D3DFMT_D16}; }

// Asks whether format f works as a texture with the given usage on an X8R8G8B8 display.
HRESULT texture(IDirect3D9* d, DWORD usage, D3DFORMAT f)
{
    return d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, f);
}
// Asks whether format f works as a depth-stencil surface on an X8R8G8B8 display.
HRESULT depth(IDirect3D9* d, D3DFORMAT f)
{
    return d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f);
}

// Cases run in order but each builds its own profile, so none depends on an earlier one.
const CheckCase checkCases[] = {
    {"windowed X8 on X8", defaultProfile,
     [](IDirect3D9* d) { return d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE); },
     D3D_OK},
    {"full-screen A8 on X8", defaultProfile,
     [](IDirect3D9* d) { return d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE); },
     D3D_OK},
    {"back buffer R5G6B5 not offered", defaultProfile,
     [](IDirect3D9* d) { return d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE); },
     D3DERR_NOTAVAILABLE},
    {"REF device", defaultProfile,
     [](IDirect3D9* d) { return d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE); },
     D3DERR_NOTAVAILABLE},
    {"SW device", defaultProfile,
     [](IDirect3D9* d) { return d->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE); },
     D3DERR_NOTAVAILABLE},
    {"no second adapter", defaultProfile,
     [](IDirect3D9* d) { return d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE); },
     D3DERR_INVALIDCALL},
    {"texture A8R8G8B8", defaultProfile, [](IDirect3D9* d) { return texture(d, 0, D3DFMT_A8R8G8B8); }, D3D_OK},
    {"texture A4R4G4B4", defaultProfile, [](IDirect3D9* d) { return texture(d, 0, D3DFMT_A4R4G4B4); }, D3D_OK},
    {"texture X4R4G4B4", defaultProfile, [](IDirect3D9* d) { return texture(d, 0, D3DFMT_X4R4G4B4); }, D3D_OK},
    {"texture A2R10G10B10", defaultProfile, [](IDirect3D9* d) { return texture(d, 0, D3DFMT_A2R10G10B10); },
     D3D_OK},
    {"texture R8G8B8 refused", defaultProfile, [](IDirect3D9* d) { return texture(d, 0, D3DFMT_R8G8B8); },
     D3DERR_NOTAVAILABLE},
    {"dynamic texture", defaultProfile,
     [](IDirect3D9* d) { return texture(d, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8); }, D3D_OK},
    {"dynamic refused", noDynamic, [](IDirect3D9* d) { return texture(d, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8); },
     D3DERR_NOTAVAILABLE},
    {"render-target texture", defaultProfile,
     [](IDirect3D9* d) { return texture(d, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8); }, D3D_OK},
    {"post-pixel-shader blending", defaultProfile,
     [](IDirect3D9* d) { return texture(d, D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DFMT_X8R8G8B8); }, D3D_OK},
    {"depth D32", defaultProfile, [](IDirect3D9* d) { return depth(d, D3DFMT_D32); }, D3D_OK},
    {"depth D24S8", defaultProfile, [](IDirect3D9* d) { return depth(d, D3DFMT_D24S8); }, D3D_OK},
    {"depth D15S1 not by default", defaultProfile, [](IDirect3D9* d) { return depth(d, D3DFMT_D15S1); },
     D3DERR_NOTAVAILABLE},
    {"depth D15S1 in a profile", allDepths, [](IDirect3D9* d) { return depth(d, D3DFMT_D15S1); }, D3D_OK},
    {"depth D24X4S4 in a profile", allDepths, [](IDirect3D9* d) { return depth(d, D3DFMT_D24X4S4); }, D3D_OK},
    {"depth D32 missing from a profile", onlyD16, [](IDirect3D9* d) { return depth(d, D3DFMT_D32); },
     D3DERR_NOTAVAILABLE},
    {"colour as depth", defaultProfile, [](IDirect3D9* d) { return depth(d, D3DFMT_X8R8G8B8); },
     D3DERR_NOTAVAILABLE},
    {"depth match D24S8", defaultProfile,
     [](IDirect3D9* d) {
         return d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8);
     },
     D3D_OK},
    {"depth match of a profile without it", onlyD16,
     [](IDirect3D9* d) {
         return d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8);
     },
     D3DERR_NOTAVAILABLE},
    {"multisample none", defaultProfile,
     [](IDirect3D9* d) {
         // Quality count must come back as 1 for no multisampling; folding that into the result
         // lets the table compare a single HRESULT.
         DWORD q = 0;
         HRESULT hr = d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, &q);
         return hr == D3D_OK && q == 1 ? D3D_OK : E_FAIL;
     },
     D3D_OK},
    {"multisample 2", defaultProfile,
     [](IDirect3D9* d) {
         // A null quality pointer is accepted; the answer is still unavailable because only one
         // sample is offered.
         return d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_2_SAMPLES,
                                              nullptr);
     },
     D3DERR_NOTAVAILABLE},
};

TEST_F(D3DFixture, CheckCasesPerProfile)
{
    for (const CheckCase& c : checkCases) {
        // A fresh default profile each round, changed only by this case's function, so a previous
        // case's profile never carries over.
        D3DProfile p;
        c.profile(p);
        compat::testing::setD3DProfile(p);
        EXPECT_EQ(c.call(d3d), c.expected) << c.name;
    }
}

// ---- creation ----

TEST_F(D3DFixture, CreateDeviceRefusesWhatTheProfileLacks)
{
    // CreateDevice is called directly here so the device type and behaviour flags can differ from
    // what create() passes.
    makeWindow();
    D3DPRESENT_PARAMETERS p = windowedParameters(640, 480);
    params = p;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_SW, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // Behaviour flags of 0 name no vertex processing mode, which is an invalid call.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &params, &device), D3DERR_INVALIDCALL);
    p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
    // Multisampling is refused at creation, matching the multisample check that reports only NONE.
    EXPECT_EQ(create(p), D3DERR_INVALIDCALL);
    p = windowedParameters(640, 480);
    p.Windowed = FALSE;
    // Full screen at 700 x 480 matches none of the injected modes.
    p.BackBufferWidth = 700;
    EXPECT_EQ(create(p), D3DERR_INVALIDCALL) << "not a display mode";
    // The forced result makes the next CreateDevice fail with that code and leave the device null.
    compat::testing::forceD3DResult("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(create(windowedParameters(640, 480)), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device, nullptr);
    // A profile promising more than the OpenGL context takes.
    D3DProfile big;
    // 1u << 20 texels per side is larger than any texture size the OpenGL context will accept, so
    // the device cannot be created.
    big.maxTextureSize = 1u << 20;
    compat::testing::setD3DProfile(big);
    EXPECT_EQ(create(windowedParameters(640, 480)), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
}

TEST_F(D3DFixture, WindowedZeroSizeTakesTheClientArea)
{
    // The window's client area is 320 x 200, which the zero sizes below must pick up.
    makeWindow(320, 200);
    D3DPRESENT_PARAMETERS p = windowedParameters(0, 0);
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    p.BackBufferCount = 0;
    // Zero width and height take the client area, an unknown format takes the desktop's X8R8G8B8,
    // and a count of 0 becomes 1; all are written back into params.
    ASSERT_EQ(create(p), D3D_OK);
    EXPECT_EQ(params.BackBufferWidth, 320u);
    EXPECT_EQ(params.BackBufferHeight, 200u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(params.BackBufferCount, 1u);
}

// ---- states ----

struct StateCase {
    // A render state, texture-stage state or sampler state code, depending on the table it sits
    // in.
    DWORD state;
    // The value a newly created or reset device must report for that state.
    DWORD value;
};

// Defaults checked after creation and after each Reset; ZENABLE is left out because it depends on
// EnableAutoDepthStencil.
const StateCase renderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},  {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},       {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},     {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},      {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},     {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},             {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_FOGEND, 0x3F800000u},          {D3DRS_FOGDENSITY, 0x3F800000u},
    {D3DRS_LIGHTING, TRUE},               {D3DRS_AMBIENT, 0},
    {D3DRS_NORMALIZENORMALS, FALSE},      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},  {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},     {D3DRS_WRAP0, 0},
    {D3DRS_WRAP15, 0},                    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
};

// Stage 0 modulates the texture with the current colour and takes alpha from the texture.
const StateCase stage0Defaults[] = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_CURRENT},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_TEXCOORDINDEX, 0},
};

// Each sampler wraps in all three directions and uses point filtering with no mip filter.
const StateCase samplerDefaults[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},   {D3DSAMP_MINFILTER, D3DTEXF_POINT},   {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
};

// Checks the whole default state of a device against the tables and params; used after creation
// and again after Reset, so any state Reset fails to restore shows up here.
void expectDefaults(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& params)
{
    // Each output is preset to a value the expected default cannot have, so a call that writes
    // nothing fails the comparison.
    DWORD z = 7;
    ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
    EXPECT_EQ(z, params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
    for (const StateCase& c : renderStateDefaults) {
        // None of the expected defaults in the tables equals this sentinel.
        DWORD v = 0xDEADBEEF;
        ASSERT_EQ(device->GetRenderState(c.state, &v), D3D_OK) << c.state;
        EXPECT_EQ(v, c.value) << "render state " << c.state;
    }
    for (const StateCase& c : stage0Defaults) {
        DWORD v = 0xDEADBEEF;
        ASSERT_EQ(device->GetTextureStageState(0, c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.value) << "stage 0 state " << c.state;
    }
    DWORD v = 0;
    // Stage 1 starts disabled and its texture coordinate index equals its stage number.
    device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_DISABLE);
    device->GetTextureStageState(1, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, D3DTOP_DISABLE);
    device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 1u);
    // Checks both the first and the last of the eight samplers.
    for (DWORD sampler : {0u, 7u}) {
        for (const StateCase& c : samplerDefaults) {
            DWORD s = 0xDEADBEEF;
            ASSERT_EQ(device->GetSamplerState(sampler, c.state, &s), D3D_OK);
            EXPECT_EQ(s, c.value) << "sampler " << sampler << " state " << c.state;
        }
    }
    // View, projection, world, the last world matrix and texture 0 all start as identity.
    for (DWORD t : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD, D3DTS_WORLDMATRIX(255), D3DTS_TEXTURE0}) {
        D3DMATRIX m{};
        ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f) << "transform " << t;
    }
    D3DLIGHT9 light{};
    // No light has been set, so asking for light 0 or its enable flag is an invalid call.
    EXPECT_EQ(device->GetLight(0, &light), D3DERR_INVALIDCALL);
    BOOL on = TRUE;
    EXPECT_EQ(device->GetLightEnable(0, &on), D3DERR_INVALIDCALL);
    D3DMATERIAL9 material{};
    // Preset to 5 so the check proves GetMaterial wrote the default zero material.
    material.Power = 5.0f;
    ASSERT_EQ(device->GetMaterial(&material), D3D_OK);
    EXPECT_EQ(material.Power, 0.0f);
    EXPECT_EQ(material.Diffuse.r, 0.0f);
    // The default viewport covers the whole back buffer with a depth range of 0 to 1.
    D3DVIEWPORT9 vp{};
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Y, 0u);
    EXPECT_EQ(vp.Width, params.BackBufferWidth);
    EXPECT_EQ(vp.Height, params.BackBufferHeight);
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    DWORD fvf = 1;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
    // A non-null sentinel: GetTexture must overwrite it with null because stage 0 has no texture
    // bound.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
}

// Moves one value of each kind of state away from its default so the caller can read the changes
// back and then check Reset restores them.
void changeStates(IDirect3DDevice9* device)
{
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    D3DMATRIX m{};
    m._11 = 2.0f;
    ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &m), D3D_OK);
    // Enabling light 3, which was never set, creates it with default light values.
    ASSERT_EQ(device->LightEnable(3, TRUE), D3D_OK);
    D3DMATERIAL9 material{};
    material.Power = 8.0f;
    ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
    // Origin (10, 20), 100 x 50, depth range 0.25 to 0.75, all inside the 640 x 480 back buffer.
    D3DVIEWPORT9 vp{10, 20, 100, 50, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
}

TEST_F(D3DFixture, StatesStartAtTheirDefaultsAndReadBackChanges)
{
    createDefault();
    expectDefaults(device, params);
    changeStates(device);
    DWORD v = 0;
    device->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, 0u);
    device->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, D3DCULL_NONE);
    device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_SELECTARG2);
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, D3DTEXF_LINEAR);
    D3DMATRIX m{};
    device->GetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(m._11, 2.0f);
    // SetTransform stores the whole matrix as given: the zero-initialised _22 stays 0 rather than
    // identity.
    EXPECT_EQ(m._22, 0.0f);
    D3DLIGHT9 light{};
    ASSERT_EQ(device->GetLight(3, &light), D3D_OK);
    // The light created by LightEnable is directional, white-diffuse and points along +z.
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_EQ(light.Direction.z, 1.0f);
    BOOL on = FALSE;
    ASSERT_EQ(device->GetLightEnable(3, &on), D3D_OK);
    EXPECT_TRUE(on);
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 10u);
    EXPECT_EQ(vp.Height, 50u);
    EXPECT_EQ(vp.MaxZ, 0.75f);

    // Reset with the same parameters puts every state back to its default.
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    expectDefaults(device, params);
}

TEST_F(D3DFixture, BadArgumentsAnswerInvalidCallAndChangeNothing)
{
    createDefault();
    // Unknown state codes are refused; 0 is not a render state either.
    EXPECT_EQ(device->SetRenderState(999, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderState(0, 1), D3DERR_INVALIDCALL);
    // Stage 8 and sampler 16 are one past the last stage and sampler the device accepts.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, 99, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, 99, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3DERR_INVALIDCALL);
    D3DMATRIX m{};
    // Transform code 1 is not a transform, and world matrix 256 is one past the last.
    EXPECT_EQ(device->SetTransform(1, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_WORLDMATRIX(256), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
    D3DLIGHT9 badLight{};
    // An all-zero light is refused.
    EXPECT_EQ(device->SetLight(0, &badLight), D3DERR_INVALIDCALL);
    // X 600 plus width 100 reaches 700, past the 640-wide back buffer.
    D3DVIEWPORT9 tooBig{600, 0, 100, 10, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    // A zero-width viewport is refused.
    D3DVIEWPORT9 empty{0, 0, 0, 10, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&empty), D3DERR_INVALIDCALL);
    // A rectangle count of 1 with a null rectangle list is invalid.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // 0x10 is none of the clear flags, so the clear is refused.
    EXPECT_EQ(device->Clear(0, nullptr, 0x10, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(1, nullptr, 0, 0), D3DERR_INVALIDCALL);
    // EndScene without BeginScene, and a second BeginScene inside a scene, are both invalid;
    // scenes do not nest.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);

    // Preset to a non-null value so the test sees a failed create write null to the out pointer.
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, 12345, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    // The scratch pool, dynamic textures in the managed pool and render targets in the managed
    // pool are all refused.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    // A 16 x 16 chain has five levels, 16, 8, 4, 2 and 1, so six is one too many.
    EXPECT_EQ(device->CreateTexture(16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL)
        << "more levels than the chain";
    // 8192 exceeds the default profile's 4096 maximum texture size.
    EXPECT_EQ(device->CreateTexture(8192, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer9* ib = nullptr;
    // Index buffers accept only index formats, and a length of 0 is refused.
    EXPECT_EQ(device->CreateIndexBuffer(36, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s, nullptr),
              D3DERR_INVALIDCALL);
    // D15S1 is not among the default profile's depth formats.
    EXPECT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D15S1, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr),
              D3DERR_INVALIDCALL);
    // None of the refused calls left an object behind.
    EXPECT_EQ(compat::testing::liveD3DObjects().size(), 4u) << "the factory, the device and its two surfaces";

    // The refused calls changed nothing: stage 0 and the viewport still hold their defaults.
    DWORD v = 0;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_MODULATE);
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 640u);
}

TEST_F(D3DFixture, ForcedResultsQueuePerCall)
{
    createDefault();
    // Forced results queue per method name and each is used once, in the order given; once the
    // queue is empty the real call runs again.
    compat::testing::forceD3DResult("GetViewport", D3DERR_INVALIDCALL);
    compat::testing::forceD3DResult("GetViewport", E_FAIL);
    D3DVIEWPORT9 vp{};
    EXPECT_EQ(device->GetViewport(&vp), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetViewport(&vp), E_FAIL);
    EXPECT_EQ(device->GetViewport(&vp), D3D_OK);
    compat::testing::forceD3DResult("Present", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// ---- clearing and render targets ----

TEST_F(D3DFixture, ClearStaysWithinTheViewport)
{
    createDefault();
    // Black everywhere first, so anything the later clears must not touch reads as 0.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    D3DVIEWPORT9 vp{5, 5, 10, 10, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    // With a 10 x 10 viewport at (5, 5), clearing without rectangles fills only x and y from 5 to
    // 14.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    // A rectangle is clipped to the viewport too.
    D3DRECT r{0, 0, 6, 6};
    // The rectangle covers 0 to 5 on each axis; cut to the viewport only pixel (5, 5) is left, so
    // only it turns white.
    ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    Pixels p = renderTargetPixels();
    for (UINT y = 0; y < 30; ++y)
        for (UINT x = 0; x < 30; ++x) {
            uint32_t expected = 0;
            if (x >= 5 && x < 15 && y >= 5 && y < 15)
                expected = (x == 5 && y == 5) ? 0xFFFFFFu : 0x336699u;
            // The X byte is masked away; only the colour bits are compared.
            ASSERT_EQ(pixel32(p, x, y) & 0xFFFFFFu, expected) << x << "," << y;
        }
    // The far corner is outside the viewport and keeps the black of the first clear.
    EXPECT_EQ(pixel32(p, 639, 479) & 0xFFFFFFu, 0u);
}

TEST_F(D3DFixture, RenderTargetTextureGetsItsViewportAndRowZeroIsTheTop)
{
    createDefault();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // Setting a render target resizes the viewport to that target, here 64 x 32.
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 vp{};
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.Height, 32u);
    // With no depth surface bound, a depth clear is invalid while a colour clear still works.
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0), D3D_OK);
    D3DRECT firstRow{0, 0, 64, 1};
    // Only row 0 gets the half-alpha red, so finding it at y = 0 in both readbacks shows row zero
    // is the top and alpha is kept.
    ASSERT_EQ(device->Clear(1, &firstRow, D3DCLEAR_TARGET, 0x80FF0000u, 1.0f, 0), D3D_OK);
    Pixels p = renderTargetPixels();
    ASSERT_EQ(p.width, 64u);
    for (UINT y = 0; y < 32; ++y)
        for (UINT x = 0; x < 64; x += 9)
            ASSERT_EQ(pixel32(p, x, y), y == 0 ? 0x80FF0000u : 0u) << x << "," << y;
    // Reads the texture directly rather than through GetRenderTargetData; it must agree on which
    // row is the top.
    Pixels direct = compat::testing::readTexture(texture, 0);
    EXPECT_EQ(pixel32(direct, 3, 0), 0x80FF0000u);
    EXPECT_EQ(pixel32(direct, 3, 1), 0u);

    // A plain texture is no render target; the release of the device's
    // binding waits for the back buffer to come back.
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    IDirect3DSurface9* plainLevel = nullptr;
    plain->GetSurfaceLevel(0, &plainLevel);
    EXPECT_EQ(device->SetRenderTarget(0, plainLevel), D3DERR_INVALIDCALL);
    // Render target 0 cannot be unbound with null.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    plainLevel->Release();
    plain->Release();
    level->Release();
    texture->Release();
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    // Binding the back buffer again drops the device's hold on the texture level, so the texture
    // can go before TearDown checks for live objects.
    ASSERT_EQ(device->SetRenderTarget(0, backBuffer), D3D_OK);
    backBuffer->Release();
}

TEST_F(D3DFixture, GetRenderTargetDataNeedsASystemMemorySurfaceOfItsSize)
{
    createDefault();
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(320, 240, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
              D3D_OK);
    // GetRenderTargetData is refused for a smaller surface, a surface outside system memory and a
    // surface of another format; each must match the target.
    EXPECT_EQ(device->GetRenderTargetData(target, small), D3DERR_INVALIDCALL);
    IDirect3DSurface9* onCard = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &onCard, nullptr),
              D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(target, onCard), D3DERR_INVALIDCALL);
    IDirect3DSurface9* otherFormat = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(640, 480, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &otherFormat, nullptr),
              D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(target, otherFormat), D3DERR_INVALIDCALL);
    otherFormat->Release();
    onCard->Release();
    small->Release();
    target->Release();
}

// ---- textures and locking ----

const D3DFORMAT textureFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
                                    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A2R10G10B10};

// Bits each format's X part covers, per pixel of its size.
uint32_t xMask(D3DFORMAT f)
{
    // For X8R8G8B8 that is the top byte, for X1R5G5B5 the top bit of 16 and for X4R4G4B4 the top 4
    // of 16; other formats have no unused bits.
    switch (f) {
    case D3DFMT_X8R8G8B8: return 0xFF000000u;
    case D3DFMT_X1R5G5B5: return 0x8000u;
    case D3DFMT_X4R4G4B4: return 0xF000u;
    default: return 0;
    }
}

// 4 bytes per pixel for the three 32-bit formats, 2 for all the others.
UINT bytesOf(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_A2R10G10B10 ? 4 : 2; }

TEST_F(D3DFixture, EveryTextureFormatRoundTripsThroughOpenGL)
{
    createDefault();
    for (D3DFORMAT format : textureFormats) {
        for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_DEFAULT}) {
            // Default-pool textures need DYNAMIC to be lockable; the managed pool locks without
            // it.
            const DWORD usage = pool == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0;
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(device->CreateTexture(13, 7, 1, usage, format, pool, &texture, nullptr), D3D_OK) << format;
            Pixels zero = compat::testing::readTexture(texture, 0);
            for (size_t i = 0; i < zero.bytes.size(); ++i) {
                uint32_t v = zero.bytes[i];
                // Shifts the X mask to this byte's place in the pixel: for X8R8G8B8 byte 3 gets
                // 0xFF, so any value passes, while bytes 0 to 2 get 0 and must read zero.
                ASSERT_EQ(v & ~(xMask(format) >> (8 * (i % bytesOf(format)))), 0u) << "starts zero-filled";
            }
            D3DLOCKED_RECT locked{};
            // DISCARD is passed only for the dynamic default-pool texture.
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, pool == D3DPOOL_DEFAULT ? D3DLOCK_DISCARD : 0), D3D_OK);
            const UINT bpp = bytesOf(format);
            // The pitch may be padded, so rows are written at pitch steps but packed tightly into
            // written.
            ASSERT_GE(static_cast<UINT>(locked.Pitch), 13 * bpp);
            std::vector<uint8_t> written(13 * 7 * bpp);
            for (UINT y = 0; y < 7; ++y)
                for (UINT x = 0; x < 13 * bpp; ++x) {
                    // A byte pattern that changes with position and format, so a swapped, shifted
                    // or dropped byte shows up.
                    uint8_t b = static_cast<uint8_t>(x * 37 + y * 101 + format);
                    written[y * 13 * bpp + x] = b;
                    static_cast<uint8_t*>(locked.pBits)[y * static_cast<UINT>(locked.Pitch) + x] = b;
                }
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
            Pixels back = compat::testing::readTexture(texture, 0);
            ASSERT_EQ(back.bytes.size(), written.size());
            for (size_t i = 0; i < written.size(); i += bpp) {
                uint32_t a = 0, b = 0;
                std::memcpy(&a, written.data() + i, bpp);
                std::memcpy(&b, back.bytes.data() + i, bpp);
                // The X bits may change through the upload, so they are masked off before
                // comparing each pixel.
                ASSERT_EQ(a & ~xMask(format), b & ~xMask(format)) << "format " << format << " pool " << pool
                                                                  << " byte " << i;
            }
            texture->Release();
        }
    }
}

TEST_F(D3DFixture, UpdateSurfaceChangesExactlyItsRectangle)
{
    createDefault();
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
    IDirect3DTexture9* staging = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 128; ++y)
        for (UINT x = 0; x < 256; ++x) {
            // Each pixel encodes its own coordinates: x in the green byte and y in the blue byte,
            // with opaque alpha, so any misplaced copy shows up as a wrong value.
            uint32_t v = 0xFF000000u | (x << 8) | y;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch) + x * 4, &v, 4);
        }
    ASSERT_EQ(staging->UnlockRect(0), D3D_OK);
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    staging->GetSurfaceLevel(0, &from);
    target->GetSurfaceLevel(0, &to);
    RECT r{100, 50, 130, 70};
    POINT at{100, 50};
    // Copies the 30 x 20 rectangle from (100, 50) to the same place in the default-pool texture.
    ASSERT_EQ(device->UpdateSurface(from, &r, to, &at), D3D_OK);
    Pixels p = compat::testing::readTexture(target, 0);
    for (UINT y = 0; y < 128; ++y)
        for (UINT x = 0; x < 256; ++x) {
            bool inside = x >= 100 && x < 130 && y >= 50 && y < 70;
            // Inside the rectangle each pixel carries its own coordinates; everywhere else the
            // target keeps its zero fill.
            ASSERT_EQ(pixel32(p, x, y), inside ? (0xFF000000u | (x << 8) | y) : 0u) << x << "," << y;
        }
    // Backwards, out of bounds or between formats: refused.
    EXPECT_EQ(device->UpdateSurface(to, nullptr, from, nullptr), D3DERR_INVALIDCALL);
    POINT outside{240, 0};
    // The 30-wide rectangle placed at x 240 would end at 270, past the 256-wide target.
    EXPECT_EQ(device->UpdateSurface(from, &r, to, &outside), D3DERR_INVALIDCALL);
    from->Release();
    to->Release();
    staging->Release();
    target->Release();
}

TEST_F(D3DFixture, LockingRules)
{
    createDefault();
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    // A default-pool texture without DYNAMIC cannot be locked.
    EXPECT_EQ(plain->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "default pool without DYNAMIC";
    plain->Release();

    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    D3DLOCKED_RECT again{};
    // A level cannot be locked twice, and unlocking an unlocked level is invalid.
    EXPECT_EQ(managed->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
    EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL);
    RECT outside{30, 30, 40, 40};
    // A rectangle running past the 32 x 32 level is refused.
    EXPECT_EQ(managed->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    RECT inner{4, 2, 6, 3};
    // Locking {4, 2, 6, 3} makes pBits point at pixel (4, 2), so the two writes below land at (4,
    // 2) and (5, 2).
    ASSERT_EQ(managed->LockRect(0, &locked, &inner, 0), D3D_OK);
    uint32_t red = 0x00FF0000u;
    std::memcpy(locked.pBits, &red, 4);
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + 4, &red, 4);
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
    Pixels p = compat::testing::readTexture(managed, 0);
    EXPECT_EQ(pixel32(p, 4, 2) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(pixel32(p, 5, 2) & 0xFFFFFFu, 0xFF0000u);
    // Right and bottom are exclusive, so (6, 2) and (4, 3) are untouched.
    EXPECT_EQ(pixel32(p, 6, 2) & 0xFFFFFFu, 0u);
    EXPECT_EQ(pixel32(p, 4, 3) & 0xFFFFFFu, 0u);
    // The texture has one level, so level 1 does not exist.
    EXPECT_EQ(managed->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The forced result fails this one lock, leaving the texture unlocked for its release.
    compat::testing::forceD3DResult("LockRect", D3DERR_WASSTILLDRAWING);
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3DERR_WASSTILLDRAWING);
    managed->Release();
}

TEST_F(D3DFixture, TextureLevelsAndCounting)
{
    createDefault();
    IDirect3DTexture9* texture = nullptr;
    // Levels 0 asks for the full chain: 256 x 64 halves down to 1 x 1 in 9 levels, the height
    // staying 1 once it gets there.
    ASSERT_EQ(device->CreateTexture(256, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 9u);
    D3DSURFACE_DESC desc{};
    // Level 2 is 256 / 4 by 64 / 4, so 64 x 16.
    ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    ASSERT_EQ(texture->GetLevelDesc(8, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(texture->GetLevelDesc(9, &desc), D3DERR_INVALIDCALL);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    // Creation gives 1, the level's hold adds 1 and this AddRef makes 3.
    EXPECT_EQ(texture->AddRef(), 3u) << "the level counts for its texture";
    texture->Release();
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(level->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    level->Release();
    // With the level released, the texture's own reference is the last one.
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(D3DFixture, TextureSizesFollowTheProfile)
{
    struct SizeCase {
        DWORD caps;
        DWORD max;
        UINT width, height, levels;
        HRESULT expected;
    };
    // Each case is a profile (texture caps, maximum size) and a texture request with its expected
    // result.
    const SizeCase cases[] = {
        {0, 4096, 640, 480, 1, D3D_OK},
        {D3DPTEXTURECAPS_POW2, 4096, 640, 480, 1, D3DERR_INVALIDCALL},
        {D3DPTEXTURECAPS_POW2, 4096, 1024, 512, 0, D3D_OK},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 4096, 640, 480, 1, D3D_OK},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 4096, 640, 480, 0, D3DERR_INVALIDCALL},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 4096, 512, 256, 1, D3DERR_INVALIDCALL},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 4096, 256, 256, 1, D3D_OK},
        {0, 512, 512, 512, 1, D3D_OK},
        {0, 512, 1024, 16, 1, D3DERR_INVALIDCALL},
    };
    makeWindow();
    for (const SizeCase& c : cases) {
        D3DProfile p;
        p.textureSizeCaps = c.caps;
        p.maxTextureSize = c.max;
        // The profile is set before each CreateDevice; every case makes its own device.
        compat::testing::setD3DProfile(p);
        ASSERT_EQ(create(windowedParameters(320, 240)), D3D_OK);
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
                  c.expected)
            << c.caps << " " << c.max << " " << c.width << "x" << c.height << " levels " << c.levels;
        if (t)
            t->Release();
        // Released and nulled here so the next create() starts clean and TearDown does not release
        // it again.
        EXPECT_EQ(device->Release(), 0u);
        device = nullptr;
    }
    D3DProfile noDynamic;
    noDynamic.dynamicTextures = false;
    compat::testing::setD3DProfile(noDynamic);
    ASSERT_EQ(create(windowedParameters(320, 240)), D3D_OK);
    IDirect3DTexture9* t = nullptr;
    // With dynamic textures off, DYNAMIC is refused, while a plain default-pool texture still
    // works.
    EXPECT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    t->Release();
}

TEST_F(D3DFixture, VertexAndIndexBuffers)
{
    createDefault();
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    D3DVERTEXBUFFER_DESC vdesc{};
    ASSERT_EQ(vb->GetDesc(&vdesc), D3D_OK);
    EXPECT_EQ(vdesc.Size, 64u);
    EXPECT_EQ(vdesc.FVF, D3DFVF_XYZ);
    EXPECT_EQ(vdesc.Type, D3DRTYPE_VERTEXBUFFER);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    void* again = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &again, 0), D3DERR_INVALIDCALL);
    std::memset(data, 0x5A, 64);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    // 60 plus 8 is 68, past the end of the 64-byte buffer.
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    // A size of 0 locks from offset 16 to the end, so index 47 is the buffer's last byte.
    ASSERT_EQ(vb->Lock(16, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(data)[47], 0x5A);
    vb->Unlock();

    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(36, D3DUSAGE_WRITEONLY, format, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        D3DINDEXBUFFER_DESC idesc{};
        ASSERT_EQ(ib->GetDesc(&idesc), D3D_OK);
        EXPECT_EQ(idesc.Format, format);
        EXPECT_EQ(idesc.Size, 36u);
        ASSERT_EQ(device->SetIndices(ib), D3D_OK);
        IDirect3DIndexBuffer9* bound = nullptr;
        ASSERT_EQ(device->GetIndices(&bound), D3D_OK);
        EXPECT_EQ(bound, ib);
        // GetIndices adds a reference, released here so the buffer's count can reach 0.
        bound->Release();
        ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
        // The buffer is unbound first, so this Release is its last.
        EXPECT_EQ(ib->Release(), 0u);
    }
    ASSERT_EQ(device->SetStreamSource(0, vb, 8, 12), D3D_OK);
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, vb);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(stride, 12u);
    stream->Release();
    // Still bound: the device keeps the buffer until unbound.
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(compat::testing::liveD3DObjects().size(), 5u);
    // Unbinding the stream frees the buffer.
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(compat::testing::liveD3DObjects().size(), 4u);
}

// ---- loss and reset ----

TEST_F(D3DFixture, LossAndReset)
{
    createDefault();
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Fills the whole locked 8 x 8 level with 0xA5 through the pitch, so the contents can be
    // checked after Reset.
    std::memset(locked.pBits, 0xA5, static_cast<size_t>(locked.Pitch) * 8);
    managed->UnlockRect(0);
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);

    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // With 2, TestCooperativeLevel answers DEVICELOST twice before DEVICENOTRESET, as the calls
    // below check.
    compat::testing::loseDevice(device, 2);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // While lost, drawing calls succeed but change nothing.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK) << "ignored while lost";
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);

    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    // Reset is refused while any default-pool resource, the back buffer or the depth surface is
    // still held; each refusal leaves the device waiting for a reset.
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL) << "a default-pool texture lives";
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    dynamic->Release();
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL) << "the back buffer is held";
    backBuffer->Release();
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL) << "the depth surface is held";
    depth->Release();
    // The forced result fails one Reset; the next one runs.
    compat::testing::forceD3DResult("Reset", D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);

    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Reset put every state back to its default, so lighting is on again.
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, TRUE);
    // Managed textures keep their contents across loss and reset.
    Pixels kept = compat::testing::readTexture(managed, 0);
    for (uint8_t b : kept.bytes)
        ASSERT_EQ(b, 0xA5);
    managed->Release();
}

TEST_F(D3DFixture, ResetChangesTheBackBuffer)
{
    createDefault();
    D3DPRESENT_PARAMETERS p = windowedParameters(320, 200);
    // Without an automatic depth surface there is none to get and ZENABLE defaults to false.
    p.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 200u);
    target->Release();
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    DWORD z = 1;
    device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, D3DZB_FALSE);
    // The viewport default follows the new back-buffer size, so params must hold the Reset
    // parameters before checking.
    params = p;
    expectDefaults(device, params);
}

// ---- presenting ----

TEST_F(D3DFixture, BackBufferTopLeftShowsAtTheWindowTopLeft)
{
    createDefault();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    // One red pixel at the top left and one green pixel at the bottom left show whether Present
    // keeps rows in order.
    D3DRECT topLeft{0, 0, 1, 1};
    ASSERT_EQ(device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    D3DRECT bottomLeft{0, 479, 1, 480};
    ASSERT_EQ(device->Clear(1, &bottomLeft, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pixels shown = compat::testing::readWindow(device);
    ASSERT_EQ(shown.width, 640u);
    ASSERT_EQ(shown.height, 480u);
    EXPECT_EQ(pixel32(shown, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel32(shown, 1, 0), 0xFF000000u);
    EXPECT_EQ(pixel32(shown, 0, 1), 0xFF000000u);
    EXPECT_EQ(pixel32(shown, 0, 479), 0xFF00FF00u);
    EXPECT_EQ(pixel32(shown, 639, 479), 0xFF000000u);
    RECT source{0, 0, 10, 10};
    // Present with a source rectangle is refused here.
    EXPECT_EQ(device->Present(&source, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3DFixture, FullScreenMapsTheMouseIntoTheBackBuffer)
{
    // An 800 x 600 display mode on a 640 x 480 window: the window shows the
    // back buffer scaled to fit, and reads as a client area of the mode.
    makeWindow(640, 480);
    // Full screen at 800 x 600, a mode the injected monitor lists.
    D3DPRESENT_PARAMETERS p = windowedParameters(800, 600);
    p.Windowed = FALSE;
    ASSERT_EQ(create(p), D3D_OK);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    Pixels shown = compat::testing::readWindow(device);
    ASSERT_GT(shown.width, 0u);
    MSG m;
    // Drains pending messages so the loop below sees only the move pushed by the test.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    // The pointer goes to the centre of the shown image, which must reach the window as the centre
    // of the 800 x 600 back buffer.
    compat::testing::pushMouseMove(window, static_cast<int>(shown.width / 2), static_cast<int>(shown.height / 2));
    bool moved = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_MOUSEMOVE) {
            moved = true;
            // The coordinates go through int16_t because mouse positions in lParam are signed
            // 16-bit values.
            EXPECT_EQ(static_cast<int>(static_cast<int16_t>(LOWORD(m.lParam))), 400);
            EXPECT_EQ(static_cast<int>(static_cast<int16_t>(HIWORD(m.lParam))), 300);
        }
        DispatchMessageA(&m);
    }
    EXPECT_TRUE(moved);
    D3DRECT topLeft{0, 0, 1, 1};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    shown = compat::testing::readWindow(device);
    // The centre of the shown image carries the back buffer's centre, white rather than the red
    // top-left pixel.
    EXPECT_EQ(pixel32(shown, shown.width / 2, shown.height / 2), 0xFFFFFFFFu);
    // Leaving full screen with the device gives the window its own size back.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
}

// ---- lifetime ----

TEST_F(D3DFixture, DeviceReleasedBeforeATextureGoesWithIt)
{
    createDefault();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr), D3D_OK);
    // The factory, the device, its two surfaces, the texture and the plain surface.
    EXPECT_EQ(compat::testing::liveD3DObjects().size(), 6u);
    EXPECT_GT(device->Release(), 0u) << "the texture and the surface hold the device";
    // Nulled so TearDown does not release the device again.
    device = nullptr;
    EXPECT_EQ(plain->Release(), 0u);
    // Once the last child goes, the device and its surfaces go too; only the factory is left.
    EXPECT_EQ(texture->Release(), 0u);
    auto live = compat::testing::liveD3DObjects();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].kind, "Direct3D");
}

TEST_F(D3DFixture, ASecondDeviceOnTheSameWindow)
{
    createDefault();
    // The first device is fully released before the second is made on the same window.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    createDefault();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    Pixels p = renderTargetPixels();
    EXPECT_EQ(pixel32(p, 5, 5) & 0xFFFFFFu, 0x102030u);
    device->SetDialogBoxMode(TRUE);
    EXPECT_TRUE(compat::testing::dialogBoxMode(device));
    IDirect3D9* owner = nullptr;
    // GetDirect3D returns the factory that made the device and adds a reference, released below so
    // TearDown's count reaches 0.
    ASSERT_EQ(device->GetDirect3D(&owner), D3D_OK);
    EXPECT_EQ(owner, d3d);
    owner->Release();
}

TEST_F(D3DFixture, AFailedResetLeavesTheDeviceLost)
{
    createDefault();
    IDirect3DTexture9* onCard = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &onCard, nullptr),
              D3D_OK);
    // A live default-pool render-target texture makes Reset fail, and the failed Reset leaves the
    // device lost until a later Reset succeeds.
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    onCard->Release();
    D3DPRESENT_PARAMETERS bad = params;
    // Four back buffers are refused even after the blocking texture is gone.
    bad.BackBufferCount = 4;
    EXPECT_EQ(device->Reset(&bad), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(D3DFixture, TheWindowMayGoBeforeTheDevice)
{
    createDefault();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Destroyed while the device lives; window is nulled so TearDown does not destroy it again.
    DestroyWindow(window);
    window = nullptr;
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    // Lock, unlock and clear still succeed without the window; the device is left for TearDown to
    // release.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
}

} // namespace

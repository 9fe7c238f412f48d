#include "compat/d3d9/d3d9.h"
#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "compat/testing/input.h"
#include "compat/win32/module.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using compat::testing::D3DProfile;
using compat::testing::Pixels;

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

const char* windowClass()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(WNDCLASSEXA);
        wc.lpfnWndProc = plainProc;
        wc.lpszClassName = "d3d9 test window";
        return RegisterClassExA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return "d3d9 test window";
}

compat::testing::MonitorSpec monitor(DWORD width, DWORD height, std::vector<compat::testing::DisplayModeSpec> modes,
                                     DWORD desktopBits = 32)
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    m.work = m.bounds;
    m.modes = std::move(modes);
    m.desktop = {width, height, desktopBits, 60};
    return m;
}

D3DPRESENT_PARAMETERS windowedParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return p;
}

// Injected displays: 1024 x 768 desktop; 32-bit 640 x 480, 800 x 600,
// 1024 x 768; 16-bit 800 x 600.
struct D3DFixture : ::testing::Test {
    void SetUp() override
    {
        compat::testing::resetD3DProfile();
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({monitor(
            1024, 768, {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {800, 600, 16, 60}})});
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override
    {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        device = nullptr;
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window)
            DestroyWindow(window);
        compat::testing::setMonitors({});
        compat::testing::resetD3DProfile();
        compat::testing::clearForcedD3DResults();
        EXPECT_TRUE(compat::testing::liveD3DObjects().empty());
    }

    HWND makeWindow(int width = 640, int height = 480)
    {
        window = CreateWindowExA(0, windowClass(), "d3d9", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                                 nullptr, nullptr, nullptr);
        return window;
    }

    HRESULT create(D3DPRESENT_PARAMETERS p, DWORD behavior = D3DCREATE_MIXED_VERTEXPROCESSING)
    {
        if (!window)
            makeWindow();
        params = p;
        return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behavior, &params, &device);
    }

    void createDefault()
    {
        ASSERT_EQ(create(windowedParameters(640, 480)), D3D_OK);
        ASSERT_NE(device, nullptr);
    }

    // The render target's pixels through GetRenderTargetData.
    Pixels renderTargetPixels()
    {
        Pixels out;
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        out.width = desc.Width;
        out.height = desc.Height;
        out.format = desc.Format;
        UINT bpp = desc.Format == D3DFMT_R5G6B5 ? 2 : 4;
        out.bytes.resize(static_cast<size_t>(desc.Width) * desc.Height * bpp);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(out.bytes.data() + static_cast<size_t>(y) * desc.Width * bpp,
                        static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        static_cast<size_t>(desc.Width) * bpp);
        copy->UnlockRect();
        copy->Release();
        target->Release();
        return out;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

[[maybe_unused]] uint32_t pixel32(const Pixels& p, UINT x, UINT y)
{
    uint32_t v;
    std::memcpy(&v, p.bytes.data() + p.offset(x, y), 4);
    return v;
}

// ---- loading ----

TEST(D3D9Loader, SystemFolderModuleExportsTheFactory)
{
    char path[261];
    UINT n = GetSystemDirectoryA(path, sizeof(path));
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof(path));
    EXPECT_EQ(std::strlen(path), n);
    EXPECT_EQ(lstrcatA(path, "\\d3d9.dll"), path);
    HMODULE module = LoadLibraryA(path);
    ASSERT_NE(module, nullptr);
    using Create = IDirect3D9* (*)(UINT);
    auto create = reinterpret_cast<Create>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate9")));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(31), nullptr);
    IDirect3D9* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate8"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(D3D9Loader, OtherModulesFailWithModNotFound)
{
    for (const char* name : {"C:\\Windows\\system32\\d3d8.dll", "d3d8.dll", "C:\\Games\\d3d9.dll", ""}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }
    EXPECT_NE(LoadLibraryA("D3D9.DLL"), nullptr);
}

TEST(D3D9Loader, HookDropsTheExport)
{
    HMODULE module = LoadLibraryA("d3d9.dll");
    ASSERT_NE(module, nullptr);
    compat::testing::setExportHidden("d3d9.dll", "Direct3DCreate9", true);
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate9"), nullptr);
    compat::testing::setExportHidden("d3d9.dll", "Direct3DCreate9", false);
    EXPECT_NE(GetProcAddress(module, "Direct3DCreate9"), nullptr);
}

TEST(D3D9Loader, SmallBufferGetsTheSizeNeeded)
{
    char small[4] = "abc";
    UINT need = GetSystemDirectoryA(small, sizeof(small));
    EXPECT_EQ(need, std::strlen("C:\\Windows\\system32") + 1);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(lstrcatA(nullptr, "x"), nullptr);
}

// ---- device smoke ----

TEST_F(D3DFixture, CreatesADeviceOnAHiddenWindow)
{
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
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    Pixels p = renderTargetPixels();
    ASSERT_EQ(p.width, 640u);
    for (UINT y = 0; y < p.height; y += 37)
        for (UINT x = 0; x < p.width; x += 41) {
            const uint8_t* px = p.bytes.data() + p.offset(x, y);
            ASSERT_EQ(px[0], 0x99);
            ASSERT_EQ(px[1], 0x66);
            ASSERT_EQ(px[2], 0x33);
        }
}

} // namespace

// The back buffer drawn straight into the window: where it is used, that its
// pictures, orientation and read-backs equal those of the back buffer kept in
// its own storage, and that its pixels follow it in and out of the window.
#include "compat/d3d9/d3d9.h"
#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "compat/windows.h"
#include "tests/compat/d3d9_rig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using compat::testing::Pixels;

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct WorldVertex {
    float x, y, z;
    DWORD diffuse;
};
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

constexpr int kSize = 64;

struct Scene {
    std::vector<DWORD> target; // through GetRenderTargetData
    Pixels surface;            // through the testing read of the back buffer
    Pixels window;             // the window after Present
    bool inWindow = false;     // where the back buffer was before Present
};

struct WindowDrawing : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;

    void SetUp() override
    {
        compat::testing::resetD3DProfile();
        d3d9rig::oneModeDesktop();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        window = d3d9rig::makeWindow("window drawing", kSize, kSize);
    }
    void TearDown() override
    {
        release();
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window)
            DestroyWindow(window);
        compat::testing::setMonitors({});
        compat::testing::setD3DWindowDrawing(true);
        EXPECT_TRUE(compat::testing::liveD3DObjects().empty());
    }

    static D3DPRESENT_PARAMETERS parameters(UINT width = kSize, UINT height = kSize,
                                            D3DFORMAT format = D3DFMT_X8R8G8B8, D3DFORMAT depth = D3DFMT_D24S8,
                                            D3DSWAPEFFECT swap = D3DSWAPEFFECT_DISCARD)
    {
        return d3d9rig::windowedParameters(width, height, format, depth, swap);
    }

    IDirect3DDevice9* create(D3DPRESENT_PARAMETERS p)
    {
        IDirect3DDevice9* made = nullptr;
        EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &p,
                                    &made),
                  D3D_OK);
        return made;
    }

    void release()
    {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        device = nullptr;
    }

    static std::vector<DWORD> targetPixels(IDirect3DDevice9* d) { return d3d9rig::targetPixels(d); }

    static Pixels backBufferPixels(IDirect3DDevice9* d)
    {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        Pixels out = compat::testing::readSurface(back);
        back->Release();
        return out;
    }

    static void quad(IDirect3DDevice9* d, float x0, float y0, float x1, float y1, DWORD colour, float z = 0.5f)
    {
        const ScreenVertex v[] = {
            {x0, y0, z, 1, colour}, {x1, y0, z, 1, colour}, {x1, y1, z, 1, colour}, {x0, y1, z, 1, colour}};
        d->SetFVF(kScreenFvf);
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }

    // One frame touching what orientation could get wrong: clears of
    // rectangles, a viewport off the middle, screen and world triangles with
    // culling and depth, a trip to a texture target and back, and an
    // update of part of the back buffer.
    static Scene drawScene(IDirect3DDevice9* d)
    {
        Scene out;
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        const D3DRECT topLeft{0, 0, 4, 2};
        EXPECT_EQ(d->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
        const D3DRECT bottomRight{60, 61, 64, 64};
        EXPECT_EQ(d->Clear(1, &bottomRight, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);

        // Screen quads: one near, one behind it half covered.
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        quad(d, 9.5f, 5.5f, 20.5f, 12.5f, 0xFF0000FFu, 0.25f);
        quad(d, 15.5f, 8.5f, 30.5f, 20.5f, 0xFFFFFF00u, 0.75f);

        // A viewport in the lower left part; world triangles, one culled.
        const D3DVIEWPORT9 viewport{4, 36, 24, 20, 0.0f, 1.0f};
        EXPECT_EQ(d->SetViewport(&viewport), D3D_OK);
        D3DMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        d->SetTransform(D3DTS_WORLD, &identity);
        d->SetTransform(D3DTS_VIEW, &identity);
        d->SetTransform(D3DTS_PROJECTION, &identity);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetFVF(kWorldFvf);
        // Clockwise on the screen (y up in clip space): drawn.
        const WorldVertex kept[] = {{-1, 1, 0.5f, 0xFFFF00FFu}, {1, 1, 0.5f, 0xFFFF00FFu}, {-1, -0.2f, 0.5f, 0xFFFF00FFu}};
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kept, sizeof(WorldVertex)), D3D_OK);
        // Counter-clockwise: culled.
        const WorldVertex culled[] = {{-1, -1, 0.1f, 0xFF00FFFFu}, {1, -1, 0.1f, 0xFF00FFFFu}, {1, 1, 0.1f, 0xFF00FFFFu}};
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, culled, sizeof(WorldVertex)), D3D_OK);
        const D3DRECT inViewport{0, 50, 64, 64};
        EXPECT_EQ(d->Clear(1, &inViewport, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), D3D_OK);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

        // A texture target with the automatic depth-stencil still bound: the
        // back buffer's depth is what it tests against.
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(d->GetRenderTarget(0, &back), D3D_OK);
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(d->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                   nullptr),
                  D3D_OK);
        IDirect3DSurface9* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        EXPECT_EQ(d->SetRenderTarget(0, level), D3D_OK);
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020u, 1.0f, 0), D3D_OK);
        quad(d, 4.5f, 4.5f, 24.5f, 16.5f, 0xFFFFFFFFu, 0.5f);
        const std::vector<DWORD> inTexture = targetPixels(d);
        EXPECT_EQ(d->SetRenderTarget(0, back), D3D_OK);
        back->Release();
        // The texture target's picture, drawn over the right half of the
        // back buffer through a system-memory copy.
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(d->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(d->GetRenderTargetData(level, copy), D3D_OK);
        const RECT part{0, 0, 28, 20};
        const POINT at{34, 30};
        EXPECT_EQ(d->UpdateSurface(copy, &part, back, &at), D3D_OK);
        copy->Release();
        level->Release();
        texture->Release();
        // Drawing again after the update.
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        quad(d, 39.5f, -0.5f, 41.5f, 63.5f, 0xFFFF8000u);
        EXPECT_EQ(d->EndScene(), D3D_OK);

        out.target = targetPixels(d);
        out.surface = backBufferPixels(d);
        out.inWindow = compat::testing::backBufferInWindow(d);
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        out.window = compat::testing::readWindow(d);
        // The texture target's own picture stays the same either way.
        EXPECT_EQ(inTexture[static_cast<size_t>(14) * kSize + 6], 0xFFFFFFFFu);
        EXPECT_EQ(inTexture[static_cast<size_t>(10) * kSize + 12], 0xFF202020u);
        EXPECT_EQ(inTexture[static_cast<size_t>(14) * kSize + 2], 0xFF202020u);
        return out;
    }

    static DWORD at(const std::vector<DWORD>& p, int x, int y) { return p[static_cast<size_t>(y) * kSize + x]; }
    static DWORD at(const Pixels& p, int x, int y)
    {
        DWORD v = 0;
        std::memcpy(&v, p.bytes.data() + p.offset(static_cast<UINT>(x), static_cast<UINT>(y)), 4);
        return v | 0xFF000000u;
    }
};

TEST_F(WindowDrawing, TheBackBufferIsDrawnInTheWindowOnlyWhereNothingTellsThemApart)
{
    struct Case {
        const char* name;
        D3DPRESENT_PARAMETERS p;
        bool inWindow;
    };
    const Case cases[] = {
        {"same size, no alpha, D24S8", parameters(), true},
        {"D16 fits the window's depth", parameters(kSize, kSize, D3DFMT_X8R8G8B8, D3DFMT_D16), true},
        {"smaller back buffer", parameters(32, 32), false},
        {"copy swap effect", parameters(kSize, kSize, D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DSWAPEFFECT_COPY), false},
        {"alpha the window lacks", parameters(kSize, kSize, D3DFMT_A8R8G8B8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DDevice9* d = create(c.p);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(compat::testing::backBufferInWindow(d), c.inWindow);
        EXPECT_EQ(d->Release(), 0u);
    }
}

TEST_F(WindowDrawing, PicturesAndReadsEqualThoseOfTheBackBufferInItsStorage)
{
    device = create(parameters());
    ASSERT_NE(device, nullptr);
    compat::testing::setD3DWindowDrawing(false);
    const Scene stored = drawScene(device);
    compat::testing::setD3DWindowDrawing(true);
    const Scene drawn = drawScene(device);
    EXPECT_FALSE(stored.inWindow);
    EXPECT_TRUE(drawn.inWindow);

    // Known pixels first, so that a picture turned over in both is caught.
    const std::vector<DWORD>& p = drawn.target;
    EXPECT_EQ(at(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(p, 3, 1), 0xFFFF0000u);
    EXPECT_EQ(at(p, 4, 0), 0xFF000000u);
    EXPECT_EQ(at(p, 0, 2), 0xFF000000u);
    EXPECT_EQ(at(p, 63, 63), 0xFF00FF00u);
    EXPECT_EQ(at(p, 60, 61), 0xFF00FF00u);
    EXPECT_EQ(at(p, 59, 63), 0xFF000000u);
    EXPECT_EQ(at(p, 63, 60), 0xFF000000u);
    // The near quad covers x 10..20, y 6..12; the far one shows around it.
    EXPECT_EQ(at(p, 10, 6), 0xFF0000FFu);
    EXPECT_EQ(at(p, 20, 12), 0xFF0000FFu);
    EXPECT_EQ(at(p, 9, 6), 0xFF000000u);
    EXPECT_EQ(at(p, 10, 5), 0xFF000000u);
    EXPECT_EQ(at(p, 18, 10), 0xFF0000FFu);
    EXPECT_EQ(at(p, 25, 15), 0xFFFFFF00u);
    // The kept triangle's top left corner is the viewport's; the culled one
    // would have shown at its lower right. Rows 50 on were cleared grey
    // inside the viewport only.
    EXPECT_EQ(at(p, 4, 36), 0xFFFF00FFu);
    EXPECT_EQ(at(p, 3, 36), 0xFF000000u);
    EXPECT_EQ(at(p, 4, 35), 0xFF000000u);
    EXPECT_EQ(at(p, 26, 48), 0xFF000000u);
    EXPECT_EQ(at(p, 4, 50), 0xFF808080u);
    EXPECT_EQ(at(p, 27, 55), 0xFF808080u);
    EXPECT_EQ(at(p, 28, 55), 0xFF000000u);
    EXPECT_EQ(at(p, 4, 56), 0xFF000000u);
    // The texture target's picture at (34, 30): its white quad (x 5..24,
    // y 5..16) tested against the back buffer's depth, which the near blue
    // quad (x 10..20, y 6..12, z 0.25) left nearer.
    EXPECT_EQ(at(p, 34 + 5, 30 + 5), 0xFFFFFFFFu);
    EXPECT_EQ(at(p, 34 + 4, 30 + 5), 0xFF202020u);
    EXPECT_EQ(at(p, 34 + 12, 30 + 8), 0xFF202020u);
    EXPECT_EQ(at(p, 34 + 27, 30 + 19), 0xFF202020u);
    EXPECT_EQ(at(p, 62, 30), 0xFF000000u);
    // The orange column drawn after the update.
    EXPECT_EQ(at(p, 40, 0), 0xFFFF8000u);
    EXPECT_EQ(at(p, 41, 63), 0xFFFF8000u);

    EXPECT_EQ(drawn.target, stored.target);
    ASSERT_EQ(drawn.surface.bytes.size(), static_cast<size_t>(kSize) * kSize * 4);
    ASSERT_EQ(drawn.window.width, static_cast<UINT>(kSize));
    ASSERT_EQ(drawn.window.height, static_cast<UINT>(kSize));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            ASSERT_EQ(at(drawn.surface, x, y), at(p, x, y)) << x << ", " << y;
            ASSERT_EQ(at(drawn.window, x, y), at(p, x, y)) << x << ", " << y;
            ASSERT_EQ(at(stored.window, x, y), at(p, x, y)) << x << ", " << y;
        }
}

TEST_F(WindowDrawing, TheBackBufferFollowsIntoItsStorageAndBack)
{
    device = create(parameters());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    quad(device, -0.5f, -0.5f, 31.5f, 31.5f, 0xFFFF0000u);
    ASSERT_TRUE(compat::testing::backBufferInWindow(device));

    // A depth-stencil of its own: the back buffer goes back to its storage,
    // with what was drawn.
    IDirect3DSurface9* autoDepth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    IDirect3DSurface9* own = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &own,
                                                nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(own), D3D_OK);
    quad(device, 31.5f, 31.5f, 63.5f, 63.5f, 0xFF00FF00u);
    EXPECT_FALSE(compat::testing::backBufferInWindow(device));
    std::vector<DWORD> p = targetPixels(device);
    EXPECT_EQ(at(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(p, 63, 63), 0xFF00FF00u);
    EXPECT_EQ(at(p, 0, 63), 0xFF000000u);

    // The automatic one again: back into the window, still the same picture.
    ASSERT_EQ(device->SetDepthStencilSurface(autoDepth), D3D_OK);
    quad(device, -0.5f, 31.5f, 31.5f, 63.5f, 0xFF0000FFu);
    EXPECT_TRUE(compat::testing::backBufferInWindow(device));
    p = targetPixels(device);
    EXPECT_EQ(at(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(p, 63, 63), 0xFF00FF00u);
    EXPECT_EQ(at(p, 0, 63), 0xFF0000FFu);
    EXPECT_EQ(at(p, 63, 0), 0xFF000000u);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const Pixels shown = compat::testing::readWindow(device);
    EXPECT_EQ(at(shown, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(shown, 0, 63), 0xFF0000FFu);
    own->Release();
    autoDepth->Release();
}

TEST_F(WindowDrawing, ResetsAndASecondDeviceOnTheWindow)
{
    device = create(parameters());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_TRUE(compat::testing::backBufferInWindow(device));

    // A loss and reset: the new back buffer starts black, in the window.
    compat::testing::loseDevice(device, 0);
    D3DPRESENT_PARAMETERS p = parameters();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(at(targetPixels(device), 5, 5), 0xFF000000u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(compat::testing::backBufferInWindow(device));

    // A second device keeps its back buffer apart.
    IDirect3DDevice9* second = create(parameters());
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    EXPECT_FALSE(compat::testing::backBufferInWindow(second));
    EXPECT_EQ(at(targetPixels(device), 5, 5), 0xFF00FF00u);
    EXPECT_EQ(at(targetPixels(second), 5, 5), 0xFF0000FFu);
    ASSERT_EQ(second->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(at(compat::testing::readWindow(second), 5, 5), 0xFF0000FFu);
    EXPECT_EQ(second->Release(), 0u);

    // A reset to a smaller back buffer leaves the window: Present scales.
    p = parameters(32, 32);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0), D3D_OK);
    EXPECT_FALSE(compat::testing::backBufferInWindow(device));
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const Pixels shown = compat::testing::readWindow(device);
    EXPECT_EQ(at(shown, 0, 0), 0xFFFFFF00u);
    EXPECT_EQ(at(shown, 63, 63), 0xFFFFFF00u);
}

} // namespace

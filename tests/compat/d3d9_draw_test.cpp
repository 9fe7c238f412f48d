/*
 * Draws through the d3d9 device into a 64 x 64 window and compares the pixels read back with the
 * formulas in d3dref: rasterisation, texture stages, blending, alpha and depth tests, lighting,
 * fog, culling, addressing and vertex blending. DrawFixture begins a scene in SetUp and ends it in
 * TearDown, expecting the device and Direct3D object to drop to a zero count, so each test
 * releases what it creates. Later tests check that buffer contents, stream offsets, strides and
 * formats are read at each draw. Others check that a managed buffer survives a device reset and
 * that bad draws are refused. The last check the FVF decoder's layouts and that turning the state
 * cache off changes no image.
 */
#include "compat/d3d9/d3d9.h"
#include "compat/d3d9/fvf.h"
#include "compat/testing/d3d9.h"
#include "compat/testing/debug_output.h"
#include "compat/testing/display.h"
#include "compat/windows.h"
#include "tests/compat/d3d9_rig.h"
#include "tests/support/d3d9_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using d3dref::Colour;

// Pre-transformed vertex matching kScreenFvf: screen position with rhw, a diffuse colour and one
// coordinate pair, 28 bytes, the size the FVF decoder case below expects for this format.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Field order follows the FVF layout of position, normal, diffuse and specular, since the device
// reads the vertex by byte offset.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse, specular;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

// Untransformed position plus one colour, 16 bytes, for draws through world, view and projection
// without normals.
struct ColourVertex {
    float x, y, z;
    DWORD diffuse;
};
constexpr DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Corners of an axis-aligned rectangle in fan order: top-left, top-right, bottom-right,
// bottom-left, with rhw 1 and texture coordinates from (u0, v0) to (u1, v1). Edges on half pixels
// put no pixel centre on an edge, so coverage is exact: 9.5 to 39.5 covers columns 10 to 39.
std::vector<ScreenVertex> screenQuad(float x0, float y0, float x1, float y1, DWORD colour, float u0 = 0, float v0 = 0,
                                     float u1 = 1, float v1 = 1, float z = 0.5f)
{
    return {{x0, y0, z, 1, colour, u0, v0},
            {x1, y0, z, 1, colour, u1, v0},
            {x1, y1, z, 1, colour, u1, v1},
            {x0, y1, z, 1, colour, u0, v1}};
}

// Extracts one 8-bit channel of an ARGB value: shift 0 is blue, 8 green, 16 red, 24 alpha.
int channel(DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

::testing::AssertionResult near(DWORD actual, DWORD expected, int tolerance, bool alpha = true)
{
    // Checks channel by channel, so one rounding step in any channel passes while anything larger
    // fails; with alpha false the top byte is skipped for targets that keep no alpha. For example
    // 0xFF7F0000 is near 0xFF800000 with tolerance 1.
    for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8)
        if (std::abs(channel(actual, shift) - channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not 0x" << expected << " within " << std::dec << tolerance;
    return ::testing::AssertionSuccess();
}

// A 64 x 64 device (X8R8G8B8 back buffer, D24S8 depth) inside a scene.
struct DrawFixture : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    // Set only by useAlphaTarget and released in TearDown before the device, so the device's final
    // Release can reach zero.
    IDirect3DTexture9* target = nullptr;

    // Every test starts with the scene begun, the target cleared to opaque black and depth to 1.0,
    // and lighting and depth testing off; a test that ends the scene must begin it again, since
    // TearDown calls EndScene.
    void SetUp() override
    {
        compat::testing::resetD3DProfile();
        compat::testing::setD3DStateCache(true);
        d3d9rig::oneModeDesktop();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        window = d3d9rig::makeWindow("draw", 64, 64);
        D3DPRESENT_PARAMETERS p = d3d9rig::windowedParameters(64, 64);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &p,
                                    &device),
                  D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Alpha from texture and vertex alike (an unbound texture reads white).
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
    // Releases in reverse order of creation; the zero-count EXPECTs fail if a test still holds a
    // reference. The cache is switched back on because StateCacheOffGivesTheSameImages leaves it
    // off.
    void TearDown() override
    {
        if (target)
            target->Release();
        if (device) {
            device->EndScene();
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window)
            DestroyWindow(window);
        compat::testing::setMonitors({});
        compat::testing::setD3DStateCache(true);
    }

    // Draws into a 64 x 64 A8R8G8B8 texture from now on (cleared to 0).
    void useAlphaTarget(DWORD clear = 0)
    {
        // Needed wherever alpha must be read back, since the X8R8G8B8 back buffer stores none.
        // target must be null on entry because the pointer is overwritten;
        // BlendFactorsFollowTheirFormulas releases it before each call.
        ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                        nullptr),
                  D3D_OK);
        IDirect3DSurface9* s = nullptr;
        ASSERT_EQ(target->GetSurfaceLevel(0, &s), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, s), D3D_OK);
        // The device holds the render target once it is set, so this local reference is dropped at
        // once.
        s->Release();
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0), D3D_OK);
    }

    // The current render target read back through GetRenderTargetData.
    std::vector<DWORD> pixels() { return d3d9rig::targetPixels(device); }
    // Reads back the whole target on every call, so loops over many pixels call pixels() once
    // instead. Row-major, 64 pixels a row.
    DWORD pixel(int x, int y) { return pixels()[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)]; }

    // Makes a one-level managed texture and copies texels row by row at the locked pitch. Four
    // bytes go per texel, so format must be 32 bits a texel and texels must hold width × height
    // values; the caller releases the result.
    IDirect3DTexture9* texture(UINT width, UINT height, const std::vector<DWORD>& texels,
                               D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        texels.data() + static_cast<size_t>(y) * width, width * 4u);
        t->UnlockRect(0);
        return t;
    }

    // Draws v as a fan of v.size() - 2 triangles, two for a screenQuad; v needs at least three
    // vertices, since the count is unsigned.
    HRESULT drawScreen(const std::vector<ScreenVertex>& v)
    {
        device->SetFVF(kScreenFvf);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, static_cast<UINT>(v.size() - 2), v.data(),
                                       sizeof(ScreenVertex));
    }
};

TEST_F(DrawFixture, ScreenFanCoversPixelCentresExactly)
{
    // Edges at 9.5 and 39.5 enclose column centres 10 to 39, edges at 19.5 and 59.5 rows 20 to 59;
    // every other pixel keeps the black clear.
    ASSERT_EQ(drawScreen(screenQuad(9.5f, 19.5f, 39.5f, 59.5f, 0xFFFF0000u)), D3D_OK);
    auto image = pixels();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            bool inside = x >= 10 && x <= 39 && y >= 20 && y <= 59;
            ASSERT_EQ(image[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)], inside ? 0xFFFF0000u : 0xFF000000u)
                << x << "," << y;
        }
}

TEST_F(DrawFixture, PointSampledTextureIsCopiedOneToOneAndDoubled)
{
    std::vector<DWORD> texels(64 * 64);
    // Multiplying the index by a large odd constant scatters the 24 colour bits, so a texel drawn
    // one place off shows; alpha is forced opaque.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | static_cast<DWORD>((i * 2654435761u) & 0xFFFFFFu);
    IDirect3DTexture9* t = texture(64, 64, texels);
    device->SetTexture(0, t);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // The quad spans all 64 pixels with u from 0 to 1, so pixel x samples u = (x + 0.5) / 64,
    // exactly texel x's centre.
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFFu)), D3D_OK);
    EXPECT_EQ(pixels(), texels);

    // The top-left 32 x 32 texels at twice the size.
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFFu, 0, 0, 0.5f, 0.5f)), D3D_OK);
    auto image = pixels();
    // With u from 0 to 0.5 each texel covers two pixels: pixel 7 samples u = 7.5 / 128, which is
    // inside texel 3.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(image[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)],
                      texels[static_cast<size_t>(y / 2) * 64 + static_cast<size_t>(x / 2)])
                << x << "," << y;
    device->SetTexture(0, nullptr);
    t->Release();
}

// One setting of stage 0's colour and alpha operations with two arguments each.
struct StageCase {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};

TEST_F(DrawFixture, StageZeroOperationsFollowTheirFormulas)
{
    useAlphaTarget();
    // Every channel differs between the texel and the diffuse colour, so picking the wrong
    // argument shows.
    const DWORD texel = 0x80C06020u, diffuse = 0xC040A0F0u;
    IDirect3DTexture9* t = texture(2, 2, {texel, texel, texel, texel});
    const Colour tex = d3dref::fromArgb(texel), dif = d3dref::fromArgb(diffuse);
    const StageCase cases[] = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TEXTURE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE},
    };
    // On stage 0 D3DTA_CURRENT is the diffuse colour, so every argument other than the texture
    // maps to dif.
    auto value = [&](DWORD arg) { return arg == D3DTA_TEXTURE ? tex : dif; };
    device->SetTexture(0, t);
    for (const StageCase& c : cases) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
        ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, diffuse)), D3D_OK);
        // Colour and alpha go through their own operations; the alpha result then replaces the
        // colour's fourth channel.
        Colour rgb = d3dref::stageOp(c.colorOp, value(c.colorArg1), value(c.colorArg2));
        Colour a = d3dref::stageOp(c.alphaOp, value(c.alphaArg1), value(c.alphaArg2));
        rgb[3] = a[3];
        // Read from the A8R8G8B8 target, so alpha is compared too, within one step per channel.
        EXPECT_TRUE(near(pixel(30, 30), d3dref::toArgb(rgb), 1)) << c.colorOp << " " << c.colorArg1;
    }
    // No texture bound reads opaque white: MODULATE leaves the vertex colour.
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // The alpha target is still bound, so this exact check covers the diffuse alpha 0xC0 as well.
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, diffuse)), D3D_OK);
    EXPECT_EQ(pixel(5, 5), diffuse);
    // DISABLE on stage 0 gives the diffuse colour, texture or not.
    device->SetTexture(0, t);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // ALPHAOP is still SELECTARG1 of the diffuse, so the 0x7F alpha survives along with the
    // colour.
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0x7F102030u)), D3D_OK);
    EXPECT_EQ(pixel(5, 5), 0x7F102030u);
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(DrawFixture, SourceAlphaBlendOfRedOverBlack)
{
    // Alpha 0x80 is 128/255, about 0.502: red 255 × 0.502 rounds to 0x80, and black behind adds
    // nothing. The back buffer reads back with alpha 0xFF.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0x80FF0000u)), D3D_OK);
    EXPECT_TRUE(near(pixel(10, 10), 0xFF800000u, 1));
}

TEST_F(DrawFixture, BlendFactorsFollowTheirFormulas)
{
    const DWORD src = 0x60C08040u, dst = 0xA0206090u;
    // sf runs over all eleven factors from ZERO to SRCALPHASAT; df takes every third from ZERO:
    // ZERO, INVSRCCOLOR, DESTALPHA and INVDESTCOLOR. That is 44 pairs.
    for (DWORD sf = D3DBLEND_ZERO; sf <= D3DBLEND_SRCALPHASAT; ++sf)
        for (DWORD df = D3DBLEND_ZERO; df <= D3DBLEND_INVDESTCOLOR; df += 3) {
            // A fresh target per pair, cleared to dst, so each blend starts from the same
            // destination; the old one is released first because useAlphaTarget overwrites target.
            if (target) {
                target->Release();
                target = nullptr;
            }
            useAlphaTarget(dst);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLEND, sf);
            device->SetRenderState(D3DRS_DESTBLEND, df);
            // With no texture bound and ALPHAOP MODULATE, the source alpha is the vertex's 0x60,
            // which the alpha-based factors use.
            ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, src)), D3D_OK);
            DWORD expected =
                d3dref::toArgb(d3dref::blend(sf, df, d3dref::fromArgb(src), d3dref::fromArgb(dst)));
            EXPECT_TRUE(near(pixel(3, 3), expected, 1)) << sf << " " << df;
        }
}

TEST_F(DrawFixture, DestinationAlphaOfATargetWithoutAlphaIsOne)
{
    // The clear's alpha 0 is not stored in X8R8G8B8, so DESTALPHA reads 1 and INVDESTALPHA 0. The
    // result is exactly the source colour 0xC08040, and the colour behind drops out.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00204060u, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA);
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0x10C08040u)), D3D_OK);
    EXPECT_EQ(pixel(7, 7), 0xFFC08040u);
}

TEST_F(DrawFixture, AlphaTestGreaterEqualOneDiscardsAlphaZeroOnly)
{
    // Reference 1 with GREATEREQUAL fails only alpha 0: the red left half, columns 0 to 31, is
    // discarded, while the green right half at alpha 1 is written even with blending off.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 31.5f, 63.5f, 0x00FF0000u)), D3D_OK);
    ASSERT_EQ(drawScreen(screenQuad(31.5f, -0.5f, 63.5f, 63.5f, 0x0100FF00u)), D3D_OK);
    EXPECT_EQ(pixel(10, 10), 0xFF000000u);
    EXPECT_EQ(pixel(50, 10), 0xFF00FF00u);
}

// ---- transformed vertices ----

D3DMATRIX identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Camera depths 0..200 into clip z 0..1, x and y as they are.
D3DMATRIX depthProjection()
{
    D3DMATRIX m = identity();
    // With _44 1 and _34 0, w stays 1 and z is divided by 200: depth 20 lands at 0.1, 200 at 1. x
    // and y pass through, so clip -1..1 spans the 64 columns; x -0.5 is column 16.
    m._33 = 1.0f / 200.0f;
    return m;
}

// One lighting setup: specular on or off, renormalised normals, a uniform world scale, the diffuse
// colour's source, and whether the vertex has a normal (if not, a normal-less format is drawn).
struct LightingCase {
    const char* name;
    bool specular;
    bool normalize;
    float worldScale;
    DWORD diffuseSource;
    bool hasNormal;
};

TEST_F(DrawFixture, DirectionalLightingFollowsTheFormula)
{
    const LightingCase cases[] = {
        {"plain", false, false, 1.0f, D3DMCS_MATERIAL, true},
        {"specular", true, false, 1.0f, D3DMCS_MATERIAL, true},
        {"scaled", false, false, 2.0f, D3DMCS_MATERIAL, true},
        {"scaled normalized", false, true, 2.0f, D3DMCS_MATERIAL, true},
        {"colour 1", true, false, 1.0f, D3DMCS_COLOR1, true},
        {"colour 2", false, false, 1.0f, D3DMCS_COLOR2, true},
        {"no normal", true, false, 1.0f, D3DMCS_MATERIAL, false},
    };
    D3DMATERIAL9 material{};
    material.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    material.Ambient = {0.3f, 0.5f, 0.2f, 1.0f};
    material.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
    material.Emissive = {0.05f, 0.1f, 0.0f, 0.0f};
    material.Power = 8.0f;
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.9f, 0.7f, 0.5f, 1.0f};
    light.Specular = {0.6f, 0.4f, 0.8f, 1.0f};
    light.Ambient = {0.1f, 0.1f, 0.2f, 1.0f};
    light.Direction = {0.3f, -0.4f, 1.0f};
    // Vertex colours read by COLOR1 and COLOR2 and by the normal-less draw.
    const DWORD ambient = 0xFF202830u, vertexDiffuse = 0xFF40C080u, vertexSpecular = 0xFFA06020u;
    for (const LightingCase& c : cases) {
        // Every state is set again per case because the cases differ in them; only (32, 32) inside
        // the quad and (2, 2) outside it are checked.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_AMBIENT, ambient);
        device->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, c.normalize);
        device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
        device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
        device->SetMaterial(&material);
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        D3DMATRIX world = identity();
        // Unscaled, clip -0.45 to 0.45 is screen 17.6 to 46.4; scale 2 widens it to 3.2 to 60.8,
        // still leaving (2, 2) uncovered.
        world._11 = world._22 = world._33 = c.worldScale;
        device->SetTransform(D3DTS_WORLD, &world);
        D3DMATRIX view = identity();
        device->SetTransform(D3DTS_VIEW, &view);
        D3DMATRIX projection = depthProjection();
        device->SetTransform(D3DTS_PROJECTION, &projection);
        const float s = 0.45f;
        // Normals point to -z, against the light's +z travel, so the face is lit.
        std::vector<LitVertex> quad = {{-s, -s, 20, 0, 0, -1, vertexDiffuse, vertexSpecular},
                                       {s, -s, 20, 0, 0, -1, vertexDiffuse, vertexSpecular},
                                       {s, s, 20, 0, 0, -1, vertexDiffuse, vertexSpecular},
                                       {-s, s, 20, 0, 0, -1, vertexDiffuse, vertexSpecular}};
        if (c.hasNormal) {
            device->SetFVF(kLitFvf);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(LitVertex)), D3D_OK);
        } else {
            // The same corners without normal or specular, so this vertex has no second colour
            // either.
            std::vector<ColourVertex> plain;
            for (const LitVertex& v : quad)
                plain.push_back({v.x, v.y, v.z, vertexDiffuse});
            device->SetFVF(kColourFvf);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, plain.data(), sizeof(ColourVertex)), D3D_OK);
        }

        d3dref::LightingInput in;
        // The device transforms normals by the inverse transpose of the world matrix, so a uniform
        // scale of 2 shortens this one to length 0.5. The reference gets that normal, and
        // in.normalize says whether to bring it back to unit length.
        in.normal = {0, 0, -1.0f / c.worldScale};
        in.hasNormal = c.hasNormal;
        in.normalize = c.normalize;
        in.specularEnable = c.specular;
        in.globalAmbient = d3dref::fromArgb(ambient);
        in.material = material;
        auto col = [](const D3DCOLORVALUE& v) { return Colour{v.r, v.g, v.b, v.a}; };
        // COLOR1 takes the vertex diffuse; COLOR2 takes the vertex specular when the vertex has
        // one. Otherwise, and for MATERIAL, the material's diffuse is used.
        in.diffuseSource = c.diffuseSource == D3DMCS_COLOR1   ? d3dref::fromArgb(vertexDiffuse)
                           : c.diffuseSource == D3DMCS_COLOR2 ? (c.hasNormal ? d3dref::fromArgb(vertexSpecular)
                                                                             : col(material.Diffuse))
                                                              : col(material.Diffuse);
        in.ambientSource = col(material.Ambient);
        in.specularSource = col(material.Specular);
        in.emissiveSource = col(material.Emissive);
        in.lights.push_back({light.Direction, col(light.Diffuse), col(light.Specular), col(light.Ambient)});
        d3dref::Lit lit = d3dref::light(in);
        Colour expected = lit.diffuse;
        // Specular is added after lighting with each channel clamped to 1, only when
        // SPECULARENABLE is on.
        if (c.specular)
            for (int i = 0; i < 3; ++i)
                expected[i] = std::min(1.0f, expected[i] + lit.specular[i]);
        expected[3] = 1.0f;
        // Alpha is left out of the compare because the back buffer does not keep it.
        EXPECT_TRUE(near(pixel(32, 32), d3dref::toArgb(expected), 1, false)) << c.name;
        EXPECT_EQ(pixel(2, 2), 0xFF000000u) << c.name;
    }
    // Lighting off passes the vertex colour.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Full-screen quad; view and projection still hold the last case's identity and depth
    // projection, and the world is reset to undo any scale.
    std::vector<ColourVertex> plain = {
        {-1, -1, 20, 0xFF123456u}, {1, -1, 20, 0xFF123456u}, {1, 1, 20, 0xFF123456u}, {-1, 1, 20, 0xFF123456u}};
    D3DMATRIX world = identity();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetFVF(kColourFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, plain.data(), sizeof(ColourVertex)), D3D_OK);
    EXPECT_EQ(pixel(32, 32), 0xFF123456u);
}

// Fog mode, the density used only by EXP and EXP2, and the camera depth of the quad.
struct FogCase {
    DWORD mode;
    float density;
    float depth;
};

TEST_F(DrawFixture, TableFogByCameraDepth)
{
    // Linear fog from 10 to 100 gives f = (100 - d) / 90: 1 at depth 10, 0.5 at 55, 0 at 100.
    // Every depth lies inside the projection's 0..200 range.
    const FogCase cases[] = {{D3DFOG_LINEAR, 0, 10},  {D3DFOG_LINEAR, 0, 55},    {D3DFOG_LINEAR, 0, 100},
                             {D3DFOG_EXP, 0.02f, 30}, {D3DFOG_EXP2, 0.02f, 30}, {D3DFOG_EXP, 0.01f, 150}};
    const DWORD colour = 0xFFE02010u, fogColour = 0xFF1040F0u;
    D3DMATRIX m = identity();
    device->SetTransform(D3DTS_WORLD, &m);
    device->SetTransform(D3DTS_VIEW, &m);
    D3DMATRIX projection = depthProjection();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, fogColour);
    const float start = 10.0f, end = 100.0f;
    DWORD bits;
    // Float states go in as their bit patterns: memcpy moves the float's four bytes into the DWORD
    // unchanged.
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(D3DRS_FOGEND, bits);
    for (const FogCase& c : cases) {
        // Identity world and view make the camera depth equal to the vertex z, which the reference
        // takes directly as the fog distance.
        device->SetRenderState(D3DRS_FOGTABLEMODE, c.mode);
        std::memcpy(&bits, &c.density, 4);
        device->SetRenderState(D3DRS_FOGDENSITY, bits);
        std::vector<ColourVertex> quad = {
            {-1, -1, c.depth, colour}, {1, -1, c.depth, colour}, {1, 1, c.depth, colour}, {-1, 1, c.depth, colour}};
        device->SetFVF(kColourFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ColourVertex)), D3D_OK);
        float f = d3dref::fogFactor(c.mode, start, end, c.density, c.depth);
        // The reference mixes the quad colour with the fog colour by the factor f.
        DWORD expected = d3dref::toArgb(d3dref::fog(d3dref::fromArgb(colour), d3dref::fromArgb(fogColour), f));
        EXPECT_TRUE(near(pixel(20, 40), expected, 1)) << c.mode << " at " << c.depth;
    }
    // A screen quad with rhw 1 is at depth 1: nearer than the fog's start.
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, colour)), D3D_OK);
    EXPECT_EQ(pixel(20, 40), colour);
}

// By default counter-clockwise triangles are culled, so at first only the red clockwise one
// appears; (6, 6) and (38, 6) lie inside the left and right triangles.
TEST_F(DrawFixture, CullingByScreenWinding)
{
    // Clockwise on screen (y down) on the left, counter-clockwise on the right.
    std::vector<ScreenVertex> cw = {{2, 2, 0.5f, 1, 0xFFFF0000u, 0, 0},
                                    {30, 2, 0.5f, 1, 0xFFFF0000u, 0, 0},
                                    {2, 30, 0.5f, 1, 0xFFFF0000u, 0, 0}};
    std::vector<ScreenVertex> ccw = {{34, 2, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                     {34, 30, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                     {62, 2, 0.5f, 1, 0xFF00FF00u, 0, 0}};
    device->SetFVF(kScreenFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw.data(), sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw.data(), sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(pixel(38, 6), 0xFF000000u);
    // CW culling now drops the red triangle and lets the green one through.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw.data(), sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw.data(), sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(pixel(6, 6), 0xFF000000u);
    EXPECT_EQ(pixel(38, 6), 0xFF00FF00u);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // No clear before this draw: the green triangle from the CW pass remains, and only the red one
    // is drawn again to show NONE lets it through.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw.data(), sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(pixel(38, 6), 0xFF00FF00u);
}

TEST_F(DrawFixture, DepthTestAndWrites)
{
    // The default depth function is LESSEQUAL, so the green quad at 0.3 wins in either order once
    // both write depth.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    for (bool nearFirst : {true, false}) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        auto nearQuad = screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF00FF00u, 0, 0, 1, 1, 0.3f);
        auto farQuad = screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFF0000u, 0, 0, 1, 1, 0.6f);
        ASSERT_EQ(drawScreen(nearFirst ? nearQuad : farQuad), D3D_OK);
        ASSERT_EQ(drawScreen(nearFirst ? farQuad : nearQuad), D3D_OK);
        EXPECT_EQ(pixel(20, 20), 0xFF00FF00u) << nearFirst;
    }
    // Without depth writes the far quad still passes.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF00FF00u, 0, 0, 1, 1, 0.3f)), D3D_OK);
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFF0000u, 0, 0, 1, 1, 0.6f)), D3D_OK);
    EXPECT_EQ(pixel(20, 20), 0xFFFF0000u);
    // z 1.0 passes LESSEQUAL against a depth cleared to 1.0.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // The two draws above wrote no depth, so the buffer still holds the 1.0 from the clear.
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF0000FFu, 0, 0, 1, 1, 1.0f)), D3D_OK);
    EXPECT_EQ(pixel(20, 20), 0xFF0000FFu);
}

TEST_F(DrawFixture, AddressingModesOverMinusOneToTwo)
{
    // Row 0 holds red and green, row 1 blue and yellow. V is clamped and the row checked samples
    // texel row 0, so only the U mode picks between red and green.
    const DWORD texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    IDirect3DTexture9* t = texture(2, 2, {texels[0], texels[1], texels[2], texels[3]});
    device->SetTexture(0, t);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    for (DWORD mode : {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER,
                       D3DTADDRESS_MIRRORONCE}) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
        // Grey clear, so a pixel the quad missed differs from every expected colour.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), D3D_OK);
        // 48 pixels for u -1..2: 8 pixels a texel; v 0..1 over 16 rows.
        ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 47.5f, 15.5f, 0xFFFFFFFFu, -1, 0, 2, 1)), D3D_OK);
        auto image = pixels();
        for (int segment = 0; segment < 6; ++segment) {
            // Middle pixel of each 8-pixel segment, away from texel edges: segment 0 is x 4, u =
            // -1 + 4.5 / 16 = -0.71875; segment 3 is x 28, u about 0.78.
            const int x = segment * 8 + 4;
            const float u = -1.0f + (static_cast<float>(x) + 0.5f) / 16.0f;
            const int index = d3dref::addressTexel(mode, u, 2);
            // A negative index from the reference is taken as the border; its expected pixel is
            // opaque black.
            const DWORD expected = index < 0 ? 0xFF000000u : texels[index];
            // Row 2 samples v = 2.5 / 16, inside texel row 0.
            EXPECT_EQ(image[2 * 64 + static_cast<size_t>(x)], expected) << mode << " at u " << u;
        }
    }
    // Halfway between two texels under LINEAR: their mean.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Every corner has u 0.5, v 0.25. In texels that is 1.0, midway between the centres of columns
    // 0 and 1, and 0.5, exactly row 0's centre, so red and green mix to about 0x80 each.
    ASSERT_EQ(drawScreen(screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFFu, 0.5f, 0.25f, 0.5f, 0.25f)), D3D_OK);
    EXPECT_TRUE(near(pixel(10, 10), 0xFF808000u, 1));
    device->SetTexture(0, nullptr);
    t->Release();
}

// ---- vertex blending ----

D3DMATRIX rotationZ(float angle, float tx, float ty)
{
    // Row-vector convention: rotation about z in the upper 2 × 2 and translation in the fourth
    // row.
    D3DMATRIX m = identity();
    m._11 = std::cos(angle);
    m._12 = std::sin(angle);
    m._21 = -std::sin(angle);
    m._22 = std::cos(angle);
    m._41 = tx;
    m._42 = ty;
    return m;
}

// Layout for XYZB4 with LASTBETA_UBYTE4: three weights, then four byte indices in the last beta
// slot, then the colour.
struct SkinVertex4 {
    float x, y, z;
    float w[3];
    uint8_t index[4];
    DWORD diffuse;
};

// Layout for XYZB2: two weights and no indices.
struct SkinVertex2 {
    float x, y, z;
    float w[2];
    DWORD diffuse;
};

TEST_F(DrawFixture, BlendedVerticesMatchTheReferenceDrawnRigid)
{
    D3DMATRIX m = identity();
    device->SetTransform(D3DTS_VIEW, &m);
    D3DMATRIX projection = depthProjection();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Scattered indices up to 200, so a misread index would pick a matrix other than the one
    // expected; bone k gets rotation 0.1 × (k + 1) and a small shift.
    const uint8_t bones[4] = {5, 17, 200, 3};
    std::vector<D3DMATRIX> matrices;
    for (int k = 0; k < 4; ++k) {
        matrices.push_back(rotationZ(0.1f * static_cast<float>(k + 1), 0.03f * static_cast<float>(k), -0.02f));
        device->SetTransform(D3DTS_WORLDMATRIX(bones[k]), &matrices.back());
    }
    // A fan of triangles with skewed corners.
    const float xs[6] = {-0.61f, 0.53f, 0.67f, -0.07f, -0.71f, 0.13f};
    const float ys[6] = {-0.57f, -0.63f, 0.41f, 0.69f, 0.23f, -0.11f};
    std::vector<SkinVertex4> mesh4;
    std::vector<SkinVertex2> mesh2;
    for (int i = 0; i < 6; ++i) {
        const DWORD colour = 0xFF000000u | (static_cast<DWORD>(i * 40) << 16) | 0x4080u;
        // Weights a of 0.2, 0.3 or 0.4 with b 0.25 and c 0.15 leave an implied last weight of 0.4,
        // 0.3 or 0.2; every vertex names the same four indices.
        const float a = 0.1f * static_cast<float>(i % 3) + 0.2f, b = 0.25f, c = 0.15f;
        mesh4.push_back({xs[i], ys[i], 20, {a, b, c}, {bones[0], bones[1], bones[2], bones[3]}, colour});
        mesh2.push_back({xs[i], ys[i], 20, {a, b}, colour});
    }
    // Draws given positions with blending and indexing off and an identity world, so the image
    // depends on the positions alone; it leaves INDEXEDVERTEXBLENDENABLE off for what follows.
    auto rigid = [&](const std::vector<D3DVECTOR>& positions, const std::vector<DWORD>& colours) {
        std::vector<ColourVertex> v;
        for (size_t i = 0; i < positions.size(); ++i)
            v.push_back({positions[i].x, positions[i].y, positions[i].z, colours[i]});
        D3DMATRIX world = identity();
        device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetFVF(kColourFvf);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 4, v.data(), sizeof(ColourVertex)), D3D_OK);
        return pixels();
    };
    // Every pixel must match within one step, and more than 200 must be non-black, so two empty
    // images cannot pass.
    auto compare = [](const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
        int covered = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_TRUE(near(a[i], b[i], 1)) << "pixel " << i % 64 << "," << i / 64;
            covered += a[i] != 0xFF000000u;
        }
        EXPECT_GT(covered, 200);
    };

    // Four matrices by index, three weights and the implied last.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 4, mesh4.data(), sizeof(SkinVertex4)), D3D_OK);
    auto skinned = pixels();
    std::vector<D3DVECTOR> positions;
    std::vector<DWORD> colours;
    for (const SkinVertex4& v : mesh4) {
        // The reference gets the three explicit weights and the four matrices in the order of the
        // vertex's indices.
        positions.push_back(d3dref::skin({v.x, v.y, v.z}, {v.w[0], v.w[1], v.w[2]}, matrices));
        colours.push_back(v.diffuse);
    }
    compare(skinned, rigid(positions, colours));

    // Two weights over WORLDMATRIX 0..2, no indices.
    std::vector<D3DMATRIX> first3(matrices.begin(), matrices.begin() + 3);
    for (DWORD k = 0; k < 3; ++k)
        device->SetTransform(D3DTS_WORLDMATRIX(k), &first3[k]);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    device->SetFVF(D3DFVF_XYZB2 | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 4, mesh2.data(), sizeof(SkinVertex2)), D3D_OK);
    skinned = pixels();
    positions.clear();
    for (const SkinVertex2& v : mesh2)
        positions.push_back(d3dref::skin({v.x, v.y, v.z}, {v.w[0], v.w[1]}, first3));
    // colours is reused, since both meshes give vertex i the same colour.
    compare(skinned, rigid(positions, colours));
}

// ---- buffers and refusals ----

TEST_F(DrawFixture, IndexedDrawsReadOnlyInsideTheirBuffers)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    auto quad = screenQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFF00FFu);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad.data(), 4 * sizeof(ScreenVertex));
    vb->Unlock();
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    device->SetFVF(kScreenFvf);
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    device->SetIndices(ib);
    // Base vertex 0, minimum index 0, four vertices, start index 0 and two triangles read all six
    // indices.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(pixel(12, 12), 0xFFFF00FFu);
    EXPECT_EQ(pixel(22, 12), 0xFF000000u);
    // Past the index buffer; an index past the vertex buffer; a base vertex
    // pushing indices past it; a stride below the format's size.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    // Three triangles need nine indices.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 3), D3DERR_INVALIDCALL);
    // Base vertex 1 turns index 3 into vertex 4, past the four stored.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // After this write the buffer holds 0, 1, 4, 0, 2, 3; index 4 names a fifth vertex.
    const uint16_t far[3] = {0, 1, 4};
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, far, sizeof far);
    ib->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // A fan of two from vertex 0 uses vertices 0 to 3; starting at 1 would need vertex 4.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 2), D3DERR_INVALIDCALL);
    // A 24-byte stride against the 28-byte format.
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex) - 4);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ScreenVertex) - 4),
              D3DERR_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

// ---- meshes kept in buffers ----

template <class T> void writeBuffer(T* buffer, UINT offset, const void* bytes, UINT size)
{
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(offset, size, &data, 0), D3D_OK);
    std::memcpy(data, bytes, size);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
}

// Pool and usage for one pair of buffers.
struct BufferKind {
    const char* name;
    D3DPOOL pool;
    DWORD usage;
};

// Every write to a buffer reaches the next draw of it, whichever pool holds it
// and whichever part of it is written: vertices and indices alike.
TEST_F(DrawFixture, DrawsOfABufferFollowEveryWriteToIt)
{
    const BufferKind kinds[] = {
        {"managed", D3DPOOL_MANAGED, 0},
        {"default", D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY},
        {"dynamic", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY},
        {"system memory", D3DPOOL_SYSTEMMEM, 0},
    };
    const UINT stride = sizeof(ScreenVertex);
    for (const BufferKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(8 * stride, kind.usage, kScreenFvf, kind.pool, &vb, nullptr), D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(12 * 2, kind.usage, D3DFMT_INDEX16, kind.pool, &ib, nullptr), D3D_OK);
        // Eight vertices: a red quad over pixels 10 to 19 and a blue one over 30 to 39; indices 0
        // to 5 draw the first, 6 to 11 the second.
        auto vertices = screenQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFF0000u);
        auto second = screenQuad(29.5f, 29.5f, 39.5f, 39.5f, 0xFF0000FFu);
        vertices.insert(vertices.end(), second.begin(), second.end());
        writeBuffer(vb, 0, vertices.data(), 8 * stride);
        const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        writeBuffer(ib, 0, indices, sizeof indices);
        device->SetFVF(kScreenFvf);
        device->SetStreamSource(0, vb, 0, stride);
        device->SetIndices(ib);
        // Clears, then draws the two triangles whose six indices start at startIndex, and returns
        // the whole image.
        auto drawIndexed = [&](UINT startIndex) {
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, startIndex, 2), D3D_OK);
            return pixels();
        };
        auto at = [](const std::vector<DWORD>& image, int x, int y) {
            return image[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)];
        };

        auto image = drawIndexed(0);
        EXPECT_EQ(at(image, 12, 12), 0xFFFF0000u);
        EXPECT_EQ(at(image, 32, 32), 0xFF000000u);
        image = drawIndexed(6);
        EXPECT_EQ(at(image, 32, 32), 0xFF0000FFu);
        EXPECT_EQ(at(image, 12, 12), 0xFF000000u);

        // The whole first quad turns green.
        auto green = screenQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFF00FF00u);
        writeBuffer(vb, 0, green.data(), 4 * stride);
        image = drawIndexed(0);
        EXPECT_EQ(at(image, 12, 12), 0xFF00FF00u);

        // Only the second quad's vertices are written: yellow, lower down.
        auto yellow = screenQuad(9.5f, 39.5f, 19.5f, 49.5f, 0xFFFFFF00u);
        // Byte offset 4 × stride is vertex 4, so only the second quad's slots change, moving it to
        // rows 40 to 49.
        writeBuffer(vb, 4 * stride, yellow.data(), 4 * stride);
        image = drawIndexed(6);
        EXPECT_EQ(at(image, 12, 42), 0xFFFFFF00u);
        EXPECT_EQ(at(image, 32, 32), 0xFF000000u);
        image = drawIndexed(0);
        EXPECT_EQ(at(image, 12, 12), 0xFF00FF00u);
        EXPECT_EQ(at(image, 12, 42), 0xFF000000u);

        // The second half of the indices now names the first quad.
        writeBuffer(ib, 6 * 2, indices, 6 * 2);
        image = drawIndexed(6);
        EXPECT_EQ(at(image, 12, 12), 0xFF00FF00u);
        EXPECT_EQ(at(image, 12, 42), 0xFF000000u);

        // Drawn without indices, and after a read-only lock (which writes nothing).
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(data, green.data(), 4 * stride), 0);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        // Start vertex 4 reads the yellow quad straight from the stream, without the index buffer.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 4, 2), D3D_OK);
        EXPECT_EQ(pixel(12, 42), 0xFFFFFF00u);
        EXPECT_EQ(pixel(12, 12), 0xFF000000u);

        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        vb->Release();
        ib->Release();
    }
}

// 36 bytes: position and rhw at 0, colour at 16, set 0 at 20, set 1 at 28. At every vertex set 0
// has u 0.25 and set 1 u 0.75.
struct TwoSetVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u0, v0, u1, v1;
};
constexpr DWORD kTwoSetFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// One buffer drawn twice with a change between the draws of what reading its
// vertices depends on: each draw reads them as its own state says.
TEST_F(DrawFixture, DrawsOfOneBufferFollowTheStateTheirVerticesAreReadWith)
{
    const UINT stride = sizeof(TwoSetVertex);
    auto quad = [](float x0, float y0, float x1, float y1, DWORD colour) {
        return std::vector<TwoSetVertex>{{x0, y0, 0.5f, 1, colour, 0.25f, 0.25f, 0.75f, 0.25f},
                                         {x1, y0, 0.5f, 1, colour, 0.25f, 0.25f, 0.75f, 0.25f},
                                         {x1, y1, 0.5f, 1, colour, 0.25f, 0.25f, 0.75f, 0.25f},
                                         {x0, y1, 0.5f, 1, colour, 0.25f, 0.25f, 0.75f, 0.25f}};
    };
    // A left quad, four bytes of padding, a right quad.
    std::vector<uint8_t> bytes(8 * stride + 4, 0);
    // The buffer is 292 bytes: the left quad at byte 0 and the right at byte 148, which is 4 × 36
    // + 4.
    auto left = quad(9.5f, 9.5f, 19.5f, 19.5f, 0xFF00FF00u);
    auto right = quad(39.5f, 9.5f, 49.5f, 19.5f, 0xFFFF00FFu);
    std::memcpy(bytes.data(), left.data(), 4 * stride);
    std::memcpy(bytes.data() + 4 * stride + 4, right.data(), 4 * stride);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(static_cast<UINT>(bytes.size()), 0, kTwoSetFvf, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    writeBuffer(vb, 0, bytes.data(), static_cast<UINT>(bytes.size()));
    // Sets format and stream, clears and draws two triangles from startVertex; returns the pixels
    // inside the left and right quads.
    auto draw = [&](DWORD fvf, UINT offset, UINT streamStride, UINT startVertex) {
        device->SetFVF(fvf);
        device->SetStreamSource(0, vb, offset, streamStride);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, startVertex, 2), D3D_OK);
        return std::make_pair(pixel(12, 12), pixel(42, 12));
    };
    using Seen = std::pair<DWORD, DWORD>;
    const DWORD black = 0xFF000000u;

    // Stream offsets: whole vertices, then four bytes further.
    EXPECT_EQ(draw(kTwoSetFvf, 0, stride, 0), Seen(0xFF00FF00u, black));
    // Offset 148 lands exactly on the right quad.
    EXPECT_EQ(draw(kTwoSetFvf, 4 * stride + 4, stride, 0), Seen(black, 0xFFFF00FFu));
    // Offset 4 plus four 36-byte vertices is byte 148 as well, so the offset and start vertex add
    // up.
    EXPECT_EQ(draw(kTwoSetFvf, 4, stride, 4), Seen(black, 0xFFFF00FFu));
    EXPECT_EQ(draw(kTwoSetFvf, 0, stride, 0), Seen(0xFF00FF00u, black));
    // The format: without a diffuse colour the same bytes read white (the
    // coordinates then start where the colour was, still off every pixel).
    EXPECT_EQ(draw(D3DFVF_XYZRHW, 0, stride, 0), Seen(0xFFFFFFFFu, black));
    EXPECT_EQ(draw(kTwoSetFvf, 0, stride, 0), Seen(0xFF00FF00u, black));

    // Stage 0's coordinate set: set 0 reads the left texel, set 1 the right.
    IDirect3DTexture9* t = texture(2, 2, {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu});
    device->SetTexture(0, t);
    // COLORARG1 is left at its default, the texture, so the pixel is the texel alone.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    EXPECT_EQ(draw(kTwoSetFvf, 0, stride, 0), Seen(0xFFFF0000u, black));
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
    EXPECT_EQ(draw(kTwoSetFvf, 0, stride, 0), Seen(0xFF0000FFu, black));
    // A one-float set 0 moves set 1 a float earlier: it reads u 0.25.
    EXPECT_EQ(draw(kTwoSetFvf | D3DFVF_TEXCOORDSIZE1(0), 0, stride, 0), Seen(0xFFFF0000u, black));
    // Back to the full format, set 1 reads u 0.75 again.
    EXPECT_EQ(draw(kTwoSetFvf, 0, stride, 0), Seen(0xFF0000FFu, black));
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    EXPECT_EQ(draw(kTwoSetFvf, 0, stride, 0), Seen(0xFFFF0000u, black));
    device->SetTexture(0, nullptr);
    t->Release();
    // Back to the default MODULATE so the stride checks below show the vertex colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);

    // The stride: read every other vertex slot, this buffer's slots 0, 2, 4
    // and 6 make one large quad; read every slot, the same bytes are a fan
    // folded onto one line.
    std::vector<ScreenVertex> slots(8);
    // The even slots hold the corners of a 40 × 40 quad from 9.5 to 49.5, which covers (30, 30).
    const float corner[4][2] = {{9.5f, 9.5f}, {49.5f, 9.5f}, {49.5f, 49.5f}, {9.5f, 49.5f}};
    for (int i = 0; i < 4; ++i)
        slots[static_cast<size_t>(2 * i)] = {corner[i][0], corner[i][1], 0.5f, 1, 0xFF00FFFFu, 0, 0};
    // Every odd slot holds the same point on the top edge.
    slots[1] = slots[3] = slots[5] = slots[7] = {29.5f, 9.5f, 0.5f, 1, 0xFF00FFFFu, 0, 0};
    IDirect3DVertexBuffer9* slotted = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &slotted, nullptr),
              D3D_OK);
    writeBuffer(slotted, 0, slots.data(), 8 * sizeof(ScreenVertex));
    device->SetFVF(kScreenFvf);
    // Ends on a one-slot stride again, so a stride left over from the two-slot pass would show;
    // each pass clears first.
    for (UINT every : {1u, 2u, 1u}) {
        device->SetStreamSource(0, slotted, 0, every * sizeof(ScreenVertex));
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
        EXPECT_EQ(pixel(30, 30), every == 2 ? 0xFF00FFFFu : black) << every;
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    slotted->Release();
    vb->Release();
}

// Layout for XYZB1: one weight between position and colour, 20 bytes.
struct WeightedVertex {
    float x, y, z;
    float weight;
    DWORD diffuse;
};

D3DMATRIX translationX(float x)
{
    D3DMATRIX m = identity();
    m._41 = x;
    return m;
}

// Vertices blended with the world matrices are blended again at every draw;
// the same buffer drawn rigid afterwards takes the world matrix as it is then.
TEST_F(DrawFixture, BlendedDrawsOfABufferTakeTheMatricesOfTheirDraw)
{
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const DWORD colour = 0xFF3366CCu;
    // Weight 1 puts each vertex wholly on WORLDMATRIX(0), leaving 1 - 1 = 0 for WORLDMATRIX(1).
    const WeightedVertex mesh[4] = {{-0.25f, -0.25f, 0.5f, 1.0f, colour},
                                    {0.25f, -0.25f, 0.5f, 1.0f, colour},
                                    {0.25f, 0.25f, 0.5f, 1.0f, colour},
                                    {-0.25f, 0.25f, 0.5f, 1.0f, colour}};
    IDirect3DVertexBuffer9* vb = nullptr;
    const DWORD fvf = D3DFVF_XYZB1 | D3DFVF_DIFFUSE;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof mesh, 0, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    writeBuffer(vb, 0, mesh, sizeof mesh);
    device->SetFVF(fvf);
    device->SetStreamSource(0, vb, 0, sizeof(WeightedVertex));
    const D3DMATRIX far = translationX(5.0f);
    // WORLDMATRIX(1) moves 5 to the right, off screen, so any share of it would move the quad away
    // from both columns checked.
    device->SetTransform(D3DTS_WORLDMATRIX(1), &far);
    auto draw = [&](DWORD blend, float x) {
        // WORLDMATRIX(0) is the world matrix a rigid draw uses too; it is set again before every
        // draw.
        const D3DMATRIX world = translationX(x);
        device->SetTransform(D3DTS_WORLDMATRIX(0), &world);
        device->SetRenderState(D3DRS_VERTEXBLEND, blend);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
        // Clip x -0.5 and 0.5 are pixel columns 16 and 48.
        return std::make_pair(pixel(16, 32), pixel(48, 32));
    };
    using Seen = std::pair<DWORD, DWORD>;
    const DWORD black = 0xFF000000u;
    // x -0.5 puts the quad over clip -0.75 to -0.25, covering column 16 and missing 48; view and
    // projection keep the device defaults.
    EXPECT_EQ(draw(D3DVBF_1WEIGHTS, -0.5f), Seen(colour, black));
    EXPECT_EQ(draw(D3DVBF_1WEIGHTS, 0.5f), Seen(black, colour));
    // DISABLE ignores the weight each vertex stores; the format still includes it, so the colour
    // is read past it.
    EXPECT_EQ(draw(D3DVBF_DISABLE, -0.5f), Seen(colour, black));
    EXPECT_EQ(draw(D3DVBF_DISABLE, 0.5f), Seen(black, colour));
    EXPECT_EQ(draw(D3DVBF_1WEIGHTS, -0.5f), Seen(colour, black));
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

// A lost and reset device draws a managed buffer as before, and its writes
// still reach the draws.
TEST_F(DrawFixture, ManagedBuffersDrawTheSameAfterAReset)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    // 32-bit indices: six of four bytes each.
    ASSERT_EQ(device->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    auto quad = screenQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFF8000u);
    writeBuffer(vb, 0, quad.data(), 4 * sizeof(ScreenVertex));
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    writeBuffer(ib, 0, indices, sizeof indices);
    auto draw = [&] {
        device->SetFVF(kScreenFvf);
        device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
        device->SetIndices(ib);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        return pixel(12, 12);
    };
    EXPECT_EQ(draw(), 0xFFFF8000u);

    // After the loss EndScene still succeeds, Present reports the loss, and the cooperative level
    // asks for a reset.
    compat::testing::loseDevice(device, 0);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS p = d3d9rig::windowedParameters(64, 64);
    // Reset returns render states to their defaults, so lighting and depth testing are turned off
    // again and a scene is begun for TearDown's EndScene.
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // draw binds the FVF, stream and indices itself, so it still works after the reset cleared
    // them.
    EXPECT_EQ(draw(), 0xFFFF8000u);
    auto blue = screenQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFF0000FFu);
    // A write made after the reset reaches the next draw.
    writeBuffer(vb, 0, blue.data(), 4 * sizeof(ScreenVertex));
    EXPECT_EQ(draw(), 0xFF0000FFu);

    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(DrawFixture, UnknownFormatsAndDrawsOutsideAScene)
{
    auto quad = screenQuad(0, 0, 10, 10, 0xFFFFFFFFu);
    // Formats with no position, XYZW alone, an extra flag bit, nine texture sets where eight is
    // the most, and byte indices without blend weights; each draw must be refused.
    for (DWORD fvf : {DWORD{0}, DWORD{D3DFVF_XYZW}, DWORD{D3DFVF_XYZ | 0x2000u}, DWORD{D3DFVF_XYZ | (9u << 8)},
                      DWORD{D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4}}) {
        device->SetFVF(fvf);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ScreenVertex)),
                  D3DERR_INVALIDCALL)
            << std::hex << fvf;
    }
    device->SetFVF(kScreenFvf);
    // Null vertex data is refused.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, nullptr, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    // 7 is one past TRIANGLEFAN, the last primitive type.
    EXPECT_EQ(device->DrawPrimitiveUP(7, 2, quad.data(), sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Outside a scene the same valid draw is refused; BeginScene then restores the scene that
    // TearDown ends.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
}

TEST_F(DrawFixture, StatesNotDrawnAreKeptAndNamedOnce)
{
    std::vector<std::string> lines;
    compat::testing::setDebugStringHook([&](const std::string& text) { lines.push_back(text); });
    EXPECT_EQ(device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE), D3D_OK);
    EXPECT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    compat::testing::setDebugStringHook({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("156"), std::string::npos);
    // value starts at 7 so the check fails if GetRenderState leaves it untouched; the stored FALSE
    // must come back.
    DWORD value = 7;
    EXPECT_EQ(device->GetRenderState(D3DRS_POINTSPRITEENABLE, &value), D3D_OK);
    EXPECT_EQ(value, 0u);
}

// Expected layout of one FVF: total size, byte offsets of normal, diffuse, specular and texture
// set 1 (-1 when absent), the weight count, and whether the last beta holds indices.
struct LayoutCase {
    DWORD fvf;
    UINT size;
    int normal, diffuse, specular, tex1;
    UINT weights;
    bool indexed;
};

TEST(FvfDecoder, OffsetsAndSizes)
{
    // Case two: position 12 bytes, normal at 12, diffuse 24, specular 28, sets at 32 and 40, 48 in
    // all. Case three: four betas add 16 bytes, the last one indices, so three weights and the
    // normal at 28. Case six: five betas make 32, and eight two-float sets add 64.
    const LayoutCase cases[] = {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28, -1, 16, -1, -1, 0, false},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 48, 12, 24, 28, 40, 0, false},
        {D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 48, 28, -1, -1, -1, 3, true},
        {D3DFVF_XYZB2 | D3DFVF_DIFFUSE, 24, -1, 20, -1, -1, 2, false},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1), 28, -1, -1, -1, 24, 0, false},
        {D3DFVF_XYZB5 | D3DFVF_TEX8, 32 + 64, -1, -1, -1, 40, 5, false},
    };
    for (const LayoutCase& c : cases) {
        compat::d3d9::VertexLayout l;
        ASSERT_TRUE(compat::d3d9::decodeFvf(c.fvf, l)) << std::hex << c.fvf;
        EXPECT_EQ(l.size, c.size) << std::hex << c.fvf;
        EXPECT_EQ(l.normal, c.normal);
        EXPECT_EQ(l.diffuse, c.diffuse);
        EXPECT_EQ(l.specular, c.specular);
        EXPECT_EQ(l.tex[1], c.tex1);
        EXPECT_EQ(l.weights, c.weights);
        EXPECT_EQ(l.indexed, c.indexed);
    }
}

TEST_F(DrawFixture, StateCacheOffGivesTheSameImages)
{
    IDirect3DTexture9* t = texture(2, 2, {0xFFFF0000u, 0x8000FF00u, 0x400000FFu, 0xFFFFFFFFu});
    // Resets every state the loop touches and clears, then replays the same seeded sequence, so
    // both runs issue identical calls and differ only in the cache setting.
    auto run = [&](bool cache) {
        compat::testing::setD3DStateCache(cache);
        std::mt19937 random(1234);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHAREF, 0x80);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        for (int i = 0; i < 60; ++i) {
            // One of seven state changes before each draw: blend factors 1 to 11 are ZERO to
            // SRCALPHASAT, and colour operations 2 to 4 are SELECTARG1, SELECTARG2 and MODULATE.
            switch (random() % 7) {
            case 0: device->SetRenderState(D3DRS_ALPHABLENDENABLE, random() % 2); break;
            case 1: device->SetRenderState(D3DRS_SRCBLEND, 1 + random() % 11); break;
            case 2: device->SetRenderState(D3DRS_DESTBLEND, 1 + random() % 11); break;
            case 3: device->SetTexture(0, random() % 2 ? t : nullptr); break;
            case 4: device->SetRenderState(D3DRS_ZENABLE, random() % 2); break;
            case 5: device->SetTextureStageState(0, D3DTSS_COLOROP, 2 + random() % 3); break;
            default: device->SetRenderState(D3DRS_ALPHATESTENABLE, random() % 2); break;
            }
            // x and y are initialised in separate full-expressions, so the generator is read in
            // the same order in both runs.
            const float x = static_cast<float>(random() % 48), y = static_cast<float>(random() % 48);
            const DWORD colour = static_cast<DWORD>(random());
            // z from 0 to 0.99; it matters only after a change turns depth testing on.
            const float z = static_cast<float>(random() % 100) / 100.0f;
            EXPECT_EQ(drawScreen(screenQuad(x - 0.5f, y - 0.5f, x + 15.5f, y + 15.5f, colour, 0, 0, 1, 1, z)),
                      D3D_OK);
        }
        return pixels();
    };
    auto cached = run(true);
    // The uncached run comes second; TearDown turns the cache back on.
    auto uncached = run(false);
    EXPECT_EQ(cached, uncached);
    device->SetTexture(0, nullptr);
    t->Release();
}

} // namespace

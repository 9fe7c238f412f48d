/*
 * Checks RenderDeviceD3D's state setters and its drawing on the d3drig::Rig fixture. start() makes
 * a created device from the rig's profile, and renderState, stageState and samplerState read back
 * what the setters wrote. Tests that depend on device caps change profile, then call start() again
 * after device.reset(). The free helpers toD3DBlend and chooseTextureAddressMode are tested
 * directly with hand-made caps. DrawingTest opens a cleared scene with lighting, depth and
 * blending off and captures the render target before endScene, so drawing results are compared
 * pixel by pixel.
 */
#include "D3DRig.h"

#include <cstring>

using namespace nuvo::d3d;
using d3drig::rgbAt;
using nuvo::math::Rect;
using nuvo::math::Size;

namespace {

// Float render states such as fog start and density hold the float's bit pattern in a DWORD;
// memcpy yields that pattern for comparison, e.g. bitsOf(10.0f) is what D3DRS_FOGSTART holds after
// setPixelFog with start 10.
DWORD bitsOf(float v)
{
    DWORD b;
    std::memcpy(&b, &v, 4);
    return b;
}

TEST(RenderStateMappings, BlendFactorsAndAddressModes)
{
    // 0 and 1 both map to ZERO, and values outside the table (12, -3) fall back to ZERO.
    const std::pair<int32_t, DWORD> blends[] = {{0, D3DBLEND_ZERO},         {1, D3DBLEND_ZERO},
                                                {2, D3DBLEND_ONE},          {5, D3DBLEND_SRCALPHA},
                                                {6, D3DBLEND_INVSRCALPHA},  {11, D3DBLEND_SRCALPHASAT},
                                                {12, D3DBLEND_ZERO},        {-3, D3DBLEND_ZERO}};
    for (const auto& [factor, value] : blends)
        EXPECT_EQ(toD3DBlend(factor), value) << factor;

    struct Case {
        int32_t mode;
        DWORD caps;
        DWORD expected;
    };
    // The requested mode is used when its cap is present; otherwise another supported mode is
    // taken. In these cases wrap wins over mirror, mirror over border and mirror-once over border,
    // and no caps at all gives wrap. Mode 7 with only clamp support gives clamp.
    const Case modes[] = {
        {0, D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP, D3DTADDRESS_WRAP},
        {1, D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP, D3DTADDRESS_CLAMP},
        {1, D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR, D3DTADDRESS_WRAP},
        {1, D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_BORDER, D3DTADDRESS_MIRROR},
        {0, D3DPTADDRESSCAPS_MIRRORONCE | D3DPTADDRESSCAPS_BORDER, D3DTADDRESS_MIRRORONCE},
        {0, D3DPTADDRESSCAPS_BORDER, D3DTADDRESS_BORDER},
        {7, D3DPTADDRESSCAPS_CLAMP, D3DTADDRESS_CLAMP},
        {1, 0, D3DTADDRESS_WRAP},
    };
    for (const Case& c : modes) {
        D3DCAPS9 caps{};
        caps.TextureAddressCaps = c.caps;
        EXPECT_EQ(chooseTextureAddressMode(c.mode, caps), c.expected) << c.mode << " " << c.caps;
    }
}

using RenderStatesTest = d3drig::Rig;

TEST_F(RenderStatesTest, TransformsGoToTheirSlots)
{
    RenderDeviceD3D& d = start();
    const Matrix4 m = Matrix4::makeTranslation(1.0f, 2.0f, 3.0f);
    const Matrix4 s = Matrix4::makeScale(2.0f, 3.0f, 4.0f);
    d.setViewTransform(m);
    d.setProjectionTransform(s);
    // World matrices have slots 0 to 255, each kept apart from view and projection.
    d.setWorldTransform(m, 255);
    d.setWorldTransform(s, 0);
    Matrix4 out;
    EXPECT_EQ(std::memcmp(d.getViewTransform(out).m, m.m, sizeof(m.m)), 0);
    EXPECT_EQ(std::memcmp(d.getProjectionTransform(out).m, s.m, sizeof(s.m)), 0);
    EXPECT_EQ(std::memcmp(d.getWorldTransform(out, 255).m, m.m, sizeof(m.m)), 0);
    EXPECT_EQ(std::memcmp(d.getWorldTransform(out, 0).m, s.m, sizeof(s.m)), 0);
    // Index 256 is out of range: nothing set, and reading it gives zero.
    d.setWorldTransform(s, 256);
    // out is preset so the zero result shows that getWorldTransform wrote into it.
    out = m;
    EXPECT_EQ(std::memcmp(d.getWorldTransform(out, 256).m, Matrix4{}.m, sizeof(m.m)), 0);
    EXPECT_EQ(std::memcmp(d.getWorldTransform(out, 255).m, m.m, sizeof(m.m)), 0);
}

TEST_F(RenderStatesTest, BlendingDepthAndAlphaTest)
{
    RenderDeviceD3D& d = start();
    // Factors 5 and 6 give source alpha and inverse source alpha, as in the mapping table.
    d.setBlendFactors(5, 6);
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(renderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    d.setBlendFactors(1, 2);
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ZERO));
    // Factor 0 maps to ZERO and 9 to DESTCOLOR.
    d.setBlendFactors(0, 9);
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ZERO));
    EXPECT_EQ(renderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_DESTCOLOR));
    d.setAlphaBlendEnable(true);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), 1u);
    d.setZEnable(false);
    d.setZWriteEnable(false);
    EXPECT_EQ(renderState(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), 0u);

    // Enabling the alpha test also sets reference 1 with GREATEREQUAL, so only pixels whose alpha
    // is above zero pass; disabling sets ALWAYS.
    d.setAlphaTestEnable(true);
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), 1u);
    EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(renderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATEREQUAL));
    d.setAlphaTestEnable(false);
    EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(renderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_ALWAYS));
    // The device is dropped so start() can build a new one with changed caps.
    device.reset();

    // Without the comparison the test is left alone.
    profile.alphaCmpCaps = 0xFF & ~D3DPCMPCAPS_GREATEREQUAL;
    RenderDeviceD3D& without = start();
    const DWORD ref = renderState(D3DRS_ALPHAREF), func = renderState(D3DRS_ALPHAFUNC);
    without.setAlphaTestEnable(true);
    EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), ref);
    EXPECT_EQ(renderState(D3DRS_ALPHAFUNC), func);
}

TEST_F(RenderStatesTest, VertexProcessingAndBlending)
{
    RenderDeviceD3D& d = start();
    // setVertexBlend takes an enable, a weight count and the indexed flag; counts 0 to 3 map to
    // the matching D3DVBF weights value.
    d.setVertexBlend(true, 0, true);
    EXPECT_EQ(renderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_0WEIGHTS));
    EXPECT_EQ(renderState(D3DRS_INDEXEDVERTEXBLENDENABLE), 1u);
    d.setVertexBlend(true, 3, false);
    EXPECT_EQ(renderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_3WEIGHTS));
    EXPECT_EQ(renderState(D3DRS_INDEXEDVERTEXBLENDENABLE), 0u);
    // A count of 4 is outside that range and disables vertex blending.
    d.setVertexBlend(true, 4, true);
    EXPECT_EQ(renderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_DISABLE));
    // Disabling turns indexed blending off too, whatever the flag says.
    d.setVertexBlend(false, 2, true);
    EXPECT_EQ(renderState(D3DRS_VERTEXBLEND), DWORD(D3DVBF_DISABLE));
    EXPECT_EQ(renderState(D3DRS_INDEXEDVERTEXBLENDENABLE), 0u);

    // Read back from the device itself, not from a render state.
    d.setSoftwareVertexProcessing(true);
    EXPECT_TRUE(d.getDevice()->GetSoftwareVertexProcessing());
    d.setSoftwareVertexProcessing(false);
    EXPECT_FALSE(d.getDevice()->GetSoftwareVertexProcessing());

    // 1 and 2 choose vertex colour 1 or 2; other values fall back to the material.
    d.setDiffuseMaterialSource(1);
    EXPECT_EQ(renderState(D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_COLOR1));
    d.setDiffuseMaterialSource(2);
    EXPECT_EQ(renderState(D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_COLOR2));
    d.setDiffuseMaterialSource(9);
    EXPECT_EQ(renderState(D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_MATERIAL));
    d.setNormalizeNormals(true);
    EXPECT_EQ(renderState(D3DRS_NORMALIZENORMALS), 1u);
}

TEST_F(RenderStatesTest, TextureStageZero)
{
    RenderDeviceD3D& d = start();
    struct Case {
        bool texture, diffuse;
        DWORD op;
    };
    // Op per input pair: no input or texture only selects arg1, diffuse only selects arg2, both
    // modulate; the arguments stay texture and diffuse in every case.
    const Case cases[] = {
        {false, false, D3DTOP_SELECTARG1},
        {true, false, D3DTOP_SELECTARG1},
        {false, true, D3DTOP_SELECTARG2},
        {true, true, D3DTOP_MODULATE},
    };
    // All 16 alpha and colour combinations, to show the two channels are set independently.
    for (const Case& alpha : cases)
        for (const Case& color : cases) {
            d.setTextureStageOps(alpha.texture, alpha.diffuse, color.texture, color.diffuse);
            EXPECT_EQ(stageState(D3DTSS_ALPHAOP), alpha.op);
            EXPECT_EQ(stageState(D3DTSS_COLOROP), color.op);
            EXPECT_EQ(stageState(D3DTSS_ALPHAARG1), DWORD(D3DTA_TEXTURE));
            EXPECT_EQ(stageState(D3DTSS_ALPHAARG2), DWORD(D3DTA_DIFFUSE));
            EXPECT_EQ(stageState(D3DTSS_COLORARG1), DWORD(D3DTA_TEXTURE));
            EXPECT_EQ(stageState(D3DTSS_COLORARG2), DWORD(D3DTA_DIFFUSE));
        }
    // Modulate mode takes alpha from the texture alone and multiplies colour by the current value;
    // COLORARG0 is set to current as well.
    d.setTextureStageModulate();
    EXPECT_EQ(stageState(D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(stageState(D3DTSS_ALPHAARG1), DWORD(D3DTA_TEXTURE));
    EXPECT_EQ(stageState(D3DTSS_ALPHAARG2), DWORD(D3DTA_CURRENT));
    EXPECT_EQ(stageState(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(stageState(D3DTSS_COLORARG1), DWORD(D3DTA_TEXTURE));
    EXPECT_EQ(stageState(D3DTSS_COLORARG2), DWORD(D3DTA_CURRENT));
    EXPECT_EQ(stageState(D3DTSS_COLORARG0), DWORD(D3DTA_CURRENT));
}

TEST_F(RenderStatesTest, SamplersAndBinding)
{
    profile = d3drig::conditionalProfile();
    // Wrap and mirror but no clamp, so a clamp request must fall back.
    profile.textureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR;
    RenderDeviceD3D& d = start();
    // Stage 1: U asks for clamp, V for wrap.
    d.setTextureAddressMode(1, 1, 0);
    EXPECT_EQ(samplerState(1, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP)); // no clamp: the first allowed
    EXPECT_EQ(samplerState(1, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    // Filter value 1 gives linear; 0 and 2 give point, for magnification and minification alike.
    d.setTextureFilter(0, 1, 1);
    EXPECT_EQ(samplerState(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(samplerState(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    d.setTextureFilter(0, 0, 2);
    EXPECT_EQ(samplerState(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(samplerState(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));

    // 640x480 is not a power of two in either dimension; 512x512 is.
    auto odd = d.createDynamicTexture({640, 480}, 1, 1, nullptr);
    auto square = d.createDynamicTexture({512, 512}, 1, 1, nullptr);
    ASSERT_TRUE(odd && square);
    EXPECT_FALSE(odd->isPowerOfTwoSize());
    EXPECT_TRUE(square->isPowerOfTwoSize());
    for (DWORD stage : {0u, 9u}) {
        // Wrap render states come in two runs, WRAP0 to WRAP7 and WRAP8 onward, so stage 9 uses
        // WRAP8 + 1.
        const D3DRENDERSTATETYPE wrap = stage < 8 ? D3DRS_WRAP0 + stage : D3DRS_WRAP8 + stage - 8;
        d.getDevice()->SetRenderState(wrap, 3);
        d.getDevice()->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        // Binding a power-of-two texture leaves the stage's addressing and wrap state as they
        // were.
        d.setTexture(square, stage);
        EXPECT_EQ(samplerState(stage, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
        EXPECT_EQ(renderState(wrap), 3u);
        // A non-power-of-two texture forces clamp on all three axes and clears the stage's wrap
        // flags.
        d.setTexture(odd, stage);
        for (auto type : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
            EXPECT_EQ(samplerState(stage, type), DWORD(D3DTADDRESS_CLAMP)) << stage;
        EXPECT_EQ(renderState(wrap), 0u);
        IDirect3DBaseTexture9* bound = nullptr;
        // GetTexture adds a reference, released below.
        d.getDevice()->GetTexture(stage, &bound);
        EXPECT_EQ(bound, dynamic_cast<TextureD3D&>(*odd).getD3DTexture());
        if (bound != nullptr)
            bound->Release();
        // Binding null unbinds the stage.
        d.setTexture(nullptr, stage);
        d.getDevice()->GetTexture(stage, &bound);
        EXPECT_EQ(bound, nullptr);
    }
}

TEST_F(RenderStatesTest, FogLightsAndMaterial)
{
    // Mode 1 maps to linear fog; start, end and density are written as given.
    FogParameters fog;
    fog.mode = 1;
    fog.color = nuvo::image::Color(0xFF102030u);
    fog.start = 10.0f;
    fog.end = 250.0f;
    fog.density = 0.5f;
    {
        // Table fog needs only the table cap.
        profile.fogCaps = D3DPRASTERCAPS_FOGTABLE;
        RenderDeviceD3D& d = start();
        d.setPixelFog(fog);
        EXPECT_TRUE(d.getFogEnable());
        EXPECT_EQ(renderState(D3DRS_FOGCOLOR), 0xFF102030u);
        EXPECT_EQ(renderState(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_LINEAR));
        EXPECT_EQ(renderState(D3DRS_FOGSTART), bitsOf(10.0f));
        EXPECT_EQ(renderState(D3DRS_FOGEND), bitsOf(250.0f));
        // Vertex fog needs W or Z fog.
        d.setFogEnable(false);
        d.setVertexFog(fog);
        // With only the table cap, setVertexFog leaves fog off.
        EXPECT_FALSE(d.getFogEnable());
        device.reset();
    }
    {
        profile.fogCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_WFOG;
        RenderDeviceD3D& d = start();
        d.setPixelFog(fog);
        // Pixel fog without the table cap does nothing.
        EXPECT_FALSE(d.getFogEnable());
        fog.mode = 3;
        const DWORD tableMode = renderState(D3DRS_FOGTABLEMODE);
        // Vertex fog writes density and enables fog but leaves the table mode alone.
        d.setVertexFog(fog);
        EXPECT_TRUE(d.getFogEnable());
        EXPECT_EQ(renderState(D3DRS_FOGDENSITY), bitsOf(0.5f));
        EXPECT_EQ(renderState(D3DRS_FOGTABLEMODE), tableMode);

        // A failing read of D3DRS_FOGENABLE makes getFogEnable answer false and report the failing
        // call with its HRESULT.
        compat::testing::forceD3DResult("GetRenderState", D3DERR_INVALIDCALL);
        EXPECT_FALSE(d.getFogEnable());
        EXPECT_TRUE(log->has("D3DERR:GetRenderState(D3DRS_FOGENABLE) failed in RenderDeviceD3D::getFogEnable(). hr="));

        d.setLightingEnable(true);
        d.setSpecularEnable(true);
        EXPECT_EQ(renderState(D3DRS_LIGHTING), 1u);
        EXPECT_EQ(renderState(D3DRS_SPECULARENABLE), 1u);
        // Components are clamped to 0 to 1 and scaled by 255 with alpha first: 1.5 gives FF, -1
        // gives 00, and 0.5 gives 7F, so 127.5 is not rounded up.
        d.setAmbientLight(Vector4(1.5f, 0.5f, -1.0f, 1.0f));
        EXPECT_EQ(renderState(D3DRS_AMBIENT), 0xFFFF7F00u);
        // Returns the Direct3D result; the first vector sets diffuse, the third ambient and the
        // last the direction, and the range stays 0 for a directional light.
        EXPECT_EQ(d.setDirectionalLight(2, Vector4(1, 0.5f, 0, 1), Vector4(0, 0, 1, 1), Vector4(0.25f, 0, 0, 1),
                                        Vector3(0, -1, 0)),
                  D3D_OK);
        D3DLIGHT9 light{};
        ASSERT_EQ(d.getDevice()->GetLight(2, &light), D3D_OK);
        EXPECT_EQ(light.Type, DWORD(D3DLIGHT_DIRECTIONAL));
        EXPECT_EQ(light.Diffuse.g, 0.5f);
        EXPECT_EQ(light.Ambient.r, 0.25f);
        EXPECT_EQ(light.Direction.y, -1.0f);
        EXPECT_EQ(light.Range, 0.0f);
        d.setLightEnable(2, true);
        BOOL on = FALSE;
        d.getDevice()->GetLightEnable(2, &on);
        EXPECT_TRUE(on);
        // The second vector lands in Ambient and the fourth in Emissive; the last value is the
        // specular power.
        d.setMaterial(Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1), Vector4(0, 0, 1, 1), Vector4(0.5f, 0, 0, 1), 8.0f);
        D3DMATERIAL9 material{};
        d.getDevice()->GetMaterial(&material);
        EXPECT_EQ(material.Ambient.g, 1.0f);
        EXPECT_EQ(material.Emissive.r, 0.5f);
        EXPECT_EQ(material.Power, 8.0f);
        // A failing SetMaterial is reported under the setter's name.
        compat::testing::forceD3DResult("SetMaterial", D3DERR_INVALIDCALL);
        d.setMaterial(Vector4(), Vector4(), Vector4(), Vector4(), 1.0f);
        EXPECT_TRUE(log->has("D3DERR:SetMaterial failed in RenderDeviceD3D::setMaterial. hr="));
    }
}

TEST_F(RenderStatesTest, ViewportAndDialogBoxMode)
{
    RenderDeviceD3D& d = start();
    // The default viewport is the whole 640x480 back buffer.
    EXPECT_EQ(d.getViewport(), Rect(0, 0, 640, 480));
    EXPECT_TRUE(d.setViewport(Rect(10, 20, 300, 200)));
    EXPECT_EQ(d.getViewport(), Rect(10, 20, 300, 200));
    compat::testing::forceD3DResult("GetViewport", D3DERR_INVALIDCALL);
    // When GetViewport fails, the result is an empty rectangle.
    EXPECT_EQ(d.getViewport(), Rect(0, 0, 0, 0));
    d.setDialogBoxMode(true);
    EXPECT_TRUE(compat::testing::dialogBoxMode(d.getDevice()));
}

// Pixels drawn between beginScene and endScene, read back before the present.
struct DrawingTest : d3drig::Rig {
    // Clears to clearColor and turns off lighting, depth testing and blending, so none of them can
    // alter what the test draws.
    void begin(uint32_t clearColor = 0xFF000000u)
    {
        ASSERT_TRUE(device->beginScene());
        device->clear(true, true, nuvo::image::Color(clearColor));
        device->setLightingEnable(false);
        device->setZEnable(false);
        device->setAlphaBlendEnable(false);
    }
    // The image is taken before endScene, which presents; with the DISCARD swap effect the back
    // buffer's contents are not kept past a present.
    nuvo::image::ImagePtr end()
    {
        auto picture = device->getRenderTargetImage();
        device->endScene();
        return picture;
    }
};

TEST_F(DrawingTest, FillRectCoversExactlyItsPixels)
{
    start();
    begin();
    device->setTexture(nullptr, 0);
    // No texture and diffuse-only ops, so the fill colour is drawn as given.
    device->setTextureStageOps(false, true, false, true);
    // Rect is x, y, width, height: x 10 to 39 and y 20 to 59 must be filled, with no pixel off by
    // one at any edge.
    device->fillRect(Rect(10, 20, 30, 40), nuvo::image::Color(0xFFFF8040u));
    auto picture = end();
    ASSERT_TRUE(picture);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
            ASSERT_EQ(rgbAt(*picture, x, y), inside ? 0xFF8040u : 0u) << x << ", " << y;
        }
}

TEST_F(DrawingTest, TextureRectShowsTheImageOneToOne)
{
    // The pow2 profile needs power-of-two textures, so 640x480 is stored in a 1024x512 texture.
    profile = d3drig::pow2Profile();
    start();
    auto image = d3drig::pattern(640, 480, false);
    auto texture = device->createDynamicTexture({640, 480}, 0, 1, nullptr);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->getActualSize(0), Size(1024, 512));
    ASSERT_TRUE(texture->setData(image));
    // A blue clear makes any pixel the quad misses stand out.
    begin(0xFF0000FFu);
    device->setTextureStageModulate();
    // The source rect is in image pixels, so the padding up to 1024x512 must not stretch the
    // picture.
    device->drawTextureRect(Rect(0, 0, 640, 480), texture, Rect(0, 0, 640, 480));
    auto picture = end();
    ASSERT_TRUE(picture);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(rgbAt(*picture, x, y), rgbAt(*image, x, y)) << x << ", " << y;

    // A texture that lost its Direct3D texture and could not make a new one
    // draws nothing (not a white quad over the screen).
    auto& d3dTexture = dynamic_cast<TextureD3D&>(*texture);
    d3dTexture.releaseTexture();
    for (int i = 0; i < 12; ++i) // six formats, two usages
        compat::testing::forceD3DResult("CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    // Every format check fails, so create() cannot make a new Direct3D texture.
    EXPECT_FALSE(d3dTexture.create(device.get()));
    compat::testing::clearForcedD3DResults();
    begin();
    device->drawTextureRect(Rect(0, 0, 640, 480), texture, Rect(0, 0, 640, 480));
    picture = end();
    ASSERT_TRUE(picture);
    // Sampled every 7th row and every 5th column.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(rgbAt(*picture, x, y), 0u) << x << ", " << y;
}

TEST_F(DrawingTest, DrawingIntoATextureAndBack)
{
    start();
    // A 128x64 renderable texture; the viewport is set to 320x240 first so its restore can be
    // checked.
    auto target = device->createRenderableTexture({128, 64}, 0, 1, nullptr);
    ASSERT_TRUE(target);
    IDirect3DSurface9* backBuffer = nullptr;
    device->getDevice()->GetRenderTarget(0, &backBuffer);
    ASSERT_TRUE(device->setViewport(Rect(0, 0, 320, 240)));

    begin();
    ASSERT_TRUE(device->setRenderTargetTexture(target));
    ASSERT_TRUE(device->setRenderTargetTexture(target)); // a second call keeps the first saved state
    // Redirecting sets the viewport to the texture's full size.
    EXPECT_EQ(device->getViewport(), Rect(0, 0, 128, 64));
    device->clear(true, true, nuvo::image::Color(0xFF204060u));
    device->setTexture(nullptr, 0);
    device->setTextureStageOps(false, true, false, true);
    // Covers x 4 to 19 and y 8 to 11 of the texture.
    device->fillRect(Rect(4, 8, 16, 4), nuvo::image::Color(0xFFFFFFFFu));
    auto drawn = device->getRenderTargetImage();
    // Restoring brings back the saved 320x240 viewport and the original back buffer, which the
    // second setRenderTargetTexture call did not overwrite.
    device->restoreDefaultRenderTarget();
    EXPECT_EQ(device->getViewport(), Rect(0, 0, 320, 240));
    IDirect3DSurface9* current = nullptr;
    device->getDevice()->GetRenderTarget(0, &current);
    EXPECT_EQ(current, backBuffer);
    auto backPicture = end();

    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 128);
    EXPECT_EQ(drawn->height, 64);
    EXPECT_EQ(drawn->getColorType(), 1);
    // getData reads the texture after the target was restored and must match the image taken while
    // drawing.
    auto data = target->getData();
    ASSERT_TRUE(data);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const bool inside = x >= 4 && x < 20 && y >= 8 && y < 12;
            ASSERT_EQ(rgbAt(*drawn, x, y), inside ? 0xFFFFFFu : 0x204060u) << x << ", " << y;
            ASSERT_EQ(rgbAt(*data, x, y), rgbAt(*drawn, x, y)) << x << ", " << y;
        }
    ASSERT_TRUE(backPicture);
    EXPECT_EQ(backPicture->width, 640);
    // The back buffer keeps only begin()'s black clear, since drawing went to the texture.
    EXPECT_EQ(rgbAt(*backPicture, 10, 10), 0u);
    // GetRenderTarget added a reference to each surface.
    if (current != nullptr)
        current->Release();
    if (backBuffer != nullptr)
        backBuffer->Release();
    // Neither null nor a dynamic, non-renderable texture can become a render target.
    EXPECT_FALSE(device->setRenderTargetTexture(nullptr));
    EXPECT_FALSE(device->setRenderTargetTexture(device->createDynamicTexture({8, 8}, 0, 1, nullptr)));
}

TEST_F(DrawingTest, IndexedDrawingCountsPrimitivesByKind)
{
    start();
    struct Vertex {
        float x, y, z, rhw;
        DWORD color;
        float u, v;
    };
    // Pre-transformed vertices are offset by -0.5 so each quad's edges fall on pixel boundaries:
    // the left quad fills exactly x 0 to 9 and y 0 to 9.
    const DWORD c = 0xFF00FF00u;
    // Two quads of two triangles each: left (0..10) and right (20..30).
    const Vertex quad[] = {
        {-0.5f, -0.5f, 0, 1, c, 0, 0}, {9.5f, -0.5f, 0, 1, c, 0, 0},  {9.5f, 9.5f, 0, 1, c, 0, 0},
        {-0.5f, 9.5f, 0, 1, c, 0, 0},  {19.5f, -0.5f, 0, 1, c, 0, 0}, {29.5f, -0.5f, 0, 1, c, 0, 0},
        {29.5f, 9.5f, 0, 1, c, 0, 0},
    };
    auto vertices = std::make_shared<VertexContainerFreeFormat>();
    vertices->bytes.assign(reinterpret_cast<const uint8_t*>(quad), reinterpret_cast<const uint8_t*>(quad + 7));
    vertices->fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    vertices->stride = sizeof(Vertex);
    // Triangles 0-1-2 and 0-2-3 fill the left quad; a third would need 9 indices.
    const uint16_t list[] = {0, 1, 2, 0, 2, 3, 4};
    auto indices = std::make_shared<IndexContainerFreeFormat>();
    indices->bytes.assign(reinterpret_cast<const uint8_t*>(list), reinterpret_cast<const uint8_t*>(list + 7));
    indices->indexSize = 2;
    auto vb = device->createVertexBuffer(vertices, false);
    auto ib = device->createIndexBuffer(indices, false);
    ASSERT_TRUE(vb && ib);

    begin();
    device->setTexture(nullptr, 0);
    device->setTextureStageOps(false, true, false, true);
    device->setVertexBuffer(vb);
    device->setIndexBuffer(ib);
    device->drawIndexed(6, 0, 7, 0, 7); // not a kind: nothing
    auto none = device->getRenderTargetImage();
    // With kind 4 only the first six indices form triangles; the seventh, a right-quad vertex,
    // draws nothing, so x 20 to 29 stays black.
    device->drawIndexed(4, 0, 7, 0, 7);
    auto picture = end();
    ASSERT_TRUE(none && picture);
    EXPECT_EQ(rgbAt(*none, 5, 5), 0u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(rgbAt(*picture, x, y), x < 10 ? 0x00FF00u : 0u) << x << ", " << y;
    // The rejected kind left no DrawIndexedPrimitive failure in the report log.
    EXPECT_FALSE(log->has("DrawIndexedPrimitive failed"));
}

TEST_F(DrawingTest, FixedFormatsAndLines)
{
    start();
    begin();
    device->setTexture(nullptr, 0);
    device->setTextureStageOps(false, true, false, true);
    // A unit scale is the identity, so fan and line positions act directly as clip coordinates.
    Matrix4 identity = Matrix4::makeScale(1, 1, 1);
    device->setWorldTransform(identity, 0);
    device->setViewTransform(identity);
    device->setProjectionTransform(identity);
    // A fan in clip space covering the upper-left quarter of the screen.
    struct PC {
        float x, y, z;
        DWORD color;
    };
    // Clip x -1 to 0 and y 0 to 1 cover pixel columns 0 to 319 and rows 0 to 239 of the 640x480
    // target.
    const PC fan[] = {{-1, 1, 0.5f, 0xFFFF0000u}, {0, 1, 0.5f, 0xFFFF0000u}, {0, 0, 0.5f, 0xFFFF0000u},
                      {-1, 0, 0.5f, 0xFFFF0000u}};
    // 2 is the triangle count for these four vertices.
    EXPECT_TRUE(device->drawTriangleFanPositionColor(fan, 2));
    device->drawLine(Vector3(-1, -0.5f, 0.5f), Vector3(1, -0.5f, 0.5f), nuvo::image::Color(0xFF0000FFu));
    auto picture = end();
    ASSERT_TRUE(picture);
    // (100, 100) lies inside the fan; (400, 100) is to its right.
    EXPECT_EQ(rgbAt(*picture, 100, 100), 0xFF0000u);
    EXPECT_EQ(rgbAt(*picture, 400, 100), 0u);
    int lineRow = -1;
    // Clip y -0.5 maps to row (1 - (-0.5)) / 2 * 480 = 360; the search spans rows 340 to 379 to
    // allow for rasterisation.
    for (int y = 340; y < 380; ++y)
        if (rgbAt(*picture, 320, y) == 0x0000FFu)
            lineRow = y;
    EXPECT_NE(lineRow, -1);
}

} // namespace

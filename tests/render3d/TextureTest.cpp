/*
 * Tests the texture layer of the Direct3D renderer in two parts. The first runs table-driven cases
 * for the pure helpers: size choice against the device caps, clipping of copy rectangles, and
 * format mapping. The second starts a device through the rig and checks real textures: sizes per
 * capability profile, the format fallback when CheckDeviceFormat is forced to refuse, copies with
 * clipping and odd origins, the temporary-surface path, mip levels, error reports, device loss,
 * reset and full-screen switches, and render-target read-back. The pattern images have texel (x,
 * y) equal to red x, green y, blue x ^ y, with alpha 255 - (x + y) when they have alpha.
 */
#include "render3d/Texture.h"

#include "D3DRig.h"
#include "render3d/PixelConvert.h"

#include <climits>
#include <cstdio>
#include <cstring>

using namespace nuvo::d3d;
using d3drig::pattern;
using d3drig::texel32;
using nuvo::math::Size;

namespace {

// The cast to a reference throws std::bad_cast when the texture is not a TextureD3D.
TextureD3D& d3dOf(const std::shared_ptr<Texture>& t) { return dynamic_cast<TextureD3D&>(*t); }

// Reads mip level n of the Direct3D texture behind t.
compat::testing::Pixels level(const std::shared_ptr<Texture>& t, UINT n)
{
    return compat::testing::readTexture(d3dOf(t).getD3DTexture(), n);
}

TEST(ChooseTextureSize, FollowsTheCaps)
{
    struct Case {
        DWORD caps;
        DWORD max;
        Size requested;
        Size expected;
    };
    // Powers of two round each side up (640 x 480 to 1024 x 512). SQUAREONLY takes the larger side
    // for both. NONPOW2CONDITIONAL keeps the request. The maximum clamps (512 gives 512 x 512, and
    // 600 clamps only the width). SQUAREONLY alone squares without rounding (30 x 70 gives 70 x
    // 70).
    const Case cases[] = {
        {D3DPTEXTURECAPS_POW2, 4096, {640, 480}, {1024, 512}},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 4096, {640, 480}, {1024, 1024}},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 4096, {640, 480}, {640, 480}},
        {0, 4096, {640, 480}, {640, 480}},
        {D3DPTEXTURECAPS_POW2, 4096, {512, 1}, {512, 1}},
        {D3DPTEXTURECAPS_POW2, 512, {640, 480}, {512, 512}},
        {0, 600, {640, 480}, {600, 480}},
        {D3DPTEXTURECAPS_SQUAREONLY, 4096, {30, 70}, {70, 70}},
        // 2^31 does not fit the size: no size at all, so creation fails.
        {D3DPTEXTURECAPS_POW2, 0xFFFFFFFFu, {INT_MAX, 4}, {0, 4}},
    };
    for (const Case& c : cases) {
        // A fresh caps struct for each case, so nothing carries over between cases.
        D3DCAPS9 caps{};
        caps.TextureCaps = c.caps;
        caps.MaxTextureWidth = caps.MaxTextureHeight = c.max;
        const Size got = chooseTextureSize(c.requested, caps);
        EXPECT_EQ(got, c.expected) << c.caps << " " << c.requested.width << "x" << c.requested.height;
    }
}

TEST(ClipCopyRect, ClipsAgainstBothSidesWithoutOverflow)
{
    struct Case {
        int64_t dstX, dstY, srcX, srcY, w, h;
        bool goes;
        int64_t outDstX, outSrcX, outW;
    };
    // The destination is 640 x 480 and the source 100 x 100. Dest 600 plus width 100 is cut to 40;
    // dest -5 moves to 0, with source 5 and width 95; source -3 moves to 0 and shifts the dest to
    // 13, with width 97. In the last case -INT_MIN + INT_MIN is 0 in int64_t.
    const Case cases[] = {
        {600, 0, 0, 0, 100, 10, true, 600, 0, 40},         // cut at the destination's right edge
        {-5, 0, 0, 0, 100, 10, true, 0, 5, 95},            // cut at its left edge
        {10, 0, -3, 0, 100, 10, true, 13, 0, 97},          // the source starts left of the image
        {700, 0, 0, 0, 100, 10, false, 0, 0, 0},           // wholly outside
        {0, 0, INT_MIN, 0, 100, 10, false, 0, 0, 0},        // extreme origins cannot overflow
        {INT_MIN, 0, 0, 0, INT_MAX, 10, false, 0, 0, 0},
        {0, 0, -static_cast<int64_t>(INT_MIN) + INT_MIN, 0, 100, 10, true, 0, 0, 100},
    };
    for (const Case& c : cases) {
        int64_t dx = c.dstX, dy = c.dstY, sx = c.srcX, sy = c.srcY, w = c.w, h = c.h;
        const bool goes = clipCopyRect(dx, dy, sx, sy, w, h, 640, 480, 100, 100);
        EXPECT_EQ(goes, c.goes) << c.dstX << " " << c.srcX;
        // The clipped outputs are checked only when both the function and the case agree that the
        // copy goes.
        if (goes && c.goes) {
            EXPECT_EQ(dx, c.outDstX);
            EXPECT_EQ(sx, c.outSrcX);
            EXPECT_EQ(w, c.outW);
        }
    }
}

TEST(TextureFormats, NumbersAndAlphaBits)
{
    EXPECT_EQ(toD3DFormat(3), D3DFMT_A8R8G8B8);
    EXPECT_EQ(toD3DFormat(1), D3DFMT_R8G8B8);
    EXPECT_EQ(toD3DFormat(9), D3DFMT_X4R4G4B4);
    EXPECT_EQ(toD3DFormat(8), D3DFMT_UNKNOWN);
    EXPECT_EQ(getAlphaBitsOfFormat(D3DFMT_A8R8G8B8), 8u);
    EXPECT_EQ(getAlphaBitsOfFormat(D3DFMT_A2R10G10B10), 2u);
    EXPECT_EQ(getAlphaBitsOfFormat(D3DFMT_A16B16G16R16), 16u);
    EXPECT_EQ(getAlphaBitsOfFormat(D3DFMT_X8R8G8B8), 0u);
}

using TextureTest = d3drig::Rig;

TEST_F(TextureTest, SizesOnEachProfile)
{
    struct Case {
        DWORD caps;
        Size actual;
    };
    const Case cases[] = {
        {D3DPTEXTURECAPS_POW2, {1024, 512}},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, {1024, 1024}},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, {640, 480}},
    };
    for (const Case& c : cases) {
        // Each case starts a new device under its own caps; the texture and device are released at
        // the end of each pass so the next start begins clean.
        profile.textureSizeCaps = c.caps;
        RenderDeviceD3D& d = start();
        auto t = d.createDynamicTexture({640, 480}, 1, 1, nullptr);
        ASSERT_TRUE(t) << c.caps;
        EXPECT_EQ(t->getActualSize(0), c.actual) << c.caps;
        EXPECT_EQ(t->getContentSize(), Size(640, 480));
        EXPECT_EQ(t->getSize(), Size(640, 480));
        t.reset();
        device.reset();
    }
    // Past the maximum the size is clamped and the content follows.
    profile = {};
    RenderDeviceD3D& d = start();
    auto wide = d.createDynamicTexture({5000, 100}, 0, 1, nullptr);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->getActualSize(0), Size(4096, 100));
    EXPECT_EQ(wide->getContentSize(), Size(4096, 100));
    EXPECT_EQ(wide->getSize(), Size(5000, 100));
}

TEST_F(TextureTest, ImageClassesChooseTheirFormats)
{
    RenderDeviceD3D& d = start();
    // An image with alpha gets A8R8G8B8; one without alpha gets X8R8G8B8.
    auto argb = d.createTextureFromImage(pattern(16, 8, true), 1);
    auto rgb = d.createTextureFromImage(pattern(16, 8, false), 1);
    ASSERT_TRUE(argb && rgb);
    EXPECT_EQ(d3dOf(argb).getActualD3DFORMAT(), D3DFMT_A8R8G8B8);
    EXPECT_TRUE(argb->hasAlpha());
    EXPECT_EQ(d3dOf(rgb).getActualD3DFORMAT(), D3DFMT_X8R8G8B8);
    EXPECT_FALSE(rgb->hasAlpha());
    // The texels are the images' pixels.
    const auto pa = level(argb, 0);
    // Pattern texel (5, 3) is alpha 247, red 5, green 3, blue 6.
    EXPECT_EQ(texel32(pa, 5, 3), 0x00000000u | (255u - 8u) << 24 | 5u << 16 | 3u << 8 | (5u ^ 3u));
    // X8R8G8B8 has no alpha bits, so only the low 24 bits are compared.
    EXPECT_EQ(texel32(level(rgb, 0), 15, 7) & 0xFFFFFF, 15u << 16 | 7u << 8 | (15u ^ 7u));

    // Where the first choice is refused, the next that the device takes.
    compat::testing::forceD3DResult("CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    auto argb4 = d.createTextureFromImage(pattern(16, 8, true), 1);
    compat::testing::forceD3DResult("CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    auto rgb565 = d.createTextureFromImage(pattern(16, 8, false), 1);
    ASSERT_TRUE(argb4 && rgb565);
    EXPECT_EQ(d3dOf(argb4).getActualD3DFORMAT(), D3DFMT_A4R4G4B4);
    EXPECT_TRUE(argb4->hasAlpha());
    EXPECT_EQ(d3dOf(rgb565).getActualD3DFORMAT(), D3DFMT_R5G6B5);
    EXPECT_FALSE(rgb565->hasAlpha());
    const auto p = level(rgb565, 0);
    uint16_t texel;
    std::memcpy(&texel, p.bytes.data() + p.offset(12, 6), 2);
    // The 565 packing keeps the top bits: red 12 >> 3 = 1, green 6 >> 2 = 1, blue 10 >> 3 = 1,
    // giving 2081.
    EXPECT_EQ(texel, (12u >> 3) << 11 | (6u >> 2) << 5 | ((12u ^ 6u) >> 3));
}

TEST_F(TextureTest, SetDataPutsTheTopLeftPixelAtTheOrigin)
{
    RenderDeviceD3D& d = start();
    auto t = d.createDynamicTexture({64, 64}, 1, 1, nullptr);
    ASSERT_TRUE(t);
    auto image = pattern(20, 10, true);
    // Whatever the origin, setData writes image pixel (x, y) to texel (x, y).
    image->originX = 5;
    image->originY = 7;
    ASSERT_TRUE(t->setData(image));
    const auto p = level(t, 0);
    EXPECT_EQ(texel32(p, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(texel32(p, 19, 9) & 0xFFFFFF, 19u << 16 | 9u << 8 | (19u ^ 9u));
    // The texture outside the 20 x 10 image stays zero, alpha included.
    EXPECT_EQ(texel32(p, 20, 9), 0u); // beyond the image: untouched

    // An origin at the end of the range copies without overflow.
    auto other = pattern(20, 10, true);
    // Extreme origins still copy the image to the same texels.
    other->originX = INT_MIN;
    other->originY = INT_MAX;
    ASSERT_TRUE(t->setData(other));
    EXPECT_EQ(texel32(level(t, 0), 7, 3) & 0xFFFFFF, 7u << 16 | 3u << 8 | (7u ^ 3u));
}

TEST_F(TextureTest, OneToOneCopiesClipAgainstTheSurface)
{
    // This profile gives an exact 640 x 480 texture, so the right edge lies at x = 640.
    profile = d3drig::conditionalProfile();
    RenderDeviceD3D& d = start();
    auto t = d.createDynamicTexture({640, 480}, 1, 1, nullptr);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->getActualSize(0), Size(640, 480));
    IDirect3DDevice9* dev = d.getDevice();
    IDirect3DTexture9* tex = d3dOf(t).getD3DTexture();
    auto image = pattern(100, 10, true);

    // Wholly outside: true and nothing written.
    EXPECT_TRUE(copyImageToTexture(tex, image.get(), dev, 0, 700, 0, 0, 0, 100, 10));
    EXPECT_TRUE(copyImageToTexture(tex, image.get(), dev, 0, 0, 0, 200, 0, 100, 10));
    for (uint8_t b : level(t, 0).bytes)
        ASSERT_EQ(b, 0);

    // From (600, 2) only 40 columns fit. Texel 600 takes image (0, 0) with alpha 255, texel (639,
    // 11) takes image (39, 9), and row 12 is past the 10 copied rows.
    EXPECT_TRUE(copyImageToTexture(tex, image.get(), dev, 0, 600, 2, 0, 0, 100, 10));
    const auto p = level(t, 0);
    EXPECT_EQ(texel32(p, 599, 2), 0u);
    EXPECT_EQ(texel32(p, 600, 2) & 0xFFFFFF, 0u << 16 | 0u << 8 | 0u);
    EXPECT_EQ((texel32(p, 600, 2) >> 24), 255u);
    EXPECT_EQ(texel32(p, 639, 11) & 0xFFFFFF, 39u << 16 | 9u << 8 | (39u ^ 9u));
    EXPECT_EQ(texel32(p, 639, 12), 0u);

    // Without arguments nothing is copied.
    EXPECT_FALSE(copyImageToTexture(nullptr, image.get(), dev, 0, 0, 0, 0, 0, 1, 1));
    EXPECT_FALSE(copyImageToTexture(tex, nullptr, dev, 0, 0, 0, 0, 0, 1, 1));
}

TEST_F(TextureTest, WithoutDynamicTexturesCopiesGoThroughATemporarySurface)
{
    // Without dynamic textures the texture lands in the default pool with no usage flags, and
    // copies take the temporary surface path.
    profile.dynamicTextures = false;
    RenderDeviceD3D& d = start();
    auto t = d.createDynamicTexture({256, 256}, 1, 1, nullptr);
    ASSERT_TRUE(t);
    D3DSURFACE_DESC desc{};
    d3dOf(t).getD3DTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, 0u);
    // Counted before the copy, so the check at the end shows the temporary surface was released.
    const size_t liveBefore = compat::testing::liveD3DObjects().size();

    auto image = pattern(30, 20, true);
    ASSERT_TRUE(copyImageToTexture(d3dOf(t).getD3DTexture(), image.get(), d.getDevice(), 0, 100, 50, 0, 0, 30, 20));
    const auto p = level(t, 0);
    for (UINT y = 0; y < 256; ++y)
        for (UINT x = 0; x < 256; ++x) {
            const bool inside = x >= 100 && x < 130 && y >= 50 && y < 70;
            const uint32_t v = texel32(p, x, y);
            if (inside) {
                const UINT ix = x - 100, iy = y - 50;
                // Inside the 30 x 20 block, texel (100 + ix, 50 + iy) is image pixel (ix, iy).
                ASSERT_EQ(v, (255u - (ix + iy)) << 24 | ix << 16 | iy << 8 | (ix ^ iy)) << x << "," << y;
            } else {
                ASSERT_EQ(v, 0u) << x << "," << y;
            }
        }
    // The temporary copy is gone.
    EXPECT_EQ(compat::testing::liveD3DObjects().size(), liveBefore);
}

TEST_F(TextureTest, StretchFillsEveryLevelWithTheScaledConversion)
{
    RenderDeviceD3D& d = start();
    auto image = pattern(50, 30, true);
    // Three mip levels are requested. Level 0 is a plain copy of the 50 x 30 image; smaller levels
    // are scaled.
    auto t = d.createTextureFromImage(image, 3);
    ASSERT_TRUE(t);
    ASSERT_EQ(d3dOf(t).getLevelCount(), 3);
    for (UINT n = 0; n < 3; ++n) {
        const auto p = level(t, n);
        // The expected bytes come from the same conversion functions, writing 4 bytes per texel
        // into a zeroed buffer of the level's size.
        std::vector<uint8_t> expected(static_cast<size_t>(p.width) * p.height * 4, 0);
        const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
        if (w == 50 && h == 30)
            copyImageToSurface(expected.data(), w * 4, 3, 0, 0, w, h, image->getPixelAddress(0, 0), image->getPitch(),
                               3, 0, 0);
        else
            copyImageToSurfaceScaled(expected.data(), w * 4, 3, 0, 0, w, h, 0, 0, w, h, image->getPixelAddress(0, 0),
                                     image->getPitch(), 3, 0, 0, 50, 30, 0, 0, 50, 30);
        EXPECT_EQ(p.bytes, expected) << "level " << n << " " << w << "x" << h;
    }
}

TEST_F(TextureTest, CreationTexts)
{
    RenderDeviceD3D& d = start();
    auto t = d.createDynamicTexture({640, 480}, 1, 1, nullptr);
    ASSERT_TRUE(t);
    // Creating again on a texture that already has one still returns true, but logs a warning.
    EXPECT_TRUE(d3dOf(t).createTexture(&d));
    EXPECT_TRUE(log->has("D3DERR:Warning in TextureD3D::createTexture(). TextureD3D already assigned a texture."));

    // Four refusals leave no format, and the report carries the hr value, the size, ARGB and
    // DYNAMIC.
    for (int i = 0; i < 4; ++i)
        compat::testing::forceD3DResult("CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(d.createDynamicTexture({640, 480}, 1, 1, nullptr));
    char text[200];
    std::snprintf(text, sizeof(text),
                  "D3DERR:Error in TextureD3D::createTexture(). Failed to create a texture. hr=%x (640 x 480 ARGB "
                  "DYNAMIC)",
                  static_cast<unsigned>(D3DERR_NOTAVAILABLE));
    EXPECT_TRUE(log->has(text));

    // A constant texture without an image, and a dynamic one without requirements, both refuse
    // with their own reports.
    TextureConstImageD3D empty;
    EXPECT_FALSE(empty.create(&d));
    EXPECT_TRUE(log->has("D3DERR:Error in TextureConstImageD3D::create(). Have not assigned a valid image."));
    TextureDynamicD3D unprepared;
    EXPECT_FALSE(unprepared.create(&d));
    EXPECT_TRUE(log->has("D3DERR:Error in TextureD3D::createTexture(). TextureD3D has not texture requirements."));
}

TEST_F(TextureTest, LossAndResetRebuildTheDefaultPoolOnly)
{
    RenderDeviceD3D& d = start();
    auto image = pattern(32, 32, true);
    int refills = 0;
    std::shared_ptr<Texture> dynamic;
    // The refill captures dynamic by reference, so it sees the texture assigned after creation
    // when it later runs.
    dynamic = d.createDynamicTexture({32, 32}, 1, 1, [&] {
        ++refills;
        dynamic->setData(image);
    });
    auto constant = d.createTextureFromImage(pattern(16, 16, false), 1);
    auto target = d.createRenderableTexture({64, 64}, 1, 1, nullptr);
    ASSERT_TRUE(dynamic && constant && target);
    EXPECT_EQ(refills, 0); // the callable runs on re-creations only
    IDirect3DTexture9* constBefore = d3dOf(constant).getD3DTexture();

    // The loss is noticed during the next scene. Default-pool textures drop their Direct3D
    // texture, while the constant one keeps the same pointer.
    compat::testing::loseDevice(d.getDevice(), 0);
    ASSERT_TRUE(d.beginScene());
    ASSERT_TRUE(d.endScene());
    ASSERT_TRUE(d.isDeviceLost());
    EXPECT_EQ(d3dOf(dynamic).getD3DTexture(), nullptr);
    EXPECT_EQ(d3dOf(target).getD3DTexture(), nullptr);
    EXPECT_EQ(d3dOf(constant).getD3DTexture(), constBefore);
    // Nothing of the default pool is left behind, so Reset succeeds.
    d.restoreLostDevice();
    ASSERT_FALSE(d.isDeviceLost());
    EXPECT_EQ(refills, 1);
    ASSERT_NE(d3dOf(dynamic).getD3DTexture(), nullptr);
    EXPECT_EQ(texel32(level(dynamic, 0), 4, 9), (255u - 13u) << 24 | 4u << 16 | 9u << 8 | (4u ^ 9u));
    EXPECT_EQ(d3dOf(constant).getD3DTexture(), constBefore);
    EXPECT_NE(dynamic_cast<TextureRenderableD3D&>(*target).getDepthStencil(), nullptr);
}

TEST_F(TextureTest, AFullScreenSwitchRebuildsEverything)
{
    RenderDeviceD3D& d = start();
    auto constant = d.createTextureFromImage(pattern(16, 16, true), 1);
    auto target = d.createRenderableTexture({64, 64}, 0, 1, nullptr);
    ASSERT_TRUE(constant && target);
    // A full-screen switch brings back the constant texture with its pixels, as well as the target
    // and its depth stencil. The second switch returns to the first mode.
    ASSERT_TRUE(switchFullscreen());
    ASSERT_FALSE(d.isDeviceLost());
    ASSERT_NE(d3dOf(constant).getD3DTexture(), nullptr);
    EXPECT_EQ(texel32(level(constant, 0), 10, 2), (255u - 12u) << 24 | 10u << 16 | 2u << 8 | (10u ^ 2u));
    EXPECT_NE(d3dOf(target).getD3DTexture(), nullptr);
    EXPECT_NE(dynamic_cast<TextureRenderableD3D&>(*target).getDepthStencil(), nullptr);
    ASSERT_TRUE(switchFullscreen());
}

// A render target in a format the conversion does not read (here the alpha
// 16-bit one) reads back as a black 24-bit picture of its size, whatever was
// drawn, through both read-backs and without a report.
TEST_F(TextureTest, AnAlpha16BitRenderTargetReadsBackBlack)
{
    RenderDeviceD3D& d = start();
    // One refusal gives the target A4R4G4B4, a format the conversion does not read.
    compat::testing::forceD3DResult("CheckDeviceFormat", D3DERR_NOTAVAILABLE);
    auto target = d.createRenderableTexture({32, 32}, 1, 1, nullptr);
    ASSERT_TRUE(target);
    ASSERT_EQ(d3dOf(target).getActualD3DFORMAT(), D3DFMT_A4R4G4B4);
    ASSERT_TRUE(d.beginScene());
    ASSERT_TRUE(d.setRenderTargetTexture(target));
    // The cleared colour is not black, so the check proves the read-back drops it.
    d.clear(true, false, nuvo::image::Color(0xFF336699u));
    auto black = [](const nuvo::image::ImagePtr& picture) -> ::testing::AssertionResult {
        if (!picture)
            return ::testing::AssertionFailure() << "no picture";
        if (picture->getFormat() != nuvo::image::kFormatRgb || picture->width != 32 || picture->height != 32)
            return ::testing::AssertionFailure() << "format " << picture->getFormat() << ", " << picture->width
                                                 << " x " << picture->height;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (d3drig::rgbAt(*picture, x, y) != 0)
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(black(d.getRenderTargetImage()));
    d.restoreDefaultRenderTarget();
    ASSERT_TRUE(d.endScene());
    for (int i = 0; i < 2; ++i) // the second through the kept copy
        EXPECT_TRUE(black(target->getData()));
    // No report about the unknown format is written.
    EXPECT_FALSE(log->has("unknown pixel format"));
    // After the default target is restored, the device's read-back yields a picture again.
    EXPECT_TRUE(d.getRenderTargetImage());
}

} // namespace

namespace {

TEST_F(TextureTest, FailingStepsReportAndRefuse)
{
    RenderDeviceD3D& d = start();
    auto t = d.createDynamicTexture({32, 32}, 1, 1, nullptr);
    ASSERT_TRUE(t);
    // One forced lock failure makes setData fail with both reports; the next call succeeds because
    // the forced result applies only once.
    compat::testing::forceD3DResult("LockRect", D3DERR_INVALIDCALL);
    EXPECT_FALSE(t->setData(pattern(8, 8, true)));
    EXPECT_TRUE(log->has("D3DERR:Error in SurfaceLockerD3D::lockToWrite(). Cannot lock the surface. hr="));
    EXPECT_TRUE(log->has("D3DERR:Error in copyImageToTextureOverwrite(). Cannot lock the surface."));
    EXPECT_TRUE(t->setData(pattern(8, 8, true)));

    // The read-back falls back to a system-memory texture; the device's own
    // read-back just gives up, without a report.
    auto target = d.createRenderableTexture({16, 16}, 0, 1, nullptr);
    ASSERT_TRUE(target);
    ASSERT_TRUE(d.beginScene());
    ASSERT_TRUE(d.setRenderTargetTexture(target));
    d.clear(true, false, nuvo::image::Color(0xFF336699u));
    // With the offscreen surface refused, getData still returns the cleared colour through the
    // fallback and logs a report.
    compat::testing::forceD3DResult("CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY);
    auto data = target->getData();
    ASSERT_TRUE(data);
    EXPECT_EQ(d3drig::rgbAt(*data, 3, 3), 0x336699u);
    EXPECT_TRUE(log->has("D3DERR:Error in TextureRenderableD3D::getData(). CreateOffscreenPlainSurface failed. hr="));
    // The count of report lines is taken here so the next check can show that the device's
    // read-back adds none.
    const size_t reports = log->lines.size();
    compat::testing::forceD3DResult("CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(d.getRenderTargetImage());
    EXPECT_EQ(log->lines.size(), reports);
    d.restoreDefaultRenderTarget();
    ASSERT_TRUE(d.endScene());

    // Without a Direct3D texture every copy refuses.
    auto& d3dTexture = d3dOf(t);
    // After release every copy refuses, sizes read 0 x 0, and there is no alpha.
    d3dTexture.releaseTexture();
    EXPECT_FALSE(t->setData(pattern(8, 8, true)));
    EXPECT_FALSE(t->setDataStretch(pattern(8, 8, true)));
    EXPECT_EQ(t->getActualSize(0), Size(0, 0));
    EXPECT_EQ(t->getContentSize(), Size(0, 0));
    EXPECT_FALSE(t->hasAlpha());
}

} // namespace

namespace {

// The render target's read-back, repeated: each picture is the target's
// pixels of the moment, rows top to bottom, through one kept system-memory
// copy that goes with the texture.
TEST_F(TextureTest, ReadBacksFollowTheTargetThroughOneKeptCopy)
{
    RenderDeviceD3D& d = start();
    auto target = d.createRenderableTexture({40, 24}, 0, 1, nullptr);
    ASSERT_TRUE(target);
    // Counts live surfaces whose description names SYSTEMMEM.
    auto systemSurfaces = [] {
        size_t n = 0;
        for (const auto& o : compat::testing::liveD3DObjects())
            n += o.kind == "Surface" && o.description.find("SYSTEMMEM") != std::string::npos ? 1 : 0;
        return n;
    };
    const size_t before = systemSurfaces();
    auto draw = [&](uint32_t background, nuvo::math::Rect mark, uint32_t colour) {
        ASSERT_TRUE(d.beginScene());
        ASSERT_TRUE(d.setRenderTargetTexture(target));
        d.clear(true, true, nuvo::image::Color(background));
        // No texture is bound while the rectangle is filled, so the mark takes the flat colour.
        d.setTexture(nullptr, 0);
        d.setTextureStageOps(false, true, false, true);
        d.fillRect(mark, nuvo::image::Color(colour));
        d.restoreDefaultRenderTarget();
        ASSERT_TRUE(d.endScene());
    };
    struct Frame {
        uint32_t background;
        nuvo::math::Rect mark;
        uint32_t colour;
    };
    // The marks touch the top-left corner, the bottom-right corner, and a full column.
    const Frame frames[] = {
        {0xFF102030u, {0, 0, 3, 2}, 0xFFFF0000u},   // top left
        {0xFF405060u, {37, 21, 3, 3}, 0xFF00FF00u}, // bottom right
        {0xFF708090u, {10, 0, 1, 24}, 0xFF0000FFu}, // one column
    };
    for (const Frame& f : frames) {
        draw(f.background, f.mark, f.colour);
        auto picture = target->getData();
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, 40);
        ASSERT_EQ(picture->height, 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= f.mark.x && x < f.mark.x + f.mark.width && y >= f.mark.y &&
                                    y < f.mark.y + f.mark.height;
                // Alpha is masked off, since rgbAt carries only the three colour bytes.
                ASSERT_EQ(d3drig::rgbAt(*picture, x, y), (inside ? f.colour : f.background) & 0xFFFFFFu)
                    << x << ", " << y;
            }
        // Repeated reads share one extra system-memory surface rather than making a new one each
        // time.
        EXPECT_EQ(systemSurfaces(), before + 1);
    }

    // A loss takes the copy with the texture; the rebuilt target reads back.
    compat::testing::loseDevice(d.getDevice(), 0);
    ASSERT_TRUE(d.beginScene());
    ASSERT_TRUE(d.endScene());
    EXPECT_EQ(systemSurfaces(), before);
    d.restoreLostDevice();
    ASSERT_FALSE(d.isDeviceLost());
    draw(0xFF0A0B0Cu, {1, 1, 1, 1}, 0xFFFFFFFFu);
    auto picture = target->getData();
    ASSERT_TRUE(picture);
    EXPECT_EQ(d3drig::rgbAt(*picture, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(d3drig::rgbAt(*picture, 0, 0), 0x0A0B0Cu);
    // Releasing the target also releases its rebuilt copy.
    target.reset();
    EXPECT_EQ(systemSurfaces(), before);
}

} // namespace

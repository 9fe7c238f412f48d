// The flat colour quads of the shine rays through the OpenGL-backed device:
// a ray fading out adds only its alpha's share of white, and the stage the
// next textured unit finds is the modulating one again.
#include "field/DrawingUnit.h"
#include "game/views/ViewSupport.h"
#include "tests/support/picture_rig.h"

#include <cmath>

namespace {

using d3drig::rgbAt;
using nuvo::math::vecmath::Matrix4;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

struct ShineRayPixels : testsupport::PictureRig {
    // Three quads in clip space, left to right, of white at these alphas,
    // drawn over black.
    nuvo::image::ImagePtr drawQuads(const float (&alphas)[3])
    {
        EXPECT_TRUE(device->beginScene());
        device->clear(true, true, nuvo::image::Color(0xFF000000u));
        device->setViewTransform(Matrix4::identity());
        device->setProjectionTransform(Matrix4::identity());
        for (int i = 0; i < 3; ++i) {
            const float left = -0.9f + 0.6f * static_cast<float>(i);
            lumo::DrawingUnitQuadrilateralColored quad(0, Vector3(left, -0.5f, 0.5f), Vector3(left, 0.5f, 0.5f),
                                                       Vector3(left + 0.5f, 0.5f, 0.5f),
                                                       Vector3(left + 0.5f, -0.5f, 0.5f),
                                                       Vector4(1.0f, 1.0f, 1.0f, alphas[i]));
            quad.draw(*device);
        }
        auto shot = device->getRenderTargetImage();
        EXPECT_TRUE(device->endScene());
        return shot;
    }
    // The middle pixel of quad i.
    static uint32_t middleOf(const nuvo::image::Image& shot, int i)
    {
        const float x = -0.65f + 0.6f * static_cast<float>(i);
        return rgbAt(shot, static_cast<int>(std::lround((x + 1.0f) * 0.5f * kWidth)), kHeight / 2);
    }
};

TEST_F(ShineRayPixels, AFadingRayAddsOnlyItsAlphasShareOfWhite)
{
    const auto shot = drawQuads({1.0f, 0.5f, 0.25f});
    ASSERT_TRUE(shot);
    const int expected[3] = {255, 127, 63};
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = middleOf(*shot, i);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>(c >> shift & 0xFF), expected[i], 2) << "quad " << i << std::hex << " " << c;
    }
    // Outside the quads nothing was added.
    EXPECT_EQ(rgbAt(*shot, 5, 5), 0u);
}

TEST_F(ShineRayPixels, TheModulatingStageIsBackAfterTheQuad)
{
    drawQuads({1.0f, 0.5f, 0.25f});
    EXPECT_EQ(stageState(D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(stageState(D3DTSS_ALPHAARG1), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(stageState(D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(stageState(D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
}

} // namespace

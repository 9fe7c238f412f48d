// The clear element on a real device (OpenGL through EGL and Mesa when
// headless): the frame starts black with depth 1.0, or untouched.
#include "scene/ClearRenderElement.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "platform/core/Window.h"
#include "render3d/RenderDevice.h"
#include "tests/support/d3d9_readback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
};

compat::testing::MonitorSpec monitor()
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, 1024, 768};
    m.work = m.bounds;
    m.modes = {{640, 480, 32, 60}, {1024, 768, 32, 60}};
    m.desktop = {1024, 768, 32, 60};
    return m;
}

struct ClearRenderElementTest : ::testing::Test {
    // The order of steps matters: the D3D profile and monitors are set before the window is made,
    // the window is created before the device that takes it, and beginScene runs last so that
    // every Clear and draw in a test falls inside a scene.
    void SetUp() override
    {
        compat::testing::resetD3DProfile();
        compat::testing::setMonitors({monitor()});
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(64, 48);
        ASSERT_TRUE(window->create());
        device = std::make_unique<nuvo::d3d::RenderDeviceD3D>(window);
        ASSERT_TRUE(device->create()) << device->getErrorText();
        ASSERT_TRUE(device->beginScene());
        d3d = device->getDevice();
    }
    // endScene runs only when the device exists, because SetUp may have stopped at an ASSERT
    // before making it; the device is released before the window it was built on, and the monitor
    // list is emptied for the next test.
    void TearDown() override
    {
        if (device)
            device->endScene();
        device.reset();
        window.reset();
        compat::testing::setMonitors({});
    }

    // A frame left red with depth 0 by whatever drew before.
    void dirty() { ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000u, 0.0f, 0), D3D_OK); }

    // A green square at depth 0.5 over the middle, drawn only where the depth
    // buffer holds more than 0.5.
    void drawSquare()
    {
        d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d3d->SetTexture(0, nullptr);
        d3d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // Screen-space corners (16,12) to (48,36) of the 64 x 48 content, so the test pixel
        // (32,24) lies inside while (2,2) and (61,45) lie outside.
        const Vertex quad[4] = {{16, 12, 0.5f, 1, 0xFF00FF00u},
                                {48, 12, 0.5f, 1, 0xFF00FF00u},
                                {48, 36, 0.5f, 1, 0xFF00FF00u},
                                {16, 36, 0.5f, 1, 0xFF00FF00u}};
        ASSERT_EQ(d3d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    }

    // Reads the whole render target back on every call; if the pixel's offset plus 4 bytes runs
    // past the data, it yields 0 before alpha is forced. Alpha is always forced to 0xFF, so only
    // colour is compared: target bytes 0x00FF0000 come out as 0xFFFF0000.
    DWORD pixel(UINT x, UINT y)
    {
        const compat::testing::Pixels target = testsupport::renderTargetData(d3d);
        DWORD p = 0;
        if (target.bytes.size() >= target.offset(x, y) + 4)
            std::memcpy(&p, target.bytes.data() + target.offset(x, y), 4);
        return p | 0xFF000000u;
    }

    std::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<nuvo::d3d::RenderDeviceD3D> device;
    // The raw device interface comes from device and is only used while device is alive; TearDown
    // resets device without touching this pointer.
    IDirect3DDevice9* d3d = nullptr;
};

TEST_F(ClearRenderElementTest, ClearsToBlackWithDepthOne)
{
    qel5d3d::ClearRenderElement element(true, true, nuvo::image::Color(0xFF000000u));
    // Two passes over a freshly dirtied frame check that the same element gives the same result
    // when rendered again.
    for (int frame = 0; frame < 2; ++frame) {
        dirty();
        element.render(*device);
        // (2,2) and (61,45) sit near opposite corners of the 64 x 48 target, so the clear must
        // reach the whole frame, not just the middle.
        EXPECT_EQ(pixel(2, 2), 0xFF000000u) << frame;
        EXPECT_EQ(pixel(61, 45), 0xFF000000u) << frame;
        drawSquare();
        // With D3DCMP_LESS, the square at z 0.5 passes only where the stored depth is above 0.5,
        // so green here proves the depth buffer went from 0 back to 1.0.
        EXPECT_EQ(pixel(32, 24), 0xFF00FF00u) << "depth 1.0 lets the square through";
    }
}

TEST_F(ClearRenderElementTest, WithBothFlagsFalseNothingIsCleared)
{
    qel5d3d::ClearRenderElement element(false, false, nuvo::image::Color(0xFF000000u));
    dirty();
    element.render(*device);
    EXPECT_EQ(pixel(2, 2), 0xFFFF0000u);
    drawSquare();
    EXPECT_EQ(pixel(32, 24), 0xFFFF0000u) << "depth 0 still hides the square";
}

TEST_F(ClearRenderElementTest, DepthOnlyKeepsTheColour)
{
    qel5d3d::ClearRenderElement element(false, true, nuvo::image::Color(0xFF000000u));
    dirty();
    element.render(*device);
    // Colour is left red because only the depth flag is set, yet the depth clear alone is enough
    // to let the green square through.
    EXPECT_EQ(pixel(2, 2), 0xFFFF0000u);
    drawSquare();
    EXPECT_EQ(pixel(32, 24), 0xFF00FF00u);
}

} // namespace

// A created render device on a 640 x 480 window (1024 x 768 desktop), with a
// log of every report, for the texture, state and screen tests.
#pragma once

#include "render3d/RenderDevice.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "image/ImageMemory.h"
#include "platform/core/Window.h"
#include "platform/util/Report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace d3drig {

class ReportLog : public nuvo::util::Output {
public:
    void write(const char* text) override { lines.emplace_back(text); }
    bool has(const std::string& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

inline compat::testing::MonitorSpec monitor(DWORD width, DWORD height)
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    m.work = m.bounds;
    m.modes = {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}};
    m.desktop = {width, height, 32, 60};
    return m;
}

// Power-of-two-only textures, as old cards had them.
inline compat::testing::D3DProfile pow2Profile()
{
    compat::testing::D3DProfile p;
    p.textureSizeCaps = D3DPTEXTURECAPS_POW2;
    return p;
}

inline compat::testing::D3DProfile conditionalProfile()
{
    compat::testing::D3DProfile p;
    p.textureSizeCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    return p;
}

struct Rig : ::testing::Test {
    // The profile in force when the device is made (by start()).
    compat::testing::D3DProfile profile;

    void SetUp() override
    {
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({monitor(1024, 768)});
        log = boost::shared_ptr<ReportLog>(new ReportLog);
        nuvo::util::addReportOutput("d3d rig", log, 4);
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(640, 480);
        ASSERT_TRUE(window->create());
    }
    void TearDown() override
    {
        device.reset();
        window.reset();
        auto& outputs = nuvo::util::getReportOutputs();
        outputs.erase(outputs.begin() + static_cast<ptrdiff_t>(nuvo::util::findReportOutput("d3d rig")));
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({});
        compat::testing::resetD3DProfile();
    }
    nuvo::d3d::RenderDeviceD3D& start()
    {
        compat::testing::setD3DProfile(profile);
        device = std::make_unique<nuvo::d3d::RenderDeviceD3D>(window);
        EXPECT_TRUE(device->create()) << device->getErrorText();
        return *device;
    }
    IDirect3DDevice9* d3d() const { return device->getDevice(); }
    DWORD renderState(D3DRENDERSTATETYPE state) const
    {
        DWORD v = 0xDEADBEEF;
        d3d()->GetRenderState(state, &v);
        return v;
    }
    DWORD samplerState(DWORD stage, D3DSAMPLERSTATETYPE type) const
    {
        DWORD v = 0xDEADBEEF;
        d3d()->GetSamplerState(stage, type, &v);
        return v;
    }
    DWORD stageState(D3DTEXTURESTAGESTATETYPE type) const
    {
        DWORD v = 0xDEADBEEF;
        d3d()->GetTextureStageState(0, type, &v);
        return v;
    }
    // A forced loss, then the manager's polling until the device is back.
    void loseAndRestore()
    {
        compat::testing::loseDevice(d3d(), 0);
        ASSERT_TRUE(device->beginScene());
        ASSERT_TRUE(device->endScene());
        ASSERT_TRUE(device->isDeviceLost());
        for (int i = 0; i < 5 && device->isDeviceLost(); ++i)
            device->restoreLostDevice();
        ASSERT_FALSE(device->isDeviceLost());
    }
    bool switchFullscreen() { return window->setFullscreen(!window->isFullscreen()); }

    boost::shared_ptr<ReportLog> log;
    std::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<nuvo::d3d::RenderDeviceD3D> device;
};

// Pixel (x, y) of a 24-bit image as 0xRRGGBB.
inline uint32_t rgbAt(const nuvo::image::Image& image, int x, int y)
{
    const uint8_t* p = image.getPixelAddress(x, y);
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// A texel of an A8R8G8B8 / X8R8G8B8 level as read back from the device.
inline uint32_t texel32(const compat::testing::Pixels& pixels, UINT x, UINT y)
{
    const uint8_t* p = pixels.bytes.data() + pixels.offset(x, y);
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
           p[0];
}

// A picture whose every pixel is distinct: (x, y) gives red x, green y, blue
// x ^ y (low bytes) and, for alpha images, alpha 255 - (x + y) % 256.
inline nuvo::image::ImagePtr pattern(int width, int height, bool alpha)
{
    nuvo::image::ImagePtr image = alpha ? nuvo::image::ImagePtr(nuvo::image::createImageBARGB(width, height, true))
                                        : nuvo::image::ImagePtr(nuvo::image::createImageBRGB(width, height));
    const int bpp = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->getPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x ^ y);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x);
            if (bpp == 4)
                p[3] = static_cast<uint8_t>(255 - (x + y) % 256);
        }
    return image;
}

} // namespace d3drig

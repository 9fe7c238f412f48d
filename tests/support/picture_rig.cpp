/*
 * This test fixture fakes a D3D setup with one 1024 by 768 monitor and a report log. It creates a
 * window of kWidth by kHeight with a render device on it. openContext gives that device to a new
 * content context along with load paths. frame renders one view into a screenshot, and project
 * maps a world point to pixel coordinates using the same view's view-projection matrix.
 */
#include "tests/support/picture_rig.h"

#include <cmath>

namespace testsupport {

void PictureRig::SetUp()
{
    compat::testing::clearForcedD3DResults();
    compat::testing::setMonitors({d3drig::monitor(1024, 768)});
    log = boost::shared_ptr<d3drig::ReportLog>(new d3drig::ReportLog);
    nuvo::util::addReportOutput("d3d rig", log, 4);
    window = std::make_shared<nuvo::core::Window>();
    window->setContentSize(kWidth, kHeight);
    // A failed assertion ends SetUp here, so no device is created for a window that failed.
    ASSERT_TRUE(window->create());
    device = makeDevice();
    ASSERT_TRUE(device->create()) << device->getErrorText();
}

void PictureRig::TearDown()
{
    // The context is released before the base TearDown, because it holds the device through a
    // pointer that does not own it.
    context.reset();
    d3drig::Rig::TearDown();
}

std::unique_ptr<nuvo::d3d::RenderDeviceD3D> PictureRig::makeDevice()
{
    return std::make_unique<nuvo::d3d::RenderDeviceD3D>(window);
}

void PictureRig::openContext(std::initializer_list<std::filesystem::path> folders)
{
    context = std::make_shared<nuvo::util::ContentContext>();
    // The empty deleter leaves ownership with the fixture's unique_ptr; the context must not
    // outlive the device.
    context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](auto*) {}));
    for (const auto& folder : folders)
        nuvo::util::addLoadPath(context.get(), folder.string());
}

nuvo::image::ImagePtr PictureRig::frame(lumo::FieldView& view)
{
    EXPECT_TRUE(device->beginScene());
    device->clear(true, true, nuvo::image::Color(0xFF0000FFu));
    view.render(*device);
    EXPECT_TRUE(device->endScene());
    return view.getScreenShot();
}

std::pair<int, int> PictureRig::project(const lumo::FieldView& view, const nuvo::math::vecmath::Vector3& p)
{
    const auto& m = view.getViewProjectionMatrix().m;
    const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    // Row-vector convention: x/w and y/w run from -1 to 1 and are mapped to pixels with y flipped,
    // so a point at (0, 0) in clip space lands at (kWidth/2, kHeight/2).
    return {static_cast<int>(std::lround((x / w + 1.0f) * 0.5f * kWidth)),
            static_cast<int>(std::lround((1.0f - y / w) * 0.5f * kHeight))};
}

} // namespace testsupport

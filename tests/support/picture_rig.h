// The set-up of the picture tests: an 800 x 600 window on a 1024 x 768
// desktop with a created OpenGL-backed render device, a content context
// that hands the views this device and finds resources in the given
// folders, one frame of a field view as the render manager draws it, and
// the pixel a world point lands on.
#pragma once

#include "field/FieldView.h"
#include "platform/util/ContentContext.h"
#include "tests/render3d/D3DRig.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>

namespace testsupport {

struct PictureRig : d3drig::Rig {
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    // The window and the created device (made by makeDevice).
    void SetUp() override;
    // The context before the device.
    void TearDown() override;

    // The device to create; a test may hand out a device of its own kind.
    virtual std::unique_ptr<nuvo::d3d::RenderDeviceD3D> makeDevice();
    // The content context, finding resources in these folders in order.
    void openContext(std::initializer_list<std::filesystem::path> folders);
    // One frame of the view on a blue clear, then the view's screenshot.
    nuvo::image::ImagePtr frame(lumo::FieldView& view);
    // The pixel of a world point in the view's last frame.
    static std::pair<int, int> project(const lumo::FieldView& view, const nuvo::math::vecmath::Vector3& p);

    nuvo::util::ContentContextPtr context;
};

} // namespace testsupport

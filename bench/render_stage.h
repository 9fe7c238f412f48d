// The program's side of the frame benchmarks: the 1024 x 768 desktop, a
// window of the frame's size with the headless OpenGL-backed device on it,
// and a render manager whose first element clears the frame. The owner
// adds its elements and lets go of them before the stage goes.
#pragma once

#include "bench/plain_gl.h"
#include "compat/testing/display.h"
#include "compat/testing/headless.h"
#include "platform/core/Window.h"
#include "render3d/RenderDevice.h"
#include "render3d/RenderManager.h"

#include <memory>

namespace benchstage {

struct ClearElement : nuvo::d3d::RenderElement {
    void render(nuvo::d3d::RenderDevice& device) override { device.clear(true, true, nuvo::image::Color(0xFF000000u)); }
};

struct RenderStage {
    std::shared_ptr<nuvo::core::Window> window;
    std::shared_ptr<nuvo::d3d::RenderDeviceD3D> device;
    std::shared_ptr<nuvo::d3d::RenderManager> manager;

    bool open(int width, int height)
    {
        compat::testing::enableHeadless();
        plaingl::desktop();
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(width, height);
        if (!window->create())
            return false;
        device = std::make_shared<nuvo::d3d::RenderDeviceD3D>(window);
        if (!device->create())
            return false;
        manager = std::make_shared<nuvo::d3d::RenderManager>(device.get());
        manager->addElement(std::make_shared<ClearElement>(), -9999999);
        return true;
    }

    // One frame through the manager.
    void render()
    {
        manager->requestRedraw();
        manager->onLoop();
    }

    RenderStage() = default;
    RenderStage(const RenderStage&) = delete;
    RenderStage& operator=(const RenderStage&) = delete;
    ~RenderStage()
    {
        manager.reset();
        device.reset();
        window.reset();
        compat::testing::setMonitors({});
    }
};

} // namespace benchstage

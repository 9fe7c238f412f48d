// Helpers of the theme tests: a recording device with an 800 x 600 viewport
// that also logs the depth test, named fake textures, and a view aimed by its
// camera's resting pose.
#pragma once

#include "field/FieldView.h"
#include "field/themes/FieldVisualThemes.h"
#include "tests/field/state_device.h"

#include <memory>
#include <string>

namespace themetest {

struct ThemeDevice : fieldtest::StateDevice {
    nuvo::math::Rect getViewport() override { return {0, 0, 800, 600}; }
    void setZEnable(bool e) override { log(std::string("zenable ") + onOff(e)); }
    void setTextureAddressMode(uint32_t stage, int32_t u, int32_t v) override
    {
        log("address " + std::to_string(stage) + " " + std::to_string(u) + " " + std::to_string(v));
    }
    bool clear(bool target, bool depth, nuvo::image::Color color) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "clear %d %d %08X", target, depth, color.getARGB());
        log(text);
        return true;
    }
};

inline std::shared_ptr<recording::FakeTexture> texture(const std::string& name, bool alpha = true)
{
    struct Texture : recording::FakeTexture {
        Texture(const std::string& n, bool a) : FakeTexture(n), alpha(a) {}
        bool hasAlpha() override { return alpha; }
        bool alpha;
    };
    return std::make_shared<Texture>(name, alpha);
}

// The view's matrices as a frame would set them, from the camera's pose.
inline void aim(lumo::FieldView& view)
{
    using namespace nuvo::math::vecmath;
    view.getCamera().snap();
    const Matrix4 projection = Matrix4::makePerspectiveFovLH(view.getCamera().getFieldOfView(), 600.0f / 800.0f,
                                                             lumo::kSortNear, lumo::kSortFar);
    view.setViewProjection(mul(view.getCamera().getViewMatrix(), projection));
}

} // namespace themetest

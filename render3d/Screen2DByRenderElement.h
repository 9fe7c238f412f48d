// The 2D screen shown through the render device: the component tree paints in
// software into one screen image; the element keeps a copy of it in a dynamic
// texture and draws that texture over the whole viewport in every frame of
// the render manager. Its input maps window coordinates through a fixed
// screen rectangle and size.
#pragma once

#include "image/Image.h"
#include "platform/math/Rect.h"
#include "render3d/RenderManager.h"
#include "render3d/Texture.h"
#include "ui/screen2d/Screen2D.h"
#include "ui/screen2d/Screen2DInputByWindow.h"

#include <cstdint>
#include <memory>

namespace nuvo::screen2d {

// Window input whose screen rectangle and size are fixed numbers.
class Screen2DInputByWindowFixedRect : public Screen2DInputByWindow {
public:
    Screen2DInputByWindowFixedRect(Size screenSize, Rect screenRect)
        : screenRect_(screenRect), screenSize_(screenSize)
    {
    }
    ~Screen2DInputByWindowFixedRect() override = default;

    Rect getScreenRect() override { return screenRect_; }
    Size getScreenSize() override { return screenSize_; }

private:
    Rect screenRect_;
    Size screenSize_;
};

} // namespace nuvo::screen2d

namespace nuvo::d3d {

class Screen2DByRenderElement : public screen2d::Screen2D, public RenderElement {
public:
    // screenRect: the screen in window client coordinates. alpha: the image
    // carries alpha and is blended over what was drawn before it. The input
    // listens to the manager's window with inputPriority.
    Screen2DByRenderElement(const math::Rect& screenRect, RenderManager* renderManager, int32_t inputPriority,
                            bool alpha);
    ~Screen2DByRenderElement() override;
    Screen2DByRenderElement(const Screen2DByRenderElement&) = delete;
    Screen2DByRenderElement& operator=(const Screen2DByRenderElement&) = delete;

    // Makes the dynamic texture on the device and shows the image in it.
    bool createTexture(RenderDevice& device);

    image::ImagePtr getImage() override { return image_; }
    bool isBusy() override;
    bool needsFullRepaint() override { return needsFullRepaint_; }
    // Every transfer copies the whole image.
    void addTransferRect(int32_t, int32_t, int32_t, int32_t) override {}
    void clearTransferRects() override {}
    void transfer() override;
    void present() override;
    bool supportsTransferRects() override { return true; }
    int32_t getWidth() override { return screenRect_.width; }
    int32_t getHeight() override { return screenRect_.height; }
    screen2d::Screen2DInput* getInput() override { return input_.get(); }

    void render(RenderDevice& device) override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    const std::shared_ptr<Texture>& getTexture() const { return texture_; }

private:
    RenderManager* renderManager_;
    math::Rect screenRect_;
    bool alpha_;
    image::ImagePtr image_;
    std::shared_ptr<Texture> texture_;
    bool enabled_ = true;
    bool needsFullRepaint_ = true;
    std::unique_ptr<screen2d::Screen2DInputByWindowFixedRect> input_;
};

} // namespace nuvo::d3d

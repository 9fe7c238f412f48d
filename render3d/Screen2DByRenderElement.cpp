/*
 * Shows a 2D screen painted in software through the render device. The constructor makes the
 * screen image, with or without alpha, and an input with a fixed rectangle that listens to the
 * manager's window. createTexture then makes a dynamic texture whose refill callback is
 * transfer(), so the texture can be filled from the image again whenever the device calls it.
 * transfer() copies the whole image into the texture, present() asks the manager for a frame, and
 * render() draws the texture over the viewport. While the element is disabled, transfer, present
 * and render do nothing.
 */
#include "render3d/Screen2DByRenderElement.h"

#include "image/ImageMemory.h"
#include "platform/util/Report.h"

namespace nuvo::d3d {

namespace {

constexpr int32_t kBlendSourceAlpha = 5;
constexpr int32_t kBlendInverseSourceAlpha = 6;

} // namespace

Screen2DByRenderElement::Screen2DByRenderElement(const math::Rect& screenRect, RenderManager* renderManager,
                                                 int32_t inputPriority, bool alpha)
    : renderManager_(renderManager), screenRect_(screenRect), alpha_(alpha)
{
    input_ = std::make_unique<screen2d::Screen2DInputByWindowFixedRect>(
        math::Size{screenRect.width, screenRect.height}, screenRect);
    if (alpha)
        image_ = image::createImageBARGB(screenRect.width, screenRect.height, true);
    else
        image_ = image::createImageBRGB(screenRect.width, screenRect.height);
    if (renderManager_ != nullptr) {
        // The input holds the window the way the window's own objects are held.
        std::shared_ptr<core::Window> window = renderManager_->getWindow();
        if (window)
            input_->attachWindow(boost::shared_ptr<core::Window>(window.get(), [window](core::Window*) {}),
                                 inputPriority);
    }
}

Screen2DByRenderElement::~Screen2DByRenderElement()
{
    input_.reset();
    // The texture goes before the image because its refill callback reaches image_ through
    // transfer().
    texture_.reset();
    image_.reset();
}

bool Screen2DByRenderElement::createTexture(RenderDevice& device)
{
    std::function<void()> refill = [this] { transfer(); };
    // The second argument is 1 for an alpha image and 0 otherwise. The lambda captures this, so
    // the texture must not outlive the element.
    texture_ = device.createDynamicTexture({screenRect_.width, screenRect_.height}, alpha_ ? 1 : 0, 1,
                                           std::move(refill));
    if (!texture_) {
        util::report(2, "Failed to create texture for Screen2DByRenderElement.");
        return false;
    }
    // The first fill and frame request come at once, so the screen shows the image without waiting
    // for the next paint.
    transfer();
    present();
    return true;
}

bool Screen2DByRenderElement::isBusy()
{
    RenderDevice* device = renderManager_ != nullptr ? renderManager_->getDevice() : nullptr;
    // With no manager or no device the element never counts as busy.
    return device != nullptr && device->isWaiting();
}

void Screen2DByRenderElement::transfer()
{
    if (enabled_ && texture_)
        texture_->setData(image_);
}

void Screen2DByRenderElement::present()
{
    if (!enabled_)
        return;
    if (renderManager_ != nullptr)
        renderManager_->requestRedraw();
    // The flag is cleared only by a present made while enabled, so a disabled element keeps asking
    // for a full repaint.
    needsFullRepaint_ = false;
}

void Screen2DByRenderElement::render(RenderDevice& device)
{
    if (!enabled_ || !texture_)
        return;
    device.setLightingEnable(false);
    device.setZEnable(false);
    device.setZWriteEnable(false);
    device.setAlphaBlendEnable(true);
    device.setBlendFactors(kBlendSourceAlpha, kBlendInverseSourceAlpha);
    device.setAlphaBlendEnable(alpha_);
    // The source rectangle covers only the content size, so any part of the texture beyond the
    // image is not stretched into the viewport.
    const math::Size content = texture_->getContentSize();
    device.drawTextureRect(device.getViewport(), texture_, math::Rect{0, 0, content.width, content.height});
}

} // namespace nuvo::d3d

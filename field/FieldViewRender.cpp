// The field view's render pass, the screen sprites and the screenshot.
#include "field/FieldView.h"

#include "render3d/RenderDevice.h"
#include "render3d/model/Animation.h"
#include "render3d/model/Bone.h"
#include "render3d/model/Model.h"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

constexpr float kPi = 3.14159265f;

// Sets each bone of the model's DoorOpen set to its pose at progress; a model without animation or
// without that set keeps its pose, and values that are neither matrix nor SRT are skipped.
void poseDoor(nuvo::d3d::Model& model, float progress)
{
    auto* animated = dynamic_cast<nuvo::d3d::ModelWithAnimation*>(&model);
    if (!animated)
        return;
    const auto set = animated->findAnimationSet("DoorOpen");
    if (!set)
        return;
    for (size_t i = 0; i < set->getAnimationCount(); ++i) {
        auto bone = std::dynamic_pointer_cast<nuvo::d3d::Bone>(set->getTarget(i));
        if (!bone)
            continue;
        const auto value = set->evaluateAnimation(i, progress, false, true);
        if (const auto* m = dynamic_cast<const nuvo::d3d::AnimationValueMatrix*>(value.get()))
            bone->setCurrentMatrix(m->getMatrix(), true);
        else if (const auto* srt = dynamic_cast<const nuvo::d3d::AnimationValueSRT*>(value.get()))
            bone->setCurrentMatrix(srt->toMatrix(), true);
    }
}

} // namespace

// A box is rejected only when all eight corners lie behind one plane, so a box near a frustum edge
// can pass while outside. Corner i takes max on x, y, z for bits 1, 2, 4: i = 5 is (max.x, min.y,
// max.z).
bool FieldView::isBoxInFrustum(const Box& box) const
{
    for (const Vector4& plane : frustum_) {
        bool anyInside = false;
        for (int i = 0; i < 8 && !anyInside; ++i) {
            const Vector3 c{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                            (i & 4) ? box.max.z : box.min.z};
            anyInside = nuvo::math::planeDistance(plane, c) >= 0.0f;
        }
        if (!anyInside)
            return false;
    }
    return true;
}

// Draws a pre-transformed quad in viewport pixels. x, y are layout coordinates on a kScreenWidth
// by kScreenHeight screen, scaled to the viewport, and mark the sprite's origin point. Blend modes
// other than 0 and 1 keep the factors already set.
void FieldView::drawScreenSprite(nuvo::d3d::RenderDevice& device, int id, float x, float y, int32_t blendMode,
                                 const Vector4& color)
{
    const SpriteEntry* s = getSprite(id);
    if (!s)
        return;
    device.setAlphaBlendEnable(true);
    if (blendMode == 0)
        device.setBlendFactors(5, 6);
    else if (blendMode == 1)
        device.setBlendFactors(5, 2);
    device.setAlphaTestEnable(true);
    device.setLightingEnable(false);
    device.setDiffuseMaterialSource(1);
    // Each channel is clamped to 0..1 and scaled to 0..255, with w as alpha: (1, 0, 0, 1) packs to
    // 0xFFFF0000.
    auto channel = [](float c) { return static_cast<uint32_t>(std::min(std::max(c * 255.0f, 0.0f), 255.0f)); };
    const uint32_t argb = channel(color.w) << 24 | channel(color.x) << 16 | channel(color.y) << 8 | channel(color.z);
    const nuvo::math::Rect vp = device.getViewport();
    const float sx = static_cast<float>(vp.width) / kScreenWidth;
    const float sy = static_cast<float>(vp.height) / kScreenHeight;
    // The half-pixel shift lines texel centres up with pixel centres. With a viewport twice the
    // layout width, a sprite with origin 0 and width 15 at x = 572 spans 1143.5 to 1173.5.
    const float left = static_cast<float>(vp.x) + (x - static_cast<float>(s->originX)) * sx - 0.5f;
    const float right = static_cast<float>(vp.x) + (x - static_cast<float>(s->originX) + static_cast<float>(s->width)) * sx - 0.5f;
    const float top = static_cast<float>(vp.y) + (y - static_cast<float>(s->originY)) * sy - 0.5f;
    const float bottom =
        static_cast<float>(vp.y) + (y - static_cast<float>(s->originY) + static_cast<float>(s->height)) * sy - 0.5f;
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    const Vertex v[4] = {
        {left, top, 0, 1, argb, s->u, s->v},
        {right, top, 0, 1, argb, s->u + s->uWidth, s->v},
        {right, bottom, 0, 1, argb, s->u + s->uWidth, s->v + s->vHeight},
        {left, bottom, 0, 1, argb, s->u, s->v + s->vHeight},
    };
    device.setTexture(s->texture, 0);
    device.setTextureStageOps(true, true, true, true);
    device.drawTriangleFan(v, 2, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, sizeof(Vertex));
    // The states changed above are reset for later draws; alpha blending stays on.
    device.setDiffuseMaterialSource(0);
    device.setTextureStageModulate();
    device.setAlphaTestEnable(false);
}

void FieldView::render(nuvo::d3d::RenderDevice& device)
{
    // Without a theme nothing is drawn, not even the offscreen copy.
    if (!theme_)
        return;
    // 2. The pass's starting states.
    device.setZEnable(true);
    device.setZWriteEnable(true);
    device.setAlphaBlendEnable(false);
    device.setBlendFactors(5, 6);
    device.setAlphaTestEnable(false);
    device.setNormalizeNormals(true);
    device.setTexture(nullptr, 0);
    device.setTextureFilter(0, 1, 1);
    device.setTextureAddressMode(0, 0, 0);
    device.setTextureStageModulate();
    device.setDiffuseMaterialSource(0);
    device.setMaterial({0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 1.0f);

    // 3. The offscreen target; only a frame drawn into it is copied out.
    bool bound = false;
    // If binding fails, drawing goes to the current target and step 15 copies nothing.
    if (offscreen_ && device.setRenderTargetTexture(offscreen_)) {
        bound = true;
        const nuvo::math::Size content = offscreen_->getContentSize();
        device.setViewport({0, 0, content.width, content.height});
        device.clear(false, true, nuvo::image::Color());
    }

    // 4-5. Projection, view, frustum.
    projection_ = Matrix4::makePerspectiveFovLH(camera_.getFieldOfView(), kScreenHeight / kScreenWidth, kSortNear,
                                                kSortFar);
    view_ = camera_.getViewMatrix();
    device.setProjectionTransform(projection_);
    device.setViewTransform(view_);
    // viewProjection_ must be set before plains are drawn, since the theme's drawPlain builds its
    // frustum from the view's view-projection matrix, and before drawEnemyGauges projects with it.
    viewProjection_ = nuvo::math::vecmath::mul(view_, projection_);
    frustum_ = nuvo::math::vecmath::frustumPlanes(viewProjection_);
    for (Vector4& plane : frustum_)
        plane = nuvo::math::normalizePlane(plane);

    // 6-7. Lights, background, fog.
    theme_->setUpLights(device, theme_->getLightDirection());
    theme_->drawBackground(device, *this);
    theme_->beginFog(device, *this);

    // 8-10. The frame's units.
    units_.clear();
    if (model_) {
        const boost::shared_ptr<FieldModel> model = model_;
        const double e = model->getElapsedTime();
        // Model time since the last drawn frame: elapsed 10.50 after 10.45 gives 0.05.
        drawTimeStep_ = static_cast<float>(e - lastDrawnModelTime_);
        lastDrawnModelTime_ = e;
        drawnStepCount_ = static_cast<int32_t>(model->getFrameCount());
        if (const auto& grid = model->getGrid()) {
            for (const auto& plain : grid->getPlains()) {
                // Whole plains are culled here, and drawPlain then culls cell by cell.
                if (plain && isBoxInFrustum(plain->getBounds()))
                    theme_->drawPlain(device, *this, plain);
            }
        }
        if (model->isRainbowActive() && rainbowTexture_) {
            const float t = model->getRainbowElapsed();
            const float r = model->getRainbowRemaining();
            // The rainbow sorts 80 units short of the far sort distance.
            const float far = kSortFar - 80.0f;
            auto rainbow = std::make_shared<DrawingUnitRainbow>(getSortKeyForDepth(true, far),
                                                                nuvo::math::vecmath::invert(view_),
                                                                Vector3{far, 0.0f, far}, rainbowTexture_);
            rainbow->setArc(3.0f * kPi / 4.0f, 10.0f, 3.0f, kPi / 180.0f);
            // It grows over 1.5 s after the first second: t = 1.75 gives 0.5, so 45 of 90
            // segments. Brightness is r times 128 within 0..128, so r = 0.5 gives 64.
            const float grown = std::min(std::max((t - 1.0f) / 1.5f, 0.0f), 1.0f);
            rainbow->setSegments(static_cast<int32_t>(std::floor(grown * 90.0f)), 0);
            rainbow->setBrightness(static_cast<int32_t>(std::floor(std::min(std::max(r * 128.0f, 0.0f), 128.0f))));
            units_.add(rainbow);
        }
        if (exitDoor_) {
            device.setLightingEnable(true);
            device.setTexture(nullptr, 0);
            device.setAlphaBlendEnable(false);
            for (int i = 0; i < model->getExitCount(); ++i) {
                const FieldExit* exit = model->getExit(i);
                // One door model serves every exit, so it is posed again before each draw.
                poseDoor(*exitDoor_, exit->getOpenProgress());
                // d is the reversed facing, and side and up complete the basis: facing (0, 0, 1)
                // gives d (0, 0, -1), side (-1, 0, 0) and up (0, 1, 0). The rows map model x, y, z
                // to side, up, d and place the door half a unit along d.
                const Vector3 d = -exit->getFacing();
                const Vector3 position = exit->getPosition() + d * 0.5f;
                const Vector3 side{d.z, d.y, -d.x};
                const Vector3 up = nuvo::math::vecmath::cross(d, side);
                const Matrix4 world{side.x, side.y, side.z, 0, up.x, up.y, up.z, 0, d.x, d.y, d.z, 0,
                                    position.x, position.y, position.z, 1};
                exitDoor_->draw(&device, world, true);
            }
        }
        buildObjectDrawingUnits(device);
    }
    // Effect units are built even with no model attached.
    buildEffectDrawingUnits();

    // 11-12.
    units_.sort();
    // Units draw in sort-key order inside the fog, and fog ends before the gauges and the display.
    units_.drawAll(device);
    theme_->endFog(device, *this);

    // 13. Gauges.
    if (playerGauge_)
        playerGauge_->draw(device);
    if (topGauge_)
        topGauge_->draw(device);
    // Enemy gauges project with this frame's viewProjection_.
    drawEnemyGauges(device);

    // 14. The display.
    device.setTextureFilter(0, 0, 0);
    if (model_) {
        for (const ScreenSprite& s :
             layoutHeadsUpDisplay(fieldNumber_, model_->getRemainingTime(), model_->isInvincibleMode()))
            drawScreenSprite(device, s.id, s.x, s.y, 0, s.color);
    }

    // 15. The offscreen frame to the screen, only when it was drawn this
    // frame: a stale frame would hide the one just drawn.
    if (offscreen_) {
        device.restoreDefaultRenderTarget();
        if (bound) {
            device.setTextureFilter(0, 1, 1);
            const nuvo::math::Size content = offscreen_->getContentSize();
            // Only the content rectangle of the texture is stretched over the whole viewport.
            device.drawTextureRect(device.getViewport(), offscreen_, {0, 0, content.width, content.height});
        }
    }
    device.setTextureFilter(0, 0, 0);
}

// The image is the offscreen texture as last drawn, cropped to the content size when the texture
// is larger; the result is null without an offscreen target or when the read fails.
nuvo::image::ImagePtr FieldView::getScreenShot() const
{
    if (!offscreen_)
        return nullptr;
    nuvo::image::ImagePtr image = offscreen_->getData();
    if (!image)
        return nullptr;
    const nuvo::math::Size content = offscreen_->getContentSize();
    if (image->width != content.width || image->height != content.height)
        image->crop({0, 0, content.width, content.height});
    return image;
}

} // namespace lumo

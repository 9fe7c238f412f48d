/*
 * Draws a hit-point gauge as screen-space quads. update re-reads the target's points each frame
 * and lowers the trailing value toward them. draw and drawSmall map the gauge position from the
 * -1..1 viewport range to pixels and lay three bars side by side: hit points, trailing part, then
 * the rest up to the maximum. An expired target, or one that is neither a player token nor an
 * enemy, reads zero maximum, so nothing is drawn. Once the trailing value has caught up, the hold
 * time counts down, and at zero the target is cleared.
 */
#include "game/stage/HitPointGauge.h"

#include "game/objects/Enemy.h"
#include "game/objects/PlayerToken.h"
#include "render3d/RenderDevice.h"

#include <algorithm>
#include <memory>

namespace lumo {

namespace {

// Lengths per point are fractions of the viewport width and heights are fractions of its height.
// For example, an 800-pixel-wide viewport and 1000 maximum points give a large bar of 800 *
// 0.000375 * 1000 = 300 pixels and a small one of 64 pixels.
constexpr float kLargeLengthPerPoint = 0.000375f;
constexpr float kLargeHeight = 0.021666666f;
constexpr float kSmallLengthPerPoint = 0.00008f;
constexpr float kSmallHeight = 0.008333334f;
// Passed to setBlendFactors, only for quads with a translucent corner.
constexpr int32_t kBlendSourceAlpha = 5;
constexpr int32_t kBlendInverseSourceAlpha = 6;

struct HitPoints {
    float current = 0.0f;
    float maximum = 0.0f;
};

// A null object fails both casts and yields zero points and a zero maximum, which makes both draw
// functions return early.
HitPoints readHitPoints(const FieldObject* object)
{
    if (const auto* player = dynamic_cast<const ro2::PlayerToken*>(object))
        return {static_cast<float>(player->getHitPoints()), static_cast<float>(player->getMaxHitPoints())};
    if (const auto* enemy = dynamic_cast<const ro2::Enemy*>(object))
        return {static_cast<float>(enemy->getHitPoints()), static_cast<float>(enemy->getMaxHitPoints())};
    return {};
}

// Scales each colour channel by 2/3 with integer truncation and keeps alpha as it is; for example,
// a channel of 255 becomes 510 / 3 = 170.
uint32_t darker(uint32_t color)
{
    const uint32_t r = ((color >> 16) & 0xff) * 2 / 3;
    const uint32_t g = ((color >> 8) & 0xff) * 2 / 3;
    const uint32_t b = (color & 0xff) * 2 / 3;
    return (color & 0xff000000u) | r << 16 | g << 8 | b;
}

} // namespace

// Only a non-null object equal to the current target returns early, so passing null always clears
// the target. readTarget runs before the trailing value is set, so the clamp uses the new target's
// points. For example, 40 of 100 points with damage 30 gives 70, and damage 80 gives min(120, 100)
// = 100. The hold time is not touched here.
void HitPointGauge::setTarget(const FieldObjectPtr& object, uint32_t damage)
{
    if (object && object == target_.lock())
        return;
    target_ = object;
    readTarget();
    trailing_ = object ? std::min(hitPoints_ + static_cast<float>(damage), maxHitPoints_) : 0.0f;
}

// An expired target matches nothing, not even a null object.
bool HitPointGauge::isTarget(const FieldObject* object) const
{
    const FieldObjectPtr current = target_.lock();
    return current && current.get() == object;
}

// These read the target live, unlike getHitPoints and getMaxHitPoints, which return the values
// cached by the last readTarget.
float HitPointGauge::getTargetHitPoints() const { return readHitPoints(target_.lock().get()).current; }

float HitPointGauge::getTargetMaxHitPoints() const { return readHitPoints(target_.lock().get()).maximum; }

void HitPointGauge::readTarget()
{
    const HitPoints points = readHitPoints(target_.lock().get());
    hitPoints_ = points.current;
    maxHitPoints_ = points.maximum;
}

// The trailing value falls at kTrailingFall per second and never goes below the hit points; if the
// hit points rise, it jumps up to them. For example, trailing 70 with 40 points and dt 0.1 gives
// 50, and the next step gives 30, clamped to 40.
void HitPointGauge::update(float dt)
{
    readTarget();
    if (trailing_ > hitPoints_)
        trailing_ -= kTrailingFall * dt;
    if (trailing_ < hitPoints_)
        trailing_ = hitPoints_;
    // The hold time runs down only while the bars have settled; with the default infinite hold
    // time, the target is never dropped here.
    if (trailing_ == hitPoints_) {
        holdTime_ -= dt;
        if (holdTime_ <= 0.0f) {
            holdTime_ = 0.0f;
            setTarget(FieldObjectPtr(), 0);
        }
    }
}

// The three segments share their edges: hitEnd to trailingEnd is empty once the trailing part has
// caught up, and trailingEnd to fullEnd is empty at full health.
void HitPointGauge::drawBars(nuvo::d3d::RenderDevice& device, float left, float top, float bottom,
                             float perPoint) const
{
    const float hitEnd = left + perPoint * hitPoints_;
    const float trailingEnd = left + perPoint * trailing_;
    const float fullEnd = left + perPoint * maxHitPoints_;
    drawBar(device, left, top, hitEnd, bottom, kHitPointColor, depth_);
    drawBar(device, hitEnd, top, trailingEnd, bottom, kTrailingColor, depth_);
    drawBar(device, trailingEnd, top, fullEnd, bottom, kMissingColor, depth_);
}

// Depth testing is off so the large gauge draws over the scene. It is switched back on afterwards,
// but depth writing is left off. The shadow goes first so the bars cover its edge.
void HitPointGauge::draw(nuvo::d3d::RenderDevice& device)
{
    if (maxHitPoints_ <= 0.0f)
        return;
    const nuvo::math::Rect vp = device.getViewport();
    const auto w = static_cast<float>(vp.width);
    const auto h = static_cast<float>(vp.height);
    // For example, x_ = 0 on an 800-pixel viewport gives left = 400 + vp.x - 0.5. The y axis is
    // flipped: y_ = 1 gives the top edge of the viewport.
    const float left = w * 0.5f * (x_ + 1.0f) + static_cast<float>(vp.x) - 0.5f;
    const float top = h * 0.5f * (1.0f - y_) + static_cast<float>(vp.y) - 0.5f;
    const float bottom = top + h * kLargeHeight;
    const float perPoint = w * kLargeLengthPerPoint;
    device.setZEnable(false);
    device.setZWriteEnable(false);
    drawShadow(device, left, top, left + perPoint * maxHitPoints_, bottom, kShadowColor, depth_);
    drawBars(device, left, top, bottom, perPoint);
    device.setZEnable(true);
}

// The bar is centred horizontally on the position, with its top edge at the position. The depth
// test is on so nearer geometry hides it, and the render state is left that way.
void HitPointGauge::drawSmall(nuvo::d3d::RenderDevice& device)
{
    if (maxHitPoints_ <= 0.0f)
        return;
    const nuvo::math::Rect vp = device.getViewport();
    const auto w = static_cast<float>(vp.width);
    const auto h = static_cast<float>(vp.height);
    const float cx = w * 0.5f * (x_ + 1.0f) + static_cast<float>(vp.x) - 0.5f;
    const float cy = h * 0.5f * (1.0f - y_) + static_cast<float>(vp.y) - 0.5f;
    const float perPoint = w * kSmallLengthPerPoint;
    const float left = cx - perPoint * maxHitPoints_ / 2.0f;
    const float top = cy;
    const float bottom = top + h * kSmallHeight;
    device.setZEnable(true);
    device.setZWriteEnable(false);
    drawBars(device, left, top, bottom, perPoint);
}

void HitPointGauge::drawBar(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1, uint32_t color,
                            float depth)
{
    // The left corners (0 and 3) take the darker colour, so each bar shades from darker on the
    // left to the full colour on the right.
    const uint32_t left = darker(color);
    drawQuad(device, x0, y0, x1, y1, {left, color, color, left}, depth);
}

void HitPointGauge::drawQuad(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1,
                             const uint32_t (&colors)[4], float depth)
{
    // The quad is drawn untextured and unlit. Blending is switched on only when some corner's
    // alpha is below 255.
    device.setTexture(nullptr, 0);
    device.setLightingEnable(false);
    // Colour and alpha come from the corners alone: without a texture the
    // stage's texture argument reads opaque white.
    device.setTextureStageOps(false, true, false, true);
    const bool translucent =
        std::any_of(std::begin(colors), std::end(colors), [](uint32_t c) { return (c >> 24) < 255; });
    if (translucent) {
        device.setAlphaBlendEnable(true);
        device.setBlendFactors(kBlendSourceAlpha, kBlendInverseSourceAlpha);
    } else {
        device.setAlphaBlendEnable(false);
    }
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    const Vertex v[4] = {
        {x0 - 0.5f, y0 - 0.5f, depth, 1.0f, colors[0], 0.0f, 0.0f},
        {x1 - 0.5f, y0 - 0.5f, depth, 1.0f, colors[1], 1.0f, 0.0f},
        {x1 - 0.5f, y1 - 0.5f, depth, 1.0f, colors[2], 1.0f, 1.0f},
        {x0 - 0.5f, y1 - 0.5f, depth, 1.0f, colors[3], 0.0f, 1.0f},
    };
    // Two triangles in a fan use the four pre-transformed vertices. Afterwards the stage is reset
    // to modulate and blending is turned off, so every quad starts from the same state.
    device.drawTriangleFan(v, 2, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, sizeof(Vertex));
    device.setTextureStageModulate();
    device.setAlphaBlendEnable(false);
}

void HitPointGauge::drawShadow(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1,
                               uint32_t color, float depth)
{
    // s is the shadow colour and c is the same colour with zero alpha. In each quad, the corners
    // touching the bar are s and the outer ones are c, so the shadow fades outward. The pieces are
    // the top-right corner, the right side, the bottom-right corner, the bottom side and the
    // bottom-left corner, inset 1 and 6 pixels from the bar's top and left.
    const uint32_t s = color;
    const uint32_t c = color & 0x00ffffffu;
    drawQuad(device, x1, y0 + 1.0f, x1 + 5.0f, y0 + 6.0f, {c, c, c, s}, depth);
    drawQuad(device, x1, y0 + 6.0f, x1 + 5.0f, y1, {s, c, c, s}, depth);
    drawQuad(device, x1, y1, x1 + 5.0f, y1 + 5.0f, {s, c, c, c}, depth);
    drawQuad(device, x0 + 6.0f, y1, x1, y1 + 5.0f, {s, s, c, c}, depth);
    drawQuad(device, x0 + 1.0f, y1, x0 + 6.0f, y1 + 5.0f, {c, s, c, c}, depth);
}

} // namespace lumo

namespace ro2 {

void registerHitPointGauges()
{
    // The creator makes a fresh gauge on each call; unregistering installs nullptr.
    lumo::setFieldGaugeCreator([] { return std::make_shared<lumo::HitPointGauge>(); });
}

void unregisterHitPointGauges() { lumo::setFieldGaugeCreator(nullptr); }

} // namespace ro2

/*
 * Implements a moving animated sprite and two lightning effects. The sprite moves under constant
 * acceleration, and its alpha and size follow envelopes over its lifetime. The lightning effects
 * build their jagged line strips once, in the constructor, from the field view's random engine and
 * camera position. Each frame, update advances elapsed time and buildDrawingUnits hands the view
 * either one sprite or the stored strips, which are first turned to the current eye and given a
 * fading alpha.
 */
#include "field/EffectObject.h"

#include "field/FieldView.h"

#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <algorithm>
#include <cmath>

namespace lumo {

using nuvo::math::vecmath::cross;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::normalize;

namespace {

// Gives a at t = 0 and b at t = 1; t is not clamped.
float lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

// The envelope: in from start over the first part, out to end over the last.
float envelope(float e, float duration, float inTime, float start, float outTime, float middle, float end)
{
    // Fade-in is tested first, so it wins where the two ranges overlap; a zero inTime is skipped
    // for any e >= 0, so it never divides. Example: inTime 0.5, start 0, middle 1 at e 0.25 gives
    // 0.5.
    if (inTime > e)
        return lerp(start, middle, e / inTime);
    // Fade-out runs over the last outTime seconds: duration 2, outTime 0.5, middle 1, end 0 at e
    // 1.75 gives (1.75 - 1.5) / 0.5 = 0.5, so 0.5.
    if (e > duration - outTime)
        return lerp(middle, end, (e - (duration - outTime)) / outTime);
    return middle;
}

float uniformFloat(FieldView::Engine& engine, float lo, float hi)
{
    return boost::random::uniform_real_distribution<float>(lo, hi)(engine);
}

// Both bounds can be drawn: uniformInt(engine, 0, 3) gives 0, 1, 2 or 3.
int uniformInt(FieldView::Engine& engine, int lo, int hi)
{
    return boost::random::uniform_int_distribution<int>(lo, hi)(engine);
}

} // namespace

Vector3 perpendicularOf(const Vector3& u)
{
    // r is u turned a quarter turn about z (when |z| < |x|) or about x (otherwise), and the test
    // keeps u off that axis, so r is not parallel to u and the cross product is non-zero. Example:
    // u = (1, 0, 0) gives r = (0, 1, 0) and the result (0, 0, -1).
    const Vector3 r = std::fabs(u.z) < std::fabs(u.x) ? Vector3{-u.y, u.x, u.z} : Vector3{u.x, -u.z, u.y};
    return normalize(cross(r, u));
}

// Animation image.

EffectAnimationImage::EffectAnimationImage(float duration, const Vector3& position, const Vector3& velocity,
                                           int32_t firstFrame, int32_t lastFrame, float loopPeriod, int32_t blendMode)
    : EffectObject(duration), firstFrame_(firstFrame), lastFrame_(lastFrame), loopPeriod_(loopPeriod),
      blendMode_(blendMode), position_(position), velocity_(velocity)
{
}

void EffectAnimationImage::setAlphaEnvelope(float middle, float fadeIn, float start, float fadeOut, float end)
{
    middleAlpha_ = middle;
    fadeIn_ = fadeIn;
    startAlpha_ = start;
    fadeOut_ = fadeOut;
    endAlpha_ = end;
}

void EffectAnimationImage::setSizeEnvelope(float middle, float grow, float start, float shrink, float end)
{
    middleSize_ = middle;
    grow_ = grow;
    startSize_ = start;
    shrink_ = shrink;
    endSize_ = end;
}

void EffectAnimationImage::update(float dt)
{
    // Velocity is advanced before position, so the position step already uses the new velocity.
    elapsed_ += dt;
    velocity_ += acceleration_ * dt;
    position_ += velocity_ * dt;
}

float EffectAnimationImage::getAlpha() const
{
    return envelope(elapsed_, duration_, fadeIn_, startAlpha_, fadeOut_, middleAlpha_, endAlpha_);
}

float EffectAnimationImage::getSize() const
{
    return envelope(elapsed_, duration_, grow_, startSize_, shrink_, middleSize_, endSize_);
}

int32_t EffectAnimationImage::getFrame() const
{
    // A zero period plays the frames once, stretched over the whole duration; otherwise they
    // repeat every loopPeriod.
    if (loopPeriod_ == 0.0f)
        return interpolateFrameIndex(elapsed_, 0.0f, duration_, firstFrame_, lastFrame_);
    return getLoopFrame(elapsed_, loopPeriod_, firstFrame_, lastFrame_);
}

void EffectAnimationImage::buildDrawingUnits(FieldView& view)
{
    const float alpha = getAlpha();
    const float size = getSize();
    const int32_t frame = getFrame();
    Vector3 at = position_;
    // A non-zero offset moves the sprite along the line to the camera, toward it when positive and
    // away when negative. Example: k 0.5 with the camera 3 away draws the sprite 2.5 from the
    // camera.
    const float k = cameraOffset_;
    if (k != 0.0f) {
        const Vector3 w = view.getCameraPosition() - position_;
        const float h = length(w);
        // With a positive offset, a camera no farther away than the offset (plus a small
        // tolerance) would put the sprite at or behind the eye, so nothing is drawn this frame.
        if (k <= 0.0f || h > k + 0.000001f)
            at = position_ + (w / h) * k;
        else
            return;
    }
    // White tint, so only the envelope's alpha changes the sprite's colour.
    view.drawSprite(frame, at, size, blendMode_, {1.0f, 1.0f, 1.0f, alpha}, 0.0f);
}

// Straight lightning.

EffectLightning::EffectLightning(float duration, const Vector3& from, const Vector3& to, float halfWidth,
                                 FieldView& view, const TexturePtr& texture, int boltCount)
    : EffectObject(duration)
{
    // All bolts draw from the view's one engine, so they differ from each other and depend on the
    // engine's state.
    FieldView::Engine& engine = view.getRandomEngine();
    for (int b = 0; b < boltCount; ++b) {
        // The points are already in world space, hence the identity transform; the sort key covers
        // the straight segment between the endpoints, as translucent.
        auto strip = std::make_shared<DrawingUnitLineStrip>(
            view.getSortKeyForBox(true, Box::fromPoints(from, to), 0.0f), Matrix4::identity(),
            view.getCameraPosition(), halfWidth, texture);
        // The strip is stored before the length check, so a too short or over-long bolt leaves a
        // strip with no points in bolts_.
        bolts_.push_back(strip);
        const Vector3 s = to - from;
        const float a = length(s);
        if (a <= 0.000001f || a > 65535.0f)
            continue;
        const Vector3 u = s / a;
        const Vector3 p1 = perpendicularOf(u);
        const Vector3 p2 = cross(p1, u);
        // About three segments per unit of length plus zero to three random ones: a length of 2
        // gives 6 to 9 segments and n + 1 points.
        const int n = static_cast<int>(std::ceil(3.0f * a)) + uniformInt(engine, 0, 3);
        for (int i = 0; i <= n; ++i) {
            const float o1 = uniformFloat(engine, -0.2f, 0.2f);
            const float o2 = uniformFloat(engine, -0.2f, 0.2f);
            // Each point, the ends included, is shifted by up to 0.2 along each of two axes
            // perpendicular to the bolt.
            const Vector3 p = from + s * (static_cast<float>(i) / static_cast<float>(n)) + p1 * o1 + p2 * o2;
            // Zero alpha at both ends makes the ribbon fade out towards its tips.
            strip->addPoint(p, (i == 0 || i == n) ? 0.0f : 1.0f);
        }
    }
}

void EffectLightning::buildDrawingUnits(FieldView& view)
{
    for (const LineStripPtr& bolt : bolts_) {
        bolt->setEye(view.getCameraPosition());
        // Alpha falls linearly from 1 at the start to 0 when the duration has passed; the same
        // strips are handed to the view again every frame.
        bolt->setAlpha(1.0f - elapsed_ / duration_);
        view.addDrawingUnit(bolt);
    }
}

// Spherical lightning.

EffectSphericalLightning::EffectSphericalLightning(float duration, const Vector3& centre, float innerRadius,
                                                   float outerRadius, FieldView& view, const TexturePtr& texture)
    : EffectObject(duration), view_(&view), texture_(texture)
{
    const Vector3 d = view.randomDirection();
    const Vector3 start = centre + d * innerRadius;
    // The trunk is counted before branch runs, so the budget check includes it.
    stripsPromised_ = 1;
    branch(start, d, outerRadius - innerRadius, 1.0f);
}

void EffectSphericalLightning::branch(const Vector3& start, Vector3 r, float length, float intensity)
{
    // The negated test also stops on a NaN length; a split with no length left ends here without a
    // strip, so bolts_ can hold fewer strips than stripsPromised_.
    if (!(length > 0.0f))
        return;
    FieldView::Engine& engine = view_->getRandomEngine();
    std::vector<Vector3> points{start};
    std::vector<float> values{intensity};
    Box box(start, start);
    Vector3 q = start;
    float s = length;
    // Each step bends the direction by up to 0.8 along two perpendicular axes, renormalises it and
    // moves 0.2 to 0.8 units.
    while (s > 0.0f) {
        const Vector3 p1 = perpendicularOf(r);
        const Vector3 p2 = cross(p1, r);
        const float d1 = uniformFloat(engine, -0.8f, 0.8f);
        const float d2 = uniformFloat(engine, -0.8f, 0.8f);
        r = normalize(r + p1 * d1 + p2 * d2);
        const float l = uniformFloat(engine, 0.2f, 0.8f);
        q = q + r * l;
        s = std::max(s - l, 0.0f);
        // Intensity falls linearly with the length left: length 4 and intensity 1 give 0.75 after
        // 1 unit travelled.
        const float value = intensity * s / length;
        points.push_back(q);
        values.push_back(value);
        box.extend(q);
        // Four of the eleven outcomes split, about a 36% chance at each step while the budget
        // allows it.
        const int k = uniformInt(engine, 0, 10);
        // Each split makes two more strips; the effect stops splitting once
        // it would pass its strip budget and the branch simply goes on.
        if (k < 4 && stripsPromised_ + 2 <= kMaxStrips) {
            stripsPromised_ += 2;
            // Both children start at the split point in the current direction, with the remaining
            // length and half the value; this branch's strip ends there.
            branch(q, r, s, value / 2.0f);
            branch(q, r, s, value / 2.0f);
            break;
        }
    }
    // The recursion runs first, so children are stored before their parent; the box around all
    // points gives the sort key.
    auto strip = std::make_shared<DrawingUnitLineStrip>(view_->getSortKeyForBox(true, box, 0.0f), Matrix4::identity(),
                                                        view_->getCameraPosition(), 0.25f, texture_);
    for (size_t i = 0; i < points.size(); ++i)
        strip->addPoint(points[i], values[i]);
    bolts_.push_back(strip);
}

void EffectSphericalLightning::buildDrawingUnits(FieldView& view)
{
    for (const LineStripPtr& bolt : bolts_) {
        bolt->setEye(view.getCameraPosition());
        bolt->setAlpha(1.0f - elapsed_ / duration_);
        view.addDrawingUnit(bolt);
    }
}

} // namespace lumo

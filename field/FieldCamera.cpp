/*
 * Keeps the field camera's direction, distance and view matrix for a followed target. snap sets
 * them at once from the target, follow eases direction and distance toward the wanted ones each
 * step, and setPreviewPose overrides the pose while the preview runs. Each path ends with the eye
 * at the focus point minus direction times distance, and a left-handed look-at. Target and
 * sub-target are held weakly, so an expired object makes the wanted values fall back to their
 * defaults.
 */
#include "field/FieldCamera.h"

#include "field/PlainHolder.h"

#include <algorithm>
#include <cmath>

namespace lumo {

using nuvo::math::vecmath::cross;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::normalize;

namespace {

const FieldCamera::Vector3 kUp{0.0f, 1.0f, 0.0f};

} // namespace

nuvo::math::vecmath::Vector3 turnToward(const nuvo::math::vecmath::Vector3& from,
                                        const nuvo::math::vecmath::Vector3& to, float angle)
{
    using nuvo::math::vecmath::Vector3;
    Vector3 axis = cross(from, to);
    if (length(axis) <= 0.0f) {
        // Opposite (or equal) directions: no axis from the pair.
        axis = length(cross(from, kUp)) > 0.0f ? kUp : Vector3{1.0f, 0.0f, 0.0f};
    } else {
        axis = normalize(axis);
    }
    // Rodrigues' rotation of from about the unit axis.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vector3 kxv = cross(axis, from);
    const float kdv = dot(axis, from);
    // Example: from (1,0,0), to (0,0,1) and angle π/2 give axis (0,-1,0), kxv (0,0,1) and kdv 0,
    // so the result is exactly (0,0,1).
    return from * c + kxv * s + axis * (kdv * (1.0f - c));
}

void FieldCamera::init(float pitch, float defaultDistance, float fieldOfView, const Vector3& focusOffset)
{
    pitch_ = pitch;
    defaultDistance_ = defaultDistance;
    fieldOfView_ = fieldOfView;
    focusOffset_ = focusOffset;
}

void FieldCamera::setTarget(const FieldObjectPtr& object)
{
    // An unchanged target keeps the current pose. Only a new one snaps, and a reset to none counts
    // as new.
    if (object == target_.lock())
        return;
    target_ = object;
    snap();
}

void FieldCamera::setSubTarget(const FieldObjectPtr& object, const Vector3& offset, std::optional<float> maximumDistance)
{
    subTarget_ = object;
    subTargetOffset_ = offset;
    maximumDistance_ = maximumDistance;
    if (!object) {
        subTarget_.reset();
    }
}

FieldCamera::Vector3 FieldCamera::getFocusPoint() const
{
    const FieldObjectPtr target = target_.lock();
    if (!target)
        return {};
    return target->getPosition() + focusOffset_;
}

FieldCamera::Vector3 FieldCamera::getWantedDirection(float extraPitch) const
{
    Vector3 axis{0.0f, 0.0f, -1.0f};
    if (const FieldObjectPtr target = target_.lock()) {
        if (const auto* holder = dynamic_cast<const PlainHolder*>(target.get())) {
            if (const boost::shared_ptr<FieldPlain> plain = holder->getCurrentPlain())
                axis = plain->getAxis();
        }
    }
    // The direction points from eye to focus. At zero pitch it is the negated plain axis, and a
    // positive pitch tilts it downward, which lifts the eye above the focus.
    const float a = -(pitch_ + extraPitch);
    return normalize(-axis * std::cos(a) + kUp * std::sin(a));
}

float FieldCamera::getWantedDistance() const
{
    const FieldObjectPtr sub = subTarget_.lock();
    if (!sub)
        return defaultDistance_;
    const Vector3 p = sub->getPosition() + subTargetOffset_;
    const Vector3 s = p - getFocusPoint();
    const float l = length(s);
    const float a = dot(s, direction_);
    // direction_ is unit, so only rounding can make |a| exceed l. The guard keeps the square
    // root's argument from going negative.
    if (std::fabs(a) > l)
        return defaultDistance_;
    // a is the sub point's depth along the view and d its distance from the view axis. f is the
    // distance that fits d inside a narrowed view cone, measured back from the sub point. Example:
    // d 10 with a tangent term of 0.5 gives f 15, and a of -2 gives 17, kept between the default
    // and the maximum.
    const float d = std::sqrt(l * l - a * a);
    const float f = d / std::tan(0.95f * fieldOfView_ / 2.0f) * 0.75f;
    const float maximum = maximumDistance_ ? *maximumDistance_ : 2.5f * defaultDistance_;
    return std::min(std::max(f - a, defaultDistance_), maximum);
}

void FieldCamera::updateViewMatrix()
{
    focus_ = getFocusPoint();
    eye_ = focus_ - direction_ * currentDistance_;
    view_ = Matrix4::makeLookAtLH(eye_, focus_, kUp);
}

void FieldCamera::snap()
{
    direction_ = getWantedDirection(0.0f);
    currentDistance_ = defaultDistance_;
    updateViewMatrix();
}

void FieldCamera::follow(float dt)
{
    const Vector3 wanted = getWantedDirection(0.0f);
    const float alpha = nuvo::math::vecmath::angle(direction_, wanted);
    // Turning is capped at kTurnRate radians per second. Within the cap the camera lands exactly
    // on the wanted direction.
    const float maxTurn = dt * kTurnRate;
    if (maxTurn < alpha)
        direction_ = normalize(turnToward(direction_, wanted, maxTurn));
    else
        direction_ = wanted;

    const bool subAlive = !subTarget_.expired();
    const float up = 200.0f * dt;
    // While a sub-target lives the distance moves quickly both ways; after it ends it shrinks only
    // 3 units per second. Example: dt 0.1 with no sub-target and diff -5 moves by -0.3.
    const float down = -(subAlive ? 200.0f : 3.0f) * dt;
    const float wantedDistance = getWantedDistance();
    const float diff = wantedDistance - currentDistance_;
    if (diff >= down && diff <= up)
        currentDistance_ = wantedDistance;
    else
        currentDistance_ += std::min(std::max(diff, down), up);
    updateViewMatrix();
}

void FieldCamera::setPreviewPose(float elapsed, float duration, float beginDistance, float beginPitch, float beginYaw)
{
    const float t = elapsed / duration;
    const float u = 1.0f - t;
    // This is an ease-out, so at t 0.5 the distance is a quarter of the begin distance plus three
    // quarters of the default. Extra pitch and yaw shrink linearly to zero, and currentDistance_
    // is left untouched.
    const float w = 1.0f - u * u;
    const float distance = (1.0f - w) * beginDistance + w * defaultDistance_;
    focus_ = getFocusPoint();
    direction_ = nuvo::math::vecmath::rotateAroundY(getWantedDirection((beginPitch - pitch_) * u), beginYaw * u);
    eye_ = focus_ - direction_ * distance;
    view_ = Matrix4::makeLookAtLH(eye_, focus_, kUp);
}

FieldCamera::Matrix4 FieldCamera::makeBillboardMatrix(const Vector3& position, float size) const
{
    const auto& m = view_.m;
    // The rows are the view rotation's columns, that is its transpose, so the quad's axes follow
    // the camera's, scaled by size. The last row places the quad.
    return {m[0][0] * size, m[1][0] * size, m[2][0] * size, 0.0f, //
            m[0][1] * size, m[1][1] * size, m[2][1] * size, 0.0f, //
            m[0][2] * size, m[1][2] * size, m[2][2] * size, 0.0f, //
            position.x,     position.y,     position.z,     1.0f};
}

int FieldCamera::getViewDirectionIndex(const Vector3& v) const
{
    const auto& m = view_.m;
    const float x = v.x * m[0][0] + v.z * m[2][0];
    const float z = v.x * m[0][2] + v.z * m[2][2];
    // Ties between |x| and |z| go to 1 or 3.
    if (std::fabs(z) < std::fabs(x))
        return x > 0.0f ? 0 : 2;
    return z > 0.0f ? 1 : 3;
}

} // namespace lumo

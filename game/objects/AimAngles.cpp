/*
 * Converts pitch and yaw to an aim direction and turns each angle toward a target by a bounded
 * step, so aimed parts sweep rather than snap.
 */
#include "game/objects/AimAngles.h"

#include "platform/math/Geometry.h"
#include "platform/math/Scalar.h"

#include <cmath>

namespace ro2 {

using nuvo::math::vecmath::Vector3;

Vector3 AimAngles::getDirection() const
{
    // (0, 0, -1) about x by the pitch: (0, sin p, -cos p); then about y by
    // the yaw, which takes (0, 0, -1) to (-sin y, 0, -cos y).
    const float sp = std::sin(pitch);
    const float cp = std::cos(pitch);
    const float sy = std::sin(yaw);
    const float cy = std::cos(yaw);
    return {-cp * sy, sp, -cp * cy};
}

void AimAngles::turnYawToward(const Vector3& target, float maxStep)
{
    // Inverts getDirection's yaw: the target (0, 0, -1) gives 0 and (-1, 0, 0) gives pi/2.
    const float desired = std::atan2(-target.x, -target.z);
    // Wrapping before clamping takes the short way round: from a yaw of 3 toward -3 the delta is
    // about 0.28, not -6.
    const float delta = nuvo::math::clamp(nuvo::math::wrapAngle(desired - yaw), -maxStep, maxStep);
    yaw = nuvo::math::wrapAngle(yaw + delta);
}

void AimAngles::turnPitchToward(float desired, float maxStep, float minPitch, float maxPitch)
{
    const float delta = nuvo::math::clamp(nuvo::math::wrapAngle(desired - pitch), -maxStep, maxStep);
    // The limits apply after the step, so a pitch outside them snaps into range.
    pitch = nuvo::math::clamp(nuvo::math::wrapAngle(pitch + delta), minPitch, maxPitch);
}

void AimAngles::turnPitchTowardVector(const Vector3& v, float maxStep, float minPitch, float maxPitch)
{
    const float desired = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
    turnPitchToward(desired, maxStep, minPitch, maxPitch);
}

} // namespace ro2

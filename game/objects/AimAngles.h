// Pitch and yaw of an aimed part (turrets, bosses), in radians.
#pragma once

#include "platform/math/Matrix4.h"
#include "platform/math/Vector.h"

namespace ro2 {

struct AimAngles {
    float pitch = 0.0f;
    float yaw = 0.0f;

    AimAngles() = default;
    AimAngles(float p, float y) : pitch(p), yaw(y) {}

    // (0, 0, -1) turned about x by the pitch, then about y by the yaw.
    nuvo::math::vecmath::Vector3 getDirection() const;
    // Turns the yaw by at most maxStep toward the horizontal direction of the
    // target vector.
    void turnYawToward(const nuvo::math::vecmath::Vector3& target, float maxStep);
    // Turns the pitch by at most maxStep toward the desired pitch, then keeps
    // it in [minPitch, maxPitch].
    void turnPitchToward(float desired, float maxStep, float minPitch, float maxPitch);
    // The same toward the elevation of a vector.
    void turnPitchTowardVector(const nuvo::math::vecmath::Vector3& v, float maxStep, float minPitch, float maxPitch);
};

// RotationX (pitch) * RotationY (yaw): turns the model's -z axis to the
// aim direction of those angles.
inline nuvo::math::vecmath::Matrix4 makePitchYawMatrix(float pitch, float yaw)
{
    using nuvo::math::vecmath::Matrix4;
    return nuvo::math::vecmath::mul(Matrix4::makeRotationX(pitch), Matrix4::makeRotationY(yaw));
}

} // namespace ro2

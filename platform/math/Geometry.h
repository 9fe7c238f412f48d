// Small geometry helpers of the game objects: angles, signs of vector
// components, boxes around points and the offsets between points and boxes,
// and quaternions (x, y, z, w). All arithmetic is in single-precision floats.
#pragma once

#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Scalar.h"
#include "platform/math/Vector.h"

#include <cmath>

namespace nuvo::math {

// The angle brought into [-pi, pi] by whole turns: below -pi it is raised by
// 2 pi until it is not, otherwise above pi it is lowered until it is not, so
// 7 pi gives pi and -7 pi gives -pi. NaN and the infinities give NaN; a finite
// angle beyond 1024 pi is first reduced with fmod so that the loop ends.
inline float wrapAngle(float a)
{
    constexpr float kPi = 3.14159265358979323846f;
    constexpr float kTwoPi = 6.28318530717958647692f;
    if (!std::isfinite(a))
        return std::nanf("");
    if (a > 1024.0f * kPi || a < -1024.0f * kPi)
        a = std::fmod(a, kTwoPi);
    if (a < -kPi) {
        while (a < -kPi)
            a += kTwoPi;
    } else {
        while (a > kPi)
            a -= kTwoPi;
    }
    return a;
}

// The box from centre - r to centre + r on every axis.
inline AxisAlignedBoxMinMax makeCube(const vecmath::Vector3& centre, float r)
{
    return {centre.x - r, centre.y - r, centre.z - r, centre.x + r, centre.y + r, centre.z + r};
}

// From the point to the nearest point of the box: per axis min - p below the
// box, max - p above it, else 0.
inline vecmath::Vector3 offsetToBox(const AxisAlignedBoxMinMax& box, const vecmath::Vector3& p)
{
    auto axis = [](float lo, float hi, float v) {
        if (v < lo)
            return lo - v;
        if (v > hi)
            return hi - v;
        return 0.0f;
    };
    return {axis(box.min.x, box.max.x, p.x), axis(box.min.y, box.max.y, p.y), axis(box.min.z, box.max.z, p.z)};
}

inline float distanceToBox(const AxisAlignedBoxMinMax& box, const vecmath::Vector3& p)
{
    return vecmath::length(offsetToBox(box, p));
}

// The move that brings the moving box b back to the range a, per axis:
// a.max - b.min when b lies above, a.min - b.max when below, else 0.
inline vecmath::Vector3 pushInto(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b)
{
    auto axis = [](float aLo, float aHi, float bLo, float bHi) {
        if (bLo > aHi)
            return aHi - bLo;
        if (bHi < aLo)
            return aLo - bHi;
        return 0.0f;
    };
    return {axis(a.min.x, a.max.x, b.min.x, b.max.x), axis(a.min.y, a.max.y, b.min.y, b.max.y),
            axis(a.min.z, a.max.z, b.min.z, b.max.z)};
}

// (x s, y s, z s, cos(angle / 2)) with s = sin(angle / 2) / |axis|.
inline vecmath::Vector4 quaternionFromAxisAngle(float x, float y, float z, float angle)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle / 2.0f) / len;
    return {x * s, y * s, z * s, std::cos(angle / 2.0f)};
}

inline vecmath::Vector4 quaternionFromAxisAngle(const vecmath::Vector3& axis, float angle)
{
    return quaternionFromAxisAngle(axis.x, axis.y, axis.z, angle);
}

// The Hamilton product a b: the rotation b, then a.
inline vecmath::Vector4 quaternionMultiply(const vecmath::Vector4& a, const vecmath::Vector4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + b.w * a.y + b.x * a.z,
            a.w * b.z + a.x * b.y - b.x * a.y + b.w * a.z, a.w * b.w - b.x * a.x - a.y * b.y - a.z * b.z};
}

inline vecmath::Vector4 quaternionConjugate(const vecmath::Vector4& q) { return {-q.x, -q.y, -q.z, q.w}; }

// Divides the four components by the length, in place.
inline void quaternionNormalize(vecmath::Vector4& q)
{
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q.x /= len;
    q.y /= len;
    q.z /= len;
    q.w /= len;
}

// The direction turned by q: q (v, 0) conjugate(q).
inline vecmath::Vector3 quaternionRotate(const vecmath::Vector4& q, const vecmath::Vector3& v)
{
    const vecmath::Vector4 r =
        quaternionMultiply(quaternionMultiply(q, vecmath::Vector4(v.x, v.y, v.z, 0.0f)), quaternionConjugate(q));
    return {r.x, r.y, r.z};
}

} // namespace nuvo::math

namespace nuvo::math::vecmath {

inline float signX(const Vector3& v) { return nuvo::math::sign(v.x); }
inline float signY(const Vector3& v) { return nuvo::math::sign(v.y); }
inline float signZ(const Vector3& v) { return nuvo::math::sign(v.z); }

} // namespace nuvo::math::vecmath

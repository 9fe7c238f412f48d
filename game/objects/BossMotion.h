// Small helpers of the bosses' turning: angles about the vertical between
// horizontal directions.
#pragma once

#include "platform/math/Vector.h"

#include <cmath>

namespace ro2 {

// The signed angle about +y that turns a's horizontal part onto b's.
inline float horizontalAngle(const nuvo::math::vecmath::Vector3& a, const nuvo::math::vecmath::Vector3& b)
{
    return std::atan2(a.z * b.x - a.x * b.z, a.x * b.x + a.z * b.z);
}

// v turned about +y by the angle ((1, 0, 0) goes to (cos, 0, -sin)).
inline nuvo::math::vecmath::Vector3 turnAboutY(const nuvo::math::vecmath::Vector3& v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

inline float horizontalLength(const nuvo::math::vecmath::Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

} // namespace ro2

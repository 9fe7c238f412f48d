// Scalar helpers of the 3D code, all on single-precision floats. Where an
// expression has more than one step it is evaluated in double and rounded to
// float once at the end.
#pragma once

#include <cmath>

namespace nuvo::math {

// lo when lo > v; otherwise v when v < hi, else hi (a NaN gives hi).
inline float clamp(float v, float lo, float hi)
{
    if (lo > v)
        return lo;
    return v < hi ? v : hi;
}

// a when b > a, else b (equal values or a NaN give b).
inline float min(float a, float b) { return b > a ? a : b; }

// a when b <= a, else b (equal values give a).
inline float max(float a, float b) { return b <= a ? a : b; }

inline float min8(float a, float b, float c, float d, float e, float f, float g, float h)
{
    return min(min(min(a, b), min(c, d)), min(min(e, f), min(g, h)));
}

inline float sign(float x)
{
    if (x < 0.0f)
        return -1.0f;
    if (x > 0.0f)
        return 1.0f;
    return 0.0f;
}

// a / b limited to [0, 1]: 0 when a <= 0, 1 when a >= b.
inline float ratio01(float a, float b)
{
    if (a <= 0.0f)
        return 0.0f;
    if (a >= b)
        return 1.0f;
    return a / b;
}

// (1 - t) a + t b, with 1 - t rounded to float first.
inline float lerp(float a, float b, float t)
{
    const float u = 1.0f - t;
    return static_cast<float>(static_cast<double>(u) * a + static_cast<double>(t) * b);
}

inline float sin(float x) { return std::sin(x); }
inline float cos(float x) { return std::cos(x); }
inline float tan(float x) { return std::tan(x); }
inline float atan2(float y, float x) { return std::atan2(y, x); }

// floor(a - b) and ceil(a - b) without losing the fractions of large values:
// both numbers are split into integer and fraction parts first.
inline float floorDifference(float a, float b)
{
    float ia = 0.0f;
    float ib = 0.0f;
    const float fa = std::modf(a, &ia);
    const float fb = std::modf(b, &ib);
    return std::floor(fa - fb) + (ia - ib);
}

inline float ceilDifference(float a, float b)
{
    float ia = 0.0f;
    float ib = 0.0f;
    const float fa = std::modf(a, &ia);
    const float fb = std::modf(b, &ib);
    return std::ceil(fa - fb) + (ia - ib);
}

} // namespace nuvo::math

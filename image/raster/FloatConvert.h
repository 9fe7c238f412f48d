// Saturating float-to-integer conversions for the transformed drawing: values
// beyond the int32 range take its nearest end, NaN takes INT32_MIN.
#pragma once

#include <cmath>
#include <cstdint>

namespace nuvo::image {

// Truncation toward zero.
inline int32_t saturateToInt32(double v)
{
    if (!(v > -2147483649.0))
        return INT32_MIN;
    if (v >= 2147483648.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

inline int32_t saturatingCeil(float v)
{
    return saturateToInt32(std::ceil(static_cast<double>(v)));
}

// A value that fits int32 exactly as given (no conversion needed).
inline bool fitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace nuvo::image

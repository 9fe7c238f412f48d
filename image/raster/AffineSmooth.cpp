// Pixel-centre mapping and span splitting of the bilinear affine spans.
//
// Positions and counts are computed in 64 bits: at small scales the inverse
// elements times a destination coordinate leave the int32 range, and a wrapped
// count would send a worker past the end of its row.
#include "image/raster/AffineSmooth.h"

#include <algorithm>

namespace nuvo::image {

namespace {

int32_t clampCount(int64_t k, int32_t n)
{
    return static_cast<int32_t>(std::clamp<int64_t>(k, 0, std::max(n, 0)));
}

// Pixels before position p comes inside [lo, hi] stepping by s.
int64_t entryCount(int64_t n, int64_t p, int64_t s, int64_t lo, int64_t hi)
{
    if (p < lo)
        return s > 0 ? (s - p + lo - 1) / s : n;
    if (p > hi)
        return s < 0 ? -((p - hi - s - 1) / s) : n;
    return 0;
}

// Pixels before position p reaches the far bound in its direction of travel.
int64_t runCount(int64_t n, int64_t p, int64_t s, int64_t lo, int64_t hi)
{
    if (s > 0)
        return (hi - p + s - 1) / s;
    if (s < 0)
        return -((p - lo - s - 1) / s);
    return n;
}

}  // namespace

int64_t FixedMatrix::mapX(int32_t x, int32_t y) const
{
    return int64_t(m00) * x + int64_t(m10) * y + m00 / 2 + m10 / 2 + int64_t(m20);
}

int64_t FixedMatrix::mapY(int32_t x, int32_t y) const
{
    return int64_t(m01) * x + int64_t(m11) * y + m01 / 2 + m11 / 2 + int64_t(m21);
}

int32_t FixedMatrix::countLeadingOutside(int32_t n, int64_t u, int64_t v) const
{
    const int64_t kx = entryCount(n, u, m00, srcX, int64_t(srcX) + srcW);
    const int64_t ky = entryCount(n, v, m01, srcY, int64_t(srcY) + srcH);
    return clampCount(std::max(kx, ky), n);
}

int32_t FixedMatrix::countInside(int32_t n, int64_t u, int64_t v) const
{
    const int64_t kx = runCount(n, u, m00, srcX, int64_t(srcX) + srcW);
    const int64_t ky = runCount(n, v, m01, srcY, int64_t(srcY) + srcH);
    return clampCount(std::min({int64_t(n), kx, ky}), n);
}

int32_t FixedMatrix::countTrailingOutside(int32_t n, int64_t u, int64_t v, int32_t lead) const
{
    const int32_t inside = lead < n ? countInside(n, u, v) : n;
    return clampCount(int64_t(n) - std::max(inside, lead), n);
}

}  // namespace nuvo::image

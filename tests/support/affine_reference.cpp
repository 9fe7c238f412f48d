#include "tests/support/affine_reference.h"

#include <algorithm>

namespace testsupport::blendref {

namespace {

int64_t floorDiv64(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t halfTowardZero(int64_t v)
{
    return v / 2;
}

}  // namespace

int64_t refLerp15(int64_t a, int64_t b, int64_t f)
{
    return a + floorDiv64((b - a) * f, 32768);
}

std::array<uint8_t, 4> refSmoothSample(const RefSurface& src, const RefSmoothMap& m, int64_t u, int64_t v)
{
    u = std::clamp(u, m.srcX, m.srcX + m.srcW);
    v = std::clamp(v, m.srcY, m.srcY + m.srcH);
    const int64_t ix = floorDiv64(u, 32768), iy = floorDiv64(v, 32768);
    const int64_t fx = u - ix * 32768, fy = v - iy * 32768;
    std::array<uint8_t, 4> out{0, 0, 0, 0};
    for (int k = 0; k < src.bpp; ++k) {
        const int64_t p00 = src.at(ix, iy)[k];
        int64_t value;
        if (fx == 0 && fy == 0) {
            value = p00;
        } else if (fy == 0) {
            value = refLerp15(p00, src.at(ix + 1, iy)[k], fx);
        } else if (fx == 0) {
            value = refLerp15(p00, src.at(ix, iy + 1)[k], fy);
        } else {
            const int64_t top = refLerp15(p00, src.at(ix + 1, iy)[k], fx);
            const int64_t bottom = refLerp15(src.at(ix, iy + 1)[k], src.at(ix + 1, iy + 1)[k], fx);
            value = refLerp15(top, bottom, fy);
        }
        out[k] = static_cast<uint8_t>(value);
    }
    return out;
}

void refAffineSmoothSpan(Pair pair, const RefSurface& dst, const RefSurface& src, const RefSmoothMap& m, int mode,
                         int32_t opacity, int32_t y, int32_t x0, int32_t x1)
{
    const bool partial = (opacity & 0xFF) != 255;
    for (int64_t x = x0; x < x1; ++x) {
        const int64_t u = m.m00 * x + m.m10 * y + halfTowardZero(m.m00) + halfTowardZero(m.m10) + m.m20 - 16384;
        const int64_t v = m.m01 * x + m.m11 * y + halfTowardZero(m.m01) + halfTowardZero(m.m11) + m.m21 - 16384;
        const std::array<uint8_t, 4> sample = refSmoothSample(src, m, u, v);
        uint8_t* d = dst.at(x, y);
        const std::array<uint8_t, 4> r = refOp(pair, mode, partial, opacity, d, sample.data());
        std::copy(r.begin(), r.begin() + dstBytes(pair), d);
    }
}

void refAffineNearest(Pair pair, const RefSurface& dst, const RefSurface& src, const RefNearestMap& m, int mode,
                      int32_t opacity)
{
    if ((opacity & 0xFF) == 0 || !((mode >= 1 && mode <= 12) || mode == 20))
        return;
    const bool partial = (opacity & 0xFF) != 255;
    for (int64_t j = 0; j < m.height; ++j) {
        for (int64_t i = 0; i < m.width; ++i) {
            const int64_t u = m.uStart + i * m.dudx + j * m.dudy;
            const int64_t v = m.vStart + i * m.dvdx + j * m.dvdy;
            if (u < m.srcX || u >= m.srcX + m.srcW || v < m.srcY || v >= m.srcY + m.srcH)
                continue;
            uint8_t* d = dst.at(m.left + i, m.top + j);
            const uint8_t* s = src.at(floorDiv64(u, 8192), floorDiv64(v, 8192));
            const std::array<uint8_t, 4> r = refOp(pair, mode, partial, opacity, d, s);
            std::copy(r.begin(), r.begin() + dstBytes(pair), d);
        }
    }
}

}  // namespace testsupport::blendref

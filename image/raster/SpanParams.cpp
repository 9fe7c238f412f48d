/*
 * Prepares what the span operations read. FixedMatrix scales a float matrix and source rectangle
 * to units of 1/32768 pixel. SpanVectors::prepare decides whether a draw may use the vector span
 * and row tables. The ProjectiveSpanParams initializers fill the projective block with a 16.16
 * source rectangle whose width and height are lowered by the amount the sampling mode needs.
 */
#include "image/raster/SpanParams.h"

#include "image/raster/FloatConvert.h"

#include <cmath>
#include <cstring>

namespace nuvo::image {

FixedMatrix::FixedMatrix(const float* m, const float* rect)
{
    int32_t* e[9] = {&m00, &m01, &m02, &m10, &m11, &m12, &m20, &m21, &m22};
    for (int i = 0; i < 9; ++i)
        *e[i] = saturateToInt32(static_cast<float>(m[i] * 32768.0f));
    srcX = saturateToInt32(static_cast<double>(rect[0]) * 32768.0);
    srcY = saturateToInt32(static_cast<double>(rect[1]) * 32768.0);
    srcW = saturateToInt32(static_cast<double>(rect[2]) * 32768.0);
    srcH = saturateToInt32(static_cast<double>(rect[3]) * 32768.0);
}

void SpanVectors::prepare(uint8_t* dst, int32_t dstPitch, int32_t dstBpp, int32_t clipX, int32_t clipY,
                          int32_t clipW, int32_t clipH, const uint8_t* src, int32_t srcPitch, int32_t srcBpp,
                          const float* rect)
{
    // Clearing spans first means every early return below leaves the scalar spans selected; rows
    // is written only when the checks pass.
    spans = nullptr;
    const VectorSpanTable* table = vectorSpans();
    const VectorRowTable* rowTable = vectorRows();
    if (table == nullptr || rowTable == nullptr || clipW <= 0 || clipH <= 0)
        return;
    // The rectangle's pixels, widened to whole pixels.
    const double x0 = std::floor(double(rect[0])), y0 = std::floor(double(rect[1]));
    const double x1 = std::ceil(double(rect[0]) + double(rect[2])), y1 = std::ceil(double(rect[1]) + double(rect[3]));
    // Written negated so that a NaN fails every comparison and returns; the 1e9 bound keeps the
    // int32 conversions below in range.
    if (!(x0 >= 0 && y0 >= 0 && x1 - x0 >= 1 && y1 - y0 >= 1 && x1 <= 1e9 && y1 <= 1e9))
        return;
    const auto sx = int32_t(x0), sy = int32_t(y0), sw = int32_t(x1 - x0), sh = int32_t(y1 - y0);
    if (!spanSourceFits(source, src, srcPitch, sx, sy, sw, sh, srcBpp))
        return;
    auto range = [](const uint8_t* base, int64_t pitch, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bpp,
                    uintptr_t& lo, uintptr_t& hi) {
        // With a negative pitch the last row lies at the lower address, so lo and hi take the
        // smaller and larger row offset; hi adds the byte just past column x + w.
        const int64_t top = int64_t(y) * pitch, bottom = (int64_t(y) + h - 1) * pitch;
        lo = reinterpret_cast<uintptr_t>(base) + uintptr_t((top < bottom ? top : bottom) + int64_t(x) * bpp);
        hi = reinterpret_cast<uintptr_t>(base) + uintptr_t((top > bottom ? top : bottom) + (int64_t(x) + w) * bpp);
    };
    uintptr_t sLo, sHi, dLo, dHi;
    range(src, srcPitch, sx, sy, sw, sh, srcBpp, sLo, sHi);
    range(dst, dstPitch, clipX, clipY, clipW, clipH, dstBpp, dLo, dHi);
    // Overlapping half-open byte ranges keep the scalar spans.
    if (sLo < dHi && dLo < sHi)
        return;
    spans = table;
    rows = rowTable;
}

namespace {

ProjectiveSpanParams* initCommon(ProjectiveSpanParams& p, uint8_t* dst, const uint8_t* src, int32_t dstPitch,
                                 int32_t srcPitch, const float* m, const float* rect, const uint8_t* op,
                                 int32_t lower)
{
    p.dstPixels = dst;
    p.srcPixels = src;
    p.dstPitch = dstPitch;
    p.srcPitch = srcPitch;
    std::memcpy(p.matrix, m, sizeof(p.matrix));
    // Units of 65536 per pixel; a width of 10 becomes 655360 before the lowering below.
    p.srcX = saturateToInt32(static_cast<double>(rect[0]) * 65536.0);
    p.srcY = saturateToInt32(static_cast<double>(rect[1]) * 65536.0);
    p.srcW = saturateToInt32(static_cast<double>(rect[2]) * 65536.0);
    p.srcH = saturateToInt32(static_cast<double>(rect[3]) * 65536.0);
    std::memcpy(p.op, op, 3);
    // The subtraction is done in 64 bits so that a saturated INT32_MIN width cannot overflow
    // before the narrowing cast.
    p.srcW = static_cast<int32_t>(int64_t(p.srcW) - lower);
    p.srcH = static_cast<int32_t>(int64_t(p.srcH) - lower);
    return &p;
}

}  // namespace

ProjectiveSpanParams* ProjectiveSpanParams::initSmooth(uint8_t* dst, const uint8_t* src, int32_t dstPitch_,
                                                       int32_t srcPitch_, const float* m, const float* rect,
                                                       const uint8_t* op_)
{
    // Example: width 10 pixels ends at 589824, nine pixels, so the bilinear neighbour one pixel
    // right stays inside.
    return initCommon(*this, dst, src, dstPitch_, srcPitch_, m, rect, op_, 65536);
}

ProjectiveSpanParams* ProjectiveSpanParams::initNearest(uint8_t* dst, const uint8_t* src, int32_t dstPitch_,
                                                        int32_t srcPitch_, const float* m, const float* rect,
                                                        const uint8_t* op_)
{
    // Example: width 10 pixels ends at 655359, one unit short of the far edge.
    return initCommon(*this, dst, src, dstPitch_, srcPitch_, m, rect, op_, 1);
}

}  // namespace nuvo::image

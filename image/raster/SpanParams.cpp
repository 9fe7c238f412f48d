#include "image/raster/SpanParams.h"

#include "image/raster/FloatConvert.h"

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
    p.srcX = saturateToInt32(static_cast<double>(rect[0]) * 65536.0);
    p.srcY = saturateToInt32(static_cast<double>(rect[1]) * 65536.0);
    p.srcW = saturateToInt32(static_cast<double>(rect[2]) * 65536.0);
    p.srcH = saturateToInt32(static_cast<double>(rect[3]) * 65536.0);
    std::memcpy(p.op, op, 3);
    p.srcW = static_cast<int32_t>(int64_t(p.srcW) - lower);
    p.srcH = static_cast<int32_t>(int64_t(p.srcH) - lower);
    return &p;
}

}  // namespace

ProjectiveSpanParams* ProjectiveSpanParams::initSmooth(uint8_t* dst, const uint8_t* src, int32_t dstPitch_,
                                                       int32_t srcPitch_, const float* m, const float* rect,
                                                       const uint8_t* op_)
{
    return initCommon(*this, dst, src, dstPitch_, srcPitch_, m, rect, op_, 65536);
}

ProjectiveSpanParams* ProjectiveSpanParams::initNearest(uint8_t* dst, const uint8_t* src, int32_t dstPitch_,
                                                        int32_t srcPitch_, const float* m, const float* rect,
                                                        const uint8_t* op_)
{
    return initCommon(*this, dst, src, dstPitch_, srcPitch_, m, rect, op_, 1);
}

}  // namespace nuvo::image

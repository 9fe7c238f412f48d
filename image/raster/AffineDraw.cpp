// The affine dispatchers. The rows and span workers behind them are not built
// yet: until they are, every affine dispatcher draws nothing.
#include "image/raster/AffineDraw.h"

#include "platform/math/Matrix3.h"

namespace nuvo::image {

void blendAffineRgbFromRgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t, int32_t,
                           int32_t, int32_t, int32_t)
{
}
void blendAffineRgbFromArgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t)
{
}
void blendAffineArgbFromRgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t)
{
}
void blendAffineArgbFromArgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t)
{
}
void blendAffineSmoothRgbFromRgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t,
                                 int32_t, int32_t, int32_t, int32_t)
{
}
void blendAffineSmoothRgbFromArgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t)
{
}
void blendAffineSmoothArgbFromRgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t)
{
}
void blendAffineSmoothArgbFromArgb(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t,
                                   int32_t, int32_t, int32_t, int32_t)
{
}

}  // namespace nuvo::image

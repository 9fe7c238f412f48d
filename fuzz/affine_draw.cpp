// The affine dispatchers (bilinear and nearest, four format pairs) with any
// matrix, rectangles, origins, clip, opacity and mode. Source pixels lie in an
// allocation of exactly their size; a write outside the destination's clip
// rectangle traps.
//
// Input (little-endian): u8 pair, u8 smooth, u8 mode (int8), u8 unused,
// i32 opacity, f32 m00 m01 m10 m11 m20 m21, u16 dstW, dstH, i16 clip x, y,
// w, h, i16 dst origin x, y, u8 srcW, srcH, i16 src origin x, y,
// i16 sx, sy, sw, sh; the rest fills the pixels.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/raster/AffineDraw.h"
#include "platform/math/Matrix3.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace nuvo::image;

struct Reader {
    const uint8_t* p;
    size_t left;
    template <class T>
    T get()
    {
        T v{};
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        left -= sizeof(T);
        return v;
    }
};

constexpr size_t kHeader = 4 + 4 + 24 + 4 + 8 + 4 + 2 + 4 + 8;

std::unique_ptr<ImageBitmap> imageOver(uint8_t* pixels, int w, int h, int bpp, int ox, int oy)
{
    if (bpp == 3)
        return std::make_unique<ImageBRGB>(nullptr, pixels, w, h, ox, oy, w * 3, 3);
    return std::make_unique<ImageBARGB>(nullptr, pixels, w, h, ox, oy, w * 4, 4);
}

void fillFrom(std::vector<uint8_t>& bytes, const uint8_t* data, size_t size, uint8_t salt)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = size ? uint8_t(data[i % size] + i * 7 + salt) : uint8_t(i * 13 + salt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    Reader r{data, size};
    const int pair = r.get<uint8_t>() & 3;
    const bool smooth = r.get<uint8_t>() & 1;
    const int32_t mode = r.get<int8_t>();
    r.get<uint8_t>();
    const int32_t opacity = r.get<int32_t>();
    float m[6];
    for (float& e : m)
        e = r.get<float>();
    const int dstW = r.get<uint16_t>() % 4096 + 1;
    const int dstH = r.get<uint16_t>() % 8 + 1;
    const int clipX = r.get<int16_t>(), clipY = r.get<int16_t>(), clipW = r.get<int16_t>(),
              clipH = r.get<int16_t>();
    const int dstOx = r.get<int16_t>(), dstOy = r.get<int16_t>();
    const int srcW = r.get<uint8_t>() % 64 + 1, srcH = r.get<uint8_t>() % 64 + 1;
    const int srcOx = r.get<int16_t>(), srcOy = r.get<int16_t>();
    const int sx = r.get<int16_t>(), sy = r.get<int16_t>(), sw = r.get<int16_t>(), sh = r.get<int16_t>();

    const int dbpp = pair < 2 ? 3 : 4;
    const int sbpp = (pair & 1) ? 4 : 3;
    std::vector<uint8_t> dst(size_t(dstW) * dstH * dbpp);
    std::vector<uint8_t> src(size_t(srcW) * srcH * sbpp);
    fillFrom(dst, r.p, r.left, 0x31);
    fillFrom(src, r.p, r.left, 0x77);
    const std::vector<uint8_t> before = dst;

    auto d = imageOver(dst.data(), dstW, dstH, dbpp, dstOx, dstOy);
    auto s = imageOver(src.data(), srcW, srcH, sbpp, srcOx, srcOy);
    d->clipRect = {clipX, clipY, clipW, clipH};
    const nuvo::math::vecmath::Matrix3 matrix(m[0], m[1], 0, m[2], m[3], 0, m[4], m[5], 1);

    using Dispatcher = void (*)(Image&, const Image&, const nuvo::math::vecmath::Matrix3&, int32_t, int32_t,
                                int32_t, int32_t, int32_t, int32_t);
    static const Dispatcher nearest[4] = {&blendAffineRgbFromRgb, &blendAffineRgbFromArgb, &blendAffineArgbFromRgb,
                                          &blendAffineArgbFromArgb};
    static const Dispatcher bilinear[4] = {&blendAffineSmoothRgbFromRgb, &blendAffineSmoothRgbFromArgb,
                                           &blendAffineSmoothArgbFromRgb, &blendAffineSmoothArgbFromArgb};
    (smooth ? bilinear : nearest)[pair](*d, *s, matrix, sx, sy, sw, sh, opacity, mode);

    const nuvo::math::Rect w = d->writableRect();
    for (int y = 0; y < dstH; ++y)
        for (int x = 0; x < dstW; ++x) {
            const bool inside = x >= w.x && x < w.x + w.width && y >= w.y && y < w.y + w.height;
            const size_t at = (size_t(y) * dstW + x) * dbpp;
            if (!inside && std::memcmp(&dst[at], &before[at], dbpp) != 0)
                __builtin_trap();
        }
    return 0;
}

/*
 * These are per-pixel reference models. Two ARGB compositing formulas work directly on byte
 * pointers, and blit and fill walk a rectangle one pixel at a time. Each point is tested against
 * the image bounds and the clip rectangle, and the pixel pointer is then handed to a callback.
 * Addresses come from the image's own pixel pointer and origin combined with the Raster's pitch
 * and bpp.
 */
#include "tests/support/image_reference.h"

namespace testsupport::ref {

void compositeExact(uint8_t* d, const uint8_t* s, int sa)
{
    const int da = d[3];
    // A transparent destination or an opaque source is copied over. A source alpha of 0 leaves the
    // pixel unchanged. An opaque destination blends only the colour. Any other case uses the
    // general formula below.
    if (da == 0 || sa == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = static_cast<uint8_t>(sa);
    } else if (sa == 0) {
    } else if (da == 255) {
        for (int k = 0; k < 3; ++k) {
            d[k] = static_cast<uint8_t>(blend256(d[k], s[k], sa));
        }
    } else {
        // Example: sa 128 and da 128 give c = floor(127*128/255) = 63 and t = 191; each channel
        // becomes floor((s*128 + d*63)/191).
        const int c = floorDiv((255 - sa) * da, 255);
        const int t = sa + c;
        for (int k = 0; k < 3; ++k) {
            d[k] = static_cast<uint8_t>(floorDiv(s[k] * sa + d[k] * c, t));
        }
        d[3] = static_cast<uint8_t>(t);
    }
}

void compositeFast(uint8_t* d, const uint8_t* s, int g)
{
    const int da = d[3];
    if (da == 0) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = static_cast<uint8_t>(g);
    } else if (da == 255) {
        for (int k = 0; k < 3; ++k) {
            d[k] = static_cast<uint8_t>(blend256(d[k], s[k], g));
        }
    } else {
        // Unlike the exact formula, this path has no shortcut for g 0 or 255. Example: g 128 and
        // da 128 give c = floor(16511/256) = 64, t = 192 and r = floor(65536/192) = 341.
        const int c = floorDiv((255 - g) * da + 255, 256);
        const int t = g + c;
        const int64_t r = floorDiv(65536, t);
        for (int k = 0; k < 3; ++k) {
            // Multiplying by the rounded-down reciprocal r stands in for a division by t; the
            // result is capped at 255.
            d[k] = static_cast<uint8_t>(std::min<int64_t>(255, (int64_t(s[k] * g + d[k] * c) * r) / 65536));
        }
        d[3] = static_cast<uint8_t>(t);
    }
}

namespace {

// The point must lie inside both the image and the clip rectangle. The sums are done in 64 bits so
// that c.x + c.width cannot overflow.
bool inClip(const nuvo::image::Image& img, int64_t px, int64_t py)
{
    const auto& c = img.clipRect;
    return px >= 0 && py >= 0 && px < img.width && py < img.height && px >= c.x && py >= c.y &&
           px < int64_t(c.x) + c.width && py < int64_t(c.y) + c.height;
}

} // namespace

void blit(Raster& dst, const Raster& src, int dx, int dy, int sx, int sy, int w, int h,
          const std::function<void(uint8_t*, const uint8_t*)>& fn)
{
    const auto& di = *dst.image;
    const auto& si = *src.image;
    for (int64_t j = 0; j < h; ++j) {
        for (int64_t i = 0; i < w; ++i) {
            // Rectangle coordinates are relative to the origin; adding originX and originY turns
            // them into pixel positions in the image.
            const int64_t px = int64_t(dx) + di.originX + i, py = int64_t(dy) + di.originY + j;
            const int64_t qx = int64_t(sx) + si.originX + i, qy = int64_t(sy) + si.originY + j;
            if (!inClip(di, px, py) || qx < 0 || qy < 0 || qx >= si.width || qy >= si.height) {
                continue;
            }
            // The source may have been cropped: address through its pixel pointer.
            const uint8_t* s = si.pixels + qy * src.pitch + qx * src.bpp;
            // The destination is also addressed through its own pixels pointer, using the Raster's
            // pitch, which may be negative.
            fn(di.pixels + py * dst.pitch + px * dst.bpp, s);
        }
    }
}

void fill(Raster& dst, int x, int y, int w, int h, const std::function<void(uint8_t*)>& fn)
{
    const auto& di = *dst.image;
    // Negative sizes move the start back. For example x 10 and w -3 become a width of 3 starting 3
    // pixels to the left, which covers relative x 7 to 9.
    int64_t x0 = int64_t(x) + di.originX, y0 = int64_t(y) + di.originY, ww = w, hh = h;
    if (ww < 0) {
        x0 += ww;
        ww = -ww;
    }
    if (hh < 0) {
        y0 += hh;
        hh = -hh;
    }
    for (int64_t j = 0; j < hh; ++j) {
        for (int64_t i = 0; i < ww; ++i) {
            if (inClip(di, x0 + i, y0 + j)) {
                fn(di.pixels + (y0 + j) * dst.pitch + (x0 + i) * dst.bpp);
            }
        }
    }
}

} // namespace testsupport::ref

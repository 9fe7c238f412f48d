/*
 * Computes a box blur by brute force, straight from the window sums. For each destination pixel
 * inside the destination image and its clip, it sums a source window around an anchor, cut to a
 * valid rectangle, then divides by the divisor. Box and Blend blur both axes. Horizontal and
 * Vertical blur one axis and tie the other to the destination row or column. Unweighted results
 * write plain channel averages. Weighted results average colour by alpha, then either store the
 * averaged alpha or, for Blend, mix into the destination by it.
 */
#include "tests/support/blur_reference.h"

#include <algorithm>

namespace testsupport::ref {

namespace {

// The comparisons run in 64 bits, so clip x plus width cannot overflow.
bool inClip(const nuvo::image::Image& img, int64_t px, int64_t py)
{
    const auto& c = img.clipRect;
    return px >= 0 && py >= 0 && px < img.width && py < img.height && px >= c.x && py >= c.y &&
           px < int64_t(c.x) + c.width && py < int64_t(c.y) + c.height;
}

} // namespace

void boxBlur(Raster& dst, const Raster& src, const BlurArgs& a, BlurKind kind)
{
    const auto& di = *dst.image;
    const auto& si = *src.image;
    const bool oneAxis = kind == BlurKind::Horizontal || kind == BlurKind::Vertical;
    int64_t divisor = a.divisor;
    // A divisor of zero or below becomes 1, so no division below is by zero.
    if (oneAxis ? divisor <= 0 : divisor < 1) {
        divisor = 1;
    }
    // Alpha weighting is off for a format 0 destination, and for format 8 to format 8 except in
    // Blend.
    const bool weighted = !(dst.format == 0 || (dst.format == 8 && src.format == 8 && kind != BlurKind::Blend));
    bool reciprocal;
    if (kind == BlurKind::Horizontal) {
        reciprocal = 2 * int64_t(a.rx) + 1 < 256 && divisor < 256;
    } else if (kind == BlurKind::Vertical) {
        reciprocal = 2 * int64_t(a.ry) + 1 < 256 && divisor < 256;
    } else {
        reciprocal = (2 * int64_t(a.rx) + 1) * (2 * int64_t(a.ry) + 1) < 256 && divisor < 256;
    }
    // The reciprocal shortcut is taken only for unweighted sums when the window size and the
    // divisor are both under 256.
    reciprocal = reciprocal && !weighted;
    // Valid rectangle in source pixels.
    int64_t vx0 = int64_t(a.sx) + si.originX, vx1 = vx0 + a.sw;
    int64_t vy0 = int64_t(a.sy) + si.originY, vy1 = vy0 + a.sh;
    // A zero radius on the unblurred axis makes the window one pixel thick there.
    const int64_t rx = kind == BlurKind::Vertical ? 0 : a.rx;
    const int64_t ry = kind == BlurKind::Horizontal ? 0 : a.ry;
    // Horizontal ignores sy/sh for the valid span and takes every source row; Vertical does the
    // same for columns.
    if (kind == BlurKind::Horizontal) {
        vy0 = 0;
        vy1 = si.height;
    }
    if (kind == BlurKind::Vertical) {
        vx0 = 0;
        vx1 = si.width;
    }
    vx0 = std::max<int64_t>(vx0, 0);
    vy0 = std::max<int64_t>(vy0, 0);
    vx1 = std::min<int64_t>(vx1, si.width);
    vy1 = std::min<int64_t>(vy1, si.height);
    // Only the one-axis kinds stop here. For Box and Blend an empty span gives empty windows:
    // unweighted output is 0, Box writes black with alpha 0, and Blend leaves the pixel as it is.
    if (oneAxis && (vx0 >= vx1 || vy0 >= vy1)) {
        return; // an empty valid span draws nothing
    }
    const int channels = dst.format == 0 ? 1 : 3;
    for (int64_t j = 0; j < a.h; ++j) {
        for (int64_t i = 0; i < a.w; ++i) {
            const int64_t px = int64_t(a.dx) + di.originX + i, py = int64_t(a.dy) + di.originY + j;
            if (!inClip(di, px, py)) {
                continue;
            }
            // Horizontal reads the row sy+j one to one and skips rows outside the source; Vertical
            // does the same with the column sx+i.
            int64_t cx = int64_t(a.bx) + si.originX + i, cy = int64_t(a.by) + si.originY + j;
            if (kind == BlurKind::Horizontal) {
                cy = int64_t(a.sy) + si.originY + j; // one to one
                if (cy < 0 || cy >= si.height) {
                    continue;
                }
            }
            if (kind == BlurKind::Vertical) {
                cx = int64_t(a.sx) + si.originX + i;
                if (cx < 0 || cx >= si.width) {
                    continue;
                }
            }
            uint64_t sumA = 0, sum[3] = {0, 0, 0};
            // The window runs from c-r to c+r, cut to the valid span.
            for (int64_t y = std::max(cy - ry, vy0); y < std::min(cy + ry + 1, vy1); ++y) {
                for (int64_t x = std::max(cx - rx, vx0); x < std::min(cx + rx + 1, vx1); ++x) {
                    const uint8_t* p = si.pixels + y * src.pitch + x * src.bpp;
                    // Sources without alpha count as 255, so weighted sums become colour times
                    // 255.
                    const uint64_t alpha = src.format == 9 ? p[3] : 255;
                    sumA += alpha;
                    for (int k = 0; k < channels; ++k) {
                        sum[k] += weighted ? p[k] * alpha : p[k];
                    }
                }
            }
            uint8_t* d = di.pixels + py * dst.pitch + px * dst.bpp;
            if (!weighted) {
                for (int k = 0; k < channels; ++k) {
                    // The reciprocal truncates twice. With divisor 9, 65536/9 = 7281, and a sum of
                    // 900 gives 900*7281 >> 16 = 99, while 900/9 gives 100.
                    const uint64_t v = reciprocal ? (sum[k] * uint64_t(65536 / divisor)) >> 16 : sum[k] / divisor;
                    d[k] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
                }
                continue;
            }
            // Colour is the alpha-weighted mean. Two pixels, red 200 at alpha 255 and red 0 at
            // alpha 0, with divisor 2 give alpha 127 and red 51000/255 = 200. A nonzero alpha
            // implies sumA is at least the divisor, so sumA is never zero here.
            const uint64_t alpha = std::min<uint64_t>(255, sumA / divisor);
            uint8_t c[3] = {0, 0, 0};
            if (alpha != 0) {
                for (int k = 0; k < 3; ++k) {
                    c[k] = static_cast<uint8_t>(std::min<uint64_t>(255, sum[k] / sumA));
                }
            }
            if (kind == BlurKind::Blend) {
                // Full alpha copies outright, because the /256 formula would give 254 for d 0, c
                // 255.
                if (alpha == 255) {
                    std::copy(c, c + 3, d);
                } else if (alpha != 0) {
                    for (int k = 0; k < 3; ++k) {
                        // Integer division truncates toward zero. For d 100, c 200, alpha 128 this
                        // gives 150; for d 200, c 100 it also gives 150.
                        d[k] = static_cast<uint8_t>(d[k] + int(alpha) * (c[k] - d[k]) / 256);
                    }
                }
                continue;
            }
            std::copy(c, c + 3, d);
            // Only format 9 destinations store the averaged alpha.
            if (dst.format == 9) {
                d[3] = static_cast<uint8_t>(alpha);
            }
        }
    }
}

} // namespace testsupport::ref

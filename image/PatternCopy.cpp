// Pattern and tinted copies of ImageBRGB.
#include "image/Clip.h"
#include "image/CpuFeatures.h"
#include "image/ImageBRGB.h"
#include "image/PixelOps.h"
#include "image/Rows.h"

namespace nuvo::image {

// Copies only source pixels whose destination position has its bit set in the 4-row by 8-column
// pattern; both images must be RGB and a zero pattern copies nothing. The pattern is indexed by
// the clipped destination coordinates, so clipping moves neither the pattern nor the pixels under
// it.
void ImageBRGB::copyPattern(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t pattern)
{
    if (src == nullptr || src->getFormat() != kFormatRgb || !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h) ||
        pattern == 0) {
        return;
    }
    const RowCursor dRows(*this, dx, dy);
    const RowCursor sRows(*src, sx, sy);
    for (int i = 0; i < h; ++i) {
        // Row Y mod 4 of the pattern is byte 3 - (Y mod 4); column X mod 8 is bit 7 - (X mod 8).
        const int row = (dy + i) & 3;
        // Example: pattern 0x000000FF sets every pixel of rows with Y mod 4 = 3 (shift 0) and none
        // in rows with Y mod 4 = 0 (shift 24).
        const unsigned bits = (pattern >> (8 * (3 - row))) & 0xFF;
        if (bits == 0) {
            continue;
        }
        uint8_t* d = dRows.row(i);
        const uint8_t* s = sRows.row(i);
        for (int k = 0; k < w; ++k, d += 3, s += 3) {
            if ((bits >> (7 - ((dx + k) & 7))) & 1) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
}

// Each source colour is first pulled toward colour by blend256 with the colour's top byte A; A = 0
// is a plain draw. Every path returns 0.
int ImageBRGB::drawTinted(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour)
{
    const int A = static_cast<int>(colour >> 24);
    if (A == 0) {
        draw(src, dx, dy, sx, sy, w, h);
        return 0;
    }
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb) ||
        !clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return 0;
    }
    const int c[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    if (src->getFormat() == kFormatRgb) {
        forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            for (int k = 0; k < w; ++k, d += 3, s += 3) {
                for (int j = 0; j < 3; ++j) {
                    d[j] = static_cast<uint8_t>(blend256(s[j], c[j], A));
                }
            }
        });
        return 0;
    }
    // With the MMX rows enabled an opaque source pixel writes its tinted value exactly; otherwise
    // blend256 with a = 255 can fall one short, e.g. d = 0, t = 255 gives 0 + (255 * 255 >> 8) =
    // 254.
    const bool mmx = mmxRowsEnabled();
    forEachRow(*this, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
        for (int k = 0; k < w; ++k, d += 3, s += 4) {
            const int a = s[3];
            // Fully transparent source pixels leave the destination as it was.
            if (a == 0) {
                continue;
            }
            for (int j = 0; j < 3; ++j) {
                const int t = blend256(s[j], c[j], A);
                d[j] = static_cast<uint8_t>(mmx && a == 255 ? t : blend256(d[j], t, a));
            }
        }
    });
    return 0;
}

} // namespace nuvo::image

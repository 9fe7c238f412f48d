// Bilinear stretching between sub-pixel rectangles, the bilinear and
// box-averaging resampling copy of RGB images, and their rows.
#pragma once

#include "image/PixelFrame.h"
#include "image/StretchCoordTable.h"
#include "image/StretchRows.h"

namespace nuvo::image {

// The destination pixels whose centres lie inside the destination rectangle,
// the part of it that the whole source image covers and the clip rectangle:
// columns left .. right - 1, rows top .. bottom - 1 (raw pixel positions).
// dx, dy, sx, sy get the origins added. False when a size is not positive, a
// value is not finite or nothing is left.
bool clipSmoothStretchRect(const PixelFrame& dst, const PixelFrame& src, double& dx, double& dy, double dw,
                           double dh, double& sx, double& sy, double sw, double sh, int& left, int& top, int& right,
                           int& bottom);

// The rows of stretchDrawSmooth for destination and source formats 8 and 9 over
// destination columns [xs.from, xs.to) and rows [ys.from, ys.to).
void smoothStretchRows(const PixelFrame& dst, int dstFormat, const PixelFrame& src, int srcFormat,
                       const StretchCoordTable& xs, const StretchCoordTable& ys, int opacity, bool mmx);

// The opaque bilinear RGB copy: every destination pixel of columns
// [xs.from, xs.to) and rows [ys.from, ys.to), counted from the destination
// pixel (dstX, dstY), is replaced by the bilinear sample of the RGB source
// whose table coordinates count from source pixel (srcX, srcY). Addresses
// are formed only for the pixels read and written.
// vectorRows: the rows may run through the vector samplers (the two images
// share no bytes).
void bilinearCopyRgb(uint8_t* dstPixels, ptrdiff_t dstPitch, int64_t dstX, int64_t dstY, const uint8_t* srcPixels,
                     ptrdiff_t srcPitch, int64_t srcX, int64_t srcY, const StretchCoordTable& xs,
                     const StretchCoordTable& ys, bool vectorRows = false);

// True when the pixel rows of the two frames share a byte.
bool framesOverlap(const PixelFrame& a, const PixelFrame& b);

// Box averaging of an RGB source into a smaller RGB destination (dw < sw and
// dh < sh), with the cuts of clipStretchRects for whole blocks: destination
// pixel (i, j)
// averages source columns floor(i sw / dw) .. floor((i + 1) sw / dw) - 1 and
// the rows likewise, the remainder of the division dropped.
void shrinkBoxAverageRgb(const PixelFrame& dst, const PixelFrame& src, const StretchGeometry& g);

} // namespace nuvo::image

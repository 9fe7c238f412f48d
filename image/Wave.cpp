// Horizontal and vertical sine waves of ImageBARGB.
#include "image/ImageBARGB.h"
#include "image/PixelOps.h"

#include <algorithm>
#include <cmath>

namespace nuvo::image {

namespace {

// The wave with its axes named for the horizontal case: lines are rows,
// shifted along x. For the vertical wave the caller swaps the axes: "x" runs
// down a column and "y" across the columns.
struct Axes {
    // With swapped set, at() exchanges its coordinates, so the same loops walk columns of a
    // vertical wave.
    bool swapped;
    uint8_t* at(const Image& img, int64_t x, int64_t y) const
    {
        return swapped ? img.getPixelAddress(int(y), int(x)) : img.getPixelAddress(int(x), int(y));
    }
};

// The offset of a line: the sine times the signed amplitude, truncated and
// kept within the amplitude's magnitude.
int64_t waveOffset(int64_t index, int period, int phase, int amplitude, int64_t magnitude)
{
    // A zero period would divide by zero, so every line keeps offset 0 and starts at dx.
    if (period == 0) {
        return 0;
    }
    const double pi = 3.141592653589793, twoPi = 6.283185307179586;
    // The phase is in degrees and the index is the row counted from the requested start. Example:
    // period 8, phase 90, index 0 gives sin(pi/2) = 1.
    const double s = std::sin(double(index) * twoPi / period + phase * pi / 180);
    if (!std::isfinite(s)) {
        return 0;
    }
    // The clamp also absorbs rounding past the amplitude, and the cast truncates toward zero: 3.7
    // gives 3 and -3.7 gives -3.
    const double v = std::clamp(s * double(amplitude), -double(magnitude), double(magnitude));
    return static_cast<int64_t>(v);
}

void wave(Image& dst, const Image* src, int dxIn, int dyIn, int sxIn, int syIn, int wIn, int hIn, int amplitudeIn,
          int period, int phase, int bandIn, int bandSizeIn, bool vertical)
{
    // A null source or any format other than RGB or ARGB returns with the destination untouched.
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb)) {
        return;
    }
    const Axes ax{vertical};
    const nuvo::math::Rect c = dst.writableRect();
    // Along the line ("x") and across the lines ("y").
    const int64_t clipX0 = vertical ? c.y : c.x, clipX1 = vertical ? int64_t(c.y) + c.height : int64_t(c.x) + c.width;
    const int64_t clipY0 = vertical ? c.x : c.y, clipY1 = vertical ? int64_t(c.x) + c.width : int64_t(c.y) + c.height;
    const int64_t dOx = vertical ? dst.originY : dst.originX, dOy = vertical ? dst.originX : dst.originY;
    const int64_t sOx = vertical ? src->originY : src->originX, sOy = vertical ? src->originX : src->originY;
    const int64_t srcW = vertical ? src->height : src->width, srcH = vertical ? src->width : src->height;
    // The magnitude is taken in 64 bits so that negating INT_MIN cannot overflow. The signed
    // amplitudeIn still sets the direction of the offset.
    const int64_t amplitude = amplitudeIn < 0 ? -int64_t(amplitudeIn) : amplitudeIn;

    // Only the band along the line is written, either copied or cleared. Example: clip start 0,
    // band -3, size 10 become band 0, width 7.
    int64_t band = int64_t(bandIn) + dOx, bandW = bandSizeIn;
    if (band < clipX0) {
        bandW -= clipX0 - band;
        band = clipX0;
    }
    bandW = std::min(bandW, clipX1 - band);
    if (bandW < 1) {
        return;
    }
    const int64_t dy = int64_t(dyIn) + dOy, h = hIn;
    const int64_t top = std::max(dy, clipY0), bottomRow = std::min(dy + h, clipY1);
    if (bottomRow - top < 1) {
        return;
    }
    // A negative source start moves the destination right and shortens the run. Example: sx -2, dx
    // 5, w 10 become sx 0, dx 7, w 8.
    int64_t sx = int64_t(sxIn) + sOx, dx = int64_t(dxIn) + dOx, w = wIn;
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    w = std::min(w, srcW - sx);
    const int64_t sy = int64_t(syIn) + sOy;
    // Requested rows j with dy + j inside [top, bottomRow) and sy + j inside the source.
    const int64_t j0 = std::max({top - dy, -sy, int64_t(0)});
    // Rows inside the clip but outside [j0, j1) have no source row; they are cleared across the
    // band below.
    const int64_t j1 = std::min({bottomRow - dy, srcH - sy, h});
    auto clearLine = [&](int64_t y, int64_t from, int64_t to) {
        for (int64_t x = std::max(from, band); x < std::min(to, band + bandW); ++x) {
            storeWord(ax.at(dst, x, y), 0);
        }
    };
    // The test uses the largest possible offset. If no line can reach the band, or there is
    // nothing to copy, the whole band area is cleared to 0.
    const bool reachable = dx - amplitude < band + bandW && dx + w + amplitude > band;
    if (w <= 0 || j0 >= j1 || !reachable) {
        for (int64_t y = top; y < bottomRow; ++y) {
            clearLine(y, band, band + bandW);
        }
        return;
    }
    for (int64_t y = top; y < dy + j0; ++y) {
        clearLine(y, band, band + bandW);
    }
    for (int64_t y = dy + j1; y < bottomRow; ++y) {
        clearLine(y, band, band + bandW);
    }
    const bool argbSource = src->getFormat() == kFormatArgb;
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t y = dy + j;
        // The offset uses j, counted from dy rather than from the clipped top, so clipping does
        // not shift the wave pattern.
        const int64_t start = dx + waveOffset(j, period, phase, amplitudeIn, amplitude);
        // Each row clears the band left of the run, copies the run, and clears the rest, so every
        // band pixel of the row is written once.
        clearLine(y, band, start);
        const int64_t x0 = std::max(start, band), x1 = std::min(start + w, band + bandW);
        for (int64_t x = x0; x < x1; ++x) {
            const uint8_t* s = ax.at(*src, sx + (x - start), sy + j);
            uint8_t* d = ax.at(dst, x, y);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // This is a plain copy with no blending; an RGB source becomes fully opaque.
            d[3] = argbSource ? s[3] : 255;
        }
        clearLine(y, std::max(start + w, band), band + bandW);
    }
}

} // namespace

void ImageBARGB::drawWaveHorizontal(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int amplitude,
                                    int period, int phase, int bandX, int bandW)
{
    wave(*this, src, dx, dy, sx, sy, w, h, amplitude, period, phase, bandX, bandW, false);
}

void ImageBARGB::drawWaveVertical(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int amplitude,
                                  int period, int phase, int bandY, int bandH)
{
    // The arguments are passed with x and y swapped, so wave() treats columns as lines and bandY
    // and bandH run along them.
    wave(*this, src, dy, dx, sy, sx, h, w, amplitude, period, phase, bandY, bandH, true);
}

} // namespace nuvo::image

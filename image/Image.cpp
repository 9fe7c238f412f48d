/*
 * Provides the base image type: it owns one memory block, keeps an origin and a clip rectangle,
 * and answers almost every drawing and pixel call with a no-op or a neutral value (zero, nullptr,
 * an empty pointer). Pixel formats are expected to override those virtual calls. The static
 * helpers and crossfadeAlphaRegions are written only against the virtual calls, so they work with
 * any override. Coordinates passed to the drawing calls are the pixel index minus the origin,
 * which is why every helper subtracts originX and originY before calling them.
 */
#include "image/Image.h"

#include "image/Clip.h"
#include "image/ImageMemory.h"

#include <algorithm>

namespace nuvo::image {

// Takes ownership of block, which the destructor frees; pixels points into the image data. The
// clip rectangle starts as the whole image.
Image::Image(uint8_t* block_, uint8_t* pixels_, int width_, int height_, int originX_, int originY_)
    : block(block_), pixels(pixels_), width(width_), height(height_), originX(originX_), originY(originY_),
      clipRect(0, 0, width_, height_)
{
}

Image::~Image()
{
    if (block != nullptr) {
        freeImageMemory(block);
    }
}

int Image::getFormat() const { return kFormatNone; }
int Image::getColorType() const { return 0; }
bool Image::isBitmap() const { return false; }
uint8_t* Image::getPixelAddress(int, int) const { return nullptr; }
int Image::getPitch() const { return 0; }
int Image::getBytesPerPixel() const { return 0; }
ImagePtr Image::clone() const { return ImagePtr(); }
void Image::crop(const nuvo::math::Rect&) {}
void Image::draw(const Image*, int, int, int, int, int, int) {}
void Image::copyColor(const Image*, int, int, int, int, int, int) {}
void Image::copy(const Image*, int, int, int, int, int, int) {}
void Image::drawWithOpacity(const Image*, int, int, int, int, int, int, int) {}
void Image::drawAdd(const Image*, int, int, int, int, int, int) {}
void Image::drawAddWithOpacity(const Image*, int, int, int, int, int, int, int) {}
void Image::fillMaskWithOpacity(int, int, int, int, int, int, uint32_t, int, const Image*) {}
void Image::fillMask(int, int, int, int, int, int, uint32_t, const Image*) {}
void Image::fillRect(int, int, int, int, uint32_t, int) {}
void Image::fillRectOpaque(int, int, int, int, uint32_t) {}
void Image::drawAt(const Image*, int, int) {}
void Image::stretchDraw(const Image*, int, int, int, int, int, int, int, int, int) {}
void Image::drawRotated(const Image*, int, int, int, int, int, int, int, int, int, int, float, int) {}
void Image::drawAffine(const Image*, const nuvo::math::vecmath::Matrix3&, int, int, int, int, int) {}
void Image::stretchDrawSmooth(const Image*, double, double, double, double, double, double, double, double, int) {}
void Image::stretchCopyFiltered(const Image*, int, int, int, int, int, int, int, int) {}
void Image::copyPattern(const Image*, int, int, int, int, int, int, uint32_t) {}
void Image::stretchDrawAdd(const Image*, int, int, int, int, int, int, int, int, int) {}
void Image::drawRotatedAdd(const Image*, int, int, int, int, int, int, int, int, int, int, float, int) {}
void Image::mapLevels(const Image*, int, int, int, int, int, int, int, int, int, int) {}
int Image::drawTinted(const Image*, int, int, int, int, int, int, uint32_t) { return 0; }
void Image::drawBoxBlurHorizontal(const Image*, int, int, int, int, int, int, int, int, int, int) {}
void Image::drawBoxBlurVertical(const Image*, int, int, int, int, int, int, int, int, int, int) {}
void Image::drawBoxBlurBlend(const Image*, int, int, int, int, int, int, int, int, int, int, int, int, int) {}
void Image::copyOpaque(const Image*, int, int, int, int, int, int) {}
void Image::copyWithAlpha(const Image*, int, int, int, int, int, int, int) {}
void Image::drawBoxBlur(const Image*, int, int, int, int, int, int, int, int, int, int, int, int, int) {}
void Image::drawWaveHorizontal(const Image*, int, int, int, int, int, int, int, int, int, int, int) {}
void Image::drawWaveVertical(const Image*, int, int, int, int, int, int, int, int, int, int, int) {}
void Image::adjustHsl(const Image*, int, int, int, int, int, int, int, int, int) {}
void Image::colorize(const Image*, int, int, int, int, int, int, int, int, int) {}
void Image::drawMonotone(const Image*, int, int, int, int, int, int, uint32_t) {}
void Image::drawMaskTransition(const Image*, int, int, int, int, int, int, const Image*, int, int, int) {}
void Image::drawMaskTransitionTable(const Image*, int, int, int, int, int, int, const Image*, int, int, int,
                                    const uint8_t*, int)
{
}
void Image::crossfade(const Image*, const Image*, int, int, int, int, int, int, int, int, int) {}
void Image::crossfadePattern(const Image*, const Image*, int, int, int, int, int, int, int, int, uint32_t) {}
void Image::crossfadeMasked(const Image*, const Image*, int, int, int, int, int, int, int, int, const Image*) {}
void Image::crossfadeAlpha(const Image*, const Image*, int, int, int, int, int, int, int, int, int) {}
uint32_t Image::getPixel(int, int) const { return 0; }
void Image::setPixel(int, int, uint32_t) {}

// Coordinates are origin-relative. With originX 2 and width 10, x = -2 is pixel 0 and gives 255,
// while x = 8 is pixel 10 and gives 0. The sums use 64 bits so that extreme inputs cannot wrap.
int Image::getAlpha(int x, int y) const
{
    const int64_t px = int64_t(x) + originX;
    const int64_t py = int64_t(y) + originY;
    return (px >= 0 && py >= 0 && px < width && py < height) ? 255 : 0;
}

void Image::blendPixel(int, int, uint32_t) {}
void Image::fillRectReplace(int, int, int, int, uint32_t) {}
void Image::tintRect(int, int, int, int, uint32_t) {}
void Image::fillRectAddWithAlpha(int, int, int, int, uint32_t, int) {}
void Image::fillRectAdd(int, int, int, int, uint32_t) {}
void Image::drawRect(int, int, int, int, uint32_t) {}
void Image::invertRect(int, int, int, int) {}
void Image::drawLine(int, int, int, int, uint32_t) {}
void Image::drawLineAdd(int, int, int, int, uint32_t) {}
void Image::drawCircle(int, int, int, uint32_t) {}
void Image::fillCircle(int, int, int, uint32_t) {}
void Image::blendBlit(const Image*, int, int, int, int, int, int, int, int) {}
void Image::blendStretch(const Image*, int, int, int, int, int, int, int, int, int, int) {}
void Image::blendAffine(const Image*, const nuvo::math::vecmath::Matrix3&, int, int, int, int, int, int, bool) {}
void Image::blendProjective(const Image*, const nuvo::math::vecmath::Matrix3&, int, int, int, int, int, int, bool) {}
void Image::blendFill(int, int, int, int, uint32_t, int) {}
void Image::blendNoise(int, int, int, int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int) {}
void Image::blendNoise2(int, int, int, int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int) {}

void Image::drawImageAt(Image& target, const Image* src, int x, int y)
{
    if (src == nullptr) {
        return;
    }
    // Draws the whole source, passing its pixel 0 as source position -originX and shifting the
    // destination by the same amount, so the source's coordinate 0 lands at (x, y).
    target.draw(src, x - src->originX, y - src->originY, -src->originX, -src->originY, src->width, src->height);
}

int Image::drawMaskAt(Image& target, int x, int y, uint32_t rgb, int alpha, const Image* mask)
{
    if (mask == nullptr) {
        return 0;
    }
    // The mask is placed the same way drawImageAt places a source. The result is always 0,
    // including when the mask is null.
    target.fillMaskWithOpacity(x - mask->originX, y - mask->originY, -mask->originX, -mask->originY, mask->width,
                               mask->height, rgb, alpha, mask);
    return 0;
}

void Image::fillRectArgb(Image& target, int x, int y, int w, int h, uint32_t argb)
{
    // Splits ARGB into the colour and opacity arguments: 0x80FF0000 becomes colour 0xFF0000 with
    // alpha 128.
    target.fillRect(x, y, w, h, argb & 0xFFFFFF, static_cast<int>(argb >> 24));
}

namespace {

// A half-open pixel rectangle; a zero or negative extent on either axis counts as empty.
struct PixelRect {
    int x0, y0, x1, y1; // [x0, x1) x [y0, y1)
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

} // namespace

void Image::crossfadeAlphaRegions(const Image* srcA, const Image* srcB, int dx, int dy, int ax, int ay, int bx,
                                  int by, int w, int h, int t)
{
    // t is the weight of b and 255 - t the weight of a, so 0 shows only a and 255 only b.
    t = std::clamp(t, 0, 255);
    // The clip routine needs two images; a missing source stands for an
    // empty one.
    const Image none(nullptr, nullptr, 0, 0, 0, 0);
    const Image& a = srcA != nullptr ? *srcA : none;
    const Image& b = srcB != nullptr ? *srcB : none;
    // Drawing only goes ahead when the clip routine accepts the destination and both source
    // rectangles.
    if (!clipCrossfadeRects(*this, a, b, dx, dy, ax, ay, bx, by, w, h)) {
        return;
    }
    // dest and the rectangles below are in destination pixel indices. They are turned into
    // origin-relative coordinates only when calling the drawing methods.
    const PixelRect dest{dx, dy, dx + w, dy + h};
    auto sourceRect = [&](const Image& s, int sx, int sy) {
        // The source rectangle clipped to the source, in destination pixels.
        const int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
        // Computed in 64 bits so sx + w cannot overflow. For example, sx = -3, w = 10 on a 5-wide
        // source keeps source x from 0 to 5, which is destination dx + 3 to dx + 8.
        const int64_t x1 = std::min<int64_t>(int64_t(sx) + w, s.width);
        const int64_t y1 = std::min<int64_t>(int64_t(sy) + h, s.height);
        if (x0 >= x1 || y0 >= y1) {
            return PixelRect{0, 0, 0, 0};
        }
        return PixelRect{static_cast<int>(x0 + dx - sx), static_cast<int>(y0 + dy - sy),
                         static_cast<int>(x1 + dx - sx), static_cast<int>(y1 + dy - sy)};
    };
    const PixelRect ra = sourceRect(a, ax, ay);
    const PixelRect rb = sourceRect(b, bx, by);
    // A source that is clipped away, or that has zero weight, is not drawn; the pixels it would
    // have covered are cleared instead.
    const bool useA = !ra.empty() && t != 255;
    const bool useB = !rb.empty() && t != 0;

    auto clear = [&](const PixelRect& r) {
        if (!r.empty()) {
            // Replacing with 0 makes those pixels fully transparent black; blending would leave
            // the old contents visible.
            fillRectReplace(r.x0 - originX, r.y0 - originY, r.x1 - r.x0, r.y1 - r.y0, 0);
        }
    };
    auto copyFrom = [&](const Image& s, int sx, int sy, const PixelRect& r, int alpha) {
        // The source position is the destination pixel's offset from dx, added to sx and converted
        // by the source's own origin.
        copyWithAlpha(&s, r.x0 - originX, r.y0 - originY, r.x0 - dx + sx - s.originX, r.y0 - dy + sy - s.originY,
                      r.x1 - r.x0, r.y1 - r.y0, alpha);
    };
    // Clears the four bands of dest outside box: above, left, right and below. Together with box
    // they cover dest exactly once.
    auto clearAround = [&](const PixelRect& box) {
        clear({dest.x0, dest.y0, dest.x1, box.y0});
        clear({dest.x0, box.y0, box.x0, box.y1});
        clear({box.x1, box.y0, dest.x1, box.y1});
        clear({dest.x0, box.y1, dest.x1, dest.y1});
    };

    if (!useA && !useB) {
        clear(dest);
        return;
    }
    // With just one usable source, its rectangle is copied at its weight and everything else in
    // dest is cleared.
    if (useA != useB) {
        const PixelRect& r = useA ? ra : rb;
        if (useA) {
            copyFrom(a, ax, ay, r, 255 - t);
        } else {
            copyFrom(b, bx, by, r, t);
        }
        clearAround(r);
        return;
    }
    // The sorted edges of both rectangles cut their bounding box into a 3 x 3 grid. No rectangle
    // edge crosses a cell, so testing a cell's top-left corner decides the whole cell.
    int xs[4] = {ra.x0, ra.x1, rb.x0, rb.x1};
    int ys[4] = {ra.y0, ra.y1, rb.y0, rb.y1};
    std::sort(xs, xs + 4);
    std::sort(ys, ys + 4);
    auto inside = [](const PixelRect& r, int x, int y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; };
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const PixelRect cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
            if (cell.empty()) {
                continue;
            }
            const bool inA = inside(ra, cell.x0, cell.y0);
            const bool inB = inside(rb, cell.x0, cell.y0);
            // Cells covered by both sources are crossfaded, cells covered by one are copied at
            // that source's weight, and the rest are cleared.
            if (inA && inB) {
                crossfadeAlpha(&a, &b, cell.x0 - originX, cell.y0 - originY, cell.x0 - dx + ax - a.originX,
                               cell.y0 - dy + ay - a.originY, cell.x0 - dx + bx - b.originX,
                               cell.y0 - dy + by - b.originY, cell.x1 - cell.x0, cell.y1 - cell.y0, t);
            } else if (inA) {
                copyFrom(a, ax, ay, cell, 255 - t);
            } else if (inB) {
                copyFrom(b, bx, by, cell, t);
            } else {
                clear(cell);
            }
        }
    }
    // The part of dest outside the bounding box of both rectangles is cleared last.
    clearAround({xs[0], ys[0], xs[3], ys[3]});
}

} // namespace nuvo::image

/*
 * Paints and hit-tests the shapes that widgets draw: a single image, a nine-part tiled image, a
 * bordered filled rectangle, a rounded rectangle, a check box, a pair of circles and a triangle
 * inside a filled rectangle. Image shapes get their images from one shared loader slot; they load
 * on the first acquire and drop them on the last release, counting the calls in between. The paint
 * routines work in 64-bit coordinates and clamp each value to 32 bits just before calling into the
 * image. Loops over tiles, rows or strokes start and stop at the area the target can currently
 * write, so their cost follows the clip and not the shape's size.
 */
#include "ui/wui/Shape.h"

#include "image/RoundRect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace nuvo::wui {

using nuvo::image::Color;
using nuvo::image::Image;
using nuvo::math::Rect;

namespace {

// A function-local static, so setImageLoader, getImageLoader and loadImage all share one slot that
// exists from its first use.
boost::shared_ptr<ImageLoader>& loaderSlot()
{
    static boost::shared_ptr<ImageLoader> loader;
    return loader;
}

bool contains(const Rect& r, int32_t px, int32_t py)
{
    // Half-open test. The right and bottom ends are summed in 64 bits, so a rectangle reaching
    // past INT32_MAX does not overflow. With x 10 and width 5, 14 is inside and 15 is not.
    return px >= r.x && py >= r.y && int64_t(px) < int64_t(r.x) + r.width && int64_t(py) < int64_t(r.y) + r.height;
}

uint32_t withAlpha(Color c, int32_t alpha)
{
    // Keeps the colour's RGB and puts the low 8 bits of alpha in the top byte.
    return (c.getARGB() & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha & 0xFF) << 24);
}

// Alpha 200 at opacity 128 gives 200 × 128 / 255 = 100.
int32_t scaledAlpha(Color c, int32_t opacity) { return c.getAlpha() * opacity / 255; }

// The area writes may reach, relative to the image's origin, as half-open bounds.
struct Visible {
    int64_t x0, y0, x1, y1;
};

Visible visibleArea(const Image& target)
{
    const Rect w = target.writableRect();
    const int64_t x0 = int64_t(w.x) - target.originX;
    const int64_t y0 = int64_t(w.y) - target.originY;
    // A negative writable width or height counts as zero, so the area is empty and callers draw
    // nothing.
    return {x0, y0, x0 + std::max(0, w.width), y0 + std::max(0, w.height)};
}

// The first position start + k × step (k >= 0) whose tile [p, p + step) reaches from.
int64_t firstTile(int64_t start, int64_t step, int64_t from)
{
    // A start of 10, a step of 4 and a from of 21 give 10 + 11 / 4 × 4 = 18, whose tile [18, 22)
    // holds 21. The step must be positive; callers check it first.
    if (from <= start)
        return start;
    return start + (from - start) / step * step;
}

// Sizes read from a sheet add up as 32-bit values that wrap.
int32_t wrapSum(std::initializer_list<int64_t> terms)
{
    // Each term is cut to its low 32 bits and the sum wraps, so {INT32_MAX, 1} gives INT32_MIN
    // rather than a saturated value.
    uint32_t sum = 0;
    for (int64_t t : terms)
        sum += static_cast<uint32_t>(t);
    return static_cast<int32_t>(sum);
}

int32_t clampInt(int64_t v)
{
    // Saturates instead of wrapping, so coordinates far off the image stay off it.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Inclusive bounds; empty when lo > hi.
struct Range {
    // The default is empty, so `return {}` means there are no moves to draw.
    int64_t lo = 1, hi = 0;
    bool empty() const { return lo > hi; }
};

// The moves i in [0, count) for which the stroke (x0, y0) .. (x1, y1), moved
// up by i rows, may put a pixel inside the visible area. The stroke's rows
// over the visible columns (one column and two rows of slack for the pixel
// stepping) bound the answer; a few moves more than needed only draw nothing.
Range pairsReaching(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Visible& v, int64_t count)
{
    // Ordering the ends by x lets the clipped column span be xa..xb.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t xa = std::max(x0, v.x0 - 1), xb = std::min(x1, v.x1);
    if (xa > xb || v.y0 >= v.y1)
        return {};
    // A vertical stroke has no slope, so its own end rows bound it.
    double ya = double(y0), yb = double(y1);
    if (x1 != x0) {
        const double slope = double(y1 - y0) / double(x1 - x0);
        ya = double(y0) + slope * double(xa - x0);
        yb = double(y0) + slope * double(xb - x0);
    }
    const int64_t top = int64_t(std::floor(std::min(ya, yb))) - 2;
    const int64_t bottom = int64_t(std::ceil(std::max(ya, yb))) + 2;
    // Row y - i is visible when v.y0 <= y - i < v.y1.
    Range r{std::max<int64_t>(0, top - v.y1 + 1), std::min<int64_t>(count - 1, bottom - v.y0)};
    return r;
}

} // namespace

// The base shape loads nothing, so its acquire and release do nothing.
Shape::~Shape() = default;
void Shape::acquire() {}
void Shape::release() {}

ImageLoader::~ImageLoader() = default;

nuvo::image::ImagePtr loadImage(int32_t imageId)
{
    // Holds its own reference to the loader for the call. With no loader set, the result is an
    // empty image, which the image shapes treat as not loaded.
    const boost::shared_ptr<ImageLoader> loader = loaderSlot();
    if (!loader)
        return {};
    return loader->load(imageId);
}

// Affects only later loads; images that shapes already hold stay with them.
void setImageLoader(const boost::shared_ptr<ImageLoader>& loader) { loaderSlot() = loader; }

boost::shared_ptr<ImageLoader> getImageLoader() { return loaderSlot(); }

// ---- SingleImageShape

void SingleImageShape::acquire()
{
    // Only the first acquire loads; a failed load leaves the image empty, so paint draws nothing
    // and hitTest accepts the whole rectangle.
    if (useCount++ == 0)
        image = loadImage(imageId);
}

void SingleImageShape::release()
{
    // Extra releases are ignored, so the count never goes below zero.
    if (useCount <= 0)
        return;
    if (--useCount == 0)
        image.reset();
}

void SingleImageShape::paint(Image& target, const Rect& rect, int32_t opacity)
{
    // Paint does nothing before the first acquire or after the last release.
    if (!image)
        return;
    // The image's origin lands on the corner, as the hit test and the minimum
    // sizes count it.
    target.drawWithOpacity(image.get(), clampInt(int64_t(rect.x) - image->originX),
                           clampInt(int64_t(rect.y) - image->originY), -image->originX, -image->originY, image->width,
                           image->height, opacity);
}

bool SingleImageShape::hitTest(int32_t x, int32_t y, const Rect& rect)
{
    if (!contains(rect, x, y))
        return false;
    if (!image)
        return true;
    // The point is taken relative to the rectangle's corner. It hits only if that pixel's alpha
    // reaches thresholdOpacity.
    return image->getAlpha(x - rect.x, y - rect.y) >= thresholdOpacity;
}

int32_t SingleImageShape::getMinWidth()
{
    // A negative origin adds its size: width 20 with originX -4 gives 24, and with originX 3 gives
    // 20.
    return image ? wrapSum({image->width, std::max<int64_t>(0, -int64_t(image->originX))}) : 0;
}

int32_t SingleImageShape::getMinHeight()
{
    return image ? wrapSum({image->height, std::max<int64_t>(0, -int64_t(image->originY))}) : 0;
}

// ---- TiledImageShape

void TiledImageShape::acquire()
{
    // The first acquire loads every part, then caches the sizes: the corner widths from the two
    // top corners, the top and bottom heights from the two left corners, the tile width from Top
    // and the tile height from Left. A part that fails to load counts as zero.
    if (useCount++ != 0)
        return;
    for (size_t i = 0; i < images.size(); ++i)
        images[i] = loadImage(imageIds[i]);
    auto w = [&](Part p) { return images[p] ? images[p]->width : 0; };
    auto h = [&](Part p) { return images[p] ? images[p]->height : 0; };
    leftWidth = w(LeftTop);
    rightWidth = w(RightTop);
    topHeight = h(LeftTop);
    bottomHeight = h(LeftBottom);
    tileWidth = w(Top);
    tileHeight = h(Left);
}

void TiledImageShape::release()
{
    if (useCount <= 0)
        return;
    if (--useCount != 0)
        return;
    for (auto& image : images)
        image.reset();
    // The sizes are zeroed with the images, so while unloaded the minimum sizes report 0.
    leftWidth = rightWidth = topHeight = bottomHeight = tileWidth = tileHeight = 0;
}

bool TiledImageShape::allLoaded() const
{
    // Paint and hitTest need every one of the nine parts.
    return std::all_of(images.begin(), images.end(), [](const auto& i) { return static_cast<bool>(i); });
}

void TiledImageShape::paint(Image& target, const Rect& rect, int32_t)
{
    if (!allLoaded())
        return;
    // x1..x2 and y1..y2 are the spans between the corners; the right and bottom corners sit flush
    // with the rectangle's far edges.
    const int64_t x = rect.x;
    const int64_t y = rect.y;
    const int64_t x1 = x + leftWidth;
    const int64_t x2 = x + rect.width - rightWidth;
    const int64_t y1 = y + topHeight;
    const int64_t y2 = y + rect.height - bottomHeight;
    auto at = [&](Part p, int64_t px, int64_t py) {
        Image::drawImageAt(target, images[p].get(), clampInt(px), clampInt(py));
    };
    at(LeftTop, x, y);
    at(RightTop, x2, y);
    at(LeftBottom, x, y2);
    at(RightBottom, x2, y2);

    // Each band visits only the tiles that meet the clip.
    if (tileWidth > 0) {
        // The clip to the band cuts the last tile at x2. The visible area is read after the clip
        // is set. With x1 10, tile width 4 and the visible left at 21, tiling starts at 18 so the
        // partly visible tile is still drawn.
        nuvo::image::ClipRectSaver clip(target, clampInt(x1), rect.y, clampInt(x2 - x1), rect.height);
        const Visible v = visibleArea(target);
        const int64_t end = std::min(x2, v.x1);
        for (int64_t t = firstTile(x1, tileWidth, v.x0); t < end; t += tileWidth) {
            at(Top, t, y);
            at(Bottom, t, y2);
        }
    }
    if (tileHeight > 0) {
        // The same scheme as the top and bottom band, down the left and right edges.
        nuvo::image::ClipRectSaver clip(target, rect.x, clampInt(y1), rect.width, clampInt(y2 - y1));
        const Visible v = visibleArea(target);
        const int64_t end = std::min(y2, v.y1);
        for (int64_t u = firstTile(y1, tileHeight, v.y0); u < end; u += tileHeight) {
            at(Left, x, u);
            at(Right, x2, u);
        }
    }
    if (tileWidth > 0 && tileHeight > 0) {
        // The centre is tiled as a grid. Every row reuses the same first column, found once.
        nuvo::image::ClipRectSaver clip(target, clampInt(x1), clampInt(y1), clampInt(x2 - x1), clampInt(y2 - y1));
        const Visible v = visibleArea(target);
        const int64_t endU = std::min(y2, v.y1);
        const int64_t endT = std::min(x2, v.x1);
        const int64_t startT = firstTile(x1, tileWidth, v.x0);
        for (int64_t u = firstTile(y1, tileHeight, v.y0); u < endU; u += tileHeight)
            for (int64_t t = startT; t < endT; t += tileWidth)
                at(Centre, t, u);
    }
}

bool TiledImageShape::hitTest(int32_t px, int32_t py, const Rect& rect)
{
    if (!contains(rect, px, py))
        return false;
    if (!allLoaded())
        return true;
    const int64_t x1 = int64_t(rect.x) + leftWidth;
    const int64_t x2 = int64_t(rect.x) + rect.width - rightWidth;
    const int64_t y1 = int64_t(rect.y) + topHeight;
    const int64_t y2 = int64_t(rect.y) + rect.height - bottomHeight;
    // Finds the point's row and column in the three-by-three grid and its offset inside that part.
    // In the middle bands the offset wraps by the tile size: with y1 10, tile height 6 and py 23,
    // ly is 13 % 6 = 1. A zero tile size there means a miss.
    int row;
    int64_t ly;
    if (py < y1) {
        row = 0;
        ly = int64_t(py) - rect.y;
    } else if (py >= y2) {
        row = 2;
        ly = py - y2;
    } else {
        if (tileHeight <= 0)
            return false;
        row = 1;
        ly = (py - y1) % tileHeight;
    }
    int col;
    int64_t lx;
    if (px < x1) {
        col = 0;
        lx = int64_t(px) - rect.x;
    } else if (px >= x2) {
        col = 2;
        lx = px - x2;
    } else {
        if (tileWidth <= 0)
            return false;
        col = 1;
        lx = (px - x1) % tileWidth;
    }
    static constexpr Part parts[3][3] = {
        {LeftTop, Top, RightTop},
        {Left, Centre, Right},
        {LeftBottom, Bottom, RightBottom},
    };
    // The part's pixel alpha decides the hit, as for a single image.
    return images[parts[row][col]]->getAlpha(clampInt(lx), clampInt(ly)) >= thresholdOpacity;
}

// Only the corners set the minimum; the tiled bands may shrink to nothing.
int32_t TiledImageShape::getMinWidth() { return wrapSum({leftWidth, rightWidth}); }
int32_t TiledImageShape::getMinHeight() { return wrapSum({topHeight, bottomHeight}); }

// ---- FilledRectShape

void FilledRectShape::paint(Image& target, const Rect& rect, int32_t opacity)
{
    if (rect.isEmpty())
        return;
    const int64_t x = rect.x;
    const int64_t y = rect.y;
    const int64_t w = rect.width;
    const int64_t h = rect.height;
    int64_t il = x + borderLeft;
    int64_t it = y + borderTop;
    int64_t iw = w - borderLeft - borderRight;
    int64_t ih = h - borderTop - borderBottom;
    // The inner edges are kept from passing the centre, so oversized borders meet at the middle.
    // With x 0, width 10 and both side borders 8, il becomes 5 and iw becomes 0: there is no body,
    // and the left and right borders get 5 pixels each.
    const int64_t cx = x + w / 2;
    const int64_t cy = y + h / 2;
    if (cx < il)
        il = cx;
    if (il + iw < cx)
        iw = cx - il;
    if (cy < it)
        it = cy;
    if (it + ih < cy)
        ih = cy - it;
    const int64_t ir = il + iw;
    const int64_t ib = it + ih;
    // Empty pieces are skipped. The colour's RGB and its alpha scaled by opacity go to fillRect as
    // separate arguments.
    auto fill = [&](int64_t fx, int64_t fy, int64_t fw, int64_t fh, Color c) {
        if (fw < 1 || fh < 1)
            return;
        target.fillRect(clampInt(fx), clampInt(fy), clampInt(fw), clampInt(fh), c.getARGB() & 0x00FFFFFFu,
                        scaledAlpha(c, opacity));
    };
    fill(il, it, iw, ih, bodyColor);
    // The top and bottom bands span the full width; the left and right bands fill only the height
    // between them.
    fill(x, y, w, it - y, topColor);
    fill(x, ib, w, y + h - ib, bottomColor);
    fill(x, it, il - x, ih, leftColor);
    fill(ir, it, x + w - ir, ih, rightColor);
}

bool FilledRectShape::hitTest(int32_t x, int32_t y, const Rect& rect) { return contains(rect, x, y); }

// ---- RoundRectShape

namespace {

// First weighted by its alpha × 127, second by its alpha × 128.
uint32_t mixCorner(uint32_t a, uint32_t b)
{
    // Equal full alphas give alpha 255 and channels (a × 127 + b × 128) / 255. If b is
    // transparent, a's channels are kept at alpha 127. Two transparent inputs give 0.
    const int64_t wa = int64_t(a >> 24) * 127;
    const int64_t wb = int64_t(b >> 24) * 128;
    const int64_t sum = wa + wb;
    if (sum == 0)
        return 0;
    auto channel = [&](int shift) {
        return static_cast<uint32_t>((int64_t((a >> shift) & 0xFF) * wa + int64_t((b >> shift) & 0xFF) * wb) / sum);
    };
    return static_cast<uint32_t>(sum / 255) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

} // namespace

void RoundRectShape::paint(Image& target, const Rect& rect, int32_t opacity)
{
    // Opacity below 1 draws nothing. Each colour's alpha is scaled by opacity before use.
    if (rect.isEmpty() || opacity < 1)
        return;
    const uint32_t l = withAlpha(leftColor, scaledAlpha(leftColor, opacity));
    const uint32_t t = withAlpha(topColor, scaledAlpha(topColor, opacity));
    const uint32_t r = withAlpha(rightColor, scaledAlpha(rightColor, opacity));
    const uint32_t b = withAlpha(bottomColor, scaledAlpha(bottomColor, opacity));
    const uint32_t body = withAlpha(bodyColor, scaledAlpha(bodyColor, opacity));
    const int64_t bw = borderWidth;
    // The body is inset by the border width on each side, and its radius shrinks by the same
    // amount.
    nuvo::image::fillRoundRect(target, clampInt(rect.x + bw), clampInt(rect.y + bw), clampInt(rect.width - 2 * bw),
                               clampInt(rect.height - 2 * bw), clampInt(int64_t(radius) - bw), body);
    if (borderWidth >= 1) {
        // Along the top the entries run corner, edge, corner; then the two sides; then corner,
        // edge, corner along the bottom. Each corner mixes its two neighbouring edge colours.
        const uint32_t colours[8] = {mixCorner(l, t), t, mixCorner(r, t), l, r, mixCorner(l, b), b, mixCorner(r, b)};
        nuvo::image::drawRoundRectFrame(target, rect.x, rect.y, rect.width, rect.height, radius, borderWidth,
                                        colours);
    }
}

bool RoundRectShape::hitTest(int32_t x, int32_t y, const Rect& rect) { return contains(rect, x, y); }

// ---- CheckedRectShape

void CheckedRectShape::paint(Image& target, const Rect& rect, int32_t opacity)
{
    const int64_t S = boxSize;
    const int64_t L = int64_t(rect.x) + boxMargin;
    // The box sits boxMargin in from the left and is centred vertically: a height of 20 with a box
    // size of 12 puts its top 4 below rect.y.
    const int64_t T = int64_t(rect.y) + (int64_t(rect.height) - S) / 2;
    if (bodyColor.getAlpha() != 0 && S - 2 >= 1)
        target.fillRect(clampInt(L + 1), clampInt(T + 1), clampInt(S - 2), clampInt(S - 2),
                        bodyColor.getARGB() & 0x00FFFFFFu, scaledAlpha(bodyColor, opacity));
    auto line = [&](Color c, int64_t lx, int64_t ly, int64_t lw, int64_t lh) {
        if (c.getAlpha() != 0 && lw >= 1 && lh >= 1)
            Image::fillRectArgb(target, clampInt(lx), clampInt(ly), clampInt(lw), clampInt(lh), c.getARGB());
    };
    line(leftColor, L, T, 1, S);
    line(topColor, L, T, S, 1);
    line(rightColor, L + S - 1, T, 1, S);
    line(bottomColor, L, T + S - 1, S, 1);
    if (checkColor.getAlpha() == 0)
        return;
    // The tick's points are fractions of the box size, and n (at least 1) is its thickness in
    // rows. A box size of 10 gives n 2 and the points (L+2, T+6), (L+4, T+8) and (L+8, T+4).
    const int64_t n = std::max<int64_t>(1, 2 * S / 10);
    const int64_t ax = L + 2 * S / 10;
    const int64_t bx = L + 4 * S / 10;
    const int64_t cx = L + 8 * S / 10;
    const int64_t ay = T + 6 * S / 10;
    const int64_t by = T + 8 * S / 10;
    const int64_t cy = T + 4 * S / 10;
    // Pair i is the two strokes moved up by i rows. Only the pairs whose
    // strokes can reach the clip are drawn, so a box far larger than the
    // target costs no more than one the target's size.
    const Visible v = visibleArea(target);
    Range first = pairsReaching(ax, ay, bx, by, v, n);
    Range second = pairsReaching(bx, by, cx, cy, v, n);
    // The ranges are sorted and merged when they overlap or touch, so each move is drawn once.
    // Each move draws both strokes, even if only one of them is visible.
    if (second.lo < first.lo)
        std::swap(first, second);
    if (!first.empty() && !second.empty() && second.lo <= first.hi + 1) {
        first.hi = std::max(first.hi, second.hi);
        second = {};
    }
    for (const Range& r : {first, second}) {
        for (int64_t i = r.lo; i <= r.hi; ++i) {
            target.drawLine(clampInt(ax), clampInt(ay - i), clampInt(bx), clampInt(by - i), checkColor.getARGB());
            target.drawLine(clampInt(bx), clampInt(by - i), clampInt(cx), clampInt(cy - i), checkColor.getARGB());
        }
    }
}

bool CheckedRectShape::hitTest(int32_t x, int32_t y, const Rect& rect) { return contains(rect, x, y); }
int32_t CheckedRectShape::getMinWidth() { return wrapSum({boxSize, boxMargin, boxMargin}); }
int32_t CheckedRectShape::getMinHeight() { return wrapSum({boxSize, boxMargin, boxMargin}); }

// ---- DoubleCircleShape

void DoubleCircleShape::paint(Image& target, const Rect& rect, int32_t)
{
    // The circles are centred circleMargin + outerRadius in from the left and halfway down;
    // opacity is not used. Fills come before lines and outer before inner, so the inner circle
    // covers the outer.
    const int32_t cx = clampInt(int64_t(rect.x) + circleMargin + outerRadius);
    const int32_t cy = clampInt(int64_t(rect.y) + rect.height / 2);
    if (outerFillColor.getAlpha() != 0)
        target.fillCircle(cx, cy, outerRadius, outerFillColor.getARGB());
    if (outerLineColor.getAlpha() != 0)
        target.drawCircle(cx, cy, outerRadius, outerLineColor.getARGB());
    if (innerFillColor.getAlpha() != 0)
        target.fillCircle(cx, cy, innerRadius, innerFillColor.getARGB());
    if (innerLineColor.getAlpha() != 0)
        target.drawCircle(cx, cy, innerRadius, innerLineColor.getARGB());
}

bool DoubleCircleShape::hitTest(int32_t x, int32_t y, const Rect& rect) { return contains(rect, x, y); }
// A diameter plus both margins plus 1: an outer radius of 5 and a margin of 2 give 15.
int32_t DoubleCircleShape::getMinWidth() { return wrapSum({outerRadius, circleMargin, outerRadius, circleMargin, 1}); }

// ---- TriangleInFilledRectShape

void TriangleInFilledRectShape::paint(Image& target, const Rect& rect, int32_t opacity)
{
    if (rect.isEmpty())
        return;
    FilledRectShape::paint(target, rect, opacity);
    // The rectangle is painted even when the triangle is skipped for a zero size or an
    // out-of-range direction.
    if (triangleWidth < 1 || triangleHeight < 1 || triangleDirection < 0 || triangleDirection > 3)
        return;
    const float W = static_cast<float>(triangleWidth);
    const float H = static_cast<float>(triangleHeight);
    const float left = static_cast<float>(rect.x) + static_cast<float>(rect.width) * 0.5f - W * 0.5f;
    const float top = static_cast<float>(rect.y) + static_cast<float>(rect.height) * 0.5f - H * 0.5f;
    const float right = left + W;
    const float bottom = top + H;
    const uint32_t colour = withAlpha(triangleColor, scaledAlpha(triangleColor, opacity));
    // a and b are the left and right ends of the current row's span, and da and db are their
    // change per row. Up grows from the middle point; Down shrinks from the full width. The
    // sideways cases keep one edge fixed and move the other 2W/H per row until it folds back at
    // the far side.
    float a = 0, b = 0, da = 0, db = 0;
    switch (triangleDirection) {
    case Up:
        a = b = (left + right) * 0.5f;
        da = -0.5f * W / H;
        db = 0.5f * W / H;
        break;
    case RightDir:
        a = b = left;
        db = 2 * W / H;
        break;
    case Down:
        a = left;
        b = right;
        da = 0.5f * W / H;
        db = -0.5f * W / H;
        break;
    default:
        a = b = right;
        da = -2 * W / H;
        break;
    }
    // Half a step ahead, so the edges are taken at each row's centre.
    a += 0.5f * da;
    b += 0.5f * db;
    const int64_t rowStart = static_cast<int64_t>(std::floor(top + 0.5f));
    const int64_t rowEnd = static_cast<int64_t>(std::floor(bottom + 0.5f));
    // Only the rows inside the clip are visited: rows above it are skipped by
    // moving the edges there at once (each edge folds back at most once).
    const Visible v = visibleArea(target);
    const int64_t from = std::max(rowStart, v.y0);
    const int64_t to = std::min(rowEnd, v.y1);
    if (from >= to)
        return;
    if (from > rowStart) {
        const float k = static_cast<float>(from - rowStart);
        a += k * da;
        b += k * db;
        // The fold: an edge that passes its bound is mirrored and turns back. With W and H both
        // 10, RightDir has db 2, and b runs left+1, +3, …, +9, then +11 folds to +9 with db -2.
        if (a < left) {
            a = 2 * left - a;
            da = -da;
        }
        if (b > right) {
            b = 2 * right - b;
            db = -db;
        }
    }
    for (int64_t r = from; r < to; ++r) {
        const int64_t x0 = static_cast<int64_t>(std::floor(a + 0.5f));
        const int64_t x1 = static_cast<int64_t>(std::floor(b + 0.5f));
        // Rows whose rounded span is empty draw nothing.
        if (x1 > x0)
            Image::fillRectArgb(target, clampInt(x0), clampInt(r), clampInt(x1 - x0), 1, colour);
        a += da;
        b += db;
        if (a < left) {
            a = 2 * left - a;
            da = -da;
        }
        if (b > right) {
            b = 2 * right - b;
            db = -db;
        }
    }
}

int32_t TriangleInFilledRectShape::getMinWidth()
{
    // The triangle, a margin on each side and 2 more pixels.
    return wrapSum({triangleWidth, triangleMargin, triangleMargin, 2});
}
int32_t TriangleInFilledRectShape::getMinHeight()
{
    return wrapSum({triangleHeight, triangleMargin, triangleMargin, 2});
}

} // namespace nuvo::wui

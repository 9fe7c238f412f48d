/*
 * Implements the image draw component. The drawing state holds current and pending image settings,
 * and a commit copies the pending values flagged in pendingImageChanges into the current ones.
 * When the source area or the transform changes, recomputeBounds maps the source corners through
 * the transform and rounds them to a pixel box, which becomes the owner's pending rectangle. It
 * also records whether the image fills that box exactly, and updateOpaque reads that flag. Drawing
 * maps the visible part of the box back into image space for prepareSource, then blits for
 * whole-number moves and draws projectively otherwise; pointer hits go back through the inverse
 * transform and test the pixel's alpha.
 */
#include "ui/compo/ImageDrawComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace nuvo::imagecompo {

using nuvo::math::vecmath::Vector2;

namespace {

// ceil(v - 0.5) with v first clamped to the int range; NaN gives INT32_MIN.
int32_t roundHalfDown(double v)
{
    if (std::isnan(v))
        return INT32_MIN;
    // The clamp keeps the cast below defined for any finite or infinite input.
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    // Exact halves go toward minus infinity: 2.5 gives ceil(2.0) = 2, 2.51 gives 3, and -0.5 gives
    // -1.
    return static_cast<int32_t>(std::ceil(v - 0.5));
}

// Saturating narrow: 3000000000 gives INT32_MAX, and -3000000000 gives INT32_MIN.
int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rectangle from left, top, right, bottom, each edge kept in the int range.
Rect rectFromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    const int32_t x = clampToInt32(left);
    const int32_t y = clampToInt32(top);
    // Width and height are measured from the clamped x and y, so edges 5 and 12 give x = 5, width
    // 7. A far-out left edge is first pulled to INT32_MIN and the width is counted from there.
    return Rect(x, y, clampToInt32(right - x), clampToInt32(bottom - y));
}

// Whether m only moves by whole numbers (tx, ty) that an int64 sum with an
// int32 holds exactly.
bool isWholeTranslation(const Matrix3& m, int64_t& tx, int64_t& ty)
{
    // The matrix is laid out for row vectors, with translation in the third row, as in
    // transformPointDouble. Any scale, shear or projective term rejects it.
    if (m.m[0][0] != 1.0f || m.m[0][1] != 0.0f || m.m[0][2] != 0.0f || m.m[1][0] != 0.0f || m.m[1][1] != 1.0f ||
        m.m[1][2] != 0.0f || m.m[2][2] != 1.0f)
        return false;
    const float x = m.m[2][0], y = m.m[2][1];
    constexpr float kLimit = 2147483648.0f;
    // The negated comparison also rejects NaN, and the trunc tests reject fractions: a move of 3.0
    // passes, 3.5 does not.
    if (!(std::fabs(x) <= kLimit && std::fabs(y) <= kLimit) || x != std::trunc(x) || y != std::trunc(y))
        return false;
    tx = static_cast<int64_t>(x);
    ty = static_cast<int64_t>(y);
    return true;
}

} // namespace

bool isIdentity(const Matrix3& m)
{
    // Exact comparison, with no tolerance.
    return m == Matrix3::identity();
}

void transformPointDouble(const Matrix3& m, double x, double y, double& outX, double& outY)
{
    double X = x * m.m[0][0] + y * m.m[1][0] + m.m[2][0];
    double Y = x * m.m[0][1] + y * m.m[1][1] + m.m[2][1];
    const double W = x * m.m[0][2] + y * m.m[1][2] + m.m[2][2];
    if (W != 1.0) {
        if (X != 0.0)
            X /= W;
        if (Y != 0.0)
            Y /= W;
    }
    outX = X;
    outY = Y;
}

// ---- the drawing state ----

ImageDrawComponentImpl::ImageDrawComponentImpl(Component* o) : owner(o) {}

ImageDrawComponentImpl::~ImageDrawComponentImpl() = default;

void ImageDrawComponentImpl::prepareSource(const Rect&) {}

Rect ImageDrawComponentImpl::getSourceRect() const
{
    // Without an image the source rectangle is empty, and nothing is drawn or bounded.
    if (!image)
        return Rect();
    // The image area starts at minus its origin: a 100 x 50 image with origin (10, 5) covers (-10,
    // -5, 100, 50).
    Rect area(-image->originX, -image->originY, image->width, image->height);
    if (useSourceRect)
        area = Rect::intersect(area, Rect(sourceX, sourceY, sourceWidth, sourceHeight));
    return area.isEmpty() ? Rect() : area;
}

void ImageDrawComponentImpl::setTransform(const Matrix3& matrix)
{
    // An unchanged matrix does nothing: no recompute and no redraw.
    if (matrix == transform)
        return;
    transform = matrix;
    // The inverse is kept in step here because mapToImage and hitTestImage read it.
    Matrix3::invert(inverseTransform, matrix);
    // Bounds go first because updateOpaque reads the exactRect that recomputeBounds sets.
    recomputeBounds();
    updateOpaque();
    // The owner's virtual commit reaches commitImageChanges. With no image bits pending, that
    // falls through to Component's commit, which applies the pending rectangle. When that commit
    // invalidated nothing, the content still changed, so the whole component is redrawn.
    if (!owner->commitPendingChanges())
        owner->invalidate();
}

bool ImageDrawComponentImpl::commitImageChanges()
{
    const int32_t bits = pendingImageChanges;
    // Called by qualified name so the ImageDrawComponent override, which leads back here, is not
    // re-entered.
    if (bits == 0)
        return owner->Component::commitPendingChanges();
    bool boundsChanged = false;
    bool contentChanged = false;
    if (bits & kPendingImage) {
        // A new image always counts as a bounds and content change, even when it equals the old
        // pointer.
        image = std::move(pendingImage);
        pendingImage.reset();
        boundsChanged = contentChanged = true;
    }
    if ((bits & kPendingBlendMode) && pendingBlendMode != blendMode) {
        blendMode = pendingBlendMode;
        contentChanged = true;
    }
    if ((bits & kPendingOpacity) && pendingOpacity != opacity) {
        opacity = pendingOpacity;
        contentChanged = true;
    }
    if ((bits & kPendingTransform) && !(pendingTransform == transform)) {
        transform = pendingTransform;
        Matrix3::invert(inverseTransform, transform);
        boundsChanged = contentChanged = true;
    }
    // Each source-rectangle field changes the area that recomputeBounds maps, so any real change
    // marks bounds as well as content.
    auto take = [&](int32_t bit, auto& field, const auto& pending) {
        if ((bits & bit) && pending != field) {
            field = pending;
            boundsChanged = contentChanged = true;
        }
    };
    take(kPendingUseSourceRect, useSourceRect, pendingUseSourceRect);
    take(kPendingSourceX, sourceX, pendingSourceX);
    take(kPendingSourceY, sourceY, pendingSourceY);
    take(kPendingSourceWidth, sourceWidth, pendingSourceWidth);
    take(kPendingSourceHeight, sourceHeight, pendingSourceHeight);
    if ((bits & kPendingInterpolation) && pendingInterpolation != interpolation) {
        interpolation = pendingInterpolation;
        contentChanged = true;
    }
    // A bounds recompute is always followed by updateOpaque, since exactRect may change. Without
    // it, only the opacity and blend mode changes can alter the opaque flag.
    if (boundsChanged) {
        recomputeBounds();
        updateOpaque();
    } else if (contentChanged) {
        updateOpaque();
    }
    // This applies the pending rectangle that setPendingBounds wrote.
    bool result = owner->Component::commitPendingChanges();
    if (!result && contentChanged) {
        owner->invalidate();
        result = true;
    }
    // Only the bits are cleared; the pending values stay and are compared again at the next
    // commit.
    pendingImageChanges = 0;
    return result;
}

void ImageDrawComponentImpl::recomputeBounds()
{
    const Rect s = getSourceRect();
    // Same source area and transform as last time: the stored bounds and exactRect still hold, and
    // only the pending rectangle is written again.
    if (boundsKnown_ && s == boundsSource_ && transform == boundsTransform_) {
        setPendingBounds();
        return;
    }
    boundsKnown_ = true;
    boundsSource_ = s;
    boundsTransform_ = transform;
    bounds = Rect();
    exactRect = false;
    if (!s.isEmpty()) {
        const double left = s.x, top = s.y;
        const double right = double(s.x) + s.width, bottom = double(s.y) + s.height;
        const double xs[4] = {left, right, right, left};
        const double ys[4] = {top, top, bottom, bottom};
        Vector2 p[4];
        bool finite = true;
        for (int i = 0; i < 4; ++i) {
            // The corners pass through the float transform, so large coordinates lose precision
            // before rounding.
            transform.transformPoint(p[i], Vector2(static_cast<float>(xs[i]), static_cast<float>(ys[i])));
            finite = finite && std::isfinite(p[i].x) && std::isfinite(p[i].y);
        }
        // A corner that is no number has no place: nothing is drawn.
        if (finite) {
            int64_t cx[4], cy[4];
            for (int i = 0; i < 4; ++i) {
                cx[i] = roundHalfDown(p[i].x);
                cy[i] = roundHalfDown(p[i].y);
            }
            // The box spans the extreme rounded corners. Identity over (0, 0, 10, 10) gives
            // corners (0, 0), (10, 0), (10, 10), (0, 10) and the box (0, 0, 10, 10).
            bounds = rectFromEdges(*std::min_element(cx, cx + 4), *std::min_element(cy, cy + 4),
                                   *std::max_element(cx, cx + 4), *std::max_element(cy, cy + 4));
            if (bounds.isEmpty()) {
                bounds = Rect();
            } else {
                // Both corner triangles span the whole box only when the
                // image is the box, unmirrored and turned by quarter turns.
                const __int128 area = static_cast<__int128>(bounds.width) * bounds.height;
                const int64_t ax = cx[2] - cx[1], ay = cy[2] - cy[1];
                const int64_t bx = cx[1] - cx[0], by = cy[1] - cy[0];
                const int64_t qx = cx[3] - cx[2], qy = cy[3] - cy[2];
                // For that identity box: ax = 0, ay = 10, bx = 10, by = 0, qx = -10, qy = 0, so
                // first = 100 and second = 100, matching the area of 100. Mirrored in x, the
                // corners (0, 0), (-10, 0), (-10, 10), (0, 10) give first = -100, and exactRect
                // stays false. A 45-degree turn gives a diamond whose triangles are smaller than
                // its box.
                const __int128 first = static_cast<__int128>(ay) * bx - static_cast<__int128>(by) * ax;
                const __int128 second = static_cast<__int128>(qy) * ax - static_cast<__int128>(ay) * qx;
                if (first == area && second == area) {
                    double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
                    for (int i = 1; i < 4; ++i) {
                        minX = std::min<double>(minX, p[i].x);
                        maxX = std::max<double>(maxX, p[i].x);
                        minY = std::min<double>(minY, p[i].y);
                        maxY = std::max<double>(maxY, p[i].y);
                    }
                    const double bl = bounds.x, bt = bounds.y;
                    const double br = double(bounds.x) + bounds.width, bb = double(bounds.y) + bounds.height;
                    // The unrounded float corners must lie within 0.499 of the box edges, so a
                    // sub-pixel shift the rounding hid still leaves exactRect false.
                    exactRect = std::fabs(minX - bl) < 0.499 && std::fabs(minY - bt) < 0.499 &&
                                std::fabs(maxX - br) < 0.499 && std::fabs(maxY - bb) < 0.499;
                }
            }
        }
    }
    setPendingBounds();
}

void ImageDrawComponentImpl::setPendingBounds()
{
    owner->pendingRect = bounds;
    // A rectangle equal to the current one would change nothing at the
    // commit; without the bit, a commit with nothing else pending (a new
    // picture of the same size) returns at once.
    if (!(bounds == owner->rect))
        owner->pendingChanges |= kPendingRect;
}

void ImageDrawComponentImpl::updateOpaque()
{
    const int format = image ? image->getFormat() : nuvo::image::kFormatNone;
    // The owner is opaque only at full opacity, blend mode 0, with an exact fit and an image whose
    // format is kFormatRgb or kFormatByte.
    owner->opaque = opacity >= 255 && blendMode == 0 && exactRect && image &&
                    (format == nuvo::image::kFormatRgb || format == nuvo::image::kFormatByte);
}

void ImageDrawComponentImpl::drawImage(nuvo::image::Image& target)
{
    if (!image)
        return;
    const Rect s = getSourceRect();
    // Empty bounds: nothing of the image lands on a pixel, or the transform
    // gives no usable corner.
    if (s.isEmpty() || bounds.isEmpty())
        return;
    // The target's clip is shifted by minus its origin, putting it in the same space as bounds.
    const Rect clip = Rect::translated(target.clipRect, nuvo::math::detail::wrapSub(0, target.originX),
                                      nuvo::math::detail::wrapSub(0, target.originY));
    Rect needed = Rect::intersect(clip, bounds);
    Rect region;
    // A whole-number move (tx, ty): Matrix3::invert makes its inverse the
    // move by exactly (-tx, -ty), so one test serves both directions.
    int64_t tx = 0, ty = 0;
    const bool wholeMove = isWholeTranslation(transform, tx, ty);
    if (!needed.isEmpty()) {
        const int32_t right = clampToInt32(int64_t(needed.x) + needed.width);
        const int32_t bottom = clampToInt32(int64_t(needed.y) + needed.height);
        int64_t l, t, r, b;
        if (wholeMove) {
            // mapToImage's answer without the doubles: a pixel centre moved
            // back by a whole number rounds to the moved pixel.
            l = clampToInt32(needed.x - tx);
            // These are the edges of needed shifted back by the move. For a move of (5, 3), needed
            // (10, 10, 4, 4) gives image edges 5, 7, 9, 11.
            t = clampToInt32(needed.y - ty);
            r = clampToInt32(right - tx);
            b = clampToInt32(bottom - ty);
        } else {
            // For any other transform, the four corners of needed go through the inverse, and
            // their extremes bound the image pixels read.
            const Point q[4] = {mapToImage(needed.x, needed.y), mapToImage(right, needed.y),
                                mapToImage(right, bottom), mapToImage(needed.x, bottom)};
            l = r = q[0].x;
            t = b = q[0].y;
            for (const Point& c : q) {
                l = std::min<int64_t>(l, c.x);
                t = std::min<int64_t>(t, c.y);
                r = std::max<int64_t>(r, c.x);
                b = std::max<int64_t>(b, c.y);
            }
        }
        // The region is widened by 16 on every side, with each edge kept in the int range. When
        // needed is empty, region stays an empty Rect.
        region = rectFromEdges(l - 16, t - 16, r + 16, b + 16);
    }
    // Called on every draw that gets this far, including one whose region is empty because the
    // clip misses the bounds.
    prepareSource(region);
    const int32_t drawOpacity = std::clamp(opacity, 0, 255);
    if (wholeMove) {
        // What the projective draw comes to for a whole-number move: a blit
        // to the source corner rounded through a float, which is the corner
        // itself while the float holds it and its half exactly.
        constexpr int64_t kExact = int64_t(1) << 22;
        // dx and dy are where the source corner lands on the target. For s.x = -10 and tx = 50,
        // the blit starts at x = 40.
        const int64_t dx = s.x + tx, dy = s.y + ty;
        if (dx > -kExact && dx < kExact && dy > -kExact && dy < kExact) {
            target.blendBlit(image.get(), int32_t(dx), int32_t(dy), s.x, s.y, s.width, s.height, drawOpacity,
                             blendMode);
            return;
        }
    }
    // This draws every other transform, and also whole moves whose corner lies at 2^22 or farther
    // from zero. A true interpolation of 1 is passed on as the flag.
    target.blendProjective(image.get(), transform, s.x, s.y, s.width, s.height, drawOpacity, blendMode,
                           interpolation == 1);
}

Point ImageDrawComponentImpl::mapToImage(int32_t px, int32_t py) const
{
    double x, y;
    // Pixel centres are mapped: with the identity, px = 3 becomes 3.5 and rounds half down back to
    // 3.
    transformPointDouble(inverseTransform, px + 0.5, py + 0.5, x, y);
    return Point(roundHalfDown(x), roundHalfDown(y));
}

Point ImageDrawComponentImpl::mapFromImage(int32_t px, int32_t py) const
{
    double x, y;
    transformPointDouble(transform, px + 0.5, py + 0.5, x, y);
    return Point(roundHalfDown(x), roundHalfDown(y));
}

bool ImageDrawComponentImpl::hitTestImage(int32_t px, int32_t py) const
{
    // With the test switched off, or no image, every point inside the rectangle hits.
    if (hitOpacity == 0 || !image)
        return true;
    const Point p = mapToImage(px, py);
    // A hit needs the mapped pixel's alpha to reach hitOpacity. With hitOpacity 128, alpha 127
    // misses and 128 hits.
    return image->getAlpha(p.x, p.y) >= hitOpacity;
}

// ---- the component ----

ImageDrawComponent::ImageDrawComponent() : ImageDrawComponentImpl(this) {}

ImageDrawComponent::~ImageDrawComponent() = default;

bool ImageDrawComponent::commitPendingChanges()
{
    // The component's commit, draw and hit test all forward to the drawing state of its second
    // base.
    return commitImageChanges();
}

void ImageDrawComponent::drawSelf(nuvo::image::Image& target)
{
    drawImage(target);
}

bool ImageDrawComponent::hitTest(int32_t px, int32_t py)
{
    return hitTestImage(px, py);
}

} // namespace nuvo::imagecompo

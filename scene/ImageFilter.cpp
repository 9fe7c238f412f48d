/*
 * Implements rectangle arithmetic on 64-bit extents and a set of layer image filters that draw a
 * source image into a destination image. Extents keep an origin (negated left and top) plus a
 * size, and each filter turns the extent it works on into 32-bit areas before calling the image
 * operations, giving up with false when a value does not fit. The Filter base keeps one integer
 * value per declared parameter, starting at its default. Subclasses override how far output
 * spreads past input, when they change nothing, and applyPart, which does the drawing.
 * createFilter builds a filter from its type name.
 */
#include "scene/ImageFilter.h"

#include "image/ImageBS.h"
#include "image/raster/FloatConvert.h"
#include "scene/ImageResource.h"
#include "scene/LayerImageLimits.h"

#include <algorithm>
#include <cstring>

namespace qel::imagefilter {

using nuvo::image::fitsInt32;
using nuvo::image::Image;
using nuvo::image::ImagePtr;

// A null image gives the empty extent; otherwise the image's own origin and size are taken as they
// stand.
Extent extentOf(const Image* image)
{
    if (!image)
        return {};
    return {image->originX, image->originY, image->width, image->height};
}

// Extents store origins, so a rectangle's left and top are kept negated: left 5, top -2 becomes
// origin (-5, 2).
Extent extentOfArea(int64_t left, int64_t top, int64_t width, int64_t height)
{
    return {-left, -top, width, height};
}

// Compares left/top edges and far edges. For example, a at left 0 width 10 and b at left 6 width
// 10 give left 6, right 10, width 4. An empty operand or no overlap gives the empty extent.
Extent intersect(const Extent& a, const Extent& b)
{
    const int64_t left = std::max(a.left(), b.left()), top = std::max(a.top(), b.top());
    const int64_t right = std::min(a.left() + a.w, b.left() + b.w);
    const int64_t bottom = std::min(a.top() + a.h, b.top() + b.h);
    if (a.empty() || b.empty() || right <= left || bottom <= top)
        return {};
    return extentOfArea(left, top, right - left, bottom - top);
}

// An empty operand adds nothing, so the result is the bounding box of the non-empty ones, or empty
// when both are empty.
Extent unite(const Extent& a, const Extent& b)
{
    if (a.empty())
        return b.empty() ? Extent {} : b;
    if (b.empty())
        return a;
    const int64_t left = std::min(a.left(), b.left()), top = std::min(a.top(), b.top());
    const int64_t right = std::max(a.left() + a.w, b.left() + b.w);
    const int64_t bottom = std::max(a.top() + a.h, b.top() + b.h);
    return extentOfArea(left, top, right - left, bottom - top);
}

// An empty b counts as contained in anything, even in an empty a.
bool contains(const Extent& a, const Extent& b)
{
    if (b.empty())
        return true;
    return !a.empty() && b.left() >= a.left() && b.top() >= a.top() && b.left() + b.w <= a.left() + a.w &&
           b.top() + b.h <= a.top() + a.h;
}

namespace {

// The area of an extent as image-operation arguments; false when a coordinate
// or its far edge does not fit 32 bits.
struct Area {
    int x, y, w, h;
};

// Both edges are checked, not just left and width, so that an operation adding x and w stays in 32
// bits. On failure a is left unchanged.
bool toArea(const Extent& e, Area& a)
{
    if (!fitsInt32(e.left()) || !fitsInt32(e.top()) || !fitsInt32(e.w) || !fitsInt32(e.h) ||
        !fitsInt32(e.left() + e.w) || !fitsInt32(e.top() + e.h))
        return false;
    a = {int(e.left()), int(e.top()), int(e.w), int(e.h)};
    return true;
}

// Clamps a 64-bit value into the 32-bit range instead of wrapping it.
int saturate(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Raising the origin by r moves the left edge out by r, and the width grows by r on each side:
// left 0, width 10, rx 3 gives left -3, width 16. An empty extent stays empty.
Extent grow(const Extent& e, int64_t rx, int64_t ry)
{
    if (e.empty())
        return {};
    return {e.x + rx, e.y + ry, e.w + 2 * rx, e.h + 2 * ry};
}

// The whole extent of a drawable, non-empty source as an area.
bool sourceArea(const Image* src, const Extent& whole, Area& a)
{
    // False for a null, empty or non-RGB/ARGB source, an empty extent, or one that does not fit 32
    // bits.
    return isDrawableSource(src) && !whole.empty() && toArea(whole, a);
}

} // namespace

// --- Filter ------------------------------------------------------------------

Filter::Filter(std::vector<Param> params) : params_(std::move(params))
{
    // One value per parameter, in declaration order, so indexes into params_ and values_ match.
    values_.reserve(params_.size());
    for (const Param& p : params_)
        values_.push_back(p.defaultValue);
}

Filter::~Filter() = default;

const LayerChannelInfo* Filter::getParamInfo(int32_t i) const
{
    // An index out of range gives null rather than failing.
    return i >= 0 && i < getParamCount() ? params_[size_t(i)].info : nullptr;
}

int32_t Filter::getParamCount() const { return int32_t(params_.size()); }

// An index out of range reads as 0.
int32_t Filter::getParam(int32_t i) const { return i >= 0 && i < getParamCount() ? values_[size_t(i)] : 0; }

bool Filter::setParam(int32_t i, int32_t value)
{
    // False both for a bad index and for an unchanged value, so overriding setParams only react to
    // a real change.
    if (i < 0 || i >= getParamCount() || values_[size_t(i)] == value)
        return false;
    values_[size_t(i)] = value;
    return true;
}

Extent Filter::getOutputRect(const Extent& input) const { return input; }

Extent Filter::getInputRect(const Extent& output) const { return output; }

bool Filter::isFullCover() const { return false; }

ImagePtr Filter::getImage() const { return {}; }

// Works over the source's whole extent; a null source gives an empty extent.
bool Filter::apply(Image& dst, const Image* src) { return applyPart(dst, src, extentOf(src)); }

bool isDrawableSource(const Image* image)
{
    // Only RGB or ARGB images of at least 1×1 count as drawable.
    if (!image || image->width < 1 || image->height < 1)
        return false;
    const int format = image->getFormat();
    return format == nuvo::image::kFormatRgb || format == nuvo::image::kFormatArgb;
}

// --- Box blur ----------------------------------------------------------------

BoxBlurFilter::BoxBlurFilter()
    : Filter({{0, &kChannelInfoNumber}, {0, &kChannelInfoNumber}, {100, &kChannelInfoNumber}})
{
}

const char* BoxBlurFilter::getTypeName() const { return "BOX_BLUR_FILTER"; }

int64_t BoxBlurFilter::divisor() const
{
    const int64_t rx = limitFilterRadius(param(0)), ry = limitFilterRadius(param(1));
    // The box area scaled by parameter 2 as a percentage and kept at 1 or more. With rx 2, ry 1
    // and 100 the result is 5 × 3 = 15; at 50 it is 7 (integer division); at 0 it is 1.
    return std::max<int64_t>(1, (2 * rx + 1) * (2 * ry + 1) * param(2) / 100);
}

Extent BoxBlurFilter::getOutputRect(const Extent& input) const
{
    // Blurring spreads each pixel by the radii, so the output grows by them on every side.
    return grow(input, limitFilterRadius(param(0)), limitFilterRadius(param(1)));
}

Extent BoxBlurFilter::getInputRect(const Extent& output) const
{
    return grow(output, limitFilterRadius(param(0)), limitFilterRadius(param(1)));
}

bool BoxBlurFilter::isNoOp() const
{
    // Both radii at zero and a 100% divisor leave each pixel divided by exactly 1.
    return limitFilterRadius(param(0)) == 0 && limitFilterRadius(param(1)) == 0 && param(2) == 100;
}

bool BoxBlurFilter::applyPart(Image& dst, const Image* src, const Extent& whole)
{
    Area s, d;
    const int rx = limitFilterRadius(param(0)), ry = limitFilterRadius(param(1));
    // d is the source extent grown by the radii, so the destination covers everything the blur
    // reaches.
    if (!sourceArea(src, whole, s) || !toArea(grow(whole, rx, ry), d))
        return false;
    // Sums beyond 32 bits never occur below this divisor.
    const int div = int(std::min<int64_t>(divisor(), INT32_MAX));
    dst.drawBoxBlur(src, d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h, d.x, d.y, rx, ry, div);
    return true;
}

// --- Waves -------------------------------------------------------------------

namespace {

// The amplitude the wave is drawn with: its sign mirrors the wave; the
// magnitude sizes the output (limitFilterAmplitude) and is limited alike.
int signedAmplitude(int32_t amplitude)
{
    // The sign is kept here, while limitFilterAmplitude gives the magnitude used for sizing.
    return std::clamp(amplitude, -kMaxLayerFilterReach, kMaxLayerFilterReach);
}

} // namespace

HorizontalWaveFilter::HorizontalWaveFilter()
    : Filter({{0, &kChannelInfoNumber}, {100, &kChannelInfoNumber}, {0, &kChannelInfoNumber}})
{
}

const char* HorizontalWaveFilter::getTypeName() const { return "HOR_WAVE_FILTER"; }

Extent HorizontalWaveFilter::getOutputRect(const Extent& input) const
{
    // A horizontal wave moves pixels only sideways, so only the width grows.
    return grow(input, limitFilterAmplitude(param(0)), 0);
}

Extent HorizontalWaveFilter::getInputRect(const Extent& output) const
{
    return grow(output, limitFilterAmplitude(param(0)), 0);
}

bool HorizontalWaveFilter::isNoOp() const { return param(0) == 0; }

bool HorizontalWaveFilter::applyPart(Image& dst, const Image* src, const Extent& whole)
{
    Area s, band;
    const int a = limitFilterAmplitude(param(0));
    // band is the source's horizontal span widened by the amplitude. Only its x and width are
    // passed.
    if (!sourceArea(src, whole, s) || !toArea(grow(whole, a, 0), band))
        return false;
    dst.drawWaveHorizontal(src, s.x, s.y, s.x, s.y, s.w, s.h, signedAmplitude(param(0)), param(1), param(2), band.x,
                           band.w);
    return true;
}

VerticalWaveFilter::VerticalWaveFilter()
    : Filter({{0, &kChannelInfoNumber}, {100, &kChannelInfoNumber}, {0, &kChannelInfoNumber}})
{
}

const char* VerticalWaveFilter::getTypeName() const { return "VER_WAVE_FILTER"; }

Extent VerticalWaveFilter::getOutputRect(const Extent& input) const
{
    // A vertical wave moves pixels only up and down, so only the height grows.
    return grow(input, 0, limitFilterAmplitude(param(0)));
}

Extent VerticalWaveFilter::getInputRect(const Extent& output) const
{
    return grow(output, 0, limitFilterAmplitude(param(0)));
}

bool VerticalWaveFilter::isNoOp() const { return param(0) == 0; }

bool VerticalWaveFilter::applyPart(Image& dst, const Image* src, const Extent& whole)
{
    Area s, band;
    const int a = limitFilterAmplitude(param(0));
    // band is the source's vertical span grown by the amplitude. Only its y and height are passed.
    if (!sourceArea(src, whole, s) || !toArea(grow(whole, 0, a), band))
        return false;
    dst.drawWaveVertical(src, s.x, s.y, s.x, s.y, s.w, s.h, signedAmplitude(param(0)), param(1), param(2), band.y,
                         band.h);
    return true;
}

// --- Mask --------------------------------------------------------------------

MaskFilter::MaskFilter(ZetReader* zetReader)
    : Filter({{-1, &kChannelInfoImage},
              {0, &kChannelInfoNumber},
              {0, &kChannelInfoNumber},
              {0, &kChannelInfoNumber},
              {128, &kChannelInfoNumber},
              {128, &kChannelInfoNumber}}),
      zetReader_(zetReader)
{
}

const char* MaskFilter::getTypeName() const { return "MASK_FILTER"; }

bool MaskFilter::setParam(int32_t i, int32_t value)
{
    if (!Filter::setParam(i, value))
        return false;
    // Parameter 0 is an image resource index, with -1 for none. It is reloaded only when the base
    // accepted a new value.
    if (i == 0)
        mask_ = value == -1 ? ImagePtr() : loadImageResource(zetReader_, value);
    return true;
}

void MaskFilter::buildRamp(uint8_t table[256]) const
{
    // A ramp from start = centre - width to end = centre + width - 1. Centre 128, width 128 gives
    // start 0, end 255, so entry 128 is 128. Width 0 gives a hard step where 128 maps to 0 and 129
    // to 255. The division only runs when start < i < end, so the divisor is at least 2.
    const int64_t centre = param(4), width = param(5);
    const int64_t start = centre - width, end = centre + std::max<int64_t>(1, width) - 1;
    for (int64_t i = 0; i < 256; ++i) {
        if (i <= start)
            table[i] = 0;
        else if (i >= end)
            table[i] = 255;
        else
            table[i] = uint8_t((i - start) * 255 / (end - start));
    }
}

// With the defaults, 128 + 128 = 256 is not below 255, so a new mask filter is not a no-op even
// without a mask image.
bool MaskFilter::isNoOp() const { return !mask_ && param(1) > 254 && int64_t(param(4)) + param(5) < 255; }

bool MaskFilter::applyPart(Image& dst, const Image* src, const Extent& whole)
{
    Area s;
    if (!sourceArea(src, whole, s))
        return false;
    uint8_t table[256];
    buildRamp(table);
    // Parameter 1 is clamped to a byte and passed through the same ramp as the mask values.
    const int value = table[std::clamp(param(1), 0, 255)];
    // The mask offset is the source left/top minus parameters 2 and 3, saturated so that large
    // offsets cannot wrap.
    const int mx = saturate(int64_t(s.x) - param(2)), my = saturate(int64_t(s.y) - param(3));
    dst.drawMaskTransitionTable(src, s.x, s.y, s.x, s.y, s.w, s.h, mask_.get(), value, mx, my, table, 256);
    return true;
}

// --- Colour overlay ----------------------------------------------------------

ColorOverlayFilter::ColorOverlayFilter()
    : Filter({{0, &kChannelInfoNumber}, {0, &kChannelInfoNumber}, {0, &kChannelInfoNumber}, {0, &kChannelInfoNumber}})
{
}

const char* ColorOverlayFilter::getTypeName() const { return "COLOR_OVERLAY_FILTER"; }

// Alpha comes from parameter 3; below 1 the tint leaves the picture unchanged.
bool ColorOverlayFilter::isNoOp() const { return param(3) < 1; }

bool ColorOverlayFilter::applyPart(Image& dst, const Image* src, const Extent& whole)
{
    Area s;
    if (!sourceArea(src, whole, s))
        return false;
    auto byte = [this](int i) { return uint32_t(std::clamp(param(i), 0, 255)); };
    // Parameters 0 to 3 are red, green, blue and alpha, each clamped to a byte.
    const uint32_t argb = byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
    // The source is first copied at full opacity, then tinted in place.
    dst.copyWithAlpha(src, s.x, s.y, s.x, s.y, s.w, s.h, 255);
    dst.tintRect(s.x, s.y, s.w, s.h, argb);
    return true;
}

// --- Image blend -------------------------------------------------------------

ImageBlendFilter::ImageBlendFilter(ZetReader* zetReader)
    : Filter({{-1, &kChannelInfoImage}, {0, &kChannelInfoNumber}}), zetReader_(zetReader)
{
}

const char* ImageBlendFilter::getTypeName() const { return "IMAGE_BLEND_FILTER"; }

bool ImageBlendFilter::setParam(int32_t i, int32_t value)
{
    if (!Filter::setParam(i, value))
        return false;
    if (i == 0)
        image_ = value == -1 ? ImagePtr() : loadImageResource(zetReader_, value);
    return true;
}

Extent ImageBlendFilter::getOutputRect(const Extent& input) const
{
    // The blend image can lie outside the input, so the output covers both.
    return image_ ? unite(input, extentOf(image_.get())) : input;
}

bool ImageBlendFilter::isNoOp() const { return param(1) < 1; }

bool ImageBlendFilter::isFullCover() const { return param(1) > 254; }

ImagePtr ImageBlendFilter::getImage() const { return image_; }

bool ImageBlendFilter::applyPart(Image& dst, const Image* src, const Extent& whole)
{
    // Three cases follow. Without a blend image, the source is drawn faded to 255 - opacity.
    // Without a source, the blend image is drawn at opacity. With both, they are crossfaded over
    // the union of their extents.
    const int opacity = std::clamp(param(1), 0, 255);
    const bool hasSource = src && !extentOf(src).empty() && !whole.empty();
    const Image* blend = image_.get();
    Area a;
    if (!blend || extentOf(blend).empty()) {
        if (!sourceArea(src, whole, a))
            return false;
        dst.copyWithAlpha(src, a.x, a.y, a.x, a.y, a.w, a.h, 255 - opacity);
        return true;
    }
    if (!isDrawableSource(blend))
        return false;
    if (!hasSource) {
        if (!sourceArea(blend, extentOf(blend), a))
            return false;
        dst.copyWithAlpha(blend, a.x, a.y, a.x, a.y, a.w, a.h, opacity);
        return true;
    }
    if (!toArea(unite(whole, extentOf(blend)), a))
        return false;
    // A source the operations cannot read counts as transparent.
    dst.crossfadeAlphaRegions(isDrawableSource(src) ? src : nullptr, blend, a.x, a.y, a.x, a.y, a.x, a.y, a.w, a.h,
                              opacity);
    return true;
}

// --- Noise overlay -----------------------------------------------------------

NoiseOverlayFilter::NoiseOverlayFilter()
    : Filter({{0, &kChannelInfoNumber},
              {0, &kChannelInfoDiscrete},
              {0, &kChannelInfoDiscrete},
              {0, &kChannelInfoDiscrete},
              {7, &kChannelInfoDiscrete},
              {0, &kChannelInfoNumber},
              {0, &kChannelInfoNumber},
              {0, &kChannelInfoNumber},
              {255, &kChannelInfoNumber},
              {0, &kChannelInfoDiscrete}})
{
}

const char* NoiseOverlayFilter::getTypeName() const { return "NOISE_OVERLAY_FILTER"; }

uint32_t NoiseOverlayFilter::selector(int32_t source)
{
    // Sources 0 to 7 map to multiples of 8 (for example 3 gives 24); any other value gives 0.
    return source >= 0 && source <= 7 ? uint32_t(source) * 8 : 0;
}

uint32_t NoiseOverlayFilter::colour() const
{
    auto byte = [this](int i) { return uint32_t(std::clamp(param(i), 0, 255)); };
    // Parameter 8 fills the top byte, and 7, 6 and 5 the lower ones.
    return byte(8) << 24 | byte(7) << 16 | byte(6) << 8 | byte(5);
}

bool NoiseOverlayFilter::isNoOp() const
{
    const int32_t source = param(4);
    // Sources below 4 or above 7 are never treated as a no-op.
    if (source < 4 || source > 7)
        return false;
    // Sources 4 to 7 select the colour's blue, green, red and alpha byte.
    return ((colour() >> (8 * (source - 4))) & 0xFF) == 0;
}

bool NoiseOverlayFilter::applyPart(Image& dst, const Image* src, const Extent& whole)
{
    Area s;
    if (!sourceArea(src, whole, s))
        return false;
    // The source is copied opaque first, and the noise is then blended over that copy. Parameter 0
    // is passed as an unsigned value, and parameter 9 as it stands.
    dst.copyWithAlpha(src, s.x, s.y, s.x, s.y, s.w, s.h, 255);
    dst.blendNoise2(s.x, s.y, s.w, s.h, colour(), selector(param(1)), selector(param(2)), selector(param(3)),
                    selector(param(4)), uint32_t(param(0)), param(9));
    return true;
}

// --- Factory -----------------------------------------------------------------

FilterPtr createFilter(const std::string& name, ZetReader* zetReader)
{
    // Names match getTypeName exactly, and an unknown name gives an empty pointer. Only the two
    // filters that load image resources receive zetReader.
    if (name == "IMAGE_BLEND_FILTER")
        return FilterPtr(new ImageBlendFilter(zetReader));
    if (name == "HOR_WAVE_FILTER")
        return FilterPtr(new HorizontalWaveFilter());
    if (name == "VER_WAVE_FILTER")
        return FilterPtr(new VerticalWaveFilter());
    if (name == "BOX_BLUR_FILTER")
        return FilterPtr(new BoxBlurFilter());
    if (name == "MASK_FILTER")
        return FilterPtr(new MaskFilter(zetReader));
    if (name == "COLOR_OVERLAY_FILTER")
        return FilterPtr(new ColorOverlayFilter());
    if (name == "NOISE_OVERLAY_FILTER")
        return FilterPtr(new NoiseOverlayFilter());
    return {};
}

} // namespace qel::imagefilter

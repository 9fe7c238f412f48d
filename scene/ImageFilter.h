// The filters an image-based layer can put on its image: blur, waves, a masked
// reveal, a colour tint, a noise overlay and a cross-fade to another image.
// A filter holds integer parameters and decides which image operation to call,
// over which area, and when it has nothing to do; the pixels are the image
// library's.
#pragma once

#include "image/Image.h"
#include "scene/LayerChannelInfo.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {
class ZetReader;
}

namespace qel::imagefilter {

// An area as an image with this origin and size covers it: image coordinates
// -x to -x + w across and -y to -y + h down. Empty when w or h is below 1.
// 64 bits, so that growing an extent never wraps.
struct Extent {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;

    bool empty() const { return w < 1 || h < 1; }
    int64_t left() const { return -x; }
    int64_t top() const { return -y; }
    friend bool operator==(const Extent&, const Extent&) = default;
};

// (origin x, origin y, width, height) of an image; zero for none.
Extent extentOf(const nuvo::image::Image* image);
// The extent of the area (left, top, width, height) in image coordinates.
Extent extentOfArea(int64_t left, int64_t top, int64_t width, int64_t height);
// The common part; empty (zero) when they do not meet.
Extent intersect(const Extent& a, const Extent& b);
// The bounding extent; an empty extent adds nothing.
Extent unite(const Extent& a, const Extent& b);
// Whether b lies inside a (an empty b always does).
bool contains(const Extent& a, const Extent& b);

// A source the image operations draw from: a 24-bit or 32-bit bitmap with pixels.
bool isDrawableSource(const nuvo::image::Image* image);

class Filter {
public:
    virtual ~Filter();

    // The type name, also the key of createFilter.
    virtual const char* getTypeName() const = 0;
    // The descriptor of parameter i; null outside the list.
    virtual const LayerChannelInfo* getParamInfo(int32_t i) const;
    virtual int32_t getParamCount() const;
    // 0 outside the list.
    virtual int32_t getParam(int32_t i) const;
    // True when the value changed; false when it was equal or i is outside the list.
    virtual bool setParam(int32_t i, int32_t value);
    // What the output covers for an input of this extent.
    virtual Extent getOutputRect(const Extent& input) const;
    // What input is needed to produce this output extent.
    virtual Extent getInputRect(const Extent& output) const;
    // The current parameters leave the image unchanged.
    virtual bool isNoOp() const = 0;
    // The output no longer depends on the input: the filter's own image replaces it.
    virtual bool isFullCover() const;
    // The filter's own image (only the image-blend filter has one).
    virtual nuvo::image::ImagePtr getImage() const;
    // Draws the filtered source into dst (a 32-bit image with alpha), within
    // dst's clip. False when it drew nothing (no source, an empty source, or
    // a source the image operations do not read).
    virtual bool apply(nuvo::image::Image& dst, const nuvo::image::Image* src);
    // apply for a source that a sequence cut to the part it needs: positions
    // (wave rows, mask placement, blend areas) are taken from `whole`, the
    // extent of the uncut source, so that a result does not depend on the
    // area drawn. apply passes the source's own extent.
    virtual bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) = 0;

protected:
    struct Param {
        int32_t defaultValue;
        const LayerChannelInfo* info;
    };
    explicit Filter(std::vector<Param> params);

    int32_t param(int32_t i) const { return values_[size_t(i)]; }

private:
    std::vector<Param> params_;
    std::vector<int32_t> values_;
};

using FilterPtr = boost::shared_ptr<Filter>;

// Box blur: 0 x radius, 1 y radius, 2 strength in percent (100 averages).
class BoxBlurFilter : public Filter {
public:
    BoxBlurFilter();
    const char* getTypeName() const override;
    Extent getOutputRect(const Extent& input) const override;
    Extent getInputRect(const Extent& output) const override;
    bool isNoOp() const override;
    bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) override;
    // max(1, (2 rx + 1)(2 ry + 1) strength / 100), radii limited.
    int64_t divisor() const;
};

// Rows shifted sideways: 0 amplitude in pixels, 1 wavelength, 2 phase in degrees.
class HorizontalWaveFilter : public Filter {
public:
    HorizontalWaveFilter();
    const char* getTypeName() const override;
    Extent getOutputRect(const Extent& input) const override;
    Extent getInputRect(const Extent& output) const override;
    bool isNoOp() const override;
    bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) override;
};

// Columns shifted up and down; parameters as the horizontal wave.
class VerticalWaveFilter : public Filter {
public:
    VerticalWaveFilter();
    const char* getTypeName() const override;
    Extent getOutputRect(const Extent& input) const override;
    Extent getInputRect(const Extent& output) const override;
    bool isNoOp() const override;
    bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) override;
};

// A reveal through a mask image: 0 mask resource index, 1 progress, 2 and 3
// mask offset, 4 ramp centre, 5 ramp width.
class MaskFilter : public Filter {
public:
    explicit MaskFilter(ZetReader* zetReader);
    const char* getTypeName() const override;
    bool setParam(int32_t i, int32_t value) override;
    bool isNoOp() const override;
    bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) override;
    // The 256 levels of the ramp of the current centre and width.
    void buildRamp(uint8_t table[256]) const;
    const nuvo::image::ImagePtr& getMask() const { return mask_; }

private:
    ZetReader* zetReader_;
    nuvo::image::ImagePtr mask_;
};

// A colour blended over the colour channels: 0 red, 1 green, 2 blue, 3 alpha.
class ColorOverlayFilter : public Filter {
public:
    ColorOverlayFilter();
    const char* getTypeName() const override;
    bool isNoOp() const override;
    bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) override;
};

// A cross-fade to another image: 0 blend image resource index, 1 opacity.
class ImageBlendFilter : public Filter {
public:
    explicit ImageBlendFilter(ZetReader* zetReader);
    const char* getTypeName() const override;
    bool setParam(int32_t i, int32_t value) override;
    Extent getOutputRect(const Extent& input) const override;
    bool isNoOp() const override;
    bool isFullCover() const override;
    nuvo::image::ImagePtr getImage() const override;
    bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) override;

private:
    ZetReader* zetReader_;
    nuvo::image::ImagePtr image_;
};

// Noise over the colour channels: 0 seed, 1-3 red, green, blue sources, 4
// alpha source, 5-8 colour blue, green, red, alpha, 9 blend mode.
class NoiseOverlayFilter : public Filter {
public:
    NoiseOverlayFilter();
    const char* getTypeName() const override;
    bool isNoOp() const override;
    bool applyPart(nuvo::image::Image& dst, const nuvo::image::Image* src, const Extent& whole) override;
    // A source parameter as a noise selector: 0-3 a noise byte (0, 8, 16, 24),
    // 4-7 a colour byte (32, 40, 48, 56), anything else 0.
    static uint32_t selector(int32_t source);
    // The colour 0xAARRGGBB, each byte clamped to 0..255.
    uint32_t colour() const;
};

// A new filter of the first of the seven type names that equals name byte for
// byte, with its default parameters; null for any other name. The filters that
// load images keep the scenario reader.
FilterPtr createFilter(const std::string& name, ZetReader* zetReader);

} // namespace qel::imagefilter

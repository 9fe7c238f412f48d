// Images with a raster: rows `pitch` bytes apart (the pitch may be negative for
// bottom-up memory), `bytesPerPixel` bytes per pixel.
#pragma once

#include "image/Image.h"

namespace nuvo::image {

// Supplies address arithmetic and crop to all raster formats; the subclasses set the pixel layout
// and format.
class ImageBitmap : public Image {
public:
    ImageBitmap(uint8_t* block, uint8_t* pixels, int width, int height, int originX, int originY, int pitch,
                int bytesPerPixel);

    bool isBitmap() const override;
    // Does no bounds check, and the caller keeps x and y inside the current width and height.
    uint8_t* getPixelAddress(int x, int y) const override;
    int getPitch() const override;
    int getBytesPerPixel() const override;
    // Clamps rect to the current area, re-bases pixels on its corner and resets clipRect to the
    // new writable area.
    void crop(const nuvo::math::Rect& rect) override;

    // Blend operations for RGB and ARGB images (image/raster/BlendEntries.cpp).
    void blendBlit(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int opacity, int mode) override;
    void blendStretch(const Image* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, int opacity,
                      int mode) override;
    // Affine and projective entries (image/raster/TransformEntries.cpp).
    void blendAffine(const Image* src, const nuvo::math::vecmath::Matrix3& matrix, int sx, int sy, int sw, int sh,
                     int opacity, int mode, bool smooth) override;
    void blendProjective(const Image* src, const nuvo::math::vecmath::Matrix3& matrix, int sx, int sy, int sw,
                         int sh, int opacity, int mode, bool smooth) override;
    void blendFill(int x, int y, int w, int h, uint32_t argb, int mode) override;
    void blendNoise(int x, int y, int w, int h, uint32_t argb, uint32_t redSelector, uint32_t greenSelector,
                    uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int mode) override;
    void blendNoise2(int x, int y, int w, int h, uint32_t argb, uint32_t redSelector, uint32_t greenSelector,
                     uint32_t blueSelector, uint32_t alphaSelector, uint32_t seed, int mode) override;

    // Signed byte distance between the starts of consecutive rows; crop leaves it unchanged.
    int pitch;
    // Byte step between pixels within a row, used by getPixelAddress.
    int bytesPerPixel;
};

} // namespace nuvo::image

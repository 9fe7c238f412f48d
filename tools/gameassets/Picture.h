// A 32-bit picture drawn with the image library's own fills and shapes,
// stored as an LZ-packed iar entry with its hot spot.
#pragma once

#include "image/ImageBARGB.h"
#include "tools/writers/image_file_writer.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace gameassets {

class Picture {
public:
    Picture(int width, int height);

    int width() const;
    int height() const;
    nuvo::image::ImageBARGB& image() { return *image_; }

    // Colours are 0xAARRGGBB.
    void fill(uint32_t argb) { image_->fillRectReplace(0, 0, width(), height(), argb); }
    void rect(int x, int y, int w, int h, uint32_t argb) { image_->fillRectReplace(x, y, w, h, argb); }
    void blendRect(int x, int y, int w, int h, uint32_t argb);
    void disc(int cx, int cy, int r, uint32_t argb) { image_->fillCircle(cx, cy, r, argb); }
    void line(int x0, int y0, int x1, int y1, uint32_t argb) { image_->drawLine(x0, y0, x1, y1, argb); }
    // A line drawn several times side by side.
    void thickLine(int x0, int y0, int x1, int y1, int thickness, uint32_t argb);
    // Seven-segment digit 0..9 in the box (x, y, w, h) with segments t thick.
    void digit(int value, int x, int y, int w, int h, int t, uint32_t argb);
    // Every transparent pixel next to (or diagonal to) a drawn one takes the
    // colour: a one-pixel outline that keeps light shapes readable over
    // light backgrounds.
    void outline(uint32_t argb);
    // A disc drawn also shifted by the picture's size, so that it tiles.
    void wrappedDisc(int cx, int cy, int r, uint32_t argb);

    writers::IarEntry entry(int originX, int originY) const;

private:
    boost::shared_ptr<nuvo::image::ImageBARGB> image_;
};

} // namespace gameassets

// A small floating-point picture for the demo's artwork: gradients, discs,
// rounded boxes and rings drawn with smooth edges, then stored as iar
// entries of the program's image kinds.
#pragma once

#include "tools/writers/image_file_writer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace demo {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1; // 0..1, alpha not premultiplied
};

Colour rgb(uint32_t rrggbb, float alpha = 1.0f);
Colour mix(const Colour& a, const Colour& b, float t);

class Canvas {
public:
    Canvas(int width, int height, Colour fill = {0, 0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }
    const Colour& at(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    Colour& at(int x, int y) { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Every pixel from a function of its centre.
    void paint(const std::function<Colour(float x, float y)>& shader);
    // Source-over of colour c with the coverage 0..1 at one pixel.
    void blend(int x, int y, const Colour& c, float coverage);
    // Shapes with a one-pixel soft edge; the shader colours each covered pixel.
    void disc(float cx, float cy, float radius, const Colour& c);
    void ring(float cx, float cy, float radius, float thickness, const Colour& c);
    void roundBox(float x, float y, float w, float h, float radius, const Colour& c);
    void shape(float x0, float y0, float x1, float y1, const std::function<float(float x, float y)>& distance,
               const std::function<Colour(float x, float y)>& shader);
    // A copy of the rectangle (x, y, w, h).
    Canvas crop(int x, int y, int w, int h) const;

    // 24-bit (alpha dropped over black), 32-bit, or 8-bit from the red channel.
    writers::IarEntry toRgbEntry() const;
    writers::IarEntry toArgbEntry() const;
    writers::IarEntry toMaskEntry() const;
    // The picture as rows of R, G, B bytes (for the movie's raw frames).
    std::vector<uint8_t> rgbBytes() const;

private:
    int width_;
    int height_;
    std::vector<Colour> pixels_;
};

} // namespace demo

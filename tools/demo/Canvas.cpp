/*
 * A floating-point RGBA canvas with straight alpha. Every primitive is a signed-distance function
 * passed to shape, which turns distance into about one pixel of antialiased coverage and blends a
 * shader's colour source-over. paint overwrites pixels while the primitives blend, so the call
 * order sets the stacking. Finished pictures leave as byte rows for writers::iarBitmap, or as
 * packed RGB from rgbBytes.
 */
#include "tools/demo/Canvas.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

uint8_t byteOf(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// A pixel centre on the edge (distance 0) gets coverage 0.5; -0.5 or less is fully in and 0.5 or
// more is fully out.
float coverageOf(float distance)
{
    // distance < 0 inside; one pixel of soft edge.
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

} // namespace

Colour rgb(uint32_t rrggbb, float alpha)
{
    return Colour{float((rrggbb >> 16) & 0xFF) / 255.0f, float((rrggbb >> 8) & 0xFF) / 255.0f,
                  float(rrggbb & 0xFF) / 255.0f, alpha};
}

Colour mix(const Colour& a, const Colour& b, float t)
{
    // t is clamped, so callers may pass ramps that overshoot 0..1.
    t = std::clamp(t, 0.0f, 1.0f);
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Canvas::Canvas(int width, int height, Colour fill)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height), fill)
{
}

// The shader is sampled at pixel centres, and its result replaces each pixel, alpha included.
void Canvas::paint(const std::function<Colour(float x, float y)>& shader)
{
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            at(x, y) = shader(float(x) + 0.5f, float(y) + 0.5f);
}

void Canvas::blend(int x, int y, const Colour& c, float coverage)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0f)
        return;
    Colour& d = at(x, y);
    // Coverage scales the source alpha. The destination keeps d.a * (1 - sa) of its weight, and
    // dividing by outA keeps the colour unpremultiplied. For example, sa 0.5 over an opaque pixel
    // gives outA 1 and an even mix.
    const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
    const float outA = sa + d.a * (1.0f - sa);
    // A fully transparent result resets to zero instead of dividing by zero.
    if (outA <= 0.0f) {
        d = Colour{0, 0, 0, 0};
        return;
    }
    const float keep = d.a * (1.0f - sa);
    d.r = (c.r * sa + d.r * keep) / outA;
    d.g = (c.g * sa + d.g * keep) / outA;
    d.b = (c.b * sa + d.b * keep) / outA;
    d.a = outA;
}

void Canvas::shape(float x0, float y0, float x1, float y1, const std::function<float(float x, float y)>& distance,
                   const std::function<Colour(float x, float y)>& shader)
{
    // The bounds grow one pixel each way so the soft edge outside the shape is not cut, and are
    // clipped to the canvas.
    const int left = std::max(0, int(std::floor(x0)) - 1);
    const int top = std::max(0, int(std::floor(y0)) - 1);
    const int right = std::min(width_, int(std::ceil(x1)) + 1);
    const int bottom = std::min(height_, int(std::ceil(y1)) + 1);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float cover = coverageOf(distance(px, py));
            if (cover > 0.0f)
                blend(x, y, shader(px, py), cover);
        }
}

void Canvas::disc(float cx, float cy, float radius, const Colour& c)
{
    shape(cx - radius, cy - radius, cx + radius, cy + radius,
          [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; },
          [=](float, float) { return c; });
}

void Canvas::ring(float cx, float cy, float radius, float thickness, const Colour& c)
{
    shape(cx - radius - thickness, cy - radius - thickness, cx + radius + thickness, cy + radius + thickness,
          [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - radius) - thickness / 2.0f; },
          [=](float, float) { return c; });
}

void Canvas::roundBox(float x, float y, float w, float h, float radius, const Colour& c)
{
    const float cx = x + w / 2.0f, cy = y + h / 2.0f;
    // hx and hy are the half-sizes of the inner rectangle that radius rounds; radius 0 gives sharp
    // corners.
    const float hx = w / 2.0f - radius, hy = h / 2.0f - radius;
    shape(x, y, x + w, y + h,
          [=](float px, float py) {
              const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
              const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
              // The distance is Euclidean outside the inner rectangle and the largest axis
              // distance inside it, less the radius.
              return outside + std::min(std::max(qx, qy), 0.0f) - radius;
          },
          [=](float, float) { return c; });
}

Canvas Canvas::crop(int x, int y, int w, int h) const
{
    // Source pixels that fall outside keep the new canvas's default fill.
    Canvas out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < width_ && y + j < height_)
                out.at(i, j) = at(x + i, y + j);
    return out;
}

writers::IarEntry Canvas::toRgbEntry() const
{
    // Rows are unpadded and in blue, green, red order, premultiplied by alpha, so transparency
    // becomes black.
    const int pitch = width_ * 3;
    std::vector<uint8_t> rows(size_t(pitch) * size_t(height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Colour& c = at(x, y);
            uint8_t* p = rows.data() + size_t(y) * size_t(pitch) + size_t(x) * 3;
            p[0] = byteOf(c.b * c.a);
            p[1] = byteOf(c.g * c.a);
            p[2] = byteOf(c.r * c.a);
        }
    writers::IarEntry e = writers::iarBitmap(0x01C, width_, height_, pitch, std::move(rows));
    e.lzPixels = true;
    return e;
}

writers::IarEntry Canvas::toArgbEntry() const
{
    const int pitch = width_ * 4;
    std::vector<uint8_t> rows(size_t(pitch) * size_t(height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Colour& c = at(x, y);
            uint8_t* p = rows.data() + size_t(y) * size_t(pitch) + size_t(x) * 4;
            const uint8_t a = byteOf(c.a);
            // Fully transparent pixels carry no colour, so they pack well.
            p[0] = a ? byteOf(c.b) : 0;
            p[1] = a ? byteOf(c.g) : 0;
            p[2] = a ? byteOf(c.r) : 0;
            p[3] = a;
        }
    writers::IarEntry e = writers::iarBitmap(0x03C, width_, height_, pitch, std::move(rows));
    e.lzPixels = true;
    return e;
}

writers::IarEntry Canvas::toMaskEntry() const
{
    // Rows are padded to a multiple of four bytes, so width 10 gives pitch 12. Only red is kept as
    // the mask value.
    const int pitch = (width_ + 3) & ~3;
    std::vector<uint8_t> rows(size_t(pitch) * size_t(height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            rows[size_t(y) * size_t(pitch) + size_t(x)] = byteOf(at(x, y).r);
    writers::IarEntry e = writers::iarBitmap(0x002, width_, height_, pitch, std::move(rows));
    e.lzPixels = true;
    return e;
}

std::vector<uint8_t> Canvas::rgbBytes() const
{
    // Unpadded red, green, blue order, premultiplied by alpha as in toRgbEntry.
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * 3);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Colour& c = at(x, y);
            uint8_t* p = out.data() + (size_t(y) * size_t(width_) + size_t(x)) * 3;
            p[0] = byteOf(c.r * c.a);
            p[1] = byteOf(c.g * c.a);
            p[2] = byteOf(c.b * c.a);
        }
    return out;
}

} // namespace demo

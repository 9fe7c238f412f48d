/*
 * Wraps a shared 32-bit image made by createImageBARGB and draws on it. Most calls pass straight
 * to the image's fills, lines and circles, and the composite shapes here are built from those.
 * entry then copies the pixels row by row into an iar bitmap entry with LZ-packed pixels and the
 * given hot spot.
 */
#include "tools/gameassets/Picture.h"

#include "image/ImageMemory.h"

#include <cstring>
#include <vector>

namespace gameassets {

Picture::Picture(int width, int height) : image_(nuvo::image::createImageBARGB(width, height, true)) {}

int Picture::width() const { return image_->width; }
int Picture::height() const { return image_->height; }

void Picture::blendRect(int x, int y, int w, int h, uint32_t argb)
{
    // Each pixel is clipped here, so a rectangle may hang off any edge: x = -2, w = 5 blends only
    // columns 0 to 2.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (i >= 0 && j >= 0 && i < width() && j < height())
                image_->blendPixel(i, j, argb);
}

void Picture::thickLine(int x0, int y0, int x1, int y1, int thickness, uint32_t argb)
{
    for (int d = 0; d < thickness; ++d) {
        // Offsets run from -thickness/2 upwards: thickness 3 gives -1, 0, 1. Each copy is shifted
        // both sideways and up-down, so steep and flat lines both widen.
        const int o = d - thickness / 2;
        image_->drawLine(x0 + o, y0, x1 + o, y1, argb);
        image_->drawLine(x0, y0 + o, x1, y1 + o, argb);
    }
}

void Picture::digit(int value, int x, int y, int w, int h, int t, uint32_t argb)
{
    // Segments a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t s = kSegments[value % 10];
    // mid is the middle bar's top row: y = 1, h = 18, t = 2 gives 9, so the upper verticals cover
    // rows 3 to 9 and the lower ones rows 11 to 16.
    const int mid = y + (h - t) / 2;
    if (s & 0x01) rect(x + t, y, w - 2 * t, t, argb);
    if (s & 0x02) rect(x + w - t, y + t, t, mid - y - t + 1, argb);
    if (s & 0x04) rect(x + w - t, mid + t, t, y + h - t - mid - t, argb);
    if (s & 0x08) rect(x + t, y + h - t, w - 2 * t, t, argb);
    if (s & 0x10) rect(x, mid + t, t, y + h - t - mid - t, argb);
    if (s & 0x20) rect(x, y + t, t, mid - y - t + 1, argb);
    if (s & 0x40) rect(x + t, mid, w - 2 * t, t, argb);
}

void Picture::outline(uint32_t argb)
{
    const int w = width(), h = height();
    // The mask is taken before any outline pixel is set; otherwise new outline pixels would count
    // as drawn and the outline would spread across the row.
    std::vector<uint8_t> drawn(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            drawn[size_t(y) * size_t(w) + size_t(x)] = image_->getAlpha(x, y) != 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (drawn[size_t(y) * size_t(w) + size_t(x)])
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h && drawn[size_t(ny) * size_t(w) + size_t(nx)];
                }
            if (near)
                rect(x, y, 1, 1, argb);
        }
}

void Picture::wrappedDisc(int cx, int cy, int r, uint32_t argb)
{
    // The nine copies are shifted by -1, 0 and +1 picture sizes each way, so a disc's part beyond
    // one edge reappears at the opposite one.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            image_->fillCircle(cx + dx * width(), cy + dy * height(), r, argb);
}

writers::IarEntry Picture::entry(int originX, int originY) const
{
    // Four bytes per pixel, with rows packed back to back.
    const int w = width(), h = height(), pitch = w * 4;
    std::vector<uint8_t> rows(size_t(pitch) * size_t(h));
    for (int y = 0; y < h; ++y) {
        uint8_t* out = rows.data() + size_t(y) * size_t(pitch);
        std::memcpy(out, image_->getPixelAddress(0, y), size_t(pitch));
        // Fully transparent pixels carry no colour, so they pack well.
        for (int x = 0; x < w; ++x)
            if (out[x * 4 + 3] == 0)
                out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = 0;
    }
    writers::IarEntry e = writers::iarBitmap(0x03C, w, h, pitch, std::move(rows));
    e.lzPixels = true;
    e.originX = originX;
    e.originY = originY;
    return e;
}

} // namespace gameassets

// Row walkers over clipped rectangles (pixel positions) of bitmap images.
#pragma once

#include "image/Image.h"

#include <cstddef>

namespace nuvo::image {

// Consecutive rows of one image from a starting pixel: the address and the
// pitch are asked once, and each next row is one pitch further on, which is
// where getPixelAddress puts it.
class RowCursor {
public:
    RowCursor(const Image& image, int x, int y)
        : row_(image.getPixelAddress(x, y)), pitch_(static_cast<ptrdiff_t>(image.getPitch()))
    {
    }

    uint8_t* row(int i) const { return row_ + static_cast<ptrdiff_t>(i) * pitch_; }

private:
    uint8_t* row_;
    ptrdiff_t pitch_;
};

// fn(destination row, source row) for each of h rows.
template <class Fn>
inline void forEachRow(const Image& dst, const Image& src, int dx, int dy, int sx, int sy, int h, Fn fn)
{
    if (h <= 0) {
        return;
    }
    const RowCursor d(dst, dx, dy);
    const RowCursor s(src, sx, sy);
    for (int i = 0; i < h; ++i) {
        fn(d.row(i), s.row(i));
    }
}

// fn(destination row) for each of h rows.
template <class Fn>
inline void forEachRow(const Image& dst, int x, int y, int h, Fn fn)
{
    if (h <= 0) {
        return;
    }
    const RowCursor d(dst, x, y);
    for (int i = 0; i < h; ++i) {
        fn(d.row(i));
    }
}

} // namespace nuvo::image

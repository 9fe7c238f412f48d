// Row walkers over clipped rectangles (pixel positions) of bitmap images.
#pragma once

#include "image/Image.h"

namespace nuvo::image {

// fn(destination row, source row) for each of h rows.
template <class Fn>
inline void forEachRow(const Image& dst, const Image& src, int dx, int dy, int sx, int sy, int h, Fn fn)
{
    for (int i = 0; i < h; ++i) {
        fn(dst.getPixelAddress(dx, dy + i), src.getPixelAddress(sx, sy + i));
    }
}

// fn(destination row) for each of h rows.
template <class Fn>
inline void forEachRow(const Image& dst, int x, int y, int h, Fn fn)
{
    for (int i = 0; i < h; ++i) {
        fn(dst.getPixelAddress(x, y + i));
    }
}

} // namespace nuvo::image

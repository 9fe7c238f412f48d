// Per-pixel operations of the stretch, smooth and affine rows. Pixels are B, G,
// R (RGB) or B, G, R, A (ARGB) bytes; floor(x / 256) is an arithmetic shift.
#pragma once

#include "image/PixelOps.h"

#include <cstdint>

namespace nuvo::image::pixelops {

inline uint8_t blend256(int d, int s, int w) { return static_cast<uint8_t>(nuvo::image::blend256(d, s, w)); }
// d + (s - d) * a / 256 rounded toward zero.
inline uint8_t blend256Trunc(int d, int s, int a) { return static_cast<uint8_t>(d + ((s - d) * a) / 256); }

inline void copyRgb(uint8_t* d, const uint8_t* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

inline void blendRgb(uint8_t* d, const uint8_t* s, int w)
{
    d[0] = blend256(d[0], s[0], w);
    d[1] = blend256(d[1], s[1], w);
    d[2] = blend256(d[2], s[2], w);
}

inline void blendRgbTrunc(uint8_t* d, const uint8_t* s, int a)
{
    d[0] = blend256Trunc(d[0], s[0], a);
    d[1] = blend256Trunc(d[1], s[1], a);
    d[2] = blend256Trunc(d[2], s[2], a);
}

// min(255, d + floor(s * op / 256)).
inline void addRgb256(uint8_t* d, const uint8_t* s, int op)
{
    for (int c = 0; c < 3; ++c) {
        const int v = d[c] + ((s[c] * op) >> 8);
        d[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

// min(255, d + s * op / 255).
inline void addRgb255(uint8_t* d, const uint8_t* s, int op)
{
    for (int c = 0; c < 3; ++c) {
        const int v = d[c] + s[c] * op / 255;
        d[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

// The normal ARGB composite of the source colour s (3 bytes) with effective
// alpha sa over the ARGB destination d: exact form.
inline void compositeExact(uint8_t* d, const uint8_t* s, int sa) { nuvo::image::compositeExact(d, s[0], s[1], s[2], sa); }

// The fast (reciprocal) form, with its alpha-255 shortcut. The rows skip
// source pixels of alpha 0 themselves; an effective alpha of 0 goes through
// the formula.
inline void compositeFast(uint8_t* d, const uint8_t* s, int sa)
{
    if (sa == 255) {
        copyRgb(d, s);
        d[3] = 255;
        return;
    }
    nuvo::image::compositeFast(d, s[0], s[1], s[2], sa);
}

} // namespace nuvo::image::pixelops

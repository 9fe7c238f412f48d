// Per-pixel arithmetic shared by the image rows.
#pragma once

#include <cstdint>
#include <cstring>

namespace nuvo::image {

// d + floor((s - d) * a / 256).
inline int blend256(int d, int s, int a)
{
    return d + (((s - d) * a) >> 8);
}

inline uint8_t addSat(int d, int s)
{
    const int v = d + s;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

inline uint32_t loadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storeWord(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Exact compositing of colour (b, g, r) with effective alpha sa over the ARGB
// pixel d (B, G, R, A).
inline void compositeExact(uint8_t* d, int b, int g, int r, int sa)
{
    const int da = d[3];
    if (da == 0 || sa == 255) {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        d[3] = static_cast<uint8_t>(sa);
        return;
    }
    if (sa == 0) {
        return;
    }
    if (da == 255) {
        d[0] = static_cast<uint8_t>(blend256(d[0], b, sa));
        d[1] = static_cast<uint8_t>(blend256(d[1], g, sa));
        d[2] = static_cast<uint8_t>(blend256(d[2], r, sa));
        return;
    }
    const int c = (255 - sa) * da / 255;
    const int t = sa + c;
    d[0] = static_cast<uint8_t>((b * sa + d[0] * c) / t);
    d[1] = static_cast<uint8_t>((g * sa + d[1] * c) / t);
    d[2] = static_cast<uint8_t>((r * sa + d[2] * c) / t);
    d[3] = static_cast<uint8_t>(t);
}

// Fast compositing (the vector rows) with effective alpha g; the source-alpha
// shortcuts are the caller's.
inline void compositeFast(uint8_t* d, int b, int gr, int r, int g)
{
    const int da = d[3];
    if (da == 0) {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(gr);
        d[2] = static_cast<uint8_t>(r);
        d[3] = static_cast<uint8_t>(g);
        return;
    }
    if (da == 255) {
        d[0] = static_cast<uint8_t>(blend256(d[0], b, g));
        d[1] = static_cast<uint8_t>(blend256(d[1], gr, g));
        d[2] = static_cast<uint8_t>(blend256(d[2], r, g));
        return;
    }
    const int c = ((255 - g) * da + 255) >> 8;
    const int t = g + c;
    const uint32_t rc = 65536u / static_cast<uint32_t>(t);
    auto ch = [&](int s, int dv) {
        const uint32_t v = (static_cast<uint32_t>(s * g + dv * c) * rc) >> 16;
        return static_cast<uint8_t>(v > 255 ? 255 : v);
    };
    d[0] = ch(b, d[0]);
    d[1] = ch(gr, d[1]);
    d[2] = ch(r, d[2]);
    d[3] = static_cast<uint8_t>(t);
}

} // namespace nuvo::image

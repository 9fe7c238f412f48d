/*
 * Converts rectangles of pixels between the surface formats listed by number, either one to one or
 * with bilinear scaling. Each format number has a Format specialisation that reads a pixel into
 * 8-bit channels and writes channels back. Source formats also provide a Sample value and its
 * interpolation. convertRect and scaleRect are templates over a destination and a source number,
 * with hand-written specialisations for the busiest pairs. A compile-time table indexed
 * [destination][source] holds one function per supported pair; the public entry points range-check
 * the numbers, look the pair up and do nothing when its slot is empty.
 */
#include "render3d/PixelConvert.h"

#include "image/SmoothStretchRows.h"
#include "image/StretchCoordTable.h"
#include "image/raster/BlendBlit.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>

namespace nuvo::d3d {

namespace {

// A pixel read into 8-bit channels.
struct Channels {
    // Each channel holds 0 to 255 after reading; alpha is 255 for formats that carry none.
    uint32_t b, g, r, a;
};

// 16-bit access goes byte by byte as little-endian, whatever the host order or alignment.
inline uint32_t load16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
inline void store16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// memcpy avoids an unaligned or type-punned read; the word comes back in host byte order.
inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Widening stretches each field to the full 0-255 range so the top code maps to 255: 5-bit 31
// gives 255 and 16 gives 4080 / 31 = 131; 4-bit uses v * 17, so 15 gives 255; to10 maps 255 to
// 1023.
inline uint32_t widen5(uint32_t v) { return v * 255 / 31; }
inline uint32_t widen6(uint32_t v) { return v * 255 / 63; }
inline uint32_t widen4(uint32_t v) { return v * 17; }
inline uint32_t to10(uint32_t v) { return v * 1023 / 255; }

// unpackArgb splits a word with blue in the low byte and alpha in the high one; the pack functions
// keep the top bits of each channel, so 131 packs back to the 5-bit 16 it came from.
inline Channels unpackArgb(uint32_t w) { return {w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24}; }
inline Channels read555(uint32_t w) { return {widen5(w & 31), widen5((w >> 5) & 31), widen5((w >> 10) & 31), 255}; }
inline Channels read565(uint32_t w) { return {widen5(w & 31), widen6((w >> 5) & 63), widen5((w >> 11) & 31), 255}; }
inline Channels read444(uint32_t w) { return {widen4(w & 15), widen4((w >> 4) & 15), widen4((w >> 8) & 15), 255}; }
inline uint32_t pack555(const Channels& c) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3; }
inline uint32_t pack565(const Channels& c) { return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3; }
inline uint32_t pack444(const Channels& c) { return (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4; }

// Signed arithmetic lets b - a be negative. f is a 16-bit fraction, so a = 0, b = 255, f = 32768
// gives 255 * 32768 >> 16 = 127, and the product stays far below the int32 limit.
inline uint32_t lerpChannel(uint32_t a, uint32_t b, uint32_t f)
{
    const int32_t ia = static_cast<int32_t>(a);
    const int32_t ib = static_cast<int32_t>(b);
    return static_cast<uint32_t>(ia + (((ib - ia) * static_cast<int32_t>(f)) >> 16));
}

// Alpha is set to 255; the 16-bit pack functions ignore it anyway.
inline Channels lerpChannels(const Channels& a, const Channels& b, uint32_t f)
{
    return {lerpChannel(a.b, b.b, f), lerpChannel(a.g, b.g, f), lerpChannel(a.r, b.r, f), 255};
}

// Layout of one pixel-format number: size, reading into channels (sources),
// writing from channels (destinations) and, for sources, the value that the
// bilinear scaler interpolates with its interpolation.
template <int N>
struct Format;

// 24-bit B, G, R bytes; its Sample is a 32-bit ARGB word with opaque alpha, so the image library's
// 32-bit interpolation serves it.
template <>
struct Format<1> {
    static constexpr int kSize = 3;
    static Channels read(const uint8_t* p) { return {p[0], p[1], p[2], 255}; }
    static void write(uint8_t* d, const Channels& c)
    {
        d[0] = static_cast<uint8_t>(c.b);
        d[1] = static_cast<uint8_t>(c.g);
        d[2] = static_cast<uint8_t>(c.r);
    }
    using Sample = uint32_t;
    static Sample sample(const uint8_t* p)
    {
        return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    static Sample lerp(Sample a, Sample b, uint32_t f) { return image::lerpColor16(a, b, f); }
    static Channels unpack(Sample s) { return unpackArgb(s); }
};

// Reads ignore the X byte and writes store it as 0.
template <>
struct Format<2> {
    static constexpr int kSize = 4;
    static Channels read(const uint8_t* p) { return {p[0], p[1], p[2], 255}; }
    static void write(uint8_t* d, const Channels& c) { store32(d, c.r << 16 | c.g << 8 | c.b); }
    using Sample = uint32_t;
    static Sample sample(const uint8_t* p) { return 0xFF000000u | (load32(p) & 0xFFFFFFu); }
    static Sample lerp(Sample a, Sample b, uint32_t f) { return image::lerpColor16(a, b, f); }
    static Channels unpack(Sample s) { return unpackArgb(s); }
};

// The only 32-bit source whose alpha is read and interpolated instead of forced to 255.
template <>
struct Format<3> {
    static constexpr int kSize = 4;
    static Channels read(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
    static void write(uint8_t* d, const Channels& c) { store32(d, c.a << 24 | c.r << 16 | c.g << 8 | c.b); }
    using Sample = uint32_t;
    static Sample sample(const uint8_t* p) { return load32(p); }
    static Sample lerp(Sample a, Sample b, uint32_t f) { return image::lerpColor16(a, b, f); }
    static Channels unpack(Sample s) { return unpackArgb(s); }
};

// 16-bit sources interpolate in their own packed form through lerpPixel555, lerpPixel565 and
// lerpPixel444.
template <>
struct Format<4> {
    static constexpr int kSize = 2;
    static Channels read(const uint8_t* p) { return read555(load16(p)); }
    static void write(uint8_t* d, const Channels& c) { store16(d, pack555(c)); }
    using Sample = uint16_t;
    static Sample sample(const uint8_t* p) { return static_cast<uint16_t>(load16(p)); }
    static Sample lerp(Sample a, Sample b, uint32_t f) { return lerpPixel555(a, b, f); }
    static Channels unpack(Sample s) { return read555(s); }
};

// Write-only, with no read or Sample: it can be a destination but never a source. Bit 15 is set
// when alpha is 128 or more.
template <>
struct Format<5> {
    static constexpr int kSize = 2;
    static void write(uint8_t* d, const Channels& c) { store16(d, pack555(c) | (c.a >> 7) << 15); }
};

template <>
struct Format<6> {
    static constexpr int kSize = 2;
    static Channels read(const uint8_t* p) { return read565(load16(p)); }
    static void write(uint8_t* d, const Channels& c) { store16(d, pack565(c)); }
    using Sample = uint16_t;
    static Sample sample(const uint8_t* p) { return static_cast<uint16_t>(load16(p)); }
    static Sample lerp(Sample a, Sample b, uint32_t f) { return lerpPixel565(a, b, f); }
    static Channels unpack(Sample s) { return read565(s); }
};

// Write-only; each colour is rescaled to 10 bits and the top two alpha bits fill bits 30-31, so
// alpha 255 gives 3 and red 255 gives 1023.
template <>
struct Format<7> {
    static constexpr int kSize = 4;
    static void write(uint8_t* d, const Channels& c)
    {
        store32(d, (c.a >> 6) << 30 | to10(c.r) << 20 | to10(c.g) << 10 | to10(c.b));
    }
};

template <>
struct Format<9> {
    static constexpr int kSize = 2;
    static Channels read(const uint8_t* p) { return read444(load16(p)); }
    static void write(uint8_t* d, const Channels& c) { store16(d, pack444(c)); }
    using Sample = uint16_t;
    static Sample sample(const uint8_t* p) { return static_cast<uint16_t>(load16(p)); }
    static Sample lerp(Sample a, Sample b, uint32_t f) { return lerpPixel444(a, b, f); }
    static Channels unpack(Sample s) { return read444(s); }
};

// Write-only; alpha keeps its top four bits in bits 12-15.
template <>
struct Format<10> {
    static constexpr int kSize = 2;
    static void write(uint8_t* d, const Channels& c) { store16(d, pack444(c) | (c.a >> 4) << 12); }
};

// One pixel as the unscaled conversion writes it: a same-format pixel whole.
template <int D, int S>
inline void convertPixel(uint8_t* d, const uint8_t* s)
{
    // Equal formats copy bytes, so alpha or X bits pass through as they are instead of being
    // rebuilt from channels.
    if constexpr (D == S)
        std::memcpy(d, s, Format<D>::kSize);
    else
        Format<D>::write(d, Format<S>::read(s));
}

// Row starts are computed in ptrdiff_t from signed pitches, so bottom-up buffers and large offsets
// don't overflow int32. Equal formats copy each row whole.
template <int D, int S>
void convertRect(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                 int32_t srcPitch)
{
    constexpr int kD = Format<D>::kSize;
    constexpr int kS = Format<S>::kSize;
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * dstPitch;
        const uint8_t* s = src + static_cast<ptrdiff_t>(j) * srcPitch;
        if constexpr (D == S) {
            std::memcpy(d, s, static_cast<size_t>(width) * kD);
        } else {
            for (int32_t i = 0; i < width; ++i)
                Format<D>::write(d + static_cast<ptrdiff_t>(i) * kD, Format<S>::read(s + static_cast<ptrdiff_t>(i) * kS));
        }
    }
}

// The 24-bit copies are the blend library's opaque row copies.
template <>
void convertRect<1, 1>(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                       int32_t srcPitch)
{
    image::copyRectRgbFromRgb(dst, dstPitch, width, height, src, srcPitch);
}

template <>
void convertRect<3, 1>(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                       int32_t srcPitch)
{
    image::copyRectArgbFromRgb(dst, dstPitch, width, height, src, srcPitch);
}

// 32-bit pixels to 24-bit ones keep the three low bytes: four pixels at a time
// as three 32-bit words (the read-back of render targets).
inline void rgbRowFrom32(uint8_t* d, const uint8_t* s, int32_t width)
{
    // Four source pixels (16 bytes) pack into 12 destination bytes. Word 0 takes pixel 0's B, G, R
    // and pixel 1's B; word 1 takes pixel 1's G, R and pixel 2's B, G; word 2 takes pixel 2's R
    // and all of pixel 3, this byte order holding for little-endian host words. The tail loop
    // copies the last one to three pixels byte by byte.
    int32_t i = 0;
    for (; i + 4 <= width; i += 4, d += 12, s += 16) {
        const uint32_t p0 = load32(s), p1 = load32(s + 4), p2 = load32(s + 8), p3 = load32(s + 12);
        store32(d, (p0 & 0xFFFFFFu) | p1 << 24);
        store32(d + 4, ((p1 >> 8) & 0xFFFFu) | p2 << 16);
        store32(d + 8, ((p2 >> 16) & 0xFFu) | p3 << 8);
    }
    for (; i < width; ++i, d += 3, s += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// Both 32-bit sources share the row packer, because only their three low bytes survive.
template <>
void convertRect<1, 2>(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                       int32_t srcPitch)
{
    for (int32_t j = 0; j < height; ++j)
        rgbRowFrom32(dst + static_cast<ptrdiff_t>(j) * dstPitch, src + static_cast<ptrdiff_t>(j) * srcPitch, width);
}

template <>
void convertRect<1, 3>(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                       int32_t srcPitch)
{
    for (int32_t j = 0; j < height; ++j)
        rgbRowFrom32(dst + static_cast<ptrdiff_t>(j) * dstPitch, src + static_cast<ptrdiff_t>(j) * srcPitch, width);
}

// ARGB to R5G6B5 keeps the top bits of each channel: three masks and shifts
// per pixel, eight pixels at a time where SSE2 is there.
inline uint16_t argbTo565(uint32_t w)
{
    // Red sits in bits 16-23, so >> 8 with mask 0xF800 keeps its top five bits at 11-15. Green in
    // bits 8-15, >> 5 with 0x07E0, keeps six bits at 5-10. Blue >> 3 keeps five bits at 0-4, and
    // alpha is dropped.
    return static_cast<uint16_t>(((w >> 8) & 0xF800u) | ((w >> 5) & 0x07E0u) | ((w >> 3) & 0x001Fu));
}

#if defined(__SSE2__)
inline __m128i argbTo565x4(__m128i w)
{
    __m128i r = _mm_and_si128(_mm_srli_epi32(w, 8), _mm_set1_epi32(0xF800));
    __m128i g = _mm_and_si128(_mm_srli_epi32(w, 5), _mm_set1_epi32(0x07E0));
    __m128i b = _mm_and_si128(_mm_srli_epi32(w, 3), _mm_set1_epi32(0x001F));
    // Sign-extended, the 16-bit values survive the saturating pack unchanged.
    return _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(_mm_or_si128(r, g), b), 16), 16);
}
#endif

template <>
void convertRect<6, 3>(uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
                       int32_t srcPitch)
{
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * dstPitch;
        const uint8_t* s = src + static_cast<ptrdiff_t>(j) * srcPitch;
        int32_t i = 0;
#if defined(__SSE2__)
        // Eight pixels per pass: two unaligned 16-byte loads of four ARGB words each are packed to
        // eight 16-bit values in one 16-byte store. The scalar loop finishes the last zero to
        // seven pixels.
        for (; i + 8 <= width; i += 8) {
            __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + static_cast<ptrdiff_t>(i) * 4));
            __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + static_cast<ptrdiff_t>(i) * 4 + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + static_cast<ptrdiff_t>(i) * 2),
                             _mm_packs_epi32(argbTo565x4(lo), argbTo565x4(hi)));
        }
#endif
        for (; i < width; ++i) {
            uint16_t v = argbTo565(load32(s + static_cast<ptrdiff_t>(i) * 4));
            std::memcpy(d + static_cast<ptrdiff_t>(i) * 2, &v, 2);
        }
    }
}

using ConvertFn = void (*)(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t);
using ScaleFn = void (*)(uint8_t*, int32_t, const image::StretchCoordTable&, const image::StretchCoordTable&,
                         const uint8_t*, int32_t);

// Each table entry is a 16.16 fixed-point source position for one destination column or row: the
// high part picks the pixel and the low 16 bits are the fraction towards the next one. For
// example, ex = 0x28000 reads column 2 and blends halfway to column 3. Blending runs in the source
// format's Sample form, and the result is unpacked and written in the destination format.
template <int D, int S>
void scaleRect(uint8_t* dst, int32_t dstPitch, const image::StretchCoordTable& xs, const image::StretchCoordTable& ys,
               const uint8_t* src, int32_t srcPitch)
{
    using F = Format<S>;
    constexpr int kD = Format<D>::kSize;
    constexpr int kS = F::kSize;
    const int x0 = xs.getFrom(), x1 = xs.getTo();
    for (int y = ys.getFrom(); y < ys.getTo(); ++y) {
        const int64_t ey = ys[y];
        const uint32_t fy = static_cast<uint32_t>(ey & 0xFFFF);
        // The integer part of ey times the signed pitch gives the upper source row of the pair.
        const uint8_t* top = src + (ey >> 16) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch + static_cast<ptrdiff_t>(x0) * kD;
        for (int x = x0; x < x1; ++x, d += kD) {
            const int64_t ex = xs[x];
            const uint32_t fx = static_cast<uint32_t>(ex & 0xFFFF);
            const ptrdiff_t sx = static_cast<ptrdiff_t>(ex >> 16) * kS;
            const uint8_t* p = top + sx;
            typename F::Sample v;
            // The pixel to the right or below is read only when its fraction is non-zero, so a
            // zero fraction never touches the pixel past the current one.
            if (fy != 0) {
                const uint8_t* q = top + srcPitch + sx;
                // With both fractions set, each of the two rows is blended horizontally first,
                // then the two results vertically.
                if (fx != 0) {
                    const auto a = F::lerp(F::sample(p), F::sample(p + kS), fx);
                    const auto b = F::lerp(F::sample(q), F::sample(q + kS), fx);
                    v = F::lerp(a, b, fy);
                } else {
                    v = F::lerp(F::sample(p), F::sample(q), fy);
                }
            } else if (fx != 0) {
                v = F::lerp(F::sample(p), F::sample(p + kS), fx);
            } else {
                // An exact hit converts the source pixel directly, so an equal-format pixel is
                // copied bit for bit, alpha included.
                convertPixel<D, S>(d, p);
                continue;
            }
            Format<D>::write(d, F::unpack(v));
        }
    }
}

// True when the rows [top, bottom) of the first buffer, columns [left, right)
// of bpp-byte pixels, may share a byte with those of the second.
bool spansOverlap(const uint8_t* a, int32_t aPitch, int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom,
                  int aBpp, const uint8_t* b, int32_t bPitch, int32_t bLeft, int32_t bTop, int32_t bRight,
                  int32_t bBottom, int bBpp)
{
    // The span runs from the lower of the first and last row starts plus the left edge to the
    // higher plus the right edge, so negative pitches work. Pitch 100, rows [0, 2), columns [1, 3)
    // and 3 bytes give [3, 109); pitch -100 gives [-97, 9). Rectangles whose rows interleave count
    // as overlapping even when no byte is shared.
    auto span = [](const uint8_t* p, int32_t pitch, int32_t l, int32_t t, int32_t r, int32_t bt, int bpp) {
        const int64_t first = static_cast<int64_t>(t) * pitch;
        const int64_t last = static_cast<int64_t>(bt - 1) * pitch;
        const int64_t lo = std::min(first, last) + static_cast<int64_t>(l) * bpp;
        const int64_t hi = std::max(first, last) + static_cast<int64_t>(r) * bpp;
        const auto base = reinterpret_cast<uintptr_t>(p);
        return std::array<uintptr_t, 2>{base + static_cast<uintptr_t>(lo), base + static_cast<uintptr_t>(hi)};
    };
    const auto sa = span(a, aPitch, aLeft, aTop, aRight, aBottom, aBpp);
    const auto sb = span(b, bPitch, bLeft, bTop, bRight, bBottom, bBpp);
    // Half-open ranges overlap when each starts before the other ends.
    return sa[0] < sb[1] && sb[0] < sa[1];
}

// Destinations are the formats with a write; sources are only those with read and Sample, which
// Format 5, 7 and 10 lack.
constexpr std::array<int, 9> kDestinations{1, 2, 3, 4, 5, 6, 7, 9, 10};
constexpr std::array<int, 6> kSources{1, 2, 3, 4, 6, 9};

// Indexed [destination][source] by format number. Slots left unfilled stay null, including every
// slot for numbers 0 and 8.
struct PairTables {
    ConvertFn convert[11][11] = {};
    ScaleFn scale[11][11] = {};
};

// Called once for each destination and source index pair (9 x 6 = 54 slots) through the two nested
// fold expressions below. All of it runs at compile time into kPairs.
template <size_t DI, size_t SI>
constexpr void fillPair(PairTables& t)
{
    constexpr int D = kDestinations[DI];
    constexpr int S = kSources[SI];
    t.convert[D][S] = &convertRect<D, S>;
    t.scale[D][S] = &scaleRect<D, S>;
}

template <size_t DI, size_t... SI>
constexpr void fillRow(PairTables& t, std::index_sequence<SI...>)
{
    (fillPair<DI, SI>(t), ...);
}

template <size_t... DI>
constexpr PairTables makeTables(std::index_sequence<DI...>)
{
    PairTables t;
    (fillRow<DI>(t, std::make_index_sequence<kSources.size()>{}), ...);
    return t;
}

constexpr PairTables kPairs = makeTables(std::make_index_sequence<kDestinations.size()>{});

// Bounds the number before it indexes the 11 x 11 tables.
bool inTable(int32_t n) { return n >= 0 && n <= 10; }

} // namespace

// Formats outside these nine, D3DFMT_UNKNOWN included, map to 0, which no table slot serves.
int32_t toPixelFormatNumber(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8: return kPixelFormatR8G8B8;
    case D3DFMT_A8R8G8B8: return kPixelFormatA8R8G8B8;
    case D3DFMT_X8R8G8B8: return kPixelFormatX8R8G8B8;
    case D3DFMT_R5G6B5: return kPixelFormatR5G6B5;
    case D3DFMT_X1R5G5B5: return kPixelFormatX1R5G5B5;
    case D3DFMT_A1R5G5B5: return kPixelFormatA1R5G5B5;
    case D3DFMT_A4R4G4B4: return kPixelFormatA4R4G4B4;
    case D3DFMT_X4R4G4B4: return kPixelFormatX4R4G4B4;
    case D3DFMT_A2R10G10B10: return kPixelFormatA2R10G10B10;
    default: return kPixelFormatNone;
    }
}

uint16_t lerpPixel555(uint16_t a, uint16_t b, uint32_t fraction)
{
    return static_cast<uint16_t>(pack555(lerpChannels(read555(a), read555(b), fraction)));
}

uint16_t lerpPixel565(uint16_t a, uint16_t b, uint32_t fraction)
{
    return static_cast<uint16_t>(pack565(lerpChannels(read565(a), read565(b), fraction)));
}

uint16_t lerpPixel444(uint16_t a, uint16_t b, uint32_t fraction)
{
    return static_cast<uint16_t>(pack444(lerpChannels(read444(a), read444(b), fraction)));
}

void copyImageToSurface(uint8_t* dstBits, int32_t dstPitch, int32_t dstFormat, int32_t dstX, int32_t dstY,
                        int32_t width, int32_t height, const uint8_t* srcBits, int32_t srcPitch, int32_t srcFormat,
                        int32_t srcX, int32_t srcY)
{
    // Empty or negative sizes return before any address is formed.
    if (!inTable(dstFormat) || !inTable(srcFormat) || width <= 0 || height <= 0)
        return;
    const ConvertFn fn = kPairs.convert[dstFormat][srcFormat];
    if (fn == nullptr)
        return;
    // Bytes per pixel by format number, matching each Format kSize, with 0 for numbers without a
    // format. For example, dstX = 10 in R5G6B5 (6) starts 20 bytes into the row.
    static constexpr int kBytes[11] = {0, 3, 4, 4, 2, 2, 2, 4, 0, 2, 2};
    uint8_t* d = dstBits + static_cast<ptrdiff_t>(dstY) * dstPitch + static_cast<ptrdiff_t>(dstX) * kBytes[dstFormat];
    const uint8_t* s =
        srcBits + static_cast<ptrdiff_t>(srcY) * srcPitch + static_cast<ptrdiff_t>(srcX) * kBytes[srcFormat];
    fn(d, dstPitch, width, height, s, srcPitch);
}

void copyImageToSurfaceScaled(uint8_t* dstBits, int32_t dstPitch, int32_t dstFormat, double dstX, double dstY,
                              double dstW, double dstH, int32_t dstLeft, int32_t dstTop, int32_t dstRight,
                              int32_t dstBottom, const uint8_t* srcBits, int32_t srcPitch, int32_t srcFormat,
                              double srcX, double srcY, double srcW, double srcH, int32_t srcLeft, int32_t srcTop,
                              int32_t srcRight, int32_t srcBottom)
{
    // Unlike the unscaled copy, sizes aren't checked here; the coordinate tables decide whether
    // anything is written.
    if (!inTable(dstFormat) || !inTable(srcFormat))
        return;
    // The 24-bit pair takes this path before the table is consulted, so the table's scaleRect<1,
    // 1> isn't reached from here.
    if (dstFormat == kPixelFormatR8G8B8 && srcFormat == kPixelFormatR8G8B8) {
        stretchCopyRgb24Bilinear(dstBits, dstPitch, dstX, dstY, dstW, dstH, dstLeft, dstTop, dstRight, dstBottom,
                                 srcBits, srcPitch, srcX, srcY, srcW, srcH, srcLeft, srcTop, srcRight, srcBottom);
        return;
    }
    // The pair is looked up before the coordinate tables are built, so an unsupported pair costs
    // no table construction.
    const ScaleFn fn = kPairs.scale[dstFormat][srcFormat];
    if (fn == nullptr)
        return;
    const image::StretchCoordTable xs(dstX, dstW, srcX, srcW, dstLeft, dstRight, srcLeft, srcRight);
    // A table that tests false leaves the destination untouched; the y table is built only once
    // the x table is usable.
    if (!xs)
        return;
    const image::StretchCoordTable ys(dstY, dstH, srcY, srcH, dstTop, dstBottom, srcTop, srcBottom);
    if (!ys)
        return;
    fn(dstBits, dstPitch, xs, ys, srcBits, srcPitch);
}

void stretchCopyRgb24Bilinear(uint8_t* dstBits, int32_t dstPitch, double dstX, double dstY, double dstW,
                              double dstH, int32_t dstLeft, int32_t dstTop, int32_t dstRight, int32_t dstBottom,
                              const uint8_t* srcBits, int32_t srcPitch, double srcX, double srcY, double srcW,
                              double srcH, int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom)
{
    const image::StretchCoordTable xs(dstX, dstW, srcX, srcW, dstLeft, dstRight, srcLeft, srcRight);
    if (!xs)
        return;
    const image::StretchCoordTable ys(dstY, dstH, srcY, srcH, dstTop, dstBottom, srcTop, srcBottom);
    if (!ys)
        return;
    // The byte spans of both clip rectangles are compared with 3-byte pixels; apart is true only
    // when the two spans cannot share a byte.
    const bool apart = !spansOverlap(dstBits, dstPitch, dstLeft, dstTop, dstRight, dstBottom, 3, srcBits, srcPitch,
                                     srcLeft, srcTop, srcRight, srcBottom, 3);
    // Origins are passed as 0 because the tables already hold columns and rows relative to each
    // buffer's pixel (0, 0), as scaleRect uses them.
    image::bilinearCopyRgb(dstBits, dstPitch, 0, 0, srcBits, srcPitch, 0, 0, xs, ys, apart);
}

} // namespace nuvo::d3d

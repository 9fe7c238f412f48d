// adjustHsl, colorize, drawMonotone and mapLevels.
#include "image/ColorFilters.h"

#include "image/Clip.h"
#include "image/CpuFeatures.h"
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "image/RoundRect.h"
#include "image/Rows.h"

#include <algorithm>
#include <cstdlib>

namespace nuvo::image {

namespace {

// Maps any int hue into 0..1535, working in 64 bits so negating INT_MIN cannot overflow. Example:
// -1 gives 1535, and -1536 gives 1536, which the final % turns into 0.
int normaliseHue(int hue)
{
    int64_t h = hue;
    if (h < 0) {
        h = 1536 - ((-h) % 1536);
    }
    return static_cast<int>(h % 1536);
}

// Traces one channel's trapezoid over the 1536-step hue circle. It rises from m to M over 0..255,
// holds M over 256..767, falls back over 768..1023 and stays at m after that. Example: h = 128, M
// = 200, m = 0 gives 100.
inline int curve(int h, int M, int m)
{
    if (h < 256) {
        return m + (((M - m) * h) >> 8);
    }
    if (h < 768) {
        return M;
    }
    if (h < 1024) {
        return m + (((M - m) * (1024 - h)) >> 8);
    }
    return m;
}

inline uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Channels B, G, R of hue H (0..1535) between M and m.
inline void hueToBgr(int H, int M, int m, uint8_t* out)
{
    // Blue reads the curve 512 steps later and red 512 steps earlier, wrapped into 0..1535, so the
    // three channels are shifted copies of one curve.
    int hb = H - 512;
    if (hb < 0) {
        hb += 1536;
    }
    int hr = H + 512;
    if (hr >= 1536) {
        hr -= 1536;
    }
    out[0] = clampByte(curve(hb, M, m));
    out[1] = clampByte(curve(H, M, m));
    out[2] = clampByte(curve(hr, M, m));
}

inline void hslToBgr(int L, int S, int H, uint8_t* out)
{
    // On a 0..256 scale, t is the half-spread around L, M the top and m = 2L - M the bottom.
    // Example: L = 64, S = 256 gives t = 64, M = 128, m = 0.
    const int t = L < 128 ? (S * L) >> 8 : S - ((S * L) >> 8);
    const int M = L + t;
    const int m = 2 * L - M;
    hueToBgr(H, M, m, out);
}

// Runs fn(destination pixel, source pixel) over the clipped rectangle; an ARGB
// destination keeps the source alpha (255 for an RGB source).
template <class Fn>
void filterRows(Image& dst, const Image* src, int dx, int dy, int sx, int sy, int w, int h, Fn fn)
{
    // Nothing is drawn for a null source, a format other than RGB or ARGB, or a rectangle clipped
    // away.
    if (src == nullptr || (src->getFormat() != kFormatRgb && src->getFormat() != kFormatArgb) ||
        !clipBlitRects(dst, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    const int db = dst.getBytesPerPixel(), sb = src->getBytesPerPixel();
    forEachRow(dst, *src, dx, dy, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
        for (int k = 0; k < w; ++k, d += db, s += sb) {
            fn(d, s);
            // Alpha is written after fn, so fn only sets bytes 0..2.
            if (db == 4) {
                d[3] = sb == 4 ? s[3] : 255;
            }
        }
    });
}

void adjustHslRows(Image& dst, const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue,
                   int saturation, int lightness)
{
    // Saturation is a factor over 256 (256 unchanged, at most 10 times), and lightness is a signed
    // fraction of 256.
    const int Hp = normaliseHue(hue);
    const int Sp = std::clamp(saturation, 0, 2560);
    const int Lp = std::clamp(lightness, -256, 256);
    // The identity settings hand the rectangle to copy instead of converting each pixel.
    if (Hp == 0 && Sp == 256 && Lp == 0) {
        dst.copy(src, dx, dy, sx, sy, w, h);
        return;
    }
    const int T = Lp >= 0 ? 255 : 0;
    const int absL = std::abs(Lp);
    filterRows(dst, src, dx, dy, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
        const int B = s[0], G = s[1], R = s[2];
        const int mx = std::max({B, G, R}), mn = std::min({B, G, R});
        const int diff = mx - mn, sum = mx + mn, L = sum / 2;
        // Near-grey pixels (spread under 3) get zero saturation; otherwise the spread is divided
        // by sum for dark pixels and by 512 - sum for light ones.
        const int S = diff < 3 ? 0 : (diff * 256) / (sum <= 256 ? sum : 512 - sum);
        int H = 0;
        // Sectors are 512 steps apart: red-dominant pixels near 0, green near 512, blue near 1024.
        // The red sector can go negative and is wrapped below.
        if (diff != 0) {
            if (mx == R) {
                H = ((G - B) * 256) / diff;
            } else if (mx == G) {
                H = ((B - R) * 256) / diff + 512;
            } else {
                H = ((R - G) * 256) / diff + 1024;
            }
        }
        // Lightness moves the fraction absL / 256 of the way to T. Example: L = 100, Lp = 128
        // gives ((255 - 100) * 128 >> 8) + 100 = 177.
        const int L2 = std::clamp((((T - L) * absL) >> 8) + L, 0, 256);
        const int S2 = std::clamp((S * Sp) / 256, 0, 256);
        int H2 = H + Hp;
        if (H2 < 0) {
            H2 += 1536;
        } else if (H2 >= 1536) {
            H2 -= 1536;
        }
        hslToBgr(L2, S2, H2, d);
    });
}

void colorizeRows(Image& dst, const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue,
                  int saturation, int lightness, bool mmx)
{
    const int Hp = normaliseHue(hue);
    // Saturation is capped at 256 here, unlike adjustHsl.
    const int Sp = std::clamp(saturation, 0, 256);
    const int Lp = std::clamp(lightness, -256, 256);
    filterRows(dst, src, dx, dy, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
        const int mx = std::max({s[0], s[1], s[2]}), mn = std::min({s[0], s[1], s[2]});
        const int L = (mx + mn) >> 1;
        int L2;
        // The vector-row rule blends L toward 255 (or keeps the 256 - |Lp| share) in one
        // expression; the plain rule takes separate branches, and the two round differently.
        if (mmx) {
            L2 = (L * (256 - std::abs(Lp)) + (Lp >= 0 ? 255 * Lp : 0)) >> 8;
        } else if (Lp > 0) {
            L2 = L + ((Lp * (256 - L)) >> 8);
        } else if (Lp < 0) {
            L2 = L + ((Lp * L) >> 8);
        } else {
            L2 = L;
        }
        int M;
        if (L2 < 0) {
            L2 = 0;
            M = 0;
        } else if (L2 > 255) {
            L2 = 256;
            M = 256;
        } else {
            // Only the source lightness survives; the output hue and saturation come wholly from
            // the arguments.
            M = L2 < 128 ? (L2 * (Sp + 256)) >> 8 : Sp + L2 - ((L2 * Sp) >> 8);
        }
        hueToBgr(Hp, M, 2 * L2 - M, d);
    });
}

void monotoneRows(Image& dst, const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour,
                  bool mmx)
{
    // Builds per-channel factors over 256 from the colour's blue, green and red bytes. Under both
    // rules 255 maps to 256, so a full channel passes v unchanged.
    int kf[3];
    for (int i = 0; i < 3; ++i) {
        const int c = (colour >> (8 * i)) & 0xFF;
        kf[i] = mmx ? (c == 255 ? 256 : c) : (256 * c) / 255;
    }
    filterRows(dst, src, dx, dy, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
        // The weights are 1, 4 and 2 for B, G and R, summing to 7. The vector rule multiplies by
        // 9363 and shifts by 16 in place of dividing by 7. Example: white gives 1785, and both
        // rules give 255.
        const int weighted = s[0] + 4 * s[1] + 2 * s[2];
        const int v = mmx ? (weighted * 9363) >> 16 : weighted / 7;
        for (int i = 0; i < 3; ++i) {
            d[i] = static_cast<uint8_t>((kf[i] * v) >> 8);
        }
    });
}

} // namespace

void mapBytesThroughTable(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
                          const uint8_t* table)
{
    for (int j = 0; j < height; ++j) {
        // Rows are offset in ptrdiff_t, so j * pitch does not overflow int.
        uint8_t* d = dst + ptrdiff_t(j) * dstPitch;
        const uint8_t* s = src + ptrdiff_t(j) * srcPitch;
        for (int i = 0; i < width; ++i) {
            d[i] = table[s[i]];
        }
    }
}

void ImageBRGB::adjustHsl(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                          int lightness)
{
    adjustHslRows(*this, src, dx, dy, sx, sy, w, h, hue, saturation, lightness);
}

void ImageBARGB::adjustHsl(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                           int lightness)
{
    adjustHslRows(*this, src, dx, dy, sx, sy, w, h, hue, saturation, lightness);
}

void ImageBRGB::colorize(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                         int lightness)
{
    // The RGB image follows the vector-row switch, while the ARGB image always takes the plain
    // rule.
    colorizeRows(*this, src, dx, dy, sx, sy, w, h, hue, saturation, lightness, mmxRowsEnabled());
}

void ImageBARGB::colorize(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int hue, int saturation,
                          int lightness)
{
    colorizeRows(*this, src, dx, dy, sx, sy, w, h, hue, saturation, lightness, false);
}

void ImageBRGB::drawMonotone(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour)
{
    monotoneRows(*this, src, dx, dy, sx, sy, w, h, colour, mmxRowsEnabled());
}

void ImageBARGB::drawMonotone(const Image* src, int dx, int dy, int sx, int sy, int w, int h, uint32_t colour)
{
    monotoneRows(*this, src, dx, dy, sx, sy, w, h, colour, false);
}

void ImageBS::mapLevels(const Image* src, int dx, int dy, int sx, int sy, int w, int h, int outLo, int outHi,
                        int inLo, int inHi)
{
    // Only a one-byte-per-pixel source is mapped.
    if (src == nullptr || src->getFormat() != kFormatByte) {
        return;
    }
    uint8_t table[256];
    // The 256-entry table is built before clipping, and each source byte in the clipped rectangle
    // is replaced by its entry.
    buildRampTable(table, 256, outLo, outHi, inLo, inHi);
    if (!clipBlitRects(*this, *src, dx, dy, sx, sy, w, h)) {
        return;
    }
    mapBytesThroughTable(getPixelAddress(dx, dy), pitch, src->getPixelAddress(sx, sy), src->getPitch(), w, h, table);
}

} // namespace nuvo::image

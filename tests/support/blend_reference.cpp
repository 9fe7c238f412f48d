/*
 * Reference model, in plain 64-bit integer arithmetic, of the per-pixel blend operations and the
 * blit, stretch, fill and noise draws. refChannel gives one mode's blended channel. refOp combines
 * a destination and a source pixel for one format pair, weighing by source alpha, opacity and
 * destination alpha. Each draw adds the origins to the caller's coordinates, clips against the
 * destination clip in raw pixels, then writes every pixel through refOp, directly or by way of
 * applyRef. Blit, stretch and fill accept modes 1 to 12 and 20; noise also accepts 0, which
 * refChannel treats as taking the source.
 */
#include "tests/support/blend_reference.h"

#include <algorithm>
#include <cmath>

namespace testsupport::blendref {

namespace {

// Rounds toward negative infinity. For example, d = 10, s = 9, w = 1 in mode 0 gives 10 + floor(-1
// / 256) = 9, where truncation would keep 10.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t sat(int64_t v)
{
    // Only the top is capped; every sum it receives is non-negative.
    return v > 255 ? 255 : v;
}

bool validMode(int mode)
{
    return (mode >= 1 && mode <= 12) || mode == 20;
}

}  // namespace

const char* pairName(Pair p)
{
    switch (p) {
    case Pair::RgbFromRgb: return "RGB<-RGB";
    case Pair::RgbFromArgb: return "RGB<-ARGB";
    case Pair::ArgbFromRgb: return "ARGB<-RGB";
    case Pair::ArgbFromArgb: return "ARGB<-ARGB";
    }
    return "?";
}

// Scales both bytes to [0, 1], raises in double, rounds to float, scales and truncates, then keeps
// the low byte. a = 255 gives 1 for any exponent, so the result is 255.
int64_t refPowChannel(int64_t a, int64_t b)
{
    float x = static_cast<float>(a) / 255.0f;
    float y = static_cast<float>(b) / 255.0f;
    double pd = std::pow(static_cast<double>(x), static_cast<double>(y));
    float p = static_cast<float>(pd);
    float scaled = p * 255.0f;
    int64_t t = static_cast<int64_t>(scaled);
    return t & 0xFF;
}

int64_t refChannel(int mode, int64_t d, int64_t s)
{
    // Each mode's formula divides with truncation. For example, mode 2 with d = 128, s = 128 gives
    // 16384 / 255 = 64, and mode 4 with d exactly 128 returns s unchanged.
    switch (mode) {
    case 0: return s;
    case 1: return std::min<int64_t>(255, d + s);
    case 2: return d * s / 255;
    case 3: return 255 - (255 - d) * (255 - s) / 255;
    case 4:
        if (d < 128) return 2 * d * s / 255;
        if (d == 128) return s;
        return 255 - 2 * (255 - d) * (255 - s) / 255;
    case 5:
        // For example, s = 100 gives the exponent 310 / 255, above 1, which darkens. s = 200 gives
        // 32640 / 200 = 163, i.e. 163 / 255 below 1, which lightens.
        if (s < 128) return refPowChannel(d, 2 * (255 - s));
        if (s == 128) return d;
        return refPowChannel(d, 32640 / s);
    case 6:
        if (s < 128) return 2 * s * d / 255;
        if (s == 128) return d;
        return 255 - 2 * (255 - s) * (255 - d) / 255;
    case 7:
        // Handles s = 255 separately because the general formula divides by 255 - s.
        if (s == 255) return d == 0 ? 0 : 255;
        return d < 255 - s ? d * 255 / (255 - s) : 255;
    case 8:
        // Handles s = 0 separately because the general formula divides by s.
        if (s == 0) return d == 255 ? 255 : 0;
        return 255 - d < s ? 255 - (255 - d) * 255 / s : 0;
    case 9: return std::min(d, s);
    case 10: return std::max(d, s);
    case 11: return d > s ? d - s : s - d;
    case 12: return (255 - d) * s / 255 + (255 - s) * d / 255;
    // Returns -1 for other modes; the draws filter modes before calling.
    default: return -1;
    }
}

std::array<uint8_t, 4> refOp(Pair pair, int mode, bool partial, int opacity, const uint8_t* dst,
                             const uint8_t* src)
{
    std::array<uint8_t, 4> out{0, 0, 0, 0};
    // Only the low byte of opacity counts.
    const int64_t o = opacity & 0xFF;
    const bool srcRgb = srcBytes(pair) == 3;
    const int64_t sA = srcRgb ? 255 : src[3];
    if (dstBytes(pair) == 3) {
        // An RGB source at full opacity writes the channel result with no weighting.
        if (srcRgb && !partial) {
            for (int k = 0; k < 3; ++k) {
                int64_t d = dst[k], s = src[k];
                int64_t v = mode == 20 ? sat(d + s) : refChannel(mode, d, s);
                out[k] = static_cast<uint8_t>(v);
            }
            return out;
        }
        // For example, source alpha 200 at opacity 128 gives w = 200 * 128 / 255 = 100.
        int64_t w = srcRgb ? o : (partial ? sA * o / 255 : sA);
        for (int k = 0; k < 3; ++k) {
            int64_t d = dst[k], s = src[k], v;
            // Mode 0 divides by 256, so even w = 255 stops short. For example, d = 0, s = 255
            // gives 65025 / 256 = 254.
            if (mode == 0)
                v = d + floorDiv((s - d) * w, 256);
            else if (mode == 20)
                v = sat(d + s * w / 255);
            else
                v = (refChannel(mode, d, s) * w + d * (255 - w)) / 255;
            out[k] = static_cast<uint8_t>(v);
        }
        return out;
    }
    const int64_t dA = dst[3];
    // For an opaque RGB source, the destination alpha weighs the mode's result against the plain
    // source, and the result is opaque.
    if (srcRgb && !partial) {
        for (int k = 0; k < 3; ++k) {
            int64_t d = dst[k], s = src[k], v;
            if (mode == 0)
                v = s;
            else if (mode == 20)
                v = sat(d * dA / 255 + s);
            else
                v = (refChannel(mode, d, s) * dA + s * (255 - dA)) / 255;
            out[k] = static_cast<uint8_t>(v);
        }
        out[3] = 255;
        return out;
    }
    const int64_t a = srcRgb ? o : (partial ? sA * o / 255 : sA);
    if (mode == 0) {
        // An empty destination or an opaque source takes the source colour with alpha a, while a =
        // 0 keeps the destination whole. Both tests run before the division by total.
        if (dA == 0 || a == 255) {
            out = {src[0], src[1], src[2], static_cast<uint8_t>(a)};
        } else if (a == 0) {
            out = {dst[0], dst[1], dst[2], dst[3]};
        } else if (dA < 255) {
            // For example, a = 128 and dA = 128 give c = 127 * 128 / 255 = 63 and total 191.
            int64_t c = (255 - a) * dA / 255;
            int64_t total = a + c;
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>((src[k] * a + dst[k] * c) / total);
            out[3] = static_cast<uint8_t>(total);
        } else {
            // An opaque destination uses the same 256-divisor step as the RGB destination and
            // stays opaque.
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>(dst[k] + floorDiv((int64_t(src[k]) - dst[k]) * a, 256));
            out[3] = 255;
        }
        return out;
    }
    if (mode == 20) {
        // Both sides are weighed by their own alpha, added and capped, and the result is opaque.
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(sat(int64_t(dst[k]) * dA / 255 + int64_t(src[k]) * a / 255));
        out[3] = 255;
        return out;
    }
    // Here wf weighs where source and destination overlap (taking the mode's result), ws the
    // source alone and c the destination alone. Together they come to about total.
    const int64_t c = (255 - a) * dA / 255;
    const int64_t total = a + c;
    // total is 0 only when a and dA are both 0; the pixel then stays all zero.
    if (total == 0)
        return out;
    const int64_t ws = (255 - dA) * a / 255;
    const int64_t wf = a * dA / 255;
    for (int k = 0; k < 3; ++k) {
        int64_t d = dst[k], s = src[k];
        out[k] = static_cast<uint8_t>((refChannel(mode, d, s) * wf + s * ws + d * c) / total);
    }
    out[3] = static_cast<uint8_t>(total);
    return out;
}

namespace {

void applyRef(Pair pair, int mode, bool partial, int opacity, uint8_t* d, const uint8_t* s)
{
    uint8_t sp[4];
    std::copy(s, s + srcBytes(pair), sp);  // the live source pixel, read whole first
    std::array<uint8_t, 4> r = refOp(pair, mode, partial, opacity, d, sp);
    std::copy(r.begin(), r.begin() + dstBytes(pair), d);
}

}  // namespace

void refBlit(Pair pair, const RefSurface& dst, const RefSurface& src, int32_t dx, int32_t dy, int32_t sx,
             int32_t sy, int32_t w, int32_t h, int32_t opacity, int mode)
{
    // Mode 20 between two RGB surfaces draws nothing.
    if ((opacity & 0xFF) == 0 || !validMode(mode) || (mode == 20 && pair == Pair::RgbFromRgb))
        return;
    const bool partial = (opacity & 0xFF) != 255;
    const int64_t DX = int64_t(dx) + dst.originX, DY = int64_t(dy) + dst.originY;
    const int64_t SX = int64_t(sx) + src.originX, SY = int64_t(sy) + src.originY;
    const int64_t x0 = std::max<int64_t>(dst.clipX, DX), x1 = std::min<int64_t>(int64_t(dst.clipX) + dst.clipW, DX + w);
    const int64_t y0 = std::max<int64_t>(dst.clipY, DY), y1 = std::min<int64_t>(int64_t(dst.clipY) + dst.clipH, DY + h);
    for (int64_t Y = y0; Y < y1; ++Y) {
        // Rows beyond the source image are skipped and their destination pixels left untouched;
        // columns below are handled the same way.
        const int64_t v = Y - DY + SY;
        if (v < 0 || v >= src.height)
            continue;
        for (int64_t X = x0; X < x1; ++X) {
            const int64_t u = X - DX + SX;
            if (u < 0 || u >= src.width)
                continue;
            applyRef(pair, mode, partial, opacity, dst.at(X, Y), src.at(u, v));
        }
    }
}

void refStretch(Pair pair, const RefSurface& dst, const RefSurface& src, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode)
{
    if ((opacity & 0xFF) == 0 || !validMode(mode) || (mode == 20 && pair == Pair::RgbFromRgb))
        return;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    const bool partial = (opacity & 0xFF) != 255;
    const int64_t DX = int64_t(dx) + dst.originX, DY = int64_t(dy) + dst.originY;
    const int64_t SX = int64_t(sx) + src.originX, SY = int64_t(sy) + src.originY;
    const int64_t x0 = std::max<int64_t>(dst.clipX, DX), x1 = std::min<int64_t>(int64_t(dst.clipX) + dst.clipW, DX + dw);
    const int64_t y0 = std::max<int64_t>(dst.clipY, DY), y1 = std::min<int64_t>(int64_t(dst.clipY) + dst.clipH, DY + dh);
    using W = __int128;
    for (int64_t Y = y0; Y < y1; ++Y) {
        const int64_t j = Y - DY;
        // Samples at the destination pixel centre: v = (j + 1/2) * sh / dh, truncated. For
        // example, dh = 4, sh = 2 makes rows j = 0 to 3 read source rows 0, 0, 1, 1.
        const int64_t v = static_cast<int64_t>((W(2) * j + 1) * sh / (W(2) * dh)) + SY;
        if (v < 0 || v >= src.height)
            continue;
        for (int64_t X = x0; X < x1; ++X) {
            const int64_t i = X - DX;
            const int64_t u = static_cast<int64_t>((W(2) * i + 1) * sw / (W(2) * dw)) + SX;
            if (u < 0 || u >= src.width)
                continue;
            applyRef(pair, mode, partial, opacity, dst.at(X, Y), src.at(u, v));
        }
    }
}

namespace {

// The clipped fill rectangle in raw coordinates; false when empty.
bool refClipFill(const RefSurface& s, int32_t x, int32_t y, int32_t w, int32_t h, int64_t& X0, int64_t& Y0,
                 int64_t& X1, int64_t& Y1)
{
    // A negative size flips the rectangle. For example, x = 10, w = -4 covers columns 6 to 9.
    int64_t X = int64_t(x) + s.originX, Y = int64_t(y) + s.originY, W = w, H = h;
    if (W < 0) {
        X += W;
        W = -W;
    }
    if (H < 0) {
        Y += H;
        H = -H;
    }
    X0 = std::max<int64_t>(X, s.clipX);
    X1 = std::min<int64_t>(X + W, int64_t(s.clipX) + s.clipW);
    Y0 = std::max<int64_t>(Y, s.clipY);
    Y1 = std::min<int64_t>(Y + H, int64_t(s.clipY) + s.clipH);
    return X0 < X1 && Y0 < Y1;
}

}  // namespace

void refFill(const RefSurface& dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, int mode)
{
    // The alpha is the top byte of colour; alpha 0 draws nothing.
    const uint32_t alpha = colour >> 24;
    if (alpha == 0 || !validMode(mode))
        return;
    int64_t X0, Y0, X1, Y1;
    if (!refClipFill(dst, x, y, w, h, X0, Y0, X1, Y1))
        return;
    const bool argbDst = dst.bpp == 4;
    const bool opaque = alpha == 255;
    // An opaque colour uses the RGB-source pairs. Otherwise the alpha byte weighs the colour
    // through the ARGB-source pairs.
    const Pair pair = argbDst ? (opaque ? Pair::ArgbFromRgb : Pair::ArgbFromArgb)
                              : (opaque ? Pair::RgbFromRgb : Pair::RgbFromArgb);
    // The pixel bytes run from colour's low byte up, with alpha last.
    const uint8_t px[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(alpha)};
    for (int64_t Y = Y0; Y < Y1; ++Y)
        for (int64_t X = X0; X < X1; ++X)
            applyRef(pair, mode, false, 255, dst.at(X, Y), px);
}

// Integer mixing step, used twice per pixel: first on the seed's hash plus the row, then on that
// result plus the column.
uint32_t refNoiseHash(uint32_t v)
{
    v = (v ^ 61u) ^ (v >> 16);
    v = v * 9u;
    v = v ^ (v >> 4);
    v = v * 0x27D4EB2Du;
    v = v ^ (v >> 15);
    return v;
}

void refNoise(const RefSurface& dst, bool noise2, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
              uint32_t selR, uint32_t selG, uint32_t selB, uint32_t selA, uint32_t seed, int mode)
{
    if (!(mode >= 0 && mode <= 12) && mode != 20)
        return;
    int64_t X0, Y0, X1, Y1;
    if (!refClipFill(dst, x, y, w, h, X0, Y0, X1, Y1))
        return;
    // Selectors 32, 40, 48 and 56 pick bytes 0 to 3 of colour. Other selectors with bit 0x20 give
    // 0.
    auto colourByte = [&](uint32_t sel) -> int64_t {
        switch (sel) {
        case 32: return colour & 0xFF;
        case 40: return (colour >> 8) & 0xFF;
        case 48: return (colour >> 16) & 0xFF;
        case 56: return colour >> 24;
        default: return 0;
        }
    };
    // A fixed alpha of 0 from colour draws nothing.
    if ((selA & 0x20) && colourByte(selA) == 0)
        return;
    const bool opaque = colourByte(selA) == 255;
    auto channel = [&](uint32_t sel, int32_t n) -> uint8_t {
        if (sel & 0x20) {
            if (sel == 56 && opaque)
                return 255;
            return static_cast<uint8_t>(colourByte(sel));
        }
        // Without bit 0x20, a selector takes the hash shifted right by sel & 0x1F. For example, 8
        // takes bits 8 to 15 of n.
        return static_cast<uint8_t>((n >> (sel & 0x1F)) & 0xFF);
    };
    const int64_t width = X1 - X0;
    // The hash's row and column follow a running count p over the clipped pixels, not the pixel's
    // own position. For example, X0 = 2 and width 5 make the first row columns 2, 3, 4; then p = 3
    // is numbered row Y0 + 1, column 0.
    const int64_t firstRow = X0 < width ? width - X0 : 1;
    const uint32_t seedHash = refNoiseHash(seed);
    // Noise2 uses the RGB-destination pairs even on a 4-byte destination.
    const bool rgbArith = dst.bpp == 3 || noise2;
    const Pair pair = rgbArith ? (opaque ? Pair::RgbFromRgb : Pair::RgbFromArgb)
                               : (opaque ? Pair::ArgbFromRgb : Pair::ArgbFromArgb);
    int64_t p = 0;
    for (int64_t Y = Y0; Y < Y1; ++Y) {
        for (int64_t X = X0; X < X1; ++X, ++p) {
            int64_t row, column;
            if (p < firstRow) {
                row = Y0;
                column = X0 + p;
            } else {
                const int64_t q = p - firstRow;
                row = Y0 + 1 + q / width;
                column = q % width;
            }
            const uint32_t rowHash = refNoiseHash(seedHash + static_cast<uint32_t>(row));
            const int32_t n = static_cast<int32_t>(refNoiseHash(rowHash + static_cast<uint32_t>(column)));
            // The bytes in memory order come from selB, selG, selR, then selA.
            const uint8_t gen[4] = {channel(selB, n), channel(selG, n), channel(selR, n), channel(selA, n)};
            uint8_t* d = dst.at(X, Y);
            // gen is a local array, so refOp is called directly without applyRef's copy.
            std::array<uint8_t, 4> r = refOp(pair, mode, false, 255, d, gen);
            std::copy(r.begin(), r.begin() + dstBytes(pair), d);
        }
    }
}

}  // namespace testsupport::blendref

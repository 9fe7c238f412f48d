/*
 * Converts and scales rectangles of pixels between numbered formats one pixel at a time, as a slow
 * reference. readPixel turns each source pixel into a Px of 8-bit channels, and writePixel packs a
 * Px into the destination layout. convertPixel joins the two and copies the bytes unchanged when
 * both formats are equal. scaleRect first builds one 16.16 source position per destination column
 * and row with positions, then blends up to four neighbours through lerpPx and writes the result.
 * Only formats accepted by isSourceFormat are ever read, and only formats with a nonzero
 * bytesPerPixel are written.
 */
#include "tests/support/pixel_convert_reference.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace testsupport::pixelref {

namespace {

// Channels of one pixel, each widened to 0..255. Alpha stays 255 and hasAlpha stays false unless
// the source has an alpha byte, so writePixel can tell a real alpha from the default.
struct Px {
    int b = 0, g = 0, r = 0, a = 255;
    bool hasAlpha = false;
};

// Assembles n bytes in little-endian order, first byte lowest; putWord is its inverse.
uint32_t word(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void putWord(uint8_t* p, int n, uint32_t v)
{
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int bits(uint32_t w, int lo, int count) { return static_cast<int>((w >> lo) & ((1u << count) - 1)); }

// Widens an n-bit channel so that its maximum maps to 255: 4 bits multiply by 17 (15 becomes 255),
// 5 bits use v*255/31 (16 becomes 131), 6 bits use v*255/63, and other widths pass through.
int wide(int v, int count)
{
    switch (count) {
    case 4: return v * 17;
    case 5: return v * 255 / 31;
    case 6: return v * 255 / 63;
    default: return v;
    }
}

// Narrows by dropping the low bits, so 255 >> 3 gives 31 for 5 bits. The exception is 10 bits,
// which scale as v*1023/255 so that 255 becomes 1023.
int narrow(int v, int count)
{
    switch (count) {
    case 4: return v >> 4;
    case 5: return v >> 3;
    case 6: return v >> 2;
    case 10: return v * 1023 / 255;
    default: return v;
    }
}

// The channel layout (bit position and width of blue, green, red) of the
// packed formats.
struct Packed {
    int bLo, bN, gLo, gN, rLo, rN;
};

// Numbers without their own case, 9 and 10 among them, get three 4-bit channels at bits 0, 4 and
// 8.
Packed packedLayout(int format)
{
    switch (format) {
    case 4:
    case 5: return {0, 5, 5, 5, 10, 5};
    case 6: return {0, 5, 5, 6, 11, 5};
    case 7: return {0, 10, 10, 10, 20, 10};
    default: return {0, 4, 4, 4, 8, 4};
    }
}

Px readPixel(int format, const uint8_t* p)
{
    Px c;
    if (format == 1 || format == 2 || format == 3) {
        c.b = p[0];
        c.g = p[1];
        c.r = p[2];
        if (format == 3) {
            c.a = p[3];
            c.hasAlpha = true;
        }
        return c;
    }
    // Every source format other than 1 to 3 packs its channels into two bytes.
    const uint32_t w = word(p, 2);
    const Packed l = packedLayout(format);
    c.b = wide(bits(w, l.bLo, l.bN), l.bN);
    c.g = wide(bits(w, l.gLo, l.gN), l.gN);
    c.r = wide(bits(w, l.rLo, l.rN), l.rN);
    return c;
}

void writePixel(int format, uint8_t* d, const Px& c)
{
    // A source without alpha is written with full alpha, 255.
    const int a = c.hasAlpha ? c.a : 255;
    switch (format) {
    case 1:
        d[0] = static_cast<uint8_t>(c.b);
        d[1] = static_cast<uint8_t>(c.g);
        d[2] = static_cast<uint8_t>(c.r);
        return;
    case 2:
    case 3:
        d[0] = static_cast<uint8_t>(c.b);
        d[1] = static_cast<uint8_t>(c.g);
        d[2] = static_cast<uint8_t>(c.r);
        // Format 2 always stores 0 in the fourth byte, whatever the source alpha.
        d[3] = static_cast<uint8_t>(format == 3 ? a : 0);
        return;
    default: break;
    }
    const Packed l = packedLayout(format);
    uint32_t w = static_cast<uint32_t>(narrow(c.b, l.bN)) << l.bLo | static_cast<uint32_t>(narrow(c.g, l.gN)) << l.gLo |
                 static_cast<uint32_t>(narrow(c.r, l.rN)) << l.rLo;
    // Only the top bits of alpha are kept: one bit at bit 15 for format 5, two bits at bit 30 for
    // format 7 and four bits at bit 12 for format 10. Other packed formats drop alpha.
    if (format == 5)
        w |= static_cast<uint32_t>(a >> 7) << 15;
    else if (format == 7)
        w |= static_cast<uint32_t>(a >> 6) << 30;
    else if (format == 10)
        w |= static_cast<uint32_t>(a >> 4) << 12;
    putWord(d, bytesPerPixel(format), w);
}

void convertPixel(int dstFormat, uint8_t* d, int srcFormat, const uint8_t* s)
{
    if (dstFormat == srcFormat)
        std::memcpy(d, s, static_cast<size_t>(bytesPerPixel(dstFormat)));
    else
        writePixel(dstFormat, d, readPixel(srcFormat, s));
}

// Moves from a toward b by f/65536 and rounds the step down toward negative infinity for both
// signs. For example, a 10, b 0 and f 1 give 9 rather than 10.
int lerp(int a, int b, int f)
{
    const int64_t p = static_cast<int64_t>(b - a) * f;
    return a + static_cast<int>(p >= 0 ? p / 65536 : -((-p + 65535) / 65536));
}

// Interpolation in the source's terms: 8-bit sources by channel (alpha
// included for number 3), 16-bit sources widened, interpolated and narrowed
// back to their own format, so the result is a pixel of that format again.
Px lerpPx(int srcFormat, const Px& a, const Px& b, int f)
{
    Px c;
    c.hasAlpha = a.hasAlpha;
    c.b = lerp(a.b, b.b, f);
    c.g = lerp(a.g, b.g, f);
    c.r = lerp(a.r, b.r, f);
    c.a = lerp(a.a, b.a, f);
    if (srcFormat == 4 || srcFormat == 6 || srcFormat == 9) {
        uint8_t tmp[2];
        writePixel(srcFormat, tmp, c);
        c = readPixel(srcFormat, tmp);
    }
    return c;
}

// Gives the source position of each destination index from..to-1 in 16.16: the centre x+0.5 is
// mapped through srcLen/dstLen and then half a source pixel is subtracted. With dstLen 4, srcLen 2
// and both starts 0, x 1 gives 0.25 (16384), and x 3 gives 1.25, which is clamped to hi-1 when hi
// is 2. Degenerate lengths or ranges give an empty vector, and scaleRect then draws nothing.
std::vector<int64_t> positions(double dstStart, double dstLen, double srcStart, double srcLen, int from, int to,
                               int lo, int hi)
{
    std::vector<int64_t> out;
    if (dstLen < 1 || srcLen < 1 || from >= to || lo >= hi)
        return out;
    for (int x = from; x < to; ++x) {
        const double u = srcStart + (srcLen / dstLen) * (x + 0.5 - dstStart) - 0.5;
        int64_t e = static_cast<int64_t>(std::floor(u * 65536));
        // The clamp keeps every position in [lo, hi-1]. A position below hi-1 has an integer part
        // of at most hi-2, so reading the neighbour at +1 never leaves [lo, hi).
        if (e < static_cast<int64_t>(lo) * 65536)
            e = static_cast<int64_t>(lo) * 65536;
        if (e > static_cast<int64_t>(hi - 1) * 65536)
            e = static_cast<int64_t>(hi - 1) * 65536;
        out.push_back(e);
    }
    return out;
}

} // namespace

int bytesPerPixel(int format)
{
    switch (format) {
    case 1: return 3;
    case 2:
    case 3:
    case 7: return 4;
    case 4:
    case 5:
    case 6:
    case 9:
    case 10: return 2;
    default: return 0;
    }
}

bool isSourceFormat(int format)
{
    return format == 1 || format == 2 || format == 3 || format == 4 || format == 6 || format == 9;
}

bool isDestinationFormat(int format) { return bytesPerPixel(format) != 0; }

// Nothing is clipped, so both rectangles must lie inside their buffers. Offsets are formed in 64
// bits so that large pitches do not overflow int.
void convertRect(uint8_t* dstBits, int32_t dstPitch, int dstFormat, int dstX, int dstY, int width, int height,
                 const uint8_t* srcBits, int32_t srcPitch, int srcFormat, int srcX, int srcY)
{
    if (!isDestinationFormat(dstFormat) || !isSourceFormat(srcFormat))
        return;
    const int db = bytesPerPixel(dstFormat), sb = bytesPerPixel(srcFormat);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            convertPixel(dstFormat, dstBits + static_cast<int64_t>(dstY + j) * dstPitch + (dstX + i) * db, srcFormat,
                         srcBits + static_cast<int64_t>(srcY + j) * srcPitch + (srcX + i) * sb);
}

void scaleRect(uint8_t* dstBits, int32_t dstPitch, int dstFormat, double dstX, double dstY, double dstW, double dstH,
               int dstLeft, int dstTop, int dstRight, int dstBottom, const uint8_t* srcBits, int32_t srcPitch,
               int srcFormat, double srcX, double srcY, double srcW, double srcH, int srcLeft, int srcTop,
               int srcRight, int srcBottom)
{
    if (!isDestinationFormat(dstFormat) || !isSourceFormat(srcFormat))
        return;
    const auto xs = positions(dstX, dstW, srcX, srcW, dstLeft, dstRight, srcLeft, srcRight);
    const auto ys = positions(dstY, dstH, srcY, srcH, dstTop, dstBottom, srcTop, srcBottom);
    if (xs.empty() || ys.empty())
        return;
    const int db = bytesPerPixel(dstFormat), sb = bytesPerPixel(srcFormat);
    // Positions are absolute source coordinates, so rows and columns index from srcBits directly.
    auto at = [&](int64_t c, int64_t r) { return srcBits + r * srcPitch + c * sb; };
    auto P = [&](int64_t c, int64_t r) { return readPixel(srcFormat, at(c, r)); };
    for (int Y = dstTop; Y < dstBottom; ++Y) {
        const int64_t ty = ys[static_cast<size_t>(Y - dstTop)];
        const int64_t sy = ty >> 16;
        const int fy = static_cast<int>(ty & 0xFFFF);
        for (int X = dstLeft; X < dstRight; ++X) {
            const int64_t tx = xs[static_cast<size_t>(X - dstLeft)];
            const int64_t sx = tx >> 16;
            const int fx = static_cast<int>(tx & 0xFFFF);
            uint8_t* d = dstBits + static_cast<int64_t>(Y) * dstPitch + static_cast<int64_t>(X) * db;
            Px v;
            // Horizontal pairs are blended first and the two rows after that, and lerpPx
            // re-quantises each step for 16-bit sources. A zero fraction skips the neighbour in
            // that direction.
            if (fy != 0 && fx != 0) {
                const Px a = lerpPx(srcFormat, P(sx, sy), P(sx + 1, sy), fx);
                const Px b = lerpPx(srcFormat, P(sx, sy + 1), P(sx + 1, sy + 1), fx);
                v = lerpPx(srcFormat, a, b, fy);
            } else if (fy != 0) {
                v = lerpPx(srcFormat, P(sx, sy), P(sx, sy + 1), fy);
            } else if (fx != 0) {
                v = lerpPx(srcFormat, P(sx, sy), P(sx + 1, sy), fx);
            } else {
                // An exact hit goes through convertPixel, so equal formats copy the bytes
                // untouched.
                convertPixel(dstFormat, d, srcFormat, at(sx, sy));
                continue;
            }
            writePixel(dstFormat, d, v);
        }
    }
}

} // namespace testsupport::pixelref

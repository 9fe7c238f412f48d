/*
 * Tests the pixel conversion routines: the format-number mapping, the unscaled and scaled
 * rectangle copies, the 16-bit lerp helpers and the 24-bit bilinear stretch. Single hand-picked
 * pixels pin down the channel rules for widening, narrowing, alpha and X bits. Randomised buffers
 * then compare every destination/source pair byte for byte against the testsupport::pixelref
 * reference. Buffer wraps each image with a padded pitch and a fill byte, so any write outside the
 * given rectangle shows up as a changed filler byte.
 */
#include "render3d/PixelConvert.h"

#include "tests/support/pixel_convert_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace nuvo::d3d;
namespace ref = testsupport::pixelref;

namespace {

// These are format numbers as toPixelFormatNumber assigns them below (1 is R8G8B8, 6 is R5G6B5,
// and so on). Sources leave out 5, 7 and 10 (A1R5G5B5, A2R10G10B10, A4R4G4B4), and neither list
// has 8.
constexpr int kDestinations[] = {1, 2, 3, 4, 5, 6, 7, 9, 10};
constexpr int kSources[] = {1, 2, 3, 4, 6, 9};

// A pixel buffer with a padded pitch, filled with a byte pattern.
struct Buffer {
    // format is a pixelref format number; pitch is the row stride in bytes.
    int format, width, height, pitch;
    std::vector<uint8_t> bytes;

    // The pitch is five bytes wider than a row of pixels, so rows are not packed and row stepping
    // must use pitch. With 3 bytes per pixel for 24-bit format 1, width 23 gives pitch 74. max(1,
    // ...) keeps the pitch positive for numbers the reference gives no size. The fill byte marks
    // bytes no copy has touched.
    Buffer(int format_, int width_, int height_, uint8_t fill = 0xCD)
        : format(format_), width(width_), height(height_),
          pitch(std::max(1, ref::bytesPerPixel(format_)) * width_ + 5),
          bytes(static_cast<size_t>(pitch) * static_cast<size_t>(height_), fill)
    {
    }
    uint8_t* bits() { return bytes.data(); }
    // The offset is y * pitch + x * bytes per pixel, so x never reaches the padding after a row.
    uint8_t* at(int x, int y) { return bytes.data() + y * pitch + x * ref::bytesPerPixel(format); }
    // Assembles the pixel little-endian one byte at a time. A 24-bit pixel therefore yields a
    // 24-bit value, and reads need no alignment.
    uint32_t word(int x, int y)
    {
        uint32_t v = 0;
        const uint8_t* p = at(x, y);
        for (int i = 0; i < ref::bytesPerPixel(format); ++i)
            v |= static_cast<uint32_t>(p[i]) << (8 * i);
        return v;
    }
    // Stores only the low bytesPerPixel bytes of v, little-endian. Higher bits are dropped, so
    // 0xFFFFFFFF fills a pixel of any width.
    void setWord(int x, int y, uint32_t v)
    {
        uint8_t* p = at(x, y);
        for (int i = 0; i < ref::bytesPerPixel(format); ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The padding is randomised too, so comparisons also check that the padding survives
    // unchanged.
    void randomize(std::mt19937& rng)
    {
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
    }
};

// Packs red into bits 16-23, green into 8-15 and blue into 0-7; stored little-endian, blue is the
// first byte. For example, bgr(0xFF, 0x80, 0x10) is 0xFF8010.
uint32_t bgr(uint8_t r, uint8_t g, uint8_t b) { return static_cast<uint32_t>(r) << 16 | g << 8 | b; }

// ---- format numbers ---------------------------------------------------------

TEST(PixelFormatNumber, MapsTheConvertibleSurfaceFormatsAndNothingElse)
{
    // The nine convertible formats map to 1-10 with 8 unused. Every other format, including the
    // out-of-range value 999, maps to 0.
    const std::pair<D3DFORMAT, int> cases[] = {
        {D3DFMT_R8G8B8, 1},   {D3DFMT_X8R8G8B8, 2}, {D3DFMT_A8R8G8B8, 3},    {D3DFMT_X1R5G5B5, 4},
        {D3DFMT_A1R5G5B5, 5}, {D3DFMT_R5G6B5, 6},   {D3DFMT_A2R10G10B10, 7}, {D3DFMT_X4R4G4B4, 9},
        {D3DFMT_A4R4G4B4, 10}, {D3DFMT_UNKNOWN, 0}, {D3DFMT_A8B8G8R8, 0},    {D3DFMT_D24S8, 0},
        {D3DFMT_DXT1, 0},     {D3DFMT_P8, 0},       {999u, 0},
    };
    for (const auto& [format, number] : cases)
        EXPECT_EQ(toPixelFormatNumber(format), number) << format;
}

// ---- unscaled conversion ----------------------------------------------------

struct PixelCase {
    const char* what;
    int srcFormat;
    uint32_t src;
    int dstFormat;
    uint32_t dstBefore;
    uint32_t expected;
};

// Narrowing keeps the top bits: 0xFF, 0x80 and 0x10 into R5G6B5 become 31, 32 and 2. Widening
// scales to full range and rounds down: 5-bit 16 gives 16 * 255 / 31 = 131.6, so 131, and 8-bit
// 128 into 10 bits gives 513. A 5-to-6-bit green goes through 8 bits: 16 becomes 131, then 131 >>
// 2 = 32. A source without alpha writes opaque alpha, and X bits survive only in same-format
// copies.
TEST(CopyImageToSurface, ChannelRulesOnSinglePixels)
{
    const PixelCase cases[] = {
        {"24-bit into R5G6B5", 1, bgr(0xFF, 0x80, 0x10), 6, 0, 31u << 11 | 32u << 5 | 2},
        {"24-bit into X1R5G5B5, X bit clear", 1, bgr(0xFF, 0x80, 0x10), 4, 0xFFFF, 31u << 10 | 16u << 5 | 2},
        {"24-bit into A4R4G4B4, alpha opaque", 1, bgr(0xFF, 0x80, 0x10), 10, 0, 15u << 12 | 15u << 8 | 8u << 4 | 1},
        {"alpha 0x80 sets the A1 bit", 3, 0x80000000u, 5, 0, 0x8000},
        {"alpha 0x7F clears the A1 bit", 3, 0x7F000000u, 5, 0xFFFF, 0},
        {"32-bit into A2R10G10B10", 3, 100u << 24 | bgr(255, 128, 0), 7, 0, 1u << 30 | 1023u << 20 | 513u << 10},
        {"24-bit into A2R10G10B10 alpha 3", 1, 0, 7, 0, 3u << 30},
        {"X4R4G4B4 widened into 24-bit", 9, 15u << 8 | 8u << 4 | 4, 1, 0, bgr(255, 136, 68)},
        {"5-bit 16 widens to 131", 4, 16u << 10, 3, 0, 0xFF000000u | bgr(131, 0, 0)},
        {"6-bit 32 widens to 129", 6, 32u << 5, 2, 0xFFFFFFFF, bgr(0, 129, 0)},
        {"6-bit green 63 into 5 bits is 31", 6, 63u << 5, 4, 0, 31u << 5},
        {"6-bit green 33 into 5 bits is g >> 1", 6, 33u << 5, 5, 0, 0x8000 | 16u << 5},
        {"5-bit green 31 into 6 bits is 63", 4, 31u << 5, 6, 0, 63u << 5},
        {"5-bit green 16 into 6 bits is 32", 4, 16u << 5, 6, 0, 32u << 5},
        {"X8 kept in a same-format copy", 2, 0xAB123456u, 2, 0, 0xAB123456u},
        {"X8 zeroed from 32-bit", 3, 0xAB123456u, 2, 0xFFFFFFFF, 0x00123456u},
        {"X8 becomes alpha 255", 2, 0x00123456u, 3, 0, 0xFF123456u},
        {"X1 bit kept in a same-format copy", 4, 0x8421, 4, 0, 0x8421},
        {"X1 bit ignored into A1R5G5B5", 4, 0x7FFF, 5, 0, 0xFFFF},
        {"X nibble kept in a same-format copy", 9, 0xF123, 9, 0, 0xF123},
        {"X nibble becomes alpha 15", 9, 0x0123, 10, 0, 0xF123},
        {"X nibble zeroed across formats", 9, 0xF123, 6, 0, (1u * 17 >> 3) << 11 | (2u * 17 >> 2) << 5 | (3u * 17 >> 3)},
        {"alpha 0x3F into A4 nibble", 3, 0x3F000000u, 10, 0xFFFF, 0x3000},
        {"24-bit into X8R8G8B8, byte 3 zero", 1, bgr(1, 2, 3), 2, 0xFFFFFFFF, bgr(1, 2, 3)},
    };
    // Each case uses 1x1 buffers, so only the one pixel and its padding are involved.
    for (const auto& c : cases) {
        Buffer src(c.srcFormat, 1, 1);
        Buffer dst(c.dstFormat, 1, 1);
        src.setWord(0, 0, c.src);
        // Pre-filling the destination shows which bits the copy overwrites. For example, 0xFFFF
        // under X1R5G5B5 still comes out with the X bit clear.
        dst.setWord(0, 0, c.dstBefore);
        copyImageToSurface(dst.bits(), dst.pitch, c.dstFormat, 0, 0, 1, 1, src.bits(), src.pitch, c.srcFormat, 0, 0);
        EXPECT_EQ(dst.word(0, 0), c.expected) << c.what;
    }
}

// Runs every format number from -1 to 12. An unsupported pair must write nothing even with a 4x4
// rectangle, and a supported pair must write nothing when the width is 0 or the height is -1.
TEST(CopyImageToSurface, UnsupportedPairsAndEmptyRectanglesWriteNothing)
{
    for (int d = -1; d <= 12; ++d) {
        for (int s = -1; s <= 12; ++s) {
            const bool supported = ref::isDestinationFormat(d) && ref::isSourceFormat(s);
            // Buffers sized for the widest pixels, formats named freely.
            std::vector<uint8_t> wideSrc(8 * 8 * 4 + 64, 0x77), wideDst(16 * 8 * 4 + 64, 0x5A);
            const auto wideBefore = wideDst;
            // Supported pairs get width 0 and unsupported pairs a real 4x4 rectangle, so each call
            // should be a no-op.
            copyImageToSurface(wideDst.data(), 64, d, 0, 0, supported ? 0 : 4, 4, wideSrc.data(), 32, s, 0, 0);
            copyImageToSurface(wideDst.data(), 64, d, 0, 0, 4, supported ? -1 : 4, wideSrc.data(), 32, s, 0, 0);
            EXPECT_EQ(wideDst, wideBefore) << d << " from " << s;
        }
    }
}

// Copies a 19x7 rectangle from source (2, 1) to destination (3, 2). The random filler around it,
// padding included, must match the reference too. The fixed seed makes any failure repeatable.
TEST(CopyImageToSurface, EveryPairEqualsTheReferenceOnRandomPixels)
{
    std::mt19937 rng(1234);
    for (int d : kDestinations) {
        for (int s : kSources) {
            Buffer src(s, 23, 9);
            src.randomize(rng);
            Buffer got(d, 27, 12);
            got.randomize(rng);
            Buffer want = got;
            copyImageToSurface(got.bits(), got.pitch, d, 3, 2, 19, 7, src.bits(), src.pitch, s, 2, 1);
            ref::convertRect(want.bits(), want.pitch, d, 3, 2, 19, 7, src.bits(), src.pitch, s, 2, 1);
            EXPECT_EQ(got.bytes, want.bytes) << d << " from " << s;
        }
    }
}

TEST(CopyImageToSurface, NegativePitchesWalkRowsUpward)
{
    // A bottom-up view of the same pixels: row 0 at the last row's address.
    std::mt19937 rng(99);
    Buffer src(3, 5, 4);
    src.randomize(rng);
    Buffer up(6, 5, 4), down(6, 5, 4);
    copyImageToSurface(down.bits(), down.pitch, 6, 0, 0, 5, 4, src.bits(), src.pitch, 3, 0, 0);
    // Both sides start at row 3 with the pitch negated, so view row y is buffer row 3 - y on both.
    // The result must therefore equal the plain top-down copy.
    copyImageToSurface(up.at(0, 3), -up.pitch, 6, 0, 0, 5, 4, src.at(0, 3), -src.pitch, 3, 0, 0);
    EXPECT_EQ(up.bytes, down.bytes);
}

// ---- 16-bit interpolations --------------------------------------------------

TEST(LerpPixel, WidensInterpolatesAndNarrowsEachChannel)
{
    // Red 0 and 1 of X1R5G5B5 at one half: widened 0 and 8, mean 4, narrowed 0.
    EXPECT_EQ(lerpPixel555(0, 1u << 10, 0x8000), 0);
    // 31 widens to 255, the mean 127.5 rounds down to 127, and 127 >> 3 is 15.
    EXPECT_EQ(lerpPixel555(0, 31u << 10, 0x8000), (127u >> 3) << 10);
    // Equal pixels come back unchanged, less the X bit.
    EXPECT_EQ(lerpPixel555(0xFFFF, 0xFFFF, 0x1234), 0x7FFF);
    // 565 has no spare bit, so all 16 bits come back; 444 drops its top nibble, giving 0x0FFF.
    EXPECT_EQ(lerpPixel565(0xFFFF, 0xFFFF, 0xFFFF), 0xFFFF);
    EXPECT_EQ(lerpPixel444(0xFFFF, 0xFFFF, 0x8000), 0x0FFF);
    // Downward steps round toward minus infinity: 255 to 0 at 1/65536 is 254.
    EXPECT_EQ(lerpPixel565(63u << 5, 0, 1), (254u >> 2) << 5);
    // A fraction never reaches 1: 0 to 255 at the largest fraction gives 254.
    EXPECT_EQ(lerpPixel444(0, 0x00F, 0xFFFF), 254u >> 4);
    // Blue 31 widens to 255, 255 * 65535 / 65536 floors to 254, and 254 >> 3 is 31 in five bits.
    EXPECT_EQ(lerpPixel565(0, 31, 0xFFFF), 254u >> 3);
}

// ---- scaled conversion ------------------------------------------------------

// One row of 8-bit grey pixels in 24-bit, for position checks.
std::vector<uint8_t> scaleGreyRow(const std::vector<uint8_t>& greys, int dstWidth)
{
    // Builds a w-pixel 24-bit row with all three channels set to each grey, scales it across the
    // whole destination row, and reads back each pixel's first byte (blue).
    const int w = static_cast<int>(greys.size());
    Buffer src(1, w, 1);
    for (int x = 0; x < w; ++x)
        src.setWord(x, 0, bgr(greys[x], greys[x], greys[x]));
    Buffer dst(1, dstWidth, 1);
    // Both rectangles start at 0 and span the full buffers, and the readable and written ranges
    // are the whole buffers.
    copyImageToSurfaceScaled(dst.bits(), dst.pitch, 1, 0, 0, dstWidth, 1, 0, 0, dstWidth, 1, src.bits(), src.pitch, 1,
                             0, 0, w, 1, 0, 0, w, 1);
    std::vector<uint8_t> out;
    for (int x = 0; x < dstWidth; ++x)
        out.push_back(dst.at(x, 0)[0]);
    return out;
}

TEST(CopyImageToSurfaceScaled, SamplePositionsAtPixelCentres)
{
    // A destination centre x + 0.5 maps to source position (x + 0.5) * srcW / dstW - 0.5, clamped
    // to [0, srcW - 1]. For 4 onto 8 at x = 1, that is 1.5 * 0.5 - 0.5 = 0.25, and between 0 and
    // 100 this gives 25.
    struct Case {
        const char* what;
        std::vector<uint8_t> src;
        int dstWidth;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Positions 0, 0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3: the edges repeat.
        {"4 onto 8", {0, 100, 200, 40}, 8, {0, 25, 75, 125, 175, 160, 80, 40}},
        // Positions 0.5, 2.5, 4.5, 6.5: floor-biased pair means.
        {"8 onto 4", {10, 0, 1, 0, 0, 1, 7, 7}, 4, {5, 0, 0, 7}},
        // Positions 0, 0.625, 1.375, 2.
        {"3 onto 4", {0, 80, 160}, 4, {0, 50, 110, 160}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleGreyRow(c.src, c.dstWidth), c.expected) << c.what;
}

TEST(CopyImageToSurfaceScaled, TheLargestFractionStopsShortOfTheNextPixel)
{
    // One pixel whose source position is 65535/65536: 0 to 255 gives 254.
    for (int s : {1, 3}) {
        Buffer src(s, 2, 1, 0);
        src.setWord(1, 0, 0xFFFFFFFFu);
        Buffer dst(3, 1, 1);
        // With the source rectangle starting at x = 65535/65536 and one pixel wide, the only
        // destination centre maps to that same position.
        copyImageToSurfaceScaled(dst.bits(), dst.pitch, 3, 0, 0, 1, 1, 0, 0, 1, 1, src.bits(), src.pitch, s,
                                 65535.0 / 65536.0, 0, 1, 1, 0, 0, 2, 1);
        // Byte 2 of a little-endian A8R8G8B8 pixel is red.
        EXPECT_EQ(dst.at(0, 0)[2], 254) << s;
    }
}

TEST(CopyImageToSurfaceScaled, InterpolationRulesPerSource)
{
    struct Case {
        const char* what;
        int srcFormat;
        uint32_t left, right;
        int dstFormat;
        uint32_t expected;  // destination pixel 1 of 4 sampled at one half between the two
    };
    // Two pixels stretched onto four: pixel 1 is at position 0.25, pixel 2 at
    // 0.75; a source of two onto three puts pixel 1 at exactly one half.
    const Case cases[] = {
        {"X1R5G5B5 red 0 and 1", 4, 0, 1u << 10, 4, 0},
        {"transparent then opaque", 3, 0x00000000u, 0xFFFFFFFFu, 3, 0x7F7F7F7Fu},
        {"opaque then transparent", 3, 0xFFFFFFFFu, 0x00000000u, 3, 0x7F7F7F7Fu},
        {"transparent colour counts", 3, 0x00FF0000u, 0xFF000000u, 3, 0x7F7F0000u},
        {"interpolated alpha into A1", 3, 0x00000000u, 0xFF000000u, 5, 0},
        {"X8 is not read", 2, 0xFF000000u, 0x00000000u, 3, 0xFF000000u},
        {"R5G6B5 green 0 and 63", 6, 0, 63u << 5, 6, (127u >> 2) << 5},
        {"X4 interpolations clear the X nibble", 9, 0xF000, 0xF00F, 9, 0x0007},
    };
    // Colour is interpolated without alpha weighting, so a transparent red still pulls the mean to
    // 0x7F. An interpolated alpha of 127 clears the A1 bit, and an X8 source reads as opaque. An
    // interpolated X4R4G4B4 pixel has its X nibble clear even in a same-format copy: blue 0 and 15
    // widen to 0 and 255, average to 127, and give 127 >> 4 = 7.
    for (const auto& c : cases) {
        Buffer src(c.srcFormat, 2, 1);
        src.setWord(0, 0, c.left);
        src.setWord(1, 0, c.right);
        Buffer dst(c.dstFormat, 3, 1);
        copyImageToSurfaceScaled(dst.bits(), dst.pitch, c.dstFormat, 0, 0, 3, 1, 0, 0, 3, 1, src.bits(), src.pitch,
                                 c.srcFormat, 0, 0, 2, 1, 0, 0, 2, 1);
        EXPECT_EQ(dst.word(1, 0), c.expected) << c.what;
    }
}

// With equal sizes, every centre maps exactly onto a source pixel ((x + 0.5) * 1 - 0.5 = x). The
// scaled path must therefore match copyImageToSurface byte for byte, including the X bits it
// keeps.
TEST(CopyImageToSurfaceScaled, EqualSizesEqualTheUnscaledConversion)
{
    std::mt19937 rng(5);
    for (int d : kDestinations) {
        for (int s : kSources) {
            Buffer src(s, 13, 7);
            src.randomize(rng);
            Buffer scaled(d, 13, 7), plain(d, 13, 7);
            copyImageToSurfaceScaled(scaled.bits(), scaled.pitch, d, 0, 0, 13, 7, 0, 0, 13, 7, src.bits(), src.pitch,
                                     s, 0, 0, 13, 7, 0, 0, 13, 7);
            copyImageToSurface(plain.bits(), plain.pitch, d, 0, 0, 13, 7, src.bits(), src.pitch, s, 0, 0);
            EXPECT_EQ(scaled.bytes, plain.bytes) << d << " from " << s;
        }
    }
}

// Holds the buffer sizes, the source and destination rectangles as doubles, and integer bounds of
// the readable source pixels and writable destination pixels. The right and bottom bounds are
// exclusive.
struct ScaleShape {
    const char* what;
    int srcW, srcH, dstW, dstH;
    double sx, sy, sw, sh, dx, dy, dw, dh;
    int srcLeft, srcTop, srcRight, srcBottom;
    int dstLeft, dstTop, dstRight, dstBottom;
};

const ScaleShape kShapes[] = {
    {"enlarge", 7, 5, 19, 11, 0, 0, 7, 5, 0, 0, 19, 11, 0, 0, 7, 5, 0, 0, 19, 11},
    {"shrink", 17, 13, 6, 5, 0, 0, 17, 13, 0, 0, 6, 5, 0, 0, 17, 13, 0, 0, 6, 5},
    {"one axis", 9, 6, 9, 14, 0, 0, 9, 6, 0, 0, 9, 14, 0, 0, 9, 6, 0, 0, 9, 14},
    {"sub-pixel rectangles", 12, 10, 15, 15, 1.25, 0.5, 8.5, 7.75, 2.5, 1.75, 11.0, 12.5, 0, 0, 12, 10, 2, 1, 14, 15},
    {"written part", 8, 8, 20, 20, 0, 0, 8, 8, 0, 0, 20, 20, 0, 0, 8, 8, 5, 3, 13, 17},
    {"readable part", 10, 10, 16, 16, 0, 0, 10, 10, 0, 0, 16, 16, 2, 3, 7, 9, 0, 0, 16, 16},
    {"single source pixel", 1, 1, 5, 3, 0, 0, 1, 1, 0, 0, 5, 3, 0, 0, 1, 1, 0, 0, 5, 3},
};

TEST(CopyImageToSurfaceScaled, EveryPairEqualsTheReference)
{
    std::mt19937 rng(2024);
    for (const auto& sh : kShapes) {
        for (int d : kDestinations) {
            for (int s : kSources) {
                Buffer src(s, sh.srcW, sh.srcH);
                src.randomize(rng);
                Buffer got(d, sh.dstW, sh.dstH);
                got.randomize(rng);
                Buffer want = got;
                copyImageToSurfaceScaled(got.bits(), got.pitch, d, sh.dx, sh.dy, sh.dw, sh.dh, sh.dstLeft, sh.dstTop,
                                         sh.dstRight, sh.dstBottom, src.bits(), src.pitch, s, sh.sx, sh.sy, sh.sw,
                                         sh.sh, sh.srcLeft, sh.srcTop, sh.srcRight, sh.srcBottom);
                ref::scaleRect(want.bits(), want.pitch, d, sh.dx, sh.dy, sh.dw, sh.dh, sh.dstLeft, sh.dstTop,
                               sh.dstRight, sh.dstBottom, src.bits(), src.pitch, s, sh.sx, sh.sy, sh.sw, sh.sh,
                               sh.srcLeft, sh.srcTop, sh.srcRight, sh.srcBottom);
                // ASSERT stops at the first mismatching pair, so one wrong shape does not flood
                // the output.
                ASSERT_EQ(got.bytes, want.bytes) << sh.what << ": " << d << " from " << s;
            }
        }
    }
}

TEST(CopyImageToSurfaceScaled, AWrittenPartEqualsThatPartOfTheWhole)
{
    std::mt19937 rng(31);
    for (int s : kSources) {
        Buffer src(s, 9, 7);
        src.randomize(rng);
        Buffer whole(3, 23, 17), part(3, 23, 17);
        copyImageToSurfaceScaled(whole.bits(), whole.pitch, 3, 0, 0, 23, 17, 0, 0, 23, 17, src.bits(), src.pitch, s,
                                 0, 0, 9, 7, 0, 0, 9, 7);
        // Limiting writes to x 4..18 and y 5..10 must leave sample positions unchanged. Those
        // pixels must equal the full run, and every other byte must keep the 0xCD fill.
        copyImageToSurfaceScaled(part.bits(), part.pitch, 3, 0, 0, 23, 17, 4, 5, 19, 11, src.bits(), src.pitch, s, 0,
                                 0, 9, 7, 0, 0, 9, 7);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                const bool inside = x >= 4 && x < 19 && y >= 5 && y < 11;
                EXPECT_EQ(part.word(x, y), inside ? whole.word(x, y) : 0xCDCDCDCDu) << x << "," << y;
            }
    }
}

TEST(CopyImageToSurfaceScaled, AReadableRangeRepeatsItsEdgePixels)
{
    // Four columns onto eight with only columns 1 and 2 readable: every
    // position is clamped into [1, 2].
    Buffer src(1, 4, 1);
    const uint8_t greys[] = {200, 10, 90, 250};
    for (int x = 0; x < 4; ++x)
        src.setWord(x, 0, bgr(greys[x], greys[x], greys[x]));
    Buffer dst(1, 8, 1);
    // Readable columns are 1 up to 3 exclusive. Position 1.25 gives 10 + 0.25 * (90 - 10) = 30,
    // and each pixel's second byte, green, is read back.
    copyImageToSurfaceScaled(dst.bits(), dst.pitch, 1, 0, 0, 8, 1, 0, 0, 8, 1, src.bits(), src.pitch, 1, 0, 0, 4, 1,
                             1, 0, 3, 1);
    std::vector<uint8_t> got;
    for (int x = 0; x < 8; ++x)
        got.push_back(dst.at(x, 0)[1]);
    EXPECT_EQ(got, (std::vector<uint8_t>{10, 10, 10, 30, 70, 90, 90, 90}));
}

TEST(CopyImageToSurfaceScaled, EmptyInputsWriteNothing)
{
    Buffer src(3, 4, 4, 0x11);
    struct Case {
        const char* what;
        double sw, sh, dw, dh;
        int srcRight, dstRight, dstBottom;
        int dstFormat, srcFormat;
    } cases[] = {
        {"image of width 0", 0, 4, 8, 8, 4, 8, 8, 3, 3},
        {"surface of height 0", 4, 4, 8, 0, 4, 8, 8, 3, 3},
        {"destination length below 1", 4, 4, 0.5, 8, 4, 8, 8, 3, 3},
        {"empty written range", 4, 4, 8, 8, 4, 0, 8, 3, 3},
        {"empty readable range", 4, 4, 8, 8, 0, 8, 8, 3, 3},
        {"unsupported source", 4, 4, 8, 8, 4, 8, 8, 3, 5},
        {"unsupported destination", 4, 4, 8, 8, 4, 8, 8, 8, 3},
        {"24-bit of width 0", 0, 4, 8, 8, 4, 8, 8, 1, 1},
    };
    // A destination width of 0.5 is positive but below one pixel, so it must write nothing, like
    // the zero and unsupported cases.
    for (const auto& c : cases) {
        Buffer dst(3, 8, 8, 0x5A);
        copyImageToSurfaceScaled(dst.bits(), dst.pitch, c.dstFormat, 0, 0, c.dw, c.dh, 0, 0, c.dstRight, c.dstBottom,
                                 src.bits(), src.pitch, c.srcFormat, 0, 0, c.sw, c.sh, 0, 0, c.srcRight, 4);
        EXPECT_EQ(dst.bytes, std::vector<uint8_t>(dst.bytes.size(), 0x5A)) << c.what;
    }
}

TEST(StretchCopyRgb24Bilinear, CallableAtTheRectangleCorners)
{
    // Buffer bases at the corners of both rectangles, as the image library's
    // smooth stretch passes them.
    std::mt19937 rng(3);
    Buffer src(1, 10, 8);
    src.randomize(rng);
    Buffer whole(1, 16, 12), corner(1, 16, 12);
    // The whole-buffer call places the rectangles at (4, 3) and (2, 1). The stretch call gets base
    // pointers already moved to those corners, with zero offsets, and must fill the same bytes.
    copyImageToSurfaceScaled(whole.bits(), whole.pitch, 1, 4, 3, 9, 7, 4, 3, 13, 10, src.bits(), src.pitch, 1, 2, 1, 6,
                             5, 2, 1, 8, 6);
    stretchCopyRgb24Bilinear(corner.at(4, 3), corner.pitch, 0, 0, 9, 7, 0, 0, 9, 7, src.at(2, 1), src.pitch, 0, 0, 6, 5,
                             0, 0, 6, 5);
    EXPECT_EQ(corner.bytes, whole.bytes);
}

} // namespace

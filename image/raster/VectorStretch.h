// Vector forms of the noise fill and stretch rows, chosen at the level of
// vectorRows(). Every entry gives exactly the bytes of the scalar code it
// stands for; the scalar rows stay the reference and run at the scalar level.
#pragma once

#include "image/raster/VectorRows.h"

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

// How the noise rows build one source word B | G << 8 | R << 16 | A << 24
// from a hash n: channel c (0 B, 1 G, 2 R, 3 A) is (int32(n) >> shift[c]) &
// 0xFF when shift[c] < 32, else its byte of constWord (which holds 0 in the
// bytes of noise channels).
struct NoiseLanes {
    uint32_t shift[4];
    uint32_t constWord;
};

// The x lerps of one source row of the smooth stretch, 32 output bytes per
// group, by byte shuffles: output byte j (channel j % bpp of sample j / bpp)
// is lerp(w[pick], w[pick + bpp], frac) over a 16-byte window w of the row.
// Blocks of 8 output bytes: A holds blocks 0 and 2 (its 128-bit halves), B
// blocks 1 and 3. pick: 16-bit lanes [index into the block's window, 0x80];
// frac: the sample's fraction (a 16-bit pattern); base: the window starts of
// blocks 0, 2, 1, 3. Lanes of fraction 0 may pick any right neighbour.
struct alignas(32) ColumnPlanGroup {
    uint8_t pickA[32], pickB[32];
    uint16_t fracA[16], fracB[16];
    int32_t base[4];
    int32_t unused[4];
};

// Builds the groups of ceil(count * bpp / 32) for sampling count samples xs
// (as smoothColumnsRgb / smoothColumnsArgb take them) along a row of width
// pixels of bpp bytes, of which only those from the first column read on
// are touched. False when a block's bytes do not fit one 16-byte window, or
// fewer than 16 bytes lie from the first column read to the row's end. Bytes
// past count * bpp in the last group pick window byte 0 at fraction 0.
bool buildColumnPlan(ColumnPlanGroup* groups, const int64_t* xs, size_t count, int bpp, int width);

struct VectorStretchTable {
    RowLevel level;

    // Source words of noiseHash(base + k), k < count, as 4-byte pixels.
    void (*noiseWords)(uint8_t* out, size_t count, uint32_t base, const NoiseLanes& lanes);
    // The same as 3-byte B, G, R pixels.
    void (*noiseRgb)(uint8_t* out, size_t count, uint32_t base, const NoiseLanes& lanes);
    // 4-byte destination pixels take B, G, R of the 4-byte source pixels and
    // keep their alpha byte.
    void (*storeColourKeepAlpha)(uint8_t* d, const uint8_t* s, size_t count);
    // B, G, R of 4-byte pixels into 3-byte pixels, and back (keeping the
    // alpha bytes of the 4-byte pixels).
    void (*packRgb)(uint8_t* out, const uint8_t* s, size_t count);
    void (*unpackRgbKeepAlpha)(uint8_t* d, const uint8_t* s, size_t count);
    // 3-byte pixels into 4-byte pixels of the given alpha.
    void (*expandRgb)(uint8_t* d, const uint8_t* s, size_t count, int alpha);
    // 4-byte pixels copied with alpha s.alpha * alpha / 255 (alpha 0-255).
    void (*copyArgbScaledAlpha)(uint8_t* d, const uint8_t* s, size_t count, int alpha);
    // RGB destination, ARGB source: d + floor((s - d) * s.alpha / 256).
    void (*mixRgbBySourceAlpha)(uint8_t* d, const uint8_t* s, size_t count);

    // Bilinear samples of one row of the smooth stretch: pixel k reads source
    // column xs[k] >> 16 (fraction xs[k] & 0xFFFF) of the rows top and bottom
    // (fraction fy; bottom may equal top when fy is 0). Each channel is
    // lerp(lerp(t0, t1, fx), lerp(b0, b1, fx), fy) with lerp(a, b, t) =
    // a + floor((b - a) * t / 65536); a neighbour of weight 0 is not read.
    // RGB: 3-byte pixels; ARGB: 4-byte pixels. The source rows hold width
    // pixels; no byte past them is read.
    void (*smoothRgb)(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int fy, const int64_t* xs,
                      size_t count, int width);
    void (*smoothArgb)(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int fy, const int64_t* xs,
                       size_t count, int width);
    // RGB destination, ARGB source, weight w = s.alpha * op / 255 (op 1-254):
    // d + floor((s - d) * w / 256).
    void (*mixRgbBySourceAlphaScaled)(uint8_t* d, const uint8_t* s, size_t count, int op);
    // RGB destination, ARGB source: alpha 255 copies, else d + (s - d) *
    // s.alpha / 256 rounded toward zero.
    void (*mixRgbBySourceAlphaTrunc)(uint8_t* d, const uint8_t* s, size_t count);
    // smoothRgb / smoothArgb of one row at fy 0 (top = bottom = row): each
    // channel lerp(p0, p1, fx), the right neighbour not read at fx 0.
    void (*smoothColumnsRgb)(uint8_t* out, const uint8_t* row, const int64_t* xs, size_t count, int width);
    void (*smoothColumnsArgb)(uint8_t* out, const uint8_t* row, const int64_t* xs, size_t count, int width);
    // out[i] = lerp(top[i], bottom[i], fy) for bytes i < count (fy 0-65535);
    // out shares no byte with top or bottom.
    void (*lerpBytes)(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int fy, size_t count);

    // Byte shuffles of whole chunks of a gathered row; null where the level
    // has no byte shuffle. Chunk c stores 16 bytes at out + c * outStep:
    // byte j is byte masks[16 * c + j] of the 16 bytes at row + base[c], or 0
    // where that mask byte has its top bit set. The two-load form reads the
    // 32 bytes at row + base[c], with 32 mask bytes per chunk: the first 16
    // pick from the low 16 bytes, the others from the high 16, and each
    // output byte is the OR of both picks.
    void (*shuffleChunks)(uint8_t* out, size_t outStep, const uint8_t* row, const ptrdiff_t* base,
                          const uint8_t* masks, size_t chunks);
    void (*shuffleChunks2)(uint8_t* out, size_t outStep, const uint8_t* row, const ptrdiff_t* base,
                           const uint8_t* masks, size_t chunks);
    // The x lerps of a row by a plan (buildColumnPlan): 32 bytes per group
    // into out. Null where the level has no byte shuffle.
    void (*columnsByPlan)(uint8_t* out, const uint8_t* row, const ColumnPlanGroup* groups, size_t count, int bpp);
};

// The table of the active level; null at the scalar level.
const VectorStretchTable* vectorStretch();

// Tables of each level this build has (null when not built).
const VectorStretchTable* sse2StretchTable();
const VectorStretchTable* avx2StretchTable();

}  // namespace nuvo::image

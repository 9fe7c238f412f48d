// Vector forms of the hot pixel rows, chosen once per process by instruction
// set. Every entry gives exactly the bytes of the scalar row it stands for;
// the scalar rows stay the reference and run when no vector level is active.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

enum class RowLevel : int { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The best level the processor runs (read once).
RowLevel detectedRowLevel();
// The level in use: the detected one, capped by setRowLevelCap.
RowLevel rowLevel();
// Caps the level for the whole process (tests run every level this way).
void setRowLevelCap(RowLevel cap);
RowLevel rowLevelCap();

// Row entries of one level. Byte rows treat RGB rows as a stream of bytes;
// n counts bytes, count counts pixels. Entries that read a source fall back to
// the in-order scalar loop when source and destination bytes overlap.
struct VectorRowTable {
    RowLevel level;

    // d = d + floor((s - d) * a / 256), a 1-254.
    void (*mixBytes)(uint8_t* d, const uint8_t* s, size_t n, int a);
    // d = min(255, d + s).
    void (*addBytes)(uint8_t* d, const uint8_t* s, size_t n);
    // d = min(255, d + (s * a >> 8)), a 1-254.
    void (*addScaledBytes)(uint8_t* d, const uint8_t* s, size_t n, int a);

    // Blend modes 1-12 between RGB byte streams (table index = mode,
    // null where no vector form exists): full opacity f(d, s), and the partial
    // form (f(d, s) * w + d * (255 - w)) / 255 with w 0-254.
    void (*modeBytes[13])(uint8_t* d, const uint8_t* s, size_t n);
    void (*modeBytesPartial[13])(uint8_t* d, const uint8_t* s, size_t n, int w);
    // The same with a constant pixel (B, G, R) as source.
    void (*modeFillRgb[13])(uint8_t* d, size_t count, uint32_t rgb);

    // Fills: RGB pixels set to 0xRRGGBB; 32-bit words set to value; RGB pixels
    // mixed with 0xRRGGBB at a (1-254) as mixBytes does.
    void (*fillRgb)(uint8_t* d, size_t count, uint32_t rgb);
    void (*fillWords)(uint8_t* d, size_t count, uint32_t value);
    void (*mixFillRgb)(uint8_t* d, size_t count, uint32_t rgb, int a);
    // The Add fill of RGB pixels with 0xRRGGBB at alpha a (0-254):
    // (min(255, d + c) * a + d * (255 - a)) / 255.
    void (*addFillRgbAlpha)(uint8_t* d, size_t count, uint32_t rgb, int a);

    // Normal compositing of ARGB pixels onto ARGB pixels with coverage
    // s.alpha (opacity 255) or its scaled form: fast selects the MMX-row
    // arithmetic (compositeFast, shortcuts for alpha 0 and 255), else the
    // plain rows' compositeExact.
    void (*compositeArgb)(uint8_t* d, const uint8_t* s, size_t count, int opacity, bool fast);

    // The Normal fill of ARGB pixels: compositeExact of colour's B, G, R with
    // coverage colour >> 24.
    void (*compositeFillArgb)(uint8_t* d, size_t count, uint32_t colour);

    // ARGB destinations, modes 1-12 and 20 (index = mode, null where no
    // vector form exists). They do whole groups of pixels and return how many
    // leading pixels they did; the scalar row does the rest (all of it when
    // source and destination overlap). argbFromArgb: opacity 255 is the full
    // row, 1-254 the partial one. argbFill: the fill row of colour (alpha 255
    // the opaque form, else the coverage form).
    size_t (*argbFromArgb[21])(uint8_t* d, const uint8_t* s, size_t count, int opacity);
    size_t (*argbFill[21])(uint8_t* d, size_t count, uint32_t colour);
    // ARGB destinations, RGB sources (opacity 255 full, else partial).
    size_t (*argbFromRgb[21])(uint8_t* d, const uint8_t* s, size_t count, int opacity);
    // RGB pixels onto ARGB pixels with coverage opacity 1-254 (the ARGB
    // image's drawWithOpacity; fast as for compositeArgb).
    void (*compositeRgb)(uint8_t* d, const uint8_t* s, size_t count, int opacity, bool fast);

    // RGB destinations, ARGB sources: index 0 is the RGB image's Normal row
    // (draw at opacity 255, drawWithOpacity below), 1-12 and 20 the
    // blend rows (opacity 255 full, else partial). Whole groups only; they
    // return how many leading pixels they did.
    size_t (*rgbFromArgb[21])(uint8_t* d, const uint8_t* s, size_t count, int opacity);

    // floor(x / 255) of each word through the lane form the rows use.
    void (*div255Words)(uint16_t* words, size_t n);

    // rows rows of n bytes from s to d, each next row a pitch further on in
    // both (pitches may be negative). No destination byte may be a source
    // byte: the caller checks (copyRectRgbFromRgb).
    void (*copyRows)(uint8_t* d, ptrdiff_t dPitch, const uint8_t* s, ptrdiff_t sPitch, size_t n, size_t rows);
};

// Operations whose pixels cannot stay in the caches open a RowsBeyondCache
// scope on their thread with their destination's byte count; from
// rowsBeyondCacheBytes() on, the ARGB Normal compositing row works inside
// it as for rows streaming from memory: it leaves reading ahead over runs of
// opaque source pixels (a copy) to the processor and, where the level has
// partial groups, aligns its stores to the register width. Measured on the
// opaque copy: asking ahead cost a tenth at 4096 x 2160 and gained a quarter
// at 1280 x 720, whose rows stay in the last-level cache. The bytes written
// are the same either way. Scopes nest. The Normal blit onto ARGB pixels and the ARGB image's
// draw open one. The fill rows do not look at it: they read every line they
// write, so asking ahead pays at every size (left to the processor, the
// 4096 x 2160 Add fills measured a few percent slower), and their groups
// start on register-aligned addresses at every size already.
class RowsBeyondCache {
public:
    explicit RowsBeyondCache(size_t destinationBytes);
    ~RowsBeyondCache();
    RowsBeyondCache(const RowsBeyondCache&) = delete;
    RowsBeyondCache& operator=(const RowsBeyondCache&) = delete;

private:
    bool outer_;
};
// Whether the calling thread is inside a scope at or above the threshold.
inline thread_local bool rowsBeyondCacheNow = false;
inline bool rowsBeyondCache()
{
    return rowsBeyondCacheNow;
}
// The threshold: 16 MiB of destination by default (the source beside it
// fills one core complex's share of the last-level cache); tests lower it.
size_t rowsBeyondCacheBytes();
void setRowsBeyondCacheBytes(size_t bytes);

// The table of the active level; null at the scalar level.
const VectorRowTable* vectorRows();

// Tables of each level this build has (null when not built or not runnable).
const VectorRowTable* sse2RowTable();
const VectorRowTable* avx2RowTable();
// The AVX-512 table is the AVX2 one with the rows that gain from the wider
// registers replaced; null unless the processor runs AVX512F and AVX512BW.
const VectorRowTable* avx512RowTable();
// Puts the AVX-512 rows into t (a copy of the AVX2 table); false when this
// build has none. Call only where the processor runs them.
bool addAvx512Rows(VectorRowTable& t);

}  // namespace nuvo::image

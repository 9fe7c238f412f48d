/*
 * Checks and draws run-coded images whose pixel block starts with a little-endian u32 offset per
 * row, each pointing at a u16 run count and then the runs. validateRunData walks every row's runs
 * once without touching any pixel, bounding each offset, run and row length. drawRunsOntoRgb reads
 * offsets and counts with no checks of its own, as blocks that pass validateRunData allow. For
 * each clipped row it passes over the first sx pixels, writes at most w, and stops reading runs
 * once the row is full.
 */
#include "image/RunCoded.h"

#include "image/PixelOps.h"
#include "image/Rows.h"

#include <cstring>

namespace nuvo::image {

namespace {

inline uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool validateRunData(int format, const uint8_t* data, size_t size, int width, int height)
{
    if ((format != kFormatRunRgb && format != kFormatRunArgb) || width < 0 || height < 0) {
        return false;
    }
    // The table holds 4 bytes per row and is sized in 64 bits, so height * 4 cannot wrap.
    const uint64_t table = uint64_t(height) * 4;
    if (data == nullptr || table > size) {
        return false;
    }
    for (int row = 0; row < height; ++row) {
        uint64_t pos = readU32(data + 4 * size_t(row));
        // An offset must lie past the table and leave room for the run count.
        if (pos < table || pos + 2 > size) {
            return false;
        }
        const unsigned runs = readU16(data + pos);
        pos += 2;
        uint64_t pixels = 0;
        for (unsigned i = 0; i < runs; ++i) {
            // RGB run: u16 skip of transparent pixels, u16 count, then count three-byte pixels;
            // skip 2, count 3 takes 4 + 9 = 13 bytes and 5 pixels.
            if (format == kFormatRunRgb) {
                if (pos + 4 > size) {
                    return false;
                }
                const unsigned skip = readU16(data + pos);
                const unsigned count = readU16(data + pos + 2);
                pos += 4 + uint64_t(count) * 3;
                pixels += skip + count;
            } else {
                if (pos + 2 > size) {
                    return false;
                }
                const unsigned word = readU16(data + pos);
                const unsigned count = word & 0x3FFF;
                pos += 2;
                if (word & 0x8000) {
                    pos += uint64_t(count) * ((word & 0x4000) ? 4 : 3);
                }
                pixels += count;
            }
            // Tested after every run, so a run past the block's end or a row wider than width
            // fails at once.
            if (pos > size || pixels > uint64_t(width)) {
                return false;
            }
        }
    }
    return true;
}

void drawRunsOntoRgb(Image& dst, const Image& src, int dx, int dy, int sx, int sy, int w, int h, int opacity)
{
    const uint8_t* data = src.pixels;
    const bool rgbRuns = src.getFormat() == kFormatRunRgb;
    const bool withOpacity = opacity < 255;
    // The opacity draw of format 12 draws nothing.
    if (withOpacity && rgbRuns) {
        return;
    }
    const RowCursor outRows(dst, dx, dy);
    for (int i = 0; i < h; ++i) {
        const uint8_t* p = data + readU32(data + 4 * size_t(sy + i));
        unsigned runs = readU16(p);
        p += 2;
        // skip counts source pixels left of sx still to pass; left counts pixels still to write.
        int skip = sx;
        int left = w;
        uint8_t* out = outRows.row(i);
        // Pixels of one run: kind 0 transparent, 3 opaque B, G, R, 4 B, G, R, A.
        auto place = [&](int count, int kind) {
            // Passed pixels move p by kind bytes each; kind 0 moves nothing, as transparent pixels
            // have no data.
            if (skip > 0) {
                const int passed = count < skip ? count : skip;
                skip -= passed;
                count -= passed;
                p += size_t(passed) * kind;
            }
            const int n = count < left ? count : left;
            if (kind == 0) {
                out += size_t(n) * 3;
            } else if (kind == 3) {
                if (!withOpacity) {
                    for (int k = 0; k < n; ++k, out += 3, p += 3) {
                        out[0] = p[0];
                        out[1] = p[1];
                        out[2] = p[2];
                    }
                } else {
                    for (int k = 0; k < n; ++k, out += 3, p += 3) {
                        out[0] = static_cast<uint8_t>(blend256(out[0], p[0], opacity));
                        out[1] = static_cast<uint8_t>(blend256(out[1], p[1], opacity));
                        out[2] = static_cast<uint8_t>(blend256(out[2], p[2], opacity));
                    }
                }
            } else {
                for (int k = 0; k < n; ++k, out += 3, p += 4) {
                    int a = p[3];
                    if (withOpacity) {
                        // Opacity scales the pixel's alpha: alpha 200 at opacity 128 gives 100.
                        // Alpha 0 is skipped in either draw.
                        a = (opacity * a) >> 8;
                    } else if (a == 255) {
                        out[0] = p[0];
                        out[1] = p[1];
                        out[2] = p[2];
                        continue;
                    }
                    if (a == 0) {
                        continue;
                    }
                    out[0] = static_cast<uint8_t>(blend256(out[0], p[0], a));
                    out[1] = static_cast<uint8_t>(blend256(out[1], p[1], a));
                    out[2] = static_cast<uint8_t>(blend256(out[2], p[2], a));
                }
            }
            // Data of the run not placed (the row is full) is passed over.
            p += size_t(count - n) * kind;
            left -= n;
        };
        // Runs after the row is full are never read; the next row is found through its own offset.
        while (runs-- > 0 && left > 0) {
            if (rgbRuns) {
                const int skipCount = readU16(p);
                const int count = readU16(p + 2);
                p += 4;
                // An RGB run is its transparent part followed by its opaque part, and the second
                // is placed only if the row still has room.
                place(skipCount, 0);
                if (left > 0) {
                    place(count, 3);
                }
            } else {
                const unsigned word = readU16(p);
                p += 2;
                const int count = word & 0x3FFF;
                place(count, (word & 0x8000) ? ((word & 0x4000) ? 4 : 3) : 0);
            }
        }
    }
}

} // namespace nuvo::image

/*
 * Builds run-coded image blocks for tests. Each writer first reserves a four-byte little-endian
 * offset per row at the front of the block, then appends each row's run count and runs, patching
 * that row's offset to where its data starts. The RGB form gives each run a skip count, a pixel
 * count and three-byte pixels. The ARGB form gives each run one 16-bit header whose top two bits
 * give its kind and whose low 14 bits give its length. The FromArgb functions split each row of a
 * four-byte raster into runs by alpha and hand the rows to the matching writer.
 */
#include "tests/support/run_data_writer.h"

#include <cstddef>

namespace testsupport {

namespace {

// Little-endian, low byte first; only the low 16 bits of v are kept.
void put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Overwrites four bytes in place, so out must already reach at + 3; the offset table sized up
// front guarantees this.
void put32At(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Bytes go out blue, green, red from 0x..RRGGBB, with the alpha byte last and only when asked for.
void putColour(std::vector<uint8_t>& out, uint32_t c, bool alpha)
{
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c >> 16));
    if (alpha) {
        out.push_back(static_cast<uint8_t>(c >> 24));
    }
}

} // namespace

std::vector<uint8_t> writeRunDataRgb(const std::vector<std::vector<RgbRun>>& rows)
{
    // Zero-filled offset table, one four-byte slot per row; with 3 rows it is 12 bytes and row 0's
    // data starts at offset 12.
    std::vector<uint8_t> out(rows.size() * 4);
    for (size_t r = 0; r < rows.size(); ++r) {
        // The offset is the current size, which is where this row's run count is about to be
        // written, counted from the start of the block.
        put32At(out, 4 * r, static_cast<uint32_t>(out.size()));
        put16(out, static_cast<unsigned>(rows[r].size()));
        for (const RgbRun& run : rows[r]) {
            put16(out, static_cast<unsigned>(run.skip));
            put16(out, static_cast<unsigned>(run.pixels.size()));
            for (uint32_t c : run.pixels) {
                putColour(out, c, false);
            }
        }
    }
    return out;
}

std::vector<uint8_t> writeRunDataArgb(const std::vector<std::vector<ArgbRun>>& rows)
{
    std::vector<uint8_t> out(rows.size() * 4);
    for (size_t r = 0; r < rows.size(); ++r) {
        put32At(out, 4 * r, static_cast<uint32_t>(out.size()));
        put16(out, static_cast<unsigned>(rows[r].size()));
        for (const ArgbRun& run : rows[r]) {
            switch (run.kind) {
            case ArgbRunKind::Transparent:
                // Kind bits 00: the length is all that is stored, e.g. a count of 20 gives 0x0014
                // and no pixel bytes.
                put16(out, static_cast<unsigned>(run.count) & 0x3FFF);
                break;
            case ArgbRunKind::Opaque:
                // Kind bits 10: 5 opaque pixels give 0x8005 followed by 15 colour bytes, with the
                // alpha dropped.
                put16(out, 0x8000 | (static_cast<unsigned>(run.pixels.size()) & 0x3FFF));
                for (uint32_t c : run.pixels) {
                    putColour(out, c, false);
                }
                break;
            case ArgbRunKind::Translucent:
                // Kind bits 11: each pixel keeps its alpha, so 4 bytes per pixel.
                put16(out, 0xC000 | (static_cast<unsigned>(run.pixels.size()) & 0x3FFF));
                for (uint32_t c : run.pixels) {
                    putColour(out, c, true);
                }
                break;
            }
        }
    }
    return out;
}

namespace {

// Reads the B, G, R, A bytes at row y (pitch may be negative, hence ptrdiff_t) and packs them as
// 0xAARRGGBB.
uint32_t pixelAt(const uint8_t* pixels, int pitch, int x, int y)
{
    const uint8_t* p = pixels + ptrdiff_t(y) * pitch + ptrdiff_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::vector<uint8_t> runDataRgbFromArgb(const uint8_t* pixels, int width, int height, int pitch)
{
    std::vector<std::vector<RgbRun>> rows(height);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            // Each pass gathers leading transparent pixels as skip, then the following
            // non-transparent ones with alpha removed. Alphas 0,0,255,128,0 give one run (skip 2,
            // two pixels), and the trailing lone transparent pixel yields no run.
            RgbRun run;
            while (x < width && (pixelAt(pixels, pitch, x, y) >> 24) == 0) {
                ++run.skip;
                ++x;
            }
            while (x < width && (pixelAt(pixels, pitch, x, y) >> 24) != 0) {
                run.pixels.push_back(pixelAt(pixels, pitch, x, y) & 0xFFFFFF);
                ++x;
            }
            if (!run.pixels.empty()) {
                rows[y].push_back(run);
            }
        }
    }
    return writeRunDataRgb(rows);
}

std::vector<uint8_t> runDataArgbFromArgb(const uint8_t* pixels, int width, int height, int pitch)
{
    std::vector<std::vector<ArgbRun>> rows(height);
    // Alpha 0 is Transparent, 255 is Opaque, and every other alpha is Translucent.
    auto kindOf = [](uint32_t c) {
        const uint32_t a = c >> 24;
        return a == 0 ? ArgbRunKind::Transparent : a == 255 ? ArgbRunKind::Opaque : ArgbRunKind::Translucent;
    };
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            ArgbRun run;
            // The first pixel fixes the run's kind, so each run holds at least one pixel and
            // neighbouring runs differ in kind.
            run.kind = kindOf(pixelAt(pixels, pitch, x, y));
            while (x < width && kindOf(pixelAt(pixels, pitch, x, y)) == run.kind) {
                if (run.kind == ArgbRunKind::Transparent) {
                    ++run.count;
                } else {
                    run.pixels.push_back(pixelAt(pixels, pitch, x, y));
                }
                ++x;
            }
            // Unlike the RGB form, transparent runs are kept here, including one that ends the
            // row.
            rows[y].push_back(run);
        }
    }
    return writeRunDataArgb(rows);
}

} // namespace testsupport

/*
 * Builds iar archives and pxg files as byte vectors in memory, every integer little-endian, and
 * writes a finished vector to disk. writeIar lays out a header, an index block at headerSize, a
 * table of entry offsets, then each entry as a fixed header followed by its palette and pixel
 * bytes. writePxg follows the same pattern with a record count, an offset table and 48-byte record
 * headers. Both reserve zeroed space first and patch fields in place with set32, filling a table
 * slot once the output has grown to the entry it points at. Optional fields replace the sizes and
 * counts otherwise computed from the data.
 */
#include "tools/writers/image_file_writer.h"

#include "tools/writers/lz_encoder.h"

#include <cstring>
#include <fstream>

namespace writers {

namespace {

// Appends the low 16 bits of v, low byte first; higher bits are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Overwrites four bytes already present at at, so the caller must have grown out past at + 3
// beforehand.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

std::vector<uint8_t> storedForm(const std::vector<uint8_t>& data, bool lz)
{
    return lz ? lzCompress(data) : data;
}

} // namespace

std::vector<uint8_t> writeIar(const IarArchive& a)
{
    std::vector<uint8_t> out = {'i', 'a', 'r', ' '};
    put16(out, static_cast<uint32_t>(a.version));
    put16(out, 0);
    put32(out, a.headerSize);
    // Zero-pads up to headerSize; a headerSize below the 12 bytes just written adds nothing, and
    // the index block then begins inside them.
    out.resize(std::max<size_t>(out.size(), a.headerSize), 0);
    const size_t index = a.headerSize;
    // At least 20 bytes are reserved so the fields at index + 12 and index + 16 fit even when
    // indexSize is smaller.
    out.resize(index + std::max<uint32_t>(a.indexSize, 20), 0);
    set32(out, index, a.indexSize);
    // The count defaults to the number of entries and the capacity to that count, so either can be
    // set to disagree with the entries.
    const uint32_t count = a.count.value_or(static_cast<uint32_t>(a.entries.size()));
    set32(out, index + 12, a.capacity.value_or(count));
    set32(out, index + 16, count);
    // The table starts indexSize bytes after the index, not after the reserved 20: indexSize 8
    // with headerSize 12 puts it at 20.
    const size_t table = a.headerSize + size_t(a.indexSize);
    // Version 3 slots hold a low offset word and a high word from offsetHigh; other versions hold
    // one word.
    const size_t slot = a.version == 3 ? 8 : 4;
    out.resize(table + slot * a.entries.size(), 0);
    // Only the first 44 header bytes are filled; the rest stay zero.
    const size_t headerBytes = a.version == 1 ? 48 : 64;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const IarEntry& e = a.entries[i];
        // The slot gets the absolute position where this entry's header is about to start.
        set32(out, table + slot * i, static_cast<uint32_t>(out.size()));
        if (slot == 8) {
            set32(out, table + slot * i + 4, i < a.offsetHigh.size() ? a.offsetHigh[i] : 0);
        }
        // An empty palette stays empty even with lzPalette, so no compressed empty stream is
        // stored.
        const std::vector<uint8_t> pal = e.palette.empty() ? e.palette : storedForm(e.palette, e.lzPalette);
        const std::vector<uint8_t> pix = storedForm(e.pixels, e.lzPixels);
        const size_t at = out.size();
        out.resize(at + headerBytes, 0);
        out[at] = static_cast<uint8_t>(e.type);
        out[at + 1] = static_cast<uint8_t>(e.type >> 8);
        // 0xFF derives the byte from the LZ flag (1 compressed, 0 raw); any other value is written
        // as given, even when it contradicts how the data is stored.
        out[at + 2] = e.paletteCompression != 0xFF ? e.paletteCompression : (e.lzPalette ? 1 : 0);
        out[at + 3] = e.pixelCompression != 0xFF ? e.pixelCompression : (e.lzPixels ? 1 : 0);
        // Fields at +4 and +8 hold unpacked sizes and those at +12 and +16 stored sizes: 1000
        // compressed pixel bytes give 1000 at +8 and the compressed length at +16.
        set32(out, at + 4, e.paletteSize.value_or(static_cast<uint32_t>(e.palette.size())));
        set32(out, at + 8, e.pixelSize.value_or(static_cast<uint32_t>(e.pixels.size())));
        set32(out, at + 12, e.paletteStored.value_or(static_cast<uint32_t>(pal.size())));
        set32(out, at + 16, e.pixelStored.value_or(static_cast<uint32_t>(pix.size())));
        set32(out, at + 20, e.paletteCount);
        set32(out, at + 24, static_cast<uint32_t>(e.originX));
        set32(out, at + 28, static_cast<uint32_t>(e.originY));
        set32(out, at + 32, static_cast<uint32_t>(e.width));
        set32(out, at + 36, static_cast<uint32_t>(e.height));
        set32(out, at + 40, static_cast<uint32_t>(e.pitch));
        // The next entry therefore begins at at + headerBytes + pal.size() + pix.size().
        out.insert(out.end(), pal.begin(), pal.end());
        out.insert(out.end(), pix.begin(), pix.end());
    }
    return out;
}

// Leaves the palette empty, both LZ flags off and the origin at 0.
IarEntry iarBitmap(uint16_t type, int width, int height, int pitch, std::vector<uint8_t> pixels)
{
    IarEntry e;
    e.type = type;
    e.width = width;
    e.height = height;
    e.pitch = pitch;
    e.pixels = std::move(pixels);
    return e;
}

// Unlike iarBitmap, pitch stays 0.
IarEntry iarRuns(uint16_t type, int width, int height, std::vector<uint8_t> runs)
{
    IarEntry e;
    e.type = type;
    e.width = width;
    e.height = height;
    e.pixels = std::move(runs);
    return e;
}

// Per patch the count is bytes divided by bytesPerPixel: 6 bytes at 3 bytes per pixel give 2, and
// a remainder is dropped.
std::vector<uint8_t> iarDifferenceData(uint32_t base, uint32_t firstRow,
                                       const std::vector<std::vector<IarPatch>>& rows, int bytesPerPixel)
{
    std::vector<uint8_t> out;
    put32(out, base);
    put32(out, firstRow);
    put32(out, static_cast<uint32_t>(rows.size()));
    for (const auto& row : rows) {
        put16(out, static_cast<uint32_t>(row.size()));
        for (const IarPatch& p : row) {
            put16(out, p.skip);
            put16(out, static_cast<uint32_t>(p.pixels.size() / bytesPerPixel));
            out.insert(out.end(), p.pixels.begin(), p.pixels.end());
        }
    }
    return out;
}

std::vector<uint8_t> writePxg(const std::vector<PxgRecord>& records, const char* magic)
{
    // Takes exactly the first four bytes of magic, so it must point to at least four.
    std::vector<uint8_t> out(magic, magic + 4);
    put32(out, static_cast<uint32_t>(records.size()));
    const size_t table = out.size();
    out.resize(table + 4 * records.size(), 0);
    const size_t base = out.size();
    for (size_t i = 0; i < records.size(); ++i) {
        const PxgRecord& r = records[i];
        // Offsets are relative to the end of the table: with two records the table is at 8, base
        // is 16 and the first offset is 0.
        set32(out, table + 4 * i, static_cast<uint32_t>(out.size() - base));
        // Flag value 2 selects LZ; unpackedSize is still taken from the raw pixels.
        const std::vector<uint8_t> data = (r.flags & 2) ? lzCompress(r.pixels) : r.pixels;
        const size_t at = out.size();
        out.resize(at + 48, 0);
        set32(out, at, r.flags);
        set32(out, at + 4, r.indexedField);
        set32(out, at + 8, r.unpackedSize.value_or(static_cast<uint32_t>(r.pixels.size())));
        set32(out, at + 12, r.dataOffset);
        set32(out, at + 16, r.storedSize.value_or(static_cast<uint32_t>(data.size())));
        set32(out, at + 20, static_cast<uint32_t>(r.originX));
        set32(out, at + 24, static_cast<uint32_t>(r.originY));
        set32(out, at + 28, static_cast<uint32_t>(r.width));
        set32(out, at + 32, static_cast<uint32_t>(r.height));
        out[at + 36] = static_cast<uint8_t>(r.kind);
        out[at + 37] = static_cast<uint8_t>(r.kind >> 8);
        out[at + 38] = static_cast<uint8_t>(r.bytesPerPixel);
        out[at + 39] = static_cast<uint8_t>(r.bytesPerPixel >> 8);
        out[at + 40] = static_cast<uint8_t>(r.pitch);
        out[at + 41] = static_cast<uint8_t>(r.pitch >> 8);
        // dataOffset filler bytes of 0xEE separate header and data, matching the field at +12.
        out.resize(out.size() + r.dataOffset, 0xEE);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Creates or truncates the file and writes the bytes unchanged in binary mode.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace writers

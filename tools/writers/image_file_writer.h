// Writers of iar archives and pxg files (every kind, palettes,
// difference entries, LZ-compressed data, and broken variants through the
// override fields).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writers {

struct IarEntry {
    uint16_t type = 0x01C;         // kind, plus 0x200 for a palette
    std::vector<uint8_t> palette;  // unpacked palette bytes (R, G, B, x per entry)
    std::vector<uint8_t> pixels;   // unpacked pixel data
    bool lzPalette = false;
    bool lzPixels = false;
    uint32_t paletteCount = 0;
    int32_t originX = 0, originY = 0, width = 0, height = 0, pitch = 0;
    uint8_t paletteCompression = 0xFF; // 0xFF: from lzPalette
    uint8_t pixelCompression = 0xFF;   // 0xFF: from lzPixels
    // Header fields written in place of the true values.
    std::optional<uint32_t> paletteSize, pixelSize, paletteStored, pixelStored;
};

struct IarArchive {
    int version = 2;
    uint32_t headerSize = 12;
    uint32_t indexSize = 20;
    std::optional<uint32_t> capacity;
    std::optional<uint32_t> count;
    std::vector<uint32_t> offsetHigh; // version 3: high parts per entry (default 0)
    std::vector<IarEntry> entries;
};

std::vector<uint8_t> writeIar(const IarArchive& archive);

// An entry of a bitmap kind (0x001, 0x002, 0x01C, 0x03C) over its rows.
IarEntry iarBitmap(uint16_t type, int width, int height, int pitch, std::vector<uint8_t> pixels);
// An entry of a run-coded kind (0x11C, 0x13C) over its run data.
IarEntry iarRuns(uint16_t type, int width, int height, std::vector<uint8_t> runs);

struct IarPatch {
    uint16_t skip = 0;
    std::vector<uint8_t> pixels; // length * bytes per pixel
};
// Difference data: base index, first row, then each row's patches.
std::vector<uint8_t> iarDifferenceData(uint32_t base, uint32_t firstRow,
                                       const std::vector<std::vector<IarPatch>>& rows, int bytesPerPixel);

struct PxgRecord {
    uint32_t flags = 0; // bit 1: LZ
    uint32_t indexedField = 0;
    std::vector<uint8_t> pixels; // unpacked
    uint32_t dataOffset = 0;
    int32_t originX = 0, originY = 0, width = 0, height = 0;
    uint16_t kind = 2, bytesPerPixel = 3, pitch = 0;
    std::optional<uint32_t> unpackedSize, storedSize;
};

std::vector<uint8_t> writePxg(const std::vector<PxgRecord>& records, const char* magic = "PXG0");

// Writes bytes to a file.
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace writers

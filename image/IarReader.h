// Reader of iar image archives (files, or resources of type "IAR"): numbered
// images of every pixel format, stored or LZ-compressed, and difference images
// that patch rows of another entry of the same archive.
#pragma once

#include "compat/win32/types.h"
#include "image/Image.h"
#include "image/ImageReadFailure.h"

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

// The fields of an entry header (48 bytes in version 1, 64 in versions 2, 3).
struct IarEntryHeader {
    uint32_t type = 0;
    uint32_t paletteCompression = 0;
    uint32_t pixelCompression = 0;
    uint32_t paletteSize = 0;        // unpacked
    uint32_t pixelSize = 0;          // unpacked
    uint32_t paletteStoredSize = 0;
    uint32_t pixelStoredSize = 0;
    uint32_t paletteCount = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;

    uint32_t kind() const { return type & 0x93F; }
    bool hasPalette() const { return (type & 0x200) != 0; }
};

// Empty pointer on any failure.
ImagePtr readIarImageFile(const char* path, int index);
// The same, telling why it failed (None on success).
ImagePtr readIarImageFile(const char* path, int index, ImageReadFailure& failure);
ImagePtr readIarImageResource(const char* name, HMODULE module, int index);
// The number of entries, or -1 when the file cannot be opened or its header or
// index record is bad.
int countIarImageFile(const char* path);
int countIarImageFile(const char* path, ImageReadFailure& failure);

// Builds the image of one entry in memory: header, stored palette and stored
// pixels, size bytes in all. versionCode is 1000, 2000 or 3000. Difference
// entries read their bases from the same file (sourceName is its path) or the
// same resource (fromResource, module, sourceName its name).
ImagePtr decodeIarRecord(const uint8_t* entry, size_t size, int versionCode, bool fromResource, HMODULE module,
                         const char* sourceName);

// A difference image: the base copied under the entry's origin, then the
// patched rows of the difference data (base index, first row, row count, the
// rows' patches). Empty when a patch leaves its row or the data.
ImagePtr applyIarDifferenceRgb(const IarEntryHeader& header, const uint8_t* data, size_t size, const Image& base);
ImagePtr applyIarDifferenceArgb(const IarEntryHeader& header, const uint8_t* data, size_t size, const Image& base);

} // namespace nuvo::image

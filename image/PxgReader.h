// Reader of pxg image files (and resources of type "PXG"): an offset table and,
// per image, a 48-byte header with its stored or LZ-compressed pixel data.
#pragma once

#include "compat/win32/types.h"
#include "image/Image.h"
#include "image/ImageReadFailure.h"

#include <cstddef>
#include <cstdint>

namespace nuvo::image {

// Empty pointer on any failure.
ImagePtr readPxgImageFile(const char* path, int index);
// The same, telling why it failed (None on success).
ImagePtr readPxgImageFile(const char* path, int index, ImageReadFailure& failure);
ImagePtr readPxgImageResource(const char* name, HMODULE module, int index);
// A record in memory (header first), size bytes long.
ImagePtr decodePxgRecord(const uint8_t* record, size_t size);

} // namespace nuvo::image

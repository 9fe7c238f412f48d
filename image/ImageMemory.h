// Pixel blocks and the creators of empty bitmap images.
#pragma once

#include "image/ImageBARGB.h"
#include "image/ImageBI.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace nuvo::image {

// A block of size bytes; a negative or unaddressable size or a heap without
// room throws std::bad_alloc.
uint8_t* allocateImageMemory(int64_t size);
void freeImageMemory(uint8_t* block);

// New images of origin (0, 0). Sizes below 0, or whose pitch or block cannot be
// addressed, throw std::bad_alloc. Without clear the pixels start undefined,
// for callers that write every one.
boost::shared_ptr<ImageBRGB> createImageBRGB(int width, int height, bool clear = true);
boost::shared_ptr<ImageBARGB> createImageBARGB(int width, int height, bool clear);
boost::shared_ptr<ImageBS> createImageBS(int width, int height);
boost::shared_ptr<ImageBI> createImageBI(int width, int height);

} // namespace nuvo::image

// Images by scenario resource index, shared among their users through a
// process-wide cache of weak references.
#pragma once

#include "image/Image.h"

#include <cstdint>
#include <string>

namespace qel {

class ZetReader;

// The live image of the index, else a new load (empty when it cannot be loaded).
nuvo::image::ImagePtr loadImageResource(ZetReader* zetReader, int32_t index);
// A new load without the cache: an "image" resource of the formats "file-pxg"
// or "file-iar" whose value is exactly path, NUL and a u32 image number. A
// file that does not give the picture is told in the log: once for each file
// and cause, or once for each picture where the cause is the picture's own.
nuvo::image::ImagePtr loadImageFromResource(ZetReader* zetReader, int32_t index);

// Reads image `number` of a pxg file or an iar archive. The pxg and iar readers by
// default; tests put their own (a picture such a decoder does not give is told
// as a damaged picture).
using ImageFileDecoder = nuvo::image::ImagePtr (*)(const std::string& path, int number, bool pxg);
void setImageFileDecoder(ImageFileDecoder decoder);

} // namespace qel

// Bounds on what script and saved values may ask of the layer images: filter
// radii and amplitudes, and the size of every image a layer makes for itself.
#pragma once

#include "image/ImageBARGB.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace qel {

// Radii and amplitudes beyond this many pixels count as this many.
constexpr int32_t kMaxLayerFilterReach = 4096;
// Largest pixel count of an image a layer makes (256 MiB with alpha); there is
// no limit per side.
constexpr int64_t kMaxLayerImagePixels = int64_t(1) << 26;

// A radius: below 0 counts as 0, above the reach as the reach.
int32_t limitFilterRadius(int32_t radius);
// An amplitude by its magnitude, at most the reach.
int32_t limitFilterAmplitude(int32_t amplitude);

// Whether an image of this size may be made (sizes below 0 count as 0).
bool isLayerImageSizeAllowed(int64_t width, int64_t height);

// A new 32-bit image with alpha of this size and origin, pixels not cleared;
// empty when the size is over the limit or the origin or the covered image
// coordinates do not fit 32 bits.
boost::shared_ptr<nuvo::image::ImageBARGB> createLayerImage(int64_t width, int64_t height, int64_t originX,
                                                            int64_t originY);

} // namespace qel

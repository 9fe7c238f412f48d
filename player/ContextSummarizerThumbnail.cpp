/*
 * Turns a component's painted picture, or what a capture function returns, into a save-summary
 * item. captureImage produces a thumbnail-sized 24-bit image. writePayload stores it as a row-byte
 * count, a height and raw rows, and readItem rebuilds an image from those bytes. getPayloadSize
 * must match writePayload byte for byte, so an unusable capture still writes rows of zeros.
 */
#include "player/ContextSummarizerThumbnail.h"

#include "image/ImageMemory.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "ui/compo/Component.h"
#include "ui/compo/ScreenComponent.h"

#include <vector>

namespace qel {

namespace {

void writeUInt32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, static_cast<int32_t>(v)); }

// Passes over up to n bytes; the reader of the summary bounds the payload.
void skipUpTo(nuvo::io::InputStream& in, uint64_t n)
{
    while (n > 0) {
        // Skips in chunks of at most 2^30 bytes so each request fits the 32-bit count; a zero
        // result means the stream ended, and the loop stops.
        uint32_t step = n > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(n);
        uint32_t got = in.skip(step);
        if (got == 0)
            return;
        n -= got;
    }
}

// The component's tree alone (not what lies over it) at its own size; a screen
// component paints through its own front-to-back search.
nuvo::image::ImagePtr paintComponent(nuvo::imagecompo::Component* component)
{
    const nuvo::math::Rect r = component->getRect();
    // An empty side or one above 16384 gives no image, so captureImage returns null and
    // writePayload writes zeros.
    if (r.width <= 0 || r.height <= 0 || r.width > 16384 || r.height > 16384)
        return {};
    auto image = nuvo::image::createImageBRGB(r.width, r.height);
    image->clipRect = nuvo::math::Rect(0, 0, r.width, r.height);
    if (auto* screen = dynamic_cast<nuvo::imagecompo::ScreenComponent*>(component)) {
        // Shifting the origin by the component's position puts its top-left at pixel 0,0.
        image->originX = -r.x;
        image->originY = -r.y;
        screen->paintRect(*image);
    } else {
        // paintTree places the component by its rectangle in its parent.
        image->originX = -r.x;
        image->originY = -r.y;
        nuvo::imagecompo::Component* start = nullptr;
        component->paintTree(*image, start);
    }
    // Reset so the stretch copy sees plain image coordinates.
    image->originX = 0;
    image->originY = 0;
    return image;
}

} // namespace

uint32_t ContextSummarizerThumbnail::getPayloadSize() const
{
    if (!hasScreen())
        return 8;
    // Two 4-byte header fields plus 3 bytes per pixel, taken in 64 bits; 160 by 90 gives 8 + 43200
    // = 43208.
    return static_cast<uint32_t>(8 + uint64_t(width_) * 3 * uint64_t(height_));
}

nuvo::image::ImagePtr ContextSummarizerThumbnail::captureImage()
{
    if (!hasScreen())
        return {};
    // A capture function wins over the component and is asked for the final size directly, with no
    // resampling.
    if (capture_)
        return capture_(width_, height_);
    nuvo::image::ImagePtr full = paintComponent(component_);
    if (!full)
        return {};
    auto thumbnail = nuvo::image::createImageBRGB(width_, height_);
    thumbnail->stretchCopyFiltered(full.get(), 0, 0, width_, height_, 0, 0, full->width, full->height);
    return thumbnail;
}

void ContextSummarizerThumbnail::writePayload(nuvo::io::OutputStream& out)
{
    if (!hasScreen()) {
        writeUInt32(out, 0);
        writeUInt32(out, 0);
        return;
    }
    uint32_t rowBytes = static_cast<uint32_t>(width_) * 3;
    writeUInt32(out, rowBytes);
    writeUInt32(out, static_cast<uint32_t>(height_));
    nuvo::image::ImagePtr image = captureImage();
    // A wrong format or size would make the rows disagree with the header just written.
    bool usable = image && image->getFormat() == nuvo::image::kFormatRgb && image->width == width_ &&
                  image->height == height_;
    std::vector<uint8_t> zeros;
    if (!usable)
        zeros.assign(rowBytes, 0);
    // Row by row through getPixelAddress, so exactly rowBytes bytes go out per row whatever the
    // image's row layout in memory.
    for (int y = 0; y < height_; ++y)
        out.write(usable ? image->getPixelAddress(0, y) : zeros.data(), rowBytes);
}

ContextSummaryItemPtr ContextSummarizerThumbnail::readItem(nuvo::io::InputStream& in)
{
    uint32_t rowBytes = nuvo::io::readUInt32(in);
    uint32_t height = nuvo::io::readUInt32(in);
    uint64_t size = uint64_t(rowBytes) * height;
    // A bad header still consumes rowBytes * height payload bytes so the next item starts in
    // place; rowBytes 480 and height 90 is accepted as 160 by 90.
    if (rowBytes < 1 || height < 1 || rowBytes % 3 != 0 || rowBytes / 3 > kMaxSide || height > kMaxSide) {
        skipUpTo(in, size);
        return std::make_shared<ContextSummaryImage>(nuvo::image::ImagePtr());
    }
    auto image = nuvo::image::createImageBRGB(static_cast<int>(rowBytes / 3), static_cast<int>(height));
    for (uint32_t y = 0; y < height; ++y)
        nuvo::io::readFully(in, image->getPixelAddress(0, static_cast<int>(y)), rowBytes);
    return std::make_shared<ContextSummaryImage>(image);
}

ContextSummaryItemPtr ContextSummarizerThumbnail::getCurrentItem()
{
    return std::make_shared<ContextSummaryImage>(captureImage());
}

} // namespace qel

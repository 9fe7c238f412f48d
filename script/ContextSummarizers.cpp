#include "script/ContextSummarizers.h"

#include "compat/windows.h"
#include "image/ImageMemory.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

#include <vector>

namespace qel {

namespace {

void writeUInt32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, static_cast<int32_t>(v)); }

void writeText(nuvo::io::OutputStream& out, const std::string& text)
{
    out.write(text.data(), static_cast<uint32_t>(text.size()));
    out.writeByte(0);
}

// Passes over up to n bytes; the reader of the summary bounds the payload.
void skipUpTo(nuvo::io::InputStream& in, uint64_t n)
{
    while (n > 0) {
        uint32_t step = n > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(n);
        uint32_t got = in.skip(step);
        if (got == 0)
            return;
        n -= got;
    }
}

} // namespace

void ContextSummarizerDate::writePayload(nuvo::io::OutputStream& out)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    writeUInt32(out, now.dwLowDateTime);
    writeUInt32(out, now.dwHighDateTime);
}

ContextSummaryItemPtr ContextSummarizerDate::readItem(nuvo::io::InputStream& in)
{
    uint32_t low = nuvo::io::readUInt32(in);
    uint32_t high = nuvo::io::readUInt32(in);
    return std::make_shared<ContextSummaryDate>(low, high);
}

ContextSummaryItemPtr ContextSummarizerDate::getCurrentItem()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return std::make_shared<ContextSummaryDate>(now.dwLowDateTime, now.dwHighDateTime);
}

void ContextSummarizerChapter::writePayload(nuvo::io::OutputStream& out) { writeText(out, text_); }

ContextSummaryItemPtr ContextSummarizerChapter::readItem(nuvo::io::InputStream& in)
{
    return std::make_shared<ContextSummaryString>(nuvo::io::readCString(in));
}

ContextSummaryItemPtr ContextSummarizerChapter::getCurrentItem() { return std::make_shared<ContextSummaryString>(text_); }

bool ContextSummarizerChapter::resetContext()
{
    text_.clear();
    return true;
}

void ContextSummarizerChapter::saveContext(nuvo::io::OutputStream& out) { nuvo::io::writeString(out, text_); }

bool ContextSummarizerChapter::loadContext(nuvo::io::InputStream& in)
{
    text_ = nuvo::io::readString(in, kMaxTextLength);
    return true;
}

void ContextSummarizerComment::writePayload(nuvo::io::OutputStream& out)
{
    writeText(out, text_);
    text_.clear();
}

ContextSummaryItemPtr ContextSummarizerComment::readItem(nuvo::io::InputStream& in)
{
    return std::make_shared<ContextSummaryString>(nuvo::io::readCString(in));
}

ContextSummaryItemPtr ContextSummarizerComment::getCurrentItem() { return std::make_shared<ContextSummaryString>(text_); }

uint32_t ContextSummarizerThumbnail::getPayloadSize() const
{
    if (!hasScreen())
        return 8;
    return static_cast<uint32_t>(8 + uint64_t(width_) * 3 * uint64_t(height_));
}

nuvo::image::ImagePtr ContextSummarizerThumbnail::captureImage()
{
    return hasScreen() ? capture_(width_, height_) : nuvo::image::ImagePtr();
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
    bool usable = image && image->getFormat() == nuvo::image::kFormatRgb && image->width == width_ &&
                  image->height == height_;
    std::vector<uint8_t> zeros;
    if (!usable)
        zeros.assign(rowBytes, 0);
    for (int y = 0; y < height_; ++y)
        out.write(usable ? image->getPixelAddress(0, y) : zeros.data(), rowBytes);
}

ContextSummaryItemPtr ContextSummarizerThumbnail::readItem(nuvo::io::InputStream& in)
{
    uint32_t rowBytes = nuvo::io::readUInt32(in);
    uint32_t height = nuvo::io::readUInt32(in);
    uint64_t size = uint64_t(rowBytes) * height;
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

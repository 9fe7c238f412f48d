/*
 * Turns a decoder's stored bytes into an image: unpack fills a caller's block from an LZ stream or
 * by copying, and buildImage checks the block against the requested layout before wrapping it in
 * the image type of its kind. Plain bitmaps are checked with bitmapFits at 1, 3 or 4 bytes per
 * pixel, and run-coded ones with validateRunData; a failed check returns a null image.
 */
#include "image/DecodeSupport.h"

#include "image/ImageCARGB.h"
#include "image/ImageCRGB.h"
#include "image/RunCoded.h"
#include "platform/io/Lz.h"

#include <algorithm>
#include <cstring>

namespace nuvo::image::decode {

bool unpack(const uint8_t* stored, size_t storedSize, size_t unpacked, bool lz, uint8_t* dst)
{
    if (lz) {
        // Only the bytes the stream leaves unwritten need clearing.
        int written = 0;
        const bool ok = nuvo::io::decompressLz(stored, storedSize, dst, unpacked, &written);
        // A negative or zero count clears the whole block, and a count above unpacked is capped;
        // with unpacked 100 and written 60, the last 40 bytes are zeroed.
        const size_t done = written > 0 ? std::min(size_t(written), unpacked) : 0;
        std::memset(dst + done, 0, unpacked - done);
        return ok;
    }
    if (storedSize < unpacked) {
        return false;
    }
    std::memcpy(dst, stored, unpacked);
    return true;
}

bool bitmapFits(int64_t width, int64_t height, int64_t pitch, int64_t bytesPerPixel, int64_t size)
{
    if (width < 0 || height < 0 || pitch < width * bytesPerPixel) {
        return false;
    }
    if (width == 0 || height == 0) {
        return true;
    }
    // The last row needs only width * bytesPerPixel bytes, not a full pitch: width 3, height 2 and
    // pitch 12 at 3 bytes per pixel need 12 + 9 = 21 bytes.
    return pitch * (height - 1) + width * bytesPerPixel <= size;
}

ImagePtr buildImage(Kind kind, Block block, size_t blockSize, int width, int height, int originX, int originY,
                    int pitch, const uint8_t* palette, int paletteCount)
{
    uint8_t* p = block.get();
    ImagePtr image;
    switch (kind) {
    case Kind::Indexed:
    case Kind::Mask:
        if (!bitmapFits(width, height, pitch, 1, int64_t(blockSize))) {
            return ImagePtr();
        }
        if (kind == Kind::Indexed) {
            image.reset(new ImageBI(p, p, width, height, originX, originY, pitch, 1, palette, paletteCount));
        } else {
            image.reset(new ImageBS(p, p, width, height, originX, originY, pitch, 1));
        }
        break;
    case Kind::Rgb:
        if (!bitmapFits(width, height, pitch, 3, int64_t(blockSize))) {
            return ImagePtr();
        }
        image.reset(new ImageBRGB(p, p, width, height, originX, originY, pitch, 3));
        break;
    case Kind::Argb:
        if (!bitmapFits(width, height, pitch, 4, int64_t(blockSize))) {
            return ImagePtr();
        }
        image.reset(new ImageBARGB(p, p, width, height, originX, originY, pitch, 4));
        break;
    case Kind::RunRgb:
    case Kind::RunArgb: {
        const int format = kind == Kind::RunRgb ? kFormatRunRgb : kFormatRunArgb;
        // Run-coded kinds have no pitch, so validateRunData checks their layout instead of
        // bitmapFits.
        if (!validateRunData(format, p, blockSize, width, height)) {
            return ImagePtr();
        }
        if (kind == Kind::RunRgb) {
            image.reset(new ImageCRGB(p, p, width, height, originX, originY));
        } else {
            image.reset(new ImageCARGB(p, p, width, height, originX, originY));
        }
        break;
    }
    }
    // On the early returns, Block frees the memory through freeImageMemory; release stops that
    // once an image refers to it.
    block.release();
    return image;
}

} // namespace nuvo::image::decode

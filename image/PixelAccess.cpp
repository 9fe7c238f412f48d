// Single-pixel reads and writes and the rectangle fills of the RGB and ARGB
// images.
#include "image/Clip.h"
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/PixelOps.h"
#include "image/Rows.h"

namespace nuvo::image {

namespace {

// The pixel of an origin-relative point inside (0, 0, width, height).
bool insideImage(const Image& img, int x, int y, int64_t& px, int64_t& py)
{
    // The sums are 64-bit, so a coordinate near INT_MAX plus the origin cannot overflow before the
    // bounds test; after a pass px and py fit the int casts below.
    px = int64_t(x) + img.originX;
    py = int64_t(y) + img.originY;
    return px >= 0 && py >= 0 && px < img.width && py < img.height;
}

// The same inside the writable clip rectangle.
bool insideClip(const Image& img, int x, int y, int64_t& px, int64_t& py)
{
    px = int64_t(x) + img.originX;
    py = int64_t(y) + img.originY;
    const nuvo::math::Rect c = img.writableRect();
    // The clip's far edges are summed in 64 bits for the same reason.
    return px >= c.x && py >= c.y && px < int64_t(c.x) + c.width && py < int64_t(c.y) + c.height;
}

} // namespace

// Reads test against the whole image, while writes test only against the writable clip. A point
// outside returns 0, the same as a black pixel.
uint32_t ImageBRGB::getPixel(int x, int y) const
{
    int64_t px, py;
    if (!insideImage(*this, x, y, px, py)) {
        return 0;
    }
    const uint8_t* p = getPixelAddress(int(px), int(py));
    // Byte 0 becomes bits 0-7, so the word has the layout setPixel takes.
    return p[0] | p[1] << 8 | uint32_t(p[2]) << 16;
}

void ImageBRGB::setPixel(int x, int y, uint32_t rgb)
{
    int64_t px, py;
    if (!insideClip(*this, x, y, px, py)) {
        return;
    }
    uint8_t* p = getPixelAddress(int(px), int(py));
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
}

void ImageBRGB::blendPixel(int x, int y, uint32_t argb)
{
    const int a = static_cast<int>(argb >> 24);
    int64_t px, py;
    if (a == 0 || !insideClip(*this, x, y, px, py)) {
        return;
    }
    uint8_t* p = getPixelAddress(int(px), int(py));
    for (int k = 0; k < 3; ++k) {
        const int s = (argb >> (8 * k)) & 0xFF;
        // Divides by 255, not 256 as blend256 does, truncating: p = 0, s = 255, a = 128 gives 255
        // * 128 / 255 = 128.
        p[k] = static_cast<uint8_t>(a == 255 ? s : (p[k] * 255 + (s - p[k]) * a) / 255);
    }
}

// Adds per channel with saturation: 200 + 100 stores 255.
void ImageBRGB::fillRectAdd(int x, int y, int w, int h, uint32_t rgb)
{
    if (!clipFillRect(*this, x, y, w, h)) {
        return;
    }
    const int c[3] = {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)};
    forEachRow(*this, x, y, h, [&](uint8_t* d) {
        for (int i = 0; i < w; ++i, d += 3) {
            d[0] = addSat(d[0], c[0]);
            d[1] = addSat(d[1], c[1]);
            d[2] = addSat(d[2], c[2]);
        }
    });
}

void ImageBRGB::fillRectAddWithAlpha(int x, int y, int w, int h, uint32_t rgb, int alpha)
{
    // Only the low byte of alpha counts, so alpha = 256 acts as 0 and leaves the image unchanged.
    const uint32_t a = alpha & 0xFF;
    if (a == 0) {
        return;
    }
    // Each channel is scaled by a/255 with truncation before the add: channel 255 with a = 128
    // adds 128.
    const uint32_t scaled = ((rgb & 0xFF) * a / 255) | (((rgb >> 8) & 0xFF) * a / 255) << 8 |
                            (((rgb >> 16) & 0xFF) * a / 255) << 16;
    fillRectAdd(x, y, w, h, scaled);
}

uint32_t ImageBARGB::getPixel(int x, int y) const
{
    int64_t px, py;
    if (!insideImage(*this, x, y, px, py)) {
        return 0;
    }
    // The top byte of the loaded word is masked off, so the result carries no alpha.
    return loadWord(getPixelAddress(int(px), int(py))) & 0xFFFFFF;
}

// Writes only the three colour bytes and leaves the pixel's alpha byte p[3] as it was.
void ImageBARGB::setPixel(int x, int y, uint32_t rgb)
{
    int64_t px, py;
    if (!insideClip(*this, x, y, px, py)) {
        return;
    }
    uint8_t* p = getPixelAddress(int(px), int(py));
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
}

int ImageBARGB::getAlpha(int x, int y) const
{
    int64_t px, py;
    if (!insideImage(*this, x, y, px, py)) {
        return 0;
    }
    return getPixelAddress(int(px), int(py))[3];
}

void ImageBARGB::blendPixel(int x, int y, uint32_t argb)
{
    const int a = static_cast<int>(argb >> 24);
    int64_t px, py;
    if (a == 0 || !insideClip(*this, x, y, px, py)) {
        return;
    }
    uint8_t* p = getPixelAddress(int(px), int(py));
    // An opaque source replaces the whole word, alpha byte included.
    if (a == 255) {
        storeWord(p, argb);
        return;
    }
    // compositeExact covers a transparent destination (plain copy) and a partly transparent one
    // (colours weighted by both alphas).
    compositeExact(p, argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, a);
}

// Blends only the colour bytes toward argb and never changes the alpha bytes; a = 255 replaces the
// colours outright.
void ImageBARGB::tintRect(int x, int y, int w, int h, uint32_t argb)
{
    const int a = static_cast<int>(argb >> 24);
    if (a == 0 || !clipFillRect(*this, x, y, w, h)) {
        return;
    }
    const int c[3] = {int(argb & 0xFF), int((argb >> 8) & 0xFF), int((argb >> 16) & 0xFF)};
    forEachRow(*this, x, y, h, [&](uint8_t* d) {
        for (int i = 0; i < w; ++i, d += 4) {
            for (int k = 0; k < 3; ++k) {
                d[k] = static_cast<uint8_t>(a == 255 ? c[k] : blend256(d[k], c[k], a));
            }
        }
    });
}

} // namespace nuvo::image

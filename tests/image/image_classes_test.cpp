/*
 * Tests for the image class family: the identity values each class reports, palette loading, the
 * creator functions' pitches, zero fill and size checks, 64-byte alignment of pixel blocks,
 * cloning, in-place cropping, classes that ignore drawing calls, and ClipRectSaver. Most tests
 * build images with the createImage* functions, which hand back zero-filled pixels. Others wrap a
 * static raster so that a class can be built without allocating. Origin and clip rectangle are
 * public fields, and the tests set them directly before drawing or cloning.
 */
#include "image/ImageBARGB.h"
#include "image/ImageBI.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "image/ImageCARGB.h"
#include "image/ImageCRGB.h"
#include "image/ImageMemory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace nuvo::image;

namespace {

// One expected row per class: a name for SCOPED_TRACE, the image under test and the values its
// virtual getters must report.
struct Identity {
    const char* name;
    std::shared_ptr<Image> image;
    int format, colorType;
    bool bitmap;
    int bytesPerPixel;
};

TEST(ImageClasses, IdentificationTable)
{
    // Static so the raster outlives every image in the table. 64 bytes covers the largest layout
    // built here, 2 rows at pitch 8.
    static uint8_t raster[64];
    // The format and colour-type numbers are pinned as the classes report them. Only the three B*
    // classes with a pitch count as bitmaps with a nonzero bytes-per-pixel.
    const std::vector<Identity> table = {
        {"Image", std::make_shared<Image>(nullptr, raster, 2, 2, 0, 0), -1, 0, false, 0},
        {"ImageBS", std::make_shared<ImageBS>(nullptr, raster, 2, 2, 0, 0, 4, 1), 0, 0, true, 1},
        {"ImageBI", std::make_shared<ImageBI>(nullptr, raster, 2, 2, 0, 0, 4, 1, nullptr, 0), 0, 0, true, 1},
        {"ImageBRGB", std::make_shared<ImageBRGB>(nullptr, raster, 2, 2, 0, 0, 6, 3), 8, 1, true, 3},
        {"ImageBARGB", std::make_shared<ImageBARGB>(nullptr, raster, 2, 2, 0, 0, 8, 4), 9, 3, true, 4},
        {"ImageCRGB", std::make_shared<ImageCRGB>(nullptr, raster, 2, 2, 0, 0), 12, 0, false, 0},
        {"ImageCARGB", std::make_shared<ImageCARGB>(nullptr, raster, 2, 2, 0, 0), 13, 0, false, 0},
    };
    for (const Identity& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.image->getFormat(), row.format);
        EXPECT_EQ(row.image->getColorType(), row.colorType);
        EXPECT_EQ(row.image->isBitmap(), row.bitmap);
        EXPECT_EQ(row.image->getBytesPerPixel(), row.bytesPerPixel);
        // Inside the image getAlpha is 255 for every class but ARGB.
        if (row.format != 9) {
            EXPECT_EQ(row.image->getAlpha(1, 1), 255);
            // (2, 0) is one column past the 2-pixel width, so it is outside the image and reads as
            // alpha 0.
            EXPECT_EQ(row.image->getAlpha(2, 0), 0);
        }
        // Every constructor starts the clip rectangle at the full image width.
        EXPECT_EQ(row.image->clipRect.width, 2);
    }
}

// Each palette entry is 4 input bytes. The first three become R, G and B under an alpha of 0xFF,
// and the fourth is dropped, so {10, 20, 30, 40} gives 0xFF0A141E.
TEST(ImageClasses, PaletteTakesAtMost256EntriesAsOpaqueRgb)
{
    std::vector<uint8_t> data(300 * 4);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    data[0] = 10;
    data[1] = 20;
    data[2] = 30;
    data[3] = 40;
    ImageBI many(nullptr, nullptr, 0, 0, 0, 0, 0, 1, data.data(), 300);
    EXPECT_EQ(many.palette[0], 0xFF0A141Eu);
    // Entry 255 is read from byte offset 255 * 4 = 1020. Entries past 255 of the 300 supplied are
    // not taken.
    EXPECT_EQ(many.palette[255], 0xFF000000u | uint32_t(data[1020]) << 16 | uint32_t(data[1021]) << 8 | data[1022]);

    ImageBI two(nullptr, nullptr, 0, 0, 0, 0, 0, 1, data.data(), 2);
    EXPECT_EQ(two.palette[0], 0xFF0A141Eu);
    EXPECT_NE(two.palette[1], 0u);
    // With only 2 entries supplied, the rest of the palette stays zero.
    for (int i = 2; i < 256; ++i) {
        EXPECT_EQ(two.palette[i], 0u) << i;
    }
}

TEST(ImageClasses, CreatorsPitchesAndPixelAddress)
{
    auto rgb = createImageBRGB(5, 3);
    // Bitmap RGB rows are not padded here: 5 pixels * 3 bytes = 15. Pixel (2, 1) sits at 1 * 15 +
    // 2 * 3 = 21.
    EXPECT_EQ(rgb->pitch, 15);
    EXPECT_EQ(rgb->getPixelAddress(2, 1), rgb->pixels + 21);
    auto bs = createImageBS(5, 3);
    // One-byte-per-pixel rows are rounded up, so width 5 gets pitch 8.
    EXPECT_EQ(bs->pitch, 8);
    auto bi = createImageBI(5, 3);
    EXPECT_EQ(bi->pitch, 8);
    EXPECT_EQ(bi->palette[7], 0u);
    auto argb = createImageBARGB(5, 3, true);
    EXPECT_EQ(argb->pitch, 20);
    // ImageBI is left out of the zero-fill check and only its palette is checked. The origin
    // starts at 0 for each created image.
    for (const Image* img : {static_cast<Image*>(rgb.get()), static_cast<Image*>(bs.get()),
                             static_cast<Image*>(argb.get())}) {
        const size_t bytes = size_t(img->getPitch()) * img->height;
        EXPECT_EQ(std::vector<uint8_t>(img->pixels, img->pixels + bytes), std::vector<uint8_t>(bytes, 0));
        EXPECT_EQ(img->originX, 0);
    }
}

TEST(ImageClasses, CreatorsRefuseUnaddressableSizes)
{
    // Negative sizes and byte counts throw std::bad_alloc instead of returning an image.
    EXPECT_THROW(createImageBRGB(-1, 5), std::bad_alloc);
    EXPECT_THROW(createImageBRGB(5, -1), std::bad_alloc);
    // 3 * width does not fit an int pitch.
    EXPECT_THROW(createImageBRGB(INT_MAX / 2, 1), std::bad_alloc);
    // 2^20 * 2^20 pixels at 4 bytes is 2^42 bytes, and 2^24 squared is 2^48. All of these are
    // refused with bad_alloc.
    EXPECT_THROW(createImageBARGB(1 << 20, 1 << 20, false), std::bad_alloc);
    EXPECT_THROW(createImageBS(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_THROW(createImageBI(1 << 24, 1 << 24), std::bad_alloc);
    EXPECT_THROW(allocateImageMemory(-1), std::bad_alloc);
    // A 0 x 0 image is still created.
    auto empty = createImageBRGB(0, 0);
    EXPECT_EQ(empty->width, 0);
}

TEST(ImageClasses, PixelBlocksStartOnACacheLine)
{
    // Even a zero-byte request returns a block whose address is a multiple of 64. Each block goes
    // back through freeImageMemory.
    for (int64_t size : {int64_t(0), int64_t(1), int64_t(100), int64_t(64 * 64 * 3), int64_t(800 * 600 * 3)}) {
        uint8_t* block = allocateImageMemory(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << size;
        freeImageMemory(block);
    }
    // Widths 1, 17 and 64 give pitches that are not all multiples of 64, but row 0 still starts on
    // a 64-byte boundary.
    for (int w : {1, 17, 64}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(createImageBRGB(w, 3)->getPixelAddress(0, 0)) % 64, 0u) << w;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(createImageBARGB(w, 3, false)->getPixelAddress(0, 0)) % 64, 0u) << w;
    }
}

TEST(ImageClasses, CloneCopiesPixelsOriginAndClip)
{
    auto rgb = createImageBRGB(3, 2);
    auto argb = createImageBARGB(3, 2, true);
    auto bs = createImageBS(3, 2);
    for (Image* img : {static_cast<Image*>(rgb.get()), static_cast<Image*>(argb.get()),
                       static_cast<Image*>(bs.get())}) {
        // The whole pitch * height block is filled with a pattern so that a copy cannot match by
        // chance.
        for (int i = 0; i < img->getPitch() * img->height; ++i) {
            img->pixels[i] = static_cast<uint8_t>(i * 13 + 5);
        }
        img->originX = -4;
        img->originY = 7;
        img->clipRect = nuvo::math::Rect(1, 0, 2, 1);
        ImagePtr copy = img->clone();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getFormat(), img->getFormat());
        EXPECT_NE(copy->pixels, img->pixels);
        EXPECT_EQ(copy->originX, -4);
        EXPECT_EQ(copy->originY, 7);
        EXPECT_EQ(copy->clipRect.x, 1);
        EXPECT_EQ(copy->clipRect.width, 2);
        EXPECT_EQ(copy->clipRect.height, 1);
        for (int y = 0; y < 2; ++y) {
            // Only the 3 visible pixels of each row are compared, because the bytes past them in
            // the pitch are not part of the image.
            EXPECT_EQ(0, std::memcmp(copy->getPixelAddress(0, y), img->getPixelAddress(0, y),
                                     size_t(3 * img->getBytesPerPixel())));
        }
    }
    static uint8_t raster[16];
    // Indexed, run-coded and base images return an empty pointer from clone.
    EXPECT_FALSE(createImageBI(3, 2)->clone());
    EXPECT_FALSE(ImageCRGB(nullptr, raster, 1, 1, 0, 0).clone());
    EXPECT_FALSE(ImageCARGB(nullptr, raster, 1, 1, 0, 0).clone());
    EXPECT_FALSE(Image(nullptr, raster, 1, 1, 0, 0).clone());
}

TEST(ImageClasses, CropRestrictsInPlaceAndKeepsWritesInside)
{
    auto img = createImageBRGB(10, 8);
    uint8_t* const block = img->block;
    // Cropping to the full image leaves the pixel pointer where it was.
    img->crop(nuvo::math::Rect(0, 0, 10, 8));
    EXPECT_EQ(img->pixels, block);
    // (-5, 2, 9, 100) meets the 10 x 8 image in x 0..3 and y 2..7, so width 4, height 6. The pixel
    // pointer moves 2 rows of pitch 30, while pitch and block stay as they were.
    img->crop(nuvo::math::Rect(-5, 2, 9, 100));
    EXPECT_EQ(img->pixels, block + 2 * 30);
    EXPECT_EQ(img->width, 4);
    EXPECT_EQ(img->height, 6);
    EXPECT_EQ(img->pitch, 30);
    EXPECT_EQ(img->block, block);
    EXPECT_EQ(img->clipRect.width, 4);
    EXPECT_EQ(img->clipRect.height, 6);

    // Every write stays inside the cropped area.
    img->fillRectOpaque(-100, -100, 1000, 1000, 0xFFFFFF);
    auto src = createImageBRGB(50, 50);
    src->fillRectOpaque(0, 0, 50, 50, 0x808080);
    // Fills and draws that reach far past the crop on every side must still land only in x < 4 and
    // y >= 2 of the original block.
    img->draw(src.get(), -3, -3, 0, 0, 50, 50);
    img->drawAt(src.get(), -2, -2);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x < 4 && y >= 2;
            EXPECT_EQ(block[y * 30 + x * 3] != 0, inside) << x << "," << y;
        }
    }

    // A rectangle wholly outside the image crops to 0 x 0, but the block pointer is kept.
    img->crop(nuvo::math::Rect(50, 50, 2, 2));
    EXPECT_EQ(img->width, 0);
    EXPECT_EQ(img->height, 0);
    EXPECT_EQ(img->block, block);
}

TEST(ImageClasses, DrawingIntoRunCodedOrIndexedImagesChangesNothing)
{
    uint8_t data[32] = {};
    // Both images view the same zeroed buffer, so any write by either one would show up in the
    // check at the end.
    ImageCRGB runs(nullptr, data, 4, 1, 0, 0);
    ImageBI indexed(nullptr, data, 4, 1, 0, 0, 4, 1, nullptr, 0);
    auto src = createImageBRGB(4, 4);
    src->fillRectOpaque(0, 0, 4, 4, 0xFFFFFF);
    for (Image* img : {static_cast<Image*>(&runs), static_cast<Image*>(&indexed)}) {
        img->draw(src.get(), 0, 0, 0, 0, 4, 4);
        img->copy(src.get(), 0, 0, 0, 0, 4, 4);
        img->drawWithOpacity(src.get(), 0, 0, 0, 0, 4, 4, 100);
        img->fillRect(0, 0, 4, 4, 0xFFFFFF, 100);
        img->fillRectOpaque(0, 0, 4, 4, 0xFFFFFF);
        img->fillRectReplace(0, 0, 4, 4, 0xFFFFFFFF);
        img->setPixel(0, 0, 0xFFFFFF);
    }
    for (uint8_t b : data) {
        EXPECT_EQ(b, 0);
    }
}

TEST(ImageClasses, ClipRectSaverNarrowsRelativeToOriginAndRestores)
{
    auto img = createImageBRGB(10, 10);
    img->originX = 2;
    img->originY = 1;
    {
        // The saver's rectangle is relative to the origin: x = -1 + 2 = 1 and y = 0 + 1 = 1.
        // Leaving the scope restores the full 10-wide clip.
        ClipRectSaver saver(*img, -1, 0, 4, 3);
        EXPECT_EQ(img->clipRect.x, 1);
        EXPECT_EQ(img->clipRect.y, 1);
        EXPECT_EQ(img->clipRect.width, 4);
        EXPECT_EQ(img->clipRect.height, 3);
        img->fillRectOpaque(-100, -100, 300, 300, 0xFFFFFF);
    }
    EXPECT_EQ(img->clipRect.width, 10);
    int set = 0;
    for (int i = 0; i < 300; ++i) {
        set += img->pixels[i] != 0;
    }
    // The fill is cut to the 4 x 3 clip, so 12 pixels * 3 bytes are set out of the 300-byte image.
    // getPixelAddress takes raw coordinates, so (1, 1) is the clip's corner.
    EXPECT_EQ(set, 4 * 3 * 3);
    EXPECT_EQ(img->getPixelAddress(1, 1)[0], 255);
    EXPECT_EQ(img->getPixelAddress(0, 1)[0], 0);
}

} // namespace

/*
 * Checks the per-pixel results of the drawing, copying and mask-filling methods on one-pixel
 * images, running each case on both the plain and the MMX row paths, plus a few placement and
 * clipping tests on larger images. Small helpers build filled ARGB, RGB and mask images and read a
 * pixel back as a 32-bit word. Each table case pairs a lambda that performs one operation with the
 * word expected from each row path, because the two paths can differ by one in a channel. The
 * table runs inside forEachRowLevel, and a RowSwitch selects the row path before each pass over
 * the cases.
 */
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace nuvo::image;

namespace {

// Allocates a w × h ARGB image and stores word in every pixel, alpha byte included, so each case
// starts from exact pixel values such as 0x00112233 with alpha 0.
boost::shared_ptr<ImageBARGB> argb(uint32_t word, int w = 1, int h = 1)
{
    auto img = createImageBARGB(w, h, true);
    img->fillRectReplace(0, 0, w, h, word);
    return img;
}

// Allocates a w × h RGB image filled through fillRectOpaque with the colour word.
boost::shared_ptr<ImageBRGB> rgb(uint32_t word, int w = 1, int h = 1)
{
    auto img = createImageBRGB(w, h);
    img->fillRectOpaque(0, 0, w, h, word);
    return img;
}

// A one-pixel 8-bit mask whose single byte is value; the fill cases scale their colour or opacity
// by it.
boost::shared_ptr<ImageBS> mask(uint8_t value)
{
    auto img = createImageBS(1, 1);
    img->pixels[0] = value;
    return img;
}

// Reads the pixel at (x, y) as a little-endian word: byte 0 is the lowest (blue, as the 'blue 255'
// case shows). The fourth byte becomes the top byte only for 4-byte pixels, so RGB results compare
// as 0x00RRGGBB.
uint32_t word(const Image& img, int x = 0, int y = 0)
{
    const uint8_t* p = img.getPixelAddress(x, y);
    uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
    if (img.getBytesPerPixel() == 4) {
        v |= uint32_t(p[3]) << 24;
    }
    return v;
}

// One table row: run builds fresh images, performs a single operation and returns the resulting
// word. plain and mmx hold the word expected from each row path; in a few cases they differ by
// one, for example 0xBFAAAAAA against 0xC0A9A9A9.
struct PixelCase {
    std::string name;
    std::function<uint32_t()> run;
    uint32_t plain;
    uint32_t mmx;
};

TEST(Compositing, PixelTableOnBothRows)
{
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        // Worked values: 255 at alpha 128 onto 0 gives 0x7F. With opacity 128 on alpha 255 the
        // effective alpha is floor(128 * 255 / 256) = 127, so 255 becomes 0x7E. drawAdd clamps
        // each channel, so 0xF0 + 0x30 and 0x80 + 0x90 both give 0xFF, while 0x10 + 0x20 gives
        // 0x30.
        const std::vector<PixelCase> cases = {
            {"ARGB alpha 128, 255 onto RGB 0",
             [] { auto d = rgb(0); d->draw(argb(0x80FFFFFF).get(), 0, 0, 0, 0, 1, 1); return word(*d); }, 0x7F7F7F,
             0x7F7F7F},
            {"ARGB alpha 1, blue 0 onto blue 255",
             [] { auto d = rgb(0xFF); d->draw(argb(0x01000000).get(), 0, 0, 0, 0, 1, 1); return word(*d); }, 0xFE,
             0xFE},
            {"RGB 0 onto 255 at opacity 128",
             [] { auto d = rgb(0xFFFFFF); d->drawWithOpacity(rgb(0).get(), 0, 0, 0, 0, 1, 1, 128); return word(*d); },
             0x7F7F7F, 0x7F7F7F},
            {"RGB 255 onto 0 at opacity 128",
             [] { auto d = rgb(0); d->drawWithOpacity(rgb(0xFFFFFF).get(), 0, 0, 0, 0, 1, 1, 128); return word(*d); },
             0x7F7F7F, 0x7F7F7F},
            {"ARGB onto RGB with opacity: floor(op * a / 256)",
             [] { auto d = rgb(0); d->drawWithOpacity(argb(0xFFFFFFFF).get(), 0, 0, 0, 0, 1, 1, 128); return word(*d); },
             0x7E7E7E, 0x7E7E7E},
            {"drawAddWithOpacity 200 onto 100 at 128",
             [] { auto d = rgb(0x646464); d->drawAddWithOpacity(rgb(0xC8C8C8).get(), 0, 0, 0, 0, 1, 1, 128);
                  // 100 + 200 * 128 / 256 = 100 + 100 = 200, which is 0xC8 in each channel.
                  return word(*d); },
             0xC8C8C8, 0xC8C8C8},
            {"drawAddWithOpacity 255 onto 255",
             [] { auto d = rgb(0xFFFFFF); d->drawAddWithOpacity(rgb(0xFFFFFF).get(), 0, 0, 0, 0, 1, 1, 128);
                  // Both channels are at 255, so the clamped sum leaves the destination unchanged.
                  return word(*d); },
             0xFFFFFF, 0xFFFFFF},
            {"drawAdd saturates",
             [] { auto d = rgb(0x10F080); d->drawAdd(rgb(0x203090).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0x30FFFF, 0x30FFFF},
            {"opacity 300 is draw",
             [] { auto d = argb(0x80000000); d->drawWithOpacity(argb(0x80FFFFFF).get(), 0, 0, 0, 0, 1, 1, 300);
                  // Opacity 300 gives the same words as the plain draw in the 'ARGB 255 at 128
                  // over 0 at 128' case, so an opacity above 255 acts as full opacity.
                  return word(*d); },
             0xBFAAAAAA, 0xC0A9A9A9},
            {"opacity 0 draws nothing",
             [] { auto d = rgb(0x123456); d->drawWithOpacity(rgb(0xFFFFFF).get(), 0, 0, 0, 0, 1, 1, 0);
                  // Opacity 0 leaves the destination word 0x123456 as it was.
                  return word(*d); },
             0x123456, 0x123456},
            {"negative opacity draws nothing",
             [] { auto d = argb(0x80123456); d->drawWithOpacity(argb(0xFFFFFFFF).get(), 0, 0, 0, 0, 1, 1, -4);
                  // A negative opacity also leaves the destination alone, alpha byte included.
                  return word(*d); },
             0x80123456, 0x80123456},
            {"ARGB 255 at 128 over 0 at 128",
             [] { auto d = argb(0x80000000); d->draw(argb(0x80FFFFFF).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0xBFAAAAAA, 0xC0A9A9A9},
            {"source alpha 55 onto alpha 0 is copied",
             [] { auto d = argb(0x00112233); d->draw(argb(0x37AABBCC).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0x37AABBCC, 0x37AABBCC},
            {"alpha 0 onto alpha 0",
             [] { auto d = argb(0x00112233); d->draw(argb(0x00AABBCC).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0x00AABBCC, 0x00112233},
            {"ARGB onto opaque ARGB blends by alpha",
             [] { auto d = argb(0xFF000000); d->draw(argb(0x80FFFFFF).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0xFF7F7F7F, 0xFF7F7F7F},
            {"RGB onto ARGB at opacity 128 over alpha 128",
             [] { auto d = argb(0x80000000); d->drawWithOpacity(rgb(0xFFFFFF).get(), 0, 0, 0, 0, 1, 1, 128);
                  // An RGB source at opacity 128 gives the same words on each path as an ARGB
                  // source of alpha 128 drawn fully.
                  return word(*d); },
             0xBFAAAAAA, 0xC0A9A9A9},
            {"ARGB at opacity over alpha 0: plain /255, vector /256",
             [] { auto d = argb(0x00000000); d->drawWithOpacity(argb(0xFF102030).get(), 0, 0, 0, 0, 1, 1, 128);
                  // Onto alpha 0, the result alpha is the effective opacity: the plain row gives
                  // 128 * 255 / 255 = 0x80 and the vector row gives 128 * 255 / 256 truncated =
                  // 0x7F. The colour is copied unchanged.
                  return word(*d); },
             0x80102030, 0x7F102030},
            {"RGB draw onto ARGB sets alpha 255",
             [] { auto d = argb(0x10000000); d->draw(rgb(0x123456).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0xFF123456, 0xFF123456},
            {"copy RGB into ARGB keeps alpha",
             [] { auto d = argb(0x10000000); d->copy(rgb(0x123456).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0x10123456, 0x10123456},
            {"copyOpaque RGB into ARGB sets 255",
             [] { auto d = argb(0x10000000); d->copyOpaque(rgb(0x123456).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0xFF123456, 0xFF123456},
            {"copy ARGB into ARGB copies alpha",
             [] { auto d = argb(0x10000000); d->copy(argb(0x20123456).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0x20123456, 0x20123456},
            {"copyColor ARGB into ARGB keeps alpha",
             [] { auto d = argb(0x10000000); d->copyColor(argb(0x20123456).get(), 0, 0, 0, 0, 1, 1); return word(*d); },
             0x10123456, 0x10123456},
            {"copyOpaque ARGB into ARGB is copy",
             [] { auto d = argb(0x10000000); d->copyOpaque(argb(0x20123456).get(), 0, 0, 0, 0, 1, 1);
                  // From an ARGB source, copyOpaque keeps the source alpha 0x20 and does not force
                  // 255 as it does for an RGB source.
                  return word(*d); },
             0x20123456, 0x20123456},
            {"copy ARGB into RGB drops alpha",
             [] { auto d = rgb(0); d->copy(argb(0x20123456).get(), 0, 0, 0, 0, 1, 1); return word(*d); }, 0x123456,
             0x123456},
            {"copyWithAlpha 200 x 128",
             [] { auto d = argb(0); d->copyWithAlpha(argb(0xC8123456).get(), 0, 0, 0, 0, 1, 1, 128); return word(*d); },
             0x64123456, 0x64123456},
            {"copyWithAlpha RGB takes the argument",
             [] { auto d = argb(0); d->copyWithAlpha(rgb(0x123456).get(), 0, 0, 0, 0, 1, 1, 300); return word(*d); },
             0xFF123456, 0xFF123456},
            {"fillMaskWithOpacity 100 under mask 255",
             [] { auto d = rgb(0); d->fillMaskWithOpacity(0, 0, 0, 0, 1, 1, 0xFFFFFF, 100, mask(255).get());
                  // With a full mask, opacity 100 onto black gives 0x63 (99) per channel.
                  return word(*d); },
             0x636363, 0x636363},
            {"fillMaskWithOpacity 100 under mask 128",
             [] { auto d = rgb(0); d->fillMaskWithOpacity(0, 0, 0, 0, 1, 1, 0xFFFFFF, 100, mask(128).get());
                  // With a mask of 128, the same fill gives 0x31 (49), about half of 99.
                  return word(*d); },
             0x313131, 0x313131},
            {"fillMaskWithOpacity uses the low byte",
             [] { auto d = rgb(0); d->fillMaskWithOpacity(0, 0, 0, 0, 1, 1, 0xFFFFFF, 256 + 100, mask(255).get());
                  // Only the low byte of the opacity counts: 256 + 100 gives the same 0x63 as 100.
                  return word(*d); },
             0x636363, 0x636363},
            {"fillMask 128 on RGB",
             [] { auto d = rgb(0); d->fillMask(0, 0, 0, 0, 1, 1, 0xFFFFFF, mask(128).get()); return word(*d); },
             0x7F7F7F, 0x7F7F7F},
            {"fillMask 255 on RGB",
             [] { auto d = rgb(0); d->fillMask(0, 0, 0, 0, 1, 1, 0xABCDEF, mask(255).get()); return word(*d); },
             0xABCDEF, 0xABCDEF},
            {"fillMask on ARGB composites by m",
             [] { auto d = argb(0x80000000); d->fillMask(0, 0, 0, 0, 1, 1, 0xFFFFFF, mask(128).get()); return word(*d); },
             0xBFAAAAAA, 0xBFAAAAAA},
            {"fillMaskWithOpacity on ARGB: op * m / 255",
             [] { auto d = argb(0xFF000000); d->fillMaskWithOpacity(0, 0, 0, 0, 1, 1, 0xFFFFFF, 128, mask(255).get());
                  // On an opaque ARGB destination with a full mask, opacity 128 gives 0x7F like
                  // the alpha-128 draw, and the alpha stays 0xFF.
                  return word(*d); },
             0xFF7F7F7F, 0xFF7F7F7F},
            {"mask that is not an ImageBS",
             [] { auto d = rgb(0); d->fillMask(0, 0, 0, 0, 1, 1, 0xFFFFFF, rgb(0xFFFFFF).get()); return word(*d); }, 0,
             0},
            {"palette draw",
             [] {
                 // Two 4-byte palette entries. Index 1 selects 0x40, 0x50, 0x60, 0x99, and the
                 // expected 0x405060 shows the first three bytes as red, green and blue, with the
                 // fourth byte absent from the RGB result.
                 const uint8_t pal[8] = {1, 2, 3, 0, 0x40, 0x50, 0x60, 0x99};
                 // The image is constructed with no pixel buffer and zero size. It is then pointed
                 // at the one-byte index below, and its width, height and clip rectangle are set,
                 // so that it covers exactly one pixel.
                 ImageBI src(nullptr, nullptr, 0, 0, 0, 0, 0, 1, pal, 2);
                 uint8_t index = 1;
                 src.pixels = &index;
                 src.width = src.height = 1;
                 src.clipRect = nuvo::math::Rect(0, 0, 1, 1);
                 auto d = rgb(0);
                 d->draw(&src, 0, 0, 0, 0, 1, 1);
                 return word(*d);
             },
             0x405060, 0x405060},
        };
        // The same case list runs twice per level, first with vector rows switched off and then
        // with them on.
        for (bool mmx : {false, true}) {
            testsupport::RowSwitch rows(mmx);
            for (const PixelCase& c : cases) {
                EXPECT_EQ(c.run(), mmx ? c.mmx : c.plain) << c.name << (mmx ? " (MMX row)" : " (plain row)");
            }
        }
    });
}

TEST(Compositing, CopyWithAlphaZeroClearsTheWholeRectangle)
{
    auto d = argb(0xFFFFFFFF, 6, 2);
    auto src = argb(0xFF123456, 2, 2);
    // Alpha 0 zeroes the whole destination rectangle, which is columns 1 to 4 here, although the
    // source is only two pixels wide. Columns 0 and 5 keep 0xFFFFFFFF.
    d->copyWithAlpha(src.get(), 1, 0, 0, 0, 4, 2, 0);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(word(*d, x, 1), (x >= 1 && x < 5) ? 0u : 0xFFFFFFFFu) << x;
    }
    // An empty source does nothing, even with alpha 0.
    auto e = argb(0xFFFFFFFF);
    e->copyWithAlpha(nullptr, 0, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(word(*e), 0xFFFFFFFFu);
    // On an RGB destination it does nothing.
    auto r = rgb(0xFFFFFF);
    r->copyWithAlpha(src.get(), 0, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(word(*r), 0xFFFFFFu);
}

TEST(Compositing, DrawAtPlacesTheReferencePoint)
{
    auto d = rgb(0, 8, 8);
    // The destination origin shifts the placement one pixel to the right, and the source origin
    // shifts it back by (1, 1).
    d->originX = 1;
    auto s = argb(0xFFABCDEF, 2, 2);
    s->originX = 1;
    s->originY = 1;
    d->drawAt(s.get(), 3, 3);
    // Source pixel (0, 0) lands on (3 + 1 - 1, 3 + 0 - 1).
    EXPECT_EQ(word(*d, 3, 2), 0xABCDEFu);
    // The 2 × 2 source covers columns 3..4 and rows 2..3; (2, 2) and (5, 2) lie just outside it.
    EXPECT_EQ(word(*d, 4, 3), 0xABCDEFu);
    EXPECT_EQ(word(*d, 2, 2), 0u);
    EXPECT_EQ(word(*d, 5, 2), 0u);
    // drawImageAt goes through draw: the clip rectangle counts.
    auto e = rgb(0, 8, 8);
    // e keeps origin 0, so the source lands on columns 2 and 3. The clip rectangle ends before
    // column 3, so only column 2 is written.
    e->clipRect = nuvo::math::Rect(0, 0, 3, 8);
    Image::drawImageAt(*e, s.get(), 3, 3);
    EXPECT_EQ(word(*e, 2, 2), 0xABCDEFu);
    EXPECT_EQ(word(*e, 3, 2), 0u);
}

TEST(Compositing, DrawMaskAtPutsTheMaskReferenceOnThePoint)
{
    auto d = rgb(0, 8, 8);
    auto m = createImageBS(2, 1);
    m->pixels[0] = 255;
    m->pixels[1] = 255;
    // Mask origin (1, 0) at point (4, 4) puts mask pixel 1 on x 4 and mask pixel 0 on x 3; x 5
    // stays black.
    m->originX = 1;
    m->originY = 0;
    Image::drawMaskAt(*d, 4, 4, 0x00FF00, 255, m.get());
    EXPECT_EQ(word(*d, 3, 4), 0x00FF00u);
    EXPECT_EQ(word(*d, 4, 4), 0x00FF00u);
    EXPECT_EQ(word(*d, 5, 4), 0u);
}

} // namespace

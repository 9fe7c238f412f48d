/*
 * Tests single-pixel reads, writes and blends on RGB and ARGB images, the ramp-table and
 * corner-coverage helpers, and rounded-rectangle filling and framing. The helpers argb and rgb
 * build one-colour images and word reads a pixel back as one integer. The main table pairs named
 * lambdas with expected values, so a failure prints the case name. Pixel coordinates in the checks
 * go through getPixelAddress, which uses raw positions and ignores the origin.
 */
#include "image/ImageMemory.h"
#include "image/RoundRect.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nuvo::image;

namespace {

// Packs the stored bytes little-endian, p[0] lowest, so B, G, R(, A) bytes read back as
// 0x(AA)RRGGBB. The alpha byte is added only for 4-byte pixels.
uint32_t word(const Image& img, int px, int py)
{
    const uint8_t* p = img.getPixelAddress(px, py);
    uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
    if (img.getBytesPerPixel() == 4) {
        v |= uint32_t(p[3]) << 24;
    }
    return v;
}

boost::shared_ptr<ImageBARGB> argb(uint32_t v, int w = 1, int h = 1)
{
    // fillRectReplace stores the alpha byte as given. A plain fill would not leave a chosen
    // partial alpha behind.
    auto img = createImageBARGB(w, h, true);
    img->fillRectReplace(0, 0, w, h, v);
    return img;
}

boost::shared_ptr<ImageBRGB> rgb(uint32_t v, int w = 1, int h = 1)
{
    auto img = createImageBRGB(w, h);
    img->fillRectOpaque(0, 0, w, h, v);
    return img;
}

struct Case {
    std::string name;
    std::function<uint32_t()> run;
    uint32_t expected;
};

// Each case builds a fresh image, so the cases cannot affect one another.
TEST(PixelAccess, Table)
{
    const std::vector<Case> cases = {
        {"ARGB getPixel drops alpha", [] { return argb(0x80FF0000)->getPixel(0, 0); }, 0x00FF0000},
        {"ARGB getAlpha", [] { return uint32_t(argb(0x80FF0000)->getAlpha(0, 0)); }, 128},
        {"ARGB getAlpha outside", [] { return uint32_t(argb(0x80FF0000)->getAlpha(1, 0)); }, 0},
        {"RGB getPixel", [] { return rgb(0x123456)->getPixel(0, 0); }, 0x123456},
        {"RGB getPixel outside", [] { return rgb(0x123456)->getPixel(0, -1); }, 0},
        {"RGB getAlpha inside, outside the clip",
         [] {
             // (2, 0) is inside the 3-pixel image but outside the 1-pixel clip. getAlpha checks
             // the image bounds, not the clip, and gives 255.
             auto i = rgb(0, 3, 1);
             i->clipRect = nuvo::math::Rect(0, 0, 1, 1);
             return uint32_t(i->getAlpha(2, 0));
         },
         255},
        {"RGB getAlpha one pixel outside", [] { return uint32_t(rgb(0, 3, 1)->getAlpha(3, 0)); }, 0},
        {"getPixel counts the origin",
         [] {
             auto i = rgb(0, 2, 1);
             i->setPixel(1, 0, 0xABCDEF);
             i->originX = 1;
             return i->getPixel(0, 0);
         },
         0xABCDEF},
        {"setPixel outside the clip",
         [] {
             auto i = rgb(0, 2, 1);
             i->clipRect = nuvo::math::Rect(0, 0, 1, 1);
             i->setPixel(1, 0, 0xFFFFFF);
             return word(*i, 1, 0);
         },
         0},
        {"ARGB setPixel keeps alpha",
         [] {
             auto i = argb(0x40000000);
             i->setPixel(0, 0, 0xFF123456);
             return word(*i, 0, 0);
         },
         0x40123456},
        {"RGB blendPixel white 128 on black",
         [] {
             // blendPixel takes alpha from the colour's top byte: white at 0x80 over black gives
             // 0x80 per channel.
             auto i = rgb(0);
             i->blendPixel(0, 0, 0x80FFFFFF);
             return word(*i, 0, 0);
         },
         0x808080},
        {"RGB fillRect white 128 on black",
         [] {
             // fillRect with opacity 128 lands on 0x7F, where blendPixel gave 0x80, so the two
             // round differently.
             auto i = rgb(0);
             i->fillRect(0, 0, 1, 1, 0xFFFFFF, 128);
             return word(*i, 0, 0);
         },
         0x7F7F7F},
        {"fillRect opacity 256 does nothing",
         [] {
             auto i = rgb(0);
             i->fillRect(0, 0, 1, 1, 0xFFFFFF, 256);
             return word(*i, 0, 0);
         },
         0},
        {"ARGB blendPixel composites",
         [] {
             // Source and destination alpha are both 128. The out alpha is 128 + 128 * 127 / 255,
             // about 191 = 0xBF. The white share is 128 / 191 of 255, about 170 = 0xAA.
             auto i = argb(0x80000000);
             i->blendPixel(0, 0, 0x80FFFFFF);
             return word(*i, 0, 0);
         },
         0xBFAAAAAA},
        {"ARGB blendPixel opaque",
         [] {
             auto i = argb(0x10000000);
             i->blendPixel(0, 0, 0xFF123456);
             return word(*i, 0, 0);
         },
         0xFF123456},
        {"ARGB fillRect composites",
         [] {
             auto i = argb(0x80000000);
             i->fillRect(0, 0, 1, 1, 0xFFFFFF, 128);
             return word(*i, 0, 0);
         },
         0xBFAAAAAA},
        {"fillRectReplace 0 on ARGB", [] {
             auto i = argb(0xFFFFFFFF);
             i->fillRectReplace(0, 0, 1, 1, 0);
             return word(*i, 0, 0);
         }, 0},
        {"fillRectReplace on RGB drops alpha", [] {
             auto i = rgb(0xFFFFFF);
             i->fillRectReplace(0, 0, 1, 1, 0x80123456);
             return word(*i, 0, 0);
         }, 0x123456},
        {"fillRectAddWithAlpha 128 at 128",
         [] {
             // 0x80 at alpha 128 adds 64 to each channel: 0x01 + 0x40 = 0x41, and so on.
             auto i = rgb(0x010203);
             i->fillRectAddWithAlpha(0, 0, 1, 1, 0x808080, 128);
             return word(*i, 0, 0);
         },
         0x414243},
        {"fillRectAdd saturates",
         [] {
             // Channels clamp at 255: 0xF0 + 0x20 becomes 0xFF while 0x10 + 0x20 = 0x30.
             auto i = rgb(0xF00010);
             i->fillRectAdd(0, 0, 1, 1, 0x202020);
             return word(*i, 0, 0);
         },
         0xFF2030},
        {"tintRect red 128 keeps alpha",
         [] {
             // The tint colour's alpha is the tint strength: red at 128 takes a black pixel to
             // 0x7F red. The pixel's own alpha 0x0A is never changed.
             auto i = argb(0x0A000000);
             i->tintRect(0, 0, 1, 1, 0x80FF0000);
             return word(*i, 0, 0);
         },
         0x0A7F0000},
        {"tintRect alpha 255 sets the colour",
         [] {
             auto i = argb(0x0A000000);
             i->tintRect(0, 0, 1, 1, 0xFF00FF00);
             return word(*i, 0, 0);
         },
         0x0A00FF00},
        {"tintRect does nothing on RGB",
         [] {
             auto i = rgb(0);
             i->tintRect(0, 0, 1, 1, 0xFFFFFFFF);
             return word(*i, 0, 0);
         },
         0},
        {"mixColorsArgb red and transparent blue",
         [] {
             uint32_t out = 0;
             // With t = 128 the alpha is about 255 * 127 / 255 = 0x7F. The blue side is fully
             // transparent, so the colour stays pure red.
             mixColorsArgb(out, 0xFFFF0000, 0x000000FF, 128);
             return out;
         },
         0x7FFF0000},
        {"mixColorsArgb both transparent writes alpha only",
         [] {
             // When both inputs have alpha 0, only the alpha byte of out changes and its colour
             // bytes are kept.
             uint32_t out = 0xAA123456;
             mixColorsArgb(out, 0x00FF0000, 0x000000FF, 100);
             return out;
         },
         0x00123456},
        {"mixColorsArgb t = 0 and 255",
         [] {
             uint32_t a = 0, b = 0;
             mixColorsArgb(a, 0x11223344, 0x55667788, 0);
             mixColorsArgb(b, 0x11223344, 0x55667788, 255);
             return (a == 0x11223344 && b == 0x55667788) ? 1u : 0u;
         },
         1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.name;
    }
}

TEST(PixelAccess, RampTable)
{
    uint8_t t[256];
    // Indices up to the start (100) take the low value and indices from the end (150) take the
    // high value. The middle, 125, gets 255 * 25 / 50 rounded down to 127.
    buildRampTable(t, 256, 0, 255, 100, 150);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(t[i], 0) << i;
    }
    EXPECT_EQ(t[125], 127);
    for (int i = 150; i < 256; ++i) {
        EXPECT_EQ(t[i], 255) << i;
    }
    uint8_t s[5];
    // A start below 0 moves index 0 three steps into the 5-step ramp. Index 4 is past the end at
    // 2, so it holds the high value.
    buildRampTable(s, 5, 10, 20, -3, 2);
    EXPECT_EQ(s[0], 16); // 10 + 3 * 10 / 5
    EXPECT_EQ(s[4], 20);
}

TEST(PixelAccess, CornerCoverageAndRoundRect)
{
    std::vector<CornerCell> cells;
    // The cells come row by row with y rising and x falling within a row. For radius 4 the first
    // cell is (3, 0), and each coverage lies in 0..1.
    buildCornerCoverage(4, cells);
    ASSERT_FALSE(cells.empty());
    int lastY = -1, lastX = 1 << 20;
    for (const CornerCell& c : cells) {
        EXPECT_GE(c.coverage, 0.0f);
        EXPECT_LE(c.coverage, 1.0f);
        if (c.y != lastY) {
            EXPECT_GT(c.y, lastY);
            lastY = c.y;
        } else {
            EXPECT_LT(c.x, lastX);
        }
        lastX = c.x;
    }
    EXPECT_EQ(cells.front().y, 0);
    EXPECT_EQ(cells.front().x, 3);

    // Width 1 is a plain fillRect.
    auto a = rgb(0, 5, 5), b = rgb(0, 5, 5);
    // The colour's top byte 0x80 acts as the opacity that fillRect takes separately.
    fillRoundRect(*a, 1, 0, 1, 5, 3, 0x80FFFFFF);
    b->fillRect(1, 0, 1, 5, 0xFFFFFF, 0x80);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(word(*a, x, y), word(*b, x, y));
        }
    }
    // A radius larger than half the smaller side is that half: radius 100 and 5
    // on a 10 x 20 rectangle give the same picture.
    auto c = rgb(0, 12, 22), d = rgb(0, 12, 22);
    // On a 10 x 20 rectangle the radius is capped at 5, half of the 10-pixel side, so 100 and 5
    // draw alike. Cut corners keep the full-white count below the 200 pixels of the rectangle.
    fillRoundRect(*c, 1, 1, 10, 20, 100, 0xFFFFFFFF);
    fillRoundRect(*d, 1, 1, 10, 20, 5, 0xFFFFFFFF);
    int covered = 0;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(word(*c, x, y), word(*d, x, y));
            covered += word(*c, x, y) == 0xFFFFFF;
        }
    }
    // Corners are cut, the middle is full.
    EXPECT_EQ(word(*c, 1, 1), 0u);
    EXPECT_EQ(word(*c, 6, 10), 0xFFFFFFu);
    EXPECT_LT(covered, 200);
    EXPECT_GT(covered, 150);
    // Symmetric corners.
    EXPECT_EQ(word(*c, 2, 2), word(*c, 9, 19));
    EXPECT_EQ(word(*c, 2, 19), word(*c, 9, 2));
}

TEST(PixelAccess, RoundRectFrameStaysInsideItsRectangle)
{
    auto img = argb(0, 30, 30);
    const uint32_t colours[8] = {0xFF110000, 0xFF220000, 0xFF330000, 0xFF440000,
                                 0xFF550000, 0xFF660000, 0xFF770000, 0xFF880000};
    // The call is x 5, y 5, 20 x 16, radius 6, thickness 2. Nothing may be drawn outside x 5..24
    // and y 5..20.
    drawRoundRectFrame(*img, 5, 5, 20, 16, 6, 2, colours);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 5 && y < 21;
            if (!inside) {
                EXPECT_EQ(word(*img, x, y), 0u) << x << "," << y;
            }
        }
    }
    // The colour index depends on the side: top uses colours[1], bottom colours[6], left
    // colours[3], right colours[4]. The middle, more than 2 pixels in from every side, stays
    // empty.
    EXPECT_EQ(word(*img, 15, 5), 0xFF220000u); // top edge
    EXPECT_EQ(word(*img, 15, 20), 0xFF770000u); // bottom edge
    EXPECT_EQ(word(*img, 5, 13), 0xFF440000u);  // left edge
    EXPECT_EQ(word(*img, 24, 13), 0xFF550000u); // right edge
    EXPECT_EQ(word(*img, 15, 13), 0u);          // inside the frame
}

} // namespace

// The text box image: its area, the background, the anchor of the text by
// alignment and writing direction, clipping to the box and redraws.
#include "compat/testing/codepage.h"
#include "compat/windows.h"
#include "image/ImageBARGB.h"
#include "image/ImageMemory.h"
#include "image/TextRasterizer.h"
#include "ui/textlayout/TextBoxImage.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using nuvo::imagecompo::TextBoxImage;
using nuvo::image::ImageBARGB;
using nuvo::math::Rect;

// Counts onTextDrawn calls, so a test can tell how many draws updateImage and redrawText caused.
class CountingTextBox : public TextBoxImage {
public:
    using TextBoxImage::TextBoxImage;
    void onTextDrawn() override { ++drawn; }
    int drawn = 0;
};

// Reads raw image rows from (0, 0) with the origin ignored, copying each pixel's 4 bytes into a
// uint32_t; two images compare equal only if their sizes and every pixel match.
std::vector<uint32_t> pixels(const ImageBARGB& image)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t v;
            std::memcpy(&v, image.getPixelAddress(x, y), 4);
            out.push_back(v);
        }
    }
    return out;
}

// Takes box coordinates and shifts them by the image origin; with origin (10, 5), pixelAt(-10, -5)
// reads image pixel (0, 0).
uint32_t pixelAt(const ImageBARGB& image, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, image.getPixelAddress(x + image.originX, y + image.originY), 4);
    return v;
}

// A background of one opaque colour over `rect` (origin-adjusted).
boost::shared_ptr<ImageBARGB> makeBackground(const Rect& rect, uint32_t argb)
{
    // The origin is the negated rect position, so rect.x and rect.y land on pixel 0; {-10, -5, 60,
    // 40} gives origin (10, 5).
    auto image = nuvo::image::createImageBARGB(rect.width, rect.height, true);
    image->fillRectValue(0, 0, rect.width, rect.height, argb);
    image->originX = -rect.x;
    image->originY = -rect.y;
    return image;
}

class TextBoxImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rasterizer_ = boost::make_shared<nuvo::image::TextRasterizer>();
        ASSERT_TRUE(rasterizer_->setFont("MS Gothic", 16, 0, 400, false, false, false));
        rasterizer_->setBodyColor(0xFFFFFFFF);
    }

    // The text drawn by the rasterizer alone at the box's anchor.
    std::vector<uint32_t> reference(const TextBoxImage& box)
    {
        // Draws the expected result independently: the same size and origin as the box's image,
        // the background at 0, 0, then the text at the box's anchor and alignments, clipped to
        // box.box. Each test compares this pixel for pixel with the box's image.
        auto image = nuvo::image::createImageBARGB(box.imageRect.width, box.imageRect.height, true);
        image->originX = -box.imageRect.x;
        image->originY = -box.imageRect.y;
        if (box.background) {
            nuvo::image::Image::drawImageAt(*image, box.background.get(), 0, 0);
        }
        nuvo::image::ClipRectSaver clip(*image, box.box);
        box.rasterizer->drawText(*image, box.getTextAnchor().x, box.getTextAnchor().y, box.text.c_str(),
                                 box.blockAlign, box.lineAlign);
        return pixels(*image);
    }

    compat::testing::ScopedCodePage pin_{932};
    nuvo::image::TextRasterizerPtr rasterizer_;
};

TEST_F(TextBoxImageTest, OwnRasterizerAsksForTheGenericSansSerifFace)
{
    // A box built without a rasterizer makes its own; it has no image until an update.
    TextBoxImage box;
    ASSERT_TRUE(box.rasterizer);
    EXPECT_EQ(box.rasterizer->getFont().face, "sans-serif");
    EXPECT_EQ(box.rasterizer->getFont().height, 16);
    EXPECT_EQ(box.rasterizer->getFont().weight, 400);
    EXPECT_FALSE(box.rasterizer->getFont().isVertical());
    EXPECT_EQ(box.rasterizer->getBodyPass().colour, 0xFFFFFFFFu);
    EXPECT_FALSE(box.rasterizer->getDecorPass().isVisible());
    EXPECT_GT(box.rasterizer->getLineHeight(), 0);
    EXPECT_FALSE(box.getImage());
    EXPECT_FALSE(box.updateImage()); // nothing dirty yet
    EXPECT_FALSE(box.redrawText());
}

TEST_F(TextBoxImageTest, AnchorByAlignment)
{
    const int32_t ascent = rasterizer_->getBaselineOffset();
    const int32_t descent = rasterizer_->getLineHeight() - ascent;
    struct Case {
        Rect box;
        int32_t blockAlign, lineAlign;
        int32_t insets[4];
        int32_t x, y;
    };
    // Box (10, 20, 101, 60): available width 101 (odd), height 60 - line height.
    const int32_t h = 60 - ascent - descent;
    // Odd width 101 centres at 101 / 2 = 50. With insets {3, 4, 5, 6}, x starts at 13 within 101 -
    // 3 - 5 = 93, and y loses 4 + 6 = 10 of its room. In the last case the room is 4 - 10 = -6 and
    // is used as it is: x = 10 - 6 = 4, and y = 0 + ascent + (4 - ascent - descent) = 4 - descent.
    const Case cases[] = {
        {{10, 20, 101, 60}, 0, 0, {0, 0, 0, 0}, 10, 20 + ascent},
        {{10, 20, 101, 60}, 0, 1, {0, 0, 0, 0}, 10 + 50, 20 + ascent}, // odd width: toward the start
        {{10, 20, 101, 60}, 0, 2, {0, 0, 0, 0}, 10 + 101, 20 + ascent},
        {{10, 20, 101, 60}, 1, 0, {0, 0, 0, 0}, 10, 20 + ascent + h / 2},
        {{10, 20, 101, 60}, 2, 2, {0, 0, 0, 0}, 111, 20 + ascent + h},
        {{10, 20, 101, 60}, 1, 1, {3, 4, 5, 6}, 13 + 93 / 2, 24 + ascent + (h - 10) / 2},
        {{0, 0, 4, 4}, 2, 2, {10, 0, 0, 0}, 10 - 6, 4 - descent}, // insets wider than the box
    };
    for (const Case& c : cases) {
        // Each case uses a new box marked dirty, which must redraw exactly once.
        CountingTextBox box(rasterizer_);
        box.text = "Ab";
        box.box = c.box;
        box.blockAlign = c.blockAlign;
        box.lineAlign = c.lineAlign;
        box.insetLeft = c.insets[0];
        box.insetTop = c.insets[1];
        box.insetRight = c.insets[2];
        box.insetBottom = c.insets[3];
        box.layoutDirty = true;
        ASSERT_TRUE(box.updateImage());
        EXPECT_EQ(box.getTextAnchor().x, c.x) << c.blockAlign << c.lineAlign;
        EXPECT_EQ(box.getTextAnchor().y, c.y) << c.blockAlign << c.lineAlign;
        EXPECT_EQ(box.drawn, 1);
        EXPECT_EQ(pixels(*box.getImage()), reference(box));
    }
}

TEST_F(TextBoxImageTest, EmptyBoxClearsAndDrawsTheBackgroundButNoText)
{
    CountingTextBox box(rasterizer_);
    // The background matches the box's area, so later updates with empty boxes keep the same image
    // object.
    auto background = makeBackground({0, 0, 80, 24}, 0xFF204080);
    box.setBackground(background);
    box.text = "WWWWW";
    box.box = {0, 0, 80, 24};
    ASSERT_TRUE(box.updateImage());
    auto image = box.getImage();
    const std::vector<uint32_t> plain(80 * 24, 0xFF204080);
    ASSERT_NE(pixels(*image), plain); // the text is there

    for (Rect empty : {Rect{0, 0, 0, 24}, Rect{0, 0, 80, 0}}) {
        box.box = empty;
        box.layoutDirty = true;
        ASSERT_TRUE(box.updateImage());
        EXPECT_EQ(box.getImage(), image); // same area, same image
        EXPECT_EQ(pixels(*box.getImage()), plain);
    }
    // One draw for the first update and one for each empty area: onTextDrawn still runs when the
    // box has no width or no height.
    EXPECT_EQ(box.drawn, 3);

    // Without a background the image is only cleared.
    TextBoxImage bare(rasterizer_);
    bare.text = "W";
    bare.box = {5, 5, 0, 16};
    bare.layoutDirty = true;
    ASSERT_TRUE(bare.updateImage());
    EXPECT_EQ(bare.getImage()->width, 0);
    EXPECT_EQ(bare.imageRect, (Rect{5, 5, 0, 16}));
}

TEST_F(TextBoxImageTest, LargerBackgroundWidensTheImageAndTheTextStaysInTheBox)
{
    TextBoxImage box(rasterizer_);
    // A background larger than the box sets the image area, so imageRect and the origin follow the
    // background rather than the box.
    auto background = makeBackground({-10, -5, 60, 40}, 0xFF102030);
    box.setBackground(background);
    box.text = "WWWWWWWWWW\nWWWWWWWWWW\nWWWWWWWWWW";
    box.box = {0, 0, 30, 20};
    ASSERT_TRUE(box.updateImage());
    EXPECT_EQ(box.imageRect, (Rect{-10, -5, 60, 40}));
    const ImageBARGB& image = *box.getImage();
    EXPECT_EQ(image.width, 60);
    EXPECT_EQ(image.originX, 10);
    EXPECT_EQ(image.originY, 5);
    bool textInside = false;
    // Scans the whole image in box coordinates: every pixel outside the box must be pure
    // background, and at least one inside must differ.
    for (int y = -5; y < 35; ++y) {
        for (int x = -10; x < 50; ++x) {
            uint32_t v = pixelAt(image, x, y);
            if (box.box.contains(x, y)) {
                textInside = textInside || v != 0xFF102030u;
            } else {
                ASSERT_EQ(v, 0xFF102030u) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(textInside);
    EXPECT_EQ(pixels(image), reference(box));
}

TEST_F(TextBoxImageTest, TextChangeRedrawsWithoutANewImage)
{
    CountingTextBox box(rasterizer_);
    box.text = "A";
    box.box = {0, 0, 64, 20};
    box.layoutDirty = true;
    ASSERT_TRUE(box.updateImage());
    auto image = box.getImage();
    auto before = pixels(*image);

    // textDirty alone is ignored by updateImage and handled by redrawText, which draws into the
    // existing image.
    EXPECT_FALSE(box.redrawText()); // nothing changed
    box.text = "B";
    box.textDirty = true;
    EXPECT_FALSE(box.updateImage()); // the layout is clean
    ASSERT_TRUE(box.redrawText());
    EXPECT_EQ(box.getImage(), image);
    EXPECT_NE(pixels(*image), before);
    EXPECT_EQ(pixels(*image), reference(box));
    EXPECT_EQ(box.drawn, 2);

    // A new area makes a new image.
    box.box = {0, 0, 65, 20};
    box.layoutDirty = true;
    ASSERT_TRUE(box.updateImage());
    EXPECT_NE(box.getImage(), image);
    EXPECT_EQ(box.getImage()->width, 65);
}

TEST_F(TextBoxImageTest, VerticalWritingAnchorsColumnsFromTheRight)
{
    auto vertical = boost::make_shared<nuvo::image::TextRasterizer>();
    // The last flag selects vertical writing for this rasterizer.
    ASSERT_TRUE(vertical->setFont("MS Gothic", 16, 0, 400, false, false, true));
    vertical->setBodyColor(0xFFFFFFFF);
    const int32_t ascent = vertical->getBaselineOffset();
    const int32_t descent = vertical->getLineHeight() - ascent;
    struct Case {
        int32_t blockAlign, lineAlign;
        int32_t x, y;
    };
    // Columns run leftwards from 110 - 3 - ascent (the box's right edge, less insetRight and the
    // ascent); x0 is the left edge plus insetLeft and the descent, and w is the span between them,
    // along which blockAlign moves the anchor.
    const int32_t x0 = 10 + descent + 2;
    const int32_t w = 10 + 100 - ascent - 3 - x0;
    const Case cases[] = {
        {0, 0, 10 + 100 - ascent - 3, 20}, // the right side of the box, less the ascent
        {1, 0, x0 + w / 2, 20},
        {2, 1, x0, 20 + 50 / 2},
        {0, 2, x0 + w, 20 + 50},
    };
    for (const Case& c : cases) {
        TextBoxImage box(vertical);
        ASSERT_TRUE(compat::utf8ToCodePage(932, "縦書き", box.text));
        box.box = {10, 20, 100, 50};
        box.insetLeft = 2;
        box.insetRight = 3;
        box.blockAlign = c.blockAlign;
        box.lineAlign = c.lineAlign;
        box.layoutDirty = true;
        ASSERT_TRUE(box.updateImage());
        EXPECT_EQ(box.getTextAnchor().x, c.x) << c.blockAlign;
        EXPECT_EQ(box.getTextAnchor().y, c.y) << c.lineAlign;
        EXPECT_EQ(pixels(*box.getImage()), reference(box));
    }
}

} // namespace

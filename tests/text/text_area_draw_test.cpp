// Layout into the text rectangle, the layer image, drawing against glyph
// references, highlights, backgrounds and the limits of script rectangles.
#include "image/ImageMemory.h"
#include "tests/support/cp932_text.h"
#include "tests/support/text_area_rig.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

using nuvo::math::Rect;
using qel::textarealayer::Character;
using qel::textarealayer::CharAtr;
using qel::textarealayer::TextAreaLayer;
using testsupport::TextAreaRig;
using testsupport::toCp932;

uint32_t pixelAt(const nuvo::image::Image& image, int32_t x, int32_t y)
{
    // The coordinates are relative to the image's origin and may be negative. The four bytes are
    // read as one value, to compare with 0xAARRGGBB constants.
    uint32_t v;
    std::memcpy(&v, image.getPixelAddress(x + image.originX, y + image.originY), 4);
    return v;
}

bool sameImage(const nuvo::image::Image& a, const nuvo::image::Image& b)
{
    // Sizes and origins must match first, because the rows are then compared as raw bytes, width *
    // 4 per row.
    if (a.width != b.width || a.height != b.height || a.originX != b.originX || a.originY != b.originY)
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.getPixelAddress(0, y), b.getPixelAddress(0, y), size_t(a.width) * 4) != 0)
            return false;
    return true;
}

// The shadow of command 524: decoration shifted by (2, 2), opaque.
CharAtr shadowed(CharAtr a)
{
    // The decoration keeps its RGB but becomes fully opaque, and it is shifted two pixels right
    // and two down.
    a.decorColor = 0xFF000000u | (a.decorColor & 0xFFFFFF);
    a.decorShift[0] = 2;
    a.decorShift[1] = 2;
    return a;
}

// Every shown character as its glyph mask from a rasterizer of the same font,
// at its position plus drawOffset and the pass shift, decorations first.
boost::shared_ptr<nuvo::image::ImageBARGB> reference(TextAreaLayer& layer)
{
    // The reference canvas copies the rendered image's size and origin, so that sameImage can
    // compare the two byte for byte.
    const auto& rendered = *layer.getRenderedImage();
    auto image = nuvo::image::createImageBARGB(rendered.width, rendered.height, true);
    image->originX = rendered.originX;
    image->originY = rendered.originY;
    nuvo::image::TextRasterizer raster;
    std::vector<const Character*> chars;
    const nuvo::textlayout::RubyText* previous = nullptr;
    for (const auto& e : layer.getInlines()) {
        if (auto* c = dynamic_cast<const Character*>(e.get()))
            chars.push_back(c);
        // Neighbouring inlines share one ruby object, so its characters are added only when the
        // pointer changes from the previous inline's.
        if (e->rubyText && e->rubyText.get() != previous)
            for (const auto& r : e->rubyText->rubyChars)
                chars.push_back(dynamic_cast<const Character*>(r.get()));
        previous = e->rubyText.get();
    }
    const Rect t = layer.getTextRect();
    // Pass 0 draws decorations and pass 1 draws bodies, so each body lands on top of its shadow.
    // Invisible characters, control codes below 32 and fully transparent colours are skipped.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Character* c : chars) {
            if (!c->visible || c->code < 32)
                continue;
            const CharAtr& a = *c->charAtr;
            // A character under 12 pixels high is taken as ruby and drawn with the ruby
            // rasterizer's font.
            const bool ruby = c->height < 12;
            raster.setFontSpec(ruby ? layer.getRubyRasterizer().getFont() : layer.getRasterizer().getFont());
            const int32_t* blur = pass ? a.bodyBlur : a.decorBlur;
            const int32_t* shift = pass ? a.bodyShift : a.decorShift;
            const uint32_t colour = pass ? a.bodyColor : a.decorColor;
            if ((colour >> 24) == 0)
                continue;
            raster.setEffectMargins(blur[0], blur[1], blur[2]);
            if (!raster.selectCharacter(uint32_t(c->code)))
                continue;
            auto glyph = raster.getGlyphImage();
            // Each glyph is placed at the text rectangle's corner plus along, drawOffset and the
            // pass's shift horizontally, and plus across and the shift vertically.
            nuvo::image::Image::drawMaskAt(*image, t.x + c->along + c->drawOffset + shift[0], t.y + c->across + shift[1],
                                           colour & 0xFFFFFF, int(colour >> 24), glyph.get());
        }
    }
    return image;
}

TEST(TextAreaLayout, AutomaticWidthIsTheWidestLine)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // A width and height of -1 ask for automatic sizing: the width becomes the sum of the advances
    // of the four characters on the first line, which is the wider of the two lines.
    layer.setTextRect(0, 0, -1, -1);
    layer.appendString(toCp932("ああああ\nあ"));
    layer.update();
    int32_t first = 0;
    for (size_t i = 0; i < 4; ++i)
        first += layer.getInlines()[i]->advance;
    EXPECT_EQ(layer.getTextRect().width, first);
    EXPECT_EQ(layer.getTextRect().height, layer.getLayouter().getTotalHeight());
    ASSERT_TRUE(layer.getRenderedImage());
    EXPECT_EQ(layer.getRenderedImage()->width, first);
}

TEST(TextAreaLayout, SpecialAnchors)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    struct Case {
        int32_t x, y, w, h;
        Rect want;
    };
    const Case cases[] = {
        {TextAreaLayer::kCentre, TextAreaLayer::kEnd, 401, 51, Rect(-200, -51, 401, 51)},
        {TextAreaLayer::kStart, TextAreaLayer::kCentre, 400, -7, Rect(0, 0, 400, 0)},
        {TextAreaLayer::kEnd, 30, 10, 20, Rect(-10, 30, 10, 20)},
    };
    // kCentre subtracts half the width, truncated, so 401 gives -200. kEnd subtracts the whole
    // extent, as with -51 and -10. A negative height becomes 0, and centring 0 gives 0.
    for (const Case& c : cases) {
        layer.setTextRect(c.x, c.y, c.w, c.h);
        layer.update();
        EXPECT_EQ(layer.getTextRect(), c.want);
    }
}

TEST(TextAreaDraw, TwoLinesWithShadowAndRubyMatchReferences)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setTextRect(10, 20, 300, 120);
    layer.setCharAtr(shadowed(CharAtr()));
    layer.setRubyCharAtr(shadowed(CharAtr::rubyDefault()));
    layer.appendString(toCp932("「こんにちは」、世界・\n"));
    layer.appendRuby(2, {toCp932("漢"), toCp932("字")}, {toCp932("かん"), toCp932("じ")});
    layer.appendString(toCp932("です。"));
    layer.showAll();
    ASSERT_TRUE(layer.getRenderedImage());
    // The newline splits the text into two visual lines.
    EXPECT_EQ(layer.getLayouter().getVisualLineCount(), 2);
    auto want = reference(layer);
    EXPECT_TRUE(sameImage(*layer.getRenderedImage(), *want));
    // The shadow is really there: a pixel of pure shadow exists.
    bool black = false, white = false;
    // Scanning the reference is enough here, since it was just shown equal to the rendered image.
    // Pure white comes from the body colour.
    for (int y = 0; y < want->height; ++y)
        for (int x = 0; x < want->width; ++x) {
            const uint32_t p = pixelAt(*want, x - want->originX, y - want->originY);
            black = black || p == 0xFF000000u;
            white = white || p == 0xFFFFFFFFu;
        }
    EXPECT_TRUE(black && white);
}

TEST(TextAreaDraw, RevealRedrawsOnlyTheCharacter)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setTextRect(5, 7, 300, 100);
    layer.appendString(toCp932("あいう"));
    layer.update();
    layer.setShownCount(1);
    layer.update();
    layer.setShownCount(2);
    const uint32_t before = layer.getRepaintCount();
    layer.update();
    // Showing one more character repaints exactly once, over that character's bounds moved by the
    // text rectangle's corner (5, 7). A further update with nothing changed repaints nothing.
    EXPECT_EQ(layer.getRepaintCount(), before + 1);
    const Rect bounds = layer.getInlines()[1]->getBounds();
    EXPECT_EQ(layer.getLastRepaintRect(), Rect::translated(bounds, 5, 7));
    layer.update();
    EXPECT_EQ(layer.getRepaintCount(), before + 1);
}

TEST(TextAreaDraw, HighlightsTintExactlyTheirRectangles)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setTextRect(0, 0, 200, 80);
    layer.appendString(toCp932("ああああ"));
    layer.showAll();
    auto before = layer.getRenderedImage()->clone();
    auto range = layer.createInlineRange(1, 3);
    layer.addHighlight(range);
    layer.update();
    const auto rects = layer.getInlineRangeRects(range);
    // All four characters sit on one line, so the range yields a single rectangle.
    ASSERT_EQ(rects.size(), 1u);
    const auto& after = *layer.getRenderedImage();
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const bool inside = rects[0].contains(x, y);
            const bool same = pixelAt(after, x, y) == pixelAt(*before, x, y);
            // The tint lies under the characters: only their opaque pixels stay as they were.
            const bool opaqueGlyph = (pixelAt(*before, x, y) >> 24) == 0xFF;
            // Outside the rectangle no pixel may change. Inside it, every pixel that was not fully
            // opaque must change. Opaque glyph pixels inside are not checked by this loop.
            if (!inside || !opaqueGlyph) {
                ASSERT_EQ(inside, !same) << x << "," << y;
            }
        }
    EXPECT_TRUE(layer.hitTestInlineRange(range, rects[0].x, rects[0].y));
    EXPECT_FALSE(layer.hitTestInlineRange(range, rects[0].x - 1, rects[0].y));
    layer.removeHighlight(range);
    layer.update();
    // Removing the highlight restores the image before the highlight byte for byte.
    EXPECT_TRUE(sameImage(after, *before));
}

// A highlighted choice stays readable: its characters keep their own colour
// over the tint, at least 4.5:1 against it (as luminance contrast counts).
TEST(TextAreaDraw, HighlightedCharactersKeepTheirColourOverTheTint)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setTextRect(0, 0, 200, 80);
    layer.appendString(toCp932("選択肢"));
    layer.showAll();
    auto before = layer.getRenderedImage()->clone();
    auto range = layer.createInlineRange(0, 3);
    layer.addHighlight(range);
    layer.update();
    const auto rects = layer.getInlineRangeRects(range);
    ASSERT_EQ(rects.size(), 1u);
    const auto& after = *layer.getRenderedImage();
    auto luminance = [](uint32_t argb) {
        // Each channel is linearised and the three are weighted into a luminance between 0 and 1,
        // so a contrast ratio is (lighter + 0.05) / (darker + 0.05).
        auto channel = [](uint32_t v) {
            const double c = double(v & 0xFF) / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb);
    };
    int glyphPixels = 0;
    uint32_t tint = 0;
    for (int32_t y = rects[0].y; y < rects[0].getBottom(); ++y)
        for (int32_t x = rects[0].x; x < rects[0].getRight(); ++x) {
            const uint32_t was = pixelAt(*before, x, y);
            if ((was >> 24) == 0xFF) {
                ++glyphPixels;
                EXPECT_EQ(pixelAt(after, x, y), was) << x << "," << y;
            } else if ((was >> 24) == 0) {
                // The tint is read from a pixel that was fully transparent before, so only the
                // highlight coloured it. The last such pixel in the rectangle is kept.
                tint = pixelAt(after, x, y);
            }
        }
    ASSERT_GT(glyphPixels, 0);
    ASSERT_NE(tint >> 24, 0u);
    // The tint over the layer's black backdrop, the characters white.
    const double bar = luminance(((tint >> 16 & 0xFF) * (tint >> 24) / 255) << 16);
    EXPECT_GE((luminance(0xFFFFFF) + 0.05) / (bar + 0.05), 4.5);
}

TEST(TextAreaDraw, VerticalWritingRunsDownAndLeft)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setTextRect(30, 40, 100, 200);
    layer.setVerticalWriting(true, true);
    layer.appendString(toCp932("あい"));
    layer.showAll();
    const Rect t = layer.getTextRect();
    ASSERT_TRUE(layer.getRenderedImage());
    for (size_t i = 0; i < 2; ++i) {
        const auto& c = dynamic_cast<const Character&>(*layer.getInlines()[i]);
        EXPECT_TRUE(c.vertical);
        ASSERT_TRUE(c.bodyGlyph);
        // In vertical writing, across is measured leftward from the text rectangle's right edge
        // and along runs down from its top. The character's bounds are relative to that right
        // edge, which is why they are moved by t.x + t.width.
        const Rect box = Rect::translated(
            Rect(-c.bodyGlyph->originX, -c.bodyGlyph->originY, c.bodyGlyph->width, c.bodyGlyph->height),
            t.x + t.width - c.across, t.y + c.along + c.drawOffset);
        EXPECT_EQ(Rect::translated(c.getBounds(), t.x + t.width, t.y), box);
        bool ink = false;
        for (int32_t y = box.y; y < box.getBottom(); ++y)
            for (int32_t x = box.x; x < box.getRight(); ++x)
                ink = ink || pixelAt(*layer.getRenderedImage(), x, y) != 0;
        EXPECT_TRUE(ink) << i;
    }
    // The second character lies further down the column than the first.
    EXPECT_GT(layer.getInlines()[1]->along, layer.getInlines()[0]->along);
}

TEST(TextAreaDraw, BackgroundImageWidensTheContent)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setTextRect(0, 0, 50, 20);
    layer.setBackgroundImage(TextAreaRig::kBackground);
    layer.update();
    // The rig's background image reaches 10 pixels left, 5 up and beyond the 50x20 text rectangle,
    // and the content rectangle grows to cover it. The corners read as that image's opaque blue.
    EXPECT_EQ(layer.getContentRect(), Rect(-10, -5, 120, 80));
    EXPECT_EQ(pixelAt(*layer.getRenderedImage(), -10, -5), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(*layer.getRenderedImage(), 109, 74), 0xFF0000FFu);
    layer.clearBackground();
    layer.update();
    // Clearing the background shrinks the content back to the text rectangle and leaves it
    // transparent.
    EXPECT_EQ(layer.getContentRect(), Rect(0, 0, 50, 20));
    EXPECT_EQ(pixelAt(*layer.getRenderedImage(), 0, 0), 0u);
}

// Gives each of the nine parts a distinct opaque colour, from 0xFF000010 for part 0 to 0xFF000090
// for part 8.
uint32_t partColour(int part) { return 0xFF000000u | (0x10u * uint32_t(part + 1)); }

TEST(TextAreaDraw, NinePartFrame)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    std::array<int32_t, 9> ids;
    for (int i = 0; i < 9; ++i)
        ids[size_t(i)] = TextAreaRig::kFrame0 + i;
    layer.setTextRect(0, 0, 30, 20);
    layer.setBackgroundFrame(ids, 5, 4, 5, 4);
    layer.update();
    // The margins 5, 4, 5, 4 extend the content around the 30x20 text rectangle to (-5, -4, 40,
    // 28).
    EXPECT_EQ(layer.getContentRect(), Rect(-5, -4, 40, 28));
    const auto& img = *layer.getRenderedImage();
    struct Probe {
        int32_t x, y;
        int part;
    };
    // Columns: [-5, 3) [3, 27) [27, 35); rows: [-4, 4) [4, 16) [16, 24).
    const Probe probes[] = {{-5, -4, 0}, {2, 3, 0},  {3, -4, 1},  {26, 3, 1},  {34, -4, 2}, {-5, 10, 3},
                            {10, 10, 4}, {26, 15, 4}, {34, 15, 5}, {0, 23, 6}, {20, 23, 7}, {34, 23, 8}};
    // Parts are numbered row by row: 0 to 2 across the top, 3 to 5 across the middle and 6 to 8
    // across the bottom.
    for (const Probe& p : probes)
        EXPECT_EQ(pixelAt(img, p.x, p.y), partColour(p.part)) << p.x << "," << p.y;
}

TEST(TextAreaDraw, FrameSmallerThanCornersMeetsInTheMiddle)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    std::array<int32_t, 9> ids;
    for (int i = 0; i < 9; ++i)
        ids[size_t(i)] = TextAreaRig::kFrame0 + i;
    layer.setTextRect(0, 0, 10, 10);
    layer.setBackgroundFrame(ids, 0, 0, 0, 0);
    layer.update();
    const auto& img = *layer.getRenderedImage();
    // In a 10x10 area each corner keeps a 5x5 quarter, so the four pixels around the centre belong
    // to four different corners.
    EXPECT_EQ(pixelAt(img, 4, 4), partColour(0));
    EXPECT_EQ(pixelAt(img, 5, 4), partColour(2));
    EXPECT_EQ(pixelAt(img, 4, 5), partColour(6));
    EXPECT_EQ(pixelAt(img, 5, 5), partColour(8));
    EXPECT_EQ(pixelAt(img, 9, 0), partColour(2));
}

TEST(TextAreaDraw, FrameWithoutTopAndLeftDrawsMiddleOnce)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    std::array<int32_t, 9> ids;
    for (int i = 0; i < 9; ++i)
        ids[size_t(i)] = TextAreaRig::kFrame0 + i;
    // An id of -1 leaves out the top and left edges.
    ids[1] = -1;
    ids[3] = -1;
    layer.setTextRect(0, 0, 60, 40);
    layer.setBackgroundFrame(ids, 0, 0, 0, 0);
    layer.update();
    const auto& img = *layer.getRenderedImage();
    // The middle part colours (8, 8) through (15, 15) but not (16, 16). The missing top edge
    // leaves (20, 0) transparent.
    EXPECT_EQ(pixelAt(img, 8, 8), partColour(4));
    EXPECT_EQ(pixelAt(img, 15, 15), partColour(4));
    EXPECT_EQ(pixelAt(img, 16, 16), 0u);
    EXPECT_EQ(pixelAt(img, 20, 0), 0u);
}

TEST(TextAreaDraw, HugeAndExtremeRectanglesMakeNoImage)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.appendString("abc");
    // A width of 100000000 gives no image.
    layer.setTextRect(0, 0, 100000000, 20);
    layer.showAll();
    EXPECT_FALSE(layer.getRenderedImage());
    // An origin near INT_MAX gives no image either.
    layer.setTextRect(INT_MAX - 5, INT_MAX - 3, 100, 50);
    layer.showAll();
    EXPECT_FALSE(layer.getRenderedImage());
    // INT_MIN with automatic sizing makes no image.
    layer.setTextRect(INT_MIN, INT_MIN, -1, -1);
    layer.showAll();
    EXPECT_FALSE(layer.getRenderedImage());
    layer.setTextRect(-30, -40, -5, -9);
    layer.showAll();
    // A negative width and height clamp to zero, and the origin is kept.
    EXPECT_EQ(layer.getTextRect(), Rect(-30, -40, 0, 0));
    layer.setTextRect(TextAreaLayer::kCentre, TextAreaLayer::kEnd, INT_MAX, INT_MAX);
    layer.showAll();
    // Centring INT_MAX gives an x of -(INT_MAX / 2), and still no image is made.
    EXPECT_EQ(layer.getTextRect().x, -(INT_MAX / 2));
    EXPECT_FALSE(layer.getRenderedImage());
    // After the extreme cases an ordinary rectangle renders again, 40 pixels wide.
    layer.setTextRect(0, 0, 40, 20);
    layer.showAll();
    ASSERT_TRUE(layer.getRenderedImage());
    EXPECT_EQ(layer.getRenderedImage()->width, 40);
}

} // namespace

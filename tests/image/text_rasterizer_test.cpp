// The text rasterizer's fonts and glyphs: face mapping, font selection and its
// failure, grey levels, glyph metrics, blur margins and cached images.
#include "compat/testing/codepage.h"
#include "compat/testing/fonts.h"
#include "compat/windows.h"
#include "image/GdiFontFace.h"
#include "image/GlyphCache.h"
#include "image/ImageMemory.h"
#include "image/TextRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace nuvo::image;

// Tests for TextRasterizer's font and glyph side, under a pinned code page 932: generic face
// mapping, font selection by height, the state after a failed setFont, grey-level expansion, and
// glyph metrics and images. codes() splits cp932 strings into the codes selectCharacter takes, and
// kPage supplies a mixed run of single- and double-byte characters. pixels() turns
// one-byte-per-pixel glyph images into rows, so two images can be compared whole. Several tests
// give a rasterizer its own GlyphCache, so that entries and renders can be counted or started
// cold.
std::string cp932(const std::string& utf8)
{
    std::string out;
    EXPECT_TRUE(compat::utf8ToCodePage(932, utf8, out));
    return out;
}

// The codes of a cp932 string.
std::vector<uint32_t> codes(const std::string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // A lead byte is joined with the next byte as (lead << 8) | trail. For example, cp932 "漢A"
        // gives {0x8ABF, 0x41}. A lead byte at the very end is kept as a single code.
        if (IsDBCSLeadByteEx(932, c) && i + 1 < text.size()) {
            out.push_back((static_cast<uint32_t>(c) << 8) | static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

const char* const kPage = "Hello, world! The quick brown fox jumps over 13 lazy dogs. "
                          "吾輩は猫である。名前はまだ無い。「どこで生れたか」とんと見当がつかぬ。"
                          "カタカナ、ｶﾀｶﾅ、ー～…（括弧）【記号】①②★☆";

std::vector<std::vector<uint8_t>> pixels(const ImageBS& image)
{
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* p = image.getPixelAddress(0, y);
        // Copies only width bytes per row, so any row padding from the pitch is left out of
        // comparisons.
        rows.emplace_back(p, p + image.width);
    }
    return rows;
}

class TextRasterizerTest : public ::testing::Test {
protected:
    compat::testing::ScopedCodePage pin{932};
};

TEST_F(TextRasterizerTest, GenericFacesFollowTheCodePage)
{
    struct Case {
        UINT codePage;
        const char* face;
        int style;
        const char* mapped;
    };
    // Generic names depend on the code page: monospace picks the fixed-pitch face, and vertical
    // prefixes '@'. An empty face acts as sans-serif. Under 1252 every generic name maps to one
    // face whatever the style. Other names pass through unchanged, gain '@' when vertical, never
    // get a second '@', and keep one already given.
    const Case cases[] = {
        {932, "serif", 0, "MS PMincho"},
        {932, "serif", kFontMonospace, "MS Mincho"},
        {932, "serif", kFontVertical, "@MS PMincho"},
        {932, "serif", kFontMonospace | kFontVertical, "@MS Mincho"},
        {932, "sans-serif", 0, "MS PGothic"},
        {932, "sans-serif", kFontMonospace, "MS Gothic"},
        {932, "sans-serif", kFontVertical, "@MS PGothic"},
        {932, "sans-serif", kFontMonospace | kFontVertical, "@MS Gothic"},
        {932, "", 0, "MS PGothic"},
        {932, "", kFontMonospace, "MS Gothic"},
        {932, "", kFontVertical, "@MS PGothic"},
        {932, "", kFontMonospace | kFontVertical, "@MS Gothic"},
        {1252, "serif", 0, "MS Shell Dlg"},
        {1252, "sans-serif", kFontVertical, "MS Shell Dlg"},
        {1252, "", kFontMonospace, "MS Shell Dlg"},
        {950, "serif", 0, "MingLiU"},
        {936, "", 0, "SimHei"},
        {932, "Arial", 0, "Arial"},
        {932, "Arial", kFontVertical, "@Arial"},
        {932, "@Arial", kFontVertical, "@Arial"},
        {1252, "@Arial", 0, "@Arial"},
    };
    for (const Case& c : cases) {
        // Each case switches the code page for its own scope, then returns to the fixture's 932.
        compat::testing::ScopedCodePage page(c.codePage);
        FontSpec fontSpec;
        fontSpec.face = c.face;
        fontSpec.style = c.style;
        EXPECT_EQ(mapGenericFontFace(fontSpec), c.mapped) << c.codePage << " '" << c.face << "' " << c.style;
    }
}

TEST_F(TextRasterizerTest, PositiveAndNegativeHeightsSelectTheSameFont)
{
    TextRasterizer a, b;
    ASSERT_TRUE(a.setFont("sans-serif", -20, 0, 400, false, false, false));
    ASSERT_TRUE(b.setFont("sans-serif", 20, 0, 400, false, false, false));
    // The spec keeps the height as it was given, while all the metrics and images match the
    // positive height.
    EXPECT_EQ(a.getFont().height, -20);
    EXPECT_EQ(a.getFontHeight(), b.getFontHeight());
    EXPECT_EQ(a.getFontAscent(), b.getFontAscent());
    ASSERT_TRUE(a.selectCharacter(0x8ABF));
    ASSERT_TRUE(b.selectCharacter(0x8ABF));
    EXPECT_EQ(pixels(*a.getGlyphImage()), pixels(*b.getGlyphImage()));
    // With no extra leading, the line height is the font height and the baseline sits one ascent
    // below the line top.
    EXPECT_EQ(a.getLineHeight(), a.getFontHeight());
    EXPECT_EQ(a.getBaselineOffset(), a.getFontAscent());
    EXPECT_EQ(a.getFontHeight(), a.getFontAscent() + a.getFontDescent());
}

TEST_F(TextRasterizerTest, FailedFontKeepsTheSpecAndSelectsNothing)
{
    TextRasterizer r;
    // Before any setFont the spec equals a default FontSpec, and nothing can be selected.
    EXPECT_EQ(r.getFont(), FontSpec{});
    EXPECT_FALSE(r.selectCharacter('A')); // no font yet
    ASSERT_TRUE(r.setFont("serif", 18, 0, 700, false, false, false));
    ASSERT_TRUE(r.selectCharacter('A'));
    FontSpec before = r.getFont();
    {
        // Makes font creation fail inside this scope only.
        compat::testing::ScopedCreateFontFailure failing;
        EXPECT_FALSE(r.setFont("sans-serif", 30, 0, 400, true, false, false));
    }
    // The failed call leaves the previous spec in place, yet the old font no longer works:
    // selection fails and all metrics read zero.
    EXPECT_EQ(r.getFont(), before);
    EXPECT_FALSE(r.selectCharacter('A'));
    EXPECT_EQ(r.getAdvanceX('A'), 0);
    EXPECT_EQ(r.getAdvanceY('A'), 0);
    EXPECT_FALSE(r.getGlyphImage());
    GlyphMetrics m = r.getGlyphMetrics();
    // Adding the three fields checks that each is zero, given none is negative.
    EXPECT_EQ(m.advanceX + m.boxWidth + m.size, 0);
    EXPECT_TRUE(r.measureLayoutBounds("AB", 0, 0).isEmpty());
    EXPECT_TRUE(r.measureCharacter('A').isEmpty());
    // A later good font brings it back.
    ASSERT_TRUE(r.setFont("serif", 18, 0, 400, false, false, false));
    EXPECT_GT(r.getAdvanceX('A'), 0);
}

TEST_F(TextRasterizerTest, GreyLevelsExpandTo255)
{
    uint8_t levels[] = {0, 1, 2, 32, 63, 64};
    expandGray8Levels(levels, sizeof levels);
    // The expected values match v * 255 / 64 rounded down. For example, 32 * 255 / 64 = 127.5
    // gives 127, and 64 gives 255.
    const uint8_t expected[] = {0, 3, 7, 127, 251, 255};
    EXPECT_TRUE(std::equal(std::begin(levels), std::end(levels), std::begin(expected)));
}

TEST_F(TextRasterizerTest, PreSizeAndPostAddUpToTheAdvance)
{
    const std::string page = cp932(kPage);
    for (bool vertical : {false, true}) {
        for (int margin : {0, 2}) {
            SCOPED_TRACE(std::to_string(vertical) + " " + std::to_string(margin));
            TextRasterizer r;
            ASSERT_TRUE(r.setFont("serif", 17, 0, 400, false, false, vertical));
            // Margins (0, 0, 1) and (2, 3, 1), the latter with a different width and height. The
            // metrics checks below must hold with and without margins.
            r.setEffectMargins(margin, margin == 0 ? 0 : margin + 1, 1);
            for (uint32_t code : codes(page)) {
                ASSERT_TRUE(r.selectCharacter(code)) << std::hex << code;
                GlyphMetrics m = r.getGlyphMetrics();
                const int advance = vertical ? m.advanceY : m.advanceX;
                EXPECT_GT(advance, 0) << std::hex << code;
                // Whatever the margins, the lead-in, ink size and lead-out split the advance along
                // the writing direction exactly.
                EXPECT_EQ(m.pre + m.size + m.post, advance) << std::hex << code;
                // Only one axis advances: x for horizontal fonts, y for vertical ones.
                EXPECT_EQ(vertical ? m.advanceX : m.advanceY, 0);
                EXPECT_EQ(r.getAdvanceX(code), m.advanceX);
                EXPECT_EQ(r.getAdvanceY(code), m.advanceY);
                // The image checks run only without margins, because margins grow the box; an
                // empty glyph has no image to check.
                if (margin == 0 && m.size > 0) {
                    auto image = r.getGlyphImage();
                    ASSERT_TRUE(image) << std::hex << code;
                    EXPECT_EQ(image->width, m.boxWidth);
                    EXPECT_EQ(image->height, m.boxHeight);
                    // The image's reference point is the pen.
                    EXPECT_EQ(-image->originX, m.offsetX);
                    EXPECT_EQ(-image->originY, m.offsetY);
                }
            }
        }
    }
}

TEST_F(TextRasterizerTest, SpaceHasAnAdvanceButNoPixels)
{
    TextRasterizer r;
    ASSERT_TRUE(r.setFont("", 16, 0, 400, false, false, false));
    ASSERT_TRUE(r.selectCharacter(' '));
    GlyphMetrics m = r.getGlyphMetrics();
    EXPECT_EQ(m.boxWidth, 0);
    EXPECT_EQ(m.boxHeight, 0);
    EXPECT_GT(m.advanceX, 0);
    EXPECT_FALSE(r.getGlyphImage());
    // 0x8540 is not a cp932 character, so selecting it fails even though the font is valid.
    EXPECT_FALSE(r.selectCharacter(0x8540)); // no cp932 character
}

TEST_F(TextRasterizerTest, MarginsMakeTheirOwnEntryWithABlurredImage)
{
    GlyphCache cache;
    TextRasterizer r(cache);
    ASSERT_TRUE(r.setFont("sans-serif", 24, 0, 400, false, false, false));
    // Margins (0, 0, 1) give the plain glyph. Changing the margins makes a second cache entry
    // instead of replacing the first.
    r.setEffectMargins(0, 0, 1);
    ASSERT_TRUE(r.selectCharacter(0x8ABF));
    GlyphMetrics plain = r.getGlyphMetrics();
    auto plainImage = r.getGlyphImage();
    r.setEffectMargins(2, 2, 1);
    ASSERT_TRUE(r.selectCharacter(0x8ABF));
    GlyphMetrics grown = r.getGlyphMetrics();
    EXPECT_EQ(cache.count(), 2);
    // Each margin of 2 adds 2 pixels on both sides, moves the box offset out by 2 and moves the
    // origin in by 2. The advance stays the same.
    EXPECT_EQ(grown.boxWidth, plain.boxWidth + 4);
    EXPECT_EQ(grown.boxHeight, plain.boxHeight + 4);
    EXPECT_EQ(grown.offsetX, plain.offsetX - 2);
    EXPECT_EQ(grown.offsetY, plain.offsetY - 2);
    EXPECT_EQ(grown.advanceX, plain.advanceX);
    EXPECT_EQ(grown.pre + grown.size + grown.post, grown.advanceX);
    auto grownImage = r.getGlyphImage();
    ASSERT_TRUE(grownImage);
    EXPECT_EQ(grownImage->width, plainImage->width + 4);
    EXPECT_EQ(grownImage->originX, plainImage->originX + 2);
    EXPECT_EQ(grownImage->originY, plainImage->originY + 2);

    // Scale 1 sums the 5 x 5 window (a thickening), saturated at 255; scale 3
    // divides the sum as drawBoxBlur does.
    for (int scale : {1, 3}) {
        r.setEffectMargins(2, 2, scale);
        ASSERT_TRUE(r.selectCharacter(0x8ABF));
        auto blurred = r.getGlyphImage();
        for (int y = 0; y < blurred->height; ++y) {
            for (int x = 0; x < blurred->width; ++x) {
                unsigned sum = 0;
                // A blurred pixel (x, y) sums the plain pixels from x - 4 to x and y - 4 to y. The
                // blurred image is shifted by 2 against the plain one, so this window is centred
                // on the same place. Pixels outside the plain image count as 0.
                for (int j = y - 4; j <= y; ++j)
                    for (int i = x - 4; i <= x; ++i)
                        if (i >= 0 && j >= 0 && i < plainImage->width && j < plainImage->height)
                            sum += *plainImage->getPixelAddress(i, j);
                // A 5 x 5 window and a scale below 256 take drawBoxBlur's 16.16 reciprocal path.
                const unsigned k = 65536u / unsigned(scale);
                // For scale 3, k = 21845, so a sum of 300 gives 300 * 21845 >> 16 = 99. For scale
                // 1, k = 65536 gives the sum itself, capped at 255.
                ASSERT_EQ(*blurred->getPixelAddress(x, y), std::min(255u, (sum * k) >> 16)) << x << "," << y;
            }
        }
    }
}

TEST_F(TextRasterizerTest, CachedImagesKeepTheirPixels)
{
    TextRasterizer r;
    ASSERT_TRUE(r.setFont("serif", 22, 0, 400, false, false, false));
    ASSERT_TRUE(r.selectCharacter(0x8E9A)); // 字
    auto image = r.getGlyphImage();
    ASSERT_TRUE(image);
    auto before = pixels(*image);
    // Selecting and rendering every page character through the same cache must not change the
    // pixels of the image already handed out.
    for (uint32_t code : codes(cp932(kPage))) {
        r.selectCharacter(code);
        r.getGlyphImage();
    }
    EXPECT_EQ(pixels(*image), before);
    GlyphCache cold;
    // The new empty cache makes the rasterizer render 字 again instead of reusing it, and the
    // result must be identical.
    TextRasterizer fresh(cold); // a cold cache renders it again
    ASSERT_TRUE(fresh.setFont("serif", 22, 0, 400, false, false, false));
    ASSERT_TRUE(fresh.selectCharacter(0x8E9A));
    EXPECT_EQ(pixels(*fresh.getGlyphImage()), before);
}

TEST_F(TextRasterizerTest, VerticalHalfWidthIsTheHorizontalGlyphTurnedClockwise)
{
    TextRasterizer h, v;
    ASSERT_TRUE(h.setFont("sans-serif", 19, 0, 400, false, false, false));
    // The two fonts differ only in the vertical flag.
    ASSERT_TRUE(v.setFont("sans-serif", 19, 0, 400, false, false, true));
    // Four single-byte codes, which the vertical font lays on their side.
    for (uint32_t code : {uint32_t('A'), uint32_t('y'), uint32_t('7'), 0xB1u}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(h.selectCharacter(code));
        ASSERT_TRUE(v.selectCharacter(code));
        auto hi = h.getGlyphImage(), vi = v.getGlyphImage();
        ASSERT_TRUE(hi && vi);
        EXPECT_EQ(v.getGlyphMetrics().advanceY, h.getGlyphMetrics().advanceX);
        // Turning a glyph a quarter swaps its width and height.
        ASSERT_EQ(vi->width, hi->height);
        ASSERT_EQ(vi->height, hi->width);
        // Pixel (dx, dy) from the pen goes to (-dy - 1, dx).
        for (int y = 0; y < hi->height; ++y) {
            for (int x = 0; x < hi->width; ++x) {
                int dx = x - hi->originX, dy = y - hi->originY;
                // For example, the pixel just above the pen, (0, -1), goes to (0, 0) from the
                // vertical pen. The -1 keeps the turned pixel on the same side of the pen line.
                int vx = -dy - 1 + vi->originX, vy = dx + vi->originY;
                ASSERT_TRUE(vx >= 0 && vy >= 0 && vx < vi->width && vy < vi->height);
                ASSERT_EQ(*vi->getPixelAddress(vx, vy), *hi->getPixelAddress(x, y));
            }
        }
    }
}

TEST_F(TextRasterizerTest, VerticalFullWidthStandsUprightInItsCell)
{
    TextRasterizer h, v;
    ASSERT_TRUE(h.setFont("serif", 26, 0, 400, false, true, false));
    ASSERT_TRUE(v.setFont("serif", 26, 0, 400, false, true, true));
    EXPECT_EQ(v.getFontHeight(), h.getFontHeight());
    const int ascent = v.getFontAscent(), descent = v.getFontDescent();
    for (uint32_t code : codes(cp932("漢字あア"))) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(h.selectCharacter(code));
        ASSERT_TRUE(v.selectCharacter(code));
        GlyphMetrics m = v.getGlyphMetrics();
        EXPECT_EQ(m.advanceY, h.getGlyphMetrics().advanceX);
        // Double-byte glyphs keep their pixels unturned in vertical text, with the advance turned
        // from x to y.
        EXPECT_EQ(pixels(*v.getGlyphImage()), pixels(*h.getGlyphImage())); // upright, not turned
        // The glyph box must fit its cell: across, between -descent and ascent of the column's pen
        // line; down, between 0 and the vertical advance.
        EXPECT_GE(m.offsetX, -descent);
        EXPECT_LE(m.offsetX + m.boxWidth, ascent);
        EXPECT_GE(m.offsetY, 0);
        EXPECT_LE(m.offsetY + m.boxHeight, m.advanceY);
    }
    // 、 and ー take their vertical forms: the comma moves to the upper right,
    // the long vowel mark runs downward.
    const auto punct = codes(cp932("、ー"));
    ASSERT_TRUE(h.selectCharacter(punct[0]) && v.selectCharacter(punct[0]));
    GlyphMetrics commaH = h.getGlyphMetrics(), commaV = v.getGlyphMetrics();
    // 26 / 3 is 8 in integers. The horizontal comma sits low, near the baseline; the vertical one
    // sits near the top of its cell and right of the column's middle.
    EXPECT_GT(commaH.offsetY, -26 / 3);
    EXPECT_LT(commaV.offsetY, 26 / 3);
    EXPECT_GT(commaV.offsetX, 26 / 3 - descent);
    EXPECT_LT(commaH.offsetX, 26 / 3);
    ASSERT_TRUE(h.selectCharacter(punct[1]) && v.selectCharacter(punct[1]));
    // The long vowel mark is over three times wider than tall in horizontal text, and over three
    // times taller than wide in vertical text.
    EXPECT_GT(h.getGlyphMetrics().boxWidth, 3 * h.getGlyphMetrics().boxHeight);
    EXPECT_GT(v.getGlyphMetrics().boxHeight, 3 * v.getGlyphMetrics().boxWidth);
}

} // namespace

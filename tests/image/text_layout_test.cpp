// The text walk: lines and columns, alignment, skipped characters, layout and
// paint bounds, and drawing with a decoration pass, bars and clipping.
#include "compat/testing/codepage.h"
#include "compat/windows.h"
#include "image/GlyphCache.h"
#include "image/ImageMemory.h"
#include "image/TextLayout.h"
#include "image/TextRasterizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nuvo::image;
using nuvo::math::Rect;

// Tests for TextLayout's walk and TextRasterizer's drawing, with every test run under the pinned
// code page 932. RecordingLayout overrides the three walk hooks to note the pen at each line
// start, glyph and line end. TextLayoutTest::walk builds one at origin (100, 200) with the
// rasterizer's own line spacing and returns the three lists. TextPaintTest adds a 240 x 120 BRGB
// canvas and pixel readers, so tests can compare the pixels drawText and drawCharacter produce
// with what the measure calls report. Each test sets its font, colours and effects on the
// fixture's rasterizer before drawing.
std::string cp932(const std::string& utf8)
{
    std::string out;
    // A failed conversion fails the test that called this but still returns whatever was written
    // to out.
    EXPECT_TRUE(compat::utf8ToCodePage(932, utf8, out));
    return out;
}

// Records where the walk puts lines and glyphs.
class RecordingLayout : public TextLayout {
public:
    using TextLayout::TextLayout;

    struct Point {
        int x, y;
        uint32_t code;
    };
    std::vector<Point> lineStarts;
    std::vector<Point> glyphs;
    std::vector<Point> lineEnds;

protected:
    // Records the pen as it stands when each hook fires, so an aligned line start shows the pen
    // after alignment has moved it back.
    void beginLine() override { lineStarts.push_back({penX_, penY_, 0}); }
    void glyph() override { glyphs.push_back({penX_, penY_, character_}); }
    void endLine() override { lineEnds.push_back({penX_, penY_, 0}); }
};

class TextLayoutTest : public ::testing::Test {
protected:
    // Pins the process code page for the fixture's lifetime, so lead bytes such as 0x82 split the
    // text the same way on every machine.
    compat::testing::ScopedCodePage pin{932};
    TextRasterizer r;

    // The last setFont flag is the vertical one, so this font lays text out in horizontal lines.
    void SetUp() override { ASSERT_TRUE(r.setFont("sans-serif", 16, 0, 400, false, false, false)); }

    struct Walk {
        std::vector<RecordingLayout::Point> lineStarts, glyphs, lineEnds;
    };

    Walk walk(const std::string& text, int blockAlign = 0, int lineAlign = 0, int charSpacing = 0)
    {
        // Origin (100, 200) sits well inside positive coordinates, so any shift left or up made by
        // alignment stays visible as a smaller value.
        RecordingLayout layout(r, text.c_str(), 100, 200, r.getLineSpacing(), charSpacing, blockAlign, lineAlign);
        layout.walkText();
        return {layout.lineStarts, layout.glyphs, layout.lineEnds};
    }
};

TEST_F(TextLayoutTest, LinesLieLineHeightPlusSpacingApart)
{
    // The + 2 assumes the rasterizer's default line spacing is 2, since walk passes
    // getLineSpacing() to the layout.
    const int step = r.getLineHeight() + 2;
    auto layout = walk("A\nBC\nD");
    ASSERT_EQ(layout.lineStarts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layout.lineStarts[i].x, 100);
        EXPECT_EQ(layout.lineStarts[i].y, 200 + i * step);
    }
    // Characters advance by their advance, no extra spacing by default.
    ASSERT_EQ(layout.glyphs.size(), 4u);
    EXPECT_EQ(layout.glyphs[2].x, 100 + r.getAdvanceX('B'));
    EXPECT_EQ(layout.lineEnds[1].x, 100 + r.getAdvanceX('B') + r.getAdvanceX('C'));

    // Changing the spacing to 7 affects only this measure call; the layouts above were already
    // built with the old value.
    r.setLineSpacing(7);
    Rect bounds = r.measureLayoutBounds("A\nA", 0, 0);
    EXPECT_EQ(bounds.height, 2 * r.getLineHeight() + 7);
    // The bounds start one ascent above the baseline at y = 0, because the origin names the pen
    // line and not the top of the text.
    EXPECT_EQ(bounds.y, -r.getFontAscent());
    EXPECT_EQ(bounds.x, 0);
    EXPECT_EQ(bounds.width, r.getAdvanceX('A'));
}

TEST_F(TextLayoutTest, BlockExtentCountsLines)
{
    const int h = r.getLineHeight();
    struct Case {
        std::string text;
        int lines;
    };
    // A trailing newline adds no line, but each newline before it does. A lone lead byte ends the
    // text, so it counts as nothing.
    const Case cases[] = {{"A", 1}, {"A\n", 1}, {"\n\n", 2}, {"", 0}, {"A\nB", 2}, {"\x82", 0}, {"A\n\x82", 1}};
    for (const Case& c : cases) {
        TextLayout layout(r, c.text.c_str(), 0, 0, 2, 0, 0, 0);
        // With h = 16, two lines give 2 * 16 + 1 * 2 = 34. Zero lines give 0, not -2.
        EXPECT_EQ(layout.measureBlockExtent(), c.lines == 0 ? 0 : c.lines * h + (c.lines - 1) * 2) << c.text;
    }
    EXPECT_EQ(walk("A\n").lineStarts.size(), 1u); // no empty last line
    EXPECT_EQ(walk("\n\n").lineStarts.size(), 2u);
    EXPECT_TRUE(r.measureLayoutBounds("", 0, 0).isEmpty());
}

TEST_F(TextLayoutTest, BlockAlignmentMovesTheFirstLine)
{
    const int h = r.getLineHeight();
    const int extent = 3 * h + 2 * 2;
    // Block alignment 2 puts the bottom line on the origin. With h = 16 the extent is 52, so the
    // first line starts at 200 - 36 = 164.
    EXPECT_EQ(walk("A\nB\nC", 2).lineStarts[0].y, 200 - (extent - h));
    EXPECT_EQ(walk("A\nB\nC", 2).lineStarts[2].y, 200); // the last line lands on the origin line
    // Centring moves up by half of that, 200 - 18 = 182. Integer division truncates an odd
    // difference.
    EXPECT_EQ(walk("A\nB\nC", 1).lineStarts[0].y, 200 - (extent - h) / 2);
    EXPECT_EQ(walk("A", 2).lineStarts[0].y, 200);
}

TEST_F(TextLayoutTest, LineAlignmentMovesThePenBack)
{
    const int sum = r.getAdvanceX('A') + r.getAdvanceX('B');
    // The spacing is chosen to make the extent odd, so the truncation of extent / 2 shows. For
    // example, sum 20 gives spacing 1 and extent 21, and the centred start is then 100 - 10 = 90.
    const int spacing = sum % 2 == 0 ? 1 : 2; // an odd extent
    const int extent = sum + spacing;          // the trailing spacing is not counted
    ASSERT_EQ(extent % 2, 1);
    EXPECT_EQ(walk("AB", 0, 1, spacing).lineStarts[0].x, 100 - extent / 2);
    EXPECT_EQ(walk("AB", 0, 2, spacing).lineStarts[0].x, 100 - extent);
    auto layout = walk("AB", 0, 2, spacing);
    // Right-aligned, the pen starts at 100 - extent and advances both characters plus both
    // spacings, so it ends one spacing past the origin.
    EXPECT_EQ(layout.lineEnds[0].x, 100 + spacing); // the pen still moves past it
    // Each line is aligned on its own.
    auto two = walk("AB\nA", 0, 2);
    // The second line "A", walked without character spacing, is moved back by its own width only,
    // not by the first line's.
    EXPECT_EQ(two.lineStarts[1].x, 100 - r.getAdvanceX('A'));
}

TEST_F(TextLayoutTest, LeadByteBeforeNulEndsTheText)
{
    // 0x82 is a lead byte and the NUL after it is taken as its trail, so the walk stops after "A"
    // without drawing a glyph for it.
    auto layout = walk("A\x82");
    ASSERT_EQ(layout.glyphs.size(), 1u);
    EXPECT_EQ(layout.lineStarts.size(), 1u);
    EXPECT_EQ(layout.lineEnds[0].x, 100 + r.getAdvanceX('A'));
    EXPECT_TRUE(walk("\x82").glyphs.empty());
    auto kanji = walk(cp932("漢A"));
    ASSERT_EQ(kanji.glyphs.size(), 2u);
    // A double-byte character reaches glyph() as one code, lead byte high and trail byte low.
    EXPECT_EQ(kanji.glyphs[0].code, 0x8ABFu);
}

TEST_F(TextLayoutTest, UnselectableCharactersAreSkippedWithoutAdvance)
{
    // The pair 0x85 0x40 is one double-byte code that selectCharacter rejects, so it gets no glyph
    // and moves the pen by nothing.
    auto layout = walk("A\x85\x40" "B");
    ASSERT_EQ(layout.glyphs.size(), 2u);
    EXPECT_EQ(layout.glyphs[1].code, uint32_t('B'));
    EXPECT_EQ(layout.glyphs[1].x, 100 + r.getAdvanceX('A'));
}

TEST_F(TextLayoutTest, VerticalColumnsRunRightToLeft)
{
    ASSERT_TRUE(r.setFont("sans-serif", 16, 0, 400, false, false, true));
    const std::string text = cp932("漢字\nあ");
    auto layout = walk(text);
    ASSERT_EQ(layout.lineStarts.size(), 2u);
    // Each new vertical column starts one line height plus spacing to the left, back at the top, y
    // = 200.
    EXPECT_EQ(layout.lineStarts[1].x, 100 - (r.getLineHeight() + 2));
    EXPECT_EQ(layout.lineStarts[1].y, 200);
    ASSERT_EQ(layout.glyphs.size(), 3u);
    EXPECT_EQ(layout.glyphs[1].x, 100);
    // Within a column the pen moves down by each character's vertical advance.
    EXPECT_EQ(layout.glyphs[1].y, 200 + r.getAdvanceY(0x8ABF));
    // Layout bounds: from ascent right of the first column's pen line to
    // descent left of the last one, and down to the longest column's end.
    Rect bounds = r.measureLayoutBounds(text.c_str(), 0, 0);
    EXPECT_EQ(bounds.x + bounds.width, r.getFontAscent());
    // The left edge is one column step left, plus the descent, taken as line height minus ascent.
    EXPECT_EQ(bounds.x, -(r.getLineHeight() + 2) - (r.getLineHeight() - r.getFontAscent()));
    EXPECT_EQ(bounds.y, 0);
    EXPECT_EQ(bounds.height, r.getAdvanceY(0x8ABF) + r.getAdvanceY(0x8E9A));
}

// ---- painting

class TextPaintTest : public TextLayoutTest {
protected:
    // A new canvas per test. blank() relies on a freshly created image reading zero everywhere.
    boost::shared_ptr<ImageBRGB> canvas = createImageBRGB(240, 120);

    // B, G, R bytes of a pixel position as 0xRRGGBB.
    static uint32_t rgbAt(const Image& image, int x, int y)
    {
        const uint8_t* p = image.getPixelAddress(x, y);
        // Pixels are stored B, G, R, so p[2] is red and goes to the top of the result.
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    uint32_t at(int x, int y) const { return rgbAt(*canvas, x, y); }
    bool blank() const
    {
        for (int y = 0; y < canvas->height; ++y)
            for (int x = 0; x < canvas->width; ++x)
                if (at(x, y) != 0)
                    return false;
        return true;
    }
};

TEST_F(TextPaintTest, AGlowGrowsThePaintBoundsOnEverySide)
{
    // Colours carry alpha in the top byte, and the tests below show that an alpha of 0 switches a
    // pass off.
    r.setBodyColor(0xFF000000);
    Rect body = r.measurePaintBounds("Hag", 0, 0);
    ASSERT_FALSE(body.isEmpty());
    r.setBodyColor(0);
    r.setDecorColor(0xFF0000FF);
    // A decoration blur of (2, 2, 3) grows the bounds by 2 on each side, so each size grows by 4.
    r.setDecorBlur(2, 2, 3);
    Rect glow = r.measurePaintBounds("Hag", 0, 0);
    EXPECT_EQ(glow, Rect(body.x - 2, body.y - 2, body.width + 4, body.height + 4));
    r.setDecorShift(3, -1);
    r.setBodyColor(0xFF000000);
    Rect both = r.measurePaintBounds("Hag", 0, 0);
    // The shift (3, -1) moves the glow from (x - 2, y - 2) to (x + 1, y - 3). The bounds are then
    // the union of this and the unshifted body.
    EXPECT_EQ(both, nuvo::math::unionRect(body, Rect(body.x + 1, body.y - 3, body.width + 4, body.height + 4)));
    int w, h, s;
    r.getEffectMargins(w, h, s);
    // The margins are read after measuring. Their total of 1 matches the plain setting (0, 0, 1)
    // used in the rasterizer tests.
    EXPECT_EQ(w + h + s, 1); // measured unblurred
}

TEST_F(TextPaintTest, TransparentPassesDrawAndMeasureNothing)
{
    r.setBodyColor(0x00FFFFFF);
    r.setDecorColor(0x00FF0000);
    r.setUnderline(true);
    EXPECT_TRUE(r.measurePaintBounds("AB", 0, 0).isEmpty());
    r.drawText(*canvas, 20, 40, "AB", 0, 0);
    EXPECT_TRUE(blank());
    // drawCharacter returns the rectangle it painted, which is empty when both passes are
    // transparent.
    EXPECT_TRUE(r.drawCharacter(*canvas, 20, 40, 'A').isEmpty());
    EXPECT_TRUE(r.measureCharacter('A').isEmpty());
    EXPECT_TRUE(blank());
}

TEST_F(TextPaintTest, DecorationIsDrawnBeforeTheBody)
{
    // A large bold font gives enough fully covered pixels for the colour count below to be
    // meaningful.
    ASSERT_TRUE(r.setFont("sans-serif", 48, 0, 700, false, false, false));
    r.setBodyColor(0xFF0000FF);
    r.setDecorColor(0xFFFF0000);
    r.drawText(*canvas, 10, 50, "H", 0, 0);
    // Where both passes cover a pixel fully, the body's blue is on top.
    int blue = 0, red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // Only exact colours are counted; partly covered pixels mix the two passes and are
            // ignored.
            blue += at(x, y) == 0x0000FF;
            red += at(x, y) == 0xFF0000;
        }
    EXPECT_GT(blue, 10);
    EXPECT_EQ(red, 0);
    Rect painted = r.drawCharacter(*canvas, 100, 40, 'H');
    Rect measured = r.measureCharacter('H');
    // The painted rectangle is the measured one moved to the drawing position.
    EXPECT_EQ(painted, Rect(measured.x + 100, measured.y + 40, measured.width, measured.height));
}

TEST_F(TextPaintTest, UnderlineRunsFromTheLineStartToThePen)
{
    int position, size, strikePosition, strikeSize;
    r.getUnderlineMetrics(position, size, strikePosition, strikeSize);
    ASSERT_GE(size, 1);
    const int x = 30, y = 50;
    const int end = x + r.getAdvanceX('A') + r.getAdvanceX('B');
    r.setBodyColor(0xFFFFFFFF);
    r.setUnderline(true);
    r.drawText(*canvas, x, y, "AB", 0, 0);
    // The underline position is measured upward from the baseline, so the bar's first row is y -
    // position.
    const int top = y - position;
    // Scans one row above the bar and one below it, and checks the columns just outside and just
    // inside each end.
    for (int row = top - 1; row <= top + size; ++row) {
        const bool inBar = row >= top && row < top + size;
        EXPECT_EQ(at(x - 1, row), 0u) << row;
        EXPECT_EQ(at(end, row), 0u) << row;
        EXPECT_EQ(at(x, row), inBar ? 0xFFFFFFu : 0u) << row;
        EXPECT_EQ(at(end - 1, row), inBar ? 0xFFFFFFu : 0u) << row;
    }
    // The paint bounds take the bar in.
    Rect bounds = r.measurePaintBounds("AB", 0, 0);
    // Together with the next check, this pins the bounds' bottom edge exactly to the bar's bottom,
    // -position + size below the baseline.
    EXPECT_LE(bounds.y + bounds.height, -position + size);
    EXPECT_EQ(bounds.y + bounds.height, std::max(-position + size, bounds.y + bounds.height));

    // A blurred pass widens the bar by its margins.
    auto wide = createImageBRGB(240, 120);
    // A body blur of (2, 1, 1) widens the bar by 2 at each end and by 1 above and below. For
    // example, the right edge moves from end - 1 to end + 1, and row top - 1 is lit while top - 2
    // is not.
    r.setBodyBlur(2, 1, 1);
    r.drawText(*wide, x, y, "AB", 0, 0);
    EXPECT_EQ(rgbAt(*wide, x - 2, top + size), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*wide, x - 3, top + size), 0u);
    EXPECT_EQ(rgbAt(*wide, end + 1, top - 1), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*wide, end + 2, top - 1), 0u);
    EXPECT_EQ(rgbAt(*wide, end + 1, top - 2), 0u);
}

TEST_F(TextPaintTest, StrikeOutCrossesTheLine)
{
    int position, size, strikePosition, strikeSize;
    r.getUnderlineMetrics(position, size, strikePosition, strikeSize);
    r.setBodyColor(0xFF00FF00);
    r.setStrikeout(true);
    r.drawText(*canvas, 10, 50, "--", 0, 0);
    EXPECT_GT(strikePosition, 0);
    // The strike-out position is measured upward from the baseline, like the underline's.
    EXPECT_EQ(at(10, 50 - strikePosition), 0x00FF00u);
}

TEST_F(TextPaintTest, GlyphsOutsideTheClipAreNeitherDrawnNorBuilt)
{
    GlyphCache cache;
    // Giving the rasterizer its own cache lets the test inspect which glyph entries exist and
    // which have been rendered.
    TextRasterizer clipped(cache);
    ASSERT_TRUE(clipped.setFont("sans-serif", 16, 0, 400, false, false, false));
    clipped.setBodyColor(0xFFFFFFFF);
    canvas->clipRect = Rect(0, 0, 40, 120);
    clipped.drawText(*canvas, 20, 30, "AAAAAAAAAXYZ", 0, 0);
    int built = 0, unbuilt = 0;
    for (GlyphCacheEntry* e : cache.order())
        (e->built ? built : unbuilt)++;
    EXPECT_EQ(built, 1);   // "A" reaches into the clip
    EXPECT_EQ(unbuilt, 3); // X, Y and Z lie beyond it
    for (int y = 0; y < canvas->height; ++y)
        for (int x = 40; x < canvas->width; ++x)
            ASSERT_EQ(at(x, y), 0u);
    // The glyphs inside the clip were still drawn, so the canvas is not blank.
    EXPECT_FALSE(blank());
}

TEST_F(TextPaintTest, DrawsAtTheImageOrigin)
{
    r.setBodyColor(0xFFFFFFFF);
    auto plain = createImageBRGB(240, 120);
    r.drawText(*plain, 50, 50, cp932("漢字").c_str(), 0, 0);
    canvas->originX = 10;
    canvas->originY = 5;
    // The image origin (10, 5) is added to the drawing position, so (40, 45) lands on pixel (50,
    // 50).
    r.drawText(*canvas, 40, 45, cp932("漢字").c_str(), 0, 0);
    // Drawing at (40, 45) of an image whose origin lies at pixel (10, 5)
    // touches the same pixels as drawing at (50, 50) of a plain one.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(at(x, y), rgbAt(*plain, x, y)) << x << "," << y;
}

} // namespace

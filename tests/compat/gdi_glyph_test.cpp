// Grey-level glyph bitmaps of compat's GDI, horizontal and vertical.
#include "compat/testing/codepage.h"
#include "compat/testing/fonts.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

struct Glyph {
    GLYPHMETRICS gm{};
    DWORD size = 0;
    std::vector<uint8_t> bits;

    int pitch() const { return static_cast<int>((gm.gmBlackBoxX + 3) & ~3u); }
    uint8_t at(int x, int y) const { return bits[static_cast<size_t>(y) * pitch() + x]; }
    // Box relative to the pen, y downward.
    int left() const { return gm.gmptGlyphOrigin.x; }
    int top() const { return -gm.gmptGlyphOrigin.y; }
};

class GdiGlyph : public ::testing::Test {
protected:
    compat::testing::ScopedCodePage pin{932};
    HDC dc = nullptr;
    std::vector<HFONT> fonts;

    void SetUp() override { dc = CreateCompatibleDC(nullptr); }
    void TearDown() override
    {
        for (HFONT f : fonts)
            DeleteObject(f);
        DeleteDC(dc);
    }

    void select(const char* face, int height)
    {
        HFONT f = CreateFontA(-height, 0, face[0] == '@' ? 2700 : 0, face[0] == '@' ? 2700 : 0, FW_NORMAL, 0, 0, 0,
                              DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0, 0, 0, face);
        ASSERT_NE(f, nullptr);
        fonts.push_back(f);
        SelectObject(dc, f);
    }

    Glyph glyph(UINT code)
    {
        Glyph g;
        g.size = GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &g.gm, 0, nullptr, &kIdentity);
        EXPECT_NE(g.size, GDI_ERROR) << std::hex << code;
        if (g.size != 0 && g.size != GDI_ERROR) {
            g.bits.assign(g.size, 0xEE);
            GLYPHMETRICS again{};
            EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &again, g.size, g.bits.data(), &kIdentity), g.size);
            EXPECT_EQ(std::memcmp(&again, &g.gm, sizeof again), 0);
        }
        return g;
    }

    TEXTMETRICA metrics()
    {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        return tm;
    }
};

TEST_F(GdiGlyph, BitmapsHavePaddedRowsAndLevelsUpTo64)
{
    select("MS PMincho", 23);
    uint8_t highestOfAll = 0;
    for (UINT code : {UINT('A'), UINT('g'), UINT('|'), 0x8ABFu /* 漢 */, 0x82A0u /* あ */, 0xB1u /* ｱ */}) {
        SCOPED_TRACE(code);
        Glyph g = glyph(code);
        ASSERT_GT(g.size, 0u);
        EXPECT_EQ(g.size, static_cast<DWORD>(g.pitch()) * g.gm.gmBlackBoxY);
        EXPECT_EQ(g.pitch() % 4, 0);
        uint8_t highest = 0;
        for (uint8_t b : g.bits)
            highest = std::max(highest, b);
        EXPECT_LE(highest, 64);
        highestOfAll = std::max(highestOfAll, highest);
        // Padding bytes stay 0 and the box is tight.
        bool inkLeft = false, inkRight = false, inkTop = false, inkBottom = false;
        for (int y = 0; y < static_cast<int>(g.gm.gmBlackBoxY); ++y) {
            for (int x = static_cast<int>(g.gm.gmBlackBoxX); x < g.pitch(); ++x)
                EXPECT_EQ(g.at(x, y), 0);
            inkLeft |= g.at(0, y) != 0;
            inkRight |= g.at(static_cast<int>(g.gm.gmBlackBoxX) - 1, y) != 0;
        }
        for (int x = 0; x < static_cast<int>(g.gm.gmBlackBoxX); ++x) {
            inkTop |= g.at(x, 0) != 0;
            inkBottom |= g.at(x, static_cast<int>(g.gm.gmBlackBoxY) - 1) != 0;
        }
        EXPECT_TRUE(inkLeft && inkRight && inkTop && inkBottom);
        EXPECT_GT(g.gm.gmCellIncX, 0);
        EXPECT_EQ(g.gm.gmCellIncY, 0);
    }
    EXPECT_EQ(highestOfAll, 64); // full coverage is level 64
}

TEST_F(GdiGlyph, BaselineAndAdvances)
{
    select("MS Gothic", 20);
    TEXTMETRICA tm = metrics();
    Glyph a = glyph('A');
    Glyph kanji = glyph(0x8ABF);
    // IPAGothic: half-width characters advance half an em, full-width a whole em.
    EXPECT_EQ(a.gm.gmCellIncX, 10);
    EXPECT_EQ(kanji.gm.gmCellIncX, 20);
    // "A" stands on the baseline; "g" reaches below it; both within the cell.
    EXPECT_LE(a.gm.gmptGlyphOrigin.y, tm.tmAscent);
    EXPECT_LE(static_cast<int>(a.gm.gmBlackBoxY) - a.gm.gmptGlyphOrigin.y, 1);
    Glyph g = glyph('g');
    EXPECT_GT(static_cast<int>(g.gm.gmBlackBoxY) - g.gm.gmptGlyphOrigin.y, 1);
    EXPECT_LE(static_cast<int>(g.gm.gmBlackBoxY) - g.gm.gmptGlyphOrigin.y, tm.tmDescent);
}

TEST_F(GdiGlyph, SpaceHasNoBitmapButAnAdvance)
{
    select("MS PGothic", 16);
    for (UINT code : {UINT(' '), 0x8140u /* full-width space */}) {
        SCOPED_TRACE(code);
        Glyph g = glyph(code);
        EXPECT_EQ(g.size, 0u);
        EXPECT_GT(g.gm.gmCellIncX, 0);
        std::vector<uint8_t> buffer(16, 0xEE);
        GLYPHMETRICS gm{};
        EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 16, buffer.data(), &kIdentity), 0u);
    }
}

TEST_F(GdiGlyph, UnconvertibleCodesAndBadCallsFail)
{
    select("MS Gothic", 16);
    GLYPHMETRICS gm{};
    // A lone lead byte, an unassigned double-byte code, a code beyond 16 bits.
    for (UINT code : {0x81u, 0x8540u, 0x10041u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    }
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', 1 /* GGO_BITMAP */, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    DWORD size = GetGlyphOutlineA(dc, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
    std::vector<uint8_t> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_GRAY8_BITMAP, &gm, size - 1, small.data(), &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(nullptr, 'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
}

TEST_F(GdiGlyph, MissingCharacterGetsTheMissingGlyph)
{
    select("MS Gothic", 16);
    // A control character converts but has no glyph of its own: the face's
    // missing glyph answers, not an error.
    Glyph g = glyph(0x07);
    EXPECT_NE(g.size, GDI_ERROR);
    EXPECT_GT(g.gm.gmCellIncX, 0);
}

TEST_F(GdiGlyph, VerticalHalfWidthIsTheHorizontalGlyphTurnedClockwise)
{
    for (UINT code : {UINT('A'), UINT('g'), UINT('7'), 0xB1u /* ｱ */}) {
        SCOPED_TRACE(code);
        select("MS PGothic", 21);
        Glyph h = glyph(code);
        select("@MS PGothic", 21);
        Glyph v = glyph(code);
        ASSERT_EQ(v.gm.gmBlackBoxX, h.gm.gmBlackBoxY);
        ASSERT_EQ(v.gm.gmBlackBoxY, h.gm.gmBlackBoxX);
        EXPECT_EQ(v.gm.gmCellIncX, 0);
        EXPECT_EQ(v.gm.gmCellIncY, -h.gm.gmCellIncX);
        // A point (dx, dy) from the pen goes to (-dy, dx).
        for (int y = 0; y < static_cast<int>(h.gm.gmBlackBoxY); ++y) {
            for (int x = 0; x < static_cast<int>(h.gm.gmBlackBoxX); ++x) {
                int dx = h.left() + x, dy = h.top() + y; // pixel (dx, dy)..(dx+1, dy+1)
                int vx = -dy - 1 - v.left(), vy = dx - v.top();
                ASSERT_EQ(v.at(vx, vy), h.at(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(GdiGlyph, VerticalFullWidthStandsUprightInItsCell)
{
    select("@MS Mincho", 24);
    TEXTMETRICA tm = metrics();
    select("MS Mincho", 24);
    TEXTMETRICA htm = metrics();
    EXPECT_EQ(std::memcmp(&tm, &htm, sizeof tm), 0); // text metrics as horizontal
    for (UINT code : {0x8ABFu /* 漢 */, 0x82A0u /* あ */, 0x8E9Au /* 字 */}) {
        SCOPED_TRACE(code);
        select("MS Mincho", 24);
        Glyph h = glyph(code);
        select("@MS Mincho", 24);
        Glyph v = glyph(code);
        EXPECT_EQ(v.gm.gmCellIncX, 0);
        EXPECT_EQ(v.gm.gmCellIncY, -h.gm.gmCellIncX);
        // Upright: the same bitmap, moved into the cell.
        EXPECT_EQ(v.gm.gmBlackBoxX, h.gm.gmBlackBoxX);
        EXPECT_EQ(v.gm.gmBlackBoxY, h.gm.gmBlackBoxY);
        EXPECT_EQ(v.bits, h.bits);
        EXPECT_GE(v.left(), -tm.tmDescent);
        EXPECT_LE(v.left() + static_cast<int>(v.gm.gmBlackBoxX), tm.tmAscent);
        EXPECT_GE(v.top(), 0);
        EXPECT_LE(v.top() + static_cast<int>(v.gm.gmBlackBoxY), -v.gm.gmCellIncY);
    }
}

TEST_F(GdiGlyph, VerticalFormsOfPunctuationAndLongVowelMark)
{
    select("MS Gothic", 24);
    Glyph commaH = glyph(0x8141); // 、
    Glyph barH = glyph(0x815B);   // ー
    select("@MS Gothic", 24);
    Glyph commaV = glyph(0x8141);
    Glyph barV = glyph(0x815B);
    // The horizontal comma sits low at the left, its vertical form high at the right.
    EXPECT_LT(commaH.left(), 24 / 3);
    EXPECT_GT(commaH.top(), -24 / 3);
    EXPECT_GT(commaV.left(), 24 / 3 - 4);
    EXPECT_LT(commaV.top(), 24 / 3);
    // The long vowel mark runs along the writing direction.
    EXPECT_GT(barH.gm.gmBlackBoxX, 3 * barH.gm.gmBlackBoxY);
    EXPECT_GT(barV.gm.gmBlackBoxY, 3 * barV.gm.gmBlackBoxX);
}

} // namespace

namespace {

// Fonts of one face and pixel height share one FreeType size of the face,
// whatever else they ask (sign of the height, width, weight, slant, writing
// direction), and release it together in any order; each still draws its
// glyphs as it did alone.
TEST_F(GdiGlyph, FontsOfOneFaceAndHeightShareOneSize)
{
    auto make = [&](int height, int width, int weight, BOOL italic, const char* face) {
        HFONT f = CreateFontA(height, width, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0, 0, 0,
                              face);
        EXPECT_NE(f, nullptr);
        return f;
    };
    auto glyphOf = [&](HFONT f, UINT code) {
        SelectObject(dc, f);
        return glyph(code);
    };
    auto same = [](const Glyph& a, const Glyph& b) {
        return a.size == b.size && std::memcmp(&a.gm, &b.gm, sizeof a.gm) == 0 && a.bits == b.bits;
    };
    HFONT first = make(-20, 0, FW_NORMAL, FALSE, "MS Gothic");
    const Glyph kanji = glyphOf(first, 0x8ABF);
    const Glyph letter = glyphOf(first, 'A');
    const int base = compat::testing::fontFaceSizeCount(first);
    ASSERT_GE(base, 2); // the face's own and the 20-pixel one

    struct Case {
        const char* what;
        int height;
        int width;
        int weight;
        BOOL italic;
        const char* face;
        int newSizes;
    };
    const Case cases[] = {
        {"the same font again", -20, 0, FW_NORMAL, FALSE, "MS Gothic", 0},
        {"a positive height", 20, 0, FW_NORMAL, FALSE, "MS Gothic", 0},
        {"narrow", -20, 6, FW_NORMAL, FALSE, "MS Gothic", 0},
        {"bold", -20, 0, FW_BOLD, FALSE, "MS Gothic", 0},
        {"italic", -20, 0, FW_NORMAL, TRUE, "MS Gothic", 0},
        {"vertical", -20, 0, FW_NORMAL, FALSE, "@MS Gothic", 0},
        {"one pixel taller", -21, 0, FW_NORMAL, FALSE, "MS Gothic", 1},
        {"twice as tall", -40, 0, FW_NORMAL, FALSE, "MS Gothic", 1},
        {"twice as tall again", 40, 0, FW_NORMAL, FALSE, "MS Gothic", 0},
    };
    std::vector<HFONT> made;
    int expected = base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        made.push_back(make(c.height, c.width, c.weight, c.italic, c.face));
        expected += c.newSizes;
        EXPECT_EQ(compat::testing::fontFaceSizeCount(made.back()), expected);
        glyphOf(made.back(), 0x82A0);
        EXPECT_TRUE(same(glyphOf(first, 0x8ABF), kanji));
    }
    const HFONT taller = made[6];
    const Glyph tallKanji = glyphOf(taller, 0x8ABF);

    // The font that made the 20-pixel size goes first: the others keep it.
    DeleteObject(first);
    EXPECT_EQ(compat::testing::fontFaceSizeCount(made[0]), expected);
    EXPECT_TRUE(same(glyphOf(made[0], 0x8ABF), kanji));
    EXPECT_TRUE(same(glyphOf(made[1], 'A'), letter));
    // The rest of the 20-pixel fonts, last made first: the size goes with the last.
    for (int i = 5; i >= 0; --i) {
        EXPECT_EQ(compat::testing::fontFaceSizeCount(taller), expected) << i;
        DeleteObject(made[static_cast<size_t>(i)]);
    }
    EXPECT_TRUE(same(glyphOf(taller, 0x8ABF), tallKanji)); // the device context lets go of the last 20-pixel font
    EXPECT_EQ(compat::testing::fontFaceSizeCount(taller), expected - 1);
    for (size_t i = 6; i < made.size(); ++i)
        DeleteObject(made[i]);
    EXPECT_EQ(compat::testing::fontFaceSizeCount(taller), -1);
}

} // namespace

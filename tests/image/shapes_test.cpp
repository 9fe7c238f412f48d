/*
 * Tests the shape primitives of ImageMemory images: lines, circles, rectangles, rectangle
 * inversion, pattern copies and tinted draws. New BRGB images are taken to start black, so
 * litPixels (any nonzero colour byte) gives the set of pixels a shape touched. Lines are checked
 * against referenceLine, an exact 64- and 128-bit statement of the line rule. It runs over random
 * endpoints up to half the int range, random origins and clip rectangles. The other tests compare
 * fixed small cases and hand-worked blend values.
 */
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <utility>

using namespace nuvo::image;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet litPixels(const Image& img)
{
    PixelSet out;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.getPixelAddress(x, y);
            // Only the first three bytes are tested, so an alpha byte in a 4-byte format would not
            // count as lit.
            if (p[0] | p[1] | p[2]) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

// The pixels of a line by its defining rule, restricted to a rectangle of
// pixel positions: minor offset k m / M to the nearest integer, exact halves
// toward the end with the smaller major coordinate. Iterates over the major
// coordinates inside the rectangle only, so very long lines are cheap.
PixelSet referenceLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t cx, int64_t cy, int64_t cw,
                       int64_t ch)
{
    PixelSet out;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    // Ties go to x, so a 45-degree line steps along x.
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t M = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    const int64_t m = xMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
    // A line whose endpoints coincide yields no pixels, which ShortLineFromEitherEnd relies on.
    if (M == 0) {
        return out;
    }
    const int majorDir = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorDir = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
    // Only major coordinates inside the clip are visited, so the work depends on the clip size,
    // not on the line length.
    const int64_t lo = xMajor ? cx : cy, hi = xMajor ? cx + cw : cy + ch;
    for (int64_t major = lo; major < hi; ++major) {
        const int64_t k = (major - majorStart) * majorDir;
        if (k < 0 || k > M) {
            continue;
        }
        // k and m can each be about 2^31 after the origin is added, so k * m and its double are
        // computed in 128 bits.
        const __int128 num = __int128(k) * m;
        // Example (0,0)-(4,1): M = 4, m = 1. For k = 1, 3 and 4 the offsets are 0, 1 and 1. At k =
        // 2, (4 + 4) / 8 = 1 is an exact half.
        int64_t off = int64_t((2 * num + M) / (2 * M)); // round half up
        // For an exact half with majorDir > 0, the offset is taken back by one. At k = 2 of
        // (0,0)-(4,1) the pixel is (2,0), and drawing from (4,1) back to (0,0) reaches the same
        // pixel without adjusting.
        if ((2 * num) % (2 * M) == M && majorDir > 0) {
            off -= 1; // a half goes toward the start, whose major coordinate is smaller
        }
        const int64_t minor = minorStart + off * minorDir;
        const int64_t px = xMajor ? major : minor, py = xMajor ? minor : major;
        // The minor coordinate may still fall outside the clip, so both axes are checked before
        // inserting.
        if (px >= cx && px < cx + cw && py >= cy && py < cy + ch) {
            out.insert({int(px), int(py)});
        }
    }
    return out;
}

TEST(Shapes, ShortLineFromEitherEnd)
{
    const PixelSet expected = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    for (bool reversed : {false, true}) {
        auto img = createImageBRGB(8, 4);
        if (reversed) {
            img->drawLine(4, 1, 0, 0, 0xFFFFFFFF);
        } else {
            img->drawLine(0, 0, 4, 1, 0xFFFFFFFF);
        }
        EXPECT_EQ(litPixels(*img), expected);
    }
    auto img = createImageBRGB(8, 4);
    // A zero-length line and a line with colour alpha 0 must both leave the image black.
    img->drawLine(2, 2, 2, 2, 0xFFFFFFFF);
    img->drawLine(0, 0, 7, 3, 0x00FFFFFF);
    EXPECT_TRUE(litPixels(*img).empty());
}

TEST(Shapes, RandomClippedLinesFollowTheRule)
{
    std::mt19937 rng(99);
    for (int iter = 0; iter < 600; ++iter) {
        const int w = testsupport::randomInt(rng, 1, 40), h = testsupport::randomInt(rng, 1, 30);
        auto img = createImageBRGB(w, h);
        img->originX = testsupport::randomInt(rng, -5, 5);
        img->originY = testsupport::randomInt(rng, -5, 5);
        const nuvo::math::Rect clip(testsupport::randomInt(rng, 0, w - 1), testsupport::randomInt(rng, 0, h - 1),
                                    testsupport::randomInt(rng, 1, w), testsupport::randomInt(rng, 1, h));
        img->clipRect = clip;
        // Ranges of 60, 60000 and INT_MAX/2 give short lines, lines that are long relative to the
        // image, and endpoints near overflow.
        const int range = iter % 3 == 0 ? 60000 : (iter % 3 == 1 ? 60 : INT_MAX / 2);
        int x0 = testsupport::randomInt(rng, -range, range), y0 = testsupport::randomInt(rng, -range, range);
        int x1 = testsupport::randomInt(rng, -range, range), y1 = testsupport::randomInt(rng, -range, range);
        if (iter % 5 == 0) {
            // Through the image for sure.
            x1 = w / 2 - img->originX;
            y1 = h / 2 - img->originY;
        }
        img->drawLine(x0, y0, x1, y1, 0xFFFFFFFF);
        // The expected region is the clip rectangle intersected with the image bounds.
        const int64_t cx = std::max(clip.x, 0), cy = std::max(clip.y, 0);
        const int64_t cw = std::min<int64_t>(clip.x + clip.width, w) - cx;
        const int64_t ch = std::min<int64_t>(clip.y + clip.height, h) - cy;
        // Endpoints are shifted by the origin in 64 bits, because INT_MAX/2 plus an origin of 5
        // still fits but the sums feed 64-bit products.
        EXPECT_EQ(litPixels(*img), referenceLine(int64_t(x0) + img->originX, int64_t(y0) + img->originY,
                                                 int64_t(x1) + img->originX, int64_t(y1) + img->originY, cx, cy,
                                                 cw, ch))
            << "iteration " << iter << ": " << x0 << "," << y0 << " - " << x1 << "," << y1;
    }
}

TEST(Shapes, LineOperations)
{
    auto img = createImageBRGB(4, 1);
    img->fillRectOpaque(0, 0, 4, 1, 0x101010);
    // A colour alpha of 128 blends over 0x10: 16 + floor(239 * 128 / 256) = 16 + 119 = 135.
    img->drawLine(0, 0, 1, 0, 0x80FFFFFF);
    EXPECT_EQ(img->getPixel(0, 0), 0x878787u); // 16 + floor(239 * 128 / 256)
    img->drawLineAdd(2, 0, 3, 0, 0x80FFFFFF);
    EXPECT_EQ(img->getPixel(2, 0), 0x909090u); // 16 + 255 * 128 / 255
    // A full-alpha add on top of 0x90 saturates at 0xFF rather than wrapping.
    img->drawLineAdd(2, 0, 3, 0, 0xFFFFFFFF);
    EXPECT_EQ(img->getPixel(3, 0), 0xFFFFFFu);
    auto a = createImageBARGB(2, 1, true);
    a->drawLine(0, 0, 1, 0, 0xFF123456);
    EXPECT_EQ(a->getAlpha(0, 0), 255);
    a->fillRectReplace(0, 0, 2, 1, 0x80000000);
    // Over a destination alpha of 128, a line with alpha 128 leaves 191 = 128 + floor(127 * 128 /
    // 256).
    a->drawLine(0, 0, 1, 0, 0x80FFFFFF);
    EXPECT_EQ(a->getAlpha(1, 0), 191);
}

TEST(Shapes, Circles)
{
    auto img = createImageBRGB(5, 5);
    img->drawCircle(2, 2, 1, 0xFFFFFFFF);
    // A radius-1 outline lights the four neighbours but not the centre; the filled disc adds the
    // centre.
    EXPECT_EQ(litPixels(*img), (PixelSet{{1, 2}, {3, 2}, {2, 1}, {2, 3}}));
    auto disc = createImageBRGB(5, 5);
    disc->fillCircle(2, 2, 1, 0xFFFFFFFF);
    EXPECT_EQ(litPixels(*disc), (PixelSet{{1, 2}, {2, 2}, {3, 2}, {2, 1}, {2, 3}}));
    // A translucent disc blends every pixel once.
    for (int r : {2, 3, 5, 8, 13}) {
        auto t = createImageBRGB(40, 40);
        t->fillCircle(20, 20, r, 0x80FFFFFF);
        int lit = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const uint32_t v = t->getPixel(x, y);
                // Blending 0xFF at alpha 128 over black gives 0x7F. A second blend would raise a
                // pixel to 127 + floor(128 * 128 / 256) = 191, so any other value means a pixel
                // was covered twice.
                EXPECT_TRUE(v == 0 || v == 0x7F7F7F) << r << ": " << x << "," << y << " " << std::hex << v;
                lit += v != 0;
                // Inside the disc by distance, roughly.
                const int dx = x - 20, dy = y - 20;
                // Pixels within distance r - 1 of the centre must be filled; the outermost ring is
                // not checked, so its exact rule is left open.
                if (dx * dx + dy * dy <= (r - 1) * (r - 1)) {
                    EXPECT_EQ(v, 0x7F7F7Fu);
                }
            }
        }
        EXPECT_GT(lit, 0);
        // The outline drawn translucently touches each point once too.
        auto o = createImageBRGB(40, 40);
        o->drawCircle(20, 20, r, 0x80FFFFFF);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const uint32_t v = o->getPixel(x, y);
                // The outline's translucent value is 0x80, so a point drawn twice would show as a
                // different value.
                EXPECT_TRUE(v == 0 || v == 0x808080) << r << ": " << x << "," << y;
            }
        }
    }
    auto none = createImageBRGB(5, 5);
    none->fillCircle(2, 2, 2, 0x00FFFFFF);
    none->drawCircle(2, 2, 0, 0xFFFFFFFF);
    // A colour with alpha 0, a radius of 0 and a centre at the extremes of int must all draw
    // nothing.
    none->fillCircle(INT_MAX, INT_MIN, 3, 0xFFFFFFFF);
    EXPECT_TRUE(litPixels(*none).empty());
}

TEST(Shapes, RectanglesAndInversion)
{
    auto img = createImageBRGB(10, 10);
    // Negative sizes span from x + w to x - 1: x 2-5 and y 2-4. The outline is drawn even though
    // the colour's top byte is 0.
    img->drawRect(6, 5, -4, -3, 0x00FFFFFF);
    PixelSet expected;
    for (int x = 2; x <= 5; ++x) {
        expected.insert({x, 2});
        expected.insert({x, 4});
    }
    for (int y = 2; y <= 4; ++y) {
        expected.insert({2, y});
        expected.insert({5, y});
    }
    EXPECT_EQ(litPixels(*img), expected);
    auto zero = createImageBRGB(10, 10);
    zero->drawRect(5, 2, 0, 3, 0xFFFFFF);
    // A width of 0 still lights columns 4 and 5 on rows 2-4.
    EXPECT_EQ(litPixels(*zero), (PixelSet{{4, 2}, {4, 3}, {4, 4}, {5, 2}, {5, 3}, {5, 4}}));
    auto a = createImageBARGB(4, 4, true);
    a->drawRect(0, 0, 4, 4, 0x00123456);
    // On an ARGB image the border gets alpha 255 from a colour whose top byte is 0, while the
    // inside keeps alpha 0.
    EXPECT_EQ(a->getAlpha(0, 3), 255);
    EXPECT_EQ(a->getAlpha(1, 1), 0);
    // Clipped outline: nothing outside the clip.
    auto c = createImageBRGB(10, 10);
    c->clipRect = nuvo::math::Rect(3, 3, 4, 4);
    // The bottom edge of this rectangle is row -100 + 105 - 1 = 4, inside the clip. Its other
    // edges lie outside the clip.
    c->drawRect(-100, -100, 1000, 105, 0xFFFFFF);
    // Corners and sizes at the limits of int must clip without overflow and light nothing outside
    // the clip.
    c->drawRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFFFF);
    for (const auto& p : litPixels(*c)) {
        EXPECT_TRUE(p.first >= 3 && p.first < 7 && p.second >= 3 && p.second < 7);
    }
    EXPECT_EQ(c->getPixel(4, 4), 0xFFFFFFu); // the bottom edge y = 4

    std::mt19937 rng(3);
    auto inv = createImageBARGB(6, 5, false);
    for (int i = 0; i < 6 * 5 * 4; ++i) {
        // The 6x5 ARGB block is filled byte by byte with 4 bytes per pixel and 24 per row, so
        // pixels[24] is row 1, column 0.
        inv->pixels[i] = static_cast<uint8_t>(rng());
    }
    const std::vector<uint8_t> before(inv->pixels, inv->pixels + 120);
    // The width of -3 from x 1 covers x -2 to 0, clipped to column 0; rows 1-10 clip to rows 1-4.
    inv->invertRect(1, 1, -3, 10);
    EXPECT_EQ(inv->pixels[27], before[27]); // alpha kept
    EXPECT_EQ(inv->pixels[24], 255 - before[24]);
    EXPECT_EQ(inv->pixels[0], before[0]);
    EXPECT_EQ(inv->pixels[28], before[28]);
    // Inverting twice must restore every byte, alpha included.
    inv->invertRect(1, 1, -3, 10);
    EXPECT_EQ(std::vector<uint8_t>(inv->pixels, inv->pixels + 120), before);
}

TEST(Shapes, PatternCopy)
{
    auto src = createImageBRGB(16, 8);
    src->fillRectOpaque(0, 0, 16, 8, 0xFFFFFF);
    struct Case {
        uint32_t pattern;
        std::function<bool(int, int)> copied;
    } const cases[] = {
        {0xFFFFFFFFu, [](int, int) { return true; }},
        {0u, [](int, int) { return false; }},
        {0x80000000u, [](int x, int y) { return x % 8 == 0 && y % 4 == 0; }},
        {0x000000FFu, [](int, int y) { return y % 4 == 3; }},
        {0x00010000u, [](int x, int y) { return x % 8 == 7 && y % 4 == 1; }},
    };
    for (const Case& c : cases) {
        auto dst = createImageBRGB(16, 8);
        // With origin 1, destination x -1 is raw column 0, and the grid must align to raw columns.
        dst->originX = 1; // raw coordinates count
        dst->copyPattern(src.get(), -1, 0, 0, 0, 16, 8, c.pattern);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                EXPECT_EQ(dst->getPixelAddress(x, y)[0] != 0, c.copied(x, y))
                    << std::hex << c.pattern << std::dec << " " << x << "," << y;
            }
        }
    }
    // Two rectangles on one grid.
    auto a = createImageBRGB(16, 8), b = createImageBRGB(16, 8);
    a->copyPattern(src.get(), 0, 0, 0, 0, 16, 8, 0x5AA55AA5);
    // A sub-rectangle copied on its own must fall on the same grid as the full copy. Rows 1-3 and
    // columns 0-7 are covered by the two calls together.
    b->copyPattern(src.get(), 3, 1, 0, 0, 5, 3, 0x5AA55AA5);
    b->copyPattern(src.get(), 0, 0, 0, 0, 3, 8, 0x5AA55AA5);
    for (int y = 1; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(a->getPixelAddress(x, y)[0], b->getPixelAddress(x, y)[0]) << x << "," << y;
        }
    }
}

TEST(Shapes, DrawTinted)
{
    auto white = createImageBRGB(1, 1);
    white->fillRectOpaque(0, 0, 1, 1, 0xFFFFFF);
    auto black = createImageBRGB(1, 1);
    auto argbSrc = createImageBARGB(2, 1, true);
    argbSrc->fillRectReplace(0, 0, 1, 1, 0xFF000000);
    argbSrc->fillRectReplace(1, 0, 1, 1, 0x80FFFFFF);
    for (bool mmx : {false, true}) {
        testsupport::RowSwitch rows(mmx);
        auto d = createImageBRGB(2, 1);
        d->drawTinted(white.get(), 0, 0, 0, 0, 1, 1, 0xFF000000);
        EXPECT_EQ(d->getPixel(0, 0), 0u);
        d->drawTinted(black.get(), 0, 0, 0, 0, 1, 1, 0xFFFFFFFF);
        // A black source tinted with full white gives 0xFE rather than 0xFF.
        EXPECT_EQ(d->getPixel(0, 0), 0xFEFEFEu);
        // Alpha 0: an ordinary draw.
        auto e = createImageBRGB(2, 1);
        e->drawTinted(argbSrc.get(), 0, 0, 0, 0, 2, 1, 0x00FFFFFF);
        auto f = createImageBRGB(2, 1);
        f->draw(argbSrc.get(), 0, 0, 0, 0, 2, 1);
        // A tint with alpha 0 must match a plain draw of the same translucent ARGB source.
        EXPECT_EQ(e->getPixel(1, 0), f->getPixel(1, 0));
        // ARGB source: t = 0 + floor(255 * 255 / 256) = 254 at alpha 255; MMX stores t,
        // plain blends by 255/256 from the destination 0x10.
        auto g = createImageBRGB(2, 1);
        g->fillRectOpaque(0, 0, 2, 1, 0x101010);
        g->drawTinted(argbSrc.get(), 0, 0, 0, 0, 2, 1, 0xFFFFFFFF);
        EXPECT_EQ(g->getPixel(0, 0), mmx ? 0xFEFEFEu : 0xFDFDFDu);
        // alpha 128: t = 255 + 0 = 255; 16 + floor(239 * 128 / 256) = 135
        EXPECT_EQ(g->getPixel(1, 0), 0x878787u);
    }
}

} // namespace

/*
 * Tests the clipping helpers clipBlitRects, clipFillRect and clipCrossfadeRects against tables of
 * inputs and expected outputs, then drives drawing calls with coordinates at the ends of the int
 * range. Each helper takes its coordinates by reference, returns false when nothing is left to
 * draw, and otherwise rewrites them into clipped positions with image origins added, so the tables
 * check rewritten values only when true comes back. The extreme-value tests rely on sanitizers
 * reporting any access outside an image, while the drawAt cases check that origins near INT_MIN
 * and INT_MAX still place pixels exactly.
 */
#include "image/Clip.h"
#include "image/ImageMemory.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace nuvo::image;

namespace {

// One table row; dstOrigin and srcOrigin are applied to both axes, and ex to eh are compared only
// when result is true.
struct BlitCase {
    const char* name;
    int dstOrigin, srcOrigin;
    nuvo::math::Rect dstClip;
    int srcW, srcH;
    int dx, dy, sx, sy, w, h;
    bool result;
    int ex, ey, esx, esy, ew, eh;
};

TEST(Clip, BlitRectsTable)
{
    // With dx -3 and w 6 the first three columns fall left of the clip, so dx becomes 0, sx 3 and
    // w 3; with origins 2 and -1, dx 0 becomes 2 and sx 3 becomes 2.
    const BlitCase cases[] = {
        {"inside", 0, 0, {0, 0, 20, 20}, 10, 10, 2, 3, 1, 1, 4, 5, true, 2, 3, 1, 1, 4, 5},
        {"dx -3 cuts w, moves sx", 0, 0, {0, 0, 20, 20}, 10, 10, -3, 0, 0, 0, 6, 2, true, 0, 0, 3, 0, 3, 2},
        {"sx -2 cuts w, moves dx", 0, 0, {0, 0, 20, 20}, 10, 10, 5, 0, -2, 0, 6, 2, true, 7, 0, 0, 0, 4, 2},
        {"origins added", 2, -1, {0, 0, 20, 20}, 10, 10, 0, 0, 3, 3, 2, 2, true, 2, 2, 2, 2, 2, 2},
        {"source larger than clip", 0, 0, {4, 5, 3, 2}, 30, 30, 0, 0, 0, 0, 30, 30, true, 4, 5, 4, 5, 3, 2},
        {"destination larger than source", 0, 0, {0, 0, 20, 20}, 3, 2, 0, 0, 0, 0, 20, 20, true, 0, 0, 0, 0, 3, 2},
        {"fully left", 0, 0, {0, 0, 20, 20}, 10, 10, -5, 0, 0, 0, 5, 5, false, 0, 0, 0, 0, 0, 0},
        {"fully below", 0, 0, {0, 0, 20, 20}, 10, 10, 0, 20, 0, 0, 5, 5, false, 0, 0, 0, 0, 0, 0},
        {"source fully outside", 0, 0, {0, 0, 20, 20}, 10, 10, 0, 0, 10, 0, 5, 5, false, 0, 0, 0, 0, 0, 0},
        {"zero width", 0, 0, {0, 0, 20, 20}, 10, 10, 0, 0, 0, 0, 0, 5, false, 0, 0, 0, 0, 0, 0},
        {"negative size", 0, 0, {0, 0, 20, 20}, 10, 10, 5, 5, 0, 0, -3, 5, false, 0, 0, 0, 0, 0, 0},
        {"near INT_MAX", 0, 0, {0, 0, 20, 20}, 10, 10, INT_MAX - 2, 0, 0, 0, 100, 5, false, 0, 0, 0, 0, 0, 0},
        {"from INT_MIN with huge width", 0, 0, {0, 0, 20, 20}, 10, 10, INT_MIN, 0, INT_MIN, 0, INT_MAX, 5, false, 0,
         0, 0, 0, 0, 0},
        {"source near INT_MAX", 0, 0, {0, 0, 20, 20}, 10, 10, 0, 0, INT_MAX - 1, 0, 5, 5, false, 0, 0, 0, 0, 0, 0},
        {"origin pushes past INT_MAX", 5, 0, {0, 0, 20, 20}, 10, 10, INT_MAX - 2, 0, 0, 0, 5, 5, false, 0, 0, 0, 0,
         0, 0},
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto dst = createImageBS(20, 20);
        auto src = createImageBS(c.srcW, c.srcH);
        dst->originX = dst->originY = c.dstOrigin;
        src->originX = src->originY = c.srcOrigin;
        dst->clipRect = c.dstClip;
        // Copies are needed because clipBlitRects rewrites its arguments in place.
        int dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy, w = c.w, h = c.h;
        ASSERT_EQ(clipBlitRects(*dst, *src, dx, dy, sx, sy, w, h), c.result);
        if (c.result) {
            EXPECT_EQ(dx, c.ex);
            EXPECT_EQ(dy, c.ey);
            EXPECT_EQ(sx, c.esx);
            EXPECT_EQ(sy, c.esy);
            EXPECT_EQ(w, c.ew);
            EXPECT_EQ(h, c.eh);
        }
    }
}

TEST(Clip, FillRectTable)
{
    // A negative size counts back from the start: x 10, w -4 becomes x 6, w 4. In the last row
    // INT_MIN + 11 + INT_MAX is 10, so the span clips to x 0, w 10; a width of INT_MIN cannot be
    // negated in int and yields false.
    struct Case {
        int x, y, w, h;
        bool result;
        int ex, ey, ew, eh;
    } const cases[] = {
        {10, 0, -4, 1, true, 6, 0, 4, 1},
        {0, 10, 2, -3, true, 0, 7, 2, 3},
        {-5, -5, 8, 8, true, 0, 0, 3, 3},
        {18, 18, 10, 10, true, 18, 18, 2, 2},
        {20, 0, 5, 5, false, 0, 0, 0, 0},
        {-10, 0, 5, 5, false, 0, 0, 0, 0},
        {INT_MAX, 0, INT_MAX, 1, false, 0, 0, 0, 0},
        {INT_MIN, INT_MIN, INT_MIN, 1, false, 0, 0, 0, 0},
        {INT_MIN + 11, 0, INT_MAX, 1, true, 0, 0, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
        auto img = createImageBS(20, 20);
        int x = c.x, y = c.y, w = c.w, h = c.h;
        ASSERT_EQ(clipFillRect(*img, x, y, w, h), c.result);
        if (c.result) {
            EXPECT_EQ(x, c.ex);
            EXPECT_EQ(y, c.ey);
            EXPECT_EQ(w, c.ew);
            EXPECT_EQ(h, c.eh);
        }
    }
}

TEST(Clip, CrossfadeRectsClipTheDestinationOnly)
{
    auto dst = createImageBS(10, 10);
    auto a = createImageBS(4, 4);
    auto b = createImageBS(4, 4);
    dst->originX = 1;
    a->originX = 2;
    b->originY = 3;
    int dx = -3, dy = 0, ax = 0, ay = 0, bx = 0, by = 0, w = 5, h = 20;
    // dx -3 plus the destination origin 1 is -2, so two columns are cut: w 5 becomes 3 and both
    // source x values move by 2; h 20 is cut to the destination's 10 rows.
    ASSERT_TRUE(clipCrossfadeRects(*dst, *a, *b, dx, dy, ax, ay, bx, by, w, h));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(ax, 4); // 0 + 2 + 2, beyond srcA's width: not clipped here
    EXPECT_EQ(bx, 2);
    EXPECT_EQ(by, 3);
    EXPECT_EQ(h, 10);
}

// Extreme coordinates write nothing outside the image (run under ASan).
TEST(Clip, ExtremeCoordinatesStayInside)
{
    auto dst = createImageBARGB(8, 8, true);
    auto rgb = createImageBRGB(8, 8);
    auto src = createImageBARGB(8, 8, true);
    // Alpha 0x80 makes the blending calls do real work on every pixel they reach.
    src->fillRectReplace(0, 0, 8, 8, 0x80FFFFFF);
    const int values[] = {INT_MIN, INT_MIN + 1, -1, 0, 7, INT_MAX - 7, INT_MAX - 1, INT_MAX};
    for (int v : values) {
        // Sizes INT_MAX, 8, -8 and INT_MIN are paired with every value as a position; v / -2 gives
        // a source x of the opposite sign, 2^30 for INT_MIN.
        for (int s : {INT_MAX, 8, -8, INT_MIN}) {
            dst->draw(src.get(), v, 0, 0, 0, s, 8);
            dst->draw(src.get(), 0, v, v, 0, 8, s);
            dst->fillRectReplace(v, v, s, s, 1);
            rgb->drawAt(src.get(), v, v);
            rgb->fillRect(v, 0, s, 3, 0xFF, 100);
            rgb->drawWithOpacity(src.get(), v, v, v / -2, 0, s, s, 100);
            dst->copyWithAlpha(src.get(), v, 0, 0, v, s, 8, 0);
            dst->crossfadeAlphaRegions(src.get(), src.get(), v, 0, v, 0, 0, v, s, s, 100);
        }
    }
    // The assertion is the sanitizers' verdict: no write outside the images.
    SUCCEED();
}

} // namespace

namespace {

// drawAt with origins at the ends of the int range: positions are formed in
// 64 bits, so a source origin of -2^31 still lands where the origins say.
TEST(Clip, DrawAtTakesExtremeOrigins)
{
    struct Case {
        int srcOrigin, dstOrigin, x;
        int drawnAt; // raw destination column of source pixel 0, -1 when nothing is drawn
    };
    const Case cases[] = {
        {INT_MIN, INT_MIN, 1, 1},     // x - srcOrigin + dstOrigin = 1
        {INT_MIN, 0, 10, -1},         // 2^31 + 10: far right
        {INT_MAX, INT_MAX, 2, 2},
        {INT_MIN, INT_MIN + 5, 0, 5},
    };
    // The destination starts at 0 and the source is white, so byte 0 is 0xFF exactly where the two
    // source columns landed; drawnAt -1 means every column stays 0.
    for (const Case& c : cases) {
        auto dst = createImageBRGB(8, 1);
        dst->fillRectReplace(0, 0, 8, 1, 0);
        dst->originX = c.dstOrigin;
        auto src = createImageBRGB(2, 1);
        src->fillRectReplace(0, 0, 2, 1, 0xFFFFFF);
        src->originX = c.srcOrigin;
        dst->drawAt(src.get(), c.x, 0);
        for (int x = 0; x < 8; ++x) {
            const bool drawn = c.drawnAt >= 0 && x >= c.drawnAt && x < c.drawnAt + 2;
            EXPECT_EQ(*dst->getPixelAddress(x, 0), drawn ? 0xFF : 0) << c.srcOrigin << " " << c.dstOrigin << " " << x;
        }
    }
}

} // namespace

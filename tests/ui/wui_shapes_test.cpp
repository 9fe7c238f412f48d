// Shapes drawn into small images and checked pixel by pixel; the image
// shapes over a loader of synthetic images.
#include "image/ImageMemory.h"
#include "ui/wui/Shape.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using nuvo::image::Color;
using nuvo::image::Image;
using nuvo::image::ImagePtr;
using nuvo::math::Rect;
using namespace nuvo::wui;

namespace {

// A fresh canvas reads as all '.' in picture(), as the zero-width paint below expects, so any
// other character in a result was drawn by the shape under test.
ImagePtr canvas(int w, int h) { return nuvo::image::createImageBARGB(w, h, true); }

// Writes the four bytes lowest first, so the alpha byte lands at p[3]; no blending is involved,
// which lets the opacity tests set exact source alphas.
void put(Image& img, int x, int y, uint32_t argb)
{
    uint8_t* p = img.getPixelAddress(x, y);
    p[0] = static_cast<uint8_t>(argb);
    p[1] = static_cast<uint8_t>(argb >> 8);
    p[2] = static_cast<uint8_t>(argb >> 16);
    p[3] = static_cast<uint8_t>(argb >> 24);
}

// Puts the alpha back on top of the colour the image reports, so a result compares directly
// against the ARGB constants in this file.
uint32_t at(const Image& img, int x, int y)
{
    return static_cast<uint32_t>(img.getAlpha(x, y)) << 24 | img.getPixel(x, y);
}

ImagePtr solid(int w, int h, uint32_t argb)
{
    ImagePtr img = canvas(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(*img, x, y, argb);
    return img;
}

// One character per pixel: '.' transparent, else the key of its colour ('?' for others).
std::string picture(const Image& img, const std::map<uint32_t, char>& keys)
{
    std::string s;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const uint32_t c = at(img, x, y);
            auto it = keys.find(c);
            // Zero alpha wins over the key lookup, so a transparent pixel reads '.' whatever its
            // colour bits; a visible colour missing from keys reads '?', so a stray colour always
            // fails the string comparison.
            s += (c >> 24) == 0 ? '.' : it != keys.end() ? it->second : '?';
        }
        s += '\n';
    }
    return s;
}

// Hands out images from the map by id and counts every call, found or not; an unknown id yields an
// empty ImagePtr, which the shapes have to cope with.
class TableLoader : public ImageLoader {
public:
    ImagePtr load(int32_t id) override
    {
        ++loads;
        auto it = images.find(id);
        return it == images.end() ? ImagePtr() : it->second;
    }
    std::map<int32_t, ImagePtr> images;
    int loads = 0;
};

class ImageShapes : public ::testing::Test {
protected:
    // The constructor installs the loader for the shapes and the destructor clears it, so each
    // test starts with an empty map and a load count of zero.
    ImageShapes() { setImageLoader(loader); }
    ~ImageShapes() override { setImageLoader({}); }
    boost::shared_ptr<TableLoader> loader = boost::make_shared<TableLoader>();
};

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

} // namespace

// Each border asks for 8 of the 10 columns, more than the width allows between them, so the
// expected picture has them split the rectangle at the centre, 5 columns each, with no body column
// left.
TEST(FilledRect, WideBordersMeetAtTheCentre)
{
    FilledRectShape s;
    s.leftColor = Color(kRed);
    s.rightColor = Color(kBlue);
    s.bodyColor = Color(kGreen);
    s.borderLeft = s.borderRight = 8;
    ImagePtr img = canvas(10, 2);
    s.paint(*img, Rect(0, 0, 10, 2), 255);
    EXPECT_EQ(picture(*img, {{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}}), "rrrrrbbbbb\nrrrrrbbbbb\n");
}

TEST(FilledRect, BandsBodyAndOpacity)
{
    FilledRectShape s;
    s.leftColor = Color(kRed);
    s.topColor = Color(kGreen);
    s.rightColor = Color(kBlue);
    s.bottomColor = Color(kWhite);
    s.bodyColor = Color(0xFF000000);
    s.borderLeft = 1;
    s.borderTop = 2;
    s.borderRight = 1;
    s.borderBottom = 1;
    ImagePtr img = canvas(6, 6);
    // The rectangle covers x 1..4 and y 1..5: the top band takes rows 1 and 2 across the full
    // width, the bottom band row 5, the side bands one column each in rows 3 and 4, and the body
    // the 2 x 2 between them.
    s.paint(*img, Rect(1, 1, 4, 5), 255);
    EXPECT_EQ(picture(*img, {{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}, {kWhite, 'w'}, {0xFF000000, 'k'}}),
              "......\n"
              ".gggg.\n"
              ".gggg.\n"
              ".rkkb.\n"
              ".rkkb.\n"
              ".wwww.\n");
    // At opacity 127 the corner pixel, which lies in the top band, is expected to carry alpha 127:
    // on this shape the opacity scales the borders too.
    ImagePtr faint = canvas(4, 4);
    s.paint(*faint, Rect(0, 0, 4, 4), 127);
    EXPECT_EQ(faint->getAlpha(0, 0), 127);
    ImagePtr none = canvas(4, 4);
    // A zero-width rectangle must leave the canvas untouched.
    s.paint(*none, Rect(0, 0, 0, 4), 255);
    EXPECT_EQ(picture(*none, {}), "....\n....\n....\n....\n");
    EXPECT_TRUE(s.hitTest(1, 1, Rect(1, 1, 4, 5)));
    // x 5 is r.x + r.width, so the right edge is exclusive for the hit test.
    EXPECT_FALSE(s.hitTest(5, 1, Rect(1, 1, 4, 5)));
}

TEST(CheckedRect, CheckThicknessFollowsTheBoxSize)
{
    struct Case {
        int32_t size;
        int column; // where the first stroke starts
        int thickness;
    };
    // The thickness matches the pair count max(1, 2 * size / 10) in everyCheckPair: size 10 gives
    // 2, size 4 gives 0 and so 1, size 20 gives 4; the column is where 2 * size / 10 starts the
    // first stroke.
    for (const Case c : {Case{10, 2, 2}, Case{4, 0, 1}, Case{20, 4, 4}}) {
        CheckedRectShape s;
        s.checkColor = Color(kRed);
        s.boxSize = c.size;
        ImagePtr img = canvas(c.size, c.size);
        s.paint(*img, Rect(0, 0, c.size, c.size), 255);
        int count = 0;
        for (int y = 0; y < c.size; ++y)
            count += at(*img, c.column, y) == kRed;
        EXPECT_EQ(count, c.thickness) << "size " << c.size;
    }
}

// The mark drawn stroke pair by stroke pair, every pair, straight from its
// geometry: the shape may skip pairs, but only ones that draw nothing.
void everyCheckPair(Image& img, const Rect& r, int32_t size, int32_t margin, uint32_t argb)
{
    // 64-bit sums keep the corner and the tenths from overflowing when size and margin reach the
    // int range; T centres the mark on the rectangle's height, so height 20 with size 37 gives T =
    // y + (-17) / 2 = y - 8.
    const int64_t S = size, L = int64_t(r.x) + margin, T = int64_t(r.y) + (int64_t(r.height) - S) / 2;
    // Each pass lifts both strokes by one pixel: the short one runs down-right from 2/10 to 4/10
    // of the size, the long one up-right from 4/10 to 8/10.
    for (int64_t i = 0; i < std::max<int64_t>(1, 2 * S / 10); ++i) {
        img.drawLine(int(L + 2 * S / 10), int(T + 6 * S / 10 - i), int(L + 4 * S / 10), int(T + 8 * S / 10 - i), argb);
        img.drawLine(int(L + 4 * S / 10), int(T + 8 * S / 10 - i), int(L + 8 * S / 10), int(T + 4 * S / 10 - i), argb);
    }
}

TEST(CheckedRect, MarkLargerThanTheTargetDrawsEveryVisiblePair)
{
    struct Case {
        int32_t size, margin;
        Rect rect;
        Rect clip; // inside the 24 x 20 canvas
    };
    const Rect whole(0, 0, 24, 20);
    const Case cases[] = {
        {10, 2, Rect(0, 0, 24, 20), whole},
        {37, -5, Rect(0, 0, 24, 20), whole},
        {64, -20, Rect(-3, 1, 24, 20), whole},
        {200, -90, Rect(2, -4, 24, 20), whole},
        {200, -60, Rect(0, 0, 24, 20), whole},
        {999, -430, Rect(0, 0, 24, 20), Rect(5, 3, 9, 7)},
        {150, -70, Rect(4, 9, 24, 20), Rect(0, 10, 24, 4)},
        {83, -40, Rect(0, -30, 24, 20), Rect(12, 0, 3, 20)},
    };
    const uint32_t halfRed = 0x80FF0000; // blends: a pixel drawn once more or less shows
    for (const Case& c : cases) {
        CheckedRectShape s;
        s.checkColor = Color(halfRed);
        s.boxSize = c.size;
        s.boxMargin = c.margin;
        ImagePtr got = canvas(24, 20), want = canvas(24, 20);
        {
            // The shape and the reference get the same clip, so the comparison only covers pixels
            // the clip lets through.
            nuvo::image::ClipRectSaver clip(*got, c.clip);
            s.paint(*got, c.rect, 255);
        }
        {
            nuvo::image::ClipRectSaver clip(*want, c.clip);
            everyCheckPair(*want, c.rect, c.size, c.margin, halfRed);
        }
        EXPECT_EQ(picture(*got, {{halfRed, 'r'}}), picture(*want, {{halfRed, 'r'}})) << "size " << c.size;
    }
    for (const Case& c : cases) // the pictures above hold some of the mark
        if (c.clip.width == 24) {
            ImagePtr img = canvas(24, 20);
            everyCheckPair(*img, c.rect, c.size, c.margin, halfRed);
            EXPECT_NE(picture(*img, {{halfRed, 'r'}}), picture(*canvas(24, 20), {{halfRed, 'r'}})) << "size " << c.size;
        }
}

TEST(CheckedRect, HugeMarkCoveringTheTargetPaintsQuickly)
{
    // Hundreds of millions of stroke pairs, a few dozen of them visible: each
    // call must cost about the target's size, not the mark's.
    CheckedRectShape s;
    s.checkColor = Color(kRed);
    // 2 * 2000000000 / 10 gives 400000000 stroke pairs, and the negative margin puts nearly all of
    // them off the 32 x 32 target.
    s.boxSize = 2000000000;
    s.boxMargin = -1000000000;
    ImagePtr img = canvas(32, 32);
    // A hundred repeats turn any per-pair cost into a run long enough to notice.
    for (int k = 0; k < 100; ++k)
        s.paint(*img, Rect(-3, -3, 40, 30), 200);
    int red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            red += at(*img, x, y) == kRed;
    // A fully red pixel at opacity 200 shows that the visible pairs were drawn and that the check
    // colour is not scaled by the opacity.
    EXPECT_GT(red, 0);
}

TEST(CheckedRect, OpacityAppliesToTheBodyOnly)
{
    CheckedRectShape s;
    s.leftColor = s.topColor = s.rightColor = s.bottomColor = Color(kBlue);
    s.bodyColor = Color(kWhite);
    s.boxSize = 6;
    s.boxMargin = 1;
    ImagePtr img = canvas(10, 8);
    // Borders stay fully blue while the body takes alpha 51 and the margin stays transparent.
    s.paint(*img, Rect(0, 0, 10, 8), 51);
    // Box at x 1..6, y 1..6.
    EXPECT_EQ(at(*img, 1, 1), kBlue);
    EXPECT_EQ(at(*img, 6, 6), kBlue);
    EXPECT_EQ(img->getAlpha(3, 3), 51);
    EXPECT_EQ(img->getAlpha(0, 0), 0);
    // 8 is the box size 6 plus the margin of 1 on each side.
    EXPECT_EQ(s.getMinWidth(), 8);
}

TEST(DoubleCircle, IgnoresTheOpacity)
{
    DoubleCircleShape s;
    s.outerFillColor = Color(kBlue);
    s.innerFillColor = Color(kRed);
    s.outerRadius = 4;
    s.innerRadius = 1;
    s.circleMargin = 1;
    ImagePtr img = canvas(12, 12);
    // Opacity 10 is passed, yet both fills are expected at full colour.
    s.paint(*img, Rect(0, 0, 12, 12), 10);
    EXPECT_EQ(at(*img, 5, 6), kRed);
    EXPECT_EQ(at(*img, 5, 3), kBlue);
    EXPECT_EQ(s.getMinWidth(), 11);
    EXPECT_EQ(s.getMinHeight(), 11);
}

namespace {

// A 12 x 12 arrow picture has a 1-pixel blue frame around a 10 x 10 inside, which leaves room for
// the 8 x 8 triangle in every direction.
TriangleInFilledRectShape arrow(int32_t direction)
{
    TriangleInFilledRectShape s;
    s.leftColor = s.topColor = s.rightColor = s.bottomColor = Color(kBlue);
    s.borderLeft = s.borderTop = s.borderRight = s.borderBottom = 1;
    s.triangleColor = Color(kRed);
    s.triangleWidth = 8;
    s.triangleHeight = 8;
    s.triangleDirection = direction;
    return s;
}

std::string arrowPicture(TriangleInFilledRectShape& s)
{
    ImagePtr img = canvas(12, 12);
    s.paint(*img, Rect(0, 0, 12, 12), 255);
    return picture(*img, {{kRed, '#'}, {kBlue, 'b'}});
}

} // namespace

TEST(Triangle, DirectionsDrawTheirArrows)
{
    const char* golden[5] = {
        "bbbbbbbbbbbb\n"
        "b..........b\n"
        "b..........b\n"
        "b....##....b\n"
        "b....##....b\n"
        "b...####...b\n"
        "b...####...b\n"
        "b..######..b\n"
        "b..######..b\n"
        "b.########.b\n"
        "b..........b\n"
        "bbbbbbbbbbbb\n",

        "bbbbbbbbbbbb\n"
        "b..........b\n"
        "b.#........b\n"
        "b.###......b\n"
        "b.#####....b\n"
        "b.#######..b\n"
        "b.#######..b\n"
        "b.#####....b\n"
        "b.###......b\n"
        "b.#........b\n"
        "b..........b\n"
        "bbbbbbbbbbbb\n",

        "bbbbbbbbbbbb\n"
        "b..........b\n"
        "b.########.b\n"
        "b..######..b\n"
        "b..######..b\n"
        "b...####...b\n"
        "b...####...b\n"
        "b....##....b\n"
        "b....##....b\n"
        "b..........b\n"
        "b..........b\n"
        "bbbbbbbbbbbb\n",

        "bbbbbbbbbbbb\n"
        "b..........b\n"
        "b........#.b\n"
        "b......###.b\n"
        "b....#####.b\n"
        "b..#######.b\n"
        "b..#######.b\n"
        "b....#####.b\n"
        "b......###.b\n"
        "b........#.b\n"
        "b..........b\n"
        "bbbbbbbbbbbb\n",

        // Any other direction: the bordered rectangle only.
        "bbbbbbbbbbbb\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "b..........b\n"
        "bbbbbbbbbbbb\n",
    };
    // Direction 0 draws the apex at the top, 1 at the left, 2 at the bottom and 3 at the right; 4
    // stands for any other value and draws no triangle.
    for (int d = 0; d <= 4; ++d) {
        TriangleInFilledRectShape s = arrow(d);
        EXPECT_EQ(arrowPicture(s), golden[d]) << "direction " << d;
    }
    TriangleInFilledRectShape s = arrow(0);
    // 10 is the triangle width 8 plus the left and right borders of 1.
    EXPECT_EQ(s.getMinWidth(), 10);
}

TEST(Triangle, HugeTriangleVisitsOnlyTheClip)
{
    TriangleInFilledRectShape s = arrow(0);
    s.triangleHeight = 2000000000;
    s.triangleWidth = 2000000000;
    ImagePtr img = canvas(64, 64);
    s.paint(*img, Rect(0, 0, 64, 64), 255);
    // The centre pixel lies under the triangle, so the shape is expected to draw the clipped part
    // of a huge triangle, not skip it.
    EXPECT_EQ(img->getAlpha(32, 32), 255);
    // 2000000002 is the triangle height plus the two 1-pixel borders, still below INT_MAX.
    EXPECT_EQ(s.getMinHeight(), 2000000002);

    CheckedRectShape check;
    check.checkColor = Color(kRed);
    check.boxSize = 2000000000;
    ImagePtr box = canvas(64, 64);
    // Nothing is asserted here: the paint only has to return with a huge check box in a small
    // target.
    check.paint(*box, Rect(0, 0, 64, 64), 255);
}

TEST_F(ImageShapes, UseCountingLoadsOnceAndDropsAtZero)
{
    loader->images[7] = solid(3, 2, kRed);
    SingleImageShape s;
    s.imageId = 7;
    // Before acquire() there is no image, so the size reads as 0.
    EXPECT_EQ(s.getMinWidth(), 0);
    s.acquire();
    s.acquire();
    // The second acquire() reuses the image that the first one loaded.
    EXPECT_EQ(loader->loads, 1);
    EXPECT_EQ(s.getMinWidth(), 3);
    EXPECT_EQ(s.getMaxHeight(), 2);
    s.release();
    EXPECT_TRUE(s.image);
    s.release();
    // The image is dropped only when the second release brings the use count to zero.
    EXPECT_FALSE(s.image);
    s.release(); // an extra release changes nothing
    EXPECT_EQ(s.useCount, 0);
    ImagePtr img = canvas(4, 4);
    // With no image, paint leaves the canvas as it was.
    s.paint(*img, Rect(0, 0, 4, 4), 255);
    EXPECT_EQ(picture(*img, {}), "....\n....\n....\n....\n");
}

TEST_F(ImageShapes, SingleImageDrawsWithOpacityAndHitsByThreshold)
{
    ImagePtr src = canvas(4, 1);
    const uint32_t alphas[4] = {0, 127, 128, 255};
    // Alphas 0, 127, 128 and 255 on either side of the threshold of 128 set below.
    for (int x = 0; x < 4; ++x)
        put(*src, x, 0, alphas[x] << 24 | 0xFF0000);
    loader->images[1] = src;
    loader->images[2] = solid(2, 2, kGreen);
    SingleImageShape s;
    s.imageId = 1;
    s.thresholdOpacity = 128;
    s.acquire();
    const Rect r(10, 10, 8, 8);
    const bool expected[5] = {false, false, true, true, false}; // the last is outside the image
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(s.hitTest(10 + x, 10, r), expected[x]) << x;
    EXPECT_FALSE(s.hitTest(9, 10, r));

    SingleImageShape g;
    g.imageId = 2;
    g.acquire();
    ImagePtr img = canvas(4, 4);
    // The rectangle is far larger than the 2 x 2 image, yet the image is drawn once at its own
    // size, so (3, 3) stays empty.
    g.paint(*img, Rect(1, 1, 40, 40), 127);
    // The blend may round, hence the tolerance of one.
    EXPECT_NEAR(img->getAlpha(1, 1), 127, 1);
    EXPECT_EQ(img->getAlpha(3, 3), 0);

    SingleImageShape missing;
    missing.imageId = 99;
    missing.acquire();
    // When no image could be loaded, the hit test accepts the point.
    EXPECT_TRUE(missing.hitTest(0, 0, Rect(0, 0, 1, 1)));
}

// The image's origin, not its first pixel, sits on the rectangle's corner:
// the drawn pixels are the points the hit test accepts, and the minimum size
// holds them when the origin lies left of or above the pixels.
TEST_F(ImageShapes, SingleImageOriginSitsOnTheCorner)
{
    const struct {
        int ox, oy;
    } origins[] = {{0, 0}, {2, 1}, {-2, -1}, {-3, 2}};
    for (const auto& o : origins) {
        ImagePtr src = solid(3, 2, kRed);
        put(*src, 0, 0, kGreen);
        src->originX = o.ox;
        src->originY = o.oy;
        loader->images[5] = src;
        SingleImageShape s;
        s.imageId = 5;
        s.thresholdOpacity = 1;
        s.acquire();
        ImagePtr img = canvas(20, 20);
        const Rect r(8, 8, 10, 10);
        s.paint(*img, r, 255);
        // The top-left pixel lands at the corner minus the origin: origin (2, 1) puts it at (6,
        // 7), left of and above r, and origin (-2, -1) at (10, 9).
        const int left = r.x - o.ox, top = r.y - o.oy;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inImage = x >= left && x < left + 3 && y >= top && y < top + 2;
                const uint32_t want = !inImage ? 0u : (x == left && y == top) ? kGreen : kRed;
                EXPECT_EQ(at(*img, x, y), want) << "origin " << o.ox << ", " << o.oy << " at " << x << ", " << y;
                // Hits are checked only inside r; pixels drawn outside it are covered by the
                // colour check alone.
                if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height) {
                    EXPECT_EQ(s.hitTest(x, y, r), inImage) << "origin " << o.ox << ", " << o.oy << " at " << x
                                                           << ", " << y;
                }
            }
        // A negative origin pushes the pixels right or down, so it widens the minimum: origin -3
        // gives 3 + 3 = 6.
        EXPECT_EQ(s.getMinWidth(), 3 + std::max(0, -o.ox));
        EXPECT_EQ(s.getMinHeight(), 2 + std::max(0, -o.oy));
        s.release();
    }
}

namespace {

// A nine-part frame of 3 × 3 corners (lowercase keys) and 2 × 2 edges and centre.
void nineParts(TableLoader& loader, TiledImageShape& s, int tileW = 2, int tileH = 2)
{
    const uint32_t colours[9] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005,
                                 0xFF000006, 0xFF000007, 0xFF000008, 0xFF000009};
    for (int i = 0; i < 9; ++i) {
        // Indices 0..3 are the 3 x 3 corners; Left and Right are 3 wide and tileH tall, Top and
        // Bottom tileW wide and 3 tall, and the centre is tileW by tileH; ids run 100..108.
        const int w = i < 4 ? 3 : (i == TiledImageShape::Left || i == TiledImageShape::Right) ? 3 : tileW;
        const int h = i < 4 ? 3 : (i == TiledImageShape::Top || i == TiledImageShape::Bottom) ? 3 : tileH;
        loader.images[100 + i] = solid(w, h, colours[i]);
        s.imageIds[i] = 100 + i;
    }
}

// Corners get the lowercase keys a..d; the edges and the centre get T, L, R, B and C.
const std::map<uint32_t, char> kNineKeys = {{0xFF000001, 'a'}, {0xFF000002, 'b'}, {0xFF000003, 'c'},
                                            {0xFF000004, 'd'}, {0xFF000005, 'T'}, {0xFF000006, 'L'},
                                            {0xFF000007, 'R'}, {0xFF000008, 'B'}, {0xFF000009, 'C'}};

} // namespace

TEST_F(ImageShapes, TiledFrameAtItsCornerSizeDrawsCornersOnly)
{
    TiledImageShape s;
    nineParts(*loader, s);
    // The minimum comes from the loaded images, so it stays 0 until acquire().
    EXPECT_EQ(s.getMinWidth(), 0);
    s.acquire();
    // Two 3-pixel corners side by side.
    EXPECT_EQ(s.getMinWidth(), 6);
    EXPECT_EQ(s.getMinHeight(), 6);
    ImagePtr img = canvas(6, 6);
    s.paint(*img, Rect(0, 0, 6, 6), 255);
    // Corners only: a top left, b top right, c bottom left, d bottom right.
    EXPECT_EQ(picture(*img, kNineKeys), "aaabbb\naaabbb\naaabbb\ncccddd\ncccddd\ncccddd\n");
}

TEST_F(ImageShapes, TiledFrameRepeatsEdgesAndCentreAndIgnoresOpacity)
{
    TiledImageShape s;
    nineParts(*loader, s);
    s.acquire();
    ImagePtr img = canvas(11, 9);
    // Opacity 10 is passed, yet every part is expected at full colour; the 5-column and 3-row
    // middles take 2-pixel tiles cut at the far end.
    s.paint(*img, Rect(0, 0, 11, 9), 10);
    EXPECT_EQ(picture(*img, kNineKeys),
              "aaaTTTTTbbb\n"
              "aaaTTTTTbbb\n"
              "aaaTTTTTbbb\n"
              "LLLCCCCCRRR\n"
              "LLLCCCCCRRR\n"
              "LLLCCCCCRRR\n"
              "cccBBBBBddd\n"
              "cccBBBBBddd\n"
              "cccBBBBBddd\n");
    EXPECT_TRUE(s.hitTest(5, 4, Rect(0, 0, 11, 9)));
    // x 11 equals the rectangle's width, so it is outside.
    EXPECT_FALSE(s.hitTest(11, 4, Rect(0, 0, 11, 9)));
    s.release();
    // Release drops the images, and with them the minimum.
    EXPECT_EQ(s.getMinWidth(), 0);
}

// A top edge of width 0 cannot be repeated: the top and bottom bands stay empty.
TEST_F(ImageShapes, TiledFrameWithAZeroTileLeavesThatBandEmpty)
{
    TiledImageShape s;
    // tileW 0 makes the top, bottom and centre parts 0 pixels wide; with a 7-row rectangle, the
    // side edges fill the single middle row.
    nineParts(*loader, s, 0, 2);
    s.acquire();
    ImagePtr img = canvas(9, 7);
    s.paint(*img, Rect(0, 0, 9, 7), 255);
    EXPECT_EQ(picture(*img, kNineKeys),
              "aaa...bbb\n"
              "aaa...bbb\n"
              "aaa...bbb\n"
              "LLL...RRR\n"
              "ccc...ddd\n"
              "ccc...ddd\n"
              "ccc...ddd\n");
    // Pixels in the empty bands are misses, while the drawn left edge still hits.
    EXPECT_FALSE(s.hitTest(4, 0, Rect(0, 0, 9, 7)));
    EXPECT_FALSE(s.hitTest(4, 6, Rect(0, 0, 9, 7)));
    EXPECT_TRUE(s.hitTest(0, 3, Rect(0, 0, 9, 7)));
}

TEST_F(ImageShapes, TiledFrameInAHugeRectangleDrawsOnlyWhatTheClipShows)
{
    TiledImageShape s;
    nineParts(*loader, s, 1, 1);
    s.acquire();
    ImagePtr img = canvas(8, 8);
    // Only the centre tiles fall inside the 8 x 8 target; with 1 x 1 tiles the expected centre
    // pixel is the centre image's colour.
    s.paint(*img, Rect(-1000000000, -1000000000, 2000000000, 2000000000), 255);
    EXPECT_EQ(at(*img, 4, 4), 0xFF000009u);
}

// Rows above the clip are skipped, not walked: the rows drawn are the same.
TEST(Triangle, ClippedRowsMatchTheFullPicture)
{
    for (int d = 0; d <= 3; ++d) {
        TriangleInFilledRectShape s = arrow(d);
        // The height 9 is odd, so the rows split unevenly between the two halves of the clip.
        s.triangleHeight = 9;
        ImagePtr full = canvas(12, 12);
        s.paint(*full, Rect(0, 0, 12, 12), 255);
        ImagePtr part = canvas(12, 12);
        {
            // The clip admits only rows 7..11; the rows above it must still come out as if they
            // had been stepped through.
            nuvo::image::ClipRectSaver clip(*part, 0, 7, 12, 5);
            s.paint(*part, Rect(0, 0, 12, 12), 255);
        }
        for (int y = 7; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                EXPECT_EQ(at(*part, x, y), at(*full, x, y)) << "direction " << d << " at " << x << ", " << y;
    }
}

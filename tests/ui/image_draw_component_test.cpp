/*
 * Checks ImageDrawComponent through Shown, a subclass that records every region handed to
 * prepareSource and pushes image, transform, opacity and blend mode through the pending fields
 * before one commitPendingChanges. The tests read the state the commit works out: bounds, rect,
 * exactRect, opaque and the cleared pending bits, across ordinary, mirrored, singular and
 * non-finite transforms. Other tests place the component under a RecordingRoot to see which areas
 * it invalidates, and draw into target images to compare the prepared regions and the pixels with
 * Image::blendProjective. Pending values must be written and their bits set before the commit,
 * since the commit is what applies them.
 */
#include "tests/ui/component_test_kit.h"

#include "image/ImageMemory.h"
#include "ui/compo/ImageDrawComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace uitest;
using nuvo::image::Image;
using nuvo::image::ImagePtr;
using nuvo::imagecompo::ImageDrawComponent;
using nuvo::math::Point;
using nuvo::math::vecmath::Matrix3;

namespace {

// Used to build transforms whose bounds must come out empty and which must draw nothing.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The cases below bear out that a point maps as x' = m0*x + m3*y + m6 and y' = m1*x + m4*y + m7,
// so the last row holds the move; the quarter turn (0, 1, 0, -1, 0, 0, 0, 0, 1) sends (100, 50) to
// (-50, 100).
Matrix3 translation(float x, float y)
{
    return Matrix3(1, 0, 0, 0, 1, 0, x, y, 1);
}

// A patterned image: 24-bit, or 32-bit with alpha varying by column.
ImagePtr pattern(int w, int h, bool alpha)
{
    ImagePtr img;
    if (alpha)
        img = nuvo::image::createImageBARGB(w, h, true);
    else
        img = nuvo::image::createImageBRGB(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->getPixelAddress(x, y);
            // The bytes change from pixel to pixel, so a pixel drawn from the wrong place or into
            // the wrong place shows in samePixels.
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(x ^ y);
            if (alpha)
                p[3] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
        }
    return img;
}

bool samePixels(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height || a.getBytesPerPixel() != b.getBytesPerPixel())
        return false;
    // Rows are compared from their first pixel over width * bytes per pixel, so any bytes past a
    // row's end take no part.
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.getPixelAddress(0, y), b.getPixelAddress(0, y), size_t(a.width) * a.getBytesPerPixel()))
            return false;
    return true;
}

// A visible component that records the regions it is asked to prepare.
class Shown : public ImageDrawComponent {
public:
    Shown() { visible = true; }
    // Records the region instead of loading anything, so the tests can compare the regions the
    // draw asks for.
    void prepareSource(const Rect& region) override { prepared.push_back(region); }
    // Takes image, transform, opacity and blend mode through the pending bits.
    void show(const ImagePtr& img, const Matrix3& m = Matrix3::identity(), int32_t op = 255, int32_t mode = 0)
    {
        pendingImage = img;
        pendingTransform = m;
        pendingOpacity = op;
        pendingBlendMode = mode;
        // All four bits are set, so the commit takes every value even when it equals the current
        // one.
        pendingImageChanges |= nuvo::imagecompo::kPendingImage | nuvo::imagecompo::kPendingTransform |
                               nuvo::imagecompo::kPendingOpacity | nuvo::imagecompo::kPendingBlendMode;
        // Committing here means bounds, rect, exactRect and opaque are already worked out when
        // show returns.
        commitPendingChanges();
    }
    std::vector<Rect> prepared;
};

} // namespace

TEST(ImageDrawComponent, BoundsExactnessAndOpacity)
{
    struct Case {
        const char* name;
        Matrix3 m;
        bool alpha;
        int32_t opacity;
        int32_t mode;
        Rect bounds;
        bool exact;
        bool opaque;
    };
    // Opaque needs a 24-bit image, opacity 255, blend mode 0 and an exact rectangle. A move of
    // 10.4 gives the same rectangle as 10 and stays exact, but 10.5 does not. Quarter turns stay
    // exact and mirrors do not. The half turn sends (100, 50) to (-100, -50), giving Rect(-100,
    // -50, 100, 50). Singular, NaN, infinite and far-off transforms give an empty rectangle, and a
    // scale of 1e9 is held at INT32_MAX.
    const Case cases[] = {
        {"identity", Matrix3::identity(), false, 255, 0, Rect(0, 0, 100, 50), true, true},
        {"32-bit", Matrix3::identity(), true, 255, 0, Rect(0, 0, 100, 50), true, false},
        {"opacity 254", Matrix3::identity(), false, 254, 0, Rect(0, 0, 100, 50), true, false},
        {"blend mode 1", Matrix3::identity(), false, 255, 1, Rect(0, 0, 100, 50), true, false},
        {"translation 10.4", translation(10.4f, 0), false, 255, 0, Rect(10, 0, 100, 50), true, true},
        {"translation 10.5", translation(10.5f, 0), false, 255, 0, Rect(10, 0, 100, 50), false, false},
        {"scale 2", Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1), false, 255, 0, Rect(0, 0, 200, 100), true, true},
        {"quarter turn", Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), false, 255, 0, Rect(-50, 0, 50, 100), true, true},
        {"half turn", Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), false, 255, 0, Rect(-100, -50, 100, 50), true, true},
        {"three quarters", Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1), false, 255, 0, Rect(0, -100, 50, 100), true,
         true},
        {"mirror", Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, 1), false, 255, 0, Rect(-100, 0, 100, 50), false, false},
        {"mirror of a quarter turn", Matrix3(0, 1, 0, 1, 0, 0, 0, 0, 1), false, 255, 0, Rect(0, 0, 50, 100), false,
         false},
        {"singular", Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 1), false, 255, 0, Rect(0, 0, 0, 0), false, false},
        {"NaN", Matrix3(1, 0, 0, 0, 1, 0, kNaN, 0, 1), false, 255, 0, Rect(0, 0, 0, 0), false, false},
        {"infinite", Matrix3(INFINITY, 0, 0, 0, 1, 0, 0, 0, 1), false, 255, 0, Rect(0, 0, 0, 0), false, false},
        {"far away", translation(1e12f, -1e12f), false, 255, 0, Rect(0, 0, 0, 0), false, false},
        {"huge scale", Matrix3(1e9f, 0, 0, 0, 1e9f, 0, 0, 0, 1), false, 255, 0, Rect(0, 0, INT32_MAX, INT32_MAX),
         false, false},
    };
    for (const Case& c : cases) {
        Shown s;
        s.show(pattern(100, 50, c.alpha), c.m, c.opacity, c.mode);
        EXPECT_EQ(s.bounds, c.bounds) << c.name;
        EXPECT_EQ(s.rect, c.bounds) << c.name;
        EXPECT_EQ(s.exactRect, c.exact) << c.name;
        EXPECT_EQ(s.opaque, c.opaque) << c.name;
        // After the commit no bit is left pending, and the pending image is dropped, not kept
        // beside the shown one.
        EXPECT_EQ(s.pendingImageChanges, 0) << c.name;
        EXPECT_FALSE(s.pendingImage) << c.name;
    }
}

TEST(ImageDrawComponent, SourceRectangleAndImageOrigin)
{
    Shown s;
    ImagePtr img = pattern(100, 50, false);
    img->originX = 10;
    img->originY = 5;
    s.show(img);
    // The image origin shifts the bounds back: an origin of (10, 5) puts the top-left corner at
    // (-10, -5).
    EXPECT_EQ(s.bounds, Rect(-10, -5, 100, 50));
    s.pendingUseSourceRect = true;
    s.pendingSourceX = 0;
    s.pendingSourceY = 0;
    s.pendingSourceWidth = 200;
    s.pendingSourceHeight = 20;
    s.pendingImageChanges = 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000;
    s.commitPendingChanges();
    // The source rectangle is cut to the image, which spans x -10..90 and y -5..45 from its
    // origin: (0, 0, 200, 20) becomes (0, 0, 90, 20).
    EXPECT_EQ(s.bounds, Rect(0, 0, 90, 20));
    EXPECT_TRUE(s.opaque);
    // A source rectangle outside the image: empty bounds, nothing drawn.
    s.pendingSourceX = 500;
    s.pendingImageChanges = 0x800;
    s.commitPendingChanges();
    EXPECT_EQ(s.bounds, Rect(0, 0, 0, 0));
    EXPECT_FALSE(s.opaque);
    // Without an image: empty bounds, and every point hits.
    s.pendingImage.reset();
    s.pendingImageChanges = nuvo::imagecompo::kPendingImage;
    s.commitPendingChanges();
    EXPECT_EQ(s.rect, Rect(0, 0, 0, 0));
    s.hitOpacity = 128;
    // Even with a hit threshold set, the component with no image still counts (5, 5) as a hit.
    EXPECT_TRUE(s.hitTest(5, 5));
}

TEST(ImageDrawComponent, HitOpacity)
{
    Shown s;
    // Only columns 1 and 2 get an alpha set here, 127 and 128, which sit on either side of the
    // threshold used below.
    ImagePtr img = nuvo::image::createImageBARGB(4, 1, true);
    img->getPixelAddress(1, 0)[3] = 127;
    img->getPixelAddress(2, 0)[3] = 128;
    s.show(img, translation(10, 0));
    EXPECT_TRUE(s.hitTest(11, 0)); // test off
    s.hitOpacity = 128;
    // Column 1 (alpha 127) misses and column 2 (alpha 128) hits, so a pixel hits when its alpha is
    // at least hitOpacity.
    EXPECT_FALSE(s.hitTest(11, 0));
    EXPECT_TRUE(s.hitTest(12, 0));
    EXPECT_FALSE(s.hitTest(40, 0)); // outside the image: alpha 0
}

TEST(ImageDrawComponent, OpacityOnlyChangeInvalidatesTheWholeRect)
{
    RecordingRoot root(Rect(0, 0, 400, 400));
    auto* s = new Shown;
    // The component sits at (30, 40), so its invalidation reaches the root as Rect(30, 40, 100,
    // 50).
    s->setPosition(30, 40);
    root.addChild(s);
    s->show(pattern(100, 50, false));
    root.dirty.clear();
    s->pendingOpacity = 100;
    s->pendingImageChanges = nuvo::imagecompo::kPendingOpacity;
    // commitPendingChanges returns true only when something changed; an opacity below 255 also
    // clears opaque.
    EXPECT_TRUE(s->commitPendingChanges());
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(30, 40, 100, 50)});
    EXPECT_FALSE(s->opaque);
    // The same opacity again changes nothing.
    root.dirty.clear();
    s->pendingImageChanges = nuvo::imagecompo::kPendingOpacity;
    // The bit is set but the value is the same, so the commit reports no change and invalidates
    // nothing.
    EXPECT_FALSE(s->commitPendingChanges());
    EXPECT_TRUE(root.dirty.empty());
    s->release();
}

TEST(ImageDrawComponent, SetTransformTakesEffectAtOnce)
{
    RecordingRoot root(Rect(0, 0, 400, 400));
    auto* s = new Shown;
    root.addChild(s);
    s->show(pattern(100, 50, false));
    root.dirty.clear();
    // setTransform applies at once, without a commit. The old rect (0, 0, 100, 50) and the new one
    // (20, 0, 100, 50) are invalidated as one union, (0, 0, 120, 50).
    s->setTransform(translation(20, 0));
    EXPECT_EQ(s->rect, Rect(20, 0, 100, 50));
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(0, 0, 120, 50)});
    EXPECT_EQ(s->mapFromImage(0, 0), Point(20, 0));
    EXPECT_EQ(s->mapToImage(20, 0), Point(0, 0));
    // Same transform: nothing.
    root.dirty.clear();
    s->setTransform(translation(20, 0));
    EXPECT_TRUE(root.dirty.empty());
    // A half turn in place keeps the rectangle: the whole of it is redrawn.
    s->setTransform(Matrix3(-1, 0, 0, 0, -1, 0, 120, 50, 1));
    EXPECT_EQ(s->rect, Rect(20, 0, 100, 50));
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(20, 0, 100, 50)});
    s->release();
}

TEST(ImageDrawComponent, PreparedRegionIsTheReadAreaGrownBy16)
{
    Shown s;
    s.show(pattern(100, 50, false));
    auto target = nuvo::image::createImageBRGB(100, 50);
    // With no clip set, the whole 100 x 50 image is read, and 16 on each side gives (-16, -16,
    // 132, 82).
    s.drawSelf(*target);
    EXPECT_EQ(s.prepared, std::vector<Rect>{Rect(-16, -16, 132, 82)});
    s.prepared.clear();
    target->clipRect = Rect(10, 10, 20, 20);
    s.drawSelf(*target);
    // Clip (10, 10, 20, 20) under the identity reads the same area of the image: 10 - 16 = -6 and
    // 20 + 32 = 52.
    EXPECT_EQ(s.prepared, std::vector<Rect>{Rect(-6, -6, 52, 52)});
    // Scaled by 2: the read area is half the clip.
    s.setTransform(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1));
    s.prepared.clear();
    target->clipRect = Rect(0, 0, 100, 50);
    s.drawSelf(*target);
    // Under a scale of 2, the 100 x 50 clip reads the image's 50 x 25, so the region is 50 + 32 =
    // 82 wide and 25 + 32 = 57 high.
    EXPECT_EQ(s.prepared, std::vector<Rect>{Rect(-16, -16, 82, 57)});
}

// A whole-number translation maps the read area without the doubles; the
// region must be the one the mapped pixel centres give, out to the ends of
// the int range.
TEST(ImageDrawComponent, PreparedRegionUnderWholeTranslations)
{
    struct Case {
        const char* name;
        Matrix3 m;
        int imageWidth;
        int originX, originY;
        Rect clip;
        Rect region;
    };
    // In the first case a target pixel at clip x 10..40 is component x 10 - 5 = 5..35 and image x
    // 42..72, so the region starts at 42 - 16 = 26 and is 30 + 32 = 62 wide. Its rows map to image
    // y -5..15 and are cut to 0..15, giving -16 and 47. In the second case component x reaches
    // INT32_MAX and maps to image x 0..127.
    const Case cases[] = {
        {"moved back and down", translation(-37, 12), 100, 5, -3, Rect(10, 4, 30, 20), Rect(26, -16, 62, 47)},
        {"at the end of the range", translation(2147483520.0f, -1000), 200, -2147483520, 1000, Rect(0, 0, 127, 50),
         Rect(-16, -16, 159, 82)},
        {"a half pixel (mapped through the doubles)", translation(10.5f, -3.25f), 100, 0, 0, Rect(0, 0, 200, 100),
         Rect(-16, -12, 132, 79)},
    };
    for (const Case& c : cases) {
        Shown s;
        s.show(pattern(c.imageWidth, 50, false), c.m);
        auto target = nuvo::image::createImageBRGB(200, 100);
        // The target's origin is subtracted from a clip coordinate to get the component
        // coordinate.
        target->originX = c.originX;
        target->originY = c.originY;
        target->clipRect = c.clip;
        s.drawSelf(*target);
        EXPECT_EQ(s.prepared, std::vector<Rect>{c.region}) << c.name;
    }
}

// A component at (30, 40) under a recording root, showing a 100 x 50 picture
// moved by (5, 0), whose picture is swapped through the pending bits.
struct SwapRig {
    RecordingRoot root{Rect(0, 0, 400, 400)};
    Shown* s = new Shown;
    SwapRig()
    {
        s->setPosition(30, 40);
        root.addChild(s);
        s->show(pattern(100, 50, false), translation(5, 0));
    }
    ~SwapRig() { s->release(); }
    bool swap(const ImagePtr& img)
    {
        root.dirty.clear();
        s->pendingImage = img;
        s->pendingImageChanges = nuvo::imagecompo::kPendingImage;
        return s->commitPendingChanges();
    }
};

// A new picture of the same size keeps the worked-out rectangle; one of
// another size, or a transform written straight into the component, does not.
TEST(ImageDrawComponent, NewPictureKeepsTheRectangleOnlyWhileItStillHolds)
{
    SwapRig rig;
    Shown* s = rig.s;
    // The same size keeps the rectangle, but the 32-bit picture clears opaque, and the whole rect
    // is invalidated at (30 + 5, 40).
    EXPECT_TRUE(rig.swap(pattern(100, 50, true)));
    EXPECT_EQ(s->rect, Rect(5, 0, 100, 50));
    EXPECT_FALSE(s->opaque);
    EXPECT_EQ(rig.root.dirty, std::vector<Rect>{Rect(35, 40, 100, 50)});
    // A picture of another size makes the rect be worked out again from the transform.
    EXPECT_TRUE(rig.swap(pattern(60, 80, false)));
    EXPECT_EQ(s->rect, Rect(5, 0, 60, 80));
    EXPECT_TRUE(s->opaque);
    // Writing the transform and its inverse straight into the fields leaves the kept rectangle out
    // of date; the next swap must notice this and give the move of 9.
    s->transform = translation(9, 0);
    Matrix3::invert(s->inverseTransform, s->transform);
    EXPECT_TRUE(rig.swap(pattern(60, 80, false)));
    EXPECT_EQ(s->rect, Rect(9, 0, 60, 80));
}

// The draw tests a transform for a whole-number move once and takes the move
// back as its inverse: Matrix3::invert must give exactly that.
TEST(ImageDrawComponent, InverseOfAWholeMoveIsExactlyTheMoveBack)
{
    // Several moves lie beyond 2^24 or at ±2^31, where a float holds only some whole numbers.
    // Negating a float is exact, so the expected inverse is exact too.
    const float moves[][2] = {{0, 0}, {37, -12}, {-1, 1}, {16777218.0f, -16777216.0f}, {2147483648.0f, -2147483648.0f},
                              {-2147483520.0f, 1000}};
    for (const auto& m : moves) {
        Matrix3 inverse;
        Matrix3::invert(inverse, translation(m[0], m[1]));
        EXPECT_EQ(inverse, translation(-m[0], -m[1])) << m[0] << ", " << m[1];
    }
}

// A new picture of the same size redraws the rectangle, and whatever else the
// owner has pending is committed with it as before: a move, or a rectangle
// written into the owner (the bounds take its place).
TEST(ImageDrawComponent, NewPictureOfTheSameSizeCommitsWithTheOwnersPendingChanges)
{
    SwapRig rig;
    Shown* s = rig.s;
    EXPECT_TRUE(rig.swap(pattern(100, 50, false)));
    EXPECT_EQ(rig.root.dirty, std::vector<Rect>{Rect(35, 40, 100, 50)});

    s->pendingX = 50;
    s->pendingChanges |= nuvo::imagecompo::kPendingX;
    EXPECT_TRUE(rig.swap(pattern(100, 50, false)));
    EXPECT_EQ(s->x, 50);
    EXPECT_EQ(s->rect, Rect(5, 0, 100, 50));
    // The move of x to 50 is invalidated first as the union of old and new rects, (35..155) =
    // width 120, and then the picture's rect at its new place.
    EXPECT_EQ(rig.root.dirty, (std::vector<Rect>{Rect(35, 40, 120, 50), Rect(55, 40, 100, 50)}));

    s->pendingRect = Rect(0, 0, 7, 7);
    s->pendingChanges |= nuvo::imagecompo::kPendingRect;
    EXPECT_TRUE(rig.swap(pattern(100, 50, false)));
    EXPECT_EQ(s->rect, Rect(5, 0, 100, 50));
    EXPECT_EQ(s->pendingChanges, 0);
    // The written rectangle is replaced by the worked-out bounds, and the owner's pending bits are
    // all cleared.
    EXPECT_EQ(rig.root.dirty, std::vector<Rect>{Rect(55, 40, 100, 50)});
}

TEST(ImageDrawComponent, PixelsEqualAProjectiveBlend)
{
    const double a = 0.5;
    const Matrix3 transforms[] = {
        Matrix3::identity(),
        translation(7.25f, -3.5f),
        translation(6, -5),
        translation(-25, 48), // partly outside the target
        Matrix3(float(std::cos(a)), float(std::sin(a)), 0, float(-std::sin(a)), float(std::cos(a)), 0, 30, 5, 1),
        Matrix3(1.2f, 0.1f, 0.002f, -0.2f, 0.9f, 0.001f, 12, 8, 1),
        Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 1), // singular
    };
    for (bool alpha : {false, true})
        for (const Matrix3& m : transforms)
            for (int32_t mode : {0, 3})
                for (int32_t interpolation : {0, 1})
                    for (int32_t opacity : {255, 300, 90}) {
                        Shown s;
                        ImagePtr img = pattern(40, 30, alpha);
                        s.show(img, m, opacity, mode);
                        s.pendingInterpolation = interpolation;
                        s.pendingImageChanges = 0x8000;
                        s.commitPendingChanges();
                        // Both targets start with the same pattern and origin, so the pixels
                        // outside the drawn area must match as well.
                        auto drawn = pattern(90, 70, true);
                        auto expected = pattern(90, 70, true);
                        drawn->originX = expected->originX = 3;
                        drawn->originY = expected->originY = 2;
                        s.drawSelf(*drawn);
                        expected->blendProjective(img.get(), m, 0, 0, 40, 30, std::min(opacity, 255), mode,
                                                  interpolation == 1);
                        EXPECT_TRUE(samePixels(*drawn, *expected))
                            << "alpha " << alpha << " mode " << mode << " interpolation " << interpolation
                            << " opacity " << opacity;
                    }
}

TEST(ImageDrawComponent, WholeMovesLandWhereTheProjectiveDrawPutsThem)
{
    // From 2^23 on a float holds no corner with its half, and the projective
    // draw rounds an odd corner to the even one beside it.
    for (float t : {4194303.0f, 4194305.0f, 8388607.0f, 8388609.0f, -8388609.0f, 16777216.0f})
        for (bool alpha : {false, true})
            for (bool part : {false, true})
                for (int32_t mode : {0, 3})
                    for (int32_t interpolation : {0, 1}) {
                        Shown s;
                        ImagePtr img = pattern(40, 30, alpha);
                        // These pending values and bits are set before show, which ORs its own
                        // bits onto them, so one commit applies them all.
                        s.pendingUseSourceRect = part;
                        s.pendingSourceX = 3;
                        s.pendingSourceY = 2;
                        s.pendingSourceWidth = 30;
                        s.pendingSourceHeight = 20;
                        s.pendingInterpolation = interpolation;
                        s.pendingImageChanges = nuvo::imagecompo::kPendingUseSourceRect |
                                                nuvo::imagecompo::kPendingSourceX | nuvo::imagecompo::kPendingSourceY |
                                                nuvo::imagecompo::kPendingSourceWidth |
                                                nuvo::imagecompo::kPendingSourceHeight |
                                                nuvo::imagecompo::kPendingInterpolation;
                        const Matrix3 m = translation(t, 7);
                        s.show(img, m, 200, mode);
                        auto drawn = pattern(90, 70, true);
                        auto expected = pattern(90, 70, true);
                        // The target's pixels start just before the corner.
                        drawn->originX = expected->originX = -(int32_t(t) - 10);
                        drawn->clipRect = expected->clipRect = Rect(0, 0, 90, 70);
                        s.drawSelf(*drawn);
                        // The expected blend uses the component's own source rectangle, whether
                        // the source is a part of the image or the whole of it.
                        const Rect src = s.getSourceRect();
                        expected->blendProjective(img.get(), m, src.x, src.y, src.width, src.height, 200, mode,
                                                  interpolation == 1);
                        EXPECT_TRUE(samePixels(*drawn, *expected))
                            << "move " << t << " alpha " << alpha << " part " << part << " mode " << mode
                            << " interpolation " << interpolation;
                    }
}

TEST(ImageDrawComponent, UnusableTransformsStaySafe)
{
    // The cases cover NaN, infinities, moves beyond the int range, huge scales with a huge move,
    // and a matrix whose last column is almost all zero.
    const Matrix3 transforms[] = {
        Matrix3(1, 0, 0, 0, 1, 0, kNaN, 0, 1),
        Matrix3(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN),
        Matrix3(INFINITY, 0, 0, 0, -INFINITY, 0, 0, 0, 1),
        translation(3e9f, -3e9f),
        Matrix3(1e30f, 0, 0, 0, 1e30f, 0, -1e30f, 0, 1),
        Matrix3(1, 0, 1e-30f, 0, 1, 0, 0, 0, 0),
    };
    for (const Matrix3& m : transforms) {
        Shown s;
        ImagePtr img = pattern(20, 20, true);
        s.show(img, m);
        s.hitOpacity = 1;
        // The results are not checked; these calls with extreme points must simply complete under
        // every such transform.
        s.hitTest(0, 0);
        s.hitTest(INT32_MAX, INT32_MIN);
        s.mapToImage(INT32_MIN, INT32_MAX);
        s.mapFromImage(INT32_MAX, INT32_MIN);
        EXPECT_FALSE(s.opaque);
        auto target = pattern(40, 40, true);
        auto untouched = pattern(40, 40, true);
        s.drawSelf(*target);
        // Nothing may be drawn: the target must still equal an untouched copy of the same pattern.
        EXPECT_TRUE(samePixels(*target, *untouched));
    }
    // A singular matrix is its own inverse, so points still map.
    Shown s;
    s.show(pattern(20, 20, false), Matrix3(0, 0, 0, 0, 0, 0, 4, 6, 1));
    EXPECT_EQ(s.inverseTransform, Matrix3(0, 0, 0, 0, 0, 0, 4, 6, 1));
    // The inverse keeps only its move, so every point maps to (4, 6).
    EXPECT_EQ(s.mapToImage(100, 200), Point(4, 6));
}

// The compositor's dirty areas: kept apart and merged as the screen keeps its
// own, each repainted from the front-most opaque child over it. Whatever the
// children did, the image after a series of ticks must be, byte for byte,
// the image a full compose of the final state gives.
#include "tests/ui/component_test_kit.h"

#include "image/ImageMemory.h"
#include "ui/compo/ComponentCompositor.h"
#include "ui/compo/DirtyRectList.h"
#include "ui/compo/ImageDrawComponent.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace uitest;
using nuvo::image::Image;
using nuvo::image::ImagePtr;
using nuvo::imagecompo::ComponentCompositor;
using nuvo::imagecompo::ImageDrawComponent;
using nuvo::imagecompo::Matrix3;

namespace {

// A picture whose neighbouring pixels all differ; with alpha, the alpha runs
// through 0, translucent values and 255.
ImagePtr picture(int w, int h, bool alpha, int seed)
{
    ImagePtr img = alpha ? ImagePtr(nuvo::image::createImageBARGB(w, h, true)) : nuvo::image::createImageBRGB(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->getPixelAddress(x, y);
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + seed * 3);
            p[2] = uint8_t(x * y + seed * 11);
            if (alpha)
                p[3] = x % 9 == 0 ? 0 : y % 7 == 0 ? 255 : uint8_t(30 + (x * 13 + y * 7 + seed) % 200);
        }
    return img;
}

struct Pictures {
    ImagePtr backdrop = picture(240, 180, false, 1);
    ImagePtr iconA = picture(32, 32, false, 2);
    ImagePtr iconB = picture(32, 32, false, 3);
    ImagePtr spriteA = picture(32, 32, true, 4);
    ImagePtr spriteB = picture(32, 32, true, 5);
};

const Pictures& pics()
{
    static const Pictures p;
    return p;
}

// A rectangle filled with a colour at an opacity (opaque at 255); it may
// hold children and logs its name when drawn.
class Box : public InputableComponent {
public:
    Box(std::string n, const Rect& r, uint32_t c, int32_t op, PaintLog* l) : name(std::move(n)), colour(c), opacity(op), log(l)
    {
        rect = r;
        visible = true;
        opaque = op == 255;
    }
    void drawSelf(Image& image) override
    {
        if (log)
            log->painted.push_back(name);
        image.fillRect(rect.x, rect.y, rect.width, rect.height, colour, opacity);
    }
    void recolour(uint32_t c)
    {
        colour = c;
        invalidate();
    }
    std::string name;
    uint32_t colour;
    int32_t opacity;
    PaintLog* log;
};

// An owner that hides its children and hands what they report to its
// compositor, as a composite layer does.
class ComposedOwner : public InputableComponent {
public:
    ComposedOwner()
    {
        visible = true;
        childrenVisible = false;
        hitTestHiddenChildren = true;
    }
    void childInvalidated(const Rect& r, Component*) override
    {
        if (compositor)
            compositor->addDirtyRect(r);
    }
    ComponentCompositor* compositor = nullptr;
};

struct Scene {
    Scene()
    {
        owner.compositor = &compositor;
        compositor.attach(&owner);
    }

    ImageDrawComponent* image(Component* parent, const ImagePtr& pic, int32_t x, int32_t y,
                              const Matrix3& m = Matrix3::identity(), bool smooth = false)
    {
        auto* c = new ImageDrawComponent;
        c->visible = true;
        c->pendingImage = pic;
        c->pendingTransform = m;
        c->pendingInterpolation = smooth ? 1 : 0;
        c->pendingImageChanges = nuvo::imagecompo::kPendingImage | nuvo::imagecompo::kPendingTransform |
                                 nuvo::imagecompo::kPendingInterpolation;
        c->commitPendingChanges();
        c->setPosition(x, y);
        parent->addChild(c);
        c->release();
        images.push_back(c);
        return c;
    }
    Box* box(Component* parent, const Rect& r, int32_t x, int32_t y, uint32_t colour, int32_t op,
             bool clip = true)
    {
        auto* b = new Box("box" + std::to_string(boxes.size()), r, colour, op, &log);
        b->clipChildren = clip;
        b->setPosition(x, y);
        parent->addChild(b);
        b->release();
        boxes.push_back(b);
        return b;
    }
    static void show(ImageDrawComponent* c, const ImagePtr& pic)
    {
        c->pendingImage = pic;
        c->pendingImageChanges |= nuvo::imagecompo::kPendingImage;
        c->commitPendingChanges();
    }
    static void swap(ImageDrawComponent* c, const ImagePtr& a, const ImagePtr& b) { show(c, c->image == a ? b : a); }
    static void setOpacity(ImageDrawComponent* c, int32_t op)
    {
        c->pendingOpacity = op;
        c->pendingImageChanges |= nuvo::imagecompo::kPendingOpacity;
        c->commitPendingChanges();
    }
    static void moveBy(Component* c, int32_t dx, int32_t dy) { c->setPosition(c->x + dx, c->y + dy); }

    ImageDrawComponent* img(size_t i) const { return images.at(i); }

    ComponentCompositor compositor; // outlives the owner, which reports to it while it goes
    ComposedOwner owner;
    std::vector<ImageDrawComponent*> images;
    std::vector<Box*> boxes;
    PaintLog log;
};

::testing::AssertionResult sameImage(const Image& got, const Image& want)
{
    if (got.getFormat() != want.getFormat() || got.width != want.width || got.height != want.height ||
        got.originX != want.originX || got.originY != want.originY)
        return ::testing::AssertionFailure()
               << "format " << got.getFormat() << " " << got.width << " x " << got.height << " at " << got.originX
               << ", " << got.originY << "; a full compose gives format " << want.getFormat() << " " << want.width
               << " x " << want.height << " at " << want.originX << ", " << want.originY;
    const int bpp = got.getBytesPerPixel();
    for (int y = 0; y < got.height; ++y) {
        const uint8_t* a = got.getPixelAddress(0, y);
        const uint8_t* b = want.getPixelAddress(0, y);
        if (std::memcmp(a, b, size_t(got.width) * bpp) == 0)
            continue;
        int x = 0;
        while (std::memcmp(a + x * bpp, b + x * bpp, size_t(bpp)) == 0)
            ++x;
        return ::testing::AssertionFailure() << "first differing pixel at (" << x - got.originX << ", "
                                             << y - got.originY << ") in client coordinates";
    }
    return ::testing::AssertionSuccess();
}

struct TickCase {
    const char* name;
    std::function<void(Scene&)> build;
    std::vector<std::function<void(Scene&)>> ticks;
};

const Matrix3 kTurned(0, 1, 0, -1, 0, 0, 32, 0, 1);     // 90 degrees, exact
const Matrix3 kScaled(1.5f, 0, 0, 0, 1.5f, 0, 0, 0, 1);  // 48 x 48, smoothed
const Matrix3 kNudged(1, 0, 0, 0, 1, 0, 0.4f, 0.3f, 1); // under half a pixel: still exact

std::vector<TickCase> tickCases()
{
    static const Pictures& p = pics();
    return {
        {"OpaqueIconsSwapPicturesOverABackdrop",
         [](Scene& s) {
             s.image(&s.owner, p.backdrop, 0, 0);
             for (int i = 0; i < 4; ++i)
                 s.image(&s.owner, p.iconA, 10 + i * 50, 10 + (i % 2) * 90);
             s.image(&s.owner, p.spriteA, 50, 20); // over the first two icons' gap and the second one
         },
         {[](Scene& s) {
              for (size_t i = 1; i <= 4; ++i)
                  Scene::swap(s.img(i), p.iconA, p.iconB);
          },
          [](Scene& s) {
              for (size_t i = 1; i <= 4; ++i)
                  Scene::swap(s.img(i), p.iconA, p.iconB);
              Scene::moveBy(s.img(5), 3, 1);
          },
          [](Scene& s) {
              Scene::swap(s.img(2), p.iconA, p.iconB);
              Scene::swap(s.img(5), p.spriteA, p.spriteB);
          }}},
        {"TranslucentSpritesFannedOutAndMoved",
         [](Scene& s) {
             s.image(&s.owner, p.backdrop, 0, 0);
             for (int i = 0; i < 6; ++i)
                 s.image(&s.owner, p.spriteA, 40 + i * 12, 60);
         },
         {[](Scene& s) {
              for (size_t i = 1; i <= 6; ++i)
                  Scene::moveBy(s.img(i), 1, 0);
          },
          [](Scene& s) {
              for (size_t i = 1; i <= 6; ++i)
                  Scene::moveBy(s.img(i), -1, int32_t(i % 3));
          },
          [](Scene& s) {
              for (size_t i = 1; i <= 6; i += 2)
                  Scene::swap(s.img(i), p.spriteA, p.spriteB);
          }}},
        {"NoBackdropClearsWhereNothingOpaqueCovers",
         [](Scene& s) {
             s.image(&s.owner, p.spriteA, 0, 0);
             s.image(&s.owner, p.iconA, 20, 20);
             s.image(&s.owner, p.spriteB, 40, 30);
             s.image(&s.owner, p.iconB, 100, 60);
             s.image(&s.owner, p.spriteA, 110, 70);
         },
         {[](Scene& s) {
              Scene::moveBy(s.img(1), 5, 2); // an opaque icon leaves translucent ground
              Scene::swap(s.img(3), p.iconA, p.iconB);
          },
          [](Scene& s) {
              Scene::moveBy(s.img(2), 2, -3); // a sprite moves over an icon
              Scene::swap(s.img(4), p.spriteA, p.spriteB);
          },
          [](Scene& s) {
              Scene::moveBy(s.img(3), -20, -10);
              Scene::moveBy(s.img(0), 1, 1);
          }}},
        {"NestedInAClippingContainer",
         [](Scene& s) {
             s.image(&s.owner, p.backdrop, 0, 0);
             Box* holder = s.box(&s.owner, Rect(0, 0, 80, 70), 30, 20, 0x336699, 120);
             s.image(holder, p.iconA, 60, 50); // partly outside the container: clipped
             s.image(holder, p.spriteA, 10, 10);
             s.image(&s.owner, p.spriteB, 95, 75); // over the clipped corner
         },
         {[](Scene& s) {
              Scene::moveBy(s.img(1), -4, -3);
              Scene::swap(s.img(1), p.iconA, p.iconB);
          },
          [](Scene& s) {
              Scene::moveBy(s.boxes[0], 7, 5);
              Scene::moveBy(s.img(2), 30, 0);
          },
          [](Scene& s) {
              s.boxes[0]->recolour(0x993311);
              Scene::moveBy(s.img(1), 20, 20); // mostly clipped away
          }}},
        {"OpaqueChildReachingOutOfANonClippingContainer",
         [](Scene& s) {
             Box* holder = s.box(&s.owner, Rect(0, 0, 40, 40), 0, 0, 0x204060, 255, false);
             s.image(holder, p.iconA, 30, 30);
             s.image(holder, p.spriteA, 50, 10);
             s.image(&s.owner, p.spriteB, 20, 45);
         },
         {[](Scene& s) {
              Scene::moveBy(s.img(0), 10, 6);
              Scene::swap(s.img(0), p.iconA, p.iconB);
          },
          [](Scene& s) {
              Scene::moveBy(s.boxes[0], 3, 2);
              Scene::moveBy(s.img(2), -5, 0);
          }}},
        {"HiddenAndShownAgain",
         [](Scene& s) {
             s.image(&s.owner, p.spriteA, 0, 0);
             s.image(&s.owner, p.iconA, 8, 8);
             Box* group = s.box(&s.owner, Rect(0, 0, 60, 40), 30, 30, 0x808080, 255);
             s.image(group, p.spriteB, 5, 5);
             s.image(&s.owner, p.iconB, 70, 0);
         },
         {[](Scene& s) { s.img(1)->setVisible(false); },
          [](Scene& s) {
              s.img(1)->setVisible(true);
              s.boxes[0]->setVisible(false);
          },
          [](Scene& s) {
              Scene::moveBy(s.boxes[0], -10, 4); // moved while hidden
              s.img(3)->setVisible(false);
          },
          [](Scene& s) { s.boxes[0]->setVisible(true); }}},
        {"OpacityAndOrderChange",
         [](Scene& s) {
             s.image(&s.owner, p.backdrop, 0, 0);
             s.image(&s.owner, p.iconA, 20, 20);
             s.image(&s.owner, p.spriteA, 30, 30);
             s.image(&s.owner, p.iconB, 40, 25);
         },
         {[](Scene& s) { Scene::setOpacity(s.img(3), 140); },
          [](Scene& s) { s.img(2)->setZOrder(-1); },
          [](Scene& s) {
              Scene::setOpacity(s.img(3), 255);
              Scene::swap(s.img(1), p.iconA, p.iconB);
          }}},
        {"ChildrenFarApart",
         [](Scene& s) {
             s.image(&s.owner, p.iconA, 0, 0);
             s.image(&s.owner, p.spriteA, 900, 600);
             s.image(&s.owner, p.iconB, 880, 20);
         },
         {[](Scene& s) {
              Scene::swap(s.img(0), p.iconA, p.iconB);
              Scene::moveBy(s.img(1), -2, 3);
              Scene::swap(s.img(2), p.iconA, p.iconB);
          },
          [](Scene& s) {
              Scene::moveBy(s.img(0), 4, 4); // the area shrinks: a new image
              Scene::swap(s.img(1), p.spriteA, p.spriteB);
          }}},
        {"TurnedScaledAndNudgedPictures",
         [](Scene& s) {
             s.image(&s.owner, p.backdrop, 0, 0);
             s.image(&s.owner, p.iconA, 10, 10, kTurned);
             s.image(&s.owner, p.iconA, 60, 10, kScaled, true);
             s.image(&s.owner, p.iconA, 120, 10, kNudged, true);
             s.image(&s.owner, p.spriteA, 30, 30);
             for (size_t i = 1; i <= 3; ++i)
                 EXPECT_TRUE(s.img(i)->opaque) << i;
         },
         {[](Scene& s) {
              for (size_t i = 1; i <= 3; ++i)
                  Scene::swap(s.img(i), p.iconA, p.iconB);
          },
          [](Scene& s) {
              for (size_t i = 1; i <= 3; ++i)
                  Scene::swap(s.img(i), p.iconA, p.iconB);
              Scene::moveBy(s.img(4), 40, 0);
          },
          [](Scene& s) { Scene::moveBy(s.img(2), -1, 1); }}},
        {"ChildrenReachingOutOfTheirContainers",
         [](Scene& s) {
             s.image(&s.owner, p.backdrop, 0, 0);
             Box* outer = s.box(&s.owner, Rect(0, 0, 20, 20), 10, 10, 0x204060, 255, false);
             Box* inner = s.box(outer, Rect(0, 0, 10, 10), 5, 5, 0x604020, 128, false);
             s.image(inner, p.iconA, 120, 90); // far outside both containers' rectangles
             s.image(outer, p.spriteA, 150, 20);
             s.image(&s.owner, p.iconB, 60, 60);
         },
         {[](Scene& s) { Scene::swap(s.img(1), p.iconA, p.iconB); },
          [](Scene& s) {
              Scene::moveBy(s.img(1), -3, 2);
              Scene::swap(s.img(2), p.spriteA, p.spriteB);
          },
          [](Scene& s) { Scene::moveBy(s.boxes[1], 4, 0); }}},
        {"RemovedAndAdded",
         [](Scene& s) {
             s.image(&s.owner, p.backdrop, 0, 0);
             s.image(&s.owner, p.iconA, 30, 30);
             s.image(&s.owner, p.spriteA, 40, 40);
         },
         {[](Scene& s) { s.owner.removeChild(s.img(1)); },
          [](Scene& s) {
              s.image(&s.owner, p.iconB, 35, 50);
              s.image(&s.owner, p.spriteB, 200, 150); // grows the area
          },
          [](Scene& s) { s.owner.removeChild(s.img(4)); }}},
    };
}

class CompositorTicks : public ::testing::TestWithParam<size_t> {};

TEST_P(CompositorTicks, EveryTickGivesTheImageOfAFullCompose)
{
    const TickCase c = tickCases()[GetParam()];
    Scene s;
    c.build(s);
    s.compositor.update();
    for (size_t t = 0; t < c.ticks.size(); ++t) {
        c.ticks[t](s);
        s.compositor.update();
        ComponentCompositor fresh;
        fresh.attach(&s.owner);
        fresh.update();
        ASSERT_TRUE(s.compositor.getImage() && fresh.getImage());
        EXPECT_TRUE(sameImage(*s.compositor.getImage(), *fresh.getImage())) << "after tick " << t + 1;
        EXPECT_TRUE(s.compositor.getDirtyRects().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, CompositorTicks, ::testing::Range(size_t(0), tickCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(tickCases()[info.param].name);
                         });

// What each tick paints: only the reported areas, each from the front-most
// opaque child over it.
struct PaintingFixture : ::testing::Test {
    PaintingFixture()
    {
        backdrop = s.box(&s.owner, Rect(0, 0, 300, 200), 0, 0, 0x102030, 255);
        left = s.box(&s.owner, Rect(0, 0, 30, 30), 10, 10, 0x405060, 255);
        right = s.box(&s.owner, Rect(0, 0, 30, 30), 250, 150, 0x708090, 255);
        glass = s.box(&s.owner, Rect(0, 0, 30, 30), 25, 25, 0xA0B0C0, 100); // over left's corner
        backdrop->name = "backdrop";
        left->name = "left";
        right->name = "right";
        glass->name = "glass";
        s.compositor.update();
        s.log.painted.clear();
    }
    Scene s;
    Box* backdrop;
    Box* left;
    Box* right;
    Box* glass;
};

TEST_F(PaintingFixture, FarApartAreasStaySeparateAndPaintNothingUnderAnOpaqueChild)
{
    left->recolour(0x111111);
    right->recolour(0x222222);
    ASSERT_EQ(s.compositor.getDirtyRects().size(), 2u);
    EXPECT_EQ(s.compositor.getDirtyRect(), Rect(10, 10, 270, 170)); // their union
    const auto before = s.compositor.getImage();
    const uint32_t between = before->getPixel(150, 100);
    s.compositor.update();
    EXPECT_EQ(s.compositor.getImage(), before);
    // left's area reaches under the glass, which is painted over it; the
    // backdrop under either area is not painted at all.
    EXPECT_EQ(s.log.joined(), "leftglassright");
    EXPECT_EQ(before->getPixel(150, 100), between);
    EXPECT_EQ(before->getPixel(20, 20) & 0xFFFFFF, 0x111111u);
    EXPECT_EQ(before->getPixel(260, 160) & 0xFFFFFF, 0x222222u);
}

TEST_F(PaintingFixture, OverlappingAreasMergeOnlyWhenTheyStartAtTheSameComponent)
{
    // Two overlapping areas over left: one bounding rectangle, painted once.
    s.compositor.addDirtyRect(Rect(12, 12, 8, 8));
    s.compositor.addDirtyRect(Rect(14, 12, 8, 8));
    s.compositor.update();
    EXPECT_EQ(s.log.joined(), "left");

    // One area over left, one beside it over the backdrop: they overlap and
    // their bounds cost no more, but they start apart and stay apart.
    s.log.painted.clear();
    s.compositor.addDirtyRect(Rect(12, 12, 10, 10));
    s.compositor.addDirtyRect(Rect(0, 12, 15, 10));
    s.compositor.update();
    EXPECT_EQ(s.log.joined(), "leftbackdropleft");
}

TEST_F(PaintingFixture, TranslucentAreaWithoutOpaqueGroundIsClearedFirst)
{
    backdrop->setVisible(false);
    s.compositor.update(); // the gaps need alpha now: a new image
    ASSERT_EQ(s.compositor.getImage()->getFormat(), nuvo::image::kFormatArgb);
    s.log.painted.clear();
    glass->recolour(0x0000FF);
    s.compositor.update();
    // Where the glass lies over nothing it is drawn once onto a cleared
    // image, not onto its own earlier colour.
    EXPECT_EQ(s.compositor.getImage()->getAlpha(50, 50), 100);
    EXPECT_EQ(s.log.joined(), "leftglass");
}

TEST_F(PaintingFixture, AnAreaReachingOnlyAnOutlyingChildOfAContainerPaintsIt)
{
    // The container's own rectangle is far from the area; its child is not.
    Box* holder = s.box(&s.owner, Rect(0, 0, 10, 10), 200, 20, 0x303030, 255, false);
    holder->name = "holder";
    Box* outlier = s.box(holder, Rect(0, 0, 20, 20), -150, 100, 0x445566, 255);
    outlier->name = "outlier";
    s.compositor.update();
    s.log.painted.clear();
    outlier->recolour(0x778899);
    s.compositor.update();
    EXPECT_EQ(s.log.joined(), "outlier");
    EXPECT_EQ(s.compositor.getImage()->getPixel(55, 125) & 0xFFFFFF, 0x778899u);
    // A translucent one is painted over what lies under it, nothing else.
    outlier->opacity = 128;
    outlier->opaque = false;
    outlier->recolour(0x000000);
    s.compositor.update();
    EXPECT_EQ(s.log.joined(), "outlierbackdropoutlier");
}

// A box that, drawn, takes another child out of its parent (which releases it).
class Remover : public Box {
public:
    using Box::Box;
    void drawSelf(Image& image) override
    {
        Box::drawSelf(image);
        if (victim) {
            Component* v = victim;
            victim = nullptr;
            v->getParent()->removeChild(v);
        }
    }
    Component* victim = nullptr;
};

TEST_F(PaintingFixture, AChildRemovingASiblingWhileDrawingLeavesItUnpainted)
{
    auto* remover = new Remover("remover", Rect(0, 0, 30, 30), 0x990000, 128, &s.log);
    remover->setPosition(100, 100);
    s.owner.addChild(remover);
    remover->release();
    Box* victim = s.box(&s.owner, Rect(0, 0, 30, 30), 110, 110, 0x009900, 128);
    victim->name = "victim";
    Box* after = s.box(&s.owner, Rect(0, 0, 10, 10), 105, 105, 0x000099, 128);
    after->name = "after";
    s.compositor.update();
    s.log.painted.clear();
    remover->victim = victim; // gone once the remover has drawn
    s.compositor.addDirtyRect(Rect(100, 100, 40, 40));
    s.compositor.addDirtyRect(Rect(104, 104, 2, 2)); // inside the first: dropped
    s.compositor.addDirtyRect(Rect(280, 10, 10, 10)); // apart: painted after the change
    s.compositor.update();
    EXPECT_EQ(s.log.joined(), "backdropremoverafterbackdrop");
    EXPECT_EQ(s.owner.getChildCount(), 6u);
}

TEST_F(PaintingFixture, TooManyAreasCollapseIntoTheirBounds)
{
    for (int i = 0; i < 129; ++i)
        s.compositor.addDirtyRect(Rect(i * 2, 100, 1, 1));
    ASSERT_EQ(s.compositor.getDirtyRects().size(), 1u);
    EXPECT_EQ(s.compositor.getDirtyRects()[0], Rect(0, 100, 257, 1));
    // Areas inside an entry are dropped; one holding an entry takes its place.
    s.compositor.addDirtyRect(Rect(5, 100, 3, 1));
    s.compositor.addDirtyRect(Rect(0, 90, 300, 20));
    EXPECT_EQ(s.compositor.getDirtyRects().size(), 1u);
    EXPECT_EQ(s.compositor.getDirtyRect(), Rect(0, 90, 300, 20));
}

TEST_F(PaintingFixture, AreasReachingOutOfTheImageAreCutToItBeforeTheirStartsAreFound)
{
    Box* edge = s.box(&s.owner, Rect(0, 0, 30, 30), 270, 0, 0x556677, 255); // on the area's right edge
    edge->name = "edge";
    s.compositor.update();
    s.log.painted.clear();
    // The first lies inside; the second, cut to the area, lies over the
    // edge box alone, which is where its painting starts.
    s.compositor.addDirtyRect(Rect(12, 12, 8, 8));
    s.compositor.addDirtyRect(Rect(280, 5, 60, 10));
    s.compositor.update();
    EXPECT_EQ(s.log.joined(), "leftedge");
    EXPECT_TRUE(s.compositor.getDirtyRects().empty());
}

// The merge of a list of areas, each starting at the same component: the
// areas that overlap merge when their bounds cost no more than the two,
// whatever the order they came in.
struct MergeCase {
    const char* name;
    std::vector<Rect> added;
    std::vector<Rect> merged; // in the list's order
};

TEST(DirtyRectListMerge, OverlappingAreasMergeInAnyOrderAndOthersStay)
{
    const MergeCase cases[] = {
        {"apart in a row", {Rect(0, 0, 10, 10), Rect(14, 0, 10, 10), Rect(28, 0, 10, 10)},
         {Rect(0, 0, 10, 10), Rect(14, 0, 10, 10), Rect(28, 0, 10, 10)}},
        {"touching edges do not overlap", {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), Rect(0, 10, 10, 10)},
         {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), Rect(0, 10, 10, 10)}},
        {"reported right to left", {Rect(20, 0, 10, 10), Rect(40, 30, 10, 10), Rect(12, 0, 10, 10)},
         {Rect(12, 0, 18, 10), Rect(40, 30, 10, 10)}},
        {"overlapping columns, rows apart", {Rect(0, 0, 10, 10), Rect(5, 20, 10, 10)},
         {Rect(0, 0, 10, 10), Rect(5, 20, 10, 10)}},
        // Between the wide area and the one it overlaps, by their left
        // edges, lies one it does not: the search goes on past it.
        {"an overlap past a miss", {Rect(0, 0, 100, 10), Rect(20, 50, 5, 5), Rect(90, 2, 20, 8)},
         {Rect(0, 0, 110, 10), Rect(20, 50, 5, 5)}},
        {"same left edges", {Rect(0, 20, 10, 10), Rect(0, 0, 10, 10), Rect(0, 5, 10, 10)},
         {Rect(0, 20, 10, 10), Rect(0, 0, 10, 15)}},
        // Edges beyond the int range overlap nothing in the pairwise test,
        // whose answer stands.
        {"edges beyond the int range",
         {Rect(INT32_MAX - 20, 0, 30, 10), Rect(INT32_MAX - 25, 0, 10, 10), Rect(0, INT32_MAX - 4, 10, 10)},
         {Rect(INT32_MAX - 20, 0, 30, 10), Rect(INT32_MAX - 25, 0, 10, 10), Rect(0, INT32_MAX - 4, 10, 10)}},
    };
    for (const MergeCase& c : cases) {
        nuvo::imagecompo::DirtyRectList list;
        int64_t area = 0;
        for (const Rect& r : c.added)
            list.add(r);
        std::vector<Component*> starts;
        list.merge([](const Rect&) -> Component* { return nullptr; }, &starts);
        EXPECT_EQ(list.rects(), c.merged) << c.name;
        for (const Rect& r : list.rects())
            area += int64_t(r.width) * r.height;
        EXPECT_EQ(list.area(), area) << c.name;
        EXPECT_EQ(starts.size(), list.size()) << c.name;
    }
}

} // namespace

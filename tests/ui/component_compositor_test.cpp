/*
 * Tests how ComponentCompositor paints the children of an attached owner into one image that spans
 * their bounds. The image is 24-bit only when opaque children cover that area without gaps, and
 * its origin shifts when children reach into negative coordinates. Later updates either redraw
 * just the dirty part in place or build a new image when the format must change. The fixture makes
 * an owner that paints nothing itself, attaches the compositor, and adds Tile children that log
 * each paint. Each test changes tiles or adds dirty rectangles, calls update(), then checks the
 * image, area, pixels and paint log.
 */
#include "tests/ui/component_test_kit.h"

#include "image/ImageMemory.h"
#include "platform/util/Report.h"
#include "ui/compo/ComponentCompositor.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace uitest;
using nuvo::image::Image;
using nuvo::imagecompo::ComponentCompositor;

namespace {

// Draws its rectangle with a colour at an opacity (translucent draws add up
// when the image is not cleared), logging its name.
class Tile : public InputableComponent {
public:
    Tile(std::string n, const Rect& r, uint32_t c, PaintLog* l, int32_t op = 255)
        : name(std::move(n)), colour(c), opacity(op), log(l)
    {
        rect = r;
        visible = true;
        // Only a full 255 marks the tile opaque, and opacity decides whether the compositor can
        // treat it as covering its rectangle.
        opaque = op == 255;
    }
    void drawSelf(Image& image) override
    {
        log->painted.push_back(name);
        image.fillRect(rect.x, rect.y, rect.width, rect.height, colour, opacity);
    }
    std::string name;
    uint32_t colour;
    int32_t opacity;
    PaintLog* log;
};

// Keeps every reported line, so a test can count how many reports one situation produces.
class Capture : public nuvo::util::Output {
public:
    void write(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// An owner that hides its children from normal painting, as a composite does.
struct CompositorFixture : ::testing::Test {
    CompositorFixture()
    {
        // The owner's own rectangle is empty, so the compositor's area comes from the children
        // alone.
        owner.rect = Rect(0, 0, 0, 0);
        owner.visible = true;
        owner.childrenVisible = false;
        // Keeps the hidden children reachable by hit testing even though normal painting skips
        // them.
        owner.hitTestHiddenChildren = true;
        compositor.attach(&owner);
    }
    Tile* add(const std::string& name, const Rect& r, int32_t x, int32_t y, uint32_t colour, int32_t op = 255)
    {
        auto* t = new Tile(name, r, colour, &log, op);
        t->setPosition(x, y);
        owner.addChild(t);
        // After addChild the owner holds the tile's remaining reference, so the returned pointer
        // stays valid only while the tile stays attached.
        t->release();
        return t;
    }
    // Both helpers take owner coordinates. In the origin test pixel(-20, -10) reads the first
    // tile's colour, although the image itself starts at zero.
    uint32_t pixel(int x, int y) const { return compositor.getImage()->getPixel(x, y); }
    int alpha(int x, int y) const { return compositor.getImage()->getAlpha(x, y); }

    InputableComponent owner;
    ComponentCompositor compositor;
    PaintLog log;
};

} // namespace

TEST_F(CompositorFixture, OpaqueChildrenSideBySideGiveA24BitImage)
{
    // Two opaque 100 x 100 tiles side by side cover the whole 200 x 100 area with no gap, which is
    // what allows an RGB image.
    add("a", Rect(0, 0, 100, 100), 0, 0, 0x102030);
    add("b", Rect(0, 0, 100, 100), 100, 0, 0x405060);
    compositor.update();
    const auto& img = compositor.getImage();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getFormat(), nuvo::image::kFormatRgb);
    EXPECT_EQ(img->width, 200);
    EXPECT_EQ(img->height, 100);
    EXPECT_EQ(img->originX, 0);
    EXPECT_EQ(img->originY, 0);
    EXPECT_EQ(compositor.getArea(), Rect(0, 0, 200, 100));
    EXPECT_EQ(pixel(50, 50) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(pixel(150, 50) & 0xFFFFFF, 0x405060u);
    EXPECT_EQ(log.joined(), "ab");
    // A completed update leaves no dirty area behind.
    EXPECT_TRUE(compositor.getDirtyRect().isEmpty());

    // An empty dirty area with an image: nothing happens.
    compositor.update();
    EXPECT_EQ(log.joined(), "ab");
    // The same image object survives, and neither tile was asked to draw again.
    EXPECT_EQ(compositor.getImage(), img);
}

TEST_F(CompositorFixture, AreaStartsAtTheChildrenAndMovesTheOrigin)
{
    // a spans (-20, -10) to (30, 40) and b spans (30, 40) to (80, 90), so their union starts at
    // (-20, -10) and is 100 x 100. The origin is the negated corner.
    add("a", Rect(0, 0, 50, 50), -20, -10, 0x112233);
    add("b", Rect(0, 0, 50, 50), 30, 40, 0x445566);
    compositor.update();
    EXPECT_EQ(compositor.getArea(), Rect(-20, -10, 100, 100));
    const auto& img = compositor.getImage();
    EXPECT_EQ(img->originX, 20);
    EXPECT_EQ(img->originY, 10);
    EXPECT_EQ(img->getFormat(), nuvo::image::kFormatArgb); // gaps between the two
    EXPECT_EQ(pixel(-20, -10) & 0xFFFFFF, 0x112233u);
    // (40, -10) lies right of a and above b, a gap that stays fully transparent.
    EXPECT_EQ(alpha(40, -10), 0);
    EXPECT_EQ(pixel(79, 89) & 0xFFFFFF, 0x445566u);
}

TEST_F(CompositorFixture, BoundsAndOpaqueCoverFollowTheFlags)
{
    Tile* a = add("a", Rect(0, 0, 100, 100), 0, 0, 1);
    Tile* hidden = add("h", Rect(0, 0, 10, 10), 500, 500, 1);
    hidden->visible = false;
    Tile* b = add("b", Rect(0, 0, 100, 100), 50, 0, 1);
    // The tile hidden at (500, 500) is left out of the bounds. a spans 0..100 and b spans 50..150,
    // which gives 150 x 100.
    EXPECT_EQ(ComponentCompositor::childrenBounds(&owner, false), Rect(0, 0, 150, 100));
    EXPECT_EQ(ComponentCompositor::childrenBounds(&owner, true), Rect(0, 0, 0, 0)); // hides its children
    // A null owner yields a default rectangle rather than the empty one at the origin.
    EXPECT_EQ(ComponentCompositor::childrenBounds(nullptr, true), Rect());
    // One component covering, or several together.
    EXPECT_TRUE(ComponentCompositor::childrenOpaqueOver(&owner, Rect(60, 10, 80, 80), false));
    EXPECT_FALSE(ComponentCompositor::childrenOpaqueOver(&owner, Rect(0, 0, 150, 100), false));
    // childrenCoverOpaquely accepts several children together. One more column at x 150 lies
    // outside both tiles.
    EXPECT_TRUE(ComponentCompositor::childrenCoverOpaquely(&owner, Rect(0, 0, 150, 100)));
    EXPECT_FALSE(ComponentCompositor::childrenCoverOpaquely(&owner, Rect(0, 0, 151, 100)));
    b->opaque = false;
    EXPECT_FALSE(ComponentCompositor::childrenCoverOpaquely(&owner, Rect(0, 0, 150, 100)));
    // A child's opaque child counts only inside the clip of its parent.
    auto* inner = new Tile("i", Rect(0, 0, 100, 100), 1, &log);
    inner->setPosition(0, 0);
    b->addChild(inner);
    inner->release();
    // inner spans owner x 50..150, but b now clips its children to 50..110. That leaves 110..150
    // uncovered once b itself is translucent.
    b->rect = Rect(0, 0, 60, 100);
    EXPECT_FALSE(ComponentCompositor::childrenCoverOpaquely(&owner, Rect(0, 0, 150, 100)));
    b->clipChildren = false;
    EXPECT_TRUE(ComponentCompositor::childrenCoverOpaquely(&owner, Rect(0, 0, 150, 100)));
    // Without a, the strip 0..50 has no opaque cover.
    a->visible = false;
    EXPECT_FALSE(ComponentCompositor::childrenCoverOpaquely(&owner, Rect(0, 0, 150, 100)));
}

TEST_F(CompositorFixture, TranslucentChildBringsA32BitImageAndAFullRedraw)
{
    add("a", Rect(0, 0, 100, 100), 0, 0, 0x102030);
    Tile* b = add("b", Rect(0, 0, 100, 100), 100, 0, 0x405060);
    compositor.update();
    auto first = compositor.getImage();
    log.painted.clear();
    b->opaque = false;
    b->opacity = 128;
    // Only a 10 x 10 area is marked dirty, yet b now has gaps in its cover. The image must change
    // to ARGB, so a new image is built and both tiles are painted again.
    compositor.addDirtyRect(Rect(100, 0, 10, 10));
    compositor.update();
    const auto& img = compositor.getImage();
    EXPECT_NE(img, first);
    EXPECT_EQ(img->getFormat(), nuvo::image::kFormatArgb);
    EXPECT_EQ(img->width, 200);
    EXPECT_EQ(log.joined(), "ab");
    // Inside b the alpha is b's 128, while inside the still-opaque a it stays 255.
    EXPECT_EQ(alpha(150, 90), 128);
    EXPECT_EQ(alpha(50, 90), 255);
}

TEST_F(CompositorFixture, DirtyAreaRedrawsOnlyItsPartClearedFirstWithAlpha)
{
    // A half-transparent tile makes the very first image ARGB.
    Tile* a = add("a", Rect(0, 0, 100, 100), 0, 0, 0x0000FF, 128);
    compositor.update();
    const auto img = compositor.getImage();
    ASSERT_EQ(img->getFormat(), nuvo::image::kFormatArgb);
    const uint32_t before = pixel(50, 50);
    EXPECT_EQ(alpha(50, 50), 128);
    a->colour = 0xFF0000;
    compositor.addDirtyRect(Rect(20, 30, 10, 10));
    compositor.addDirtyRect(Rect(0, 0, 0, 0)); // ignored
    compositor.update();
    EXPECT_EQ(compositor.getImage(), img);
    // Pixels outside the dirty rectangle keep their earlier value, so only the dirty part was
    // redrawn.
    EXPECT_EQ(pixel(50, 50), before);
    EXPECT_EQ(pixel(19, 30), before);
    // Alpha is still 128 rather than a second blend on top of the first, because the dirty part is
    // cleared before the tile draws again.
    EXPECT_EQ(alpha(25, 35), 128); // cleared, not blended twice
    // The red channel is the same at both corners of the dirty rectangle, so the new colour filled
    // it evenly.
    EXPECT_EQ(pixel(25, 35) & 0xFF0000, pixel(29, 39) & 0xFF0000);
    EXPECT_NE(pixel(25, 35), before);

    // Opaque children: a 24-bit image redrawn in the dirty part only.
    CompositorFixture::log.painted.clear();
    a->opacity = 255;
    a->opaque = true;
    // Turning a opaque needs a full redraw before the compositor switches to an RGB image.
    compositor.addDirtyRect(Rect(0, 0, 100, 100));
    compositor.update();
    const auto rgb = compositor.getImage();
    ASSERT_EQ(rgb->getFormat(), nuvo::image::kFormatRgb);
    a->colour = 0x00FF00;
    compositor.addDirtyRect(Rect(90, 90, 10, 10));
    compositor.update();
    EXPECT_EQ(compositor.getImage(), rgb);
    // (95, 95) lies in the dirty corner and gets the new green. (89, 95) lies just outside and
    // keeps the red from the full redraw.
    EXPECT_EQ(pixel(95, 95) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixel(89, 95) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(CompositorFixture, AnAreaTooLargeForAnImageDrawsNothingUntilItFits)
{
    auto capture = boost::make_shared<Capture>();
    ASSERT_TRUE(nuvo::util::addReportOutput("CompositorCapture", capture, 3));
    add("a", Rect(0, 0, 100, 100), 0, 0, 0x102030);
    // Placed ten million pixels away, the tile makes the combined area too large for an image.
    Tile* far = add("far", Rect(0, 0, 100, 100), 10000000, 10000000, 0x405060);
    compositor.update();
    EXPECT_FALSE(compositor.getImage());
    EXPECT_EQ(log.joined(), "");
    compositor.addDirtyRect(Rect(0, 0, 5, 5));
    compositor.update();
    EXPECT_FALSE(compositor.getImage());
    // Two failed updates produce only one line in the capture.
    EXPECT_EQ(capture->lines.size(), 1u);

    // Moving the far tile next to the first brings the area back to 200 x 100. The next update
    // then builds the image and paints both tiles without a separate dirty rectangle.
    far->setPosition(100, 0);
    compositor.update();
    ASSERT_TRUE(compositor.getImage());
    EXPECT_EQ(compositor.getArea(), Rect(0, 0, 200, 100));
    EXPECT_EQ(log.joined(), "afar");

    auto& outputs = nuvo::util::getReportOutputs();
    // Removes the capture output by its name, so it is not left registered after this test.
    outputs.erase(outputs.begin() + static_cast<ptrdiff_t>(nuvo::util::findReportOutput("CompositorCapture")));
}

TEST_F(CompositorFixture, NoVisibleChildrenGiveAnEmptyImage)
{
    compositor.update();
    ASSERT_TRUE(compositor.getImage());
    // With no children the compositor still makes an image, but one of zero width over an empty
    // area.
    EXPECT_EQ(compositor.getImage()->width, 0);
    EXPECT_EQ(compositor.getArea(), Rect(0, 0, 0, 0));
    // Attaching again, even to the same owner, drops the existing image.
    compositor.attach(&owner);
    EXPECT_FALSE(compositor.getImage());
    ComponentCompositor unattached;
    // A compositor with no owner makes no image at all.
    unattached.update();
    EXPECT_FALSE(unattached.getImage());
}

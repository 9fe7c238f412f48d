/*
 * Tests the component tree. It covers the rectangle rules, how z order and adding order set both
 * painting order and hit order, and how dirty areas travel upward. Dirty areas are swallowed by
 * opaque siblings in front, cut by clipping parents and dropped by hidden components. Further
 * tests cover committing pending changes, pointer and opaque searches, painting that starts from
 * the top opaque component, point conversion, and reference-counted lifetime. Probes hang under a
 * RecordingRoot that keeps each dirty rectangle reaching it, so tests compare exact lists of
 * reported areas. Several cases place children at the ends of the int32 range to check that
 * searches, moves and conversions still give consistent answers.
 */
#include "tests/ui/component_test_kit.h"

#include "image/ImageMemory.h"
#include "ui/compo/RectRules.h"

#include <gtest/gtest.h>

#include <map>

using namespace uitest;
using nuvo::imagecompo::kPendingChildrenVisible;
using nuvo::imagecompo::kPendingRect;
using nuvo::imagecompo::kPendingVisible;
using nuvo::imagecompo::kPendingX;
using nuvo::imagecompo::kPendingY;
using nuvo::math::Point;

namespace {

// Joins the child names in list order, which is the painting order. It casts every child to Probe,
// so it is used only on parents whose children are all probes.
std::string childNames(const Component& parent)
{
    std::string s;
    for (Component* c : parent.getChildren())
        s += static_cast<Probe*>(c)->name;
    return s;
}

// Clears the log first, then paints the whole tree with no start component and returns the names
// in the order their drawSelf ran.
std::string paintAll(Component& root, PaintLog& log)
{
    log.painted.clear();
    auto image = nuvo::image::createImageBARGB(200, 200, true);
    Component* start = nullptr;
    root.paintTree(*image, start);
    return log.joined();
}

} // namespace

// ---- rectangle rules ----

TEST(RectRulesTest, InsideAndOverlapAtTheEdges)
{
    using nuvo::imagecompo::isInside;
    using nuvo::imagecompo::overlaps;
    // Equal rectangles count as inside, and an inner rectangle may touch the outer one's right and
    // bottom edges.
    EXPECT_TRUE(isInside(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)));
    EXPECT_TRUE(isInside(Rect(5, 5, 5, 5), Rect(0, 0, 10, 10)));
    EXPECT_FALSE(isInside(Rect(5, 5, 6, 5), Rect(0, 0, 10, 10)));
    EXPECT_FALSE(isInside(Rect(10, 0, 0, 5), Rect(0, 0, 10, 10))); // corner fails the point test
    EXPECT_FALSE(isInside(Rect(-1, 0, 5, 5), Rect(0, 0, 10, 10)));
    // Overlap needs shared area. Rectangles that meet only along x 10 or y 10 do not overlap.
    EXPECT_TRUE(overlaps(Rect(0, 0, 10, 10), Rect(9, 9, 10, 10)));
    EXPECT_FALSE(overlaps(Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)));
    EXPECT_FALSE(overlaps(Rect(0, 0, 10, 10), Rect(0, 10, 10, 10)));
}

// ---- child order ----

struct OrderCase {
    const char* label;
    std::vector<std::pair<char, int32_t>> adds; // name and z, in adding order
    // Expected both as the child list order and as the order painting visits the children.
    std::string paintOrder;
    // The probe found at (5, 5). All probes cover 0..20, so this is always the frontmost one.
    std::string hit;
};

// A larger z lies further back, and equal z keeps the adding order. In the last case c (z 2) comes
// first, then a (z 0), then b (z -3), so b is hit.
TEST(ComponentOrderTest, ZOrderAndAddingOrderDecidePaintingAndHits)
{
    const std::vector<OrderCase> cases = {
        {"z 5 lies behind z 1", {{'a', 5}, {'b', 1}}, "ab", "b"},
        {"z 5 added last still lies behind z 1", {{'b', 1}, {'a', 5}}, "ab", "b"},
        {"equal z: the later is painted later and found first", {{'a', 0}, {'b', 0}}, "ab", "b"},
        {"adding again moves in front of equal z", {{'a', 0}, {'b', 0}, {'a', 0}}, "ba", "a"},
        {"adding again stays behind a smaller z", {{'a', 0}, {'b', -1}, {'a', 0}}, "ab", "b"},
        {"negative z in front", {{'a', 0}, {'b', -3}, {'c', 2}}, "cab", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PaintLog log;
        RecordingRoot root;
        std::map<char, std::unique_ptr<Probe>> kids;
        for (auto [name, z] : c.adds) {
            // The map keeps one probe per name, so a repeated name adds the same object again
            // rather than a new one.
            auto& k = kids[name];
            if (!k)
                k = probe(std::string(1, name), Rect(0, 0, 20, 20), &log, z);
            root.addChild(k.get());
        }
        EXPECT_EQ(childNames(root), c.paintOrder);
        EXPECT_EQ(paintAll(root, log), c.paintOrder);
        Component* hit = root.findComponentAt(5, 5);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(static_cast<Probe*>(hit)->name, c.hit);
    }
}

TEST(ComponentOrderTest, AddingAnotherParentsChildChangesNeitherTree)
{
    RecordingRoot one, two;
    auto a = probe("a", Rect(0, 0, 10, 10));
    auto b = probe("b", Rect(0, 0, 10, 10));
    one.addChild(a.get());
    two.addChild(b.get());
    const int32_t countBefore = a->getRefCount();
    // a already belongs to one, so this addChild is ignored. Neither child list, a's parent nor
    // its reference count changes.
    two.addChild(a.get());
    EXPECT_EQ(childNames(one), "a");
    EXPECT_EQ(childNames(two), "b");
    EXPECT_EQ(a->getParent(), &one);
    EXPECT_EQ(a->getRefCount(), countBefore);
    // A null child is ignored as well.
    one.addChild(nullptr);
    EXPECT_EQ(childNames(one), "a");
}

TEST(ComponentOrderTest, SetZOrderReinsertsAndSiblingsFollow)
{
    RecordingRoot root;
    auto a = probe("a", Rect(0, 0, 10, 10));
    auto b = probe("b", Rect(0, 0, 10, 10));
    auto c = probe("c", Rect(0, 0, 10, 10));
    root.addChild(a.get());
    root.addChild(b.get());
    root.addChild(c.get());
    // Changing z takes b out and puts it back by its new value. With -1 it goes to the front,
    // after c, and the sibling links follow the new order.
    b->setZOrder(-1);
    EXPECT_EQ(childNames(root), "acb");
    EXPECT_EQ(a->getNextSibling(), c.get());
    EXPECT_EQ(c->getNextSibling(), b.get());
    EXPECT_EQ(b->getNextSibling(), nullptr);
    EXPECT_EQ(a->getPrevSibling(), nullptr);
    EXPECT_EQ(b->getPrevSibling(), c.get());
    // z 7 is the largest, so b moves to the very back, at the head of the list.
    b->setZOrder(7);
    EXPECT_EQ(childNames(root), "bac");
}

// ---- invalidation ----

TEST(ComponentInvalidationTest, OpaqueSiblingInFrontSwallowsCoveredAreas)
{
    struct Case {
        const char* label;
        bool frontOpaque;
        Rect area; // in the back sibling's coordinates
        bool reported;
    };
    const Case cases[] = {
        {"5x5 inside the opaque 10x10", true, Rect(0, 0, 5, 5), false},
        {"exactly the opaque area", true, Rect(0, 0, 10, 10), false},
        {"reaching past its edge", true, Rect(5, 5, 10, 10), true},
        {"front not opaque", false, Rect(0, 0, 5, 5), true},
        {"outside the front", true, Rect(20, 20, 5, 5), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingRoot root;
        auto back = probe("back", Rect(0, 0, 50, 50));
        auto front = probe("front", Rect(0, 0, 10, 10));
        front->opaque = c.frontOpaque;
        root.addChild(back.get());
        root.addChild(front.get());
        // Adding children reports their areas, so the list is cleared before the invalidation
        // under test.
        root.dirty.clear();
        // The area is dropped only when the opaque front sibling covers all of it. 5..15 reaches
        // past the front's 0..10 and is reported.
        back->invalidate(c.area);
        EXPECT_EQ(!root.dirty.empty(), c.reported);
        // The front sibling itself is never covered by what lies behind it.
        root.dirty.clear();
        // Only later siblings can cover an area, so the front's own invalidation always arrives
        // once.
        front->invalidate(Rect(0, 0, 5, 5));
        EXPECT_EQ(root.dirty.size(), 1u);
    }
}

TEST(ComponentInvalidationTest, OpaqueCoverReachesThroughAnUnclippedGroup)
{
    RecordingRoot root;
    auto back = probe("back", Rect(0, 0, 50, 50));
    auto group = probe("group", Rect(0, 0, 1, 1));
    // The 1 x 1 group does not clip, so its 30 x 30 opaque child counts as cover well beyond the
    // group's own rectangle.
    group->clipChildren = false;
    auto wall = probe("wall", Rect(0, 0, 30, 30));
    wall->opaque = true;
    root.addChild(back.get());
    root.addChild(group.get());
    group->addChild(wall.get());
    root.dirty.clear();
    back->invalidate(Rect(10, 10, 5, 5));
    EXPECT_TRUE(root.dirty.empty());
}

TEST(ComponentInvalidationTest, HiddenComponentsAndHiddenChildrenReportNothing)
{
    RecordingRoot root;
    auto holder = probe("h", Rect(0, 0, 100, 100));
    auto child = probe("c", Rect(0, 0, 10, 10));
    root.addChild(holder.get());
    holder->addChild(child.get());
    child->setVisible(false);
    root.dirty.clear();
    // A hidden child's move reaches no one.
    child->setPosition(30, 30);
    EXPECT_TRUE(root.dirty.empty());
    child->setVisible(true);
    root.dirty.clear();
    holder->childrenVisible = false;
    // With its holder's children hidden, neither a move nor a direct invalidate of the child is
    // reported.
    child->setPosition(40, 40);
    child->invalidate();
    EXPECT_TRUE(root.dirty.empty());
}

TEST(ComponentInvalidationTest, ChildAreasAreClippedToAClippingParent)
{
    RecordingRoot root;
    auto holder = probe("h", Rect(0, 0, 20, 20));
    auto child = probe("c", Rect(0, 0, 10, 10));
    root.addChild(holder.get());
    holder->setPosition(100, 100);
    holder->addChild(child.get());
    root.dirty.clear();
    // The holder sits at (100, 100) and is 20 x 20. The child's new area 115..125 is cut at 120,
    // giving 5 x 5.
    child->setPosition(15, 15);
    // The old area and the new one, the latter cut to the holder's 20 x 20.
    EXPECT_EQ(root.dirty, (std::vector<Rect>{Rect(100, 100, 10, 10), Rect(115, 115, 5, 5)}));
}

TEST(ComponentInvalidationTest, PositionOnlyCommitReportsUpwardAndReturnsFalse)
{
    struct Case {
        const char* label;
        int32_t toX, toY;
        std::vector<Rect> reported;
    };
    const Case cases[] = {
        {"overlapping: one union", 5, 0, {Rect(0, 0, 15, 10)}},
        {"apart: old then new", 20, 0, {Rect(0, 0, 10, 10), Rect(20, 0, 10, 10)}},
        {"touching: two", 10, 0, {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)}},
        {"unchanged: nothing", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingRoot root;
        auto p = probe("p", Rect(0, 0, 10, 10));
        root.addChild(p.get());
        root.dirty.clear();
        p->pendingX = c.toX;
        p->pendingY = c.toY;
        p->pendingChanges = kPendingX | kPendingY;
        // A position-only commit reports upward itself and answers false. From x 0 to 5 the areas
        // 0..10 and 5..15 overlap and merge into one 15-wide area. At x 10 they only touch and
        // stay two.
        EXPECT_FALSE(p->commitPendingChanges());
        EXPECT_EQ(root.dirty, c.reported);
        // Committing clears every pending flag.
        EXPECT_EQ(p->pendingChanges, 0);
        EXPECT_EQ(p->getX(), c.toX);
    }
}

TEST(ComponentInvalidationTest, CommitToTheEndsOfTheIntRange)
{
    // A layer record can place a component anywhere; the move must not overflow.
    const std::pair<int32_t, int32_t> moves[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    for (const auto& [toX, toY] : moves) {
        RecordingRoot root;
        auto p = probe("p", Rect(0, 0, 10, 10));
        root.addChild(p.get());
        p->setPosition(20, 30);
        root.dirty.clear();
        p->pendingX = toX;
        p->pendingY = toY;
        p->pendingChanges = kPendingX | kPendingY;
        EXPECT_FALSE(p->commitPendingChanges());
        EXPECT_EQ(p->getX(), toX);
        EXPECT_EQ(p->getY(), toY);
        ASSERT_FALSE(root.dirty.empty());
        // Even at the ends of the range, the first report is the old area at (20, 30).
        EXPECT_EQ(root.dirty.front(), Rect(20, 30, 10, 10));
    }
}

TEST(ComponentInvalidationTest, CommitOfVisibilityRectAndChildren)
{
    RecordingRoot root;
    auto p = probe("p", Rect(0, 0, 10, 10));
    root.addChild(p.get());
    p->setPosition(30, 30);

    // Hiding reports the old area while still shown, then hides.
    root.dirty.clear();
    p->pendingVisible = false;
    p->pendingChanges = kPendingVisible;
    // Hiding reports the old area at (30, 30) first, while the component is still visible, and
    // only then hides it.
    EXPECT_FALSE(p->commitPendingChanges());
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(30, 30, 10, 10)});
    EXPECT_FALSE(p->isVisible());

    // Showing at a new place reports only the new area.
    root.dirty.clear();
    p->pendingVisible = true;
    p->pendingX = 50;
    p->pendingChanges = kPendingVisible | kPendingX;
    EXPECT_FALSE(p->commitPendingChanges());
    // The hidden old place at x 30 is not reported again, only the new place at x 50.
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(50, 30, 10, 10)});

    // A new rectangle invalidates locally and answers true.
    root.dirty.clear();
    p->pendingRect = Rect(0, 0, 20, 5);
    p->pendingChanges = kPendingRect;
    // A rectangle change answers true and reports the union of old and new rectangles. 10 x 10 and
    // 20 x 5 give 20 x 10 at (50, 30).
    EXPECT_TRUE(p->commitPendingChanges());
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(50, 30, 20, 10)});

    // A pending value equal to the current one changes nothing.
    root.dirty.clear();
    p->pendingRect = Rect(0, 0, 20, 5);
    p->pendingChildrenVisible = true;
    p->pendingChanges = kPendingRect | kPendingChildrenVisible;
    // Both pending values equal the current ones, so nothing changes and nothing is reported.
    EXPECT_FALSE(p->commitPendingChanges());
    EXPECT_TRUE(root.dirty.empty());
}

TEST(ComponentInvalidationTest, HidingChildrenOfAnUnclippedGroupInvalidatesTheirOldBounds)
{
    RecordingRoot root;
    auto group = probe("g", Rect(0, 0, 10, 10));
    group->clipChildren = false;
    auto child = probe("c", Rect(0, 0, 10, 10));
    root.addChild(group.get());
    group->addChild(child.get());
    child->setPosition(40, 0);
    root.dirty.clear();
    group->pendingChildrenVisible = false;
    group->pendingChanges = kPendingChildrenVisible;
    EXPECT_TRUE(group->commitPendingChanges());
    // The group covers 0..10 and its unclipped child 40..50, so the old visible bounds reported
    // are 0..50 by 10.
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(0, 0, 50, 10)});
    EXPECT_FALSE(group->isChildrenVisible());
    // With its children hidden, the group's visible bounds shrink to its own rectangle.
    EXPECT_EQ(group->getVisibleBounds(), Rect(0, 0, 10, 10));
}

TEST(ComponentInvalidationTest, SetPositionAndSizeOrdersByArea)
{
    struct Case {
        const char* label;
        Rect from;
        int32_t w, h;
        std::vector<Rect> reported;
    };
    const Case cases[] = {
        {"growing moves first", Rect(0, 0, 10, 10), 20, 20,
         {Rect(0, 0, 10, 10), Rect(50, 50, 10, 10), Rect(50, 50, 20, 20)}},
        {"shrinking sizes first", Rect(0, 0, 20, 20), 10, 10,
         {Rect(0, 0, 20, 20), Rect(0, 0, 10, 10), Rect(50, 50, 10, 10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingRoot root;
        auto p = probe("p", c.from);
        root.addChild(p.get());
        root.dirty.clear();
        // The move is always made at the smaller of the two sizes. Growing moves first (old and
        // new 10 x 10 areas) and then reports the 20 x 20 size. Shrinking first reports the 20 x
        // 20 size change, then moves the 10 x 10 rectangle.
        p->setPositionAndSize(50, 50, c.w, c.h);
        EXPECT_EQ(root.dirty, c.reported);
        EXPECT_EQ(p->getRect(), Rect(0, 0, c.w, c.h));
    }
}

TEST(ComponentInvalidationTest, AddingAndRemovingReportTheChildsArea)
{
    RecordingRoot root;
    auto p = probe("p", Rect(0, 0, 10, 10));
    p->setPosition(5, 5);
    root.addChild(p.get());
    // Adding reports the child's area at its position. Removing reports the same area again and
    // clears the child's parent.
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(5, 5, 10, 10)});
    root.dirty.clear();
    root.removeChild(p.get());
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(5, 5, 10, 10)});
    EXPECT_EQ(p->getParent(), nullptr);
}

// ---- searches and painting ----

TEST(ComponentSearchTest, ClippingParentHidesItsChildOutsideItsRect)
{
    for (bool clip : {true, false}) {
        SCOPED_TRACE(clip ? "clipping" : "not clipping");
        RecordingRoot root;
        auto parent = probe("parent", Rect(0, 0, 10, 10));
        parent->clipChildren = clip;
        auto child = probe("child", Rect(0, 0, 20, 20));
        child->setPosition(5, 5);
        root.addChild(parent.get());
        parent->addChild(child.get());
        // The child spans 5..25, but the parent only 0..10. When clipping, (15, 15) finds nothing
        // under the parent, and the root then returns itself.
        EXPECT_EQ(parent->findComponentAt(15, 15), clip ? nullptr : child.get());
        EXPECT_EQ(root.findComponentAt(15, 15), clip ? static_cast<Component*>(&root) : child.get());
        // At (7, 7) the child wins over its parent because it lies in front of it.
        EXPECT_EQ(root.findComponentAt(7, 7), child.get());
        EXPECT_EQ(root.findComponentAt(2, 2), parent.get());
    }
}

TEST(ComponentSearchTest, HiddenChildrenAreFoundOnlyWhenHitTestingAsksForThem)
{
    RecordingRoot root;
    auto holder = probe("h", Rect(0, 0, 50, 50));
    auto child = probe("c", Rect(0, 0, 10, 10));
    root.addChild(holder.get());
    holder->addChild(child.get());
    holder->childrenVisible = false;
    // Hidden children are skipped by searches, so the holder is found, unless
    // hitTestHiddenChildren lets the search enter them.
    EXPECT_EQ(root.findComponentAt(5, 5), holder.get());
    holder->hitTestHiddenChildren = true;
    EXPECT_EQ(root.findComponentAt(5, 5), child.get());
}

TEST(ComponentSearchTest, ChildrenAtTheEndsOfTheIntRange)
{
    // A script can place a layer anywhere. Searching for the pointer, finding
    // the opaque start of a repaint and converting points must neither
    // overflow nor find a child that shows nowhere near the point. A child
    // reaching from INT32_MIN up to -1 covers the points left of its parent.
    struct Case {
        int32_t x, y, width;
        Point inside;  // a point of the root's coordinates the child covers, or the root's corner
        bool covered;
    };
    const Case cases[] = {
        {INT32_MIN, INT32_MIN, 10, {50, 60}, false},
        {INT32_MAX, INT32_MAX, 10, {50, 60}, false},
        {INT32_MIN, 0, 10, {50, 60}, false},
        {0, INT32_MAX, 10, {50, 60}, false},
        {INT32_MIN, 0, INT32_MAX, {-5, 5}, true},
        {INT32_MIN + 1, 0, INT32_MAX, {0, 5}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y << " width " << k.width);
        // The root is 300 x 300 from (-100, -100) and clips, so only the middle child positions
        // can show inside it.
        RecordingRoot root(Rect(-100, -100, 300, 300));
        root.clipChildren = true;
        auto child = probe("c", Rect(0, 0, k.width, 10));
        child->opaque = true;
        root.addChild(child.get());
        child->setPosition(k.x, k.y);
        Component* expected = k.covered ? static_cast<Component*>(child.get()) : &root;
        EXPECT_EQ(root.findComponentAt(k.inside.x, k.inside.y), expected);
        // The input search must agree with the plain search.
        EXPECT_EQ(root.findInputTargetAt(k.inside.x, k.inside.y, 0).component, expected);
        // The repaint's clip straddles the end of the range in the child's
        // coordinates when the child reaches over from the other end, so only
        // the far children have a certain answer here.
        const Rect pixel(k.inside.x, k.inside.y, 1, 1);
        Component* start = root.findTopOpaqueComponent(pixel, root.getRect());
        const bool coveredHere = root.isCoveredByChildren(pixel, nullptr);
        if (!k.covered) {
            EXPECT_EQ(start, nullptr);
            EXPECT_FALSE(coveredHere);
        }
        // Its result is not checked; the call only has to run with the child at these extreme
        // positions.
        child->getVisibleRect();

        Point p = k.inside;
        // The root is the child's parent here, so converting to local and back to the parent must
        // give the starting point again.
        child->rootToLocal(p);
        Point back = child->localToParent(p);
        EXPECT_EQ(back, k.inside);
        Point q(3, 4);
        // Converting from the child into the root and then back with parentToLocal must return (3,
        // 4).
        ASSERT_TRUE(Component::convertPoint(child.get(), q, &root));
        EXPECT_EQ(child->parentToLocal(q), Point(3, 4));
    }
}

TEST(ComponentPaintTest, PaintingFromTheTopOpaqueComponentSkipsEverythingBehindIt)
{
    PaintLog log;
    RecordingRoot root;
    auto back = probe("A", Rect(0, 0, 100, 100), &log);
    back->colour = 0xFF0000;
    auto wall = probe("B", Rect(0, 0, 40, 40), &log);
    wall->opaque = true;
    wall->colour = 0x00FF00;
    auto front = probe("C", Rect(0, 0, 5, 5), &log);
    root.addChild(back.get());
    root.addChild(wall.get());
    root.addChild(front.get());
    wall->setPosition(10, 10);
    front->setPosition(20, 20);

    const Rect area(15, 15, 10, 10);
    // The 10 x 10 area at (15, 15) lies inside the wall's 10..50. The area at (5, 5) reaches
    // outside the wall, so no start is found there.
    Component* start = root.findTopOpaqueComponent(area, root.getRect());
    ASSERT_EQ(start, wall.get());
    EXPECT_EQ(root.findTopOpaqueComponent(Rect(5, 5, 10, 10), root.getRect()), nullptr);
    // Only the part of the wall inside the clip counts.
    EXPECT_EQ(root.findTopOpaqueChild(area, Rect(0, 0, 30, 30)), wall.get());
    EXPECT_EQ(root.findTopOpaqueChild(area, Rect(0, 0, 20, 20)), nullptr);

    auto image = nuvo::image::createImageBARGB(100, 100, true);
    image->fillRectOpaque(0, 0, 100, 100, 0x0000FF);
    image->clipRect = area;
    // Painting skips everything before the start, here the back probe, and sets start to null once
    // it reaches it.
    root.paintTree(*image, start);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(log.joined(), "BC");
    EXPECT_EQ(image->getPixel(15, 15) & 0xFFFFFF, 0x00FF00u);
    // The blue fill outside the clip is untouched.
    EXPECT_EQ(image->getPixel(14, 14) & 0xFFFFFF, 0x0000FFu); // outside the clip
}

TEST(ComponentPaintTest, ClipAndOriginAreRestoredAndChildrenClipped)
{
    PaintLog log;
    RecordingRoot root(Rect(0, 0, 50, 50));
    auto holder = probe("h", Rect(0, 0, 10, 10), &log);
    auto child = probe("c", Rect(0, 0, 30, 30), &log);
    child->colour = 0xFFFFFF;
    root.addChild(holder.get());
    holder->setPosition(10, 10);
    holder->addChild(child.get());
    auto image = nuvo::image::createImageBARGB(50, 50, true);
    Component* start = nullptr;
    root.paintTree(*image, start);
    // The 30 x 30 child is drawn inside its holder's 10 x 10 at (10, 10), so white ends at (19,
    // 19).
    EXPECT_EQ(log.joined(), "hc");
    EXPECT_EQ(image->getPixel(19, 19) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image->getPixel(20, 20) & 0xFFFFFF, 0u);
    // paintTree leaves the image's clip and origin as it found them.
    EXPECT_EQ(image->clipRect, Rect(0, 0, 50, 50));
    EXPECT_EQ(image->originX, 0);
    EXPECT_EQ(image->originY, 0);
}

// A group whose own rectangle misses the clip draws nothing itself, but its
// children inside the clip are still painted (and a start among them met),
// unless the group clips or hides them.
TEST(ComponentPaintTest, GroupOutsideTheClipStillPaintsItsChildrenThere)
{
    struct Case {
        const char* name;
        bool clipChildren;
        bool childrenVisible;
        bool fromChild;
        const char* painted;
    };
    const Case cases[] = {
        {"unclipped", false, true, false, "c"},
        {"unclipped, from the child", false, true, true, "c"},
        {"clipping", true, true, false, ""},
        {"children hidden", false, false, false, ""},
    };
    for (const Case& c : cases) {
        PaintLog log;
        RecordingRoot root(Rect(0, 0, 100, 100));
        auto group = probe("g", Rect(0, 0, 10, 10), &log);
        auto child = probe("c", Rect(40, 40, 10, 10), &log);
        child->opaque = true;
        root.addChild(group.get());
        group->addChild(child.get());
        group->clipChildren = c.clipChildren;
        group->childrenVisible = c.childrenVisible;
        auto image = nuvo::image::createImageBARGB(100, 100, true);
        // The group sits at 0..10 while its child at 40..50 lies in the clip.
        image->clipRect = Rect(40, 40, 10, 10);
        Component* start = c.fromChild ? child.get() : nullptr;
        root.paintTree(*image, start);
        EXPECT_EQ(log.joined(), c.painted) << c.name;
        // Whether the start child is painted or not, paintTree leaves start null.
        EXPECT_EQ(start, nullptr) << c.name;
        EXPECT_EQ(image->clipRect, Rect(40, 40, 10, 10)) << c.name;
    }
}

// ---- coordinates ----

TEST(ComponentCoordinatesTest, ConvertPointWithinOneTreeOnly)
{
    RecordingRoot root, other;
    auto a = probe("a", Rect(0, 0, 10, 10));
    auto a1 = probe("a1", Rect(0, 0, 10, 10));
    auto b = probe("b", Rect(0, 0, 10, 10));
    auto stranger = probe("s", Rect(0, 0, 10, 10));
    root.addChild(a.get());
    a->addChild(a1.get());
    root.addChild(b.get());
    other.addChild(stranger.get());
    a->setPosition(10, 20);
    a1->setPosition(1, 2);
    b->setPosition(100, 200);

    Point p(3, 4);
    EXPECT_TRUE(Component::convertPoint(a1.get(), p, b.get()));
    // a1 is at (11, 22) in the root and b at (100, 200), so the point moves by those differences.
    EXPECT_EQ(p, Point(3 + 11 - 100, 4 + 22 - 200));
    Point q(3, 4);
    // A target in another tree gives false and leaves the point as it was.
    EXPECT_FALSE(Component::convertPoint(a1.get(), q, stranger.get()));
    EXPECT_EQ(q, Point(3, 4));
    Point r(5, 5);
    a1->rootToLocal(r);
    EXPECT_EQ(r, Point(5 - 11, 5 - 22));
    EXPECT_TRUE(root.isInSubtree(a1.get()));
    EXPECT_FALSE(a->isInSubtree(b.get()));
    // A null component is never in a subtree.
    EXPECT_FALSE(a->isInSubtree(nullptr));
}

TEST(ComponentCoordinatesTest, VisibleRectIsClippedByEveryClippingAncestor)
{
    RecordingRoot root(Rect(0, 0, 100, 100));
    auto holder = probe("h", Rect(0, 0, 20, 20));
    auto child = probe("c", Rect(0, 0, 30, 30));
    root.addChild(holder.get());
    holder->addChild(child.get());
    holder->setPosition(90, 0);
    child->setPosition(5, 5);
    // The child spans root x 95..125 and y 5..35. The root cuts x at 100 and the holder cuts y at
    // 20, and the answer is in the child's own coordinates.
    EXPECT_EQ(child->getVisibleRect(), Rect(0, 0, 5, 15)); // root cuts x at 100, holder y at 20
    holder->setChildrenVisible(false);
    // Hiding the holder's children makes the child's visible rectangle empty.
    EXPECT_TRUE(child->getVisibleRect().isEmpty());
}

// ---- lifetime ----

TEST(ComponentLifetimeTest, ParentReleasesChildrenItWasGiven)
{
    bool destroyed = false;
    auto root = std::make_unique<RecordingRoot>();
    auto* child = new Probe("c", Rect(0, 0, 5, 5));
    child->destroyed = &destroyed;
    root->addChild(child);
    // After addChild and this release, the tree holds the one remaining reference.
    child->release(); // the creator's reference goes to the tree
    EXPECT_EQ(child->getRefCount(), 1);
    EXPECT_FALSE(destroyed);
    // Removing the child drops that last reference, which destroys it.
    root->removeChild(child);
    EXPECT_TRUE(destroyed);

    destroyed = false;
    auto* again = new Probe("d", Rect(0, 0, 5, 5));
    again->destroyed = &destroyed;
    root->addChild(again);
    again->release();
    // Destroying the parent releases the children it still holds.
    root.reset();
    EXPECT_TRUE(destroyed);
}

TEST(ComponentLifetimeTest, OwnerDeletingAnAttachedChildDetachesItOnce)
{
    RecordingRoot root;
    auto child = probe("c", Rect(0, 0, 5, 5));
    auto grandchild = probe("g", Rect(0, 0, 5, 5));
    root.addChild(child.get());
    child->addChild(grandchild.get());
    child->setPosition(7, 7);
    root.dirty.clear();
    // The probe's owner deletes it while it is still attached. Its area is reported once, it
    // leaves the root, and its own child loses its parent while keeping a single reference.
    child.reset();
    EXPECT_EQ(root.getChildCount(), 0u);
    EXPECT_EQ(root.dirty, std::vector<Rect>{Rect(7, 7, 5, 5)}); // hidden before it leaves
    EXPECT_EQ(grandchild->getParent(), nullptr);
    EXPECT_EQ(grandchild->getRefCount(), 1);
}

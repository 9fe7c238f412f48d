/*
 * Tests focus navigation among UIComponent children: directional neighbour search and its score,
 * tab order inside a frame, first and last focusable lookup, and key commands that move the focus.
 * Each test builds a tree under the fixture's 400x300 key-enabled root with add(), which places a
 * TestWidget by position and size and marks it focusable or not. The tests then query it through
 * findFocusNeighbour and related calls. Visibility, key enablement and the focusable flag each
 * decide whether a widget or its subtree can be a target.
 */
#include "platform/keys/KeyMap.h"
#include "tests/support/fake_screen.h"
#include "tests/ui/wui_test_kit.h"

#include <gtest/gtest.h>

using namespace wuitest;
using nuvo::imagecompo::KeyEvent;
namespace wui = nuvo::wui;

namespace {

class Navigation : public StyleStoreTest {
protected:
    // The root has a null parent and covers 400x300. It is key-enabled because the test at the end
    // of FocusableWidgetThatIsNotKeyEnabledHidesItsSubtree shows that a root without it yields no
    // focusable widget at all.
    Navigation() : root(nullptr, "Root")
    {
        // Posted messages are dispatched here before the root is set up, and again in the
        // destructor, so messages queued around a test are handled at its edges.
        testsupport::dispatchPostedMessages();
        root.setRect(Rect(0, 0, 400, 300));
        root.setKeyEnabled(true);
    }
    ~Navigation() override { testsupport::dispatchPostedMessages(); }

    // A key-enabled widget at r inside parent.
    TestWidget* add(UIComponent* parent, const Rect& r, bool focusable, const char* type = "Button")
    {
        auto* w = new TestWidget(parent, type);
        // After release() only the parent's reference keeps the widget, so tests never delete the
        // pointer they get back.
        w->release(); // the parent holds it
        // The rectangle carries only the size at the origin; the offset inside the parent comes
        // from setPosition on the next line.
        w->setRect(Rect(0, 0, r.width, r.height));
        w->setPosition(r.x, r.y);
        w->setKeyEnabled(true);
        // The plain flag decides whether the widget itself can be chosen; key enablement
        // separately decides whether its subtree is searched.
        w->focusable = focusable;
        return w;
    }

    TestWidget root;
};

// Builds a key-down event carrying only a code and modifier bits; every other field keeps
// KeyEvent's default.
KeyEvent keyDown(int32_t code, int32_t modifiers = 0)
{
    KeyEvent e;
    e.kind = nuvo::imagecompo::kKeyDown;
    e.code = code;
    e.modifiers = modifiers;
    return e;
}

} // namespace

TEST_F(Navigation, MovingRightSkipsACandidateOverlappingByOnePixel)
{
    // from spans x 10 to 50, so overlapping, starting at 49, is not wholly to its right and the
    // rightward search passes over it to beyond at 150.
    TestWidget* from = add(&root, Rect(10, 10, 40, 20), true);
    TestWidget* overlapping = add(&root, Rect(49, 10, 40, 20), true); // left edge one pixel inside
    TestWidget* beyond = add(&root, Rect(150, 10, 40, 20), true);
    TestWidget* behind = add(&root, Rect(0, 100, 5, 5), true);
    EXPECT_EQ(from->findFocusNeighbour(wui::kNavRight), beyond);
    // behind starts at y 100, below from's bottom edge at 30; nothing lies above y 10, so an
    // upward search finds nothing.
    EXPECT_EQ(from->findFocusNeighbour(wui::kNavDown), behind);
    EXPECT_EQ(from->findFocusNeighbour(wui::kNavUp), nullptr);
    // Seen from beyond at 150, overlapping (49 to 89) lies wholly to the left and is the nearest
    // candidate.
    EXPECT_EQ(beyond->findFocusNeighbour(wui::kNavLeft), overlapping);
    EXPECT_EQ(overlapping->findFocusNeighbour(wui::kNavLeft), behind); // from overlaps it too
    // A zero direction vector yields no neighbour.
    EXPECT_EQ(from->findNeighbourInDirection(0, 0), nullptr);
}

TEST_F(Navigation, ScoreFavoursTheDirectionOverTheDistance)
{
    TestWidget* from = add(&root, Rect(100, 100, 2, 20), true);           // centre (101, 110)
    TestWidget* straight = add(&root, Rect(130, 100, 2, 20), true);       // (+30, 0)
    TestWidget* diagonal = add(&root, Rect(110, 158, 2, 4), true);        // (+10, +50)
    // diagonal lies farther from from's centre but nearer along the rightward axis, and wins.
    EXPECT_EQ(from->findFocusNeighbour(wui::kNavRight), diagonal);
    const auto found = UIComponent::findNeighbourIn(&root, Rect(100, 100, 2, 20), 1, 0);
    EXPECT_EQ(found.first, diagonal);
    // Both expected scores fit 100 times the centre offset along the direction plus the
    // straight-line centre distance: 100*10 + sqrt(10*10 + 50*50) ≈ 1050.99 for diagonal, 100*30 +
    // 30 = 3030 for straight. The lower score is the one returned.
    EXPECT_NEAR(found.second, 1050.99, 0.01);
    // A hidden widget drops out of the candidates, leaving straight.
    diagonal->setVisible(false);
    const auto next = UIComponent::findNeighbourIn(&root, Rect(100, 100, 2, 20), 1, 0);
    EXPECT_EQ(next.first, straight);
    EXPECT_DOUBLE_EQ(next.second, 3030.0);
}

TEST_F(Navigation, SearchDescendsIntoContainersAndClimbsAncestors)
{
    TestWidget* left = add(&root, Rect(0, 0, 100, 300), false, "Panel");
    TestWidget* from = add(left, Rect(10, 10, 20, 20), true);
    TestWidget* right = add(&root, Rect(200, 0, 100, 300), false, "Panel");
    TestWidget* inner = add(right, Rect(10, 10, 20, 20), true);
    // Nothing to the right inside the left panel: the root's level finds the
    // focusable widget inside the right panel.
    EXPECT_EQ(from->findFocusNeighbour(wui::kNavRight), inner);
    // A disabled widget is never a target.
    inner->focusable = false;
    EXPECT_EQ(from->findFocusNeighbour(wui::kNavRight), nullptr);
    // A container that is not key-enabled is not searched.
    inner->focusable = true;
    right->setKeyEnabled(false);
    EXPECT_EQ(from->findFocusNeighbour(wui::kNavRight), nullptr);
}

TEST_F(Navigation, TabOrderWrapsInsideAFrame)
{
    TestWidget* frame = add(&root, Rect(0, 0, 300, 200), false, "Frame");
    TestWidget* first = add(frame, Rect(0, 0, 10, 10), true);
    TestWidget* panel = add(frame, Rect(0, 20, 100, 10), false, "Panel");
    TestWidget* middle = add(panel, Rect(0, 0, 10, 10), true);
    TestWidget* last = add(frame, Rect(0, 40, 10, 10), true);
    // outside sits under root, not under frame, and never appears in the tab order because Next
    // and Previous wrap inside the frame.
    TestWidget* outside = add(&root, Rect(350, 0, 10, 10), true);
    (void)outside;
    // Next enters the panel's child, so the order is first, middle, last by creation order, with
    // the non-focusable panel itself skipped.
    EXPECT_EQ(first->findFocusNeighbour(wui::kNavNext), middle);
    EXPECT_EQ(middle->findFocusNeighbour(wui::kNavNext), last);
    EXPECT_EQ(last->findFocusNeighbour(wui::kNavNext), first);
    EXPECT_EQ(first->findFocusNeighbour(wui::kNavPrevious), last);
    EXPECT_EQ(last->findFocusNeighbour(wui::kNavPrevious), middle);
    EXPECT_EQ(last->findFocusNeighbour(wui::kNavHome), first);
    EXPECT_EQ(first->findFocusNeighbour(wui::kNavEnd), last);
    // Home from middle stays on middle: Home looks only inside middle's own panel, while Next
    // climbs out of it.
    EXPECT_EQ(middle->findFocusNeighbour(wui::kNavHome), middle);
    // A value that is no known direction yields no neighbour.
    EXPECT_EQ(first->findFocusNeighbour(99), nullptr);
}

TEST_F(Navigation, FocusableWidgetThatIsNotKeyEnabledHidesItsSubtree)
{
    TestWidget* group = add(&root, Rect(0, 0, 100, 100), true, "Group");
    group->setKeyEnabled(false);
    // This child is focusable but unreachable, because its parent is not key-enabled.
    add(group, Rect(0, 0, 10, 10), true);
    TestWidget* plainGroup = add(&root, Rect(0, 100, 100, 100), false, "Group");
    TestWidget* inside = add(plainGroup, Rect(0, 0, 10, 10), true);
    TestWidget* hidden = add(&root, Rect(0, 200, 10, 10), true);
    hidden->setVisible(false);
    // The only candidate left is the child of the key-enabled but unfocusable group, so it is both
    // first and last.
    EXPECT_EQ(root.findFirstFocusable(), inside);
    EXPECT_EQ(root.findLastFocusable(), inside);
    root.setKeyEnabled(false);
    EXPECT_EQ(root.findFirstFocusable(), nullptr);
}

TEST_F(Navigation, KeyCommandsMoveTheFocusOnlyFromTheFocusedWidget)
{
    wui::KeyMap map;
    wui::registerBasicKeyActions(map);
    // The key map is global, so the current one is copied here and put back at the end of the
    // test.
    const wui::KeyMap saved = wui::getKeyMap();
    wui::setKeyMap(map);

    TestWidget* a = add(&root, Rect(0, 0, 10, 10), true);
    TestWidget* b = add(&root, Rect(50, 0, 10, 10), true);
    struct Case {
        KeyEvent event;
        int32_t direction;
    };
    // Each key code is paired with the direction it must map to; code 9 with modifier 1 turns Next
    // into Previous, and 65 is no navigation key.
    const Case cases[] = {
        {keyDown(37), wui::kNavLeft},  {keyDown(38), wui::kNavUp},   {keyDown(39), wui::kNavRight},
        {keyDown(40), wui::kNavDown},  {keyDown(36), wui::kNavHome}, {keyDown(35), wui::kNavEnd},
        {keyDown(9), wui::kNavNext},   {keyDown(9, 1), wui::kNavPrevious}, {keyDown(65), wui::kNavNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a->commandToDirection(c.event), c.direction) << c.event.code;
        // A command counts as navigation exactly when it maps to a direction other than kNavNone.
        EXPECT_EQ(a->isNavigationCommand(c.event), c.direction != wui::kNavNone);
    }

    a->handleNavigationCommand(keyDown(39)); // a has no focus yet
    EXPECT_FALSE(b->hasFocus());
    a->requestFocus();
    ASSERT_TRUE(a->hasFocus());
    // b is the only widget to the right of a, so focus moves there.
    a->handleNavigationCommand(keyDown(39));
    EXPECT_TRUE(b->hasFocus());
    // Home from b moves focus to a, the first focusable widget under root.
    b->handleNavigationCommand(keyDown(36));
    EXPECT_TRUE(a->hasFocus());

    wui::setKeyMap(saved);
}

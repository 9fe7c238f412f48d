/*
 * Exercises the focus and key-routing rules of components built from the shared test kit: a
 * fixture tree of root, a, a1 and b, where focus requests and yields post focus messages that are
 * only delivered when dispatchPostedMessages pumps them. requestFocus answers 0 when refused, 1
 * when the focus moves and 2 when the requester already holds it, and the shared log records gains
 * and losses in delivery order. Later tests check key-target search along the focus chain, the
 * listener lists of InputableComponent, and how a routed mouse position maps into another
 * component.
 */
#include "tests/support/fake_screen.h"
#include "tests/ui/component_test_kit.h"

#include <gtest/gtest.h>

using namespace uitest;
using namespace nuvo::imagecompo;
using testsupport::dispatchPostedMessages;

namespace {

// Writes its name plus "+" or "-" into a log shared by all listeners of a fixture, so the order of
// events across components is kept; source remembers who the last gain event came from.
class FocusLog : public FocusListener {
public:
    FocusLog(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void onFocusGained(const FocusEvent& e) override { log.push_back(name + "+"); source = e.source; }
    void onFocusLost(const FocusEvent&) override { log.push_back(name + "-"); }
    std::string name;
    std::vector<std::string>& log;
    Component* source = nullptr;
};

// root (the focused top) holding a with its child a1, and b; all key-enabled.
struct FocusFixture : ::testing::Test {
    FocusFixture()
        : a("a", Rect(0, 0, 10, 10)), a1("a1", Rect(0, 0, 10, 10)), b("b", Rect(0, 0, 10, 10)), la("a", log),
          la1("a1", log), lb("b", log)
    {
        // Pumps first so messages still queued by an earlier test never land in this fixture's
        // log.
        dispatchPostedMessages();
        root.setKeyEnabled(true);
        for (Probe* p : {&a, &a1, &b})
            p->setKeyEnabled(true);
        root.addChild(&a);
        a.addChild(&a1);
        root.addChild(&b);
        a.addFocusListener(&la);
        a1.addFocusListener(&la1);
        b.addFocusListener(&lb);
    }
    // Pumps and then swaps the log out, leaving it empty so each call returns only what happened
    // since the last one.
    std::vector<std::string> drain()
    {
        dispatchPostedMessages();
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    // Declared before the listeners, so it is constructed before they bind their references to it.
    std::vector<std::string> log;
    RecordingRoot root;
    Probe a, a1, b;
    FocusLog la, la1, lb;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(FocusFixture, RequestFocusBesideAFocusedSiblingMovesTheChain)
{
    EXPECT_EQ(a1.requestFocus(), 1);
    EXPECT_TRUE(log.empty()); // nothing before the pump dispatches
    EXPECT_EQ(drain(), (Log{"a+", "a1+"})); // each component joining the chain, top down
    EXPECT_TRUE(a1.hasFocus());
    EXPECT_TRUE(a.hasFocus());
    // Asking again while already on the chain gives 2 and, as the next drain shows, posts nothing.
    EXPECT_EQ(a.requestFocus(), 2);
    EXPECT_EQ(a1.requestFocus(), 2);
    EXPECT_EQ(drain(), Log{});

    EXPECT_EQ(b.requestFocus(), 1);
    EXPECT_TRUE(log.empty());
    // The old chain loses the focus top down, a before a1, and only then does b gain it.
    EXPECT_EQ(drain(), (Log{"a-", "a1-", "b+"}));
    EXPECT_EQ(lb.source, &b);
    EXPECT_FALSE(a.hasFocus());
    EXPECT_FALSE(a1.hasFocus()); // still a's focus child, but a lost the focus
    EXPECT_EQ(a.getFocusChild(), &a1);
}

TEST_F(FocusFixture, RequestFocusIsRefusedWhereFocusCannotGo)
{
    b.setKeyEnabled(false);
    EXPECT_EQ(b.requestFocus(), 0);
    b.setKeyEnabled(true);
    b.setVisible(false);
    EXPECT_EQ(b.requestFocus(), 0);
    b.setVisible(true);
    root.setKeyEnabled(false);
    EXPECT_EQ(b.requestFocus(), 0);
    EXPECT_EQ(drain(), Log{});
    // A child under a plain component cannot take the focus.
    Component plain;
    plain.visible = true;
    Probe orphan("o", Rect(0, 0, 1, 1));
    orphan.setKeyEnabled(true);
    plain.addChild(&orphan);
    EXPECT_EQ(orphan.requestFocus(), 0);
    EXPECT_FALSE(orphan.hasFocus());
}

TEST_F(FocusFixture, YieldFocusCases)
{
    b.requestFocus();
    drain();
    // Called by a component that does not hold the focus while a sibling does: nothing.
    a.yieldFocus();
    EXPECT_EQ(drain(), Log{});
    EXPECT_EQ(root.getFocusChild(), &b);

    // Handed to the front-most other focusable sibling.
    a.focusChild = &a1;
    b.yieldFocus();
    EXPECT_EQ(drain(), (Log{"b-", "a+", "a1+"}));
    EXPECT_EQ(root.getFocusChild(), &a);

    // With no other focusable sibling the parent is left without a focus child.
    b.setKeyEnabled(false);
    a.yieldFocus();
    EXPECT_EQ(drain(), (Log{"a-", "a1-"}));
    EXPECT_EQ(root.getFocusChild(), nullptr);

    // Without the focus above, the focus child just changes.
    b.setKeyEnabled(true);
    root.setKeyEnabled(false);
    a.yieldFocus();
    EXPECT_EQ(root.getFocusChild(), &b);
    EXPECT_EQ(drain(), Log{});
}

TEST_F(FocusFixture, RemovedFocusChildIsForgotten)
{
    a.requestFocus();
    drain();
    root.removeChild(&a);
    EXPECT_EQ(root.getFocusChild(), nullptr);
    EXPECT_EQ(drain(), Log{}); // no messages
    root.focusChild = &b; // a stale-looking entry that is still a child stays
    EXPECT_EQ(root.getFocusChild(), &b);
    root.focusChild = &a1; // not a direct child: cleared by the check
    EXPECT_EQ(root.getFocusChild(), nullptr);
}

TEST_F(FocusFixture, KeyTargetIsTheDeepestWantingOrTheNearestWantingFirst)
{
    struct Wants : KeyListener {
        bool first = false, key = false;
        bool wantsKeyFirst(const KeyEvent&) override { return first; }
        bool wantsKey(const KeyEvent&) override { return key; }
    } wr, wa, wa1;
    root.addKeyListener(&wr);
    a.addKeyListener(&wa);
    a1.addKeyListener(&wa1);
    a1.requestFocus();
    KeyEvent e;
    // No listener wants the key yet, so no target is found.
    EXPECT_EQ(root.findKeyTarget(e), nullptr);
    wr.key = wa.key = wa1.key = true;
    // With every level wanting the key, the deepest component on the focus chain, a1, wins.
    EXPECT_EQ(root.findKeyTarget(e), &a1);
    a1.setKeyEnabled(false);
    // A key-disabled a1 is passed over and the search settles on its parent.
    EXPECT_EQ(root.findKeyTarget(e), &a);
    a1.setKeyEnabled(true);
    wa.first = true;
    // wantsKeyFirst on a takes the key before a1 is asked; with root also wanting it first, the
    // one nearest the top wins.
    EXPECT_EQ(root.findKeyTarget(e), &a);
    wr.first = true;
    EXPECT_EQ(root.findKeyTarget(e), &root);
    root.setVisible(false);
    EXPECT_EQ(root.findKeyTarget(e), nullptr);
}

TEST(InputableListsTest, ListenersAreKeptWithoutDuplicatesAndFrontInsertionWorks)
{
    struct R : RoutedMouseEventListener {} r1, r2, r3;
    struct K : KeyListener {} k;
    InputableComponent c;
    c.addMouseLButtonDownListener(&r1);
    c.addMouseLButtonDownListener(&r2);
    // Adding r1 again, even at the front, leaves a single r1; r3 then goes before it, giving r3,
    // r1, r2.
    c.addMouseLButtonDownListener(&r1, true);
    c.addMouseLButtonDownListener(&r3, true);
    // A null listener is ignored rather than stored.
    c.addMouseLButtonDownListener(nullptr);
    EXPECT_EQ(c.routedMouseListeners[kListMouseLButtonDown],
              (std::vector<RoutedMouseEventListener*>{&r3, &r1, &r2}));
    c.removeRoutedMouseListener(kListMouseLButtonDown, &r1);
    EXPECT_EQ(c.routedMouseListeners[kListMouseLButtonDown], (std::vector<RoutedMouseEventListener*>{&r3, &r2}));
    c.addKeyListener(&k);
    c.addKeyListener(&k);
    c.addKeyListener(nullptr);
    EXPECT_EQ(c.keyListeners.size(), 1u);
    c.removeKeyListener(&k);
    EXPECT_TRUE(c.keyListeners.empty());
    // slotOfList maps each list id to the listener member function that serves it.
    EXPECT_EQ(RoutedMouseEventListener::slotOfList(kListMouseWheel), &RoutedMouseEventListener::onMouseWheel);
    EXPECT_EQ(RoutedMouseEventListener::slotOfList(kListPreviewMouseMove),
              &RoutedMouseEventListener::onPreviewMouseMove);
}

TEST(InputableListsTest, DestroyedListenerGetsNoQueuedMessage)
{
    dispatchPostedMessages();
    InputableComponent c;
    c.visible = true;
    int calls = 0;
    struct F : FocusListener {
        int* calls;
        explicit F(int* c) : calls(c) {}
        void onFocusGained(const FocusEvent&) override { ++*calls; }
    };
    auto gone = std::make_unique<F>(&calls);
    F stays(&calls);
    c.addFocusListener(gone.get());
    c.addFocusListener(&stays);
    c.postFocusEvent(kFocusGained);
    // Removed before the pump runs, so the queued gain reaches only stays and calls ends at 1.
    c.removeFocusListener(gone.get());
    gone.reset();
    dispatchPostedMessages();
    EXPECT_EQ(calls, 1);
}

TEST(RoutedEventTest, PositionInAnotherComponent)
{
    RecordingRoot root, other;
    Probe a("a", Rect(0, 0, 10, 10)), b("b", Rect(0, 0, 10, 10)), s("s", Rect(0, 0, 1, 1));
    root.addChild(&a);
    root.addChild(&b);
    other.addChild(&s);
    a.setPosition(10, 10);
    b.setPosition(30, 0);
    RoutedMouseEvent e;
    e.source = &a;
    e.x = 1;
    e.y = 2;
    // a sits at (10, 10), so (1, 2) in a is (11, 12) in root; b sits at (30, 0), giving (11 - 30,
    // 12 - 0) = (-19, 12).
    EXPECT_EQ(e.getPositionIn(&b), Point(-19, 12));
    // s hangs under a different root, and the position comes back unchanged as (1, 2).
    EXPECT_EQ(e.getPositionIn(&s), Point(1, 2));
    EXPECT_EQ(e.getPositionIn(&root), Point(11, 12));
}

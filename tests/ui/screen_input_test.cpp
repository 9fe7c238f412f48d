/*
 * Checks how ScreenInputComponent routes the screen's input through a tree: mouse presses, clicks,
 * hover, wheel, capture, keys and window focus. The fixture builds root, panel and button, and
 * Recorders log each event they get, with its local coordinates, as a word in one shared vector.
 * Events reach listeners through posted messages, so drain dispatches them before it takes the
 * log. Routed mouse events tunnel from the root through preview lists and then bubble back up, and
 * setting handled stops the rest.
 */
#include "tests/support/fake_screen.h"
#include "tests/ui/component_test_kit.h"

#include "ui/compo/ScreenInputComponent.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace uitest;
using namespace nuvo::imagecompo;
using nuvo::math::Point;
using testsupport::dispatchPostedMessages;
using testsupport::FakeScreen;

namespace {

// Logs everything it receives as "name:event(x,y,c)" words.
class Recorder : public MouseListener, public RoutedMouseEventListener, public KeyListener, public FocusListener {
public:
    // The log is held by reference, so it must outlive the recorder; the fixture declares it
    // before the recorders.
    Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

    void add(const std::string& what) { log.push_back(name + ":" + what); }
    void mouse(const char* what, const MouseEvent& e)
    {
        std::ostringstream s;
        s << what << "(" << e.x << "," << e.y << "," << e.clickCount << ")";
        add(s.str());
    }
    void routed(const char* what, RoutedEventArgs& a)
    {
        std::ostringstream s;
        s << what << "(" << a.event.x << "," << a.event.y << "," << a.event.clickCount << ")";
        add(s.str());
        // The modifiers and sender are kept for later checks, and then the optional hook runs,
        // which tests use to mark an event handled or change the tree.
        lastModifiers = a.event.modifiers;
        lastSender = a.sender;
        if (onRouted)
            onRouted(a);
    }

    void mouseEntered(const MouseEvent& e) override { mouse("entered", e); }
    void mouseExited(const MouseEvent& e) override { mouse("exited", e); }
    void mouseClicked(const MouseEvent& e) override { mouse("click", e); }
    void mousePressed(const MouseEvent& e) override { mouse("press", e); }
    void mouseReleased(const MouseEvent& e) override { mouse("release", e); }
    void rightMouseClicked(const MouseEvent& e) override { mouse("rclick", e); }
    void mouseMovedOver(const MouseEvent& e) override { mouse("moved", e); }
    void mouseWheelMoved(const MouseEvent& e) override { mouse("wheel", e); }

    void onMouseEnter(RoutedEventArgs& a) override { routed("enter", a); }
    void onMouseLeave(RoutedEventArgs& a) override { routed("leave", a); }
    void onMouseLButtonDown(RoutedEventArgs& a) override { routed("down", a); }
    void onPreviewMouseLButtonDown(RoutedEventArgs& a) override { routed("pdown", a); }
    void onMouseLButtonUp(RoutedEventArgs& a) override { routed("up", a); }
    void onMouseRButtonUp(RoutedEventArgs& a) override { routed("rup", a); }
    void onMouseMove(RoutedEventArgs& a) override { routed("move", a); }
    void onMouseWheel(RoutedEventArgs& a) override { routed("rwheel", a); }

    void onKeyDown(const KeyEvent& e) override { add("key" + std::to_string(e.code)); }
    void onChar(const KeyEvent& e) override { add("char" + std::to_string(e.code)); }
    // first and wants are what the key routing asks each listener, so a test can pick which
    // component takes a key.
    bool wantsKeyFirst(const KeyEvent&) override { return first; }
    bool wantsKey(const KeyEvent&) override { return wants; }
    void onFocusGained(const FocusEvent&) override { add("gained"); }
    void onFocusLost(const FocusEvent&) override { add("lost"); }

    std::string name;
    std::vector<std::string>& log;
    bool first = false;
    bool wants = false;
    int32_t lastModifiers = -1;
    Component* lastSender = nullptr;
    std::function<void(RoutedEventArgs&)> onRouted;
};

// Registers the recorder on every routed list from 0 to kRoutedListCount - 1, as well as on the
// mouse, key and focus lists.
void listenAll(InputableComponent& c, Recorder& r)
{
    c.addMouseListener(&r);
    for (int list = 0; list < kRoutedListCount; ++list)
        c.addRoutedMouseListener(list, &r);
    c.addKeyListener(&r);
    c.addFocusListener(&r);
}

// Screen 640 x 480; a panel at (100, 100) of 200 x 200 holding a button at
// (10, 10) of 50 x 20, i.e. the button spans screen (110, 110)-(160, 130).
struct RoutingFixture : ::testing::Test {
    RoutingFixture()
        : screen(boost::make_shared<FakeScreen>(640, 480)), root(screen), panel("panel", Rect(0, 0, 200, 200)),
          button("button", Rect(0, 0, 50, 20)), rootRec("root", log), panelRec("panel", log),
          buttonRec("button", log)
    {
        // Delivers any messages left from earlier, so they cannot land in this test's log.
        dispatchPostedMessages();
        root.setVisible(true);
        root.setKeyEnabled(true);
        root.addChild(&panel);
        panel.addChild(&button);
        panel.setPosition(100, 100);
        button.setPosition(10, 10);
    }
    // Delivers what is still posted while the fixture's components and recorders still exist.
    ~RoutingFixture() override { dispatchPostedMessages(); }

    std::vector<std::string> drain()
    {
        dispatchPostedMessages();
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    std::vector<std::string> log;
    boost::shared_ptr<FakeScreen> screen;
    ScreenInputComponent root;
    Probe panel;
    Probe button;
    Recorder rootRec, panelRec, buttonRec;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(RoutingFixture, ScreenInputListensToTheScreensInput)
{
    // Every ScreenInputComponent registers with the screen's input while it exists and leaves when
    // it is destroyed.
    EXPECT_EQ(screen->input.getListeners(), std::vector<nuvo::screen2d::Screen2DInputListener*>{&root});
    {
        ScreenInputComponent second(screen);
        EXPECT_EQ(screen->input.getListeners().size(), 2u);
    }
    EXPECT_EQ(screen->input.getListeners().size(), 1u);
    root.scrollIntoView(3, 4);
    EXPECT_EQ(screen->input.requested, std::vector<Point>{Point(3, 4)});
}

TEST_F(RoutingFixture, PressAndReleaseOnAButtonGiveAClick)
{
    button.addMouseListener(&buttonRec);
    button.addMouseLButtonDownListener(&buttonRec);
    button.addMouseLButtonUpListener(&buttonRec);
    root.leftButtonDown(115, 112, 1, false);
    root.leftButtonUp(116, 113, 0);
    // Screen (115, 112) is button (5, 2). Press and the routed down come first, then release,
    // click and the routed up, which reports a count of 1.
    EXPECT_EQ(drain(), (Log{"button:press(5,2,1)", "button:down(5,2,1)", "button:release(6,3,0)",
                            "button:click(6,3,0)", "button:up(6,3,1)"}));
    // With the last argument true, the press carries a count of 2.
    root.leftButtonDown(115, 112, 1, true);
    root.leftButtonUp(115, 112, 0);
    EXPECT_EQ(drain(), (Log{"button:press(5,2,2)", "button:down(5,2,2)", "button:release(5,2,0)",
                            "button:click(5,2,0)", "button:up(5,2,1)"}));
}

TEST_F(RoutingFixture, ReleasesWithoutTheirOwnPressMakeNoClick)
{
    button.addMouseListener(&buttonRec);
    // Released elsewhere.
    root.leftButtonDown(115, 112, 1, false);
    root.leftButtonUp(400, 400, 0);
    drain();
    // A second release without a new press.
    root.leftButtonUp(115, 112, 0);
    // Release without a fresh press on the button gives no click.
    EXPECT_EQ(drain(), Log{"button:release(5,2,0)"});
    // A press that found no target.
    root.leftButtonDown(115, 112, 1, false);
    root.leftButtonUp(115, 112, 0);
    drain();
    root.mouseTransparentMask = kMaskLeft;
    root.leftButtonDown(115, 112, 1, false);
    root.mouseTransparentMask = 0;
    root.leftButtonUp(115, 112, 0);
    // A press that the mask made miss everything leaves no press target, so the release makes no
    // click.
    EXPECT_EQ(drain(), Log{"button:release(5,2,0)"});
    // The right button keeps its own press target.
    button.addRoutedMouseListener(kListMouseRButtonUp, &buttonRec);
    root.rightButtonDown(115, 112, 2, false);
    root.leftButtonUp(115, 112, 0);
    root.rightButtonUp(115, 112, 0);
    // The left release finds no left press and gives only a release; the right button kept its own
    // target and clicks.
    EXPECT_EQ(drain(), (Log{"button:release(5,2,0)", "button:rclick(5,2,0)", "button:rup(5,2,1)"}));
}

TEST_F(RoutingFixture, AReleaseOverAComponentReplacingThePressedOneMakesNoClick)
{
    auto* first = new Probe("first", Rect(0, 0, 50, 50));
    root.addChild(first);
    first->release();
    root.leftButtonDown(5, 5, 1, false);
    root.removeChild(first); // destroyed; a new one may take its address
    auto* second = new Probe("second", Rect(0, 0, 50, 50));
    root.addChild(second);
    second->release();
    second->addMouseListener(&buttonRec);
    root.leftButtonUp(5, 5, 0);
    // The press target was destroyed, so the second probe gets no click even if it has the same
    // address.
    EXPECT_EQ(drain(), Log{"button:release(5,5,0)"});
    root.removeChild(second);
}

TEST_F(RoutingFixture, TunnelRunsBeforeBubbleAndHandledStopsTheRest)
{
    listenAll(root, rootRec);
    listenAll(panel, panelRec);
    // Only the routed lists stay on root and panel, so the log shows the tunnel and bubble order
    // alone.
    root.removeMouseListener(&rootRec);
    panel.removeMouseListener(&panelRec);
    button.addRoutedMouseListener(kListPreviewMouseLButtonDown, &buttonRec);
    button.addRoutedMouseListener(kListMouseLButtonDown, &buttonRec);
    root.leftButtonDown(115, 112, 1, false);
    EXPECT_EQ(drain(), (Log{"root:pdown(5,2,1)", "panel:pdown(5,2,1)", "button:pdown(5,2,1)", "button:down(5,2,1)",
                            "panel:down(5,2,1)", "root:down(5,2,1)"}));
    // A routed event names as its sender the component whose listener is running.
    EXPECT_EQ(rootRec.lastSender, &root);

    buttonRec.onRouted = [this](RoutedEventArgs& a) {
        if (log.back().rfind("button:down", 0) == 0)
            a.handled = true;
    };
    // This listener comes after buttonRec on the same list, so handled set by buttonRec keeps it
    // from running.
    Recorder late("late", log);
    button.addRoutedMouseListener(kListMouseLButtonDown, &late);
    root.leftButtonDown(115, 112, 1, false);
    // The preview listeners of every level already ran; the bubble stops at the button's first listener.
    EXPECT_EQ(drain(), (Log{"root:pdown(5,2,1)", "panel:pdown(5,2,1)", "button:pdown(5,2,1)", "button:down(5,2,1)"}));
}

TEST_F(RoutingFixture, MovingFromChildToParentGivesLeaveAndEnterNotRouted)
{
    listenAll(root, rootRec);
    listenAll(panel, panelRec);
    listenAll(button, buttonRec);
    root.mouseMoved(115, 112, 0);
    drain();
    EXPECT_EQ(root.getHoverTarget(), &button);
    root.mouseMoved(150, 150, 0);
    // Leave and enter reach only the two components; the move bubbles up from the panel.
    EXPECT_EQ(drain(), (Log{"button:exited(0,0,0)", "button:leave(50,50,0)", "panel:entered(50,50,0)",
                            "panel:enter(50,50,0)", "panel:moved(50,50,0)", "panel:move(50,50,0)",
                            "root:move(50,50,0)"}));
    EXPECT_TRUE(root.isPointerInside());
    EXPECT_EQ(root.getLastPointerPosition(), Point(150, 150));
    root.mouseLeft();
    EXPECT_EQ(drain(), (Log{"panel:exited(0,0,0)", "panel:leave(0,0,0)"}));
    EXPECT_FALSE(root.isPointerInside());
    // Leaving the screen sends exit and leave to the hover target and clears it.
    EXPECT_EQ(root.getHoverTarget(), nullptr);
}

TEST_F(RoutingFixture, DisabledComponentInFrontAbsorbsClicks)
{
    Probe shield("shield", Rect(0, 0, 640, 480));
    shield.mouseEnabled = false;
    listenAll(root, rootRec);
    listenAll(button, buttonRec);
    listenAll(shield, buttonRec);
    root.addChild(&shield);
    root.leftButtonDown(115, 112, 1, false);
    root.leftButtonUp(115, 112, 0);
    root.mouseWheel(115, 112, 0, 120);
    root.mouseMoved(115, 112, 0);
    // The disabled shield takes the press, release, wheel and move, and no listener hears any of
    // them.
    EXPECT_EQ(drain(), Log{});
    root.removeChild(&shield);
}

TEST_F(RoutingFixture, TransparentMaskSkipsOnlyItsEventClasses)
{
    button.mouseTransparentMask = kMaskLeft;
    listenAll(panel, panelRec);
    listenAll(button, buttonRec);
    panel.removeRoutedMouseListener(kListMouseWheel, &panelRec);
    panel.removeRoutedMouseListener(kListMouseLButtonDown, &panelRec);
    panel.removeRoutedMouseListener(kListPreviewMouseLButtonDown, &panelRec);
    root.leftButtonDown(115, 112, 1, false);
    root.mouseWheel(115, 112, 0, -120);
    // The mask lets the left press pass through the button to the panel at (15, 12), while the
    // wheel still reaches the button.
    EXPECT_EQ(drain(), (Log{"panel:press(15,12,1)", "button:wheel(5,2,0)", "button:rwheel(5,2,0)"}));
    EXPECT_EQ(root.findInputTargetAt(115, 112, kMaskLeft).component, &panel);
    EXPECT_EQ(root.findInputTargetAt(115, 112, kMaskWheel).component, &button);
    button.mouseTransparent = true;
    // mouseTransparent makes the button skip the wheel as well.
    EXPECT_EQ(root.findInputTargetAt(115, 112, kMaskWheel).component, &panel);
}

TEST_F(RoutingFixture, NonExclusiveCaptureKeepsItsSubtreeAndTakesTheRest)
{
    panel.addMouseListener(&panelRec);
    button.addMouseListener(&buttonRec);
    EXPECT_TRUE(panel.captureMouse(&panel, false)); // forwarded up to the root
    EXPECT_FALSE(panel.captureMouse(nullptr, false));
    root.leftButtonDown(115, 112, 1, false);
    root.leftButtonDown(400, 30, 1, false);
    // Under the non-exclusive capture, a press inside the panel still reaches the button, and one
    // outside goes to the panel in its own coordinates.
    EXPECT_EQ(drain(), (Log{"button:press(5,2,1)", "panel:press(300,-70,1)"}));

    root.captureMouse(&panel, true);
    root.leftButtonDown(115, 112, 1, false);
    EXPECT_EQ(drain(), Log{"panel:press(15,12,1)"});
    // The exclusive entry sits on top of the non-exclusive one; releasing it brings the other
    // back.
    root.releaseMouseCapture(&panel); // the non-exclusive entry is in force again
    root.leftButtonDown(115, 112, 1, false);
    EXPECT_EQ(drain(), Log{"button:press(5,2,1)"});
    root.releaseMouseCapture(&panel);
    root.leftButtonDown(400, 30, 1, false);
    // After the second release nothing captures, and (400, 30) hits only the root, which has no
    // listener here.
    EXPECT_EQ(drain(), Log{});
}

TEST_F(RoutingFixture, CapturerRemovedFromTheTreeIsDroppedAtTheNextEvent)
{
    root.addMouseListener(&rootRec);
    root.captureMouse(&button, true);
    root.removeChild(&panel);
    root.leftButtonDown(115, 112, 1, false);
    // The capturer left the tree, so the press goes to the root, and the entry is gone even after
    // the panel is added back.
    EXPECT_EQ(drain(), Log{"root:press(115,112,1)"});
    root.addChild(&panel);
    root.leftButtonDown(400, 30, 1, false); // the dropped entry does not come back
    EXPECT_EQ(drain(), Log{"root:press(400,30,1)"});
}

TEST_F(RoutingFixture, KeysFollowTheFocusChainAndWantsKeyFirst)
{
    panel.setKeyEnabled(true);
    button.setKeyEnabled(true);
    listenAll(root, rootRec);
    listenAll(panel, panelRec);
    listenAll(button, buttonRec);
    button.requestFocus();
    drain();

    bool handled = false;
    root.keyChanged(handled, 65, true, false);
    // The focused button's listener does not want the key, so handled stays false.
    EXPECT_FALSE(handled); // nobody wants it
    EXPECT_EQ(drain(), Log{});

    buttonRec.wants = true;
    root.keyChanged(handled, 65, true, false);
    EXPECT_TRUE(handled);
    EXPECT_EQ(drain(), Log{"button:key65"});

    panelRec.first = true;
    handled = false;
    root.characterTyped(handled, 0x82A0, false);
    EXPECT_TRUE(handled);
    // The panel wants the character first, so it gets it and the button never sees it.
    EXPECT_EQ(drain(), Log{"panel:char33440"});
}

TEST_F(RoutingFixture, ModifiersAreReadFromTheInputAtEventTime)
{
    button.addMouseLButtonDownListener(&buttonRec);
    screen->input.keysDown = {16, 17};
    root.leftButtonDown(115, 112, 1, false);
    drain();
    // The fake input reports keys 16 and 17 held, which the component reads as shift and control
    // at the time of the press.
    EXPECT_EQ(buttonRec.lastModifiers, kModifierShift | kModifierControl);
    screen->input.keysDown = {18};
    root.leftButtonDown(115, 112, 1, false);
    drain();
    EXPECT_EQ(buttonRec.lastModifiers, kModifierAlt);
}

TEST_F(RoutingFixture, WindowFocusGoesDownTheFocusChain)
{
    panel.setKeyEnabled(true);
    button.setKeyEnabled(true);
    root.addFocusListener(&rootRec);
    panel.addFocusListener(&panelRec);
    button.addFocusListener(&buttonRec);
    button.requestFocus();
    drain();
    root.focusLost();
    root.focusGained();
    // Focus lost and gained go from the root down the focus chain to the button.
    EXPECT_EQ(drain(), (Log{"root:lost", "panel:lost", "button:lost", "root:gained", "panel:gained", "button:gained"}));
    root.setKeyEnabled(false);
    root.focusGained();
    // With keys off on the root, window focus reaches no one.
    EXPECT_EQ(drain(), Log{});
}

TEST_F(RoutingFixture, RepaintReevaluatesTheComponentUnderThePointer)
{
    panel.addMouseListener(&panelRec);
    button.addMouseListener(&buttonRec);
    root.mouseMoved(250, 250, 0);
    drain();
    button.setPosition(140, 140); // now under the pointer
    root.paintDirtyRects();
    // Painting hit-tests the pointer again: the button moved under (250, 250), so the panel gets
    // exited and the button entered at (10, 10).
    EXPECT_EQ(drain(), (Log{"panel:exited(0,0,0)", "button:entered(10,10,0)"}));
}

TEST_F(RoutingFixture, ComponentDestroyedByAListenerIsNotReadByLaterMessages)
{
    auto* doomed = new Probe("doomed", Rect(0, 0, 50, 50));
    root.addChild(doomed);
    doomed->release();
    Recorder killer("killer", log), after("after", log);
    killer.onRouted = [&](RoutedEventArgs&) { root.removeChild(doomed); };
    doomed->addMouseLButtonDownListener(&killer);
    doomed->addMouseLButtonDownListener(&after);
    doomed->addMouseListener(&after);
    root.addMouseLButtonDownListener(&after);
    root.leftButtonDown(5, 5, 1, false);
    // The mouse listener runs before the routed ones. Once killer removes doomed, neither the
    // later listener on its list nor the root's bubble listener runs.
    EXPECT_EQ(drain(), (Log{"after:press(5,5,1)", "killer:down(5,5,1)"}));
}

// Frames: hidden until opened, one closed event, focus handed on when
// closing, client drawing and the key listener's entry into the frame.
#include "image/ImageMemory.h"
#include "tests/support/fake_screen.h"
#include "tests/ui/wui_widget_kit.h"
#include "platform/keys/KeyMap.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Frame.h"

#include <boost/make_shared.hpp>

using namespace wuitest;
using nuvo::imagecompo::KeyEvent;
using nuvo::wui::FilledRectShape;
using nuvo::wui::Frame;
using nuvo::wui::FrameEvent;
using nuvo::wui::FrameView;
using nuvo::wui::Shape;

namespace {

// Records frame events: how many arrived and a copy of the latest, so one check covers both the
// count and the event's source and kind.
class Closed : public nuvo::wui::FrameListener {
public:
    void onFrameEvent(const FrameEvent& e) override
    {
        ++count;
        last = e;
    }
    int count = 0;
    FrameEvent last;
};

// Fixture with a 400 x 300 key-enabled root widget, under which the tests hang their frames and
// widgets.
class Frames : public StyleStoreTest {
protected:
    Frames() : root(nullptr, "Root")
    {
        // Posted messages are drained when the fixture is built and again when it is torn down, so
        // a dispatch inside a test delivers only what that test posted.
        testsupport::dispatchPostedMessages();
        root.setRect(Rect(0, 0, 400, 300));
        root.setKeyEnabled(true);
    }
    ~Frames() override { testsupport::dispatchPostedMessages(); }

    // Makes a 10 x 10 key-enabled child. release() drops the creator's reference at once, leaving
    // the widget to the parent that holds it. The focusable flag decides whether focus moves may
    // land on it.
    TestWidget* add(Component* parent, bool focusable)
    {
        auto* w = new TestWidget(parent, "Button");
        w->release();
        w->setRect(Rect(0, 0, 10, 10));
        w->setKeyEnabled(true);
        w->focusable = focusable;
        return w;
    }

    // A filled rectangle whose four edges and body share one colour, so any pixel it covers reads
    // back as that colour; the inset is what the frame's client area is measured against.
    boost::shared_ptr<FilledRectShape> shape(uint32_t argb, Insets inset = Insets())
    {
        auto s = boost::make_shared<FilledRectShape>();
        s->leftColor = s->topColor = s->rightColor = s->bottomColor = s->bodyColor = nuvo::image::Color(argb);
        s->inset = inset;
        return s;
    }

    TestWidget root;
};

// Builds a bare key-down event; only source, kind and code are set.
KeyEvent keyDown(Component* source, int32_t code)
{
    KeyEvent e;
    e.source = source;
    e.kind = nuvo::imagecompo::kKeyDown;
    e.code = code;
    return e;
}

} // namespace

TEST_F(Frames, NewFrameIsHiddenUntilOpened)
{
    auto* frame = new Frame(&root, "f", "");
    frame->release();
    frame->setRect(Rect(0, 0, 50, 50));
    EXPECT_FALSE(frame->isVisible());
    // isOpen is already true while the frame is still hidden: open and shown are separate states,
    // and hit testing at (5, 5) passes the hidden frame by and finds root.
    EXPECT_TRUE(frame->isOpen());
    EXPECT_EQ(root.findComponentAt(5, 5), &root);
    frame->open(false);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(root.findComponentAt(5, 5), frame);
}

TEST_F(Frames, CloseTwicePostsOneEventAndHandsTheFocusOn)
{
    TestWidget* sibling = add(&root, true);
    // The creator's reference is kept: close() takes the frame out of root, and this reference
    // keeps it alive for the checks until the release at the end.
    auto* frame = new Frame(&root, "f", "");
    TestWidget* inside = add(frame, true);
    frame->open(false);
    inside->requestFocus();
    ASSERT_TRUE(inside->hasFocus());
    Closed listener;
    frame->addFrameListener(&listener);
    frame->close();
    // A second close must neither post another event nor undo what the first did.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->getParent(), nullptr);
    // Focus was inside the closing frame, so it moves on to the focusable sibling outside it.
    EXPECT_TRUE(sibling->hasFocus());
    // The closed event is posted, not delivered from close(); the listener sees it only once the
    // queue is dispatched.
    testsupport::dispatchPostedMessages();
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.last.source, frame);
    EXPECT_EQ(listener.last.kind, FrameEvent::Closed);
    frame->release(); // the creator's reference was the last one
}

TEST_F(Frames, ClientShapeNeedsAViewAndBoundedInsets)
{
    // Blue background with a 2-pixel inset on each side, red client shape: in the 10 x 10 frame
    // the centre pixel (5, 5) tells which shape was drawn there, while the corner (0, 0) stays
    // background in every case.
    auto background = shape(0xFF0000FFu, Insets(2, 2, 2, 2));
    auto client = shape(0xFFFF0000u);
    auto view = boost::make_shared<FrameView>();
    view->clientShape = client;
    struct Case {
        const char* what;
        boost::shared_ptr<FrameView> view;
        Insets backgroundInset;
        uint32_t centre;
    };
    const Case cases[] = {
        {"no view: background only", {}, Insets(2, 2, 2, 2), 0x0000FF},
        {"client shape inside the insets", view, Insets(2, 2, 2, 2), 0xFF0000},
        {"unbounded insets: no client", view, Insets(2, 1000000, 2, 2), 0x0000FF},
    };
    for (const Case& c : cases) {
        background->inset = c.backgroundInset;
        // The sheet is rebuilt for each case so the new frame picks up the background with this
        // case's inset.
        nuvo::wui::getStyleSheet().clear();
        addRule(selector({{"Frame", "", ""}}), properties({{"background-shape", boost::shared_ptr<Shape>(background)}}));
        Frame frame(nullptr, "", "");
        frame.setView(c.view);
        frame.setRect(Rect(0, 0, 10, 10));
        auto img = nuvo::image::createImageBARGB(10, 10, true);
        frame.drawSelf(*img);
        // getPixel yields the colour without its alpha byte, hence the 24-bit expected values.
        EXPECT_EQ(img->getPixel(5, 5), c.centre) << c.what;
        EXPECT_EQ(img->getPixel(0, 0), 0x0000FFu) << c.what;
    }
    // The two holders left are the local pointer and the view's clientShape member; any reference
    // a frame took is gone once its scope ends.
    EXPECT_EQ(client.use_count(), 2); // released by every frame that took it
}

TEST_F(Frames, NavigationKeysEnterTheFrame)
{
    auto* frame = new Frame(&root, "f", "");
    frame->release();
    TestWidget* first = add(frame, true);
    // A non-focusable widget follows each focusable one, last in line too, so picking the first or
    // last focus target has to skip them.
    add(frame, false);
    TestWidget* last = add(frame, true);
    add(frame, false);
    frame->open(false);
    nuvo::wui::KeyMap map;
    nuvo::wui::registerBasicKeyActions(map);
    // The global key map is swapped for one holding only the basic actions and put back at the
    // end; EXPECT failures don't stop the test, so the restore still runs.
    const nuvo::wui::KeyMap saved = nuvo::wui::getKeyMap();
    nuvo::wui::setKeyMap(map);
    // The listener is driven directly, with the frame as each event's source.
    Frame::FrameKeyListener keys;
    EXPECT_TRUE(keys.wantsKey(keyDown(frame, 38)));
    EXPECT_FALSE(keys.wantsKey(keyDown(frame, 65)));
    keys.onKeyDown(keyDown(frame, 38)); // Basic.DirUp
    EXPECT_TRUE(last->hasFocus());
    keys.onKeyDown(keyDown(frame, 40)); // Basic.DirDown
    EXPECT_TRUE(first->hasFocus());
    keys.onKeyDown(keyDown(frame, 35)); // Basic.End
    EXPECT_TRUE(last->hasFocus());
    nuvo::wui::setKeyMap(saved);
}

// The same frames under a screen input component, keys and clicks coming
// through its input operations and the pump.
namespace {

class FramesOnScreen : public WidgetScreenTest {
protected:
    // Adds a 40 x 20 push button at (x, 10) in the frame, with x as the first value of its action
    // command; a non-null log records its actions.
    nuvo::wui::PushButton* button(Frame* frame, int32_t x, EventLog* log)
    {
        auto* b = new nuvo::wui::PushButton(frame, "", "");
        b->release();
        b->setRect(Rect(0, 0, 40, 20));
        b->setPosition(x, 10);
        b->setActionCommand(x, 0, 0);
        if (log)
            b->model.addActionListener(log);
        return b;
    }
};

} // namespace

TEST_F(FramesOnScreen, ClosedFrameTakesNoInputUntilOpened)
{
    auto* frame = new Frame(&root, "f", "");
    frame->release();
    frame->setRect(Rect(0, 0, 200, 100));
    EventLog log;
    button(frame, 10, &log);
    click(20, 15);
    // key() reports whether the press was taken; a frame never opened takes neither this key nor
    // the click before it.
    EXPECT_FALSE(key(kVkDown, true));
    EXPECT_TRUE(log.actions.empty());
    // Once open, the same click at (20, 15) lands on the button spanning x 10 to 50 and y 10 to
    // 30.
    frame->open(false);
    click(20, 15);
    EXPECT_EQ(log.actions.size(), 1u);
}

TEST_F(FramesOnScreen, NavigationKeysWithNothingFocusedEnterTheFrame)
{
    auto* frame = new Frame(&root, "f", "");
    frame->release();
    frame->setRect(Rect(0, 0, 300, 100));
    nuvo::wui::PushButton* first = button(frame, 10, nullptr);
    nuvo::wui::PushButton* middle = button(frame, 60, nullptr);
    nuvo::wui::PushButton* last = button(frame, 110, nullptr);
    // The fourth button is disabled, so Up has to stop at the third, at x 110.
    button(frame, 160, nullptr)->setEnabled(false);
    frame->open(true);
    pump();
    ASSERT_TRUE(frame->hasFocus());
    EXPECT_TRUE(key(kVkUp, true));
    EXPECT_TRUE(last->hasFocus()) << "Up: the last focusable widget";
    key(kVkUp, false);
    // With a button focused the arrow goes to that button, which moves focus one place left to the
    // middle one.
    key(kVkLeft, true);
    EXPECT_TRUE(middle->hasFocus()) << "a focused button moves by itself";

    middle->yieldFocus();
    frame->requestFocus();
    // Clearing the focus child leaves the focused frame with nothing focused inside, the state in
    // which Down has to pick the first button.
    frame->setFocusChild(nullptr);
    pump();
    EXPECT_TRUE(key(kVkDown, true));
    EXPECT_TRUE(first->hasFocus()) << "Down: the first";
    EXPECT_FALSE(key(65, true)) << "not a navigation key";
}

// Buttons under a screen input component: pointer, Enter and focus driving
// the model, toggle and radio selection, groups, the repeater's timing,
// drawing and measuring through the view, and a button that destroys its
// own frame.
#include "tests/ui/wui_widget_kit.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Frame.h"
#include "ui/wui/Labels.h"
#include "ui/wui/TextRenderer.h"

#include <functional>

using namespace wuitest;
using nuvo::wui::AbstractButton;
using nuvo::wui::ButtonGroup;
using nuvo::wui::ButtonModel;
using nuvo::wui::ButtonRepeater;
using nuvo::wui::ButtonView;
using nuvo::wui::Frame;
using nuvo::wui::Panel;
using nuvo::wui::PushButton;
using nuvo::wui::RadioButton;
using nuvo::wui::RadioButtonPtr;
using nuvo::wui::ToggleButton;

namespace {

class Buttons : public WidgetScreenTest {
protected:
    // release() gives up the creating reference, leaving root to hold the panel, which starts at
    // the screen's origin so panel and screen coordinates agree.
    Buttons()
    {
        panel = new Panel(&root, "p", "");
        panel->release();
        panel->setRect(Rect(0, 0, 400, 100));
    }

    // A button of 50 x 20 at (x, y) of the panel, which is at the screen's origin.
    template <class B = PushButton>
    B* make(int32_t x, int32_t y = 10, bool listen = true)
    {
        // With the default y of 10 each button covers x to x + 49 and y 10 to 29, so the tests'
        // clicks at (x + 10, 15) land inside it.
        auto* b = new B(panel, "", "");
        b->release();
        b->setRect(Rect(0, 0, 50, 20));
        b->setPosition(x, y);
        b->setActionCommand(7, 8, 9);
        // listen false keeps a button's events out of log, for buttons that only take focus or
        // serve a group or a repeater.
        if (listen) {
            b->model.addActionListener(&log);
            b->model.addChangeListener(&log);
        }
        return b;
    }

    Panel* panel = nullptr;
    EventLog log;
};

} // namespace

TEST_F(Buttons, ClickFiresOneActionWithTheCommandAndTheButtonAsSource)
{
    PushButton* b = make(10);
    click(20, 15);
    ASSERT_EQ(log.actions.size(), 1u);
    // The source is compared as the address of the AbstractButton part, converted to void*.
    EXPECT_EQ(log.actions[0].source, static_cast<void*>(static_cast<AbstractButton*>(b)));
    EXPECT_EQ(log.actions[0].command[0], 7);
    EXPECT_EQ(log.actions[0].command[2], 9);
    // After the click the pointer is still over the button, so it shows hovered until the move
    // away.
    EXPECT_EQ(b->model.getViewState(), nuvo::wui::kViewHovered);
    move(200, 90);
    EXPECT_EQ(b->model.getViewState(), nuvo::wui::kViewNormal);
}

TEST_F(Buttons, DisabledButtonShowsStateSixIgnoresInputAndIsNoNavigationTarget)
{
    PushButton* a = make(10);
    PushButton* b = make(70);
    PushButton* c = make(130);
    b->model.selected = true;
    b->setEnabled(false);
    EXPECT_EQ(b->model.getViewState(), nuvo::wui::kViewDisabled);
    EXPECT_FALSE(b->isFocusCandidate());
    // b is disabled yet still takes the focus, so the Enter presses that follow go to a disabled
    // button and must do nothing.
    EXPECT_EQ(b->requestFocus(), 1); // the tree still lets it hold the focus
    key(kVkReturn, true);
    key(kVkReturn, false);
    click(80, 15);
    EXPECT_TRUE(log.actions.empty());
    EXPECT_FALSE(b->model.pressed || b->model.armed || b->model.hovered);

    a->requestFocus();
    pump();
    // a, b and c stand at x 10, 70 and 130, so Right from a meets b first.
    key(kVkRight, true);
    EXPECT_TRUE(c->hasFocus()) << "the disabled middle button is skipped";
}

TEST_F(Buttons, DisablingAPressedButtonClearsItsFlagsWithoutAnAction)
{
    PushButton* b = make(10);
    press(20, 15);
    ASSERT_TRUE(b->model.pressed && b->model.armed && b->model.hovered);
    b->setEnabled(false);
    release(20, 15);
    EXPECT_FALSE(b->model.pressed || b->model.armed || b->model.hovered);
    EXPECT_TRUE(log.actions.empty());
    EXPECT_EQ(b->model.getViewState(), nuvo::wui::kViewDisabled);
}

TEST_F(Buttons, PressDraggedOutAndBackInHeldDoesNotFire)
{
    PushButton* b = make(10);
    press(20, 15);
    move(200, 90, kLeft);
    EXPECT_FALSE(b->model.armed);
    EXPECT_FALSE(b->model.pressed);
    move(20, 15, kLeft);
    EXPECT_TRUE(b->model.pressed) << "shows pressed again";
    EXPECT_FALSE(b->model.armed) << "without being armed";
    EXPECT_EQ(b->model.getViewState(), nuvo::wui::kViewPressedHovered);
    // The button is not armed, so the release fires nothing even though it happens over the
    // button.
    release(20, 15);
    EXPECT_TRUE(log.actions.empty());
    EXPECT_FALSE(b->model.pressed);
}

TEST_F(Buttons, EnterDownAndUpFireOnceUnlessTheFocusMovesBetween)
{
    PushButton* a = make(10);
    PushButton* other = make(70, 10, false);
    a->requestFocus();
    pump();
    EXPECT_EQ(a->model.getViewState(), nuvo::wui::kViewHovered) << "focused looks hovered";
    EXPECT_TRUE(key(kVkReturn, true));
    EXPECT_TRUE(a->model.pressed);
    EXPECT_TRUE(log.actions.empty()) << "fires on the release";
    EXPECT_TRUE(key(kVkReturn, false));
    EXPECT_EQ(log.actions.size(), 1u);

    key(kVkReturn, true);
    // Moving the focus while Enter is down clears pressed and the remembered key, so the later
    // Enter up fires nothing.
    other->requestFocus();
    pump();
    EXPECT_FALSE(a->model.pressed);
    key(kVkReturn, false);
    EXPECT_EQ(log.actions.size(), 1u);
    EXPECT_EQ(a->rememberedKey, 0);
}

TEST_F(Buttons, ToggleFlipsOnEveryPressAndKeepsItAfterTheRelease)
{
    auto* t = make<ToggleButton>(10);
    // The press already flips the selection. The click flips it back, and the Enter tap on the
    // focused toggle flips it again, giving one action for each of the three releases.
    press(20, 15);
    EXPECT_TRUE(t->model.selected);
    release(20, 15);
    EXPECT_TRUE(t->model.selected);
    EXPECT_EQ(log.actions.size(), 1u) << "a toggle also fires on the release";
    click(20, 15);
    EXPECT_FALSE(t->model.selected);
    t->requestFocus();
    pump();
    tap(kVkReturn);
    EXPECT_TRUE(t->model.selected);
    EXPECT_EQ(log.actions.size(), 3u);
    // Selected and focused, and focus looks like hover.
    EXPECT_EQ(t->model.getViewState(), nuvo::wui::kViewSelectedHovered);
}

TEST_F(Buttons, RadioPressNeverDeselects)
{
    auto* r = make<RadioButton>(10);
    click(20, 15);
    click(20, 15);
    EXPECT_TRUE(r->model.selected);
}

TEST_F(Buttons, GroupKeepsOneSelectedAndReportsItsIndex)
{
    ButtonGroup group;
    group.groupId = 5;
    EventLog groupLog;
    group.addChangeListener(&groupLog);
    std::vector<RadioButton*> radios;
    for (int32_t i = 0; i < 3; ++i) {
        radios.push_back(make<RadioButton>(10 + 60 * i, 10, false));
        // The radios stand at x 10, 70 and 130, so the click at 140 below hits radio 2.
        group.addButton(nuvo::wui::shareComponent(radios.back()));
    }
    group.setSelectedIndex(0);
    pump();
    ASSERT_EQ(group.getSelectedIndex(), 0);
    groupLog.changes.clear();

    click(20 + 120, 15); // radio 2
    EXPECT_EQ(group.getSelectedIndex(), 2);
    EXPECT_FALSE(radios[0]->model.selected);
    EXPECT_TRUE(radios[2]->model.selected);
    ASSERT_EQ(groupLog.changes.size(), 1u);
    EXPECT_EQ(groupLog.changes[0].source, &group);
    // changed carries the groupId and value carries the new selected index.
    EXPECT_EQ(groupLog.changes[0].changed, 5);
    EXPECT_EQ(groupLog.changes[0].value, 2);

    struct Step {
        const char* what;
        std::function<void()> act;
        int32_t index;
        size_t events;
    };
    auto* extra = make<RadioButton>(300, 10, false);
    // Each step acts on the state the previous one left. Inserting at 0 moves the selection from 2
    // to 3, an index past the end appends without a change, removing index 0 brings it back to 2,
    // and removing the selected button leaves -1. Only steps that change the index post an event.
    const Step steps[] = {
        {"insert at 0 moves the index up", [&] { group.insertButton(0, nuvo::wui::shareComponent(extra)); }, 3, 1},
        {"insert past the end appends, index kept",
         [&] { group.insertButton(99, nuvo::wui::shareComponent(make<RadioButton>(350, 50, false))); }, 3, 0},
        {"remove before the selected one", [&] { group.removeButton(0); }, 2, 1},
        {"remove out of range", [&] { group.removeButton(9); }, 2, 0},
        {"select the selected one", [&] { group.setSelectedIndex(2); }, 2, 0},
        {"remove the selected one", [&] { group.removeButton(2); }, -1, 1},
    };
    for (const Step& s : steps) {
        groupLog.changes.clear();
        s.act();
        pump();
        EXPECT_EQ(group.getSelectedIndex(), s.index) << s.what;
        EXPECT_EQ(groupLog.changes.size(), s.events) << s.what;
        if (s.events == 1u) {
            EXPECT_EQ(groupLog.changes[0].value, s.index) << s.what;
        }
    }
    group.setSelectedIndex(1);
    pump();
    groupLog.changes.clear();
    group.clearSelection();
    pump();
    EXPECT_EQ(group.getSelectedIndex(), -1);
    EXPECT_EQ(groupLog.changes.size(), 1u);
    // clearSelection posts one event and leaves no button selected.
    for (int32_t i = 0; i < group.getButtonCount(); ++i)
        EXPECT_FALSE(group.getButton(i)->model.selected);
}

TEST_F(Buttons, RepeaterPostsAtThePressAfter500ThenEvery66)
{
    PushButton* b = make(10, 10, false);
    ButtonRepeater repeater;
    repeater.setActionCommand(1, 0, 0);
    repeater.addActionListener(&log);
    repeater.setButton(b);
    press(20, 15);
    // The press itself posts the first action at once, with the repeater as source and the
    // repeater's own command.
    EXPECT_EQ(log.actions.size(), 1u);
    EXPECT_EQ(log.actions[0].source, &repeater);
    EXPECT_EQ(log.actions[0].command[0], 1);
    // The steps add up: nothing more 499 ms after the press, the first repeat at 500, none at 565,
    // the second at 566, and the next two at 632 and 698, so repeats start 500 ms after the press
    // and then come every 66 ms.
    const std::pair<uint32_t, size_t> timeline[] = {{499, 1}, {1, 2}, {65, 2}, {1, 3}, {66, 4}, {66, 5}};
    for (const auto& [ms, count] : timeline) {
        advance(ms);
        EXPECT_EQ(log.actions.size(), count) << "after " << ms << " more ms";
    }
    release(20, 15);
    advance(1000);
    EXPECT_EQ(log.actions.size(), 5u);

    log.actions.clear();
    press(20, 15);
    advance(400);
    release(20, 15);
    advance(1000);
    EXPECT_EQ(log.actions.size(), 1u) << "released before the first repeat";

    log.actions.clear();
    press(20, 15);
    repeater.setButton(nullptr);
    advance(1000);
    EXPECT_EQ(log.actions.size(), 1u) << "a new button cancels the repeat";
}

TEST_F(Buttons, MissingStateShapeDrawsNothingNotEvenTheText)
{
    auto view = boost::make_shared<ButtonView>();
    auto body = solidShape(0xFF0000FFu, Insets(1, 1, 1, 1));
    // Only the normal state has a shape, so the disabled state later has none.
    view->setShape(nuvo::wui::kViewNormal, body);
    view->setTextRenderer(nuvo::wui::createTextRenderer("sans-serif", 0, 16, 400, false, false, false, false, 0, 0,
                                                        0, 0, 1, 0, 0, 0, 0, 1));
    view->textColor.fill(0xFFFFFFFFu);
    PushButton* b = make(10);
    b->setView(view);
    b->setText("WWW");
    // Counts pixels whose low 24 bits are all set and ORs every other pixel into other, which
    // stays 0 only when all remaining pixels are 0.
    auto countWhite = [](nuvo::image::Image& img, uint32_t& other) {
        int white = 0;
        other = 0;
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                const uint32_t p = img.getPixel(x, y);
                if ((p & 0xFFFFFF) == 0xFFFFFF)
                    ++white;
                else
                    other |= p;
            }
        }
        return white;
    };
    auto img = nuvo::image::createImageBARGB(50, 20, true);
    b->drawSelf(*img);
    uint32_t other = 0;
    EXPECT_GT(countWhite(*img, other), 0) << "the text in the state's colour";
    // The corner shows the shape's fill, whose low 24 bits are 0x0000FF.
    EXPECT_EQ(img->getPixel(0, 0) & 0xFFFFFF, 0x0000FFu);

    b->setEnabled(false);
    auto blank = nuvo::image::createImageBARGB(50, 20, true);
    b->drawSelf(*blank);
    EXPECT_EQ(countWhite(*blank, other), 0);
    EXPECT_EQ(other, 0u) << "not a pixel drawn";
    EXPECT_TRUE(b->hitTest(5, 5)) << "no shape: the rectangle decides";
    EXPECT_EQ(b->getContentInsets(), Insets());
}

TEST_F(Buttons, ViewShapesAreAcquiredOncePerStateAndReleased)
{
    struct Counting : nuvo::wui::FilledRectShape {
        void acquire() override { ++uses; }
        void release() override { --uses; }
        int uses = 0;
    };
    auto shape = boost::make_shared<Counting>();
    auto view = boost::make_shared<ButtonView>();
    for (int32_t i = 0; i < nuvo::wui::kButtonViewStates; ++i)
        view->setShape(i, shape);
    PushButton* b = make(10);
    // Setting the view acquires the shape once per state, hence 7 uses, and clearing the view
    // releases each of them.
    b->setView(view);
    EXPECT_EQ(shape->uses, 7);
    b->setView({});
    EXPECT_EQ(shape->uses, 0);
    b->setView(view);
    // After release() in make the panel held the button's only reference, so removing it takes the
    // button and its shapes' uses with it.
    panel->removeChild(b);
    EXPECT_EQ(shape->uses, 0) << "released with the button";
}

TEST_F(Buttons, PreferredSizeRaisesPaddingToTheNormalShapesInsets)
{
    struct Case {
        const char* what;
        Insets normalInset;
        bool padding;
        bool disabled;
        Size size;
    };
    // The padded insets start from the current state's shape; each side is
    // then raised to the normal shape's inset.
    const Case cases[] = {
        {"normal state: its own insets", Insets(3, 4, 5, 6), false, false, Size(8, 10)},
        {"normal state with padding", Insets(3, 4, 5, 6), true, false, Size(20, 22)},
        {"disabled state raised to the normal insets", Insets(3, 4, 5, 6), false, true, Size(8, 10)},
        {"disabled with padding: larger sides kept", Insets(3, 4, 5, 6), true, true, Size(15, 16)},
        {"unbounded inset: the shape's minimum", Insets(3, 1000000, 5, 6), true, false, Size(2, 2)},
    };
    // Insets run left, top, right, bottom. The normal shape (3, 4, 5, 6) gives 3 + 5 by 4 + 6 = 8
    // by 10, and with padding (10, 10, 2, 2) added it is 20 by 22. Disabled with padding starts
    // from the empty disabled insets plus padding, then raises each side to the normal inset,
    // giving 10, 10, 5, 6 and so 15 by 16.
    for (const Case& c : cases) {
        // Each case clears the global sheet first, so one case's padding rule never reaches the
        // next.
        nuvo::wui::getStyleSheet().clear();
        if (c.padding) {
            addRule(selector({{"PushButton", "", ""}}),
                    properties({{"padding-left", px(10)}, {"padding-top", px(10)}, {"padding-right", px(2)},
                                {"padding-bottom", px(2)}}));
        }
        auto view = boost::make_shared<ButtonView>();
        view->setShape(nuvo::wui::kViewNormal, solidShape(0xFF000000u, c.normalInset));
        view->setShape(nuvo::wui::kViewDisabled, solidShape(0xFF000000u, Insets()));
        PushButton b(nullptr, "", "");
        b.setView(view);
        b.setEnabled(!c.disabled);
        EXPECT_EQ(b.getPreferredSize(), c.size) << c.what;
    }
    PushButton bare(nullptr, "", "");
    EXPECT_EQ(bare.getPreferredSize(), Size(0, 0));
    EXPECT_TRUE(bare.hitTest(-100, -100)) << "without a view every point hits";
}

TEST_F(Buttons, ActionThatClosesItsFrameDestroysTheButtonCleanly)
{
    struct Closer : nuvo::core::ActionListener {
        void onAction(const nuvo::core::ActionEvent&) override
        {
            ++count;
            // Closing the frame from the handler destroys the button whose action is being
            // reported.
            frame->close();
        }
        Frame* frame = nullptr;
        int count = 0;
    };
    // Runs once with a click and once with Enter on the focused button.
    for (bool byKey : {false, true}) {
        auto* frame = new Frame(&root, "f", "");
        frame->release(); // the root holds the only reference
        frame->setRect(Rect(0, 0, 200, 100));
        frame->open(true);
        auto* b = new PushButton(frame, "", "");
        b->release();
        b->setRect(Rect(0, 0, 50, 20));
        b->setPosition(10, 10);
        b->setActionCommand(1, 2, 3);
        Closer closer;
        closer.frame = frame;
        b->model.addActionListener(&closer);
        if (byKey) {
            b->requestFocus();
            pump();
            tap(kVkReturn);
        } else {
            click(20, 15);
        }
        EXPECT_EQ(closer.count, 1) << byKey;
        EXPECT_EQ(root.getChildCount(), 1u) << "only the panel is left";
        // The further move, click and Enter find no button to act on, so the count stays 1.
        move(25, 15);
        click(25, 15);
        tap(kVkReturn);
        EXPECT_EQ(closer.count, 1);
    }
}

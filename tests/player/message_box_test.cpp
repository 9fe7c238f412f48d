// The toolkit message box: its buttons, answers by key and pointer, and the
// closed notification.
#include "player/MessageBoxWui.h"

#include "tests/player/player_screen_kit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using playertest::PlayerScreenTest;

// Records every closed notification in order, so tests can count them and read their kind and
// result.
class Listener : public qel::MessageBoxListener {
public:
    void onMessageBoxClosed(const qel::MessageBoxEvent& e) override { events.push_back(e); }
    std::vector<qel::MessageBoxEvent> events;
};

class MessageBoxTest : public PlayerScreenTest {
protected:
    // The factory hands back a base pointer. Once the cast to MessageBoxWui is checked,
    // base.release() moves ownership to the returned unique_ptr, so the box is deleted once, by
    // the caller. The box is shown and pumped before it is returned.
    std::unique_ptr<qel::MessageBoxWui> make(int32_t flags, const std::string& text = "Really?")
    {
        qel::MessageBoxFactoryWui factory(&root);
        std::unique_ptr<qel::MessageBoxBase> base(factory.create(text, flags));
        auto* box = dynamic_cast<qel::MessageBoxWui*>(base.get());
        EXPECT_NE(box, nullptr);
        base.release();
        box->addListener(&listener);
        box->show();
        pump();
        return std::unique_ptr<qel::MessageBoxWui>(box);
    }

    Listener listener;
};

TEST_F(MessageBoxTest, TheWindowHoldsTheTextAndTheButtonsOfItsFlags)
{
    struct Case {
        int32_t flags;
        std::vector<std::string> buttons;
    };
    // Flags give buttons only as these cases assert: 1 and 3 each give a single OK button, 2 gives
    // yes and no, and 0 gives none.
    const Case cases[] = {
        {1, {"ok-button"}},
        {3, {"ok-button"}},
        {2, {"yes-button", "no-button"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto box = make(c.flags, "Overwrite?");
        qel::MessageBoxWuiImpl* w = box->getWindow();
        EXPECT_EQ(w->getClassName(), "message-box");
        EXPECT_EQ(w->messageLabel->getId(), "message");
        EXPECT_EQ(w->messageLabel->text, "Overwrite?");
        EXPECT_EQ(w->buttonPanel->getId(), "button-panel");
        std::vector<std::string> ids;
        // Collects ids in OK, yes, no order, skipping buttons the flags did not create.
        for (auto* b : {w->okButton, w->yesButton, w->noButton})
            if (b)
                ids.push_back(b->getId());
        EXPECT_EQ(ids, c.buttons);
        if (w->yesButton) {
            EXPECT_EQ(w->yesButton->getText(), "Yes");
            EXPECT_EQ(w->noButton->getText(), "No");
        }
        if (w->okButton) {
            EXPECT_EQ(w->okButton->getText(), "OK");
        }
        EXPECT_TRUE(w->isVisible());
        EXPECT_GT(w->getRect().width, 0);
    }
}

TEST_F(MessageBoxTest, AnswersByKeyPointerAndButton)
{
    enum Input { Enter, Escape, RightInside, RightOutside, DefaultButton, OtherButton };
    struct Case {
        int32_t flags;
        Input input;
        int32_t result;
    };
    // With flags 1 every input answers 1. With flags 2, Enter and the default button answer 2,
    // while Escape, a right press inside or outside, and the other button answer 3.
    const Case cases[] = {
        {1, Enter, 1},       {1, Escape, 1},        {1, RightInside, 1}, {1, RightOutside, 1},
        {1, DefaultButton, 1}, {2, Enter, 2},       {2, Escape, 3},      {2, RightInside, 3},
        {2, RightOutside, 3}, {2, DefaultButton, 2}, {2, OtherButton, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " input " << c.input);
        // Cleared so each case sees only its own box's event.
        listener.events.clear();
        auto box = make(c.flags);
        qel::MessageBoxWuiImpl* w = box->getWindow();
        switch (c.input) {
        case Enter: tap(wuitest::kVkReturn); break;
        case Escape: tap(wuitest::kVkEscape); break;
        case RightInside: {
            const auto p = centreOf(w->messageLabel);
            rightPress(p.x, p.y);
            break;
        }
        case RightOutside: rightPress(2, 2); break;
        case DefaultButton: clickOn(w->defaultButton); break;
        case OtherButton: clickOn(w->noButton); break;
        }
        pump();
        ASSERT_EQ(listener.events.size(), 1u);
        EXPECT_EQ(listener.events[0].kind, 0);
        EXPECT_EQ(listener.events[0].result, c.result);
        EXPECT_EQ(box->getResult(), c.result);
        // An answered box is closed and detached from its parent.
        EXPECT_FALSE(w->isOpen());
        EXPECT_EQ(w->getParent(), nullptr);
    }
}

TEST_F(MessageBoxTest, ARightPressIsNotMarkedHandled)
{
    class Watcher : public nuvo::imagecompo::RoutedMouseEventListener {
    public:
        void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& a) override { handled.push_back(a.handled); }
        std::vector<bool> handled;
    } watcher;
    // A right press at (3, 3) answers 3 and stays unhandled, so the watcher on the box window
    // still sees it.
    auto box = make(2);
    box->getWindow()->addMouseRButtonDownListener(&watcher);
    rightPress(3, 3);
    ASSERT_EQ(watcher.handled.size(), 1u);
    EXPECT_FALSE(watcher.handled[0]);
    EXPECT_EQ(box->getResult(), 3);
}

TEST_F(MessageBoxTest, ABoxWithoutButtonsCannotBeAnswered)
{
    // With no buttons, Enter, Escape and a right press give no answer, and the result stays 0.
    auto box = make(0);
    tap(wuitest::kVkReturn);
    tap(wuitest::kVkEscape);
    rightPress(5, 5);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(box->getResult(), 0);
    EXPECT_TRUE(box->getWindow()->isOpen());
}

TEST_F(MessageBoxTest, TheCloseNotificationIsPostedOnceToEachListener)
{
    Listener second;
    auto box = make(1);
    // Adding the same listener twice still yields one event. close() itself posts nothing until
    // pump() runs the main loop, and Return after the close adds nothing.
    box->addListener(&listener); // again: still heard once
    box->addListener(&second);
    box->getWindow()->onKeyDown(nuvo::imagecompo::KeyEvent()); // not an action: nothing
    box->getWindow()->close();
    EXPECT_TRUE(listener.events.empty()) << "only from the main loop";
    pump();
    EXPECT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(second.events.size(), 1u);
    EXPECT_EQ(listener.events[0].result, 0) << "closed without a button";
    tap(wuitest::kVkReturn);
    EXPECT_EQ(listener.events.size(), 1u);
}

TEST_F(MessageBoxTest, ABoxDeletedBeforeAnAnswerNotifiesNoOne)
{
    auto box = make(2);
    // Deleting the box removes its window from the root, so the child count falls by one.
    const size_t children = root.getChildCount();
    box.reset();
    EXPECT_EQ(root.getChildCount(), children - 1);
    tap(wuitest::kVkReturn);
    // Closed, but deleted before the main loop delivered the close.
    auto other = make(2);
    // Closed but not pumped, then deleted: the pending close never reaches the listener.
    other->getWindow()->close();
    other.reset();
    pump();
    EXPECT_TRUE(listener.events.empty());
}

} // namespace

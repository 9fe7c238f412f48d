// Tool tips under a screen input component: created from "tooltip-text",
// shown once the pointer has rested 100 ms over the widget, placed below or
// above the pointer inside the root, hidden on leaving.
#include "tests/ui/wui_widget_kit.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/ToolTip.h"

using namespace wuitest;
using nuvo::wui::PushButton;
using nuvo::wui::ToolTip;

namespace {

// The two rules give a PushButton with id "tip" the text "hint" and make every ToolTip 60 x 20;
// the placement checks below depend on that size.
class ToolTips : public WidgetScreenTest {
protected:
    ToolTips()
    {
        addRule(selector({{"PushButton", "tip", ""}}), properties({{"tooltip-text", std::string("hint")}}));
        addRule(selector({{"ToolTip", "", ""}}), properties({{"width", px(60)}, {"height", px(20)}}));
    }

    // A button with a tool tip covering (x, y) .. (x + w, y + h) of the screen.
    PushButton* make(int32_t x, int32_t y, int32_t w = 100, int32_t h = 40, const char* id = "tip")
    {
        // Each button goes under root, and its tool tip also lands under root (see the child count
        // in LeavesTheTreeWithItsWidget).
        auto* b = new PushButton(&root, id, "cls");
        b->release();
        b->setRect(Rect(0, 0, w, h));
        b->setPosition(x, y);
        return b;
    }
};

} // namespace

TEST_F(ToolTips, CreatedFromTheStyleUnderTheRoot)
{
    PushButton* b = make(10, 10);
    ToolTip* tip = b->getToolTip().get();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->getParent(), &root);
    // Id and class name are the button's own with "_ToolTipText" appended.
    EXPECT_EQ(tip->getId(), "tip_ToolTipText");
    EXPECT_EQ(tip->getClassName(), "cls_ToolTipText");
    EXPECT_EQ(tip->getTypeName(), "ToolTip");
    EXPECT_EQ(tip->text, "hint");
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(tip->isKeyEnabled());
    EXPECT_TRUE(tip->mouseTransparent);
    EXPECT_EQ(tip->getWatched(), b);

    // Even with a ToolTip rule that asks for a tool tip text, the tool tip itself gets none.
    addRule(selector({{"ToolTip", "", ""}}), properties({{"tooltip-text", std::string("again")}}));
    EXPECT_FALSE(make(10, 10)->getToolTip()->getToolTip()) << "a tool tip gets none of its own";

    nuvo::wui::getStyleSheet().clear();
    addRule(selector({{"PushButton", "tip", ""}}), properties({{"tooltip-text", std::string()}}));
    EXPECT_FALSE(make(10, 10)->getToolTip()) << "an empty text makes none";
}

TEST_F(ToolTips, ShowsAfterThePointerRestsAndHidesOnLeaving)
{
    PushButton* b = make(100, 100);
    ToolTip* tip = b->getToolTip().get();
    // Moves at 0 ms and 60 ms; at 120 ms only 60 ms have passed since the last move, and the tip
    // shows at 160 ms.
    move(110, 110);
    advance(60);
    move(120, 110);
    advance(60);
    EXPECT_FALSE(tip->isVisible()) << "100 ms after the last move, not the first";
    advance(40);
    EXPECT_TRUE(tip->isVisible());
    // Centred under the pointer, 24 below it.
    EXPECT_EQ(tip->getX(), 120 - 30);
    EXPECT_EQ(tip->getY(), 110 + 24);
    move(300, 300);
    EXPECT_FALSE(tip->isVisible());

    move(110, 110);
    advance(50);
    move(300, 300);
    advance(200);
    EXPECT_FALSE(tip->isVisible()) << "left before the delay";
}

TEST_F(ToolTips, StaysInsideTheRootNearItsEdges)
{
    PushButton* b = make(560, 440, 80, 40);
    ToolTip* tip = b->getToolTip().get();
    // Below would put the tip at 470 + 24 = 494, and 494 + 20 passes the root height of 480, so it
    // flips above. Centred x would be 630 - 30 = 600, and 600 + 60 passes 640, so it is pulled
    // back to 580.
    move(630, 470);
    advance(100);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->getY(), 470 - 24) << "no room below: its top 24 above the pointer";
    EXPECT_EQ(tip->getX(), 640 - 60) << "shifted left inside the parent";
}

TEST_F(ToolTips, LeavesTheTreeWithItsWidget)
{
    PushButton* b = make(10, 10);
    // The two children are the button and its tool tip.
    ASSERT_EQ(root.getChildCount(), 2u);
    move(20, 20);
    root.removeChild(b);
    EXPECT_EQ(root.getChildCount(), 0u);
    // Runs any pending show delay after the widget has left the tree; the test passes if nothing
    // fails here.
    advance(200);
}

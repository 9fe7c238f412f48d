/*
 * Tests widget sizing, placement, insets and style-driven settings, using the StyleStoreTest
 * fixture and TestWidget from the shared kit. Most tests add a style rule keyed by a widget's type
 * or class, build a parent and a child TestWidget, and check what updateSize, placeInParent,
 * computeStyleRect, getMargins or getPaddedInsets return. Table-driven tests clear the global
 * style sheet before each case so that rules from earlier cases do not apply. RecordingLayout acts
 * as the widget's Layout: it returns a fixed size and records each constraint it is asked about
 * and each container it lays out.
 */
#include "tests/ui/wui_test_kit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wuitest;
using nuvo::wui::Layout;

namespace {

using WidgetBox = StyleStoreTest;

// Style of the widget under test: a rule on the type "W".
struct SizingCase {
    const char* name;
    StylePropertyMap style;
    // A width of 0 means the widget is made with no parent at all.
    int32_t parentWidth; // 0: no parent
    int32_t parentHeight;
    Size preferred;
    Size expected;
};

class RecordingLayout : public Layout {
public:
    // Returns the fixed size and records the constraint, so a test can check what it was measured
    // against.
    Size getPreferredSize(UIComponent* container, const Size& constraint) override
    {
        constraints.push_back(constraint);
        return size;
    }
    void layoutChildren(UIComponent* container) override { laidOut.push_back(container); }
    // Reports a stretch of 1 horizontally and 0 vertically; a null pointer is skipped.
    void getStretchAxes(int32_t* h, int32_t* v) override
    {
        if (h)
            *h = 1;
        if (v)
            *v = 0;
    }
    Size size;
    std::vector<Size> constraints;
    std::vector<UIComponent*> laidOut;
};

} // namespace

TEST_F(WidgetBox, UpdateSizeTable)
{
    // Worked values: no parent gives 50% of 640 = 320 and 25% of 480 = 120; 50% of 301 rounds down
    // to 150; width 150 is raised to min 200, then max 100 wins; preferred 20 x 200 is clamped to
    // 10% of 500 = 50 and 10% of 300 = 30; 2000000000 x 50% needs a 64-bit product to give
    // 1000000000; an integer width is ignored.
    const SizingCase cases[] = {
        {"no parent sizes against 640 x 480", properties({{"width", percent(50)}, {"height", percent(25)}}), 0, 0,
         Size(1, 1), Size(320, 120)},
        {"50 percent of 301", properties({{"width", percent(50)}}), 301, 100, Size(7, 9), Size(150, 9)},
        {"max wins over min", properties({{"width", px(150)}, {"min-width", px(200)}, {"max-width", px(100)}}),
         400, 400, Size(), Size(100, 0)},
        {"preferred clamped by percent bounds", properties({{"min-width", percent(10)}, {"max-height", percent(10)}}),
         500, 300, Size(20, 200), Size(50, 30)},
        {"auto takes the preferred size", properties({}), 500, 300, Size(20, 30), Size(20, 30)},
        {"pixels of a length", properties({{"width", px(33)}, {"height", px(44)}}), 10, 10, Size(1, 1), Size(33, 44)},
        {"percent product in 64 bits", properties({{"width", percent(50)}}), 2000000000, 10, Size(), Size(1000000000, 0)},
        {"integer width is not a length", properties({{"width", integer(50)}}), 300, 300, Size(8, 9), Size(8, 9)},
    };
    for (const auto& c : cases) {
        nuvo::wui::getStyleSheet().clear();
        addRule(selector({{"W", "", ""}}), c.style);
        TestWidget parent(nullptr, "P");
        parent.setRect(Rect(0, 0, c.parentWidth, c.parentHeight));
        TestWidget w(c.parentWidth ? &parent : nullptr, "W");
        w.preferred = c.preferred;
        w.updateSize();
        EXPECT_EQ(Size(w.getRect().width, w.getRect().height), c.expected) << c.name;
        // Available size is the parent's size, or 640 x 480 when there is none.
        const Size available = c.parentWidth ? Size(c.parentWidth, c.parentHeight) : Size(640, 480);
        EXPECT_EQ(w.getAvailableSize(), available) << c.name;
    }
}

TEST_F(WidgetBox, ZIndexTakesOnlyIntegers)
{
    // Only an integer z-index counts: 3 gives a z order of -3, while the pixel value leaves 0.
    addRule(selector({{"", "front", ""}}), properties({{"z-index", integer(3)}}));
    addRule(selector({{"", "pixels", ""}}), properties({{"z-index", px(3)}}));
    TestWidget parent(nullptr, "P");
    TestWidget plain(&parent, "W");
    TestWidget front(&parent, "W", "front");
    TestWidget pixels(&parent, "W", "pixels");
    EXPECT_EQ(front.getZOrder(), -3);
    EXPECT_EQ(pixels.getZOrder(), 0);
    EXPECT_EQ(plain.getZOrder(), 0);
    // Painted last, in front of its siblings.
    EXPECT_EQ(parent.getChildren().back(), &front);
}

TEST_F(WidgetBox, PlacementTable)
{
    using K = LayoutProperty;
    struct Case {
        const char* name;
        StylePropertyMap style;
        nuvo::math::Point placed;  // after placeInParent(5, 6) in a 200 x 100 parent
        Rect styleRect;            // computeStyleRect of 200 x 100 (preferred 10 x 10)
        Insets margins;
    };
    // Relative: left is 10% of 200 = 20 and top 20, so placement at (5, 6) gives (25, 26);
    // margin-bottom is 10% of 100 = 10. Absolute places at left and top and drops the margins.
    // Integer position and integer lengths count as unset.
    const Case cases[] = {
        {"absolute ignores the offset and margins",
         properties({{"position", K(K::Position, 1)}, {"left", px(10)}, {"top", px(20)}, {"margin-left", px(3)}}),
         {10, 20}, Rect(10, 20, 10, 10), Insets()},
        {"relative adds left and top",
         properties({{"left", percent(10)}, {"top", px(20)}, {"margin-left", px(3)}, {"margin-bottom", percent(10)}}),
         {25, 26}, Rect(20, 20, 10, 10), Insets(3, 0, 0, 10)},
        {"integer position ignores left and top",
         properties({{"position", integer(1)}, {"left", px(10)}, {"top", px(20)}}), {5, 6}, Rect(10, 20, 10, 10),
         Insets()},
        {"non-length left counts 0", properties({{"left", integer(10)}, {"margin-top", integer(4)}}), {5, 6},
         Rect(0, 0, 10, 10), Insets()},
    };
    for (const auto& c : cases) {
        nuvo::wui::getStyleSheet().clear();
        addRule(selector({{"W", "", ""}}), c.style);
        TestWidget parent(nullptr, "P");
        parent.setRect(Rect(0, 0, 200, 100));
        TestWidget w(&parent, "W");
        w.preferred = Size(10, 10);
        w.placeInParent(5, 6);
        EXPECT_EQ(w.getX(), c.placed.x) << c.name;
        EXPECT_EQ(w.getY(), c.placed.y) << c.name;
        EXPECT_EQ(w.computeStyleRect(Size(200, 100)), c.styleRect) << c.name;
        EXPECT_EQ(w.getMargins(Size(200, 100)), c.margins) << c.name;
    }
}

TEST_F(WidgetBox, UpdatePositionCentresInTheParent)
{
    // Centring: (401 - 121) / 2 = 140 = 200 - 60 and (300 - 30) / 2 = 135 = 150 - 15.
    TestWidget parent(nullptr, "P");
    parent.setRect(Rect(0, 0, 401, 300));
    TestWidget w(&parent, "W");
    w.preferred = Size(121, 30);
    w.updateSize();
    w.updatePosition();
    EXPECT_EQ(w.getX(), 200 - 60);
    EXPECT_EQ(w.getY(), 150 - 15);
    // With no parent, neither updatePosition nor placeInParent moves the widget from 7.
    TestWidget orphan(nullptr, "W");
    orphan.setPosition(7, 8);
    orphan.updatePosition();
    orphan.placeInParent(1, 1);
    EXPECT_EQ(orphan.getX(), 7);
}

TEST_F(WidgetBox, PaddingsAndContentInsets)
{
    TestWidget plain(nullptr, "W");
    plain.insets = Insets(1, 2, 3, 4);
    EXPECT_EQ(plain.getPaddedInsets(Size(100, 100)), Insets(1, 2, 3, 4));
    EXPECT_TRUE(plain.hasBoundedInsets());
    // Insets wider than the 100-pixel size: the left one is reported as 0, the right one is kept,
    // and the insets count as unbounded.
    plain.insets = Insets(1000000, 2, 999999, 4);
    EXPECT_EQ(plain.getPaddedInsets(Size(100, 100)), Insets(0, 2, 999999, 4));
    EXPECT_FALSE(plain.hasBoundedInsets());

    addRule(selector({{"Padded", "", ""}}), properties({{"padding-left", percent(10)}, {"padding-top", px(5)},
                                                        {"padding-right", integer(7)}, {"padding-bottom", percent(50)}}));
    TestWidget padded(nullptr, "Padded");
    padded.insets = Insets(1, 1, 1, 1);
    // Each side adds padding to the inset of 1: left 10% of 200 = 20 gives 21, top 5 gives 6, the
    // integer right padding is ignored and stays 1, and bottom 50% of 40 = 20 gives 21.
    EXPECT_EQ(padded.getPaddedInsets(Size(200, 40)), Insets(21, 6, 1, 21));
}

TEST_F(WidgetBox, SpringsTakeOnlyIntegers)
{
    addRule(selector({{"W", "", ""}}), properties({{"spring-left", integer(2)}, {"spring-top", px(3)},
                                                   {"spring-bottom", integer(-1)}}));
    TestWidget w(nullptr, "W");
    // Only integer springs count, and a negative one is kept; opacity defaults to the integer 255.
    EXPECT_EQ(w.getSprings(), Insets(2, 0, 0, -1));
    EXPECT_EQ(w.opacity, integer(255));
}

TEST_F(WidgetBox, LayoutMeasuresInsideThePaddedInsetsAndRunsOnApply)
{
    auto layout = boost::make_shared<RecordingLayout>();
    layout->size = Size(300, 20);
    addRule(selector({{"Box", "", ""}}),
            properties({{"layout", boost::shared_ptr<Layout>(layout)}, {"padding-left", px(5)}}));
    TestWidget parent(nullptr, "P");
    parent.setRect(Rect(0, 0, 200, 100));
    TestWidget box(&parent, "Box");
    box.insets = Insets(1, 2, 3, 4);
    box.preferred = Size(50, 60);
    ASSERT_EQ(box.getLayout(), layout);

    // Without children the widget's own preferred size is used.
    EXPECT_EQ(box.getPreferredSizeFor(Size(200, 100)), Size(50, 60));
    TestWidget child(&box, "C");
    // With a child, the layout's 300 x 20 grows by the padded insets: 1 + 5 + 3 = 9 across and 2 +
    // 4 = 6 down. The constraint shrinks by the same amounts, from 200 x 100 to 191 x 94.
    EXPECT_EQ(box.getLayoutPreferredSize(Size(200, 100)), Size(309, 26));
    ASSERT_EQ(layout->constraints.size(), 1u);
    EXPECT_EQ(layout->constraints[0], Size(191, 94));
    EXPECT_EQ(box.getLayoutPreferredSize(Size(5, 3)).width, 309);
    // A constraint of 5 x 3 is smaller than the insets, and the layout receives 0 x 0 rather than
    // a negative size.
    EXPECT_EQ(layout->constraints[1], Size(0, 0));
    // The result combines the layout's width of 309 with the widget's own preferred height of 60.
    EXPECT_EQ(box.getPreferredSizeFor(Size(200, 100)), Size(309, 60));

    layout->laidOut.clear();
    // updateSize applies that size and runs layoutChildren once, on the box itself.
    box.updateSize();
    EXPECT_EQ(Size(box.getRect().width, box.getRect().height), Size(309, 60));
    ASSERT_EQ(layout->laidOut.size(), 1u);
    EXPECT_EQ(layout->laidOut[0], &box);

    // Without a layout the layout size is the current size.
    TestWidget bare(nullptr, "Bare");
    bare.setRect(Rect(3, 3, 17, 19));
    // With no layout, the current rect size of 17 x 19 is returned whatever the constraint.
    EXPECT_EQ(bare.getLayoutPreferredSize(Size(100, 100)), Size(17, 19));
}

TEST_F(WidgetBox, ToolTipTextIsKept)
{
    // The tooltip text comes from a string style property.
    addRule(selector({{"W", "", ""}}), properties({{"tooltip-text", std::string("hint")}}));
    TestWidget w(nullptr, "W");
    EXPECT_EQ(w.getToolTipText(), "hint");
}

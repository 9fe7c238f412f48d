// List boxes and drop-down lists under a screen input component, laid out
// by a style sheet: scrolling to the selected row, the wheel, enabling by
// content, removing rows, and the drop-down list's popup.
#include "tests/ui/wui_widget_kit.h"
#include "ui/wui/ListBox.h"
#include "ui/wui/StyleSheetObjectFactory.h"

using namespace wuitest;
using nuvo::wui::DropDownList;
using nuvo::wui::ListBox;
using nuvo::wui::Panel;

namespace {

// Rows of 20 in a list box of 200 x 100: five rows show at once.
const char* const kSheet = "ListBox { layout: FlowLayout { gap-col: 0; }; width: 200px; height: 100px; }\n"
                           "Panel.listbox-content { layout: GridLayout { cols: 1; gap-row: 0; }; width: 184px; }\n"
                           "Scrollbar { width: 16px; height: 100px; layout: GridLayout { cols: 1; gap-row: 0; }; }\n"
                           "PushButton.v-scrollbar-up { width: 16px; height: 16px; }\n"
                           "PushButton.v-scrollbar-down { width: 16px; height: 16px; }\n"
                           "ScrollTrack { width: 16px; height: 68px; view: ScrollTrackView { vertical: 1; }; }\n"
                           "RadioButton { width: 184px; height: 20px; }\n"
                           "DropDownList { width: 200px; height: 20px; }\n"
                           "PushButton.dropdownlist-button { width: 20px; height: 20px; left: 180px; }\n"
                           "Panel.box { width: 300px; height: 200px; }\n"
                           "Panel.late { layout: FlowLayout { gap-col: 0; }; }\n"
                           "ListBox.fill { height: 100%; }\n";

// Parses the sheet above into the global style sheet before each test; a parse error is reported,
// but the test still runs.
class Lists : public WidgetScreenTest {
protected:
    Lists()
    {
        nuvo::wui::StyleSheetObjectFactory factory;
        const ParseOutcome out = parseInto(nuvo::wui::getStyleSheet(), kSheet, factory);
        EXPECT_TRUE(out.ok) << out.error.message;
    }

    // A list box at (100, 50) with count rows "row0" ...
    ListBox* make(int32_t count)
    {
        // The sheet sizes the list 200 x 100 and it sits at (100, 50), covering screen x 100 to
        // 300 and y 50 to 150.
        auto* list = new ListBox(&root, "", "");
        list->release();
        for (int32_t i = 0; i < count; ++i)
            list->insertItem("row" + std::to_string(i));
        // Run after the last insert, it lays the rows out and sets the scrollbar's range.
        list->layoutItems();
        list->setPosition(100, 50);
        // The listener goes on the item group, whose events name the list as their source.
        list->getItemGroup().addChangeListener(&log);
        return list;
    }
    // The track's value is the scroll offset in pixels; the tests expect the content panel at
    // minus this value.
    static int32_t value(ListBox* l) { return l->getScrollbar()->getTrack()->getValue(); }

    EventLog log;
};

} // namespace

TEST_F(Lists, LayoutSizesTheTrackToTheContent)
{
    ListBox* list = make(10);
    EXPECT_EQ(list->getRect(), Rect(0, 0, 200, 100));
    // Ten rows of 20 make 200 of content: the track's maximum is that height, its page the 100 the
    // list shows, its step one row.
    EXPECT_EQ(list->getContentPanel()->getRect().height, 200);
    nuvo::wui::ScrollTrack* t = list->getScrollbar()->getTrack();
    EXPECT_EQ(t->minimum, 0);
    EXPECT_EQ(t->maximum, 200);
    EXPECT_EQ(t->page, 100);
    EXPECT_EQ(t->step, 20);
    EXPECT_TRUE(t->thumbModel.enabled);
    EXPECT_EQ(list->getItem(3)->getY(), 60);
    EXPECT_EQ(list->getItemText(3), "row3");
    // Index 10 is past the last row and reads as empty text.
    EXPECT_EQ(list->getItemText(10), "");
}

TEST_F(Lists, SelectingScrollsTheLeastThatShowsTheRow)
{
    ListBox* list = make(10);
    struct Step {
        const char* what;
        int32_t index;
        int32_t value;
    };
    // Row 7 spans 140 to 160, below the view 0 to 100, so the offset becomes 160 - 100 = 60; row 4
    // at 80 to 100 lies within 60 to 160; row 1 at 20 is above, so the offset becomes 20; row 9's
    // bottom at 200 gives 100; index 12 moves nothing.
    const Step steps[] = {
        {"below: its bottom at the bottom edge", 7, 60},
        {"visible: no scroll", 4, 60},
        {"above: its top at the top edge", 1, 20},
        {"last row", 9, 100},
        {"out of range: nothing", 12, 100},
    };
    for (const Step& s : steps) {
        list->selectItem(s.index);
        pump();
        EXPECT_EQ(value(list), s.value) << s.what;
        EXPECT_EQ(list->getContentPanel()->getY(), -s.value) << s.what;
    }
    // The out-of-range select left the selection at 9.
    EXPECT_EQ(list->getSelectedIndex(), 9);
    ASSERT_FALSE(log.changes.empty());
    EXPECT_EQ(log.changes.back().source, static_cast<void*>(list));
    // The last change event carries the newly selected index as its value.
    EXPECT_EQ(log.changes.back().changed, 1);
    EXPECT_EQ(log.changes.back().value, 9);
    // Forced scrolling puts the row's top at the view's top: row 8 would need 160, clamped to the
    // largest offset, 200 - 100 = 100; row 2 gets 40.
    list->scrollToItem(8, true);
    EXPECT_EQ(value(list), 100) << "forced: top at the top, clamped to the range";
    list->scrollToItem(2, true);
    EXPECT_EQ(value(list), 40);
}

TEST_F(Lists, WheelScrollsThreeStepsANotchAndRepaintsOnlyTheList)
{
    // 20 rows: 400 of content, offsets up to 300.
    ListBox* list = make(20);
    root.resetDirtyRects();
    // A notch of -120 over the list scrolls down three steps of 20.
    wheel(150, 80, -120);
    EXPECT_EQ(value(list), 60);
    EXPECT_EQ(list->getContentPanel()->getY(), -60);
    ASSERT_FALSE(root.getDirtyRects().empty());
    // Only areas inside the list's screen rectangle, (100, 50) to (300, 150), were marked for
    // repainting.
    for (const Rect& r : root.getDirtyRects()) {
        EXPECT_GE(r.x, 100);
        EXPECT_GE(r.y, 50);
        EXPECT_LE(r.x + r.width, 300);
        EXPECT_LE(r.y + r.height, 150);
    }
    wheel(150, 80, 120);
    EXPECT_EQ(value(list), 0);
    auto view = boost::dynamic_pointer_cast<nuvo::wui::ScrollTrackView>(list->getScrollbar()->getTrack()->getView());
    ASSERT_TRUE(view);
    view->inverted = true;
    list->getScrollbar()->getTrack()->setValue(200);
    pump();
    // From 200, the inverted view turns the same notch into 60 upward.
    wheel(150, 80, -120);
    EXPECT_EQ(value(list), 140) << "inverted: the other way";
    view->inverted = false;
}

TEST_F(Lists, RowsThatFitDisableTheBarAndKeepTheMinimum)
{
    // Three rows take 60 of the 100: nothing to scroll, so the thumb and down button are disabled
    // and neither the wheel nor selecting the last row moves the offset from 0.
    ListBox* list = make(3);
    EXPECT_FALSE(list->getScrollbar()->getTrack()->thumbModel.enabled);
    EXPECT_FALSE(list->getScrollbar()->getDownButton()->model.enabled);
    wheel(150, 80, -120);
    list->selectItem(2);
    pump();
    EXPECT_EQ(value(list), 0);
    EXPECT_EQ(list->getContentPanel()->getY(), 0);
}

TEST_F(Lists, AListFilledBeforeItsParentHasASizeScrollsOnceItHasOne)
{
    // The parent has no size yet: the list's height (all of its parent's)
    // is 0 when it is filled.
    auto* holder = new Panel(&root, "", "late");
    holder->release();
    holder->setPosition(100, 50);
    // The "fill" class gives the list all of its parent's height.
    auto* list = new ListBox(holder, "", "fill");
    list->release();
    for (int32_t i = 0; i < 10; ++i)
        list->insertItem("row" + std::to_string(i));
    list->layoutItems();
    EXPECT_EQ(list->getRect().height, 0);

    // The parent is laid out at its size later: the range follows.
    holder->applySize(Size(200, 100), Size(640, 480));
    pump();
    ASSERT_EQ(list->getRect().height, 100);
    nuvo::wui::ScrollTrack* t = list->getScrollbar()->getTrack();
    EXPECT_EQ(t->minimum, 0);
    EXPECT_EQ(t->maximum, 200);
    EXPECT_EQ(t->page, 100);
    EXPECT_TRUE(t->thumbModel.enabled);
    wheel(150, 80, -120);
    // As with a list sized from the start: three rows per notch.
    EXPECT_EQ(value(list), 60);
    EXPECT_EQ(list->getContentPanel()->getY(), -60);
    list->selectItem(9);
    pump();
    EXPECT_EQ(value(list), 100);

    // Growing to show every row: nothing left to scroll.
    holder->applySize(Size(200, 300), Size(640, 480));
    pump();
    EXPECT_EQ(list->getRect().height, 300);
    // The list shows 300 but there are only 200 of content: the page is capped at the content
    // height, so the offset returns to 0 and the thumb is disabled.
    EXPECT_EQ(t->page, 200) << "the whole content";
    EXPECT_EQ(value(list), 0);
    EXPECT_EQ(list->getContentPanel()->getY(), 0);
    EXPECT_FALSE(t->thumbModel.enabled);
}

TEST_F(Lists, WithoutALayoutOfItsStyleTheListPlacesItsPartsItself)
{
    // The rule sets of the engine's sheet: no layout for the list, a flowing
    // one for every panel.
    nuvo::wui::getStyleSheet().clear();
    nuvo::wui::StyleSheetObjectFactory factory;
    const ParseOutcome out =
        parseInto(nuvo::wui::getStyleSheet(),
                  "ListBox { width: 200px; height: 100px; padding-left: 2px; padding-top: 2px; padding-right: 2px; "
                  "padding-bottom: 2px; }\n"
                  "Panel { layout: FlowLayout { gap-col: 4; gap-line: 4; align-line: 1; }; }\n"
                  "Scrollbar { width: 16px; layout: FlowLayout { flow-dir: 1; align-line: 3; gap-col: 0; }; }\n"
                  "ScrollTrack { width: 16px; view: ScrollTrackView { vertical: 1; }; }\n"
                  "PushButton { width: 16px; height: 16px; }\n"
                  "RadioButton { height: 20px; }\n",
                  factory);
    ASSERT_TRUE(out.ok) << out.error.message;
    ListBox* list = make(10);
    // No layout from the sheet, so the positions checked below come from the list itself.
    ASSERT_EQ(list->getLayout(), nullptr);
    EXPECT_EQ(list->getRect(), Rect(0, 0, 200, 100));
    // The bar along the right edge inside the padding, the rows under one
    // another across the rest.
    nuvo::wui::Scrollbar* bar = list->getScrollbar();
    // Right edge 200 less padding 2 less the bar's width 16 gives 182; top at padding 2, height
    // 100 - 2 - 2 = 96.
    EXPECT_EQ(bar->getX(), 200 - 2 - 16);
    EXPECT_EQ(bar->getY(), 2);
    EXPECT_EQ(bar->getRect().height, 96);
    EXPECT_EQ(list->getContentPanel()->getX(), 2);
    // Starts at the left padding, 200 - 2 - 2 - 16 = 180 wide, ten rows of 20 high.
    EXPECT_EQ(list->getContentPanel()->getRect().width, 200 - 4 - 16);
    EXPECT_EQ(list->getContentPanel()->getRect().height, 200);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(list->getItem(i)->getX(), 0) << i;
        EXPECT_EQ(list->getItem(i)->getY(), 20 * i) << i;
        EXPECT_EQ(list->getItem(i)->getRect().width, 200 - 4 - 16) << i;
    }
    nuvo::wui::ScrollTrack* t = list->getScrollbar()->getTrack();
    EXPECT_EQ(t->maximum, 200);
    // The page is the list's full height of 100, not the 96 inside its padding.
    EXPECT_EQ(t->page, 100);
    EXPECT_EQ(t->step, 20);
    list->selectItem(9);
    pump();
    EXPECT_EQ(value(list), 100);
    EXPECT_EQ(list->getContentPanel()->getY(), -100);
}

TEST_F(Lists, SelectedIndexOrCountAndRemovingRows)
{
    ListBox* list = make(5);
    // With nothing selected the index reads -1 and the "or count" form gives the row count, 5.
    EXPECT_EQ(list->getSelectedIndexOrCount(), 5);
    EXPECT_EQ(list->getSelectedIndex(), -1);
    struct Case {
        const char* what;
        int32_t remove;
        int32_t selected;
        const char* selectedText;
    };
    // Each case starts from five rows with row 2 selected: removing row 4 leaves it; removing row
    // 0 shifts it to index 1, still "row2"; index 7 removes nothing; removing row 2 clears the
    // selection, and text at -1 reads as empty.
    const Case cases[] = {
        {"after the selected row", 4, 2, "row2"},
        {"before it: the selection follows its row", 0, 1, "row2"},
        {"out of range", 7, 2, "row2"},
        {"the selected row: cleared", 2, -1, ""},
    };
    for (const Case& c : cases) {
        ListBox* l = make(5);
        l->selectItem(2);
        pump();
        l->removeItem(c.remove);
        pump();
        EXPECT_EQ(l->getSelectedIndex(), c.selected) << c.what;
        EXPECT_EQ(l->getItemText(l->getSelectedIndex()), c.selectedText) << c.what;
        // Only in-range removals shrink the list.
        const int32_t expectedCount = c.remove < 5 ? 4 : 5;
        EXPECT_EQ(l->getItemCount(), expectedCount) << c.what;
        EXPECT_EQ(static_cast<int32_t>(l->getContentPanel()->getChildCount()), expectedCount) << c.what;
        // The maximum follows the new count: 4 rows give 80.
        EXPECT_EQ(l->getScrollbar()->getTrack()->maximum, 20 * expectedCount) << "laid out again: " << c.what;
        // Taken out of root before the next case builds another list at the same place.
        root.removeChild(l);
    }
    list->selectItem(3);
    pump();
    list->removeAllItems();
    pump();
    EXPECT_EQ(list->getSelectedIndex(), -1);
    EXPECT_EQ(list->getItemCount(), 0);
    EXPECT_EQ(list->getContentPanel()->getChildCount(), 0u);
    // No selection and no rows: 0.
    EXPECT_EQ(list->getSelectedIndexOrCount(), 0);
}

TEST_F(Lists, ClickingARowSelectsItAndTwoTextRowsCarryTheirLabels)
{
    ListBox* list = make(0);
    // The second insert at 0 pushes "b" down, so "a" is row 0 and "b" row 1.
    list->insertTwoTextItem(0, "b1", "b2", false);
    list->insertTwoTextItem(0, "a1", "a2", true);
    ASSERT_EQ(list->getItemCount(), 2);
    auto* label = dynamic_cast<nuvo::wui::TextLabel*>(list->getItem(0)->getChildren().back());
    ASSERT_TRUE(label);
    // The row's last child is one of its two labels; the test does not fix which.
    EXPECT_TRUE(label->text == "a1" || label->text == "a2");
    // Rows start at the list's top, 50, so row 1 spans 70 to 90 on screen.
    click(150, 50 + 25); // the second row
    EXPECT_EQ(list->getSelectedIndex(), 1);
    EXPECT_TRUE(list->getItem(1)->model.selected);
}

// Drop-down lists

namespace {

class DropDowns : public Lists {
protected:
    // A list at (20, 30) inside a panel at (10, 40) inside a panel at (5, 5):
    // its bottom-left corner is at screen (35, 95).
    DropDownList* make(std::initializer_list<const char*> items)
    {
        // Offsets add up to the list's top at 5 + 10 + 20 = 35 across and 5 + 40 + 30 = 75 down;
        // its 20 of height puts the bottom at 95.
        auto* outer = new Panel(&root, "", "box");
        outer->release();
        outer->updateSize();
        outer->setPosition(5, 5);
        auto* inner = new Panel(outer, "", "box");
        inner->release();
        inner->updateSize();
        inner->setPosition(10, 40);
        auto* d = new DropDownList(inner, "", "");
        d->release();
        d->updateSize();
        d->setPosition(20, 30);
        // The 20 x 20 button at 180 across the list spans screen x 215 to 235 and y 75 to 95.
        d->getButton()->updateSize();
        d->getButton()->setPosition(180, 0);
        for (const char* i : items)
            d->items.push_back(i);
        d->addChangeListener(&log);
        return d;
    }
    // Clicks the middle of the button: (35 + 190, 95 - 10) = (225, 85).
    void open() { click(35 + 190, 95 - 10); }
};

} // namespace

TEST_F(DropDowns, PopupOpensRightBelowInRootCoordinates)
{
    DropDownList* d = make({"a", "b", "c"});
    d->setSelectedIndex(1);
    pump();
    log.changes.clear();
    open();
    ListBox* popup = d->getPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->getParent(), &root);
    // Screen (35, 95), the list's bottom-left corner.
    EXPECT_EQ(popup->getX(), 35);
    EXPECT_EQ(popup->getY(), 95);
    EXPECT_EQ(popup->getItemCount(), 3);
    EXPECT_EQ(popup->getSelectedIndex(), 1);
    EXPECT_TRUE(popup->hasFocus());

    // Popup rows start at 95: row 1 spans 115 to 135, row 2 135 to 155.
    click(150, 95 + 25); // the selected item again
    EXPECT_EQ(d->getPopup(), popup) << "stays open";
    // Picking the item already selected posts nothing.
    EXPECT_TRUE(log.changes.empty());

    click(150, 95 + 45); // "c"
    EXPECT_EQ(d->getPopup(), nullptr);
    EXPECT_EQ(d->getSelectedIndex(), 2);
    EXPECT_EQ(d->getSelectedText(), "c");
    EXPECT_EQ(d->getLabel()->text, "c");
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].source, static_cast<void*>(d));
    EXPECT_EQ(log.changes[0].changed, 1);
    EXPECT_EQ(log.changes[0].value, 2);
    // Only the outer panel remains under root.
    EXPECT_EQ(root.getChildCount(), 1u) << "the popup left the tree";
}

TEST_F(DropDowns, PressOutsideClosesWithoutAnEvent)
{
    DropDownList* d = make({"a", "b"});
    open();
    ASSERT_TRUE(d->getPopup());
    // (600, 400) lies outside the popup.
    click(600, 400);
    EXPECT_EQ(d->getPopup(), nullptr);
    EXPECT_TRUE(log.changes.empty());
    // The selection stays at its starting index 0.
    EXPECT_EQ(d->getSelectedIndex(), 0);
    open();
    EXPECT_TRUE(d->getPopup()) << "opens again";
}

TEST_F(DropDowns, EmptyListAndAbsentTexts)
{
    DropDownList* d = make({});
    d->setSelectedIndex(0);
    open();
    ASSERT_TRUE(d->getPopup());
    EXPECT_EQ(d->getPopup()->getItemCount(), 0);
    EXPECT_EQ(d->getLabel()->text, "") << "nothing shown before a selection";

    d->items = {"x", "y"};
    EXPECT_EQ(d->indexOfItem("y"), 1);
    // A text not found gives the item count, 2, one past the end.
    EXPECT_EQ(d->indexOfItem("z"), 2);
    // Index 2 and then -1 are both refused without an event.
    d->setSelectedIndex(d->indexOfItem("z"));
    d->setSelectedIndex(-1);
    pump();
    EXPECT_TRUE(log.changes.empty());
    d->setSelectedIndex(1);
    d->setSelectedIndex(1);
    pump();
    EXPECT_EQ(log.changes.size(), 2u) << "posts even when unchanged";
    // Past the end reads as empty text.
    EXPECT_EQ(d->getItem(5), "");
}

TEST_F(DropDowns, InsertingKeepsTheSelectionOnItsItem)
{
    DropDownList* d = make({"a", "b", "c"});
    d->setSelectedIndex(1);
    pump();
    log.changes.clear();
    // Inserting before the selected item moves the index with it; 99 is past the end and appends;
    // inserting at 3, after "b", leaves it where it is.
    d->insertItem(0, "first");
    EXPECT_EQ(d->getSelectedText(), "b");
    d->insertItem(99, "last");
    d->insertItem(3, "after");
    EXPECT_EQ(d->getSelectedText(), "b");
    EXPECT_EQ(d->items.back(), "last");
    pump();
    // Inserts post no change event.
    EXPECT_TRUE(log.changes.empty());
}

TEST_F(DropDowns, DestroyingTheListClosesItsPopup)
{
    DropDownList* d = make({"a", "b"});
    open();
    // The popup is the second child of root.
    ASSERT_EQ(root.getChildCount(), 2u);
    // The order of root's children isn't relied on: whichever child is not the popup is the outer
    // panel.
    Component* outer = root.getChildren().front() == d->getPopup() ? root.getChildren().back()
                                                                    : root.getChildren().front();
    root.removeChild(outer);
    // Taking the outer panel, and the drop-down list inside it, out of root takes the popup out
    // too.
    EXPECT_EQ(root.getChildCount(), 0u);
    // A click where the popup's first row was, then a pump, come after both are gone.
    click(50, 100);
    pump();
}

/*
 * Implements a scrolling list of radio-button rows and a drop-down that shows such a list as a
 * popup. ListBox keeps its rows in a radio group whose change events carry the list box as their
 * source. It stacks the rows in a content panel beside a vertical scrollbar and scrolls by moving
 * the panel to minus the scroll value. DropDownList holds the item strings and the selection
 * itself. When its button acts, it opens a ListBox on the topmost ancestor under its own
 * rectangle, and it closes the popup on a selection change or on a left-button press routed to the
 * popup.
 */
#include "ui/wui/ListBox.h"

#include <algorithm>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::RoutedEventArgs;

namespace {

// Saturates instead of wrapping: narrow(3000000000) gives INT32_MAX.
int32_t narrow(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

} // namespace

ListBox::ListBox(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "ListBox")
{
    keyEnabled = true;
    visible = true;
    addMouseWheelListener(this);
    // The creation references of the panel and the scrollbar are dropped at once, and content_ and
    // scrollbar_ are kept as plain pointers.
    content_ = new Panel(this, "", "listbox-content");
    content_->release();
    scrollbar_ = new Scrollbar(this, "", "listbox-vscroll");
    scrollbar_->release();
    ScrollTrack* track = scrollbar_->getTrack();
    track->addChangeListener(this);
    track->thumbModel.addChangeListener(this);
    // The group's events name this list box as their source and kListSelectionChanged as their
    // kind, which is what DropDownList::onChange checks for.
    group_.eventSource = this;
    group_.groupId = kListSelectionChanged;
}

ListBox::~ListBox()
{
    // Removes the two listeners registered in the constructor.
    ScrollTrack* track = scrollbar_->getTrack();
    track->removeChangeListener(this);
    track->thumbModel.removeChangeListener(this);
}

void ListBox::insertItem(const std::string& text)
{
    auto* b = new RadioButton(content_, "", "");
    b->setText(text);
    b->invalidate();
    // Appends without relaying out; callers run layoutItems once after a batch, as openPopup does.
    insertItemButton(getItemCount(), b, false);
    b->release();
}

void ListBox::insertTwoTextItem(int32_t index, const std::string& first, const std::string& second, bool relayout)
{
    // The row carries two labels as children, and each label's creation reference is dropped right
    // after its text is set.
    auto* b = new RadioButton(content_, "", "");
    auto* a = new TextLabel(b, "", "listbox-item-str1");
    a->setText(first);
    a->release();
    auto* c = new TextLabel(b, "", "listbox-item-str2");
    c->setText(second);
    c->release();
    insertItemButton(index, b, relayout);
    b->release();
}

void ListBox::insertItemButton(int32_t index, RadioButton* button, bool relayout)
{
    group_.insertButton(index, shareComponent(button));
    if (relayout)
        layoutItems();
}

void ListBox::removeItem(int32_t index)
{
    RadioButton* b = group_.getButton(index);
    if (!b)
        return;
    // The group's reference keeps the row alive until it has left both.
    const RadioButtonPtr keep = group_.buttons[static_cast<size_t>(index)];
    group_.removeButton(index);
    content_->removeChild(b);
    layoutItems();
}

void ListBox::removeAllItems()
{
    // The copy keeps every row alive after the group lets go, until each row has been removed from
    // the content panel.
    const std::vector<RadioButtonPtr> keep = group_.buttons;
    group_.removeAll();
    for (const RadioButtonPtr& b : keep)
        content_->removeChild(b.get());
    layoutItems();
}

void ListBox::layoutItems()
{
    // Earlier rows get higher z-orders: row 0 gets 0 and row 3 gets -3.
    for (int32_t i = 0; i < getItemCount(); ++i)
        group_.getButton(i)->setZOrder(-i);
    // Without a parent the list sizes itself against a 640×480 area; otherwise it uses the size of
    // the parent's rectangle.
    Size available(640, 480);
    if (Component* p = getParent())
        available = Size(p->getRect().width, p->getRect().height);
    applySize(computeSize(available), available);
}

void ListBox::applySize(const Size& size, const Size& available)
{
    UIComponent::applySize(size, available);
    // The parts are positioned by hand only when no layout style is set. The scroll range is
    // refreshed in both cases, because sizes may have changed.
    if (!getLayout())
        layoutParts();
    updateScrollRange();
}

void ListBox::layoutParts()
{
    // The inner area is the rectangle less the padded insets, which apply only when insets are
    // bounded; it is never negative and is saturated to 32 bits.
    const Insets in = hasBoundedInsets() ? getPaddedInsets(getAvailableSize()) : Insets();
    const int32_t innerWidth = narrow(std::max<int64_t>(0, int64_t(rect.width) - in.left - in.right));
    const int32_t innerHeight = narrow(std::max<int64_t>(0, int64_t(rect.height) - in.top - in.bottom));
    const Size inner(innerWidth, innerHeight);

    // The scrollbar takes its preferred width, at most the inner width, along the right edge.
    // Inner 200×100 with a 16-wide bar puts the bar at in.left + 184 and leaves rows 184 wide.
    const int32_t barWidth = std::clamp(scrollbar_->computeSize(inner).width, 0, innerWidth);
    scrollbar_->applySize(Size(barWidth, innerHeight), inner);
    scrollbar_->setPosition(narrow(int64_t(in.left) + innerWidth - barWidth), in.top);

    const int32_t rowWidth = innerWidth - barWidth;
    const Size rowSpace(rowWidth, innerHeight);
    // Rows stack from the top of the content panel at their own preferred heights. The panel is
    // then sized to their total and keeps its current y, which is the scroll offset.
    int64_t y = 0;
    for (int32_t i = 0; i < getItemCount(); ++i) {
        RadioButton* row = group_.getButton(i);
        row->applySize(Size(rowWidth, row->computeSize(rowSpace).height), rowSpace);
        row->setPosition(0, narrow(y));
        y += row->getRect().height;
    }
    content_->setSize(rowWidth, narrow(y));
    content_->setPosition(in.left, content_->getY());
}

void ListBox::updateScrollRange()
{
    ScrollTrack* track = scrollbar_->getTrack();
    // The value is read before the range changes and set again afterwards, so the scroll position
    // survives as far as the track's setValue allows.
    const int32_t v = track->value;
    const Rect& c = content_->getRect();
    // The range runs from the content panel's top to its bottom, and the page is the list's own
    // height.
    track->minimum = c.y;
    track->invalidate();
    scrollbar_->updateEnabled();
    track->maximum = narrow(int64_t(c.y) + c.height);
    track->invalidate();
    scrollbar_->updateEnabled();
    scrollbar_->setPage(getRect().height);
    track->setValue(v);
    // The panel is moved to minus the value.
    content_->setPosition(content_->getX(), narrow(-int64_t(track->value)));
    // One wheel step is the height of the first row.
    if (RadioButton* first = group_.getButton(0))
        track->step = first->getRect().height;
}

void ListBox::selectItem(int32_t index)
{
    RadioButton* b = group_.getButton(index);
    if (!b)
        return;
    // Selects through the button's model, relays out, and then scrolls the row into view without
    // force.
    b->model.setSelected(true);
    layoutItems();
    scrollToItem(index, false);
}

void ListBox::scrollToItem(int32_t index, bool force)
{
    RadioButton* b = group_.getButton(index);
    if (!b)
        return;
    ScrollTrack* track = scrollbar_->getTrack();
    const int64_t top = int64_t(b->getRect().y) + b->getY();
    const int64_t bottom = int64_t(b->getRect().y) + b->getRect().height + b->getY();
    const int64_t v = track->value;
    const int64_t p = track->page;
    // Without force, a row whose top is at or below the view top and whose bottom is inside the
    // page leaves the scroll alone. If its bottom is below the page, the list scrolls just enough
    // to bring that bottom to the page bottom: value 0, page 100 and bottom 150 give 50. A forced
    // call, or a row above the view top, scrolls the row's top to the view top.
    if (!force && top >= v) {
        if (bottom <= v + p)
            return;
        track->setValue(narrow(bottom - p));
        return;
    }
    track->setValue(narrow(top));
}

std::string ListBox::getItemText(int32_t index) const
{
    const RadioButton* b = group_.getButton(index);
    // An out-of-range index yields an empty string.
    return b ? b->getText() : std::string();
}

int32_t ListBox::getSelectedIndexOrCount() const
{
    const int32_t s = group_.getSelectedIndex();
    // With nothing selected, the item count stands in, one past the last index.
    return s >= 0 ? s : getItemCount();
}

void ListBox::onChange(const nuvo::core::ChangeEvent& event)
{
    // Only value changes whose source is the scrollbar move the content; other change events are
    // ignored.
    if (event.source != static_cast<void*>(scrollbar_) || event.changed != kSliderValueChanged)
        return;
    content_->setPosition(content_->getX(), narrow(-int64_t(scrollbar_->getTrack()->value)));
}

void ListBox::onMouseWheel(RoutedEventArgs& args)
{
    ScrollTrack* track = scrollbar_->getTrack();
    // Every 120 units of wheel delta scroll three steps, negated unless the track's view is
    // inverted: step 20 and delta 120 give -60. The product is 64-bit and the new value is
    // saturated.
    const int64_t s = track->getView() && track->getView()->isInverted() ? 1 : -1;
    const int64_t delta = s * (int64_t(track->step) * args.event.wheelDelta * 3 / 120);
    track->setValue(narrow(track->value + delta));
    args.handled = true;
}

// DropDownList

DropDownList::DropDownList(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "DropDownList")
{
    keyEnabled = true;
    visible = true;
    label_ = new TextLabel(this, "", "dropdownlist-selected-text");
    label_->release();
    button_ = new PushButton(this, "", "dropdownlist-button");
    button_->release();
    // The button's action reaches onAction, which opens the popup.
    button_->setActionCommand(1, 0, 0);
    button_->model.addActionListener(this);
}

DropDownList::~DropDownList()
{
    // The popup is closed first, so it stops reporting its selection changes and clicks to this
    // drop-down.
    closePopup();
    button_->model.removeActionListener(this);
}

void DropDownList::removeChangeListener(nuvo::core::ChangeListener* l)
{
    // Erases every registration of l, not just the first.
    changeListeners.erase(std::remove(changeListeners.begin(), changeListeners.end(), l), changeListeners.end());
}

int32_t DropDownList::indexOfItem(const std::string& text) const
{
    const auto it = std::find(items.begin(), items.end(), text);
    // The first match wins; a text that is not found yields items.size().
    return static_cast<int32_t>(it - items.begin());
}

std::string DropDownList::getItem(int32_t index) const
{
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)] : std::string();
}

void DropDownList::setSelectedIndex(int32_t index)
{
    // An out-of-range index is ignored. A valid one updates the label and posts a change event,
    // even when the index is unchanged.
    if (index < 0 || size_t(index) >= items.size())
        return;
    label_->setText(items[size_t(index)]);
    label_->invalidate();
    selectedIndex = index;
    nuvo::core::ChangeEvent event;
    event.source = this;
    event.changed = kListSelectionChanged;
    event.value = index;
    nuvo::core::ChangeEventMessage::postToListeners(event, changeListeners);
}

void DropDownList::insertItem(int32_t index, const std::string& text)
{
    const int32_t count = static_cast<int32_t>(items.size());
    // The index is clamped, so an out-of-range insert goes to the front or the back. A selection
    // at or after the insertion point shifts to keep the same item: items a, b, c with b selected
    // (1) and an insert at 0 leave selectedIndex 2. No event is posted and the label is not
    // touched.
    index = std::clamp(index, 0, count);
    items.insert(items.begin() + index, text);
    if (selectedIndex >= index && selectedIndex < count)
        ++selectedIndex;
}

void DropDownList::onAction(const nuvo::core::ActionEvent&) { openPopup(); }

void DropDownList::openPopup()
{
    // The popup becomes a child of the topmost ancestor, and any popup already open is closed
    // first.
    Component* root = this;
    while (root->getParent())
        root = root->getParent();
    closePopup();
    auto* list = new ListBox(root, "", "dropdownlist-listbox");
    // The creation reference is the popup's; the root holds its own.
    popup_ = boost::shared_ptr<ListBox>(list, [](ListBox* l) { l->release(); });
    for (const std::string& item : items)
        list->insertItem(item);
    // Items are appended without relayout, so one layoutItems follows. The current selection, if
    // valid, is then selected and scrolled into view.
    list->layoutItems();
    if (selectedIndex >= 0 && size_t(selectedIndex) < items.size())
        list->selectItem(selectedIndex);
    // The popup's corner is this box's bottom-left corner, converted ancestor by ancestor into the
    // root's coordinates.
    Point corner(getRect().x, narrow(int64_t(getRect().y) + getRect().height));
    for (Component* c = this; c && c != root; c = c->getParent())
        c->toParentCoords(corner);
    list->setPosition(corner.x, corner.y);
    // Focus and mouse capture go to the popup, and this drop-down listens for the popup's
    // selection changes and left-button presses.
    list->requestFocus();
    list->captureMouse(list, false);
    list->getItemGroup().addChangeListener(this);
    list->addMouseLButtonDownListener(this);
}

void DropDownList::closePopup()
{
    if (!popup_)
        return;
    // popup_ is cleared before any teardown call, so a close reached again during teardown sees no
    // popup and returns.
    const boost::shared_ptr<ListBox> popup = std::move(popup_);
    popup_.reset();
    popup->getItemGroup().removeChangeListener(this);
    popup->removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, this);
    popup->setVisible(false);
    popup->yieldFocus();
    popup->releaseMouseCapture(popup.get());
    // When the local pointer leaves scope, its deleter releases the creation reference.
    if (Component* p = popup->getParent())
        p->removeChild(popup.get());
}

void DropDownList::onChange(const nuvo::core::ChangeEvent& event)
{
    // Only selection changes from the open popup count.
    if (!popup_ || event.source != static_cast<void*>(popup_.get()) || event.changed != kListSelectionChanged)
        return;
    // A negative value, or the index already selected, keeps the popup open.
    if (event.value < 0 || event.value == selectedIndex)
        return;
    setSelectedIndex(event.value);
    closePopup();
}

void DropDownList::onMouseLButtonDown(RoutedEventArgs& args)
{
    // Any left-button press routed to the popup closes it.
    args.handled = true;
    closePopup();
}

} // namespace nuvo::wui

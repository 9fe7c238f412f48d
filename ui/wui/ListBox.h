// Lists: a scrolling list of radio-button rows that keeps one row selected,
// and a drop-down list that shows the selected text and opens such a list as
// a popup at the top of the tree. Main thread only.
#pragma once

#include "platform/core/ActionListener.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Labels.h"
#include "ui/wui/Slider.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace nuvo::wui {

// The group id of a list box's selection events.
inline constexpr int32_t kListSelectionChanged = 1;

// A content panel holding the rows and a vertical scroll bar whose value is
// the panel's scroll offset. Selection events come from the item group with
// the list box as their source, the word 1 and the new index.
class ListBox : public UIComponentWithBG,
                public nuvo::core::ChangeListener,
                public nuvo::imagecompo::RoutedMouseEventListener {
public:
    ListBox(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~ListBox() override;

    // Appends a one-text row; the owner calls layoutItems afterwards.
    void insertItem(const std::string& text);
    void insertTwoTextItem(int32_t index, const std::string& first, const std::string& second, bool relayout);
    void insertItemButton(int32_t index, RadioButton* button, bool relayout);
    // Takes the row out; the selection follows its row, and is cleared when that row goes.
    void removeItem(int32_t index);
    void removeAllItems();
    void layoutItems();
    // The scroll range follows every new size, also one given after the rows.
    // Without a layout of its style the list places its parts itself: the
    // scroll bar along the right edge of the content area, at its full
    // height, and the rows one under the other, as wide as the rest.
    void applySize(const Size& size, const Size& available) override;
    void selectItem(int32_t index);
    // Scrolls the least that shows the row, or puts its top at the top when forced.
    void scrollToItem(int32_t index, bool force);
    std::string getItemText(int32_t index) const;
    int32_t getSelectedIndexOrCount() const;
    // -1 when none.
    int32_t getSelectedIndex() const { return group_.getSelectedIndex(); }
    int32_t getItemCount() const { return group_.getButtonCount(); }
    RadioButton* getItem(int32_t index) const { return group_.getButton(index); }

    void onChange(const nuvo::core::ChangeEvent& event) override;
    void onMouseWheel(nuvo::imagecompo::RoutedEventArgs& args) override;

    Panel* getContentPanel() const { return content_; }
    Scrollbar* getScrollbar() const { return scrollbar_; }
    ButtonGroup& getItemGroup() { return group_; }

private:
    // The track spans the content; its page is the list's height.
    void updateScrollRange();
    void layoutParts();

    Panel* content_ = nullptr;
    Scrollbar* scrollbar_ = nullptr;
    ButtonGroup group_;
};

// A label with the selected text and a button that opens the popup list.
// Its change events carry the list, the word 1 and the selected index.
class DropDownList : public UIComponentWithBG,
                     public nuvo::core::ActionListener,
                     public nuvo::core::ChangeListener,
                     public nuvo::imagecompo::RoutedMouseEventListener {
public:
    DropDownList(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~DropDownList() override;

    // The first index of the text, or the item count.
    int32_t indexOfItem(const std::string& text) const;
    std::string getItem(int32_t index) const;
    // Nothing unless below the item count; posts even when unchanged.
    void setSelectedIndex(int32_t index);
    int32_t getSelectedIndex() const { return selectedIndex; }
    std::string getSelectedText() const { return getItem(selectedIndex); }
    // Inserts at the index (limited to the count); the selection stays on its item, without an event.
    void insertItem(int32_t index, const std::string& text);
    void openPopup();
    void closePopup();
    ListBox* getPopup() const { return popup_.get(); }
    TextLabel* getLabel() const { return label_; }
    PushButton* getButton() const { return button_; }

    void onAction(const nuvo::core::ActionEvent& event) override;
    void onChange(const nuvo::core::ChangeEvent& event) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;

    void addChangeListener(nuvo::core::ChangeListener* l) { changeListeners.push_back(l); }
    void removeChangeListener(nuvo::core::ChangeListener* l);

    std::vector<std::string> items;
    int32_t selectedIndex = 0;
    std::vector<nuvo::core::ChangeListener*> changeListeners;

private:
    TextLabel* label_ = nullptr;
    PushButton* button_ = nullptr;
    boost::shared_ptr<ListBox> popup_;
};

} // namespace nuvo::wui

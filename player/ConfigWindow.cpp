/*
 * Builds the settings frame from the scenario's "ConfigWindow" option map: each "Tabs" element of
 * type General, Audio or Key adds one tab button and one page together, so button k and page child
 * k always match. General pages turn their "Items" strings into category panels of setting
 * widgets, each bound to a SettingItem. Widgets write a change to their item at once and ignore
 * events that carry no change. While the window is open, a timer calls run, which pushes each
 * item's current value back into its widget. UserCmdConfigWui owns the window, pausing on open and
 * resuming, finishing and deleting on its Closed event.
 */
#include "player/ConfigWindow.h"

#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"
#include "player/AudioConfigPanel.h"
#include "player/KeyMapConfigPanel.h"
#include "player/MessagePreviewPanel.h"
#include "script/ZetReader.h"
#include "ui/compo/ScreenInputComponent.h"

#include <boost/make_shared.hpp>

#include <cstdio>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::wui::KeyMap;

namespace {

// Creates, shows and releases a child in one step; callers keep the returned pointer only as a
// plain handle and never release it themselves.
template <class T, class... Extra>
T* child(Component* parent, const std::string& id, const std::string& className = std::string(), Extra&&... extra)
{
    T* c = new T(parent, id, className, std::forward<Extra>(extra)...);
    c->setVisible(true);
    c->release();
    return c;
}

std::string numbered(const char* format, int32_t n)
{
    char text[32];
    // The result is cut to 31 characters; "tab%d" with 3 gives "tab3".
    std::snprintf(text, sizeof text, format, static_cast<int>(n));
    return text;
}

std::string stringOf(const ZetOptionPtr& option)
{
    // Null and non-string options give an empty string, which callers treat as missing.
    auto s = std::dynamic_pointer_cast<const ZetOptionString>(option);
    return s ? s->getValue() : std::string();
}

} // namespace

// ---- tab header ----

TabHeader::TabHeader(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "TabHeader")
{
    group_.addChangeListener(this);
    setVisible(true);
}

TabHeader::~TabHeader() { group_.removeChangeListener(this); }

nuvo::wui::RadioButton* TabHeader::addTab(const std::string& caption)
{
    // The id uses the count before adding, so buttons are named tab0, tab1 and on in order.
    auto* b = child<nuvo::wui::RadioButton>(this, numbered("tab%d", group_.getButtonCount()), "tab-header-button");
    b->setText(caption);
    group_.addButton(nuvo::wui::shareComponent(b));
    return b;
}

void TabHeader::showPage(int32_t index)
{
    if (!pages_)
        return;
    int32_t k = 0;
    // Walks a copy of the child list. An index outside it, such as -1, hides every page.
    for (Component* page : std::vector<Component*>(pages_->getChildren()))
        page->setVisible(k++ == index);
}

void TabHeader::onChange(const nuvo::core::ChangeEvent& event)
{
    // The group's event value is the index of the selected button.
    if (event.source == &group_)
        showPage(event.value);
}

// ---- setting-item widgets ----

SettingItemUI::SettingItemUI(Component* parent, std::string id, std::string className, SettingItem* item)
    : Panel(parent, std::move(id), std::move(className)), item_(item)
{
}

nuvo::wui::TextLabel* SettingItemUI::makeNameLabel()
{
    auto* label = child<nuvo::wui::TextLabel>(this, "name_" + item_->getKey(), "setting-item-name");
    label->setText(item_->getDisplayName());
    label->mouseTransparent = true;
    return label;
}

SettingItemUIRadioButton::SettingItemUIRadioButton(Component* parent, std::string id, std::string className,
                                                   SettingItem* item)
    : SettingItemUI(parent, std::move(id), std::move(className), item)
{
    makeNameLabel();
    auto* panel = child<nuvo::wui::Panel>(this, "", "setting-item-radio-panel");
    for (int32_t v = item->getMin(); v <= item->getMax(); ++v) {
        auto* b = child<nuvo::wui::RadioButton>(panel, numbered("choice%d", v), "setting-item-radio");
        const char* text = item->getChoiceText(v);
        b->setText(text ? text : "");
        group_.addButton(nuvo::wui::shareComponent(b));
    }
    // Button k stands for value min + k: min 1, max 3 and value 2 select the second button,
    // "choice2".
    group_.setSelectedIndex(item->getValue() - item->getMin());
    group_.addChangeListener(this);
}

SettingItemUIRadioButton::~SettingItemUIRadioButton() { group_.removeChangeListener(this); }

void SettingItemUIRadioButton::showItemValue()
{
    // Widened to 64 bits so value minus min cannot overflow. An out-of-range value leaves the
    // selection as it is, and an unchanged index sends no change event back.
    const int64_t index = int64_t(item_->getValue()) - item_->getMin();
    if (index >= 0 && index < group_.getButtonCount() && index != group_.getSelectedIndex())
        group_.setSelectedIndex(static_cast<int32_t>(index));
}

void SettingItemUIRadioButton::onChange(const nuvo::core::ChangeEvent& event)
{
    if (event.source != &group_)
        return;
    // Negative values (no selection), values above max and the item's current value are ignored,
    // so showItemValue's own updates never write back.
    const int64_t value = int64_t(event.value) + item_->getMin();
    if (event.value < 0 || value > item_->getMax() || value == item_->getValue())
        return;
    item_->setValue(static_cast<int32_t>(value));
}

int32_t SettingItemUISlider::stepOf(int32_t min, int32_t max)
{
    const int64_t span = int64_t(max) - min;
    // Integer division rounds down: span 5000 gives 50, span 1999 gives 10 and span 999 gives 1.
    return span >= 1000 ? static_cast<int32_t>(span / 1000 * 10) : 1;
}

SettingItemUISlider::SettingItemUISlider(Component* parent, std::string id, std::string className,
                                         SettingItem* item)
    : SettingItemUI(parent, std::move(id), std::move(className), item)
{
    makeNameLabel();
    auto* panel = child<nuvo::wui::Panel>(this, "", "setting-item-slider-panel");
    // The panel holds its children in order: the translated min label, the slider, then the max
    // label.
    auto* dec = child<nuvo::wui::TextLabel>(panel, "", "setting-item-slider-dec-text");
    dec->setText(nuvo::util::translate(item->getMinLabel().c_str()));
    dec->mouseTransparent = true;
    slider_ = child<nuvo::wui::Slider>(panel, "slider_" + item->getKey(), "setting-item-slider");
    auto* inc = child<nuvo::wui::TextLabel>(panel, "", "setting-item-slider-inc-text");
    inc->setText(nuvo::util::translate(item->getMaxLabel().c_str()));
    inc->mouseTransparent = true;
    slider_->minimum = item->getMin();
    slider_->maximum = item->getMax();
    slider_->page = 0;
    slider_->step = stepOf(item->getMin(), item->getMax());
    slider_->pageStep = 2 * slider_->step;
    slider_->setValue(item->getValue());
    slider_->addChangeListener(this);
}

SettingItemUISlider::~SettingItemUISlider() { slider_->removeChangeListener(this); }

void SettingItemUISlider::showItemValue()
{
    if (slider_->getValue() != item_->getValue())
        slider_->setValue(item_->getValue());
}

void SettingItemUISlider::onChange(const nuvo::core::ChangeEvent& event)
{
    // Only value changes reach the item, and only when they differ, which stops showItemValue's
    // setValue from looping back.
    if (event.source != slider_ || event.changed != nuvo::wui::kSliderValueChanged)
        return;
    if (slider_->getValue() != item_->getValue())
        item_->setValue(slider_->getValue());
}

SettingItemUICheckbox::SettingItemUICheckbox(Component* parent, std::string id, std::string className,
                                             SettingItem* item)
    : SettingItemUI(parent, std::move(id), std::move(className), item)
{
    toggle_ = child<nuvo::wui::ToggleButton>(this, "checkbox_" + item->getKey(), "setting-item-checkbox");
    toggle_->setText(item->getDisplayName());
    toggle_->model.setSelected(item->getValue() != 0);
    toggle_->model.addChangeListener(this);
}

SettingItemUICheckbox::~SettingItemUICheckbox() { toggle_->model.removeChangeListener(this); }

void SettingItemUICheckbox::onChange(const nuvo::core::ChangeEvent& event)
{
    // changed carries the bits that moved and value the new state, so other model changes such as
    // pressed are skipped.
    if (event.source != toggle_->model.source || !(event.changed & nuvo::wui::ButtonModel::Selected))
        return;
    const int32_t value = (event.value & nuvo::wui::ButtonModel::Selected) ? 1 : 0;
    // Both sides are reduced to 0 or 1 first, so a stored 5 and a checked box count as equal.
    if ((item_->getValue() != 0 ? 1 : 0) != value)
        item_->setValue(value);
}

void SettingItemUICheckbox::showItemValue()
{
    const bool on = item_->getValue() != 0;
    if (toggle_->model.selected != on)
        toggle_->model.setSelected(on);
}

SettingItemUIDropDownListString::SettingItemUIDropDownListString(Component* parent, std::string id,
                                                                 std::string className, SettingItem* item)
    : SettingItemUI(parent, std::move(id), std::move(className), item)
{
    makeNameLabel();
    list_ = child<nuvo::wui::DropDownList>(this, "dropdown_" + item->getKey(), "setting-item-dropdownlist");
    const int32_t count = item->getStringChoiceCount();
    for (int32_t i = 0; i < count; ++i) {
        const char* text = item->getChoiceText(i);
        list_->insertItem(i, text ? text : "");
    }
    const int32_t selected = list_->indexOfItem(item->getString());
    // An index at or past count clears the selection and the shown label text.
    if (selected < count) {
        list_->setSelectedIndex(selected);
    } else {
        list_->selectedIndex = -1;
        list_->getLabel()->setText(std::string());
    }
    list_->addChangeListener(this);
}

SettingItemUIDropDownListString::~SettingItemUIDropDownListString() { list_->removeChangeListener(this); }

void SettingItemUIDropDownListString::showItemValue()
{
    const int32_t index = list_->indexOfItem(item_->getString());
    if (index >= 0 && static_cast<size_t>(index) < list_->items.size() && index != list_->getSelectedIndex())
        list_->setSelectedIndex(index);
}

void SettingItemUIDropDownListString::onChange(const nuvo::core::ChangeEvent& event)
{
    if (event.source != list_ || event.changed != nuvo::wui::kListSelectionChanged)
        return;
    const int32_t index = list_->getSelectedIndex();
    // Rejects no selection or an index outside the items before reading the selected text.
    if (index < 0 || static_cast<size_t>(index) >= list_->items.size())
        return;
    const std::string text = list_->getSelectedText();
    if (text != item_->getString())
        item_->setString(text);
}

// ---- the window ----

ConfigWindowWui::ConfigWindowWui(Component* parent, boost::shared_ptr<AudioManager> audio,
                                 boost::shared_ptr<ZetReader> reader, boost::shared_ptr<UserSettingManager> settings,
                                 boost::shared_ptr<VirtualFontNameTable> fonts)
    : Frame(parent, "", "config-window"), audio_(std::move(audio)), reader_(std::move(reader)),
      settings_(std::move(settings)), fonts_(std::move(fonts))
{
    keyEnabled = true;
    addKeyListener(this);
    addMouseRButtonDownListener(this);

    auto* header = child<nuvo::wui::Panel>(this, "header");
    auto* caption = child<nuvo::wui::TextLabel>(header, "caption");
    caption->setText(nuvo::util::translate("User Settings"));
    caption->mouseTransparent = true;

    auto* body = child<nuvo::wui::Panel>(this, "body");
    tabHeader_ = child<TabHeader>(body, "config-tab-header");
    pages_ = child<nuvo::wui::Panel>(body, "config-tab-body", "tab-body-panel");
    tabHeader_->setPagePanel(pages_);

    // With no reader, no option map or no "Tabs" tuple, the window shows no tabs, only its caption
    // and close button.
    const ZetOptionMapPtr options = reader_ ? reader_->readMapOption("ConfigWindow") : ZetOptionMapPtr();
    auto tabs = options ? std::dynamic_pointer_cast<const ZetOptionTuple>(options->findChild("Tabs"))
                        : ZetOptionTuplePtr();
    if (tabs) {
        int32_t p = 0;
        for (const ZetOptionPtr& element : *tabs) {
            // position counts every element, skipped ones too, so a page id follows the element's
            // place in the tuple: the third element gives "tab2-panel" even when earlier ones were
            // skipped.
            const int32_t position = p++;
            auto tab = std::dynamic_pointer_cast<const ZetOptionMap>(element);
            if (!tab)
                continue;
            const std::string name = stringOf(tab->findChild("Name"));
            const std::string type = stringOf(tab->findChild("Type"));
            if (name.empty() || type.empty())
                continue;
            const std::string pageId = numbered("tab%d-panel", position);
            if (type == "General") {
                tabHeader_->addTab(name);
                auto* page = child<GeneralConfigPanel>(pages_, pageId, "general-config-panel");
                fillGeneralPage(page, tab, options);
            } else if (type == "Audio") {
                tabHeader_->addTab(name);
                auto* page = child<AudioConfigPanel>(pages_, pageId, "audio-config-panel");
                if (audio_ && reader_)
                    page->fill(audio_, *reader_);
            } else if (type == "Key") {
                // A type other than the three listed adds neither a button nor a page, keeping
                // button k paired with page k.
                tabHeader_->addTab(name);
                child<KeyMapConfigPanel>(pages_, pageId, "key-map-config-panel");
            }
        }
    }
    nuvo::wui::ButtonGroup& group = tabHeader_->getGroup();
    if (group.getButtonCount() > 0) {
        if (group.getSelectedIndex() != 0)
            group.setSelectedIndex(0);
        // Until the selection's event arrives, the first page shows already.
        tabHeader_->showPage(0);
    }

    auto* footer = child<nuvo::wui::Panel>(this, "footer");
    closeButton_ = child<nuvo::wui::PushButton>(footer, "close-button");
    closeButton_->setText(nuvo::util::translate("Close"));
    // onAction closes only for command 1 from this button.
    closeButton_->setActionCommand(1, 0, 0);
    closeButton_->model.addActionListener(this);

    updateSize();
    updatePosition();
}

ConfigWindowWui::~ConfigWindowWui()
{
    // A pending refresh must not run on a destroyed window.
    nuvo::core::cancelTimerTask(this);
    closeButton_->model.removeActionListener(this);
    removeKeyListener(this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
}

void ConfigWindowWui::fillGeneralPage(GeneralConfigPanel* page, const ZetOptionMapPtr& tab,
                                      const ZetOptionMapPtr& options)
{
    // The page gets a first category panel even when "Items" is missing.
    Component* category = child<nuvo::wui::Panel>(page, "", "category-panel");
    auto items = std::dynamic_pointer_cast<const ZetOptionTuple>(tab->findChild("Items"));
    if (!items)
        return;
    for (const ZetOptionPtr& element : *items) {
        auto text = std::dynamic_pointer_cast<const ZetOptionString>(element);
        if (!text)
            continue;
        const std::string& entry = text->getValue();
        // "-" starts a new category panel; later widgets go into it.
        if (entry == "-") {
            category = child<nuvo::wui::Panel>(page, "", "category-panel");
            continue;
        }
        if (!entry.empty() && entry[0] == '@') {
            const std::string special = entry.substr(1);
            if (special == "MessagePreview") {
                // An "@" entry with an unlisted name adds nothing.
                child<MessagePreviewPanel>(category, "", "message-preview-panel")->setup(settings_, fonts_, options);
            } else if (special == "MessagePreviewStart1") {
                child<MessagePreviewControlButton>(category, "", "message-preview-start1", 0, page);
            } else if (special == "MessagePreviewStart2") {
                child<MessagePreviewControlButton>(category, "", "message-preview-start2", 1, page);
            } else if (special == "AudioClasses") {
                auto* panel = child<AudioConfigPanel>(category, "", "audio-config-panel");
                if (audio_ && reader_)
                    panel->fill(audio_, *reader_);
            }
            continue;
        }
        SettingItemPtr item = settings_ ? settings_->findItem(entry) : SettingItemPtr();
        // A key the setting manager does not know ends the page: later entries are not added.
        if (!item)
            return;
        const std::string id = "panel_" + entry;
        // Each widget's id is "panel_<key>"; an item of another kind gets no widget.
        switch (item->getKind()) {
        case SettingItem::kChoice:
            child<SettingItemUIRadioButton>(category, id, "setting-item-panel", item.get());
            break;
        case SettingItem::kLinear:
            child<SettingItemUISlider>(category, id, "setting-item-panel", item.get());
            break;
        case SettingItem::kBool:
            child<SettingItemUICheckbox>(category, id, "setting-item-panel", item.get());
            break;
        case SettingItem::kString:
            child<SettingItemUIDropDownListString>(category, id, "setting-item-panel", item.get());
            break;
        default:
            break;
        }
    }
}

void ConfigWindowWui::open(bool focus)
{
    updateSize();
    updatePosition();
    setVisible(true);
    if (focus)
        requestFocus();
    // The timer's first run comes one kRefreshMs after opening, then once per kRefreshMs.
    captureMouse(this, false);
    // A setting may change while the window is open by other means than its
    // widgets (Alt+Enter switches the screen mode): the widgets follow.
    nuvo::core::scheduleTimerTaskFixedRate(this, kRefreshMs, kRefreshMs);
}

void ConfigWindowWui::close()
{
    // A second close returns here, so the timer and the capture are released once.
    if (!isOpen())
        return;
    nuvo::core::cancelTimerTask(this);
    releaseMouseCapture(this);
    Frame::close();
}

void ConfigWindowWui::run()
{
    // Depth-first walk with an explicit stack over all descendants, hidden pages included.
    std::vector<Component*> pending(getChildren().begin(), getChildren().end());
    while (!pending.empty()) {
        Component* c = pending.back();
        pending.pop_back();
        if (auto* ui = dynamic_cast<SettingItemUI*>(c))
            ui->showItemValue();
        pending.insert(pending.end(), c->getChildren().begin(), c->getChildren().end());
    }
}

void ConfigWindowWui::onAction(const nuvo::core::ActionEvent& event)
{
    if (isOpen() && event.source == closeButton_ && event.command[0] == 1)
        close();
}

bool ConfigWindowWui::wantsKey(const KeyEvent& event)
{
    // Claims key-down events that the key map matches to "Basic.Escape"; other keys are left to
    // other listeners.
    return event.kind == nuvo::imagecompo::kKeyDown &&
           KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape");
}

void ConfigWindowWui::onKeyDown(const KeyEvent& event)
{
    // Events with no source are taken; those from another component are not.
    if (!isOpen() || (event.source && event.source != this))
        return;
    if (KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape"))
        close();
}

void ConfigWindowWui::onMouseRButtonDown(RoutedEventArgs& args)
{
    if (!isOpen())
        return;
    // Marks the press handled before closing the window.
    args.handled = true;
    close();
}

// ---- the command ----

UserCmdConfigWui::UserCmdConfigWui(nuvo::imagecompo::ScreenInputComponent* parent,
                                   boost::shared_ptr<UserSettingManager> settings,
                                   boost::shared_ptr<PauseState> pauseState, boost::shared_ptr<AudioManager> audio,
                                   boost::shared_ptr<ZetReader> reader, boost::shared_ptr<VirtualFontNameTable> fonts)
    : parent_(parent), settings_(std::move(settings)), pauseState_(std::move(pauseState)), audio_(std::move(audio)),
      reader_(std::move(reader)), fonts_(std::move(fonts))
{
}

UserCmdConfigWui::~UserCmdConfigWui() { deleteWindow(); }

void UserCmdConfigWui::deleteWindow()
{
    if (!window_)
        return;
    ConfigWindowWui* w = window_;
    // window_ is cleared before teardown, so a frame event raised while it runs fails
    // onFrameEvent's check and is ignored.
    window_ = nullptr;
    w->removeFrameListener(this);
    if (Component* p = w->getParent())
        p->removeChild(w);
    w->release();
}

void UserCmdConfigWui::execute()
{
    // Any earlier window is removed first, so at most one exists.
    deleteWindow();
    window_ = new ConfigWindowWui(parent_, audio_, reader_, settings_, fonts_);
    window_->addFrameListener(this);
    window_->open(true);
    if (pauseState_)
        pauseState_->pause();
}

void UserCmdConfigWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    if (!window_ || event.source != window_ || event.kind != nuvo::wui::FrameEvent::Closed)
        return;
    if (pauseState_)
        pauseState_->resume();
    // finish is called only while the command runs; the window is deleted after the pause ends.
    if (isRunning())
        finish(true);
    deleteWindow();
}

} // namespace qel

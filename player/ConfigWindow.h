// The configuration window: the player command "Config" opens a frame with a
// caption, a row of tab buttons, one page per tab and a close button while
// the engine is paused. The scenario's option "ConfigWindow" names the tabs:
// general pages of setting-item widgets (with the message preview and the
// audio panel as special entries), the audio page and the key-map page. Every
// change in a widget reaches its setting item at once. Main thread only.
#pragma once

#include "platform/core/TimerTask.h"
#include "player/UserCmd.h"
#include "player/UserSettingManager.h"
#include "player/VirtualFontNameTable.h"
#include "script/PauseState.h"
#include "script/ZetOption.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Frame.h"
#include "ui/wui/ListBox.h"
#include "ui/wui/Slider.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace nuvo::imagecompo {
class ScreenInputComponent;
}

namespace qel {

class AudioManager;
class ZetReader;

// The row of tab buttons; shows the page of the selected tab only.
class TabHeader : public nuvo::wui::UIComponentWithBG, public nuvo::core::ChangeListener {
public:
    TabHeader(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~TabHeader() override;

    // The panel whose children are the pages, child k for tab k.
    void setPagePanel(nuvo::imagecompo::Component* pages) { pages_ = pages; }
    // A radio button "tab<n>" at the end of the group.
    nuvo::wui::RadioButton* addTab(const std::string& caption);
    // Shows child k of the page panel exactly when k is the index.
    void showPage(int32_t index);

    void onChange(const nuvo::core::ChangeEvent& event) override;

    nuvo::wui::ButtonGroup& getGroup() { return group_; }

private:
    nuvo::wui::ButtonGroup group_;
    nuvo::imagecompo::Component* pages_ = nullptr;
};

// The page of a "General" tab.
class GeneralConfigPanel : public nuvo::wui::Panel {
public:
    using Panel::Panel;
};

// A widget bound to one setting item, which the setting manager keeps alive.
class SettingItemUI : public nuvo::wui::Panel, public nuvo::core::ChangeListener {
public:
    SettingItemUI(nuvo::imagecompo::Component* parent, std::string id, std::string className, SettingItem* item);

    SettingItem* getItem() const { return item_; }
    // The name label "name_<key>" with the item's display name.
    nuvo::wui::TextLabel* makeNameLabel();
    // Shows the item's value again when it was changed by other means than
    // this widget (a key, the window's own full-screen switch).
    virtual void showItemValue() {}

protected:
    SettingItem* item_;
};

// Kind 0: one radio button per value.
class SettingItemUIRadioButton : public SettingItemUI {
public:
    SettingItemUIRadioButton(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                             SettingItem* item);
    ~SettingItemUIRadioButton() override;
    void onChange(const nuvo::core::ChangeEvent& event) override;
    void showItemValue() override;
    nuvo::wui::ButtonGroup& getGroup() { return group_; }

private:
    nuvo::wui::ButtonGroup group_;
};

// Kind 1: a slider between the two end labels.
class SettingItemUISlider : public SettingItemUI {
public:
    SettingItemUISlider(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                        SettingItem* item);
    ~SettingItemUISlider() override;
    void onChange(const nuvo::core::ChangeEvent& event) override;
    void showItemValue() override;
    nuvo::wui::Slider* getSlider() const { return slider_; }

    // The arrow-key step of a range: a hundredth of it in tens when it spans
    // 1000 or more, else 1.
    static int32_t stepOf(int32_t min, int32_t max);

private:
    nuvo::wui::Slider* slider_ = nullptr;
};

// Kind 2: a check box captioned with the item's display name.
class SettingItemUICheckbox : public SettingItemUI {
public:
    SettingItemUICheckbox(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                          SettingItem* item);
    ~SettingItemUICheckbox() override;
    void onChange(const nuvo::core::ChangeEvent& event) override;
    void showItemValue() override;
    nuvo::wui::ToggleButton* getToggle() const { return toggle_; }

private:
    nuvo::wui::ToggleButton* toggle_ = nullptr;
};

// Kind 4: a drop-down list of the item's suggested texts.
class SettingItemUIDropDownListString : public SettingItemUI {
public:
    SettingItemUIDropDownListString(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                                    SettingItem* item);
    ~SettingItemUIDropDownListString() override;
    void onChange(const nuvo::core::ChangeEvent& event) override;
    void showItemValue() override;
    nuvo::wui::DropDownList* getList() const { return list_; }

private:
    nuvo::wui::DropDownList* list_ = nullptr;
};

class ConfigWindowWui : public nuvo::wui::Frame,
                        public nuvo::core::ActionListener,
                        public nuvo::imagecompo::KeyListener,
                        public nuvo::imagecompo::RoutedMouseEventListener,
                        public nuvo::core::TimerTask {
public:
    // While the window is open its widgets look at their items this often.
    static constexpr uint32_t kRefreshMs = 200;

    ConfigWindowWui(nuvo::imagecompo::Component* parent, boost::shared_ptr<AudioManager> audio,
                    boost::shared_ptr<ZetReader> reader, boost::shared_ptr<UserSettingManager> settings,
                    boost::shared_ptr<VirtualFontNameTable> fonts);
    ~ConfigWindowWui() override;

    // Sized and placed from the style, shown, focused when asked, capturing the mouse.
    void open(bool focus) override;
    void close() override;

    void onAction(const nuvo::core::ActionEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    // Every setting widget shows its item's current value.
    void run() override;

    TabHeader* getTabHeader() const { return tabHeader_; }
    nuvo::wui::Panel* getPagePanel() const { return pages_; }
    nuvo::wui::PushButton* getCloseButton() const { return closeButton_; }

private:
    void fillGeneralPage(GeneralConfigPanel* page, const ZetOptionMapPtr& tab, const ZetOptionMapPtr& options);

    boost::shared_ptr<AudioManager> audio_;
    boost::shared_ptr<ZetReader> reader_;
    boost::shared_ptr<UserSettingManager> settings_;
    boost::shared_ptr<VirtualFontNameTable> fonts_;
    TabHeader* tabHeader_ = nullptr;
    nuvo::wui::Panel* pages_ = nullptr;
    nuvo::wui::PushButton* closeButton_ = nullptr;
};

// "Config": opens the window with the engine paused; finishes with true when
// the window closes.
class UserCmdConfigWui : public UserCmd, public nuvo::wui::FrameListener {
public:
    UserCmdConfigWui(nuvo::imagecompo::ScreenInputComponent* parent, boost::shared_ptr<UserSettingManager> settings,
                     boost::shared_ptr<PauseState> pauseState, boost::shared_ptr<AudioManager> audio,
                     boost::shared_ptr<ZetReader> reader, boost::shared_ptr<VirtualFontNameTable> fonts);
    ~UserCmdConfigWui() override;

    const char* getName() const override { return "Config"; }
    void execute() override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;

    ConfigWindowWui* getWindow() const { return window_; }

private:
    void deleteWindow();

    nuvo::imagecompo::ScreenInputComponent* parent_;
    boost::shared_ptr<UserSettingManager> settings_;
    boost::shared_ptr<PauseState> pauseState_;
    boost::shared_ptr<AudioManager> audio_;
    boost::shared_ptr<ZetReader> reader_;
    boost::shared_ptr<VirtualFontNameTable> fonts_;
    ConfigWindowWui* window_ = nullptr;
};

} // namespace qel

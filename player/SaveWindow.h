// The save and load windows: 64 numbered slots on 8 pages of 8, each showing
// the summary stored in its file, and footer buttons for the quick-save file,
// a file of the player's choosing and closing. Choosing a target opens the
// confirmation window; confirming saves or loads through the save/load front.
// The player commands "Save" and "Load" open them with the engine paused.
// The number of the slot last saved to chooses the first page shown. Main
// thread only.
#pragma once

#include "compat/windows.h"
#include "player/MessageBox.h"
#include "player/UserCmd.h"
#include "script/PauseState.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Frame.h"

#include <array>
#include <memory>
#include <string>

namespace nuvo::imagecompo {
class ScreenInputComponent;
}

namespace qel {

class SaveConfirmWindowWui;
class UserSaveLoadProxy;
class ZetReader;

inline constexpr int32_t kSaveSlotCount = 64;
inline constexpr int32_t kSaveSlotsPerPage = 8;
inline constexpr int32_t kSavePageCount = kSaveSlotCount / kSaveSlotsPerPage;

// The process-wide number of the slot last saved to: -1 (none) or 0 to 63;
// any other value is stored as -1.
int32_t getLatestSlotId();
void setLatestSlotId(int32_t slot);
// The registry value "LatestSlotId" of the scenario's key: a failed read
// leaves the number as it is; a failed write is silent.
void loadLatestSlotId(const ZetReader& reader);
void saveLatestSlotId(const ZetReader& reader);

// A push button that owns the widgets showing one slot's summary.
class SaveSlotButton : public nuvo::wui::PushButton {
public:
    SaveSlotButton(nuvo::imagecompo::Component* parent, std::string id, std::string className);

    nuvo::wui::Panel* slotBody = nullptr;
    nuvo::wui::ImageLabel* thumbnail = nullptr;
    nuvo::wui::Panel* slotText = nullptr;
    nuvo::wui::TextLabel* chapter = nullptr;
    nuvo::wui::TextLabel* date = nullptr;
    nuvo::wui::TextLabel* comment = nullptr;
};

class SaveWindowWui : public nuvo::wui::Frame,
                      public nuvo::core::ActionListener,
                      public nuvo::core::ChangeListener,
                      public nuvo::imagecompo::KeyListener,
                      public nuvo::imagecompo::RoutedMouseEventListener,
                      public nuvo::wui::FrameListener,
                      public MessageBoxListener {
public:
    enum State : int32_t { Idle = 0, Confirming = 1, FailureShown = 2, AskingOverwrite = 3 };
    enum Action : int32_t { kActionQuick = 0, kActionAnyFile = 1, kActionClose = 2, kActionFirstSlot = 3 };

    // An empty quick file name makes a window without the quick button.
    SaveWindowWui(nuvo::imagecompo::Component* parent, bool saveKind, const std::string& quickFileName,
                  UserSaveLoadProxy* front, MessageBoxFactory* boxFactory);
    // Deletes a confirmation window or failure box still owned.
    ~SaveWindowWui() override;

    void open(bool focus) override;

    // Shows page p (0 to 7) when it is not the page shown.
    void showPage(int32_t p);
    // Reads the slots of the page shown anew.
    void refreshPage();

    void onAction(const nuvo::core::ActionEvent& event) override;
    void onChange(const nuvo::core::ChangeEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseEnter(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLeave(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;
    void onMessageBoxClosed(const MessageBoxEvent& event) override;

    bool isSaveKind() const { return saveKind_; }
    int32_t getState() const { return state_; }
    int32_t getPage() const { return page_; }
    int32_t getHoveredSlot() const { return hoveredSlot_; }
    SaveConfirmWindowWui* getConfirmWindow() const { return confirmWindow_; }
    MessageBoxBase* getFailureBox() const { return failureBox_.get(); }
    MessageBoxBase* getOverwriteBox() const { return overwriteBox_.get(); }
    const std::string& getTargetPath() const { return targetPath_; }
    int32_t getTargetSlot() const { return targetSlot_; }

    nuvo::wui::Panel* header = nullptr;
    nuvo::wui::TextLabel* caption = nullptr;
    nuvo::wui::Panel* pageSelector = nullptr;
    nuvo::wui::ButtonGroup pageGroup;
    nuvo::wui::Panel* body = nullptr;
    std::array<SaveSlotButton*, kSaveSlotsPerPage> slotButtons {};
    nuvo::wui::Panel* footer = nullptr;
    // Only in a load window that finds no saved game.
    nuvo::wui::TextLabel* noSavesText = nullptr;
    nuvo::wui::PushButton* quickButton = nullptr; // null without a quick file name
    nuvo::wui::PushButton* anyButton = nullptr;
    nuvo::wui::PushButton* closeButton = nullptr;

private:
    void fillSlot(int32_t index, int32_t slot);
    void updateQuickButton();
    void confirm(const std::string& title, const std::string& path, int32_t slot);
    // A save over a file that holds data which cannot be loaded (damaged, of
    // another scenario or version) asks first; else it goes to confirm.
    void confirmSave(const std::string& title, const std::string& path, int32_t slot);
    void overwriteAnswered();
    void confirmClosed();
    void showFailure();
    void backToIdle();
    void deleteConfirmWindow();
    void setInputEnabled(bool on);
    std::string absoluteQuickPath() const;
    bool hasSavedGame() const;

    nuvo::imagecompo::Component* parent_;
    bool saveKind_;
    UserSaveLoadProxy* front_;
    MessageBoxFactory* boxFactory_;
    std::string quickFileName_;
    int32_t state_ = Idle;
    int32_t page_ = -1;
    SaveConfirmWindowWui* confirmWindow_ = nullptr;
    std::string targetPath_;
    int32_t targetSlot_ = -1;
    DWORD saveError_ = ERROR_SUCCESS; // the cause of the last failed save
    std::unique_ptr<MessageBoxBase> failureBox_;
    std::unique_ptr<MessageBoxBase> overwriteBox_;
    std::string pendingTitle_;
    int32_t hoveredSlot_ = -1;
};

// "Save" and "Load": pause once, open a window, and when it closes resume once
// and finish with true.
class UserCmdSaveLoadWui : public UserCmd, public nuvo::wui::FrameListener {
public:
    UserCmdSaveLoadWui(bool saveKind, UserSaveLoadProxy* front, nuvo::imagecompo::ScreenInputComponent* parent,
                       PauseState* pauseState, MessageBoxFactory* boxFactory, std::string quickFileName);
    ~UserCmdSaveLoadWui() override;

    void execute() override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;

    SaveWindowWui* getWindow() const { return window_; }

private:
    void deleteWindow();

    bool saveKind_;
    UserSaveLoadProxy* front_;
    nuvo::imagecompo::ScreenInputComponent* parent_;
    PauseState* pauseState_;
    MessageBoxFactory* boxFactory_;
    std::string quickFileName_;
    SaveWindowWui* window_ = nullptr;
};

class UserCmdSaveWui : public UserCmdSaveLoadWui {
public:
    UserCmdSaveWui(UserSaveLoadProxy* front, nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                   MessageBoxFactory* boxFactory, std::string quickFileName)
        : UserCmdSaveLoadWui(true, front, parent, pauseState, boxFactory, std::move(quickFileName))
    {
    }
    const char* getName() const override { return "Save"; }
};

class UserCmdLoadWui : public UserCmdSaveLoadWui {
public:
    UserCmdLoadWui(UserSaveLoadProxy* front, nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                   MessageBoxFactory* boxFactory, std::string quickFileName)
        : UserCmdSaveLoadWui(false, front, parent, pauseState, boxFactory, std::move(quickFileName))
    {
    }
    const char* getName() const override { return "Load"; }
};

} // namespace qel

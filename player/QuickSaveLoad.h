// The quick-save commands "QuickSave" and "QuickLoad" (the quick-save file
// after a confirmation window), the default commands "DefaultSave" and
// "DefaultLoad" that run either the windowed or the quick commands, and the
// setting that chooses between them. Main thread only.
#pragma once

#include "player/MessageBox.h"
#include "player/SettingItem.h"
#include "player/UserCmd.h"
#include "script/PauseState.h"
#include "ui/wui/Frame.h"

#include <memory>
#include <string>

namespace nuvo::imagecompo {
class ScreenInputComponent;
}

namespace qel {

class ContextManager;
class SaveConfirmWindowWui;
class UserCmdManager;
class UserSaveLoadProxy;

// The default save and load method: 0 the windows, 1 the quick file.
enum DefaultSaveLoadMethod : int32_t { kSaveLoadNormal = 0, kSaveLoadQuick = 1 };

class UserCmdQuickSaveWui : public UserCmd, public nuvo::wui::FrameListener, public MessageBoxListener {
public:
    enum State : int32_t { Idle = 0, Confirming = 1, FailureShown = 2, AskingOverwrite = 3 };

    // A quick-save file that holds data which cannot be loaded is asked about
    // first, as the save window's quick button asks; No ends the command.
    UserCmdQuickSaveWui(std::string quickFileName, UserSaveLoadProxy* front,
                        nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                        MessageBoxFactory* boxFactory);
    ~UserCmdQuickSaveWui() override;

    const char* getName() const override { return "QuickSave"; }
    void execute() override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;
    void onMessageBoxClosed(const MessageBoxEvent& event) override;

    int32_t getState() const { return state_; }
    SaveConfirmWindowWui* getConfirmWindow() const { return confirmWindow_; }
    MessageBoxBase* getFailureBox() const { return failureBox_.get(); }
    MessageBoxBase* getOverwriteBox() const { return overwriteBox_.get(); }

private:
    void openConfirmWindow(ContextManager& manager);
    void end();
    void deleteConfirmWindow();

    std::string quickFileName_;
    UserSaveLoadProxy* front_;
    nuvo::imagecompo::ScreenInputComponent* parent_;
    PauseState* pauseState_;
    MessageBoxFactory* boxFactory_;
    int32_t state_ = Idle;
    SaveConfirmWindowWui* confirmWindow_ = nullptr;
    std::unique_ptr<MessageBoxBase> failureBox_;
    std::unique_ptr<MessageBoxBase> overwriteBox_;
};

class UserCmdQuickLoadWui : public UserCmd, public nuvo::wui::FrameListener, public MessageBoxListener {
public:
    // BoxShown: the box saying why nothing can be loaded is open; the game
    // stays paused (a movie too) until it closes.
    enum State : int32_t { Idle = 0, Confirming = 1, BoxShown = 2 };

    UserCmdQuickLoadWui(std::string quickFileName, UserSaveLoadProxy* front,
                        nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                        MessageBoxFactory* boxFactory);
    ~UserCmdQuickLoadWui() override;

    const char* getName() const override { return "QuickLoad"; }
    void execute() override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;
    void onMessageBoxClosed(const MessageBoxEvent& event) override;

    int32_t getState() const { return state_; }
    SaveConfirmWindowWui* getConfirmWindow() const { return confirmWindow_; }
    // The last box shown; it outlives the run that showed it.
    MessageBoxBase* getMessageBox() const { return messageBox_.get(); }

private:
    // Shows the translated text in an OK box; true when the box is up.
    bool showBox(const char* text, MessageBoxListener* listener = nullptr);
    void deleteConfirmWindow();

    std::string quickFileName_;
    UserSaveLoadProxy* front_;
    nuvo::imagecompo::ScreenInputComponent* parent_;
    PauseState* pauseState_;
    MessageBoxFactory* boxFactory_;
    std::unique_ptr<MessageBoxBase> messageBox_;
    SaveConfirmWindowWui* confirmWindow_ = nullptr;
    int32_t state_ = Idle;
};

// Runs "Save" or "QuickSave" (or the load pair) as the method value says,
// then ends at once whatever the command it ran did.
class UserCmdDefaultSaveLoad : public UserCmd {
public:
    UserCmdDefaultSaveLoad(bool saveKind, const int32_t* method, UserCmdManager* manager)
        : saveKind_(saveKind), method_(method), manager_(manager)
    {
    }
    void execute() override;

private:
    bool saveKind_;
    const int32_t* method_;
    UserCmdManager* manager_;
};

class UserCmdDefaultSave : public UserCmdDefaultSaveLoad {
public:
    UserCmdDefaultSave(const int32_t* method, UserCmdManager* manager) : UserCmdDefaultSaveLoad(true, method, manager)
    {
    }
    const char* getName() const override { return "DefaultSave"; }
};

class UserCmdDefaultLoad : public UserCmdDefaultSaveLoad {
public:
    UserCmdDefaultLoad(const int32_t* method, UserCmdManager* manager)
        : UserCmdDefaultSaveLoad(false, method, manager)
    {
    }
    const char* getName() const override { return "DefaultLoad"; }
};

// "DefaultSaveLoadMethod": choices Normal (0) and Quick (1) over the method value.
class SettingItemDefaultSaveLoadMethod : public SettingItemChoice {
public:
    explicit SettingItemDefaultSaveLoadMethod(int32_t* method);
    int32_t getValue() const override;
    void setValue(int32_t value) override;

private:
    int32_t* method_;
};

} // namespace qel

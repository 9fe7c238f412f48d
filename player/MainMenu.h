// The player command "MainMenu": a small menu window popped up at the pointer
// with a button per configured player command (push buttons) and per pair of
// commands (toggle buttons). The engine stays paused while the menu is open
// and until the command chosen from it has finished. Main thread only.
#pragma once

#include "player/UserCmdManager.h"
#include "script/PauseState.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Frame.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <utility>
#include <vector>

namespace nuvo::imagecompo {
class ScreenInputComponent;
}

namespace qel {

class MainMenuWindowWui : public nuvo::wui::Frame,
                          public nuvo::core::ActionListener,
                          public UserCmdSender,
                          public nuvo::imagecompo::KeyListener,
                          public nuvo::imagecompo::RoutedMouseEventListener,
                          public nuvo::core::ChangeListener {
public:
    enum State : int32_t { Idle = 0, Running = 1, Closed = 2 };

    struct Entry {
        UserCmdPtr first;
        UserCmdPtr second; // empty for a push button
        boost::shared_ptr<nuvo::wui::AbstractButton> button;
    };

    explicit MainMenuWindowWui(nuvo::imagecompo::Component* parent);
    // A command it started and that is still running no longer reports to it.
    ~MainMenuWindowWui() override;

    // The name "MainMenuCancel" makes a button that just closes the menu; a
    // name the manager does not hold is left out.
    void addItem(UserCmdManager* manager, const std::string& name, const std::string& secondName);

    // Sized from the style, shown, focused when asked, and capturing the
    // mouse (not exclusively).
    void open(bool focus) override;
    void close() override;
    // Places the menu at the pointer inside its parent (opening to the left or
    // upward near the right or bottom edge), or at its style position when
    // that is absolute.
    virtual void popupAt(int32_t x, int32_t y);

    void onAction(const nuvo::core::ActionEvent& event) override;
    void onChange(const nuvo::core::ChangeEvent& event) override;
    void onUserCmdFinished(UserCmd* cmd, bool result) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;

    const std::vector<Entry>& getEntries() const { return entries_; }
    int32_t getState() const { return state_; }

private:
    void runCommand(const UserCmdPtr& cmd, bool closeFirst);
    void pressed(nuvo::imagecompo::RoutedEventArgs& args);
    const Entry* entryOfSource(const void* source) const;

    std::vector<Entry> entries_;
    int32_t state_ = Idle;
    UserCmdPtr started_;
};

class UserCmdMainMenuWui : public UserCmd, public nuvo::wui::FrameListener {
public:
    UserCmdMainMenuWui(nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                       UserCmdManager* manager);
    ~UserCmdMainMenuWui() override;

    const char* getName() const override { return "MainMenu"; }
    void execute() override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;

    void addItem(const std::string& name, const std::string& secondName);

    MainMenuWindowWui* getMenu() const { return menu_; }

private:
    void deleteMenu();

    nuvo::imagecompo::ScreenInputComponent* parent_;
    PauseState* pauseState_;
    UserCmdManager* manager_;
    std::vector<std::pair<std::string, std::string>> items_;
    MainMenuWindowWui* menu_ = nullptr;
};

} // namespace qel

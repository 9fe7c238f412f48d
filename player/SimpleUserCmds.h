// Player commands without a window of their own: skipping the text or the
// running command, reloading the scenario file (alone or followed by the
// quick load), rewinding to the previous automatic snapshot, exiting,
// restarting, replaying the voices of the last voiced message and hiding the
// message frames until the player clicks. Confirmations and notices are
// message boxes. Main thread only.
#pragma once

#include "player/ClickWaitWindow.h"
#include "player/FrameHider.h"
#include "player/MessageBox.h"
#include "player/UserCmd.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::core {
class Window;
}

namespace qel {

class AudioManager;
class ContextManager;
class Decoder;
class PauseState;
class TextHistoryBuffer;
class ZetReader;

// Feeds the running text (the decoder then runs on to the next command that
// is not text) or the running command; ends at once.
class UserCmdSkipFeed : public UserCmd {
public:
    explicit UserCmdSkipFeed(Decoder* decoder) : decoder_(decoder) {}
    const char* getName() const override { return "SkipFeed"; }
    void execute() override;

private:
    Decoder* decoder_;
};

// Feeds the command the decoder is in (running or paused); nothing between
// commands. Ends at once.
class UserCmdSkipCommand : public UserCmd {
public:
    explicit UserCmdSkipCommand(Decoder* decoder) : decoder_(decoder) {}
    const char* getName() const override { return "SkipCommand"; }
    void execute() override;

private:
    Decoder* decoder_;
};

// A command that asks "Yes" or "No" first and acts on "Yes"; any other answer
// (or no box at all) finishes it with false.
class UserCmdConfirmed : public UserCmd, public MessageBoxListener {
public:
    explicit UserCmdConfirmed(MessageBoxFactory* boxFactory) : boxFactory_(boxFactory) {}
    ~UserCmdConfirmed() override;

    void execute() override;
    void onMessageBoxClosed(const MessageBoxEvent& event) override;

    MessageBoxBase* getConfirmBox() const { return confirmBox_.get(); }

protected:
    // The untranslated question.
    virtual const char* question() const = 0;
    // Runs after "Yes"; finishes the command (or leaves it running for good).
    virtual void onConfirmed() = 0;
    // A notice with OK that nothing waits for; it replaces the previous one.
    void showNotice(const char* text);

    MessageBoxFactory* boxFactory_;
    std::unique_ptr<MessageBoxBase> confirmBox_;
    std::unique_ptr<MessageBoxBase> noticeBox_;
};

// Writes the system context, resets the game, opens the scenario file again
// (its listeners told), reads the system context back and resets the game
// again. When the system context cannot be read back, the system holders
// return to what the first step wrote, so the exit does not save them empty.
bool reloadScenario(ZetReader* zet, ContextManager* contexts);

class UserCmdReloadZet : public UserCmdConfirmed {
public:
    UserCmdReloadZet(ZetReader* zet, ContextManager* contexts, MessageBoxFactory* boxFactory)
        : UserCmdConfirmed(boxFactory), zet_(zet), contexts_(contexts)
    {
    }
    const char* getName() const override { return "ReloadZet"; }
    MessageBoxBase* getNoticeBox() const { return noticeBox_.get(); }

protected:
    const char* question() const override { return "Do you really want to reload the scenario file?"; }
    void onConfirmed() override;
    // On failure the command shows the notice and stays running for good.
    bool reload();

    ZetReader* zet_;
    ContextManager* contexts_;
};

// A reload, then the quick-save file ("QuickSaveLoadFileName", read when it
// runs; "quick.kzd" by default) loaded from the save folder.
class UserCmdQuickLoadWithReloadZet : public UserCmdReloadZet {
public:
    UserCmdQuickLoadWithReloadZet(ZetReader* zet, ContextManager* contexts, MessageBoxFactory* boxFactory)
        : UserCmdReloadZet(zet, contexts, boxFactory)
    {
    }
    const char* getName() const override { return "QuickLoadWithReloadZet"; }

protected:
    const char* question() const override
    {
        return "Do you really want to reload the scenario file and load the quick game data?";
    }
    void onConfirmed() override;
};

// Goes back to the newest snapshot of the rewind history; ends at once.
class UserCmdRewind : public UserCmd {
public:
    UserCmdRewind(ContextManager* contexts, PauseState* pauseState, MessageBoxFactory* boxFactory)
        : contexts_(contexts), pauseState_(pauseState), boxFactory_(boxFactory)
    {
    }
    const char* getName() const override { return "Rewind"; }
    void execute() override;
    MessageBoxBase* getNoticeBox() const { return noticeBox_.get(); }

private:
    void showNotice(const char* text);

    ContextManager* contexts_;
    PauseState* pauseState_;
    MessageBoxFactory* boxFactory_;
    std::unique_ptr<MessageBoxBase> noticeBox_;
};

// Destroys the main window, which ends the program.
class UserCmdExit : public UserCmdConfirmed {
public:
    UserCmdExit(boost::shared_ptr<nuvo::core::Window> mainWindow, MessageBoxFactory* boxFactory)
        : UserCmdConfirmed(boxFactory), mainWindow_(std::move(mainWindow))
    {
    }
    const char* getName() const override { return "Exit"; }

protected:
    const char* question() const override { return "Do you really want to exit the program?"; }
    void onConfirmed() override;

private:
    boost::shared_ptr<nuvo::core::Window> mainWindow_;
};

// Resets the game context, which starts the scenario from its beginning.
class UserCmdRestart : public UserCmdConfirmed {
public:
    UserCmdRestart(ContextManager* contexts, MessageBoxFactory* boxFactory)
        : UserCmdConfirmed(boxFactory), contexts_(contexts)
    {
    }
    const char* getName() const override { return "Restart"; }

protected:
    const char* question() const override { return "Do you really want to restart the program?"; }
    void onConfirmed() override;

private:
    ContextManager* contexts_;
};

// Plays again the voices (at most 10) of the newest message of the history
// that has any, on channels first id, first id + 1, ...; ends at once.
class UserCmdReplayLastVoice : public UserCmd {
public:
    static constexpr size_t kMaxVoices = 10;

    UserCmdReplayLastVoice(boost::shared_ptr<TextHistoryBuffer> history, AudioManager* audio, int32_t audioClass,
                           int32_t firstChannelId, int32_t volume)
        : history_(std::move(history)), audio_(audio), audioClass_(audioClass), firstChannelId_(firstChannelId),
          volume_(volume)
    {
    }
    const char* getName() const override { return "ReplayLastVoice"; }
    void execute() override;

    // The voice ids of the newest entry that has any, in order; empty when none has.
    static std::vector<int32_t> findLastVoices(TextHistoryBuffer& history);

private:
    boost::shared_ptr<TextHistoryBuffer> history_;
    AudioManager* audio_;
    int32_t audioClass_;
    int32_t firstChannelId_;
    int32_t volume_;
};

// Hides the message frames and waits, with the engine paused, for a click on
// the click-wait window laid over the root input component; then shows the
// frames again (unless the scenario still holds them hidden). Where no frame
// shows (the title, a stage, frames the scenario hid) it finishes at once
// with false and takes no click.
class UserCmdHideFrames : public UserCmd, public FrameHiderNotify, public ClickWaitWindowListener {
public:
    UserCmdHideFrames(FrameHiderPtr hider, nuvo::imagecompo::Component* root, PauseState* pauseState,
                      bool messageVisible);
    ~UserCmdHideFrames() override;
    UserCmdHideFrames(const UserCmdHideFrames&) = delete;
    UserCmdHideFrames& operator=(const UserCmdHideFrames&) = delete;

    const char* getName() const override { return "HideFrames"; }
    void execute() override;
    void onFramesHidden(FrameHider* hider) override;
    void onFramesShown(FrameHider* hider) override;
    void onClickWaitWindowClosed(ClickWaitWindow* window) override;

    ClickWaitWindow* getWindow() const { return window_; }
    bool isWaitingForHide() const { return waitingForHide_; }
    bool isWaitingForShow() const { return waitingForShow_; }

private:
    void startMessage();

    FrameHiderPtr hider_;
    nuvo::imagecompo::Component* root_;
    PauseState* pauseState_;
    bool messageVisible_;
    ClickWaitWindow* window_ = nullptr;
    bool waitingForHide_ = false;
    bool waitingForShow_ = false;
};

} // namespace qel

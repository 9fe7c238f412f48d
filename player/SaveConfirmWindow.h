// The window that shows a save summary before a save or a load is carried
// out: the thumbnail, chapter, date and comment, an OK and a cancel button.
// The save kind has a running clock and an edit box for the comment. Made for
// one decision; the owner reads isConfirmed and getCommentText after the close.
// Main thread only.
#pragma once

#include "platform/core/TimerTask.h"
#include "script/ContextHolder.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/EditBox.h"
#include "ui/wui/Frame.h"

#include <string>

namespace qel {

class ContextManager;

class SaveConfirmWindowWui : public nuvo::wui::Frame,
                             public nuvo::core::TimerTask,
                             public nuvo::core::ActionListener,
                             public nuvo::imagecompo::KeyListener,
                             public nuvo::imagecompo::RoutedMouseEventListener {
public:
    static constexpr int32_t kMaxCommentLength = 24;
    static constexpr uint32_t kClockPeriodMs = 200;
    enum Action : int32_t { kActionOk = 1, kActionCancel = 2 };

    SaveConfirmWindowWui(nuvo::imagecompo::Component* parent, bool saveKind);
    ~SaveConfirmWindowWui() override;

    // Sized from the style, shown, focused when asked, capturing the mouse
    // (not exclusively); the save kind starts its clock and focuses the comment.
    void open(bool focus) override;
    // Releases the capture, then closes as a frame does.
    void close() override;

    // Fills the labels from the summary; items it lacks leave theirs empty
    // (the date shows dashes).
    void fill(const ContextSummary& summary);
    void setCaption(const std::string& text);

    bool isSaveKind() const { return saveKind_; }
    bool isConfirmed() const { return confirmed_; }
    // The edit box's text (save kind), else the comment label's.
    std::string getCommentText() const;

    void run() override;
    void onAction(const nuvo::core::ActionEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;

    nuvo::wui::Panel* header = nullptr;
    nuvo::wui::TextLabel* caption = nullptr;
    nuvo::wui::Panel* body = nullptr;
    nuvo::wui::ImageLabel* thumbnail = nullptr;
    nuvo::wui::Panel* infoPanel = nullptr;
    nuvo::wui::TextLabel* chapter = nullptr;
    nuvo::wui::TextLabel* date = nullptr;
    nuvo::wui::TextLabel* commentLabel = nullptr; // load kind
    nuvo::wui::EditBox* commentEdit = nullptr;    // save kind
    nuvo::wui::Panel* footer = nullptr;
    nuvo::wui::PushButton* okButton = nullptr;
    nuvo::wui::PushButton* cancelButton = nullptr;

private:
    void answer(bool confirmed);

    bool saveKind_;
    bool confirmed_ = false;
};

// Fill forms of the two callers: false, and nothing filled, when there is no
// summary (a file that cannot be read).
bool fillFromCurrentSummary(SaveConfirmWindowWui& window, ContextManager& manager);
bool fillFromFileSummary(SaveConfirmWindowWui& window, ContextManager& manager, const std::string& path);

} // namespace qel

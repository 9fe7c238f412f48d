/*
 * Builds the confirmation window's widget tree and turns the player's answer into a flag. The OK
 * button and Enter answer yes; the cancel button, Escape and a right click answer no; every answer
 * closes the window. open starts a timer for the save kind, whose run rewrites the date with the
 * current time, and close and the destructor release the mouse capture. The two free functions
 * fill the window from the running game or from a file's summary and report whether there was one.
 */
#include "player/SaveConfirmWindow.h"

#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"
#include "player/SaveSummary.h"
#include "script/ContextManager.h"

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::wui::KeyMap;

namespace {

// Widgets belong to their parent; the window keeps plain pointers.
template <class T>
T* child(Component* parent, const char* id, const char* className = "")
{
    // release drops the reference taken by new, so the returned pointer stays usable only while
    // the parent holds the widget.
    T* c = new T(parent, id, className);
    c->setVisible(true);
    c->release();
    return c;
}

} // namespace

SaveConfirmWindowWui::SaveConfirmWindowWui(Component* parent, bool saveKind)
    : Frame(parent, saveKind ? "save-confirm-window" : "load-confirm-window", "save-confirm-window"),
      saveKind_(saveKind)
{
    keyEnabled = true;
    addKeyListener(this);
    addMouseRButtonDownListener(this);

    header = child<nuvo::wui::Panel>(this, "header");
    caption = child<nuvo::wui::TextLabel>(header, "caption");
    caption->setText(nuvo::util::translate("Save Confirmation"));
    caption->mouseTransparent = true;

    body = child<nuvo::wui::Panel>(this, "body");
    body->keyEnabled = true;
    thumbnail = child<nuvo::wui::ImageLabel>(body, "thumbnail");
    infoPanel = child<nuvo::wui::Panel>(body, "info-panel");
    infoPanel->keyEnabled = true;
    chapter = child<nuvo::wui::TextLabel>(infoPanel, "chapter");
    date = child<nuvo::wui::TextLabel>(infoPanel, "date");
    // Only one of commentEdit and commentLabel is created, both under the id "comment"; fill and
    // getCommentText test which one is non-null.
    if (saveKind) {
        commentEdit = child<nuvo::wui::EditBox>(infoPanel, "comment");
        // The edit box takes at most kMaxCommentLength (24) characters, which bounds the comment
        // the save writes.
        commentEdit->setMaxLength(kMaxCommentLength);
    } else {
        commentLabel = child<nuvo::wui::TextLabel>(infoPanel, "comment");
    }

    footer = child<nuvo::wui::Panel>(this, "footer");
    okButton = child<nuvo::wui::PushButton>(footer, "ok-button");
    okButton->setText(nuvo::util::translate(saveKind ? "Save" : "Load"));
    okButton->setActionCommand(kActionOk, 0, 0);
    okButton->model.addActionListener(this);
    cancelButton = child<nuvo::wui::PushButton>(footer, "cancel-button");
    cancelButton->setText(nuvo::util::translate("Cancel"));
    cancelButton->setActionCommand(kActionCancel, 0, 0);
    cancelButton->model.addActionListener(this);
}

SaveConfirmWindowWui::~SaveConfirmWindowWui()
{
    // Teardown undoes each registration made in the constructor and in open. The timer is
    // cancelled for both kinds, though only the save kind ever schedules it.
    nuvo::core::cancelTimerTask(this);
    removeKeyListener(this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
    okButton->model.removeActionListener(this);
    cancelButton->model.removeActionListener(this);
    releaseMouseCapture(this);
}

void SaveConfirmWindowWui::setCaption(const std::string& text)
{
    caption->setText(text);
    caption->invalidate();
}

void SaveConfirmWindowWui::open(bool focus)
{
    updateSize();
    updatePosition();
    setVisible(true);
    if (focus)
        requestFocus();
    captureMouse(this, false);
    if (saveKind_) {
        // Delay and period are both 200 ms, so the date label changes five times a second; the
        // date that fill put there is replaced on the first tick.
        nuvo::core::scheduleTimerTaskFixedDelay(this, kClockPeriodMs, kClockPeriodMs);
        commentEdit->requestFocus();
    }
}

void SaveConfirmWindowWui::close()
{
    releaseMouseCapture(this);
    Frame::close();
}

void SaveConfirmWindowWui::fill(const ContextSummary& summary)
{
    // Each item is looked up by name and class; an item of the wrong class counts as absent and
    // leaves its label as it was.
    if (const auto* item = findSummaryItem<ContextSummaryString>(summary, "chapter"))
        chapter->setText(item->text);
    date->setText(formatSummaryDate(findSummaryItem<ContextSummaryDate>(summary, "date")));
    if (const auto* item = findSummaryItem<ContextSummaryString>(summary, "comment")) {
        if (commentEdit)
            commentEdit->setText(item->text);
        if (commentLabel)
            commentLabel->setText(item->text);
    }
    if (const auto* item = findSummaryItem<ContextSummaryImage>(summary, "thumbnail"))
        thumbnail->image = item->image;
    invalidate();
}

std::string SaveConfirmWindowWui::getCommentText() const
{
    if (commentEdit)
        return commentEdit->getText();
    if (commentLabel)
        return commentLabel->text;
    return std::string();
}

void SaveConfirmWindowWui::run()
{
    // Called by the timer every kClockPeriodMs; invalidate makes the new text get drawn.
    date->setText(formatCurrentDate());
    date->invalidate();
}

void SaveConfirmWindowWui::answer(bool confirmed)
{
    // Once the window is closed, further Enter presses, clicks or right clicks do nothing.
    // confirmed_ is never reset, so a window serves one decision.
    if (!isOpen())
        return;
    if (confirmed)
        confirmed_ = true;
    close();
}

void SaveConfirmWindowWui::onAction(const nuvo::core::ActionEvent& event)
{
    // The source is compared with each button's model, so only those two buttons can answer.
    if (event.source == okButton->model.source)
        answer(true);
    else if (event.source == cancelButton->model.source)
        answer(false);
}

bool SaveConfirmWindowWui::wantsKey(const KeyEvent& event)
{
    // Only key-down presses of Enter or Escape are claimed by the window.
    if (event.kind != nuvo::imagecompo::kKeyDown)
        return false;
    const KeyMap& map = nuvo::wui::getKeyMap();
    return KeyMap::matchKeyEvent(event, map, "Basic.Enter") || KeyMap::matchKeyEvent(event, map, "Basic.Escape");
}

void SaveConfirmWindowWui::onKeyDown(const KeyEvent& event)
{
    const KeyMap& map = nuvo::wui::getKeyMap();
    if (KeyMap::matchKeyEvent(event, map, "Basic.Enter"))
        answer(true);
    else if (KeyMap::matchKeyEvent(event, map, "Basic.Escape"))
        answer(false);
}

void SaveConfirmWindowWui::onMouseRButtonDown(RoutedEventArgs& args)
{
    // A right click after the close is ignored and left unhandled.
    if (!isOpen())
        return;
    args.handled = true;
    answer(false);
}

bool fillFromCurrentSummary(SaveConfirmWindowWui& window, ContextManager& manager)
{
    // The summary of the running game; a null result leaves the window unfilled and the caller is
    // told with false.
    const std::shared_ptr<ContextSummary> summary = manager.collectCurrentSummary();
    if (!summary)
        return false;
    window.fill(*summary);
    return true;
}

bool fillFromFileSummary(SaveConfirmWindowWui& window, ContextManager& manager, const std::string& path)
{
    const std::shared_ptr<ContextSummary> summary = manager.readFileSummary(path, nullptr);
    if (!summary)
        return false;
    window.fill(*summary);
    return true;
}

} // namespace qel

/*
 * Builds a frame-based message box and reports how it was answered. The constructor lays out the
 * text and the buttons chosen by the flags. A button, Enter, Escape or a right press goes through
 * answer or onAction, which store the button's action command as result_ before closing the frame.
 * MessageBoxWui owns that frame, hears its Closed event and posts the stored result to its own
 * listeners, so the result must be set before close() runs. The factory allocates with nothrow, so
 * a failed allocation gives the caller null rather than an exception.
 */
#include "player/MessageBoxWui.h"

#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"

#include <algorithm>
#include <new>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::wui::KeyMap;
using nuvo::wui::PushButton;

MessageBoxWuiImpl::MessageBoxWuiImpl(Component* parent, const std::string& text, int32_t flags)
    : Frame(parent, "", "message-box")
{
    // Both listeners registered here are removed again in the destructor.
    keyEnabled = true;
    addKeyListener(this);
    addMouseRButtonDownListener(this);
    messageLabel = new nuvo::wui::TextLabel(this, "message", "");
    messageLabel->setText(text);
    messageLabel->setVisible(true);
    messageLabel->release();
    buttonPanel = new nuvo::wui::Panel(this, "button-panel", "");
    buttonPanel->setVisible(true);
    buttonPanel->release();
    // The OK bit wins over Yes/No, so flags 3 give only OK. Enter and Escape both answer OK
    // (result 1) here, while with Yes/No Enter gives 2 and Escape or a right press gives 3. With
    // neither flag both pointers stay null, answer ignores them, and the box can only close some
    // other way, with result 0.
    if (flags & kMessageBoxOk) {
        okButton = addButton("ok-button", "OK", kMessageBoxResultOk);
        defaultButton = okButton;
        cancelButton = okButton;
    } else if (flags & kMessageBoxYesNo) {
        yesButton = addButton("yes-button", "Yes", kMessageBoxResultYes);
        noButton = addButton("no-button", "No", kMessageBoxResultNo);
        defaultButton = yesButton;
        cancelButton = noButton;
    }
    updateSize();
    updatePosition();
}

MessageBoxWuiImpl::~MessageBoxWuiImpl()
{
    removeKeyListener(this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
}

PushButton* MessageBoxWuiImpl::addButton(const char* id, const char* text, int32_t result)
{
    auto* b = new PushButton(buttonPanel, id, "");
    b->setText(nuvo::util::translate(text));
    // The result code travels in the first action command slot, where answer and onAction read it
    // back.
    b->setActionCommand(result, 0, 0);
    b->model.addActionListener(this);
    b->setVisible(true);
    b->release();
    return b;
}

void MessageBoxWuiImpl::open(bool focus)
{
    captureMouse(this, false);
    setVisible(true);
    if (focus)
        requestFocus();
}

void MessageBoxWuiImpl::close()
{
    releaseMouseCapture(this);
    Frame::close();
}

void MessageBoxWuiImpl::answer(PushButton* button)
{
    // Checks that the box is open and visible, so a second key press or click after closing cannot
    // overwrite the stored result.
    if (!button || !isOpen() || !visible)
        return;
    result_ = button->model.actionCommand[0];
    close();
}

void MessageBoxWuiImpl::onAction(const nuvo::core::ActionEvent& event)
{
    if (!isOpen() || !visible)
        return;
    // Only actions whose source is one of this box's buttons count; anything else reaching this
    // listener is ignored.
    for (PushButton* b : {okButton, yesButton, noButton}) {
        if (b && event.source == b->model.source) {
            result_ = event.command[0];
            close();
            return;
        }
    }
}

// Claims only key-down events that map to Enter or Escape, so other keys pass on to other
// handlers.
bool MessageBoxWuiImpl::wantsKey(const KeyEvent& event)
{
    if (event.kind != nuvo::imagecompo::kKeyDown)
        return false;
    const KeyMap& map = nuvo::wui::getKeyMap();
    return KeyMap::matchKeyEvent(event, map, "Basic.Enter") || KeyMap::matchKeyEvent(event, map, "Basic.Escape");
}

void MessageBoxWuiImpl::onKeyDown(const KeyEvent& event)
{
    const KeyMap& map = nuvo::wui::getKeyMap();
    if (KeyMap::matchKeyEvent(event, map, "Basic.Enter"))
        answer(defaultButton);
    else if (KeyMap::matchKeyEvent(event, map, "Basic.Escape"))
        answer(cancelButton);
}

void MessageBoxWuiImpl::onMouseRButtonDown(RoutedEventArgs&)
{
    // The press goes on to whoever else listens.
    answer(cancelButton);
}

MessageBoxWui::MessageBoxWui(Component* parent, const std::string& text, int32_t flags)
    : window_(new MessageBoxWuiImpl(parent, text, flags))
{
    window_->addFrameListener(this);
}

// The frame listener is removed first, so tearing down an open window posts nothing to the box's
// listeners.
MessageBoxWui::~MessageBoxWui()
{
    window_->removeFrameListener(this);
    window_->releaseMouseCapture(window_);
    if (Component* p = window_->getParent())
        p->removeChild(window_);
    window_->release();
}

void MessageBoxWui::show() { window_->open(true); }

void MessageBoxWui::addListener(MessageBoxListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

int32_t MessageBoxWui::getResult() { return window_->getResult(); }

// Closes of other frames are ignored, and a window closed without an answer reports 0.
void MessageBoxWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    if (event.source != window_ || event.kind != nuvo::wui::FrameEvent::Closed)
        return;
    MessageBoxEvent closed;
    closed.kind = MessageBoxEvent::Closed;
    closed.result = window_->getResult();
    nuvo::core::postEventToListeners(listeners_, &MessageBoxListener::onMessageBoxClosed, closed);
}

MessageBoxBase* MessageBoxFactoryWui::createWithParent(Component* parent, const std::string& text, int32_t flags)
{
    return new (std::nothrow) MessageBoxWui(parent, text, flags);
}

MessageBoxBase* MessageBoxFactoryWui::create(const std::string& text, int32_t flags)
{
    return createWithParent(defaultParent_, text, flags);
}

} // namespace qel

// The message box of the widget toolkit: a frame of class "message-box" with
// the text and its buttons, answered by a button, the Enter and Escape key
// actions and a right press anywhere. Main thread only.
#pragma once

#include "player/MessageBox.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Frame.h"

#include <vector>

namespace qel {

class MessageBoxWuiImpl : public nuvo::wui::Frame,
                          public nuvo::core::ActionListener,
                          public nuvo::imagecompo::KeyListener,
                          public nuvo::imagecompo::RoutedMouseEventListener {
public:
    MessageBoxWuiImpl(nuvo::imagecompo::Component* parent, const std::string& text, int32_t flags);
    ~MessageBoxWuiImpl() override;

    // Captures the mouse (not exclusively), shows the box and takes the focus.
    void open(bool focus) override;
    // Releases the capture, then closes as a frame does.
    void close() override;

    void onAction(const nuvo::core::ActionEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;

    int32_t getResult() const { return result_; }

    nuvo::wui::TextLabel* messageLabel = nullptr;
    nuvo::wui::Panel* buttonPanel = nullptr;
    nuvo::wui::PushButton* okButton = nullptr;
    nuvo::wui::PushButton* yesButton = nullptr;
    nuvo::wui::PushButton* noButton = nullptr;
    nuvo::wui::PushButton* defaultButton = nullptr;
    nuvo::wui::PushButton* cancelButton = nullptr;

private:
    nuvo::wui::PushButton* addButton(const char* id, const char* text, int32_t result);
    void answer(nuvo::wui::PushButton* button);

    int32_t result_ = kMessageBoxNoResult;
};

class MessageBoxWui : public MessageBoxBase, public nuvo::wui::FrameListener {
public:
    MessageBoxWui(nuvo::imagecompo::Component* parent, const std::string& text, int32_t flags);
    // Removes a window still open; its listeners hear nothing.
    ~MessageBoxWui() override;

    void show() override;
    void addListener(MessageBoxListener* listener) override;
    int32_t getResult() override;
    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;

    MessageBoxWuiImpl* getWindow() const { return window_; }

private:
    MessageBoxWuiImpl* window_;
    std::vector<MessageBoxListener*> listeners_;
};

class MessageBoxFactoryWui : public MessageBoxFactory {
public:
    explicit MessageBoxFactoryWui(nuvo::imagecompo::Component* defaultParent) : defaultParent_(defaultParent) {}

    MessageBoxBase* createWithParent(nuvo::imagecompo::Component* parent, const std::string& text,
                                     int32_t flags) override;
    MessageBoxBase* create(const std::string& text, int32_t flags) override;

private:
    nuvo::imagecompo::Component* defaultParent_;
};

} // namespace qel

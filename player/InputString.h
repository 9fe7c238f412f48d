// Script command 336: a window with a prompt, an edit box and an "OK" button
// opens over the screen, the script waits, and when the window closes (by
// "OK", Enter or Escape) the typed text goes into a string variable. A skip
// leaves the window open. Main thread only.
#pragma once

#include "platform/core/ActionListener.h"
#include "script/CodeCmdExecutor.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/EditBox.h"
#include "ui/wui/Frame.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace qel {

class VariableManager;

class InputStringWindowWui : public nuvo::wui::Frame,
                             public nuvo::core::ActionListener,
                             public nuvo::imagecompo::KeyListener {
public:
    enum Action : int32_t { kActionOk = 1 };

    // A text longer than the maximum length is cut to it.
    InputStringWindowWui(nuvo::imagecompo::Component* parent, std::string prompt, int32_t value, int32_t maxLength,
                         const std::string& text = std::string());
    ~InputStringWindowWui() override;

    // Sized and placed by the style, shown, focused on the edit box with the
    // caret at the end of its text; captures the mouse (not exclusively).
    void open(bool focus) override;
    // Releases the capture, then closes as a frame does.
    void close() override;

    void onAction(const nuvo::core::ActionEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;

    const std::string& getPrompt() const { return prompt_; }
    int32_t getValue() const { return value_; }
    int32_t getMaxLength() const { return maxLength_; }
    // The edit box's text.
    std::string getText() const;

    nuvo::wui::TextLabel* promptLabel = nullptr;
    nuvo::wui::Panel* body = nullptr;
    nuvo::wui::EditBox* editBox = nullptr;
    nuvo::wui::PushButton* okButton = nullptr;

private:
    std::string prompt_;
    int32_t value_;
    int32_t maxLength_;
};

// The executor of command 336. Not a context holder: a running input is saved
// as its running command and comes back after a load with an empty edit box.
class InputStringCmdExecutorWui : public CodeCmdExecutor, public nuvo::wui::FrameListener {
public:
    static constexpr int32_t kCode = 336;
    static constexpr int32_t kDefaultValue = 20;
    static constexpr int32_t kDefaultMaxLength = 20;
    // Longest prompt read back from a saved record.
    static constexpr uint32_t kMaxSavedPrompt = 1048576;

    // parent: the screen area (global layer -1) the window opens in.
    InputStringCmdExecutorWui(VariableManager* variables, nuvo::imagecompo::Component* parent);
    ~InputStringCmdExecutorWui() override;
    InputStringCmdExecutorWui(const InputStringCmdExecutorWui&) = delete;
    InputStringCmdExecutorWui& operator=(const InputStringCmdExecutorWui&) = delete;

    int32_t getCmdCode(int32_t index) override { return index == 0 ? kCode : 0; }
    void execute(int32_t code, CodeReader& reader, Decoder& decoder) override;
    void pauseCommand() override {}
    void resumeCommand() override {}
    // A skip or fast-forward leaves the window open.
    void feedCommand() override {}
    void abortCommand() override;
    // int32 target, the prompt (uint32 length, bytes), int32 value, int32 maximum length.
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    void onFrameEvent(const nuvo::wui::FrameEvent& event) override;

    bool isActive() const { return active_; }
    int32_t getTarget() const { return target_; }
    InputStringWindowWui* getWindow() const { return window_.get(); }

private:
    void startInput(Decoder& decoder, const std::string& prompt, int32_t value, int32_t maxLength, int32_t target);
    void endInput();
    void dropWindow();

    VariableManager* variables_;
    nuvo::imagecompo::Component* parent_;
    bool active_ = false;
    boost::shared_ptr<InputStringWindowWui> window_;
    int32_t target_ = -1;
    Decoder* decoder_ = nullptr;
};

} // namespace qel

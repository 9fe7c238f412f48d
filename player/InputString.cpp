/*
 * Runs script command 336 through a window with a prompt and an edit box. execute reads the
 * command's tagged parameters and, when a target variable was given, startInput builds an
 * InputStringWindowWui, opens it and listens for its frame events while the decoder waits. The
 * window closes on "OK", Enter or Escape; onFrameEvent then writes the edit box text into the
 * string variable, and endInput finishes the command and drops the window. saveRunningCommand
 * writes the window's parameters so that restoreRunningCommand can reopen it after a load, and
 * abortCommand ends the input without storing any text.
 */
#include "player/InputString.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"
#include "script/Decoder.h"
#include "script/VariableManager.h"

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::wui::KeyMap;

namespace {

// Widgets belong to their parent; the window keeps plain pointers.
template <class T>
T* child(Component* parent, const char* id)
{
    T* c = new T(parent, id, "");
    c->setVisible(true);
    // Releases the creation reference, so the child lives as long as its parent holds it and the
    // window must not release these pointers itself.
    c->release();
    return c;
}

// The first units of a code page 932 string (a lead byte and its trail are one).
std::string firstUnits(const std::string& text, int32_t units)
{
    size_t i = 0;
    // Counts units, not bytes: with units 2 over a lead byte, its trail and an ASCII byte, the
    // lead moves i to 2, the ASCII byte to 3, and all three bytes are kept.
    for (int32_t n = 0; n < units && i < text.size(); ++n) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        // A lead byte that is the last byte has no trail, so it counts as one byte and substr
        // never reaches past the end.
        i += lead && i + 1 < text.size() ? 2 : 1;
    }
    return text.substr(0, i);
}

} // namespace

InputStringWindowWui::InputStringWindowWui(Component* parent, std::string prompt, int32_t value, int32_t maxLength,
                                           const std::string& text)
    : Frame(parent, "input-string-window", "input-string-window"), prompt_(std::move(prompt)), value_(value), maxLength_(maxLength)
{
    keyEnabled = true;
    // The frame and the edit box both report keys here, so Enter and Escape are seen from either
    // component.
    addKeyListener(this);

    promptLabel = child<nuvo::wui::TextLabel>(this, "prompt");
    promptLabel->setText(prompt_);
    body = child<nuvo::wui::Panel>(this, "body");
    body->keyEnabled = true;
    editBox = child<nuvo::wui::EditBox>(body, "edit-box");
    // A negative maximum length is taken as zero, so the box starts empty.
    editBox->setText(firstUnits(text, maxLength_ < 0 ? 0 : maxLength_));
    editBox->setMaxLength(maxLength_);
    editBox->addKeyListener(this);
    okButton = child<nuvo::wui::PushButton>(body, "ok-button");
    okButton->setText(nuvo::util::translate("OK"));
    okButton->model.addActionListener(this);
    // onAction checks the first value of the event's command against kActionOk.
    okButton->setActionCommand(kActionOk, 0, 0);
}

InputStringWindowWui::~InputStringWindowWui()
{
    // Undoes each registration made by the constructor and by open.
    removeKeyListener(this);
    editBox->removeKeyListener(this);
    okButton->model.removeActionListener(this);
    releaseMouseCapture(this);
}

void InputStringWindowWui::open(bool)
{
    updateSize();
    updatePosition();
    setVisible(true);
    requestFocus();
    captureMouse(this, false);
    requestFocus();
    body->requestFocus();
    editBox->requestFocus();
    // Puts the caret after the prefilled text.
    editBox->moveCaret(editBox->getLength());
}

void InputStringWindowWui::close()
{
    releaseMouseCapture(this);
    Frame::close();
}

std::string InputStringWindowWui::getText() const { return editBox ? editBox->getText() : std::string(); }

void InputStringWindowWui::onAction(const nuvo::core::ActionEvent& event)
{
    // A click that arrives after the window has closed does not close it a second time.
    if (!isOpen())
        return;
    if (event.command[0] == kActionOk)
        close();
}

bool InputStringWindowWui::wantsKey(const KeyEvent& event)
{
    // Only key-down events of Enter or Escape are claimed; any other key is left unclaimed by the
    // window.
    if (event.kind != nuvo::imagecompo::kKeyDown)
        return false;
    const KeyMap& map = nuvo::wui::getKeyMap();
    return KeyMap::matchKeyEvent(event, map, "Basic.Enter") || KeyMap::matchKeyEvent(event, map, "Basic.Escape");
}

void InputStringWindowWui::onKeyDown(const KeyEvent& event)
{
    if (!isOpen())
        return;
    const KeyMap& map = nuvo::wui::getKeyMap();
    if (KeyMap::matchKeyEvent(event, map, "Basic.Enter") || KeyMap::matchKeyEvent(event, map, "Basic.Escape"))
        close();
}

InputStringCmdExecutorWui::InputStringCmdExecutorWui(VariableManager* variables, Component* parent)
    : variables_(variables), parent_(parent)
{
}

InputStringCmdExecutorWui::~InputStringCmdExecutorWui() { dropWindow(); }

void InputStringCmdExecutorWui::execute(int32_t code, CodeReader& reader, Decoder& decoder)
{
    // A code this executor does not handle skips its parameters and finishes at once.
    if (code != kCode) {
        reader.skipParams();
        decoder.finishCommand(true);
        return;
    }
    std::string prompt;
    int32_t value = kDefaultValue;
    int32_t maxLength = kDefaultMaxLength;
    int32_t target = -1;
    bool hasTarget = false;
    // Tags run until 0xFF: 0 is the prompt, 1 the target variable, 2 the value, 3 the maximum
    // length. An unknown tag skips its expression, so tags may come in any order, and a repeated
    // tag keeps its last value.
    for (uint8_t tag; (tag = reader.readByte()) != 0xFF;) {
        switch (tag) {
        case 0: prompt = reader.readString(); break;
        case 1:
            target = reader.readInt();
            hasTarget = true;
            break;
        case 2: value = reader.readInt(); break;
        case 3: maxLength = reader.readInt(); break;
        default: reader.skipExpression(); break;
        }
    }
    // Without a target there is nowhere to store the text, so the command ends and no window
    // opens.
    if (!hasTarget) {
        decoder.finishCommand(true);
        return;
    }
    startInput(decoder, prompt, value, maxLength, target);
}

void InputStringCmdExecutorWui::startInput(Decoder& decoder, const std::string& prompt, int32_t value,
                                           int32_t maxLength, int32_t target)
{
    // A window still open is dropped first, so only one window is ever listened to.
    dropWindow();
    InputStringWindowWui* w = new InputStringWindowWui(parent_, prompt, value, maxLength);
    // The deleter releases the window rather than deleting it, matching how components are held.
    window_.reset(w, [](InputStringWindowWui* p) { p->release(); });
    w->open(true);
    w->addFrameListener(this);
    decoder_ = &decoder;
    target_ = target;
    // active_ is set last; onFrameEvent ignores every event until it is true.
    active_ = true;
}

void InputStringCmdExecutorWui::dropWindow()
{
    if (!window_)
        return;
    boost::shared_ptr<InputStringWindowWui> w;
    // window_ is emptied before the window is detached, so a call made during the detach finds no
    // window.
    w.swap(window_);
    w->removeFrameListener(this);
    w->releaseMouseCapture(w.get());
    if (Component* p = w->getParent())
        p->removeChild(w.get());
}

void InputStringCmdExecutorWui::endInput()
{
    // active_ and decoder_ are cleared before finishCommand, so a call back into this executor
    // while finishing finds no input running and cannot finish the command twice.
    active_ = false;
    Decoder* decoder = decoder_;
    decoder_ = nullptr;
    if (decoder)
        decoder->finishCommand(true);
    dropWindow();
    target_ = -1;
}

void InputStringCmdExecutorWui::abortCommand()
{
    if (active_)
        endInput();
}

void InputStringCmdExecutorWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    // Only the Closed event of the current window, while an input runs, ends the input.
    if (!active_ || !window_ || event.source != window_.get() || event.kind != nuvo::wui::FrameEvent::Closed)
        return;
    // The text is stored before endInput, because endInput drops the window it is read from.
    if (variables_ && target_ >= 0)
        variables_->setString(static_cast<uint32_t>(target_), window_->getText());
    endInput();
}

void InputStringCmdExecutorWui::saveRunningCommand(nuvo::io::OutputStream& out)
{
    // With no input waiting there is no record to write, so the save fails with an exception.
    if (!active_ || !window_)
        throw nuvo::io::IOException();
    nuvo::io::writeInt32(out, target_);
    nuvo::io::writeString(out, window_->getPrompt());
    nuvo::io::writeInt32(out, window_->getValue());
    nuvo::io::writeInt32(out, window_->getMaxLength());
}

void InputStringCmdExecutorWui::restoreRunningCommand(nuvo::io::InputStream& in, int32_t, CodeReader&,
                                                      Decoder& decoder, bool)
{
    // A damaged record throws before anything opens; the decoder then ends the command.
    const int32_t target = nuvo::io::readInt32(in);
    const std::string prompt = nuvo::io::readString(in, kMaxSavedPrompt);
    const int32_t value = nuvo::io::readInt32(in);
    const int32_t maxLength = nuvo::io::readInt32(in);
    // No typed text was saved, so the reopened edit box starts empty.
    startInput(decoder, prompt, value, maxLength, target);
}

} // namespace qel

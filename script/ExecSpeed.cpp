/*
 * Tracks a fast-forward mode (Off, Auto, On, Forced) together with the current text block, whose
 * read state comes from a shared bit set. Setters and text changes call revalidate, which drops a
 * mode whose conditions no longer hold. Every change is announced by posting kind 0 (mode) or kind
 * 1 (read state) messages to each listener through the message pump; with no pump nothing is
 * posted. A block counts as read once the text moves on from it, because setCurrentText marks the
 * block being left. Saved context keeps the current text only if the bit set still has the same
 * size on load.
 */
#include "script/ExecSpeed.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/BitSet.h"

#include <algorithm>

namespace qel {

ExecSpeed::ExecSpeed(BitSet* readTexts) : readTexts_(readTexts) {}

bool ExecSpeed::isRead(uint32_t text) const
{
    // With no bit set, no text counts as read.
    return readTexts_ && readTexts_->test(text);
}

bool ExecSpeed::canSkip() const
{
    return enabled_ && (always_ || isRead(currentText_));
}

bool ExecSpeed::canAutoStart() const
{
    return canSkip() && autoStart_;
}

bool ExecSpeed::isSkipping() const
{
    // Same test as canSkip, plus a mode other than Off.
    return mode_ != ExecSpeedMode::Off && enabled_ && (always_ || isRead(currentText_));
}

void ExecSpeed::setCurrentText(uint32_t text)
{
    // wasRead is taken before the old text is marked. Example: calling setCurrentText(3) twice on
    // an unread block 3: the second call sees wasRead false, marks bit 3, then nowRead is true, so
    // a read-state event posts and auto start may begin.
    const bool wasRead = isRead(currentText_);
    // kNoText is skipped so the sentinel never becomes a bit index.
    if (currentText_ != kNoText && readTexts_)
        readTexts_->set(currentText_);
    currentText_ = text;
    const bool nowRead = isRead(text);
    // Revalidating first drops a mode the new text no longer allows, before auto start is
    // considered.
    revalidate();
    if (wasRead != nowRead)
        post(1);
    // Auto only starts from Off, and only when the new text is read and auto start is set.
    if (nowRead && mode_ == ExecSpeedMode::Off && canAutoStart()) {
        mode_ = ExecSpeedMode::Auto;
        post(0);
    }
}

void ExecSpeed::startSkip()
{
    // Off or Auto becomes On; from Auto no mode event is posted, since the mode was already
    // running.
    if ((mode_ == ExecSpeedMode::Off || mode_ == ExecSpeedMode::Auto) && enabled_ &&
        (always_ || isRead(currentText_))) {
        const bool wasOff = mode_ == ExecSpeedMode::Off;
        mode_ = ExecSpeedMode::On;
        if (wasOff)
            post(0);
    }
}

void ExecSpeed::startForced()
{
    // Forced ignores the read state and needs only the enabled flag.
    if (mode_ != ExecSpeedMode::Forced && enabled_) {
        const bool wasOff = mode_ == ExecSpeedMode::Off;
        mode_ = ExecSpeedMode::Forced;
        if (wasOff)
            post(0);
    }
}

void ExecSpeed::stop()
{
    if (mode_ != ExecSpeedMode::Off) {
        mode_ = ExecSpeedMode::Off;
        post(0);
    }
}

void ExecSpeed::revalidate()
{
    bool keep = true;
    switch (mode_) {
    case ExecSpeedMode::Off:
        return;
    case ExecSpeedMode::Auto:
        // Auto needs the current text to be read even when always_ is set, unlike On.
        keep = canAutoStart() && isRead(currentText_);
        break;
    case ExecSpeedMode::On:
        keep = canSkip();
        break;
    case ExecSpeedMode::Forced:
        // Forced survives everything except disabling.
        keep = enabled_;
        break;
    }
    if (!keep) {
        mode_ = ExecSpeedMode::Off;
        post(0);
    }
}

void ExecSpeed::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    revalidate();
    // The read-state event is posted even when the mode did not change.
    post(1);
}

void ExecSpeed::setAlways(bool always)
{
    if (always_ == always)
        return;
    always_ = always;
    revalidate();
    post(1);
}

void ExecSpeed::setAutoStart(bool autoStart)
{
    if (autoStart_ == autoStart)
        return;
    autoStart_ = autoStart;
    revalidate();
    post(1);
}

void ExecSpeed::addListener(ExecSpeedListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ExecSpeed::removeListener(ExecSpeedListener* listener)
{
    // Removing a listener that is absent does nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Each listener gets its own heap message, and kind selects the callback it will receive.
void ExecSpeed::post(int32_t kind)
{
    nuvo::core::MessagePump* pump = nuvo::core::MessagePump::getInstance();
    if (!pump)
        return;
    const ExecSpeedEvent event{this, kind};
    for (ExecSpeedListener* listener : listeners_) {
        if (!listener)
            continue;
        pump->post(new nuvo::core::TemplateEventMessage<ExecSpeedListener, ExecSpeedEvent>(
            listener, event,
            kind == 0 ? &ExecSpeedListener::onExecSpeedChanged : &ExecSpeedListener::onReadStateChanged));
    }
}

// Same as stop; the context methods use it before replacing the text.
void ExecSpeed::dropMode()
{
    if (mode_ != ExecSpeedMode::Off) {
        mode_ = ExecSpeedMode::Off;
        post(0);
    }
}

bool ExecSpeed::resetContext()
{
    // always_ and autoStart_ keep their values across a reset.
    dropMode();
    currentText_ = kNoText;
    enabled_ = true;
    post(1);
    post(0);
    return true;
}

void ExecSpeed::saveContext(nuvo::io::OutputStream& out)
{
    // Layout is one byte for enabled, then the current text and the bit-set size as int32 each.
    out.writeByte(enabled_ ? 1 : 0);
    nuvo::io::writeInt32(out, int32_t(currentText_));
    nuvo::io::writeInt32(out, int32_t(readTexts_ ? readTexts_->getBitCount() : 0));
}

bool ExecSpeed::loadContext(nuvo::io::InputStream& in)
{
    const bool enabled = nuvo::io::readByteChecked(in) != 0;
    const uint32_t text = uint32_t(nuvo::io::readInt32(in));
    const uint32_t count = uint32_t(nuvo::io::readInt32(in));
    dropMode();
    // A size mismatch drops the text. Example: saved with 1000 bits, loaded with 1200, so the
    // current text becomes kNoText.
    currentText_ = count == (readTexts_ ? readTexts_->getBitCount() : 0) ? text : kNoText;
    enabled_ = enabled;
    post(1);
    post(0);
    return true;
}

} // namespace qel

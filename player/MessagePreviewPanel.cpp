/*
 * Drives a text label as a timer task through three states. start resets the shown byte count and
 * schedules a fixed-rate tick at the character delay, and each run in kRevealing adds one
 * character. Once everything is shown, the panel switches to kWaiting and schedules one hold of
 * the auto-click wait. The next run in kWaiting either restarts the reveal or, when no repeats are
 * left, stops and shows the whole text. The settings manager supplies both delays, and the virtual
 * font table reports face changes through onChange, which gives the label its own renderer in the
 * new face.
 */
#include "player/MessagePreviewPanel.h"

#include "compat/win32/codepage.h"
#include "platform/util/MessageCatalog.h"
#include "player/AutoClickManager.h"
#include "player/EngineSettingItems.h"
#include "ui/wui/TextRenderer.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace qel {

using nuvo::imagecompo::Component;

namespace {

// Auto-click's hold after a page, on top of its per-character wait.
constexpr int32_t kAutoClickBaseWaitMs = 300;
// Hold used when no auto-click wait setting is found.
constexpr int32_t kDefaultWaitMs = 500;
// Lower bound on the hold after a reveal.
constexpr int32_t kShortestWaitMs = 33;

// Counts characters, not bytes: a lead byte followed by another byte counts as one character of
// two bytes. With a lead byte X, "aXY" gives 2. A lead byte in the last position counts alone.
int32_t countCharacters(const std::string& text)
{
    int32_t n = 0;
    for (size_t i = 0; i < text.size(); ++n)
        i += (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    return n;
}

// A renderer of its own with the same font and passes, so that a face change
// leaves the labels that share the style's renderer alone.
nuvo::wui::TextRendererPtr copyRenderer(const nuvo::wui::TextRenderer& from)
{
    auto r = boost::make_shared<nuvo::wui::TextRenderer>();
    r->setFontSpec(from.getFont());
    r->setUnderline(from.getUnderline());
    r->setStrikeout(from.getStrikeout());
    const auto& body = from.getBodyPass();
    r->setBodyColor(body.colour);
    r->setBodyBlur(body.blurWidth, body.blurHeight, body.blurScale);
    r->setBodyShift(body.shiftX, body.shiftY);
    const auto& decor = from.getDecorPass();
    r->setDecorColor(decor.colour);
    r->setDecorBlur(decor.blurWidth, decor.blurHeight, decor.blurScale);
    r->setDecorShift(decor.shiftX, decor.shiftY);
    r->setLineSpacing(from.getLineSpacing());
    r->setCharSpacing(from.getCharSpacing());
    int w = 0, h = 0, s = 1;
    from.getEffectMargins(w, h, s);
    r->setEffectMargins(w, h, s);
    return r;
}

} // namespace

MessagePreviewPanel::MessagePreviewPanel(Component* parent, std::string id, std::string className)
    : Panel(parent, std::move(id), std::move(className))
{
    label_ = new nuvo::wui::TextLabel(this, "", "message-preview-text");
    label_->setVisible(true);
    label_->mouseTransparent = true;
    label_->release();
    message_ = nuvo::util::translate("This is a preview of the message presentation.");
    // The preview starts with the whole message shown, as in the idle state.
    shown_ = static_cast<int32_t>(message_.size());
    showBytes(shown_);
}

MessagePreviewPanel::~MessagePreviewPanel()
{
    // The pending timer task is cancelled and the panel stops listening to the font table, so
    // neither calls back into a destroyed panel.
    nuvo::core::cancelTimerTask(this);
    if (fonts_)
        fonts_->removeChangeListener(this);
}

void MessagePreviewPanel::setup(boost::shared_ptr<UserSettingManager> settings,
                                boost::shared_ptr<VirtualFontNameTable> fonts, const ZetOptionMapPtr& options)
{
    settings_ = std::move(settings);
    // An option of 0 or absent keeps the default period of 15 ms, because setPeriod ignores values
    // of 0 and below.
    setPeriod(readIntOption(options, "MessagePreviewPeriod", 0));
    setFont(std::move(fonts), readStringOption(options, "MessagePreviewVirtualFont", std::string()));
    const std::string message = readStringOption(options, "MessagePreviewMessage", std::string());
    if (!message.empty())
        setMessage(message);
    // Manual mode only leaves the panel idle; a control button then starts it with start(0).
    if (readIntOption(options, "MessagePreviewManualMode", 0) == 0 && state_ == kIdle)
        start(500);
}

void MessagePreviewPanel::setPeriod(int32_t ms)
{
    if (ms > 0)
        period_ = ms;
}

void MessagePreviewPanel::setMessage(const std::string& text)
{
    message_ = text;
    // When idle the whole new message is shown. During a reveal the current byte count is kept,
    // but cut down to the new length.
    if (state_ == kIdle)
        shown_ = static_cast<int32_t>(message_.size());
    shown_ = std::min(shown_, static_cast<int32_t>(message_.size()));
    showBytes(shown_);
}

void MessagePreviewPanel::setFont(boost::shared_ptr<VirtualFontNameTable> table, const std::string& virtualName)
{
    if (!table || virtualName.empty())
        return;
    // Moves the change listener when the table changes, so events come only from the table in use.
    if (fonts_ && fonts_ != table)
        fonts_->removeChangeListener(this);
    fonts_ = std::move(table);
    virtualName_ = virtualName;
    applyFont();
    fonts_->addChangeListener(this);
}

void MessagePreviewPanel::applyFont()
{
    if (!fonts_ || virtualName_.empty() || !label_->textRenderer)
        return;
    const std::string face = fonts_->getFaceName(virtualName_);
    // No copy is made when the face is unchanged, so repeated change events for the same face cost
    // nothing.
    if (label_->textRenderer->getFont().face == face)
        return;
    // Replaces the label's renderer with a private copy before changing its face.
    label_->textRenderer = copyRenderer(*label_->textRenderer);
    nuvo::wui::setTextRendererFace(*label_->textRenderer, face);
    label_->invalidate();
}

void MessagePreviewPanel::onChange(const nuvo::core::ChangeEvent& event)
{
    if (fonts_ && event.source == fonts_.get())
        applyFont();
}

int32_t MessagePreviewPanel::characterDelay() const
{
    const SettingItemPtr item = settings_ ? settings_->findItem("UserMessageSpeed") : SettingItemPtr();
    const auto* speedItem = dynamic_cast<const SettingItemUserMessageSpeed*>(item.get());
    if (!speedItem || !speedItem->getUserMessageSpeed())
        return period_;
    // The speed setting is a percentage of the period: period 15 and speed 200 give 30 ms per
    // character. The 64-bit product keeps large values from overflowing before the division. A
    // missing item or speed falls back to the bare period.
    return static_cast<int32_t>(int64_t(speedItem->getUserMessageSpeed()->getValue()) * period_ / 100);
}

int32_t MessagePreviewPanel::autoClickWait() const
{
    const SettingItemPtr item = settings_ ? settings_->findItem("AutoClickWait") : SettingItemPtr();
    const auto* waitItem = dynamic_cast<const SettingItemAutoClickWait*>(item.get());
    if (!waitItem)
        return kDefaultWaitMs;
    // A negative per-character wait counts as 0. For 10 characters at 40 ms each the hold is 10 *
    // 40 + 300 = 700 ms, capped at INT32_MAX.
    const int64_t perCharacter = std::max(0, waitItem->getCharWait());
    const int64_t wait = countCharacters(message_) * perCharacter + kAutoClickBaseWaitMs;
    return static_cast<int32_t>(std::min<int64_t>(wait, INT32_MAX));
}

void MessagePreviewPanel::showBytes(int32_t count)
{
    // Clamps the count to the message length, so out-of-range counts show nothing or everything.
    label_->setText(message_.substr(0, static_cast<size_t>(std::clamp(count, 0, int32_t(message_.size())))));
    label_->invalidate();
}

void MessagePreviewPanel::start(uint32_t delayMs)
{
    state_ = kRevealing;
    shown_ = 0;
    // At least 1 ms, so the fixed-rate schedule never gets a zero period.
    interval_ = std::max(1, characterDelay());
    nuvo::core::scheduleTimerTaskFixedRate(this, delayMs, static_cast<uint32_t>(interval_));
}

void MessagePreviewPanel::stop()
{
    if (isScheduled())
        nuvo::core::cancelTimerTask(this);
    state_ = kIdle;
    shown_ = static_cast<int32_t>(message_.size());
    showBytes(shown_);
}

void MessagePreviewPanel::run()
{
    const int32_t length = static_cast<int32_t>(message_.size());
    switch (state_) {
    case kRevealing:
        if (shown_ < length) {
            // Steps over a whole double-byte character, so a lead byte is never shown without its
            // trailing byte.
            const bool pair = IsDBCSLeadByte(static_cast<BYTE>(message_[size_t(shown_)])) && shown_ + 1 < length;
            shown_ += pair ? 2 : 1;
        }
        if (shown_ < length) {
            // A run that came a whole interval late leaves the label for the next one.
            if (getElapsedTicks() < uint64_t(interval_) * 1000000u)
                showBytes(shown_);
        } else {
            shown_ = length;
            showBytes(shown_);
            state_ = kWaiting;
            // Schedules one hold of at least 33 ms; the run that follows finds the kWaiting state.
            nuvo::core::scheduleTimerTask(this, static_cast<uint32_t>(std::max(kShortestWaitMs, autoClickWait())));
        }
        break;
    case kWaiting:
        // A count of 0 ends the cycle. The default -1 is never decremented, so a panel left at -1
        // repeats without end, and a positive count is used up one restart at a time.
        if (repeatsLeft_ == 0) {
            stop();
            break;
        }
        if (repeatsLeft_ > 0)
            --repeatsLeft_;
        // Restarts with a 10 ms delay after the hold.
        start(10);
        break;
    default:
        break;
    }
}

MessagePreviewControlButton::MessagePreviewControlButton(Component* parent, std::string id, std::string className,
                                                         int32_t command, Component* page)
    : PushButton(parent, std::move(id), std::move(className)), command_(command), page_(page)
{
    setText(nuvo::util::translate("Preview"));
    setActionCommand(command, 0, 0);
    model.addActionListener(this);
}

MessagePreviewControlButton::~MessagePreviewControlButton() { model.removeActionListener(this); }

namespace {

// Searches depth first: the component itself, then each child in order, returning the first panel
// found.
MessagePreviewPanel* findPreview(Component* c)
{
    if (auto* p = dynamic_cast<MessagePreviewPanel*>(c))
        return p;
    for (Component* k : c->getChildren())
        if (MessagePreviewPanel* p = findPreview(k))
            return p;
    return nullptr;
}

} // namespace

void MessagePreviewControlButton::onAction(const nuvo::core::ActionEvent& event)
{
    if (event.source != model.source)
        return;
    // Only commands 0 and 1 act. The command becomes the repeat count, so 0 plays the message once
    // and 1 plays it twice.
    const int32_t c = event.command[0];
    if (c != 0 && c != 1)
        return;
    MessagePreviewPanel* preview = page_ ? findPreview(page_) : nullptr;
    if (!preview)
        return;
    preview->setRepeatsLeft(c);
    // Stopping first cancels any scheduled task before start schedules a new one.
    if (preview->getState() != MessagePreviewPanel::kIdle)
        preview->stop();
    preview->start(0);
}

} // namespace qel

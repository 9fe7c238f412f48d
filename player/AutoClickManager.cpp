/*
 * Times each click wait while auto-click is on, and ends it through the click executor. The
 * executor calls onClickWaitBegin. That counts the text appended since the previous count and
 * derives a total. A repeating timer task then moves the state from counting to voice, while a
 * listed channel plays, and then to a one-shot tail. endClickWait asks the executor to end the
 * wait, which calls back onClickWaitEnd. The enabled flag goes out as change records that the
 * player commands follow to hold their disables, while the script commands and setting items only
 * set fields; the channels and marks form the game-context record.
 */
#include "player/AutoClickManager.h"

#include "media/sound/AudioManager.h"
#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "player/WaitMarkTags.h"
#include "scene/LayerManager.h"
#include "text/TextAreaLayer.h"

#include <algorithm>

namespace qel {

int32_t AutoClickProgress::getProgress()
{
    // No progress is reported outside counting or with a zero total, which would otherwise divide
    // by zero.
    if (!manager_ || manager_->getState() != AutoClickManager::kCounting || manager_->getTotal() == 0)
        return 0;
    // Scaled to 0..10000 in 64 bits, since elapsed times 10000 overflows 32 bits past about 214
    // seconds; for example, 330 of 1320 ms gives 2500.
    return int32_t(int64_t(manager_->getElapsed()) * 10000 / manager_->getTotal());
}

AutoClickManager::AutoClickManager()
    : progress_(boost::shared_ptr<AutoClickProgress>(new AutoClickProgress(this)))
{
}

AutoClickManager::~AutoClickManager()
{
    // Cancelled first so no pending tick runs on a destroyed manager; the hook is removed only
    // when the executor's life token says it still exists.
    nuvo::core::cancelTimerTask(this);
    if (ClickCmdExecutor* executor = clickExecutor())
        executor->removeHook(this);
}

void AutoClickManager::setClickCmdExecutor(ClickCmdExecutor* executor)
{
    // A destroyed old executor is not touched, because its life token makes clickExecutor() return
    // null.
    if (ClickCmdExecutor* old = clickExecutor())
        old->removeHook(this);
    clickExecutor_ = executor;
    clickAlive_.reset();
    if (clickExecutor_) {
        clickAlive_ = clickExecutor_->getLifeToken();
        clickExecutor_->addHook(this);
    }
}

void AutoClickManager::setLayerManager(LayerManager* layers)
{
    layers_ = layers;
    countText();
}

void AutoClickManager::setVoiceChannels(const std::vector<int32_t>& channels)
{
    // Keeps the first kMaxChannels entries in order; for example, 150 channels keep the first 100.
    channels_.assign(channels.begin(), channels.begin() + std::min(channels.size(), kMaxChannels));
}

void AutoClickManager::addChangeListener(nuvo::core::ChangeListener* listener)
{
    // Null and already listed listeners are ignored, so each listener gets one record per change.
    if (listener && std::find(changeListeners_.begin(), changeListeners_.end(), listener) == changeListeners_.end())
        changeListeners_.push_back(listener);
}

void AutoClickManager::removeChangeListener(nuvo::core::ChangeListener* listener)
{
    changeListeners_.erase(std::remove(changeListeners_.begin(), changeListeners_.end(), listener),
                           changeListeners_.end());
}

void AutoClickManager::postEnabled()
{
    nuvo::core::ChangeEvent event;
    event.source = this;
    event.changed = kEnabledItem;
    event.value = enabled_ ? 1 : 0;
    nuvo::core::ChangeEventMessage::postToListeners(event, changeListeners_);
}

void AutoClickManager::setEnabled(bool on)
{
    // Unchanged values return early, so listeners get a record only on a real change.
    if (enabled_ == on)
        return;
    enabled_ = on;
    // Only a running click wait is affected. Switching on starts timing it now; switching off
    // cancels the timer and has the executor show its own mark in place of the timer or voice
    // mark.
    if (clickWaitActive_) {
        if (on) {
            startTiming();
        } else {
            stopTiming();
            if (ClickCmdExecutor* executor = clickExecutor())
                executor->showOwnMark();
        }
    }
    postEnabled();
}

// ---- counting ----

AutoClickManager::TextCount AutoClickManager::countText()
{
    TextCount result;
    if (!layers_)
        return result;
    // lines starts at 1 and each area adds its visual lines minus one, so areas of 3 and 1 lines
    // give 1 + 2 + 0 = 3.
    int64_t shown = 0;
    int64_t lines = 1;
    int64_t appended = 0;
    for (const auto& layer : layers_->findLayersByType(textarealayer::TextAreaLayer::kTypeName)) {
        auto* area = dynamic_cast<textarealayer::TextAreaLayer*>(layer.get());
        if (!area)
            continue;
        // Laid out first so that the inline and visual line counts match the current text.
        if (area->isLayoutDirty())
            area->layoutText();
        shown += int64_t(area->getInlines().size());
        const int count = area->getLayouter().getVisualLineCount();
        if (count >= 1)
            lines += count - 1;
        appended += area->getAppendedCount();
    }
    const int32_t appendedNow = int32_t(std::clamp<int64_t>(appended, INT32_MIN, INT32_MAX));
    // Only growth since the previous count is counted. A total that dropped, as when text is
    // cleared, gives 0 rather than a negative count.
    const int64_t added = std::max<int64_t>(0, int64_t(appendedNow) - textCount_);
    textCount_ = appendedNow;
    // Characters are the smaller of the shown inlines and the growth; for example, a baseline of
    // 40, 55 appended now and 12 shown gives 12.
    result.chars = int32_t(std::min<int64_t>({shown, added, INT32_MAX}));
    result.lines = int32_t(std::min<int64_t>(lines, INT32_MAX));
    return result;
}

// ---- timing ----

void AutoClickManager::onClickWaitBegin()
{
    startTiming();
    clickWaitActive_ = true;
}

void AutoClickManager::onClickWaitEnd()
{
    stopTiming();
    clickWaitActive_ = false;
}

bool AutoClickManager::voicePlays()
{
    // No voice is waited for when voice waiting is off, when no audio manager is set, or when the
    // channel list is empty.
    if (!voiceWait_ || !audio_)
        return false;
    for (int32_t channel : channels_)
        if (audio_->isPlaying(channel))
            return true;
    return false;
}

void AutoClickManager::startTiming()
{
    // Does nothing while off or while a timing already runs, so a second begin does not restart
    // it.
    if (!enabled_ || state_ != kIdle)
        return;
    const TextCount count = countText();
    // Characters count as at least 4 and lines get 2 extra. For example, 20 characters at 50 ms on
    // 2 lines give 1000 + 400 = 1400 ms, and no new text gives 200 + 300 = 500 ms.
    const int64_t total = int64_t(std::max(count.chars, 4)) * charWait_ + (int64_t(count.lines) + 2) * kLineWaitMs;
    // Clamped so that a negative character wait gives 0 and a huge one stays within 32 bits.
    total_ = int32_t(std::clamp<int64_t>(total, 0, INT32_MAX));
    elapsed_ = 0;
    // A voice that is already playing skips counting and goes straight to waiting for it.
    if (voicePlays())
        enterVoice();
    else
        enterCounting();
}

void AutoClickManager::stopTiming()
{
    if (state_ == kIdle)
        return;
    nuvo::core::cancelTimerTask(this);
    state_ = kIdle;
}

void AutoClickManager::enterCounting()
{
    state_ = kCounting;
    // Without timer-mark frames, the mark shown by the executor stays up; the timer mark gets the
    // progress object so it can draw the share counted.
    if (waitMarks_ && !timerMark_.frames.empty())
        waitMarks_->show(timerMark_, progress_);
    // Cancelled before scheduling so that only one repeating task runs for this manager, with its
    // first tick after kTickMs.
    nuvo::core::cancelTimerTask(this);
    nuvo::core::scheduleTimerTaskFixedDelay(this, kTickMs, kTickMs);
}

void AutoClickManager::enterVoice()
{
    // Entered from idle when a voice plays at the start, or from counting; a running tail is not
    // sent back to voice.
    if (state_ != kIdle && state_ != kCounting)
        return;
    if (waitMarks_ && !voiceMark_.frames.empty())
        waitMarks_->show(voiceMark_);
    nuvo::core::cancelTimerTask(this);
    nuvo::core::scheduleTimerTaskFixedDelay(this, kTickMs, kTickMs);
    state_ = kVoice;
}

void AutoClickManager::enterVoiceTail()
{
    if (state_ != kVoice)
        return;
    nuvo::core::cancelTimerTask(this);
    // One-shot: its single run after kVoiceTailMs ends the wait.
    nuvo::core::scheduleTimerTask(this, kVoiceTailMs);
    state_ = kVoiceTail;
}

void AutoClickManager::endClickWait()
{
    // Stops first so the state is idle. The executor's endWait then calls onClickWaitEnd, where
    // stopping again does nothing and the wait flag is cleared.
    stopTiming();
    if (ClickCmdExecutor* executor = clickExecutor())
        executor->endWait();
}

void AutoClickManager::run()
{
    // Added as unsigned so a very long count wraps instead of overflowing a signed int, and
    // compared as unsigned below.
    elapsed_ = int32_t(uint32_t(elapsed_) + uint32_t(kTickMs));
    switch (state_) {
    case kCounting:
        // Counting ends on the first tick at or past the total; for example, 500 ms ends on tick
        // 16, since 15 × 33 = 495 and 16 × 33 = 528.
        if (uint32_t(elapsed_) >= uint32_t(total_)) {
            if (voicePlays())
                enterVoice();
            else
                endClickWait();
        }
        break;
    case kVoice:
        // Polled on each tick; the tail starts once none of the listed channels plays.
        if (!voicePlays())
            enterVoiceTail();
        break;
    case kVoiceTail:
        endClickWait();
        break;
    default:
        break;
    }
}

// ---- the game context ----

bool AutoClickManager::resetContext()
{
    stopTiming();
    // Switched off the same way setEnabled(false) does, with a record posted so the player
    // commands update their disables.
    if (enabled_) {
        enabled_ = false;
        if (clickWaitActive_) {
            stopTiming();
            if (ClickCmdExecutor* executor = clickExecutor())
                executor->showOwnMark();
        }
        postEnabled();
    }
    // Channels and both marks return to their defaults; charWait_ and voiceWait_ are left
    // unchanged.
    channels_.clear();
    timerMark_ = TextWaitMarkParams();
    voiceMark_ = TextWaitMarkParams();
    return true;
}

void AutoClickManager::saveContext(nuvo::io::OutputStream& out)
{
    // Record layout: tag, channel count, each channel, a byte saying whether marks follow, then
    // the timer mark and the voice mark.
    nuvo::io::writeInt32(out, int32_t(kTag));
    nuvo::io::writeInt32(out, int32_t(channels_.size()));
    for (int32_t channel : channels_)
        nuvo::io::writeInt32(out, channel);
    ZetReader* zet = waitMarks_ ? waitMarks_->getZetReader() : nullptr;
    // The marks need the scenario reader to write their images, so without one only the flag 0 is
    // written.
    out.writeByte(zet ? 1 : 0);
    if (zet) {
        TextWaitMark::writeParams(out, timerMark_, *zet);
        TextWaitMark::writeParams(out, voiceMark_, *zet);
    }
}

bool AutoClickManager::loadContext(nuvo::io::InputStream& in)
{
    // Cleared first, so a rejected record leaves no channels.
    channels_.clear();
    if (nuvo::io::readUInt32(in) != kTag)
        return false;
    const uint32_t count = nuvo::io::readUInt32(in);
    // Counts above the limit that setVoiceChannels keeps are rejected before any channel is read.
    if (count > kMaxChannels)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        channels_.push_back(nuvo::io::readInt32(in));
    if (nuvo::io::readByteChecked(in) != 0) {
        ZetReader* zet = waitMarks_ ? waitMarks_->getZetReader() : nullptr;
        // Marks were saved but cannot be read without a scenario reader, so the load fails.
        if (!zet)
            return false;
        timerMark_ = TextWaitMark::readParams(in, *zet);
        voiceMark_ = TextWaitMark::readParams(in, *zet);
    }
    return true;
}

// ---- commands 104 to 106 ----

const CommandTableEntry<AutoClickCmdExecutor>* AutoClickCmdExecutor::commandTable()
{
    static const CommandTableEntry<AutoClickCmdExecutor> table[] = {
        {104, 0, &AutoClickCmdExecutor::setVoiceChannels},
        {105, 1, &AutoClickCmdExecutor::switchOff},
        {106, 0, &AutoClickCmdExecutor::setMark},
        {0, 0, nullptr},
    };
    return table;
}

void AutoClickCmdExecutor::setVoiceChannels()
{
    std::vector<int32_t> collected;
    // Tag 0 replaces the list with one channel at once, tag 1 with true empties it, and tag 2
    // gathers channels; other tags are reported as not taken.
    readTaggedParams(*reader_, [&](uint8_t tag) {
        switch (tag) {
        case 0: {
            const int32_t channel = reader_->readInt();
            if (manager_)
                manager_->setVoiceChannels({channel});
            return true;
        }
        case 1:
            if (reader_->readBool() && manager_)
                manager_->setVoiceChannels({});
            return true;
        case 2: {
            const int32_t channel = reader_->readInt();
            if (collected.size() < AutoClickManager::kMaxChannels)
                collected.push_back(channel);
            return true;
        }
        default: return false;
        }
    });
    // Gathered channels are applied after all tags and replace whatever tags 0 and 1 set.
    if (!collected.empty() && manager_)
        manager_->setVoiceChannels(collected);
}

void AutoClickCmdExecutor::switchOff()
{
    if (manager_)
        manager_->setEnabled(false);
}

void AutoClickCmdExecutor::setMark()
{
    const int32_t start = reader_->getPosition();
    if (reader_->readByte() == 0xFF) {
        // No parameter at all: the timer mark goes back to the defaults.
        if (manager_)
            manager_->setTimerMark(TextWaitMarkParams());
        return;
    }
    // The first byte was only peeked, so the position is restored for the tag reader to see it.
    reader_->setPosition(start);
    TextWaitMarkParams params;
    WaitMarkFrameTags frames;
    WaitMarkPlacementTags placement;
    int32_t target = 0;
    readTaggedParams(*reader_, [&](uint8_t tag) {
        // Placement tags from 0 and frame tags 16 and 17 are tried first; the rest set the layers,
        // the target and the progress flag.
        if (placement.take(tag, 0, *reader_) || frames.take(tag, 16, 17, *reader_, params))
            return true;
        switch (tag) {
        case 32: params.allTextAreas = reader_->readBool(); return true;
        case 33: params.selectedTextArea = reader_->readBool(); return true;
        case 34: params.layerIds.push_back(reader_->readInt()); return true;
        case 48: target = reader_->readInt(); return true;
        case 49: params.showProgress = reader_->readBool(); return true;
        default: return false;
        }
    });
    placement.applyTo(params);
    if (!manager_)
        return;
    // Target 0 sets the timer mark and target 1 the voice mark; any other value drops the
    // parameters.
    if (target == 0)
        manager_->setTimerMark(params);
    else if (target == 1)
        manager_->setVoiceMark(params);
}

// ---- player commands ----

UserCmdAutoClick::UserCmdAutoClick(boost::shared_ptr<AutoClickManager> manager, Kind kind)
    : manager_(std::move(manager)), kind_(kind)
{
    // The toggle is never disabled and so never listens; the other kinds take their initial
    // disable from the current state.
    if (manager_ && kind_ != kToggle) {
        manager_->addChangeListener(this);
        follow(manager_->isEnabled());
    }
}

UserCmdAutoClick::~UserCmdAutoClick()
{
    if (manager_)
        manager_->removeChangeListener(this);
    // Given back without telling the observers: the command is half gone.
    if (hold_) {
        hold_ = nullptr;
        --disableCount;
    }
}

const char* UserCmdAutoClick::getName() const
{
    switch (kind_) {
    case kOn: return "AutoClickOn";
    case kOff: return "AutoClickOff";
    case kOffExclusive: return "AutoClickOffExclusive";
    default: return "AutoClickToggle";
    }
}

void UserCmdAutoClick::follow(bool enabled)
{
    if (kind_ == kToggle)
        return;
    // On is held disabled while auto-click is on, and the two off kinds while it is off.
    UserCmd::holdDisabled(this, hold_, kind_ == kOn ? !enabled : enabled);
}

void UserCmdAutoClick::onChange(const nuvo::core::ChangeEvent& event)
{
    if (event.changed == AutoClickManager::kEnabledItem)
        follow(event.value != 0);
}

void UserCmdAutoClick::execute()
{
    if (manager_) {
        switch (kind_) {
        case kOn: manager_->setEnabled(true); break;
        case kOff:
        case kOffExclusive: manager_->setEnabled(false); break;
        case kToggle: manager_->setEnabled(!manager_->isEnabled()); break;
        }
    }
    finish(true);
}

// ---- setting items ----

SettingItemAutoClickWait::SettingItemAutoClickWait(boost::shared_ptr<AutoClickManager> manager, int32_t steps)
    : SettingItemIntLinear("AutoClickWait", std::string()), manager_(std::move(manager)), steps_(std::max(steps, 2))
{
    // steps_ is at least 2, so steps_ - 1 is never zero in the divisions below.
    min_ = 0;
    max_ = steps_ - 1;
    minLabel_ = "Short";
    maxLabel_ = "Long";
}

int32_t SettingItemAutoClickWait::getValue() const
{
    if (!manager_)
        return 0;
    // Maps 0..200 ms linearly onto the positions; for example, 11 steps and 50 ms give 10 × 50 /
    // 200 = 2, and waits over 200 ms clamp to the last position.
    const int64_t v = int64_t(steps_ - 1) * manager_->getCharWait() / 200;
    return int32_t(std::clamp<int64_t>(v, 0, steps_ - 1));
}

int32_t SettingItemAutoClickWait::getCharWait() const { return manager_ ? manager_->getCharWait() : 0; }

void SettingItemAutoClickWait::setValue(int32_t value)
{
    if (!manager_)
        return;
    const int32_t v = std::clamp(value, 0, steps_ - 1);
    // Inverse of getValue, floored; for example, position 3 of 11 gives 3 × 200 / 10 = 60 ms.
    manager_->setCharWait(v * 200 / (steps_ - 1));
}

} // namespace qel

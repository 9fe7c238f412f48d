// Auto-click: while switched on, every click wait is timed from the text
// shown since the previous wait (a wait per character plus a wait per line)
// and ended when the time is up and no voice of the listed channels plays any
// more (after a short tail). Around the manager: commands 104 to 106, the
// player commands that switch it and the two setting items. Main thread only.
#pragma once

#include "platform/core/ActionListener.h"
#include "platform/core/TimerTask.h"
#include "player/ClickCmdExecutor.h"
#include "player/SettingItem.h"
#include "player/UserCmd.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"
#include "text/TextWaitMark.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

class AudioManager;
class AutoClickManager;
class LayerManager;

// The share of the counting time that has passed, 0 to 10000.
class AutoClickProgress : public TextWaitMarkProgress {
public:
    explicit AutoClickProgress(const AutoClickManager* manager) : manager_(manager) {}
    int32_t getProgress() override;

private:
    const AutoClickManager* manager_;
};

class AutoClickManager : public ClickCmdHook, public nuvo::core::TimerTask, public ContextHolder {
public:
    enum State : int32_t { kIdle = 0, kCounting = 1, kVoice = 2, kVoiceTail = 3 };
    static constexpr uint32_t kTag = 0x434D4341; // "ACMC"
    static constexpr size_t kMaxChannels = 100;
    static constexpr int32_t kTickMs = 33;
    static constexpr int32_t kVoiceTailMs = 200;
    static constexpr int32_t kLineWaitMs = 100;
    // Change records carry this item when `enabled` changes.
    static constexpr int32_t kEnabledItem = 1;

    AutoClickManager();
    // Leaves the click executor's hooks; the wait it timed goes on untimed.
    ~AutoClickManager() override;
    AutoClickManager(const AutoClickManager&) = delete;
    AutoClickManager& operator=(const AutoClickManager&) = delete;

    // The pointers are not owned. The click executor may go first (it is then
    // forgotten); the others must outlive the manager or be set back to null.
    void setClickCmdExecutor(ClickCmdExecutor* executor);
    void setAudioManager(AudioManager* audio) { audio_ = audio; }
    // Counts the text once, so that the first wait counts only what follows.
    void setLayerManager(LayerManager* layers);
    // Shows the marks; its scenario reader names their images in the record.
    void setTextWaitMarkManager(TextWaitMarkManager* marks) { waitMarks_ = marks; }

    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    int32_t getCharWait() const { return charWait_; }
    void setCharWait(int32_t ms) { charWait_ = ms; }
    bool getVoiceWait() const { return voiceWait_; }
    void setVoiceWait(bool on) { voiceWait_ = on; }

    // At most kMaxChannels are kept.
    void setVoiceChannels(const std::vector<int32_t>& channels);
    const std::vector<int32_t>& getVoiceChannels() const { return channels_; }
    const TextWaitMarkParams& getTimerMark() const { return timerMark_; }
    const TextWaitMarkParams& getVoiceMark() const { return voiceMark_; }
    void setTimerMark(const TextWaitMarkParams& params) { timerMark_ = params; }
    void setVoiceMark(const TextWaitMarkParams& params) { voiceMark_ = params; }

    // Listeners hear of `enabled` through posted change records.
    void addChangeListener(nuvo::core::ChangeListener* listener);
    void removeChangeListener(nuvo::core::ChangeListener* listener);

    // ClickCmdHook
    void onClickWaitBegin() override;
    void onClickWaitEnd() override;
    // TimerTask: one tick counts kTickMs whatever time has passed.
    void run() override;

    // ContextHolder: a reset (every load starts with one) switches auto-click off.
    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

    // The characters and lines shown since the last count: n, L.
    struct TextCount {
        int32_t chars = 0;
        int32_t lines = 1;
    };
    TextCount countText();

    int32_t getState() const { return state_; }
    int32_t getElapsed() const { return elapsed_; }
    int32_t getTotal() const { return total_; }
    bool isClickWaitActive() const { return clickWaitActive_; }
    const boost::shared_ptr<AutoClickProgress>& getProgress() const { return progress_; }

private:
    void startTiming();
    void stopTiming();
    bool voicePlays();
    void enterCounting();
    void enterVoice();
    void enterVoiceTail();
    void endClickWait();
    void postEnabled();

    // The executor, or null once it is gone.
    ClickCmdExecutor* clickExecutor() const { return clickAlive_ && *clickAlive_ ? clickExecutor_ : nullptr; }

    ClickCmdExecutor* clickExecutor_ = nullptr;
    std::shared_ptr<const bool> clickAlive_;
    AudioManager* audio_ = nullptr;
    LayerManager* layers_ = nullptr;
    TextWaitMarkManager* waitMarks_ = nullptr;
    boost::shared_ptr<AutoClickProgress> progress_;
    bool enabled_ = false;
    int32_t charWait_ = 50;
    bool voiceWait_ = true;
    std::vector<int32_t> channels_;
    TextWaitMarkParams timerMark_;
    TextWaitMarkParams voiceMark_;
    std::vector<nuvo::core::ChangeListener*> changeListeners_;
    int32_t state_ = kIdle;
    bool clickWaitActive_ = false;
    int32_t elapsed_ = 0;
    int32_t total_ = 0;
    int32_t textCount_ = 0;
};

// Commands 104 (voice channels), 105 (switch off) and 106 (the marks).
class AutoClickCmdExecutor : public NoBlockCodeCmdExecutorImpl<AutoClickCmdExecutor> {
public:
    explicit AutoClickCmdExecutor(boost::shared_ptr<AutoClickManager> manager) : manager_(std::move(manager)) {}

    static const CommandTableEntry<AutoClickCmdExecutor>* commandTable();

    void setVoiceChannels();
    void switchOff();
    void setMark();

private:
    boost::shared_ptr<AutoClickManager> manager_;
};

// The player commands. The first three hold a disable of themselves while
// their condition is false, following the manager's change records.
class UserCmdAutoClick : public UserCmd, public nuvo::core::ChangeListener {
public:
    // kind: what the command does and when it is enabled.
    enum Kind : int32_t { kOn = 0, kOff = 1, kOffExclusive = 2, kToggle = 3 };

    UserCmdAutoClick(boost::shared_ptr<AutoClickManager> manager, Kind kind);
    // Leaves the manager's listeners and gives back a disable it holds.
    ~UserCmdAutoClick() override;
    UserCmdAutoClick(const UserCmdAutoClick&) = delete;
    UserCmdAutoClick& operator=(const UserCmdAutoClick&) = delete;

    const char* getName() const override;
    int32_t getPriority() const override { return kind_ == kOffExclusive ? 1 : 0; }
    bool isExclusive() const override { return kind_ == kOffExclusive; }
    void execute() override;
    void onChange(const nuvo::core::ChangeEvent& event) override;

private:
    void follow(bool enabled);

    boost::shared_ptr<AutoClickManager> manager_;
    Kind kind_;
    UserCmd* hold_ = nullptr;
};

class UserCmdAutoClickOn : public UserCmdAutoClick {
public:
    explicit UserCmdAutoClickOn(boost::shared_ptr<AutoClickManager> m) : UserCmdAutoClick(std::move(m), kOn) {}
};
class UserCmdAutoClickOff : public UserCmdAutoClick {
public:
    explicit UserCmdAutoClickOff(boost::shared_ptr<AutoClickManager> m) : UserCmdAutoClick(std::move(m), kOff) {}
};
class UserCmdAutoClickOffExclusive : public UserCmdAutoClick {
public:
    explicit UserCmdAutoClickOffExclusive(boost::shared_ptr<AutoClickManager> m)
        : UserCmdAutoClick(std::move(m), kOffExclusive)
    {
    }
};
class UserCmdAutoClickToggle : public UserCmdAutoClick {
public:
    explicit UserCmdAutoClickToggle(boost::shared_ptr<AutoClickManager> m) : UserCmdAutoClick(std::move(m), kToggle)
    {
    }
};

// "AutoClickWait": the wait per character in steps of 200 / (steps - 1) ms.
class SettingItemAutoClickWait : public SettingItemIntLinear {
public:
    SettingItemAutoClickWait(boost::shared_ptr<AutoClickManager> manager, int32_t steps = 11);
    int32_t getValue() const override;
    void setValue(int32_t value) override;
    // The wait per character in ms itself, also between two positions
    // (a script may set any wait); 0 without a manager.
    int32_t getCharWait() const;

private:
    boost::shared_ptr<AutoClickManager> manager_;
    int32_t steps_;
};

// "AutoClickVoiceEnabled": whether voices are waited for.
class SettingItemAutoClickVoiceEnabled : public SettingItemBool {
public:
    explicit SettingItemAutoClickVoiceEnabled(boost::shared_ptr<AutoClickManager> manager)
        : SettingItemBool("AutoClickVoiceEnabled", std::string()), manager_(std::move(manager))
    {
    }
    bool getBool() const override { return manager_ && manager_->getVoiceWait(); }
    void setBool(bool value) override
    {
        if (manager_)
            manager_->setVoiceWait(value);
    }

private:
    boost::shared_ptr<AutoClickManager> manager_;
};

} // namespace qel

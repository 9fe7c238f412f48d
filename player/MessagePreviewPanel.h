// The message preview of the configuration window: a sample message revealed
// character by character at the player's message speed, held for as long as
// auto-click would wait, then started over (or, in manual mode, only when a
// start button asks). It can show the message in the face the player chose
// for a virtual font. Main thread only.
#pragma once

#include "platform/core/TimerTask.h"
#include "player/UserSettingManager.h"
#include "player/VirtualFontNameTable.h"
#include "script/ZetOption.h"
#include "ui/wui/Buttons.h"
#include "ui/wui/Labels.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace qel {

class MessagePreviewPanel : public nuvo::wui::Panel,
                            public nuvo::core::TimerTask,
                            public nuvo::core::ChangeListener {
public:
    enum State : int32_t { kIdle = 0, kRevealing = 1, kWaiting = 2 };

    MessagePreviewPanel(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~MessagePreviewPanel() override;

    // What the general page does after making the panel: the settings, then
    // the options of "ConfigWindow", starting the automatic mode.
    void setup(boost::shared_ptr<UserSettingManager> settings, boost::shared_ptr<VirtualFontNameTable> fonts,
               const ZetOptionMapPtr& options);

    void setSettingManager(boost::shared_ptr<UserSettingManager> settings) { settings_ = std::move(settings); }
    // Periods of 0 and below are ignored.
    void setPeriod(int32_t ms);
    void setMessage(const std::string& text);
    void setFont(boost::shared_ptr<VirtualFontNameTable> table, const std::string& virtualName);
    void start(uint32_t delayMs);
    void stop();
    void setRepeatsLeft(int32_t n) { repeatsLeft_ = n; }

    // The per-character delay of a run and the hold after it, from the settings.
    int32_t characterDelay() const;
    int32_t autoClickWait() const;

    void run() override;
    void onChange(const nuvo::core::ChangeEvent& event) override;

    int32_t getState() const { return state_; }
    int32_t getShown() const { return shown_; }
    int32_t getInterval() const { return interval_; }
    int32_t getRepeatsLeft() const { return repeatsLeft_; }
    const std::string& getMessage() const { return message_; }
    nuvo::wui::TextLabel* getLabel() const { return label_; }

private:
    void showBytes(int32_t count);
    void applyFont();

    boost::shared_ptr<UserSettingManager> settings_;
    int32_t period_ = 15;
    boost::shared_ptr<VirtualFontNameTable> fonts_;
    std::string virtualName_;
    std::string message_;
    int32_t state_ = kIdle;
    int32_t shown_ = 0;
    int32_t interval_ = 10;
    int32_t repeatsLeft_ = -1;
    nuvo::wui::TextLabel* label_ = nullptr;
};

// "Preview": restarts the first preview of its page, once (command 0) or twice (command 1).
class MessagePreviewControlButton : public nuvo::wui::PushButton, public nuvo::core::ActionListener {
public:
    MessagePreviewControlButton(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                                int32_t command, nuvo::imagecompo::Component* page);
    ~MessagePreviewControlButton() override;
    void onAction(const nuvo::core::ActionEvent& event) override;

private:
    int32_t command_;
    nuvo::imagecompo::Component* page_;
};

} // namespace qel

// Fast-forward of the message text and the read state of text blocks.
// Listeners hear of changes through posted messages.
#pragma once

#include "platform/core/Message.h"
#include "script/ContextHolder.h"

#include <cstdint>
#include <vector>

namespace qel {

class BitSet;
class ExecSpeed;

enum class ExecSpeedMode : int32_t { Off = 0, Auto = 1, On = 2, Forced = 3 };

struct ExecSpeedEvent {
    ExecSpeed* source = nullptr;
    int32_t kind = 0; // 0 speed changed, 1 read state changed
};

class ExecSpeedListener : public nuvo::core::MessageListener {
public:
    virtual void onExecSpeedChanged(const ExecSpeedEvent& event) = 0;
    virtual void onReadStateChanged(const ExecSpeedEvent& event) = 0;
};

class ExecSpeed : public ContextHolder {
public:
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;

    explicit ExecSpeed(BitSet* readTexts);

    bool isRead(uint32_t text) const;
    bool canSkip() const;
    bool canAutoStart() const;
    // Fast-forward is on, allowed, and the current text may be skipped.
    bool isSkipping() const;

    void setCurrentText(uint32_t text);
    void startSkip();
    void startForced();
    void stop();
    void revalidate();

    // Each changes the value only when it differs, then revalidates and posts a read-state event.
    void setEnabled(bool enabled);
    void setAlways(bool always);
    void setAutoStart(bool autoStart);

    void addListener(ExecSpeedListener* listener);
    void removeListener(ExecSpeedListener* listener);

    ExecSpeedMode getMode() const { return mode_; }
    uint32_t getCurrentText() const { return currentText_; }
    bool isEnabled() const { return enabled_; }
    bool isAlways() const { return always_; }
    bool isAutoStart() const { return autoStart_; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    void post(int32_t kind);
    void dropMode();

    BitSet* readTexts_;
    ExecSpeedMode mode_ = ExecSpeedMode::Off;
    uint32_t currentText_ = kNoText;
    bool enabled_ = true;
    bool always_ = false;
    bool autoStart_ = false;
    std::vector<ExecSpeedListener*> listeners_;
};

} // namespace qel

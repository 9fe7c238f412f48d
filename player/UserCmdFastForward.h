// The player's fast-forward commands over the script's fast-forward state:
// "FastForwardOn", "FastForwardOnForced", "FastForwardOff",
// "FastForwardOffExclusive" and "FastForwardToggle". Each follows the state's
// posted events and holds one disable of itself while it cannot act. Starting
// feeds the running script command, so a click wait ends and text shows at once.
#pragma once

#include "player/UserCmd.h"
#include "script/ExecSpeed.h"

#include <boost/shared_ptr.hpp>

namespace qel {

class Decoder;

class UserCmdFastForward : public UserCmd, public ExecSpeedListener {
public:
    // Listens to the state until destroyed; the decoder (may be null) must
    // outlive the command.
    UserCmdFastForward(Decoder* decoder, boost::shared_ptr<ExecSpeed> execSpeed);
    // Leaves the state's listeners and gives back a disable it still holds.
    ~UserCmdFastForward() override;
    UserCmdFastForward(const UserCmdFastForward&) = delete;
    UserCmdFastForward& operator=(const UserCmdFastForward&) = delete;

    void onExecSpeedChanged(const ExecSpeedEvent&) override { update(); }
    void onReadStateChanged(const ExecSpeedEvent&) override { update(); }

    // Takes or gives up the hold by the command's condition now.
    void update();
    virtual bool condition() const = 0;

    bool holdsDisable() const { return hold_ != nullptr; }

protected:
    bool isOff() const { return execSpeed_->getMode() == ExecSpeedMode::Off; }
    // Feeds the command the decoder runs (in a command, paused or not).
    void feedRunningCommand();
    void holdDisabled(bool enabled) { UserCmd::holdDisabled(this, hold_, enabled); }

    Decoder* decoder_;
    boost::shared_ptr<ExecSpeed> execSpeed_;

private:
    UserCmd* hold_ = nullptr;
};

class UserCmdFastForwardOn : public UserCmdFastForward {
public:
    using UserCmdFastForward::UserCmdFastForward;
    const char* getName() const override { return "FastForwardOn"; }
    void execute() override;
    bool condition() const override { return isOff() && execSpeed_->canSkip(); }
};

class UserCmdFastForwardOnForced : public UserCmdFastForward {
public:
    using UserCmdFastForward::UserCmdFastForward;
    const char* getName() const override { return "FastForwardOnForced"; }
    void execute() override;
    bool condition() const override { return isOff() && execSpeed_->isEnabled(); }
};

class UserCmdFastForwardOff : public UserCmdFastForward {
public:
    // Disabled until the first event says otherwise.
    explicit UserCmdFastForwardOff(boost::shared_ptr<ExecSpeed> execSpeed);
    const char* getName() const override { return "FastForwardOff"; }
    void execute() override;
    bool condition() const override { return !isOff(); }
};

class UserCmdFastForwardOffExclusive : public UserCmdFastForwardOff {
public:
    using UserCmdFastForwardOff::UserCmdFastForwardOff;
    const char* getName() const override { return "FastForwardOffExclusive"; }
    int32_t getPriority() const override { return 1; }
    bool isExclusive() const override { return true; }
};

class UserCmdFastForwardToggle : public UserCmdFastForward {
public:
    using UserCmdFastForward::UserCmdFastForward;
    const char* getName() const override { return "FastForwardToggle"; }
    void execute() override;
    bool condition() const override { return execSpeed_->canSkip(); }
    // Only the read state moves this one.
    void onExecSpeedChanged(const ExecSpeedEvent&) override {}
};

} // namespace qel

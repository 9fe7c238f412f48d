// Command 60: wait a number of milliseconds. Pauses with the Decoder, ends on a
// skip request or under fast-forward, and survives a save and load.
#pragma once

#include "platform/core/TimerTask.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace qel {

class ExecSpeed;

// A TimerTask whose run ends the wait, and also the Decoder's executor for command 60. One
// instance holds at most one wait at a time.
class WaitCmdExecutor : public nuvo::core::TimerTask, public CodeCmdExecutor {
public:
    // Idle means no wait; Waiting means the timer is scheduled; WaitPaused means the timer is
    // cancelled and the time left is in remainingNs_.
    enum class WaitState { Idle = 0, Waiting = 1, WaitPaused = 2 };

    explicit WaitCmdExecutor(boost::shared_ptr<ExecSpeed> execSpeed);
    ~WaitCmdExecutor() override;

    // Reports the single code 60 at index 0; any other index gives 0.
    int32_t getCmdCode(int32_t index) override { return index == 0 ? 60 : 0; }
    void execute(int32_t code, CodeReader& reader, Decoder& decoder) override;
    void pauseCommand() override;
    void resumeCommand() override;
    void feedCommand() override;
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;
    void run() override;

    void startWait(CodeReader& reader, Decoder& decoder);
    void enterWait(Decoder& decoder, bool feedable, uint64_t timeNs, bool paused);
    void finishWait();
    uint64_t getRemainingNs() const;

    WaitState getState() const { return state_; }
    bool isFeedable() const { return feedable_; }

private:
    boost::shared_ptr<ExecSpeed> execSpeed_;
    WaitState state_ = WaitState::Idle;
    // The Decoder to notify when the wait ends; null while Idle.
    Decoder* decoder_ = nullptr;
    bool feedable_ = false;
    // Read only in WaitPaused; in Waiting the time left comes from the timer's due time.
    uint64_t remainingNs_ = 0;
};

} // namespace qel

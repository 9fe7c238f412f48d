/*
 * Implements the fast-forward commands over ExecSpeed. The base class listens to ExecSpeed, and on
 * each event it re-evaluates condition(), taking or giving back one disable of itself through the
 * hold_ slot. Each execute changes the ExecSpeed mode, feeds the decoder's current command and
 * finishes at once, so none of these commands stays running.
 */
#include "player/UserCmdFastForward.h"

#include "script/CodeCmdExecutor.h"
#include "script/Decoder.h"

namespace qel {

UserCmdFastForward::UserCmdFastForward(Decoder* decoder, boost::shared_ptr<ExecSpeed> execSpeed)
    : decoder_(decoder), execSpeed_(std::move(execSpeed))
{
    if (execSpeed_)
        execSpeed_->addListener(this);
}

UserCmdFastForward::~UserCmdFastForward()
{
    if (execSpeed_)
        execSpeed_->removeListener(this);
    // Given back without telling the observers: the command is half gone.
    if (hold_) {
        hold_ = nullptr;
        --disableCount;
    }
}

void UserCmdFastForward::update()
{
    // Without an ExecSpeed the hold is always taken. For example, FastForwardOn is enabled while
    // the mode is Off and canSkip is true, and becomes disabled once the mode leaves Off.
    holdDisabled(execSpeed_ && condition());
}

void UserCmdFastForward::feedRunningCommand()
{
    if (!decoder_)
        return;
    const DecoderState state = decoder_->getState();
    if (state != DecoderState::InCommand && state != DecoderState::PausedInCommand)
        return;
    if (CodeCmdExecutor* executor = decoder_->getCurrentExecutor())
        executor->feedCommand();
}

void UserCmdFastForwardOn::execute()
{
    if (execSpeed_) {
        execSpeed_->startSkip();
        feedRunningCommand();
    }
    finish(true);
}

void UserCmdFastForwardOnForced::execute()
{
    if (execSpeed_) {
        execSpeed_->startForced();
        feedRunningCommand();
    }
    finish(true);
}

UserCmdFastForwardOff::UserCmdFastForwardOff(boost::shared_ptr<ExecSpeed> execSpeed)
    : UserCmdFastForward(nullptr, std::move(execSpeed))
{
    // The base constructor cannot call the subclass's condition(), so Off starts disabled here;
    // the other commands start enabled until their first event.
    holdDisabled(false);
}

void UserCmdFastForwardOff::execute()
{
    if (execSpeed_)
        execSpeed_->stop();
    finish(true);
}

void UserCmdFastForwardToggle::execute()
{
    if (execSpeed_ && execSpeed_->canSkip()) {
        // Any mode other than Off is stopped; Off starts skipping.
        if (!isOff()) {
            execSpeed_->stop();
        } else {
            execSpeed_->startSkip();
            feedRunningCommand();
        }
    }
    finish(true);
}

} // namespace qel

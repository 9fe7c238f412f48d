// The running-command side shared by the graph and screen commands: a
// command waits for the end of the transition its area owns; pausing,
// feeding and saving act on that transition.
#pragma once

#include "platform/io/IOException.h"
#include "scene/ImageEffector.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

namespace qel {

template <class T>
class TransitionCmdExecutorImpl : public CodeCmdExecutorImpl<T> {
public:
    void pauseCommand() override
    {
        if (boost::shared_ptr<ImageEffector> effector = ownedEffector())
            effector->pause();
    }
    void resumeCommand() override
    {
        if (boost::shared_ptr<ImageEffector> effector = ownedEffector())
            effector->resume();
    }
    // A click or skip ends the transition, which ends the waiting command.
    void feedCommand() override
    {
        if (boost::shared_ptr<ImageEffector> effector = ownedEffector())
            effector->finish();
    }
    void abortCommand() override { feedCommand(); }
    // Nothing while a transition is waited for; any other running command cannot be saved.
    void saveRunningCommand(nuvo::io::OutputStream&) override
    {
        if (!waiting_)
            throw nuvo::io::IOException();
    }
    // A transition is not played again after loading: the command ends at once.
    void restoreRunningCommand(nuvo::io::InputStream&, int32_t, CodeReader& reader, Decoder& decoder, bool) override
    {
        this->reader_ = &reader;
        this->decoder_ = &decoder;
        this->finishCommand(true);
    }

    bool isWaiting() const { return waiting_; }

protected:
    ~TransitionCmdExecutorImpl() override
    {
        // The effector may outlive the executor: it must not call back into it.
        if (waiting_ && waited_)
            waited_->setOnFinished(nullptr);
    }

    // The shared effector when the executor's area owns it, else null.
    virtual boost::shared_ptr<ImageEffector> ownedEffector() const = 0;

    // The running command ends with the owned transition.
    void waitForEnd()
    {
        waited_ = ownedEffector();
        if (!waited_)
            return;
        waiting_ = true;
        waited_->setOnFinished([this] {
            if (!waiting_)
                return;
            waiting_ = false;
            this->finishCommand(true);
        });
    }

private:
    bool waiting_ = false;
    boost::shared_ptr<ImageEffector> waited_;
};

} // namespace qel

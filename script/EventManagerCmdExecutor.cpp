/*
 * Implements commands 432 to 435 and serves as the manager's handler caller from construction to
 * destruction. Command 432 keeps the decoder in the command while events are awaited. A dispatch
 * calls callHandler, which jumps into handler code; when that code returns, the script runs into
 * 432 again, which resumes dispatch. The pause, resume, abort and restore hooks keep the manager's
 * state in step with the decoder.
 */
#include "script/EventManagerCmdExecutor.h"

#include "script/VariableManager.h"

namespace qel {

EventManagerCmdExecutor::EventManagerCmdExecutor(EventManager* manager) : manager_(manager)
{
    manager_->setHandlerCaller(this);
}

EventManagerCmdExecutor::~EventManagerCmdExecutor() { manager_->setHandlerCaller(nullptr); }

const CommandTableEntry<EventManagerCmdExecutor>* EventManagerCmdExecutor::commandTable()
{
    static const CommandTableEntry<EventManagerCmdExecutor> table[] = {
        {432, 1, &EventManagerCmdExecutor::cmdWaitEvents},
        {433, 0, &EventManagerCmdExecutor::cmdStopDispatch},
        {434, 0, &EventManagerCmdExecutor::cmdRemoveHandlers},
        {435, 0, &EventManagerCmdExecutor::cmdSetParameterVariables},
        {0, 1, nullptr},
    };
    return table;
}

void EventManagerCmdExecutor::cmdWaitEvents()
{
    // A handler called from here returns to the start of this command.
    const int32_t after = reader_->getPosition();
    // Because the reader rests at the command start, callHandler pushes that start as the return
    // position.
    reader_->setPosition(decoder_->getCurrentStart());
    switch (manager_->getState()) {
    // A fresh wait drops any earlier stop request and queued events.
    case EventManager::Off:
        manager_->setStopRequested(false);
        manager_->clearQueue();
        manager_->setState(EventManager::Waiting);
        break;
    case EventManager::InHandler:
        manager_->resumeDispatch();
        break;
    default:
        // Already waiting (a wait that could not be restored, so the script ran
        // into its own 432 again): go on waiting.
        break;
    }
    switch (manager_->getState()) {
    // Dispatch ended after a stop request, so the script continues after this command.
    case EventManager::Off:
        if (reader_)
            reader_->setPosition(after);
        finishCommand(true);
        break;
    case EventManager::InHandler:
        // The decoder has already left the command for the handler.
        finishCommand(true);
        break;
    // Still waiting, so the command stays running until a dispatch calls callHandler.
    default:
        break;
    }
}

void EventManagerCmdExecutor::cmdStopDispatch()
{
    bool stop = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            stop = reader_->readBool();
        else
            reader_->skipExpression();
    }
    // resumeDispatch acts on the request when a running handler returns to command 432.
    if (stop && manager_->getState() != EventManager::Off)
        manager_->setStopRequested(true);
    finishCommand(true);
}

void EventManagerCmdExecutor::cmdRemoveHandlers()
{
    bool hasFirst = false;
    int32_t first = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            manager_->removeHandlerById(reader_->readInt());
        } else if (tag == 1) {
            if (reader_->readBool())
                manager_->removeAllHandlers();
        } else if (tag == 2) {
            // A range needs tag 2 before tag 3, and a tag 3 without a pending tag 2 is ignored.
            // For example, tags 2 = 10 then 3 = 20 remove ids 10 to 20.
            first = reader_->readInt();
            hasFirst = true;
        } else if (tag == 3) {
            int32_t last = reader_->readInt();
            if (hasFirst) {
                manager_->removeHandlersInRange(first, last);
                hasFirst = false;
            }
        } else {
            reader_->skipExpression();
        }
    }
    finishCommand(true);
}

void EventManagerCmdExecutor::cmdSetParameterVariables()
{
    manager_->clearParameterVariables();
    int bound = 0;
    const uint64_t frame = manager_->getVariables()->getAutoVariables().getCurrentFrameId();
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            // Slots beyond the sixth are still read, so the stream stays aligned, but they are not
            // bound. Every binding uses the frame that is current when the command runs.
            uint32_t slot = static_cast<uint32_t>(reader_->readInt());
            if (bound < EventManager::kParameterCount) {
                VariableRef ref;
                ref.kind = VariableRef::Int;
                ref.slot = slot;
                ref.frameId = frame;
                manager_->setParameterVariable(bound++, ref);
            }
        } else {
            reader_->skipExpression();
        }
    }
    finishCommand(true);
}

void EventManagerCmdExecutor::callHandler(int32_t codePosition)
{
    reader_->pushPosition(reader_->getPosition());
    reader_->setPosition(codePosition);
    finishCommand(true);
}

void EventManagerCmdExecutor::pauseCommand()
{
    // Only waiting is paused; while a handler runs, the script is no longer in this command.
    if (manager_->getState() == EventManager::Waiting)
        manager_->setState(EventManager::Paused);
}

void EventManagerCmdExecutor::resumeCommand()
{
    if (manager_->getState() != EventManager::Paused)
        return;
    // Events queued during the pause are dispatched now.
    manager_->setState(EventManager::Waiting);
    manager_->dispatchEvents();
}

void EventManagerCmdExecutor::abortCommand()
{
    if (manager_->getState() != EventManager::Off) {
        manager_->clearQueue();
        manager_->setState(EventManager::Off);
    }
    finishCommand(true);
}

// Nothing is written; the manager's own context carries the dispatch state.
void EventManagerCmdExecutor::saveRunningCommand(nuvo::io::OutputStream&) {}

void EventManagerCmdExecutor::restoreRunningCommand(nuvo::io::InputStream&, int32_t, CodeReader& reader,
                                                    Decoder& decoder, bool paused)
{
    // Binds the reader and decoder that the command's methods use. Then, only if the manager was
    // loaded as Waiting, it re-pauses the manager or dispatches the queued events.
    reader_ = &reader;
    decoder_ = &decoder;
    if (manager_->getState() != EventManager::Waiting)
        return;
    if (paused)
        manager_->setState(EventManager::Paused);
    else
        manager_->dispatchEvents();
}

} // namespace qel

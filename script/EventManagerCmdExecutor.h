// Commands 432-435 on the event manager: wait for events and run their
// handlers, request the end of that wait, remove handlers, bind the variables
// that receive event parameters. 432 blocks while the script waits.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/EventManager.h"

namespace qel {

class EventManagerCmdExecutor : public CodeCmdExecutorImpl<EventManagerCmdExecutor>, public EventHandlerCaller {
public:
    // Becomes the manager's handler caller.
    explicit EventManagerCmdExecutor(EventManager* manager);
    ~EventManagerCmdExecutor() override;

    static const CommandTableEntry<EventManagerCmdExecutor>* commandTable();

    void cmdWaitEvents();
    void cmdStopDispatch();
    void cmdRemoveHandlers();
    void cmdSetParameterVariables();

    void pauseCommand() override;
    void resumeCommand() override;
    void feedCommand() override {}
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    bool hasWaitingCommand() const override { return decoder_ != nullptr && reader_ != nullptr; }
    void callHandler(int32_t codePosition) override;

private:
    EventManager* manager_;
};

} // namespace qel

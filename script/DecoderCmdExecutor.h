// Control flow of the script: end, jump, call, return, push, drop and burst (codes 1-7).
#pragma once

#include "script/CodeCmdExecutor.h"

namespace qel {

class DecoderCmdExecutor : public NoBlockCodeCmdExecutorImpl<DecoderCmdExecutor> {
public:
    static const CommandTableEntry<DecoderCmdExecutor>* commandTable();

    void cmdEnd();
    void cmdJump();
    void cmdCall();
    void cmdReturn();
    void cmdPush();
    void cmdDrop();
    void cmdBurst();

private:
    void jumpOrCall(bool call);
};

} // namespace qel

// Commands 56-59: fast-forward permission, the current text block, and whether
// fast-forward runs or the current text was read before.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/ExecSpeed.h"
#include "script/VariableManager.h"

namespace qel {

class ExecSpeedCmdExecutor : public NoBlockCodeCmdExecutorImpl<ExecSpeedCmdExecutor> {
public:
    ExecSpeedCmdExecutor(ExecSpeed* execSpeed, VariableManager* variables);

    static const CommandTableEntry<ExecSpeedCmdExecutor>* commandTable();

    void setSkipPermitted();
    void setCurrentText();
    void getSkipActive();
    void getCurrentTextRead();

private:
    // Tag 0 as a flag slot; false when absent.
    bool readFlagTarget(uint32_t& slot);

    ExecSpeed* execSpeed_;
    VariableManager* variables_;
};

} // namespace qel

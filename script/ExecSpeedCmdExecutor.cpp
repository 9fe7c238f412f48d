/*
 * Maps commands 56-59 onto ExecSpeed and VariableManager. Each handler reads tagged arguments from
 * the reader until a 0xFF tag; tag 0 carries the one argument the command uses, read with readInt,
 * and any other tag's expression is skipped. The two setters change ExecSpeed, and the two getters
 * write a boolean into the flag slot given by tag 0.
 */
#include "script/ExecSpeedCmdExecutor.h"

namespace qel {

ExecSpeedCmdExecutor::ExecSpeedCmdExecutor(ExecSpeed* execSpeed, VariableManager* variables)
    : execSpeed_(execSpeed), variables_(variables)
{
}

const CommandTableEntry<ExecSpeedCmdExecutor>* ExecSpeedCmdExecutor::commandTable()
{
    static const CommandTableEntry<ExecSpeedCmdExecutor> table[] = {
        {56, 0, &ExecSpeedCmdExecutor::setSkipPermitted},
        {57, 0, &ExecSpeedCmdExecutor::setCurrentText},
        {58, 0, &ExecSpeedCmdExecutor::getSkipActive},
        {59, 0, &ExecSpeedCmdExecutor::getCurrentTextRead},
        {0, 1, nullptr},
    };
    return table;
}

void ExecSpeedCmdExecutor::setSkipPermitted()
{
    // Every tag 0 applies setEnabled in turn, so the last one decides.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            execSpeed_->setEnabled(reader_->readInt() != 0);
        else
            reader_->skipExpression();
    }
}

void ExecSpeedCmdExecutor::setCurrentText()
{
    // -1 marks an absent index, so an explicit -1 also leaves the current text unchanged.
    int32_t index = -1;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            index = reader_->readInt();
        else
            reader_->skipExpression();
    }
    // With several tag 0 arguments only the last index is applied.
    if (index != -1)
        execSpeed_->setCurrentText(static_cast<uint32_t>(index));
}

// Reads every argument to the end, so the reader is positioned past the command even when the slot
// is absent.
bool ExecSpeedCmdExecutor::readFlagTarget(uint32_t& slot)
{
    bool has = false;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            slot = static_cast<uint32_t>(reader_->readInt());
            has = true;
        } else {
            reader_->skipExpression();
        }
    }
    return has;
}

void ExecSpeedCmdExecutor::getSkipActive()
{
    uint32_t slot = 0;
    // Auto counts as active as well as On and Forced.
    if (readFlagTarget(slot))
        variables_->setFlag(slot, execSpeed_->getMode() != ExecSpeedMode::Off);
}

void ExecSpeedCmdExecutor::getCurrentTextRead()
{
    uint32_t slot = 0;
    if (readFlagTarget(slot))
        variables_->setFlag(slot, execSpeed_->isRead(execSpeed_->getCurrentText()));
}

} // namespace qel

/*
 * Runs three script commands on the resource read check list. Each reads tagged parameters from
 * reader_ until the byte 0xFF. For a known tag it reads the int even when the value goes unused,
 * and for any other tag it skips the expression, so the stream stays in step. countRead stores how
 * many listed resources were read into a variable, branchOnRead moves the reader to one of two
 * positions, and markRead records resources as read.
 */
#include "script/ResourceCmdExecutor.h"

namespace qel {

ResourceCmdExecutor::ResourceCmdExecutor(VariableManager* variables, ResourceReadCheckList* readCheckList)
    : variables_(variables), readCheckList_(readCheckList)
{
}

const CommandTableEntry<ResourceCmdExecutor>* ResourceCmdExecutor::commandTable()
{
    static const CommandTableEntry<ResourceCmdExecutor> table[] = {
        {48, 0, &ResourceCmdExecutor::countRead},
        {49, 0, &ResourceCmdExecutor::branchOnRead},
        {50, 0, &ResourceCmdExecutor::markRead},
        {0, 1, nullptr},
    };
    return table;
}

void ResourceCmdExecutor::countRead()
{
    bool hasTarget = false;
    uint32_t target = 0;
    int32_t count = 0;
    // A duplicate index counts twice. Without tag 0 the count is computed but stored nowhere, and
    // a repeated tag 0 keeps the last target.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            target = static_cast<uint32_t>(reader_->readInt());
            hasTarget = true;
        } else if (tag >= 1 && tag <= 3) {
            if (readCheckList_->isRead(reader_->readInt()))
                ++count;
        } else {
            reader_->skipExpression();
        }
    }
    if (hasTarget)
        variables_->setInt(target, count);
}

void ResourceCmdExecutor::branchOnRead()
{
    bool hasIfRead = false, hasIfNot = false;
    int32_t ifRead = 0, ifNot = 0;
    // This starts true, so a command with no resource tags takes the ifRead jump. When the chosen
    // jump is absent, the reader just continues after the command.
    bool allRead = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            ifRead = reader_->readInt();
            hasIfRead = true;
        } else if (tag == 1) {
            ifNot = reader_->readInt();
            hasIfNot = true;
        } else if (tag >= 2 && tag <= 4) {
            if (!readCheckList_->isRead(reader_->readInt()))
                allRead = false;
        } else {
            reader_->skipExpression();
        }
    }
    if (allRead && hasIfRead)
        reader_->setPosition(ifRead);
    else if (!allRead && hasIfNot)
        reader_->setPosition(ifNot);
}

void ResourceCmdExecutor::markRead()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Tags 0 to 2 each name one index, and noteRead ignores indexes out of range.
        if (tag <= 2) {
            readCheckList_->noteRead(reader_->readInt());
        } else if (tag == 3) {
            if (reader_->readBool())
                readCheckList_->markAllRead();
        } else {
            reader_->skipExpression();
        }
    }
}

} // namespace qel

/*
 * Runs the control-flow commands. Each reads its parameters as tagged values up to a 0xFF tag and
 * skips the expressions under tags it does not use. Jump and call move the reader; call first
 * pushes the position after its parameters, which return pops. Burst sets the decoder's burst flag
 * and budget.
 */
#include "script/DecoderCmdExecutor.h"

namespace qel {

const CommandTableEntry<DecoderCmdExecutor>* DecoderCmdExecutor::commandTable()
{
    static const CommandTableEntry<DecoderCmdExecutor> table[] = {
        {1, 1, &DecoderCmdExecutor::cmdEnd},
        {2, 0, &DecoderCmdExecutor::cmdJump},
        {3, 0, &DecoderCmdExecutor::cmdCall},
        {4, 0, &DecoderCmdExecutor::cmdReturn},
        {5, 0, &DecoderCmdExecutor::cmdPush},
        {6, 1, &DecoderCmdExecutor::cmdDrop},
        {7, 0, &DecoderCmdExecutor::cmdBurst},
        {0, 1, nullptr},
    };
    return table;
}

// The local copy keeps the decoder reachable after both members are cleared.
void DecoderCmdExecutor::cmdEnd()
{
    // Stops as at the end mark; the Decoder keeps this as its running command.
    Decoder* decoder = decoder_;
    reader_ = nullptr;
    decoder_ = nullptr;
    decoder->stopAtEnd();
}

// A later tag 0 or 1 overrides an earlier one. Without a target, or with a false condition, the
// script goes on after the command.
void DecoderCmdExecutor::jumpOrCall(bool call)
{
    bool condition = true;
    bool hasTarget = false;
    int32_t target = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            condition = reader_->readBool();
        } else if (tag == 1) {
            target = reader_->readInt();
            hasTarget = true;
        } else {
            reader_->skipExpression();
        }
    }
    if (hasTarget && condition) {
        if (call)
            reader_->pushPosition(reader_->getPosition());
        reader_->setPosition(target);
    }
}

void DecoderCmdExecutor::cmdJump()
{
    jumpOrCall(false);
}

void DecoderCmdExecutor::cmdCall()
{
    jumpOrCall(true);
}

void DecoderCmdExecutor::cmdReturn()
{
    bool condition = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            condition = reader_->readBool();
        else
            reader_->skipExpression();
    }
    // When no return position can be popped, the decoder stops and listeners hear it did not reach
    // the end.
    if (condition && !reader_->popReturnPosition())
        finishCommand(false);
}

void DecoderCmdExecutor::cmdPush()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            reader_->pushPosition(reader_->readInt());
        else
            reader_->skipExpression();
    }
}

void DecoderCmdExecutor::cmdDrop()
{
    reader_->dropTop();
}

void DecoderCmdExecutor::cmdBurst()
{
    Decoder* decoder = decoder_;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            decoder->setBurst(reader_->readInt() != 0);
        else if (tag == 1)
            decoder->setBurstBudgetMs(reader_->readInt());
        else
            reader_->skipExpression();
    }
}

} // namespace qel

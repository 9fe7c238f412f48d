/*
 * Keeps a stack of argument entries: push records each argument id with the code position of its
 * unevaluated expression and the auto frame current then; format attaches the accepted ids and
 * their destinations to the top entry; get walks the top entry's arguments with a cursor, reading
 * or running each in the recorded frame; pop drops the entry. Code positions are saved and loaded
 * through the ZetReader.
 */
#include "script/CmdParamCmdExecutor.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/util/Report.h"
#include "script/CalcCmdExecutor.h"
#include "script/ScriptError.h"
#include "script/ZetReader.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

// Writes the unsigned bits through the signed writer; loading reads them back with readUInt32.
void writeUInt32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, static_cast<int32_t>(v)); }

} // namespace

CmdParamCmdExecutor::CmdParamCmdExecutor(ZetReader* zetReader, VariableManager* variables)
    : zetReader_(zetReader), variables_(variables)
{
}

const CommandTableEntry<CmdParamCmdExecutor>* CmdParamCmdExecutor::commandTable()
{
    // Flag 1 on get and pop makes execute skip their parameters first; push and format read their
    // own.
    static const CommandTableEntry<CmdParamCmdExecutor> table[] = {
        {40, 0, &CmdParamCmdExecutor::push},
        {41, 0, &CmdParamCmdExecutor::format},
        {42, 1, &CmdParamCmdExecutor::get},
        {43, 1, &CmdParamCmdExecutor::pop},
        {0, 1, nullptr},
    };
    return table;
}

// Returns false when the stack has an entry. Otherwise it reports at level 4 when
// isEndingOnScriptError holds, else 2, and ends the command with keepRunning false; the
// finishCommand(true) that execute calls afterwards then does nothing, as no decoder is held.
bool CmdParamCmdExecutor::failOnEmpty(const char* command)
{
    if (!stack_.empty())
        return false;
    nuvo::util::report(isEndingOnScriptError() ? 4 : 2, "Stack is empty. Failed to execute %s.", command);
    noteScriptError();
    finishCommand(false);
    return true;
}

void CmdParamCmdExecutor::push()
{
    CmdParamEntry entry;
    // The entry is pushed before any parameter, so a push without parameters still adds one; frame
    // id 0 means no frame was current.
    entry.frameId = variables_->getAutoVariables().getCurrentFrameId();
    stack_.push_back(entry);
    bool hasId = false;
    int32_t id = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            int32_t hint = reader_->readInt();
            // The hint only reserves capacity, capped at kMaxListSize; a negative hint reserves
            // nothing.
            stack_.back().arguments.reserve(hint < 0 ? 0 : std::min<uint32_t>(uint32_t(hint), kMaxListSize));
        } else if (tag == 1) {
            id = reader_->readInt();
            hasId = true;
        } else if (tag == 2) {
            // An expression is recorded only after some tag 1, under the latest id, at its start
            // position; it is passed over either way so the reader lands on the next tag.
            if (hasId)
                stack_.back().arguments.push_back({id, reader_->getPosition()});
            passOverExpression(*reader_);
        } else {
            reader_->skipExpression();
        }
    }
}

void CmdParamCmdExecutor::format()
{
    if (failOnEmpty("cmdparamformat"))
        return;
    CmdParamEntry& entry = stack_.back();
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        // Taken anew each turn, since push_back may move the records.
        CmdParamFormat* last = entry.formats.empty() ? nullptr : &entry.formats.back();
        if (tag == 0) {
            int32_t hint = reader_->readInt();
            entry.formats.reserve(hint < 0 ? 0 : std::min<uint32_t>(uint32_t(hint), kMaxListSize));
        } else if (tag == 1) {
            CmdParamFormat f;
            f.id = reader_->readInt();
            entry.formats.push_back(f);
        } else if (tag == 2) {
            // Without a record to refine, nothing is recorded.
            if (last)
                last->condition = reader_->getPosition();
            passOverExpression(*reader_);
        } else if (tag >= 3 && tag <= 8) {
            // The value is read even without a record so the reader stays on its tags. Tag 3 sets
            // a counter slot, tags 4 to 7 set kind 1 to 4 with the target slot, tag 8 the jump
            // position.
            int32_t v = reader_->readInt();
            if (!last)
                continue;
            if (tag == 3) {
                last->counted = true;
                last->counterSlot = v;
            } else if (tag == 8) {
                last->jump = v;
            } else {
                last->kind = tag - 3;
                last->targetSlot = v;
            }
        } else {
            reader_->skipExpression();
        }
    }
    // All counters of the entry are zeroed after the tags, including those recorded by an earlier
    // format.
    for (const CmdParamFormat& f : entry.formats)
        if (f.counted)
            variables_->setInt(static_cast<uint32_t>(f.counterSlot), 0);
}

// Delivers arguments until none are left or a delivered format has a jump. An id with no format
// runs its expression; a condition reading zero skips the argument; a counted format adds 1 to its
// counter; kinds 1 to 4 store an int, flag, string or real, and kind 0 runs the expression.
void CmdParamCmdExecutor::get()
{
    if (failOnEmpty("cmdparamget"))
        return;
    CodeReader& reader = *reader_;
    for (;;) {
        // The entry may move when a delivery pushes onto the stack; look it up each turn.
        if (stack_.empty())
            return;
        const size_t top = stack_.size() - 1;
        if (stack_[top].cursor >= stack_[top].arguments.size())
            return;
        // Copied, and the cursor advanced, before delivery, so code run by the delivery sees the
        // argument as used.
        const CmdParamArgument argument = stack_[top].arguments[stack_[top].cursor++];
        const uint64_t frame = stack_[top].frameId;
        const CmdParamFormat* found = nullptr;
        for (const CmdParamFormat& f : stack_[top].formats) {
            if (f.id == argument.id) {
                found = &f;
                break;
            }
        }
        if (!found) {
            reader.runAtInFrame(frame, argument.position);
            continue;
        }
        // A copy, since the pointer into formats would dangle if delivery grows the stack.
        const CmdParamFormat f = *found;
        // The condition is read with readIntAt, not in the argument's recorded frame.
        if (f.condition != -1 && reader.readIntAt(f.condition) == 0)
            continue;
        if (f.counted) {
            const uint32_t counter = static_cast<uint32_t>(f.counterSlot);
            variables_->setInt(counter, variables_->getInt(counter) + 1);
        }
        const uint32_t target = static_cast<uint32_t>(f.targetSlot);
        switch (f.kind) {
        case 1: variables_->setInt(target, reader.readIntAtInFrame(frame, argument.position)); break;
        case 2: variables_->setFlag(target, reader.readBoolAtInFrame(frame, argument.position)); break;
        case 3: variables_->setString(target, reader.readStringAtInFrame(frame, argument.position)); break;
        // Split as intToReal does: low word at target, high word at target + 1.
        case 4: {
            double d = reader.readRealAtInFrame(frame, argument.position);
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            variables_->setInt(target, static_cast<int32_t>(static_cast<uint32_t>(bits)));
            variables_->setInt(target + 1, static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
            break;
        }
        default: reader.runAtInFrame(frame, argument.position); break;
        }
        // The jump ends the command at that position; the remaining arguments stay for a later
        // get.
        if (f.jump != -1) {
            reader.setPosition(f.jump);
            return;
        }
    }
}

void CmdParamCmdExecutor::pop()
{
    if (failOnEmpty("cmdparampop"))
        return;
    stack_.pop_back();
}

bool CmdParamCmdExecutor::resetContext()
{
    stack_.clear();
    return true;
}

// Per entry: the frame id as low then high word, the arguments, the formats and the cursor;
// counted is written as one byte.
void CmdParamCmdExecutor::saveContext(nuvo::io::OutputStream& out)
{
    out.write("CPCE", 4);
    writeUInt32(out, kVersion);
    writeUInt32(out, static_cast<uint32_t>(stack_.size()));
    for (const CmdParamEntry& e : stack_) {
        writeUInt32(out, static_cast<uint32_t>(e.frameId));
        writeUInt32(out, static_cast<uint32_t>(e.frameId >> 32));
        writeUInt32(out, static_cast<uint32_t>(e.arguments.size()));
        for (const CmdParamArgument& a : e.arguments) {
            writeUInt32(out, static_cast<uint32_t>(a.id));
            zetReader_->writeCodePosition(out, a.position);
        }
        writeUInt32(out, static_cast<uint32_t>(e.formats.size()));
        for (const CmdParamFormat& f : e.formats) {
            writeUInt32(out, static_cast<uint32_t>(f.id));
            zetReader_->writeCodePosition(out, f.condition);
            out.writeByte(f.counted ? 1 : 0);
            writeUInt32(out, static_cast<uint32_t>(f.counterSlot));
            writeUInt32(out, static_cast<uint32_t>(f.kind));
            writeUInt32(out, static_cast<uint32_t>(f.targetSlot));
            zetReader_->writeCodePosition(out, f.jump);
        }
        writeUInt32(out, e.cursor);
    }
}

bool CmdParamCmdExecutor::loadContext(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    uint32_t version = nuvo::io::readUInt32(in);
    // A wrong tag or version is rejected before anything reaches the stack.
    if (std::memcmp(tag, "CPCE", 4) != 0 || version != kVersion)
        return false;
    uint32_t count = nuvo::io::readUInt32(in);
    for (uint32_t i = 0; i < count; ++i) {
        stack_.emplace_back();
        CmdParamEntry& e = stack_.back();
        uint64_t low = nuvo::io::readUInt32(in);
        e.frameId = low | uint64_t(nuvo::io::readUInt32(in)) << 32;
        uint32_t arguments = nuvo::io::readUInt32(in);
        // List sizes above kMaxListSize fail the load.
        if (arguments > kMaxListSize)
            return false;
        for (uint32_t k = 0; k < arguments; ++k) {
            CmdParamArgument a;
            a.id = nuvo::io::readInt32(in);
            a.position = zetReader_->readCodePosition(in);
            e.arguments.push_back(a);
        }
        uint32_t formats = nuvo::io::readUInt32(in);
        if (formats > kMaxListSize)
            return false;
        for (uint32_t k = 0; k < formats; ++k) {
            CmdParamFormat f;
            f.id = nuvo::io::readInt32(in);
            f.condition = zetReader_->readCodePosition(in);
            bool counted = nuvo::io::readByteChecked(in) != 0;
            int32_t counter = nuvo::io::readInt32(in);
            // A counter slot is kept only for counted formats; others keep -1.
            if (counted) {
                f.counted = true;
                f.counterSlot = counter;
            }
            f.kind = nuvo::io::readInt32(in);
            f.targetSlot = nuvo::io::readInt32(in);
            f.jump = zetReader_->readCodePosition(in);
            e.formats.push_back(f);
        }
        e.cursor = nuvo::io::readUInt32(in);
    }
    return true;
}

} // namespace qel

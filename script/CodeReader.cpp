/*
 * Walks the loaded scenario code as a cursor over single and double-byte characters, raw tag bytes
 * and typed parameter values. Typed values come from the embedded evaluator, which is pointed at
 * the code at some position and reports how many bytes it used; the cursor then moves by that
 * count. Character and byte reads past either end answer fixed end values without moving, so the
 * tag loops in command handlers stop at the code's end. The cursor and the stack of return
 * positions are what save writes and load restores, each position encoded through the ZetReader.
 */
#include "script/CodeReader.h"

#include "compat/windows.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/VariableManager.h"

#include <cstring>

namespace qel {

CodeReader::CodeReader(ZetReader* zetReader, VariableManager* variables)
    : zetReader_(zetReader), variables_(variables), evaluator_(variables)
{
    // Reserving the full depth up front means pushes up to kMaxCallDepth never reallocate.
    callStack_.reserve(kMaxCallDepth);
    // Takes whatever code is already loaded, so the reader works before the first load event, and
    // only then registers for later loads.
    onZetLoaded(*zetReader_);
    zetReader_->addListener(this);
}

CodeReader::~CodeReader() = default;

void CodeReader::onZetLoaded(ZetReader& reader)
{
    code_ = reader.getCode();
    // With no code the size is 0, so isInside is false for every position and all reads give their
    // end values; the cursor is not moved back to 0.
    codeSize_ = code_ ? reader.getCodeSize() : 0;
}

uint16_t CodeReader::peekChar() const
{
    if (!isInside(position_))
        return 0x1A;
    const uint8_t b = code_[position_];
    // A lead byte whose trail byte is inside the code gives lead << 8 | trail, a value above 0xFF;
    // a lead byte at the last position comes back alone.
    if (IsDBCSLeadByte(b) && isInside(position_ + 1))
        return uint16_t(b << 8 | code_[position_ + 1]);
    return b;
}

uint16_t CodeReader::readChar()
{
    if (!isInside(position_))
        return 0x1A;
    const uint16_t c = peekChar();
    // Only a paired lead byte yields a value above 0xFF, so that case steps two bytes and every
    // other character steps one.
    position_ += c > 0xFF ? 2 : 1;
    return c;
}

uint8_t CodeReader::readByte()
{
    if (!isInside(position_))
        return 0xFF;
    return code_[position_++];
}

bool CodeReader::evaluateAt(int32_t position, int32_t& consumed)
{
    // The evaluator gets the whole code and a start position, so an expression can be evaluated
    // anywhere without touching the cursor.
    evaluator_.setCode(code_, codeSize_, position);
    const bool ok = evaluator_.evaluate();
    // The consumed count is reported even when evaluation fails.
    consumed = evaluator_.getConsumed();
    return ok;
}

int32_t CodeReader::readIntAt(int32_t position, int32_t* consumed)
{
    int32_t n = 0;
    // On failure the value is 0, but consumed still carries the evaluator's count, so readInt
    // still steps over what was looked at.
    int32_t v = evaluateAt(position, n) ? evaluator_.popInt() : 0;
    if (consumed)
        *consumed = n;
    return v;
}

double CodeReader::readRealAt(int32_t position, int32_t* consumed)
{
    int32_t n = 0;
    double v = evaluateAt(position, n) ? evaluator_.popReal() : 0.0;
    if (consumed)
        *consumed = n;
    return v;
}

bool CodeReader::readBoolAt(int32_t position, int32_t* consumed)
{
    int32_t n = 0;
    bool v = evaluateAt(position, n) ? evaluator_.popInt() != 0 : false;
    if (consumed)
        *consumed = n;
    return v;
}

std::string CodeReader::readStringAt(int32_t position, int32_t* consumed)
{
    int32_t n = 0;
    std::string v = evaluateAt(position, n) ? evaluator_.popString() : std::string();
    if (consumed)
        *consumed = n;
    return v;
}

int32_t CodeReader::readInt()
{
    int32_t n = 0;
    int32_t v = readIntAt(position_, &n);
    position_ += n;
    return v;
}

double CodeReader::readReal()
{
    int32_t n = 0;
    double v = readRealAt(position_, &n);
    position_ += n;
    return v;
}

bool CodeReader::readBool()
{
    int32_t n = 0;
    bool v = readBoolAt(position_, &n);
    position_ += n;
    return v;
}

std::string CodeReader::readString()
{
    int32_t n = 0;
    std::string v = readStringAt(position_, &n);
    position_ += n;
    return v;
}

void CodeReader::skipExpression()
{
    int32_t n = 0;
    // The expression is evaluated in full and its value is not popped here; only the advance is
    // used.
    evaluateAt(position_, n);
    position_ += n;
}

void CodeReader::enterFrame(std::optional<uint64_t> frameId)
{
    // Without a frame id, whatever frame is currently selected is used for the evaluation.
    if (frameId)
        variables_->getAutoVariables().selectFrame(*frameId);
}

void CodeReader::leaveFrame()
{
    // Always returns to the top frame, whether or not enterFrame selected one.
    variables_->getAutoVariables().selectTop();
}

// Reads at a position without moving the cursor, in the given frame, and leaves the top frame
// selected afterwards.
int32_t CodeReader::readIntAtInFrame(std::optional<uint64_t> frameId, int32_t position)
{
    enterFrame(frameId);
    int32_t v = readIntAt(position);
    leaveFrame();
    return v;
}

double CodeReader::readRealAtInFrame(std::optional<uint64_t> frameId, int32_t position)
{
    enterFrame(frameId);
    double v = readRealAt(position);
    leaveFrame();
    return v;
}

bool CodeReader::readBoolAtInFrame(std::optional<uint64_t> frameId, int32_t position)
{
    enterFrame(frameId);
    bool v = readBoolAt(position);
    leaveFrame();
    return v;
}

std::string CodeReader::readStringAtInFrame(std::optional<uint64_t> frameId, int32_t position)
{
    enterFrame(frameId);
    std::string v = readStringAt(position);
    leaveFrame();
    return v;
}

void CodeReader::runAtInFrame(std::optional<uint64_t> frameId, int32_t position)
{
    enterFrame(frameId);
    int32_t n = 0;
    evaluateAt(position, n);
    leaveFrame();
}

void CodeReader::skipParams()
{
    // Each turn moves forward by at least one byte, and a read outside the code
    // answers the end tag, so the walk always ends.
    while (readByte() != 0xFF) {
        // measure finds the length of the value expression after each tag, where skipExpression
        // evaluates it instead.
        evaluator_.setCode(code_, codeSize_, position_);
        evaluator_.measure();
        position_ += evaluator_.getConsumed();
    }
}

void CodeReader::pushPosition(int32_t position)
{
    // At 64 entries the oldest return position is dropped so the newest 64 stay; a 65th nested
    // call thus loses the outermost return.
    if (callStack_.size() >= kMaxCallDepth)
        callStack_.erase(callStack_.begin());
    callStack_.push_back(position);
}

bool CodeReader::popReturnPosition()
{
    if (callStack_.empty())
        return false;
    // The most recently pushed position becomes the cursor; with an empty stack nothing changes
    // and the answer is false.
    position_ = callStack_.back();
    callStack_.pop_back();
    return true;
}

bool CodeReader::dropTop()
{
    if (callStack_.empty())
        return false;
    callStack_.pop_back();
    return true;
}

bool CodeReader::reset()
{
    // Always succeeds; the code pointer and size stay as loaded.
    position_ = 0;
    callStack_.clear();
    return true;
}

void CodeReader::save(nuvo::io::OutputStream& out)
{
    // A four-byte tag, the cursor, the stack size, then the entries bottom to top; load reads them
    // back in the same order.
    nuvo::io::writeBytes(out, "CoRd", 4);
    zetReader_->writeCodePosition(out, position_);
    nuvo::io::writeInt32(out, int32_t(callStack_.size()));
    for (int32_t p : callStack_)
        zetReader_->writeCodePosition(out, p);
}

bool CodeReader::load(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    if (std::memcmp(tag, "CoRd", 4) != 0)
        return false;
    // The cursor is replaced before the count is checked, so a rejected count leaves the new
    // cursor and an empty stack.
    position_ = zetReader_->readCodePosition(in);
    callStack_.clear();
    const int32_t count = nuvo::io::readInt32(in);
    // Counts above kMaxCallDepth are refused; pushPosition never produces one.
    if (count < 0 || size_t(count) > kMaxCallDepth)
        return false;
    for (int32_t i = 0; i < count; ++i)
        callStack_.push_back(zetReader_->readCodePosition(in));
    return true;
}

} // namespace qel

/*
 * Runs the calculation commands of the table below: each handler reads tagged parameters until tag
 * 0xFF, sends tags it does not know to skipExpression, then acts on the variables, the random
 * generator or the clock. Target slots are written only when their tag was read. The clock is one
 * file-scope function pointer shared by every instance.
 */
#include "script/CalcCmdExecutor.h"

#include "compat/windows.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qel {

namespace {

int64_t cTime() { return static_cast<int64_t>(std::time(nullptr)); }

CalcCmdExecutor::TimeSource timeSource = &cTime;

// True when the byte starts a two-byte character in the active code page.
bool isLead(uint8_t b) { return IsDBCSLeadByte(b) != FALSE; }

} // namespace

// Loads the code, its size and the reader's position into the evaluator, measures the expression
// there and advances the reader by its byte count.
void passOverExpression(CodeReader& reader)
{
    ExpressionEvaluator& e = reader.getEvaluator();
    e.setCode(reader.getCodeBytes(), reader.getCodeSize(), reader.getPosition());
    e.measure();
    reader.setPosition(reader.getPosition() + e.getConsumed());
}

// A null source puts the C clock back.
void CalcCmdExecutor::setTimeSource(TimeSource source) { timeSource = source ? source : &cTime; }

CalcCmdExecutor::CalcCmdExecutor(VariableManager* variables, RandomGenerator* random)
    : variables_(variables), random_(random)
{
}

const CommandTableEntry<CalcCmdExecutor>* CalcCmdExecutor::commandTable()
{
    // skipParamsFlag 0 makes every handler read its own parameters; the code 0 row ends findRow's
    // search.
    static const CommandTableEntry<CalcCmdExecutor> table[] = {
        {16, 0, &CalcCmdExecutor::evalIf},          {17, 0, &CalcCmdExecutor::evalIfChain},
        {18, 0, &CalcCmdExecutor::enterAutoFrame},  {19, 0, &CalcCmdExecutor::leaveAutoFrame},
        {20, 0, &CalcCmdExecutor::seedRandom},      {21, 0, &CalcCmdExecutor::drawRandom},
        {22, 0, &CalcCmdExecutor::getDateTime},     {23, 0, &CalcCmdExecutor::buildString},
        {24, 0, &CalcCmdExecutor::getStringLength}, {25, 0, &CalcCmdExecutor::accessStringChar},
        {26, 0, &CalcCmdExecutor::intToReal},       {27, 0, &CalcCmdExecutor::realToInt},
        {0, 1, nullptr},
    };
    return table;
}

// The condition starts true and each tag 0 replaces it; later expressions go to skipExpression
// while it is non-zero and are passed over unevaluated while it is zero. With tags 0 (value 0), 1,
// 0 (value 5), 1, the first expression is passed over and the second goes to skipExpression.
void CalcCmdExecutor::evalIf()
{
    bool condition = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            condition = reader_->readInt() != 0;
        else if (condition)
            reader_->skipExpression();
        else
            passOverExpression(*reader_);
    }
}

// Only the first non-zero condition selects a branch; once taken, later conditions are passed over
// unread and end it. With conditions 0, 3 and 7, only the expressions after 3 go to
// skipExpression.
void CalcCmdExecutor::evalIfChain()
{
    bool taking = false;
    bool searching = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            if (searching) {
                taking = reader_->readInt() != 0;
                searching = !taking;
            } else {
                passOverExpression(*reader_);
                taking = false;
            }
        } else if (taking) {
            reader_->skipExpression();
        } else {
            passOverExpression(*reader_);
        }
    }
}

void CalcCmdExecutor::enterAutoFrame()
{
    int32_t definition = -1;
    int32_t slots = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            definition = reader_->readInt();
        else if (tag == 1)
            slots = reader_->readInt();
        else
            reader_->skipExpression();
    }
    variables_->getAutoVariables().enterFrame(definition, slots);
}

void CalcCmdExecutor::leaveAutoFrame()
{
    int32_t definition = -1;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            definition = reader_->readInt();
        else
            reader_->skipExpression();
    }
    variables_->getAutoVariables().leaveFrame(definition);
}

void CalcCmdExecutor::seedRandom()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            int32_t v = reader_->readInt();
            // Seed -1 takes the clock's low 32 bits; each tag 0 reseeds.
            random_->seed(v == -1 ? static_cast<uint32_t>(timeSource()) : static_cast<uint32_t>(v));
        } else {
            reader_->skipExpression();
        }
    }
}

void CalcCmdExecutor::drawRandom()
{
    bool hasTarget = false;
    uint32_t target = 0;
    // The range defaults to 0 and 100; a draw happens only with a target.
    int32_t min = 0;
    int32_t max = 100;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            target = static_cast<uint32_t>(reader_->readInt());
            hasTarget = true;
        } else if (tag == 1) {
            min = reader_->readInt();
        } else if (tag == 2) {
            max = reader_->readInt();
        } else {
            reader_->skipExpression();
        }
    }
    if (hasTarget)
        variables_->setInt(target, random_->draw(min, max));
}

void CalcCmdExecutor::getDateTime()
{
    bool hasTarget = false;
    uint32_t target = 0;
    int32_t selector = -1;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            target = static_cast<uint32_t>(reader_->readInt());
            hasTarget = true;
        } else if (tag == 1) {
            selector = reader_->readInt();
        } else {
            reader_->skipExpression();
        }
    }
    // Selectors 0 to 6 pick year, month 1-12, weekday (0 for Sunday, as std::tm counts), day,
    // hour, minute and second; the default -1 or any other value sets nothing.
    if (selector < 0 || selector > 6)
        return;
    std::time_t now = static_cast<std::time_t>(timeSource());
    std::tm local {};
    localtime_r(&now, &local);
    const int32_t fields[7] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_wday, local.tm_mday,
                               local.tm_hour,        local.tm_min,     local.tm_sec};
    if (hasTarget)
        variables_->setInt(target, fields[selector]);
}

void CalcCmdExecutor::buildString()
{
    bool hasTarget = false;
    uint32_t target = 0;
    std::string result;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            target = static_cast<uint32_t>(reader_->readInt());
            hasTarget = true;
        } else if (tag == 1) {
            result += reader_->readString();
        } else if (tag == 2) {
            // -2147483648 needs 11 characters plus the terminator, well inside 16.
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", reader_->readInt());
            result += digits;
        } else {
            reader_->skipExpression();
        }
    }
    if (hasTarget)
        variables_->setString(target, result);
}

// The length counts bytes, so a two-byte character adds 2.
void CalcCmdExecutor::getStringLength()
{
    bool hasTarget = false;
    uint32_t target = 0;
    std::string text;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            target = static_cast<uint32_t>(reader_->readInt());
            hasTarget = true;
        } else if (tag == 1) {
            text = reader_->readString();
        } else {
            reader_->skipExpression();
        }
    }
    if (hasTarget)
        variables_->setInt(target, static_cast<int32_t>(text.size()));
}

// Reads or writes one character of a string slot. n counts characters unless tag 2 is false, when
// it is a byte index; with doubleByte, a lead byte and its follower are one character. Failed
// reads get the tag 6 value, -1 by default.
void CalcCmdExecutor::accessStringChar()
{
    bool hasSlot = false, hasWrite = false, hasRead = false;
    uint32_t slot = 0, readTarget = 0, code = 0;
    int32_t n = -1;
    int32_t outOfRange = -1;
    bool countCharacters = true;
    bool doubleByte = true;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: slot = static_cast<uint32_t>(reader_->readInt()); hasSlot = true; break;
        case 1: n = reader_->readInt(); break;
        case 2: countCharacters = reader_->readBool(); break;
        case 3: doubleByte = reader_->readBool(); break;
        case 4: code = static_cast<uint32_t>(reader_->readInt()); hasWrite = true; break;
        case 5: readTarget = static_cast<uint32_t>(reader_->readInt()); hasRead = true; break;
        case 6: outOfRange = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!hasWrite && !hasRead)
        return;
    // Without tag 0 or storage for the slot, only a read target is set.
    std::string* s = hasSlot ? variables_->getStringStorage(slot) : nullptr;
    if (!s) {
        if (hasRead)
            variables_->setInt(readTarget, outOfRange);
        return;
    }
    const int32_t length = static_cast<int32_t>(s->size());
    auto byteAt = [&](int32_t i) { return static_cast<uint8_t>((*s)[static_cast<size_t>(i)]); };
    // Turns a character count into a byte index, lead bytes stepping two. With bytes A, lead,
    // trail, B and n 2 the index goes 0, 1, 3, landing on B; walking past the end leaves n at the
    // length, out of range. An n of zero or less stays as given.
    if (countCharacters && n > 0) {
        int32_t index = 0;
        for (int32_t passed = 0; passed < n && index < length; ++passed)
            index += isLead(byteAt(index)) ? 2 : 1;
        n = index < length ? index : length;
        if (length == 0)
            n = 0;
    }
    const bool inRange = n >= 0 && n < length;
    if (hasRead) {
        int32_t value = outOfRange;
        if (inRange) {
            // A lead byte with a follower reads as lead * 256 + trail: 0x82 and 0xA0 give 33440.
            if (doubleByte && isLead(byteAt(n)) && n + 1 < length)
                value = byteAt(n) * 256 + byteAt(n + 1);
            else
                value = byteAt(n);
        }
        variables_->setInt(readTarget, value);
    }
    if (!hasWrite || !inRange)
        return;
    const size_t at = static_cast<size_t>(n);
    // Without doubleByte only the low byte of code is stored, in place.
    if (!doubleByte) {
        (*s)[at] = static_cast<char>(code & 0xFF);
        return;
    }
    // Codes under 256 are one byte and others two, so a two-byte code over a one-byte character
    // inserts a byte and the reverse erases one; equal widths overwrite in place.
    const bool wide = isLead(byteAt(n)) && n + 1 < length;
    if (!wide && code < 256) {
        (*s)[at] = static_cast<char>(code);
    } else if (!wide) {
        s->insert(at, 1, ' ');
        (*s)[at] = static_cast<char>((code >> 8) & 0xFF);
        (*s)[at + 1] = static_cast<char>(code & 0xFF);
    } else if (code < 256) {
        s->erase(at, 1);
        (*s)[at] = static_cast<char>(code);
    } else {
        (*s)[at] = static_cast<char>((code >> 8) & 0xFF);
        (*s)[at + 1] = static_cast<char>(code & 0xFF);
    }
}

// Stores the double's 64-bit pattern, low word at target and high word at target + 1; with IEEE
// 754 doubles, 1 gives 0 and 1072693248. Needs both tags 0 and 1.
void CalcCmdExecutor::intToReal()
{
    bool hasTarget = false, hasValue = false;
    uint32_t target = 0;
    int32_t value = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0) {
            target = static_cast<uint32_t>(reader_->readInt());
            hasTarget = true;
        } else if (tag == 1) {
            value = reader_->readInt();
            hasValue = true;
        } else {
            reader_->skipExpression();
        }
    }
    if (!hasTarget || !hasValue)
        return;
    double d = static_cast<double>(value);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    variables_->setInt(target, static_cast<int32_t>(static_cast<uint32_t>(bits)));
    variables_->setInt(target + 1, static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

// Mode 0 truncates, 1 floors, 2 ceils: 3.7 gives 3, 3, 4 and -3.7 gives -3, -4, -3.
void CalcCmdExecutor::realToInt()
{
    bool hasTarget = false, hasValue = false, hasFlag = false;
    uint32_t target = 0, flag = 0;
    double value = 0;
    int32_t mode = 0;
    int32_t nanValue = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: target = static_cast<uint32_t>(reader_->readInt()); hasTarget = true; break;
        case 1: value = reader_->readReal(); hasValue = true; break;
        case 2: mode = reader_->readInt(); break;
        case 3: flag = static_cast<uint32_t>(reader_->readInt()); hasFlag = true; break;
        case 4: nanValue = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!hasTarget || !hasValue)
        return;
    bool overflow = false;
    int32_t result;
    if (value >= -2147483648.0 && value <= 2147483647.0) {
        // An unknown rounding mode gives 0.
        switch (mode) {
        case 0: result = static_cast<int32_t>(std::trunc(value)); break;
        case 1: result = static_cast<int32_t>(std::floor(value)); break;
        case 2: result = static_cast<int32_t>(std::ceil(value)); break;
        default: result = 0; break;
        }
    } else {
        // Out-of-range values clamp, 3e9 giving INT32_MAX; NaN fails every comparison, so it gets
        // the tag 4 value. Either way overflow goes to the flag slot when tag 3 was read.
        overflow = true;
        result = value > 2147483647.0 ? INT32_MAX : value < -2147483648.0 ? INT32_MIN : nanValue;
    }
    variables_->setInt(target, result);
    if (hasFlag)
        variables_->setFlag(flag, overflow);
}

} // namespace qel

/*
 * Runs compiled postfix expressions. evaluate reads one opcode byte at a time: bytes below 0x80
 * push literals or variable references through operand, bytes from 0x80 pop and push through
 * operation, and 0xFF ends the expression successfully and deactivates the evaluator until
 * setCode. Values sit on a tagged stack, and string values keep their text on a parallel strings_
 * stack, matched by order; references are resolved through VariableManager when popped. measure
 * walks the same bytes without running them to find the expression length in consumed_. Callers
 * then take the result with popInt, popReal or popString.
 */
#include "script/ExpressionEvaluator.h"

#include "script/ScriptError.h"
#include "script/VariableManager.h"

#include <cstring>

namespace qel {

namespace {

// Little-endian. Example: bytes 0x34 0x12 with n 2 give 0x1234.
uint32_t readLE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int k = 0; k < n; ++k)
        v |= uint32_t(p[k]) << (8 * k);
    return v;
}

// Reinterprets the bits, so 0xFFFFFFFF becomes -1.
int32_t wrap(uint32_t v)
{
    return static_cast<int32_t>(v);
}

} // namespace

ExpressionEvaluator::ExpressionEvaluator(VariableManager* variables) : variables_(variables)
{
    values_.reserve(256);
    strings_.reserve(16);
}

int32_t ExpressionEvaluator::realToInt(double d)
{
    // Written as a negated range test so NaN fails it too. -2147483648.5 still truncates to
    // INT32_MIN; 2147483648.0 is out of range.
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

void ExpressionEvaluator::setCode(const uint8_t* code, uint32_t size, int32_t position)
{
    code_ = code;
    // A null code gets size 0, so every fetch fails.
    size_ = code ? size : 0;
    pc_ = position;
    start_ = position;
    active_ = code != nullptr;
    consumed_ = 0;
}

bool ExpressionEvaluator::fetch(uint32_t n, const uint8_t*& bytes)
{
    // pc_ is 64-bit, so pc_ + n cannot wrap. Example: pc 10, size 12, n 4 gives 14 > 12, a failure
    // that leaves pc and consumed unchanged.
    if (pc_ < 0 || pc_ + n > size_)
        return false;
    bytes = code_ + pc_;
    pc_ += n;
    consumed_ += int32_t(n);
    return true;
}

bool ExpressionEvaluator::push(int32_t kind, int32_t i)
{
    if (values_.size() >= kMaxStackEntries)
        return false;
    Value v;
    v.kind = kind;
    v.r = 0.0;
    v.i = i;
    values_.push_back(v);
    return true;
}

// Only the real member of the union is set here.
bool ExpressionEvaluator::pushReal(double r)
{
    if (values_.size() >= kMaxStackEntries)
        return false;
    Value v;
    v.kind = Real;
    v.r = r;
    values_.push_back(v);
    return true;
}

bool ExpressionEvaluator::pushString(std::string text)
{
    // Written as a subtraction so the sum cannot overflow; stringBytes_ never exceeds
    // kMaxStringBytes.
    if (text.size() > kMaxStringBytes - stringBytes_)
        return false;
    // The text is stored only after its entry is pushed, which keeps the two stacks in step.
    if (!push(String, 0))
        return false;
    stringBytes_ += text.size();
    strings_.push_back(std::move(text));
    return true;
}

std::string ExpressionEvaluator::popStringEntry()
{
    if (strings_.empty())
        return std::string();
    std::string text = std::move(strings_.back());
    strings_.pop_back();
    stringBytes_ -= text.size();
    return text;
}

// References are resolved into the value and their slot is kept, so assignment and increment can
// write back. Plain values leave slot at 0xFFFFFFFF.
bool ExpressionEvaluator::popValue(Popped& out)
{
    if (values_.empty())
        return false;
    const Value v = values_.back();
    values_.pop_back();
    out.kind = v.kind;
    switch (v.kind) {
    case Int:
        out.i = v.i;
        break;
    case Real:
        out.r = v.r;
        break;
    case String:
        out.text = popStringEntry();
        break;
    case IntRef:
        out.slot = uint32_t(v.i);
        out.i = variables_->getInt(out.slot);
        break;
    case FlagRef:
        out.slot = uint32_t(v.i);
        out.i = variables_->getFlag(out.slot) ? 1 : 0;
        break;
    case StringRef:
        out.slot = uint32_t(v.i);
        out.text = variables_->getString(out.slot);
        break;
    case RealRef:
        out.slot = uint32_t(v.i);
        out.r = variables_->getReal(out.slot);
        break;
    default:
        return false;
    }
    return true;
}

int32_t ExpressionEvaluator::popInt()
{
    if (values_.empty())
        return 0;
    const Value v = values_.back();
    values_.pop_back();
    switch (v.kind) {
    case Int:
        return v.i;
    case IntRef:
        return variables_->getInt(uint32_t(v.i));
    case FlagRef:
        return variables_->getFlag(uint32_t(v.i)) ? 1 : 0;
    case Real:
        return realToInt(v.r);
    case RealRef:
        return realToInt(variables_->getReal(uint32_t(v.i)));
    case String:
        // The text is popped too, so the string stack stays matched with the value stack.
        popStringEntry();
        return 0;
    default:
        return 0;
    }
}

double ExpressionEvaluator::popReal()
{
    if (values_.empty())
        return 0.0;
    const Value v = values_.back();
    values_.pop_back();
    switch (v.kind) {
    case Real:
        return v.r;
    case RealRef:
        return variables_->getReal(uint32_t(v.i));
    case Int:
        // The int is read as unsigned, so -1 becomes 4294967295.0.
        return double(uint32_t(v.i));
    case IntRef:
        return double(uint32_t(variables_->getInt(uint32_t(v.i))));
    case FlagRef:
        return variables_->getFlag(uint32_t(v.i)) ? 1.0 : 0.0;
    case String:
        popStringEntry();
        return 0.0;
    default:
        return 0.0;
    }
}

std::string ExpressionEvaluator::popString()
{
    if (values_.empty())
        return std::string();
    const Value v = values_.back();
    values_.pop_back();
    if (v.kind == String) {
        return popStringEntry();
    }
    if (v.kind == StringRef)
        return variables_->getString(uint32_t(v.i));
    // Non-string values are dropped and give an empty string.
    return std::string();
}

bool ExpressionEvaluator::jump(int32_t n)
{
    // Compiled skips stay inside their own expression: never before its start.
    const int64_t target = pc_ + n;
    // The target counts from the byte after the count operand and must lie in [start_, size_).
    if (target < start_ || target >= int64_t(size_))
        return false;
    pc_ = target;
    // Unsigned addition lets a backward jump lower consumed_.
    consumed_ = int32_t(uint32_t(consumed_) + uint32_t(n));
    return true;
}

bool ExpressionEvaluator::operand(uint8_t op)
{
    const uint8_t* p = nullptr;
    switch (op) {
    case 0x01:
        return fetch(4, p) && push(Int, wrap(readLE(p, 4)));
    case 0x02:
        // Sign-extended. Example: bytes 0xFE 0xFF give -2.
        return fetch(2, p) && push(Int, int16_t(readLE(p, 2)));
    case 0x03:
        return fetch(1, p) && push(Int, int8_t(p[0]));
    case 0x04: {
        if (!fetch(4, p))
            return false;
        const uint32_t n = readLE(p, 4);
        // A length past the end of the code fails here.
        if (!fetch(n, p))
            return false;
        return pushString(std::string(reinterpret_cast<const char*>(p), n));
    }
    case 0x05: {
        if (!fetch(8, p))
            return false;
        double d;
        std::memcpy(&d, p, 8);
        return pushReal(d);
    }
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
        // 0x10-0x13 push IntRef, FlagRef, StringRef and RealRef with the slot number.
        return fetch(4, p) && push(IntRef + (op - 0x10), wrap(readLE(p, 4)));
    default:
        return false;
    }
}

bool ExpressionEvaluator::operation(uint8_t op)
{
    Popped x, l, r;
    switch (op) {
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: {
        if (!popValue(x))
            return false;
        // 0x80 and 0x82 add 1; 0x81 and 0x83 add 0xFFFFFFFF, which subtracts 1. Example: x = 5
        // with 0x81 stores 4 and pushes 5 (the old value); 0x83 would push 4.
        const int32_t changed = wrap(uint32_t(x.i) + ((op == 0x80 || op == 0x82) ? 1u : 0xFFFFFFFFu));
        variables_->setInt(x.slot, changed);
        return push(Int, op <= 0x81 ? x.i : changed);
    }
    case 0x84:
    case 0x85:
    case 0x86:
        // 0x84-0x86 turn the popped int into an IntRef, FlagRef or StringRef slot.
        return popValue(x) && push(IntRef + (op - 0x84), x.i);
    case 0x87:
    case 0x88:
    case 0x89:
    case 0xD2:
        // Pushes the slot number as an int; a plain value yields -1, the default slot.
        return popValue(x) && push(Int, wrap(x.slot));
    case 0x8A:
        // Always fails after popping.
        popValue(x);
        return false;
    case 0x8B:
        // Unsigned negation, so INT32_MIN maps to itself.
        return popValue(x) && push(Int, wrap(0u - uint32_t(x.i)));
    case 0x8C:
        return popValue(x) && push(Int, x.i == 0 ? 1 : 0);
    case 0x8D:
        return popValue(x) && push(Int, ~x.i);
    case 0xD0:
        // An int operand leaves x.r at 0.0, so it pushes -0.0.
        return popValue(x) && pushReal(-x.r);
    case 0xD1:
        return popValue(x) && push(RealRef, x.i);
    case 0xC0: {
        if (values_.empty())
            return false;
        const Value top = values_.back();
        if (top.kind == String) {
            // A copied string counts against the same byte budget, so duplicating and joining
            // cannot grow without bound.
            if (!strings_.empty() && strings_.back().size() > kMaxStringBytes - stringBytes_)
                return false;
            std::string copy = strings_.empty() ? std::string() : strings_.back();
            return pushString(std::move(copy));
        }
        if (values_.size() >= kMaxStackEntries)
            return false;
        values_.push_back(top);
        return true;
    }
    case 0xC8:
        // Unconditional relative jump by the popped count.
        return popValue(x) && jump(x.i);
    case 0xB6:
    case 0xB7:
    case 0xB8:
    case 0xB9: {
        Popped length, stride, index, base;
        // Pops top first, so the code pushes base, index, stride, length in that order.
        if (!popValue(length) || !popValue(stride) || !popValue(index) || !popValue(base))
            return false;
        const int32_t kind = IntRef + (op - 0xB6);
        if (base.kind != kind) {
            reportScriptError("Array type mismatch.");
            return false;
        }
        // The unsigned comparison also rejects negative indexes.
        if (uint32_t(index.i) >= uint32_t(length.i)) {
            reportScriptError("Array index out of range.");
            return false;
        }
        // Example: base 100, index 2, stride 3, length 5 give slot 106.
        return push(kind, wrap(base.slot + uint32_t(index.i) * uint32_t(stride.i)));
    }
    default:
        break;
    }

    // The rest take two operands: R on top, L below.
    if (!popValue(r) || !popValue(l))
        return false;
    // Unsigned copies make +, -, * and << wrap instead of overflowing.
    const uint32_t a = uint32_t(l.i), b = uint32_t(r.i);
    switch (op) {
    case 0x8E:
        return push(Int, wrap(a * b));
    case 0x8F:
        // Division by zero yields 0, and INT32_MIN / -1 yields INT32_MIN rather than trapping.
        if (r.i == 0)
            return push(Int, 0);
        if (l.i == INT32_MIN && r.i == -1)
            return push(Int, INT32_MIN);
        return push(Int, l.i / r.i);
    case 0x90:
        // Dividing by -1 always leaves remainder 0, and this also avoids INT32_MIN % -1.
        if (r.i == 0 || r.i == -1)
            return push(Int, 0);
        return push(Int, l.i % r.i);
    case 0x91:
        return push(Int, wrap(a + b));
    case 0x92:
        // R was popped first, yet L's text comes first, keeping source order.
        return pushString(std::move(l.text) + r.text);
    case 0x93:
        return push(Int, wrap(a - b));
    case 0x94:
        return push(Int, wrap(a << (b & 31)));
    case 0x95:
        return push(Int, l.i >> (b & 31));
    case 0x96:
        return push(Int, l.i < r.i);
    case 0x97:
        return push(Int, l.text < r.text);
    case 0x98:
        return push(Int, l.i > r.i);
    case 0x99:
        return push(Int, l.text > r.text);
    case 0x9A:
        return push(Int, l.i <= r.i);
    case 0x9B:
        return push(Int, l.text <= r.text);
    case 0x9C:
        return push(Int, l.i >= r.i);
    case 0x9D:
        return push(Int, l.text >= r.text);
    case 0x9E:
        return push(Int, l.i == r.i);
    case 0x9F:
        return push(Int, l.text == r.text);
    case 0xA0:
        return push(Int, l.i != r.i);
    case 0xA1:
        return push(Int, l.text != r.text);
    case 0xA2:
        return push(Int, wrap(a & b));
    case 0xA3:
        return push(Int, wrap(a ^ b));
    case 0xA4:
        return push(Int, wrap(a | b));
    case 0xA5:
        return push(Int, l.i != 0 && r.i != 0);
    case 0xA6:
        return push(Int, l.i != 0 || r.i != 0);
    case 0xA7:
        // The result is a reference to L, so a further operation reads the stored value.
        if (!push(IntRef, wrap(l.slot)))
            return false;
        variables_->setInt(l.slot, r.i);
        return true;
    case 0xA8:
        if (!push(FlagRef, wrap(l.slot)))
            return false;
        variables_->setFlag(l.slot, r.i != 0);
        return true;
    case 0xA9:
        if (!push(StringRef, wrap(l.slot)))
            return false;
        variables_->setString(l.slot, r.text);
        return true;
    case 0xDE:
        if (!push(RealRef, wrap(l.slot)))
            return false;
        variables_->setReal(l.slot, r.r);
        return true;
    case 0xB5:
        // L is popped and dropped; R is pushed back, and a reference stays a reference.
        switch (r.kind) {
        case Real:
            return pushReal(r.r);
        case String:
            return pushString(std::move(r.text));
        case Int:
            return push(Int, r.i);
        default:
            return push(r.kind, wrap(r.slot));
        }
    case 0xC9:
        // L is the condition, R the count.
        return l.i == 0 || jump(r.i);
    case 0xD4:
        return pushReal(l.r * r.r);
    case 0xD5:
        return pushReal(l.r / r.r);
    case 0xD6:
        return pushReal(l.r + r.r);
    case 0xD7:
        return pushReal(l.r - r.r);
    case 0xD8:
        return push(Int, l.r < r.r);
    case 0xD9:
        return push(Int, l.r > r.r);
    case 0xDA:
        return push(Int, l.r <= r.r);
    case 0xDB:
        return push(Int, l.r >= r.r);
    case 0xDC:
        return push(Int, l.r == r.r);
    case 0xDD:
        return push(Int, l.r != r.r);
    default:
        return false;
    }
}

bool ExpressionEvaluator::evaluate()
{
    if (!active_)
        return false;
    values_.clear();
    strings_.clear();
    stringBytes_ = 0;
    // Every step consumes at least one byte, so a walk that only moves forward
    // ends within the bytes after its start.
    const int64_t maxSteps = (int64_t(size_) - start_) + kMaxLoopSteps;
    for (int64_t steps = 0; steps < maxSteps; ++steps) {
        const uint8_t* p = nullptr;
        if (!fetch(1, p))
            return false;
        const uint8_t op = *p;
        if (op == 0xFF) {
            active_ = false;
            return true;
        }
        if (!(op < 0x80 ? operand(op) : operation(op)))
            return false;
    }
    // Running out of steps means a loop that never reached 0xFF.
    return false;
}

// Operation bytes count as one byte each and jumps are not followed, so this yields the
// straight-line length. The value stack is untouched.
bool ExpressionEvaluator::measure()
{
    if (!active_)
        return false;
    for (;;) {
        const uint8_t* p = nullptr;
        if (!fetch(1, p))
            return false;
        const uint8_t op = *p;
        if (op == 0xFF) {
            active_ = false;
            return true;
        }
        if (op >= 0x80)
            continue;
        uint32_t n;
        switch (op) {
        case 0x01:
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x13:
            n = 4;
            break;
        case 0x02:
            n = 2;
            break;
        case 0x03:
            n = 1;
            break;
        case 0x05:
            n = 8;
            break;
        case 0x04:
            if (!fetch(4, p))
                return false;
            n = readLE(p, 4);
            break;
        default:
            return false;
        }
        if (!fetch(n, p))
            return false;
    }
}

} // namespace qel

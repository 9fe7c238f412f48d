/*
 * Builds scenario code in two layers: Expr collects one postfix expression's bytes along with the
 * offsets of its label operands, and ScriptAssembler appends text, commands and expressions into
 * one code stream. Label operands are written as zeros and recorded as (offset, name) fixups. Each
 * append shifts those offsets by the length of the bytes already in front. finish() then patches
 * in the offsets of labels defined with label(). As a result, a label may be referenced before it
 * is defined, as long as it is defined before finish() runs.
 */
#include "tools/writers/ScriptAssembler.h"

#include "compat/win32/codepage.h"

#include <cstring>
#include <stdexcept>

namespace writers {

namespace {

// Writes the low n bytes of v in little-endian order and drops any higher bits, so values are
// truncated to the given width.
void putLE(std::string& out, uint64_t v, int n)
{
    for (int k = 0; k < n; ++k)
        out.push_back(char(uint8_t(v >> (8 * k))));
}

} // namespace

Expr Expr::label(const std::string& name)
{
    // The fixup offset is recorded after the 0x01 byte, so it points at the four zero bytes that
    // finish() later overwrites.
    Expr e;
    e.bytes_.push_back(char(0x01));
    e.fixups_.emplace_back(e.bytes_.size(), name);
    putLE(e.bytes_, 0, 4);
    return e;
}

Expr& Expr::pushInt(int32_t v)
{
    // Example: 100 takes two bytes (0x03, 0x64), 200 takes three (0x02, 0xC8, 0x00) and 40000
    // takes five.
    if (v >= -128 && v <= 127)
        return pushI8(int8_t(v));
    if (v >= -32768 && v <= 32767)
        return pushI16(int16_t(v));
    return pushI32(v);
}

Expr& Expr::pushI8(int8_t v)
{
    bytes_.push_back(char(0x03));
    putLE(bytes_, uint8_t(v), 1);
    return *this;
}

Expr& Expr::pushI16(int16_t v)
{
    bytes_.push_back(char(0x02));
    putLE(bytes_, uint16_t(v), 2);
    return *this;
}

Expr& Expr::pushI32(int32_t v)
{
    bytes_.push_back(char(0x01));
    putLE(bytes_, uint32_t(v), 4);
    return *this;
}

Expr& Expr::pushReal(double v)
{
    // Stores the double's raw bit pattern in 8 little-endian bytes, so the value is not converted.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bytes_.push_back(char(0x05));
    putLE(bytes_, bits, 8);
    return *this;
}

Expr& Expr::pushStr(const std::string& s)
{
    bytes_.push_back(char(0x04));
    // The length is a 4-byte count and is not followed by a terminator, so the reader depends on
    // this count.
    putLE(bytes_, s.size(), 4);
    bytes_ += s;
    return *this;
}

Expr& Expr::ref(uint8_t operand, uint32_t slot)
{
    bytes_.push_back(char(operand));
    putLE(bytes_, slot, 4);
    return *this;
}

Expr& Expr::append(const Expr& other)
{
    // The other expression's fixups are shifted by the current length before its bytes are
    // appended; if this order were reversed, they would point 4 bytes per label too far.
    for (const auto& [at, name] : other.fixups_)
        fixups_.emplace_back(bytes_.size() + at, name);
    bytes_ += other.bytes_;
    return *this;
}

Expr Expr::assignInt(uint32_t slot, const Expr& value)
{
    return Expr::intRef(slot).append(value).op(Op::AssignInt);
}

Expr Expr::assignFlag(uint32_t slot, const Expr& value)
{
    return Expr::flagRef(slot).append(value).op(Op::AssignFlag);
}

Expr Expr::assignStr(uint32_t slot, const Expr& value)
{
    return Expr::strRef(slot).append(value).op(Op::AssignStr);
}

Expr Expr::assignReal(uint32_t slot, const Expr& value)
{
    return Expr::realRef(slot).append(value).op(Op::AssignReal);
}

Expr Expr::binary(const Expr& l, Op o, const Expr& r)
{
    Expr e = l;
    e.append(r).op(o);
    return e;
}

Expr Expr::element(const Expr& base, const Expr& index, int32_t stride, int32_t length, Op o)
{
    Expr e = base;
    e.append(index).pushInt(stride).pushInt(length).op(o);
    return e;
}

Expr Expr::conditional(const Expr& cond, const Expr& a, const Expr& b)
{
    // cond, not, n1, C9, a, n2, C8, b: a false condition skips to b; a falls over b.
    Expr skipB = Expr::i(int32_t(b.size())).op(Op::Skip);
    Expr e = cond;
    e.op(Op::Not).pushInt(int32_t(a.size() + skipB.size())).op(Op::SkipIf);
    e.append(a).append(skipB).append(b);
    return e;
}

ScriptAssembler& ScriptAssembler::text(const std::string& utf8)
{
    std::string bytes;
    // Throws when the text has no code page 932 form, so nothing is appended in that case.
    if (!compat::utf8ToCodePage(932, utf8, bytes))
        throw std::invalid_argument("text has no cp932 form: " + utf8);
    code_ += bytes;
    return *this;
}

ScriptAssembler& ScriptAssembler::cmd(uint16_t code, std::initializer_list<Param> params)
{
    return cmd(code, std::vector<Param>(params));
}

ScriptAssembler& ScriptAssembler::cmd(uint16_t code, const std::vector<Param>& params)
{
    code_.push_back(char(0x1B));
    putLE(code_, code, 2);
    // Each parameter is a tag byte followed by the expression with its own closing 0xFF; the final
    // 0xFF below closes the command.
    for (const auto& [tag, e] : params) {
        code_.push_back(char(tag));
        expr(e);
    }
    code_.push_back(char(0xFF));
    return *this;
}

ScriptAssembler& ScriptAssembler::expr(const Expr& e)
{
    // Shifts the expression's fixups by the current code length, so they become offsets into the
    // whole stream.
    for (const auto& [at, name] : e.labelFixups())
        fixups_.emplace_back(code_.size() + at, name);
    code_ += e.bytes();
    return *this;
}

ScriptAssembler& ScriptAssembler::label(const std::string& name)
{
    // A label marks the current end of the code. Defining the same name twice throws, whereas
    // sections() keeps duplicates.
    if (!labels_.emplace(name, offset()).second)
        throw std::invalid_argument("label defined twice: " + name);
    return *this;
}

ScriptAssembler& ScriptAssembler::section(const std::string& name)
{
    sections_.emplace_back(name, offset());
    return *this;
}

uint32_t ScriptAssembler::labelOffset(const std::string& name) const
{
    auto it = labels_.find(name);
    if (it == labels_.end())
        throw std::invalid_argument("unknown label: " + name);
    return it->second;
}

std::string ScriptAssembler::finish() const
{
    // Patches a copy and leaves code_ as it is, so finish() can be called repeatedly or after more
    // code is appended. The first fixup that names an undefined label throws.
    std::string out = code_;
    for (const auto& [at, name] : fixups_) {
        uint32_t target = labelOffset(name);
        for (int k = 0; k < 4; ++k)
            out[at + k] = char(uint8_t(target >> (8 * k)));
    }
    return out;
}

} // namespace writers

// Writer of scenario code: postfix expressions (Expr) and the code stream of
// text, commands, labels and section marks (ScriptAssembler). Used by the
// tests and by the demo generator; a mistake of the writer's user (text
// without a code page 932 form, a label defined twice or never) throws
// std::invalid_argument.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace writers {

// Operators of the expression machine, by name.
enum class Op : uint8_t {
    PostInc = 0x80, PostDec = 0x81, PreInc = 0x82, PreDec = 0x83,
    IntRefOf = 0x84, FlagRefOf = 0x85, StrRefOf = 0x86,
    SlotOf87 = 0x87, SlotOf88 = 0x88, SlotOf89 = 0x89, Fail8A = 0x8A,
    Neg = 0x8B, Not = 0x8C, BitNot = 0x8D,
    Mul = 0x8E, Div = 0x8F, Mod = 0x90, Add = 0x91, Concat = 0x92, Sub = 0x93,
    Shl = 0x94, Shr = 0x95,
    Lt = 0x96, StrLt = 0x97, Gt = 0x98, StrGt = 0x99, Le = 0x9A, StrLe = 0x9B,
    Ge = 0x9C, StrGe = 0x9D, Eq = 0x9E, StrEq = 0x9F, Ne = 0xA0, StrNe = 0xA1,
    BitAnd = 0xA2, BitXor = 0xA3, BitOr = 0xA4, And = 0xA5, Or = 0xA6,
    AssignInt = 0xA7, AssignFlag = 0xA8, AssignStr = 0xA9,
    Comma = 0xB5,
    IntElement = 0xB6, FlagElement = 0xB7, StrElement = 0xB8, RealElement = 0xB9,
    Dup = 0xC0, Skip = 0xC8, SkipIf = 0xC9,
    RealNeg = 0xD0, RealRefOf = 0xD1, SlotOfD2 = 0xD2,
    RealMul = 0xD4, RealDiv = 0xD5, RealAdd = 0xD6, RealSub = 0xD7,
    RealLt = 0xD8, RealGt = 0xD9, RealLe = 0xDA, RealGe = 0xDB, RealEq = 0xDC, RealNe = 0xDD,
    AssignReal = 0xDE,
};

// A postfix expression without its closing 0xFF (added by bytes() and by the assembler).
class Expr {
public:
    Expr() = default;

    // Int literal in the smallest of the 0x03, 0x02, 0x01 forms.
    static Expr i(int32_t v) { return Expr().pushInt(v); }
    static Expr real(double v) { return Expr().pushReal(v); }
    static Expr str(const std::string& bytes) { return Expr().pushStr(bytes); }
    static Expr intRef(uint32_t slot) { return Expr().ref(0x10, slot); }
    static Expr flagRef(uint32_t slot) { return Expr().ref(0x11, slot); }
    static Expr strRef(uint32_t slot) { return Expr().ref(0x12, slot); }
    static Expr realRef(uint32_t slot) { return Expr().ref(0x13, slot); }
    // 0x01 with the label's offset, fixed up when the code is finished.
    static Expr label(const std::string& name);
    static Expr raw(const std::string& bytes) { return Expr().append(bytes); }

    // Composites.
    static Expr assignInt(uint32_t slot, const Expr& value);
    static Expr assignFlag(uint32_t slot, const Expr& value);
    static Expr assignStr(uint32_t slot, const Expr& value);
    static Expr assignReal(uint32_t slot, const Expr& value);
    static Expr binary(const Expr& l, Op op, const Expr& r);
    // base ref, index, stride, length, then the element operator of the base's kind.
    static Expr element(const Expr& base, const Expr& index, int32_t stride, int32_t length, Op op);
    // cond ? a : b, built with 0xC9 and 0xC8.
    static Expr conditional(const Expr& cond, const Expr& a, const Expr& b);

    Expr& pushInt(int32_t v);
    Expr& pushI8(int8_t v);
    Expr& pushI16(int16_t v);
    Expr& pushI32(int32_t v);
    Expr& pushReal(double v);
    Expr& pushStr(const std::string& bytes);
    Expr& ref(uint8_t operand, uint32_t slot);
    Expr& op(Op o) { bytes_.push_back(char(uint8_t(o))); return *this; }
    Expr& append(const std::string& raw) { bytes_ += raw; return *this; }
    Expr& append(const Expr& other);

    // Bytes without and with the closing 0xFF (label operands left at 0).
    const std::string& body() const { return bytes_; }
    std::string bytes() const { return bytes_ + char(0xFF); }
    size_t size() const { return bytes_.size(); }
    const std::vector<std::pair<size_t, std::string>>& labelFixups() const { return fixups_; }

private:
    std::string bytes_;
    std::vector<std::pair<size_t, std::string>> fixups_;
};

using Param = std::pair<uint8_t, Expr>;

class ScriptAssembler {
public:
    // Text given in UTF-8, stored in code page 932.
    ScriptAssembler& text(const std::string& utf8);
    ScriptAssembler& textBytes(const std::string& bytes) { return raw(bytes); }
    ScriptAssembler& end() { code_.push_back(char(0x1A)); return *this; }
    // 0x1B, u16 code, {tag, expression}..., 0xFF.
    ScriptAssembler& cmd(uint16_t code, std::initializer_list<Param> params = {});
    ScriptAssembler& cmd(uint16_t code, const std::vector<Param>& params);
    ScriptAssembler& label(const std::string& name);
    ScriptAssembler& section(const std::string& name);
    ScriptAssembler& raw(const std::string& bytes) { code_ += bytes; return *this; }
    ScriptAssembler& expr(const Expr& e);

    uint32_t offset() const { return static_cast<uint32_t>(code_.size()); }
    uint32_t labelOffset(const std::string& name) const;
    const std::vector<std::pair<std::string, uint32_t>>& sections() const { return sections_; }

    // The plain code with every label operand fixed up; an unknown label throws.
    std::string finish() const;

private:
    std::string code_;
    std::map<std::string, uint32_t> labels_;
    std::vector<std::pair<size_t, std::string>> fixups_;
    std::vector<std::pair<std::string, uint32_t>> sections_;
};

} // namespace writers

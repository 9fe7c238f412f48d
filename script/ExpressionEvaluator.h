// The postfix machine of compiled expressions: typed values and variable
// references on a stack, strings on a stack of their own. Every read is bounded
// by the code. Without backward skips an evaluation takes at most one step per
// byte; skips that loop back get a fixed allowance of further steps, after which
// the evaluation fails (a looping expression that reports on every pass would
// otherwise flood the report facility).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class VariableManager;

class ExpressionEvaluator {
public:
    enum ValueKind : int32_t {
        Int = 0,
        Real = 1,
        String = 2,
        IntRef = 3,
        FlagRef = 4,
        StringRef = 5,
        RealRef = 6,
    };

    static constexpr uint32_t kMaxLoopSteps = 4096;
    static constexpr size_t kMaxStackEntries = 65536;
    // All strings on the stack together; a copy or concatenation past it fails
    // the evaluation (duplicating and joining doubles a text on every pass).
    static constexpr size_t kMaxStringBytes = size_t(4) << 20;

    explicit ExpressionEvaluator(VariableManager* variables);

    // The expression starting at position inside code[0, size); consumed restarts at 0.
    void setCode(const uint8_t* code, uint32_t size, int32_t position);
    bool evaluate();
    bool measure();
    // Bytes looked at by the last evaluate or measure (up to and including a failing byte).
    int32_t getConsumed() const { return consumed_; }

    int32_t popInt();
    double popReal();
    std::string popString();

    size_t getStackSize() const { return values_.size(); }

    // The int a real becomes: truncated toward zero; NaN or outside the i32 range give INT32_MIN.
    static int32_t realToInt(double d);

private:
    struct Value {
        int32_t kind;
        union {
            int32_t i;
            double r;
        };
    };
    static_assert(sizeof(Value) == 16);

    struct Popped {
        int32_t kind = Int;
        uint32_t slot = 0xFFFFFFFFu;
        int32_t i = 0;
        double r = 0.0;
        std::string text;
    };

    bool fetch(uint32_t n, const uint8_t*& bytes);
    bool operand(uint8_t op);
    bool operation(uint8_t op);
    bool popValue(Popped& v);
    bool push(int32_t kind, int32_t i);
    bool pushReal(double r);
    bool pushString(std::string text);
    std::string popStringEntry();
    bool jump(int32_t n);

    VariableManager* variables_;
    std::vector<Value> values_;
    std::vector<std::string> strings_;
    size_t stringBytes_ = 0;
    const uint8_t* code_ = nullptr;
    uint32_t size_ = 0;
    int64_t pc_ = 0;
    int64_t start_ = 0;
    bool active_ = false;
    int32_t consumed_ = 0;
};

} // namespace qel

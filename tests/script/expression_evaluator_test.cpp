// Expression evaluator: every operand and operator class, measuring, bounds.
#include "script/ExpressionEvaluator.h"
#include "tests/support/ScriptRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

using namespace testsupport;
using qel::ExpressionEvaluator;

namespace {

// Builds the variable layout that every Fixture shares: groups named "i", "f" and "s" with the
// counts 16, 8 and 8. The slot constants below and the array rows index into these groups.
ZetBuilder variablesScenario()
{
    ZetBuilder b;
    b.intGroup("i", 16);
    b.flagGroup("f", 8);
    b.stringGroup("s", 8);
    return b;
}

struct Fixture {
    // The rig is constructed before the evaluator because members initialise in declaration order,
    // not in the order of this list. So rig.variables already exists when eval receives it.
    // Swapping the two member declarations would hand eval a pointer that is not yet set.
    Fixture() : rig(variablesScenario()), eval(rig.variables.get()) {}

    // Copies the bytes into the member before passing a pointer to them, so the buffer outlives
    // the caller's temporary. Evaluation starts at position 0, and the result of evaluate is
    // returned unchanged.
    bool run(const std::string& bytes)
    {
        code = bytes;
        eval.setCode(reinterpret_cast<const uint8_t*>(code.data()), uint32_t(code.size()), 0);
        return eval.evaluate();
    }

    // Runs the same setup as run but calls measure instead of evaluate, and fails the test if
    // measure reports failure. It returns the consumed count so that callers can compare it with
    // the count from evaluation.
    int32_t measured(const std::string& bytes)
    {
        code = bytes;
        eval.setCode(reinterpret_cast<const uint8_t*>(code.data()), uint32_t(code.size()), 0);
        EXPECT_TRUE(eval.measure());
        return eval.getConsumed();
    }

    ScriptRig rig;
    ExpressionEvaluator eval;
    // Owns the bytes the evaluator points into. Each run or measured call reassigns it, so a
    // pointer from an earlier setCode is only valid until the next call.
    std::string code;
};

using Result = std::variant<int32_t, double, std::string>;

// One table case: the expression to encode, whether evaluation must succeed, the expected top of
// stack and an optional report text. The alternative held in result decides whether popInt,
// popReal or popString reads it. A null report means no report may appear at all.
struct Row {
    const char* name;
    Expr expr;
    bool ok;
    Result result;
    const char* report = nullptr;
};

// Slot numbers used by the variable rows: I0 and I5 are passed to the int and real assignments, F1
// to the flag assignment and S2 to the string assignment.
constexpr uint32_t I0 = 0, I5 = 5, F1 = 1, S2 = 2;
// In the rows that use it, every ordered comparison and == involving NaN yields 0, and only !=
// yields 1.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Always uses the 32-bit push, so values such as INT32_MIN and INT32_MAX are encoded in full
// whatever encoding E::i would choose.
Expr i32(int32_t v)
{
    return Expr().pushI32(v);
}

// Each row builds its own expression, and the Table test runs each one in a fresh Fixture, so
// assignments made in one row are never visible in the next.
std::vector<Row> rows()
{
    using E = Expr;
    using O = testsupport::Op;
    // Worked values from the rows. "and or xor" gives 12 & 10 = 8 and 1 ^ 3 = 2, then 8 | 2 = 10.
    // "1 << 33" uses 33 & 31 = 1, so the result is 2. "-7 / 2" and "-7 % 2" truncate toward zero,
    // giving -3 and -1. "real arithmetic" computes 1.5 + 2.0 = 3.5 and 1.0 / 4.0 = 0.25, then 3.5
    // - 0.25 = 3.25.
    return {
        // Operands.
        {"i8 -1 as int", E::raw("\x03\xFF"), true, int32_t(-1)},
        {"i8 -1 as real", E::raw("\x03\xFF"), true, 4294967295.0},
        {"i16", E().pushI16(-300), true, int32_t(-300)},
        {"i32", i32(123456789), true, int32_t(123456789)},
        {"string with NUL", E::str(std::string("a\0b", 3)), true, std::string("a\0b", 3)},
        {"real", E::real(2.5), true, 2.5},
        {"real read as int truncates", E::real(2.75), true, int32_t(2)},
        {"negative real truncates toward zero", E::real(-2.75), true, int32_t(-2)},
        {"NaN read as int", E::real(kNaN), true, int32_t(INT32_MIN)},
        {"huge real read as int", E::real(1e10), true, int32_t(INT32_MIN)},
        {"int read as string", E::i(5), true, std::string()},
        {"string read as int", E::str("12"), true, int32_t(0)},
        {"operand 0x00 fails", E::raw(std::string("\0", 1)), false, int32_t(0)},
        {"operand 0x14 fails", E::raw("\x14"), false, int32_t(0)},
        // Integer arithmetic, wrapping at 32 bits.
        {"7 / 0", E::binary(i32(7), O::Div, i32(0)), true, int32_t(0)},
        {"7 % 0", E::binary(i32(7), O::Mod, i32(0)), true, int32_t(0)},
        {"-7 / 2", E::binary(E::i(-7), O::Div, E::i(2)), true, int32_t(-3)},
        {"-7 % 2", E::binary(E::i(-7), O::Mod, E::i(2)), true, int32_t(-1)},
        {"INT_MIN / -1", E::binary(i32(INT32_MIN), O::Div, E::i(-1)), true, int32_t(INT32_MIN)},
        {"INT_MIN % -1", E::binary(i32(INT32_MIN), O::Mod, E::i(-1)), true, int32_t(0)},
        {"INT_MAX + 1", E::binary(i32(INT32_MAX), O::Add, E::i(1)), true, int32_t(INT32_MIN)},
        {"INT_MIN - 1", E::binary(i32(INT32_MIN), O::Sub, E::i(1)), true, int32_t(INT32_MAX)},
        {"INT_MAX * 2", E::binary(i32(INT32_MAX), O::Mul, E::i(2)), true, int32_t(-2)},
        {"negate INT_MIN", i32(INT32_MIN).op(O::Neg), true, int32_t(INT32_MIN)},
        {"1 << 33 uses the low 5 bits", E::binary(E::i(1), O::Shl, E::i(33)), true, int32_t(2)},
        {"1 << 31", E::binary(E::i(1), O::Shl, E::i(31)), true, int32_t(INT32_MIN)},
        {"-16 >> 2 is arithmetic", E::binary(E::i(-16), O::Shr, E::i(2)), true, int32_t(-4)},
        {"not 0", E::i(0).op(O::Not), true, int32_t(1)},
        {"not 5", E::i(5).op(O::Not), true, int32_t(0)},
        {"bitwise not", E::i(0).op(O::BitNot), true, int32_t(-1)},
        {"and or xor", E::binary(E::binary(E::i(12), O::BitAnd, E::i(10)), O::BitOr,
                                  E::binary(E::i(1), O::BitXor, E::i(3))), true, int32_t(10)},
        {"logical and", E::binary(E::i(2), O::And, E::i(0)), true, int32_t(0)},
        {"logical or", E::binary(E::i(0), O::Or, E::i(-3)), true, int32_t(1)},
        {"signed <", E::binary(E::i(-1), O::Lt, E::i(1)), true, int32_t(1)},
        {">", E::binary(E::i(-1), O::Gt, E::i(1)), true, int32_t(0)},
        {"<=", E::binary(E::i(1), O::Le, E::i(1)), true, int32_t(1)},
        {">=", E::binary(E::i(0), O::Ge, E::i(1)), true, int32_t(0)},
        {"==", E::binary(E::i(4), O::Eq, E::i(4)), true, int32_t(1)},
        {"!=", E::binary(E::i(4), O::Ne, E::i(4)), true, int32_t(0)},
        {"int op on a real sees 0", E::binary(E::real(5.0), O::Add, E::i(1)), true, int32_t(1)},
        // Strings: byte-wise unsigned, then length.
        {"concat", E::binary(E::str("ab"), O::Concat, E::str("cd")), true, std::string("abcd")},
        {"dup + concat doubles a text", E::str("ab").op(O::Dup).op(O::Concat), true, std::string("abab")},
        {"string < unsigned bytes", E::binary(E::str("a"), O::StrLt, E::str("\x81")), true, int32_t(1)},
        {"prefix is smaller", E::binary(E::str("ab"), O::StrLt, E::str("abc")), true, int32_t(1)},
        {"string >", E::binary(E::str("b"), O::StrGt, E::str("a")), true, int32_t(1)},
        {"string <=", E::binary(E::str("b"), O::StrLe, E::str("a")), true, int32_t(0)},
        {"string >=", E::binary(E::str("a"), O::StrGe, E::str("a")), true, int32_t(1)},
        {"string ==", E::binary(E::str("a"), O::StrEq, E::str("a")), true, int32_t(1)},
        {"string !=", E::binary(E::str("a"), O::StrNe, E::str("a")), true, int32_t(0)},
        {"string op on an int sees empty text", E::binary(E::i(1), O::StrEq, E::str("")), true, int32_t(1)},
        // Reals.
        {"real times int is 0.0", E::binary(E::real(2.5), O::RealMul, E::i(3)), true, 0.0},
        {"real arithmetic", E::binary(E::binary(E::real(1.5), O::RealAdd, E::real(2.0)), O::RealSub,
                                      E::binary(E::real(1.0), O::RealDiv, E::real(4.0))), true, 3.25},
        {"real division by zero", E::binary(E::real(1.0), O::RealDiv, E::real(0.0)), true,
         std::numeric_limits<double>::infinity()},
        {"real negate", E::real(2.0).op(O::RealNeg), true, -2.0},
        {"real <", E::binary(E::real(1.0), O::RealLt, E::real(2.0)), true, int32_t(1)},
        {"NaN <", E::binary(E::real(kNaN), O::RealLt, E::real(1.0)), true, int32_t(0)},
        {"NaN >", E::binary(E::real(kNaN), O::RealGt, E::real(1.0)), true, int32_t(0)},
        {"NaN <=", E::binary(E::real(kNaN), O::RealLe, E::real(kNaN)), true, int32_t(0)},
        {"NaN >=", E::binary(E::real(1.0), O::RealGe, E::real(kNaN)), true, int32_t(0)},
        {"NaN ==", E::binary(E::real(kNaN), O::RealEq, E::real(kNaN)), true, int32_t(0)},
        {"NaN !=", E::binary(E::real(kNaN), O::RealNe, E::real(kNaN)), true, int32_t(1)},
        // Variables.
        {"assignment leaves an int reference", E::assignInt(I5, E::i(5)), true, int32_t(5)},
        {"chained assignment", E::assignInt(I0, E::assignInt(I5, E::i(9))), true, int32_t(9)},
        {"post-increment", E::binary(E::assignInt(I0, E::i(4)), O::Comma, E::intRef(I0).op(O::PostInc)), true,
         int32_t(4)},
        {"pre-decrement", E::binary(E::assignInt(I0, E::i(4)), O::Comma, E::intRef(I0).op(O::PreDec)), true,
         int32_t(3)},
        {"reference of a computed slot", E::binary(E::assignInt(I5, E::i(8)), O::Comma, E::i(5).op(O::IntRefOf)), true,
         int32_t(8)},
        {"slot of a reference", E::intRef(I5).op(O::SlotOf87), true, int32_t(5)},
        {"slot of a plain value", E::i(3).op(O::SlotOfD2), true, int32_t(-1)},
        {"flag assignment stores 1", E::assignFlag(F1, E::i(7)), true, int32_t(1)},
        {"flag reference as real", E::assignFlag(F1, E::i(1)), true, 1.0},
        {"string assignment", E::assignStr(S2, E::str("txt")), true, std::string("txt")},
        {"real assignment", E::assignReal(I0, E::real(-0.5)), true, -0.5},
        {"real reference of a computed slot", E::binary(E::assignReal(I0, E::real(6.5)), O::Comma, E::i(0).op(O::RealRefOf)),
         true, 6.5},
        {"comma keeps a reference", E::binary(E::i(1), O::Comma, E::assignInt(I5, E::i(2))), true, int32_t(2)},
        {"comma keeps a string", E::binary(E::i(1), O::Comma, E::str("z")), true, std::string("z")},
        {"array element", E::binary(E::assignInt(7, E::i(70)), O::Comma, E::element(E::intRef(3), E::i(2), 2, 3, O::IntElement)),
         true, int32_t(70)},
        {"string array element", E::element(E::strRef(0), E::i(1), 1, 2, O::StrElement).append(E::str("q")).op(O::AssignStr),
         true, std::string("q")},
        {"index -1", E::element(E::intRef(0), E::i(-1), 1, 4, O::IntElement), false, int32_t(0), "Array index out of range."},
        {"index equal to the length", E::element(E::intRef(0), E::i(4), 1, 4, O::IntElement), false, int32_t(0),
         "Array index out of range."},
        {"wrong base", E::element(E::intRef(0), E::i(0), 1, 4, O::StrElement), false, int32_t(0), "Array type mismatch."},
        {"plain base", E::element(E::i(0), E::i(0), 1, 4, O::RealElement), false, int32_t(0), "Array type mismatch."},
        // Plain values have no slot: nothing is stored, nothing reported.
        {"increment of a plain value", E::i(5).op(O::PostInc), true, int32_t(5)},
        {"assignment to a plain value", E::binary(E::i(5), O::AssignInt, E::i(7)), true, int32_t(0)},
        {"real assignment to a plain value", E::binary(E::i(5), O::AssignReal, E::real(7.0)), true, 0.0},
        // Control flow.
        {"conditional true", E::conditional(E::i(1), E::i(10), E::i(20)), true, int32_t(10)},
        {"conditional false", E::conditional(E::i(0), E::i(10), E::i(20)), true, int32_t(20)},
        {"conditional on strings", E::conditional(E::binary(E::str("a"), O::StrEq, E::str("b")), E::str("yes"), E::str("no")),
         true, std::string("no")},
        // Failures.
        {"0x8A fails", E::i(1).op(O::Fail8A).append(E::i(2)), false, int32_t(0)},
        {"unknown operator", E::binary(E::i(1), Op(0xAA), E::i(2)), false, int32_t(0)},
        {"pop from an empty stack", E().op(O::Add), false, int32_t(0)},
        {"dup of an empty stack", E().op(O::Dup), false, int32_t(0)},
    };
}

} // namespace

TEST(ExpressionEvaluator, Table)
{
    for (const Row& row : rows()) {
        // A fresh Fixture and ReportCapture per row keep both variable state and captured reports
        // apart between rows.
        Fixture f;
        ReportCapture reports;
        // Encoded once, so the same bytes feed evaluate, the length check and measure.
        const std::string bytes = row.expr.bytes();
        bool ok = f.run(bytes);
        EXPECT_EQ(ok, row.ok) << row.name;
        // Read before any pop and before measured runs, since measured calls setCode again on the
        // same evaluator.
        const int32_t consumed = f.eval.getConsumed();
        if (ok) {
            // The kind of pop is what exercises conversion. For example, the "i8 -1" operand is
            // expected as -1 through popInt but as a real through popReal.
            if (auto* i = std::get_if<int32_t>(&row.result))
                EXPECT_EQ(f.eval.popInt(), *i) << row.name;
            else if (auto* d = std::get_if<double>(&row.result))
                EXPECT_EQ(f.eval.popReal(), *d) << row.name;
            else
                EXPECT_EQ(f.eval.popString(), std::get<std::string>(row.result)) << row.name;
            // A successful run must consume the whole encoding, end mark included.
            EXPECT_EQ(consumed, int32_t(bytes.size())) << row.name;
            // Measuring the same bytes without evaluating them must count exactly as many bytes as
            // evaluation did.
            EXPECT_EQ(f.measured(bytes), consumed) << row.name;
        }
        // Rows without a report text must stay silent, and rows with one must produce exactly that
        // one text and nothing more.
        if (row.report)
            EXPECT_EQ(reports.texts(), std::vector<std::string>{row.report}) << row.name;
        else
            EXPECT_TRUE(reports.texts().empty()) << row.name;
    }
}

TEST(ExpressionEvaluator, SideEffectsReachTheVariables)
{
    Fixture f;
    auto& v = *f.rig.variables;
    // These runs share one Fixture, so each assignment persists into the next run and can be read
    // back through v.
    ASSERT_TRUE(f.run(Expr::assignInt(I5, Expr::i(5)).bytes()));
    EXPECT_EQ(v.getInt(I5), 5);
    ASSERT_TRUE(f.run(Expr::intRef(I5).op(Op::PostInc).bytes()));
    EXPECT_EQ(v.getInt(I5), 6);
    ASSERT_TRUE(f.run(Expr::intRef(I5).op(Op::PreDec).op(Op::PreDec).bytes()));
    EXPECT_EQ(v.getInt(I5), 5); // the second decrement works on a plain value
    ASSERT_TRUE(f.run(Expr::assignReal(2, Expr::real(1.5)).bytes()));
    EXPECT_EQ(v.getInt(2), 0);
    // The real stored at slot 2 is read back through int slots 2 and 3, so a real assignment spans
    // two int slots. The second word is compared as unsigned so that it is not interpreted as a
    // sign.
    EXPECT_EQ(uint32_t(v.getInt(3)), 0x3FF80000u);
    ASSERT_TRUE(f.run(Expr::assignStr(S2, Expr::str("hello")).bytes()));
    EXPECT_EQ(v.getString(S2), "hello");
    // Indexes the flag array based at slot 0 with index 3 and assigns 1 through the resulting
    // element reference. The flag at 3 must then be set.
    ASSERT_TRUE(f.run(Expr::element(Expr::flagRef(0), Expr::i(3), 1, 8, Op::FlagElement).append(Expr::i(1)).op(Op::AssignFlag).bytes()));
    EXPECT_TRUE(v.getFlag(3));

    // Plain values store nothing: static int 0 (high word of slot -1 + 1) stays.
    v.setInt(0, 77);
    ASSERT_TRUE(f.run(Expr::binary(Expr::i(-1), Op::AssignReal, Expr::real(3.0)).bytes()));
    ASSERT_TRUE(f.run(Expr::i(3).op(Op::PreInc).bytes()));
    ASSERT_TRUE(f.run(Expr::binary(Expr::i(0), Op::AssignInt, Expr::i(1)).bytes()));
    // All three stores targeted plain values and succeeded, yet int slot 0 still holds the 77
    // written before them.
    EXPECT_EQ(v.getInt(0), 77);
}

TEST(ExpressionEvaluator, PlainStoreWithEmptyAutoStackReportsNothing)
{
    Fixture f;
    ReportCapture reports;
    // Guards the precondition of this case: stores to plain values with no auto-variable frames at
    // all.
    ASSERT_EQ(f.rig.variables->getAutoVariables().getFrameCount(), 0u);
    ASSERT_TRUE(f.run(Expr::i(5).op(Op::PostInc).bytes()));
    ASSERT_TRUE(f.run(Expr::binary(Expr::str("x"), Op::AssignStr, Expr::str("y")).bytes()));
    EXPECT_TRUE(reports.texts().empty());
}

TEST(ExpressionEvaluator, MeasureCountsInlineBytes)
{
    Fixture f;
    // 0x04 with n = 3 counts 1 + 4 + 3 bytes.
    EXPECT_EQ(f.measured(std::string("\x04\x03\x00\x00\x00" "abc" "\xFF", 9)), 9);
    EXPECT_EQ(f.measured(std::string("\xFF", 1)), 1);
    // Skips are not followed.
    EXPECT_EQ(f.measured(Expr::i(100).op(Op::Skip).bytes()), 4);
    // Builds its own buffer instead of calling measured, because measured expects measure to
    // succeed. None of these bytes is NUL, so std::string(bad) keeps exactly one byte before the
    // end mark.
    for (const char* bad : {"\x06", "\x0F", "\x14", "\x7F"}) {
        f.code = std::string(bad) + "\xFF";
        f.eval.setCode(reinterpret_cast<const uint8_t*>(f.code.data()), uint32_t(f.code.size()), 0);
        EXPECT_FALSE(f.eval.measure()) << int(uint8_t(bad[0]));
    }
}

TEST(ExpressionEvaluator, EvaluationStaysInsideTheCode)
{
    // 70,000 two-byte pushes followed by the end mark. Since this case must fail, evaluation has
    // to stop before pushing them all.
    std::string pushes;
    for (int i = 0; i < 70000; ++i)
        pushes += "\x03\x01";
    pushes += "\xFF";
    const std::pair<const char*, std::string> cases[] = {
        {"code ends inside an i32", std::string("\x01\x02\x03", 3)},
        {"code ends inside a string", std::string("\x04\x09\x00\x00\x00" "ab", 7)},
        {"string length past the code", std::string("\x04\xFF\xFF\xFF\xFF" "ab\xFF", 8)},
        {"code ends without 0xFF", std::string("\x03\x01", 2)},
        {"skip before 0", Expr::i(-16).op(Op::Skip).bytes()},
        {"skip before the expression", Expr::i(-4).op(Op::Skip).bytes()},
        {"skip past the end", Expr::i(100).op(Op::Skip).bytes()},
        {"conditional skip past the end", Expr::i(1).append(Expr::i(50)).op(Op::SkipIf).bytes()},
        {"backward skip loop", Expr::i(-3).op(Op::Skip).bytes()},
        {"growing backward loop", Expr::i(0).append(Expr::i(-5)).op(Op::Skip).bytes()},
        {"70,000 pushes", pushes},
    };
    // Every case must fail, and neither evaluate nor measure may report more consumed bytes than
    // the buffer holds. The result of measure is not checked, only its count.
    for (const auto& [name, bytes] : cases) {
        Fixture f;
        // The code lives in a heap block of exactly its size.
        std::vector<uint8_t> code(bytes.begin(), bytes.end());
        // Unlike the std::string in Fixture, which keeps a NUL after its data, this vector has
        // nothing past its last byte. Reading even one byte too far leaves the allocation.
        f.eval.setCode(code.data(), uint32_t(code.size()), 0);
        EXPECT_FALSE(f.eval.evaluate()) << name;
        EXPECT_LE(f.eval.getConsumed(), int32_t(code.size())) << name;
        // setCode is called again so that measure starts from the beginning instead of from
        // wherever evaluation stopped.
        f.eval.setCode(code.data(), uint32_t(code.size()), 0);
        f.eval.measure();
        EXPECT_LE(f.eval.getConsumed(), int32_t(code.size())) << name;
    }
}

TEST(ExpressionEvaluator, ABackwardLoopStopsAfterItsAllowance)
{
    // i5 is incremented on every pass; the skip goes back to the start of the expression.
    Fixture f;
    // A skip of -9 returns to the first byte of the expression, so each pass increments i5 once
    // more.
    const std::string loop = Expr::intRef(I5).op(Op::PreInc).append(Expr::i(-9)).op(Op::Skip).bytes();
    ASSERT_EQ(loop.size(), 10u); // nine bytes and the end mark
    EXPECT_FALSE(f.run(loop));
    // Since i5 starts at 0 in a fresh rig and rises by one per pass, its value counts the passes.
    const int32_t passes = f.rig.variables->getInt(I5);
    EXPECT_GT(passes, 1); // the skip was followed
    // Three operations a pass: the loop ends long before the value stack is full.
    EXPECT_LE(passes, int32_t(ExpressionEvaluator::kMaxLoopSteps / 3 + 3));
}

TEST(ExpressionEvaluator, StringsOnTheStackStayWithinTheirBudget)
{
    // Each duplicate-and-join doubles the text: 40 rounds would make 2^41 bytes.
    Expr grow = Expr::str("ab");
    // "ab" is 2 bytes, and each round doubles it, so n rounds give 2^(n+1) bytes.
    for (int i = 0; i < 40; ++i)
        grow.op(Op::Dup).op(Op::Concat);
    Fixture f;
    // The same Fixture is reused after this failed run, which shows a failure leaves the evaluator
    // ready for the next setCode.
    EXPECT_FALSE(f.run(grow.bytes()));
    // Within the budget the same doubling works: 2^20 bytes after 19 rounds.
    Expr fits = Expr::str("ab");
    // With 19 rounds the text reaches 2^20 = 1,048,576 bytes, which must still fit.
    for (int i = 0; i < 19; ++i)
        fits.op(Op::Dup).op(Op::Concat);
    ASSERT_TRUE(f.run(fits.bytes()));
    EXPECT_EQ(f.eval.popString().size(), size_t(1) << 20);
}

TEST(ExpressionEvaluator, PositionsOutsideTheCodeFail)
{
    Fixture f;
    std::vector<uint8_t> code = {0x03, 0x01, 0xFF};
    // The position 3 equals the code size, one past the last byte. Like the negative positions and
    // 100, it must fail without consuming anything.
    for (int32_t at : {-1, 3, 100, INT32_MIN}) {
        f.eval.setCode(code.data(), uint32_t(code.size()), at);
        EXPECT_FALSE(f.eval.evaluate()) << at;
        EXPECT_EQ(f.eval.getConsumed(), 0) << at;
    }
    // A null pointer with size 0 must also fail rather than read.
    f.eval.setCode(nullptr, 0, 0);
    EXPECT_FALSE(f.eval.evaluate());
}

// Evaluator time per typical expression: a literal, an assignment with
// arithmetic, an array element read, and a string comparison.
#include "script/CodeReader.h"
#include "tests/support/ScriptRig.h"

#include <benchmark/benchmark.h>

using namespace testsupport;

namespace {

// Builds a program with 64 int variables and 4 string variables whose code is just the given
// expression, then times evaluating it from offset 0 through the rig's reader; DoNotOptimize keeps
// the result from being discarded.
void run(benchmark::State& state, const Expr& e)
{
    ZetBuilder b;
    b.intGroup("i", 64);
    b.stringGroup("s", 4);
    ScriptAssembler a;
    a.expr(e);
    b.code(a.finish());
    ScriptRig rig(b);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.reader->readIntAt(0));
}

void BM_Literal(benchmark::State& state)
{
    run(state, Expr::i(1000));
}

void BM_AssignArithmetic(benchmark::State& state)
{
    // Assigns to int 3 the value int1 * 3 + int2; the two nested binary nodes make the evaluator
    // recurse twice before it stores.
    run(state, Expr::assignInt(3, Expr::binary(Expr::binary(Expr::intRef(1), Op::Mul, Expr::i(3)), Op::Add,
                                               Expr::intRef(2))));
}

void BM_ArrayElement(benchmark::State& state)
{
    // An element read whose index comes from a variable, so both reference operands are resolved
    // before the lookup.
    run(state, Expr::element(Expr::intRef(8), Expr::intRef(1), 2, 16, Op::IntElement));
}

void BM_StringCompare(benchmark::State& state)
{
    // Compares string variable 0 against a literal, which covers string fetch and comparison
    // rather than integer arithmetic.
    run(state, Expr::binary(Expr::strRef(0), Op::StrEq, Expr::str("some text")));
}

} // namespace

BENCHMARK(BM_Literal);
BENCHMARK(BM_AssignArithmetic);
BENCHMARK(BM_ArrayElement);
BENCHMARK(BM_StringCompare);

// Decoder throughput: items per second in burst mode and the cost of one item
// per timer run, over non-blocking commands with typical expressions.
#include "compat/testing/clock.h"
#include "compat/windows.h"
#include "tests/support/DecoderRig.h"

#include <benchmark/benchmark.h>

using namespace testsupport;

namespace {

constexpr int kItems = 1000;

ZetBuilder script(bool burst)
{
    ScriptAssembler a;
    if (burst)
        a.cmd(7, {{0, Expr::i(1)}, {1, Expr::i(1000000)}});
    for (int i = 0; i < kItems / 2; ++i) {
        // push (i1 * 3 + i2), then drop it again
        a.cmd(5, {{0, Expr::binary(Expr::binary(Expr::intRef(1), Op::Mul, Expr::i(3)), Op::Add, Expr::intRef(2))},
                  {1, Expr::assignInt(3, Expr::intRef(1).op(Op::PostInc))}});
        a.cmd(6);
    }
    a.end();
    ZetBuilder b;
    b.intGroup("i", 8);
    b.code(a);
    return b;
}

void BM_BurstItems(benchmark::State& state)
{
    DecoderRig rig(script(true));
    DecoderRig::useRealClock();
    for (auto _ : state) {
        rig.decoder->start(0);
        rig.decoder->run(); // the burst command
        rig.decoder->run(); // everything else, up to the end mark
    }
    state.SetItemsProcessed(state.iterations() * (kItems + 2));
    DecoderRig::useManualClock();
}

void BM_OneItemPerRun(benchmark::State& state)
{
    DecoderRig rig(script(false));
    rig.decoder->start(0);
    for (auto _ : state) {
        rig.decoder->run();
        if (rig.decoder->getState() == qel::DecoderState::Stopped)
            rig.decoder->start(0);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_BurstItems);
BENCHMARK(BM_OneItemPerRun);

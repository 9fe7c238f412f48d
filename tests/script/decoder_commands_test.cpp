// Commands 1-7 run as scripts; the text shows the path the script took.
#include "tests/support/DecoderRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;
using qel::DecoderState;

namespace {

// A row gives the script and the expected outcome: the text that was output and one result per
// stop. runningCodeAtStop is compared with the first recorded stop code; rows that leave it at -2
// expect that value.
struct Row {
    const char* name;
    std::function<void(ScriptAssembler&)> build;
    std::string text;
    std::vector<bool> stops;
    int32_t runningCodeAtStop = -2;
};

std::vector<Row> rows()
{
    using E = Expr;
    // Command 1 with a true tag 0 stops after "a" with code 1.
    return {
        {"end", [](ScriptAssembler& a) { a.text("a").cmd(1, {{0, E::i(1)}}).text("b").end(); }, "a", {true}, 1},
        {"jump with tag 1 only", [](ScriptAssembler& a) { a.cmd(2, {{1, E::label("L")}}).text("x").label("L").text("y").end(); },
         "y", {true}},
        {"jump with tag 0 false", [](ScriptAssembler& a) {
             // A false tag 0 means no jump, so both texts are output.
             a.cmd(2, {{0, E::i(0)}, {1, E::label("L")}}).text("x").label("L").text("y").end(); }, "xy", {true}},
        {"jump with tag 0 true, no tag 1", [](ScriptAssembler& a) { a.cmd(2, {{0, E::i(1)}}).text("x").end(); }, "x", {true}},
        {"jump: last tag wins, unknown tags evaluated", [](ScriptAssembler& a) {
             // The second tag 0 (true) overrides the first. Unknown tag 9 is still evaluated and
             // sets int 0 to 3, which makes the second jump's condition true.
             a.cmd(2, {{0, E::i(0)}, {0, E::i(1)}, {9, E::assignInt(0, E::i(3))}, {1, E::label("L")}})
                 .text("x").label("L").cmd(2, {{0, E::binary(E::intRef(0), Op::Eq, E::i(3))}, {1, E::label("M")}})
                 .text("z").label("M").text("y").end(); }, "y", {true}},
        {"jump with a failing target goes to 0", [](ScriptAssembler& a) {
             // The first jump reads int 1 as 0 and falls through to "r". The second command sets
             // int 1 to 1 and its target expression fails, so control goes to offset 0, where the
             // first jump now goes to L and outputs "n".
             a.cmd(2, {{0, E::intRef(1)}, {1, E::label("L")}}).text("r").cmd(2, {{0, E::assignInt(1, E::i(1))}, {1, E().op(Op::Fail8A)}})
                 .label("L").text("n").end(); }, "rn", {true}},
        {"call then return", [](ScriptAssembler& a) {
             // The call outputs "s", and the return goes back to just after the call for "b"; then
             // command 1 stops with code 1.
             a.cmd(3, {{1, E::label("S")}}).text("b").cmd(1).label("S").text("s").cmd(4).end(); }, "sb", {true}, 1},
        {"call with tag 0 false", [](ScriptAssembler& a) {
             a.cmd(3, {{0, E::i(0)}, {1, E::label("S")}}).text("b").end().label("S").text("s").cmd(4).end(); }, "b", {true}},
        {"push 100, 200 then return", [](ScriptAssembler& a) {
             // P is pushed, then Q. Each return pops the most recent one, so Q runs first, then P.
             a.cmd(5, {{0, E::label("P")}, {0, E::label("Q")}}).cmd(4).text("x").label("P").text("p").end().label("Q")
                 .text("q").cmd(4).end(); }, "qp", {true}},
        {"return on an empty stack", [](ScriptAssembler& a) { a.text("a").cmd(4).text("b").end(); }, "a", {false}, 4},
        {"return false on an empty stack", [](ScriptAssembler& a) { a.cmd(4, {{0, E::i(0)}}).text("b").end(); }, "b", {true}},
        {"drop on an empty stack", [](ScriptAssembler& a) { a.cmd(6).text("b").end(); }, "b", {true}},
        {"drop then return", [](ScriptAssembler& a) {
             // The drop discards Q, so the return goes to P.
             a.cmd(5, {{0, E::label("P")}, {0, E::label("Q")}}).cmd(6).cmd(4).label("Q").text("q").end().label("P")
                 .text("p").end(); }, "p", {true}},
    };
}

} // namespace

TEST(DecoderCommands, Table)
{
    // Every row gets a fresh assembler, script, rig and text executor, so no state carries over
    // from one row to the next.
    for (const Row& row : rows()) {
        ScriptAssembler a;
        row.build(a);
        ZetBuilder b;
        b.intGroup("i", 4);
        b.code(a);
        DecoderRig rig(b);
        StubExecutor text({-1}, false);
        rig.decoder->addExecutor(&text);
        rig.decoder->start(0);
        rig.runUntilIdle(1000);
        EXPECT_EQ(text.text, row.text) << row.name;
        EXPECT_EQ(rig.stops.stops, row.stops) << row.name;
        if (!rig.stops.runningCodeAtStop.empty()) {
            EXPECT_EQ(rig.stops.runningCodeAtStop[0], row.runningCodeAtStop) << row.name;
        }
        // Whatever path a row takes, the decoder ends stopped.
        EXPECT_EQ(rig.decoder->getState(), DecoderState::Stopped) << row.name;
    }
}

TEST(DecoderCommands, EndCanBeStartedAgain)
{
    ScriptAssembler a;
    a.cmd(1).label("L").text("a").end();
    ZetBuilder b;
    b.code(a);
    DecoderRig rig(b);
    StubExecutor text({-1}, false);
    rig.decoder->addExecutor(&text);
    rig.decoder->start(0);
    rig.runUntilIdle();
    EXPECT_EQ(rig.decoder->getCurrentCode(), 1);
    // Start accepts a new entry point after command 1 has ended the script.
    EXPECT_TRUE(rig.decoder->start(int32_t(a.labelOffset("L"))));
    rig.runUntilIdle();
    EXPECT_EQ(text.text, "a");
}

TEST(DecoderCommands, BurstSettings)
{
    ScriptAssembler a;
    // In command 7, tag 0 switches burst mode and tag 1 sets the budget; tag 5 is evaluated but
    // not checked. The script turns burst on with budget 0, runs two 500 items, turns burst off,
    // then sets budget -4.
    a.cmd(7, {{0, Expr::i(1)}, {1, Expr::i(0)}, {5, Expr::i(9)}}).cmd(500).cmd(500).cmd(7, {{0, Expr::i(0)}}).cmd(7, {{1, Expr::i(-4)}}).end();
    ZetBuilder b;
    b.code(a);
    DecoderRig rig(b);
    StubExecutor quick({500}, false);
    rig.decoder->addExecutor(&quick);
    rig.decoder->start(0);
    rig.decoder->run();
    EXPECT_TRUE(rig.decoder->isBurst());
    EXPECT_EQ(rig.decoder->getBurstBudgetMs(), 0);
    rig.decoder->run();
    EXPECT_EQ(quick.log.size(), 1u); // budget 0: one item per run while burst is on
    rig.decoder->run();
    rig.decoder->run();
    // The fourth run has gone past both 500 items and reached the command that turns burst off.
    EXPECT_FALSE(rig.decoder->isBurst());
    rig.decoder->run();
    // Setting the budget to -4 is accepted as given.
    EXPECT_EQ(rig.decoder->getBurstBudgetMs(), -4);
}

TEST(DecoderCommands, FinishTwiceIsHarmless)
{
    ScriptAssembler a;
    a.cmd(4).end();
    ZetBuilder b;
    b.code(a);
    DecoderRig rig(b);
    rig.decoder->start(0);
    rig.runUntilIdle();
    // The return on an empty stack ended with false; the template's own finish did nothing more.
    EXPECT_EQ(rig.stops.stops, std::vector<bool>{false});
    EXPECT_FALSE(rig.decoderCommands.isRunning());
}

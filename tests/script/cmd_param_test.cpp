// Commands 40-43 and the "CPCE" record.
#include "script/CmdParamCmdExecutor.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptRig.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;
using E = Expr;

namespace {

// Checks the command-parameter executor. Command 40 pushes a record of arguments tagged with ids,
// 41 attaches formats to an id, 42 gets the next argument into the formatted target, and 43 pops
// the record. Params wires a decoder with this executor and a text stub whose text is compared
// after each run, over 16 ints, 4 flags and 4 strings. The tests cover pushing without evaluation,
// getting values of each kind, failures on an empty stack, and the "CPCE" record with its
// truncation, count and version limits.
struct Params {
    explicit Params(ScriptAssembler& code) : d(builder(code)), params(&d.zet, d.variables.get())
    {
        d.decoder->addExecutor(&params);
        d.decoder->addExecutor(&text);
    }
    static ZetBuilder builder(ScriptAssembler& code)
    {
        ZetBuilder b;
        b.intGroup("i", 16);
        b.flagGroup("f", 4);
        b.stringGroup("s", 4);
        b.code(code);
        return b;
    }
    void run()
    {
        d.decoder->start(0);
        d.runUntilIdle(1000);
    }
    int32_t i(uint32_t slot) { return d.variables->getInt(slot); }

    DecoderRig d;
    qel::CmdParamCmdExecutor params;
    StubExecutor text {{-1}, false};
};

TEST(CmdParamCommands, PushRecordsArgumentsWithoutEvaluating)
{
    ScriptAssembler a;
    // The tag 2 before any tag 1 has no id and is not recorded. Later tag 2 entries take the
    // latest id, giving ids 5, 5 and 6. None of the assignments runs, so i0 and i9 stay 0.
    a.cmd(40, {{2, E::assignInt(9, E::i(1))}, {1, E::i(5)}, {2, E::assignInt(0, E::i(1))}, {2, E::intRef(1)},
               {1, E::i(6)}, {2, E::intRef(2)}, {0, E::i(1000)}});
    a.end();
    Params p(a);
    p.run();
    ASSERT_EQ(p.params.getStack().size(), 1u);
    const auto& args = p.params.getStack()[0].arguments;
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].id, 5);
    EXPECT_EQ(args[1].id, 5);
    EXPECT_EQ(args[2].id, 6);
    EXPECT_EQ(p.i(0), 0);
    EXPECT_EQ(p.i(9), 0);
}

TEST(CmdParamCommands, FormatAndGet)
{
    struct Row {
        const char* name;
        std::function<void(ScriptAssembler&)> build;
        std::string text;
        std::function<void(Params&)> check;
    };
    std::vector<Row> rows = {
        {"counted int target, two gets",
         [](ScriptAssembler& a) {
             a.cmd(40, {{1, E::i(5)}, {2, E::i(10)}, {2, E::i(20)}});
             a.cmd(16 + 0, {}); // no executor: passed over
             // Tag 4 sends each value got to i0, and tag 3 counts the gets in i1. Two gets leave
             // 20 and 2, and 43 then empties the stack.
             a.cmd(41, {{1, E::i(5)}, {4, E::i(0)}, {3, E::i(1)}}).cmd(42).cmd(42).cmd(43);
         },
         "",
         [](Params& p) {
             EXPECT_EQ(p.i(0), 20);
             EXPECT_EQ(p.i(1), 2);
             EXPECT_TRUE(p.params.getStack().empty());
         }},
        {"jump delivers one argument per get",
         [](ScriptAssembler& a) {
             a.cmd(40, {{1, E::i(5)}, {2, E::i(10)}, {2, E::i(20)}});
             // Each get that delivers an argument jumps to J, which prints "j" and jumps back to
             // G. The third get finds no argument left and falls through to "e", so the text is
             // "jje".
             a.cmd(41, {{1, E::i(5)}, {4, E::i(0)}, {8, E::label("J")}});
             a.label("G").cmd(42).text("e").cmd(43).end();
             a.label("J").text("j").cmd(2, {{1, E::label("G")}});
         },
         "jje",
         [](Params& p) { EXPECT_EQ(p.i(0), 20); }},
        {"no format: evaluated for effects; false condition: skipped uncounted",
         [](ScriptAssembler& a) {
             // Argument 7 has no format, so its assignment runs for its effect. Format 5 takes i3
             // as its condition, which is 0, so both of its arguments are skipped and neither i0
             // nor the counter i1 changes.
             a.cmd(40, {{1, E::i(7)}, {2, E::assignInt(2, E::i(33))}, {1, E::i(5)}, {2, E::i(10)}, {2, E::i(11)}});
             a.cmd(41, {{1, E::i(5)}, {2, E::intRef(3)}, {3, E::i(1)}, {4, E::i(0)}});
             a.cmd(42).cmd(42);
         },
         "",
         [](Params& p) {
             EXPECT_EQ(p.i(2), 33);
             EXPECT_EQ(p.i(0), 0);
             EXPECT_EQ(p.i(1), 0);
         }},
        {"kinds flag, string and real",
         [](ScriptAssembler& a) {
             a.cmd(40, {{1, E::i(1)}, {2, E::i(3)}, {1, E::i(2)}, {2, E::real(5.0)}});
             // A nonzero int sent to the tag 5 flag target sets flag 0. Real 5.0 sent to tag 7
             // fills slots 4 and 5 with its two words, with the low word 0 first.
             a.cmd(41, {{1, E::i(1)}, {5, E::i(0)}, {1, E::i(2)}, {7, E::i(4)}}).cmd(42);
             // A second record is pushed and never popped, so two records remain.
             a.cmd(40, {{1, E::i(3)}, {2, E::str("text")}}).cmd(41, {{1, E::i(3)}, {6, E::i(1)}}).cmd(42);
         },
         "",
         [](Params& p) {
             EXPECT_TRUE(p.d.variables->getFlag(0));
             EXPECT_EQ(p.i(4), 0);
             EXPECT_EQ(uint32_t(p.i(5)), 0x40140000u);
             EXPECT_EQ(p.d.variables->getString(1), "text");
             EXPECT_EQ(p.params.getStack().size(), 2u);
         }},
        {"get after the last argument falls through; refinements without a record change nothing",
         [](ScriptAssembler& a) {
             a.cmd(40, {{1, E::i(5)}, {2, E::i(10)}});
             // With no tag 1, these refinements belong to no format. The tag 2 assignment is not
             // run, no format is added, i3 and i6 stay 0, and the gets reach the text.
             a.cmd(41, {{4, E::i(3)}, {2, E::assignInt(6, E::i(1))}, {3, E::i(4)}, {8, E::i(0)}});
             a.cmd(42).cmd(42).text("t");
         },
         "t",
         [](Params& p) {
             EXPECT_EQ(p.i(3), 0);
             EXPECT_EQ(p.i(6), 0);
             EXPECT_TRUE(p.params.getStack()[0].formats.empty());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptAssembler a;
        row.build(a);
        a.end();
        Params p(a);
        p.run();
        EXPECT_EQ(p.text.text, row.text);
        row.check(p);
    }
}

TEST(CmdParamCommands, EmptyStackStopsTheDecoder)
{
    // Each command on an empty stack prints nothing, stops the decoder with a false stop and
    // reports one message naming the command.
    for (auto [code, name] : {std::pair {41, "cmdparamformat"}, {42, "cmdparamget"}, {43, "cmdparampop"}}) {
        ScriptAssembler a;
        a.cmd(uint16_t(code), {{1, E::i(1)}}).text("x").end();
        Params p(a);
        ReportCapture reports;
        p.run();
        EXPECT_EQ(p.text.text, "");
        EXPECT_EQ(p.d.stops.stops, std::vector<bool> {false});
        ASSERT_EQ(reports.texts().size(), 1u);
        EXPECT_EQ(reports.texts()[0], std::string("Stack is empty. Failed to execute ") + name + ".");
    }
}

TEST(CmdParamCommands, RecordRoundTripsAndLimits)
{
    ScriptAssembler a;
    a.cmd(40, {{1, E::i(5)}, {2, E::i(10)}, {2, E::i(20)}});
    // The second tag 1 starts a second format, for id 6, with no counter. The single get leaves
    // the cursor at 1.
    a.cmd(41, {{1, E::i(5)}, {2, E::i(1)}, {3, E::i(2)}, {4, E::i(0)}, {8, E::label("after")}, {1, E::i(6)}});
    a.cmd(42).label("after").end();
    Params p(a);
    p.run();
    nuvo::io::ByteArrayOutputStream out;
    p.params.saveContext(out);
    std::string saved(reinterpret_cast<const char*>(out.data()), out.size());
    // The record starts with the tag and then version 10000 as four little-endian bytes of 0x2710.
    EXPECT_EQ(saved.substr(0, 8), std::string("CPCE\x10\x27\0\0", 8));

    qel::CmdParamCmdExecutor other(&p.d.zet, p.d.variables.get());
    {
        nuvo::io::MemoryInputStream in(saved.data(), saved.size());
        // Loading must consume the whole record, and saving the loaded state must reproduce it
        // byte for byte.
        ASSERT_TRUE(other.loadContext(in));
        EXPECT_EQ(in.remaining(), 0u);
    }
    nuvo::io::ByteArrayOutputStream again;
    other.saveContext(again);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data()), again.size()), saved);
    ASSERT_EQ(other.getStack().size(), 1u);
    EXPECT_EQ(other.getStack()[0].cursor, 1u);
    EXPECT_TRUE(other.getStack()[0].formats[0].counted);
    EXPECT_EQ(other.getStack()[0].formats[1].counterSlot, -1);

    // Every strict prefix, from empty up to one byte short, is a truncated record and must throw.
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        qel::CmdParamCmdExecutor c(&p.d.zet, p.d.variables.get());
        nuvo::io::MemoryInputStream in(saved.data(), cut);
        EXPECT_THROW(c.loadContext(in), nuvo::io::IOFormatException) << cut;
    }

    auto u32 = [](uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // 101 arguments.
    std::string many = "CPCE" + u32(10000) + u32(1) + u32(0) + u32(0) + u32(101);
    // A count of 101 arguments is refused with false instead of an exception, and so is version
    // 10001.
    qel::CmdParamCmdExecutor c(&p.d.zet, p.d.variables.get());
    nuvo::io::MemoryInputStream manyIn(many.data(), many.size());
    EXPECT_FALSE(c.loadContext(manyIn));
    std::string version = "CPCE" + u32(10001) + u32(0);
    nuvo::io::MemoryInputStream versionIn(version.data(), version.size());
    EXPECT_FALSE(c.loadContext(versionIn));
    // After the refused loads, resetContext succeeds and leaves an empty stack.
    EXPECT_TRUE(c.resetContext());
    EXPECT_TRUE(c.getStack().empty());
}

} // namespace

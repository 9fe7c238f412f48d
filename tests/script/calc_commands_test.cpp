// Commands 16-27 run as scripts.
#include "script/CalcCmdExecutor.h"
#include "tests/support/DecoderRig.h"

#include "platform/io/ByteArrayOutputStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace testsupport;
using E = Expr;

namespace {

// Runs table rows of calculation commands through a script decoder and checks the variables each
// row leaves behind. For each row, the test assembles and ends a script, then builds a Calc whose
// decoder holds the calculation executor and a text stub. It runs the decoder until idle and
// applies the row's check. Every row uses the same layout of 16 ints, 4 flags and 4 strings, so
// slot numbers in a build and its check refer to the same storage. The time source is fixed to one
// instant for the whole table and cleared afterwards, so the date rows give fixed numbers.
struct Calc {
    explicit Calc(ScriptAssembler& code) : d(builder(code)), calc(d.variables.get(), &random)
    {
        d.decoder->addExecutor(&calc);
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
    std::string s(uint32_t slot) { return d.variables->getString(slot); }

    // d must stay declared before calc, because calc's initialiser reads d.variables while the
    // members are being built.
    DecoderRig d;
    qel::RandomGenerator random;
    qel::CalcCmdExecutor calc;
    StubExecutor text {{-1}, false};
};

struct Row {
    const char* name;
    std::function<void(ScriptAssembler&)> build;
    std::function<void(Calc&)> check;
};

// Divides real zero by real zero at run time, which gives command 27 a not-a-number value.
const E nan = E::binary(E::real(0), Op::RealDiv, E::real(0));

std::vector<Row> rows()
{
    return {
        {"16 assigns a and c",
         [](ScriptAssembler& a) {
             // Each tag 0 is a condition for the next tag 1 action. i0 is set unconditionally, the
             // false condition skips the assignment to i1, and the true one lets i2 be set.
             a.cmd(16, {{1, E::assignInt(0, E::i(1))}, {0, E::i(0)}, {1, E::assignInt(1, E::i(1))}, {0, E::i(1)},
                        {1, E::assignInt(2, E::i(1))}});
         },
         [](Calc& c) {
             EXPECT_EQ(c.i(0), 1);
             EXPECT_EQ(c.i(1), 0);
             EXPECT_EQ(c.i(2), 1);
         }},
        {"17 takes only the first true branch",
         [](ScriptAssembler& a) {
             // A leading action with no condition is not run, so i4 stays 0. The false branch
             // skips i0 and the true branch sets i1. After that, the condition that would assign
             // i3 is never evaluated, so i3 and i2 stay 0.
             a.cmd(17, {{1, E::assignInt(4, E::i(1))}, {0, E::i(0)}, {1, E::assignInt(0, E::i(1))}, {0, E::i(1)},
                        {1, E::assignInt(1, E::i(1))}, {0, E::assignInt(3, E::i(1))}, {1, E::assignInt(2, E::i(1))}});
         },
         [](Calc& c) {
             EXPECT_EQ(c.i(0), 0);
             EXPECT_EQ(c.i(1), 1);
             EXPECT_EQ(c.i(2), 0);
             EXPECT_EQ(c.i(3), 0);
             EXPECT_EQ(c.i(4), 0);
         }},
        {"18 without parameters, then 19",
         [](ScriptAssembler& a) { a.cmd(18); },
         [](Calc& c) {
             auto& autos = c.d.variables->getAutoVariables();
             // With no parameters, command 18 leaves exactly one auto-variable frame, with
             // definition -1 and no values, and that state can still be saved.
             ASSERT_EQ(autos.getFrameCount(), 1u);
             EXPECT_EQ(autos.getFrame(0).definition, -1);
             EXPECT_TRUE(autos.getFrame(0).values.empty());
             nuvo::io::ByteArrayOutputStream out;
             EXPECT_NO_THROW(autos.saveContext(out));
         }},
        {"21 without tag 0 draws nothing; with it, 0 to 100",
         [](ScriptAssembler& a) { a.cmd(21, {{1, E::i(5)}, {2, E::i(9)}}).cmd(21, {{0, E::i(3)}}); },
         [](Calc& c) {
             qel::RandomGenerator fresh;
             // The first 21 has no target and draws nothing, so the second call's draw in 0 to 100
             // equals the first draw of a fresh generator.
             EXPECT_EQ(c.i(3), fresh.draw(0, 100));
         }},
        {"20 seeds, 21 draws in the given range",
         [](ScriptAssembler& a) {
             a.cmd(20, {{0, E::i(99)}}).cmd(21, {{0, E::i(3)}, {1, E::i(10)}, {2, E::i(5)}});
         },
         [](Calc& c) {
             qel::RandomGenerator g;
             g.seed(99);
             // Tag 1 gives 10 and tag 2 gives 5, and the stored value matches draw(5, 10) from a
             // generator seeded with 99.
             EXPECT_EQ(c.i(3), g.draw(5, 10));
         }},
        {"22 selector 7 stores nothing; 0 gives the year",
         [](ScriptAssembler& a) {
             a.cmd(16, {{1, E::assignInt(5, E::i(77))}}).cmd(22, {{0, E::i(5)}, {1, E::i(7)}});
             a.cmd(22, {{0, E::i(6)}, {1, E::i(0)}}).cmd(22, {{0, E::i(7)}, {1, E::i(1)}});
         },
         [](Calc& c) {
             // Selector 7 leaves the 77 that command 16 put there. With the fixed time, selector 0
             // yields 2001 and selector 1 yields 9.
             EXPECT_EQ(c.i(5), 77);
             EXPECT_EQ(c.i(6), 2001);
             EXPECT_EQ(c.i(7), 9);
         }},
        {"23 builds ab-5c",
         [](ScriptAssembler& a) { a.cmd(23, {{0, E::i(0)}, {1, E::str("ab")}, {2, E::i(-5)}, {1, E::str("c")}}); },
         [](Calc& c) { EXPECT_EQ(c.s(0), "ab-5c"); }},
        {"24 counts bytes",
         [](ScriptAssembler& a) { a.cmd(24, {{0, E::i(6)}, {1, E::str("a\x82\xa0")}}); },
         [](Calc& c) { EXPECT_EQ(c.i(6), 3); }},
        {"25 reads by characters",
         [](ScriptAssembler& a) {
             a.cmd(23, {{0, E::i(1)}, {1, E::str("A\x82\xa0")}});
             // Without tag 2 or 3, the index counts characters. Index 1 yields the two-byte
             // character 0x82A0, and index 2, which is past both characters, stores the tag 6
             // default of -9.
             a.cmd(25, {{0, E::i(1)}, {1, E::i(1)}, {5, E::i(7)}});
             a.cmd(25, {{0, E::i(1)}, {1, E::i(2)}, {5, E::i(8)}, {6, E::i(-9)}});
             // With tag 2 or tag 3 present, the index counts bytes instead: index 2 gives 0xA0 and
             // index 1 gives 0x82.
             a.cmd(25, {{0, E::i(1)}, {1, E::i(2)}, {2, E::i(0)}, {5, E::i(9)}});
             a.cmd(25, {{0, E::i(1)}, {1, E::i(1)}, {3, E::i(0)}, {5, E::i(10)}});
             // With no source slot under tag 0, the default of -3 is stored.
             a.cmd(25, {{1, E::i(0)}, {5, E::i(11)}, {6, E::i(-3)}});
         },
         [](Calc& c) {
             EXPECT_EQ(c.i(7), 0x82A0);
             EXPECT_EQ(c.i(8), -9);
             EXPECT_EQ(c.i(9), 0xA0);
             EXPECT_EQ(c.i(10), 0x82);
             EXPECT_EQ(c.i(11), -3);
         }},
        {"25 writes: erase, insert and plain",
         [](ScriptAssembler& a) {
             a.cmd(23, {{0, E::i(1)}, {1, E::str("A\x82\xa0")}}).cmd(23, {{0, E::i(2)}, {1, E::str("A\x82\xa0")}});
             a.cmd(23, {{0, E::i(3)}, {1, E::str("A\x82\xa0")}});
             // Writing 'A' at character 1 replaces the whole two-byte character, which gives "AA".
             a.cmd(25, {{0, E::i(1)}, {1, E::i(1)}, {4, E::i(0x41)}});
             // At index 0, the two-byte value 0x8341 replaces 'A', and the replaced 'A' goes to
             // slot 12.
             a.cmd(25, {{0, E::i(2)}, {1, E::i(0)}, {4, E::i(0x8341)}, {5, E::i(12)}});
             // With tag 3 the index counts bytes, so only the low byte 0x42 of 0x1242 overwrites
             // byte 1, giving "AB\xa0".
             a.cmd(25, {{0, E::i(3)}, {1, E::i(1)}, {3, E::i(0)}, {4, E::i(0x1242)}});
         },
         [](Calc& c) {
             EXPECT_EQ(c.s(1), "AA");
             EXPECT_EQ(c.s(2), "\x83\x41\x82\xa0");
             EXPECT_EQ(c.i(12), 'A');
             EXPECT_EQ(c.s(3), "AB\xa0");
         }},
        {"26 stores both words of the double",
         [](ScriptAssembler& a) { a.cmd(26, {{0, E::i(8)}, {1, E::i(5)}}).cmd(26, {{0, E::i(10)}}); },
         [](Calc& c) {
             // For 5.0, the low word 0 goes to slot 8 and the high word 0x40140000 to slot 9. With
             // no value tag, slot 10 gets 0.
             EXPECT_EQ(c.i(8), 0);
             EXPECT_EQ(uint32_t(c.i(9)), 0x40140000u);
             EXPECT_EQ(c.i(10), 0);
         }},
        {"27 rounding modes, overflow and not-a-number",
         [](ScriptAssembler& a) {
             // The eight rounding results fill slots 0 to 7 in order, and each uses flag slot 0 as
             // its overflow flag.
             uint32_t slot = 0;
             for (double v : {2.5, -2.5})
                 for (int mode : {0, 1, 2, 5})
                     a.cmd(27, {{0, E::i(int32_t(slot++))}, {1, E::real(v)}, {2, E::i(mode)}, {3, E::i(0)}});
             a.cmd(27, {{0, E::i(8)}, {1, E::real(3e9)}, {3, E::i(1)}});
             a.cmd(27, {{0, E::i(9)}, {1, E::real(-3e9)}});
             a.cmd(27, {{0, E::i(10)}, {1, nan}, {3, E::i(2)}, {4, E::i(-77)}});
             a.cmd(27, {{0, E::i(11)}, {1, E::real(2147483647.0)}, {3, E::i(3)}});
         },
         [](Calc& c) {
             std::vector<int32_t> got;
             for (uint32_t s = 0; s < 8; ++s)
                 got.push_back(c.i(s));
             // Mode 0 gives 2 and -2, mode 1 gives 2 and -3, mode 2 gives 3 and -2, and mode 5
             // stores 0. None of these overflows, so flag 0 stays false.
             EXPECT_EQ(got, (std::vector<int32_t> {2, 2, 3, 0, -2, -3, -2, 0}));
             EXPECT_FALSE(c.d.variables->getFlag(0));
             // 3e9 becomes INT32_MAX and sets flag 1. -3e9, with no flag tag, becomes INT32_MIN.
             // Not-a-number stores the tag 4 value of -77 and sets flag 2.
             EXPECT_EQ(c.i(8), INT32_MAX);
             EXPECT_TRUE(c.d.variables->getFlag(1));
             EXPECT_EQ(c.i(9), INT32_MIN);
             EXPECT_EQ(c.i(10), -77);
             EXPECT_TRUE(c.d.variables->getFlag(2));
             // 2147483647.0 fits exactly, so it gives INT32_MAX without setting flag 3.
             EXPECT_EQ(c.i(11), INT32_MAX);
             EXPECT_FALSE(c.d.variables->getFlag(3));
         }},
    };
}

int64_t fixedTime() { return 1000000000; } // 2001-09-09 01:46:40 UTC

} // namespace

TEST(CalcCommands, Table)
{
    // Fixing the clock makes command 22's date fields repeatable; the source is set back to
    // nullptr after the loop.
    qel::CalcCmdExecutor::setTimeSource(&fixedTime);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        ScriptAssembler a;
        row.build(a);
        a.end();
        Calc c(a);
        c.run();
        // Each script must run to its end and stop exactly once, with a true stop.
        EXPECT_EQ(c.d.stops.stops, std::vector<bool> {true});
        row.check(c);
    }
    qel::CalcCmdExecutor::setTimeSource(nullptr);
}

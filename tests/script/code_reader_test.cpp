// Code reader: characters, parameter reads, skipping, call stack and its record.
#include "compat/testing/codepage.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/CodeReader.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace testsupport;
using nuvo::io::ByteArrayOutputStream;
using nuvo::io::IOFormatException;
using nuvo::io::MemoryInputStream;

namespace {

// Exercises the code reader over script bytes built into a zet. It covers character decoding under
// a code page, typed parameter reads, skipping parameters, the return-position stack and its saved
// record. Each test builds its zet through withCode, which declares four ints and one section at
// offset 0. Reads at the end or at negative positions return fixed marks without moving. The
// record tests check that save and load round-trip, that every truncation throws, and that bad
// counts or tags are refused.
ZetBuilder withCode(const std::string& code)
{
    ZetBuilder b;
    b.intGroup("i", 4);
    b.code(code);
    b.sections({{"main", 0}});
    return b;
}

std::string bytesOf(const ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

} // namespace

TEST(CodeReader, Characters)
{
    // Code page 932 makes 0x82 a lead byte, so 0x82 0xA0 reads as one character, 0x82A0, and moves
    // the position by 2.
    compat::testing::ScopedCodePage cp932(932);
    ScriptRig rig(withCode(std::string("\x82\xA0\x1B" "a\x82", 5)));
    auto& r = *rig.reader;
    EXPECT_EQ(r.peekChar(), 0x82A0);
    EXPECT_EQ(r.getPosition(), 0);
    EXPECT_EQ(r.readChar(), 0x82A0);
    EXPECT_EQ(r.getPosition(), 2);
    // Peeking never moves the position; 0x1B and 'a' are single bytes.
    EXPECT_EQ(r.peekChar(), 0x1B);
    EXPECT_EQ(r.readChar(), 0x1B);
    EXPECT_EQ(r.readChar(), 'a');
    // A lead byte as the last byte is a one-byte character.
    EXPECT_EQ(r.peekChar(), 0x82);
    EXPECT_EQ(r.readChar(), 0x82);
    EXPECT_EQ(r.getPosition(), 5);
    // Outside the code: the end mark and the end tag, without moving.
    EXPECT_EQ(r.readChar(), 0x1A);
    EXPECT_EQ(r.readByte(), 0xFF);
    EXPECT_EQ(r.getPosition(), 5);
    // A negative position behaves like the end: the same marks come back, and the position stays
    // at -3.
    r.setPosition(-3);
    EXPECT_EQ(r.peekChar(), 0x1A);
    EXPECT_EQ(r.readByte(), 0xFF);
    EXPECT_EQ(r.getPosition(), -3);
}

TEST(CodeReader, TypedReadsAdvanceByWhatWasConsumed)
{
    ScriptAssembler a;
    a.expr(Expr::real(2.75)).expr(Expr::str("x")).expr(Expr::str("text")).expr(Expr::i(1)).expr(Expr::i(0))
        .expr(Expr::real(1.5)).expr(Expr::i(1).op(Op::Fail8A)).expr(Expr::assignInt(2, Expr::i(9)));
    ScriptRig rig(withCode(a.finish()));
    auto& r = *rig.reader;
    // The real 2.75 reads as the int 2, and the string "x" reads as the int 0.
    EXPECT_EQ(r.readInt(), 2);
    EXPECT_EQ(r.readInt(), 0);
    EXPECT_EQ(r.readString(), "text");
    EXPECT_TRUE(r.readBool());
    EXPECT_FALSE(r.readBool());
    EXPECT_EQ(r.readReal(), 1.5);
    const int32_t failing = r.getPosition();
    // The expression with a failing operator yields 0 and stops three bytes in, just past the
    // failing byte.
    EXPECT_EQ(r.readInt(), 0);
    EXPECT_EQ(r.getPosition(), failing + 3); // up to and including the failing byte
    r.setPosition(failing + 4);
    // Skipping from four bytes after the failing expression covers the assignment; afterwards i2
    // holds 9 and the position equals the code size.
    r.skipExpression();
    EXPECT_EQ(rig.variables->getInt(2), 9);
    EXPECT_EQ(uint32_t(r.getPosition()), rig.zet.getCodeSize());

    int32_t consumed = 0;
    // The string "x" starts at offset 10, right after the real, and its expression takes 7 bytes.
    // Reads at a given offset leave the position at the code end.
    EXPECT_EQ(r.readStringAt(10, &consumed), "x");
    EXPECT_EQ(consumed, 7);
    EXPECT_EQ(r.readIntAt(0), 2);
    EXPECT_EQ(uint32_t(r.getPosition()), rig.zet.getCodeSize());
}

TEST(CodeReader, SkipParams)
{
    ScriptAssembler a;
    a.raw("\xFF");
    const uint32_t second = a.offset();
    a.raw(std::string("\x00", 1)).expr(Expr::str("abc")).raw("\x07").expr(Expr::assignInt(0, Expr::i(5)))
        .raw("\x01").expr(Expr::real(1.0)).raw("\xFF").raw("Z");
    const uint32_t last = a.offset();
    a.raw("\x02\x01\x02"); // cut inside an operand
    ScriptRig rig(withCode(a.finish()));
    auto& r = *rig.reader;
    // At a 0xFF end tag, skipping parameters only steps over it, to position 1.
    r.skipParams();
    EXPECT_EQ(r.getPosition(), 1);
    r.setPosition(int32_t(second));
    // Tagged operands are measured up to the 0xFF end tag, so the next byte is 'Z' and the
    // assignment to i0 is not run.
    r.skipParams();
    EXPECT_EQ(r.readByte(), 'Z');
    EXPECT_EQ(rig.variables->getInt(0), 0); // measured, not evaluated
    r.setPosition(int32_t(last));
    // An operand cut off by the code end stops the skip at the code size.
    r.skipParams();
    EXPECT_EQ(uint32_t(r.getPosition()), rig.zet.getCodeSize());
}

TEST(CodeReader, CallStackKeepsTheLast64)
{
    ScriptRig rig(withCode("x"));
    auto& r = *rig.reader;
    // Of 65 pushes only the last 64 are kept, so pops return 65 down to 2. The next pop fails and
    // leaves the position at 2.
    for (int i = 1; i <= 65; ++i)
        r.pushPosition(i);
    for (int i = 65; i >= 2; --i) {
        ASSERT_TRUE(r.popReturnPosition());
        EXPECT_EQ(r.getPosition(), i);
    }
    EXPECT_FALSE(r.popReturnPosition());
    EXPECT_EQ(r.getPosition(), 2);
}

TEST(CodeReader, RecordRoundTrips)
{
    ScriptRig rig(withCode("0123456789"));
    auto& r = *rig.reader;
    r.setPosition(7);
    r.pushPosition(3);
    r.pushPosition(-1);
    ByteArrayOutputStream out;
    r.save(out);
    const std::string record = bytesOf(out);
    // reset clears both the position and the call stack before the load restores them.
    r.reset();
    EXPECT_EQ(r.getPosition(), 0);
    EXPECT_TRUE(r.getCallStack().empty());
    MemoryInputStream in(record.data(), record.size());
    ASSERT_TRUE(r.load(in));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(r.getPosition(), 7);
    EXPECT_EQ(r.getCallStack(), (std::vector<int32_t>{3, -1}));

    // Every strict prefix of the record must throw IOFormatException.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        MemoryInputStream part(record.data(), cut);
        EXPECT_THROW(r.load(part), IOFormatException) << cut;
    }
}

TEST(CodeReader, RecordRefusals)
{
    ScriptRig rig(withCode("0123456789"));
    auto& r = *rig.reader;
    ByteArrayOutputStream out;
    r.save(out);
    std::string record = bytesOf(out);
    // Count 65.
    std::string tooMany = record.substr(0, record.size() - 4) + std::string("\x41\0\0\0", 4);
    MemoryInputStream in(tooMany.data(), tooMany.size());
    EXPECT_FALSE(r.load(in));
    std::string negative = record.substr(0, record.size() - 4) + std::string("\xFF\xFF\xFF\xFF", 4);
    MemoryInputStream in2(negative.data(), negative.size());
    EXPECT_FALSE(r.load(in2));
    // Another tag: nothing read beyond it.
    std::string other = "CoRe" + record.substr(4);
    MemoryInputStream in3(other.data(), other.size());
    EXPECT_FALSE(r.load(in3));
    EXPECT_EQ(in3.remaining(), other.size() - 4);
}

TEST(CodeReader, ReadsInAFrameRestoreTheTopFrame)
{
    ZetBuilder b = withCode("");
    ScriptAssembler a;
    // Offset 0 holds a reference to slot 0x80000000, which is stored per frame: 11 in the bottom
    // frame and 22 in the top one.
    a.expr(Expr::intRef(0x80000000u));
    b.code(a.finish());
    ScriptRig rig(b);
    auto& autos = rig.variables->getAutoVariables();
    autos.enterFrame(-1, 1);
    const uint64_t bottom = autos.getCurrentFrameId();
    rig.variables->setInt(0x80000000u, 11);
    autos.enterFrame(-1, 1);
    rig.variables->setInt(0x80000000u, 22);
    const uint64_t top = autos.getCurrentFrameId();

    // Each read in a frame leaves the top frame current afterwards. This holds even after
    // selectFrame has made the bottom frame current and the nullopt read has used it.
    EXPECT_EQ(rig.reader->readIntAtInFrame(bottom, 0), 11);
    EXPECT_EQ(autos.getCurrentFrameId(), top);
    autos.selectFrame(bottom);
    EXPECT_EQ(rig.reader->readIntAtInFrame(std::nullopt, 0), 11);
    EXPECT_EQ(autos.getCurrentFrameId(), top);
    // An unknown frame id reads as 0.
    EXPECT_EQ(rig.reader->readIntAtInFrame(999, 0), 0); // no such frame: none current, no report
    EXPECT_EQ(autos.getCurrentFrameId(), top);
    // The int in the top frame reads as an empty string, as 22.0 when read as a real and as true
    // when read as a bool.
    EXPECT_EQ(rig.reader->readStringAtInFrame(top, 0), "");
    EXPECT_EQ(rig.reader->readRealAtInFrame(top, 0), 22.0);
    EXPECT_TRUE(rig.reader->readBoolAtInFrame(top, 0));
}

TEST(CodeReader, RetakesTheCodeOnReload)
{
    testsupport::TempDir dir;
    ZetBuilder first = withCode("abc");
    ZetBuilder second = withCode(std::string(100, 'z'));
    qel::ZetReader zet;
    ASSERT_TRUE(zet.readFile(first.write(dir, "a.zet").string()));
    qel::VariableManager vars(&zet);
    qel::CodeReader reader(&zet, &vars);
    EXPECT_EQ(reader.getCodeSize(), 3u);
    ASSERT_TRUE(zet.open(second.write(dir, "b.zet").string()));
    // Position 99 is only valid in the second code, so the reader uses the newly opened file
    // without being rebuilt.
    reader.setPosition(99);
    EXPECT_EQ(reader.readChar(), 'z');
}

// Saved code positions and resource references.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <gtest/gtest.h>

using namespace testsupport;
using nuvo::io::ByteArrayOutputStream;
using nuvo::io::IOFormatException;
using nuvo::io::MemoryInputStream;
using qel::ZetReader;

namespace {

bool load(ZetReader& reader, const ZetBuilder& builder)
{
    std::string b = builder.bytes();
    return reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

// Writes v as 4 little-endian bytes, so 1 gives 01 00 00 00.
std::string u32le(uint32_t v)
{
    std::string s;
    for (int k = 0; k < 4; ++k)
        s.push_back(char(uint8_t(v >> (8 * k))));
    return s;
}

// A string as a 4-byte length followed by its bytes, with no NUL.
std::string str(const std::string& s)
{
    return u32le(uint32_t(s.size())) + s;
}

std::string written(const ZetReader& r, int32_t position)
{
    ByteArrayOutputStream out;
    r.writeCodePosition(out, position);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Reads one position from bytes and, when left is given, stores how many bytes were not consumed.
int32_t readBack(const ZetReader& r, const std::string& bytes, size_t* left = nullptr)
{
    MemoryInputStream in(bytes.data(), bytes.size());
    int32_t p = r.readCodePosition(in);
    if (left)
        *left = in.remaining();
    return p;
}

// Code "0123456789" + "XYZ": section "A" at 2, "S" (the last, 3 bytes) at 10.
ZetBuilder scenario()
{
    return std::move(ZetBuilder().code("0123456789XYZ").sections({{"A", 2}, {"S", 10}}));
}

} // namespace

// Each record is the section name, the offset in the section, a count of bytes before, a count of
// bytes after, then those code bytes. Before is capped at 2 and after at 4, both bounded by the
// section. At 5 in "A" (2..10) that gives offset 3, 2 before, 4 after and code 3..9, "345678"; at
// 8 only 2 bytes remain before 10. A position before every section uses an empty name and the
// position itself, with no bytes.
TEST(ZetCodePosition, WrittenForms)
{
    ZetReader r;
    ASSERT_TRUE(load(r, scenario()));
    struct Case {
        int32_t position;
        std::string bytes;
    } cases[] = {
        {11, str("S") + u32le(1) + u32le(1) + u32le(2) + "XYZ"},
        {10, str("S") + u32le(0) + u32le(0) + u32le(3) + "XYZ"},
        {2, str("A") + u32le(0) + u32le(0) + u32le(4) + "2345"},
        {5, str("A") + u32le(3) + u32le(2) + u32le(4) + "345678"},
        {8, str("A") + u32le(6) + u32le(2) + u32le(2) + "6789"},
        {1, str("") + u32le(1) + u32le(0) + u32le(0)},
        {-1, str("") + u32le(0xFFFFFFFFu) + u32le(0) + u32le(0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(r, c.position), c.bytes) << c.position;
        size_t left = 99;
        // Reading back gives the same position and uses up the whole record.
        EXPECT_EQ(readBack(r, c.bytes, &left), c.position) << c.position;
        EXPECT_EQ(left, 0u);
    }
}

TEST(ZetCodePosition, MismatchesThrow)
{
    ZetReader r;
    ASSERT_TRUE(load(r, scenario()));
    // Each record breaks one rule that the written forms keep, including the caps of 2 and 4, and
    // every one must throw IOFormatException.
    const std::string bad[] = {
        str("S") + u32le(1) + u32le(1) + u32le(2) + "XQZ",            // fingerprint byte changed
        str("S") + u32le(1) + u32le(1) + u32le(2) + "XY",             // stream ends inside the bytes
        str("gone") + u32le(1) + u32le(0) + u32le(0),                 // section vanished
        str("S") + u32le(3) + u32le(0) + u32le(0),                    // past the code
        str("S") + u32le(0xFFFFFFF8u) + u32le(0) + u32le(0),          // start + offset wraps 32 bits
        str("A") + u32le(0) + u32le(3) + u32le(0) + "012",            // b above 2
        str("") + u32le(1) + u32le(2) + u32le(0) + "01",              // before the code start
        str("A") + u32le(0) + u32le(0) + u32le(5) + "23456",          // a above 4
        str("S") + u32le(2) + u32le(0) + u32le(2) + "Z\0",            // past the code end
        str("") + u32le(0x80000000u) + u32le(0) + u32le(0),           // negative position
        str("") + u32le(13) + u32le(0) + u32le(0),                    // at the code end
        str("S") + u32le(1) + u32le(1),                               // cut header
        u32le(0x200000) + "S",                                         // name above the limit
    };
    int i = 0;
    for (const auto& b : bad) {
        EXPECT_THROW(readBack(r, b), IOFormatException) << i;
        ++i;
    }
}

// A position is found by section name plus offset and checked against the new code. With "S" moved
// from 10 to 12, the same record gives 12 + 1 = 13; a changed fingerprint byte throws, and so does
// a renamed section.
TEST(ZetCodePosition, ReadAgainstAnotherBuild)
{
    ZetReader first;
    ASSERT_TRUE(load(first, scenario()));
    std::string saved = written(first, 11);

    ZetReader moved; // same section bytes, section moved by two
    ASSERT_TRUE(load(moved, std::move(ZetBuilder().code("..0123456789XYZ").sections({{"A", 4}, {"S", 12}}))));
    EXPECT_EQ(readBack(moved, saved), 13);

    ZetReader changed;
    ASSERT_TRUE(load(changed, std::move(ZetBuilder().code("0123456789XYW").sections({{"A", 2}, {"S", 10}}))));
    EXPECT_THROW(readBack(changed, saved), IOFormatException);

    ZetReader renamed;
    ASSERT_TRUE(load(renamed, std::move(ZetBuilder().code("0123456789XYZ").sections({{"A", 2}, {"T", 10}}))));
    EXPECT_THROW(readBack(renamed, saved), IOFormatException);
}

// Resources are saved by name and read back as the first index with that name, so index 2 ("dup")
// returns 1. Both -1 and the out-of-range 3 come back as -1.
TEST(ZetResourceRef, RoundTripsByName)
{
    ZetBuilder b;
    b.resource("a", "t", "f", "1");
    b.resource("dup", "t", "f", "2");
    b.resource("dup", "t", "f", "3");
    ZetReader r;
    ASSERT_TRUE(load(r, b));
    for (auto [index, expected] : {std::pair{0, 0}, {1, 1}, {2, 1}, {-1, -1}, {3, -1}}) {
        ByteArrayOutputStream out;
        r.writeResourceRef(out, index);
        MemoryInputStream in(out.data(), out.size());
        EXPECT_EQ(r.readResourceRef(in), expected) << index;
        EXPECT_EQ(in.remaining(), 0u);
    }
    // An unknown name throws, and so does a length of 5 with only 2 bytes after it.
    std::string unknown = str("zz");
    MemoryInputStream in(unknown.data(), unknown.size());
    EXPECT_THROW(r.readResourceRef(in), IOFormatException);
    std::string cut = u32le(5) + "ab";
    MemoryInputStream in2(cut.data(), cut.size());
    EXPECT_THROW(r.readResourceRef(in2), IOFormatException);
}

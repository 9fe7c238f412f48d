/*
 * Tests the binary stream layer in nuvo::io: MemoryInputStream over a byte buffer, the growable
 * ByteArrayOutputStream, and helpers that read and write little-endian fixed-width values, 7-bit
 * variable-length integers, and length-prefixed or NUL-terminated strings. Readers throw
 * IOFormatException on truncated or out-of-range data. CountingStream shows a bad length is
 * rejected before any text is read. Small subclasses of InputStream and OutputStream show that the
 * base read, skip and write fall back to readByte and writeByte.
 */
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace nuvo::io;

// The stream gets only the pointer and size, so the string must outlive it; the deleted rvalue
// overload keeps a temporary from being passed.
MemoryInputStream memory(const std::string& bytes) { return MemoryInputStream(bytes.data(), bytes.size()); }
MemoryInputStream memory(std::string&&) = delete;
// Literals live for the whole run.
MemoryInputStream memory(const char* text) { return MemoryInputStream(text, std::strlen(text)); }

TEST(Readers, VarUInt)
{
    struct Case {
        std::string bytes;
        uint32_t value;
    };
    // Each byte gives 7 bits, lowest first, and a set top bit means another byte follows: 0x96
    // 0x01 is 0x16 + 1 * 128 = 150. A fifth byte can add only 32 - 4 * 7 = 4 bits.
    const Case cases[] = {
        {std::string("\x96\x01", 2), 150},
        {"\x7F", 127},
        {std::string("\x80\x01", 2), 128},
        {std::string("\x00", 1), 0},
        {std::string("\xFF\xFF\xFF\xFF\x0F", 5), 0xFFFFFFFFu},
        {std::string("\xFF\xFF\xFF\xFF\x7F", 5), 0xFFFFFFFFu}, // fifth byte: bits above 3 fall off
    };
    for (const Case& c : cases) {
        // A trailing Z checks that the reader stops right after the value's last byte.
        std::string bytes = c.bytes + "Z";
        auto in = memory(bytes);
        EXPECT_EQ(readVarUInt(in), c.value);
        EXPECT_EQ(in.readByte(), 'Z'); // nothing past the value was consumed
    }
}

TEST(Readers, VarUIntErrors)
{
    // Each row throws: a continuation with no next byte, an empty input, a fifth byte that still
    // asks for more, and a truncated run.
    for (const std::string& bytes : {std::string("\x80", 1), std::string(), std::string("\x80\x80\x80\x80\x80\x01", 6),
                                     std::string("\xFF\xFF\xFF", 3)}) {
        auto in = memory(bytes);
        EXPECT_THROW(readVarUInt(in), IOFormatException) << bytes.size();
    }
}

// Counts the bytes read, to see that a bad length stops before the text.
class CountingStream : public MemoryInputStream {
public:
    using MemoryInputStream::MemoryInputStream;
    int readByte() override
    {
        ++reads;
        return MemoryInputStream::readByte();
    }
    uint32_t read(void* buffer, uint32_t n) override
    {
        reads += n;
        return MemoryInputStream::read(buffer, n);
    }
    // Counts the bytes requested by read, not the bytes delivered.
    uint32_t reads = 0;
};

TEST(Readers, StringLengthLimits)
{
    // Lengths are 4-byte little-endian, and 5 exceeds the limit of 4.
    std::string five = std::string("\x05\0\0\0", 4) + "abcde";
    CountingStream in(five.data(), five.size());
    EXPECT_THROW(readString(in, 4), IOFormatException);
    // Only the length was consumed, so the text is still next.
    EXPECT_EQ(in.reads, 4u); // only the length was read
    EXPECT_EQ(in.readByte(), 'a');

    std::string shortText = std::string("\x04\0\0\0", 4) + "abc";
    auto in2 = memory(shortText);
    EXPECT_THROW(readString(in2, 4), IOFormatException);

    std::string exact = std::string("\x04\0\0\0", 4) + "abcd";
    auto in3 = memory(exact);
    EXPECT_EQ(readString(in3, 4), "abcd");

    std::string empty("\0\0\0\0", 4);
    auto in4 = memory(empty);
    EXPECT_EQ(readString(in4, 0), "");

    // 0xFFFFFFFF is above the 1 MiB limit and throws without the text being read.
    std::string huge("\xFF\xFF\xFF\xFF", 4);
    auto in5 = memory(huge);
    EXPECT_THROW(readString(in5, 1048576), IOFormatException);

    // Length 0x1001 is 4097, one past the cap.
    std::string big = std::string("\x01\x10\0\0", 4) + std::string(4097, 'x');
    auto in6 = memory(big);
    EXPECT_THROW(readStringMax4096(in6), IOFormatException);

    // readVarString takes a variable-length count, here 3, and checks it against the given
    // maximum.
    std::string var = std::string("\x03", 1) + "xyz";
    auto in7 = memory(var);
    EXPECT_EQ(readVarString(in7, 3), "xyz");
    auto in8 = memory(var);
    EXPECT_THROW(readVarString(in8, 2), IOFormatException);
}

TEST(Readers, CString)
{
    auto in = memory("ab");
    // Without a terminating NUL the read fails.
    EXPECT_THROW(readCString(in), IOFormatException);
    std::string zero("\0", 1);
    auto in2 = memory(zero);
    EXPECT_EQ(readCString(in2), "");
    std::string two("hi\0yo\0", 6);
    auto in3 = memory(two);
    // Each call stops at a NUL and consumes it, so the next call starts at yo.
    EXPECT_EQ(readCString(in3), "hi");
    EXPECT_EQ(readCString(in3), "yo");
}

TEST(Readers, FixedWidthValuesAreLittleEndianAndCheckLength)
{
    ByteArrayOutputStream out;
    writeUInt64(out, 0x0102030405060708ull);
    writeInt32(out, -2);
    writeFloat(out, 1.5f);
    writeBool(out, true);
    writeBool(out, false);
    writeString(out, "name");
    // Lowest byte first: the 64-bit value reversed, then -2 as FE FF FF FF.
    const uint8_t head[] = {8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF};
    ASSERT_GE(out.size(), sizeof head);
    EXPECT_EQ(std::memcmp(out.data(), head, sizeof head), 0);

    MemoryInputStream in(out.data(), out.size());
    EXPECT_EQ(readUInt64(in), 0x0102030405060708ull);
    EXPECT_EQ(readInt32(in), -2);
    EXPECT_EQ(readFloat(in), 1.5f);
    EXPECT_TRUE(readBool(in));
    EXPECT_FALSE(readBool(in));
    EXPECT_EQ(readString(in, 1048576), "name");
    // Every byte has been consumed by now, so checked reads throw.
    EXPECT_THROW(readByteChecked(in), IOFormatException);
    EXPECT_THROW(readBool(in), IOFormatException);

    std::string three("\1\2\3", 3);
    auto a = memory(three);
    // Three bytes are too few for four-byte values, and seven are too few for eight.
    EXPECT_THROW(readInt32(a), IOFormatException);
    auto b = memory(three);
    EXPECT_THROW(readUInt32(b), IOFormatException);
    auto c = memory(three);
    EXPECT_THROW(readFloat(c), IOFormatException);
    std::string seven(7, 'x');
    auto d = memory(seven);
    EXPECT_THROW(readUInt64(d), IOFormatException);
}

TEST(MemoryInputStream, ShortReadThenEnd)
{
    auto in = memory("abc");
    char buffer[10];
    // A read asks for 10 bytes and returns the 3 it got; later reads give -1 or 0.
    EXPECT_EQ(in.read(buffer, 10), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(in.readByte(), -1);
    EXPECT_EQ(in.read(buffer, 10), 0u);

    auto in2 = memory("abcdef");
    EXPECT_EQ(in2.skip(4), 4u);
    // skip returns how many bytes it passed, 2 when only 2 remain.
    EXPECT_EQ(in2.skip(4), 2u);
    EXPECT_EQ(in2.readByte(), -1);

    auto in3 = memory("abc");
    // A closed stream reads as ended.
    in3.close();
    EXPECT_EQ(in3.readByte(), -1);
}

// The base behaviours go through readByte.
class ByteOnlyStream : public InputStream {
public:
    explicit ByteOnlyStream(int n) : left(n) {}
    // Yields n bytes of 'q', then -1.
    int readByte() override { return left-- > 0 ? 'q' : -1; }
    int left;
};

TEST(InputStream, BaseReadAndSkipStopAtEnd)
{
    ByteOnlyStream a(3);
    char buffer[8];
    // The base read stops at -1 after 3 bytes.
    EXPECT_EQ(a.read(buffer, 8), 3u);
    ByteOnlyStream b(5);
    EXPECT_EQ(b.skip(2), 2u);
    // After 2 are skipped, 3 remain, so skipping 9 passes 3.
    EXPECT_EQ(b.skip(9), 3u);
}

TEST(ByteArrayOutputStream, GrowsByNeedPlus32K)
{
    ByteArrayOutputStream out;
    EXPECT_EQ(out.capacity(), 0u);
    EXPECT_EQ(out.data(), nullptr);
    // Only the low byte of 0x1FF, 0xFF, is stored. The first growth gives the 1 byte needed plus
    // 32768.
    out.writeByte(0x1FF);
    EXPECT_EQ(out.capacity(), 32769u);
    EXPECT_EQ(out.data()[0], 0xFF);
    std::vector<uint8_t> block(40000, 7);
    out.write(block.data(), static_cast<uint32_t>(block.size()));
    // Needing 40001 with a capacity of 32769 grows the buffer to 40001 + 32768 = 72769.
    EXPECT_EQ(out.capacity(), 1u + 40000u + 32768u);
    EXPECT_EQ(out.size(), 40001u);
    EXPECT_EQ(out.data()[40000], 7);
    // 40101 bytes fit within 72769.
    out.write(block.data(), 100); // fits: no growth
    EXPECT_EQ(out.capacity(), 1u + 40000u + 32768u);
    // close frees the buffer and resets size and capacity.
    out.close();
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(out.capacity(), 0u);
    EXPECT_EQ(out.data(), nullptr);
}

TEST(ByteArrayOutputStream, GrowthPast4GiBThrowsBeforeTouchingMemory)
{
    ByteArrayOutputStream out;
    out.writeByte(1);
    uint8_t small[4] = {};
    // size 1 + 0xFFFFFFFF does not fit 32 bits: no short block, no overrun.
    EXPECT_THROW(out.write(small, 0xFFFFFFFFu), IOException);
    // After the IOException, size and capacity are as they were.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.capacity(), 32769u);
}

// A base-class write goes byte by byte.
class Collector : public OutputStream {
public:
    void writeByte(int b) override { bytes.push_back(static_cast<char>(b)); }
    std::string bytes;
};

TEST(OutputStream, BaseWriteAndStringLayout)
{
    Collector out;
    writeString(out, "");
    writeString(out, "xy");
    // Each string is a 4-byte little-endian length followed by its bytes, so the empty one is four
    // zeros.
    EXPECT_EQ(out.bytes, std::string("\0\0\0\0\2\0\0\0xy", 10));
}

} // namespace

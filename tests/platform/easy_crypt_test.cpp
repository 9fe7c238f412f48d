/*
 * Tests the EasyEncryptStream and EasyDecryptStream pair, which wrap in-memory byte streams:
 * encryption writes into a ByteArrayOutputStream, and decryption reads a MemoryInputStream over
 * that buffer. A golden vector pins the exact output for one key. The other tests require the key
 * to advance identically whether bytes pass through write, writeByte, read, readByte or skip, and
 * in whatever mix. Truncated input must read back only what exists, and a wrong key must scramble
 * the data.
 */
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/EasyCryptStream.h"
#include "platform/io/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace nuvo::io;

// The seed fixes the content, so a failure reproduces. Each byte keeps the low 8 bits of one
// 32-bit mt19937 output.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Records the sizes of the target's write calls.
class RecordingStream : public ByteArrayOutputStream {
public:
    void write(const void* bytes, uint32_t n) override
    {
        calls.push_back(n);
        ByteArrayOutputStream::write(bytes, n);
    }
    std::vector<uint32_t> calls;
};

// The bytes of 0..15 encrypted with key 0x5A. Any change to how the key steps changes these bytes.
TEST(EasyCrypt, GoldenVectorPinsTheStep)
{
    ByteArrayOutputStream out;
    EasyEncryptStream enc(&out, 0x5A);
    for (int i = 0; i < 16; ++i)
        enc.writeByte(i);
    const uint8_t golden[16] = {0xD1, 0x1E, 0x1A, 0x56, 0xD2, 0x9E, 0x9A, 0x57,
                                0xD3, 0x1F, 0x1B, 0x57, 0xD4, 0x90, 0x9C, 0x58};
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + 16), std::vector<uint8_t>(golden, golden + 16));
}

TEST(EasyCrypt, BlockWritesReadBackByteWiseAndTheOtherWayRound)
{
    // The sizes sit around 1024 (one below, exactly, one above, several multiples) to probe the
    // boundary where the encryptor splits its writes.
    for (size_t n : {1023u, 1024u, 1025u, 5000u}) {
        auto data = randomBytes(n, static_cast<uint32_t>(n));
        {
            RecordingStream out;
            EasyEncryptStream enc(&out, 0x81);
            enc.write(data.data(), static_cast<uint32_t>(n));
            EXPECT_EQ(out.size(), n);
            // Every call reaching the target is at most 1024 bytes, even for the 5000-byte input.
            for (uint32_t c : out.calls)
                EXPECT_LE(c, 1024u);
            MemoryInputStream in(out.data(), out.size());
            EasyDecryptStream dec(&in, 0x81);
            std::vector<uint8_t> back;
            // readByte returns a negative value at the end, which ends the loop.
            for (int b; (b = dec.readByte()) >= 0;)
                back.push_back(static_cast<uint8_t>(b));
            EXPECT_EQ(back, data) << n;
        }
        {
            ByteArrayOutputStream out;
            EasyEncryptStream enc(&out, 0x81);
            for (uint8_t b : data)
                enc.writeByte(b);
            MemoryInputStream in(out.data(), out.size());
            EasyDecryptStream dec(&in, 0x81);
            std::vector<uint8_t> back(n + 10);
            // The buffer is 10 bytes larger than the data, and read returns n, so a read that
            // reaches the end yields the bytes that exist rather than failing.
            EXPECT_EQ(dec.read(back.data(), static_cast<uint32_t>(back.size())), n);
            back.resize(n);
            EXPECT_EQ(back, data) << n;
        }
    }
}

TEST(EasyCrypt, MixedCallsKeepTheKeyInStep)
{
    auto data = randomBytes(3000, 5);
    ByteArrayOutputStream out;
    EasyEncryptStream enc(&out, 7);
    // The 3000 bytes go through three calls: 1000 + 1 + 1999.
    enc.write(data.data(), 1000);
    enc.writeByte(data[1000]);
    enc.write(data.data() + 1001, 1999);
    MemoryInputStream in(out.data(), out.size());
    EasyDecryptStream dec(&in, 7);
    std::vector<uint8_t> back(3000);
    EXPECT_EQ(dec.read(back.data(), 10), 10u);
    // Bytes 10..14 are skipped and never stored in back, so the loop below copies them from data
    // before the comparison.
    EXPECT_EQ(dec.skip(5), 5u); // skipping advances the key as well
    back[15] = static_cast<uint8_t>(dec.readByte());
    EXPECT_EQ(dec.read(back.data() + 16, 2984), 2984u);
    for (int i = 10; i < 15; ++i)
        back[static_cast<size_t>(i)] = data[static_cast<size_t>(i)];
    EXPECT_EQ(back, data);
}

TEST(EasyCrypt, CutStreamAndWrongKey)
{
    auto data = randomBytes(2000, 9);
    ByteArrayOutputStream out;
    EasyEncryptStream enc(&out, 0x33);
    enc.write(data.data(), 2000);

    MemoryInputStream cut(out.data(), 1500);
    EasyDecryptStream dec(&cut, 0x33);
    std::vector<uint8_t> back(2000);
    // Only 1500 encrypted bytes are available. read returns that count, and those bytes still
    // decrypt correctly.
    EXPECT_EQ(dec.read(back.data(), 2000), 1500u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 1500, data.begin()));
    EXPECT_EQ(dec.readByte(), -1);
    EXPECT_EQ(dec.read(back.data(), 0), 0u);

    MemoryInputStream in(out.data(), out.size());
    EasyDecryptStream other(&in, 0x34);
    std::vector<uint8_t> wrong(2000);
    ASSERT_EQ(other.read(wrong.data(), 2000), 2000u);
    size_t same = 0;
    for (size_t i = 0; i < 2000; ++i)
        same += wrong[i] == data[i];
    // With a key off by one, under 40 of the 2000 bytes may match. Pure chance gives about 2000 /
    // 256, roughly 8 matches.
    EXPECT_LT(same, 40u); // no run of bytes comes through
}

} // namespace

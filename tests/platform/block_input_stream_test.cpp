/*
 * Checks that BlockInputStream, which buffers a MemoryInputStream in fixed-size blocks, returns
 * the source's bytes in order under mixed read sizes and single-byte reads, and that it reports
 * end of data. It also checks that skip is served first from the buffered block and then from the
 * source. CountingSource counts how many reads reach the source.
 */
#include "platform/io/BlockInputStream.h"
#include "platform/io/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the reads that reach the source.
class CountingSource : public nuvo::io::MemoryInputStream {
public:
    using MemoryInputStream::MemoryInputStream;
    uint32_t read(void* buffer, uint32_t n) override
    {
        ++reads;
        return MemoryInputStream::read(buffer, n);
    }
    int reads = 0;
};

TEST(BlockInputStreamTest, MixedReadsSeeTheSourceBytesInOrder)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    for (uint32_t block : {1u, 3u, 16u, 64u, 1000u}) {
        SCOPED_TRACE(block);
        CountingSource source(bytes.data(), bytes.size());
        nuvo::io::BlockInputStream in(source, block);
        std::string seen;
        std::vector<char> buffer(100);
        int step = 0;
        while (seen.size() < bytes.size()) {
            // The requested size cycles with the step. Every fifth step asks for 70 bytes and the
            // others ask for step % 7; a result of 0 (steps 7, 14, ...) means a readByte instead.
            const uint32_t want = static_cast<uint32_t>(++step % 5 == 0 ? 70 : step % 7);
            if (want == 0) {
                const int b = in.readByte();
                ASSERT_GE(b, 0);
                seen.push_back(static_cast<char>(b));
                continue;
            }
            const uint32_t got = in.read(buffer.data(), want);
            ASSERT_GT(got, 0u);
            seen.append(buffer.data(), got);
        }
        EXPECT_EQ(seen, bytes);
        EXPECT_EQ(in.readByte(), -1);
        EXPECT_EQ(in.read(buffer.data(), 10), 0u);
        if (block >= 16) {
            // For blocks of 16 or more, reading 300 bytes must take fewer than 40 source reads.
            EXPECT_LT(source.reads, 40);
        }
    }
}

TEST(BlockInputStreamTest, SkipUsesTheBlockThenTheSource)
{
    const std::string bytes = "0123456789abcdefghij";
    nuvo::io::MemoryInputStream source(bytes.data(), bytes.size());
    nuvo::io::BlockInputStream in(source, 4);
    EXPECT_EQ(in.readByte(), '0');
    EXPECT_EQ(in.skip(2), 2u);
    // With block size 4, the first readByte buffered "0123", so skip(2) is served from the block
    // and the next byte is '3'.
    EXPECT_EQ(in.readByte(), '3');
    EXPECT_EQ(in.skip(10), 10u);
    // Skipping 10 from position 4 lands on index 14, which is 'e'.
    EXPECT_EQ(in.readByte(), 'e');
    // Only five bytes, f through j, remain, so skip reports 5.
    EXPECT_EQ(in.skip(100), 5u);
    EXPECT_EQ(in.readByte(), -1);
}

} // namespace

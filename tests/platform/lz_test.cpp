#include "platform/io/Lz.h"
#include "tests/support/lz_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using nuvo::io::decompressLz;
using testsupport::lzCompress;
using testsupport::LzWriter;

// Decodes into a heap block of exactly dstSize bytes, so the sanitizer sees any overrun.
struct Decoded {
    bool ok;
    std::vector<uint8_t> out;
    int outCount;
    int inCount;
};

Decoded decode(const std::vector<uint8_t>& src, size_t dstSize)
{
    // Copy the input into a block of its exact size as well.
    std::unique_ptr<uint8_t[]> in(new uint8_t[src.size() == 0 ? 1 : src.size()]);
    std::copy(src.begin(), src.end(), in.get());
    std::unique_ptr<uint8_t[]> out(new uint8_t[dstSize == 0 ? 1 : dstSize]);
    Decoded d{};
    d.ok = decompressLz(in.get(), src.size(), out.get(), dstSize, &d.outCount, &d.inCount);
    d.out.assign(out.get(), out.get() + d.outCount);
    return d;
}

TEST(Lz, EndMarkerOnly)
{
    Decoded d = decode({0x00, 0x00, 0xFF}, 16);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.outCount, 0);
    EXPECT_EQ(d.inCount, 3);
    uint8_t out[1];
    const uint8_t src[] = {0x00, 0x00, 0xFF};
    EXPECT_TRUE(decompressLz(src, sizeof src, out, 0)); // counts are optional
}

TEST(Lz, SixteenLiteralsThenTheNextWord)
{
    std::vector<uint8_t> src = {0xFF, 0xFF};
    for (int i = 0; i < 16; ++i)
        src.push_back(static_cast<uint8_t>('a' + i));
    src.insert(src.end(), {0x00, 0x00, 0xFF}); // 17th bit from the next word: the end
    Decoded d = decode(src, 16);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), "abcdefghijklmnop");
    EXPECT_EQ(d.inCount, 21);
}

TEST(Lz, ShortReferenceDistanceOneRepeats)
{
    // bits: 1 (literal), 0 0 0 (short, byte form), then 0 0 0 (end)
    std::vector<uint8_t> src = {0x01, 0x00, 'x', 0x00, 0xFF};
    Decoded d = decode(src, 3);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), "xxx");
    EXPECT_EQ(d.inCount, 5);
}

TEST(Lz, FlagWordBetweenDistanceBitsComesBeforeTheLowByte)
{
    // Fifteen literals use bits 0..14 and bit 15 says "not a literal"; the next bit ("long")
    // comes from a new word that sits right after the last literal, before the low byte.
    std::vector<uint8_t> src = {0xFF, 0x7F};
    for (int i = 0; i < 15; ++i)
        src.push_back(static_cast<uint8_t>(i));
    // bits: 1 long, 0 x0, 1 class 0, 0 1 length 4, 0 0 0 end
    src.insert(src.end(), {0x15, 0x00, 9, 0xFF});
    Decoded d = decode(src, 19);
    ASSERT_TRUE(d.ok);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 15; ++i)
        expected.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 4; ++i)
        expected.push_back(static_cast<uint8_t>(5 + i)); // distance 1 + 9
    EXPECT_EQ(d.out, expected);

    // The writer puts the word in the same place.
    LzWriter w;
    for (int i = 0; i < 15; ++i)
        w.literal(static_cast<uint8_t>(i));
    w.longRef(10, 4);
    w.end();
    EXPECT_EQ(w.bytes(), src);
}

TEST(Lz, LongestLengthAndDistance)
{
    std::vector<uint8_t> data(8192 + 272);
    std::mt19937 rng(7);
    for (size_t i = 0; i < 8192; ++i)
        data[i] = static_cast<uint8_t>(rng());
    for (size_t i = 8192; i < data.size(); ++i)
        data[i] = data[i - 8192];
    LzWriter w;
    for (size_t i = 0; i < 8192; ++i)
        w.literal(data[i]);
    w.longRef(8192, 272);
    w.end();
    Decoded d = decode(w.bytes(), data.size());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.out, data);
}

TEST(Lz, EveryLengthAndDistanceClassRoundTrips)
{
    const unsigned distances[] = {1, 2, 255, 256, 257, 512, 513, 1024, 1025, 2048, 2049, 2303, 4096, 4097, 8192};
    const unsigned lengths[] = {3, 4, 5, 6, 7, 8, 9, 12, 16, 17, 100, 272};
    std::mt19937 rng(3);
    for (unsigned dist : distances) {
        for (unsigned len : lengths) {
            std::vector<uint8_t> data(dist);
            for (auto& b : data)
                b = static_cast<uint8_t>(rng());
            LzWriter w;
            for (uint8_t b : data)
                w.literal(b);
            w.longRef(dist, len);
            for (unsigned k = 0; k < len; ++k)
                data.push_back(data[data.size() - dist]);
            if (dist <= 2303) {
                w.shortRef(dist);
                data.push_back(data[data.size() - dist]);
                data.push_back(data[data.size() - dist]);
            }
            w.end();
            Decoded d = decode(w.bytes(), data.size());
            ASSERT_TRUE(d.ok) << dist << " " << len;
            EXPECT_EQ(d.out, data) << dist << " " << len;
            EXPECT_EQ(static_cast<size_t>(d.inCount), w.bytes().size());
        }
    }
}

TEST(Lz, CompressorRoundTrips)
{
    std::mt19937 rng(11);
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t size : {0u, 1u, 2u, 3u, 100u, 5000u, 70000u}) {
        std::vector<uint8_t> random(size);
        for (auto& b : random)
            b = static_cast<uint8_t>(rng() % 7); // small alphabet: many short and long matches
        inputs.push_back(std::move(random));
    }
    std::vector<uint8_t> noise(20000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    inputs.push_back(noise);
    inputs.push_back(testsupport::imageLikeBytes(320, 64, 4, 1));
    inputs.push_back(testsupport::imageLikeBytes(97, 31, 3, 2));
    for (const auto& data : inputs) {
        auto packed = lzCompress(data);
        Decoded d = decode(packed, data.size());
        ASSERT_TRUE(d.ok) << data.size();
        EXPECT_EQ(d.out, data);
        EXPECT_EQ(static_cast<size_t>(d.inCount), packed.size());
    }
}

TEST(Lz, CompressorKeepsNoStateBetweenCalls)
{
    // The match tables outlive a call: what an earlier input left in them
    // must neither be matched against nor change the stream.
    const auto image = testsupport::imageLikeBytes(96, 40, 4, 9);
    const auto first = lzCompress(image);
    const std::vector<uint8_t> other = testsupport::imageLikeBytes(200, 90, 3, 4);
    lzCompress(other);
    EXPECT_EQ(lzCompress(image), first);
    const std::vector<uint8_t> head(image.begin(), image.begin() + 300);
    const auto packed = lzCompress(head);
    Decoded d = decode(packed, head.size());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.out, head);
}

TEST(Lz, DamagedStreamsAnswerFalse)
{
    // A distance before the start: a short reference with nothing written yet.
    LzWriter before;
    before.shortRef(1);
    before.end();
    EXPECT_FALSE(decode(before.bytes(), 16).ok);

    LzWriter farBack;
    farBack.literal(1);
    farBack.literal(2);
    farBack.longRef(3, 3);
    farBack.end();
    EXPECT_FALSE(decode(farBack.bytes(), 16).ok);

    // Output longer than the buffer: by a literal, and by a reference.
    std::vector<uint8_t> data(64, 'z');
    auto packed = lzCompress(data);
    EXPECT_TRUE(decode(packed, 64).ok);
    EXPECT_FALSE(decode(packed, 63).ok);
    LzWriter lit;
    lit.literal(1);
    lit.literal(2);
    lit.end();
    EXPECT_FALSE(decode(lit.bytes(), 1).ok);
    EXPECT_TRUE(decode(lit.bytes(), 2).ok);

    // Cut input: every proper prefix of a valid stream fails.
    auto image = lzCompress(testsupport::imageLikeBytes(40, 8, 4, 5));
    for (size_t n = 0; n < image.size(); ++n) {
        std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
        Decoded d = decode(cut, 40 * 8 * 4);
        EXPECT_FALSE(d.ok) << n;
        EXPECT_LE(static_cast<size_t>(d.inCount), n);
    }
    // A lone byte: not even a flag word.
    EXPECT_FALSE(decode({0x00}, 4).ok);
}

} // namespace

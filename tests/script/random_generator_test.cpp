// The script's random generator: the MT19937 sequence in its doubled state, the
// draw mapping and the saved record.
#include "script/RandomGenerator.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"

#include <boost/random/mersenne_twister.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Saves the generator's context into an in-memory stream and copies the bytes out, so the checks
// below can compare whole records or patch single bytes.
std::vector<uint8_t> record(qel::RandomGenerator& g)
{
    nuvo::io::ByteArrayOutputStream out;
    g.saveContext(out);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// Two thousand words cross three block refills (after 624, 1248 and 1872 words), so the check
// covers regeneration and not only the first block; a default generator behaves as if seeded with
// 4357.
TEST(RandomGeneratorTest, WordsAreTheMt19937Sequence)
{
    qel::RandomGenerator g;
    boost::random::mt19937 reference(4357);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(g.nextWord(), reference()) << i;

    // Reseeding restarts the sequence at a fresh block, matching an mt19937 built with the same
    // seed.
    g.seed(123456789);
    boost::random::mt19937 other(123456789u);
    for (int i = 0; i < 1300; ++i)
        ASSERT_EQ(g.nextWord(), other()) << i;
}

TEST(RandomGeneratorTest, StateHoldsTheSeedingAndTheLastTwoBlocks)
{
    qel::RandomGenerator g;
    g.seed(5489);
    const uint32_t* s = g.getState();
    // Position 624 right after seeding means the block counts as used up, so the first nextWord
    // regenerates before it draws.
    EXPECT_EQ(g.getPosition(), 624u);
    EXPECT_EQ(s[0], 5489u);
    uint32_t w = 5489;
    for (uint32_t k = 1; k < 624; ++k) {
        w = 1812433253u * (w ^ (w >> 30)) + k;
        ASSERT_EQ(s[k], w);
    }

    // The untempered sequence x[k + 624] = x[k + 397] ^ twist(x[k], x[k + 1]).
    std::vector<uint32_t> x(s, s + 624);
    // The loop stops at 1872 entries: the seeding block followed by the first two twisted blocks.
    for (size_t k = 0; x.size() < 624 * 3; ++k) {
        uint32_t y = (x[k] & 0x80000000u) | (x[k + 1] & 0x7FFFFFFFu);
        x.push_back(x[k + 397] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0));
    }
    for (int i = 0; i < 700; ++i)
        g.nextWord();
    // Of the 700 words, the first 624 come from the first regenerated block and the rest from the
    // second, so the position is 700 - 624 = 76.
    EXPECT_EQ(g.getPosition(), 76u);
    s = g.getState();
    // The doubled state keeps the newest block in its first half and the block before it in its
    // second half.
    for (uint32_t i = 0; i < 624; ++i) {
        ASSERT_EQ(s[624 + i], x[624 + i]) << i;
        ASSERT_EQ(s[i], x[1248 + i]) << i;
    }
}

TEST(RandomGeneratorTest, DrawMapsWordsAsBoostsUniformInt)
{
    qel::RandomGenerator g;
    boost::random::mt19937 words(4357);
    // Each of these draws over 101 values takes exactly one word, mapped as the word divided by
    // 16384, modulo 101; a word of 3358720 (205 × 16384) gives 205 % 101 = 3.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(g.draw(0, 100), int32_t((words() / 16384) % 101)) << i;

    // Equal bounds consume no word.
    qel::RandomGenerator a, b;
    EXPECT_EQ(a.draw(5, 5), 5);
    EXPECT_EQ(a.nextWord(), b.nextWord());

    // The full range: the word plus min.
    qel::RandomGenerator full;
    boost::random::mt19937 fw(4357);
    // With all 2^32 values in range the word is used as it is, shifted by INT32_MIN, so word 0
    // gives INT32_MIN.
    EXPECT_EQ(full.draw(INT32_MIN, INT32_MAX), int32_t(fw() + uint32_t(INT32_MIN)));
    // n = 2 divides 2^31: factor 2^30.
    qel::RandomGenerator two;
    boost::random::mt19937 tw(4357);
    // Bounds 1 and 0 are swapped into the range {0, 1}, and the result is bit 30 of the word, so
    // 0x40000000 gives 1.
    EXPECT_EQ(two.draw(1, 0), int32_t((tw() >> 30) & 1));

    // A wide range (0xF0000000 wide) rejects the words above it.
    qel::RandomGenerator wide;
    boost::random::mt19937 ww(4357);
    for (int i = 0; i < 50; ++i) {
        uint32_t w;
        // The range holds 0xF0000001 values; a word above 0xF0000000 is skipped and the next one
        // drawn, and an accepted word maps by adding 0x80000000, so 0xF0000000 gives 0x70000000.
        do
            w = ww();
        while (w > 0xF0000000u);
        ASSERT_EQ(wide.draw(INT32_MIN, 0x70000000), int32_t(w + 0x80000000u));
    }
}

TEST(RandomGeneratorTest, DrawWithSwappedBoundsStaysInRange)
{
    qel::RandomGenerator g;
    for (int i = 0; i < 200; ++i) {
        int32_t v = g.draw(10, 5);
        ASSERT_GE(v, 5);
        ASSERT_LE(v, 10);
    }
    for (int i = 0; i < 200; ++i) {
        int32_t v = g.draw(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
    }
}

TEST(RandomGeneratorTest, RecordRoundTripsAndContinuesIdentically)
{
    qel::RandomGenerator g;
    for (int i = 0; i < 900; ++i)
        g.draw(0, 100);
    std::vector<uint8_t> saved = record(g);
    // The record is the 1248 state words of four bytes each (4992 bytes), then the four-byte
    // position, low byte first; after 900 words the position is 276, and its low byte is checked.
    ASSERT_EQ(saved.size(), 4996u);
    EXPECT_EQ(saved[4992], uint8_t(900 - 624));

    std::vector<int32_t> runs[2];
    // Both loads of the same record must give identical runs, and 1500 draws cross into new
    // blocks, so regeneration from a loaded state is covered as well.
    for (auto& run : runs) {
        qel::RandomGenerator other;
        nuvo::io::MemoryInputStream in(saved.data(), saved.size());
        ASSERT_TRUE(other.loadContext(in));
        for (int i = 0; i < 1500; ++i)
            run.push_back(other.draw(0, 1000));
    }
    EXPECT_EQ(runs[0], runs[1]);
    std::vector<int32_t> original;
    for (int i = 0; i < 1500; ++i)
        original.push_back(g.draw(0, 1000));
    EXPECT_EQ(original, runs[0]);

    // Resetting puts the generator back into the state of a newly constructed one, as shown by
    // equal records.
    EXPECT_TRUE(g.resetContext());
    qel::RandomGenerator fresh;
    EXPECT_EQ(record(g), record(fresh));
}

TEST(RandomGeneratorTest, BadRecords)
{
    qel::RandomGenerator g;
    std::vector<uint8_t> saved = record(g);
    // Dropping the final byte leaves the position incomplete, which throws instead of returning
    // false.
    nuvo::io::MemoryInputStream cut(saved.data(), saved.size() - 1);
    EXPECT_THROW(g.loadContext(cut), nuvo::io::IOFormatException);

    // 1248 is the largest position accepted; 1249 and 0xFFFFFFFF make loadContext return false.
    for (uint32_t position : {1248u, 1249u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> bad = saved;
        bad[4992] = uint8_t(position);
        bad[4993] = uint8_t(position >> 8);
        bad[4994] = uint8_t(position >> 16);
        bad[4995] = uint8_t(position >> 24);
        qel::RandomGenerator other;
        // Seeding with 99 gives a state unlike the record, so the check can show that a rejected
        // load leaves the generator unchanged.
        other.seed(99);
        std::vector<uint8_t> before = record(other);
        nuvo::io::MemoryInputStream in(bad.data(), bad.size());
        EXPECT_EQ(other.loadContext(in), position == 1248u) << position;
        if (position != 1248u) {
            EXPECT_EQ(record(other), before);
        }
    }
}

} // namespace

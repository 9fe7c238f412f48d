/*
 * Produces the script's random numbers with the MT19937 recurrence over 1248 words. While one
 * 624-word half is being read out, the other half holds the words it was made from. nextWord
 * rebuilds the next half in place when position_ reaches 624 or 1248. seed fills the first half
 * and sets the position to 624, so the first call builds the second half. draw maps tempered words
 * into a range, and the state words plus the position are saved as one little-endian record of
 * kRecordSize bytes, which is checked on load.
 */
#include "script/RandomGenerator.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

constexpr uint32_t kN = 624;
constexpr uint32_t kM = 397;

inline uint32_t twist(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t y = (a & 0x80000000u) | (b & 0x7FFFFFFFu);
    return c ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
}

// Fills the block starting at `to` from the block starting at `from` (the
// other half): word k + 624 of the sequence from words k, k + 1 and k + 397.
void generate(uint32_t* words, uint32_t from, uint32_t to)
{
    // Indexes wrap modulo 1248, so when the first half is filled from the second, reads past 1247
    // land on first-half words already written in this pass. The recurrence needs this: word k +
    // 624 needs word k + 397, which is new once i reaches 227.
    auto at = [&](uint32_t j) -> uint32_t& { return words[(from + j) % RandomGenerator::kStateWords]; };
    for (uint32_t i = 0; i < kN; ++i)
        words[to + i] = twist(at(i), at(i + 1), at(i + kM));
}

} // namespace

RandomGenerator::RandomGenerator() { seed(kDefaultSeed); }

void RandomGenerator::seed(uint32_t value)
{
    std::memset(words_, 0, sizeof words_);
    words_[0] = value;
    for (uint32_t k = 1; k < kN; ++k)
        words_[k] = 1812433253u * (words_[k - 1] ^ (words_[k - 1] >> 30)) + k;
    position_ = kN;
}

uint32_t RandomGenerator::nextWord()
{
    // Position 624 means the first half is used up or was just seeded. The second half is built
    // from it, and reading continues at 624.
    if (position_ == kN) {
        generate(words_, 0, kN);
    } else if (position_ >= kStateWords) {
        generate(words_, kN, 0);
        position_ = 0;
    }
    uint32_t y = words_[position_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

int32_t RandomGenerator::draw(int32_t min, int32_t max)
{
    if (max < min)
        std::swap(min, max);
    // The difference is taken unsigned, so min = INT32_MIN with max = INT32_MAX gives 0xFFFFFFFF
    // without overflow, which is the full-span case below.
    const uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
    const uint32_t engineRange = 0xFFFFFFFFu;
    uint32_t value;
    if (range == 0) {
        return min;
    } else if (range == engineRange) {
        value = nextWord();
    } else if (engineRange / range > 4) {
        uint32_t base = 0x80000000u;
        uint32_t factor = 2;
        const uint32_t n = range + 1;
        // For a power-of-two n the top bits are used directly: n = 8 gives factor 2^28, so a value
        // from 0 to 15 is taken modulo 8.
        if (base % n == 0) {
            factor = base / n;
        } else {
            // Base is halved and factor doubled until base / n / 32 < n. For the range 1..6 (n =
            // 6), base ends at 1024 and factor at 2^22, so the top 10 bits of the word are taken
            // modulo 6.
            while ((base / n) / 32 >= n) {
                base /= 2;
                factor *= 2;
            }
        }
        value = (nextWord() / factor) % n;
    } else {
        // Wide ranges redraw until the word fits. For [0, INT32_MAX] about half the words are
        // rejected.
        do {
            value = nextWord();
        } while (value > range);
    }
    // The sum is done in unsigned arithmetic and converted back, e.g. min = -5 and value 7 give 2.
    return static_cast<int32_t>(static_cast<uint32_t>(min) + value);
}

bool RandomGenerator::resetContext()
{
    seed(kDefaultSeed);
    return true;
}

void RandomGenerator::saveContext(nuvo::io::OutputStream& out)
{
    uint8_t bytes[kRecordSize];
    // Writes 1249 words: the state in order, then the position, each least significant byte first.
    for (uint32_t i = 0; i <= kStateWords; ++i) {
        uint32_t w = i < kStateWords ? words_[i] : position_;
        bytes[i * 4] = static_cast<uint8_t>(w);
        bytes[i * 4 + 1] = static_cast<uint8_t>(w >> 8);
        bytes[i * 4 + 2] = static_cast<uint8_t>(w >> 16);
        bytes[i * 4 + 3] = static_cast<uint8_t>(w >> 24);
    }
    out.write(bytes, kRecordSize);
}

bool RandomGenerator::loadContext(nuvo::io::InputStream& in)
{
    uint8_t bytes[kRecordSize];
    nuvo::io::readFully(in, bytes, kRecordSize);
    auto word = [&](uint32_t i) {
        return uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 | uint32_t(bytes[i * 4 + 2]) << 16 |
               uint32_t(bytes[i * 4 + 3]) << 24;
    };
    uint32_t position = word(kStateWords);
    // The check comes before words_ is touched, so a rejected record leaves the generator as it
    // was.
    if (position > kStateWords)
        return false;
    for (uint32_t i = 0; i < kStateWords; ++i)
        words_[i] = word(i);
    position_ = position;
    return true;
}

} // namespace qel

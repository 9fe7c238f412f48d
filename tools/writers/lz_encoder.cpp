/*
 * Encodes the image containers' LZ format, in which flag bits are packed into 16-bit words
 * interleaved with data bytes. LzWriter keeps one open flag word: bit() reserves two zero bytes at
 * the current end of the output when the word is full, so data bytes written afterwards land after
 * that word. Each code is a flag prefix (1 literal, 00 short reference, 01 long reference) plus a
 * byte and further bits, and end() is 000 followed by 0xFF. lzCompress finds matches greedily with
 * per-thread tables, and imageLikeBytes makes repeatable input for it.
 */
#include "tools/writers/lz_encoder.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>

namespace writers {

void LzWriter::bit(int b)
{
    // used_ starts at 16, so the very first bit also opens a word.
    if (used_ == 16) {
        word_ = out_.size();
        out_.push_back(0);
        out_.push_back(0);
        used_ = 0;
    }
    // Bits fill the word from the least significant bit of its low byte upward: bit 9 of a word is
    // bit 1 of its second byte.
    if (b)
        out_[word_ + static_cast<size_t>(used_ / 8)] |= static_cast<uint8_t>(1u << (used_ % 8));
    ++used_;
}

void LzWriter::byte(uint8_t b) { out_.push_back(b); }

void LzWriter::literal(uint8_t b)
{
    bit(1);
    byte(b);
}

void LzWriter::shortRef(unsigned distance)
{
    if (distance < 1 || distance > 2303)
        throw std::invalid_argument("short reference distance");
    bit(0);
    bit(0);
    // distance - 1 is at most 254 here, so the byte never equals the 0xFF that end() writes after
    // the same three zero bits.
    if (distance <= 255) {
        bit(0);
        byte(static_cast<uint8_t>(distance - 1));
        return;
    }
    // The far form carries v = distance - 256 in 11 bits: three flag bits, high first, then the
    // low byte.
    unsigned v = distance - 256;
    bit(1);
    bit((v >> 10) & 1);
    bit((v >> 9) & 1);
    bit((v >> 8) & 1);
    byte(static_cast<uint8_t>(v & 0xFF));
}

void LzWriter::longRef(unsigned distance, unsigned length)
{
    if (distance < 1 || distance > 8192 || length < 3 || length > 272)
        throw std::invalid_argument("long reference");
    bit(0);
    bit(1);
    // The byte after the prefix is the low 8 bits of distance - 1 in every class; since each class
    // starts 1 past a multiple of 256, it is also the low byte of the offset within the class.
    unsigned d = distance - 1;
    unsigned lo = d & 0xFF;
    if (distance <= 512) {
        bit((d >> 8) & 1);
        bit(1);
    } else if (distance <= 1024) {
        bit(((distance - 513) >> 8) & 1);
        bit(0);
        bit(1);
    } else if (distance <= 2048) {
        unsigned x = (distance - 1025) >> 8;
        bit((x >> 1) & 1);
        bit(0);
        bit(0);
        bit(x & 1);
        bit(1);
    } else if (distance <= 4096) {
        unsigned x = (distance - 2049) >> 8;
        bit((x >> 2) & 1);
        bit(0);
        bit(0);
        bit((x >> 1) & 1);
        bit(0);
        bit(x & 1);
        bit(1);
    } else {
        unsigned x = (distance - 4097) >> 8;
        bit((x >> 3) & 1);
        bit(0);
        bit(0);
        bit((x >> 2) & 1);
        bit(0);
        bit((x >> 1) & 1);
        bit(0);
        bit(x & 1);
    }
    byte(static_cast<uint8_t>(lo));
    // Lengths 3..6 are (length - 3) zero bits then a 1, so length 5 is 0, 0, 1.
    if (length <= 6) {
        for (unsigned i = 3; i < length; ++i)
            bit(0);
        bit(1);
        return;
    }
    // Longer lengths start with four zeros: 7 and 8 as 1 plus one bit, 9..16 as 00 plus three bits
    // of length - 9, 17..272 as 01 plus a byte of length - 17.
    for (int i = 0; i < 4; ++i)
        bit(0);
    if (length <= 8) {
        bit(1);
        bit(length == 8);
    } else if (length >= 17) {
        bit(0);
        bit(1);
        byte(static_cast<uint8_t>(length - 17));
    } else {
        unsigned v = length - 9;
        bit(0);
        bit(0);
        bit((v >> 2) & 1);
        bit((v >> 1) & 1);
        bit(v & 1);
    }
}

void LzWriter::end()
{
    bit(0);
    bit(0);
    bit(0);
    byte(0xFF);
}

std::vector<uint8_t> lzCompress(const uint8_t* data, size_t size)
{
    LzWriter w;
    constexpr size_t kHashSize = 1 << 15;
    constexpr int kDepth = 48;
    // The match tables are kept per thread and never cleared: positions are
    // stored offset by a base that grows past every earlier call's, so an
    // entry below this call's base is an empty one.
    thread_local std::vector<int64_t> head(kHashSize, -1);
    thread_local std::vector<int64_t> last2(65536, -1);
    thread_local int64_t nextBase = 0;
    const int64_t base = nextBase;
    // The extra 1 keeps bases distinct even after an empty call.
    nextBase += static_cast<int64_t>(size) + 1;
    // Only entries of inserted positions are ever read.
    std::unique_ptr<int64_t[]> prev(new int64_t[size > 0 ? size : 1]);
    // Turns a stored table value back into a position in this call's data, or -1 for one from an
    // earlier call.
    auto position = [&](int64_t stored) { return stored >= base ? stored - base : -1; };
    // Folds three bytes into a 15-bit bucket; equal hashes need not mean equal bytes, which the
    // comparison loop checks.
    auto hash3 = [&](size_t i) {
        return ((static_cast<size_t>(data[i]) << 10) ^ (static_cast<size_t>(data[i + 1]) << 5) ^ data[i + 2]) &
               (kHashSize - 1);
    };
    // Chain links are set only where three bytes remain and pair entries only where two remain, so
    // neither index reads past the data.
    auto insert = [&](size_t i) {
        if (i + 2 < size) {
            size_t h = hash3(i);
            prev[i] = position(head[h]);
            head[h] = base + static_cast<int64_t>(i);
        }
        if (i + 1 < size)
            last2[(static_cast<size_t>(data[i]) << 8) | data[i + 1]] = base + static_cast<int64_t>(i);
    };
    size_t i = 0;
    while (i < size) {
        size_t bestLen = 0;
        size_t bestDist = 0;
        if (i + 2 < size) {
            int64_t cand = position(head[hash3(i)]);
            // Positions are inserted in increasing order, so each link leads to an earlier
            // candidate and a distance above 8192 ends the search; at most 48 candidates are
            // tried.
            for (int depth = 0; cand >= 0 && depth < kDepth; ++depth, cand = prev[static_cast<size_t>(cand)]) {
                size_t dist = i - static_cast<size_t>(cand);
                if (dist > 8192)
                    break;
                size_t maxLen = std::min<size_t>(272, size - i);
                size_t len = 0;
                // A match may overlap position i, since both sides read the input.
                while (len < maxLen && data[static_cast<size_t>(cand) + len] == data[i + len])
                    ++len;
                // Only a strictly longer match replaces the best, so among equal lengths the
                // nearest wins.
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = dist;
                }
            }
        }
        if (bestLen >= 3) {
            w.longRef(static_cast<unsigned>(bestDist), static_cast<unsigned>(bestLen));
            // Every covered position is inserted so later searches can match into it.
            for (size_t k = 0; k < bestLen; ++k)
                insert(i + k);
            i += bestLen;
            continue;
        }
        if (i + 1 < size) {
            // The pair table is indexed by the exact two bytes, and holds positions only up to i -
            // 1 because i is inserted afterwards.
            int64_t c = position(last2[(static_cast<size_t>(data[i]) << 8) | data[i + 1]]);
            if (c >= 0 && i - static_cast<size_t>(c) <= 2303) {
                w.shortRef(static_cast<unsigned>(i - static_cast<size_t>(c)));
                insert(i);
                insert(i + 1);
                i += 2;
                continue;
            }
        }
        // Literal when neither a 3-byte match nor a near enough pair exists, always the case for
        // the last byte.
        w.literal(data[i]);
        insert(i);
        ++i;
    }
    w.end();
    return w.bytes();
}

std::vector<uint8_t> imageLikeBytes(int width, int height, int bytesPerPixel, uint32_t seed)
{
    // A fixed seed gives the same bytes every run, since mt19937 is fully specified.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) *
                             static_cast<size_t>(bytesPerPixel));
    size_t k = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Tiles of 64 x 48 on every third diagonal band are flat, giving long repeats for the
            // match search.
            bool flat = ((x / 64) + (y / 48)) % 3 == 0;
            for (int c = 0; c < bytesPerPixel; ++c) {
                int v;
                // Channel 3 is 255 in flat tiles and a horizontal ramp elsewhere; other channels
                // are 40, 80, 120 in flat tiles, else a gradient plus noise of 0..2.
                if (c == 3)
                    v = flat ? 255 : (x * 255) / std::max(1, width - 1);
                else if (flat)
                    v = 40 * (c + 1);
                else
                    v = (x * (c + 1) + y * (3 - c)) / 4 + static_cast<int>(rng() % 3);
                // Values above 255 wrap when cast to a byte.
                out[k++] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

} // namespace writers

/*
 * Decodes the LZ stream: a Reader walks the source, handing out flag bits through readLzFlagBit
 * and raw bytes from the same cursor, and throws Cut when either runs out. decompressLz reads one
 * flag per token: 1 copies a literal byte; 0 picks among a long back-reference with coded distance
 * and length, a mid-range two-byte reference, or a short two-byte reference whose byte 0xFF ends
 * the stream. Each reference is checked against the bytes already written and the room left before
 * anything is copied.
 */
#include "platform/io/Lz.h"

#include <cstring>

namespace nuvo::io {

namespace {

// Thrown by Reader when input runs out mid-token; caught only inside decompressLz.
struct Cut {};

class Reader {
public:
    Reader(const uint8_t* begin, const uint8_t* end) : pos(begin), end_(end) {}

    int bit()
    {
        // Shares pos with byte(), so flag words and data bytes come from one interleaved stream in
        // the order they are asked for.
        int b = readLzFlagBit(reg_, pos, end_);
        if (b < 0)
            throw Cut{};
        return b;
    }
    unsigned byte()
    {
        if (pos >= end_)
            throw Cut{};
        return *pos++;
    }

    // Public so decompressLz can report how many source bytes were consumed.
    const uint8_t* pos;

private:
    const uint8_t* end_;
    // Starts at 0 so the first bit() loads a word.
    uint32_t reg_ = 0;
};

} // namespace

bool decompressLz(const void* src, size_t srcSize, void* dst, size_t dstSize, int* outCount, int* inCount)
{
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    Reader r(in, in + srcSize);
    size_t written = 0;
    bool ok = false;
    try {
        for (;;) {
            if (r.bit()) {
                unsigned b = r.byte();
                // A full dst stops decoding with ok still false; the literal byte has already been
                // consumed.
                if (written >= dstSize)
                    break;
                out[written++] = static_cast<uint8_t>(b);
                continue;
            }
            size_t distance;
            size_t length;
            if (r.bit()) {
                // One distance bit is taken before the base is known; the lower branches append
                // more bits to it.
                unsigned extra = static_cast<unsigned>(r.bit());
                unsigned base;
                if (r.bit()) {
                    base = 1;
                } else if (r.bit()) {
                    base = 513;
                } else {
                    extra = (extra << 1) | static_cast<unsigned>(r.bit());
                    if (r.bit()) {
                        base = 1025;
                    } else {
                        extra = (extra << 1) | static_cast<unsigned>(r.bit());
                        if (r.bit()) {
                            base = 2049;
                        } else {
                            extra = (extra << 1) | static_cast<unsigned>(r.bit());
                            base = 4097;
                        }
                    }
                }
                // With base 513, extra 1 and byte 0x10, distance is 513 + 256 + 16 = 785.
                distance = base + extra * 256 + r.byte();
                length = 0;
                // Lengths 3 to 6 are a run of 0 bits closed by a 1: bits 0, 0, 1 give 5.
                for (unsigned i = 0; i < 4; ++i) {
                    if (r.bit()) {
                        length = 3 + i;
                        break;
                    }
                }
                // Four 0 bits lead to the longer codes: 7 or 8, 9 to 16 from three bits, or 17 to
                // 272 from a full byte.
                if (length == 0) {
                    if (r.bit()) {
                        length = r.bit() ? 8 : 7;
                    } else if (r.bit()) {
                        length = r.byte() + 17;
                    } else {
                        unsigned v = static_cast<unsigned>(r.bit()) << 2;
                        v |= static_cast<unsigned>(r.bit()) << 1;
                        v |= static_cast<unsigned>(r.bit());
                        length = 9 + v;
                    }
                }
            } else if (r.bit()) {
                unsigned e = static_cast<unsigned>(r.bit());
                unsigned f = static_cast<unsigned>(r.bit());
                unsigned g = static_cast<unsigned>(r.bit());
                // Distances 256 to 2303: the three bits pick a multiple of 256 and the byte adds
                // the rest.
                distance = 256 + e * 1024 + f * 512 + g * 256 + r.byte();
                length = 2;
            } else {
                unsigned v = r.byte();
                // 0xFF is the end marker, so the short form reaches distances 1 to 255 only.
                if (v == 0xFF) {
                    ok = true;
                    break;
                }
                distance = v + 1;
                length = 2;
            }
            // A distance may equal written, reaching back to dst[0]; comparing with dstSize -
            // written cannot overflow as written + length could.
            if (distance > written || length > dstSize - written)
                break;
            uint8_t* to = out + written;
            const uint8_t* from = to - distance;
            // When distance < length the source overlaps the bytes being written, so the copy goes
            // byte by byte and each byte can feed the next: distance 1, length 4 repeats one byte
            // four times.
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                for (size_t i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            written += length;
        }
    } catch (const Cut&) {
        ok = false;
    }
    if (outCount != nullptr)
        *outCount = static_cast<int>(written);
    if (inCount != nullptr)
        *inCount = static_cast<int>(r.pos - in);
    return ok;
}

} // namespace nuvo::io

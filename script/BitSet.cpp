/*
 * Holds a fixed count of flags as bytes and moves them through a context stream: saving writes the
 * bit count, then the bytes; loading fills the bytes only when the stored count equals this set's
 * count.
 */
#include "script/BitSet.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

#include <algorithm>

namespace qel {

BitSet::BitSet(int32_t bitCount) : bitCount_(bitCount > 0 ? uint32_t(bitCount) : 0)
{
    // Rounds up to whole bytes: 9 bits take 2 bytes, 0 bits take none.
    bytes_.assign((uint64_t(bitCount_) + 7) / 8, 0);
}

bool BitSet::resetContext()
{
    std::fill(bytes_.begin(), bytes_.end(), 0);
    return true;
}

void BitSet::saveContext(nuvo::io::OutputStream& out)
{
    nuvo::io::writeInt32(out, int32_t(bitCount_));
    if (!bytes_.empty())
        nuvo::io::writeBytes(out, bytes_.data(), uint32_t(bytes_.size()));
}

bool BitSet::loadContext(nuvo::io::InputStream& in)
{
    const uint32_t count = nuvo::io::readUInt32(in);
    if (count == bitCount_) {
        if (!bytes_.empty())
            nuvo::io::readFully(in, bytes_.data(), uint32_t(bytes_.size()));
        return true;
    }
    // Another scenario's count: skip its bytes, keep ours.
    uint64_t left = (uint64_t(count) + 7) / 8;
    // Skips in steps of at most 65536 bytes; a short skip means the stream ended early and throws.
    while (left > 0) {
        const uint32_t step = uint32_t(std::min<uint64_t>(left, 1u << 16));
        if (in.skip(step) != step)
            throw nuvo::io::IOFormatException();
        left -= step;
    }
    return true;
}

} // namespace qel

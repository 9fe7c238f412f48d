/*
 * Serves reads from a block buffer that refill() loads from the source; position_ and filled_
 * bound the unread part. Once the buffer is empty, reads of a block or more go straight to the
 * source, and skips consume the buffer before passing on the rest.
 */
#include "platform/io/BlockInputStream.h"

#include <algorithm>
#include <cstring>

namespace nuvo::io {

BlockInputStream::BlockInputStream(InputStream& source, uint32_t blockSize)
    : source_(source), block_(blockSize > 0 ? blockSize : 1)
{
}

uint32_t BlockInputStream::read(void* buffer, uint32_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < n) {
        if (position_ == filled_) {
            if (n - done >= block_.size())
                return done + source_.read(out + done, n - done);
            // A refill that returns nothing ends the read early with the bytes gathered so far.
            if (!refill())
                break;
        }
        const uint32_t take = std::min(n - done, filled_ - position_);
        std::memcpy(out + done, block_.data() + position_, take);
        position_ += take;
        done += take;
    }
    return done;
}

int BlockInputStream::readByte()
{
    // Returns -1 once the source has no more bytes.
    if (position_ == filled_ && !refill())
        return -1;
    return block_[position_++];
}

uint32_t BlockInputStream::skip(uint32_t n)
{
    const uint32_t buffered = std::min(n, filled_ - position_);
    position_ += buffered;
    // Only the part not already buffered is asked of the source.
    return n == buffered ? n : buffered + source_.skip(n - buffered);
}

bool BlockInputStream::refill()
{
    position_ = 0;
    filled_ = source_.read(block_.data(), static_cast<uint32_t>(block_.size()));
    return filled_ != 0;
}

} // namespace nuvo::io

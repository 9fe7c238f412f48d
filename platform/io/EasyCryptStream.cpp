/*
 * Applies the running-key scrambling to whole buffers and to single bytes. The key advances once
 * per byte in both directions, so bytes must be read back in the same order and count in which
 * they were written.
 */
#include "platform/io/EasyCryptStream.h"

namespace nuvo::io {

void EasyEncryptStream::write(const void* bytes, uint32_t n)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    // Scrambled bytes go to the target in 1024-byte chunks, and any remainder goes out before
    // returning.
    uint32_t filled = 0;
    for (uint32_t i = 0; i < n; ++i) {
        buffer_[filled++] = scramble(in[i]);
        if (filled == sizeof buffer_) {
            target_->write(buffer_, filled);
            filled = 0;
        }
    }
    if (filled != 0)
        target_->write(buffer_, filled);
}

// Single bytes skip the buffer but advance the same key, so mixing write and writeByte keeps one
// key sequence.
void EasyEncryptStream::writeByte(int b) { target_->writeByte(scramble(static_cast<uint8_t>(b))); }

void EasyEncryptStream::flush() { target_->flush(); }

void EasyEncryptStream::close() {}

int EasyDecryptStream::readByte()
{
    int e = source_->readByte();
    // An end-of-source or error value comes back unchanged, and the key does not advance.
    if (e < 0)
        return e;
    return unscramble(static_cast<uint8_t>(e));
}

uint32_t EasyDecryptStream::read(void* buffer, uint32_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (n != 0) {
        uint32_t want = n < sizeof buffer_ ? n : static_cast<uint32_t>(sizeof buffer_);
        uint32_t count = source_->read(buffer_, want);
        for (uint32_t i = 0; i < count; ++i)
            out[total + i] = unscramble(buffer_[i]);
        total += count;
        // A short read from the source, or having filled n, stops the loop; otherwise it continues
        // with the rest of n.
        if (count < sizeof buffer_ || count == n)
            break;
        n -= count;
    }
    return total;
}

void EasyDecryptStream::close() {}

} // namespace nuvo::io

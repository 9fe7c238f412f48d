/*
 * Implements the reader's streams. The file stream works over a nuvo::io handle and rethrows its
 * exceptions as hob::IOException with fixed messages. The memory stream reads borrowed bytes.
 * Sizes of 0xFFFFFFFF and above are refused because the handle takes a 32-bit size.
 */
#include "platform/hob/Streams.h"

#include "platform/hob/Messages.h"

#include <cstring>

namespace hob {

IOException::~IOException() = default;
InputStream::~InputStream() = default;
OutputStream::~OutputStream() = default;

BinaryFileStreamNuvo::~BinaryFileStreamNuvo() = default;

void BinaryFileStreamNuvo::seek(uint64_t position)
{
    try {
        file_->seek(static_cast<int64_t>(position), 0);
    } catch (const nuvo::io::IOException&) {
        throw IOException(messages::text(messages::Seek));
    }
}

void BinaryFileStreamNuvo::read(void* buffer, uint64_t size)
{
    if (size >= 0xFFFFFFFFu)
        throw IOException(messages::text(messages::ReadTooLarge));
    try {
        file_->readFully(buffer, static_cast<uint32_t>(size));
    } catch (const nuvo::io::IOException&) {
        throw IOException(messages::text(messages::Read));
    }
}

void BinaryFileStreamNuvo::write(const void* buffer, uint64_t size)
{
    if (size >= 0xFFFFFFFFu)
        throw IOException(messages::text(messages::WriteTooLarge));
    try {
        file_->write(buffer, static_cast<uint32_t>(size));
    } catch (const nuvo::io::IOException&) {
        throw IOException(messages::text(messages::Write));
    }
}

uint64_t BinaryFileStreamNuvo::length()
{
    try {
        // Remembers the current position, takes the end position as the length, and then seeks
        // back, so asking for the length does not move later reads.
        uint64_t here = file_->seek(0, 1);
        uint64_t end = file_->seek(0, 2);
        file_->seek(static_cast<int64_t>(here), 0);
        return end;
    } catch (const nuvo::io::IOException&) {
        throw IOException(messages::text(messages::Seek));
    }
}

void MemoryInputStream::seek(uint64_t position)
{
    // Like a file: a position past the end is taken, and reads there fail.
    position_ = position;
}

void MemoryInputStream::read(void* buffer, uint64_t size)
{
    if (size >= 0xFFFFFFFFu)
        throw IOException(messages::text(messages::ReadTooLarge));
    // position_ is compared first so that size_ - position_ cannot wrap. With size_ 10 and
    // position_ 8, a read of 3 fails because only 2 bytes remain.
    if (position_ > size_ || size > size_ - position_)
        throw IOException(messages::text(messages::Read));
    if (size != 0)
        std::memcpy(buffer, data_ + position_, size);
    position_ += size;
}

} // namespace hob

/*
 * Keeps bytes in one heap block that grows by copying into a larger block, kGrowth bytes beyond
 * what the write needs and capped at the 32-bit size limit.
 */
#include "platform/io/ByteArrayOutputStream.h"

#include <cstring>
#include <new>

namespace nuvo::io {

ByteArrayOutputStream::~ByteArrayOutputStream() { close(); }

void ByteArrayOutputStream::reserveMore(uint32_t n)
{
    // Computed in 64 bits so that size plus n cannot wrap; for example, size 0 and n 10 give a new
    // capacity of 10 + 32768 = 32778.
    uint64_t needed = static_cast<uint64_t>(size_) + n;
    if (needed <= capacity_)
        return;
    // Sizes are 32-bit: growth past 4 GiB cannot be represented.
    uint64_t wanted = needed + kGrowth;
    // A failed growth throws and leaves the old buffer and size untouched.
    if (needed > 0xFFFFFFFFu)
        throw IOException();
    if (wanted > 0xFFFFFFFFu)
        wanted = 0xFFFFFFFFu;
    auto* block = new (std::nothrow) uint8_t[wanted];
    if (block == nullptr)
        throw IOException();
    if (size_ != 0)
        std::memcpy(block, buffer_, size_);
    delete[] buffer_;
    buffer_ = block;
    capacity_ = static_cast<uint32_t>(wanted);
}

void ByteArrayOutputStream::write(const void* bytes, uint32_t n)
{
    if (n == 0)
        return;
    reserveMore(n);
    std::memcpy(buffer_ + size_, bytes, n);
    size_ += n;
}

void ByteArrayOutputStream::writeByte(int b)
{
    reserveMore(1);
    buffer_[size_++] = static_cast<uint8_t>(b);
}

void ByteArrayOutputStream::flush() {}

// The stream stays usable afterwards: a later write starts a fresh buffer.
void ByteArrayOutputStream::close()
{
    delete[] buffer_;
    buffer_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

} // namespace nuvo::io

/*
 * Serves reads straight from the borrowed range by moving position_ toward end_; read and skip
 * clamp to what remains, and close jumps to the end so later reads give 0 or -1.
 */
#include "platform/io/MemoryInputStream.h"

#include <algorithm>
#include <cstring>

namespace nuvo::io {

uint32_t MemoryInputStream::read(void* buffer, uint32_t n)
{
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(n, remaining()));
    if (count != 0)
        std::memcpy(buffer, position_, count);
    position_ += count;
    return count;
}

int MemoryInputStream::readByte()
{
    if (position_ >= end_)
        return -1;
    return *position_++;
}

uint32_t MemoryInputStream::skip(uint32_t n)
{
    uint32_t count = static_cast<uint32_t>(std::min<size_t>(n, remaining()));
    position_ += count;
    return count;
}

void MemoryInputStream::close() { position_ = end_; }

} // namespace nuvo::io

// An input stream over a byte range it does not own.
#pragma once

#include "platform/io/InputStream.h"

#include <cstddef>

namespace nuvo::io {

// Reads bytes in order from a caller-owned range that must outlive the stream; nothing is copied.
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const void* begin, const void* end)
        : begin_(static_cast<const uint8_t*>(begin)), end_(static_cast<const uint8_t*>(end)), position_(begin_)
    {
    }
    // Size form of the range constructor; size 0 gives a stream already at its end.
    MemoryInputStream(const void* data, size_t size)
        : MemoryInputStream(data, static_cast<const uint8_t*>(data) + size)
    {
    }

    uint32_t read(void* buffer, uint32_t n) override;
    int readByte() override;
    uint32_t skip(uint32_t n) override;
    void close() override;

    const uint8_t* position() const { return position_; }
    // Bytes left between position_ and end_; position_ never passes end_ because every move clamps
    // to this count.
    size_t remaining() const { return static_cast<size_t>(end_ - position_); }

private:
    const uint8_t* begin_;
    const uint8_t* end_;
    const uint8_t* position_;
};

} // namespace nuvo::io

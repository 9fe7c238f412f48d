// An output stream collecting bytes in a growing heap block. The owner reads
// the collected bytes and their count directly.
#pragma once

#include "platform/io/OutputStream.h"

namespace nuvo::io {

class ByteArrayOutputStream : public OutputStream {
public:
    ByteArrayOutputStream() = default;
    ~ByteArrayOutputStream() override;
    ByteArrayOutputStream(const ByteArrayOutputStream&) = delete;
    ByteArrayOutputStream& operator=(const ByteArrayOutputStream&) = delete;

    void write(const void* bytes, uint32_t n) override;
    void writeByte(int b) override;
    void flush() override;
    // Frees the buffer; size and capacity become 0.
    void close() override;

    const uint8_t* data() const { return buffer_; }
    uint8_t* data() { return buffer_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }

    // Growth step beyond the needed size.
    static constexpr uint32_t kGrowth = 0x8000;

private:
    void reserveMore(uint32_t n);

    uint8_t* buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

} // namespace nuvo::io

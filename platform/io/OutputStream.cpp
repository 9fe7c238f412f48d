/*
 * Gives OutputStream a default write that feeds each byte to the subclass's writeByte, empty flush
 * and close, and the free typed writers, which lay values out little-endian and hand each one to
 * write as a single block. writeString puts a uint32 byte count before the bytes, the layout
 * readString expects.
 */
#include "platform/io/OutputStream.h"

#include <cstring>

namespace nuvo::io {

OutputStream::~OutputStream() = default;

void OutputStream::write(const void* bytes, uint32_t n)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < n; ++i)
        writeByte(in[i]);
}

void OutputStream::flush() {}
void OutputStream::close() {}

void writeBytes(OutputStream& out, const void* data, uint32_t n) { out.write(data, n); }

namespace {
template <class T>
void writeLittle(OutputStream& out, T value)
{
    uint8_t bytes[sizeof(T)];
    uint64_t v = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    out.write(bytes, sizeof(T));
}
} // namespace

void writeUInt64(OutputStream& out, uint64_t v) { writeLittle<uint64_t>(out, v); }
void writeInt32(OutputStream& out, int32_t v) { writeLittle<uint32_t>(out, static_cast<uint32_t>(v)); }

void writeFloat(OutputStream& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeLittle<uint32_t>(out, bits);
}

void writeBool(OutputStream& out, bool v) { out.writeByte(v ? 1 : 0); }

void writeString(OutputStream& out, const std::string& s)
{
    // A size that does not fit the 32-bit count throws before anything is written.
    if (s.size() > 0xFFFFFFFFu)
        throw IOException();
    auto length = static_cast<uint32_t>(s.size());
    writeLittle<uint32_t>(out, length);
    if (length != 0)
        out.write(s.data(), length);
}

} // namespace nuvo::io

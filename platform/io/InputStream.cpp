/*
 * Gives InputStream byte-at-a-time defaults for read and skip, built on the subclass's readByte,
 * and the free typed readers of the binary formats. Each typed reader pulls whole little-endian
 * values through readFully or readByteChecked, so running out of data throws IOFormatException
 * rather than giving a short value. Strings come either as a length prefix, a fixed uint32 or a
 * variable-length count, checked against the caller's limit before any body byte is read, or as
 * the bytes up to a 0 byte.
 */
#include "platform/io/InputStream.h"

#include <cstring>

namespace nuvo::io {

InputStream::~InputStream() = default;

uint32_t InputStream::read(void* buffer, uint32_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t count = 0;
    // Stops at the first -1, so the count can be below n; MemoryInputStream overrides this with a
    // single copy.
    while (count < n) {
        int b = readByte();
        if (b < 0)
            break;
        out[count++] = static_cast<uint8_t>(b);
    }
    return count;
}

uint32_t InputStream::skip(uint32_t n)
{
    uint32_t count = 0;
    while (count < n && readByte() >= 0)
        ++count;
    return count;
}

void InputStream::close() {}

void readFully(InputStream& in, void* buffer, uint32_t n)
{
    // A short read may already have filled part of buffer before this throws.
    if (in.read(buffer, n) != n)
        throw IOFormatException();
}

namespace {
template <class T>
T readLittle(InputStream& in)
{
    uint8_t bytes[sizeof(T)];
    readFully(in, bytes, sizeof(T));
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(v);
}

std::string readBytes(InputStream& in, uint32_t length)
{
    std::string s;
    // Zero length returns at once without touching the stream.
    if (length == 0)
        return s;
    s.resize(length);
    readFully(in, s.data(), length);
    return s;
}
} // namespace

uint64_t readUInt64(InputStream& in) { return readLittle<uint64_t>(in); }
int32_t readInt32(InputStream& in) { return static_cast<int32_t>(readLittle<uint32_t>(in)); }
uint32_t readUInt32(InputStream& in) { return readLittle<uint32_t>(in); }

float readFloat(InputStream& in)
{
    uint32_t bits = readLittle<uint32_t>(in);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int readByteChecked(InputStream& in)
{
    int b = in.readByte();
    if (b < 0)
        throw IOFormatException();
    return b;
}

bool readBool(InputStream& in) { return readByteChecked(in) != 0; }

uint32_t readVarUInt(InputStream& in)
{
    uint32_t value = 0;
    // Bytes 0xAC 0x02 give 0x2C | (0x02 << 7) = 44 + 256 = 300.
    for (int shift = 0;; shift += 7) {
        int b = in.readByte();
        if (b < 0)
            throw IOFormatException();
        // The fifth byte carries bits 28..31; its bits above bit 3 fall off.
        value |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return value;
        if (shift == 28)
            throw IOFormatException(); // a sixth byte would follow
    }
}

std::string readString(InputStream& in, uint32_t maxLength)
{
    uint32_t length = readUInt32(in);
    // The limit is checked before the body is allocated or read, so a huge prefix fails at once.
    if (length > maxLength)
        throw IOFormatException();
    return readBytes(in, length);
}

std::string readStringMax4096(InputStream& in) { return readString(in, 4096); }

std::string readVarString(InputStream& in, uint32_t maxLength)
{
    uint32_t length = readVarUInt(in);
    if (length > maxLength)
        throw IOFormatException();
    return readBytes(in, length);
}

std::string readCString(InputStream& in)
{
    std::string s;
    for (;;) {
        int b = in.readByte();
        if (b < 0)
            throw IOFormatException();
        if (b == 0)
            return s;
        // No length limit applies; the string grows until a 0 byte or the end of data.
        s.push_back(static_cast<char>(b));
    }
}

} // namespace nuvo::io

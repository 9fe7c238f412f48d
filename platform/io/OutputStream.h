// Byte output streams and the typed writers of the binary formats (little-endian).
#pragma once

#include "platform/io/IOException.h"

#include <cstdint>
#include <string>

namespace nuvo::io {

class OutputStream {
public:
    virtual ~OutputStream();
    virtual void write(const void* bytes, uint32_t n);
    // Writes the low 8 bits of b.
    virtual void writeByte(int b) = 0;
    virtual void flush();
    virtual void close();
};

void writeBytes(OutputStream& out, const void* data, uint32_t n);
void writeUInt64(OutputStream& out, uint64_t v);
void writeInt32(OutputStream& out, int32_t v);
void writeFloat(OutputStream& out, float v);
void writeBool(OutputStream& out, bool v);
// A uint32 byte count, then the bytes without terminator.
void writeString(OutputStream& out, const std::string& s);

} // namespace nuvo::io

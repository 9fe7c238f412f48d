// Byte input streams and the typed readers of the binary formats (little-endian).
#pragma once

#include "platform/io/IOException.h"

#include <cstdint>
#include <string>

namespace nuvo::io {

class InputStream {
public:
    virtual ~InputStream();
    // Reads up to n bytes; returns the count (0 at the end).
    virtual uint32_t read(void* buffer, uint32_t n);
    // The next byte 0..255, or -1 at the end.
    virtual int readByte() = 0;
    // Skips up to n bytes; returns the count.
    virtual uint32_t skip(uint32_t n);
    virtual void close();
};

// Typed readers. A short read throws IOFormatException.
void readFully(InputStream& in, void* buffer, uint32_t n);
uint64_t readUInt64(InputStream& in);
int32_t readInt32(InputStream& in);
uint32_t readUInt32(InputStream& in);
float readFloat(InputStream& in);
int readByteChecked(InputStream& in);
bool readBool(InputStream& in);
// 7-bit groups, low group first, bit 7 set when another byte follows; at most five bytes.
uint32_t readVarUInt(InputStream& in);
// A uint32 byte count (at most maxLength) and that many bytes.
std::string readString(InputStream& in, uint32_t maxLength);
std::string readStringMax4096(InputStream& in);
// A variable-length byte count (at most maxLength) and that many bytes.
std::string readVarString(InputStream& in, uint32_t maxLength);
// Bytes up to the next 0 byte (not included).
std::string readCString(InputStream& in);

} // namespace nuvo::io

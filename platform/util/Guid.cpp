/*
 * Builds ids from text or from the four fields, storing the integers little-endian in bytes so
 * that data1, data2 and data3 read them back unchanged. hash folds those fields together with the
 * Data4 bytes.
 */
#include "platform/util/Guid.h"

namespace nuvo::util {

Guid::Guid(const char* text) : Guid(parseGuidText(text)) {}

Guid::Guid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8])
{
    // Byte i takes bits 8i to 8i+7, so data1 0x12345678 gives bytes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(data1 >> (8 * i));
    bytes[4] = static_cast<uint8_t>(data2);
    bytes[5] = static_cast<uint8_t>(data2 >> 8);
    bytes[6] = static_cast<uint8_t>(data3);
    bytes[7] = static_cast<uint8_t>(data3 >> 8);
    // The Data4 bytes are copied in order, with no byte swap.
    std::memcpy(bytes + 8, data4, 8);
}

bool Guid::isNull() const
{
    for (uint8_t b : bytes)
        if (b != 0)
            return false;
    return true;
}

uint32_t Guid::hash() const
{
    // Reads four bytes most significant first, the reverse of data1's little-endian load.
    auto be = [this](size_t at) {
        return (static_cast<uint32_t>(bytes[at]) << 24) | (static_cast<uint32_t>(bytes[at + 1]) << 16) |
               (static_cast<uint32_t>(bytes[at + 2]) << 8) | static_cast<uint32_t>(bytes[at + 3]);
    };
    return data1() ^ ((static_cast<uint32_t>(data2()) << 16) | data3()) ^ be(8) ^ be(12);
}

Guid parseGuidText(const char* text)
{
    Guid g;
    if (text == nullptr)
        return g;
    uint8_t digits[32];
    int count = 0;
    // Characters that are not hex digits, such as braces and dashes, are skipped, and the scan
    // stops once 32 digits are collected.
    for (const char* p = text; *p != '\0' && count < 32; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9')
            digits[count++] = static_cast<uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digits[count++] = static_cast<uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digits[count++] = static_cast<uint8_t>(c - 'A' + 10);
    }
    if (count < 32)
        return g;
    auto number = [&](int from, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 4) | digits[from + i];
        return v;
    };
    uint8_t data4[8];
    // Data4 byte i comes from the zero-based digits 16+2i and 17+2i.
    for (int i = 0; i < 8; ++i)
        data4[i] = static_cast<uint8_t>(number(16 + 2 * i, 2));
    return Guid(number(0, 8), static_cast<uint16_t>(number(8, 4)), static_cast<uint16_t>(number(12, 4)), data4);
}

} // namespace nuvo::util

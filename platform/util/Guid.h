// A 16-byte identifier in the Windows GUID layout: Data1 (u32), Data2 (u16),
// Data3 (u16), Data4 (8 bytes), the integers stored little-endian. All zero is
// the empty id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace nuvo::util {

struct Guid {
    uint8_t bytes[16] = {};

    Guid() = default;
    // Parsed with parseGuidText.
    explicit Guid(const char* text);
    Guid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8]);

    uint32_t data1() const { return load32le(0); }
    uint16_t data2() const { return static_cast<uint16_t>(bytes[4] | (bytes[5] << 8)); }
    uint16_t data3() const { return static_cast<uint16_t>(bytes[6] | (bytes[7] << 8)); }
    bool isNull() const;
    // Back to the empty id.
    void clear() { std::memset(bytes, 0, sizeof bytes); }

    // XOR of Data1, (Data2 << 16 | Data3), and bytes 8-11 and 12-15 each read big-endian.
    uint32_t hash() const;

    friend bool operator==(const Guid& a, const Guid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
    friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
    // Strict order over the 16 bytes, for ordered maps keyed by id.
    friend bool operator<(const Guid& a, const Guid& b) { return std::memcmp(a.bytes, b.bytes, 16) < 0; }

private:
    uint32_t load32le(size_t at) const
    {
        return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    }
};

static_assert(sizeof(Guid) == 16);

// The hexadecimal digits of the text in order, every other character skipped:
// digits 1-8 Data1, 9-12 Data2, 13-16 Data3 (most significant first), 17-32 the
// Data4 bytes. A null text or fewer than 32 digits give the zero GUID; digits
// beyond the 32nd are ignored.
Guid parseGuidText(const char* text);

struct GuidHash {
    size_t operator()(const Guid& g) const { return g.hash(); }
};

} // namespace nuvo::util

template <>
struct std::hash<nuvo::util::Guid> {
    size_t operator()(const nuvo::util::Guid& g) const { return g.hash(); }
};

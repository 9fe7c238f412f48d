// A fixed number of flags saved in a context file: the read-text flags.
// Bit i is bit (i mod 8) of byte i / 8.
#pragma once

#include "script/ContextHolder.h"

#include <cstdint>
#include <vector>

namespace qel {

class BitSet : public ContextHolder {
public:
    // A negative count makes an empty set.
    explicit BitSet(int32_t bitCount);

    uint32_t getBitCount() const { return bitCount_; }
    uint32_t getByteCount() const { return static_cast<uint32_t>(bytes_.size()); }
    uint8_t* getBytes() { return bytes_.data(); }
    const uint8_t* getBytes() const { return bytes_.data(); }
    // Indices at or above the count are unset and cannot be set.
    bool test(uint32_t i) const { return i < bitCount_ && (bytes_[i / 8] >> (i % 8) & 1) != 0; }
    void set(uint32_t i)
    {
        if (i < bitCount_)
            bytes_[i / 8] = uint8_t(bytes_[i / 8] | 1u << (i % 8));
    }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    std::vector<uint8_t> bytes_;
    uint32_t bitCount_;
};

} // namespace qel

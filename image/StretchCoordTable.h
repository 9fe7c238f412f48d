// Source coordinates in 16.16 fixed point for each destination column or row
// of a smooth stretch: the centre of destination pixel i maps to the source
// position whose pixel centres lie at integer + 0.5, clamped to [lo, hi - 1].
#pragma once

#include <cstdint>
#include <memory>

namespace nuvo::image {

class StretchCoordTable {
public:
    // Empty (null) unless dstLen >= 1, srcLen >= 1, from < to, lo < hi and
    // every value is finite.
    StretchCoordTable(double dstStart, double dstLen, double srcStart, double srcLen, int from, int to, int lo,
                      int hi);

    explicit operator bool() const { return entries_ != nullptr; }
    bool isNull() const { return entries_ == nullptr; }
    int getFrom() const { return from_; }
    int getTo() const { return to_; }
    // Entry of destination position i (from <= i < to): source index in the
    // bits above 16, the fraction toward the next index in the low 16 bits.
    int64_t operator[](int i) const { return entries_[static_cast<size_t>(i - from_)]; }
    const int64_t* data() const { return entries_.get(); }

private:
    std::unique_ptr<int64_t[]> entries_;
    int from_ = 0;
    int to_ = 0;
};

// Each of the four bytes a + floor((b - a) * t / 65536), t a 16-bit fraction.
inline uint32_t lerpColor16(uint32_t a, uint32_t b, uint32_t t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        const int v = ca + (((cb - ca) * static_cast<int>(t)) >> 16);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

} // namespace nuvo::image

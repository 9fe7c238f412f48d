/*
 * Builds, for each destination column or row in [from, to), the 16.16 source coordinate under that
 * pixel's centre, clamped to whole source pixels lo .. hi - 1; the constructor leaves the table
 * null when any input check fails.
 */
#include "image/StretchCoordTable.h"

#include <cmath>

namespace nuvo::image {

StretchCoordTable::StretchCoordTable(double dstStart, double dstLen, double srcStart, double srcLen, int from,
                                     int to, int lo, int hi)
    : from_(from), to_(to)
{
    if (!(dstLen >= 1.0 && srcLen >= 1.0 && from < to && lo < hi))
        return;
    if (!std::isfinite(dstStart) || !std::isfinite(dstLen) || !std::isfinite(srcStart) || !std::isfinite(srcLen))
        return;
    const double scale = srcLen / dstLen;
    const double low = static_cast<double>(lo) * 65536.0;
    const double high = static_cast<double>(hi) * 65536.0 - 65536.0;
    entries_.reset(new int64_t[static_cast<size_t>(static_cast<int64_t>(to) - from)]);
    for (int i = from; i < to; ++i) {
        // Example: dstStart 0, dstLen 4, srcStart 0, srcLen 2, lo 0, hi 2 gives scale 0.5; i = 1
        // yields floor(0.25 * 65536) = 16384 (index 0, a quarter of the way to index 1), and i = 3
        // yields 81920, above high = 65536, so it is clamped to 65536.
        const double c = std::floor(((i + 0.5 - dstStart) * scale + srcStart - 0.5) * 65536.0);
        int64_t e;
        if (!(c >= low))
            e = static_cast<int64_t>(lo) * 65536;
        else if (c > high)
            e = (static_cast<int64_t>(hi) - 1) * 65536;
        else
            e = static_cast<int64_t>(c);
        entries_[static_cast<size_t>(i - from)] = e;
    }
}

} // namespace nuvo::image

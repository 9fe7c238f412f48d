// The format block of the compressed streams the splitter offers to the
// decoders: the codec and its parameters, followed by the codec's extra data.
#pragma once

#include "compat/dshow/dshow.h"

#include <cstdint>

namespace compat::dshow {

inline constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

struct StreamFormat {
    int32_t codecId; // an AVCodecID
    int32_t width;
    int32_t height;
    int32_t sampleRate;
    int32_t channels;
    int32_t reserved;
    int64_t avgTimePerFrame; // 100-ns units, 0 when unknown
    int32_t extraSize;       // bytes of extra data after this block
    int32_t reserved2;
};

} // namespace compat::dshow

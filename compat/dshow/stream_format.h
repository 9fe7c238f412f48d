// The format block of the compressed streams the splitter offers to the
// decoders: the codec and its parameters, followed by the codec's extra data.
#pragma once

#include "compat/dshow/dshow.h"

#include <cstdint>

struct AVCodecContext;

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
    // What the container says of the coding, as libavformat gives it: many
    // sound codecs cannot decode without it (ADPCM needs its block size and
    // bits per sample, WMA its block size and bit rate).
    uint32_t codecTag;
    int64_t bitRate;
    int32_t blockAlign;
    int32_t bitsPerCodedSample;
    int32_t bitsPerRawSample;
    int32_t sampleFormat; // an AVSampleFormat or AVPixelFormat, -1 when unknown
    int32_t frameSize;
    int32_t reserved2;
};

// Gives a decoder's context what the splitter learnt of the stream (the
// coding parameters above and the extra data that follows the block).
// False when memory runs out.
bool describeStream(const StreamFormat& format, const uint8_t* extraData, ::AVCodecContext* codec);

} // namespace compat::dshow

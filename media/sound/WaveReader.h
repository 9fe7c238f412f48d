// Wave readers: a sound delivered as PCM bytes in order, with seeking by
// frame, its length, its loop section and whether it should be streamed.
#pragma once

#include "compat/win32/types.h"

#include <cstdint>

namespace nuvo::dsound {

// The 16-byte PCM format the readers report: the first 16 bytes of a
// WAVEFORMATEX.
#pragma pack(push, 1)
struct PcmFormat {
    WORD formatTag;
    WORD channels;
    DWORD samplesPerSec;
    DWORD avgBytesPerSec;
    WORD blockAlign;
    WORD bitsPerSample;
};
#pragma pack(pop)
static_assert(sizeof(PcmFormat) == 16, "the PCM format is 16 bytes");

// Sounds longer than this many frames (3 s at 44.1 kHz) are streamed.
inline constexpr int32_t kStaticFrameLimit = 132300;

// A format the readers can deliver and count in frames: at least one channel
// and a non-zero block align.
bool isUsableFormat(const PcmFormat& format);

// Why a reader could not open its sound, or what is wrong with a sound it
// did open (a cut file plays what it holds).
enum class WaveProblem : uint8_t {
    None,
    CannotOpenFile,    // missing or unreadable
    NotWave,           // no "RIFF" ... "WAVE" header
    FormatNotFirst,    // the first chunk is not "fmt "
    DamagedFormat,     // the format chunk is too short, too long or unusable
    NoData,            // no "data" chunk
    UnsupportedFormat, // detail: the format tag
    UnsupportedSubFormat, // WAVE_FORMAT_EXTENSIBLE; detail: the sub-format's tag
    UnsupportedSampleSize, // samples of a size no decoder takes; detail: bits a sample
    WrongBlockAlign,   // a block align that does not fit channels and sample size; detail: the block align
    NotOgg,            // not an Ogg Vorbis stream
    DamagedOgg,        // an Ogg Vorbis stream that cannot be decoded
    DamagedArchive,    // the war archive's header, table or entry
    NoSuchEntry,       // detail: the entry index
    UnknownKind,       // detail: the entry's kind
    CutShort,          // the sound's data runs past the end of its file
};

struct WaveIssue {
    WaveProblem problem = WaveProblem::None;
    uint32_t detail = 0;
};

class WaveReader {
public:
    virtual ~WaveReader() = default;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Up to `bytes` bytes of PCM; false only when not open.
    virtual bool read(void* buffer, uint32_t bytes, int32_t* bytesRead) = 0;
    virtual bool seek(int32_t frame) = 0;
    virtual int32_t tell() = 0;
    virtual bool isEnd() = 0;
    virtual PcmFormat getFormat() const = 0;
    virtual int32_t getLength() const = 0;
    virtual int32_t getLoopStart() const = 0;
    virtual int32_t getLoopEnd() const = 0;
    virtual int32_t getLoopCount() const = 0;
    virtual bool isStreamPreferred() const = 0;
};

} // namespace nuvo::dsound

// Wave files in any format the Audio Compression Manager converts to 16-bit
// PCM, and compressed sounds inside a war archive.
#pragma once

#include "compat/acm/acm.h"
#include "media/sound/WaveReader.h"

#include <memory>
#include <string>
#include <vector>

namespace nuvo::dsound {

class AcmWavFileReader : public WaveReader {
public:
    AcmWavFileReader() = default;
    ~AcmWavFileReader() override;
    AcmWavFileReader(const AcmWavFileReader&) = delete;
    AcmWavFileReader& operator=(const AcmWavFileReader&) = delete;

    bool open(const std::string& path);
    // Takes over an open file: the format chunk body and the compressed data
    // at dataOffset; factFrames is the length a "fact" chunk gives (-1 none).
    // The file is closed on failure.
    bool attach(HANDLE file, const std::vector<uint8_t>& format, uint64_t dataOffset, uint32_t dataSize,
                int64_t factFrames = -1);

    void close() override;
    bool isOpen() const override { return file_ != INVALID_HANDLE_VALUE; }
    bool read(void* buffer, uint32_t bytes, int32_t* bytesRead) override;
    bool seek(int32_t frame) override;
    int32_t tell() override;
    bool isEnd() override { return end_; }
    PcmFormat getFormat() const override;
    // The "fact" chunk's length, else the frames of the whole blocks (and of
    // a partial last block) for formats whose blocks hold a fixed number of
    // frames, else an estimate from the average byte rate. Reading ends there.
    int32_t getLength() const override { return length_; }
    int32_t getLoopStart() const override { return 0; }
    int32_t getLoopEnd() const override { return length_; }
    int32_t getLoopCount() const override { return 0; }
    bool isStreamPreferred() const override { return length_ > kStaticFrameLimit; }

    // Why the last open or attach failed, or what is wrong with the sound it opened.
    WaveIssue issue() const { return issue_; }

private:
    const WAVEFORMATEX& source() const { return *reinterpret_cast<const WAVEFORMATEX*>(sourceFormat_.data()); }
    bool openStream(HACMSTREAM* stream);
    void convert();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t dataOffset_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t remaining_ = 0;
    int32_t length_ = 0;
    uint64_t position_ = 0;
    uint64_t skip_ = 0; // decoded bytes before the frame a seek asked for
    uint32_t framesPerBlock_ = 0; // 0: the blocks do not tell their frames
    bool end_ = false;
    bool streamOpen_ = false;
    HACMSTREAM stream_ = nullptr;
    std::vector<uint8_t> sourceFormat_; // at least a whole WAVEFORMATEX
    std::unique_ptr<uint8_t[]> input_;
    uint32_t inputSize_ = 0;
    uint32_t inputFill_ = 0;
    WAVEFORMATEX destination_{};
    std::unique_ptr<uint8_t[]> output_;
    uint32_t outputSize_ = 0;
    uint32_t outputOffset_ = 0;
    uint32_t outputAvailable_ = 0;
    WaveIssue issue_;
};

} // namespace nuvo::dsound

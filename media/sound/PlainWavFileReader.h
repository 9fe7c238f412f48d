// PCM RIFF wave files, and PCM sounds inside a war archive.
#pragma once

#include "media/sound/WaveReader.h"

#include <string>

namespace nuvo::dsound {

class PlainWavFileReader : public WaveReader {
public:
    PlainWavFileReader() = default;
    ~PlainWavFileReader() override;
    PlainWavFileReader(const PlainWavFileReader&) = delete;
    PlainWavFileReader& operator=(const PlainWavFileReader&) = delete;

    // A wave file whose first chunk is a PCM "fmt " chunk.
    bool open(const std::string& path);
    // Takes over an open file whose sample data lies at dataOffset (any
    // format tag). The file is closed on failure.
    bool attach(HANDLE file, const PcmFormat& format, uint64_t dataOffset, uint32_t dataSize);

    void close() override;
    bool isOpen() const override;
    bool read(void* buffer, uint32_t bytes, int32_t* bytesRead) override;
    bool seek(int32_t frame) override;
    int32_t tell() override;
    bool isEnd() override;
    PcmFormat getFormat() const override { return format_; }
    int32_t getLength() const override;
    int32_t getLoopStart() const override { return 0; }
    int32_t getLoopEnd() const override { return getLength(); }
    int32_t getLoopCount() const override { return 0; }
    bool isStreamPreferred() const override { return getLength() > kStaticFrameLimit; }

    // Why the last open or attach failed, or what is wrong with the sound it opened.
    WaveIssue issue() const { return issue_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t dataOffset_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t remaining_ = 0;
    PcmFormat format_{};
    WaveIssue issue_;
};

} // namespace nuvo::dsound

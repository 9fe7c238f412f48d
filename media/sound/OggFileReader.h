// Ogg Vorbis sounds, decoded by vorbisfile through callbacks over a range of
// a file (a whole .ogg file, or one sound of a war archive).
#pragma once

#include "media/sound/WaveReader.h"

#include <memory>
#include <string>

namespace nuvo::dsound {

class OggFileReader : public WaveReader {
public:
    // The range of a file the decoder reads.
    struct DataSource {
        HANDLE file = INVALID_HANDLE_VALUE;
        uint64_t base = 0;
        uint64_t size = 0;
        uint64_t position = 0;
    };

    OggFileReader();
    ~OggFileReader() override;
    OggFileReader(const OggFileReader&) = delete;
    OggFileReader& operator=(const OggFileReader&) = delete;

    bool open(const std::string& path);
    // Decodes [base, base + size) of an open file, which the reader takes over
    // (closed on failure).
    bool attach(HANDLE file, uint64_t base, uint64_t size);

    void close() override;
    bool isOpen() const override { return open_; }
    bool read(void* buffer, uint32_t bytes, int32_t* bytesRead) override;
    bool seek(int32_t frame) override;
    int32_t tell() override;
    bool isEnd() override { return end_; }
    PcmFormat getFormat() const override { return format_; }
    int32_t getLength() const override { return length_; }
    int32_t getLoopStart() const override { return 0; }
    int32_t getLoopEnd() const override { return length_; }
    int32_t getLoopCount() const override { return 0; }
    bool isStreamPreferred() const override { return length_ > kStaticFrameLimit; }

    // Why the last open or attach failed, or what is wrong with the sound it opened.
    WaveIssue issue() const { return issue_; }

private:
    struct Decoder;

    DataSource source_;
    std::unique_ptr<Decoder> decoder_;
    PcmFormat format_{};
    int32_t length_ = 0;
    bool end_ = false;
    bool open_ = false;
    WaveIssue issue_;
};

} // namespace nuvo::dsound

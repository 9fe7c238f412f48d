// One sound of a "war " archive: a PCM wave, compressed wave or Ogg Vorbis
// sound with loop points and a stream flag.
#pragma once

#include "media/sound/WaveReader.h"

#include <memory>
#include <string>

namespace nuvo::dsound {

// An entry of the archive's table (24 bytes are read).
struct WarEntry {
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    int32_t loopCount = 0;
    uint8_t kind = 0;  // 0 PCM wave, 1 compressed wave, 2 Ogg Vorbis
    uint8_t flags = 0; // bit 0: stream this sound
};

class WarFileReader : public WaveReader {
public:
    WarFileReader() = default;
    ~WarFileReader() override;

    bool open(const std::string& path, int32_t index);

    void close() override;
    bool isOpen() const override { return inner_ != nullptr; }
    bool read(void* buffer, uint32_t bytes, int32_t* bytesRead) override;
    bool seek(int32_t frame) override;
    int32_t tell() override;
    bool isEnd() override;
    PcmFormat getFormat() const override;
    int32_t getLength() const override;
    int32_t getLoopStart() const override { return static_cast<int32_t>(entry_.loopStart); }
    int32_t getLoopEnd() const override;
    int32_t getLoopCount() const override { return entry_.loopCount; }
    bool isStreamPreferred() const override { return (entry_.flags & 1) != 0; }

    // Why the last open failed, or what is wrong with the sound it opened:
    // the archive's own damage, or that of the entry's sound.
    WaveIssue issue() const { return issue_; }

private:
    std::unique_ptr<WaveReader> inner_;
    WarEntry entry_;
    WaveIssue issue_;
};

} // namespace nuvo::dsound

// Playable sound buffers: a whole sound in one DirectSound buffer, or a
// stream of eight blocks of 3/8 s refilled by a pooled worker thread.
#pragma once

#include "compat/dsound/dsound.h"
#include "compat/win32/kernel.h"
#include "media/sound/DirectSound.h"
#include "media/sound/WaveReader.h"

#include <memory>

namespace nuvo::dsound {

class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    virtual bool play() = 0;
    virtual bool stop() = 0;
    virtual bool isPlaying() = 0;
    // Hundredths of a decibel.
    virtual bool setVolume(int32_t volume) = 0;
    virtual bool getVolume(int32_t* volume) = 0;
    virtual bool setPan(int32_t pan) = 0;
    virtual bool getPan(int32_t* pan) = 0;
    // 1/12000 octave; 0 plays at the recorded rate.
    virtual bool setPitch(int32_t pitch) = 0;
    virtual bool getPitch(int32_t* pitch) = 0;
};

// The frequency that plays a sound of `rate` samples per second at `pitch`.
DWORD pitchFrequency(DWORD rate, int32_t pitch);

class StaticSoundBuffer : public SoundBuffer {
public:
    StaticSoundBuffer() = default;
    ~StaticSoundBuffer() override;
    StaticSoundBuffer(const StaticSoundBuffer&) = delete;
    StaticSoundBuffer& operator=(const StaticSoundBuffer&) = delete;

    // Loads the whole sound; what the reader does not deliver is silence.
    bool create(const DirectSound& device, WaveReader& reader);
    // Why create failed: the device's answer (DSERR_BADFORMAT: a format it
    // cannot play), E_FAIL for other failures, S_OK after success.
    HRESULT createResult() const { return createResult_; }

    bool play() override;
    bool stop() override;
    bool isPlaying() override;
    bool setVolume(int32_t volume) override;
    bool getVolume(int32_t* volume) override;
    bool setPan(int32_t pan) override;
    bool getPan(int32_t* pan) override;
    bool setPitch(int32_t pitch) override;
    bool getPitch(int32_t* pitch) override;

private:
    IDirectSoundBuffer* buffer_ = nullptr;
    bool looping_ = false;
    DWORD sourceRate_ = 44100;
    int32_t pitch_ = 0;
    HRESULT createResult_ = S_OK;
};

class StreamSoundBuffer : public SoundBuffer {
public:
    static constexpr uint32_t kBlocks = 8;
    static constexpr int32_t kBlocksAhead = 7;

    StreamSoundBuffer();
    // Stops the buffer and returns once its worker job has returned.
    ~StreamSoundBuffer() override;
    StreamSoundBuffer(const StreamSoundBuffer&) = delete;
    StreamSoundBuffer& operator=(const StreamSoundBuffer&) = delete;

    bool create(const DirectSound& device, std::shared_ptr<WaveReader> reader);
    // Why create failed, as StaticSoundBuffer::createResult.
    HRESULT createResult() const { return createResult_; }

    bool play() override;
    bool stop() override;
    bool isPlaying() override;
    bool setVolume(int32_t volume) override;
    bool getVolume(int32_t* volume) override;
    bool setPan(int32_t pan) override;
    bool getPan(int32_t* pan) override;
    bool setPitch(int32_t pitch) override;
    bool getPitch(int32_t* pitch) override;

    uint32_t blockBytes() const { return blockBytes_; }
    uint32_t bufferBytes() const { return bufferBytes_; }
    // Notifications the worker has taken (for tests that wait for it).
    uint32_t notificationsTaken();
    bool isWorkerRunning();

private:
    static void workerJob(void* self);
    void work();
    bool startWorker();
    void refillBlock();
    void writeBlock();
    uint32_t fill(uint8_t* out, uint32_t bytes);

    CRITICAL_SECTION lock_;
    std::shared_ptr<WaveReader> reader_;
    IDirectSoundBuffer* buffer_ = nullptr;
    uint32_t bufferBytes_ = 0;
    uint32_t blockBytes_ = 0;
    HANDLE notify_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    PcmFormat format_{};
    int32_t worker_ = -1;
    int32_t pitch_ = 0;
    uint32_t writeOffset_ = 0;
    // Byte positions in the reader's data, 64 bits wide: frames times the
    // block align may pass 4 GiB.
    uint64_t readPosition_ = 0;
    uint64_t loopStart_ = 0;
    uint64_t loopEnd_ = 0;
    uint64_t length_ = 0;
    int32_t loopsLeft_ = 0;
    int32_t queuedBlocks_ = 0;
    // The reader has nothing more to give (it ended, or a read gave nothing)
    // and no loop brings it back: the sound ends with the blocks queued.
    bool drained_ = false;
    HRESULT createResult_ = S_OK;
    // The worker job's state: running while a job is on a pool thread; the
    // ended event is set, under the lock, whenever no job runs.
    bool jobRunning_ = false;
    HANDLE jobEnded_ = nullptr;
    uint32_t notificationsTaken_ = 0;
};

} // namespace nuvo::dsound

/*
 * Plays sounds through DirectSound in two ways. StaticSoundBuffer copies a whole sound from a
 * WaveReader into one buffer at create and then only starts and stops it. StreamSoundBuffer makes
 * a ring of kBlocks equal blocks with a position notification at the end of each. play fills
 * kBlocksAhead blocks and makes sure a pooled worker job runs. The worker wakes on each
 * notification, counts one queued block as played and refills the next free block from the reader,
 * following the loop points, until the sound has played out or the stop event is set. Every piece
 * of stream state is shared between the caller and the worker, and all of it is touched only under
 * lock_.
 */
#include "media/sound/SoundBuffer.h"

#include "compat/windows.h"
#include "media/sound/PooledThread.h"

#include <cmath>
#include <cstring>

namespace nuvo::dsound {
namespace {

constexpr DWORD kStaticFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                               DSBCAPS_LOCSOFTWARE;
// Position notification is what wakes the stream worker; static buffers do not need it.
constexpr DWORD kStreamFlags = kStaticFlags | DSBCAPS_CTRLPOSITIONNOTIFY;

WAVEFORMATEX waveFormat(const PcmFormat& f)
{
    // cbSize is 0, so the device gets no extra format bytes beyond the PcmFormat fields.
    return WAVEFORMATEX{f.formatTag, f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign, f.bitsPerSample, 0};
}

uint8_t silenceByte(const PcmFormat& f)
{
    // 8-bit PCM is unsigned with silence at 0x80; wider samples are signed with silence at 0.
    return f.bitsPerSample == 8 ? 0x80 : 0;
}

IDirectSoundBuffer* createBuffer(IDirectSound* device, const PcmFormat& format, uint64_t bytes, DWORD flags,
                                 HRESULT& result)
{
    result = E_FAIL;
    // The 64-bit size is checked before it is narrowed to a DWORD below, so an oversized sound
    // fails here instead of being truncated; result stays E_FAIL.
    if (!isUsableFormat(format) || bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX)
        return nullptr;
    WAVEFORMATEX wave = waveFormat(format);
    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC1_SIZE;
    desc.dwFlags = flags;
    desc.dwBufferBytes = static_cast<DWORD>(bytes);
    desc.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    // The device's HRESULT is left in result, which is how DSERR_BADFORMAT reaches createResult.
    result = device->CreateSoundBuffer(&desc, &buffer, nullptr);
    if (FAILED(result))
        return nullptr;
    return buffer;
}

bool statusPlaying(IDirectSoundBuffer* buffer)
{
    DWORD status = 0;
    return buffer && SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

class Locked {
public:
    explicit Locked(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~Locked() { LeaveCriticalSection(&section_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& section_;
};

} // namespace

// 12000 pitch units make one octave: +12000 doubles the rate. For example, rate 22050 at pitch
// 6000 gives 22050 × 2^0.5 ≈ 31183.4, which is returned as 31183. The result is clamped to the
// DirectSound frequency range; the negated comparison also sends a NaN to the minimum.
DWORD pitchFrequency(DWORD rate, int32_t pitch)
{
    double frequency = static_cast<double>(rate) * std::pow(2.0, static_cast<double>(pitch) / 12000.0);
    if (!(frequency >= DSBFREQUENCY_MIN))
        frequency = DSBFREQUENCY_MIN;
    if (frequency > DSBFREQUENCY_MAX)
        frequency = DSBFREQUENCY_MAX;
    return static_cast<DWORD>(frequency);
}

// ---- Static buffer ---------------------------------------------------------

StaticSoundBuffer::~StaticSoundBuffer()
{
    if (buffer_) {
        buffer_->Stop();
        buffer_->Release();
    }
}

bool StaticSoundBuffer::create(const DirectSound& device, WaveReader& reader)
{
    createResult_ = E_FAIL;
    // A second create on the same object fails and reports E_FAIL.
    if (!device.device() || buffer_)
        return false;
    PcmFormat format = reader.getFormat();
    int32_t length = reader.getLength();
    if (length < 0)
        return false;
    // Frames times block align; e.g. 44100 frames of 16-bit stereo (blockAlign 4) give 176400
    // bytes.
    uint64_t bytes = static_cast<uint64_t>(length) * format.blockAlign;
    IDirectSoundBuffer* buffer = createBuffer(device.device(), format, bytes, kStaticFlags, createResult_);
    if (!buffer)
        return false;
    // From here on, any failure reports E_FAIL rather than the device's success code.
    createResult_ = E_FAIL;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // The whole buffer is locked from offset 0, so the region does not wrap and only part1 is
    // filled.
    if (FAILED(buffer->Lock(0, static_cast<DWORD>(bytes), &part1, &bytes1, &part2, &bytes2, 0))) {
        buffer->Release();
        return false;
    }
    int32_t got = 0;
    if (!reader.read(part1, bytes1, &got)) {
        buffer->Unlock(part1, bytes1, part2, bytes2);
        buffer->Release();
        return false;
    }
    // A compressed sound's length is an estimate: what did not come is silence.
    uint32_t delivered = got < 0 ? 0 : static_cast<uint32_t>(got);
    if (delivered < bytes1)
        std::memset(static_cast<uint8_t*>(part1) + delivered, silenceByte(format), bytes1 - delivered);
    buffer->Unlock(part1, bytes1, part2, bytes2);
    buffer_ = buffer;
    // A negative loop count loops the whole buffer endlessly; loop points are not used by static
    // buffers.
    looping_ = reader.getLoopCount() < 0;
    sourceRate_ = format.samplesPerSec;
    createResult_ = S_OK;
    return true;
}

bool StaticSoundBuffer::play()
{
    if (!buffer_)
        return false;
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
    return SUCCEEDED(buffer_->Play(0, 0, looping_ ? DSBPLAY_LOOPING : 0));
}

bool StaticSoundBuffer::stop()
{
    return buffer_ && SUCCEEDED(buffer_->Stop());
}

bool StaticSoundBuffer::isPlaying()
{
    return statusPlaying(buffer_);
}

bool StaticSoundBuffer::setVolume(int32_t volume)
{
    return buffer_ && SUCCEEDED(buffer_->SetVolume(volume));
}

bool StaticSoundBuffer::getVolume(int32_t* volume)
{
    return buffer_ && SUCCEEDED(buffer_->GetVolume(volume));
}

bool StaticSoundBuffer::setPan(int32_t pan)
{
    return buffer_ && SUCCEEDED(buffer_->SetPan(pan));
}

bool StaticSoundBuffer::getPan(int32_t* pan)
{
    return buffer_ && SUCCEEDED(buffer_->GetPan(pan));
}

bool StaticSoundBuffer::setPitch(int32_t pitch)
{
    // The pitch is kept even when there is no buffer or the call fails, so getPitch reports the
    // last request.
    pitch_ = pitch;
    return buffer_ && SUCCEEDED(buffer_->SetFrequency(pitchFrequency(sourceRate_, pitch)));
}

bool StaticSoundBuffer::getPitch(int32_t* pitch)
{
    *pitch = pitch_;
    return true;
}

// ---- Stream buffer ---------------------------------------------------------

StreamSoundBuffer::StreamSoundBuffer()
{
    InitializeCriticalSection(&lock_);
}

StreamSoundBuffer::~StreamSoundBuffer()
{
    {
        // Stopping the buffer and setting the stop event under the lock means the worker, at its
        // next wake-up, either sees the stop event or finds the buffer no longer playing.
        Locked guard(lock_);
        if (buffer_)
            buffer_->Stop();
        if (stopEvent_)
            SetEvent(stopEvent_);
    }
    // The ended event mirrors "no job runs"; once it is set the job takes the
    // lock no more, and entering the lock once waits until it has left it.
    if (jobEnded_) {
        WaitForSingleObject(jobEnded_, INFINITE);
        Locked guard(lock_);
    }
    // Give the pool thread a moment to go idle, so that the next stream
    // finds it free; one that has meanwhile taken another job is not waited for.
    if (auto thread = worker_ >= 0 ? pooledThread(worker_) : nullptr)
        WaitForSingleObject(thread->idleEvent(), 1000);
    // Released only after the job has ended, because work and refillBlock use buffer_ and reader_.
    if (buffer_)
        buffer_->Release();
    for (HANDLE h : {notify_, stopEvent_, jobEnded_})
        if (h)
            CloseHandle(h);
    reader_.reset();
    DeleteCriticalSection(&lock_);
}

bool StreamSoundBuffer::create(const DirectSound& device, std::shared_ptr<WaveReader> reader)
{
    createResult_ = E_FAIL;
    if (!device.device() || !reader || buffer_)
        return false;
    PcmFormat format = reader->getFormat();
    if (!isUsableFormat(format))
        return false;
    // A block is 3/8 s of audio rounded up to whole frames: at 44100 Hz with blockAlign 4, 66150
    // bytes become 66152, and the ring is 8 × 66152 = 529216 bytes.
    uint64_t block = static_cast<uint64_t>(format.blockAlign) * format.samplesPerSec * 3 / 8;
    block = (block + format.blockAlign - 1) / format.blockAlign * format.blockAlign;
    IDirectSoundBuffer* buffer = createBuffer(device.device(), format, block * kBlocks, kStreamFlags, createResult_);
    if (!buffer)
        return false;
    createResult_ = E_FAIL;
    // The buffer is owned from here on, so on any later failure the destructor releases it.
    Locked guard(lock_);
    buffer_ = buffer;
    blockBytes_ = static_cast<uint32_t>(block);
    bufferBytes_ = static_cast<uint32_t>(block * kBlocks);
    format_ = format;
    reader_ = std::move(reader);

    IDirectSoundNotify* notify = nullptr;
    if (FAILED(buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify))) || !notify)
        return false;
    // The notify event is auto-reset, giving one wake-up per notification. The stop event is
    // manual-reset, so it stays set. The ended event starts set because no job runs yet.
    notify_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    jobEnded_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    bool made = notify_ && stopEvent_ && jobEnded_;
    if (made) {
        DSBPOSITIONNOTIFY positions[kBlocks];
        // Each notification sits at a block's end; the last one would equal the buffer size, one
        // past the end, so it moves to the final byte (529215 in the example above).
        for (uint32_t i = 0; i < kBlocks; ++i)
            positions[i] = {blockBytes_ * (i + 1), notify_};
        positions[kBlocks - 1].dwOffset = bufferBytes_ - 1;
        made = SUCCEEDED(notify->SetNotificationPositions(kBlocks, positions));
    }
    notify->Release();
    if (!made || !startWorker())
        return false;
    createResult_ = S_OK;
    return true;
}

bool StreamSoundBuffer::startWorker()
{
    // The flag and event are changed before the job is handed over, so the job's own SetEvent when
    // it ends cannot be undone by this call.
    ResetEvent(jobEnded_);
    jobRunning_ = true;
    // The pool index is kept so the destructor can wait for that thread to go idle.
    worker_ = runPooledJob(&StreamSoundBuffer::workerJob, this);
    if (worker_ < 0) {
        jobRunning_ = false;
        SetEvent(jobEnded_);
        return false;
    }
    return true;
}

bool StreamSoundBuffer::play()
{
    Locked guard(lock_);
    if (!buffer_)
        return false;
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
    // Playback always restarts at frame 0 with all loop counters reloaded.
    reader_->seek(0);
    writeOffset_ = 0;
    readPosition_ = 0;
    uint64_t align = format_.blockAlign;
    // Frame values go through uint32_t before widening, so a negative reader value becomes a large
    // unsigned byte position instead of a sign-extended one.
    loopStart_ = static_cast<uint64_t>(static_cast<uint32_t>(reader_->getLoopStart())) * align;
    loopEnd_ = static_cast<uint64_t>(static_cast<uint32_t>(reader_->getLoopEnd())) * align;
    length_ = static_cast<uint64_t>(static_cast<uint32_t>(reader_->getLength())) * align;
    loopsLeft_ = reader_->getLoopCount();
    queuedBlocks_ = 0;
    drained_ = false;
    // Seven of the eight blocks are filled ahead; writeOffset_ ends on the eighth, the block
    // refillBlock writes next.
    for (int32_t i = 0; i < kBlocksAhead; ++i)
        writeBlock();
    // The job ends after playing out, on a failed wait, or when a notification arrives while the
    // buffer is not playing, so play starts a new one.
    if (!jobRunning_)
        startWorker();
    return SUCCEEDED(buffer_->Play(0, 0, DSBPLAY_LOOPING));
}

bool StreamSoundBuffer::stop()
{
    Locked guard(lock_);
    return buffer_ && SUCCEEDED(buffer_->Stop());
}

bool StreamSoundBuffer::isPlaying()
{
    Locked guard(lock_);
    return statusPlaying(buffer_);
}

bool StreamSoundBuffer::setVolume(int32_t volume)
{
    Locked guard(lock_);
    return buffer_ && SUCCEEDED(buffer_->SetVolume(volume));
}

bool StreamSoundBuffer::getVolume(int32_t* volume)
{
    Locked guard(lock_);
    return buffer_ && SUCCEEDED(buffer_->GetVolume(volume));
}

bool StreamSoundBuffer::setPan(int32_t pan)
{
    Locked guard(lock_);
    return buffer_ && SUCCEEDED(buffer_->SetPan(pan));
}

bool StreamSoundBuffer::getPan(int32_t* pan)
{
    Locked guard(lock_);
    return buffer_ && SUCCEEDED(buffer_->GetPan(pan));
}

bool StreamSoundBuffer::setPitch(int32_t pitch)
{
    Locked guard(lock_);
    pitch_ = pitch;
    return buffer_ && SUCCEEDED(buffer_->SetFrequency(pitchFrequency(format_.samplesPerSec, pitch)));
}

bool StreamSoundBuffer::getPitch(int32_t* pitch)
{
    Locked guard(lock_);
    *pitch = pitch_;
    return true;
}

uint32_t StreamSoundBuffer::notificationsTaken()
{
    Locked guard(lock_);
    return notificationsTaken_;
}

bool StreamSoundBuffer::isWorkerRunning()
{
    Locked guard(lock_);
    return jobRunning_;
}

void StreamSoundBuffer::workerJob(void* self)
{
    static_cast<StreamSoundBuffer*>(self)->work();
}

void StreamSoundBuffer::work()
{
    HANDLE events[2] = {notify_, stopEvent_};
    while (true) {
        DWORD result = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // The stop event or a failed wait ends the job; any other wait result is ignored.
        if (result == WAIT_OBJECT_0 + 1 || result == WAIT_FAILED)
            break;
        if (result != WAIT_OBJECT_0)
            continue;
        Locked guard(lock_);
        ++notificationsTaken_;
        if (!statusPlaying(buffer_))
            break;
        // Each notification means one block has finished playing.
        if (queuedBlocks_ > 0)
            --queuedBlocks_;
        // Played out: the last queued block has played and nothing more
        // comes, at the length or where the data ended before it.
        if (queuedBlocks_ == 0 && loopsLeft_ == 0 && (readPosition_ == length_ || drained_)) {
            buffer_->Stop();
            break;
        }
        // A refill that does not happen now is tried again at the next notification.
        if (queuedBlocks_ < kBlocksAhead)
            refillBlock();
    }
    Locked guard(lock_);
    jobRunning_ = false;
    SetEvent(jobEnded_);
}

void StreamSoundBuffer::refillBlock()
{
    DWORD play = 0, write = 0;
    if (FAILED(buffer_->GetCurrentPosition(&play, &write)))
        return;
    // The span from the play cursor to one block past the write cursor is being played or is about
    // to be; the next block is written only when it lies wholly outside that span, taken
    // circularly. For example, with a ring of 529216 bytes and blocks of 66152: play 66200 and
    // write 70000 give a span end of 136152, so the block at 463064 is outside and gets written.
    uint32_t regionEnd = static_cast<uint32_t>((static_cast<uint64_t>(write) + blockBytes_) % bufferBytes_);
    uint32_t start = writeOffset_;
    uint32_t end = writeOffset_ + blockBytes_;
    bool outside;
    if (play <= regionEnd)
        outside = start >= regionEnd || end <= play;
    else
        outside = start >= regionEnd && end <= play;
    if (outside)
        writeBlock();
}

void StreamSoundBuffer::writeBlock()
{
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT hr = buffer_->Lock(writeOffset_, blockBytes_, &part1, &bytes1, &part2, &bytes2, 0);
    // A lost buffer is restored once and the lock retried.
    if (hr == DSERR_BUFFERLOST && SUCCEEDED(buffer_->Restore()))
        hr = buffer_->Lock(writeOffset_, blockBytes_, &part1, &bytes1, &part2, &bytes2, 0);
    if (FAILED(hr))
        return;
    // Blocks are aligned to the ring and never wrap, so a split or short lock is given up without
    // advancing writeOffset_.
    if (part2 != nullptr || bytes2 != 0 || bytes1 < blockBytes_) {
        buffer_->Unlock(part1, bytes1, part2, bytes2);
        return;
    }
    auto* out = static_cast<uint8_t*>(part1);
    uint32_t filled = fill(out, blockBytes_);
    // Only a block holding some data counts as queued; an all-silence block still advances the
    // ring, which lets work reach zero queued blocks and stop.
    if (filled > 0)
        ++queuedBlocks_;
    std::memset(out + filled, silenceByte(format_), blockBytes_ - filled);
    writeOffset_ = (writeOffset_ + blockBytes_) % bufferBytes_;
    buffer_->Unlock(part1, bytes1, part2, bytes2);
}

uint32_t StreamSoundBuffer::fill(uint8_t* out, uint32_t bytes)
{
    uint32_t filled = 0;
    while (filled < bytes) {
        // At the loop end, or when the reader has ended, with loops still left. If there is no
        // usable loop region (start not before end), endless looping stops filling, and counted
        // loops are dropped so playback runs on to the length.
        if (loopsLeft_ != 0 && (readPosition_ == loopEnd_ || reader_->isEnd())) {
            if (loopStart_ >= loopEnd_) {
                if (loopsLeft_ < 0)
                    break;
                loopsLeft_ = 0;
            } else {
                if (!reader_->seek(static_cast<int32_t>(loopStart_ / format_.blockAlign)))
                    break;
                readPosition_ = loopStart_;
                // A negative count never decreases, which is what makes the loop endless.
                if (loopsLeft_ > 0)
                    --loopsLeft_;
            }
        }
        uint64_t limit = loopsLeft_ != 0 ? loopEnd_ : length_;
        uint64_t left = limit > readPosition_ ? limit - readPosition_ : 0;
        // For example, readPosition 1000 and loopEnd 1600 take only 600 bytes; the next pass finds
        // the loop end and seeks back.
        uint32_t take = static_cast<uint32_t>(left < bytes - filled ? left : bytes - filled);
        if (take == 0)
            break;
        if (loopsLeft_ == 0 && reader_->isEnd()) {
            drained_ = true;
            break;
        }
        int32_t got = 0;
        // A reader that delivers nothing (a file cut short) ends the filling.
        if (!reader_->read(out + filled, take, &got) || got <= 0) {
            // A failed read drains the sound only when no loops remain.
            drained_ = drained_ || loopsLeft_ == 0;
            break;
        }
        filled += static_cast<uint32_t>(got);
        readPosition_ += static_cast<uint32_t>(got);
    }
    return filled;
}

} // namespace nuvo::dsound

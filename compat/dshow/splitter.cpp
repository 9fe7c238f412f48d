// The stream splitter: libavformat reads the upstream IAsyncReader (SyncRead
// while the container is probed, Request and WaitForNext while streaming)
// and one thread delivers the packets of the first video and the first audio
// stream to an output pin each. Seeks flush the pins and the reader.
#include "compat/dshow/baseclasses.h"
#include "compat/dshow/stream_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using compat::dshow::kUnitsPerSecond;
using compat::dshow::StreamFormat;

// Size of the AVIO buffer, of each read that readPacket issues to the upstream reader, and of the
// one sample in the read allocator requested in openReader.
constexpr int kReadSize = 32768;
// The 100-nanosecond reference time base; av_rescale_q converts into it, so one second in
// AV_TIME_BASE units (1,000,000) becomes 10,000,000 here.
constexpr AVRational kUnits = {1, 10000000};
// The largest video packet buffer: a 4K picture at three bytes a pixel.
constexpr int64_t kMaxVideoPacket = int64_t(1) << 25;
// A lane's queue is long at this many packets or bytes; the reading thread
// then waits for it, unless another lane waits for a packet still unread.
constexpr size_t kLanePackets = 64;
// 4 MiB; together with kLanePackets, whichever limit is reached first makes a lane's queue long.
constexpr size_t kLaneBytes = size_t(4) << 20;
// What all queues together may hold, whatever the lanes wait for.
constexpr size_t kMaxQueuedBytes = size_t(64) << 20;

// Declared early because both pin classes keep a pointer to the splitter and forward calls to it.
class StreamSplitter;

// Takes the byte stream: on connection it asks the upstream pin for IAsyncReader and hands it to
// the splitter, and on disconnection it closes everything the splitter built from it.
class SplitterInputPin : public CBasePin {
public:
    SplitterInputPin(StreamSplitter* splitter, CBaseFilter* filter, CCritSec* lock)
        : CBasePin("splitter in", filter, lock, nullptr, u"Input", PINDIR_INPUT), splitter_(splitter)
    {
    }
    // Any subtype of the stream major type is accepted; the container format is found later by
    // probing.
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Flushing is not accepted from upstream; the splitter flushes its reader itself when it stops
    // streaming.
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

private:
    // Not owned: the splitter owns this pin as a member, so the pointer lives as long as the pin.
    StreamSplitter* splitter_;
};

// One output stream: it offers exactly one media type, built by addOutput, and forwards
// IMediaSeeking to the splitter, so a seek through either output moves every stream.
class SplitterOutputPin : public CBaseOutputPin, public IMediaSeeking {
public:
    SplitterOutputPin(StreamSplitter* splitter, CBaseFilter* filter, CCritSec* lock, LPCWSTR name, int stream,
                      const CMediaType& type, LONG bufferSize)
        : CBaseOutputPin("splitter out", filter, lock, nullptr, name),
          splitter_(splitter),
          stream_(stream),
          type_(type),
          bufferSize_(bufferSize)
    {
    }

    // Routed to the non-delegating form so IMediaSeeking is found whichever entry a caller uses.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        // Only IMediaSeeking is added here; every other interface and a null out pointer are left
        // to the base pin.
        if (object != nullptr && riid == IID_IMediaSeeking)
            return GetInterface(static_cast<IMediaSeeking*>(this), object);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
    }

    // Only the exact type from addOutput matches, format block included.
    HRESULT CheckMediaType(const CMediaType* type) override { return *type == type_ ? S_OK : S_FALSE; }
    // Position 0 yields the one type; any later position ends the enumeration.
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }
    // At least 8 buffers, each at least bufferSize_ bytes; an allocator that grants less fails the
    // connection, because deliverPacket copies packets of up to bufferSize_ bytes into a buffer
    // without checking its size.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override
    {
        properties->cBuffers = std::max<LONG>(properties->cBuffers, 8);
        properties->cbBuffer = std::max(properties->cbBuffer, bufferSize_);
        ALLOCATOR_PROPERTIES actual{};
        HRESULT hr = allocator->SetProperties(properties, &actual);
        if (FAILED(hr))
            return hr;
        return actual.cbBuffer < bufferSize_ ? E_FAIL : S_OK;
    }

    // Index into the demuxer's streams; laneOf matches packets to lanes by it.
    int stream() const { return stream_; }
    LONG bufferSize() const { return bufferSize_; }

    // IMediaSeeking: the splitter's.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* caps) override;
    // Any non-null capabilities pointer is accepted, whatever bits it asks for.
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* caps) override { return caps == nullptr ? E_POINTER : S_OK; }
    // Only media time, in 100-ns units, is supported.
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* f) override
    {
        return f == nullptr ? E_POINTER : (*f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE);
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* f) override
    {
        if (f == nullptr)
            return E_POINTER;
        *f = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* f) override { return QueryPreferredFormat(f); }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* f) override { return IsFormatSupported(f); }
    // Setting media time succeeds; any other format is refused with E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* f) override
    {
        return f == nullptr ? E_POINTER : (*f == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* d) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* s) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* c) override;
    // No conversion between time formats is offered.
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    // The current position's result is not returned; only the stop position's result decides the
    // return value.
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* c, LONGLONG* s) override
    {
        if (c != nullptr)
            GetCurrentPosition(c);
        return s != nullptr ? GetStopPosition(s) : S_OK;
    }
    // The earliest seekable point is reported as 0 and the latest as the duration.
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* e, LONGLONG* l) override
    {
        if (e != nullptr)
            *e = 0;
        return l != nullptr ? GetDuration(l) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* p) override
    {
        if (p == nullptr)
            return E_POINTER;
        *p = 0;
        return S_OK;
    }

private:
    // Not owned: the splitter owns its outputs and keeps them until it is destroyed.
    StreamSplitter* splitter_;
    int stream_;
    CMediaType type_;
    LONG bufferSize_;
};

// Demultiplexes a container read from an IAsyncReader: openReader probes it and makes up to two
// output pins, Pause starts a reading thread plus one delivery thread per connected output, and
// setPositions restarts them at a new segment.
class StreamSplitter : public CBaseFilter {
public:
    StreamSplitter() : CBaseFilter("splitter", nullptr, &lock_, CLSID_MPEG1Splitter), input_(this, this, &lock_) {}

    // Streaming threads are joined before closeReader frees the reader and the format context they
    // use.
    ~StreamSplitter() override
    {
        Stop();
        closeReader();
    }

    // Pin 0 is the input; the outputs follow in the order addOutput created them.
    int GetPinCount() override
    {
        CAutoLock lock(&lock_);
        return 1 + static_cast<int>(outputs_.size());
    }
    CBasePin* GetPin(int n) override
    {
        CAutoLock lock(&lock_);
        if (n == 0)
            return &input_;
        // Out-of-range indices, negative ones included, yield null.
        if (n > 0 && n <= static_cast<int>(outputs_.size()))
            return outputs_[static_cast<size_t>(n - 1)].get();
        return nullptr;
    }

    // Threads start only on the move from stopped to paused with an opened container; pausing from
    // running leaves them as they are.
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        CAutoLock lock(&lock_);
        FILTER_STATE old = m_State;
        HRESULT hr = CBaseFilter::Pause();
        if (FAILED(hr))
            return hr;
        if (old == State_Stopped && format_ != nullptr)
            startThread();
        return S_OK;
    }

    // stopThread(true) also decommits the output allocators, which releases a lane blocked waiting
    // for a delivery buffer.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        CAutoLock lock(&lock_);
        stopThread(true);
        return CBaseFilter::Stop();
    }

    // ---- Opening
    HRESULT openReader(IAsyncReader* reader)
    {
        // Opening again first tears down the previous container, pins and reader.
        closeReader();
        // The caller releases its own reference after this returns, so the splitter takes one of
        // its own.
        reader->AddRef();
        reader_ = reader;
        LONGLONG available = 0;
        // A failed length query or an empty stream is reported as an invalid file.
        if (FAILED(reader_->Length(&length_, &available)) || length_ <= 0) {
            closeReader();
            return VFW_E_INVALID_FILE_FORMAT;
        }
        // Allocated with av_malloc because the AVIO context owns this buffer and may replace it;
        // closeReader frees io_->buffer, not this pointer.
        auto* buffer = static_cast<unsigned char*>(av_malloc(kReadSize));
        io_ = avio_alloc_context(buffer, kReadSize, 0, this, &StreamSplitter::readPacket, nullptr,
                                 &StreamSplitter::seekStream);
        format_ = avformat_alloc_context();
        if (io_ == nullptr || format_ == nullptr) {
            // Only when the AVIO context was not created is the buffer still owned here; otherwise
            // it is freed through io_.
            if (io_ == nullptr)
                av_free(buffer);
            closeReader();
            return E_OUTOFMEMORY;
        }
        format_->pb = io_;
        // Custom I/O keeps avformat_close_input from closing pb, so closeReader frees io_ itself.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // While probing_ is set, readPacket uses SyncRead, because the read allocator does not
        // exist yet.
        probing_ = true;
        position_ = 0;
        // No URL: all input comes through pb.
        if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
            // A failed avformat_open_input frees the context and nulls the pointer it was given.
            format_ = nullptr; // freed by the failed open
            closeReader();
            return VFW_E_INVALID_FILE_FORMAT;
        }
        // Reads ahead through readPacket to fill in codec parameters; on failure closeReader
        // undoes the whole open.
        if (avformat_find_stream_info(format_, nullptr) < 0) {
            closeReader();
            return VFW_E_INVALID_FILE_FORMAT;
        }
        probing_ = false;
        // A negative result means no stream of that type; at most one video and one audio output
        // are made.
        int video = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        int audio = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        CAutoLock lock(&lock_);
        // Video is added first, so outputs_.front() is the video pin whenever there is one;
        // streamLoop relies on this.
        if (video >= 0)
            addOutput(video, true);
        if (audio >= 0)
            addOutput(audio, false);
        if (outputs_.empty()) {
            closeReader();
            return VFW_E_INVALID_FILE_FORMAT;
        }
        // AV_TIME_BASE microseconds to 100-ns units: 90,000,000 µs (90 s) becomes 900,000,000; an
        // unknown or non-positive duration is kept as 0.
        duration_ = format_->duration > 0 ? av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, kUnits) : 0;
        // Subtracted from every packet time, so a file whose first timestamp is 1 s still starts
        // its segment at 0.
        fileStart_ = format_->start_time != AV_NOPTS_VALUE
                         ? av_rescale_q(format_->start_time, AVRational{1, AV_TIME_BASE}, kUnits)
                         : 0;
        // The stop defaults to the duration but does not bound streaming until a caller sets a
        // stop.
        stop_ = duration_;
        stopSet_ = false;
        start_ = 0;
        needSeek_ = false;
        // The streaming reads go through one sample of a standard allocator.
        ALLOCATOR_PROPERTIES request{1, kReadSize, 1, 0};
        IMemAllocator* allocator = nullptr;
        // Commit is needed before readPacket can get a buffer from the allocator.
        if (FAILED(reader_->RequestAllocator(nullptr, &request, &allocator)) || FAILED(allocator->Commit())) {
            if (allocator != nullptr)
                allocator->Release();
            closeReader();
            return E_OUTOFMEMORY;
        }
        // From here on readPacket reads with Request and WaitForNext instead of SyncRead.
        readAllocator_ = allocator;
        return S_OK;
    }

    // Undoes openReader in reverse; each step checks its own pointer, so it can run after a
    // partial open and any number of times.
    void closeReader()
    {
        CAutoLock lock(&lock_);
        for (auto& out : outputs_) {
            // The downstream peer is disconnected first, then this side, so neither pin keeps the
            // other.
            IPin* peer = out->GetConnected();
            if (peer != nullptr)
                peer->Disconnect();
            out->Disconnect();
        }
        // Pins may still be referenced by whoever enumerated them: they live
        // as long as the filter.
        for (auto& out : outputs_)
            retired_.push_back(std::move(out));
        outputs_.clear();
        // avformat_close_input also nulls format_.
        if (format_ != nullptr)
            avformat_close_input(&format_);
        if (io_ != nullptr) {
            // Frees the AVIO's current buffer, which may differ from the one openReader allocated.
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        if (readAllocator_ != nullptr) {
            // Decommitted before its reference is dropped.
            readAllocator_->Decommit();
            readAllocator_->Release();
            readAllocator_ = nullptr;
        }
        if (reader_ != nullptr) {
            reader_->Release();
            reader_ = nullptr;
        }
    }

    // ---- Seeking
    HRESULT setPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
    {
        CAutoLock lock(&lock_);
        if (format_ == nullptr)
            return VFW_E_NOT_CONNECTED;
        // Only absolute positioning is honored; relative positioning or no-positioning flags leave
        // that value as it was.
        bool seekCurrent = (currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning;
        bool seekStop = (stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning;
        if (seekStop && stop != nullptr) {
            // A negative stop is clamped to 0; stopSet_ makes the next streamLoop end the segment
            // there.
            stop_ = std::max<LONGLONG>(*stop, 0);
            stopSet_ = true;
        }
        // A stop-only change takes effect when streaming next starts, since streamLoop copies the
        // stop when it begins.
        if (!seekCurrent || current == nullptr)
            return S_OK;
        bool running = thread_.joinable();
        if (running) {
            // Downstream flushes first so renderers give back their samples and a lane blocked on
            // a buffer or on delivery can return; the allocators stay committed for the restart.
            for (auto& out : outputs_)
                if (out->IsConnected())
                    out->DeliverBeginFlush();
            stopThread(false);
            // Ended only after the threads are joined, so no old sample follows the flush.
            for (auto& out : outputs_)
                if (out->IsConnected())
                    out->DeliverEndFlush();
        }
        // A negative start becomes 0.
        start_ = std::max<LONGLONG>(0, *current);
        // Forces av_seek_frame even for position 0, so seeking back to 0 rewinds the demuxer.
        needSeek_ = true;
        // When stopped, the new start waits for the next Pause to start the threads.
        if (running)
            startThread();
        return S_OK;
    }

    LONGLONG duration() const { return duration_; }
    LONGLONG stopPosition() const { return stop_; }
    LONGLONG startPosition() const { return start_; }
    double rate() const { return rate_; }
    // The negation also rejects NaN, along with zero and negative rates; the rate reaches
    // downstream only in the next NewSegment.
    HRESULT setRate(double rate)
    {
        if (!(rate > 0))
            return E_INVALIDARG;
        rate_ = rate;
        return S_OK;
    }

private:
    // The format block is a StreamFormat followed by the stream's extradata bytes; describeStream
    // reads it back on the decoder side.
    void addOutput(int index, bool video)
    {
        AVStream* stream = format_->streams[index];
        AVCodecParameters* par = stream->codecpar;
        CMediaType type(video ? &MEDIATYPE_Video : &MEDIATYPE_Audio);
        type.SetSubtype(video ? &MEDIASUBTYPE_FFmpegVideo : &MEDIASUBTYPE_FFmpegAudio);
        type.SetFormatType(&FORMAT_FFmpegStream);
        type.SetVariableSize();
        // With no extradata, the block is just the StreamFormat.
        int extra = par->extradata != nullptr && par->extradata_size > 0 ? par->extradata_size : 0;
        BYTE* block = type.AllocFormatBuffer(static_cast<ULONG>(sizeof(StreamFormat) + static_cast<size_t>(extra)));
        // If the format block cannot be allocated, this stream gets no pin.
        if (block == nullptr)
            return;
        StreamFormat format{};
        format.codecId = par->codec_id;
        format.width = par->width;
        format.height = par->height;
        format.sampleRate = par->sample_rate;
        format.channels = par->ch_layout.nb_channels;
        AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
        // One frame's duration in 100-ns units: 25/1 gives 400,000, and 30000/1001 gives 333,667
        // after av_rescale_q rounds to nearest; an unknown rate gives 0.
        format.avgTimePerFrame = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), kUnits) : 0;
        format.extraSize = extra;
        format.codecTag = par->codec_tag;
        format.bitRate = par->bit_rate;
        format.blockAlign = par->block_align;
        format.bitsPerCodedSample = par->bits_per_coded_sample;
        format.bitsPerRawSample = par->bits_per_raw_sample;
        format.sampleFormat = par->format;
        format.frameSize = par->frame_size;
        std::memcpy(block, &format, sizeof(format));
        if (extra > 0)
            std::memcpy(block + sizeof(format), par->extradata, static_cast<size_t>(extra));
        // Room for one packet: a whole picture at three bytes a pixel, at
        // least 1 MiB; a damaged header's picture size is capped (a larger
        // packet is skipped).
        // Both sides are below 2^31, so their product fits; three bytes for
        // each of them may not.
        const int64_t pixels = int64_t(std::max(par->width, 0)) * std::max(par->height, 0);
        // kMaxVideoPacket / 3 is 11,184,810 pixels; 1920×1080 = 2,073,600 pixels gives 6,220,800
        // bytes, while larger headers cap at 33,554,432.
        const int64_t picture = pixels > kMaxVideoPacket / 3 ? kMaxVideoPacket : pixels * 3;
        // A 320×240 picture (230,400 bytes) is raised to 1,048,576; audio always gets 262,144
        // bytes.
        LONG size = video ? static_cast<LONG>(std::clamp<int64_t>(picture, 1 << 20, kMaxVideoPacket)) : 1 << 18;
        outputs_.push_back(std::make_unique<SplitterOutputPin>(this, this, &lock_, video ? u"Video" : u"Audio", index,
                                                               type, size));
    }

    // One output's way out: the reading thread queues its packets and the
    // lane's own thread delivers them. A renderer may hold its stream for a
    // long time (a paused video renderer keeps the first picture until the
    // graph runs); the other streams go on meanwhile, so that every renderer
    // of a pausing graph receives its first sample.
    struct QueuedPacket {
        // Owned by the queue: freed by laneLoop after delivery, or when the lane is closed or the
        // threads stop.
        AVPacket* packet;
        REFERENCE_TIME start; // relative to the segment, -1 when unknown
    };
    struct Lane {
        explicit Lane(SplitterOutputPin* p) : pin(p) {}
        // Not owned; the pin outlives the lane.
        SplitterOutputPin* pin;
        std::deque<QueuedPacket> packets;
        // Sum of the sizes of this lane's queued packets; the same bytes are also counted in
        // queuedBytes_.
        size_t bytes = 0;
        bool ended = false;  // the end of the stream follows the queued packets
        bool waiting = false; // the lane's thread waits for a packet
        bool closed = false;  // the pin takes no more: its packets are dropped
        // Runs laneLoop; stopThread joins it.
        std::thread thread;
    };

    // Runs with lock_ held (from Pause or setPositions); unconnected outputs get no lane, so
    // laneOf finds none and their packets are dropped.
    void startThread()
    {
        stopping_ = false;
        for (auto& out : outputs_) {
            if (!out->IsConnected())
                continue;
            lanes_.push_back(std::make_unique<Lane>(out.get()));
            Lane* lane = lanes_.back().get();
            // The Lane stays at a fixed address because the vector holds unique_ptrs, so the
            // captured pointer stays valid until lanes_ is cleared.
            lane->thread = std::thread([this, lane] { laneLoop(*lane); });
        }
        thread_ = std::thread([this] { streamLoop(); });
    }

    // A joinable reading thread marks streaming; lanes exist only alongside it.
    void stopThread(bool stopping)
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(laneMutex_);
            // Set under laneMutex_, so a thread checking its wait condition sees the flag either
            // before it waits or on the wakeup.
            stopping_ = true;
        }
        laneChanged_.notify_all();
        // Wake the threads wherever they wait: on the reader, or for a buffer (flushing downstream frees one).
        if (reader_ != nullptr)
            reader_->BeginFlush();
        // Only a full stop decommits the output allocators, making GetDeliveryBuffer fail in the
        // lanes; for a seek, the downstream flush frees the buffers instead.
        if (stopping) {
            for (auto& out : outputs_)
                if (out->PeekAllocator() != nullptr)
                    out->PeekAllocator()->Decommit();
        }
        // The reading thread is joined first, then each lane, which returns once it sees
        // stopping_.
        thread_.join();
        for (auto& lane : lanes_) {
            if (lane->thread.joinable())
                lane->thread.join();
            // Packets queued but never delivered are freed here.
            for (QueuedPacket& queued : lane->packets)
                av_packet_free(&queued.packet);
        }
        lanes_.clear();
        queuedBytes_ = 0;
        // Lets the reader take requests again for the next streaming run.
        if (reader_ != nullptr)
            reader_->EndFlush();
    }

    // A linear search over at most two lanes.
    Lane* laneOf(int stream)
    {
        for (auto& lane : lanes_)
            if (lane->pin->stream() == stream)
                return lane.get();
        return nullptr;
    }

    // A lane whose thread waits for a packet that is not read yet.
    bool starving(const Lane& lane) const
    {
        // Its thread waits, nothing is queued, and more may still come.
        return lane.waiting && lane.packets.empty() && !lane.ended && !lane.closed;
    }

    // Whether the reading thread must wait before it queues more on this lane:
    // its queue is long and no other lane starves, or all queues together
    // are at their limit.
    bool mustWait(const Lane& lane) const
    {
        // The total limit holds even when another lane starves: 64 MiB queued stops the reading
        // thread. Otherwise, with 64 audio packets queued while the video lane waits empty, the
        // function returns false so reading goes on toward a video packet.
        if (queuedBytes_ >= kMaxQueuedBytes)
            return true;
        if (lane.packets.size() < kLanePackets && lane.bytes < kLaneBytes)
            return false;
        for (const auto& other : lanes_)
            if (other.get() != &lane && starving(*other))
                return false;
        return true;
    }

    // Queues a copy of the packet on its lane; false when streaming must end.
    bool enqueue(Lane& lane, const AVPacket* packet, REFERENCE_TIME start, LONGLONG segmentStart)
    {
        // Blocks the reading thread until there is room, streaming stops, or the lane's pin takes
        // no more.
        std::unique_lock<std::mutex> lock(laneMutex_);
        laneChanged_.wait(lock, [&] { return stopping_ || lane.closed || !mustWait(lane); });
        if (stopping_)
            return false;
        // Packets for a closed lane are dropped, but reading continues for the other streams.
        if (lane.closed)
            return true;
        // The clone holds its own reference to the packet data, so streamLoop can unreference its
        // packet right after.
        AVPacket* copy = av_packet_clone(packet);
        if (copy == nullptr)
            return false;
        const auto size = static_cast<size_t>(copy->size);
        // Relative to the segment: a packet at 12,000,000 in a segment starting at 10,000,000 is
        // queued at 2,000,000.
        lane.packets.push_back({copy, start != -1 ? start - segmentStart : -1});
        lane.bytes += size;
        queuedBytes_ += size;
        lock.unlock();
        // Wakes a lane waiting for this packet; notified after unlocking so the woken thread need
        // not block on the mutex.
        laneChanged_.notify_all();
        return true;
    }

    // Every lane sends end of stream only after its own queue has drained.
    void endOfStream()
    {
        {
            std::lock_guard<std::mutex> lock(laneMutex_);
            for (auto& lane : lanes_)
                lane->ended = true;
        }
        laneChanged_.notify_all();
    }

    // Delivers this lane's packets in order until stopping_, the end of the stream, or a failed
    // buffer request; it holds laneMutex_ except while delivering.
    void laneLoop(Lane& lane)
    {
        std::unique_lock<std::mutex> lock(laneMutex_);
        for (;;) {
            if (stopping_)
                return;
            if (!lane.packets.empty()) {
                // Copied out of the deque before pop_front invalidates the reference.
                QueuedPacket queued = lane.packets.front();
                lane.packets.pop_front();
                const auto size = static_cast<size_t>(queued.packet->size);
                lane.bytes -= size;
                queuedBytes_ -= size;
                // Delivery runs unlocked, so the reading thread and the other lane go on while
                // this pin blocks.
                lock.unlock();
                // The freed bytes may let a blocked enqueue continue.
                laneChanged_.notify_all();
                const bool delivered = deliverPacket(lane.pin, queued.packet, queued.start);
                av_packet_free(&queued.packet);
                lock.lock();
                if (!delivered) {
                    // No buffer for this pin: its stream ends here.
                    lane.closed = true;
                    for (QueuedPacket& dropped : lane.packets) {
                        queuedBytes_ -= static_cast<size_t>(dropped.packet->size);
                        av_packet_free(&dropped.packet);
                    }
                    lane.packets.clear();
                    lane.bytes = 0;
                    lock.unlock();
                    laneChanged_.notify_all();
                    return;
                }
                continue;
            }
            // Reached only with an empty queue, so end of stream follows the last packet, and the
            // thread sends it once and returns.
            if (lane.ended) {
                lock.unlock();
                lane.pin->DeliverEndOfStream();
                return;
            }
            // While waiting is set, mustWait lets the reading thread queue past the limits on
            // other lanes; the notify makes a blocked enqueue check again.
            lane.waiting = true;
            laneChanged_.notify_all();
            // Waits with no condition of its own; the loop checks every case again after any
            // wakeup.
            laneChanged_.wait(lock);
            lane.waiting = false;
        }
    }

    // Delivers one packet on its pin; false when the pin has no buffer to give.
    bool deliverPacket(SplitterOutputPin* pin, AVPacket* packet, REFERENCE_TIME relative)
    {
        // Fails once the allocator is decommitted or flushed, which closes the lane.
        IMediaSample* sample = nullptr;
        if (FAILED(pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
            return false;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // streamLoop drops packets larger than bufferSize(), and DecideBufferSize refuses smaller
        // buffers, so the packet fits.
        std::memcpy(data, packet->data, static_cast<size_t>(packet->size));
        sample->SetActualDataLength(packet->size);
        if (relative != -1) {
            // Only the start is meaningful; the stop is one unit later. Packets of unknown time
            // are sent without times.
            REFERENCE_TIME end = relative + 1;
            sample->SetTime(&relative, &end);
        }
        sample->SetSyncPoint((packet->flags & AV_PKT_FLAG_KEY) != 0);
        // Deliver's result is not checked, so a downstream refusal does not close the lane.
        pin->Deliver(sample); // a pin that refuses more ends only itself
        sample->Release();
        return true;
    }

    // Reads packets and sorts them onto the lanes, trimming the start after a seek and the end at
    // a set stop.
    void streamLoop()
    {
        // The segment is fixed for this run; a new position restarts the thread with new copies.
        LONGLONG segmentStart = start_;
        LONGLONG segmentStop = stop_;
        // The container's duration may be an estimate (MPEG streams whose
        // packets carry few times): only a stop position set by a caller ends
        // the stream early.
        bool bounded = stopSet_;
        // After a seek the video starts at the key frame at or before the
        // position: the demuxer is placed a second early, and the packets
        // from the last key frame not after the position are kept back
        // until a packet past the position shows where that key frame was.
        bool seeking = false;
        std::vector<AVPacket*> pending;
        auto dropPending = [&] {
            for (AVPacket* p : pending)
                av_packet_free(&p);
            pending.clear();
        };
        // A start of 30 s (300,000,000) seeks to 290,000,000 plus fileStart_, or 29,000,000 µs
        // plus the file start; stream -1 means AV_TIME_BASE units.
        if (needSeek_ || segmentStart > 0) {
            LONGLONG early = std::max<LONGLONG>(0, segmentStart - kUnitsPerSecond);
            int64_t target = av_rescale_q(early + fileStart_, kUnits, AVRational{1, AV_TIME_BASE});
            av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD);
            needSeek_ = false;
            // A seek to 0 keeps every packet from the start, so no trimming is done.
            seeking = segmentStart > 0;
        }
        // Each lane gets the segment before any of its packets.
        for (auto& lane : lanes_)
            lane->pin->DeliverNewSegment(segmentStart, segmentStop, rate_);
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr)
            return;
        // The first output is the video pin only if a video stream was found, hence the codec type
        // check; hasVideo also needs the pin connected.
        int videoStream = outputs_.front()->stream();
        bool hasVideo = format_->streams[videoStream]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                        outputs_.front()->IsConnected();
        bool ended = false;
        while (!stopping_) {
            // End of file, a read error and the AVERROR_EXIT of a stop all end the loop; end of
            // stream is sent only when not stopping.
            int got = av_read_frame(format_, packet);
            if (got < 0) {
                ended = true;
                break;
            }
            Lane* lane = laneOf(packet->stream_index);
            // Drops packets of streams without a lane, empty packets, and packets larger than the
            // pin's buffers.
            if (lane == nullptr || packet->size <= 0 || packet->size > lane->pin->bufferSize()) {
                av_packet_unref(packet);
                continue;
            }
            AVStream* stream = format_->streams[packet->stream_index];
            // The decode time stands in for a missing presentation time.
            int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // For example, pts 900,000 in a 1/90,000 time base is 10 s, or 100,000,000 units,
            // minus fileStart_.
            REFERENCE_TIME start = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, stream->time_base, kUnits) - fileStart_
                                                          : -1;
            bool isVideo = packet->stream_index == videoStream && hasVideo;
            // Past a set stop, a video packet (or any packet when there is no video) ends the
            // stream; audio past the stop is dropped while video continues.
            if (start != -1 && bounded && start > segmentStop) {
                av_packet_unref(packet);
                if (isVideo || !hasVideo) {
                    ended = true;
                    break;
                }
                continue;
            }
            if (seeking) {
                if (!isVideo) {
                    // Sound starts at the position itself.
                    if ((start == -1 || start < segmentStart) && hasVideo) {
                        av_packet_unref(packet);
                        continue;
                    }
                } else {
                    // Before the position, a key frame restarts the pending run; non-key packets
                    // are kept only after a key frame has started it.
                    bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
                    // Strictly after: a packet exactly at the position still goes to pending.
                    bool past = start != -1 && start > segmentStart;
                    if (!past) {
                        if (key)
                            dropPending();
                        if (key || !pending.empty())
                            pending.push_back(av_packet_clone(packet));
                        av_packet_unref(packet);
                        continue;
                    }
                    // The first packet past the position ends trimming; if it is itself a key
                    // frame, it is a later starting point, so the pending packets are dropped.
                    seeking = false;
                    if (key)
                        dropPending();
                    bool go = true;
                    // Clones that failed are skipped.
                    for (AVPacket* p : pending) {
                        if (p == nullptr)
                            continue;
                        AVStream* s = format_->streams[p->stream_index];
                        int64_t ppts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
                        REFERENCE_TIME pstart =
                            ppts != AV_NOPTS_VALUE ? av_rescale_q(ppts, s->time_base, kUnits) - fileStart_ : -1;
                        // After enqueue fails, the remaining pending packets are only freed.
                        if (go)
                            go = enqueue(*lane, p, pstart, segmentStart);
                    }
                    dropPending();
                    if (!go) {
                        av_packet_unref(packet);
                        break;
                    }
                }
            }
            bool go = enqueue(*lane, packet, start, segmentStart);
            av_packet_unref(packet);
            if (!go)
                break;
        }
        // Frees pending packets left when reading ended during trimming.
        dropPending();
        av_packet_free(&packet);
        // Only a natural end sends end of stream; a stop or seek does not.
        if (ended && !stopping_)
            endOfStream();
    }

    // AVIO read callback: copies up to size bytes at position_ and advances it, returning the byte
    // count or an AVERROR.
    static int readPacket(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<StreamSplitter*>(opaque);
        LONGLONG left = self->length_ - self->position_;
        if (left <= 0)
            return AVERROR_EOF;
        // For example, length 100,000, position 90,000 and a request of 32,768 bytes read 10,000
        // bytes.
        LONG want = static_cast<LONG>(std::min<LONGLONG>(left, std::min(size, kReadSize)));
        // Probing, or no allocator yet, uses a blocking SyncRead.
        if (self->probing_ || self->readAllocator_ == nullptr) {
            if (self->reader_->SyncRead(self->position_, want, buffer) != S_OK)
                return AVERROR(EIO);
        } else {
            IMediaSample* sample = nullptr;
            // Fails once the allocator is decommitted; AVERROR_EXIT ends the demuxer's read.
            if (FAILED(self->readAllocator_->GetBuffer(&sample, nullptr, nullptr, 0)))
                return AVERROR_EXIT;
            // The async reader takes byte offsets scaled by kUnitsPerSecond as the sample's start
            // and stop times.
            REFERENCE_TIME start = self->position_ * kUnitsPerSecond;
            REFERENCE_TIME stop = (self->position_ + want) * kUnitsPerSecond;
            sample->SetTime(&start, &stop);
            HRESULT hr = self->reader_->Request(sample, 0);
            IMediaSample* done = nullptr;
            DWORD_PTR user = 0;
            // Waits without a timeout; the reader's BeginFlush in stopThread ends the wait.
            if (SUCCEEDED(hr))
                hr = self->reader_->WaitForNext(INFINITE, &done, &user);
            if (hr != S_OK || done == nullptr) {
                sample->Release();
                // A failure during a stop is AVERROR_EXIT, so the demuxer stops instead of
                // reporting an I/O error.
                return self->stopping_ ? AVERROR_EXIT : AVERROR(EIO);
            }
            LONG got = done->GetActualDataLength();
            BYTE* data = nullptr;
            done->GetPointer(&data);
            // A short read shrinks the count, so only delivered bytes are copied and counted.
            want = std::min(want, got);
            std::memcpy(buffer, data, static_cast<size_t>(want));
            sample->Release();
        }
        // position_ advances only by bytes actually copied.
        self->position_ += want;
        return want;
    }

    // AVIO seek callback over the known length; it only moves position_, and the next readPacket
    // reads from there.
    static int64_t seekStream(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<StreamSplitter*>(opaque);
        // A size query returns the length without moving.
        if (whence & AVSEEK_SIZE)
            return self->length_;
        // The force flag is ignored; every seek is equally cheap here.
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            self->position_ = offset;
            break;
        case SEEK_CUR:
            self->position_ += offset;
            break;
        case SEEK_END:
            self->position_ = self->length_ + offset;
            break;
        default:
            return -1;
        }
        // An out-of-range target is clamped and reported as failure: SEEK_END with offset 10
        // leaves position_ at the length and returns -1.
        if (self->position_ < 0 || self->position_ > self->length_) {
            self->position_ = std::clamp<LONGLONG>(self->position_, 0, self->length_);
            return -1;
        }
        return self->position_;
    }

    // Guards the filter state and the outputs_ list; the pins share it.
    CCritSec lock_;
    SplitterInputPin input_;
    std::vector<std::unique_ptr<SplitterOutputPin>> outputs_;
    // Pins removed by closeReader, kept until the filter is destroyed.
    std::vector<std::unique_ptr<SplitterOutputPin>> retired_;
    IAsyncReader* reader_ = nullptr;
    IMemAllocator* readAllocator_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    LONGLONG length_ = 0;
    // Touched by readPacket and seekStream, on whichever thread drives the demuxer.
    LONGLONG position_ = 0;
    bool probing_ = false;
    LONGLONG duration_ = 0;
    LONGLONG fileStart_ = 0;
    // Written under lock_ but read without it through the seeking getters and by streamLoop.
    std::atomic<LONGLONG> start_{0};
    std::atomic<LONGLONG> stop_{0};
    std::atomic<bool> stopSet_{false};
    std::atomic<double> rate_{1.0};
    // Set by setPositions while no thread runs; cleared by streamLoop once it has sought.
    bool needSeek_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // The lanes of the connected outputs while streaming; the lock guards
    // their queues and flags and the queued total.
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::mutex laneMutex_;
    std::condition_variable laneChanged_;
    // Sum of every lane's bytes; mustWait compares it with kMaxQueuedBytes.
    size_t queuedBytes_ = 0;
};

// QueryInterface adds a reference and openReader takes its own, so the local one is released
// whatever the result.
HRESULT SplitterInputPin::CompleteConnect(IPin* receivePin)
{
    IAsyncReader* reader = nullptr;
    if (FAILED(receivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader))))
        return VFW_E_NO_TRANSPORT;
    HRESULT hr = splitter_->openReader(reader);
    reader->Release();
    return hr;
}

// Also disconnects the outputs and drops the reader, so a new connection opens fresh.
HRESULT SplitterInputPin::BreakConnect()
{
    splitter_->closeReader();
    return S_OK;
}

// Rate changes and key-frame seeking are not reported as capabilities.
HRESULT SplitterOutputPin::GetCapabilities(DWORD* caps)
{
    if (caps == nullptr)
        return E_POINTER;
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
            AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}
HRESULT SplitterOutputPin::GetDuration(LONGLONG* d)
{
    if (d == nullptr)
        return E_POINTER;
    *d = splitter_->duration();
    return S_OK;
}
HRESULT SplitterOutputPin::GetStopPosition(LONGLONG* s)
{
    if (s == nullptr)
        return E_POINTER;
    *s = splitter_->stopPosition();
    return S_OK;
}
// Reports the segment's start position, not how far playback has got.
HRESULT SplitterOutputPin::GetCurrentPosition(LONGLONG* c)
{
    if (c == nullptr)
        return E_POINTER;
    *c = splitter_->startPosition();
    return S_OK;
}
// Every output forwards to the same splitter, so a seek through either moves all streams.
HRESULT SplitterOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    return splitter_->setPositions(current, currentFlags, stop, stopFlags);
}
HRESULT SplitterOutputPin::SetRate(double rate) { return splitter_->setRate(rate); }
HRESULT SplitterOutputPin::GetRate(double* rate)
{
    if (rate == nullptr)
        return E_POINTER;
    *rate = splitter_->rate();
    return S_OK;
}

} // namespace

namespace compat::dshow {

// Fills a codec context from a format block made by addOutput, clamping negative and oversized
// fields; sampleFormat holds the sample format for audio and the pixel format for video, and
// out-of-range values are ignored. It returns false only when extradata cannot be allocated.
bool describeStream(const StreamFormat& format, const uint8_t* extraData, AVCodecContext* codec)
{
    codec->codec_tag = format.codecTag;
    codec->bit_rate = std::max<int64_t>(0, format.bitRate);
    codec->block_align = std::max(0, format.blockAlign);
    codec->bits_per_coded_sample = std::clamp(format.bitsPerCodedSample, 0, 64);
    codec->bits_per_raw_sample = std::clamp(format.bitsPerRawSample, 0, 64);
    codec->frame_size = std::max(0, format.frameSize);
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO && format.sampleFormat >= 0 && format.sampleFormat < AV_SAMPLE_FMT_NB)
        codec->sample_fmt = static_cast<AVSampleFormat>(format.sampleFormat);
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && format.sampleFormat >= 0 && format.sampleFormat < AV_PIX_FMT_NB)
        codec->pix_fmt = static_cast<AVPixelFormat>(format.sampleFormat);
    if (format.extraSize > 0 && extraData != nullptr) {
        // Zeroed padding past the extradata is what FFmpeg expects to find after it.
        codec->extradata =
            static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(format.extraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (codec->extradata == nullptr)
            return false;
        std::memcpy(codec->extradata, extraData, static_cast<size_t>(format.extraSize));
        codec->extradata_size = format.extraSize;
    }
    return true;
}

HRESULT createStreamSplitter(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // std::nothrow gives null instead of an exception, which becomes E_OUTOFMEMORY.
    auto* splitter = new (std::nothrow) StreamSplitter();
    if (splitter == nullptr)
        return E_OUTOFMEMORY;
    // A temporary reference: if the query fails, the release destroys the splitter; on success
    // only the query's reference remains, held by the caller.
    splitter->NonDelegatingAddRef();
    HRESULT hr = splitter->NonDelegatingQueryInterface(riid, object);
    splitter->NonDelegatingRelease();
    return hr;
}

} // namespace compat::dshow

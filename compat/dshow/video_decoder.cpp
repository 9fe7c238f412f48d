// The video decoder: libavcodec decodes the splitter's packets and
// libswscale writes each picture as bottom-up RGB24 straight into a sample
// of the downstream allocator.
#include "compat/dshow/baseclasses.h"
#include "compat/dshow/stream_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using compat::dshow::StreamFormat;

// The 100-ns time base. Packets carry DirectShow reference times as their pts, and decoded frames
// return in the same units, so no conversion is needed in either direction.
constexpr AVRational kUnits = {1, 10000000};

class VideoDecoder;

// Passes type checks, connection, samples and stream control on to the decoder, after the base pin
// has done its own bookkeeping.
class DecoderInputPin : public CBaseInputPin {
public:
    DecoderInputPin(VideoDecoder* decoder, CBaseFilter* filter, CCritSec* lock)
        : CBaseInputPin("decoder in", filter, lock, nullptr, u"In"), decoder_(decoder)
    {
    }
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT BreakConnect() override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    VideoDecoder* decoder_;
};

// Offers a single RGB24 type, derived from the input's format block, so it cannot connect before
// the input does.
class DecoderOutputPin : public CBaseOutputPin {
public:
    DecoderOutputPin(VideoDecoder* decoder, CBaseFilter* filter, CCritSec* lock)
        : CBaseOutputPin("decoder out", filter, lock, nullptr, u"Out"), decoder_(decoder)
    {
    }
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT CheckConnect(IPin* pin) override;
    // Goes through NonDelegatingQueryInterface so that a plain QueryInterface on the pin also
    // reaches the IMediaSeeking pass-through.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

private:
    VideoDecoder* decoder_;
};

// Uses two locks: lock_ is the filter's state and connection lock, and streamMutex_ guards the
// codec, frame, packet, scaler and timestamp state against the streaming thread. Stop takes lock_
// first and then streamMutex_.
class VideoDecoder : public CBaseFilter {
public:
    VideoDecoder()
        : CBaseFilter("video decoder", nullptr, &lock_, CLSID_CMpegVideoCodec), input_(this, this, &lock_),
          output_(this, this, &lock_)
    {
    }
    ~VideoDecoder() override
    {
        Stop();
        closeCodec();
    }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override
    {
        return n == 0 ? static_cast<CBasePin*>(&input_) : n == 1 ? static_cast<CBasePin*>(&output_) : nullptr;
    }

    // Taking streamMutex_ after the base Stop makes this wait for any receive in progress before
    // flushing. Clearing havePrevious_ makes the next picture without a time start again at 0.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        CAutoLock lock(&lock_);
        HRESULT hr = CBaseFilter::Stop();
        std::lock_guard<std::mutex> streaming(streamMutex_);
        if (codec_ != nullptr)
            avcodec_flush_buffers(codec_);
        havePrevious_ = false;
        return hr;
    }

    // Accepts only a format block that is whole: a picture of 1 to 8192 pixels each way, extra
    // data that lies inside cbFormat and a codec libavcodec can decode. For example, with cbFormat
    // equal to sizeof(StreamFormat) plus 16 and extraSize 20, the type is refused.
    HRESULT checkInput(const CMediaType* type)
    {
        if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_FFmpegVideo ||
            type->formattype != FORMAT_FFmpegStream || type->cbFormat < sizeof(StreamFormat))
            return S_FALSE;
        StreamFormat format;
        std::memcpy(&format, type->pbFormat, sizeof(format));
        // The 8192 cap keeps the picture size in range: a stride of at most 24576 bytes times 8192
        // rows is 201,326,592 bytes, which fits in a LONG.
        if (format.width <= 0 || format.height <= 0 || format.width > 8192 || format.height > 8192 ||
            format.extraSize < 0 || sizeof(StreamFormat) + static_cast<size_t>(format.extraSize) > type->cbFormat)
            return S_FALSE;
        return avcodec_find_decoder(static_cast<AVCodecID>(format.codecId)) != nullptr ? S_OK : S_FALSE;
    }

    // Called from SetMediaType after checkInput has passed, so pbFormat holds a whole block
    // followed by its extra data. Any previous codec is freed first. describeStream runs before
    // avcodec_open2 because opening reads the parameters it sets.
    HRESULT openCodec(const CMediaType* type)
    {
        closeCodec();
        std::memcpy(&format_, type->pbFormat, sizeof(format_));
        const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(format_.codecId));
        if (codec == nullptr)
            return VFW_E_TYPE_NOT_ACCEPTED;
        codec_ = avcodec_alloc_context3(codec);
        if (codec_ == nullptr)
            return E_OUTOFMEMORY;
        codec_->width = format_.width;
        codec_->height = format_.height;
        // Tells libavcodec that packet times are in 100-ns units.
        codec_->pkt_timebase = kUnits;
        codec_->thread_count = 1;
        if (!compat::dshow::describeStream(format_, type->pbFormat + sizeof(StreamFormat), codec_))
            return E_OUTOFMEMORY;
        if (avcodec_open2(codec_, codec, nullptr) < 0) {
            closeCodec();
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (frame_ == nullptr || packet_ == nullptr) {
            closeCodec();
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Holds streamMutex_ so nothing is freed while receive or drain is using it. The libavcodec
    // free functions null their pointers and receive then answers VFW_E_NOT_CONNECTED;
    // sws_freeContext does not null its pointer, hence the explicit reset.
    void closeCodec()
    {
        std::lock_guard<std::mutex> streaming(streamMutex_);
        avcodec_free_context(&codec_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        sws_freeContext(scaler_);
        scaler_ = nullptr;
    }

    // Follows format_, which deliverFrame updates on an accepted resize, so later type checks and
    // buffer sizing see the new size.
    CMediaType outputType() const { return outputType(format_.width, format_.height, format_.avgTimePerFrame); }

    // If AllocFormatBuffer fails, the type comes back without a format block and will not equal
    // any type the output pin compares it with. A positive biHeight marks a bottom-up DIB.
    static CMediaType outputType(LONG width, LONG height, REFERENCE_TIME frameTime)
    {
        CMediaType type(&MEDIATYPE_Video);
        type.SetSubtype(&MEDIASUBTYPE_RGB24);
        type.SetFormatType(&FORMAT_VideoInfo);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (info == nullptr)
            return type;
        info->rcSource = RECT{0, 0, width, height};
        info->rcTarget = info->rcSource;
        info->AvgTimePerFrame = frameTime;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height; // bottom-up
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 24;
        info->bmiHeader.biCompression = BI_RGB;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(strideOf(width) * height);
        type.SetSampleSize(info->bmiHeader.biSizeImage);
        return type;
    }

    // Pads each row to a multiple of 4 bytes, as DIB rows require. For width 641: 1923 + 3 = 1926,
    // and masking with ~3 gives 1924; with 480 rows the image is 923,520 bytes.
    static LONG strideOf(LONG width) { return (width * 3 + 3) & ~3; }
    LONG stride() const { return strideOf(format_.width); }
    bool inputConnected() const { return input_.IsConnected(); }

    // Copies the sample into the reusable packet, turns its start time into the pts (or no pts
    // when it has no time) and its sync-point flag into the key flag. Any send error other than
    // EAGAIN drops the packet; otherwise every picture that is now ready is delivered.
    HRESULT receive(IMediaSample* sample)
    {
        std::lock_guard<std::mutex> streaming(streamMutex_);
        if (codec_ == nullptr)
            return VFW_E_NOT_CONNECTED;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        LONG length = sample->GetActualDataLength();
        if (av_new_packet(packet_, length) < 0)
            return E_OUTOFMEMORY;
        std::memcpy(packet_->data, data, static_cast<size_t>(length));
        REFERENCE_TIME start = 0, stop = 0;
        packet_->pts = SUCCEEDED(sample->GetTime(&start, &stop)) ? start : AV_NOPTS_VALUE;
        if (sample->IsSyncPoint() == S_OK)
            packet_->flags |= AV_PKT_FLAG_KEY;
        int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return S_OK; // a corrupt packet is skipped
        return drain();
    }

    // A null packet puts the decoder into draining mode so its delayed pictures come out. A flush
    // is then needed before it accepts packets again. The downstream end of stream is sent only
    // after streamMutex_ is released.
    HRESULT endOfStream()
    {
        {
            std::lock_guard<std::mutex> streaming(streamMutex_);
            if (codec_ != nullptr) {
                avcodec_send_packet(codec_, nullptr);
                drain();
                avcodec_flush_buffers(codec_);
            }
        }
        return output_.DeliverEndOfStream();
    }

    // Does not take streamMutex_, so a receive blocked in GetDeliveryBuffer or Deliver can be
    // released by the downstream flush.
    HRESULT beginFlush() { return output_.DeliverBeginFlush(); }
    // Drops pictures still held in the decoder and the timestamp chain before passing the flush
    // end downstream.
    HRESULT endFlush()
    {
        {
            std::lock_guard<std::mutex> streaming(streamMutex_);
            if (codec_ != nullptr)
                avcodec_flush_buffers(codec_);
            havePrevious_ = false;
        }
        return output_.DeliverEndFlush();
    }
    HRESULT newSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
    {
        return output_.DeliverNewSegment(start, stop, rate);
    }

private:
    // Loops until avcodec_receive_frame returns negative (EAGAIN, end of stream or an error), all
    // of which count as S_OK. It stops early on any delivery result other than S_OK, such as
    // S_FALSE from downstream, and that result becomes Receive's.
    HRESULT drain()
    {
        for (;;) {
            int got = avcodec_receive_frame(codec_, frame_);
            if (got < 0)
                return S_OK;
            HRESULT hr = deliverFrame();
            av_frame_unref(frame_);
            if (hr != S_OK)
                return hr;
        }
    }

    HRESULT deliverFrame()
    {
        // Pictures outside the same 1 to 8192 range as checkInput are dropped silently.
        if (frame_->width <= 0 || frame_->height <= 0 || frame_->width > 8192 || frame_->height > 8192)
            return S_OK;
        IMediaSample* out = nullptr;
        HRESULT hr = output_.GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // A new picture size mid-stream: the pictures take it when the
        // renderer accepts it and it fits the samples (the first sample of
        // the new size carries the new type); otherwise they are scaled to
        // the size agreed at connection.
        if (frame_->width != format_.width || frame_->height != format_.height) {
            CMediaType resized = outputType(frame_->width, frame_->height, format_.avgTimePerFrame);
            IPin* peer = output_.GetConnected();
            // The new size is taken only if the sample is big enough, the renderer accepts the
            // type and the sample can carry it. Because buffers are sized at connection, a larger
            // picture usually fails the first test and is scaled instead.
            if (peer != nullptr && out->GetSize() >= static_cast<LONG>(resized.lSampleSize) &&
                peer->QueryAccept(&resized) == S_OK && SUCCEEDED(out->SetMediaType(&resized))) {
                format_.width = frame_->width;
                format_.height = frame_->height;
                output_.SetMediaType(&resized);
            }
        }
        LONG size = stride() * format_.height;
        // The size comes from format_, the size that has been agreed.
        if (out->GetSize() < size) {
            out->Release();
            return VFW_E_BUFFER_OVERFLOW;
        }
        // Reuses the scaler while sizes and pixel format stay the same. BGR24 in libswscale is the
        // byte order of a DirectShow RGB24 DIB.
        scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                       static_cast<AVPixelFormat>(frame_->format), format_.width, format_.height,
                                       AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        BYTE* data = nullptr;
        out->GetPointer(&data);
        if (scaler_ != nullptr) {
            // Bottom-up: the first picture row goes to the last row in memory.
            uint8_t* rows[4] = {data + static_cast<size_t>(stride()) * static_cast<size_t>(format_.height - 1),
                                nullptr, nullptr, nullptr};
            int strides[4] = {-stride(), 0, 0, 0};
            sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, rows, strides);
        }
        out->SetActualDataLength(size);
        // Pictures without their own time follow the previous one by a frame.
        int64_t pts = frame_->best_effort_timestamp;
        // A step of 1 when the frame time is unknown keeps stop after start.
        REFERENCE_TIME perFrame = format_.avgTimePerFrame > 0 ? format_.avgTimePerFrame : 1;
        // A missing or non-increasing time is replaced by the previous time plus one frame. For
        // example, with a previous time of 800,000 and a frame time of 400,000 the picture gets
        // 1,200,000. The first picture without a time gets 0.
        if (pts == AV_NOPTS_VALUE || (havePrevious_ && pts <= previous_))
            pts = havePrevious_ ? previous_ + perFrame : 0;
        previous_ = pts;
        havePrevious_ = true;
        REFERENCE_TIME start = pts;
        REFERENCE_TIME stop = pts + perFrame;
        out->SetTime(&start, &stop);
        // Every decoded picture is a whole image, so each sample is marked as a sync point.
        out->SetSyncPoint(TRUE);
        hr = output_.Deliver(out);
        out->Release();
        return hr;
    }

    CCritSec lock_;
    std::mutex streamMutex_;
    DecoderInputPin input_;
    DecoderOutputPin output_;
    // A copy of the input block; its width and height change when a mid-stream resize is accepted.
    StreamFormat format_{};
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int64_t previous_ = 0;
    bool havePrevious_ = false;
};

HRESULT DecoderInputPin::CheckMediaType(const CMediaType* type) { return decoder_->checkInput(type); }
// The base pin records the type first; if the codec then fails to open, the connection is refused.
HRESULT DecoderInputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return decoder_->openCodec(type);
}
HRESULT DecoderInputPin::BreakConnect()
{
    decoder_->closeCodec();
    return CBaseInputPin::BreakConnect();
}
// The base Receive checks the filter state and flushing; any result other than S_OK ends the call
// without decoding.
HRESULT DecoderInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return decoder_->receive(sample);
}
// End of stream is ignored while the filter is stopped or flushing.
HRESULT DecoderInputPin::EndOfStream()
{
    if (IsStopped() || IsFlushing())
        return S_FALSE;
    return decoder_->endOfStream();
}
HRESULT DecoderInputPin::BeginFlush()
{
    // Setting the flushing state first makes further Receive calls fail before downstream is
    // flushed.
    CBaseInputPin::BeginFlush();
    return decoder_->beginFlush();
}
HRESULT DecoderInputPin::EndFlush()
{
    // The decoder is reset before the base clears flushing, so new samples only ever reach a
    // flushed decoder.
    HRESULT hr = decoder_->endFlush();
    CBaseInputPin::EndFlush();
    return hr;
}
HRESULT DecoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return decoder_->newSegment(start, stop, rate);
}

// The output type depends on the input's format block, so the input must connect first.
HRESULT DecoderOutputPin::CheckConnect(IPin* pin)
{
    if (!decoder_->inputConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::CheckConnect(pin);
}
HRESULT DecoderOutputPin::CheckMediaType(const CMediaType* type)
{
    // Only an exact match with the single offered type is accepted.
    return decoder_->inputConnected() && *type == decoder_->outputType() ? S_OK : S_FALSE;
}
HRESULT DecoderOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !decoder_->inputConnected())
        return VFW_S_NO_MORE_ITEMS;
    *type = decoder_->outputType();
    return S_OK;
}
// Asks for at least two buffers, each able to hold one full picture, and fails if the allocator
// grants smaller buffers.
HRESULT DecoderOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    CMediaType type = decoder_->outputType();
    properties->cBuffers = std::max<LONG>(properties->cBuffers, 2);
    properties->cbBuffer = static_cast<LONG>(type.lSampleSize);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(properties, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < properties->cbBuffer ? E_FAIL : S_OK;
}
// ConnectedTo adds a reference to the splitter's pin, and it is released once that pin's
// QueryInterface has added its own.
HRESULT DecoderOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    // Position requests pass on to the splitter.
    if (object != nullptr && riid == IID_IMediaSeeking) {
        IPin* upstream = nullptr;
        IPin* in = decoder_->GetPin(0);
        if (FAILED(in->ConnectedTo(&upstream)))
            return E_NOINTERFACE;
        HRESULT hr = upstream->QueryInterface(riid, object);
        upstream->Release();
        return hr;
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

} // namespace

namespace compat::dshow {

// The extra reference keeps the filter alive through the query. Releasing it afterwards destroys
// the filter if the query failed; otherwise the caller's reference keeps it.
HRESULT createVideoDecoder(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    auto* decoder = new (std::nothrow) VideoDecoder();
    if (decoder == nullptr)
        return E_OUTOFMEMORY;
    decoder->NonDelegatingAddRef();
    HRESULT hr = decoder->NonDelegatingQueryInterface(riid, object);
    decoder->NonDelegatingRelease();
    return hr;
}

} // namespace compat::dshow

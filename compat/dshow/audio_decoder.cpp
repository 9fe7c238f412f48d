// The audio decoder: libavcodec decodes the splitter's packets and
// libswresample turns each block of sound into interleaved signed 16-bit
// PCM (mono, or stereo for two channels and more) at the stream's rate,
// written into samples of the downstream allocator.
#include "compat/dshow/baseclasses.h"
#include "compat/dshow/stream_format.h"
#include "compat/testing/movie.h"
#include "compat/winmm/wave.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using compat::dshow::kUnitsPerSecond;
using compat::dshow::StreamFormat;

// DirectShow's 100-nanosecond time unit, set as the codec's packet time base so sample start times
// go into packets unconverted and frame timestamps come back in the same unit.
constexpr AVRational kUnits = {1, 10000000};
// Rates the sound output plays as they are; others are resampled to 44100 Hz.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 96000;
constexpr int kFallbackRate = 44100;

// Set through setMovieAudioDecoderRefuses; while true, checkInput rejects every input type, so no
// input connection can form.
std::atomic<bool> g_refuseInput{false};

class AudioDecoder;

// Input pin that hands media types, samples and stream events on to the owning decoder.
class AudioInputPin : public CBaseInputPin {
public:
    AudioInputPin(AudioDecoder* decoder, CBaseFilter* filter, CCritSec* lock)
        : CBaseInputPin("audio decoder in", filter, lock, nullptr, u"In"), decoder_(decoder)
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
    AudioDecoder* decoder_;
};

// Output pin offering the one PCM type built from the decoder's chosen rate and channel count.
class AudioOutputPin : public CBaseOutputPin {
public:
    AudioOutputPin(AudioDecoder* decoder, CBaseFilter* filter, CCritSec* lock)
        : CBaseOutputPin("audio decoder out", filter, lock, nullptr, u"Out"), decoder_(decoder)
    {
    }
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

private:
    AudioDecoder* decoder_;
};

// lock_ guards filter state as the base classes use it, while streamMutex_ guards the codec,
// resampler and timing fields used on the streaming thread. Stop takes lock_ before streamMutex_.
class AudioDecoder : public CBaseFilter {
public:
    AudioDecoder()
        : CBaseFilter("audio decoder", nullptr, &lock_, CLSID_CMpegAudioCodec), input_(this, this, &lock_),
          output_(this, this, &lock_)
    {
    }
    ~AudioDecoder() override
    {
        Stop();
        closeCodec();
    }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override
    {
        return n == 0 ? static_cast<CBasePin*>(&input_) : n == 1 ? static_cast<CBasePin*>(&output_) : nullptr;
    }

    // After the base stop, decoder buffers, the resampler and the running timestamp are dropped so
    // a restart begins afresh; the opened codec stays.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        CAutoLock lock(&lock_);
        HRESULT hr = CBaseFilter::Stop();
        std::lock_guard<std::mutex> streaming(streamMutex_);
        resetStream();
        return hr;
    }

    // Accepts only the splitter's FFmpeg audio type whose format block holds a StreamFormat with a
    // plausible rate and channel count plus all its extra data, for a codec libavcodec can decode.
    // Example: a cbFormat of sizeof(StreamFormat) + 16 admits extraSize up to 16; 17 is refused.
    HRESULT checkInput(const CMediaType* type) const
    {
        if (g_refuseInput.load())
            return S_FALSE;
        if (type->majortype != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_FFmpegAudio ||
            type->formattype != FORMAT_FFmpegStream || type->cbFormat < sizeof(StreamFormat))
            return S_FALSE;
        StreamFormat format;
        std::memcpy(&format, type->pbFormat, sizeof(format));
        if (format.sampleRate <= 0 || format.sampleRate > 1000000 || format.channels <= 0 || format.channels > 64 ||
            format.extraSize < 0 || sizeof(StreamFormat) + static_cast<size_t>(format.extraSize) > type->cbFormat)
            return S_FALSE;
        return avcodec_find_decoder(static_cast<AVCodecID>(format.codecId)) != nullptr ? S_OK : S_FALSE;
    }

    // Runs when the input pin's type is set: frees any earlier codec, then builds a decoder
    // context from the format block. The output rate and channel count chosen here fix the PCM
    // type the output pin offers.
    HRESULT openCodec(const CMediaType* type)
    {
        // closeCodec takes streamMutex_ itself, so it runs before the lock below; std::mutex is
        // not recursive.
        closeCodec();
        std::lock_guard<std::mutex> streaming(streamMutex_);
        std::memcpy(&format_, type->pbFormat, sizeof(format_));
        const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(format_.codecId));
        if (codec == nullptr)
            return VFW_E_TYPE_NOT_ACCEPTED;
        codec_ = avcodec_alloc_context3(codec);
        if (codec_ == nullptr)
            return E_OUTOFMEMORY;
        codec_->sample_rate = format_.sampleRate;
        av_channel_layout_default(&codec_->ch_layout, format_.channels);
        codec_->pkt_timebase = kUnits;
        codec_->thread_count = 1;
        if (!compat::dshow::describeStream(format_, type->pbFormat + sizeof(StreamFormat), codec_))
            return E_OUTOFMEMORY;
        if (avcodec_open2(codec_, codec, nullptr) < 0) {
            freeCodec();
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (frame_ == nullptr || packet_ == nullptr) {
            freeCodec();
            return E_OUTOFMEMORY;
        }
        // Rates from 8000 to 96000 Hz are kept, others become 44100. Example: 22050 stays, 192000
        // gives 44100.
        outRate_ = format_.sampleRate >= kMinRate && format_.sampleRate <= kMaxRate ? format_.sampleRate
                                                                                     : kFallbackRate;
        // Two or more input channels are mixed to stereo and one stays mono: 6 channels give 2.
        outChannels_ = format_.channels >= 2 ? 2 : 1;
        return S_OK;
    }

    void closeCodec()
    {
        std::lock_guard<std::mutex> streaming(streamMutex_);
        freeCodec();
    }

    // Describes 16-bit PCM at the chosen rate and channels; for 44100 Hz stereo that is block
    // align 4 and 176400 bytes per second.
    WAVEFORMATEX waveFormat() const
    {
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = static_cast<WORD>(outChannels_);
        wave.nSamplesPerSec = static_cast<DWORD>(outRate_);
        wave.wBitsPerSample = 16;
        wave.nBlockAlign = static_cast<WORD>(outChannels_ * 2);
        wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
        wave.cbSize = 0;
        return wave;
    }

    CMediaType outputType() const
    {
        CMediaType type(&MEDIATYPE_Audio);
        type.SetSubtype(&MEDIASUBTYPE_PCM);
        type.SetFormatType(&FORMAT_WaveFormatEx);
        WAVEFORMATEX wave = waveFormat();
        type.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof(wave));
        type.SetSampleSize(wave.nBlockAlign);
        return type;
    }

    // A tenth of a second per sample.
    LONG bufferBytes() const { return std::max<LONG>(8192, outRate_ / 10 * outChannels_ * 2); }
    bool inputConnected() const { return input_.IsConnected(); }

    // Copies the sample's bytes into a fresh packet stamped with the sample's start time, or no
    // time when it has none, sends it, then pulls out every frame that is ready. An EAGAIN answer
    // from the send still leads to draining.
    HRESULT receive(IMediaSample* sample)
    {
        std::lock_guard<std::mutex> streaming(streamMutex_);
        // With no open codec, as after BreakConnect, samples are refused.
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
        int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return S_OK; // a corrupt packet is skipped
        return drain();
    }

    // The null packet puts the decoder into draining mode; what it still holds is delivered and it
    // is reset for the next run. The mutex is released before end-of-stream goes downstream.
    HRESULT endOfStream()
    {
        {
            std::lock_guard<std::mutex> streaming(streamMutex_);
            if (codec_ != nullptr) {
                avcodec_send_packet(codec_, nullptr);
                drain();
                resetStream();
            }
        }
        return output_.DeliverEndOfStream();
    }

    HRESULT beginFlush() { return output_.DeliverBeginFlush(); }
    // Drops buffered decode state under the stream mutex, then passes the flush end downstream
    // outside it.
    HRESULT endFlush()
    {
        {
            std::lock_guard<std::mutex> streaming(streamMutex_);
            resetStream();
        }
        return output_.DeliverEndFlush();
    }
    HRESULT newSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
    {
        return output_.DeliverNewSegment(start, stop, rate);
    }

private:
    // Keeps the opened codec but flushes its buffers, drops the resampler with any samples it
    // still held, and forgets the running timestamp, so the next block without a time starts at 0.
    void resetStream()
    {
        if (codec_ != nullptr)
            avcodec_flush_buffers(codec_);
        swr_free(&resampler_);
        haveNext_ = false;
    }

    // Each libav free call nulls its pointer and accepts one already null, so this also runs after
    // a partly failed openCodec.
    void freeCodec()
    {
        avcodec_free_context(&codec_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        swr_free(&resampler_);
        av_channel_layout_uninit(&resamplerLayout_);
        haveNext_ = false;
    }

    // Pulls frames until avcodec_receive_frame reports none (EAGAIN, end of stream or an error),
    // converting and delivering each; the first non-S_OK delivery result ends the loop and is
    // returned.
    HRESULT drain()
    {
        for (;;) {
            int got = avcodec_receive_frame(codec_, frame_);
            if (got < 0)
                return S_OK;
            HRESULT hr = convertFrame();
            av_frame_unref(frame_);
            if (hr != S_OK)
                return hr;
        }
    }

    // A resampler for the frame's layout, format and rate (made again when they change).
    bool prepareResampler()
    {
        // An unspecified channel order is replaced by the default layout for that many channels,
        // so the resampler can map it.
        AVChannelLayout in{};
        if (frame_->ch_layout.nb_channels <= 0 || frame_->ch_layout.nb_channels > 64)
            return false;
        if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame_->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &frame_->ch_layout) < 0)
            return false;
        // The resampler is reused only while layout, sample format and rate all match those of the
        // frame it was built for.
        bool same = resampler_ != nullptr && av_channel_layout_compare(&in, &resamplerLayout_) == 0 &&
                    frame_->format == resamplerFormat_ && frame_->sample_rate == resamplerRate_;
        if (same) {
            av_channel_layout_uninit(&in);
            return true;
        }
        swr_free(&resampler_);
        AVChannelLayout out{};
        av_channel_layout_default(&out, outChannels_);
        int made = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, outRate_, &in,
                                       static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (made < 0 || resampler_ == nullptr || swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            av_channel_layout_uninit(&in);
            return false;
        }
        // On success in is moved into resamplerLayout_, so it is not uninitialised here; the old
        // layout is released first.
        av_channel_layout_uninit(&resamplerLayout_);
        resamplerLayout_ = in;
        resamplerFormat_ = frame_->format;
        resamplerRate_ = frame_->sample_rate;
        return true;
    }

    HRESULT convertFrame()
    {
        if (frame_->nb_samples <= 0 || frame_->sample_rate <= 0 || frame_->sample_rate > 1000000)
            return S_OK;
        if (!prepareResampler())
            return S_OK; // a block the resampler cannot take is skipped
        // An upper bound on output samples, counting any the resampler still holds from earlier
        // input; pcm_ grows to that many packed 16-bit frames.
        int room = swr_get_out_samples(resampler_, frame_->nb_samples);
        if (room <= 0)
            return S_OK;
        size_t frameBytes = static_cast<size_t>(outChannels_) * 2;
        pcm_.resize(static_cast<size_t>(room) * frameBytes);
        uint8_t* out[1] = {pcm_.data()};
        // Output is interleaved S16, so a single plane holds everything; the input planes come
        // straight from the frame.
        int made = swr_convert(resampler_, out, room, const_cast<const uint8_t**>(frame_->extended_data),
                               frame_->nb_samples);
        if (made <= 0)
            return S_OK;
        // Blocks without their own time follow the previous one.
        int64_t pts = frame_->best_effort_timestamp;
        // Example: after a delivery that ended at 1000000, a block with no time starts at 1000000;
        // before any delivery it starts at 0.
        if (pts == AV_NOPTS_VALUE || pts < 0)
            pts = haveNext_ ? next_ : 0;
        return deliver(pcm_.data(), static_cast<size_t>(made) * frameBytes, pts);
    }

    // Splits the PCM across as many downstream samples as needed, each stamped with start and stop
    // times derived from its frame count.
    HRESULT deliver(const uint8_t* data, size_t bytes, REFERENCE_TIME start)
    {
        size_t frameBytes = static_cast<size_t>(outChannels_) * 2;
        while (bytes > 0) {
            IMediaSample* out = nullptr;
            HRESULT hr = output_.GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            // Usable room is the buffer size rounded down to whole frames. Example: 17641 bytes
            // with stereo 16-bit frames gives 17640.
            size_t room = static_cast<size_t>(std::max<LONG>(0, out->GetSize())) / frameBytes * frameBytes;
            if (room == 0) {
                out->Release();
                return VFW_E_BUFFER_OVERFLOW;
            }
            size_t part = std::min(room, bytes);
            BYTE* target = nullptr;
            out->GetPointer(&target);
            std::memcpy(target, data, part);
            out->SetActualDataLength(static_cast<LONG>(part));
            // Example: 17640 bytes of stereo is 4410 frames, and at 44100 Hz stop = start + 4410 *
            // kUnitsPerSecond / 44100, a tenth of a second later.
            REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(part / frameBytes) * kUnitsPerSecond / outRate_;
            out->SetTime(&start, &stop);
            out->SetSyncPoint(TRUE);
            hr = output_.Deliver(out);
            out->Release();
            // next_ records where this block ended even when Deliver then fails, so an untimed
            // next block continues from here.
            next_ = stop;
            haveNext_ = true;
            if (hr != S_OK)
                return hr;
            data += part;
            bytes -= part;
            start = stop;
        }
        return S_OK;
    }

    CCritSec lock_;
    std::mutex streamMutex_;
    AudioInputPin input_;
    AudioOutputPin output_;
    StreamFormat format_{};
    // Placeholders until openCodec picks the real rate and channel count.
    int outRate_ = kFallbackRate;
    int outChannels_ = 2;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVChannelLayout resamplerLayout_{};
    // -1 and 0 describe no resampler yet.
    int resamplerFormat_ = -1;
    int resamplerRate_ = 0;
    std::vector<uint8_t> pcm_;
    // Stop time of the last delivered sample, meaningful only while haveNext_ is set.
    REFERENCE_TIME next_ = 0;
    bool haveNext_ = false;
};

HRESULT AudioInputPin::CheckMediaType(const CMediaType* type) { return decoder_->checkInput(type); }
// The base class records the type first; then the decoder opens its codec for it, and a failure
// there fails the connection.
HRESULT AudioInputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return decoder_->openCodec(type);
}
// The codec is closed before the base class drops the connection.
HRESULT AudioInputPin::BreakConnect()
{
    decoder_->closeCodec();
    return CBaseInputPin::BreakConnect();
}
// The base class checks state and flushing first; only a sample it answers with S_OK reaches the
// decoder.
HRESULT AudioInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return decoder_->receive(sample);
}
// End of stream arriving while stopped or flushing is ignored.
HRESULT AudioInputPin::EndOfStream()
{
    if (IsStopped() || IsFlushing())
        return S_FALSE;
    return decoder_->endOfStream();
}
// The base flush state is set first so further samples are refused, then the flush goes
// downstream.
HRESULT AudioInputPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    return decoder_->beginFlush();
}
// Decoder state is cleared before the base class leaves flushing, so samples accepted afterwards
// start from a reset decoder.
HRESULT AudioInputPin::EndFlush()
{
    HRESULT hr = decoder_->endFlush();
    CBaseInputPin::EndFlush();
    return hr;
}
HRESULT AudioInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return decoder_->newSegment(start, stop, rate);
}

// The output cannot connect before the input, since its only media type comes from the input's
// format.
HRESULT AudioOutputPin::CheckConnect(IPin* pin)
{
    if (!decoder_->inputConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::CheckConnect(pin);
}
// Only the exact type that outputType builds is accepted.
HRESULT AudioOutputPin::CheckMediaType(const CMediaType* type)
{
    return decoder_->inputConnected() && *type == decoder_->outputType() ? S_OK : S_FALSE;
}
// There is a single type, at position 0, and none before the input is connected.
HRESULT AudioOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !decoder_->inputConnected())
        return VFW_S_NO_MORE_ITEMS;
    *type = decoder_->outputType();
    return S_OK;
}
// Asks for at least 8 buffers of at least bufferBytes: for 44100 Hz stereo 4410 * 4 = 17640 bytes,
// and for 8000 Hz mono the 1600 computed is raised to 8192. Fails if the allocator grants smaller
// buffers.
HRESULT AudioOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    properties->cBuffers = std::max<LONG>(properties->cBuffers, 8);
    properties->cbBuffer = std::max<LONG>(properties->cbBuffer, decoder_->bufferBytes());
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(properties, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < properties->cbBuffer ? E_FAIL : S_OK;
}
HRESULT AudioOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    // Position requests pass on to the splitter.
    if (object != nullptr && riid == IID_IMediaSeeking) {
        // With the input unconnected, ConnectedTo fails and seeking is not offered; otherwise the
        // upstream pin's answer, and any reference it hands out, is returned.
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

// The temporary reference keeps the new filter alive across the query; if the query hands out no
// reference, the release that follows frees it.
HRESULT createAudioDecoder(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    auto* decoder = new (std::nothrow) AudioDecoder();
    if (decoder == nullptr)
        return E_OUTOFMEMORY;
    decoder->NonDelegatingAddRef();
    HRESULT hr = decoder->NonDelegatingQueryInterface(riid, object);
    decoder->NonDelegatingRelease();
    return hr;
}

} // namespace compat::dshow

namespace compat::testing {

// Takes effect at the next checkInput, so it only changes connections made afterwards.
void setMovieAudioDecoderRefuses(bool on) { g_refuseInput = on; }

} // namespace compat::testing

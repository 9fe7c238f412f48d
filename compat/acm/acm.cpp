/*
 * Decodes compressed WAVE formats (MS and IMA ADPCM, A-law, mu-law, GSM 6.10, MPEG layers 2 and 3,
 * extensible integer PCM) into interleaved signed 16-bit PCM at the source's rate and channel
 * count, behind an ACM-style stream API built on FFmpeg. acmStreamOpen checks the formats, builds
 * a HACMSTREAM__ holding the decoder, an MPEG parser when needed and a packet and frame, and
 * records the handle in a global set that every other call checks first. acmStreamConvert runs all
 * its input through decode, decodePacket and drainFrames, which append PCM to the stream's pending
 * buffer, then copies as much as the destination holds and keeps the rest for later calls. Calls
 * go open, prepare header, convert any number of times, unprepare, close.
 */
#include "compat/acm/acm.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Owns every FFmpeg object of one stream. The destructor frees them all, and each free function
// used accepts a null object, so it also serves a stream whose open stopped midway.
struct HACMSTREAM__ {
    // Only the fixed-size header; the bytes after it live in `extra` or not at all.
    WAVEFORMATEX source{};
    AVCodecID codecId = AV_CODEC_ID_NONE;
    std::vector<uint8_t> extra;
    AVCodecContext* codec = nullptr;
    AVCodecParserContext* parser = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> pending; // decoded bytes not yet handed out
    // How many bytes at the front of `pending` were already copied out; both go back to empty and
    // 0 once all are handed out.
    size_t pendingOffset = 0;

    ~HACMSTREAM__()
    {
        av_parser_close(parser);
        avcodec_free_context(&codec);
        swr_free(&resampler);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

namespace {

// The mutex and set below are allocated once and never destroyed, so calls made during static
// teardown still find them.
std::mutex& streamsLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Every handle returned by acmStreamOpen and not yet closed.
std::set<HACMSTREAM>& streams()
{
    static auto* live = new std::set<HACMSTREAM>;
    return *live;
}

bool isLive(HACMSTREAM stream)
{
    std::lock_guard<std::mutex> guard(streamsLock());
    return streams().count(stream) != 0;
}

// The GUID of the PCM sub-format of WAVE_FORMAT_EXTENSIBLE, as stored.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The PCM decoder of an extensible format: PCM sub-format, whole bytes a
// sample, frames of channels x bytes.
AVCodecID extensiblePcm(const WAVEFORMATEX& f, const uint8_t* extra)
{
    // Valid bits (2 bytes), channel mask (4 bytes), then the sub-format.
    if (f.cbSize < 22 || std::memcmp(extra + 6, kPcmSubFormat, sizeof kPcmSubFormat) != 0 ||
        f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8))
        return AV_CODEC_ID_NONE;
    // Reached only with the PCM sub-format and a matching block align, e.g. stereo 24-bit needs
    // nBlockAlign 6; a depth such as 12 bits gives no decoder.
    switch (f.wBitsPerSample) {
    case 8: return AV_CODEC_ID_PCM_U8;
    case 16: return AV_CODEC_ID_PCM_S16LE;
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return AV_CODEC_ID_NONE;
    }
}

// The decoder of a format block (the WAVEFORMATEX and its cbSize extra bytes).
AVCodecID codecOf(const WAVEFORMATEX* source)
{
    WAVEFORMATEX f;
    // The header is read through a local copy; the extensible case still takes its extra bytes
    // from the caller's block right after the header.
    std::memcpy(&f, source, sizeof f);
    switch (f.wFormatTag) {
    case WAVE_FORMAT_ADPCM: return AV_CODEC_ID_ADPCM_MS;
    case WAVE_FORMAT_IMA_ADPCM: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case WAVE_FORMAT_ALAW: return AV_CODEC_ID_PCM_ALAW;
    case WAVE_FORMAT_MULAW: return AV_CODEC_ID_PCM_MULAW;
    case WAVE_FORMAT_GSM610: return AV_CODEC_ID_GSM_MS;
    case WAVE_FORMAT_MPEG: return AV_CODEC_ID_MP2;
    case WAVE_FORMAT_MPEGLAYER3: return AV_CODEC_ID_MP3;
    case WAVE_FORMAT_EXTENSIBLE:
        return extensiblePcm(f, reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX));
    default: return AV_CODEC_ID_NONE;
    }
}

bool isMpeg(WORD tag)
{
    return tag == WAVE_FORMAT_MPEG || tag == WAVE_FORMAT_MPEGLAYER3;
}

// Codecs whose frames are single samples of every channel: any number of
// whole frames makes a packet.
bool isSampleCodec(AVCodecID id)
{
    return id == AV_CODEC_ID_PCM_ALAW || id == AV_CODEC_ID_PCM_MULAW || id == AV_CODEC_ID_PCM_U8 ||
           id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S24LE || id == AV_CODEC_ID_PCM_S32LE;
}

// The formats a source may have: a known format, 1 to 8 channels, a rate and
// (but for MPEG, whose frames carry their own size) a block align.
bool usableSource(const WAVEFORMATEX* source)
{
    WAVEFORMATEX f;
    std::memcpy(&f, source, sizeof f);
    // A plain WAVE_FORMAT_PCM tag has no decoder here and is refused; an MP3 source with block
    // align 0 is accepted.
    return codecOf(source) != AV_CODEC_ID_NONE && f.nChannels >= 1 && f.nChannels <= 8 && f.nSamplesPerSec >= 1 &&
           f.nSamplesPerSec <= 384000 && (f.nBlockAlign != 0 || isMpeg(f.wFormatTag));
}

// Decoded frames become interleaved signed 16-bit samples at the end of `pending`.
bool drainFrames(HACMSTREAM s)
{
    while (true) {
        // Takes every frame the decoder has ready; EAGAIN and EOF both mean none is left and count
        // as success.
        int r = avcodec_receive_frame(s->codec, s->frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        int channels = s->frame->ch_layout.nb_channels;
        // Frames with another channel count or no samples are dropped, so `pending` only ever
        // holds frames of the source's channel count.
        if (channels != s->source.nChannels || s->frame->nb_samples <= 0) {
            av_frame_unref(s->frame);
            continue;
        }
        // The resampler is built from the first usable frame and only changes sample format, with
        // the same layout and rate on both sides; later frames are converted with these settings.
        if (!s->resampler) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels);
            if (swr_alloc_set_opts2(&s->resampler, &layout, AV_SAMPLE_FMT_S16, s->frame->sample_rate, &layout,
                                    static_cast<AVSampleFormat>(s->frame->format), s->frame->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(s->resampler) < 0) {
                av_frame_unref(s->frame);
                return false;
            }
        }
        size_t at = s->pending.size();
        // Room for the whole frame: 1152 samples of stereo take 1152 × 2 × 2 = 4608 bytes.
        size_t bytes = static_cast<size_t>(s->frame->nb_samples) * static_cast<size_t>(channels) * 2;
        s->pending.resize(at + bytes);
        uint8_t* out = s->pending.data() + at;
        int got = swr_convert(s->resampler, &out, s->frame->nb_samples,
                              const_cast<const uint8_t**>(s->frame->extended_data), s->frame->nb_samples);
        // Trims to what swr_convert wrote; an error result adds nothing.
        s->pending.resize(at + (got > 0 ? static_cast<size_t>(got) * channels * 2 : 0));
        av_frame_unref(s->frame);
    }
}

void decodePacket(HACMSTREAM s, const uint8_t* data, int size)
{
    // The packet points at the caller's buffer without copying; the unref after sending clears it
    // for the next call.
    s->packet->data = const_cast<uint8_t*>(data);
    s->packet->size = size;
    // A damaged packet is dropped; the stream goes on with the next.
    if (avcodec_send_packet(s->codec, s->packet) == 0)
        drainFrames(s);
    av_packet_unref(s->packet);
}

void decode(HACMSTREAM s, const uint8_t* data, size_t size)
{
    if (s->parser) {
        // The parser, like the decoders, may read a little past what it is
        // given: it parses a copy with zeroed padding after it.
        std::vector<uint8_t> padded(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(padded.data(), data, size);
        data = padded.data();
        while (size > 0) {
            uint8_t* out = nullptr;
            int outSize = 0;
            // Input goes to the parser in pieces of at most 1 MiB so the size fits its int
            // argument.
            int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
            int used = av_parser_parse2(s->parser, s->codec, &out, &outSize, data, chunk, AV_NOPTS_VALUE,
                                        AV_NOPTS_VALUE, 0);
            if (used < 0)
                return;
            data += used;
            size -= static_cast<size_t>(used);
            // The parser hands back a complete frame in its own buffer once it has one.
            if (outSize > 0)
                decodePacket(s, out, outSize);
            // Neither progress nor output would loop forever, so the call ends here.
            if (used == 0 && outSize == 0)
                return;
        }
        // Bytes of an unfinished frame stay inside the parser and are completed by the next call's
        // input.
        return;
    }
    // Block codecs take one block per packet; sample codecs any number of whole frames.
    size_t block = s->source.nBlockAlign;
    if (isSampleCodec(s->codecId))
        block = std::max<size_t>(block, 4096 / block * block);
    while (size > 0) {
        size_t n = std::min(size, block);
        // A short last piece is sent as it is, e.g. 1000 bytes left of a 2048-byte block form a
        // packet of 1000.
        std::vector<uint8_t> padded(n + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(padded.data(), data, n);
        decodePacket(s, padded.data(), static_cast<int>(n));
        data += n;
        size -= n;
    }
}

} // namespace

MMRESULT acmFormatSuggest(HACMDRIVER, LPWAVEFORMATEX source, LPWAVEFORMATEX destination, DWORD cbDst, DWORD flags)
{
    // 16 bytes hold every field before cbSize; with exactly 16, the copy below leaves cbSize
    // unwritten.
    if (!source || !destination || cbDst < 16)
        return MMSYSERR_INVALPARAM;
    // Only the suggestion that fixes the destination's format tag is supported, and only PCM is
    // possible.
    if (flags != ACM_FORMATSUGGESTF_WFORMATTAG)
        return MMSYSERR_INVALFLAG;
    if (destination->wFormatTag != WAVE_FORMAT_PCM)
        return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX src;
    std::memcpy(&src, source, sizeof src);
    if (!usableSource(source))
        return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX dst{};
    dst.wFormatTag = WAVE_FORMAT_PCM;
    dst.nChannels = src.nChannels;
    dst.nSamplesPerSec = src.nSamplesPerSec;
    // Stereo at 44100 gives a block align of 4 and 176400 bytes a second.
    dst.nBlockAlign = static_cast<WORD>(src.nChannels * 2);
    dst.nAvgBytesPerSec = src.nSamplesPerSec * dst.nBlockAlign;
    dst.wBitsPerSample = 16;
    dst.cbSize = 0;
    std::memcpy(destination, &dst, std::min<DWORD>(cbDst, sizeof dst));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(LPHACMSTREAM result, HACMDRIVER, LPWAVEFORMATEX source, LPWAVEFORMATEX destination,
                       LPWAVEFILTER filter, uintptr_t, uintptr_t, DWORD flags)
{
    // Filters and asynchronous conversion are not supported.
    if (!source || !destination || filter)
        return MMSYSERR_INVALPARAM;
    if (flags & ACM_STREAMOPENF_ASYNC)
        return MMSYSERR_INVALFLAG;
    WAVEFORMATEX src, dst;
    std::memcpy(&src, source, sizeof src);
    std::memcpy(&dst, destination, sizeof dst);
    // The destination must be exactly what acmFormatSuggest fills in: 16-bit PCM with the source's
    // channels and rate.
    if (!usableSource(source) || dst.wFormatTag != WAVE_FORMAT_PCM || dst.wBitsPerSample != 16 ||
        dst.nChannels != src.nChannels || dst.nSamplesPerSec != src.nSamplesPerSec ||
        dst.nBlockAlign != src.nChannels * 2)
        return ACMERR_NOTPOSSIBLE;
    // A query only checks the formats; no stream is made and `result` is not touched.
    if (flags & ACM_STREAMOPENF_QUERY)
        return MMSYSERR_NOERROR;
    if (!result)
        return MMSYSERR_INVALPARAM;
    *result = nullptr;

    // Damaged packets are dropped quietly; the decoders' complaints would
    // only fill the error output.
    static std::once_flag quiet;
    // The FFmpeg log level is global, so this quiets the decoders for the whole process, set once
    // on the first open.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });

    // Held in a unique_ptr until setup succeeds, so each early return destroys the half-built
    // stream through its destructor.
    auto stream = std::make_unique<HACMSTREAM__>();
    stream->source = src;
    stream->codecId = codecOf(source);
    // The extra bytes of an extensible format describe it; they are no codec's data.
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX);
    if (src.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        stream->extra.assign(extra, extra + src.cbSize);
    const AVCodec* codec = avcodec_find_decoder(stream->codecId);
    if (!codec)
        return ACMERR_NOTPOSSIBLE;
    stream->codec = avcodec_alloc_context3(codec);
    stream->packet = av_packet_alloc();
    stream->frame = av_frame_alloc();
    if (!stream->codec || !stream->packet || !stream->frame)
        return MMSYSERR_NOMEM;
    AVCodecContext* c = stream->codec;
    c->sample_rate = static_cast<int>(src.nSamplesPerSec);
    av_channel_layout_default(&c->ch_layout, src.nChannels);
    c->block_align = src.nBlockAlign;
    c->bit_rate = static_cast<int64_t>(src.nAvgBytesPerSec) * 8;
    c->bits_per_coded_sample = src.wBitsPerSample;
    if (!stream->extra.empty()) {
        // The decoder's extra data carries zeroed padding after it, as FFmpeg requires; the codec
        // context owns it and frees it with itself.
        c->extradata = static_cast<uint8_t*>(av_mallocz(stream->extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata)
            return MMSYSERR_NOMEM;
        std::memcpy(c->extradata, stream->extra.data(), stream->extra.size());
        c->extradata_size = static_cast<int>(stream->extra.size());
    }
    if (avcodec_open2(c, codec, nullptr) < 0)
        return ACMERR_NOTPOSSIBLE;
    // MPEG sources get a parser that finds frame boundaries in arbitrary input, since their block
    // align may be 0.
    if (isMpeg(src.wFormatTag)) {
        stream->parser = av_parser_init(codec->id);
        if (!stream->parser)
            return ACMERR_NOTPOSSIBLE;
    }
    // The raw handle exists only after every step succeeded, and is registered under the lock
    // before the caller sees it.
    HACMSTREAM handle = stream.release();
    {
        std::lock_guard<std::mutex> guard(streamsLock());
        streams().insert(handle);
    }
    *result = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, LPDWORD output, DWORD flags)
{
    if (!isLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (!output || flags != ACM_STREAMSIZEF_SOURCE)
        return flags != ACM_STREAMSIZEF_SOURCE ? MMSYSERR_INVALFLAG : MMSYSERR_INVALPARAM;
    const WAVEFORMATEX& f = stream->source;
    // Each output frame is one 16-bit sample per channel.
    uint64_t frameBytes = uint64_t{f.nChannels} * 2;
    uint64_t samples; // per channel, at most
    switch (f.wFormatTag) {
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
    case WAVE_FORMAT_EXTENSIBLE:
        // One sample per channel per block, plus one block for a partial remainder.
        samples = input / f.nBlockAlign + 1;
        break;
    case WAVE_FORMAT_GSM610:
        // 320 samples per block for each whole or partial block.
        samples = (input / f.nBlockAlign + 1) * 320;
        break;
    case WAVE_FORMAT_MPEG:
    case WAVE_FORMAT_MPEGLAYER3:
        // No MPEG audio frame carries more than 24 samples a byte; the
        // parser may hold a frame back.
        samples = uint64_t{input} * 24 + 2 * 1152;
        break;
    default:
        // ADPCM: at most two samples a byte and two from each block's header.
        samples = (uint64_t{input} * 2 / f.nChannels + 2) + (input / f.nBlockAlign + 1) * 2;
        break;
    }
    // Bytes still waiting in `pending` come out first, so they are added to the bound.
    uint64_t bytes = samples * frameBytes + stream->pending.size();
    // A bound beyond DWORD range cannot be reported and is refused.
    if (bytes > 0xFFFFFFFFu)
        return ACMERR_NOTPOSSIBLE;
    *output = static_cast<DWORD>(bytes);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD)
{
    if (!isLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || !header->pbSrc || !header->pbDst)
        return MMSYSERR_INVALPARAM;
    // Preparing only checks the header and sets the flag that convert and unprepare test.
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD)
{
    if (!isLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER))
        return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags)
{
    if (!isLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER))
        return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    HACMSTREAM s = stream;
    DWORD used = header->cbSrcLength;
    // With the block-align flag, input is cut to whole blocks: 1000 bytes at align 256 use 768,
    // and the rest is reported unused through cbSrcLengthUsed.
    if ((flags & ACM_STREAMCONVERTF_BLOCKALIGN) && s->source.nBlockAlign != 0)
        used -= used % s->source.nBlockAlign;
    if (used != 0)
        decode(s, header->pbSrc, used);
    size_t available = s->pending.size() - s->pendingOffset;
    size_t out = std::min<size_t>(available, header->cbDstLength);
    if (out != 0)
        std::memcpy(header->pbDst, s->pending.data() + s->pendingOffset, out);
    s->pendingOffset += out;
    // Once everything is handed out the buffer starts over, so it does not keep growing.
    if (s->pendingOffset == s->pending.size()) {
        s->pending.clear();
        s->pendingOffset = 0;
    }
    header->cbSrcLengthUsed = used;
    header->cbDstLengthUsed = static_cast<DWORD>(out);
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD)
{
    {
        std::lock_guard<std::mutex> guard(streamsLock());
        // The handle leaves the set under the lock before it is deleted, so later calls with it,
        // including a second close, get MMSYSERR_INVALHANDLE.
        if (streams().erase(stream) == 0)
            return MMSYSERR_INVALHANDLE;
    }
    delete stream;
    return MMSYSERR_NOERROR;
}

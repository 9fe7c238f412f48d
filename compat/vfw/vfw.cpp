// AVI writing over libavformat's muxer and libavcodec's encoders.
#include "compat/vfw/vfw.h"

#include "compat/testing/headless.h"
#include "compat/testing/vfw.h"
#include "compat/win32/error.h"
#include "compat/win32/file.h"
#include "compat/win32/messagebox_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <SDL.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// An open AVI file: the muxer context plus the bookkeeping its streams need.
struct AviFileObject {
    // One reference for the caller, plus one for each stream made on the file; closeFile runs when
    // the count reaches zero.
    ULONG refs = 1;
    AVFormatContext* format = nullptr;
    // Set by the first AVIFileCreateStreamA and never cleared, so the file takes one stream in its
    // life.
    bool hasStream = false;
    // Only with a header written may closeFile write the trailer.
    bool headerWritten = false;
};

// Both plain and compressed streams. Only a compressed one (source set) accepts a format and
// frames, so the codec members stay empty on a plain stream.
struct AviStreamObject {
    ULONG refs = 1;
    AviFileObject* file = nullptr;     // referenced
    AviStreamObject* source = nullptr; // referenced; set on a compressed stream
    // A copy of the caller's info; dwScale and dwRate become the time base, dwQuality the MJPEG
    // quantiser.
    AVISTREAMINFOA info{};
    DWORD handler = 0; // compressed streams only
    // Set once AVIStreamSetFormat has written the header; writes require it.
    bool formatSet = false;
    // Sticky: once set, SetFormat and Write refuse, and closeStream skips the encoder flush.
    bool failed = false;
    BITMAPINFOHEADER bitmap{};
    // Bytes per source row, padded to 4.
    LONG stride = 0;
    AVStream* stream = nullptr;
    // On a "DIB " stream frames bypass any encoder and are copied into packets.
    AVCodecContext* encoder = nullptr; // null for "DIB "
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

namespace {

constexpr DWORD kHandlerDib = comptypeDIB;
constexpr DWORD kHandlerMjpg = mmioFOURCC('M', 'J', 'P', 'G');
constexpr DWORD kHandlerFfv1 = mmioFOURCC('F', 'F', 'V', '1');

struct HookState {
    std::mutex lock;
    // One flag per VfwCall, indexed by the enum's value; there are five enumerators, hence five
    // flags.
    bool fail[5] = {};
    // Handlers queued for headless ICCompressorChoose, taken from the front.
    std::deque<DWORD> choices;
    // Every ICCompressorChoose answer, kept until takeCompressorChooseCalls.
    std::vector<compat::testing::CompressorChooseRecord> calls;
    // Raised by AVIFileInit, lowered by AVIFileExit, never below zero.
    int initCount = 0;
};

HookState& hooks()
{
    // Created once and never deleted, so it stays valid during static destruction.
    static HookState* s = new HookState;
    return *s;
}

bool injectedFailure(compat::testing::VfwCall call)
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    // Reading and clearing under the lock makes each failVfwCallOnce hit exactly one call.
    bool& flag = h.fail[static_cast<int>(call)];
    const bool fail = flag;
    flag = false;
    return fail;
}

bool knownHandler(DWORD handler)
{
    return handler == kHandlerDib || handler == kHandlerMjpg || handler == kHandlerFfv1;
}

void closeFile(AviFileObject* file)
{
    if (file->format != nullptr) {
        // The trailer writes the index and finishes the headers; without a header there is nothing
        // to complete.
        if (file->headerWritten)
            av_write_trailer(file->format);
        // avio_closep closes the output and nulls pb; avformat_free_context does not close it.
        if (file->format->pb != nullptr)
            avio_closep(&file->format->pb);
        avformat_free_context(file->format);
    }
    delete file;
}

void releaseFile(AviFileObject* file)
{
    // Null is accepted, so closeStream can release unconditionally.
    if (file != nullptr && --file->refs == 0)
        closeFile(file);
}

bool writePacket(AviStreamObject* s, AVPacket* packet)
{
    packet->stream_index = s->stream->index;
    // Every frame is marked as a key frame, matching gop_size 1 and the I-frame type set in
    // AVIStreamWrite.
    packet->flags |= AV_PKT_FLAG_KEY;
    return av_write_frame(s->file->format, packet) >= 0;
}

// Sends a frame (null: the end) and writes every packet the encoder gives back.
bool encode(AviStreamObject* s, AVFrame* frame)
{
    // A null frame puts the encoder into draining, and the loop then collects the remaining
    // packets.
    if (avcodec_send_frame(s->encoder, frame) < 0)
        return false;
    for (;;) {
        const int r = avcodec_receive_packet(s->encoder, s->packet);
        // EAGAIN means the encoder wants more input and EOF means it is fully drained; both end
        // the call successfully.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        // Packets carry the encoder's time base and are converted to the stream's, so a different
        // stream time base is still timed right.
        av_packet_rescale_ts(s->packet, s->encoder->time_base, s->stream->time_base);
        const bool ok = writePacket(s, s->packet);
        // The packet is reused for every frame, so it is unreferenced after each write.
        av_packet_unref(s->packet);
        if (!ok)
            return false;
    }
}

void closeStream(AviStreamObject* s)
{
    if (s->encoder != nullptr) {
        // Remaining packets are flushed only when a header exists and nothing has failed.
        if (s->formatSet && !s->failed)
            encode(s, nullptr);
        avcodec_free_context(&s->encoder);
    }
    sws_freeContext(s->scaler);
    av_frame_free(&s->frame);
    av_packet_free(&s->packet);
    // These are read first because s is deleted before they are released.
    AviStreamObject* source = s->source;
    AviFileObject* file = s->file;
    delete s;
    // The source is released before the file. Each holds a file reference, so the file's last
    // reference goes here and the trailer is written only after this stream's packets.
    if (source != nullptr)
        AVIStreamRelease(source);
    releaseFile(file);
}

// Opens the encoder of a compressed stream for its bitmap format.
HRESULT openEncoder(AviStreamObject* s)
{
    const int width = s->bitmap.biWidth;
    const int height = s->bitmap.biHeight;
    const AVRational timeBase = {static_cast<int>(s->info.dwScale), static_cast<int>(s->info.dwRate)};
    // The packet is allocated even for "DIB ", because AVIStreamWrite builds its raw packets in
    // it.
    s->packet = av_packet_alloc();
    if (s->packet == nullptr)
        return AVIERR_MEMORY;
    // "DIB " needs no encoder, frame or scaler.
    if (s->handler == kHandlerDib)
        return AVIERR_OK;

    const bool mjpeg = s->handler == kHandlerMjpg;
    // knownHandler has already limited the handler to the three, so anything that is not MJPG here
    // is FFV1.
    const AVCodec* codec = avcodec_find_encoder(mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_FFV1);
    // If any later step fails, whatever was allocated stays on s, and closeStream frees it.
    if (codec == nullptr)
        return AVIERR_NOCOMPRESSOR;
    s->encoder = avcodec_alloc_context3(codec);
    if (s->encoder == nullptr)
        return AVIERR_MEMORY;
    AVCodecContext* c = s->encoder;
    c->width = width;
    c->height = height;
    c->time_base = timeBase;
    // Frame rate is the inverse of the time base: dwScale 1, dwRate 30 gives time base 1/30 and 30
    // frames per second.
    c->framerate = {timeBase.den, timeBase.num};
    // Every frame is intra-coded, with no B-frames.
    c->gop_size = 1;
    c->max_b_frames = 0;
    // MJPEG takes full-range YUV 4:2:0; FFV1 takes BGR with a padding byte, so it keeps the
    // colours exactly.
    c->pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_BGR0;
    if (mjpeg) {
        // Quality 0..10000 (default: a good picture) as a JPEG quantiser 31..2.
        const LONG quality = static_cast<LONG>(s->info.dwQuality);
        int q = 3;
        // Example: quality 10000 gives q 2, and 5000 gives 31 - 145000/10000 = 17.
        // ICQUALITY_DEFAULT, stored as a DWORD, reads back as -1 and keeps q 3.
        if (quality >= 0 && quality <= ICQUALITY_HIGH)
            q = 31 - (29 * quality) / ICQUALITY_HIGH;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // With QSCALE the encoder uses a fixed quantiser, given in lambda units.
        c->global_quality = FF_QP2LAMBDA * q;
    }
    // Some containers want codec headers in extradata rather than in the stream.
    if (s->file->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return AVIERR_COMPRESSOR;
    s->frame = av_frame_alloc();
    if (s->frame == nullptr)
        return AVIERR_MEMORY;
    s->frame->format = c->pix_fmt;
    s->frame->width = width;
    s->frame->height = height;
    if (av_frame_get_buffer(s->frame, 0) < 0)
        return AVIERR_MEMORY;
    // Converts packed 24-bit BGR into the encoder's format at the same size; point sampling is
    // enough because nothing is scaled.
    s->scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, c->pix_fmt, SWS_POINT, nullptr,
                               nullptr, nullptr);
    if (s->scaler == nullptr)
        return AVIERR_COMPRESSOR;
    return AVIERR_OK;
}

bool validBitmap(const BITMAPINFOHEADER& b)
{
    // Only upright 24-bit uncompressed images up to 16384 pixels on a side are accepted; a biSize
    // above 40 is allowed, but only the first 40 bytes are used.
    return b.biSize >= sizeof(BITMAPINFOHEADER) && b.biWidth > 0 && b.biHeight > 0 && b.biWidth <= 16384 &&
           b.biHeight <= 16384 && b.biPlanes == 1 && b.biBitCount == 24 && b.biCompression == BI_RGB;
}

// The compressor choice in the languages of the program's player (UTF-8):
// Japanese, then English.
const char* const kChoiceTitle = "動画の圧縮 Video compression";
const char* const kChoiceMessage = "動画の圧縮方法を選んでください。\nChoose how the movie is compressed.";
const char* const kChoiceButtons[4] = {"無圧縮 Uncompressed", "Motion JPEG (小さい small)",
                                       "FFV1 (劣化なし lossless)", "キャンセル Cancel"};

BOOL chooseOnDesktop(DWORD& handler)
{
    // Button ids 1 to 3 map to the handlers and 0 means cancel. Return picks FFV1, Escape cancels.
    const SDL_MessageBoxButtonData buttons[] = {
        {0, 1, kChoiceButtons[0]},
        {0, 2, kChoiceButtons[1]},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 3, kChoiceButtons[2]},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, kChoiceButtons[3]},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = kChoiceTitle;
    data.message = kChoiceMessage;
    data.numbuttons = 4;
    data.buttons = buttons;
    int chosen = 0;
    // A message box that cannot be shown counts as a cancel.
    if (SDL_ShowMessageBox(&data, &chosen) != 0)
        return FALSE;
    switch (chosen) {
    case 1: handler = kHandlerDib; return TRUE;
    case 2: handler = kHandlerMjpg; return TRUE;
    case 3: handler = kHandlerFfv1; return TRUE;
    // Id 0, or any other id, is a cancel.
    default: return FALSE;
    }
}

} // namespace

namespace compat::testing {

void failVfwCallOnce(VfwCall call)
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    // Stays armed until the matching call runs or clearVfwFailures clears it.
    h.fail[static_cast<int>(call)] = true;
}

void clearVfwFailures()
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    for (bool& f : h.fail)
        f = false;
}

void queueCompressorChoice(DWORD handler)
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    h.choices.push_back(handler);
}

CompressorChoiceTexts compressorChoiceTexts()
{
    // The same constants the desktop box shows, so tests check what users see.
    return {kChoiceTitle, kChoiceMessage, {kChoiceButtons, kChoiceButtons + 4}};
}

void clearCompressorChoices()
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    h.choices.clear();
}

std::vector<CompressorChooseRecord> takeCompressorChooseCalls()
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    std::vector<CompressorChooseRecord> out;
    // Swapping hands the record over and leaves it empty in one step under the lock.
    out.swap(h.calls);
    return out;
}

} // namespace compat::testing

void AVIFileInit()
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    // Counting only; no other call here reads the count.
    ++h.initCount;
}

void AVIFileExit()
{
    HookState& h = hooks();
    std::lock_guard<std::mutex> guard(h.lock);
    if (h.initCount > 0)
        --h.initCount;
}

HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const CLSID* handler)
{
    if (file == nullptr)
        return AVIERR_BADPARAM;
    *file = nullptr;
    if (path == nullptr || handler != nullptr)
        return AVIERR_BADPARAM;
    // Only creation for writing is served; reading or opening an existing file is refused.
    if ((mode & OF_CREATE) == 0 || (mode & (OF_WRITE | OF_READWRITE)) == 0)
        return AVIERR_UNSUPPORTED;
    // An injected failure comes before the host file is touched, so nothing is created.
    if (injectedFailure(compat::testing::VfwCall::FileOpen))
        return AVIERR_ERROR;
    std::string hostName;
    // A false return from compat::hostPath fails the open before any file is created.
    if (!compat::hostPath(path, true, hostName))
        return AVIERR_FILEOPEN;
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "avi", hostName.c_str()) < 0 || format == nullptr)
        return AVIERR_MEMORY;
    // avio_open creates or truncates the host file at once.
    if (avio_open(&format->pb, hostName.c_str(), AVIO_FLAG_WRITE) < 0) {
        // A failed open leaves no context behind, and the last error reads as access denied.
        avformat_free_context(format);
        SetLastError(ERROR_ACCESS_DENIED);
        return AVIERR_FILEOPEN;
    }
    // refs starts at 1, the caller's reference, released with AVIFileRelease.
    auto* object = new AviFileObject;
    object->format = format;
    *file = object;
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info)
{
    if (stream == nullptr)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (file == nullptr || info == nullptr)
        return AVIERR_BADPARAM;
    // Rate and scale must fit a positive int, because both become an AVRational.
    if (info->fccType != streamtypeVIDEO || info->dwRate == 0 || info->dwScale == 0 ||
        info->dwRate > 0x7fffffffu || info->dwScale > 0x7fffffffu)
        return AVIERR_BADFORMAT;
    if (file->hasStream)
        return AVIERR_UNSUPPORTED;
    if (injectedFailure(compat::testing::VfwCall::CreateStream))
        return AVIERR_ERROR;
    // The stream holds a file reference, so the file stays open until the stream is released too.
    auto* object = new AviStreamObject;
    object->file = file;
    ++file->refs;
    object->info = *info;
    // Forces a terminator in case the caller's name filled all 64 bytes.
    object->info.szName[sizeof(object->info.szName) - 1] = '\0';
    file->hasStream = true;
    *stream = object;
    return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const CLSID* handler)
{
    if (compressed == nullptr)
        return AVIERR_BADPARAM;
    *compressed = nullptr;
    // Only a plain stream can be a source; compressing a compressed stream is refused.
    if (source == nullptr || options == nullptr || source->source != nullptr)
        return AVIERR_BADPARAM;
    if (!knownHandler(options->fccHandler))
        return AVIERR_NOCOMPRESSOR;
    // A failure here comes before any reference is taken.
    if (injectedFailure(compat::testing::VfwCall::MakeCompressedStream))
        return AVIERR_ERROR;
    auto* object = new AviStreamObject;
    object->file = source->file;
    ++object->file->refs;
    object->source = source;
    ++source->refs;
    // Inherits rate, scale and name from the source, replacing handler and quality with the
    // options.
    object->info = source->info;
    object->info.fccHandler = options->fccHandler;
    object->info.dwQuality = options->dwQuality;
    object->handler = options->fccHandler;
    *compressed = object;
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize)
{
    if (stream == nullptr || format == nullptr || formatSize < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return AVIERR_BADPARAM;
    // Formats and frames go only to the compressed stream; its source is never written directly.
    if (stream->source == nullptr)
        return AVIERR_UNSUPPORTED; // frames are written through a compressed stream
    // The format is set once, at position 0, on a stream that has not failed.
    if (position != 0 || stream->formatSet || stream->failed)
        return AVIERR_UNSUPPORTED;
    BITMAPINFOHEADER bitmap;
    // Only the fixed 40-byte header is copied; palettes or extra bytes after it are ignored.
    std::memcpy(&bitmap, format, sizeof(bitmap));
    if (!validBitmap(bitmap))
        return AVIERR_BADFORMAT;
    if (injectedFailure(compat::testing::VfwCall::SetFormat))
        return AVIERR_ERROR;
    stream->bitmap = bitmap;
    // Rows are padded to 4 bytes; example: width 641 gives 1923 bytes, padded to 1924.
    stream->stride = (bitmap.biWidth * 3 + 3) & ~3;
    const HRESULT opened = openEncoder(stream);
    // From here on each failure marks the stream failed, so it cannot be retried and is only
    // released.
    if (opened != AVIERR_OK) {
        stream->failed = true;
        return opened;
    }
    AviFileObject* file = stream->file;
    AVStream* st = avformat_new_stream(file->format, nullptr);
    if (st == nullptr) {
        stream->failed = true;
        return AVIERR_MEMORY;
    }
    // The stream uses the same dwScale/dwRate time base as the encoder.
    st->time_base = {static_cast<int>(stream->info.dwScale), static_cast<int>(stream->info.dwRate)};
    st->avg_frame_rate = {st->time_base.den, st->time_base.num};
    st->r_frame_rate = st->avg_frame_rate;
    if (stream->encoder != nullptr) {
        avcodec_parameters_from_context(st->codecpar, stream->encoder);
    } else {
        // The raw path declares uncompressed 24-bit BGR; codec tag 0 is BI_RGB.
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        st->codecpar->codec_tag = 0; // BI_RGB
        st->codecpar->format = AV_PIX_FMT_BGR24;
        st->codecpar->bits_per_coded_sample = 24;
        st->codecpar->width = bitmap.biWidth;
        st->codecpar->height = bitmap.biHeight;
    }
    stream->stream = st;
    // The header is written as soon as the only stream exists, since a file carries one stream.
    if (avformat_write_header(file->format, nullptr) < 0) {
        stream->failed = true;
        return AVIERR_FILEWRITE;
    }
    // From now on closeFile writes the trailer, even if every later write fails.
    file->headerWritten = true;
    stream->formatSet = true;
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten)
{
    // The counters are zeroed first, so every failure reports nothing written.
    if (samplesWritten != nullptr)
        *samplesWritten = 0;
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    // One frame per call; start becomes the frame's timestamp.
    if (stream == nullptr || buffer == nullptr || start < 0 || samples != 1)
        return AVIERR_BADPARAM;
    if (!stream->formatSet || stream->failed)
        return AVIERR_UNSUPPORTED;
    // Computed in 64 bits; a larger buffer is accepted, and only this many bytes are read.
    const int64_t frameBytes = static_cast<int64_t>(stream->stride) * stream->bitmap.biHeight;
    if (bufferSize < frameBytes)
        return AVIERR_BADSIZE;
    // An injected write failure also marks the stream failed, as a real write failure does.
    if (injectedFailure(compat::testing::VfwCall::StreamWrite)) {
        stream->failed = true;
        return AVIERR_ERROR;
    }
    bool ok = false;
    if (stream->encoder == nullptr) {
        if (av_new_packet(stream->packet, static_cast<int>(frameBytes)) >= 0) {
            // The muxer stores uncompressed RGB top-down (a negative height in
            // the header), so the bottom-up rows go in reverse order.
            const auto* rows = static_cast<const uint8_t*>(buffer);
            const int height = stream->bitmap.biHeight;
            for (int y = 0; y < height; ++y)
                std::memcpy(stream->packet->data + static_cast<int64_t>(y) * stream->stride,
                            rows + static_cast<int64_t>(height - 1 - y) * stream->stride,
                            static_cast<size_t>(stream->stride));
            // Timestamps are frame numbers in the 1/rate-per-scale time base, one frame long.
            stream->packet->pts = start;
            stream->packet->dts = start;
            stream->packet->duration = 1;
            ok = writePacket(stream, stream->packet);
            av_packet_unref(stream->packet);
        }
    } else if (av_frame_make_writable(stream->frame) >= 0) {
        // Bottom-up rows: start at the last row and step back, so the picture is upright.
        const uint8_t* rows[1] = {static_cast<const uint8_t*>(buffer) +
                                  static_cast<int64_t>(stream->bitmap.biHeight - 1) * stream->stride};
        // A negative stride walks up from the last row, so swscale reads the bottom-up source from
        // its top row.
        const int strides[1] = {-stream->stride};
        sws_scale(stream->scaler, rows, strides, 0, stream->bitmap.biHeight, stream->frame->data,
                  stream->frame->linesize);
        stream->frame->pts = start;
        // Forces an intra frame, so each packet can be marked a key frame.
        stream->frame->pict_type = AV_PICTURE_TYPE_I;
        ok = encode(stream, stream->frame);
    }
    // A failed packet write or encode marks the stream failed and reports a full disk.
    if (!ok) {
        stream->failed = true;
        SetLastError(ERROR_DISK_FULL);
        return AVIERR_FILEWRITE;
    }
    if (samplesWritten != nullptr)
        *samplesWritten = 1;
    if (bytesWritten != nullptr)
        *bytesWritten = static_cast<LONG>(frameBytes);
    return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM stream)
{
    // Null is accepted and counts as zero references left.
    if (stream == nullptr)
        return 0;
    const ULONG left = --stream->refs;
    // Closing a stream also releases its source and file references, which may close them in turn.
    if (left == 0)
        closeStream(stream);
    return left;
}

ULONG AVIFileRelease(PAVIFILE file)
{
    if (file == nullptr)
        return 0;
    const ULONG left = --file->refs;
    if (left == 0)
        closeFile(file);
    return left;
}

BOOL ICCompressorChoose(HWND owner, UINT flags, LPVOID input, LPVOID data, COMPVARS* cv, LPSTR title)
{
    // The caller must set cbSize to sizeof(COMPVARS).
    if (cv == nullptr || cv->cbSize != static_cast<LONG>(sizeof(COMPVARS)))
        return FALSE;
    DWORD handler = 0;
    BOOL chosen = FALSE;
    // The modal scope lasts only while the answer is sought; it ends before the call is recorded.
    std::optional<compat::detail::ModalInputScope> modal(std::in_place, compat::testing::ModalKind::CompressorChoice);
    if (compat::testing::isHeadless()) {
        HookState& h = hooks();
        std::lock_guard<std::mutex> guard(h.lock);
        if (!h.choices.empty()) {
            handler = h.choices.front();
            h.choices.pop_front();
        }
        // An empty queue, a queued 0 or an unknown handler all cancel.
        chosen = knownHandler(handler) ? TRUE : FALSE;
    } else {
        chosen = chooseOnDesktop(handler);
    }
    modal.reset();
    // A cancel is recorded with handler 0, whatever was queued.
    if (!chosen)
        handler = 0;
    {
        HookState& h = hooks();
        std::lock_guard<std::mutex> guard(h.lock);
        // Every call is recorded, including cancels and headless answers.
        h.calls.push_back({owner, flags, chosen != FALSE, handler});
    }
    if (!chosen)
        return FALSE;
    cv->dwFlags |= ICMF_COMPVARS_VALID;
    cv->fccType = ICTYPE_VIDEO;
    cv->fccHandler = handler;
    // No compressor handle or state exists here; the handler alone carries the choice into
    // AVICOMPRESSOPTIONS.
    cv->hic = nullptr;
    // Key frames every frame are reported only when the caller asked to choose them; otherwise
    // none is chosen.
    cv->lKey = (flags & ICMF_CHOOSE_KEYFRAME) ? 1 : 0;
    cv->lDataRate = 0;
    cv->lpState = nullptr;
    cv->cbState = 0;
    return TRUE;
}

void ICCompressorFree(COMPVARS* cv)
{
    if (cv == nullptr)
        return;
    // Nothing here was allocated by ICCompressorChoose, so the pointers are cleared without being
    // freed.
    cv->hic = nullptr;
    cv->lpbiOut = nullptr;
    cv->lpBitsOut = nullptr;
    cv->lpBitsPrev = nullptr;
    cv->lpState = nullptr;
    cv->cbState = 0;
}

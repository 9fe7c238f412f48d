// The reference both movie benchmarks measure against: every video frame of a
// file decoded by FFmpeg on one thread and converted to bottom-up BGR24 rows,
// as the movie renderer hands them on.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace benchsupport {

// The number of frames decoded, or -1 when the file does not open.
inline int64_t decodeAllFramesDirectly(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    // This picks the stream index used to choose the decoder and to filter packets below.
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    // One decoding thread keeps the reference single-threaded.
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgb;
    int64_t frames = 0;
    // drain pulls every frame the decoder has ready. It runs after each video packet and once more
    // after the flush.
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            // The stride rounds 3-byte rows up to a multiple of 4: width 642 gives 1926, rounded
            // to 1928.
            int stride = (frame->width * 3 + 3) & ~3;
            rgb.resize(static_cast<size_t>(stride) * static_cast<size_t>(frame->height));
            // The cached context is reused while size and format stay the same and rebuilt when
            // they change.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                          AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            // Writing starts at the last row with a negative stride, so the first decoded row
            // lands at the bottom and the rows come out bottom-up.
            uint8_t* rows[4] = {rgb.data() + static_cast<size_t>(stride) * static_cast<size_t>(frame->height - 1),
                                nullptr, nullptr, nullptr};
            int strides[4] = {-stride, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rows, strides);
            benchmark::DoNotOptimize(rgb.data());
            ++frames;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            drain();
        }
        // Every packet is released, including those of other streams.
        av_packet_unref(packet);
    }
    // A null packet puts the decoder into drain mode, so frames it still holds come out in the
    // final drain.
    avcodec_send_packet(context, nullptr);
    drain();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

} // namespace benchsupport

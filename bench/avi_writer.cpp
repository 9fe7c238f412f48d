// 800 x 600 frames recorded through the game's AVI writer ("MJPG" and "DIB "),
// beside a direct libavcodec encode and libavformat mux of the same frames in
// the same run. Both report frames per second; the writer is expected to keep
// at least 80 % of the direct rate.
#include "compat/testing/headless.h"
#include "compat/testing/vfw.h"
#include "game/stage/AviWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Rows of 24-bit pixels, 800 * 3 = 2400 bytes; directBench uses this as the packed source stride.
constexpr int kStride = kWidth * 3;
constexpr DWORD kMjpg = mmioFOURCC('M', 'J', 'P', 'G');

// Each call makes sure the shared temp subdirectory exists. It returns the same path for the same
// name, so a benchmark can build the path again later to delete its file.
std::string outputPath(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / "ro2_bench_avi";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// A moving gradient, so the encoder has real work each frame.
void paint(uint8_t* rows, int stride, int frame)
{
    // The uint8_t casts wrap every channel, so the pattern repeats every 256 frames without
    // overflow. A negative stride makes each next row lie at a lower address than the one before.
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = rows + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            p[x * 3] = uint8_t(x + frame);
            p[x * 3 + 1] = uint8_t(y - frame);
            p[x * 3 + 2] = uint8_t((x ^ y) + frame * 3);
        }
    }
}

void writerBench(benchmark::State& state, DWORD handler)
{
    // Headless mode is switched on before the choice is queued and before create.
    compat::testing::enableHeadless(); // the compressor is chosen from the queue
    compat::testing::queueCompressorChoice(handler);
    auto writer = ro2::AviWriter::create(outputPath("writer.avi"), kWidth, kHeight, 60);
    // A writer that could not open skips the run instead of timing a broken writer.
    if (writer->failed()) {
        state.SkipWithError("the writer could not be created");
        return;
    }
    // The image is fetched once. Each writeFrame call below writes whatever was painted into it.
    auto image = writer->getFrameImage();
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // (2400 + 3) & ~3 rounds the row up to a multiple of 4, which is 2400 here. The minus sign
        // makes paint step down in memory from pixel (0, 0) for each next row. Painting runs with
        // timing paused, so only writeFrame is measured.
        paint(image->getPixelAddress(0, 0), -((kWidth * 3 + 3) & ~3), frame++);
        state.ResumeTiming();
        writer->writeFrame();
    }
    // kIsRate divides the iteration count by the measured time, which leaves out the paused
    // painting, so this is frames written per second.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The writer is released before its file is removed.
    writer.reset();
    std::filesystem::remove(outputPath("writer.avi"));
}

// The same encode and mux written straight against FFmpeg.
void directBench(benchmark::State& state, bool mjpeg)
{
    AVFormatContext* format = nullptr;
    const std::string path = outputPath("direct.avi");
    // The "avi" name picks the AVI muxer regardless of the file name.
    avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str());
    avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
    AVStream* stream = avformat_new_stream(format, nullptr);
    stream->time_base = {1, 60};
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    if (mjpeg) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        encoder = avcodec_alloc_context3(codec);
        encoder->width = kWidth;
        encoder->height = kHeight;
        encoder->time_base = {1, 60};
        // With gop_size 1, every frame is a key frame, which matches intra-only MJPEG.
        encoder->gop_size = 1;
        encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        // AV_CODEC_FLAG_QSCALE with global_quality in lambda units fixes the quantiser at 3 for
        // every frame, so no rate control varies the work.
        encoder->global_quality = FF_QP2LAMBDA * 3;
        avcodec_open2(encoder, codec, nullptr);
        avcodec_parameters_from_context(stream->codecpar, encoder);
        picture = av_frame_alloc();
        picture->format = encoder->pix_fmt;
        picture->width = kWidth;
        picture->height = kHeight;
        av_frame_get_buffer(picture, 0);
        // The scaler only converts packed BGR24 into the encoder's planar YUV at the same size.
        // Point sampling keeps the scaling cost minimal.
        scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight, encoder->pix_fmt, SWS_POINT,
                                nullptr, nullptr, nullptr);
    } else {
        // The raw path has no encoder. The stream is described by hand so the muxer writes 24-bit
        // BGR frames as they come.
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        stream->codecpar->format = AV_PIX_FMT_BGR24;
        stream->codecpar->bits_per_coded_sample = 24;
        stream->codecpar->width = kWidth;
        stream->codecpar->height = kHeight;
    }
    // The header is written only after the stream parameters are complete, because the muxer reads
    // them here.
    if (avformat_write_header(format, nullptr) < 0) {
        state.SkipWithError("the direct muxer could not start");
        return;
    }
    // One packed frame is 2400 * 600 = 1,440,000 bytes and is reused on every iteration.
    std::vector<uint8_t> frame(static_cast<size_t>(kStride) * kHeight);
    AVPacket* packet = av_packet_alloc();
    int64_t index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        paint(frame.data(), kStride, int(index));
        state.ResumeTiming();
        if (mjpeg) {
            // The encoder may still hold a reference to the previous frame's buffers. Making the
            // frame writable before the scale overwrites them avoids touching data the encoder
            // still uses.
            av_frame_make_writable(picture);
            const uint8_t* rows[1] = {frame.data()};
            const int strides[1] = {kStride};
            sws_scale(scaler, rows, strides, 0, kHeight, picture->data, picture->linesize);
            picture->pts = index++;
            avcodec_send_frame(encoder, picture);
            // Every packet the encoder has ready is drained. The loop stops on EAGAIN once the
            // encoder wants the next frame.
            while (avcodec_receive_packet(encoder, packet) == 0) {
                // The muxer may change the stream's time base in avformat_write_header, so
                // timestamps are converted from the encoder's time base rather than copied.
                av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
                packet->stream_index = 0;
                av_write_frame(format, packet);
                av_packet_unref(packet);
            }
        } else {
            // Each raw frame is copied into a freshly allocated 1,440,000-byte packet. pts equals
            // dts because raw video has no reordering.
            av_new_packet(packet, int(frame.size()));
            std::memcpy(packet->data, frame.data(), frame.size());
            packet->pts = packet->dts = index++;
            packet->flags |= AV_PKT_FLAG_KEY;
            av_write_frame(format, packet);
            av_packet_unref(packet);
        }
    }
    // The trailer goes out before the I/O context is closed, and the context is freed last.
    av_write_trailer(format);
    av_packet_free(&packet);
    av_frame_free(&picture);
    sws_freeContext(scaler);
    avcodec_free_context(&encoder);
    avio_closep(&format->pb);
    avformat_free_context(format);
    std::filesystem::remove(path);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The MJPG writer run pairs with the direct MJPEG run, and the DIB writer run pairs with the
// direct raw run.
void BM_AviWriterMjpg(benchmark::State& state) { writerBench(state, kMjpg); }
void BM_DirectFfmpegMjpg(benchmark::State& state) { directBench(state, true); }
void BM_AviWriterDib(benchmark::State& state) { writerBench(state, comptypeDIB); }
void BM_DirectFfmpegRaw(benchmark::State& state) { directBench(state, false); }

BENCHMARK(BM_AviWriterMjpg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectFfmpegMjpg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviWriterDib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectFfmpegRaw)->Unit(benchmark::kMillisecond);

} // namespace

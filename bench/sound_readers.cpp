// Sound readers beside their libraries: the Ogg Vorbis reader through its
// file-range callbacks against ov_fopen on the same file, and the compressed
// wave reader (MS ADPCM, MP3) against a direct libavformat + libavcodec decode
// of the same file. "rtf" is seconds of sound decoded per second.
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/OggFileReader.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The tone length in seconds, used for the Ogg sample count and for the rtf counter; the ffmpeg
// command below spells the same length as "d=10", so both must change together.
constexpr double kSeconds = 10.0;

// Owns a temporary folder and the three file paths; the constructor writes all three files before
// returning, and aborts the process if ffmpeg fails.
struct Files {
    testsupport::TempDir dir;
    std::string ogg, adpcm, mp3;
    Files()
    {
        ogg = (dir / "tone.ogg").string();
        adpcm = (dir / "tone_adpcm.wav").string();
        mp3 = (dir / "tone_mp3.wav").string();
        // 44100 * 10 = 441000 sample frames, two channels at 44100 Hz.
        testsupport::writeFile(ogg, testsupport::oggTone(static_cast<uint32_t>(44100 * kSeconds), 2, 44100));
        // A 440 Hz lavfi sine source, 10 seconds at 44100 Hz, made two-channel; both ffmpeg runs
        // share it, so the MS ADPCM and MP3 files hold the same sound.
        std::string tone = "-f lavfi -i 'sine=f=440:d=10:r=44100' -ac 2 ";
        // The two ffmpeg runs are joined with &&, so the MP3 file is made only if the ADPCM one
        // succeeded; "-f wav" puts the MP3 stream inside a wave container.
        std::string make = "ffmpeg -nostdin -loglevel error -y " + tone + "-c:a adpcm_ms '" + adpcm +
                           "' && ffmpeg -nostdin -loglevel error -y " + tone + "-c:a libmp3lame -b:a 128k -f wav '" +
                           mp3 + "'";
        // A nonzero status from either command stops the run instead of timing readers on missing
        // files.
        if (std::system(make.c_str()) != 0)
            std::abort();
    }
};

// The function-local static is built once on first call and destroyed at exit together with its
// temporary folder.
const Files& files()
{
    static Files f;
    return f;
}

// The files are made before the first timing starts.
const bool kFilesMade = (files(), true);

void setRate(benchmark::State& state)
{
    // The counter value is seconds of sound decoded in all iterations, and kIsRate divides it by
    // elapsed time; for example 50 iterations in 2 seconds give 500 / 2 = 250.
    state.counters["rtf"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OggRangeCallbacks(benchmark::State& state)
{
    // Allocated once outside the timing loop and reused by every read.
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        // A new reader each iteration, so opening and header parsing are part of the measured
        // time.
        nuvo::dsound::OggFileReader reader;
        if (!reader.open(files().ogg))
            state.SkipWithError("open");
        int32_t got = 0;
        // Reads stop when read returns false or delivers zero bytes; DoNotOptimize keeps the
        // decoded buffer from being optimised away.
        while (reader.read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got) && got > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    setRate(state);
}
BENCHMARK(BM_OggRangeCallbacks)->Unit(benchmark::kMillisecond);

void BM_OggFopen(benchmark::State& state)
{
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        OggVorbis_File vf;
        if (ov_fopen(files().ogg.c_str(), &vf) != 0)
            state.SkipWithError("ov_fopen");
        int section = 0;
        long done = 0;
        size_t filled = 0;
        // Fill whole buffers as the reader does.
        while (true) {
            // Writes into the space left after filled: little-endian (0), 16-bit words (2), signed
            // samples (1).
            done = ov_read(&vf, buffer.data() + filled, static_cast<int>(buffer.size() - filled), 0, 2, 1, &section);
            // ov_read returns 0 at end of stream and a negative value on error; both end the loop.
            if (done < 1)
                break;
            filled += static_cast<size_t>(done);
            // Once the buffer is exactly full, writing starts again at its front.
            if (filled == buffer.size())
                filled = 0;
        }
        // Frees the decoder state and closes the file ov_fopen opened.
        ov_clear(&vf);
    }
    setRate(state);
}
BENCHMARK(BM_OggFopen)->Unit(benchmark::kMillisecond);

void acmRead(benchmark::State& state, const std::string& path)
{
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        // A new reader per iteration, as in the Ogg benchmark, so open cost is timed.
        nuvo::dsound::AcmWavFileReader reader;
        if (!reader.open(path))
            state.SkipWithError("open");
        int32_t got = 0;
        while (reader.read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got) && got > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    setRate(state);
}

// libavformat opens the wave file, libavcodec decodes, libswresample makes s16.
void directDecode(benchmark::State& state, const std::string& path)
{
    // A 1 MiB scratch area for converted samples; each frame's conversion overwrites its start.
    std::vector<uint8_t> out(1 << 20);
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("open");
            // Leaves the timing loop so nothing below runs with a null context.
            break;
        }
        // The first stream is taken as the audio stream; the files written by Files hold a single
        // audio stream.
        AVCodecParameters* par = format->streams[0]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, par);
        avcodec_open2(ctx, codec, nullptr);
        SwrContext* swr = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(format, packet) >= 0) {
            // Only when the packet is accepted are frames drained; one packet can yield several
            // frames.
            if (avcodec_send_packet(ctx, packet) == 0) {
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    // The resampler is made from the first decoded frame, since only then are the
                    // decoder's sample format and layout known; layout and rate are the same on
                    // both sides, so it only converts to interleaved signed 16-bit.
                    if (!swr) {
                        swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate,
                                            &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                            frame->sample_rate, 0, nullptr);
                        swr_init(swr);
                    }
                    uint8_t* dst = out.data();
                    // Output capacity equals the input sample count because the rate does not
                    // change.
                    swr_convert(swr, &dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
                    benchmark::DoNotOptimize(out.data());
                    // The frame is released before the next receive call reuses it.
                    av_frame_unref(frame);
                }
            }
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&ctx);
        avformat_close_input(&format);
    }
    setRate(state);
}

// Each file is bound to both code paths, so each pair of benchmarks decodes the same input.
void BM_AcmReaderMsAdpcm(benchmark::State& state) { acmRead(state, files().adpcm); }
void BM_DirectMsAdpcm(benchmark::State& state) { directDecode(state, files().adpcm); }
void BM_AcmReaderMp3(benchmark::State& state) { acmRead(state, files().mp3); }
void BM_DirectMp3(benchmark::State& state) { directDecode(state, files().mp3); }
BENCHMARK(BM_AcmReaderMsAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectMsAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcmReaderMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectMp3)->Unit(benchmark::kMillisecond);

} // namespace

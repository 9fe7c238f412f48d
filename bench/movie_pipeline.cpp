// The 640 x 480, 2 s MPEG-1 clip through MemoryVideoGraph to frame images
// (movie component, no clock), opened as a file and as a byte range of a
// larger file through the stream source filter, beside a direct FFmpeg decode
// of the same file to RGB24 in the same run. Each reports frames per second,
// the real-time factor (clip seconds per decode second) and the frames the
// renderer had to copy (expected 0). The graph is expected to keep at least
// 75 % of the direct decode's rate, and the range within 5 % of the file.
#include "bench/direct_decode.h"
#include "compat/testing/movie.h"
#include "media/movie/MovieComponentImpl.h"
#include "platform/core/Message.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kClipSeconds = 2.0;
constexpr uint64_t kRangeOffset = 4096;

struct Clip {
    std::string path;
    std::string packed; // the clip at kRangeOffset inside a larger file
    uint64_t size = 0;
};

const Clip& clip()
{
    static const Clip made = [] {
        Clip c;
        auto dir = std::filesystem::temp_directory_path() / "ro2_bench_movie_pipeline";
        std::filesystem::create_directories(dir);
        std::string out = (dir / "large.mpg").string();
        std::string command = "ffmpeg -y -loglevel error -f lavfi -i testsrc=size=640x480:rate=25 -t 2 "
                              "-c:v mpeg1video -q:v 4 -g 12 -f mpeg " + out;
        if (std::system(command.c_str()) != 0)
            return c;
        c.path = out;
        c.size = std::filesystem::file_size(out);
        c.packed = (dir / "packed.bin").string();
        std::ofstream packed(c.packed, std::ios::binary);
        packed << std::string(kRangeOffset, '\0');
        std::ifstream in(out, std::ios::binary);
        packed << in.rdbuf();
        packed << std::string(1000, '\0');
        return c;
    }();
    return made;
}

class CountingComponent : public nuvo::movie::MovieComponentImpl {
public:
    void setFrameImage(const nuvo::image::ImagePtr& image) override
    {
        if (image)
            benchmark::DoNotOptimize(image->getPixelAddress(0, 0));
    }
    void onMovieEvent(const nuvo::movie::MovieEvent&) override { ended = true; }
    bool ended = false;
};

void runPipeline(benchmark::State& state, bool range)
{
    if (clip().path.empty()) {
        state.SkipWithError("the ffmpeg program is needed to make the clip");
        return;
    }
    compat::testing::setMovieGraphWithoutClock(true);
    int64_t frames = 0;
    int64_t copied = 0;
    for (auto _ : state) {
        CountingComponent component;
        bool opened = range ? component.openFileRange(clip().packed.c_str(), kRangeOffset, clip().size, "mpg")
                            : component.openFile(clip().path.c_str());
        if (!opened) {
            state.SkipWithError("the movie did not open");
            break;
        }
        nuvo::movie::MemoryVideoGraph& graph = component.graph();
        graph.control()->Run();
        while (!component.ended) {
            WaitForSingleObject(graph.eventHandle(), 100);
            graph.processEvents();
            while (nuvo::core::getMessageQueue()->dispatchOne()) {
            }
        }
        frames += graph.renderer()->getFrameCounter();
        copied += graph.renderer()->copiedFrames();
        component.close();
    }
    compat::testing::setMovieGraphWithoutClock(false);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["realtime"] =
        benchmark::Counter(kClipSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["copied"] = static_cast<double>(copied);
}

void BM_PipelineFile(benchmark::State& state) { runPipeline(state, false); }
BENCHMARK(BM_PipelineFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PipelineStreamRange(benchmark::State& state) { runPipeline(state, true); }
BENCHMARK(BM_PipelineStreamRange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectDecode(benchmark::State& state)
{
    if (clip().path.empty()) {
        state.SkipWithError("the ffmpeg program is needed to make the clip");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        const int64_t decoded = benchsupport::decodeAllFramesDirectly(clip().path);
        if (decoded < 0) {
            state.SkipWithError("open failed");
            break;
        }
        frames += decoded;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["realtime"] =
        benchmark::Counter(kClipSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

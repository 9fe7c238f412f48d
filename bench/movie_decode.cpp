// A 640 x 480, 2 s MPEG-1 clip through the movie graph (source, splitter,
// video decoder, a renderer that only counts) without clock, beside a direct
// FFmpeg decode of the same file to RGB24 in the same run. Both report frames
// per second and the real-time factor (clip seconds per decode second); the
// graph is expected to keep at least 85 % of the direct decode's rate.
#include "compat/dshow/baseclasses.h"
#include "bench/direct_decode.h"
#include "compat/testing/movie.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Matches the -t 2 in the clip command; the realtime counter counts this many clip seconds per
// iteration.
constexpr double kClipSeconds = 2.0;

const std::string& clipPath()
{
    // Made once, on the first call, by a function-local static. If the command fails, the empty
    // string is kept, later calls do not retry, and both benchmarks skip.
    static const std::string path = [] {
        auto dir = std::filesystem::temp_directory_path() / "ro2_bench_movie";
        std::filesystem::create_directories(dir);
        std::string out = (dir / "large.mpg").string();
        // A generated test pattern at 25 frames per second for 2 s, which is 50 frames, coded as
        // MPEG-1 with a keyframe at most every 12 frames; -y overwrites an earlier clip.
        std::string command = "ffmpeg -y -loglevel error -f lavfi -i testsrc=size=640x480:rate=25 -t 2 "
                              "-c:v mpeg1video -q:v 4 -g 12 -f mpeg " + out;
        if (std::system(command.c_str()) != 0)
            return std::string();
        return out;
    }();
    return path;
}

const GUID kClsidCounter = DSHOW_GUID(0x9A0);

class CountingRenderer : public CBaseVideoRenderer {
public:
    explicit CountingRenderer(HRESULT* hr) : CBaseVideoRenderer(kClsidCounter, "counter", nullptr, hr)
    {
        // The input pin is made with the filter, so the graph has a pin to connect to when the
        // renderer is added.
        m_pInputPin = new CRendererInputPin(this, hr, u"Input");
    }
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        // Only RGB24 video is accepted, so the graph must convert to the same format that the
        // direct decode produces.
        return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : S_FALSE;
    }
    HRESULT DoRenderSample(IMediaSample*) override
    {
        ++frames;
        return S_OK;
    }
    // Atomic because samples may arrive on a streaming thread while the count is read on the
    // benchmark thread.
    std::atomic<int> frames{0};
};

void BM_GraphDecode(benchmark::State& state)
{
    if (clipPath().empty()) {
        state.SkipWithError("the ffmpeg program is needed to make the clip");
        return;
    }
    CoInitialize(nullptr);
    compat::testing::setMovieGraphWithoutClock(true);
    std::u16string path = compat::dshow::widen(clipPath().c_str());
    int64_t frames = 0;
    for (auto _ : state) {
        IGraphBuilder* graph = nullptr;
        // A new graph is built each iteration, so building and connecting it are timed along with
        // decoding.
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
        HRESULT hr = S_OK;
        auto* renderer = new CountingRenderer(&hr);
        // The extra reference keeps the renderer alive until its own Release, which comes after
        // the graph's.
        renderer->AddRef();
        graph->AddFilter(renderer, u"Renderer");
        if (FAILED(graph->RenderFile(path.c_str(), nullptr))) {
            state.SkipWithError("RenderFile failed");
            renderer->Release();
            graph->Release();
            break;
        }
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        control->Run();
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // Waits up to 60 seconds for the next graph event, then stops whichever event it was.
        events->GetEvent(&code, &p1, &p2, 60000);
        control->Stop();
        // Frames add up over iterations, so fps covers the whole run.
        frames += renderer->frames.load();
        control->Release();
        events->Release();
        graph->Release();
        renderer->Release();
    }
    compat::testing::setMovieGraphWithoutClock(false);
    // kIsRate divides by the run time: 10 iterations in 1 s give an fps near 500 and a realtime of
    // 20.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["realtime"] =
        benchmark::Counter(kClipSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time, because decoding runs on graph threads whose work the main thread's processor time
// would miss.
BENCHMARK(BM_GraphDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectDecode(benchmark::State& state)
{
    if (clipPath().empty()) {
        state.SkipWithError("the ffmpeg program is needed to make the clip");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        // A negative count means the file could not be opened.
        const int64_t decoded = benchsupport::decodeAllFramesDirectly(clipPath());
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

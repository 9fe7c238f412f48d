// Movie bytes through a pull source, the splitter, the video and audio
// decoders and renderers that keep nothing, on a graph without clock: every
// input renders to its end or fails to connect.
#include "compat/dshow/baseclasses.h"
#include "compat/testing/movie.h"
#include "tests/compat/dshow_support.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Returns the first pin of the given direction that is not connected, or nullptr when there is
// none or EnumPins fails. The reference taken by Next is handed to the caller, who must Release
// it.
IPin* freePin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* pin = nullptr;
    ULONG got = 0;
    while (pins->Next(1, &pin, &got) == S_OK) {
        PIN_DIRECTION dir;
        IPin* peer = nullptr;
        bool connected = SUCCEEDED(pin->ConnectedTo(&peer));
        // Only whether the pin is connected matters, so the peer reference from ConnectedTo is
        // released at once.
        if (peer != nullptr)
            peer->Release();
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction && !connected)
            break;
        // Each pin that does not match is released before Next fetches another.
        pin->Release();
        pin = nullptr;
    }
    pins->Release();
    return pin;
}

// A filter that cannot be created traps, since no graph can be built without it. The caller keeps
// the CoCreateInstance reference and releases it at the end of the run.
IBaseFilter* addFilter(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR name)
{
    IBaseFilter* filter = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
        __builtin_trap();
    graph->AddFilter(filter, name);
    return filter;
}

// out -> the first free input of `to`; true when connected.
bool connect(IGraphBuilder* graph, IPin* out, IBaseFilter* to)
{
    IPin* in = freePin(to, PINDIR_INPUT);
    bool ok = in != nullptr && SUCCEEDED(graph->ConnectDirect(out, in, nullptr));
    if (in != nullptr)
        in->Release();
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace dshow_test;
    CoInitialize(nullptr);
    // Set before the graph is created, so the graph runs without a clock.
    compat::testing::setMovieGraphWithoutClock(true);
    IGraphBuilder* graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph))))
        __builtin_trap();
    HRESULT hr = S_OK;
    // The renderers and the source are created with new and AddRef'd here. The matching Release
    // calls come at the end, after the graph is released.
    auto* video = new RecordingRenderer(&hr);
    video->AddRef();
    auto* audio = new NullAudioRenderer(&hr);
    audio->AddRef();
    auto* source = new MemorySource(std::vector<BYTE>(data, data + size), MEDIASUBTYPE_MPEG1System);
    source->AddRef();
    graph->AddFilter(video, u"Renderer");
    graph->AddFilter(audio, u"Audio Renderer");
    graph->AddFilter(source, u"Source");
    IBaseFilter* splitter = addFilter(graph, CLSID_MPEG1Splitter, u"MPEG-I Stream Splitter");
    IBaseFilter* videoDecoder = addFilter(graph, CLSID_CMpegVideoCodec, u"MPEG Video Decoder");
    IBaseFilter* audioDecoder = addFilter(graph, CLSID_CMpegAudioCodec, u"MPEG Audio Decoder");
    const std::pair<IBaseFilter*, IBaseFilter*> branches[] = {{videoDecoder, video}, {audioDecoder, audio}};
    bool any = false;
    if (connect(graph, &source->pin(), splitter)) {
        // Each output of the splitter through its decoder to its renderer.
        for (IPin* out = freePin(splitter, PINDIR_OUTPUT); out != nullptr; out = freePin(splitter, PINDIR_OUTPUT)) {
            bool linked = false;
            for (auto [decoder, renderer] : branches) {
                // linked sends each output to at most one decoder, video tried first. Once linked,
                // the audio branch is skipped.
                if (linked || !connect(graph, out, decoder))
                    continue;
                linked = true;
                IPin* decoded = freePin(decoder, PINDIR_OUTPUT);
                if (decoded != nullptr) {
                    // connect is written before || any so it is still attempted when an earlier
                    // branch already set any.
                    any = connect(graph, decoded, renderer) || any;
                    decoded->Release();
                }
            }
            out->Release();
            // An output that fits neither decoder stays unconnected, and freePin would return it
            // forever; breaking here ends the loop.
            if (!linked)
                break;
        }
    }
    // The graph runs only when some renderer is connected.
    if (any) {
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        if (SUCCEEDED(control->Run())) {
            LONG code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            // Waits up to 10000 ms for one event, which is not necessarily completion; its result
            // is ignored and Stop follows either way.
            events->GetEvent(&code, &p1, &p2, 10000);
        }
        control->Stop();
        control->Release();
        events->Release();
    }
    // The references from addFilter and the AddRef calls above are each released once.
    splitter->Release();
    videoDecoder->Release();
    audioDecoder->Release();
    graph->Release();
    source->Release();
    audio->Release();
    video->Release();
    return 0;
}

// Movie bytes through a pull source, the splitter, the decoders and a
// recording renderer, on a graph without clock: every input renders to its
// end or fails to connect.
#include "compat/dshow/baseclasses.h"
#include "compat/testing/movie.h"
#include "tests/compat/dshow_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace dshow_test;
    CoInitialize(nullptr);
    compat::testing::setMovieGraphWithoutClock(true);
    IGraphBuilder* graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph))))
        __builtin_trap();
    HRESULT hr = S_OK;
    auto* renderer = new RecordingRenderer(&hr);
    renderer->AddRef();
    auto* source = new MemorySource(std::vector<BYTE>(data, data + size), MEDIASUBTYPE_MPEG1System);
    source->AddRef();
    graph->AddFilter(renderer, u"Renderer");
    graph->AddFilter(source, u"Source");
    if (SUCCEEDED(graph->Render(&source->pin()))) {
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        if (SUCCEEDED(control->Run())) {
            LONG code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            events->GetEvent(&code, &p1, &p2, 10000);
        }
        control->Stop();
        control->Release();
        events->Release();
    }
    graph->Release();
    source->Release();
    renderer->Release();
    return 0;
}

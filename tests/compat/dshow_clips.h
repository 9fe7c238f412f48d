// The movie clips the graph tests play (made once per run by the CTest
// fixture "movie_clips", see cmake/MakeMovieClips.cmake) and a fixture with
// a filter graph and a recording video renderer.
#pragma once

#include "compat/dshow/baseclasses.h"
#include "compat/testing/movie.h"
#include "compat/windows.h"
#include "tests/compat/dshow_support.h"
#include "tests/support/movie_clips.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace dshow_test {

using MovieClips = testsupport::MovieClips;

// Graph calls take UTF-16 names through c_str(); the temporary string lives until the end of the
// full expression, so the pointer stays valid for the whole call it is passed to.
inline std::u16string wide(const std::string& path) { return compat::dshow::widen(path.c_str()); }

inline std::vector<BYTE> readAll(const std::string& path)
{
    // A file that cannot be opened leaves the stream failed, and the result is then an empty
    // vector. The extra parentheses around the first iterator keep the line from being read as a
    // function declaration.
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder of this process for files a test writes, removed when it ends.
inline std::filesystem::path scratchFolder()
{
    // The folder is made on the first call and shared by every test in the process. Fixed names
    // such as joined.mpg or cut.mpg are therefore overwritten by each test or case that writes
    // them.
    static const testsupport::TempDir dir;
    return dir.path();
}

// Always asks for IID_IBaseFilter whatever T is, so T has to be a type that pointer can be used
// as. A failed creation is recorded as a test failure but does not stop the test.
template <class T>
T* create(REFCLSID clsid)
{
    T* out = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&out)), S_OK);
    return out;
}

// Returns the (skip+1)-th pin of the given direction in enumeration order, with the reference from
// Next handed to the caller to Release, or null when there is none. For example, with skip = 1 the
// first matching pin tests 1 == 0, which fails and drops skip to 0, and the second matching pin
// breaks. Because of &&, pins of the other direction never count down skip.
inline IPin* pinOf(IBaseFilter* filter, PIN_DIRECTION direction, int skip = 0)
{
    IEnumPins* pins = nullptr;
    filter->EnumPins(&pins);
    IPin* pin = nullptr;
    ULONG got = 0;
    while (pins->Next(1, &pin, &got) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir == direction && skip-- == 0)
            break;
        pin->Release();
        // Cleared so that running out of pins returns null rather than a released pointer.
        pin = nullptr;
    }
    pins->Release();
    return pin;
}

class ClipGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before any COM object is made. If the clips are missing, TearDown finds only
        // null fields.
        ASSERT_TRUE(MovieClips::get().ok) << "the clips were not made (CTest fixture movie_clips)";
        CoInitialize(nullptr);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        // The results are not checked; a refused interface leaves its field null, which TearDown
        // tolerates.
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        HRESULT hr = S_OK;
        renderer = new RecordingRenderer(&hr);
        // The fixture's own reference keeps the renderer alive apart from the graph; TearDown
        // drops it after the graph.
        renderer->AddRef();
    }
    void TearDown() override
    {
        // Stopping first ends streaming before the graph and its filters lose their references.
        if (control != nullptr)
            control->Stop();
        for (IUnknown* i : std::initializer_list<IUnknown*>{seeking, events, control, graph})
            if (i != nullptr)
                i->Release();
        if (renderer != nullptr)
            renderer->Release();
    }

    // Source, splitter, video decoder and the renderer, connected by hand.
    void buildByHand(const std::string& path)
    {
        // The renderer is added before the source so that RenderFile-free chains still end in it.
        // Source, splitter and decoder references are local and released at the end, leaving the
        // graph to hold them.
        ASSERT_EQ(graph->AddFilter(renderer, u"Renderer"), S_OK);
        IBaseFilter* source = nullptr;
        ASSERT_EQ(graph->AddSourceFilter(wide(path).c_str(), u"Source", &source), S_OK);
        auto* splitter = create<IBaseFilter>(CLSID_MPEG1Splitter);
        auto* decoder = create<IBaseFilter>(CLSID_CMpegVideoCodec);
        ASSERT_EQ(graph->AddFilter(splitter, u"MPEG-I Stream Splitter"), S_OK);
        ASSERT_EQ(graph->AddFilter(decoder, u"MPEG Video Decoder"), S_OK);
        IPin* out = pinOf(source, PINDIR_OUTPUT);
        IPin* in = pinOf(splitter, PINDIR_INPUT);
        ASSERT_EQ(graph->Connect(out, in), S_OK);
        out->Release();
        in->Release();
        out = pinOf(splitter, PINDIR_OUTPUT); // the video pin comes first
        in = pinOf(decoder, PINDIR_INPUT);
        ASSERT_EQ(graph->Connect(out, in), S_OK);
        out->Release();
        in->Release();
        out = pinOf(decoder, PINDIR_OUTPUT);
        // The decoder's output goes straight to the renderer's pin 0, the pin whose header() and
        // frames() the tests read.
        ASSERT_EQ(graph->Connect(out, renderer->GetPin(0)), S_OK);
        out->Release();
        source->Release();
        splitter->Release();
        decoder->Release();
    }

    // RenderFile with the recording renderer already in the graph.
    HRESULT renderFile(const std::string& path)
    {
        // EXPECT rather than ASSERT: RenderFile still runs and its result is returned for the
        // caller to check.
        EXPECT_EQ(graph->AddFilter(renderer, u"Renderer"), S_OK);
        return graph->RenderFile(wide(path).c_str(), nullptr);
    }

    LONG nextEvent(LONG timeoutMs)
    {
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // Any failure, including a time-out, comes back as 0, which callers take as "no event";
        // the parameters of a received event are freed before the code is returned.
        if (FAILED(events->GetEvent(&code, &p1, &p2, timeoutMs)))
            return 0;
        events->FreeEventParams(code, p1, p2);
        return code;
    }

    // Waits for EC_COMPLETE, skipping other events; false after the time-out.
    bool waitComplete(LONG timeoutMs)
    {
        // Each call waits the full time-out again, so a steady stream of other events can make the
        // total wait longer than timeoutMs.
        for (;;) {
            LONG code = nextEvent(timeoutMs);
            if (code == 0)
                return false;
            if (code == EC_COMPLETE)
                return true;
        }
    }

    bool hasFilter(const char* name)
    {
        for (auto& n : compat::testing::movieGraphFilterNames(graph))
            if (n == name)
                return true;
        return false;
    }

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    RecordingRenderer* renderer = nullptr;
};

} // namespace dshow_test

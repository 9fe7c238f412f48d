#include "compat/dshow/baseclasses.h"
#include "compat/testing/movie.h"
#include "compat/windows.h"
#include "tests/compat/dshow_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace dshow_test;

// Clips made by the ffmpeg program once per run: frame n a solid colour
// (40n, 80n, 120n) mod 256, 25 frames per second.
class MovieClips {
public:
    static const MovieClips& get()
    {
        static MovieClips clips;
        return clips;
    }
    bool ok = false;
    std::string mpeg;      // MPEG-1 system stream, 64 x 48, 10 frames, 440 Hz mp2
    std::string mpegLarge; // 640 x 480, 2 s

private:
    MovieClips()
    {
        if (std::system("ffmpeg -version > /dev/null 2>&1") != 0)
            return;
        auto dir = std::filesystem::temp_directory_path() / ("ro2_dshow_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ok = make(dir, 64, 48, 10, "clip.mpg", mpeg) && make(dir, 640, 480, 50, "large.mpg", mpegLarge);
    }
    static bool make(const std::filesystem::path& dir, int w, int h, int frames, const char* name, std::string& out)
    {
        auto raw = dir / (std::string(name) + ".rgb");
        {
            std::ofstream file(raw, std::ios::binary);
            std::vector<char> row(static_cast<size_t>(w) * 3);
            for (int n = 0; n < frames; ++n) {
                BYTE r, g, b;
                frameColour(n, r, g, b);
                for (int x = 0; x < w; ++x) {
                    row[static_cast<size_t>(x) * 3] = static_cast<char>(r);
                    row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(g);
                    row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(b);
                }
                for (int y = 0; y < h; ++y)
                    file.write(row.data(), static_cast<std::streamsize>(row.size()));
            }
        }
        out = (dir / name).string();
        std::string command = "ffmpeg -y -loglevel error -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" +
                              std::to_string(h) + " -r 25 -i " + raw.string() +
                              " -f lavfi -i sine=frequency=440:sample_rate=44100 -shortest -c:v mpeg1video -q:v 2 -g 5"
                              " -c:a mp2 -f mpeg " + out;
        bool made = std::system(command.c_str()) == 0;
        std::filesystem::remove(raw);
        return made;
    }
};

std::u16string wide(const std::string& path) { return compat::dshow::widen(path.c_str()); }

template <class T>
T* create(REFCLSID clsid)
{
    T* out = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&out)), S_OK);
    return out;
}

IPin* pinOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IEnumPins* pins = nullptr;
    filter->EnumPins(&pins);
    IPin* pin = nullptr;
    ULONG got = 0;
    while (pins->Next(1, &pin, &got) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir == direction)
            break;
        pin->Release();
        pin = nullptr;
    }
    pins->Release();
    return pin;
}

class DshowFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MovieClips::get().ok)
            GTEST_SKIP() << "the ffmpeg program is needed to make the clips";
        CoInitialize(nullptr);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        HRESULT hr = S_OK;
        renderer = new RecordingRenderer(&hr);
        renderer->AddRef();
    }
    void TearDown() override
    {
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
        ASSERT_EQ(graph->Connect(out, renderer->GetPin(0)), S_OK);
        out->Release();
        source->Release();
        splitter->Release();
        decoder->Release();
    }

    LONG nextEvent(LONG timeoutMs)
    {
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (FAILED(events->GetEvent(&code, &p1, &p2, timeoutMs)))
            return 0;
        return code;
    }

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    RecordingRenderer* renderer = nullptr;
};

TEST_F(DshowFilters, MpegClipDecodesTenFramesInOrderBottomUp)
{
    buildByHand(MovieClips::get().mpeg);
    BITMAPINFOHEADER header = renderer->header();
    EXPECT_EQ(header.biWidth, 64);
    EXPECT_EQ(header.biHeight, 48);
    EXPECT_EQ(header.biBitCount, 24);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(nextEvent(10000), EC_COMPLETE);
    auto frames = renderer->frames();
    ASSERT_EQ(frames.size(), 10u);
    for (int n = 0; n < 10; ++n) {
        BYTE r, g, b;
        frameColour(n, r, g, b);
        EXPECT_NEAR(frames[static_cast<size_t>(n)].meanR, r, 8) << n;
        EXPECT_NEAR(frames[static_cast<size_t>(n)].meanG, g, 8) << n;
        EXPECT_NEAR(frames[static_cast<size_t>(n)].meanB, b, 8) << n;
        if (n > 0) {
            EXPECT_GT(frames[static_cast<size_t>(n)].sampleStart, frames[static_cast<size_t>(n) - 1].sampleStart);
        }
    }
}

TEST_F(DshowFilters, RenderFileEndsTheVideoInTheRendererAlreadyInTheGraph)
{
    ASSERT_EQ(graph->AddFilter(renderer, u"Renderer"), S_OK);
    HRESULT hr = graph->RenderFile(wide(MovieClips::get().mpeg).c_str(), nullptr);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    auto names = compat::testing::movieGraphFilterNames(graph);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[2], "MPEG-I Stream Splitter");
    EXPECT_EQ(names[3], "MPEG Video Decoder");
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(nextEvent(10000), EC_COMPLETE);
    EXPECT_EQ(renderer->frames().size(), 10u);
}

TEST_F(DshowFilters, KeyFrameSeekStartsAtTheKeyFrameAtOrBefore)
{
    buildByHand(MovieClips::get().mpegLarge);
    LONGLONG target = 10000000;
    ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                    AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(nextEvent(10000), EC_COMPLETE);
    auto frames = renderer->frames();
    ASSERT_FALSE(frames.empty());
    // Key frames every 5 frames: frame 25 is one; the first shown is at or before 1 s.
    // Frame 25, the key frame at 1 s, comes first, at the start of the segment.
    BYTE r, g, b;
    frameColour(25, r, g, b);
    EXPECT_NEAR(frames.front().meanR, r, 8);
    EXPECT_NEAR(frames.front().meanG, g, 8);
    EXPECT_LT(frames.front().sampleStart, kFrameTime);
    EXPECT_NEAR(frames.back().meanR, static_cast<BYTE>(40 * 49), 8);
    EXPECT_LE(frames.size(), 30u);
    EXPECT_GE(frames.size(), 25u);
}

TEST_F(DshowFilters, CutClipsFailOrEndCleanly)
{
    std::ifstream in(MovieClips::get().mpeg, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto cut = std::filesystem::path(MovieClips::get().mpeg).replace_filename("cut.mpg");
    for (int point = 1; point <= 10; ++point) {
        {
            std::ofstream out(cut, std::ios::binary);
            std::string part = bytes.substr(0, bytes.size() * static_cast<size_t>(point) / 11);
            if (point % 2 == 0)
                for (size_t i = 100; i < part.size(); i += 97)
                    part[i] = static_cast<char>(~part[i]);
            out.write(part.data(), static_cast<std::streamsize>(part.size()));
        }
        IGraphBuilder* g = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&g)),
                  S_OK);
        HRESULT hr = S_OK;
        auto* r = new RecordingRenderer(&hr);
        r->AddRef();
        g->AddFilter(r, u"Renderer");
        if (SUCCEEDED(g->RenderFile(wide(cut.string()).c_str(), nullptr))) {
            IMediaControl* c = nullptr;
            IMediaEvent* e = nullptr;
            g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&c));
            g->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&e));
            c->Run();
            LONG code = 0;
            LONG_PTR p1, p2;
            EXPECT_EQ(e->GetEvent(&code, &p1, &p2, 10000), S_OK) << point;
            EXPECT_EQ(code, EC_COMPLETE) << point;
            c->Stop();
            c->Release();
            e->Release();
        }
        g->Release();
        r->Release();
    }
}

} // namespace

namespace {

using namespace dshow_test;

std::vector<BYTE> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(DshowFilters, PullSourceFeedsTheSplitterByRequestsAndFlushesAroundSeeks)
{
    ASSERT_EQ(graph->AddFilter(renderer, u"Renderer"), S_OK);
    auto* source = new MemorySource(readAll(MovieClips::get().mpegLarge), MEDIASUBTYPE_MPEG1System);
    source->AddRef();
    ASSERT_EQ(graph->AddFilter(source, u"StreamSourceFilter"), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph->Render(&source->pin())));
    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(source->pin().requests.load(), 0);
    EXPECT_GT(source->pin().waits.load(), 0);
    int flushesBefore = source->pin().beginFlushes.load();
    LONGLONG target = 15000000;
    ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_GT(source->pin().beginFlushes.load(), flushesBefore);
    EXPECT_EQ(source->pin().beginFlushes.load(), source->pin().endFlushes.load());
    ASSERT_EQ(nextEvent(10000), EC_COMPLETE);
    auto frames = renderer->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.back().meanR, static_cast<BYTE>(40 * 49), 8);
    control->Stop();
    source->Release();
}

} // namespace

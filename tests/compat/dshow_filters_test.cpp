/*
 * Plays generated MPEG and AVI clips through the compat filter graph and inspects what a recording
 * renderer receives. Each test gets a fresh ClipGraph; loops that try several cases call TearDown
 * and SetUp to start each case on a new graph. Graphs are built either by hand (source, splitter,
 * decoder, renderer) or by RenderFile, which has to end the video in the renderer already in the
 * graph. Frames are compared with frameColour by mean channel. renderAndRun builds a separate
 * graph so that cut and damaged files can be refused or played without touching the fixture. The
 * last test feeds the splitter from a MemorySource pull source and counts its requests and
 * flushes.
 */
#include "compat/dshow/baseclasses.h"
#include "compat/testing/movie.h"
#include "compat/windows.h"
#include "tests/compat/dshow_clips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace dshow_test;

using DshowFilters = ClipGraph;

TEST_F(DshowFilters, MpegClipDecodesTenFramesInOrderBottomUp)
{
    buildByHand(MovieClips::get().mpeg);
    // The header is read before Run, so it is the type agreed when the decoder connected. A
    // positive biHeight is the Windows mark of a bottom-up bitmap.
    BITMAPINFOHEADER header = renderer->header();
    EXPECT_EQ(header.biWidth, 64);
    EXPECT_EQ(header.biHeight, 48);
    EXPECT_EQ(header.biBitCount, 24);
    ASSERT_EQ(control->Run(), S_OK);
    // EC_COMPLETE has to be the very first event, not just one that arrives eventually.
    ASSERT_EQ(nextEvent(10000), EC_COMPLETE);
    auto frames = renderer->frames();
    ASSERT_EQ(frames.size(), 10u);
    for (int n = 0; n < 10; ++n) {
        BYTE r, g, b;
        frameColour(n, r, g, b);
        // Frame n's mean red, green and blue must each lie within 8 of the colour frameColour
        // gives for n.
        EXPECT_NEAR(frames[static_cast<size_t>(n)].meanR, r, 8) << n;
        EXPECT_NEAR(frames[static_cast<size_t>(n)].meanG, g, 8) << n;
        EXPECT_NEAR(frames[static_cast<size_t>(n)].meanB, b, 8) << n;
        if (n > 0) {
            // Start times must strictly increase, which checks that frames arrive in order.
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
    // The renderer and the source come first in the list, so the splitter and decoder must be at
    // positions 2 and 3. Ten frames in the recording renderer show the video ended there rather
    // than in a new renderer.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[2], "MPEG-I Stream Splitter");
    EXPECT_EQ(names[3], "MPEG Video Decoder");
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(nextEvent(10000), EC_COMPLETE);
    EXPECT_EQ(renderer->frames().size(), 10u);
}

// 322 pixels of RGB24 are 966 bytes: rows are padded to 968.
TEST_F(DshowFilters, OddWidthClipDecodesIntoPaddedRows)
{
    buildByHand(MovieClips::get().odd);
    BITMAPINFOHEADER header = renderer->header();
    EXPECT_EQ(header.biWidth, 322);
    EXPECT_EQ(header.biHeight, 240);
    // 322 × 3 = 966 bytes, rounded up to a multiple of 4 gives 968, and × 240 rows = 232320.
    EXPECT_EQ(header.biSizeImage, 968u * 240u);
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
    }
}

// Two clips joined: the second half has another picture size. A smaller
// picture fits the samples and reaches the renderer with its new type; a
// larger one is scaled to the size agreed at connection.
TEST_F(DshowFilters, PictureSizeChangeMidStream)
{
    // second points at the clip joined after the silent one; width and height are the header
    // expected once playback ends.
    struct Case {
        const std::string* second;
        LONG width, height;
    };
    const Case cases[] = {{&MovieClips::get().small, 48, 32}, {&MovieClips::get().big, 64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.second);
        // Restarts the fixture so that each case gets a new graph and an empty renderer.
        TearDown();
        SetUp();
        auto joined = scratchFolder() / "joined.mpg";
        {
            std::ofstream out(joined, std::ios::binary);
            // The two files are joined byte for byte into one stream.
            for (const std::string* part : {&MovieClips::get().silent, c.second}) {
                auto bytes = readAll(*part);
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        }
        buildByHand(joined.string());
        ASSERT_EQ(control->Run(), S_OK);
        ASSERT_TRUE(waitComplete(10000));
        BITMAPINFOHEADER header = renderer->header();
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        // The decoder may lose the picture at the join: 9 of each half are checked.
        auto frames = renderer->frames();
        ASSERT_GE(frames.size(), 19u);
        ASSERT_LE(frames.size(), 20u);
        // The first 9 frames are compared with colours 0..8, and the last 9 with colours 1..9. For
        // example, with 20 frames, indices 11..19 are checked, and with 19 frames, indices 10..18.
        for (size_t i = 0; i < 9; ++i) {
            for (auto [index, colour] : {std::pair<size_t, int>{i, static_cast<int>(i)},
                                         std::pair<size_t, int>{frames.size() - 9 + i, static_cast<int>(i) + 1}}) {
                BYTE r, g, b;
                frameColour(colour, r, g, b);
                EXPECT_NEAR(frames[index].meanR, r, 8) << index;
                EXPECT_NEAR(frames[index].meanG, g, 8) << index;
                EXPECT_NEAR(frames[index].meanB, b, 8) << index;
            }
        }
        control->Stop();
    }
}

// The 2 s clip with its sound: every frame is shown within a frame of its
// time on the graph's clock (unless it came late), at rate 2 at half its time.
TEST_F(DshowFilters, RealClipFramesRenderOnTimeAtRatesOneAndTwo)
{
    for (double rate : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        TearDown();
        SetUp();
        // The rate is set after building and before Run, on a fresh graph for each rate.
        ASSERT_EQ(renderFile(MovieClips::get().large), S_OK);
        ASSERT_EQ(seeking->SetRate(rate), S_OK);
        ASSERT_EQ(control->Run(), S_OK);
        ASSERT_TRUE(waitComplete(20000));
        auto frames = renderer->frames();
        // Fifty frames make up the 2 s clip at either rate; only their timing changes.
        ASSERT_EQ(frames.size(), 50u);
        // timingFaults returns an empty string when no frame breaks the rule given above.
        EXPECT_EQ(timingFaults(frames, rate), "");
    }
}

TEST_F(DshowFilters, RealClipPositionAdvancesWithTheClock)
{
    ASSERT_EQ(renderFile(MovieClips::get().large), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    IReferenceClock* clock = nullptr;
    ASSERT_EQ(renderer->GetSyncSource(&clock), S_OK);
    ASSERT_NE(clock, nullptr);
    // The first sleep lets playback get going before the first sample is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    LONGLONG first = 0, second = 0;
    REFERENCE_TIME firstClock = 0, secondClock = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&first), S_OK);
    clock->GetTime(&firstClock);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(seeking->GetCurrentPosition(&second), S_OK);
    clock->GetTime(&secondClock);
    EXPECT_GT(first, 0);
    // Times are in 100 ns units. Over the 500 ms gap the position must move as far as the
    // renderer's clock does, within 0.05 s (500000), and about 0.5 s (5000000), within 0.15 s.
    EXPECT_NEAR(static_cast<double>(second - first), static_cast<double>(secondClock - firstClock), 500000.0);
    EXPECT_NEAR(static_cast<double>(second - first), 5000000.0, 1500000.0);
    clock->Release();
}

TEST_F(DshowFilters, KeyFrameSeekStartsAtTheKeyFrameAtOrBefore)
{
    buildByHand(MovieClips::get().large);
    // 1 s in 100 ns units.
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
    // Sample times restart at the seek, so the first frame starts within one frame time of zero.
    EXPECT_LT(frames.front().sampleStart, kFrameTime);
    // 40 * 49 = 1960, which wraps to 168 in a BYTE.
    EXPECT_NEAR(frames.back().meanR, static_cast<BYTE>(40 * 49), 8);
    // Starting at frame 25 and playing through frame 49 gives 25 frames; starting at the key frame
    // five earlier, frame 20, gives 30.
    EXPECT_LE(frames.size(), 30u);
    EXPECT_GE(frames.size(), 25u);
}

// Renders `file` into a recording renderer; when the graph is built, runs it,
// lets `check` wait on its events, and stops it.
void renderAndRun(const std::filesystem::path& file, const std::function<void(IMediaEvent*)>& check)
{
    // A graph of its own, apart from the fixture, so one call per file needs no TearDown and
    // SetUp.
    IGraphBuilder* g = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder, reinterpret_cast<void**>(&g)),
              S_OK);
    HRESULT hr = S_OK;
    auto* r = new RecordingRenderer(&hr);
    r->AddRef();
    g->AddFilter(r, u"Renderer");
    // If RenderFile fails, nothing runs and check is never called, so refusing the file counts as
    // an acceptable outcome.
    if (SUCCEEDED(g->RenderFile(wide(file.string()).c_str(), nullptr))) {
        IMediaControl* c = nullptr;
        IMediaEvent* e = nullptr;
        g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&c));
        g->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&e));
        c->Run();
        check(e);
        c->Stop();
        c->Release();
        e->Release();
    }
    g->Release();
    r->Release();
}

TEST_F(DshowFilters, CutClipsFailOrEndCleanly)
{
    std::ifstream in(MovieClips::get().mpeg, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto cut = scratchFolder() / "cut.mpg";
    for (int point = 1; point <= 10; ++point) {
        {
            std::ofstream out(cut, std::ios::binary);
            // Multiplying before dividing keeps small points from rounding to zero. For example,
            // point 2 keeps 2/11 of the bytes.
            std::string part = bytes.substr(0, bytes.size() * static_cast<size_t>(point) / 11);
            // Even cut points also invert every 97th byte from offset 100 on, so the file is both
            // truncated and damaged.
            if (point % 2 == 0)
                for (size_t i = 100; i < part.size(); i += 97)
                    part[i] = static_cast<char>(~part[i]);
            out.write(part.data(), static_cast<std::streamsize>(part.size()));
        }
        renderAndRun(cut, [point](IMediaEvent* e) {
            LONG code = 0;
            LONG_PTR p1, p2;
            // Within 10 s, the first event of a graph that did build must be EC_COMPLETE.
            EXPECT_EQ(e->GetEvent(&code, &p1, &p2, 10000), S_OK) << point;
            EXPECT_EQ(code, EC_COMPLETE) << point;
        });
    }
}

// AVIs whose damaged headers claim a picture of millions of pixels a side,
// or of two thousand million (found by fuzzing): the splitter sizes its
// packet buffers within its cap, without overflowing, and the graph is
// refused or plays to an end.
class DamagedPictureSize : public DshowFilters, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedPictureSize, IsRefusedOrPlaysToAnEnd)
{
    std::ifstream in(std::string(RO2_SOURCE_ROOT) + "/fuzz/corpus/movie_source/" + GetParam(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // More than one byte is required, so something is left after the first byte is dropped below.
    ASSERT_GT(bytes.size(), 1u);
    auto damaged = scratchFolder() / "huge.avi";
    {
        std::ofstream out(damaged, std::ios::binary);
        out.write(bytes.data() + 1, static_cast<std::streamsize>(bytes.size() - 1));
    }
    renderAndRun(damaged, [](IMediaEvent* e) {
        LONG code = 0;
        // WaitForCompletion returns once the graph ends, either at its end or by aborting on an
        // error.
        EXPECT_EQ(e->WaitForCompletion(10000, &code), S_OK);
        EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << code;
    });
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPictureSize,
                         ::testing::Values("file-avi-huge-picture", "file-avi-largest-picture"));

} // namespace

namespace {

using namespace dshow_test;

TEST_F(DshowFilters, PullSourceFeedsTheSplitterByRequestsAndFlushesAroundSeeks)
{
    ASSERT_EQ(graph->AddFilter(renderer, u"Renderer"), S_OK);
    // The pull source serves the clip's bytes from memory, and its pin counts requests, waits and
    // flushes.
    auto* source = new MemorySource(readAll(MovieClips::get().large), MEDIASUBTYPE_MPEG1System);
    source->AddRef();
    ASSERT_EQ(graph->AddFilter(source, u"StreamSourceFilter"), S_OK);
    // Render from the source pin builds the splitter, decoder and connection to the recording
    // renderer downstream.
    ASSERT_TRUE(SUCCEEDED(graph->Render(&source->pin())));
    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(source->pin().requests.load(), 0);
    EXPECT_GT(source->pin().waits.load(), 0);
    int flushesBefore = source->pin().beginFlushes.load();
    // 1.5 s in 100 ns units.
    LONGLONG target = 15000000;
    ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_GT(source->pin().beginFlushes.load(), flushesBefore);
    // Equal counts right after SetPositions returns mean every flush begun by the seek has already
    // ended.
    EXPECT_EQ(source->pin().beginFlushes.load(), source->pin().endFlushes.load());
    ASSERT_EQ(nextEvent(10000), EC_COMPLETE);
    auto frames = renderer->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.back().meanR, static_cast<BYTE>(40 * 49), 8);
    control->Stop();
    source->Release();
}

} // namespace

/*
 * Exercises the compat DirectShow core with no clip files. The memory allocator tests cover its
 * commit and decommit rules, its blocking GetBuffer and the times and lengths of its samples. The
 * DshowGraph fixture connects a FrameSource of a chosen number of frames straight to a
 * RecordingRenderer, which records each frame's index and time. Those tests check filter naming,
 * connection, pause and run, the event handle, rates, key-frame seeks, position, stopping while
 * rendering, racing state changes, intermediate states and IBasicVideo. One last test checks the
 * multibyte conversion of the system code page.
 */
#include "compat/dshow/baseclasses.h"
#include "compat/testing/movie.h"
#include "compat/windows.h"
#include "tests/compat/dshow_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace dshow_test;
using namespace std::chrono_literals;

template <class T>
T* query(IUnknown* from, REFIID iid)
{
    T* out = nullptr;
    // A refused interface is recorded as a failure and comes back as null.
    EXPECT_EQ(from->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
    return out;
}

IMemAllocator* makeAllocator(LONG count, LONG size)
{
    IMemAllocator* allocator = nullptr;
    EXPECT_EQ(CMemAllocator::Create(&allocator), S_OK);
    // The fields are buffer count, buffer size, alignment 1 and prefix 0. Properties have to be
    // set before Commit.
    ALLOCATOR_PROPERTIES request{count, size, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    return allocator;
}

TEST(DshowAllocator, SetPropertiesWhileCommittedIsRefused)
{
    IMemAllocator* allocator = makeAllocator(2, 100);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ALLOCATOR_PROPERTIES request{4, 100, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
    // The refused call must leave actual untouched, still zero; after Decommit the same request is
    // accepted.
    EXPECT_EQ(actual.cBuffers, 0);
    EXPECT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 4);
    allocator->Release();
}

TEST(DshowAllocator, AlignmentMustBeAPowerOfTwo)
{
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(CMemAllocator::Create(&allocator), S_OK);
    // Zero, a non-power of two and a negative value are each refused.
    for (LONG align : {0, 3, -4}) {
        ALLOCATOR_PROPERTIES request{1, 10, align, 0};
        ALLOCATOR_PROPERTIES actual{};
        EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BADALIGN) << align;
    }
    ALLOCATOR_PROPERTIES request{1, 10, 16, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    // With an alignment of 16, the requested 10 bytes are reported as 16.
    EXPECT_EQ(actual.cbBuffer, 16);
    allocator->Release();
}

TEST(DshowAllocator, GetBufferWaitsForAReturnedSampleAndDecommitWakesIt)
{
    IMemAllocator* allocator = makeAllocator(1, 64);
    ASSERT_EQ(allocator->Commit(), S_OK);
    IMediaSample* held = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(held->GetSize(), 64);

    IMediaSample* none = nullptr;
    // The allocator's single buffer is held, so a no-wait request fails at once instead of
    // blocking.
    EXPECT_EQ(allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    std::atomic<bool> got{false};
    IMediaSample* second = nullptr;
    std::thread waiter([&] {
        EXPECT_EQ(allocator->GetBuffer(&second, nullptr, nullptr, 0), S_OK);
        got = true;
    });
    // Gives the waiter time to reach GetBuffer and block there; it must not have a sample yet.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(got.load());
    held->Release(); // back to the allocator: the waiter gets it
    waiter.join();
    EXPECT_TRUE(got.load());
    // The released sample is handed to the waiter as the same object.
    EXPECT_EQ(second, held);

    std::atomic<HRESULT> result{S_OK};
    std::thread blocked([&] {
        IMediaSample* s = nullptr;
        result = allocator->GetBuffer(&s, nullptr, nullptr, 0);
    });
    std::this_thread::sleep_for(20ms);
    // Decommit wakes the blocked GetBuffer, which then fails with VFW_E_NOT_COMMITTED.
    EXPECT_EQ(allocator->Decommit(), S_OK);
    blocked.join();
    EXPECT_EQ(result.load(), VFW_E_NOT_COMMITTED);
    second->Release(); // the last sample back after the decommit frees the samples
    allocator->Release();
}

TEST(DshowAllocator, SampleTimesAndLengths)
{
    IMemAllocator* allocator = makeAllocator(1, 32);
    ASSERT_EQ(allocator->Commit(), S_OK);
    REFERENCE_TIME start = 100;
    REFERENCE_TIME stop = 200;
    IMediaSample* sample = nullptr;
    // The start and stop passed to GetBuffer end up as the sample's times.
    ASSERT_EQ(allocator->GetBuffer(&sample, &start, &stop, 0), S_OK);
    REFERENCE_TIME a = 0, b = 0;
    EXPECT_EQ(sample->GetTime(&a, &b), S_OK);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 200);
    // The length may not exceed the 32-byte buffer.
    EXPECT_EQ(sample->SetActualDataLength(33), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(32), S_OK);
    EXPECT_EQ(sample->SetTime(nullptr, nullptr), S_OK);
    // Passing two nulls clears the times, so GetTime then reports them as not set.
    EXPECT_EQ(sample->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
    sample->Release();
    allocator->Decommit();
    allocator->Release();
}

class DshowGraph : public ::testing::Test {
protected:
    // Unlike ClipGraph, this needs no clip files; source and renderer stay null until build.
    void SetUp() override
    {
        CoInitialize(nullptr);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        control = query<IMediaControl>(graph, IID_IMediaControl);
        events = query<IMediaEvent>(graph, IID_IMediaEvent);
        seeking = query<IMediaSeeking>(graph, IID_IMediaSeeking);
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
        if (source != nullptr)
            source->Release();
    }

    void build(int frames)
    {
        // The fixture keeps its own references to both filters, released in TearDown after the
        // graph.
        source = new FrameSource(frames);
        source->AddRef();
        HRESULT hr = S_OK;
        renderer = new RecordingRenderer(&hr);
        renderer->AddRef();
        ASSERT_EQ(graph->AddFilter(source, u"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer, u"Renderer"), S_OK);
        // The source pin connects straight to the renderer with no filter between them.
        ASSERT_EQ(graph->Connect(&source->pin(), renderer->GetPin(0)), S_OK);
    }

    // Waits for an event up to the time-out; 0 when none came.
    LONG nextEvent(LONG timeoutMs)
    {
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (FAILED(events->GetEvent(&code, &p1, &p2, timeoutMs)))
            return 0;
        events->FreeEventParams(code, p1, p2);
        return code;
    }

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    FrameSource* source = nullptr;
    RecordingRenderer* renderer = nullptr;
};

TEST_F(DshowGraph, FiltersAreNamedAndUnique)
{
    build(3);
    HRESULT hr = S_OK;
    auto* second = new RecordingRenderer(&hr);
    second->AddRef();
    // The duplicate is still added, under the name "Renderer 1".
    EXPECT_EQ(graph->AddFilter(second, u"Renderer"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(compat::testing::movieGraphFilterNames(graph),
              (std::vector<std::string>{"Source", "Renderer", "Renderer 1"}));
    IBaseFilter* found = nullptr;
    EXPECT_EQ(graph->FindFilterByName(u"Renderer 1", &found), S_OK);
    EXPECT_EQ(found, static_cast<IBaseFilter*>(second));
    // FindFilterByName returns a reference that the caller releases.
    found->Release();
    EXPECT_EQ(graph->RemoveFilter(second), S_OK);
    EXPECT_EQ(graph->FindFilterByName(u"Renderer 1", &found), VFW_E_NOT_FOUND);
    second->Release();
}

TEST_F(DshowGraph, ConnectionAgreesTheTypeAndRefusesWrongDirections)
{
    build(3);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(renderer->GetPin(0)->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB24);
    // Frees the format block that ConnectionMediaType allocated.
    FreeMediaType(type);
    EXPECT_EQ(source->pin().Connect(renderer->GetPin(0), nullptr), VFW_E_ALREADY_CONNECTED);

    HRESULT hr = S_OK;
    auto* a = new RecordingRenderer(&hr);
    auto* b = new RecordingRenderer(&hr);
    a->AddRef();
    b->AddRef();
    // Two input pins cannot connect, and the refusal leaves a unconnected.
    EXPECT_EQ(a->GetPin(0)->Connect(b->GetPin(0), nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(a->GetPin(0)->IsConnected());
    a->Release();
    b->Release();
}

TEST_F(DshowGraph, PauseShowsTheFirstSampleOnceAndRunRendersEveryFrameInOrder)
{
    build(10);
    control->Pause();
    OAFilterState state = -1;
    // GetState waits up to 2 s for the pause to complete.
    EXPECT_EQ(control->GetState(2000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // Paused, the renderer has been given sample 0 as its first but has rendered nothing yet.
    EXPECT_EQ(renderer->firsts(), std::vector<int>{0});
    EXPECT_TRUE(renderer->renderedIndices().empty());

    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(nextEvent(5000), EC_COMPLETE);
    // Run does not present a new first sample, and it renders all 10 in order.
    EXPECT_EQ(renderer->firsts(), std::vector<int>{0});
    EXPECT_EQ(renderer->renderedIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // One end for the graph, however long one waits.
    EXPECT_EQ(nextEvent(100), 0);
}

TEST_F(DshowGraph, EventHandleIsSetWhileEventsAreQueued)
{
    build(2);
    OAEVENT handle = 0;
    ASSERT_EQ(events->GetEventHandle(&handle), S_OK);
    auto event = reinterpret_cast<HANDLE>(handle);
    // With nothing queued, the handle is unset and a zero-wait GetEvent returns E_ABORT.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    LONG code;
    LONG_PTR p1, p2;
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);

    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0); // manual reset: still set
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Reading the only queued event resets the handle.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(DshowGraph, FramesRenderAtTheirTimeAndTwiceAsFastAtRateTwo)
{
    build(10);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(nextEvent(5000), EC_COMPLETE);
    auto normal = renderer->frames();
    ASSERT_EQ(normal.size(), 10u);
    EXPECT_EQ(timingFaults(normal, 1.0), "");
    control->Stop();

    ASSERT_EQ(seeking->SetRate(2.0), S_OK);
    double rate = 0;
    EXPECT_EQ(seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    LONGLONG zero = 0;
    // Stop leaves the position at the end, so it is put back to zero before the second run.
    ASSERT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(nextEvent(5000), EC_COMPLETE);
    auto fast = renderer->frames();
    // frames() keeps the first run's frames, so it holds 10 from each run.
    ASSERT_EQ(fast.size(), 20u);
    EXPECT_EQ(timingFaults(fast, 2.0, 10), "");
}

TEST_F(DshowGraph, RatesOutsideTheRangeAreRefused)
{
    build(2);
    for (double rate : {0.0, -1.0, 100.0})
        EXPECT_EQ(seeking->SetRate(rate), E_INVALIDARG) << rate;
}

TEST_F(DshowGraph, KeyFrameSeekStartsAtTheKeyFrameBefore)
{
    build(10);
    // The target is frame 7's time.
    LONGLONG target = 7 * kFrameTime;
    ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                    AM_SEEKING_NoPositioning),
              S_OK);
    LONGLONG current = 0;
    EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    // The position reported right after the seek is already frame 5's time, before any run.
    EXPECT_EQ(current, 5 * kFrameTime);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(nextEvent(5000), EC_COMPLETE);
    EXPECT_EQ(renderer->renderedIndices(), (std::vector<int>{5, 6, 7, 8, 9}));
}

TEST_F(DshowGraph, CurrentPositionAdvancesWithTheClock)
{
    build(25);
    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(200ms);
    LONGLONG a = 0;
    seeking->GetCurrentPosition(&a);
    std::this_thread::sleep_for(200ms);
    LONGLONG b = 0;
    seeking->GetCurrentPosition(&b);
    // After 200 ms the position must be past 0.1 s (1000000 in 100 ns units), and the next 200 ms
    // must add more than 0.1 s.
    EXPECT_GT(a, 1000000);
    EXPECT_GT(b - a, 1000000);
}

TEST_F(DshowGraph, SeekWhileRunningFlushesAndRestarts)
{
    build(25);
    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(100ms);
    LONGLONG target = 20 * kFrameTime;
    // Seeks to frame 20 about 100 ms after starting, while frames are still streaming.
    ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    ASSERT_EQ(nextEvent(5000), EC_COMPLETE);
    auto indices = renderer->renderedIndices();
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(indices.back(), 24);
    // The seek's restart must not produce a second EC_COMPLETE.
    EXPECT_EQ(nextEvent(100), 0);
}

TEST_F(DshowGraph, StopWakesARendererSleepingInRenderAndReleasesCleanly)
{
    build(10);
    renderer->sleepInRender = 200;
    ASSERT_EQ(control->Run(), S_OK);
    // Polls for up to 200 × 5 ms = 1 s until the renderer is inside its sleeping render call.
    for (int i = 0; i < 200 && !renderer->sleeping; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(control->Stop(), S_OK);
    // Stop must return while the render call is still sleeping, stop the renderer exactly once,
    // and leave the state stopped with no wait.
    EXPECT_EQ(renderer->stops.load(), 1);
    OAFilterState state = -1;
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(DshowGraph, StateChangesRacingTheStreamingThread)
{
    build(50);
    // Run, Pause, seeks and Stop are interleaved with 0 to 3 ms pauses and their results ignored;
    // only the final Stop is checked, so the test catches hangs and crashes.
    for (int i = 0; i < 20; ++i) {
        control->Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
        control->Pause();
        LONGLONG target = (i % 7) * kFrameTime;
        seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0);
        if (i % 3 == 0)
            control->Stop();
    }
    EXPECT_EQ(control->Stop(), S_OK);
}

TEST_F(DshowGraph, GetStateIsIntermediateUntilAPausedRendererHasASample)
{
    build(0); // the source ends at once: no sample ever comes, but the end of stream does
    control->Pause();
    OAFilterState state;
    // With zero frames, the end of stream alone lets the pause complete.
    EXPECT_EQ(control->GetState(1000, &state), S_OK);

    HRESULT hr = S_OK;
    auto* idle = new RecordingRenderer(&hr);
    idle->AddRef();
    auto* silent = new FrameSource(5);
    silent->AddRef();
    control->Stop();
    graph->AddFilter(idle, u"Idle");
    // A renderer that is connected but fed nothing keeps the pause incomplete.
    IPin* in = idle->GetPin(0);
    CMediaType type = rgb24Type(FrameSourcePin::kWidth, FrameSourcePin::kHeight);
    graph->AddFilter(silent, u"Silent");
    // Connected directly with an RGB24 type the size FrameSource produces.
    ASSERT_EQ(graph->ConnectDirect(&silent->pin(), in, &type), S_OK);
    // Only the renderer is paused, so the silent source sends nothing and the renderer never
    // receives a sample.
    idle->Pause();
    EXPECT_EQ(idle->GetState(50, reinterpret_cast<FILTER_STATE*>(&state)), VFW_S_STATE_INTERMEDIATE);
    idle->Stop();
    silent->Release();
    idle->Release();
}

TEST_F(DshowGraph, BasicVideoAnswersFromTheRenderersType)
{
    build(2);
    IBasicVideo* video = query<IBasicVideo>(graph, IID_IBasicVideo);
    REFTIME perFrame = 0;
    EXPECT_EQ(video->get_AvgTimePerFrame(&perFrame), S_OK);
    // The renderer's type gives 0.04 s per frame.
    EXPECT_DOUBLE_EQ(perFrame, 0.04);
    LONG width = 0;
    EXPECT_EQ(video->get_VideoWidth(&width), S_OK);
    EXPECT_EQ(width, FrameSourcePin::kWidth);
    video->Release();
    // No sound renderer in the graph: no audio interface.
    IBasicAudio* audio = nullptr;
    EXPECT_EQ(graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), E_NOINTERFACE);
}

TEST(DshowText, MultiByteToWideCharConvertsTheSystemCodePage)
{
    const char text[] = "\x83\x80\x81\x5b\x83\x72\x81\x5b.mpg"; // katakana "ムービー" in code page 932
    WCHAR wide[32];
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 32);
    // The eight bytes give four characters, plus ".mpg" and the terminator, making 9.
    ASSERT_EQ(n, 9);
    EXPECT_EQ(std::u16string(wide), u"ムービー.mpg");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 9);
    // A 4-character buffer is too small, so the call returns 0 and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

} // namespace

/*
 * Tests the memory video graph and the movie component against generated clips: choosing a graph
 * by file name or byte range, loop counting, end events, sound that cannot be decoded or played,
 * and how frame events reach listeners. Each test drives a graph the way the main loop does.
 * pumpUntil waits briefly on the graph's event handle, lets the graph process its events, then
 * drains the message queue, which is where listener and component calls arrive. The fixture
 * requires the clips and switches new graphs to run without a clock, so samples render as soon as
 * they are decoded; TearDown switches this back.
 */
#include "compat/testing/audio.h"
#include "compat/testing/movie.h"
#include "media/movie/MemoryVideoGraph.h"
#include "media/movie/MovieComponentImpl.h"
#include "platform/core/Message.h"
#include "platform/util/Report.h"
#include "tests/support/movie_clips.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::MovieClips;
using nuvo::movie::MemoryVideoGraph;
using nuvo::movie::MovieComponentImpl;
using nuvo::movie::MovieEvent;
using nuvo::movie::MovieListener;

// Dispatches until the queue reports nothing left, so messages posted by handlers during the drain
// are delivered too.
void drainMessages()
{
    while (nuvo::core::getMessageQueue()->dispatchOne()) {
    }
}

// Runs the graph's part of the main loop until the condition holds.
bool pumpUntil(MemoryVideoGraph& graph, const std::function<bool()>& done, int timeoutMs = 10000)
{
    // The timeout is checked before each round, so a condition that never holds returns false
    // after about timeoutMs rather than hanging the test.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // With an event handle, each round sleeps for at most 5 ms until the graph signals.
        // Without one, the loop polls processEvents with no wait.
        if (graph.eventHandle() != nullptr)
            WaitForSingleObject(graph.eventHandle(), 5);
        graph.processEvents();
        drainMessages();
    }
    return true;
}

// Keeps end events and frame events apart, so a test can count ends without frames mixed in.
struct Recorder : MovieListener {
    void onMovieEvent(const MovieEvent& event) override { ends.push_back(event); }
    void onMovieFrame(const MovieEvent& event) override { frames.push_back(event); }
    std::vector<MovieEvent> ends;
    std::vector<MovieEvent> frames;
};

// Exact, case-sensitive match against every filter name in the graph.
bool hasFilter(IGraphBuilder* graph, const char* name)
{
    for (const auto& n : compat::testing::movieGraphFilterNames(graph))
        if (n == name)
            return true;
    return false;
}

class MovieGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the clips every test here would fail for an unrelated reason, so SetUp stops the
        // test at once.
        ASSERT_TRUE(MovieClips::get().ok) << "the clips were not made (CTest fixture movie_clips)";
        compat::testing::setMovieGraphWithoutClock(true);
        drainMessages();
    }
    void TearDown() override { compat::testing::setMovieGraphWithoutClock(false); }
};

// Each case sets looping and a loop count, then checks whether an end event is posted, the loops
// left that it reports, and the fewest frames rendered.
TEST_F(MovieGraph, LoopCountsDecideWhenTheEndIsPosted)
{
    struct Case {
        bool looping;
        int32_t count;
        bool ends;
        int32_t loopsLeft;
        int32_t minFrames;
    };
    // Looping with 2 loops ends with 0 left after at least 30 frames. Not looping, a count of 3 is
    // ignored: the clip ends once and reports 3 left. Looping with -1 never ends, so that case
    // pumps until 35 frames and checks that no end was posted.
    const Case cases[] = {
        {true, 2, true, 0, 30},
        {false, 3, true, 3, 10},
        {true, -1, false, -1, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        MemoryVideoGraph graph;
        Recorder recorder;
        // The same listener is added twice, yet the size check below still expects a single end
        // event.
        graph.addListener(&recorder);
        graph.addListener(&recorder);
        graph.setLooping(c.looping);
        graph.setLoopCount(c.count);
        ASSERT_TRUE(graph.openFile(MovieClips::get().mpeg.c_str()));
        ASSERT_EQ(graph.control()->Run(), S_OK);
        if (c.ends) {
            ASSERT_TRUE(pumpUntil(graph, [&] { return !recorder.ends.empty(); }));
            ASSERT_EQ(recorder.ends.size(), 1u);
            EXPECT_EQ(recorder.ends[0].loopsLeft, c.loopsLeft);
            EXPECT_EQ(recorder.ends[0].graph, &graph);
            // Once the end is posted the graph holds no current frame.
            EXPECT_FALSE(graph.getCurrentFrame());
        } else {
            ASSERT_TRUE(pumpUntil(graph, [&] { return graph.renderer()->getFrameCounter() >= c.minFrames; }));
            EXPECT_TRUE(recorder.ends.empty());
            EXPECT_EQ(graph.getLoopCount(), -1);
        }
        EXPECT_GE(graph.renderer()->getFrameCounter(), c.minFrames);
        // Zero copies means every frame was shown from a buffer the renderer handed out, not
        // copied from a decoder's own memory.
        EXPECT_EQ(graph.renderer()->copiedFrames(), 0);
        // The listener is removed and the queue drained before the recorder goes out of scope, so
        // no queued call reaches a dead object.
        graph.removeListener(&recorder);
        drainMessages();
    }
}

// A byte range is opened through the stream source filter and accepted by its extension. A whole
// file is opened through the file source, whatever the case of its extension.
TEST_F(MovieGraph, StreamsAndFilesChooseTheirGraphByName)
{
    testsupport::TempDir dir;
    const std::string& clip = MovieClips::get().mpeg;
    auto size = std::filesystem::file_size(clip);
    {
        MemoryVideoGraph graph;
        ASSERT_TRUE(graph.openFileRange(clip.c_str(), 0, size, "MPG"));
        for (const char* name : {"Renderer", "StreamSourceFilter", "MPEG-I Stream Splitter", "MPEG Video Decoder"})
            EXPECT_TRUE(hasFilter(graph.builder(), name)) << name;
        // Graph times are in 100 ns units and round to the nearest millisecond: 25000000 is 2500
        // ms, 4999 is 0.4999 ms and gives 0, 5000 gives 1, and -4999 gives 0. Going the other way,
        // 1500 ms is 15000000.
        EXPECT_EQ(graph.timeToMs(25000000), 2500);
        EXPECT_EQ(graph.timeToMs(-4999), 0);
        EXPECT_EQ(graph.timeToMs(4999), 0);
        EXPECT_EQ(graph.timeToMs(5000), 1);
        EXPECT_EQ(graph.msToTime(1500), 15000000);
    }
    {
        MemoryVideoGraph graph;
        // "mp4" is refused, and the failed open leaves the graph closed, where timeToMs answers 0.
        EXPECT_FALSE(graph.openFileRange(clip.c_str(), 0, size, "mp4"));
        EXPECT_FALSE(graph.isOpen());
        EXPECT_EQ(graph.timeToMs(25000000), 0);
        EXPECT_FALSE(graph.openFileRange("/nonexistent/movie.mpg", 0, size, "mpg"));
    }
    // Includes a name with nothing before ".mpg" and one with an upper-case extension. Each is a
    // fresh copy of the clip in the temporary directory.
    for (const char* name : {"a.mpg", ".mpg", "b.MPG"}) {
        SCOPED_TRACE(name);
        auto path = dir / name;
        std::filesystem::copy_file(clip, path);
        MemoryVideoGraph graph;
        ASSERT_TRUE(graph.openFile(path.string().c_str()));
        EXPECT_TRUE(hasFilter(graph.builder(), "Source"));
        EXPECT_TRUE(hasFilter(graph.builder(), "MPEG-I Stream Splitter"));
    }
}

TEST_F(MovieGraph, StreamSourcePlaysTheClipToItsEnd)
{
    const std::string& clip = MovieClips::get().mpeg;
    // The clip inside a larger file, as a hob archive stores it.
    testsupport::TempDir dir;
    // The clip sits between 777 bytes of 'x' and 99 bytes of 'y', so it only plays if the range
    // starts at exactly 777 and holds exactly the clip's size.
    auto packed = dir / "packed.bin";
    {
        std::ofstream out(packed, std::ios::binary);
        out << std::string(777, 'x');
        std::ifstream in(clip, std::ios::binary);
        out << in.rdbuf();
        out << std::string(99, 'y');
    }
    MemoryVideoGraph graph;
    Recorder recorder;
    graph.addListener(&recorder);
    ASSERT_TRUE(graph.openFileRange(packed.string().c_str(), 777, std::filesystem::file_size(clip), "mpg"));
    ASSERT_EQ(graph.control()->Run(), S_OK);
    ASSERT_TRUE(pumpUntil(graph, [&] { return !recorder.ends.empty(); }));
    EXPECT_GE(graph.renderer()->getFrameCounter(), 10);
    EXPECT_EQ(graph.renderer()->copiedFrames(), 0);
}

// A graph without a clock renders every sample as it is decoded, sound
// included: with the sound output's clock standing still (nothing of the
// sound ever plays) the two-second clip, from a file or through the stream
// source, still plays every frame to its end.
TEST_F(MovieGraph, GraphWithoutClockEndsWithoutWaitingForTheSound)
{
    // Each pass runs once from the file and once through the stream source, with the sound
    // output's clock held still.
    const std::string& clip = MovieClips::get().longer;
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream);
        compat::testing::setManualAudioClock(true);
        MemoryVideoGraph graph;
        ASSERT_TRUE(stream ? graph.openFileRange(clip.c_str(), 0, std::filesystem::file_size(clip), "mpg")
                           : graph.openFile(clip.c_str()));
        ASSERT_TRUE(hasFilter(graph.builder(), "Sound Renderer"));
        ASSERT_EQ(graph.control()->Run(), S_OK);
        // The wait only guards against a hang; a sound renderer that waits
        // for its sound to play never ends here.
        LONG code = 0;
        // Waits on the graph's own completion instead of pumpUntil; the long timeout only bounds a
        // hang. Exactly 50 frames must be rendered.
        EXPECT_EQ(graph.events()->WaitForCompletion(60000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        EXPECT_EQ(graph.renderer()->getFrameCounter(), 50);
        // The graph is closed before the clock goes back to normal, so the sound renderer never
        // sees a moving clock in this test.
        graph.close();
        compat::testing::setManualAudioClock(false);
        drainMessages();
    }
}

// A movie whose sound cannot be decoded keeps its pictures: the hand-built
// graph leaves the sound branch out and the clip plays silently to its end.
TEST_F(MovieGraph, ClipPlaysSilentlyWhenTheAudioDecoderRefusesIt)
{
    struct Case {
        bool refuses;
        bool sound;
    };
    // When the decoder accepts, the graph gets the decoder and the sound renderer. When it
    // refuses, neither filter is in the graph.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.refuses);
        compat::testing::setMovieAudioDecoderRefuses(c.refuses);
        MemoryVideoGraph graph;
        Recorder recorder;
        graph.addListener(&recorder);
        bool opened = graph.openFile(MovieClips::get().mpeg.c_str());
        // Reset before the ASSERT, because a failing ASSERT returns early and would leave the
        // refusal on for later tests.
        compat::testing::setMovieAudioDecoderRefuses(false);
        ASSERT_TRUE(opened);
        EXPECT_EQ(hasFilter(graph.builder(), "MPEG Audio Decoder"), c.sound);
        EXPECT_EQ(hasFilter(graph.builder(), "Sound Renderer"), c.sound);
        if (!c.sound) {
            // Clears any earlier capture before capturing starts, so only sound from this clip is
            // checked.
            compat::testing::takeAudioCapture();
            compat::testing::setAudioCapture(true);
        }
        ASSERT_EQ(graph.control()->Run(), S_OK);
        bool ended = pumpUntil(graph, [&] { return !recorder.ends.empty(); });
        // Capture is stopped and taken before the ASSERT, for the same reason: a failure must not
        // leave it running.
        compat::testing::setAudioCapture(false);
        std::vector<int16_t> heard = compat::testing::takeAudioCapture();
        ASSERT_TRUE(ended);
        EXPECT_GE(graph.renderer()->getFrameCounter(), 10);
        if (!c.sound) {
            // In a silent graph, every captured sample must be zero.
            for (int16_t sample : heard)
                ASSERT_EQ(sample, 0);
        }
        graph.removeListener(&recorder);
        drainMessages();
    }
}

// Collects every text written to the report, in order.
class ReportCapture : public nuvo::util::Output {
public:
    void write(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// A movie whose sound cannot be played says so in the log once, naming the
// movie, whichever way its graph was built; a movie that is heard, or has no
// sound, says nothing.
TEST_F(MovieGraph, SoundThatCannotBePlayedIsReported)
{
    const MovieClips& clips = MovieClips::get();
    struct Case {
        const char* what;
        const std::string* clip;
        bool range;
        bool refuses;
        bool reported;
    };
    const Case cases[] = {
        {"MPEG file, decoder refuses", &clips.mpeg, false, true, true},
        {"MPEG in a file range, decoder refuses", &clips.mpeg, true, true, true},
        {"AVI file, decoder refuses", &clips.avi, false, true, true},
        {"AVI in a file range, decoder refuses", &clips.avi, true, true, true},
        {"MPEG file heard", &clips.mpeg, false, false, false},
        {"AVI file heard", &clips.avi, false, false, false},
        {"silent MPEG file", &clips.silent, false, false, false},
        {"silent MPEG file, decoder refuses", &clips.silent, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the record of texts already reported once, so each case can report again.
        nuvo::util::forgetReportedOnce();
        auto capture = boost::make_shared<ReportCapture>();
        nuvo::util::addReportOutput("movie test", capture, 4);
        compat::testing::setMovieAudioDecoderRefuses(c.refuses);
        // The last three characters of the path, for example "mpg", serve as the range's
        // extension.
        const std::string extension = c.clip->substr(c.clip->size() - 3);
        auto play = [&] {
            MemoryVideoGraph graph;
            return c.range ? graph.openFileRange(c.clip->c_str(), 0, std::filesystem::file_size(*c.clip),
                                                 extension.c_str())
                           : graph.openFile(c.clip->c_str());
        };
        // Played again, the movie says nothing new.
        const bool opened = play() && play();
        compat::testing::setMovieAudioDecoderRefuses(false);
        auto& outputs = nuvo::util::getReportOutputs();
        // The capture output is removed by its index before any ASSERT, so a failing case cannot
        // leave it attached to later cases.
        outputs.erase(outputs.begin() + static_cast<long>(nuvo::util::findReportOutput("movie test")));
        ASSERT_TRUE(opened);
        bool reported = false;
        for (const std::string& text : capture->texts)
            if (text.find("The movie's sound cannot be played:") != std::string::npos &&
                text.find(*c.clip) != std::string::npos)
                reported = true;
        EXPECT_EQ(reported, c.reported);
        // One text when reported, even though the movie was opened twice; none otherwise.
        EXPECT_EQ(capture->texts.size(), c.reported ? 1u : 0u);
    }
}

// Two clearFrame calls queue two frame events. One processEvents must deliver only the later one,
// carrying the counter value read after the second clear.
TEST_F(MovieGraph, OnlyTheNewestQueuedFrameEventReachesListeners)
{
    MemoryVideoGraph graph;
    Recorder recorder;
    graph.addListener(&recorder);
    ASSERT_TRUE(graph.openFile(MovieClips::get().mpeg.c_str()));
    graph.clearFrame();
    graph.clearFrame();
    int32_t newest = graph.renderer()->getFrameCounter();
    graph.processEvents();
    drainMessages();
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_EQ(recorder.frames[0].frameNumber, newest);
    EXPECT_EQ(recorder.frames[0].kind, MovieEvent::kFrame);
}

// Records each image the component is handed, and counts the calls through an optional shared
// counter that outlives the component.
class TestComponent : public MovieComponentImpl {
public:
    explicit TestComponent(int* calls = nullptr) : calls_(calls) {}
    void setFrameImage(const boost::shared_ptr<nuvo::image::Image>& image) override
    {
        images.push_back(image);
        if (calls_ != nullptr)
            ++*calls_;
    }
    std::vector<boost::shared_ptr<nuvo::image::Image>> images;

private:
    int* calls_;
};

TEST_F(MovieGraph, ComponentShowsFramesInPlaceAndDropsStaleOnes)
{
    TestComponent component;
    EXPECT_EQ(component.getState(), 0);
    EXPECT_EQ(component.getPosition(), 0);
    // Before anything is open, the state and position are 0 and seeking fails.
    EXPECT_FALSE(component.setPosition(100));
    ASSERT_TRUE(component.openFile(MovieClips::get().longer.c_str()));
    component.images.clear();
    // Pausing is enough to render and show a first frame. Images from opening are cleared first,
    // so the pump waits for this one.
    ASSERT_EQ(component.graph().control()->Pause(), S_OK);
    ASSERT_TRUE(pumpUntil(component.graph(), [&] { return !component.images.empty(); }));
    EXPECT_EQ(component.getState(), 1);
    auto image = component.images.back();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 48);
    EXPECT_EQ(image.get(), component.frameImage().get());
    // The image reads the frame's own memory.
    auto frame = component.graph().getCurrentFrame();
    // The image points at the frame's first row, so it shares the frame's memory instead of
    // holding a copy.
    EXPECT_EQ(image->getPixelAddress(0, 0), frame->firstRow);

    // An event for an older frame does nothing.
    MovieEvent stale;
    stale.kind = MovieEvent::kFrame;
    // One less than the shown frame's number, so the component must ignore it.
    stale.frameNumber = frame->frameNumber - 1;
    size_t shown = component.images.size();
    component.onMovieFrame(stale);
    EXPECT_EQ(component.images.size(), shown);

    EXPECT_TRUE(component.setPosition(1000));
    // After a seek to 1000 ms, the stop position is at least 1900 ms.
    EXPECT_GE(component.getStopPosition(), 1900);
    ASSERT_TRUE(component.stop());
    EXPECT_EQ(component.getState(), 0);
    // Stopping leads to a null image being set, and the component then holds no frame image.
    ASSERT_TRUE(pumpUntil(component.graph(), [&] { return !component.images.back(); }));
    EXPECT_FALSE(component.frameImage());
}

TEST_F(MovieGraph, DestroyedComponentNeverGetsItsQueuedMessage)
{
    int calls = 0;
    auto* component = new TestComponent(&calls);
    ASSERT_TRUE(component->openFile(MovieClips::get().mpeg.c_str()));
    component->graph().clearFrame();
    // The frame message is now in the queue but has not yet been dispatched.
    component->graph().processEvents(); // posts the frame message
    int before = calls;
    delete component;
    drainMessages();
    // Deleting the component must leave its queued message with nothing to call, so the count
    // stays where it was.
    EXPECT_EQ(calls, before);
}

} // namespace

namespace {

// Open, run, seek and close again and again while frames arrive; for the
// thread checkers more than for the results.
TEST_F(MovieGraph, OpenSeekCloseCycles)
{
    TestComponent component;
    // Even cycles open the file and odd cycles open it as a byte range. Each cycle seeks to 200 ×
    // (cycle + seek) ms, up to 2000 ms. Cycles 2 and 5 stop before closing.
    for (int cycle = 0; cycle < 6; ++cycle) {
        SCOPED_TRACE(cycle);
        bool opened = cycle % 2 == 0
                          ? component.openFile(MovieClips::get().longer.c_str())
                          : component.openFileRange(MovieClips::get().longer.c_str(), 0,
                                                    std::filesystem::file_size(MovieClips::get().longer), "mpg");
        ASSERT_TRUE(opened);
        ASSERT_EQ(component.graph().control()->Run(), S_OK);
        for (int seek = 0; seek < 3; ++seek) {
            int32_t before = component.graph().renderer()->getFrameCounter();
            // The result is ignored. If frames stall within the 2 s limit, the seek still runs.
            pumpUntil(component.graph(), [&] { return component.graph().renderer()->getFrameCounter() > before + 2; },
                      2000);
            EXPECT_TRUE(component.setPosition(200 * (cycle + seek)));
            // A frame may be missing right after a seek; it is checked only when present.
            if (auto frame = component.graph().getCurrentFrame()) {
                EXPECT_EQ(frame->width, 64);
            }
        }
        if (cycle % 3 == 2)
            component.stop();
        component.close();
        EXPECT_FALSE(component.frameImage());
    }
}

} // namespace

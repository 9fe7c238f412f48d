// Sound in the movie graph: the audio decoder and the sound renderer, heard
// through the sound output's capture.
#include "compat/dsound/dsound.h"
#include "compat/testing/audio.h"
#include "tests/compat/dshow_clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace dshow_test;

constexpr double kOutputRate = 44100.0;

struct Heard {
    int peakLeft = 0;
    int peakRight = 0;
    double crossingsPerSecond = 0; // of the left side, over the stretches where it sounds
};

// The pitch is judged over 10 ms blocks that sound throughout, so that the
// codec's fade in and out and any gap (a starved buffer on a busy machine)
// do not count.
Heard listen(const std::vector<int16_t>& stereo)
{
    Heard heard;
    size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        heard.peakLeft = std::max(heard.peakLeft, std::abs(static_cast<int>(stereo[i * 2])));
        heard.peakRight = std::max(heard.peakRight, std::abs(static_cast<int>(stereo[i * 2 + 1])));
    }
    if (heard.peakLeft == 0)
        return heard;
    constexpr size_t kBlock = 441;
    long long crossings = 0;
    size_t sounding = 0;
    for (size_t block = 0; block + kBlock <= frames; block += kBlock) {
        // A block sounds when each quarter of it reaches half the peak.
        bool sounds = true;
        for (size_t q = 0; q < 4 && sounds; ++q) {
            int peak = 0;
            for (size_t i = block + q * kBlock / 4; i < block + (q + 1) * kBlock / 4; ++i)
                peak = std::max(peak, std::abs(static_cast<int>(stereo[i * 2])));
            sounds = peak * 2 >= heard.peakLeft;
        }
        if (!sounds)
            continue;
        sounding += kBlock;
        for (size_t i = block + 1; i < block + kBlock; ++i)
            if ((stereo[i * 2] < 0) != (stereo[(i - 1) * 2] < 0))
                ++crossings;
    }
    if (sounding > 0)
        heard.crossingsPerSecond = static_cast<double>(crossings) * kOutputRate / static_cast<double>(sounding);
    return heard;
}

class DshowAudio : public ClipGraph {
protected:
    void TearDown() override
    {
        ClipGraph::TearDown();
        compat::testing::setAudioCapture(false);
        compat::testing::setMovieAudioDecoderRefuses(false);
        compat::testing::setAudioOpenFails(false);
    }

    IBasicAudio* basicAudio()
    {
        IBasicAudio* audio = nullptr;
        graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
        return audio;
    }

    // Source, splitter, audio decoder and a sound renderer, connected by hand:
    // nothing holds the sound back behind the pictures.
    void buildSoundOnly(const std::string& path)
    {
        IBaseFilter* source = nullptr;
        ASSERT_EQ(graph->AddSourceFilter(wide(path).c_str(), u"Source", &source), S_OK);
        auto* splitter = create<IBaseFilter>(CLSID_MPEG1Splitter);
        auto* decoder = create<IBaseFilter>(CLSID_CMpegAudioCodec);
        auto* sound = create<IBaseFilter>(CLSID_DSoundRender);
        ASSERT_EQ(graph->AddFilter(splitter, u"MPEG-I Stream Splitter"), S_OK);
        ASSERT_EQ(graph->AddFilter(decoder, u"MPEG Audio Decoder"), S_OK);
        ASSERT_EQ(graph->AddFilter(sound, u"Sound Renderer"), S_OK);
        // The splitter's pins exist once its input is connected: one link at a time.
        auto link = [&](IBaseFilter* from, int skip, IBaseFilter* to) {
            IPin* out = pinOf(from, PINDIR_OUTPUT, skip);
            IPin* in = pinOf(to, PINDIR_INPUT);
            EXPECT_TRUE(out != nullptr && in != nullptr && graph->Connect(out, in) == S_OK);
            for (IPin* pin : {out, in})
                if (pin != nullptr)
                    pin->Release();
        };
        link(source, 0, splitter);
        link(splitter, 1, decoder); // the sound pin comes after the video pin
        link(decoder, 0, sound);
        source->Release();
        splitter->Release();
        decoder->Release();
        sound->Release();
    }

    // Runs the graph to its end with the capture on; what the output played.
    std::vector<int16_t> playAndCapture()
    {
        compat::testing::takeAudioCapture();
        compat::testing::setAudioCapture(true);
        EXPECT_EQ(control->Run(), S_OK);
        EXPECT_TRUE(waitComplete(10000));
        control->Stop();
        compat::testing::setAudioCapture(false);
        return compat::testing::takeAudioCapture();
    }
};

// Every container's sound reaches a sound renderer through the audio decoder,
// its pictures the renderer already in the graph, and the end comes once.
TEST_F(DshowAudio, RenderFileSendsTheSoundToASoundRendererInEveryContainer)
{
    const std::string* clips[] = {&MovieClips::get().mpeg, &MovieClips::get().avi, &MovieClips::get().mov};
    for (const std::string* clip : clips) {
        SCOPED_TRACE(*clip);
        TearDown();
        SetUp();
        ASSERT_EQ(renderFile(*clip), S_OK);
        EXPECT_TRUE(hasFilter("MPEG Audio Decoder"));
        EXPECT_TRUE(hasFilter("Sound Renderer"));
        IBasicAudio* audio = basicAudio();
        ASSERT_NE(audio, nullptr);
        audio->Release();
        ASSERT_EQ(control->Run(), S_OK);
        EXPECT_TRUE(waitComplete(10000));
        EXPECT_EQ(nextEvent(300), 0) << "one EC_COMPLETE per end";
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
}

TEST_F(DshowAudio, EachEndGivesOneCompleteWithSoundAndPictures)
{
    ASSERT_EQ(renderFile(MovieClips::get().mpeg), S_OK);
    for (int end = 0; end < 2; ++end) {
        LONGLONG zero = 0;
        ASSERT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                  S_OK);
        ASSERT_EQ(control->Run(), S_OK);
        EXPECT_TRUE(waitComplete(10000)) << end;
        EXPECT_EQ(nextEvent(300), 0) << end;
        control->Stop();
    }
}

TEST_F(DshowAudio, AClipWithoutSoundHasNoSoundRendererNorBasicAudio)
{
    ASSERT_EQ(renderFile(MovieClips::get().silent), S_OK);
    EXPECT_FALSE(hasFilter("Sound Renderer"));
    EXPECT_EQ(basicAudio(), nullptr);
    IBasicAudio* audio = nullptr;
    EXPECT_EQ(graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), E_NOINTERFACE);
}

// Sound that cannot be rendered is dropped: the pictures still play.
TEST_F(DshowAudio, SoundThatCannotBeRenderedLeavesAPartialRenderThatPlays)
{
    struct Case {
        const char* what;
        void (*setUp)();
    };
    const Case cases[] = {
        {"the audio decoder refuses its input", [] { compat::testing::setMovieAudioDecoderRefuses(true); }},
        {"the sound output cannot be opened", [] { compat::testing::setAudioOpenFails(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.setUp();
        EXPECT_EQ(renderFile(MovieClips::get().mpeg), VFW_S_PARTIAL_RENDER);
        EXPECT_FALSE(hasFilter("MPEG Audio Decoder"));
        EXPECT_FALSE(hasFilter("Sound Renderer"));
        EXPECT_EQ(basicAudio(), nullptr);
        ASSERT_EQ(control->Run(), S_OK);
        EXPECT_TRUE(waitComplete(10000));
        EXPECT_EQ(renderer->frames().size(), 10u);
    }
}

TEST_F(DshowAudio, TheToneIsHeardAtItsPitch)
{
    buildSoundOnly(MovieClips::get().large);
    Heard heard = listen(playAndCapture());
    EXPECT_GT(heard.peakLeft, 1000);
    EXPECT_GT(heard.peakRight, 1000);
    // A 440 Hz tone crosses zero 880 times a second.
    EXPECT_NEAR(heard.crossingsPerSecond, 880.0, 44.0);
}

// The sound of an AVI is heard whatever its coding: ADPCM, for one, cannot
// be decoded without the block size and bits per sample the container gives.
TEST_F(DshowAudio, EverySoundCodingOfAnAviIsHeard)
{
    const std::pair<const char*, const std::string*> clips[] = {
        {"PCM", &MovieClips::get().avi},
        {"IMA ADPCM", &MovieClips::get().ima},
        {"Microsoft ADPCM", &MovieClips::get().msadpcm},
    };
    for (const auto& [coding, clip] : clips) {
        SCOPED_TRACE(coding);
        TearDown();
        SetUp();
        ASSERT_EQ(renderFile(*clip), S_OK);
        EXPECT_TRUE(hasFilter("Sound Renderer"));
        Heard heard = listen(playAndCapture());
        EXPECT_GT(heard.peakLeft, 1000);
        EXPECT_NEAR(heard.crossingsPerSecond, 880.0, 44.0);
    }
}

// Pausing cues every renderer: the picture renderer holds its first picture
// and the sound renderer its first sound. In these MPEG files the pictures
// come well ahead of their sound (the first second of pictures before any
// sound): a renderer holding its picture must not keep the sound from
// arriving, at the start or after a seek, or the state wait runs into its
// time-out.
TEST_F(DshowAudio, PauseCuesPicturesAndSoundWhereverPlayingStarts)
{
    struct Case {
        const std::string* clip;
        int frame;
    };
    const Case cases[] = {
        {&MovieClips::get().longer, 0},
        {&MovieClips::get().longer, 25},
        {&MovieClips::get().large, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.clip + " at frame " + std::to_string(c.frame));
        TearDown();
        SetUp();
        ASSERT_EQ(renderFile(*c.clip), S_OK);
        ASSERT_TRUE(hasFilter("Sound Renderer"));
        LONGLONG target = c.frame * 400000LL;
        ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                        AM_SEEKING_NoPositioning),
                  S_OK);
        const int timeouts = compat::testing::movieGraphStateTimeouts();
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        OAFilterState state = -1;
        EXPECT_EQ(control->GetState(static_cast<LONG>(INFINITE), &state), S_OK);
        EXPECT_EQ(state, State_Paused);
        ASSERT_EQ(control->Run(), S_OK);
        EXPECT_EQ(compat::testing::movieGraphStateTimeouts(), timeouts);
        EXPECT_TRUE(waitComplete(10000));
        // Playing starts at the place sought (the MPEG packets carry their
        // decoding times: the picture after it may come first).
        auto frames = renderer->frames();
        ASSERT_FALSE(frames.empty());
        int first = -1;
        for (int n = c.frame; n <= c.frame + 1; ++n) {
            BYTE r, g, b;
            frameColour(n, r, g, b);
            if (std::abs(frames[0].meanR - r) <= 8 && std::abs(frames[0].meanG - g) <= 8 &&
                std::abs(frames[0].meanB - b) <= 8)
                first = n;
        }
        EXPECT_NE(first, -1);
    }
}

TEST_F(DshowAudio, VolumeAndBalanceReachTheOutput)
{
    struct Case {
        LONG volume;
        LONG balance;
        bool leftHeard;
        bool rightHeard;
    };
    const Case cases[] = {
        {-10000, 0, false, false},
        {0, 10000, false, true},
        {0, -10000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " balance " << c.balance);
        TearDown();
        SetUp();
        buildSoundOnly(MovieClips::get().mpeg);
        IBasicAudio* audio = basicAudio();
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->put_Volume(c.volume), S_OK);
        EXPECT_EQ(audio->put_Balance(c.balance), S_OK);
        LONG volume = 1, balance = 1;
        EXPECT_EQ(audio->get_Volume(&volume), S_OK);
        EXPECT_EQ(audio->get_Balance(&balance), S_OK);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(balance, c.balance);
        audio->Release();
        Heard heard = listen(playAndCapture());
        EXPECT_EQ(heard.peakLeft > 1000, c.leftHeard) << heard.peakLeft;
        EXPECT_EQ(heard.peakRight > 1000, c.rightHeard) << heard.peakRight;
        if (!c.leftHeard) {
            EXPECT_EQ(heard.peakLeft, 0);
        }
        if (!c.rightHeard) {
            EXPECT_EQ(heard.peakRight, 0);
        }
    }
}

TEST_F(DshowAudio, VolumeAndBalanceOutsideTheirRangesAreRefused)
{
    ASSERT_EQ(renderFile(MovieClips::get().mpeg), S_OK);
    IBasicAudio* audio = basicAudio();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(audio->put_Balance(10001), E_INVALIDARG);
    EXPECT_EQ(audio->put_Balance(-10001), E_INVALIDARG);
    LONG volume = 1;
    EXPECT_EQ(audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, 0);
    audio->Release();
}

// The sound renderer is the graph's clock: the video renderer is given it.
TEST_F(DshowAudio, TheSoundRendererIsTheGraphsClock)
{
    ASSERT_EQ(renderFile(MovieClips::get().mpeg), S_OK);
    IBaseFilter* sound = nullptr;
    ASSERT_EQ(graph->FindFilterByName(u"Sound Renderer", &sound), S_OK);
    IReferenceClock* soundClock = nullptr;
    ASSERT_EQ(sound->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&soundClock)), S_OK);
    ASSERT_EQ(control->Pause(), S_OK);
    IReferenceClock* used = nullptr;
    ASSERT_EQ(renderer->GetSyncSource(&used), S_OK);
    EXPECT_EQ(used, soundClock);
    ASSERT_EQ(control->Run(), S_OK);
    REFERENCE_TIME first = 0, second = 0;
    soundClock->GetTime(&first);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    soundClock->GetTime(&second);
    // The clock runs while the sound plays: 200 ms, give or take a mixer period or two.
    EXPECT_NEAR(static_cast<double>(second - first), 2000000.0, 800000.0);
    EXPECT_TRUE(waitComplete(10000));
    if (used != nullptr)
        used->Release();
    soundClock->Release();
    sound->Release();
}

// The rate is followed by the buffer frequency: the tone is heard an octave up.
TEST_F(DshowAudio, RateTwoPlaysTheSoundAnOctaveUp)
{
    buildSoundOnly(MovieClips::get().large);
    ASSERT_EQ(seeking->SetRate(2.0), S_OK);
    Heard heard = listen(playAndCapture());
    EXPECT_NEAR(heard.crossingsPerSecond, 1760.0, 88.0);
}

TEST_F(DshowAudio, RatesTheBufferFrequencyCannotFollowAreRefused)
{
    ASSERT_EQ(renderFile(MovieClips::get().mpeg), S_OK);
    // 44100 Hz sound: the output plays 100 Hz to 100 kHz.
    EXPECT_EQ(seeking->SetRate(3.0), E_INVALIDARG);
    EXPECT_EQ(seeking->SetRate(0.001), E_INVALIDARG);
    EXPECT_EQ(seeking->SetRate(2.0), S_OK);
    double rate = 0;
    EXPECT_EQ(seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
}

TEST_F(DshowAudio, WithoutSoundTheRateIsLimitedByTheGraphAlone)
{
    ASSERT_EQ(renderFile(MovieClips::get().silent), S_OK);
    EXPECT_EQ(seeking->SetRate(3.0), S_OK);
}

} // namespace

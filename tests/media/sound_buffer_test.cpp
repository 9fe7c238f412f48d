/*
 * Tests streamed and static sound buffers on a device whose audio clock the test advances by hand
 * and whose mixed output it captures. Sounds come from a one-entry war archive written to a temp
 * dir, or from FakeReader, whose stated length can exceed its data. Every frame encodes its own
 * index, so capturedFrames shows which frames played and in what order. mixStream advances the
 * clock one period at a time. After each period it waits until the buffer's worker has taken every
 * notification the played bytes should have reached, which keeps refills in step with the mixer.
 * Further tests cover pitch, silence fill, creation failures, volume and pan, and pooled-thread
 * reuse.
 */
#include "compat/testing/audio.h"
#include "media/sound/DirectSound.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/PooledThread.h"
#include "media/sound/SoundBuffer.h"
#include "media/sound/WarFileReader.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nuvo::dsound::PcmFormat;
using nuvo::dsound::StaticSoundBuffer;
using nuvo::dsound::StreamSoundBuffer;
using nuvo::dsound::WaveReader;

// Polls a condition for up to five seconds.
template <class F>
bool eventually(F condition)
{
    // The 200 µs poll keeps waits short while the worker thread catches up. The test fails only if
    // the condition stays false for 5 s.
    auto until = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// A reader of made-up PCM whose length may promise more than it delivers.
class FakeReader : public WaveReader {
public:
    FakeReader(PcmFormat format, int32_t length, std::vector<uint8_t> data)
        : format_(format), length_(length), data_(std::move(data))
    {
    }
    void close() override {}
    bool isOpen() const override { return true; }
    // Copies whatever is left, up to the request. At the end it still succeeds, reporting 0 bytes.
    // reads counts every call, so a test can prove none happened.
    bool read(void* buffer, uint32_t bytes, int32_t* bytesRead) override
    {
        ++reads;
        size_t n = std::min<size_t>(bytes, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        *bytesRead = static_cast<int32_t>(n);
        return true;
    }
    bool seek(int32_t frame) override
    {
        // Seeking past the data lands at its end and still succeeds. Any length promised beyond
        // the data is never delivered.
        position_ = std::min<size_t>(static_cast<size_t>(frame) * format_.blockAlign, data_.size());
        return true;
    }
    int32_t tell() override { return static_cast<int32_t>(position_ / format_.blockAlign); }
    bool isEnd() override { return position_ == data_.size(); }
    PcmFormat getFormat() const override { return format_; }
    int32_t getLength() const override { return length_; }
    int32_t getLoopStart() const override { return 0; }
    int32_t getLoopEnd() const override { return length_; }
    int32_t getLoopCount() const override { return loopCount; }
    bool isStreamPreferred() const override { return false; }

    int32_t loopCount = 0;
    int reads = 0;

private:
    PcmFormat format_;
    int32_t length_;
    std::vector<uint8_t> data_;
    size_t position_ = 0;
};

// Builds integer PCM (tag 1). Example: 2 channels of 16 bits gives blockAlign 4 and 44100 * 4 =
// 176400 bytes a second.
PcmFormat pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return PcmFormat{1, channels, rate, rate * align, align, bits};
}

class SoundBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Audio opening is allowed before the device is created. Manual clock and capture are
        // switched on only afterwards, and the final take discards any output captured so far.
        compat::testing::setAudioOpenFails(false);
        ASSERT_TRUE(device.create(nullptr));
        ASSERT_TRUE(device.setPrimaryFormat());
        compat::testing::setManualAudioClock(true);
        compat::testing::setAudioCapture(true);
        compat::testing::takeAudioCapture();
    }
    void TearDown() override
    {
        compat::testing::setAudioCapture(false);
        compat::testing::takeAudioCapture();
        compat::testing::setManualAudioClock(false);
    }

    // A war archive of one PCM sound, opened as a reader.
    std::shared_ptr<WaveReader> warSound(uint32_t frames, uint16_t channels, uint16_t bits, uint32_t loopStart,
                                         uint32_t loopEnd, int32_t loopCount)
    {
        testsupport::WarSpec war;
        testsupport::WarSound s;
        s.format = testsupport::pcmFormatBody(channels, 44100, bits);
        s.data = testsupport::indexedPcm(frames, channels, bits);
        s.loopStart = loopStart;
        s.loopEnd = loopEnd;
        s.loopCount = loopCount;
        // Flags 1 marks the entry as preferring streaming, as the war reader test checks with
        // isStreamPreferred.
        s.flags = 1;
        war.sounds.push_back(s);
        testsupport::writeFile(dir / "s.war", testsupport::warArchive(war));
        auto reader = std::make_shared<nuvo::dsound::WarFileReader>();
        EXPECT_TRUE(reader->open((dir / "s.war").string(), 0));
        return reader;
    }

    // Notifications of a stream buffer reached after `played` bytes.
    static uint32_t notificationsAt(const StreamSoundBuffer& b, uint64_t played)
    {
        // A lap of the buffer raises 8 notifications: one at each block boundary k * blockBytes
        // for k 1..7, and one at the last byte, bufferBytes - 1. Example with block 66152 and
        // buffer 529216: 529212 bytes gives 7, and 529216 gives 1 lap, which is 8.
        uint64_t laps = played / b.bufferBytes();
        uint64_t rest = played % b.bufferBytes();
        uint32_t n = static_cast<uint32_t>(laps * 8);
        for (uint32_t k = 1; k < 8; ++k)
            n += rest >= uint64_t{k} * b.blockBytes();
        n += rest >= b.bufferBytes() - 1;
        return n;
    }

    // Mixes frames of a 44.1 kHz stream in periods, letting the worker take
    // every notification before the mixer goes on.
    void mixStream(StreamSoundBuffer& b, uint32_t frames, uint32_t blockAlign)
    {
        uint32_t period = compat::testing::audioPeriodFrames();
        while (frames > 0) {
            uint32_t n = std::min(frames, period);
            // Playing is sampled before the period is mixed, so bytes count only while the buffer
            // was playing. Once the worker stops the buffer, the expected count stops rising.
            bool playing = b.isPlaying();
            ASSERT_TRUE(compat::testing::mixAudioFrames(n));
            frames -= n;
            if (playing)
                played_ += uint64_t{n} * blockAlign;
            uint32_t expected = notificationsAt(b, played_);
            // The wait also ends once the worker has finished, because no more notifications will
            // be taken then.
            ASSERT_TRUE(eventually([&] { return b.notificationsTaken() >= expected || !b.isWorkerRunning(); }));
        }
    }

    // The frame indices carried by the captured 16-bit stereo output.
    static std::vector<uint32_t> capturedFrames()
    {
        std::vector<int16_t> samples = compat::testing::takeAudioCapture();
        std::vector<uint32_t> frames;
        // The capture is interleaved 16-bit stereo. frameOf recovers the frame index from each
        // left/right pair.
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
            frames.push_back(testsupport::frameOf(samples[i], samples[i + 1]));
        return frames;
    }

    nuvo::dsound::DirectSound device;
    testsupport::TempDir dir;
    uint64_t played_ = 0;
};

TEST_F(SoundBufferTest, StreamGeometryAndNotifications)
{
    auto reader = warSound(300000, 2, 16, 0, 0, 0);
    StreamSoundBuffer b;
    ASSERT_TRUE(b.create(device, reader));
    // A block is 16538 frames of 4 bytes, and the buffer holds 8 blocks: 132304 frames.
    EXPECT_EQ(b.blockBytes(), 66152u);
    EXPECT_EQ(b.bufferBytes(), 529216u);
    ASSERT_TRUE(b.play());
    // 16537 frames is 66148 bytes, 4 short of the first block boundary, so nothing has fired yet.
    mixStream(b, 66152 / 4 - 1, 4);
    EXPECT_EQ(b.notificationsTaken(), 0u);
    mixStream(b, 1, 4);
    EXPECT_EQ(b.notificationsTaken(), 1u);
    mixStream(b, 529215 / 4 - 66152 / 4, 4); // one byte short of the last position
    EXPECT_EQ(b.notificationsTaken(), 7u);
    mixStream(b, 1, 4);
    EXPECT_EQ(b.notificationsTaken(), 8u);

    // The whole sound comes out in order, then the worker stops the buffer.
    mixStream(b, 300000 + 8 * 16538 - 132304, 4);
    std::vector<uint32_t> frames = capturedFrames();
    ASSERT_GE(frames.size(), 300000u);
    for (uint32_t i = 0; i < 300000; ++i)
        ASSERT_EQ(frames[i], i) << "frame " << i;
    for (size_t i = 300000; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], 0u) << "frame " << i;
    EXPECT_FALSE(b.isPlaying());
    EXPECT_FALSE(b.isWorkerRunning());

    // Play starts a new job after the old one ended.
    compat::testing::takeAudioCapture();
    played_ = 0;
    ASSERT_TRUE(b.play());
    EXPECT_TRUE(b.isWorkerRunning());
    mixStream(b, 20000, 4);
    frames = capturedFrames();
    ASSERT_EQ(frames.size(), 20000u);
    EXPECT_EQ(frames[19999], 19999u);
}

// Loop 1000..5000 with count 2 plays frames 0..4999, then the section twice more, then 5000..7999.
// That is 16000 frames, followed by silence within the 40000 mixed.
TEST_F(SoundBufferTest, LoopSectionPlaysCountMoreTimesThenTheTail)
{
    auto reader = warSound(8000, 2, 16, 1000, 5000, 2);
    StreamSoundBuffer b;
    ASSERT_TRUE(b.create(device, reader));
    ASSERT_TRUE(b.play());
    mixStream(b, 40000, 4);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 5000; ++i)
        expected.push_back(i);
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 1000; i < 5000; ++i)
            expected.push_back(i);
    for (uint32_t i = 5000; i < 8000; ++i)
        expected.push_back(i);
    std::vector<uint32_t> frames = capturedFrames();
    ASSERT_GE(frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(frames[i], expected[i]) << "frame " << i;
    for (size_t i = expected.size(); i < frames.size(); ++i)
        ASSERT_EQ(frames[i], 0u) << "frame " << i;
    EXPECT_TRUE(eventually([&] { return !b.isPlaying(); }));
}

// A reader whose data ends before the length it stated (a damaged or
// estimated length): the stream plays what came and stops, as at its length.
TEST_F(SoundBufferTest, StreamWhoseDataEndsBeforeItsLengthStopsThere)
{
    std::string pcmData = testsupport::indexedPcm(150000, 2, 16);
    auto reader = std::make_shared<FakeReader>(pcm(2, 44100, 16), 400000,
                                               std::vector<uint8_t>(pcmData.begin(), pcmData.end()));
    StreamSoundBuffer b;
    ASSERT_TRUE(b.create(device, reader));
    ASSERT_TRUE(b.play());
    // The reader states 400000 frames but delivers 150000. Two blocks beyond them are mixed, so
    // the worker sees the data end and stops.
    mixStream(b, 150000 + 2 * 16538, 4);
    std::vector<uint32_t> frames = capturedFrames();
    ASSERT_GE(frames.size(), 150000u);
    for (uint32_t i = 0; i < 150000; ++i)
        ASSERT_EQ(frames[i], i) << "frame " << i;
    EXPECT_TRUE(eventually([&] { return !b.isPlaying() && !b.isWorkerRunning(); }));
    // Played again, it plays whole again.
    compat::testing::takeAudioCapture();
    played_ = 0;
    ASSERT_TRUE(b.play());
    mixStream(b, 1000, 4);
    frames = capturedFrames();
    ASSERT_EQ(frames.size(), 1000u);
    EXPECT_EQ(frames[999], 999u);
    EXPECT_TRUE(b.isPlaying());
}

TEST_F(SoundBufferTest, EndlessCountWithAnEmptySectionPlaysSilenceUntilStopped)
{
    // Loop start at the end: the loop end becomes the length, so the section is empty.
    auto reader = warSound(8000, 2, 16, 8000, 0, -1);
    StreamSoundBuffer b;
    ASSERT_TRUE(b.create(device, reader));
    ASSERT_TRUE(b.play());
    // Two full buffer laps past the 8000-frame sound. With an endless count and an empty section,
    // the buffer plays silence and keeps running until stop is called.
    mixStream(b, 2 * 132304 + 1000, 4);
    std::vector<uint32_t> frames = capturedFrames();
    for (uint32_t i = 0; i < 8000; ++i)
        ASSERT_EQ(frames[i], i);
    for (size_t i = 8000; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], 0u) << "frame " << i;
    EXPECT_TRUE(b.isPlaying());
    EXPECT_TRUE(b.isWorkerRunning());
    EXPECT_TRUE(b.stop());
}

TEST_F(SoundBufferTest, EightBitStreamEndingMidBlockIsPaddedWithSilence)
{
    // 8-bit mono has blockAlign 1. The 20000 frames end partway through a block, and the rest is
    // filled with silence.
    auto reader = warSound(20000, 1, 8, 0, 0, 0);
    StreamSoundBuffer b;
    ASSERT_TRUE(b.create(device, reader));
    ASSERT_TRUE(b.play());
    mixStream(b, 40000, 1);
    std::vector<int16_t> samples = compat::testing::takeAudioCapture();
    // Capture is always 16-bit stereo, so 40000 frames give 80000 samples. Neighbouring frames
    // differ because each carries its index, and everything from frame 20000 on must be zero.
    ASSERT_EQ(samples.size(), 80000u);
    for (uint32_t i = 1; i < 20000; ++i)
        ASSERT_NE(samples[2 * i], samples[2 * i - 2]) << "frame " << i;
    for (size_t i = 40000; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0) << "sample " << i;
}

TEST_F(SoundBufferTest, PitchSetsTheFrequency)
{
    using nuvo::dsound::pitchFrequency;
    // A pitch of +12000 doubles the frequency and -12000 halves it. Results are held between 100
    // and 100000 Hz.
    EXPECT_EQ(pitchFrequency(32000, 12000), 64000u);
    EXPECT_EQ(pitchFrequency(32000, -12000), 16000u);
    EXPECT_EQ(pitchFrequency(44100, 0), 44100u);
    EXPECT_EQ(pitchFrequency(32000, 120000), 100000u);
    EXPECT_EQ(pitchFrequency(32000, -120000), 100u);

    FakeReader reader(pcm(2, 32000, 16), 32000, std::vector<uint8_t>(128000, 1));
    StaticSoundBuffer s;
    ASSERT_TRUE(s.create(device, reader));
    int32_t pitch = 1;
    EXPECT_TRUE(s.getPitch(&pitch));
    EXPECT_EQ(pitch, 0);
    EXPECT_TRUE(s.setPitch(12000));
    EXPECT_TRUE(s.getPitch(&pitch));
    EXPECT_EQ(pitch, 12000);
    // At 64000 Hz the 32000 frames play out in half a second of output.
    ASSERT_TRUE(s.play());
    // 32000 frames at 64000 Hz last half a second, about 22050 output frames. The sound is still
    // playing after 22040 and has ended by 22140.
    ASSERT_TRUE(compat::testing::mixAudioFrames(22040));
    EXPECT_TRUE(s.isPlaying());
    ASSERT_TRUE(compat::testing::mixAudioFrames(100));
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(SoundBufferTest, StaticBufferFillsWhatTheReaderDidNotDeliverWithSilence)
{
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
        SCOPED_TRACE(bits);
        PcmFormat f = pcm(2, 44100, bits);
        // The reader states 1000 frames but delivers 600. The static buffer fills the other 400
        // with silence, which for both 8-bit and 16-bit must come out as zero.
        FakeReader reader(f, 1000, std::vector<uint8_t>(600 * f.blockAlign, 0x40));
        reader.loopCount = -1;
        StaticSoundBuffer s;
        ASSERT_TRUE(s.create(device, reader));
        compat::testing::takeAudioCapture();
        ASSERT_TRUE(s.play());
        ASSERT_TRUE(compat::testing::mixAudioFrames(1600));
        std::vector<int16_t> out = compat::testing::takeAudioCapture();
        ASSERT_EQ(out.size(), 3200u);
        // Looping: 600 sound, 400 silent, 600 sound again.
        for (size_t frame = 0; frame < 1600; ++frame) {
            bool sound = frame % 1000 < 600;
            ASSERT_EQ(out[2 * frame] != 0, sound) << "frame " << frame;
        }
        EXPECT_TRUE(s.isPlaying());
    }
}

TEST_F(SoundBufferTest, StaticBufferTooLargeOrUnplayableFails)
{
    // 0x7FFFFFFF frames of 4 bytes is too large, so create fails before reading anything. A block
    // alignment of 0 is refused by both buffer kinds. A device that was never created refuses a
    // buffer.
    FakeReader huge(pcm(2, 44100, 16), 0x7FFFFFFF, {});
    StaticSoundBuffer a;
    EXPECT_FALSE(a.create(device, huge));
    EXPECT_EQ(huge.reads, 0);
    PcmFormat zero = pcm(2, 44100, 16);
    zero.blockAlign = 0;
    FakeReader noAlign(zero, 1000, std::vector<uint8_t>(4000));
    StaticSoundBuffer b;
    EXPECT_FALSE(b.create(device, noAlign));
    StreamSoundBuffer c;
    EXPECT_FALSE(c.create(device, std::make_shared<FakeReader>(zero, 1000, std::vector<uint8_t>(4000))));
    nuvo::dsound::DirectSound none;
    FakeReader fine(pcm(1, 44100, 16), 100, std::vector<uint8_t>(200));
    StaticSoundBuffer d;
    EXPECT_FALSE(d.create(none, fine));
}

TEST_F(SoundBufferTest, VolumeAndPanPassThrough)
{
    auto reader = warSound(1000, 2, 16, 0, 0, 0);
    StreamSoundBuffer b;
    ASSERT_TRUE(b.create(device, reader));
    int32_t value = 1;
    EXPECT_TRUE(b.setVolume(-1500));
    EXPECT_TRUE(b.getVolume(&value));
    EXPECT_EQ(value, -1500);
    EXPECT_TRUE(b.setPan(2500));
    EXPECT_TRUE(b.getPan(&value));
    EXPECT_EQ(value, 2500);
    // A positive volume is refused.
    EXPECT_FALSE(b.setVolume(5));
    EXPECT_FALSE(b.isPlaying());
}

TEST_F(SoundBufferTest, DestroyingPlayingStreamsWaitsForTheirJobsAndReusesThreads)
{
    // Runs on the real clock without capture. Each playing buffer with an endless loop is
    // destroyed right after play. The pool must not grow past max(before, 1), so each destroy has
    // to wait for its job and free the thread for reuse.
    compat::testing::setManualAudioClock(false);
    compat::testing::setAudioCapture(false);
    auto reader = warSound(200000, 2, 16, 0, 0, -1);
    size_t before = nuvo::dsound::pooledThreadCount();
    for (int i = 0; i < 100; ++i) {
        auto b = std::make_unique<StreamSoundBuffer>();
        ASSERT_TRUE(b->create(device, reader));
        ASSERT_TRUE(b->play());
        if (i % 10 == 0)
            std::this_thread::sleep_for(5ms);
        b.reset();
        ASSERT_LE(nuvo::dsound::pooledThreadCount(), std::max<size_t>(before, 1));
    }
    std::vector<std::unique_ptr<StreamSoundBuffer>> three;
    for (int i = 0; i < 3; ++i) {
        three.push_back(std::make_unique<StreamSoundBuffer>());
        ASSERT_TRUE(three.back()->create(device, warSound(50000, 2, 16, 0, 0, 0)));
        ASSERT_TRUE(three.back()->play());
    }
    // Three buffers playing at once need at most three pooled threads.
    EXPECT_LE(nuvo::dsound::pooledThreadCount(), std::max<size_t>(before, 3));
    three.clear();
}

} // namespace

// ADPCM waves as the ffmpeg program writes them (IMA and Microsoft ADPCM,
// mono and stereo, to a file with a "fact" chunk and to a pipe without one,
// where the average byte rate in the header is not the true one): their
// length is the frames they hold, read from a file or a war archive entry,
// and they play to their last sample.
#include "compat/testing/audio.h"
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/AudioPlayer.h"
#include "media/sound/DirectSound.h"
#include "media/sound/SoundBuffer.h"
#include "media/sound/WarFileReader.h"
#include "platform/core/Window.h"
#include "script/ZetReader.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_parts.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nuvo::dsound::AcmWavFileReader;
using nuvo::dsound::WaveProblem;
using testsupport::le32;
using testsupport::WaveParts;
using testsupport::waveParts;

// Writes v as four little-endian bytes at offset at; the string must already hold them.
void putLe32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// 4099 is not a multiple of 2 or 4, so read requests end in the middle of frames of both mono and
// stereo 16-bit output.
std::vector<uint8_t> readAll(nuvo::dsound::WaveReader& reader, uint32_t chunk = 4099)
{
    return testsupport::readAll(reader, chunk);
}

struct Wave {
    const char* name;
    const char* encoder;
    uint16_t channels;
    uint32_t rate;
    int seconds;
    // A piped file is the one ffmpeg cannot go back into after writing.
    bool piped; // written to a pipe: no "fact" chunk, sizes left at 0xFFFFFFFF
};

// Mono at the rates whose files were cut short, stereo long enough to be streamed.
const Wave kWaves[] = {
    {"ima_mono_22050", "adpcm_ima_wav", 1, 22050, 2, false},
    {"ima_mono_22050_piped", "adpcm_ima_wav", 1, 22050, 2, true},
    {"ms_mono_11025", "adpcm_ms", 1, 11025, 2, false},
    {"ms_mono_11025_piped", "adpcm_ms", 1, 11025, 2, true},
    {"ima_stereo_44100", "adpcm_ima_wav", 2, 44100, 4, false},
    {"ima_stereo_44100_piped", "adpcm_ima_wav", 2, 44100, 4, true},
    {"ms_stereo_44100", "adpcm_ms", 2, 44100, 4, false},
    {"ms_stereo_44100_piped", "adpcm_ms", 2, 44100, 4, true},
};

// The waves, made once by the ffmpeg program, and ffmpeg's own decode of each.
class FfmpegAdpcmWaves : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder lives for the whole suite; the tests share the waves made once here and write
        // their own files next to them.
        dir = new testsupport::TempDir;
        for (const Wave& w : kWaves) {
            // A 440 Hz sine of the given rate, length and channels, encoded with the given ADPCM
            // encoder.
            const std::string source = "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(w.rate) +
                                       ":duration=" + std::to_string(w.seconds) + " -ac " +
                                       std::to_string(w.channels) + " -c:a " + w.encoder;
            const std::string out = "'" + path(w, ".wav") + "'";
            // The wave goes to a file or through stdout into the same path; then the wave is
            // decoded to raw 16-bit little-endian PCM beside it. This needs the ffmpeg program and
            // a shell to run.
            std::string command = "ffmpeg -nostdin -loglevel error -y " + source +
                                  (w.piped ? " -f wav pipe:1 > " + out : " " + out) +
                                  " && ffmpeg -nostdin -loglevel error -y -i " + out + " -f s16le -c:a pcm_s16le '" +
                                  path(w, ".raw") + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static std::string path(const Wave& w, const char* suffix)
    {
        return (*dir / (w.name + std::string(suffix))).string();
    }
    // ffmpeg's decode: the samples the wave holds.
    static std::vector<uint8_t> samples(const Wave& w)
    {
        std::string raw = testsupport::readFile(path(w, ".raw"));
        return std::vector<uint8_t>(raw.begin(), raw.end());
    }
    // The raw decode is 16-bit, so each frame is two bytes per channel.
    static int32_t frames(const Wave& w) { return static_cast<int32_t>(samples(w).size() / (2u * w.channels)); }

    static testsupport::TempDir* dir;
};

testsupport::TempDir* FfmpegAdpcmWaves::dir = nullptr;

TEST_F(FfmpegAdpcmWaves, FileReportsAndDecodesTheFramesItHolds)
{
    for (const Wave& w : kWaves) {
        SCOPED_TRACE(w.name);
        const std::string file = testsupport::readFile(path(w, ".wav"));
        const WaveParts c = waveParts(file);
        const int32_t expected = frames(w);
        // The decode is longer than the tone, because the last block is padded with frames beyond
        // its end.
        ASSERT_GT(expected, static_cast<int32_t>(w.rate) * w.seconds);
        // As ffmpeg writes them: a fact chunk only in a file it could go back
        // into, and a byte rate in the header that is not the blocks' own.
        EXPECT_EQ(c.factAt != 0, !w.piped);
        if (c.factAt != 0) {
            EXPECT_EQ(le32(file, c.factAt + 8), static_cast<uint32_t>(expected));
        }
        // Sample rate times data bytes over the header's byte rate would give a length, and for
        // these files that length is not the true one, so the reader must not use it.
        EXPECT_NE(uint64_t{le32(c.format, 4)} * (file.size() - c.dataAt) / le32(c.format, 8),
                  static_cast<uint64_t>(expected));

        AcmWavFileReader reader;
        ASSERT_TRUE(reader.open(path(w, ".wav")));
        EXPECT_EQ(reader.issue().problem, WaveProblem::None) << "a piped file is not cut short";
        EXPECT_EQ(reader.getLength(), expected);
        // Sounds longer than kStaticFrameLimit frames are to be streamed.
        EXPECT_EQ(reader.isStreamPreferred(), expected > nuvo::dsound::kStaticFrameLimit);
        std::vector<uint8_t> decoded = readAll(reader);
        EXPECT_EQ(decoded.size() / (2u * w.channels), static_cast<size_t>(expected));
        EXPECT_TRUE(decoded == samples(w));
        EXPECT_TRUE(reader.isEnd());
    }
}

TEST_F(FfmpegAdpcmWaves, WarEntryReportsAndDecodesTheFramesItHolds)
{
    testsupport::WarSpec war;
    for (const Wave& w : kWaves) {
        const std::string file = testsupport::readFile(path(w, ".wav"));
        const WaveParts c = waveParts(file);
        testsupport::WarSound s;
        // Each archive entry keeps the wave's format chunk and data only, with no fact chunk, so
        // its length must come from the blocks.
        s.kind = 1;
        s.format = c.format;
        s.data = file.substr(c.dataAt);
        war.sounds.push_back(s);
    }
    testsupport::writeFile(*dir / "adpcm.war", testsupport::warArchive(war));
    for (size_t i = 0; i < std::size(kWaves); ++i) {
        const Wave& w = kWaves[i];
        SCOPED_TRACE(w.name);
        nuvo::dsound::WarFileReader entry;
        ASSERT_TRUE(entry.open((*dir / "adpcm.war").string(), static_cast<int32_t>(i)));
        EXPECT_EQ(entry.getLength(), frames(w));
        // The loop end is the last frame, the same as the length.
        EXPECT_EQ(entry.getLoopEnd(), frames(w));
        EXPECT_TRUE(readAll(entry) == samples(w));
    }
}

TEST_F(FfmpegAdpcmWaves, FactChunkShorterThanTheBlocksEndsTheSound)
{
    // Writers that pad the last block state the true frames in the fact chunk.
    const Wave& w = kWaves[0];
    std::string file = testsupport::readFile(path(w, ".wav"));
    const WaveParts c = waveParts(file);
    ASSERT_NE(c.factAt, 0u);
    // kWaves[0] is IMA mono at 22050 Hz for 2 s, so 44100 is exactly the tone, fewer frames than
    // its padded blocks hold.
    putLe32(file, c.factAt + 8, 44100);
    testsupport::writeFile(*dir / "fact.wav", file);
    AcmWavFileReader reader;
    ASSERT_TRUE(reader.open((*dir / "fact.wav").string()));
    EXPECT_EQ(reader.getLength(), 44100);
    std::vector<uint8_t> all = samples(w);
    // Mono 16-bit: 44100 frames are 88200 bytes.
    all.resize(44100 * 2);
    EXPECT_TRUE(readAll(reader) == all);
    // Seeking to frame 44000 leaves 100 frames, 200 bytes, which must be the last 200 bytes of the
    // shortened decode.
    ASSERT_TRUE(reader.seek(44000));
    std::vector<uint8_t> tail = readAll(reader);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.end() - 200, all.end()));
    EXPECT_EQ(tail.size(), 200u);
    // A frame past the stated length cannot be sought to.
    EXPECT_FALSE(reader.seek(44101));
}

TEST_F(FfmpegAdpcmWaves, CutFileCountsTheWholeFramesOfItsLastBlock)
{
    for (const Wave& w : kWaves) {
        if (w.piped)
            continue;
        SCOPED_TRACE(w.name);
        std::string file = testsupport::readFile(path(w, ".wav"));
        const WaveParts c = waveParts(file);
        // In the format chunk body the block align is at bytes 12–13 and the frames per block at
        // bytes 18–19, both little-endian.
        const uint32_t blockAlign = static_cast<uint8_t>(c.format[12]) | static_cast<uint8_t>(c.format[13]) << 8;
        const uint32_t perBlock = static_cast<uint8_t>(c.format[18]) | static_cast<uint8_t>(c.format[19]) << 8;
        // Five whole blocks and 300 bytes of the sixth: the block header and
        // the whole sample groups after it.
        file.resize(c.dataAt + 5 * blockAlign + 300);
        const uint32_t ch = w.channels;
        // MS ADPCM: a 7-byte header per channel gives 2 frames, and each further byte gives 2
        // samples, so mono makes 2 + 293·2 = 588 and stereo 2 + 286·2/2 = 288. IMA: a 4-byte
        // header per channel gives 1 frame, then each 4 bytes per channel give 8 frames, so mono
        // makes 1 + 74·8 = 593 and stereo 1 + 36·8 = 289.
        const uint32_t partial = std::string(w.encoder) == "adpcm_ms" ? 2 + (300 - 7 * ch) * 2 / ch
                                                                       : 1 + (300 - 4 * ch) / (4 * ch) * 8;
        const int32_t expected = static_cast<int32_t>(5 * perBlock + partial);
        testsupport::writeFile(*dir / "cut.wav", file);
        AcmWavFileReader reader;
        ASSERT_TRUE(reader.open((*dir / "cut.wav").string()));
        // The cut is reported, yet the whole frames before it still play.
        EXPECT_EQ(reader.issue().problem, WaveProblem::CutShort);
        EXPECT_EQ(reader.getLength(), expected);
        std::vector<uint8_t> all = samples(w);
        all.resize(static_cast<size_t>(expected) * 2 * ch);
        EXPECT_TRUE(readAll(reader) == all);
    }
}

// Mixes a stream buffer's output in device periods, letting its worker take
// each notification before the mixer goes on; the captured frames are
// appended (16-bit stereo).
void mixStream(nuvo::dsound::StreamSoundBuffer& b, uint32_t frames, uint64_t& played)
{
    const uint32_t period = compat::testing::audioPeriodFrames();
    const uint64_t frameBytes = 4;
    while (frames > 0) {
        const uint32_t n = std::min(frames, period);
        // Sampled before mixing, so frames mixed after the buffer stopped are not counted as
        // played.
        const bool playing = b.isPlaying();
        ASSERT_TRUE(compat::testing::mixAudioFrames(n));
        frames -= n;
        if (playing)
            played += n * frameBytes;
        // The notifications reached after `played` bytes.
        const uint64_t laps = played / b.bufferBytes();
        const uint64_t rest = played % b.bufferBytes();
        // Each full lap of the buffer passes 8 notifications; within a lap, one is reached at each
        // block boundary 1 to 7 and one at the buffer's last byte. For example, a rest of 2.5
        // blocks adds 2.
        uint32_t expected = static_cast<uint32_t>(laps * 8);
        for (uint32_t k = 1; k < 8; ++k)
            expected += rest >= uint64_t{k} * b.blockBytes();
        expected += rest >= b.bufferBytes() - 1;
        const auto until = std::chrono::steady_clock::now() + 5s;
        // Waits until the worker has taken them all, or has stopped, or 5 s have gone by, so that
        // a missed notification cannot hang the test.
        while (b.notificationsTaken() < expected && b.isWorkerRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(200us);
    }
}

// Whether any sample of output frames [from, to) is not silence.
bool sounds(const std::vector<int16_t>& stereo, size_t from, size_t to)
{
    // Samples are interleaved left and right, so frame f starts at index 2f; frames past the
    // capture count as silence.
    for (size_t i = 2 * from; i < 2 * to && i < stereo.size(); ++i)
        if (stereo[i] != 0)
            return true;
    return false;
}

TEST_F(FfmpegAdpcmWaves, StreamedSoundPlaysToItsLastFrameAndStops)
{
    compat::testing::setAudioOpenFails(false);
    nuvo::dsound::DirectSound device;
    ASSERT_TRUE(device.create(nullptr));
    ASSERT_TRUE(device.setPrimaryFormat());
    // The clock is manual and the mixed output is captured, so mixStream decides exactly how far
    // playback goes.
    compat::testing::setManualAudioClock(true);
    compat::testing::setAudioCapture(true);
    for (const Wave& w : kWaves) {
        if (w.channels != 2)
            continue;
        SCOPED_TRACE(w.name);
        auto reader = std::make_shared<AcmWavFileReader>();
        ASSERT_TRUE(reader->open(path(w, ".wav")));
        ASSERT_TRUE(reader->isStreamPreferred());
        const auto end = static_cast<size_t>(frames(w)); // 44.1 kHz: one output frame a frame
        nuvo::dsound::StreamSoundBuffer b;
        ASSERT_TRUE(b.create(device, reader));
        // Clears the capture so it starts with this sound.
        compat::testing::takeAudioCapture();
        uint64_t played = 0;
        ASSERT_TRUE(b.play());
        // Mixes past the last frame, so that the stop after the final block can be observed.
        mixStream(b, static_cast<uint32_t>(end) + 3 * b.blockBytes() / 4, played);
        std::vector<int16_t> out = compat::testing::takeAudioCapture();
        // The tone ends where the source ended; the last block's padding is silence.
        const size_t toneEnd = size_t{w.rate} * w.seconds;
        EXPECT_TRUE(sounds(out, toneEnd - 200, toneEnd)) << "the last frames are heard";
        // Everything after the padded end must be silent.
        EXPECT_FALSE(sounds(out, end + 1, out.size() / 2));
        EXPECT_FALSE(b.isPlaying()) << "the stream stops after its last block";
        const auto until = std::chrono::steady_clock::now() + 5s;
        // Once the stream has stopped, its worker must end as well; the wait is limited to 5 s.
        while (b.isWorkerRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(200us);
        EXPECT_FALSE(b.isWorkerRunning());
    }
    // Gives the capture and the clock back for later tests, and drops what was captured.
    compat::testing::setAudioCapture(false);
    compat::testing::takeAudioCapture();
    compat::testing::setManualAudioClock(false);
}

TEST_F(FfmpegAdpcmWaves, PlayerPlaysFileAndArchiveEntryToTheirLastFrame)
{
    compat::testing::setAudioOpenFails(false);
    auto window = boost::make_shared<nuvo::core::Window>();
    window->setClientSize(64, 48);
    ASSERT_TRUE(window->create());
    auto player = std::make_unique<qel::AudioPlayerDirectSound>(window, dir->path().string());
    ASSERT_TRUE(player->hasDevice());
    compat::testing::setManualAudioClock(true);
    compat::testing::setAudioCapture(true);

    testsupport::WarSpec war;
    std::vector<const Wave*> mono;
    for (const Wave& w : kWaves) {
        if (w.channels != 1)
            continue;
        mono.push_back(&w);
        const std::string file = testsupport::readFile(path(w, ".wav"));
        const WaveParts c = waveParts(file);
        testsupport::WarSound s;
        s.kind = 1;
        s.format = c.format;
        s.data = file.substr(c.dataAt);
        war.sounds.push_back(s);
    }
    testsupport::writeFile(*dir / "mono.war", testsupport::warArchive(war));

    const uint32_t period = compat::testing::audioPeriodFrames();
    ASSERT_GT(period, 0u);
    for (size_t i = 0; i < mono.size(); ++i) {
        const Wave& w = *mono[i];
        // The entry number as four bytes, lowest first, after the archive name and a NUL.
        const char index[4] = {static_cast<char>(i), 0, 0, 0};
        const qel::ZetResource resources[] = {
            {"file", "audio", "file-wav", w.name + std::string(".wav")},
            {"entry", "audio", "file-war", std::string("mono.war") + '\0' + std::string(index, 4)},
        };
        for (const qel::ZetResource& resource : resources) {
            SCOPED_TRACE(std::string(w.name) + " " + resource.name);
            const int32_t h = player->open(&resource, nullptr);
            ASSERT_GE(h, 0);
            // The mixer plays the sound at 44.1 kHz: this many output frames.
            const uint32_t end = static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(frames(w))} * 44100 / w.rate);
            compat::testing::takeAudioCapture();
            player->play(h, nullptr);
            // Two periods before the end the sound must still play, and three periods later it
            // must have stopped, so the stop falls within those frames.
            ASSERT_TRUE(compat::testing::mixAudioFrames(end - 2 * period));
            EXPECT_TRUE(player->isPlaying(h));
            ASSERT_TRUE(compat::testing::mixAudioFrames(3 * period));
            EXPECT_FALSE(player->isPlaying(h));
            std::vector<int16_t> out = compat::testing::takeAudioCapture();
            // The tone lasts seconds·44100 output frames; its last 400 must be heard.
            const uint32_t toneEnd = 44100 * w.seconds;
            EXPECT_TRUE(sounds(out, toneEnd - 400, toneEnd)) << "heard up to its end";
            player->close(h);
        }
    }
    // The player goes before the capture and the clock are switched off.
    player.reset();
    compat::testing::setAudioCapture(false);
    compat::testing::takeAudioCapture();
    compat::testing::setManualAudioClock(false);
}

} // namespace

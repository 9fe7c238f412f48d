/*
 * Tests the sound player that opens audio resources by name from a sound folder and drives them
 * through integer handles. A fixture creates a window, a player over a temporary folder holding
 * one PCM wave, and switches the audio layer to a manual clock, so playback only advances when a
 * test mixes. Tests cover the volume-to-level law, which resources are refused, how closed handles
 * behave, volume, pan, pitch and fades, and logging of unplayable sounds. They also cover a player
 * with no window, and a fader timer still running while the player is changed and destroyed.
 */
#include "compat/testing/audio.h"
#include "media/sound/AudioPlayer.h"
#include "platform/core/Window.h"
#include "platform/io/Path.h"
#include "platform/util/Report.h"
#include "script/ZetReader.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qel::AudioPlayerDirectSound;
using qel::ZetResource;

TEST(AudioVolumeLaw, LevelsAndTheirInverse)
{
    // Each level is 2000·log10(volume/10000) cut toward zero, e.g. 8000 gives -193.8, so -193;
    // volume 0 and anything below it stop at the floor of -10000.
    const std::pair<int32_t, int32_t> law[] = {{10000, 0}, {8000, -193}, {5000, -602}, {1000, -2000},
                                               {100, -4000}, {1, -8000},   {0, -10000},  {-5, -10000}};
    for (auto [volume, level] : law)
        EXPECT_EQ(qel::volumeToLevel(volume), level) << volume;
    // The inverse rounds back to the volumes, e.g. -602 gives 10000·10^(-0.301), about 5000.3, so
    // 5000; -10000 maps to 0.
    const std::pair<int32_t, int32_t> inverse[] = {{0, 10000}, {-602, 5000}, {-2000, 1000}, {-10000, 0}};
    for (auto [level, volume] : inverse)
        EXPECT_EQ(qel::levelToVolume(level), volume) << level;
}

// Builds an "audio" resource; the player goes by the format and the value, which is a file name
// and, for archives, a NUL and a four-byte entry number.
ZetResource audio(const std::string& format, const std::string& value)
{
    return ZetResource{"snd", "audio", format, value};
}

std::string pcmWave()
{
    // 4410 frames of 2-channel, 16-bit PCM; every other field of the spec keeps the writer's
    // default.
    testsupport::WaveSpec desc;
    desc.data = testsupport::indexedPcm(4410, 2, 16);
    return testsupport::waveFile(desc);
}

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opening the sound device must succeed here; the tests never turn this back on, so each
        // fixture resets it first.
        compat::testing::setAudioOpenFails(false);
        window = boost::make_shared<nuvo::core::Window>();
        window->setClientSize(64, 48);
        ASSERT_TRUE(window->create());
        // The player must be built after the window, because the device is bound to it; hasDevice
        // checks that binding worked.
        player = std::make_unique<AudioPlayerDirectSound>(window, dir.path().string());
        ASSERT_TRUE(player->hasDevice());
        // From here on, playback only moves when a test mixes frames, so isPlaying cannot drop to
        // false between two checks.
        compat::testing::setManualAudioClock(true);
        testsupport::writeFile(dir / "a.wav", pcmWave());
    }
    void TearDown() override
    {
        // The player is destroyed while the manual clock is still on, and only then is the clock
        // given back.
        player.reset();
        compat::testing::setManualAudioClock(false);
    }

    testsupport::TempDir dir;
    boost::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<AudioPlayerDirectSound> player;
};

TEST_F(AudioPlayerTest, ResourcesThatAreNotPlayableAudioAreRefused)
{
    bool loops = true;
    // Each of these is expected to fail both open and checkSound: a non-audio type, an unknown
    // format, a file that is not in the folder, and an archive value whose entry number is one
    // byte short.
    const ZetResource refused[] = {
        ZetResource{"img", "image", "file-wav", "a.wav"},
        audio("file-pxg", "a.wav"),
        audio("file-wav", "missing.wav"),
        audio("file-war", std::string("w.war\0\3\0\0", 9)),
    };
    for (const auto& entry : refused) {
        EXPECT_EQ(player->open(&entry, &loops), -1) << entry.type << " " << entry.format;
        EXPECT_FALSE(player->checkSound(&entry, &loops)) << entry.type << " " << entry.format;
    }
    // A null resource gives -1 rather than a crash.
    EXPECT_EQ(player->open(nullptr, &loops), -1);
    // The player cuts the name at the first NUL, so "a.wav" is found and the trailing bytes are
    // ignored.
    auto good = audio("file-wav", std::string("a.wav\0junk", 10));
    // checkSound needs somewhere to put the looping flag; without it the answer is false even for
    // a good sound.
    EXPECT_FALSE(player->checkSound(&good, nullptr));
    EXPECT_TRUE(player->checkSound(&good, &loops));
    // A plain wave file never loops, so the flag is cleared even though it went in as true.
    EXPECT_FALSE(loops);
}

TEST_F(AudioPlayerTest, CompressedWaveAndWarEntriesOpen)
{
    testsupport::WaveSpec alaw;
    // A-law, mono, 8000 Hz and 8 bits: one second of data, with a two-byte extra part in the
    // format chunk.
    alaw.tag = 6;
    alaw.channels = 1;
    alaw.rate = 8000;
    alaw.bits = 8;
    alaw.formatExtra = std::string(2, '\0');
    alaw.data = std::string(8000, '\x55');
    testsupport::writeFile(dir / "c.wav", testsupport::waveFile(alaw));
    auto compressed = audio("file-wav", "c.wav");
    EXPECT_GE(player->open(&compressed, nullptr), 0);

    testsupport::WarSpec war;
    for (int i = 0; i < 4; ++i) {
        testsupport::WarSound s;
        s.format = testsupport::pcmFormatBody(2, 44100, 16);
        s.data = testsupport::indexedPcm(100 * static_cast<uint32_t>(i + 1), 2, 16);
        // Only the last of the four entries has a loop count of -1, which the player reports as
        // looping.
        s.loopCount = i == 3 ? -1 : 0;
        war.sounds.push_back(s);
    }
    testsupport::writeFile(dir / "w.war", testsupport::warArchive(war));
    bool loops = false;
    auto third = audio("file-war", std::string("w.war\0\3\0\0\0", 10));
    EXPECT_GE(player->open(&third, &loops), 0);
    EXPECT_TRUE(loops) << "entry 3 is the one that loops forever";
    // The archive holds four entries, so an entry number past them is refused.
    auto past = audio("file-war", std::string("w.war\0\7\0\0\0", 10));
    EXPECT_EQ(player->open(&past, &loops), -1);
}

TEST_F(AudioPlayerTest, ClosedHandlesStayDeadAndAreNotReused)
{
    auto entry = audio("file-wav", "a.wav");
    int32_t h = player->open(&entry, nullptr);
    ASSERT_GE(h, 0);
    player->play(h, nullptr);
    EXPECT_TRUE(player->isPlaying(h));
    // After close, play is a no-op and the handle reads like a fresh sound, at full volume and
    // centred pan.
    player->close(h);
    player->play(h, nullptr);
    EXPECT_FALSE(player->isPlaying(h));
    EXPECT_EQ(player->getVolume(h), 10000);
    EXPECT_EQ(player->getPan(h), 0);
    int32_t next = player->open(&entry, nullptr);
    // Handles are never handed out again, so the next open gets a larger number.
    EXPECT_GT(next, h);
    // A handle no sound ever had reads volume 0, unlike the closed handle above.
    EXPECT_EQ(player->getVolume(99), 0) << "outside the table";
    EXPECT_FALSE(player->isPlaying(-1));
}

// The sound effects of a long run open and close sounds by the thousand:
// the handles go on counting, the table keeps only the open ones.
TEST_F(AudioPlayerTest, ClosedSoundsLeaveTheTableWhileTheirHandlesStayDead)
{
    auto entry = audio("file-wav", "a.wav");
    const int32_t kept = player->open(&entry, nullptr);
    int32_t last = kept;
    for (int i = 0; i < 1000; ++i) {
        const int32_t h = player->open(&entry, nullptr);
        // Each open must return a handle larger than every earlier one, even though every one of
        // them is closed again.
        ASSERT_GT(h, last);
        last = h;
        player->play(h, nullptr);
        player->close(h);
        EXPECT_EQ(player->getVolume(h), 10000) << "a closed sound";
    }
    // Only the first sound is still open; the 1000 closed ones left the table.
    EXPECT_EQ(player->getOpenSoundCount(), 1u);
    // The handle after the last one issued was never given out, so it reads 0 and not the 10000 of
    // a closed sound.
    EXPECT_EQ(player->getVolume(last + 1), 0) << "outside the table";
    player->setVolume(kept, 5000);
    EXPECT_EQ(player->getVolume(kept), 5000);
    player->close(kept);
    EXPECT_EQ(player->getOpenSoundCount(), 0u);
}

TEST_F(AudioPlayerTest, VolumePanPitchAndFades)
{
    auto entry = audio("file-wav", "a.wav");
    int32_t h = player->open(&entry, nullptr);
    ASSERT_GE(h, 0);
    player->setVolume(h, 5000);
    EXPECT_EQ(player->getVolume(h), 5000);
    player->setPan(h, -3000);
    EXPECT_EQ(player->getPan(h), -3000);
    player->setPitch(h, 1000);
    EXPECT_EQ(player->getPitch(h), 1000);

    // A fade with zero duration sets the volume at once, and getVolume sees it without waiting.
    player->fadeVolume(h, 0, 0);
    EXPECT_EQ(player->getVolume(h), 0);

    // A one-second fade down, then a direct setVolume: the 100 ms wait would have moved a live
    // fade, so the volume staying 10000 and no timer left prove the fade was dropped.
    player->fadeVolume(h, 0, 1000);
    player->setVolume(h, 10000);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(player->getVolume(h), 10000) << "the direct change cancelled the fade";
    EXPECT_FALSE(player->fader().hasTimer());
}

TEST_F(AudioPlayerTest, RealFadeReachesItsTarget)
{
    auto entry = audio("file-wav", "a.wav");
    int32_t h = player->open(&entry, nullptr);
    // The fade runs in real time; the wait polls until the fader's timer is gone, with a 5 s limit
    // so a stuck fade fails the check rather than hanging the test.
    player->fadeVolume(h, 1000, 50);
    auto until = std::chrono::steady_clock::now() + 5s;
    while (player->fader().hasTimer() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(player->getVolume(h), 1000);
}

class LogCapture : public nuvo::util::Output {
public:
    // Keeps every report line written to this output, in order.
    void write(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// The log as the game keeps it ("UserLog", level 4) and the message box
// (level 2), captured.
class AudioPlayerLogTest : public AudioPlayerTest {
protected:
    void SetUp() override
    {
        AudioPlayerTest::SetUp();
        // Reports are given only once each; this clears what earlier tests reported, so their
        // messages do not hide this test's ones.
        nuvo::util::forgetReportedOnce();
        nuvo::util::addReportOutput("sound log", log, 4);
        nuvo::util::addReportOutput("sound box", box, 2);
    }
    void TearDown() override
    {
        auto& outputs = nuvo::util::getReportOutputs();
        // Each output is removed at the index findReportOutput gives for its name, looked up again
        // after the first erase because it shifts the list.
        for (const char* name : {"sound log", "sound box"})
            outputs.erase(outputs.begin() + static_cast<long>(nuvo::util::findReportOutput(name)));
        AudioPlayerTest::TearDown();
    }
    // Lines of the log that hold every one of the texts.
    size_t count(const std::vector<std::string>& texts) const
    {
        // For example, texts {"a", "b"} count a line holding "ab" but not a line holding only "a";
        // an empty list counts every line.
        size_t n = 0;
        for (const std::string& line : log->lines) {
            bool all = true;
            for (const std::string& t : texts)
                all = all && line.find(t) != std::string::npos;
            n += all;
        }
        return n;
    }

    boost::shared_ptr<LogCapture> log = boost::make_shared<LogCapture>();
    boost::shared_ptr<LogCapture> box = boost::make_shared<LogCapture>();
};

testsupport::WaveSpec extensible(uint16_t channels, uint16_t bits, uint16_t subFormat)
{
    testsupport::WaveSpec w;
    // 0xFFFE is WAVE_FORMAT_EXTENSIBLE; the sub-format decides what the samples are, and the
    // channel mask passed depends only on whether there are six channels.
    w.tag = 0xFFFE;
    w.channels = channels;
    w.rate = 48000;
    w.bits = bits;
    w.formatExtra = testsupport::extensibleFormatExtra(bits, channels == 6 ? 0x3F : 3, subFormat);
    // 4800 frames at 48000 Hz; e.g. two channels of 24 bits give 2·3·4800 = 28800 bytes.
    w.data = std::string(size_t{channels} * bits / 8 * 4800, '\x10');
    return w;
}

// Each sound that cannot be played (or plays only in part) is told in the
// log, naming its file (and archive entry) and the cause, once however often
// it is played; the player goes on, and no box is shown.
TEST_F(AudioPlayerLogTest, SoundsThatCannotBePlayedAreToldOnceWithFileAndCause)
{
    testsupport::WaveSpec listFirst;
    listFirst.data = testsupport::indexedPcm(4410, 2, 16);
    // A 12-byte LIST chunk is written before the format chunk instead of after it.
    listFirst.listBytes = 12;
    listFirst.formatFirst = false;
    testsupport::WaveSpec tag;
    tag.tag = 0x1234;
    tag.data = std::string(4000, '\0');
    testsupport::WaveSpec cut;
    cut.data = testsupport::indexedPcm(4410, 2, 16);
    // Keeps 2000 bytes of sample data after a 44-byte header; the rest of the file is dropped.
    cut.cutTo = 44 + 2000;
    // IMA ADPCM stereo whose blocks are shorter than their 8-byte header.
    testsupport::WaveSpec shortBlocks;
    shortBlocks.tag = 0x11;
    shortBlocks.bits = 4;
    shortBlocks.blockAlign = 1;
    shortBlocks.formatExtra = std::string("\xF9\x03", 2);
    shortBlocks.data = std::string(4096, '\x11');
    testsupport::WaveSpec alignSeven = extensible(2, 24, 1);
    // 7 bytes is not a whole frame of two 3-byte samples, which would be 6.
    alignSeven.blockAlign = 7;
    testsupport::WaveSpec twentyBits = extensible(2, 24, 1);
    // 20-bit samples in 5-byte frames: the block align fits, but the sample size is refused.
    twentyBits.bits = 20;
    twentyBits.blockAlign = 5;

    testsupport::WarSpec music;
    testsupport::WarSound tune;
    // An Ogg tone as the only entry of the music archive.
    tune.kind = 2;
    tune.data = testsupport::oggTone(4410, 2, 44100);
    music.sounds.push_back(tune);
    std::string musicWar = testsupport::warArchive(music);
    testsupport::WarSpec effects = music;
    effects.sounds.push_back(tune);
    // The second copy of the tone gets 3000 bytes that are not Ogg data.
    effects.sounds[1].data = std::string(3000, 'x');

    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        ZetResource resource;
        bool opens;
        std::vector<std::string> said; // in the English of the line
    };
    // Entry numbers as four bytes after the NUL, entry 1 and entry 0.
    const std::string entry1("\1\0\0\0", 4);
    const std::string entry0("\0\0\0\0", 4);
    const Case cases[] = {
        {"extensible with six channels", "six.wav", testsupport::waveFile(extensible(6, 16, 1)),
         audio("file-wav", "six.wav"), true,
         {"The sound ", "six.wav cannot be played: ", "the sound device cannot play 6 channels of 16 bits at 48000 Hz."}},
        {"extensible of floats", "float.wav", testsupport::waveFile(extensible(2, 32, 3)),
         audio("file-wav", "float.wav"), false,
         {"float.wav cannot be played: ", "WAVE_FORMAT_EXTENSIBLE with the sub-format 0x0003, which is not supported."}},
        {"IMA ADPCM blocks shorter than their header", "ima.wav", testsupport::waveFile(shortBlocks),
         audio("file-wav", "ima.wav"), false, {"ima.wav cannot be played: ", "its format chunk is damaged."}},
        {"extensible PCM with a block align no frame has", "align.wav", testsupport::waveFile(alignSeven),
         audio("file-wav", "align.wav"), false,
         {"align.wav cannot be played: ", "its block align of 7 bytes does not fit its channels and sample size."}},
        {"extensible PCM of 20-bit samples", "twenty.wav", testsupport::waveFile(twentyBits),
         audio("file-wav", "twenty.wav"), false,
         {"twenty.wav cannot be played: ", "its samples of 20 bits are not supported."}},
        {"first chunk not fmt", "list.wav", testsupport::waveFile(listFirst), audio("file-wav", "list.wav"), false,
         {"list.wav cannot be played: ", "its first chunk is not \"fmt \"."}},
        {"unknown tag", "tag.wav", testsupport::waveFile(tag), audio("file-wav", "tag.wav"), false,
         {"tag.wav cannot be played: ", "its format tag 0x1234 is not supported."}},
        {"cut click", "click.wav", testsupport::waveFile(cut), audio("file-wav", "click.wav"), true,
         {"click.wav is played only in part: ", "the file is cut short."}},
        {"damaged Ogg", "voice.ogg", std::string(4096, '\0'), audio("file-ogg", "voice.ogg"), false,
         {"voice.ogg cannot be played: ", "it is not an Ogg Vorbis stream."}},
        {"missing file", "", "", audio("file-wav", "gone.wav"), false,
         {"gone.wav cannot be played: ", "the file is missing or cannot be read."}},
        {"damaged music archive", "music.war", musicWar.substr(0, 10), audio("file-war", std::string("music.war") + '\0' + entry0),
         false, {"music.war (archive entry 0) cannot be played: ", "the archive is damaged."}},
        {"damaged Ogg in an archive", "se.war", testsupport::warArchive(effects),
         audio("file-war", std::string("se.war") + '\0' + entry1), false,
         {"se.war (archive entry 1) cannot be played: ", "it is not an Ogg Vorbis stream."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing-file case writes nothing, so gone.wav stays missing.
        if (!c.file.empty())
            testsupport::writeFile(dir / c.file, c.bytes);
        // Each sound is opened, played, checked and closed twice; the report must still appear
        // only once.
        for (int play = 0; play < 2; ++play) {
            const int32_t h = player->open(&c.resource, nullptr);
            // Some sounds open though they are reported, like the six-channel wave and the cut
            // file.
            EXPECT_EQ(h >= 0, c.opens);
            // play and close are called even when open returned -1, and must then do nothing.
            player->play(h, nullptr);
            bool loops = false;
            EXPECT_EQ(player->checkSound(&c.resource, &loops), c.opens);
            player->close(h);
        }
        // All the listed pieces must appear together in one line, and the full path in exactly one
        // line.
        EXPECT_EQ(count(c.said), 1u);
        // The whole path, as the player finds the file.
        const std::string name = c.resource.value.substr(0, c.resource.value.find('\0'));
        EXPECT_EQ(count({nuvo::io::toDisplayPath((dir / name).string())}), 1u);
    }
    // One line for each case and nothing else, and nothing at the message box's level.
    EXPECT_EQ(log->lines.size(), std::size(cases));
    EXPECT_TRUE(box->lines.empty());

    // A sound that plays says nothing; the evidence's extensible PCM stereo
    // is one of them.
    testsupport::writeFile(dir / "stereo.wav", testsupport::waveFile(extensible(2, 16, 1)));
    const ZetResource stereo = audio("file-wav", "stereo.wav");
    const int32_t h = player->open(&stereo, nullptr);
    ASSERT_GE(h, 0);
    player->play(h, nullptr);
    EXPECT_TRUE(player->isPlaying(h));
    // The log did not grow, so a sound that plays writes nothing.
    EXPECT_EQ(log->lines.size(), std::size(cases));

    // The scenario's sound folder may end in a separator: the file is named
    // with one slash before its name.
    AudioPlayerDirectSound slashed(nullptr, dir.path().string() + "/");
    const ZetResource late = audio("file-wav", "late.wav");
    EXPECT_EQ(slashed.open(&late, nullptr), -1);
    EXPECT_EQ(count({nuvo::io::toDisplayPath((dir / "late.wav").string()) + " cannot be played"}), 1u);
}

TEST(AudioPlayerSilent, WithoutAWindowSoundsOpenButNeverPlay)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a.wav", pcmWave());
    AudioPlayerDirectSound player(nullptr, dir.path().string());
    EXPECT_FALSE(player.hasDevice());
    auto entry = audio("file-wav", "a.wav");
    int32_t h = player.open(&entry, nullptr);
    // Without a device the first sound still gets a handle, and it is handle 0.
    ASSERT_EQ(h, 0);
    player.play(h, nullptr);
    EXPECT_FALSE(player.isPlaying(h));
    player.fadeVolume(h, 0, 100);
    EXPECT_FALSE(player.fader().hasTimer()) << "fades are refused without a device";
}

TEST(AudioPlayerConcurrency, FaderTicksWhileThePlayerChangesAndDies)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a.wav", pcmWave());
    auto window = boost::make_shared<nuvo::core::Window>();
    ASSERT_TRUE(window->create());
    // Ten rounds, each destroying the player with fades that still have a long way to run; the
    // waits of 0, 7 and 14 ms vary where the fader timer is when that happens.
    for (int round = 0; round < 10; ++round) {
        auto player = std::make_unique<AudioPlayerDirectSound>(window, dir.path().string());
        auto entry = audio("file-wav", "a.wav");
        int32_t a = player->open(&entry, nullptr);
        int32_t b = player->open(&entry, nullptr);
        // Both fades last 100 s, so their timers are still live at every change below.
        player->fadeVolume(a, 0, 100000);
        player->fadeVolume(b, 0, 100000);
        std::this_thread::sleep_for(15ms);
        player->setVolume(a, 3000);
        // b is closed while its fade is still running, and a's fade is replaced by a new one.
        player->close(b);
        player->fadeVolume(a, 10, 100000);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 7));
        // No expectations: the test passes if destroying the player with a live fade neither
        // crashes nor hangs.
        player.reset();
    }
}

} // namespace

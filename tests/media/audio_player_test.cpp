#include "compat/testing/audio.h"
#include "media/sound/AudioPlayer.h"
#include "platform/core/Window.h"
#include "script/ZetReader.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qel::AudioPlayerDirectSound;
using qel::ZetResource;

TEST(AudioVolumeLaw, LevelsAndTheirInverse)
{
    const std::pair<int32_t, int32_t> law[] = {{10000, 0}, {8000, -193}, {5000, -602}, {1000, -2000},
                                               {100, -4000}, {1, -8000},   {0, -10000},  {-5, -10000}};
    for (auto [volume, level] : law)
        EXPECT_EQ(qel::volumeToLevel(volume), level) << volume;
    const std::pair<int32_t, int32_t> inverse[] = {{0, 10000}, {-602, 5000}, {-2000, 1000}, {-10000, 0}};
    for (auto [level, volume] : inverse)
        EXPECT_EQ(qel::levelToVolume(level), volume) << level;
}

ZetResource audio(const std::string& format, const std::string& value)
{
    return ZetResource{"snd", "audio", format, value};
}

std::string pcmWave()
{
    testsupport::WaveSpec desc;
    desc.data = testsupport::indexedPcm(4410, 2, 16);
    return testsupport::waveFile(desc);
}

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        compat::testing::setAudioOpenFails(false);
        window = boost::make_shared<nuvo::core::Window>();
        window->setClientSize(64, 48);
        ASSERT_TRUE(window->create());
        player = std::make_unique<AudioPlayerDirectSound>(window, dir.path().string());
        ASSERT_TRUE(player->hasDevice());
        compat::testing::setManualAudioClock(true);
        testsupport::writeFile(dir / "a.wav", pcmWave());
    }
    void TearDown() override
    {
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
    EXPECT_EQ(player->open(nullptr, &loops), -1);
    auto good = audio("file-wav", std::string("a.wav\0junk", 10));
    EXPECT_FALSE(player->checkSound(&good, nullptr));
    EXPECT_TRUE(player->checkSound(&good, &loops));
    EXPECT_FALSE(loops);
}

TEST_F(AudioPlayerTest, CompressedWaveAndWarEntriesOpen)
{
    testsupport::WaveSpec alaw;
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
        s.loopCount = i == 3 ? -1 : 0;
        war.sounds.push_back(s);
    }
    testsupport::writeFile(dir / "w.war", testsupport::warArchive(war));
    bool loops = false;
    auto third = audio("file-war", std::string("w.war\0\3\0\0\0", 10));
    EXPECT_GE(player->open(&third, &loops), 0);
    EXPECT_TRUE(loops) << "entry 3 is the one that loops forever";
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
    player->close(h);
    player->play(h, nullptr);
    EXPECT_FALSE(player->isPlaying(h));
    EXPECT_EQ(player->getVolume(h), 10000);
    EXPECT_EQ(player->getPan(h), 0);
    int32_t next = player->open(&entry, nullptr);
    EXPECT_GT(next, h);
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
        ASSERT_GT(h, last);
        last = h;
        player->play(h, nullptr);
        player->close(h);
        EXPECT_EQ(player->getVolume(h), 10000) << "a closed sound";
    }
    EXPECT_EQ(player->getOpenSoundCount(), 1u);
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

    player->fadeVolume(h, 0, 0);
    EXPECT_EQ(player->getVolume(h), 0);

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
    player->fadeVolume(h, 1000, 50);
    auto until = std::chrono::steady_clock::now() + 5s;
    while (player->fader().hasTimer() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(player->getVolume(h), 1000);
}

TEST(AudioPlayerSilent, WithoutAWindowSoundsOpenButNeverPlay)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a.wav", pcmWave());
    AudioPlayerDirectSound player(nullptr, dir.path().string());
    EXPECT_FALSE(player.hasDevice());
    auto entry = audio("file-wav", "a.wav");
    int32_t h = player.open(&entry, nullptr);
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
    for (int round = 0; round < 10; ++round) {
        auto player = std::make_unique<AudioPlayerDirectSound>(window, dir.path().string());
        auto entry = audio("file-wav", "a.wav");
        int32_t a = player->open(&entry, nullptr);
        int32_t b = player->open(&entry, nullptr);
        player->fadeVolume(a, 0, 100000);
        player->fadeVolume(b, 0, 100000);
        std::this_thread::sleep_for(15ms);
        player->setVolume(a, 3000);
        player->close(b);
        player->fadeVolume(a, 10, 100000);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 7));
        player.reset();
    }
}

} // namespace

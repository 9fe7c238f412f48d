// The audio manager on the real player: what the mixer outputs for a channel
// under a class chain, and a fade-out on real timers.
#include "compat/testing/audio.h"
#include "media/sound/AudioManager.h"
#include "media/sound/AudioPlayer.h"
#include "platform/core/Clock.h"
#include "platform/core/TimerTask.h"
#include "platform/core/Window.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A new fixture for each test: writes an Ogg tone, loads a scenario naming it, creates a window
// with a player on it, and hands the player to a manager. Capture and the manual audio clock are
// switched on last.
class AudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        compat::testing::setAudioOpenFails(false);
        testsupport::writeFile(dir / "tone.ogg", testsupport::oggTone(22050, 2, 44100, 440.0));
        testsupport::ZetBuilder b;
        tone = b.audioFile("tone", "file-ogg", "tone.ogg");
        b.code(std::string(4, '\x1A'));
        testsupport::loadScenario(zet, b);

        window = boost::make_shared<nuvo::core::Window>();
        window->setClientSize(64, 48);
        ASSERT_TRUE(window->create());
        player = boost::make_shared<qel::AudioPlayerDirectSound>(window, dir.path().string());
        ASSERT_TRUE(player->hasDevice());
        manager = std::make_unique<qel::AudioManager>(&zet);
        manager->setPlayer(player);
        compat::testing::setManualAudioClock(true);
        compat::testing::setAudioCapture(true);
        compat::testing::takeAudioCapture();
    }
    void TearDown() override
    {
        // Releases the manager before the player, and both before capture and the manual clock are
        // switched off.
        manager.reset();
        player.reset();
        compat::testing::setAudioCapture(false);
        compat::testing::takeAudioCapture();
        compat::testing::setManualAudioClock(false);
    }

    // Sum of the magnitudes of the next `frames` mixed frames.
    static double mixedMagnitude(uint32_t frames)
    {
        // Discards earlier capture, then mixes whole periods until at least frames frames are
        // done, so the sum can cover almost one period more.
        compat::testing::takeAudioCapture();
        const uint32_t period = compat::testing::audioPeriodFrames();
        for (uint32_t done = 0; done < frames; done += period)
            EXPECT_TRUE(compat::testing::mixAudioFrames(period));
        double sum = 0;
        for (int16_t s : compat::testing::takeAudioCapture())
            sum += std::abs(static_cast<int32_t>(s));
        return sum;
    }

    testsupport::TempDir dir;
    qel::ZetReader zet;
    int32_t tone = -1;
    boost::shared_ptr<nuvo::core::Window> window;
    boost::shared_ptr<qel::AudioPlayerDirectSound> player;
    std::unique_ptr<qel::AudioManager> manager;
};

TEST_F(AudioCaptureTest, ClassChainScalesTheMixedAmplitude)
{
    // The source as it sounds at full volume, outside every class.
    manager->openChannel(1, -1, tone, 10000, 0, 0);
    manager->play(1, true);
    const double source = mixedMagnitude(8192);
    ASSERT_GT(source, 0.0);
    manager->closeChannel(1);

    manager->setClassVolume(0, 8000);
    manager->setClassVolume(1, 5000);
    manager->setClassParent(1, 0);
    manager->openChannel(2, 1, tone, 10000, 0, 0);
    manager->play(2, true);
    // A channel at 10000 under class 1 (5000) under class 0 (8000) gives 10000 × 0.8 × 0.5 = 4000,
    // and volume 4000 maps to level −795.
    const int32_t h = manager->getChannel(2)->handle;
    ASSERT_GE(h, 0);
    EXPECT_EQ(qel::volumeToLevel(4000), -795);
    EXPECT_EQ(player->getVolume(h), qel::levelToVolume(-795)) << "the buffer holds level -795";
    const double scaled = mixedMagnitude(8192);
    // The mixed amplitude must be 0.4 of the source's, within 1% of that ratio.
    EXPECT_NEAR(scaled / source, 0.4, 0.004) << scaled << " / " << source;
}

TEST_F(AudioCaptureTest, FadeOutOnRealTimersSilencesAndRemovesTheChannel)
{
    manager->openChannel(2, 1, tone, 10000, 0, 0);
    manager->play(2, true);
    const int32_t h = manager->getChannel(2)->handle;
    ASSERT_GT(mixedMagnitude(1024), 0.0);
    const auto begin = std::chrono::steady_clock::now();
    // Starts a 500 ms fade-out.
    manager->stop(2, 500);
    // The fader lowers the volume on its own thread; the manager's task stops
    // and removes the channel once the fade time has passed.
    bool lowered = false;
    // Timer tasks run only when ticked, so the loop ticks the global task manager every 2 ms until
    // the channel is gone or 3 s pass.
    while (manager->getChannel(2) != nullptr && std::chrono::steady_clock::now() - begin < 3s) {
        nuvo::core::GlobalTimerTaskManager::getInstance().tick(nuvo::core::getTimeNs());
        // lowered is set only while the channel still exists, which shows that the volume fell
        // before the channel was removed.
        if (manager->getChannel(2) != nullptr && player->getVolume(h) < 10000)
            lowered = true;
        std::this_thread::sleep_for(2ms);
    }
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(lowered) << "faded, not only stopped";
    EXPECT_EQ(manager->getChannel(2), nullptr);
    // Removal must come no earlier than the fade time and within one second of the stop call.
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(mixedMagnitude(1024), 0.0) << "silent";
    EXPECT_FALSE(player->isPlaying(h));
}

} // namespace

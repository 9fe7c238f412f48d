// The audio manager over a logging player: class chains, enable states,
// stops and fade-outs on the manual clock, and its context record.
#include "compat/testing/clock.h"
#include "media/sound/AudioManager.h"
#include "platform/core/Clock.h"
#include "platform/core/TimerTask.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/media/fake_audio_player.h"
#include "tests/support/ContextRig.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ScriptRig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using qel::AudioManager;
using testsupport::FakeAudioPlayer;

class AudioManagerTest : public ::testing::Test {
protected:
    // Each test gets a scenario with two audio files and one image resource, plus a manager over a
    // fake player. The manual clock lets a test move time with advance() and then run the due
    // tasks with tick().
    void SetUp() override
    {
        testsupport::DecoderRig::useManualClock();
        testsupport::ZetBuilder b;
        loop = b.audioFile("loop", "file-ogg", "loop.ogg");
        voice = b.audioFile("voice", "file-wav", "voice.wav");
        image = b.resource("pic", "image", "file-pxg", "a.pxg");
        b.code(std::string(4, '\x1A'));
        testsupport::loadScenario(zet, b);
        manager = std::make_unique<AudioManager>(&zet);
        player = boost::make_shared<FakeAudioPlayer>();
        manager->setPlayer(player);
    }
    void TearDown() override
    {
        // The manager is released while the manual clock is still in use, before the real clock
        // comes back.
        manager.reset();
        testsupport::DecoderRig::useRealClock();
    }

    // Runs the global timer tasks that are due at the current clock time.
    static void tick() { nuvo::core::GlobalTimerTaskManager::getInstance().tick(nuvo::core::getTimeNs()); }
    static void advance(uint32_t ms) { compat::testing::advanceManualTime(ms); }

    int32_t handleOf(int32_t id) const
    {
        qel::Sound* s = manager->getChannel(id);
        // Returns -2 for no channel. -1 is how an open channel without a sound shows.
        return s ? s->handle : -2;
    }
    // Opens channel id with the resource and plays it.
    void start(int32_t id, int32_t audioClass, int32_t resource, bool closeWhenStopped, int32_t volume = 10000)
    {
        manager->openChannel(id, audioClass, resource, volume, 0, 0);
        manager->play(id, closeWhenStopped);
    }

    qel::ZetReader zet;
    int32_t loop = -1, voice = -1, image = -1;
    std::unique_ptr<AudioManager> manager;
    boost::shared_ptr<FakeAudioPlayer> player;
};

TEST_F(AudioManagerTest, ClassVolumesScaleEachLevelSeparately)
{
    // Worked through: channel 1 at 10000 in class 1 (5000) under class 0 (8000) gets 10000 × 0.5 ×
    // 0.8 = 4000. Channel 2 at 5000 gets 2000, and class 25 counts as no class.
    manager->setClassVolume(0, 8000);
    manager->setClassVolume(1, 5000);
    manager->setClassParent(1, 0);
    manager->openChannel(1, 1, voice, 10000, 0, 0);
    manager->openChannel(2, 1, voice, 5000, 0, 0);
    manager->openChannel(3, 25, voice, 7000, 0, 0);
    EXPECT_EQ(player->sounds[size_t(handleOf(1))].volume, 4000);
    EXPECT_EQ(player->sounds[size_t(handleOf(2))].volume, 2000);
    EXPECT_EQ(player->sounds[size_t(handleOf(3))].volume, 7000) << "no class: its own volume";

    // A class change re-sends every channel, without a fade.
    player->takeLog();
    // Class 0 at 5000 makes class 1 worth 2500, so channels 1 and 2 become 2500 and 1250. Channel
    // 3 is sent again unchanged.
    manager->setClassVolume(0, 5000);
    EXPECT_EQ(player->takeLog(), (std::vector<std::string>{"volume 0 2500", "volume 1 1250", "volume 2 7000"}));
    EXPECT_EQ(manager->getClassVolume(1), 2500);
    // Class -1 is no class and counts as full volume.
    EXPECT_EQ(manager->getClassVolume(-1), 10000);

    // 3000 × 2500 / 10000 = 750.
    manager->setVolume(1, 3000, 0);
    EXPECT_EQ(player->sounds[size_t(handleOf(1))].volume, 750);
    player->takeLog();
    // With a time given, the change becomes a fade on handle 0 to 10000 × 2500 / 10000 = 2500 over
    // 400 ms.
    manager->setVolume(1, 10000, 400);
    EXPECT_EQ(player->takeLog(), (std::vector<std::string>{"fade 0 2500 400"}));
}

TEST_F(AudioManagerTest, ParentsThatAreNotClassesOrCloseACycleAreIgnored)
{
    manager->setClassParent(1, 0);
    manager->setClassParent(2, 1);
    // Whatever each pair asks, the parents must afterwards still be 1 under 0, 2 under 1, and -1
    // for every other class. The pairs include a class as its own parent, out-of-range ids as
    // child or parent, and 0 under 2 or 1, which would close a cycle.
    const std::pair<int32_t, int32_t> ignored[] = {{3, 3}, {3, 20}, {20, 3}, {-1, 3}, {3, -1}, {0, 2}, {0, 1}};
    for (auto [c, p] : ignored) {
        manager->setClassParent(c, p);
        for (int32_t k = 0; k < AudioManager::kClassCount; ++k) {
            const int32_t expected = k == 1 ? 0 : k == 2 ? 1 : -1;
            EXPECT_EQ(manager->getAudioClass(k)->parent, expected) << c << "," << p << " class " << k;
        }
    }
    EXPECT_EQ(manager->getAudioClass(20), nullptr);
    EXPECT_EQ(manager->getAudioClass(-1), nullptr);
    // A move that keeps the forest acyclic is taken.
    manager->setClassParent(2, 0);
    EXPECT_EQ(manager->getAudioClass(2)->parent, 0);
}

TEST_F(AudioManagerTest, DisablingAClassSilencesItsChainAndEnablingRestartsLoops)
{
    manager->setClassParent(1, 0);
    // Class 0 holds 10 (loop, kept when stopped). Class 1, under 0, holds 11 (voice, closed when
    // stopped) and 12 (loop). Class 2 holds 13.
    start(10, 0, loop, false);
    start(11, 1, voice, true);
    start(12, 1, loop, true);
    start(13, 2, voice, true);
    const int32_t before10 = handleOf(10), before12 = handleOf(12);

    // Disabling class 0 reaches class 1 through its parent.
    manager->getAudioClass(0)->enabled = false;
    manager->updateChannelsEnabled();
    EXPECT_EQ(handleOf(10), -1);
    EXPECT_FALSE(player->sounds[size_t(before10)].open);
    EXPECT_EQ(manager->getChannel(11), nullptr) << "a silenced one-shot is dropped";
    EXPECT_EQ(handleOf(12), -1) << "a silenced loop waits";
    EXPECT_NE(handleOf(13), -1) << "class 2 is not under class 0";
    EXPECT_FALSE(manager->isPlaying(10));

    // Opened while disabled: nothing opens, play still learns that it loops.
    player->takeLog();
    manager->openChannel(14, 1, loop, 10000, 0, 0);
    // The log shows only a check entry and no open.
    EXPECT_EQ(player->takeLog(), (std::vector<std::string>{"check"}));
    manager->play(14, false);
    EXPECT_TRUE(manager->getChannel(14)->sustained);

    manager->getAudioClass(0)->enabled = true;
    manager->updateChannelsEnabled();
    // Re-enabling opens a new sound for each loop (10, 12 and 14), with a handle above the old
    // one, and plays it from its start.
    for (int32_t id : {10, 12, 14}) {
        const int32_t h = handleOf(id);
        ASSERT_GE(h, 0) << id;
        EXPECT_TRUE(player->sounds[size_t(h)].playing) << id;
        EXPECT_EQ(player->sounds[size_t(h)].plays, 1) << id << ": a new sound, started from its beginning";
    }
    EXPECT_GT(handleOf(10), before10);
    EXPECT_GT(handleOf(12), before12);

    // A channel's own flag, per class.
    manager->setChannelsEnabledInClass(false, 2);
    // 13 is a one-shot that closes when stopped, so it is dropped instead of kept waiting.
    EXPECT_EQ(manager->getChannel(13), nullptr);
    manager->setChannelsEnabledInClass(false, 0);
    EXPECT_EQ(handleOf(10), -1);
    manager->setChannelsEnabledInClass(true, 0);
    EXPECT_GE(handleOf(10), 0);
}

TEST_F(AudioManagerTest, StopsNowFadedOrSilenced)
{
    struct Case {
        int32_t ms;
        bool closeWhenStopped;
        bool removedAtOnce;
        bool keptAfterFade;
    } cases[] = {
        {0, true, true, false}, {0, false, false, true}, {-1, true, false, true},
        {500, true, false, false}, {500, false, false, true},
    };
    for (const Case& c : cases) {
        start(1, 0, voice, c.closeWhenStopped, 8000);
        const int32_t h = handleOf(1);
        player->takeLog();
        manager->stop(1, c.ms);
        const std::vector<std::string> log = player->takeLog();
        EXPECT_EQ(manager->getChannel(1) == nullptr, c.removedAtOnce) << c.ms << c.closeWhenStopped;
        if (c.ms > 0) {
            EXPECT_EQ(log, (std::vector<std::string>{"fade " + std::to_string(h) + " 0 500"}));
            EXPECT_TRUE(player->sounds[size_t(h)].playing);
            // The sound stops 20 ms after the 500 ms fade: it is still playing at 519 ms and
            // stopped at 520.
            advance(519);
            tick();
            EXPECT_TRUE(player->sounds[size_t(h)].playing) << "stopped 20 ms after the fade";
            advance(1);
            tick();
        } else if (c.ms < 0) {
            EXPECT_EQ(log[0], "volume " + std::to_string(h) + " 0");
        }
        EXPECT_FALSE(player->sounds[size_t(h)].playing) << c.ms << c.closeWhenStopped;
        EXPECT_EQ(manager->getChannel(1) != nullptr, c.keptAfterFade) << c.ms << c.closeWhenStopped;
        if (qel::Sound* s = manager->getChannel(1)) {
            // An immediate stop keeps the 8000, while a fade or a silence leaves 0.
            EXPECT_EQ(s->volume, c.ms == 0 ? 8000 : 0);
            EXPECT_FALSE(s->fadeOutPending);
            EXPECT_FALSE(s->sustained);
        }
        // Closed each round so that the next case opens channel 1 afresh and no fade task is left
        // over.
        manager->closeChannel(1);
        EXPECT_FALSE(manager->isScheduled());
    }
}

TEST_F(AudioManagerTest, FadeOutsEndInTimeOrderOnOneTask)
{
    start(1, 0, voice, true);
    start(2, 0, loop, true);
    manager->stop(1, 300);
    manager->stop(2, 100);
    ASSERT_TRUE(manager->isScheduled());
    // Both fades share one task, due at the earliest end: 100 ms plus the 20 ms tail, which is 120
    // ms.
    EXPECT_EQ(manager->getDue(), nuvo::core::getTimeNs() + 120000000ull);
    advance(120);
    tick();
    EXPECT_EQ(manager->getChannel(2), nullptr);
    ASSERT_NE(manager->getChannel(1), nullptr);
    EXPECT_EQ(manager->getDue(), nuvo::core::getTimeNs() + 200000000ull) << "180 left, then 20";
    advance(200);
    tick();
    EXPECT_EQ(manager->getChannel(1), nullptr);
    EXPECT_FALSE(manager->isScheduled());
}

TEST_F(AudioManagerTest, PlayDuringAFadeOutDoesNotCancelIt)
{
    start(1, 0, loop, true);
    manager->stop(1, 100);
    // Play during the fade leaves the fade and its volume of 0 in place, so the channel is still
    // removed at 120 ms.
    manager->play(1, true);
    EXPECT_TRUE(manager->isPlaying(1));
    EXPECT_TRUE(manager->getChannel(1)->fadeOutPending);
    EXPECT_EQ(manager->getChannel(1)->volume, 0);
    advance(120);
    tick();
    EXPECT_EQ(manager->getChannel(1), nullptr);
}

TEST_F(AudioManagerTest, WithoutAPlayerChannelsKeepTheirValuesButNeverSound)
{
    // No player is set on this manager.
    AudioManager silent(&zet);
    silent.openChannel(4, 0, loop, 6000, 100, 200);
    silent.play(4, false);
    // Without a player, nothing reports that the loop resource loops, so sustained stays false.
    EXPECT_TRUE(silent.getChannel(4)->sustained == false) << "nobody said that it loops";
    EXPECT_FALSE(silent.isPlaying(4));
    silent.stop(4, 50);
    silent.setPan(4, 5);
    EXPECT_EQ(silent.getChannel(4)->pan, 5);
    // Unopenable resources behave the same with a player.
    manager->openChannel(5, 0, image, 10000, 0, 0);
    manager->play(5, false);
    EXPECT_EQ(handleOf(5), -1);
    EXPECT_FALSE(manager->isPlaying(5));
    // Resource 99 does not exist in the scenario.
    manager->openChannel(6, 0, 99, 10000, 0, 0);
    EXPECT_EQ(handleOf(6), -1);
}

std::string bytesOf(const nuvo::io::ByteArrayOutputStream& out)
{
    // Turns the stream's bytes into a string for a byte-for-byte comparison.
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST_F(AudioManagerTest, RecordKeepsLoopsAndDropsFinishedVoices)
{
    manager->openChannel(3, 1, loop, 7000, -200, 300);
    manager->play(3, true);
    start(8, 2, voice, true);
    manager->openChannel(9, 2, voice, 5000, 0, 0); // opened, never played: kept
    nuvo::io::ByteArrayOutputStream out;
    manager->saveContext(out);

    std::string expected;
    // Writes little-endian 32-bit words. A name is a length word followed by its characters.
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            expected.push_back(char(uint8_t(v >> (8 * k))));
    };
    auto name = [&](const std::string& n) {
        u32(uint32_t(n.size()));
        expected += n;
    };
    // The channel count comes first. Then, for each channel: id, class, resource name, two
    // one-byte values, volume, pan and pitch.
    u32(3);
    u32(3), u32(1), name("loop"), expected += std::string("\1\1", 2), u32(7000), u32(uint32_t(-200)), u32(300);
    u32(8), u32(2), name("voice"), expected += std::string("\1\0", 2), u32(10000), u32(0), u32(0);
    u32(9), u32(2), name("voice"), expected += std::string("\0\0", 2), u32(5000), u32(0), u32(0);
    EXPECT_EQ(bytesOf(out), expected);

    // Reset empties the manager and closes every player sound.
    EXPECT_TRUE(manager->resetContext());
    EXPECT_TRUE(manager->getChannelIds().empty());
    EXPECT_TRUE(player->openHandles().empty()) << "reset closes every sound";
    player->takeLog();

    nuvo::io::MemoryInputStream in(out.data(), out.size());
    ASSERT_TRUE(manager->loadContext(in));
    // Channel 8's record is read, but that channel is not reopened. Only 3 and 9 come back.
    EXPECT_EQ(manager->getChannelIds(), (std::vector<int32_t>{3, 9}));
    const int32_t h = handleOf(3);
    // Handles keep counting past the ones closed by the reset, so the reloaded sounds are 3 and 4.
    // Only the loop is played again.
    EXPECT_EQ(player->takeLog(),
              (std::vector<std::string>{"open " + std::to_string(h) + " loop.ogg", "volume 3 7000", "pan 3 -200",
                                        "pitch 3 300", "play 3", "open 4 voice.wav", "volume 4 5000", "pan 4 0",
                                        "pitch 4 0"}));
    EXPECT_TRUE(manager->getChannel(3)->sustained);
    EXPECT_TRUE(manager->getChannel(3)->autoClose);
    EXPECT_FALSE(manager->isPlaying(9));
}

TEST_F(AudioManagerTest, BrokenRecordsThrowAndChangeNothing)
{
    manager->openChannel(3, 1, loop, 7000, -200, 300);
    manager->play(3, false);
    nuvo::io::ByteArrayOutputStream out;
    manager->saveContext(out);
    const std::string whole = bytesOf(out);
    manager->resetContext();

    // Every prefix shorter than the whole record must throw and leave the manager empty.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(whole.data()), uint32_t(cut));
        EXPECT_THROW(manager->loadContext(in), nuvo::io::IOFormatException) << "cut at " << cut;
        EXPECT_TRUE(manager->getChannelIds().empty()) << "cut at " << cut;
    }

    std::string unknown = whole;
    // A name that matches no resource also throws.
    unknown.replace(unknown.find("loop"), 4, "lost");
    nuvo::io::MemoryInputStream badName(reinterpret_cast<const uint8_t*>(unknown.data()), uint32_t(unknown.size()));
    EXPECT_THROW(manager->loadContext(badName), nuvo::io::IOFormatException);

    // A count of 0x7FFFFFFF with no channel data after it throws.
    const std::string huge("\xFF\xFF\xFF\x7F", 4);
    nuvo::io::MemoryInputStream hugeCount(reinterpret_cast<const uint8_t*>(huge.data()), 4);
    EXPECT_THROW(manager->loadContext(hugeCount), nuvo::io::IOFormatException);
}

// The count is signed: 0 or less loads no channel and reads nothing more, so
// the next holder's record, right after it, loads.
TEST_F(AudioManagerTest, CountOfZeroOrLessLoadsNothing)
{
    // 0 and the values with the sign bit set all count as zero or less.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(count);
        manager->resetContext();
        std::string record;
        for (uint32_t v : {count, 0x12345678u})
            for (int k = 0; k < 4; ++k)
                record.push_back(char(uint8_t(v >> (8 * k))));
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size()));
        ASSERT_TRUE(manager->loadContext(in));
        EXPECT_TRUE(manager->getChannelIds().empty());
        EXPECT_TRUE(player->openHandles().empty());
        // The marker word is read next, which shows that nothing past the count was consumed.
        EXPECT_EQ(nuvo::io::readUInt32(in), 0x12345678u) << "the rest of the context";
    }
}

TEST_F(AudioManagerTest, ChannelsTravelInTheGameContextFile)
{
    testsupport::TempDir dir;
    // The manager is registered as the context holder named AudioManager.
    testsupport::ContextRig rig(dir.path().string(), {{"AudioManager", manager.get()}}, 0x33, &zet);
    manager->openChannel(2, 4, loop, 9000, 10, 20);
    manager->play(2, false);
    manager->openChannel(7, 4, voice, 9000, 0, 0);
    manager->play(7, true);
    const std::string path = (dir / "save01.kzd").string();
    rig.manager->takeSnapshot();
    ASSERT_TRUE(rig.manager->saveContextFile(path));
    // Changes made after the snapshot: channel 2 closed and channel 9 opened. Loading the file
    // must undo both.
    manager->closeChannel(2);
    manager->openChannel(9, 0, voice, 1, 0, 0);
    ASSERT_TRUE(rig.manager->loadContextFile(path));
    // 7, a voice played to close when stopped, is not among the loaded channels. 2 comes back
    // playing at 9000.
    EXPECT_EQ(manager->getChannelIds(), (std::vector<int32_t>{2}));
    EXPECT_TRUE(manager->isPlaying(2));
    EXPECT_EQ(player->sounds[size_t(handleOf(2))].volume, 9000);
}

} // namespace

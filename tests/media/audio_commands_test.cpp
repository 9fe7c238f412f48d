// Audio commands 272-280 run by the decoder on a manager over a logging player.
#include "media/sound/AudioCmdExecutor.h"
#include "media/sound/AudioManager.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/media/fake_audio_player.h"
#include "tests/support/DecoderRig.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>

namespace {

using namespace testsupport;
using qel::AudioCmdExecutor;
using qel::AudioManager;
using qel::DecoderState;

// Resource indices follow the order in which scenario registers the audio files: voice first, then
// loop.
constexpr int32_t kVoice = 0;
constexpr int32_t kLoop = 1;

// The main section runs the given commands and then shows the text z, which scriptEnded looks for.
// The audio files are registered before the code.
ZetBuilder scenario(const std::function<void(ScriptAssembler&)>& commands)
{
    ScriptAssembler a;
    a.section("main");
    commands(a);
    a.text("z").end();
    ZetBuilder b;
    b.audioFile("voice", "file-wav", "voice.wav");
    b.audioFile("loop", "file-ogg", "loop.ogg");
    b.code(a);
    b.sectionsFrom(a);
    return b;
}

// A decoder rig with the audio executor registered on it.
struct AudioRig {
    // The executor shares the manager and the rig's execSpeed. It is registered with the decoder
    // through a raw pointer, so it must stay alive for as long as the decoder runs.
    explicit AudioRig(const std::function<void(ScriptAssembler&)>& commands) : rig(scenario(commands))
    {
        manager = boost::make_shared<AudioManager>(&rig.zet);
        player = boost::make_shared<FakeAudioPlayer>();
        manager->setPlayer(player);
        executor = std::make_unique<AudioCmdExecutor>(rig.execSpeed, manager);
        rig.decoder->addExecutor(executor.get());
    }
    // Drops the executor before any member is destroyed.
    ~AudioRig() { executor.reset(); }

    // Opens channels (class 0, full volume) before the script runs.
    void open(std::initializer_list<int32_t> ids, int32_t resource = kVoice)
    {
        for (int32_t id : ids)
            manager->openChannel(id, 0, resource, 10000, 0, 0);
    }
    void go()
    {
        // The log is cleared first so that only calls made by the script are compared, not those
        // made by open or play in the test body.
        player->takeLog();
        rig.decoder->start(0);
        rig.runUntilIdle();
    }
    int32_t handleOf(int32_t id) const
    {
        qel::Sound* s = manager->getChannel(id);
        // -2 marks a missing channel, apart from -1, which the manager tests show for an open
        // channel that has no sound.
        return s ? s->handle : -2;
    }
    // Ids of the channels whose sounds are named in the log with `verb`, in log order.
    std::vector<int32_t> channelsBy(const std::string& verb) const
    {
        std::vector<int32_t> out;
        for (const std::string& line : player->log) {
            // This is a prefix test: the line must start with the verb and a space. The handle
            // after it maps back to its channel through handleToChannel, whose at() throws for a
            // handle that was never noted, so noteHandles must run after the channels open and
            // before go.
            if (line.rfind(verb + " ", 0) != 0)
                continue;
            const int32_t h = std::stoi(line.substr(verb.size() + 1));
            out.push_back(handleToChannel.at(h));
        }
        return out;
    }
    void noteHandles()
    {
        // Handles are read now, so a channel that gets a new sound later keeps its old entry.
        for (int32_t id : manager->getChannelIds())
            handleToChannel[handleOf(id)] = id;
    }
    // The text z is shown only after every command in the main section has finished.
    bool scriptEnded() const { return rig.text.text == "z"; }

    DecoderRig rig;
    boost::shared_ptr<AudioManager> manager;
    boost::shared_ptr<FakeAudioPlayer> player;
    std::unique_ptr<AudioCmdExecutor> executor;
    std::map<int32_t, int32_t> handleToChannel;
};

TEST(AudioCommands, PlayWithDefaultsOpensClassZeroAtFullVolumeAndClosesWhenStopped)
{
    // Only tag 0 (channel) and tag 2 (resource) are given. The test expects class 0, volume 10000
    // and close-when-stopped as defaults, so stopping with 0 ms removes the channel.
    AudioRig r([](ScriptAssembler& a) { a.cmd(272, {{0, Expr::i(0)}, {2, Expr::i(kVoice)}}); });
    r.go();
    EXPECT_TRUE(r.scriptEnded());
    qel::Sound* s = r.manager->getChannel(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->audioClass, 0);
    EXPECT_EQ(s->volume, 10000);
    EXPECT_TRUE(s->autoClose);
    EXPECT_TRUE(r.manager->isPlaying(0));
    r.manager->stop(0, 0);
    EXPECT_EQ(r.manager->getChannel(0), nullptr);
}

TEST(AudioCommands, OpenAndPlayTakeTheirTagsAndNeedAResource)
{
    AudioRig r([](ScriptAssembler& a) {
        // Tags as used here: 0 is the channel, 1 the class, 2 the resource, 4 the volume, 5 the
        // pan and 6 the pitch. The loop resource is played, so channel 1 is expected to be
        // sustained.
        a.cmd(272, {{0, Expr::i(1)}, {1, Expr::i(3)}, {3, Expr::i(0)}, {4, Expr::i(6000)}, {5, Expr::i(-100)},
                    {6, Expr::i(2000)}, {2, Expr::i(kLoop)}, {9, Expr::i(1)}});
        a.cmd(274, {{0, Expr::i(2)}, {2, Expr::i(kVoice)}, {3, Expr::i(1)}, {4, Expr::i(500)}});
        // Neither of these two has a resource (272 gives none, 274 gives -1), so channels 3 and 4
        // are not left open and the ids end as {1, 2}.
        a.cmd(272, {{0, Expr::i(3)}});
        a.cmd(274, {{0, Expr::i(4)}, {2, Expr::i(-1)}});
    });
    r.go();
    EXPECT_TRUE(r.scriptEnded());
    EXPECT_EQ(r.manager->getChannelIds(), (std::vector<int32_t>{1, 2}));
    qel::Sound* one = r.manager->getChannel(1);
    EXPECT_EQ(one->audioClass, 3);
    EXPECT_EQ(one->pan, -100);
    EXPECT_EQ(one->pitch, 2000);
    EXPECT_FALSE(one->autoClose);
    EXPECT_TRUE(one->sustained);
    // The volume is checked on the player's sound, which is the value actually sent.
    EXPECT_EQ(r.player->sounds[size_t(one->handle)].volume, 6000);
    qel::Sound* two = r.manager->getChannel(2);
    EXPECT_EQ(two->volume, 500);
    EXPECT_FALSE(r.manager->isPlaying(2)) << "274 opens only";
    EXPECT_FALSE(two->autoClose);
}

TEST(AudioCommands, PlayListsKeepTheirOrderAndTheLastFlag)
{
    AudioRig r([](ScriptAssembler& a) {
        // Tag 0 adds one id, and tags 2 and 3 start and end a range, giving 5, then 1 to 3. The
        // second end, 9, has no start left.
        a.cmd(276, {{0, Expr::i(5)}, {2, Expr::i(1)}, {3, Expr::i(3)}, {3, Expr::i(9)}, {1, Expr::i(1)}});
    });
    // Channel 9 is opened so that any play of it would show up in the log.
    r.open({1, 2, 3, 5, 9});
    r.noteHandles();
    r.go();
    EXPECT_EQ(r.channelsBy("play"), (std::vector<int32_t>{5, 1, 2, 3})) << "a range end without a start adds nothing";
    for (int32_t id : {1, 2, 3, 5})
        EXPECT_TRUE(r.manager->getChannel(id)->autoClose) << id;
    EXPECT_FALSE(r.manager->isPlaying(9));
}

TEST(AudioCommands, ListsHoldAtMost512Ids)
{
    AudioRig r([](ScriptAssembler& a) {
        // The range 0 to 599 alone fills the 512 slots, so 0 to 511 play and the later id 700 is
        // dropped.
        a.cmd(276, {{2, Expr::i(0)}, {3, Expr::i(599)}, {0, Expr::i(700)}});
        // For 277 the single id 700 comes first and takes one slot, which leaves 511 slots for the
        // range: 0 to 510. Tag 1 of -1 silences the channels instead of closing them.
        a.cmd(277, {{0, Expr::i(700)}, {2, Expr::i(0)}, {3, Expr::i(0x7FFFFFFF)}, {1, Expr::i(-1)}});
    });
    for (int32_t id = 0; id < 600; ++id)
        r.open({id});
    r.open({700});
    r.noteHandles();
    r.go();
    const std::vector<int32_t> played = r.channelsBy("play");
    ASSERT_EQ(played.size(), 512u);
    EXPECT_EQ(played.front(), 0);
    EXPECT_EQ(played.back(), 511);
    const std::vector<int32_t> stopped = r.channelsBy("stop");
    ASSERT_EQ(stopped.size(), 512u) << "700, then 0 to 510 of the huge range (ids without a channel do nothing)";
    EXPECT_EQ(stopped.front(), 700);
    EXPECT_EQ(stopped.back(), 510);
    EXPECT_EQ(r.manager->getChannel(0)->volume, 0) << "stopped with -1: silenced, kept";
}

TEST(AudioCommands, CloseRangesNestOnAStackOfStarts)
{
    AudioRig r([](ScriptAssembler& a) {
        // Tag 1 pushes a start and tag 2 pops the latest one. Traced: end 40 finds no start and is
        // ignored; starts 10 and 20 are pushed; end 25 pops 20 and closes 20, 22 and 25; tag 0
        // closes 5 alone; end 30 pops 10 and closes the still-open 10, 15, 28 and 30; start 50
        // with end 45 is a reversed range and closes nothing.
        a.cmd(275, {{2, Expr::i(40)}, {1, Expr::i(10)}, {1, Expr::i(20)}, {2, Expr::i(25)}, {0, Expr::i(5)},
                    {2, Expr::i(30)}, {1, Expr::i(50)}, {2, Expr::i(45)}});
    });
    r.open({5, 9, 10, 15, 20, 22, 25, 28, 30, 31, 40, 50});
    r.noteHandles();
    r.go();
    EXPECT_EQ(r.channelsBy("close"), (std::vector<int32_t>{20, 22, 25, 5, 10, 15, 28, 30}));
    // 9 and 31 lie outside every range, and 40 and 50 were named only by an ignored or reversed
    // range.
    EXPECT_EQ(r.manager->getChannelIds(), (std::vector<int32_t>{9, 31, 40, 50}));
}

TEST(AudioCommands, StopClosesOrFades)
{
    AudioRig r([](ScriptAssembler& a) {
        // With no tags, 273 acts on channel 0 and closes it at once. The second call fades channel
        // 4 over 1000 ms.
        a.cmd(273);
        a.cmd(273, {{0, Expr::i(4)}, {1, Expr::i(1000)}});
    });
    r.open({0, 4});
    // Played with close-when-stopped, so the end of the fade removes the channel.
    r.manager->play(4, true);
    const int32_t h4 = r.handleOf(4);
    r.go();
    EXPECT_EQ(r.manager->getChannel(0), nullptr);
    ASSERT_NE(r.manager->getChannel(4), nullptr);
    EXPECT_TRUE(r.manager->getChannel(4)->fadeOutPending);
    EXPECT_EQ(r.player->log.back(), "fade " + std::to_string(h4) + " 0 1000");
    // 1020 ms covers the fade plus the 20 ms after it that the manager tests show before the sound
    // stops.
    r.rig.advance(1020);
    r.rig.runUntilIdle();
    EXPECT_EQ(r.manager->getChannel(4), nullptr);
}

TEST(AudioCommands, ChangeAppliesOnlyGivenPropertiesAndVolumeMayFade)
{
    // Each case lists the player log expected from one 279 aimed at channel 2, whose sound is
    // handle 0.
    struct Case {
        std::vector<Param> params;
        std::vector<std::string> log;
    } cases[] = {
        {{{0, Expr::i(2)}, {2, Expr::i(-700)}}, {"pan 0 -700"}},
        {{{0, Expr::i(2)}, {3, Expr::i(1200)}, {1, Expr::i(3000)}, {2, Expr::i(5)}},
         {"volume 0 3000", "pan 0 5", "pitch 0 1200"}},
        {{{2, Expr::i(5)}}, {}},
    };
    // Tag 1 is the volume, 2 the pan and 3 the pitch. The log order is volume, pan, pitch whatever
    // order the tags come in, and a property that is not given sends nothing. The last case has no
    // tag 0, so it does not reach channel 2.
    for (const Case& c : cases) {
        AudioRig r([&](ScriptAssembler& a) { a.cmd(279, c.params); });
        r.open({2});
        r.go();
        EXPECT_EQ(r.player->log, c.log);
    }
    AudioRig r([](ScriptAssembler& a) {
        // With only a time, 280 fades to 10000 over 250 ms. With only a volume, it sets 4000 at
        // once.
        a.cmd(280, {{0, Expr::i(2)}, {2, Expr::i(250)}});
        a.cmd(280, {{0, Expr::i(2)}, {1, Expr::i(4000)}});
    });
    r.open({2});
    r.go();
    EXPECT_EQ(r.player->log, (std::vector<std::string>{"fade 0 10000 250", "volume 0 4000"}));
}

TEST(AudioCommands, WaitPollsUntilTheChannelStops)
{
    // Both ids use tag 0, and the later one, 3, replaces 9.
    AudioRig r([](ScriptAssembler& a) { a.cmd(278, {{0, Expr::i(9)}, {0, Expr::i(3)}}); });
    // A looping resource keeps channel 3 playing until the test stops it.
    r.open({3}, kLoop);
    r.manager->play(3, false);
    r.go();
    EXPECT_EQ(r.rig.decoder->getState(), DecoderState::InCommand);
    EXPECT_TRUE(r.executor->isWaiting());
    EXPECT_EQ(r.executor->getWaitedChannel(), 3) << "the last id given counts";
    // Five polls of 50 ms each find the channel still playing.
    for (int i = 0; i < 5; ++i) {
        r.rig.advance(50);
        r.rig.runUntilIdle();
    }
    EXPECT_FALSE(r.scriptEnded());
    // The channel is stopped now, but the executor only notices on its next 50 ms poll: 49 ms is
    // too early, and 50 ms ends the wait and lets the script reach z.
    r.manager->stop(3, 0);
    r.rig.advance(49);
    r.rig.runUntilIdle();
    EXPECT_FALSE(r.scriptEnded());
    r.rig.advance(1);
    r.rig.runUntilIdle();
    EXPECT_TRUE(r.scriptEnded());
    EXPECT_FALSE(r.executor->isWaiting());
    EXPECT_FALSE(r.executor->isScheduled());
}

TEST(AudioCommands, WaitKeepsPollingWhilePausedAndLeavesTheDecoderPaused)
{
    AudioRig r([](ScriptAssembler& a) { a.cmd(278, {{0, Expr::i(3)}}); });
    r.open({3}, kLoop);
    r.manager->play(3, false);
    r.go();
    // Pausing in the middle of the command moves the decoder to PausedInCommand, but the executor
    // still polls.
    r.rig.pauseState.pause();
    r.rig.runUntilIdle();
    EXPECT_EQ(r.rig.decoder->getState(), DecoderState::PausedInCommand);
    // When the wait ends during the pause, the decoder is left Paused, and the script continues
    // only after resume().
    r.manager->stop(3, 0);
    r.rig.advance(50);
    r.rig.runUntilIdle();
    EXPECT_FALSE(r.executor->isWaiting());
    EXPECT_EQ(r.rig.decoder->getState(), DecoderState::Paused);
    EXPECT_FALSE(r.scriptEnded());
    r.rig.pauseState.resume();
    r.rig.runUntilIdle();
    EXPECT_TRUE(r.scriptEnded());
}

TEST(AudioCommands, WaitWithoutAChannelOrOnAMissingOne)
{
    // Without tag 0 there is no channel to wait on, so the script ends at once.
    AudioRig none([](ScriptAssembler& a) { a.cmd(278, {{1, Expr::i(0)}}); });
    none.go();
    EXPECT_TRUE(none.scriptEnded());

    // Channel 8 was never opened. The wait is still entered and ends at the first 50 ms poll.
    AudioRig missing([](ScriptAssembler& a) { a.cmd(278, {{0, Expr::i(8)}}); });
    missing.go();
    EXPECT_FALSE(missing.scriptEnded());
    missing.rig.advance(50);
    missing.rig.runUntilIdle();
    EXPECT_TRUE(missing.scriptEnded());
}

TEST(AudioCommands, SkippableWaitsEndOnSkipAndAreNotEnteredUnderFastForward)
{
    // entered says whether the executor waits at all. endsOnSkip says whether feeding a command
    // ends the wait.
    struct Case {
        bool skippable;
        bool fastForward;
        bool entered;
        bool endsOnSkip;
    } cases[] = {
        {true, false, true, true}, {true, true, false, false}, {false, false, true, false}, {false, true, true, false},
    };
    for (const Case& c : cases) {
        AudioRig r([&](ScriptAssembler& a) { a.cmd(278, {{0, Expr::i(3)}, {1, Expr::i(c.skippable)}}); });
        r.open({3}, kLoop);
        r.manager->play(3, false);
        if (c.fastForward)
            r.rig.execSpeed->startForced();
        r.go();
        EXPECT_EQ(r.executor->isWaiting(), c.entered) << c.skippable << c.fastForward;
        if (!c.entered)
            continue;
        r.rig.decoder->feedCommand();
        r.rig.runUntilIdle();
        EXPECT_EQ(r.scriptEnded(), c.endsOnSkip) << c.skippable << c.fastForward;
        r.rig.advance(500);
        r.rig.runUntilIdle();
        EXPECT_EQ(r.scriptEnded(), c.endsOnSkip) << "still waiting on the looping channel";
        // The looping channel never stops, so the wait is ended by aborting it.
        r.executor->abortCommand();
        EXPECT_FALSE(r.executor->isWaiting());
    }
}

TEST(AudioCommands, WaitRecordRoundTripsThroughTheDecoder)
{
    AudioRig r([](ScriptAssembler& a) { a.cmd(278, {{0, Expr::i(-3)}, {1, Expr::i(0)}}); });
    r.open({-3}, kLoop);
    r.manager->play(-3, false);
    r.go();
    nuvo::io::ByteArrayOutputStream out;
    // The running wait is saved as a short record and compared byte for byte.
    r.executor->saveRunningCommand(out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()),
              std::string("\xFD\xFF\xFF\xFF\0", 5));

    nuvo::io::ByteArrayOutputStream whole;
    // The whole decoder context is saved and then reset, which clears the executor's wait and
    // schedule. Loading it and calling afterLoadContext bring back the unskippable wait on -3.
    r.rig.decoder->saveContext(whole);
    r.rig.decoder->resetContext();
    EXPECT_FALSE(r.executor->isWaiting());
    EXPECT_FALSE(r.executor->isScheduled());
    nuvo::io::MemoryInputStream in(whole.data(), whole.size());
    ASSERT_TRUE(r.rig.decoder->loadContext(in));
    ASSERT_TRUE(r.rig.decoder->afterLoadContext());
    EXPECT_TRUE(r.executor->isWaiting());
    EXPECT_EQ(r.executor->getWaitedChannel(), -3);
    EXPECT_FALSE(r.executor->isSkippable());
    // The restored wait is not skippable, so it ignores the fed command and keeps polling.
    r.rig.decoder->feedCommand();
    r.rig.advance(50);
    r.rig.runUntilIdle();
    EXPECT_FALSE(r.scriptEnded());
    r.manager->closeChannel(-3);
    r.rig.advance(50);
    r.rig.runUntilIdle();
    EXPECT_TRUE(r.scriptEnded());

    // Any non-zero flag byte is true; short records throw.
    const std::string record("\x07\0\0\0\x02", 5);
    nuvo::io::MemoryInputStream flagged(record.data(), record.size());
    // Restored straight from the record above. The test expects a skippable wait on channel 7.
    r.executor->restoreRunningCommand(flagged, 278, r.rig.decoder->getReader(), *r.rig.decoder, true);
    EXPECT_TRUE(r.executor->isSkippable());
    EXPECT_EQ(r.executor->getWaitedChannel(), 7);
    r.executor->abortCommand();
    // Every truncation, the empty one included, must throw and leave no wait behind.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        nuvo::io::MemoryInputStream part(record.data(), cut);
        EXPECT_THROW(r.executor->restoreRunningCommand(part, 278, r.rig.decoder->getReader(), *r.rig.decoder, false),
                     nuvo::io::IOFormatException)
            << cut;
        EXPECT_FALSE(r.executor->isWaiting());
    }
    nuvo::io::ByteArrayOutputStream idle;
    // With no wait running there is nothing to save, so the call throws.
    EXPECT_THROW(r.executor->saveRunningCommand(idle), nuvo::io::IOException);
}

TEST(AudioCommands, TableListsTheNineCodes)
{
    AudioRig r([](ScriptAssembler&) {});
    // The executor's table maps indices 0 to 8 to codes 272 to 280. Index 9 is past the end and
    // gives 0.
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(r.executor->getCmdCode(i), 272 + i);
    EXPECT_EQ(r.executor->getCmdCode(9), 0);
}

} // namespace

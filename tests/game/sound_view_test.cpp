// The sound-effect view on a real model: the sounds of field events, the
// repeat and stop guards, voices, the alarm count and the time-limit ticks.
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "game/stage/SoundView.h"
#include "compat/testing/audio.h"
#include "media/sound/AudioManager.h"
#include "media/sound/AudioPlayer.h"
#include "platform/core/Window.h"
#include "tests/media/fake_audio_player.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using ro2::SoundView;

// A token whose type id is chosen when it is made; used as an event subject so the view can pick a
// sound by subject type.
class Thing : public lumo::BasicToken {
public:
    explicit Thing(const nuvo::util::Guid& type) : BasicToken(1.0f), type_(type) {}
    const nuvo::util::Guid& getTypeId() const override { return type_; }

private:
    nuvo::util::Guid type_;
};

// Posts the events the test queues in its next update.
class Emitter : public lumo::BasicToken {
public:
    Emitter() : BasicToken(1.0f) {}
    const nuvo::util::Guid& getTypeId() const override { return ro2::messageBoardTypeId(); }
    // Posts each queued event once and then empties the list, so a step() call's events appear in
    // that model step only.
    void update(float) override
    {
        for (const lumo::FieldEvent& e : queued)
            getFieldModel()->postEvent(e);
        queued.clear();
    }
    std::vector<lumo::FieldEvent> queued;
};

// Every key but "SE_SWITCH_ON" (215).
constexpr int32_t kMissing = 215;

// Wires a scenario with a wav key for every sound id, an AudioManager on a fake player, a
// SoundView and a field model whose direct listener is the view.
class SoundViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ZetBuilder builder;
        // Registers "se<id>.wav" under each id's key; for example id 200 gets "se200.wav", which
        // the first test reads back.
        for (int32_t id = SoundView::kFirstId; id < SoundView::kFirstId + SoundView::kCount; ++id)
            if (id != kMissing)
                builder.audioFile(SoundView::getKey(id), "wav", "se" + std::to_string(id) + ".wav");
        builder.code(testsupport::ScriptAssembler().end());
        zet = std::make_shared<qel::ZetReader>();
        testsupport::loadScenario(*zet, builder);
        audio = std::make_shared<qel::AudioManager>(zet.get());
        player = boost::make_shared<testsupport::FakeAudioPlayer>();
        audio->setPlayer(player);
        // Opened before the view exists, so the view's own opening of 230 must replace it; the
        // first test checks the file is se230.wav.
        audio->openChannel(230, 0, 0, 10000, 0, 0); // the scenario's own, replaced
        view = std::make_unique<SoundView>(audio, zet);
        model = std::make_unique<lumo::FieldModel>(lumo::FieldModel::GridPtr());
        emitter = boost::make_shared<Emitter>();
        model->addObject(emitter);
        model->addDirectListener(view.get());
        model->startPlay();
    }
    void TearDown() override
    {
        // The listener is removed before the view is destroyed, so the model never calls a freed
        // view.
        if (model)
            model->removeDirectListener(view.get());
        view.reset();
        model.reset();
    }
    // One step with these events.
    void step(std::vector<lumo::FieldEvent> events = {})
    {
        emitter->queued = std::move(events);
        model->step();
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }
    lumo::FieldEvent event(uint32_t kind, const lumo::FieldObjectPtr& subject = {}, uint32_t value = 0,
                           const lumo::FieldObjectPtr& other = {})
    {
        // The helper takes value before other, but the FieldEvent constructor takes other before
        // value.
        return lumo::FieldEvent(kind, subject, other, value);
    }
    lumo::FieldObjectPtr thing(const nuvo::util::Guid& (*type)())
    {
        return boost::make_shared<Thing>(type());
    }
    int plays(int32_t id)
    {
        const qel::Sound* s = audio->getChannel(id);
        // Zero when the channel is not open or the fake player holds no live entry for its handle.
        return s && player->live(s->handle) ? player->live(s->handle)->plays : 0;
    }
    bool playing(int32_t id) { return audio->isPlaying(id); }
    // Play counts of every id, to compare before and after.
    std::vector<int> allPlays()
    {
        std::vector<int> out;
        for (int32_t id = SoundView::kFirstId; id < SoundView::kFirstId + SoundView::kCount; ++id)
            out.push_back(plays(id));
        return out;
    }
    // The ids that started in the step with these events.
    std::vector<int32_t> started(std::vector<lumo::FieldEvent> events)
    {
        const std::vector<int> before = allPlays();
        step(std::move(events));
        const std::vector<int> after = allPlays();
        std::vector<int32_t> ids;
        for (size_t i = 0; i < before.size(); ++i)
            if (after[i] > before[i])
                ids.push_back(SoundView::kFirstId + static_cast<int32_t>(i));
        return ids;
    }

    std::shared_ptr<qel::ZetReader> zet;
    std::shared_ptr<qel::AudioManager> audio;
    boost::shared_ptr<testsupport::FakeAudioPlayer> player;
    std::unique_ptr<SoundView> view;
    std::unique_ptr<lumo::FieldModel> model;
    boost::shared_ptr<Emitter> emitter;
};

TEST_F(SoundViewTest, OpensTheChannelsOfTheKeysItFinds)
{
    EXPECT_FALSE(audio->getChannel(kMissing));
    const qel::Sound* door = audio->getChannel(200);
    ASSERT_TRUE(door);
    // Audio class 2 at volume 10000 for the door sound.
    EXPECT_EQ(door->audioClass, 2);
    EXPECT_EQ(door->volume, 10000);
    EXPECT_EQ(player->live(door->handle)->file, "se200.wav");
    EXPECT_EQ(player->live(audio->getChannel(230)->handle)->file, "se230.wav") << "replaced";
    EXPECT_TRUE(started({event(ro2::kEventSwitchOn)}).empty()) << "a missing key is silent";
}

TEST_F(SoundViewTest, EventsPlayTheirSounds)
{
    struct Case {
        const char* name;
        std::function<std::vector<lumo::FieldEvent>()> events;
        std::vector<int32_t> ids;
    };
    // Magic water starts three sounds at once; a door event without a subject, and the unknown
    // kinds 19 and 44, start none.
    const Case cases[] = {
        {"boss04 defeated", [&] { return std::vector{event(ro2::kEventEnemyDefeated, thing(ro2::boss04TypeId))}; },
         {208}},
        {"boss02 defeated", [&] { return std::vector{event(ro2::kEventEnemyDefeated, thing(ro2::boss02TypeId))}; },
         {206}},
        {"boss05 damaged", [&] { return std::vector{event(ro2::kEventEnemyDamaged, thing(ro2::boss05TypeId))}; },
         {205}},
        {"plain door closed", [&] { return std::vector{event(ro2::kEventDoorClosed, thing(ro2::switchDoorLatticeTypeId))}; },
         {200}},
        {"generator door closed",
         [&] { return std::vector{event(ro2::kEventDoorClosed, thing(ro2::generatorDoorTypeId))}; }, {203}},
        {"door without subject", [&] { return std::vector{event(ro2::kEventDoorOpened)}; }, {}},
        {"magic water used", [&] { return std::vector{event(ro2::kEventItemUsed, thing(ro2::itemMagicWaterTypeId))}; },
         {222, 223, 242}},
        {"thunder cloud", [&] { return std::vector{event(ro2::kEventClank, thing(ro2::cloudThunderTypeId), 1)}; },
         {225}},
        {"heavy grab", [&] { return std::vector{event(ro2::kEventPlayerGrabbed, {}, 0, {})}; }, {233}},
        {"unknown kind", [&] { return std::vector{event(19), event(44)}; }, {}},
    };
    for (const Case& c : cases) {
        // 120 steps (2 s) pass before each case, so a guard started by one case cannot mute the
        // next.
        steps(120); // past every guard
        EXPECT_EQ(started(c.events()), c.ids) << c.name;
    }
}

TEST_F(SoundViewTest, TwoJumpsInAStepPlayOnce)
{
    EXPECT_EQ(started({event(ro2::kEventPlayerJumped), event(ro2::kEventPlayerJumped)}), std::vector<int32_t>{211});
    EXPECT_EQ(plays(211), 1);
    step();
    // One empty step plus the step with this event makes 2/60 s, enough for the jump sound to play
    // again.
    EXPECT_EQ(started({event(ro2::kEventPlayerJumped)}), std::vector<int32_t>{211}) << "2/60 s later";
}

TEST_F(SoundViewTest, AnEarlyStopWaitsForTheGuard)
{
    const auto boss = thing(ro2::boss05TypeId);
    // Value 1 starts 228 for boss05, and value 2 asks to stop it.
    step({event(ro2::kEventSpecialMove, boss, 1)});
    ASSERT_TRUE(playing(228));
    step({event(ro2::kEventSpecialMove, boss, 2)});
    EXPECT_TRUE(view->isStopPending(228));
    step();
    EXPECT_TRUE(playing(228)) << "2/60 s after the start";
    // By 4/60 s the 0.05 s guard has passed, so the pending stop has happened and is cleared.
    steps(2);
    EXPECT_FALSE(playing(228));
    EXPECT_FALSE(view->isStopPending(228));
}

TEST_F(SoundViewTest, TheAlarmRingsWhileAnySourceIsOn)
{
    const auto a = thing(ro2::enemy07TypeId);
    const auto b = thing(ro2::enemy07TypeId);
    step({event(ro2::kEventSpecialMove, a, 0)});
    steps(10);
    step({event(ro2::kEventSpecialMove, b, 0)});
    steps(10);
    step({event(ro2::kEventSpecialMove, a, 1)});
    steps(10);
    EXPECT_TRUE(playing(227));
    // One play for both sources: the second start does not restart the alarm.
    EXPECT_EQ(plays(227), 1);
    step({event(ro2::kEventSpecialMove, b, 1)});
    EXPECT_FALSE(playing(227));
    EXPECT_EQ(view->getAlarmCount(), 0);
    step({event(ro2::kEventSpecialMove, b, 1)});
    // The count does not drop below zero for an end with no matching start.
    EXPECT_EQ(view->getAlarmCount(), 0) << "an off without its on";
    step({event(ro2::kEventSpecialMove, a, 0)});
    EXPECT_TRUE(playing(227));
}

TEST_F(SoundViewTest, ShotsSayAVoiceNowAndThen)
{
    auto shot = [&] { return started({event(ro2::kEventPlayerFired)}); };
    EXPECT_EQ(shot(), (std::vector<int32_t>{212, 231}));
    // With the step inside shot() this is 24 steps, 0.4 s: the shot sounds but no voice does.
    steps(23); // 0.4 s after the first
    EXPECT_EQ(shot(), std::vector<int32_t>{212});
    // 72 more steps bring it to 1.6 s after the first shot, and the voice plays again.
    steps(71); // 1.6 s after the first
    EXPECT_EQ(shot(), (std::vector<int32_t>{212, 231}));
}

TEST_F(SoundViewTest, TheLastTenSecondsTick)
{
    int tick30 = 0;
    int tick10 = 0;
    int last10 = plays(219);
    int last30 = plays(220);
    // Runs until the model's time limit ends play, adding up new plays of each tick per step.
    while (!model->isEnded()) {
        step();
        tick10 += plays(219) - last10;
        tick30 += plays(220) - last30;
        last10 = plays(219);
        last30 = plays(220);
    }
    EXPECT_EQ(tick30, 1);
    EXPECT_EQ(tick10, 10);
}

TEST_F(SoundViewTest, TheViewsEndSilencesEveryChannel)
{
    step({event(ro2::kEventPlayerJumped), event(ro2::kEventExplosion)});
    ASSERT_TRUE(playing(211));
    model->removeDirectListener(view.get());
    view.reset();
    EXPECT_FALSE(playing(211));
    EXPECT_FALSE(playing(218));
    // Destroying the view stops the sounds but leaves the channels open.
    EXPECT_TRUE(audio->getChannel(211)) << "the channels stay open";
}

// ---- what the mixer outputs ----

// The view on the real player, with time on compat's manual audio clock: the
// device mixes only when the test asks, so what sounds between two model
// steps does not hang on the machine's speed.
class SoundViewOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes opening the audio device succeed.
        compat::testing::setAudioOpenFails(false);
        // Two seconds of a square wave, longer than any test runs it.
        std::string pcm;
        // 88200 stereo frames of 16-bit samples, written low byte first; the wave flips between
        // +8000 and -8000 every 50 frames.
        for (uint32_t frame = 0; frame < 88200; ++frame) {
            const int16_t v = (frame / 50) % 2 ? 8000 : -8000;
            for (int channel = 0; channel < 2; ++channel) {
                pcm.push_back(static_cast<char>(v & 0xFF));
                pcm.push_back(static_cast<char>((v >> 8) & 0xFF));
            }
        }
        testsupport::WaveSpec wave;
        wave.data = pcm;
        testsupport::writeFile(dir / "tone.wav", testsupport::waveFile(wave));
        testsupport::ZetBuilder builder;
        // Both ids used below point at the same tone file.
        builder.audioFile(SoundView::getKey(200), "file-wav", "tone.wav");
        builder.audioFile(SoundView::getKey(228), "file-wav", "tone.wav");
        builder.code(testsupport::ScriptAssembler().end());
        zet = std::make_shared<qel::ZetReader>();
        testsupport::loadScenario(*zet, builder);

        // The player needs a window before it can be made.
        window = boost::make_shared<nuvo::core::Window>();
        window->setClientSize(64, 48);
        ASSERT_TRUE(window->create());
        player = boost::make_shared<qel::AudioPlayerDirectSound>(window, dir.path().string());
        ASSERT_TRUE(player->hasDevice());
        audio = std::make_shared<qel::AudioManager>(zet.get());
        audio->setPlayer(player);
        // With the manual clock the device mixes only in mixed(), and draining the capture first
        // starts each test empty.
        compat::testing::setManualAudioClock(true);
        compat::testing::setAudioCapture(true);
        compat::testing::takeAudioCapture();

        view = std::make_unique<SoundView>(audio, zet);
        model = std::make_unique<lumo::FieldModel>(lumo::FieldModel::GridPtr());
        emitter = boost::make_shared<Emitter>();
        model->addObject(emitter);
        model->addDirectListener(view.get());
        model->startPlay();
    }
    void TearDown() override
    {
        // Teardown order: listener, view, model, then manager before player, and only then are
        // capture and the manual clock turned off.
        if (model && view)
            model->removeDirectListener(view.get());
        view.reset();
        model.reset();
        audio.reset();
        player.reset();
        compat::testing::setAudioCapture(false);
        compat::testing::takeAudioCapture();
        compat::testing::setManualAudioClock(false);
    }
    void step(std::vector<lumo::FieldEvent> events = {})
    {
        emitter->queued = std::move(events);
        model->step();
    }
    // Sum of the magnitudes of the next device period.
    static double mixed()
    {
        // Drops anything captured earlier, mixes one device period and adds up the sample
        // magnitudes; zero means silence.
        compat::testing::takeAudioCapture();
        EXPECT_TRUE(compat::testing::mixAudioFrames(compat::testing::audioPeriodFrames()));
        double sum = 0;
        for (int16_t s : compat::testing::takeAudioCapture())
            sum += std::abs(static_cast<int32_t>(s));
        return sum;
    }

    testsupport::TempDir dir;
    std::shared_ptr<qel::ZetReader> zet;
    boost::shared_ptr<nuvo::core::Window> window;
    boost::shared_ptr<qel::AudioPlayerDirectSound> player;
    std::shared_ptr<qel::AudioManager> audio;
    std::unique_ptr<SoundView> view;
    std::unique_ptr<lumo::FieldModel> model;
    boost::shared_ptr<Emitter> emitter;
};

TEST_F(SoundViewOutputTest, AnEarlyStopKeepsTheBeamSoundingUntilTheGuardHasPassed)
{
    const lumo::FieldObjectPtr boss = boost::make_shared<Thing>(ro2::boss05TypeId());
    EXPECT_EQ(mixed(), 0.0) << "silent before any event";
    step({lumo::FieldEvent(ro2::kEventSpecialMove, boss, {}, 1)});
    EXPECT_GT(mixed(), 0.0);
    step({lumo::FieldEvent(ro2::kEventSpecialMove, boss, {}, 2)});
    EXPECT_GT(mixed(), 0.0) << "1/60 s after the start";
    step();
    EXPECT_GT(mixed(), 0.0) << "2/60 s after the start";
    // Two more steps reach 4/60 s, past the 0.05 s guard.
    step();
    step();
    EXPECT_EQ(mixed(), 0.0) << "stopped once 0.05 s have passed";
}

TEST_F(SoundViewOutputTest, TheViewsEndSilencesTheMix)
{
    const lumo::FieldObjectPtr door = boost::make_shared<Thing>(ro2::switchDoorLatticeTypeId());
    // A plain lattice door closing plays id 200.
    step({lumo::FieldEvent(ro2::kEventDoorClosed, door, {}, 0)});
    EXPECT_GT(mixed(), 0.0) << "a plain door closing sounds the opening's sound";
    model->removeDirectListener(view.get());
    view.reset();
    EXPECT_EQ(mixed(), 0.0);
}

} // namespace

// Layer animations: the controller's definitions, removal and saved record,
// and the animation commands run through the decoder.
#include "scene/DynamicLayerController.h"
#include "scene/DynamicLayerControllerCmdExecutor.h"
#include "scene/ImageLayer.h"
#include "scene/ImageResource.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/filter_fixture.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/scene_layer_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

using nuvo::animation::AnimationTaskParams;
using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::TestLayer;
using testsupport::ZetBuilder;
using E = testsupport::Expr;

// Durations and key times are kept as milliseconds times 1,000,000, so 300 ms is 300000000.
constexpr int64_t kMs = 1000000;
constexpr uint32_t kValue = TestLayer::kChannelValue; // a plain number channel

// Copies the stream's bytes into a string so records can be compared, cut and patched at offsets.
std::string bytesOf(const nuvo::io::ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Times are left empty for defineAnimation to fill; the duration is converted to the controller's
// units.
AnimationTaskParams keys(uint32_t channel, int32_t kind, int64_t durationMs, std::vector<double> values)
{
    AnimationTaskParams p;
    p.channel = channel;
    p.kind = kind;
    p.duration = durationMs * kMs;
    p.values = std::move(values);
    return p;
}

class FinishLog : public nuvo::animation::AnimationListener {
public:
    // One (key, generation) pair per event, such as {1, 1} for the first finish of animation 1.
    void onAnimationEvent(const nuvo::animation::AnimationEvent& e) override { events.emplace_back(e.key, e.generation); }
    std::vector<std::pair<int32_t, uint32_t>> events;
};

// Test layers 10 and 11 and image layer 12 in the image scenario (resources 0 "mask", 1 "blend",
// 2 "missing"), the controller and its commands; the script ends in blocking
// command 900.
struct Scene {
    // The image hook is installed before the scenario is built, and layers 10, 11 and 12 are in
    // the manager before the controller is made from it. The command executor handles the
    // animation commands, while 900 and 901 go to blocking stubs whose running state shows where
    // the script stopped.
    explicit Scene(const ScriptAssembler& a = ScriptAssembler())
    {
        qel::setImageFileDecoder(&scenetest::ImageScenario::decode);
        ZetBuilder b = scenetest::ImageScenario::builder();
        ScriptAssembler code = a;
        code.cmd(900).end();
        b.code(code);
        d = std::make_unique<DecoderRig>(b);
        layers->registerLayerType(boost::make_shared<testsupport::TestLayerType>("TestLayer", &d->zet));
        for (int32_t id : {10, 11})
            layers->addLocalLayer(id, boost::make_shared<TestLayer>("TestLayer", &d->zet));
        layers->addLocalLayer(12, boost::make_shared<qel::ImageLayer>(&d->zet));
        controller = boost::make_shared<qel::DynamicLayerController>(layers, &d->zet);
        commands = std::make_unique<qel::DynamicLayerControllerCmdExecutor>(controller, d->execSpeed, &d->zet);
        d->decoder->addExecutor(commands.get());
        d->decoder->addExecutor(&blocker);
        d->decoder->addExecutor(&skipped);
    }
    // The executor, built from the controller, is dropped first, then the controller, and only
    // then is the image hook set back to null.
    ~Scene()
    {
        commands.reset();
        controller.reset();
        qel::setImageFileDecoder(nullptr);
    }

    void run()
    {
        d->decoder->start(0);
        d->runUntilIdle(1000);
    }
    // Moves the clock millisecond by millisecond through the main loop.
    void runMs(int ms)
    {
        // Each millisecond gets its own pass, so ticks see every step instead of one jump.
        for (int i = 0; i < ms; ++i) {
            d->advance(1);
            d->pass();
        }
    }
    // Ends the 900 the script is blocked on and runs until it blocks or ends again.
    void release()
    {
        blocker.finish();
        d->runUntilIdle(1000);
    }
    TestLayer* layer(int32_t id) const { return dynamic_cast<TestLayer*>(layers->getLayer(id).get()); }
    double value(int32_t id, uint32_t channel) const { return layer(id)->getValue(channel); }
    // The task must exist; used to read back the keys, times and flags the controller stored.
    const AnimationTaskParams& params(int32_t id) const { return controller->getManager().getTask(id)->params; }

    std::unique_ptr<DecoderRig> d;
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    boost::shared_ptr<qel::DynamicLayerController> controller;
    std::unique_ptr<qel::DynamicLayerControllerCmdExecutor> commands;
    testsupport::StubExecutor blocker{{900}, true};
    testsupport::StubExecutor skipped{{901}, true};
};

std::string save(qel::DynamicLayerController& c)
{
    nuvo::io::ByteArrayOutputStream out;
    c.saveContext(out);
    return bytesOf(out);
}

// Returns false for a record of another kind; damaged records throw IOFormatException instead, as
// tests below show.
bool load(qel::DynamicLayerController& c, const std::string& bytes)
{
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return c.loadContext(in);
}

// --- the controller ----------------------------------------------------------

TEST(LayerAnimationTest, KeyTimesAreSpreadByMode)
{
    // Kinds 1 and 2 place n keys at duration/(n-1): 300 ms over 3 keys gives 0, 150, 300. Kind 0
    // steps at duration/n: 0, 100, 200. A lone key of kind 1 sits at the end, 300.
    struct Case {
        int32_t kind;
        std::vector<double> values;
        std::vector<int64_t> timesMs;
    };
    const Case cases[] = {
        {1, {1, 2, 3}, {0, 150, 300}},
        {2, {1, 2, 3}, {0, 150, 300}},
        {0, {1, 2, 3}, {0, 100, 200}},
        {1, {7}, {300}},
    };
    Scene s;
    for (const Case& c : cases) {
        ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(kValue, c.kind, 300, c.values), false));
        std::vector<int64_t> expected;
        for (int64_t t : c.timesMs)
            expected.push_back(t * kMs);
        EXPECT_EQ(s.params(1).times, expected) << "mode " << c.kind;
    }
    // A discrete channel (visibility) steps whatever the mode asked for.
    ASSERT_TRUE(s.controller->defineAnimation(2, 10, keys(qel::kChannelVisible, 1, 300, {0, 1, 0}), false));
    // Asked for kind 1, the visibility channel is stored as kind 0 with kind 0 spacing.
    EXPECT_EQ(s.params(2).kind, 0);
    EXPECT_EQ(s.params(2).times, (std::vector<int64_t>{0, 100 * kMs, 200 * kMs}));
}

TEST(LayerAnimationTest, MissingLayerDefinesNothing)
{
    Scene s;
    EXPECT_FALSE(s.controller->defineAnimation(1, 99, keys(kValue, 1, 100, {0, 1}), false));
    EXPECT_FALSE(s.controller->hasAnimation(1));
}

TEST(LayerAnimationTest, ZeroDurationSetsTheEndValueAtTheNextTick)
{
    Scene s;
    FinishLog log;
    s.controller->addAnimationListener(&log);
    // Zero duration from 3 to 9: nothing changes at start; the first tick sets the last key, 9,
    // counts one completion and sends event {1, 1}.
    ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(kValue, 1, 0, {3, 9}), false));
    s.controller->startAnimation(1);
    EXPECT_EQ(s.value(10, kValue), 0);
    s.runMs(17);
    EXPECT_EQ(s.value(10, kValue), 9);
    EXPECT_EQ(s.controller->getCompletionCount(1), 1u);
    EXPECT_EQ(log.events, (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}}));
    s.controller->removeAnimationListener(&log);
}

TEST(LayerAnimationTest, RemovingTheLayerDropsItsAnimationsAndImages)
{
    Scene s;
    FinishLog log;
    s.controller->addAnimationListener(&log);
    // Keys 0, 1 and 2 are the resource indexes mask, blend and missing; preloading holds the two
    // that load. Removing layer 10 drops animation 1 and its images, and only animation 2, on
    // layer 11, sends a finished event.
    ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(qel::kChannelImage, 0, 100, {0, 1, 2}), true));
    ASSERT_TRUE(s.controller->defineAnimation(2, 11, keys(kValue, 1, 100, {0, 1}), false));
    EXPECT_EQ(s.controller->getHeldImages(1).size(), 2u) << "mask and blend load, missing does not";
    s.controller->startAnimation(1);
    s.controller->startAnimation(2);
    s.runMs(20);
    s.layers->removeLayer(10);
    EXPECT_FALSE(s.controller->hasAnimation(1));
    EXPECT_TRUE(s.controller->hasAnimation(2));
    EXPECT_TRUE(s.controller->getHeldImages(1).empty());
    s.runMs(200);
    EXPECT_EQ(log.events, (std::vector<std::pair<int32_t, uint32_t>>{{2, 1}}));
    // Without preload nothing is held; removal by layer id acts the same.
    ASSERT_TRUE(s.controller->defineAnimation(3, 11, keys(qel::kChannelImage, 0, 100, {0, 1}), false));
    EXPECT_TRUE(s.controller->getHeldImages(3).empty());
    // Removes 2 and 3, both on layer 11, leaving no tasks.
    s.controller->removeAnimationsOfLayer(11);
    EXPECT_EQ(s.controller->getManager().getTaskCount(), 0u);
    s.controller->removeAnimationListener(&log);
}

TEST(LayerAnimationTest, SavedRunningAnimationResumesWhereItWas)
{
    Scene s;
    // 4000 ms from 0 to 100, saved halfway. After 5000 idle ms and a load, the first tick gives 50
    // to 51, not 100, so the saved elapsed time resumes and not the clock. 2000 ms more end it
    // once at 100.
    ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(kValue, 1, 4000, {0, 100}), false));
    s.controller->startAnimation(1);
    s.runMs(2000);
    const std::string record = save(*s.controller);
    ASSERT_EQ(record.substr(0, 4), "DLC2");
    s.controller->removeAll();
    s.layer(10)->setValue(kValue, 0);
    s.layer(10)->commit();
    s.runMs(5000); // time passes between the save and the load
    ASSERT_TRUE(load(*s.controller, record));
    s.runMs(17);
    EXPECT_GE(s.value(10, kValue), 50);
    EXPECT_LE(s.value(10, kValue), 51);
    s.runMs(2000);
    EXPECT_EQ(s.value(10, kValue), 100);
    EXPECT_EQ(s.controller->getCompletionCount(1), 1u);
    // The save is repeatable: the same state gives the same record.
    EXPECT_EQ(save(*s.controller).size(), record.size());
}

// The main loop sleeps while no timer is due, so input (a click that lets
// the script go on, a game rewound by a key) comes long after the last tick:
// an animation started or restored then begins at that moment, not back at
// the last tick.
TEST(LayerAnimationTest, AnimationsStartedOrLoadedBetweenTicksBeginWhenTheyAre)
{
    // The start comes 3000 ms after the last tick; 1000 ms later the value is 24 to 25, a quarter
    // of the 4000 ms ramp, where counting from the last tick would give about 100. The load after
    // 5000 more ms likewise goes on from 25.
    Scene s;
    ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(kValue, 1, 4000, {0, 100}), false));
    s.runMs(5);
    s.d->advance(3000); // the loop asleep
    s.controller->startAnimation(1);
    s.runMs(1000);
    EXPECT_GE(s.value(10, kValue), 24);
    EXPECT_LE(s.value(10, kValue), 25);
    const std::string record = save(*s.controller);
    s.controller->removeAll();
    s.runMs(5);
    s.d->advance(5000); // asleep again, until the player loads
    ASSERT_TRUE(load(*s.controller, record));
    s.runMs(17);
    EXPECT_GE(s.value(10, kValue), 25);
    EXPECT_LE(s.value(10, kValue), 26);
}

TEST(LayerAnimationTest, ChainsOfRemovedAnimationsAreNotRestored)
{
    // 1 and 3 both chain to 2; removing 1 takes its chain. After a round trip 3 still chains to 2,
    // and a new animation 1 finishes without starting 2.
    Scene s;
    for (int32_t id : {1, 2, 3})
        ASSERT_TRUE(s.controller->defineAnimation(id, 10, keys(kValue, 1, 50, {0, double(id)}), false));
    s.controller->chainAnimation(1, 2);
    s.controller->chainAnimation(3, 2);
    s.controller->removeAnimation(1);
    const std::string record = save(*s.controller);
    ASSERT_TRUE(load(*s.controller, record));
    EXPECT_TRUE(s.controller->getManager().getTaskState(3).chainedKeys == std::vector<int32_t>{2});
    ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(kValue, 1, 50, {0, 1}), false));
    s.controller->startAnimation(1);
    s.runMs(200);
    EXPECT_EQ(s.controller->getCompletionCount(1), 1u);
    EXPECT_EQ(s.controller->getCompletionCount(2), 0u) << "the old chain 1 -> 2 is gone";
}

TEST(LayerAnimationTest, ImageKeysAreSavedByName)
{
    Scene s;
    // Keys 1 and 0 are blend and mask; the record stores their names, and loading turns them back
    // into the same indexes and preloads both.
    ASSERT_TRUE(s.controller->defineAnimation(4, 10, keys(qel::kChannelImage, 0, 100, {1, 0}), true));
    std::string record = save(*s.controller);
    EXPECT_NE(record.find("blend"), std::string::npos);
    EXPECT_NE(record.find("mask"), std::string::npos);
    ASSERT_TRUE(load(*s.controller, record));
    EXPECT_EQ(s.params(4).values, (std::vector<double>{1, 0}));
    EXPECT_EQ(s.controller->getHeldImages(4).size(), 2u) << "loading preloads";
    // A name the scenario does not have is refused.
    record.replace(record.find("blend"), 5, "bxend");
    EXPECT_THROW(load(*s.controller, record), nuvo::io::IOFormatException);
}

TEST(LayerAnimationTest, DamagedRecordsAreRefused)
{
    Scene s;
    // Eased keys with tangents, a chain to itself and a running state put every section in the
    // record, so each prefix from 0 bytes up must throw.
    ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(kValue, 2, 100, {0, 1, 2}), false));
    s.controller->getManager().getTask(1)->params.tangents.assign(2, {0.1, 0.2, 0.3, 0.4});
    s.controller->chainAnimation(1, 1);
    s.controller->startAnimation(1);
    const std::string record = save(*s.controller);
    // Every cut is a format error, never a crash.
    for (size_t n = 0; n < record.size(); ++n)
        EXPECT_THROW(load(*s.controller, record.substr(0, n)), nuvo::io::IOFormatException) << n;
    // Another kind tag is not a format error: load returns false.
    EXPECT_FALSE(load(*s.controller, "DLC1" + record.substr(4)));
    // A count far beyond the data ends at the end of the stream.
    std::string huge = record;
    // Written over the last four bytes of the 16-byte head.
    const uint32_t count = 0xFFFFFFFFu;
    std::memcpy(&huge[12], &count, 4);
    EXPECT_THROW(load(*s.controller, huge), nuvo::io::IOFormatException);
}

TEST(LayerAnimationTest, LoadDropsAnimationsWithoutKeysAndClampsTimes)
{
    Scene s;
    ASSERT_TRUE(s.controller->defineAnimation(1, 10, keys(kValue, 1, 100, {0, 1}), false));
    s.controller->startAnimation(1);
    std::string record = save(*s.controller);
    // Layout after the 16-byte head: id 4, delay 8, duration 8, restore, absolute,
    // mode, layer, channel 4 each, value count at 44.
    const size_t valueCount = 16 + 40;
    std::string empty = record.substr(0, valueCount) + std::string(4, '\0') + record.substr(valueCount + 4, 1) +
                        record.substr(valueCount + 4 + 1 + 16);
    ASSERT_TRUE(load(*s.controller, empty));
    EXPECT_FALSE(s.controller->hasAnimation(1));
    // A start time far in the past carries over without overflowing.
    const size_t startTime = record.size() - 4 - 8 - 8;
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    std::memcpy(&record[startTime], &lowest, 8);
    ASSERT_TRUE(load(*s.controller, record));
    s.runMs(17);
    EXPECT_EQ(s.value(10, kValue), 1);
}

// --- the commands -------------------------------------------------------------

TEST(LayerAnimationCmdTest, FadeWaitsForStartThenRuns)
{
    // Animation 1 fades image layer 12 to 0 over 500 ms and starts only after the 900 is released.
    // Opacity stays 255 until then, is near 127.5 after 250 ms, half the run, and reaches 0 by 550
    // ms.
    ScriptAssembler a;
    a.cmd(224, {{0, E::i(1)}, {1, E::i(12)}, {7, E::i(10)}, {3, E::i(500)}, {15, E::i(0)}})
        .cmd(900)
        .cmd(226, {{0, E::i(1)}});
    Scene s(a);
    qel::ManagedLayer* image = s.layers->getLayer(12).get();
    auto opacity = [&] { return image->getAnimationTarget()->getValue(qel::kChannelOpacity); };
    s.run();
    ASSERT_EQ(opacity(), 255);
    s.runMs(600);
    EXPECT_EQ(opacity(), 255);
    s.release();
    s.runMs(250);
    EXPECT_NEAR(opacity(), 127.5, 9);
    s.runMs(300);
    EXPECT_EQ(opacity(), 0);
}

TEST(LayerAnimationCmdTest, KeyValuesConvertThroughTheChannel)
{
    struct Case {
        std::vector<std::pair<uint8_t, E>> params;
        std::vector<double> values;
        int32_t absolute;
    };
    // On the channel of tag 7 = 11, integer keys are divided by 2048: 1024 is 0.5, 4096 is 2.0;
    // real keys of tag 21 pass unchanged. Tag 16 after 2048 of tag 14 gives 2.0; alone it gives 0,
    // 1.0 and the only absolute flag of 0.
    const Case cases[] = {
        {{{8, E::i(1024)}, {8, E::i(2048)}}, {0.5, 1.0}, 1},
        {{{21, E::real(0.5)}, {21, E::real(1.0)}}, {0.5, 1.0}, 1},
        {{{14, E::i(1024)}, {15, E::i(4096)}}, {0.5, 2.0}, 1},
        {{{14, E::i(2048)}, {16, E::i(2048)}}, {1.0, 2.0}, 1},
        {{{16, E::i(2048)}}, {0, 1.0}, 0},
        {{{15, E::i(512)}}, {0.25}, 1},
    };
    for (const Case& c : cases) {
        std::vector<testsupport::Param> params = {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(11)}};
        for (const auto& p : c.params)
            params.push_back({p.first, p.second});
        ScriptAssembler a;
        a.cmd(224, params);
        Scene s(a);
        s.run();
        ASSERT_TRUE(s.controller->hasAnimation(1));
        EXPECT_EQ(s.params(1).values, c.values);
        EXPECT_EQ(s.params(1).absolute, c.absolute);
    }
}

TEST(LayerAnimationCmdTest, MissingRequiredTagsDefineNothing)
{
    // Each run drops one of tags 0, 1 and 7; the second command has all three but no keys. Neither
    // defines anything, and the running blocker shows the script went on.
    for (uint8_t dropped : {0, 1, 7}) {
        std::vector<testsupport::Param> params;
        for (auto [tag, v] : std::vector<std::pair<uint8_t, int32_t>>{{0, 1}, {1, 10}, {7, 24}, {8, 1}, {8, 2}})
            if (tag != dropped)
                params.push_back({tag, E::i(v)});
        ScriptAssembler a;
        a.cmd(224, params).cmd(224, {{0, E::i(2)}, {1, E::i(10)}, {7, E::i(24)}});
        Scene s(a);
        s.run();
        EXPECT_TRUE(s.blocker.running());
        EXPECT_EQ(s.controller->getManager().getTaskCount(), 0u) << int(dropped);
    }
}

TEST(LayerAnimationCmdTest, RepeatAppendsKeysAndTimes)
{
    ScriptAssembler a;
    // Tag 20 = 2 appends two copies, each shifted to start where the last key ended: 0, 100, 300
    // then 300, 400, 600 and 600, 700, 900.
    a.cmd(224, {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(24)}, {8, E::i(1)}, {8, E::i(2)}, {8, E::i(3)},
                {9, E::i(0)}, {9, E::i(100)}, {9, E::i(300)}, {20, E::i(2)}});
    // Eased keys repeat their segments too, from index 1 of the range.
    a.cmd(224, {{0, E::i(2)}, {1, E::i(10)}, {7, E::i(24)}, {6, E::i(2)}, {8, E::i(1)}, {8, E::i(2)}, {8, E::i(3)},
                {10, E::i(100)}, {11, E::i(200)}, {12, E::i(1500)}, {13, E::i(400)},
                {10, E::i(-5)}, {11, E::i(600)}, {12, E::i(700)}, {13, E::i(800)},
                {18, E::i(1)}, {19, E::i(2)}, {20, E::i(1)}});
    // Huge counts and the top index stop at the key limit.
    a.cmd(224, {{0, E::i(3)}, {1, E::i(10)}, {7, E::i(24)}, {8, E::i(1)}, {8, E::i(2)},
                {19, E::i(2147483647)}, {20, E::i(2147483647)}});
    Scene s(a);
    s.run();
    EXPECT_EQ(s.params(1).values, (std::vector<double>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
    std::vector<int64_t> times;
    for (int64_t t : {0, 100, 300, 300, 400, 600, 600, 700, 900})
        times.push_back(t * kMs);
    EXPECT_EQ(s.params(1).times, times);
    // Tags 18 and 19 pick keys 1 to 2 and tag 20 repeats them once: 1, 2, 3, 2, 3. Tags 10 to 13
    // give one tangent set per segment in thousandths, x clamped to 0..1: 1500 is 1.0, -5 is 0.0,
    // and the copied second set keeps 800 as 0.8.
    const AnimationTaskParams& eased = s.params(2);
    EXPECT_EQ(eased.values, (std::vector<double>{1, 2, 3, 2, 3}));
    ASSERT_EQ(eased.tangents.size(), 4u) << "segments 0 and 1 lead into the repeated keys 1 and 2";
    EXPECT_EQ(eased.tangents[0].x2, 1.0) << "x clamped to 1000";
    EXPECT_EQ(eased.tangents[1].x1, 0.0) << "x clamped to 0";
    EXPECT_EQ(eased.tangents[2].x2, 1.0);
    EXPECT_EQ(eased.tangents[3].y2, 0.8);
    EXPECT_LE(s.params(3).values.size(), qel::DynamicLayerControllerCmdExecutor::kMaxRepeatedKeys);
    EXPECT_GT(s.params(3).values.size(), 60000u);
}

TEST(LayerAnimationCmdTest, WaitReturnsOnceTheCountIsReached)
{
    ScriptAssembler a;
    // The 100 ms animation finishes once before the first release. 228 without a count then
    // returns at once; with count 2 it waits for the second run, started here: still waiting 50 ms
    // in, done by 150 ms, reaching 901.
    a.cmd(224, {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(24)}, {3, E::i(100)}, {8, E::i(0)}, {8, E::i(10)}})
        .cmd(226, {{0, E::i(1)}})
        .cmd(900)
        .cmd(228, {{0, E::i(1)}})
        .cmd(900)
        .cmd(228, {{0, E::i(1)}, {1, E::i(2)}})
        .cmd(901);
    Scene s(a);
    s.run();
    s.runMs(200);
    EXPECT_EQ(s.controller->getCompletionCount(1), 1u);
    s.release();
    EXPECT_TRUE(s.blocker.running()) << "finished once: 228 returned at once";
    s.release();
    EXPECT_TRUE(s.commands->isWaiting());
    EXPECT_FALSE(s.skipped.running());
    s.controller->startAnimation(1);
    s.runMs(50);
    EXPECT_TRUE(s.commands->isWaiting());
    s.runMs(100);
    EXPECT_FALSE(s.commands->isWaiting());
    EXPECT_TRUE(s.skipped.running());
}

TEST(LayerAnimationCmdTest, SkippableWaitJumpsUnderFastForward)
{
    ScriptAssembler a;
    // Under forced speed the skippable 228 jumps to its label at once, before the 1000 ms
    // animation ends.
    a.cmd(224, {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(24)}, {3, E::i(1000)}, {8, E::i(0)}, {8, E::i(10)}})
        .cmd(226, {{0, E::i(1)}})
        .cmd(228, {{0, E::i(1)}, {2, E::label("skip")}})
        .cmd(900)
        .label("skip")
        .cmd(901);
    Scene s(a);
    s.d->execSpeed->startForced();
    s.run();
    EXPECT_TRUE(s.skipped.running());
    EXPECT_FALSE(s.commands->isWaiting());
    EXPECT_EQ(s.controller->getCompletionCount(1), 0u);
}

TEST(LayerAnimationCmdTest, FeedAndAbortEndTheWait)
{
    ScriptAssembler a;
    a.cmd(224, {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(24)}, {3, E::i(1000)}, {8, E::i(0)}, {8, E::i(10)}})
        .cmd(226, {{0, E::i(1)}})
        .cmd(228, {{0, E::i(1)}, {2, E::label("skip")}})
        .cmd(900)
        .label("skip")
        .cmd(901);
    {
        // Feeding the decoder ends the wait with the jump, reaching 901.
        Scene s(a);
        s.run();
        ASSERT_TRUE(s.commands->isWaiting());
        s.d->decoder->feedCommand();
        s.d->runUntilIdle(1000);
        EXPECT_TRUE(s.skipped.running());
    }
    {
        Scene s(a);
        s.run();
        s.commands->abortCommand();
        s.d->runUntilIdle(1000);
        EXPECT_TRUE(s.blocker.running()) << "abort does not jump";
    }
    ScriptAssembler unskippable;
    unskippable.cmd(224, {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(24)}, {3, E::i(100)}, {8, E::i(0)}, {8, E::i(10)}})
        .cmd(226, {{0, E::i(1)}})
        .cmd(228, {{0, E::i(1)}, {2, E::label("skip")}, {3, E::i(0)}})
        .label("skip");
    // Tag 3 = 0 makes the wait unskippable: neither forced speed nor feedCommand ends it.
    Scene s(unskippable);
    s.d->execSpeed->startForced();
    s.run();
    s.commands->feedCommand();
    EXPECT_TRUE(s.commands->isWaiting());
    // Stopping the awaited animation sends no finished event.
    s.controller->stopAnimation(1, false, false);
    s.runMs(200);
    EXPECT_TRUE(s.commands->isWaiting());
}

TEST(LayerAnimationCmdTest, StopLeavesTheValueOrJumpsToTheEnd)
{
    ScriptAssembler a;
    // 1 and 2 run 1000 ms from 0 to 1000 on layers 10 and 11; 3 fades layer 12 in 100 ms and is
    // chained after 2; 226 starts ids 1 to 2. After release, 229 with tag 1 = 0 leaves 1 where it
    // stands, and tag 1 = 1 puts 2 at its end; each counts one completion.
    a.cmd(224, {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(24)}, {3, E::i(1000)}, {8, E::i(0)}, {8, E::i(1000)}})
        .cmd(224, {{0, E::i(2)}, {1, E::i(11)}, {7, E::i(24)}, {3, E::i(1000)}, {8, E::i(0)}, {8, E::i(1000)}})
        .cmd(224, {{0, E::i(3)}, {1, E::i(12)}, {7, E::i(10)}, {3, E::i(100)}, {15, E::i(0)}})
        .cmd(227, {{0, E::i(2)}, {1, E::i(3)}})
        .cmd(226, {{1, E::i(1)}, {2, E::i(2)}})
        .cmd(900)
        .cmd(229, {{0, E::i(1)}, {1, E::i(0)}})
        .cmd(229, {{0, E::i(2)}, {1, E::i(1)}, {2, E::i(1)}});
    Scene s(a);
    s.run();
    s.runMs(400);
    const double mid = s.value(10, kValue);
    EXPECT_GT(mid, 300);
    s.release();
    EXPECT_EQ(s.value(10, kValue), mid);
    EXPECT_EQ(s.controller->getCompletionCount(1), 1u);
    EXPECT_EQ(s.value(11, kValue), 1000);
    EXPECT_EQ(s.controller->getCompletionCount(2), 1u);
    s.runMs(200);
    EXPECT_EQ(s.layers->getLayer(12)->getAnimationTarget()->getValue(qel::kChannelOpacity), 0)
        << "the chained fade started";
}

TEST(LayerAnimationCmdTest, RemoveStartAndFinishActOnRanges)
{
    ScriptAssembler a;
    // 226 over the full int32 range starts all four. 230 from 3 to the top finishes 3 and
    // 2147483647 but not 1. 225 with tag 4 = 10 leaves only 2, the one on layer 11, and 225 over
    // the full range removes it.
    for (int32_t id : {1, 2, 3, 2147483647})
        a.cmd(224, {{0, E::i(id)}, {1, E::i(id == 2 ? 11 : 10)}, {7, E::i(24)}, {3, E::i(1000)}, {8, E::i(0)},
                    {8, E::i(id == 2147483647 ? 7 : id)}});
    a.cmd(226, {{1, E::i(-2147483647 - 1)}, {2, E::i(2147483647)}})
        .cmd(900)
        .cmd(230, {{2, E::i(3)}, {3, E::i(2147483647)}})
        .cmd(900)
        .cmd(225, {{4, E::i(10)}})
        .cmd(900)
        .cmd(225, {{2, E::i(-2147483647 - 1)}, {3, E::i(2147483647)}});
    Scene s(a);
    s.run();
    s.runMs(100);
    for (int32_t id : {1, 2, 3, 2147483647})
        EXPECT_EQ(s.controller->getManager().getTask(id)->state, nuvo::animation::kTaskRunning) << id;
    s.release();
    EXPECT_EQ(s.controller->getCompletionCount(3), 1u);
    EXPECT_EQ(s.controller->getCompletionCount(2147483647), 1u);
    EXPECT_EQ(s.controller->getCompletionCount(1), 0u);
    s.release();
    EXPECT_EQ(s.controller->findAnimationIds(-2147483647 - 1, 2147483647), (std::vector<int32_t>{2}));
    s.release();
    EXPECT_EQ(s.controller->getManager().getTaskCount(), 0u);
}

// A save while 228 waits: the decoder's record holds the wait, which the
// loaded game resumes, or ends at once when the restored count reached it.
TEST(LayerAnimationCmdTest, SavedWaitResumes)
{
    // Both records are taken 300 ms into the 1000 ms animation, while 228 waits.
    ScriptAssembler a;
    a.cmd(224, {{0, E::i(1)}, {1, E::i(10)}, {7, E::i(24)}, {3, E::i(1000)}, {8, E::i(0)}, {8, E::i(10)}})
        .cmd(226, {{0, E::i(1)}})
        .cmd(228, {{0, E::i(1)}, {2, E::label("skip")}})
        .cmd(900)
        .label("skip")
        .cmd(901);
    std::string decoderRecord, record;
    {
        Scene s(a);
        s.run();
        s.runMs(300);
        ASSERT_TRUE(s.commands->isWaiting());
        nuvo::io::ByteArrayOutputStream out;
        s.d->decoder->saveContext(out);
        decoderRecord = bytesOf(out);
        record = save(*s.controller);
    }
    // The controller loads before the decoder, whose afterLoadContext resumes the wait. Stopping
    // with the first flag true counts a completion, so the wait ends at once; otherwise 700 ms
    // remain, so it still waits at 650 and has ended by 750.
    for (bool reached : {false, true}) {
        Scene s(a);
        ASSERT_TRUE(load(*s.controller, record));
        if (reached)
            s.controller->stopAnimation(1, true, false);
        s.d->decoder->start(0); // running, as a game is when it loads
        nuvo::io::MemoryInputStream in(decoderRecord.data(), decoderRecord.size());
        ASSERT_TRUE(s.d->decoder->loadContext(in));
        ASSERT_TRUE(s.d->decoder->afterLoadContext());
        s.d->runUntilIdle(1000);
        if (reached) {
            EXPECT_FALSE(s.commands->isWaiting());
            EXPECT_TRUE(s.blocker.running());
            continue;
        }
        EXPECT_TRUE(s.commands->isWaiting());
        s.runMs(650);
        EXPECT_TRUE(s.commands->isWaiting());
        s.runMs(100);
        EXPECT_FALSE(s.commands->isWaiting());
        EXPECT_TRUE(s.blocker.running());
    }
}

} // namespace

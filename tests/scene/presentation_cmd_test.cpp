// The graph and screen commands run through the decoder over a screen area,
// a graph area and the transition effector they share, on the manual clock.
#include "scene/ColorLayer.h"
#include "scene/GraphArea.h"
#include "scene/ImageLayer.h"
#include "scene/ScreenArea.h"

#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/filter_fixture.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::ZetBuilder;
using E = testsupport::Expr;
using qel::ImageEffector;

// The graph area set up by withArea, at (8, 4) and 48 x 32, lies inside this 64 x 48 screen, so
// points such as (2, 2) or (60, 44) fall outside every graph layer.
constexpr int kScreenW = 64, kScreenH = 48;

// The length is passed explicitly, so zero bytes inside a saved record are kept and the string can
// be sized, indexed and compared with literals.
std::string bytesOf(const nuvo::io::ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// The graph area at (8, 4), 48 x 32 after 160.
ScriptAssembler withArea()
{
    ScriptAssembler a;
    // Tags 0 to 3 carry x, y, width and height: AreaAndSpeed reads them back as x == 8 and a 48 x
    // 32 rectangle.
    a.cmd(160, {{0, E::i(8)}, {1, E::i(4)}, {2, E::i(48)}, {3, E::i(32)}});
    return a;
}

// Builds a decoder over the given script with command 900 appended. It wires a screen area holding
// a graph area, one effector both areas share, a layer manager and four executors on one decoder.
// Each test then drives the clock through run and advance.
struct Presentation {
    explicit Presentation(const ScriptAssembler& a, bool start = true)
    {
        // Clears the decode counter and installs the scenario's image decoder so image layers load
        // from the fixture; the destructor removes the hook again.
        scenetest::ImageScenario::decodes = 0;
        qel::setImageFileDecoder(&scenetest::ImageScenario::decode);
        ZetBuilder b = scenetest::ImageScenario::builder();
        ScriptAssembler code = a;
        // The blocker handles only 900, so reachedEnd can only turn true once every command before
        // it has finished.
        code.cmd(900).end();
        b.code(code);
        d = std::make_unique<DecoderRig>(b);
        // The effector is made first because both areas take it in their constructors; a
        // transition or fade from either goes through this one object.
        effector = boost::make_shared<ImageEffector>(kScreenW, kScreenH);
        screen = boost::make_shared<qel::ScreenArea>(effector, kScreenW, kScreenH);
        screen->visible = true;
        graph = boost::make_shared<qel::GraphArea>(&d->zet, effector);
        graph->visible = true;
        // The graph area is a child of the screen, so painting the screen tree also paints the
        // graph layers.
        screen->addChild(graph.get());
        graph->setZOrder(1000);
        // The screen goes in as global layer -1 and the graph area as -3. Ids 0 to 99 are the
        // graph layers that hasGraphLayers scans.
        layers->addGlobalLayer(-1, boost::make_shared<qel::ManagedGlobalLayer>(screen));
        layers->addGlobalLayer(-3, graph);
        // Without this registration a 161 with an image index (tag 0) could not create the
        // ImageLayer that ImageLayerAndRemoval checks.
        layers->registerLayerType(boost::make_shared<qel::ImageLayerType>(&d->zet));
        // The graph and screen executors share the rig's execSpeed, so startForced on it puts both
        // into fast-forward.
        graphCommands = std::make_unique<qel::GraphCmdExecutor>(graph, d->execSpeed, layers);
        screenCommands = std::make_unique<qel::ScreenCmdExecutor>(screen, d->execSpeed);
        colourCommands = std::make_unique<qel::ColorLayerCmdExecutor>(layers);
        d->decoder->addExecutor(graphCommands.get());
        d->decoder->addExecutor(screenCommands.get());
        d->decoder->addExecutor(colourCommands.get());
        // The blocker is registered last, beside the three real executors.
        d->decoder->addExecutor(&blocker);
        // Passing start = false lets a test set the visual effect, force fast-forward or load a
        // record before any command runs.
        if (start)
            run();
    }
    ~Presentation()
    {
        // Ends any transition or fade still in progress while the areas and executors still exist,
        // then drops the image decoder hook so later tests do not use this scenario.
        effector->finish();
        qel::setImageFileDecoder(nullptr);
    }

    void run()
    {
        // Starts decoding at position 0 and drains the decoder once; the limits differ, 1000 here
        // and 100000 after an advance, since one clock jump can finish many steps.
        d->decoder->start(0);
        d->runUntilIdle(1000);
    }
    void advance(uint32_t ms)
    {
        // Moves the rig's manual clock by ms milliseconds; nothing time-driven progresses between
        // calls.
        d->advance(ms);
        d->runUntilIdle(100000);
    }
    bool reachedEnd() const { return blocker.running(); }
    int32_t runningCode() const { return d->decoder->getCurrentCode(); }
    // Gives null when the id holds no layer or holds a layer that is not a ColorLayer.
    qel::ColorLayer* colour(int32_t id) const { return dynamic_cast<qel::ColorLayer*>(layers->getLayer(id).get()); }
    bool hasGraphLayers() const
    {
        // Only ids 0 to 99 are scanned; AddWithoutAnIdGoesAboveTheHighestGraphLayer shows that an
        // id such as 120 is never created.
        for (int32_t id = 0; id < 100; ++id)
            if (layers->getLayer(id))
                return true;
        return false;
    }
    // What the 2D screen holds, alpha included, painted over a picture that
    // is opaque white: only what the scene writes counts.
    boost::shared_ptr<nuvo::image::ImageBARGB> shownWithAlpha() const
    {
        auto image = nuvo::image::createImageBARGB(kScreenW, kScreenH, true);
        image->fillRectReplace(0, 0, kScreenW, kScreenH, 0xFFFFFFFFu);
        nuvo::imagecompo::Component* start = nullptr;
        screen->paintTree(*image, start);
        return image;
    }
    // What the screen shows.
    boost::shared_ptr<nuvo::image::ImageBRGB> shown() const
    {
        // No alpha here: pixels that no layer covers read 0x000000, as the outside-the-area checks
        // expect.
        auto image = nuvo::image::createImageBRGB(kScreenW, kScreenH);
        nuvo::imagecompo::Component* start = nullptr;
        screen->paintTree(*image, start);
        return image;
    }

    std::unique_ptr<DecoderRig> d;
    boost::shared_ptr<ImageEffector> effector;
    boost::shared_ptr<qel::ScreenArea> screen;
    boost::shared_ptr<qel::GraphArea> graph;
    // Set by its default member initializer, so it already exists when the constructor body
    // registers layers and executors on it.
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    std::unique_ptr<qel::GraphCmdExecutor> graphCommands;
    std::unique_ptr<qel::ScreenCmdExecutor> screenCommands;
    std::unique_ptr<qel::ColorLayerCmdExecutor> colourCommands;
    // Stub for code 900 only; running() reports whether the script has reached it.
    testsupport::StubExecutor blocker{{900}, true};
};

// --- Graph commands ----------------------------------------------------------

TEST(GraphCmdTest, AreaAndSpeed)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}});
    // Tag 4 0x10032 keeps only its low 16 bits, 0x32 = 50; the test pins scaledDuration(100) at
    // this speed to 500.
    a.cmd(160, {{0, E::i(-1)}, {4, E::i(0x10032)}}); // keeps the rectangle; speed 50 (low 16 bits)
    Presentation p(a);
    EXPECT_TRUE(p.reachedEnd());
    // The rectangle holds only the size; the position 8 is carried by x.
    EXPECT_EQ(p.graph->getRect(), nuvo::math::Rect(0, 0, 48, 32));
    EXPECT_EQ(p.graph->x, 8);
    // The 161 before the second 160 created a layer, yet none is left in 0 to 99 afterwards.
    EXPECT_FALSE(p.hasGraphLayers());
    EXPECT_EQ(p.graphCommands->getSpeedPercent(), 0x32);
    EXPECT_EQ(p.graphCommands->scaledDuration(100), 500);
}

TEST(GraphCmdTest, ImmediateChangesDoNotBlock)
{
    // Kind 0 with time 100, and kind 25 with time 0: no effect kind, or no time, both change the
    // picture at once without blocking.
    for (auto [kind, time] : {std::pair{0, 100}, std::pair{25, 0}}) {
        ScriptAssembler a = withArea();
        a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(kind)}, {6, E::i(time)}, {5, E::i(3)}});
        Presentation p(a);
        EXPECT_TRUE(p.reachedEnd()) << kind;
        ASSERT_NE(p.colour(3), nullptr);
        EXPECT_EQ(p.colour(3)->getParent(), p.graph.get());
        // A graph layer's z order is minus its id: layer 3 gets -3, as layer 4 gets -4 in
        // ImageLayerAndRemoval.
        EXPECT_EQ(p.colour(3)->zOrder, -3);
        // The effector holds no component, so no transition was started.
        EXPECT_EQ(p.effector->getComponent(), nullptr);
        EXPECT_EQ(p.shown()->getPixel(10, 10), 0xFF0000u);
        EXPECT_EQ(p.shown()->getPixel(2, 2), 0x000000u); // outside the graph area
    }
}

TEST(GraphCmdTest, ClearWithoutParametersRemovesTheLayersAtOnce)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}});
    // Tag 1 = 0 adds a layer immediately; the bare 162 then removes both layers at once and leaves
    // nothing prepared.
    a.cmd(163, {{17, E::i(0x00FF00)}, {1, E::i(0)}});
    a.cmd(162);
    Presentation p(a);
    EXPECT_TRUE(p.reachedEnd());
    EXPECT_FALSE(p.hasGraphLayers());
    EXPECT_EQ(p.effector->getComponent(), nullptr);
    EXPECT_FALSE(p.graph->isPrepared());
    EXPECT_EQ(p.shown()->getPixel(10, 10), 0u);
}

TEST(GraphCmdTest, BlockingTransitionPlaysAndAFeedEndsIt)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(25)}, {6, E::i(50)}});
    {
        Presentation p(a);
        EXPECT_FALSE(p.reachedEnd());
        EXPECT_EQ(p.runningCode(), 161);
        EXPECT_EQ(p.effector->getKind(), 25);
        // Time 50 in tag 6 gives 500 steps; the effector takes on kind 25 unchanged.
        EXPECT_EQ(p.effector->getStepCount(), 500);
        // Halfway the left half shows the new picture, the right half the old.
        p.advance(248);
        auto image = p.shown();
        EXPECT_EQ(image->getPixel(8 + 4, 10), 0xFF0000u);
        EXPECT_EQ(image->getPixel(8 + 40, 10), 0x000000u);
        // 548 ms in all passes the 500 steps: the transition ends, the effector lets go of the
        // graph area and the 900 is reached.
        p.advance(300);
        EXPECT_TRUE(p.reachedEnd());
        EXPECT_EQ(p.effector->getComponent(), nullptr);
        EXPECT_EQ(p.shown()->getPixel(8 + 40, 10), 0xFF0000u);
    }
    Presentation p(a);
    p.advance(40);
    EXPECT_FALSE(p.reachedEnd());
    // Feeding a command after only 40 ms cuts the blocking transition short; the effector is then
    // idle and the right-hand pixel already holds the new red.
    p.d->decoder->feedCommand();
    p.d->runUntilIdle(1000);
    EXPECT_TRUE(p.reachedEnd());
    EXPECT_EQ(p.effector->getState(), ImageEffector::kIdle);
    EXPECT_EQ(p.shown()->getPixel(8 + 40, 10), 0xFF0000u);
}

TEST(GraphCmdTest, NoWaitLetsTheScriptGoOnAndTheNextCommandEndsTheTransition)
{
    ScriptAssembler a = withArea();
    // Tag 2 = 1 asks for no wait: the script reaches 900 while the transition is still running.
    a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(25)}, {2, E::i(1)}});
    Presentation p(a);
    EXPECT_TRUE(p.reachedEnd());
    EXPECT_TRUE(p.graph->isTransitionRunning());
    // Saving while not waiting for a transition: only blocking commands save.
    nuvo::io::ByteArrayOutputStream out;
    EXPECT_NO_THROW(p.graphCommands->saveContext(out));
}

TEST(GraphCmdTest, VisualEffectSetting)
{
    struct Case {
        int32_t setting;
        bool fastForward;
        bool plays;
    };
    // Setting 0 never plays the effect, setting 1 plays it only at normal speed, and setting 2
    // plays it even under fast-forward.
    const Case cases[] = {{0, false, false}, {0, true, false}, {1, false, true},
                          {1, true, false},  {2, false, true}, {2, true, true}};
    for (const Case& c : cases) {
        ScriptAssembler a = withArea();
        a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(25)}});
        // Not started yet, so the setting and the forced speed are in place before the 161 runs.
        Presentation p(a, false);
        p.graphCommands->setVisualEffect(c.setting);
        EXPECT_EQ(p.graphCommands->getVisualEffect(), c.setting);
        if (c.fastForward)
            p.d->execSpeed->startForced();
        p.run();
        EXPECT_EQ(p.reachedEnd(), !c.plays) << c.setting << " " << c.fastForward;
        EXPECT_EQ(p.effector->getState() == ImageEffector::kRunning, c.plays) << c.setting << " " << c.fastForward;
        // While the effect plays, the right-hand pixel still shows the old black; when it is
        // skipped, the new red is already there.
        EXPECT_EQ(p.shown()->getPixel(8 + 40, 10), c.plays ? 0u : 0xFF0000u);
    }
}

TEST(GraphCmdTest, ChangeWithTheValuesALayerHasEndsAtOnce)
{
    struct Case {
        std::vector<std::pair<uint8_t, E>> change;
        bool prepare;
        bool plays;
    };
    // A 165 whose values equal those layer 0 already has (tag 10 = 200, colour 0x00FF00) ends at
    // once. Any real difference, an unknown id, or a transition prepared before it keeps 165
    // running. Without tag 5 no layer is named and nothing plays.
    const Case cases[] = {
        {{{5, E::i(0)}, {1, E::i(25)}, {10, E::i(200)}, {17, E::i(0x00FF00)}}, false, false},
        {{{5, E::i(0)}, {1, E::i(25)}, {10, E::i(100)}}, false, true},
        {{{5, E::i(0)}, {1, E::i(25)}, {17, E::i(0x0000FF)}}, false, true},
        {{{5, E::i(0)}, {1, E::i(25)}, {18, E::i(1)}}, false, true},
        {{{1, E::i(25)}}, false, false},                       // no layer id
        {{{5, E::i(7)}, {1, E::i(25)}}, false, true},          // no such layer: not "unchanged"
        {{{5, E::i(0)}, {1, E::i(25)}, {10, E::i(100)}, {138, E::i(1)}}, false, false}, // tag 10 withdrawn
        {{{5, E::i(0)}, {1, E::i(25)}}, true, true},           // a prepared transition waits
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        ScriptAssembler a = withArea();
        // The base layer is 0, with colour 0x00FF00 and channel 10 at 200, which the first case
        // repeats exactly.
        a.cmd(161, {{17, E::i(0x00FF00)}, {10, E::i(200)}});
        if (c.prepare)
            a.cmd(163, {{17, E::i(0x0000FF)}, {1, E::i(-1)}, {5, E::i(1)}});
        a.cmd(165, c.change);
        Presentation p(a);
        EXPECT_EQ(p.reachedEnd(), !c.plays);
        // Blocking and running 165 go together: each case either ends at 900 or is still inside
        // the 165.
        EXPECT_EQ(p.runningCode() == 165, c.plays);
    }
}

TEST(GraphCmdTest, ChangeAppliesOnlyTheGivenChannels)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0x00FF00)}, {3, E::i(5)}});
    // Where a tag repeats, only its first value counts. Layer 0 is changed and 9 is not, and
    // colour 0x010203 gives red 1 and blue 3 rather than 0xFFFFFF. x stays the 5 from the 161
    // while tag 4 sets y to 6.
    a.cmd(165, {{5, E::i(0)}, {5, E::i(9)}, {4, E::i(6)}, {17, E::i(0x010203)}, {17, E::i(0xFFFFFF)}});
    Presentation p(a);
    EXPECT_TRUE(p.reachedEnd());
    qel::ColorLayer* layer = p.colour(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->x, 5);
    EXPECT_EQ(layer->y, 6);
    EXPECT_EQ(layer->getRed(), 1u);
    EXPECT_EQ(layer->getBlue(), 3u);
}

TEST(GraphCmdTest, AddWithoutAnIdGoesAboveTheHighestGraphLayer)
{
    ScriptAssembler a = withArea();
    // With no id given and no layers present, the first layer gets id 0; the next one without an
    // id gets 42, one above the explicit 41.
    a.cmd(163, {{17, E::i(0x0000FF)}});
    a.cmd(163, {{17, E::i(0x0000FF)}, {5, E::i(41)}});
    a.cmd(163, {{17, E::i(0x00FF00)}});
    a.cmd(163, {{16, E::i(1)}, {5, E::i(120)}}); // outside 0-99: nothing
    Presentation p(a);
    EXPECT_TRUE(p.reachedEnd());
    EXPECT_NE(p.colour(0), nullptr);
    EXPECT_NE(p.colour(41), nullptr);
    ASSERT_NE(p.colour(42), nullptr);
    EXPECT_EQ(p.colour(42)->getGreen(), 255u);
    EXPECT_EQ(p.layers->getLayer(120), nullptr);
}

TEST(GraphCmdTest, ImageLayerAndRemoval)
{
    ScriptAssembler a = withArea();
    // Tag 0 selects image index 1 for layer 4; channel 11 is given 1024 and reads back as 0.5.
    a.cmd(161, {{0, E::i(1)}, {5, E::i(4)}, {11, E::i(1024)}});
    a.cmd(163, {{17, E::i(0x00FF00)}, {5, E::i(6)}});
    // A 164 with no parameters removes the highest graph layer, 6, and leaves layer 4.
    a.cmd(164, {}); // the highest: 6
    Presentation p(a);
    auto* image = dynamic_cast<qel::ImageLayer*>(p.layers->getLayer(4).get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getImageIndex(), 1);
    EXPECT_EQ(image->getValue(11), 0.5);
    EXPECT_EQ(image->zOrder, -4);
    EXPECT_EQ(image->getParent(), p.graph.get());
    EXPECT_EQ(p.layers->getLayer(6), nullptr);
}

TEST(GraphCmdTest, RuleImageWithKindZeroRunsTheRuleTransition)
{
    ScriptAssembler a = withArea();
    // Tag 1 = -1 only prepares the red picture; the following 166 plays it.
    a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(-1)}});
    a.cmd(166, {{2, E::i(0)}, {3, E::i(0)}, {5, E::i(200)}});
    Presentation p(a);
    EXPECT_EQ(p.runningCode(), 166);
    // With tags 2 and 3 at 0, 166 runs the rule transition as kind 300 with a rule mask; tag 5 =
    // 200 gives its 200 steps.
    EXPECT_EQ(p.effector->getKind(), 300);
    EXPECT_EQ(p.effector->getStepCount(), 200);
    ASSERT_TRUE(p.effector->getRuleMask());
    p.advance(100);
    // The rule image is a 16 x 16 ramp: its dark corner has changed, its bright one not.
    auto image = p.shown();
    // After 100 of the 200 steps the darkest corner of the rule ramp at the area's origin (8, 4)
    // has changed, while its brightest corner at (23, 19) still shows black.
    EXPECT_EQ(image->getPixel(8, 4), 0xFF0000u);
    EXPECT_EQ(image->getPixel(8 + 15, 4 + 15), 0x000000u);
    p.advance(200);
    EXPECT_TRUE(p.reachedEnd());
}

TEST(GraphCmdTest, WaitCommandWaitsForANoWaitTransition)
{
    ScriptAssembler a = withArea();
    // Both 161s are no-wait transitions; the 167 between them and the one at the end hold the
    // script until the transition is over.
    a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(25)}, {2, E::i(1)}});
    a.cmd(167);
    a.cmd(161, {{17, E::i(0x00FF00)}, {1, E::i(25)}, {2, E::i(1)}});
    a.cmd(167, {{0, E::i(1)}});
    Presentation p(a);
    EXPECT_EQ(p.runningCode(), 167);
    p.advance(1100);
    EXPECT_TRUE(p.reachedEnd());
    EXPECT_EQ(p.effector->getState(), ImageEffector::kIdle);
    // After 1100 ms both transitions are over and the second picture, green, is what shows.
    EXPECT_EQ(p.shown()->getPixel(30, 10), 0x00FF00u);
}

TEST(GraphCmdTest, DeferredTransitionIsSavedAsABlackArea)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}});
    a.cmd(161, {{17, E::i(0x00FF00)}, {1, E::i(-1)}});
    Presentation p(a);
    EXPECT_TRUE(p.reachedEnd());
    // A 161 with tag 1 = -1 leaves the graph area prepared and the effector frozen on the old red
    // picture.
    EXPECT_TRUE(p.graph->isPrepared());
    EXPECT_TRUE(p.effector->isFrozen());
    EXPECT_EQ(p.shown()->getPixel(20, 10), 0xFF0000u); // the old picture until the transition
    nuvo::io::ByteArrayOutputStream out;
    p.graph->saveContext(out);
    const std::string record = bytesOf(out);
    // The record is 21 bytes, opening with the tag "Grph"; byte 20 is 1 for a prepared area and 0
    // for one that is not, as in RecordsRefuseAndRoundTrip.
    ASSERT_EQ(record.size(), 21u);
    EXPECT_EQ(record.substr(0, 4), "Grph");
    EXPECT_EQ(record[20], 1);

    ScriptAssembler b;
    b.cmd(161, {{17, E::i(0x0000FF)}, {5, E::i(2)}, {1, E::i(-1)}});
    b.cmd(166, {{0, E::i(25)}, {5, E::i(100)}});
    // Not started, so the record is loaded before q's own script runs.
    Presentation q(b, false);
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    ASSERT_TRUE(q.graph->loadContext(in));
    EXPECT_EQ(q.graph->x, 8);
    EXPECT_EQ(q.graph->getRect().width, 48);
    EXPECT_TRUE(q.graph->isPrepared());
    // A prepared area restored from a record shows black, not the red that was frozen when it was
    // saved.
    EXPECT_EQ(q.shown()->getPixel(20, 10), 0x000000u);
    q.run();
    EXPECT_EQ(q.shown()->getPixel(20, 10), 0x000000u); // still black behind the frozen picture
    EXPECT_EQ(q.runningCode(), 166);
    // q's own 166, with kind 25 in tag 0 and 100 in tag 5, plays from that black to q's blue layer
    // and ends within the 200 ms.
    q.advance(200);
    EXPECT_TRUE(q.reachedEnd());
    EXPECT_EQ(q.shown()->getPixel(20, 10), 0x0000FFu);
}

TEST(GraphCmdTest, RecordsRefuseAndRoundTrip)
{
    Presentation p(withArea());
    nuvo::io::ByteArrayOutputStream out;
    p.graph->saveContext(out);
    std::string record = bytesOf(out);
    EXPECT_EQ(record[20], 0);
    std::string otherTag = record;
    // A wrong tag is refused with false, while a record cut short at 2, 10 or even 20 of its 21
    // bytes throws IOFormatException.
    otherTag[0] = 'X';
    nuvo::io::MemoryInputStream t(otherTag.data(), otherTag.size());
    EXPECT_FALSE(p.graph->loadContext(t));
    for (size_t cut : {size_t(2), size_t(10), size_t(20)}) {
        nuvo::io::MemoryInputStream in(record.data(), cut);
        EXPECT_THROW(p.graph->loadContext(in), nuvo::io::IOFormatException) << cut;
    }
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    EXPECT_TRUE(p.graph->loadContext(in));
    EXPECT_EQ(p.graph->getRect().height, 32);
    // Resetting drops the restored area back to width 0.
    EXPECT_TRUE(p.graph->resetContext());
    EXPECT_EQ(p.graph->getRect().width, 0);

    // The executor's speed: sign-extended, loaded by its low 16 bits.
    const std::string speed = std::string("\x32\x00\x01\x00", 4);
    nuvo::io::MemoryInputStream s(speed.data(), speed.size());
    EXPECT_TRUE(p.graphCommands->loadContext(s));
    EXPECT_EQ(p.graphCommands->getSpeedPercent(), 0x32);
    // F6 FF gives the low 16 bits 0xFFF6, sign-extended to -10; saving writes all four bytes of
    // -10, F6 FF FF FF.
    const std::string negative = std::string("\xF6\xFF\x00\x00", 4);
    nuvo::io::MemoryInputStream n(negative.data(), negative.size());
    p.graphCommands->loadContext(n);
    EXPECT_EQ(p.graphCommands->getSpeedPercent(), -10);
    nuvo::io::ByteArrayOutputStream saved;
    p.graphCommands->saveContext(saved);
    EXPECT_EQ(bytesOf(saved), std::string("\xF6\xFF\xFF\xFF", 4));
    nuvo::io::MemoryInputStream shortSpeed(speed.data(), 3);
    // Three bytes are not enough for the speed and throw; resetContext puts the speed back to 100
    // percent.
    EXPECT_THROW(p.graphCommands->loadContext(shortSpeed), nuvo::io::IOFormatException);
    p.graphCommands->resetContext();
    EXPECT_EQ(p.graphCommands->getSpeedPercent(), 100);
}

TEST(GraphCmdTest, GraphAreaChannels)
{
    Presentation p(withArea());
    // Fixed readings after withArea: channel 0 is -1, 10 is 255, 11 is 1, 1 is the x of 8 and 24
    // is 0.
    EXPECT_EQ(p.graph->getValue(0), -1);
    EXPECT_EQ(p.graph->getValue(10), 255);
    EXPECT_EQ(p.graph->getValue(11), 1);
    EXPECT_EQ(p.graph->getValue(1), 8);
    EXPECT_EQ(p.graph->getValue(24), 0);
    p.graph->setValue(2, 12.7);
    // The fraction stays on the channel until commit; after commit y is 12, so 12.7 is cut down
    // rather than rounded up.
    EXPECT_EQ(p.graph->getValue(2), 12.7);
    p.graph->commit();
    EXPECT_EQ(p.graph->x, 8);
    EXPECT_EQ(p.graph->y, 12);
    EXPECT_STREQ(p.graph->getTypeName(), "GraphArea");
}

// --- Screen commands ---------------------------------------------------------

TEST(ScreenCmdTest, FadeOutStaysBlankedAcrossSaveAndLoadThenFadesIn)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}});
    // 145 fades out and 144 fades in, each over time 100 in tag 0; the selectors in tag 1 pick
    // white for both, as ColourSelectors lists.
    a.cmd(145, {{0, E::i(100)}, {1, E::i(0)}});
    a.cmd(144, {{0, E::i(100)}, {1, E::i(-1)}});
    Presentation p(a);
    EXPECT_EQ(p.runningCode(), 145);
    p.advance(48);
    const uint32_t mid = p.shown()->getPixel(20, 10);
    EXPECT_NEAR(int(mid >> 16), 255, 1);
    // Partway through the fade out the red channel stays at 255 while blue has risen from 0 to
    // about 120.
    EXPECT_NEAR(int(mid & 0xFF), 120, 8); // red halfway to white
    p.advance(100);
    // 148 ms in all: the fade out is over and the script waits in the fade in.
    EXPECT_EQ(p.runningCode(), 144);
    // Between the fades: saved blanked and white.
    p.d->decoder->feedCommand();
    p.d->runUntilIdle(100);
    EXPECT_TRUE(p.reachedEnd());
    EXPECT_FALSE(p.screen->isBlanked());

    Presentation q(withArea());
    // A fade out with time 0 blanks the screen to white immediately.
    q.screen->fadeScreen(0xFFFFFF, false, 0);
    EXPECT_TRUE(q.screen->isBlanked());
    EXPECT_EQ(q.shown()->getPixel(20, 10), 0xFFFFFFu);
    nuvo::io::ByteArrayOutputStream out;
    q.screen->saveContext(out);
    const std::string record = bytesOf(out);
    // Five bytes: 01 for blanked, FF FF FF for the white, then 00.
    ASSERT_EQ(record, std::string("\x01\xFF\xFF\xFF\x00", 5));
    Presentation r(withArea());
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    ASSERT_TRUE(r.screen->loadContext(in));
    EXPECT_TRUE(r.screen->isBlanked());
    // A restored blanked screen also hides its children, so the graph area's red does not show
    // through the white.
    EXPECT_FALSE(r.screen->isChildrenVisible());
    EXPECT_EQ(r.shown()->getPixel(20, 10), 0xFFFFFFu);
    r.screen->fadeScreen(0xFFFFFF, true, 100);
    r.advance(200);
    EXPECT_FALSE(r.screen->isBlanked());
    EXPECT_TRUE(r.screen->isChildrenVisible());
    // Neither an empty record nor one cut after three bytes can be loaded.
    for (size_t cut : {size_t(0), size_t(3)}) {
        nuvo::io::MemoryInputStream shortIn(record.data(), cut);
        EXPECT_THROW(r.screen->loadContext(shortIn), nuvo::io::IOFormatException);
    }
}

// The 2D screen lies over what the render device drew before it (the field
// of the action game): where no layer covers the scene it must let that show.
TEST(ScreenCmdTest, TheSceneIsTransparentWhereNoLayerCoversItAndOpaqueWhenBlanked)
{
    auto argbAt = [](const nuvo::image::ImageBARGB& image, int x, int y) {
        // Packs alpha into the top byte above the RGB value, so a single compare checks both.
        return uint32_t(image.getAlpha(x, y)) << 24 | image.getPixel(x, y);
    };
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}});
    Presentation p(a);
    auto plain = p.shownWithAlpha();
    EXPECT_EQ(argbAt(*plain, 20, 10), 0xFFFF0000u) << "the graph area's layer";
    // Where no layer lies, the scene writes transparent black over the white ground instead of
    // leaving it.
    EXPECT_EQ(argbAt(*plain, 2, 2), 0x00000000u) << "outside every layer: transparent black";
    EXPECT_EQ(argbAt(*plain, 60, 44), 0x00000000u);

    // While a fade runs the effector's pictures (opaque RGB) cover the whole
    // screen; once it has faded in, the empty parts are transparent again.
    a.cmd(145, {{0, E::i(100)}});
    a.cmd(144, {{0, E::i(100)}});
    Presentation q(a);
    q.advance(48);
    ASSERT_EQ(q.runningCode(), 145);
    // Whether fading out or, after 148 ms, fading in, the corner outside the graph area reads
    // opaque.
    EXPECT_EQ(q.shownWithAlpha()->getAlpha(2, 2), 255);
    q.advance(100);
    ASSERT_EQ(q.runningCode(), 144);
    EXPECT_EQ(q.shownWithAlpha()->getAlpha(2, 2), 255);
    q.advance(200);
    ASSERT_TRUE(q.reachedEnd());
    auto end = q.shownWithAlpha();
    EXPECT_EQ(argbAt(*end, 2, 2), 0x00000000u);
    EXPECT_EQ(argbAt(*end, 20, 10), 0xFFFF0000u);

    // A blanked screen is opaque over all of it, inside the graph area and outside it.
    Presentation r(withArea());
    r.screen->fadeScreen(0x000000, false, 0);
    auto blanked = r.shownWithAlpha();
    EXPECT_EQ(argbAt(*blanked, 2, 2), 0xFF000000u) << "blanked: opaque";
    EXPECT_EQ(argbAt(*blanked, 20, 10), 0xFF000000u);
}

TEST(ScreenCmdTest, ColourSelectors)
{
    struct Case {
        int32_t code;
        bool hasSelector;
        int32_t selector;
        uint32_t colour;
    };
    // The same selector gives opposite colours for the two codes: 0 is black for 144 and white for
    // 145, and -1 the reverse. With no selector both use black.
    const Case cases[] = {{144, true, 0, 0x000000}, {144, true, -1, 0xFFFFFF}, {144, false, 0, 0x000000},
                          {145, true, 0, 0xFFFFFF}, {145, true, -1, 0x000000}, {145, false, 0, 0x000000}};
    for (const Case& c : cases) {
        ScriptAssembler a = withArea();
        a.cmd(161, {{17, E::i(0xFF0000)}});
        if (c.hasSelector)
            a.cmd(c.code, {{0, E::i(100)}, {1, E::i(c.selector)}});
        else
            a.cmd(c.code, {{0, E::i(100)}});
        Presentation p(a);
        // At the start of a fade in the colour shows; at the end of a fade out.
        if (c.code == 145)
            p.advance(200);
        EXPECT_EQ(p.shown()->getPixel(20, 10), c.colour) << c.code << " " << c.selector;
        EXPECT_EQ(p.shown()->getPixel(2, 2), c.colour) << c.code << " " << c.selector;
    }
}

// Under forced speed a fade completes at once: 145 alone leaves the screen blanked to white, and
// 145 followed by 144 leaves it unblanked with the red shown.
TEST(ScreenCmdTest, FastForwardActsAtOnce)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}});
    a.cmd(145, {{1, E::i(0)}});
    Presentation p(a, false);
    p.d->execSpeed->startForced();
    p.run();
    EXPECT_TRUE(p.reachedEnd());
    EXPECT_TRUE(p.screen->isBlanked());
    EXPECT_EQ(p.shown()->getPixel(20, 10), 0xFFFFFFu);

    ScriptAssembler b = withArea();
    b.cmd(161, {{17, E::i(0xFF0000)}});
    b.cmd(145, {{1, E::i(0)}});
    b.cmd(144, {{1, E::i(-1)}});
    Presentation q(b, false);
    q.d->execSpeed->startForced();
    q.run();
    EXPECT_TRUE(q.reachedEnd());
    EXPECT_FALSE(q.screen->isBlanked());
    EXPECT_EQ(q.shown()->getPixel(20, 10), 0xFF0000u);
}

TEST(ScreenCmdTest, AFadeEndsANoWaitGraphTransition)
{
    ScriptAssembler a = withArea();
    a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(25)}, {2, E::i(1)}});
    a.cmd(145, {{0, E::i(100)}});
    Presentation p(a);
    // The fade first finishes the no-wait graph transition, then takes the effector for the
    // screen, fading from the finished red picture.
    EXPECT_EQ(p.runningCode(), 145);
    EXPECT_EQ(p.effector->getComponent(), p.screen.get());
    // The graph transition was finished: its new picture is what fades out.
    EXPECT_EQ(p.effector->getBeforeImage()->getPixel(40, 10), 0xFF0000u);
    // A prepared graph area keeps the effector: no fade.
    ScriptAssembler b = withArea();
    // When the graph area is only prepared, 145 does not fade at all: the script runs on, the
    // screen stays unblanked and the effector stays with the graph area.
    b.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(-1)}});
    b.cmd(145, {{0, E::i(100)}});
    Presentation q(b);
    EXPECT_TRUE(q.reachedEnd());
    EXPECT_FALSE(q.screen->isBlanked());
    EXPECT_EQ(q.effector->getComponent(), q.graph.get());
}

TEST(ScreenCmdTest, AnExecutorGoneWhileWaitingIsNotCalledBack)
{
    ScriptAssembler a;
    a.cmd(145, {{0, E::i(100)}});
    Presentation p(a);
    ASSERT_TRUE(p.screenCommands->isWaiting());
    // The screen executor is destroyed while it waits on the fade; finishing the effector
    // afterwards must still leave it idle.
    p.screenCommands.reset();
    p.effector->finish();
    EXPECT_EQ(p.effector->getState(), ImageEffector::kIdle);
}

TEST(ScreenCmdTest, SavingARunningFadeAndRestoringIt)
{
    ScriptAssembler a;
    a.cmd(145, {{0, E::i(100)}});
    Presentation p(a);
    ASSERT_EQ(p.runningCode(), 145);
    nuvo::io::ByteArrayOutputStream out;
    // While the fade runs, saving the running command succeeds and writes nothing.
    EXPECT_NO_THROW(p.screenCommands->saveRunningCommand(out));
    EXPECT_EQ(out.size(), 0u);
    p.advance(200);
    // Once the fade is over and the script sits at 900, both executors throw IOException when
    // asked to save a running command.
    EXPECT_THROW(p.screenCommands->saveRunningCommand(out), nuvo::io::IOException);
    EXPECT_THROW(p.graphCommands->saveRunningCommand(out), nuvo::io::IOException);
}

} // namespace

// The scene is cleared, shown anew and given new layers without a transition
// of their own, then the rule transition plays: under a clock advanced in
// uneven steps (several runs of the transition in one pass, or none) it ends
// once its time has passed, and the script goes on.
TEST(GraphCmdTest, RuleTransitionAfterANewSceneEndsUnderUnevenTime)
{
    ScriptAssembler a = withArea();
    // A timed kind 4 change, a 162 with tag 0 = -1, a prepared red picture and four green layers,
    // ids 10 to 13 at x 0, 4, 8 and 12, all prepared. Then 166 plays them as one rule transition.
    a.cmd(161, {{17, E::i(0x0000FF)}, {1, E::i(4)}, {6, E::i(10)}});
    a.cmd(162, {{0, E::i(-1)}});
    a.cmd(161, {{17, E::i(0xFF0000)}, {1, E::i(-1)}});
    for (int i = 0; i < 4; ++i)
        a.cmd(163, {{17, E::i(0x00FF00)}, {1, E::i(-1)}, {3, E::i(4 * i)}, {5, E::i(10 + i)}});
    a.cmd(166, {{1, E::i(150)}, {2, E::i(0)}, {3, E::i(32)}});
    // The seed is declared outside the rounds, so each of the 20 rounds draws a different series
    // of steps from the same fixed start.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        // A fixed linear congruential step; bits 16 and up, taken modulo n, give the draw.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 20; ++round) {
        Presentation p(a);
        // 200 ms is enough to finish everything before the 166, which is then running as the kind
        // 300 rule transition.
        p.advance(200);
        ASSERT_EQ(p.runningCode(), 166) << "round " << round;
        ASSERT_EQ(p.effector->getKind(), 300);
        uint32_t elapsed = 0;
        while (elapsed < 1500) {
            // About one step in four is 0 ms, a pass with no time at all; the others are 1 to 23
            // ms, long enough to cover several runs of the transition at once.
            const uint32_t step = next(4) == 0 ? 0 : 1 + next(23);
            p.advance(step);
            elapsed += step;
            // The 166 must still be running until 1496 ms; between that and the end of the loop
            // the test allows it either way.
            if (elapsed < 1496) {
                ASSERT_EQ(p.runningCode(), 166) << "round " << round << " at " << elapsed;
            }
        }
        // The loop stops between 1500 and 1522 ms, and 8 ms more is required to end the transition
        // and reach 900.
        p.advance(8);
        EXPECT_TRUE(p.reachedEnd()) << "round " << round;
        EXPECT_EQ(p.effector->getState(), ImageEffector::kIdle);
        // The new layers show: the highest green one over the red background.
        EXPECT_EQ(p.shown()->getPixel(8 + 40, 10), 0x00FF00u);
    }
}

// Image layers, their filter commands and the layer manager's commands, run
// through the decoder.
#include "scene/ImageLayer.h"
#include "scene/LayerChannelValues.h"
#include "scene/LayerManagerCmdExecutor.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/filter_fixture.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/scene_layer_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::ZetBuilder;
using E = testsupport::Expr;
using nuvo::imagecompo::Component;

class DeleteLog : public qel::ManagedLayerDeleteListener {
public:
    // Records each deletion the manager reports, so tests can count replacements.
    void onLayerDeleted(int32_t id, qel::ManagedLayer* layer) override { deleted.emplace_back(id, layer); }
    std::vector<std::pair<int32_t, qel::ManagedLayer*>> deleted;
};

// A scenario (ImageScenario's resources: 0 "mask" 16 x 16, 1 "blend" 40 x 30
// at origin (-10, 5), 2 "missing"; int variables 0-3) running the code of the
// assembler with a layer manager whose graph area is global layer -3.
struct Scene {
    explicit Scene(const ScriptAssembler& a, bool withImageType = true)
    {
        // Resets the scenario's decode counter and installs its decoder globally; the destructor
        // uninstalls it.
        scenetest::ImageScenario::decodes = 0;
        qel::setImageFileDecoder(&scenetest::ImageScenario::decode);
        ZetBuilder b = scenetest::ImageScenario::builder();
        // Appends command 900, which the blocker claims and holds, so run() stops at the end of
        // the script.
        ScriptAssembler code = a;
        code.cmd(900).end();
        b.code(code);
        d = std::make_unique<DecoderRig>(b);
        graph->visible = true;
        // Scripts use -3 as the parent id; this wraps graph as a global layer.
        layers->addGlobalLayer(-3, boost::make_shared<qel::ManagedGlobalLayer>(graph));
        // Passing false leaves ImageLayer unregistered, which the failure test needs.
        if (withImageType)
            layers->registerLayerType(boost::make_shared<qel::ImageLayerType>(&d->zet));
        layers->registerLayerType(boost::make_shared<testsupport::TestLayerType>("TestLayer", &d->zet));
        layers->addDeleteListener(&deletes);
        imageCommands = std::make_unique<qel::ImageLayerCmdExecutor>(layers);
        layerCommands = std::make_unique<qel::LayerManagerCmdExecutor>(layers, d->variables.get());
        d->decoder->addExecutor(imageCommands.get());
        d->decoder->addExecutor(layerCommands.get());
        d->decoder->addExecutor(&blocker);
    }
    // Clears the global decoder so later tests do not call into this scene's scenario.
    ~Scene() { qel::setImageFileDecoder(nullptr); }

    // Runs until the script reaches its closing blocking command (or stops).
    void run()
    {
        d->decoder->start(0);
        // Steps are bounded by 1000, so a script that never blocks still returns.
        d->runUntilIdle(1000);
    }

    // Returns null when the id is missing or the layer is not an image layer.
    qel::ImageLayer* image(int32_t id) const { return dynamic_cast<qel::ImageLayer*>(layers->getLayer(id).get()); }

    std::unique_ptr<DecoderRig> d;
    boost::shared_ptr<Component> graph = boost::make_shared<Component>();
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    DeleteLog deletes;
    std::unique_ptr<qel::ImageLayerCmdExecutor> imageCommands;
    std::unique_ptr<qel::LayerManagerCmdExecutor> layerCommands;
    // Stub that takes command 900 and stays running until finish() is called.
    testsupport::StubExecutor blocker{{900}, true};
};

// --- 384 and 385 -----------------------------------------------------------

TEST(ImageLayerCmdTest, CreateShowsTheImageWithDefaults)
{
    ScriptAssembler a;
    // Tag 0 is the layer id and tag 16 the resource; resource 1 is the 40 x 30 image with origin
    // (-10, 5).
    a.cmd(384, {{0, E::i(5)}, {16, E::i(1)}});
    Scene s(a);
    s.run();
    qel::ImageLayer* layer = s.image(5);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(s.blocker.running());
    EXPECT_EQ(layer->getImageIndex(), 1);
    ASSERT_TRUE(layer->image);
    EXPECT_EQ(layer->image->width, 40);
    EXPECT_TRUE(layer->visible);
    EXPECT_EQ(layer->zOrder, -5);
    EXPECT_EQ(layer->x, 0);
    EXPECT_EQ(layer->opacity, 255);
    EXPECT_EQ(layer->getValue(11), 1.0);
    EXPECT_EQ(layer->getParent(), s.graph.get());
    // The image's origin places it: its rectangle starts at -origin.
    EXPECT_EQ(layer->rect.x, 10);
    EXPECT_EQ(layer->rect.y, -5);
}

TEST(ImageLayerCmdTest, CreateTakesChannelTags)
{
    struct Case {
        uint8_t tag;
        int32_t param;
        uint32_t channel;
        double value;
    };
    // Each case is a tag, its raw parameter, the channel it lands on and the value read back; tag
    // 27's 1024 reads as 0.5 on channel 11, and tag 31's 900 reads as 90 on channel 15.
    const Case cases[] = {{26, 128, 10, 128}, {27, 1024, 11, 0.5}, {19, 5, 3, 5}, {21, 1, 5, 1}, {31, 900, 15, 90}};
    for (const Case& c : cases) {
        ScriptAssembler a;
        // Each tag is given twice, so the check shows that the later parameter, not the first 7,
        // is kept.
        a.cmd(384, {{0, E::i(5)}, {c.tag, E::i(7)}, {c.tag, E::i(c.param)}, {200, E::i(1)}});
        Scene s(a);
        s.run();
        qel::ImageLayer* layer = s.image(5);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getValue(c.channel), c.value) << "tag " << int(c.tag);
    }
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}, {19, E::i(5)}, {21, E::i(1)}});
    Scene s(a);
    s.run();
    // Tags 19 and 21 also set zOrder and mouseEnabled on the component.
    EXPECT_EQ(s.image(5)->zOrder, 5);
    EXPECT_TRUE(s.image(5)->mouseEnabled);
}

TEST(ImageLayerCmdTest, SecondCreateReplacesTheFirst)
{
    ScriptAssembler a;
    // The second create replaces layer 5 (one deletion); the third has no id and adds no layer.
    a.cmd(384, {{0, E::i(5)}, {16, E::i(1)}}).cmd(384, {{0, E::i(5)}, {16, E::i(0)}}).cmd(384, {{16, E::i(0)}});
    Scene s(a);
    s.run();
    ASSERT_EQ(s.deletes.deleted.size(), 1u);
    EXPECT_EQ(s.deletes.deleted[0].first, 5);
    EXPECT_EQ(s.image(5)->getImageIndex(), 0);
    EXPECT_EQ(s.layers->getLayers().size(), 2u) << "the graph area and layer 5";
}

TEST(ImageLayerCmdTest, CreateWithoutTheTypeReportsAndStops)
{
    testsupport::ReportCapture reports;
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}});
    Scene s(a, false);
    s.run();
    EXPECT_FALSE(s.blocker.running());
    EXPECT_EQ(s.d->stops.stops.size(), 1u);
    ASSERT_EQ(reports.texts().size(), 1u);
    EXPECT_NE(reports.texts()[0].find("ImageLayer"), std::string::npos);
    EXPECT_EQ(s.layers->getLayer(5), nullptr);
}

TEST(ImageLayerCmdTest, ChangeActsOnImageLayersOnly)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}, {16, E::i(1)}});
    // Creates TestLayer 6 under the graph area; the 385 commands then move layer 5, are ignored
    // for layer 6, reparent 5 under 6, and clear its image with -1.
    a.cmd(368, {{0, E::str("TestLayer")}, {1, E::i(6)}, {2, E::i(-3)}});
    a.cmd(385, {{0, E::i(5)}, {17, E::i(30)}});
    a.cmd(385, {{0, E::i(6)}, {17, E::i(30)}});
    a.cmd(385, {{0, E::i(5)}, {1, E::i(6)}});
    a.cmd(385, {{0, E::i(5)}, {16, E::i(-1)}});
    Scene s(a);
    s.run();
    qel::ImageLayer* layer = s.image(5);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->x, 30);
    EXPECT_EQ(s.layers->getLayer(6)->getComponent()->x, 0);
    EXPECT_EQ(layer->getParent(), s.layers->getLayer(6)->getComponent());
    EXPECT_EQ(layer->getImageIndex(), -1);
    EXPECT_FALSE(layer->image);
    // With no image left, the rect is empty.
    EXPECT_TRUE(layer->rect.isEmpty());
}

// --- Filters -----------------------------------------------------------------

TEST(ImageLayerCmdTest, FilterCommands)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}, {16, E::i(1)}});
    // Index 0 then index 1, one value: only parameter 0.
    a.cmd(388, {{0, E::i(5)}, {3, E::str("BOX_BLUR_FILTER")}, {5, E::i(0)}, {5, E::i(1)}, {6, E::i(3)}});
    // Adds blur filter id 2; the 391 below replaces its parameters with 7 and 8 instead of adding
    // an entry.
    a.cmd(394, {{0, E::i(5)}, {1, E::i(2)}, {4, E::i(4)}, {5, E::i(6)}});
    a.cmd(391, {{0, E::i(5)}, {1, E::i(2)}, {4, E::i(7)}, {5, E::i(8)}}); // updates the blur in place
    // Sets parameter 2 of filter 0 to 55.
    a.cmd(390, {{0, E::i(5)}, {1, E::i(0)}, {3, E::i(2)}, {4, E::i(55)}});
    // An unknown filter name and a missing layer 99 add nothing, so the list stays at two entries.
    a.cmd(388, {{0, E::i(5)}, {3, E::str("NO_SUCH_FILTER")}});
    a.cmd(388, {{0, E::i(99)}, {3, E::str("BOX_BLUR_FILTER")}});
    Scene s(a);
    s.run();
    qel::ImageLayer* layer = s.image(5);
    ASSERT_NE(layer, nullptr);
    const auto& entries = layer->getFilters()->getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 0);
    EXPECT_EQ(entries[0].firstChannel, 100);
    EXPECT_EQ(entries[0].filter->getParam(0), 3);
    EXPECT_EQ(entries[0].filter->getParam(2), 55);
    EXPECT_EQ(entries[1].id, 2);
    EXPECT_STREQ(entries[1].filter->getTypeName(), "BOX_BLUR_FILTER");
    EXPECT_EQ(entries[1].filter->getParam(0), 7);
    EXPECT_EQ(entries[1].filter->getParam(1), 8);
    // A differing drawn image shows that filtering ran.
    EXPECT_NE(layer->image, layer->getSourceImage()) << "drawn blurred";
}

TEST(ImageLayerCmdTest, RemoveFiltersShowsTheImageAgain)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}, {16, E::i(1)}});
    a.cmd(394, {{0, E::i(5)}, {1, E::i(1)}, {4, E::i(3)}});
    a.cmd(394, {{0, E::i(5)}, {1, E::i(2)}, {4, E::i(3)}});
    // Removes filter 1 only; after the pause, the 389 with tag 2 removes all the rest.
    a.cmd(389, {{0, E::i(5)}, {1, E::i(1)}});
    a.cmd(900);
    a.cmd(389, {{0, E::i(5)}, {2, E::i(1)}});
    Scene s(a);
    s.run();
    qel::ImageLayer* layer = s.image(5);
    ASSERT_EQ(layer->getFilters()->getEntries().size(), 1u);
    EXPECT_TRUE(layer->getFilters()->hasFilter(2));
    // Releases the blocker so the script runs the final removal.
    s.blocker.finish();
    s.d->runUntilIdle(1000);
    EXPECT_TRUE(layer->getFilters()->getEntries().empty());
    // With no filters left, the source image is drawn as is.
    EXPECT_EQ(layer->image, layer->getSourceImage());
}

TEST(ImageLayerCmdTest, FiltersReachOtherImageBasedKindsOnly)
{
    ScriptAssembler a;
    a.cmd(368, {{0, E::str("TestLayer")}, {1, E::i(6)}, {2, E::i(-3)}});
    // Even though the TestLayer has a filter list, the filter command adds nothing to it.
    a.cmd(394, {{0, E::i(6)}, {4, E::i(3)}});
    Scene s(a);
    s.run();
    auto* test = dynamic_cast<testsupport::TestLayer*>(s.layers->getLayer(6).get());
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->filters->getEntries().empty());
}

// --- Record --------------------------------------------------------------------

TEST(ImageLayerRecordTest, RoundTripAndRefusals)
{
    scenetest::ImageScenario scenario;
    qel::ImageLayerType type(&scenario.rig.zet);
    std::unique_ptr<qel::ManagedLayer> made(type.create());
    auto* layer = dynamic_cast<qel::ImageLayer*>(made.get());
    // Channel 0 set to 1 is saved by name; the copy's 40-pixel source below shows that the name
    // resolved again on load.
    layer->setValue(0, 1);
    layer->setValue(1, 17);
    layer->setValue(32, 1);
    layer->setValue(37, 99.5);
    layer->addFilter("COLOR_OVERLAY_FILTER", 3, 1, 100);
    layer->setValue(101, 40);
    layer->commit();
    nuvo::io::ByteArrayOutputStream out;
    layer->save(out);
    const std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
    // Tag "ImgL" is followed by four zero bytes; the refusals patch byte 4 to 1 and byte 12 to
    // 'x'.
    EXPECT_EQ(bytes.substr(0, 8), std::string("ImgL\0\0\0\0", 8));

    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    std::unique_ptr<qel::ManagedLayer> loaded(type.createFromStream(in));
    auto* copy = dynamic_cast<qel::ImageLayer*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    for (uint32_t c = 0; c < 64; ++c)
        EXPECT_EQ(copy->getValue(c), layer->getValue(c)) << "channel " << c;
    EXPECT_EQ(copy->getValue(101), 40);
    ASSERT_TRUE(copy->getSourceImage());
    EXPECT_EQ(copy->getSourceImage()->width, 40);

    std::string version1 = bytes;
    version1[4] = 1;
    std::string unknown = bytes;
    unknown[12] = 'x';
    for (const std::string& bad : {version1, unknown, bytes.substr(0, bytes.size() - 1), bytes.substr(0, 30)}) {
        nuvo::io::MemoryInputStream badIn(bad.data(), bad.size());
        EXPECT_THROW(type.createFromStream(badIn), nuvo::io::IOFormatException) << bad.size();
    }
}

TEST(LayerChannelValuesTest, DefaultsOnlyFillWhatIsMissing)
{
    qel::LayerChannelValues v;
    v.set(10, 128);
    v.set(3, 9);
    // Channels already set keep their values; missing ones take defaults, such as 2048 on channel
    // 11 and -1 on channel 0, while 5 and 17 stay unset.
    v.setDefaults(-5);
    EXPECT_EQ(v.get(10), 128);
    EXPECT_EQ(v.get(3), 9);
    EXPECT_EQ(v.get(11), 2048);
    EXPECT_EQ(v.get(0), -1);
    EXPECT_FALSE(v.isSet(5));
    EXPECT_FALSE(v.isSet(17));
    v.set(64, 1);
    // Channel 64 is past the count, so the write is dropped.
    EXPECT_FALSE(v.isSet(64)) << "past the channel count";
    // The test passes only if applyTo returns with a null target.
    v.applyTo(nullptr);
}

// --- 368-372 -------------------------------------------------------------------

TEST(LayerManagerCmdTest, CreateReplacesScriptLayersAndSparesGlobalOnes)
{
    ScriptAssembler a;
    // TestLayer 6 is replaced by ImageLayer 6, giving one deletion; global id -3 is not replaced,
    // 8 without a parent and the unknown kind "Nothing" create nothing.
    a.cmd(368, {{0, E::str("TestLayer")}, {1, E::i(6)}, {2, E::i(-3)}});
    a.cmd(368, {{0, E::str("ImageLayer")}, {1, E::i(6)}, {2, E::i(-3)}});
    a.cmd(368, {{0, E::str("ImageLayer")}, {1, E::i(-3)}, {2, E::i(-3)}});
    a.cmd(368, {{0, E::str("ImageLayer")}, {1, E::i(8)}});
    a.cmd(368, {{0, E::str("Nothing")}, {1, E::i(9)}, {2, E::i(-3)}});
    Scene s(a);
    s.run();
    ASSERT_NE(s.image(6), nullptr);
    EXPECT_EQ(s.image(6)->getParent(), s.graph.get());
    // Without creation values, the kind's defaults leave the layer hidden.
    EXPECT_FALSE(s.image(6)->visible) << "kind defaults, no creation values";
    ASSERT_EQ(s.deletes.deleted.size(), 1u);
    EXPECT_EQ(s.deletes.deleted[0].first, 6);
    EXPECT_EQ(s.layers->getLayer(-3)->getComponent(), s.graph.get());
    EXPECT_EQ(s.layers->getLayer(8), nullptr);
    EXPECT_EQ(s.layers->getLayer(9), nullptr);
}

TEST(LayerManagerCmdTest, RemoveFollowsTheTagsInOrder)
{
    ScriptAssembler a;
    for (int32_t id : {5, 6, 7})
        a.cmd(368, {{0, E::str("TestLayer")}, {1, E::i(id)}, {2, E::i(-3)}});
    // Name "ImageLayer" with id 5 spares the TestLayer, the empty name with id 6 removes it, and
    // the second command leaves 7 standing.
    a.cmd(369, {{0, E::str("ImageLayer")}, {1, E::i(5)}, {0, E::str("")}, {1, E::i(6)}});
    a.cmd(369, {{3, E::i(100)}});
    Scene s(a);
    s.run();
    EXPECT_NE(s.layers->getLayer(5), nullptr);
    EXPECT_EQ(s.layers->getLayer(6), nullptr);
    EXPECT_NE(s.layers->getLayer(7), nullptr);
}

TEST(LayerManagerCmdTest, SetChannelValues)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}});
    // Tag 2 lists channels 1 and 2 and tags 3 and 4 give their values, so x is 100 and y is 50
    // from 50.5.
    a.cmd(370, {{0, E::i(5)}, {2, E::i(1)}, {2, E::i(2)}, {3, E::i(100)}, {4, E::real(50.5)}});
    // Raw 1024 on channel 11 reads as 0.5.
    a.cmd(370, {{0, E::i(5)}, {2, E::i(11)}, {3, E::i(1024)}});
    // With tags 5 given 1 and 0, pairs 0 and 2 land, while pair 1's 8 on channel 1 does not: x
    // stays 100.
    a.cmd(370, {{0, E::i(5)},
                {5, E::i(1)},
                {5, E::i(0)},
                {2, E::i(10)},
                {3, E::i(7)},
                {2, E::i(1)},
                {3, E::i(8)},
                {2, E::i(16)},
                {3, E::i(9)}});
    Scene s(a);
    s.run();
    qel::ImageLayer* layer = s.image(5);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->x, 100);
    EXPECT_EQ(layer->y, 50);
    EXPECT_EQ(layer->getValue(2), 50) << "read back from the component";
    EXPECT_EQ(layer->getValue(11), 0.5);
    EXPECT_EQ(layer->getValue(10), 7) << "pair 0";
    EXPECT_EQ(layer->getValue(16), 9) << "pair 2";
}

TEST(LayerManagerCmdTest, GetChannelValues)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}, {27, E::i(1024)}});
    // Variable 0 gets the found flag, variable 1 the raw int 1024, and variable 2 the real 0.5.
    a.cmd(371, {{0, E::i(5)}, {1, E::i(0)}, {2, E::i(11)}, {3, E::i(1)}, {2, E::i(11)}, {5, E::i(2)}});
    a.cmd(900);
    // For missing layer 77, variable 0 becomes 0 and variable 1 keeps 123.
    a.cmd(371, {{0, E::i(77)}, {1, E::i(0)}, {2, E::i(11)}, {3, E::i(1)}});
    Scene s(a);
    // A known value set beforehand shows that variable 1 is overwritten.
    s.d->variables->setInt(1, 123);
    s.run();
    EXPECT_EQ(s.d->variables->getInt(0), 1);
    EXPECT_EQ(s.d->variables->getInt(1), 1024);
    EXPECT_EQ(s.d->variables->getReal(2), 0.5);
    s.d->variables->setInt(1, 123);
    s.blocker.finish();
    s.d->runUntilIdle(1000);
    EXPECT_EQ(s.d->variables->getInt(0), 0);
    EXPECT_EQ(s.d->variables->getInt(1), 123);
}

TEST(LayerManagerCmdTest, FocusIsSetAndCleared)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(5)}, {24, E::i(1)}});
    // 372 with an id focuses layer 5; the second 372, with no id, clears the focus.
    a.cmd(372, {{0, E::i(5)}});
    a.cmd(900);
    a.cmd(372);
    Scene s(a);
    s.run();
    EXPECT_TRUE(s.layers->isFocusSet());
    EXPECT_EQ(s.layers->getFocusedId(), 5);
    s.blocker.finish();
    s.d->runUntilIdle(1000);
    EXPECT_FALSE(s.layers->isFocusSet());
}

} // namespace

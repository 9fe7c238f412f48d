// Composite layers: children composed into one image at the next timer tick
// and shown through the layer's own channels; hits through the inverse
// matrix; commands 304 and 305 and the record "ComL".
#include "scene/CompositeLayer.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/layer_kinds_fixture.h"

#include <gtest/gtest.h>

namespace {

using E = testsupport::Expr;
using nuvo::math::Rect;
using scenetest::KindsScene;
using scenetest::KindsScenario;
using testsupport::ScriptAssembler;

// The scene registers the composite type with the scene's zet and cameras and adds its command
// executor. WithoutTheTypeNothingIsCreatedAndTheScriptGoesOn uses a bare KindsScene with only the
// executor, to show what happens when the type is missing.
struct CompositeScene : KindsScene {
    explicit CompositeScene(const ScriptAssembler& a) : KindsScene(a)
    {
        layers->registerLayerType(boost::make_shared<qel::CompositeLayerType>(&d->zet, &cameras));
        addExecutor(&commands);
    }
    qel::CompositeLayer* composite(int32_t id) const { return layer<qel::CompositeLayer>(id); }
    // Initialised after the KindsScene base, so the layers manager it is given already exists.
    qel::CompositeLayerCmdExecutor commands{layers};
};

// The top byte is masked off, so checks compare colour alone, whatever alpha the screen image
// holds.
uint32_t rgb(const nuvo::image::Image& image, int x, int y) { return image.getPixel(x, y) & 0xFFFFFF; }

TEST(CompositeLayerTest, CreateWithOnlyTheIdDrawsNothing)
{
    ScriptAssembler a;
    // Tag 0 alone, giving the id 3; there are no children.
    a.cmd(304, {{0, E::i(3)}});
    CompositeScene s(a);
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParent(), s.graph.get());
    EXPECT_EQ(layer->zOrder, -3);
    EXPECT_TRUE(layer->visible);
    EXPECT_FALSE(layer->image);
    // With no children there is nothing to compose, so the count stays 0 and the layer has no
    // image.
    EXPECT_EQ(layer->getComposeCount(), 0u);
    EXPECT_EQ(layer->getValue(0), -1.0);
    auto screen = s.paint();
    // An empty composite leaves the painted screen black at (10,10).
    EXPECT_EQ(rgb(*screen, 10, 10), 0u);
}

TEST(CompositeLayerTest, ChildrenShowInsideAndFollowOpacityAndRotation)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}, {17, E::i(100)}, {18, E::i(50)}});
    // Tag 1 = 3 places image layer 5 inside composite 3, and tags 17/18 = 10/20 put it at (10,20)
    // in the layer.
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}, {17, E::i(10)}, {18, E::i(20)}});
    CompositeScene s(a);
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    ASSERT_NE(layer, nullptr);
    auto* child = s.layer<qel::ImageLayer>(5);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getParent(), layer);
    EXPECT_EQ(layer->getComposeCount(), 1u);
    ASSERT_TRUE(layer->image);
    EXPECT_EQ(layer->rect, Rect(10, 20, 20, 20)) << "the children's bounds in the layer";

    auto screen = s.paint();
    // The layer at (100,50) holds the 20 x 20 picture at (10,20), so on screen it spans x 110..129
    // and y 70..89: (115,75) is inside, while (105,75) and (135,75) fall on either side.
    EXPECT_EQ(rgb(*screen, 115, 75), KindsScenario::kRed);
    EXPECT_EQ(rgb(*screen, 105, 75), 0u);
    EXPECT_EQ(rgb(*screen, 135, 75), 0u);

    // 305 with tag 26 = 128 fades the child with the layer.
    layer->setValue(10, 128);
    layer->commit();
    screen = s.paint();
    const uint32_t faded = rgb(*screen, 115, 75);
    // An opacity of 128 scales red 255 to about half; the tolerance of 2 allows for rounding in
    // the blend.
    EXPECT_NEAR(int(faded >> 16), 128, 2);
    EXPECT_EQ(faded & 0xFFFF, 0u);

    // A quarter turn moves the picture; the child turns with it.
    layer->setValue(10, 255);
    layer->setValue(15, 90);
    layer->commit();
    screen = s.paint();
    // (20,30) is the centre of the child's 20 x 20 picture in image coordinates; mapFromImage
    // takes it through the layer's turned matrix into layer coordinates, and adding the layer's x
    // and y gives the screen point.
    const nuvo::math::Point centre = layer->mapFromImage(20, 30);
    EXPECT_EQ(rgb(*screen, layer->x + centre.x, layer->y + centre.y), KindsScenario::kRed);
    // After the quarter turn the centre must lie outside the unturned square (110,70,20,20), so
    // the picture really moved.
    EXPECT_NE(Rect(110, 70, 20, 20).contains(layer->x + centre.x, layer->y + centre.y), true);
    EXPECT_EQ(layer->getComposeCount(), 1u) << "the layer's own channels compose nothing";
}

TEST(CompositeLayerTest, ChangeCommandFadesTheGroup)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}});
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}});
    a.cmd(305, {{0, E::i(3)}, {0, E::i(9)}, {26, E::i(128)}});
    CompositeScene s(a);
    s.run();
    // The fade lands on composite 3 even with a second tag-0 value of 9 in the command.
    EXPECT_EQ(s.composite(3)->opacity, 128);
    // The child keeps its own full opacity of 255: the group fades through the composite's
    // channel, not by copying the value onto its children.
    EXPECT_EQ(s.layer<qel::ImageLayer>(5)->opacity, 255);
}

TEST(CompositeLayerTest, ClickOnTheTurnedPictureReachesTheChildUnderThePoint)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}, {21, E::i(1)}, {22, E::i(0)}, {17, E::i(200)}, {18, E::i(100)}, {31, E::i(450)}});
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}, {21, E::i(1)}, {22, E::i(0)}});
    // Child 6 uses resource 1 and sits at x 40, beside red child 5 at 0; all three layers carry
    // tags 21 = 1 and 22 = 0.
    a.cmd(384, {{0, E::i(6)}, {1, E::i(3)}, {16, E::i(1)}, {17, E::i(40)}, {21, E::i(1)}, {22, E::i(0)}});
    CompositeScene s(a);
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    ASSERT_NE(layer, nullptr);
    auto* red = s.layer<qel::ImageLayer>(5);
    auto* green = s.layer<qel::ImageLayer>(6);
    struct Case {
        int x, y;
        nuvo::imagecompo::Component* expected;
    };
    // Points are given in the composed picture's own coordinates, so each one lands on a known
    // child whatever turn the layer's channels apply.
    const Case cases[] = {{10, 10, red}, {2, 18, red}, {50, 5, green}, {68, 8, green}};
    for (const Case& c : cases) {
        // The point is mapped to layer space and then offset by the layer's position, giving the
        // screen point the hit test expects.
        const nuvo::math::Point p = layer->mapFromImage(c.x, c.y);
        nuvo::imagecompo::InputTarget t =
            s.graph->findInputTargetAt(layer->x + p.x, layer->y + p.y, nuvo::imagecompo::kMaskLeft);
        EXPECT_EQ(t.component, c.expected) << c.x << ", " << c.y;
    }
    // Without channel 5 the children take no input.
    layer->setValue(5, 0);
    layer->commit();
    const nuvo::math::Point p = layer->mapFromImage(10, 10);
    // With the channel off, the same point must no longer find red child 5.
    EXPECT_NE(s.graph->findInputTargetAt(layer->x + p.x, layer->y + p.y, nuvo::imagecompo::kMaskLeft).component,
              red);
}

TEST(CompositeLayerTest, ChangesBeforeOneTickComposeOnceOverTheirUnion)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}});
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}});
    // Children 5, 6 and 7 sit at x 0, 100 and (300,200).
    a.cmd(384, {{0, E::i(6)}, {1, E::i(3)}, {16, E::i(0)}, {17, E::i(100)}});
    a.cmd(384, {{0, E::i(7)}, {1, E::i(3)}, {16, E::i(0)}, {17, E::i(300)}, {18, E::i(200)}});
    CompositeScene s(a);
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getComposeCount(), 1u) << "three children added in one pass";

    // Setting channel 2 to 5 on children 5 and 6; the dirty rect and pixels below bear out that
    // this moves each one down 5.
    for (int32_t id : {5, 6}) {
        auto* child = s.layer<qel::ImageLayer>(id);
        child->setValue(2, 5);
        child->commit();
    }
    EXPECT_EQ(layer->getComposeCount(), 1u) << "nothing before the tick";
    EXPECT_TRUE(layer->isScheduled());
    // Child 5's old and new places span (0,0)-(20,25) and child 6's span (100,0)-(120,25); their
    // union is (0,0,120,25). Child 7 is untouched, so it adds nothing.
    EXPECT_EQ(layer->compositor.getDirtyRect(), Rect(0, 0, 120, 25));
    // Running the loop lets the pending tick fire, so both changes compose together in a single
    // pass.
    s.d->runUntilIdle(100);
    EXPECT_EQ(layer->getComposeCount(), 2u);
    EXPECT_FALSE(layer->isScheduled());
    auto screen = s.paint();
    // The composite sits at 0, so screen and layer coordinates agree: child 6 now covers y 5..24,
    // which makes (105,22) red and leaves (105,2) empty.
    EXPECT_EQ(rgb(*screen, 105, 22), KindsScenario::kRed);
    EXPECT_EQ(rgb(*screen, 105, 2), 0u);
}

TEST(CompositeLayerTest, ChildrenTooFarApartShowNothingUntilTheyFit)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}});
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}});
    a.cmd(384, {{0, E::i(6)}, {1, E::i(3)}, {16, E::i(0)}});
    CompositeScene s(a);
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    ASSERT_TRUE(layer->image);
    auto* far = s.layer<qel::ImageLayer>(6);
    // Offsets this large make the children's bounds too big to compose, so after the tick both the
    // layer's image and the compositor's image are gone.
    far->setValue(1, 100000000);
    far->setValue(2, 100000000);
    far->commit();
    s.d->runUntilIdle(100);
    EXPECT_FALSE(layer->image);
    EXPECT_FALSE(layer->compositor.getImage());

    far->setValue(1, 40);
    far->setValue(2, 0);
    far->commit();
    s.d->runUntilIdle(100);
    ASSERT_TRUE(layer->image);
    // Child 5 at x 0..19 and child 6 moved to x 40..59 give bounds 60 wide and 20 high.
    EXPECT_EQ(layer->rect, Rect(0, 0, 60, 20));
}

TEST(CompositeLayerTest, RemovingTheLastChildLeavesNoImage)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}});
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}});
    CompositeScene s(a);
    s.run();
    ASSERT_TRUE(s.composite(3)->image);
    // Removing the only child schedules a compose, which the loop then carries out.
    s.layers->removeLayer(5);
    s.d->runUntilIdle(100);
    EXPECT_FALSE(s.composite(3)->image);
}

TEST(CompositeLayerTest, ChangeOnAnotherKindDoesNothing)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(4)}, {16, E::i(0)}});
    a.cmd(304, {{0, E::i(3)}});
    // Tag 0 = 4 names an image layer, not a composite, so neither its opacity nor its parent
    // changes; the next 305 has no id at all and also changes nothing.
    a.cmd(305, {{0, E::i(4)}, {26, E::i(128)}, {1, E::i(3)}});
    a.cmd(305, {{26, E::i(128)}});
    CompositeScene s(a);
    s.run();
    auto* image = s.layer<qel::ImageLayer>(4);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->opacity, 255);
    EXPECT_EQ(image->getParent(), s.graph.get());
    EXPECT_EQ(s.composite(3)->opacity, 255);
}

TEST(CompositeLayerTest, CreateParentTakesTheLastValueAndChangeReparents)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(2)}});
    a.cmd(304, {{0, E::i(3)}, {1, E::i(99)}, {1, E::i(2)}});
    a.cmd(304, {{0, E::i(4)}});
    // After the change, layer 4 must end up under composite 2.
    a.cmd(305, {{0, E::i(4)}, {1, E::i(2)}, {1, E::i(99)}});
    CompositeScene s(a);
    s.run();
    EXPECT_EQ(s.composite(3)->getParent(), s.composite(2));
    EXPECT_EQ(s.composite(4)->getParent(), s.composite(2));
}

TEST(CompositeLayerTest, WithoutTheTypeNothingIsCreatedAndTheScriptGoesOn)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}});
    KindsScene s(a);
    qel::CompositeLayerCmdExecutor commands(s.layers);
    s.addExecutor(&commands);
    s.run();
    EXPECT_EQ(s.layers->getLayer(3), nullptr);
    // The script is still running, so the missing layer type did not stop the script.
    EXPECT_TRUE(s.blocker.running());
}

// Serialises the whole manager context into a string, so two saves can be compared byte for byte.
std::string savedManager(qel::LayerManager& manager)
{
    nuvo::io::ByteArrayOutputStream out;
    manager.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(CompositeLayerTest, RecordRestoresChannelsFiltersAndChildren)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}, {17, E::i(7)}, {26, E::i(128)}});
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}, {17, E::i(4)}});
    CompositeScene s(a);
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    // A filter is added before saving, so the record carries a filter entry as well as channels
    // and children.
    layer->addFilter("COLOR_OVERLAY_FILTER", 1, 0, 64);
    layer->commit();
    const std::string bytes = savedManager(*s.layers);

    ScriptAssembler none;
    // A fresh scene with an empty script is the target the saved context is loaded into.
    CompositeScene t(none);
    t.run();
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    ASSERT_TRUE(t.layers->loadContext(in));
    qel::CompositeLayer* loaded = t.composite(3);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->x, 7);
    EXPECT_EQ(loaded->opacity, 128);
    EXPECT_EQ(loaded->getFilters()->getEntries().size(), 1u);
    EXPECT_EQ(t.layer<qel::ImageLayer>(5)->getParent(), loaded);
    // Loading restores the layer and its children; the compose happens on the next tick, which is
    // why the count reaches 1 only after the loop runs.
    t.d->runUntilIdle(100);
    EXPECT_EQ(loaded->getComposeCount(), 1u);
    ASSERT_TRUE(loaded->image);
    // The restored child at x 4 gives bounds (4,0,20,20).
    EXPECT_EQ(loaded->rect, Rect(4, 0, 20, 20));
    // Saving the loaded manager again must give identical bytes.
    EXPECT_EQ(savedManager(*t.layers), bytes);
}

TEST(CompositeLayerTest, RefusedAndShortRecords)
{
    ScriptAssembler none;
    CompositeScene s(none);
    // A layer with null cameras is built and saved on its own, outside any manager.
    qel::CompositeLayer layer(&s.d->zet, nullptr);
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    const std::string good(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_EQ(good.substr(0, 4), "ComL");
    qel::CompositeLayerType type(&s.d->zet, nullptr);
    std::string wrongVersion = good;
    // The byte just after the four-byte "ComL" tag is set to 1, a value the type must refuse.
    wrongVersion[4] = 1;
    // Three bad inputs: the altered byte, a record cut after 6 bytes, and a record missing its
    // last byte; each must throw IOFormatException.
    for (const std::string& bytes : {wrongVersion, good.substr(0, 6), good.substr(0, good.size() - 1)}) {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        EXPECT_THROW(type.createFromStream(in), nuvo::io::IOFormatException);
    }
    nuvo::io::MemoryInputStream in(good.data(), good.size());
    // createFromStream hands back a layer that the unique_ptr then owns and deletes.
    std::unique_ptr<qel::ManagedLayer> loaded(type.createFromStream(in));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->getTypeName(), "CompositeLayer");
}

TEST(CompositeLayerTest, DestroyingTheLayerCancelsAPendingCompose)
{
    ScriptAssembler a;
    a.cmd(304, {{0, E::i(3)}});
    a.cmd(384, {{0, E::i(5)}, {1, E::i(3)}, {16, E::i(0)}});
    CompositeScene s(a);
    s.run();
    auto* child = s.layer<qel::ImageLayer>(5);
    child->setValue(1, 5);
    child->commit();
    ASSERT_TRUE(s.composite(3)->isScheduled());
    // The layer is destroyed while its compose is still scheduled; running the loop afterwards
    // must neither touch it nor fail.
    s.layers->removeLayer(3);
    EXPECT_EQ(s.layers->getLayer(3), nullptr);
    s.d->runUntilIdle(100);
}


// Records the areas reported to it, standing in for the screen.
struct AreaRecorder : nuvo::imagecompo::Component {
    // Starts visible; childInvalidated appends every rectangle a child reports.
    AreaRecorder() { visible = true; }
    void childInvalidated(const Rect& r, nuvo::imagecompo::Component*) override { areas.push_back(r); }
    std::vector<Rect> areas;
};

// Composite 3 at x 40 over two pictures, 6 on 5: a change of 6's opacity
// leaves the area and its opaque cover as they were.
ScriptAssembler stackedPair()
{
    ScriptAssembler a;
    // Composite 3 at x 40 holding children 5 and 6, both at 0 and both using resource 0.
    a.cmd(304, {{0, E::i(3)}, {17, E::i(40)}});
    for (int32_t id : {5, 6})
        a.cmd(384, {{0, E::i(id)}, {1, E::i(3)}, {16, E::i(0)}});
    return a;
}

TEST(CompositeLayerTest, ARecomposedImageIsReportedAgainThoughItIsTheSameImage)
{
    CompositeScene s(stackedPair());
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->image);
    const nuvo::image::ImagePtr composed = layer->compositor.getImage();
    AreaRecorder screen; // goes before the scene
    screen.addChild(s.graph.get());
    // Anything reported while the recorder was being attached is dropped, so only what the
    // recompose reports is counted.
    screen.areas.clear();

    auto* child = s.layer<qel::ImageLayer>(6);
    child->setValue(10, 128);
    child->commit();
    s.d->runUntilIdle(100);
    // Repainted in place: the same image, shown again over the layer's area.
    EXPECT_EQ(layer->getComposeCount(), 2u);
    EXPECT_EQ(layer->compositor.getImage(), composed);
    EXPECT_EQ(layer->image, composed);
    ASSERT_FALSE(screen.areas.empty());
    // The layer at x 40 with its 20 x 20 picture is reported as (40,0,20,20).
    EXPECT_EQ(screen.areas.back(), Rect(40, 0, 20, 20));
    // Detached before the recorder goes out of scope at the end of the test.
    screen.removeChild(s.graph.get());
}

// What a recompose must still do in full: run the layer's filters over the
// new pixels, and bring back the matrix its channels give.
TEST(CompositeLayerTest, ARecomposedImageIsFilteredAgainAndShownThroughTheChannelsMatrix)
{
    CompositeScene s(stackedPair());
    s.run();
    qel::CompositeLayer* layer = s.composite(3);
    ASSERT_NE(layer, nullptr);
    auto* child = s.layer<qel::ImageLayer>(6);

    // A matrix set aside from the channels gives way to theirs at the next compose.
    layer->setTransform(nuvo::imagecompo::Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1));
    ASSERT_FALSE(nuvo::imagecompo::isIdentity(layer->transform));
    child->setValue(10, 128);
    child->commit();
    s.d->runUntilIdle(100);
    EXPECT_EQ(layer->getComposeCount(), 2u);
    // The recompose puts back the channels' matrix, which here is the identity.
    EXPECT_TRUE(nuvo::imagecompo::isIdentity(layer->transform));

    layer->addFilter("BOX_BLUR_FILTER", 1, 0, 100);
    // The blur's first channel is 100, so channels 100..102 set its radii to 2 and 2 and its
    // strength to 100.
    layer->setValue(100, 2);
    layer->setValue(101, 2);
    layer->setValue(102, 100);
    layer->commit();
    const nuvo::image::ImagePtr filtered = layer->image;
    ASSERT_TRUE(filtered);
    // With a filter, the layer's image is the filtered output, not the compositor's raw image.
    ASSERT_NE(filtered, layer->compositor.getImage());
    child->setValue(10, 200);
    child->commit();
    s.d->runUntilIdle(100);
    EXPECT_EQ(layer->getComposeCount(), 3u);
    EXPECT_TRUE(layer->image && layer->image != filtered) << "the filters ran over the new pixels";
}

} // namespace

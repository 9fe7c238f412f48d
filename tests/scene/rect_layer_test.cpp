// Colour and adjustment layers: their channels, drawing and records, and the
// commands that create and change them, run through the decoder.
#include "scene/AdjustmentLayer.h"
#include "scene/ColorLayer.h"

#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/filter_fixture.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::ZetBuilder;
using E = testsupport::Expr;
using nuvo::imagecompo::Component;
using nuvo::image::Image;

// A 24-bit image of random pixels.
boost::shared_ptr<nuvo::image::ImageBRGB> randomRgb(int w, int h, uint32_t seed)
{
    // Each row holds w * 3 bytes, one per colour byte of each pixel, and every byte is drawn from
    // the generator. A fixed seed gives the same picture on every run, so the same seed can build
    // a picture and its expected result.
    auto image = nuvo::image::createImageBRGB(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image->getPixelAddress(0, y);
        for (int x = 0; x < w * 3; ++x)
            p[x] = uint8_t(rng());
    }
    return image;
}

// Saves the layer into a memory stream and returns the bytes as a string, so tests can measure a
// record, compare two records and corrupt single bytes. The tests below expect an 8-byte header,
// with the tag in the first four bytes and the version at index 4, followed by 8 bytes per value.
std::string recordOf(qel::ManagedLayer& layer)
{
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// The code of the assembler, then a blocking command that holds the script;
// layer -3 is a graph area of 64 x 48 at (0, 0).
struct Scene {
    // The order matters. The script gets command 900 appended, and the blocking stub holds the
    // decoder there, so the layers the script made stay in place for the test to inspect. The
    // graph area is set up and registered as layer -3 before the decoder starts, because creation
    // commands take their size and parent from it.
    explicit Scene(const ScriptAssembler& a, int32_t graphWidth = 64, int32_t graphHeight = 48)
    {
        ZetBuilder b;
        b.intGroup("i", 2);
        // Works on a copy, so the caller's assembler is left unchanged when command 900 and the
        // end are appended.
        ScriptAssembler code = a;
        code.cmd(900).end();
        b.code(code);
        d = std::make_unique<DecoderRig>(b);
        graph->visible = true;
        graph->setPositionAndSize(0, 0, graphWidth, graphHeight);
        layers->addGlobalLayer(-3, boost::make_shared<qel::ManagedGlobalLayer>(graph));
        colourCommands = std::make_unique<qel::ColorLayerCmdExecutor>(layers);
        adjustCommands = std::make_unique<qel::AdjustmentLayerCmdExecutor>(layers);
        d->decoder->addExecutor(colourCommands.get());
        d->decoder->addExecutor(adjustCommands.get());
        d->decoder->addExecutor(&blocker);
        d->decoder->start(0);
        // Runs the script until the decoder is idle, with 1000 as the limit passed to the rig.
        // When it returns, every command before 900 has been handled.
        d->runUntilIdle(1000);
    }

    // Gives null both when the id has no layer and when the layer there is of another kind. Tests
    // rely on this to check a layer's kind.
    qel::ColorLayer* colour(int32_t id) const { return dynamic_cast<qel::ColorLayer*>(layers->getLayer(id).get()); }
    qel::AdjustmentLayer* adjust(int32_t id) const
    {
        return dynamic_cast<qel::AdjustmentLayer*>(layers->getLayer(id).get());
    }
    // The graph area and its layers painted over a picture.
    boost::shared_ptr<nuvo::image::ImageBRGB> paint(uint32_t background = 0x102030) const
    {
        // The picture matches the graph area's size, and its background is filled first, so pixels
        // that no layer covers keep the background colour.
        auto image = nuvo::image::createImageBRGB(graph->getRect().width, graph->getRect().height);
        image->fillRectOpaque(0, 0, image->width, image->height, background);
        Component* start = nullptr;
        graph->paintTree(*image, start);
        return image;
    }

    std::unique_ptr<DecoderRig> d;
    boost::shared_ptr<Component> graph = boost::make_shared<Component>();
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    std::unique_ptr<qel::ColorLayerCmdExecutor> colourCommands;
    std::unique_ptr<qel::AdjustmentLayerCmdExecutor> adjustCommands;
    // The stub takes command 900. running() stays true once the script has reached it.
    testsupport::StubExecutor blocker{{900}, true};
};

// --- Colour layers -----------------------------------------------------------

TEST(ColorLayerTest, CreateGivesAnOpaqueBlackPlaneOfTheGraphArea)
{
    ScriptAssembler a;
    // In command 400, tag 0 is the new layer's id. The expectations show that zOrder is minus the
    // id and the layer covers the whole 64 x 48 graph area.
    a.cmd(400, {{0, E::i(10)}});
    Scene s(a);
    qel::ColorLayer* layer = s.colour(10);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(s.blocker.running());
    EXPECT_TRUE(layer->visible);
    EXPECT_TRUE(layer->opaque);
    EXPECT_EQ(layer->getParent(), s.graph.get());
    EXPECT_EQ(layer->zOrder, -10);
    EXPECT_EQ(layer->getRect(), nuvo::math::Rect(0, 0, 64, 48));
    EXPECT_EQ(layer->x, 0);
    // A new layer reads opacity (channel 10) as 255 and blend (channel 9) as 0, so it paints
    // opaque black.
    EXPECT_EQ(layer->getValue(10), 255);
    EXPECT_EQ(layer->getValue(9), 0);
    auto image = s.paint();
    EXPECT_EQ(image->getPixel(0, 0), 0x000000u);
    EXPECT_EQ(image->getPixel(63, 47), 0x000000u);
}

TEST(ColorLayerTest, ColourTagAndChannelTags)
{
    ScriptAssembler a;
    // Tag 2 is a packed 0xRRGGBB colour: 0xFF8000 gives red 255, green 128 and blue 0.
    a.cmd(400, {{0, E::i(1)}, {2, E::i(0xFF8000)}});
    a.cmd(400, {{0, E::i(2)}, {2, E::i(0xFF8000)}, {44, E::i(7)}}); // a later channel 28 wins
    // Tags 40 and 41 give a 20 x 10 size, and tags 17 and 18 place the layer at (5, 6).
    a.cmd(400, {{0, E::i(3)}, {40, E::i(20)}, {41, E::i(10)}, {17, E::i(5)}, {18, E::i(6)}});
    a.cmd(400, {{0, E::i(4)}, {1, E::i(77)}}); // no such parent: 100 x 100, detached
    Scene s(a);
    ASSERT_NE(s.colour(1), nullptr);
    EXPECT_EQ(s.colour(1)->getRed(), 255u);
    EXPECT_EQ(s.colour(1)->getGreen(), 128u);
    EXPECT_EQ(s.colour(1)->getBlue(), 0u);
    EXPECT_EQ(s.colour(2)->getBlue(), 7u);
    EXPECT_EQ(s.colour(3)->getRect(), nuvo::math::Rect(0, 0, 20, 10));
    EXPECT_EQ(s.colour(3)->x, 5);
    EXPECT_EQ(s.colour(3)->y, 6);
    EXPECT_EQ(s.colour(4)->getRect(), nuvo::math::Rect(0, 0, 100, 100));
    EXPECT_EQ(s.colour(4)->getParent(), nullptr);
    auto image = s.paint();
    // Since zOrder is minus the id, a lower zOrder is painted later. Layer 3 (-3) therefore covers
    // layer 2 (-2), which covers layer 1 (-1).
    EXPECT_EQ(image->getPixel(5, 6), 0x000000u);     // layer 3 is black and in front
    // 0xFF8007 combines red and green from tag 2 with blue 7 from tag 44.
    EXPECT_EQ(image->getPixel(30, 30), 0xFF8007u);   // layer 2 over layer 1
}

TEST(ColorLayerTest, OpacityBlendAndOpaqueFlag)
{
    struct Case {
        int32_t blend, opacity;
        uint32_t rgb;
        bool opaque;
        bool draws;
    };
    // Opaque needs full opacity, and 300 counts as full. With blend 20, only pure white stays
    // opaque: 0xFFFEFF, one bit short, is not. An opacity of 0 or -3 draws nothing at all.
    const Case cases[] = {
        {0, 255, 0x000000, true, true},   {0, 128, 0x000000, false, true}, {0, 0, 0x000000, false, false},
        {20, 255, 0xFFFFFF, true, true},  {20, 255, 0xFFFEFF, false, true}, {0, -3, 0xFFFFFF, false, false},
        {0, 300, 0xFFFFFF, true, true},
    };
    for (const Case& c : cases) {
        qel::ColorLayer layer;
        layer.setValue(4, 1);
        // Channels 24 and 25 size the layer to 8 x 8, so it covers the pixel that is checked.
        layer.setValue(24, 8);
        layer.setValue(25, 8);
        layer.setValue(9, c.blend);
        layer.setValue(10, c.opacity);
        layer.setValue(26, (c.rgb >> 16) & 0xFF);
        layer.setValue(27, (c.rgb >> 8) & 0xFF);
        layer.setValue(28, c.rgb & 0xFF);
        // Values set on a layer are pending until commit; opaque and the rectangle are checked
        // only after it.
        layer.commit();
        EXPECT_EQ(layer.opaque, c.opaque) << c.blend << " " << c.opacity;
        auto image = nuvo::image::createImageBRGB(8, 8);
        image->fillRectOpaque(0, 0, 8, 8, 0x204060);
        layer.drawSelf(*image);
        EXPECT_EQ(image->getPixel(3, 3) != 0x204060u, c.draws) << c.blend << " " << c.opacity;
    }
}

TEST(ColorLayerTest, HalfOpacityMixesAndOvershootsDrawAsZero)
{
    qel::ColorLayer layer;
    layer.setValue(24, 4);
    layer.setValue(25, 4);
    layer.setValue(10, 128);
    layer.setValue(26, 300); // draws as 255, reads back 300
    layer.commit();
    EXPECT_EQ(layer.getValue(26), 300);
    auto image = nuvo::image::createImageBRGB(4, 4);
    image->fillRectOpaque(0, 0, 4, 4, 0x000000);
    layer.drawSelf(*image);
    // Red 300 draws as 255, and at opacity 128 over black, 255 * 128 / 255 is about 128. The
    // tolerance of 2 allows for rounding, and green and blue must stay 0.
    const uint32_t red = image->getPixel(1, 1) >> 16;
    EXPECT_NEAR(int(red), 128, 2);
    EXPECT_EQ(image->getPixel(1, 1) & 0xFFFF, 0u);

    // A fade overshooting 0 must not wrap to full strength; the value reads back as stored.
    layer.setValue(10, -1);
    layer.setValue(24, -5);
    layer.commit();
    EXPECT_FALSE(layer.opaque);
    // The stored -1 reads back as 4294967295, which is -1 taken as an unsigned 32-bit value.
    EXPECT_EQ(layer.getValue(10), 4294967295.0);
    // A width of -5 yields a rectangle of width 0, not a negative one.
    EXPECT_EQ(layer.getRect().width, 0);
    image->fillRectOpaque(0, 0, 4, 4, 0x000000);
    layer.setValue(24, 4);
    layer.commit();
    layer.drawSelf(*image);
    // With the width restored to 4, the pixel stays black, so opacity -1 draws as nothing and not
    // as full strength.
    EXPECT_EQ(image->getPixel(1, 1), 0u);
}

TEST(ColorLayerTest, ScaleAboutTheAnchorKeepsTheRectangleCentred)
{
    qel::ColorLayer layer;
    layer.setValue(24, 101);
    layer.setValue(25, 60);
    layer.setValue(11, 0.5);
    layer.setValue(12, 0.5);
    layer.setValue(13, 50);
    layer.setValue(14, 30);
    layer.commit();
    // At half scale, 101 x 60 becomes 50 x 30, so the odd half pixel is dropped. The origin (25,
    // 15) puts the rectangle's centre at the anchor (50, 30): 25 + 50 / 2 = 50 and 15 + 30 / 2 =
    // 30.
    EXPECT_EQ(layer.getRect(), nuvo::math::Rect(25, 15, 50, 30));
}

TEST(ColorLayerTest, ModifyChangesOnlyColourLayersAndReparents)
{
    ScriptAssembler a;
    a.cmd(400, {{0, E::i(1)}});
    // Command tags are not channel numbers. In command 401, tag 26 sets the opacity, while channel
    // 26 of setValue is red.
    a.cmd(401, {{0, E::i(1)}, {2, E::i(0x0000FF)}, {26, E::i(64)}});
    a.cmd(480, {{0, E::i(2)}});
    a.cmd(401, {{0, E::i(2)}, {26, E::i(64)}}); // not a colour layer
    // A parent tag on a modify moves the layer under that layer, here the adjustment layer 2.
    a.cmd(401, {{0, E::i(1)}, {1, E::i(2)}});
    a.cmd(401, {{26, E::i(1)}}); // no id
    Scene s(a);
    qel::ColorLayer* layer = s.colour(1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getBlue(), 255u);
    // Opacity stays 64 because the final modify, which has no id, changes no layer.
    EXPECT_EQ(layer->getOpacity(), 64u);
    // Command 401 left the adjustment layer's opacity at its default of 255.
    EXPECT_EQ(s.adjust(2)->getOpacity(), 255u);
    EXPECT_EQ(layer->getParent(), s.adjust(2));
}

TEST(ColorLayerTest, ParentEqualToTheNewIdLeavesItDetached)
{
    ScriptAssembler a;
    a.cmd(400, {{0, E::i(5)}});
    // Creating id 5 again replaces the first layer. The test expects the new layer to be left
    // without a parent rather than attached to the layer it replaces.
    a.cmd(400, {{0, E::i(5)}, {1, E::i(5)}});
    Scene s(a);
    ASSERT_NE(s.colour(5), nullptr);
    EXPECT_EQ(s.colour(5)->getParent(), nullptr);
    // The old layer's size came from the graph area; the parent was the old layer.
    EXPECT_EQ(s.colour(5)->getRect().width, 64);
}

TEST(ColorLayerTest, RecordRoundTripAndRefusals)
{
    qel::ColorLayer layer;
    // Channel 1 is the x position, read back as copy->x.
    layer.setValue(1, 12);
    layer.setValue(4, 1);
    layer.setValue(10, 77);
    layer.setValue(24, 30);
    layer.setValue(25, 20);
    layer.setValue(27, 300);
    layer.commit();
    layer.setValue(26, 9); // pending values are saved too
    const std::string record = recordOf(layer);
    // 29 values of 8 bytes after the 8-byte header: 8 + 232 = 240 bytes.
    ASSERT_EQ(record.size(), 8u + 29 * 8);
    EXPECT_EQ(record.substr(0, 4), "ClrL");

    qel::ColorLayerType type;
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    std::unique_ptr<qel::ManagedLayer> loaded(type.createFromStream(in));
    ASSERT_NE(loaded, nullptr);
    auto* copy = dynamic_cast<qel::ColorLayer*>(loaded.get());
    EXPECT_EQ(copy->x, 12);
    // Red 9 was set after commit, yet the loaded copy shows it, because saving writes pending
    // values as well.
    EXPECT_EQ(copy->getRed(), 9u);
    EXPECT_EQ(copy->getGreen(), 300u);
    EXPECT_EQ(copy->getRect(), nuvo::math::Rect(0, 0, 30, 20));
    // This checks only that the first 8 bytes, tag and version, of a re-saved copy match the
    // original.
    EXPECT_EQ(recordOf(*copy), record.substr(0, 8) + recordOf(*copy).substr(8));

    std::string version1 = record;
    version1[4] = 1;
    nuvo::io::MemoryInputStream v1(version1.data(), version1.size());
    // A wrong version or tag gives null, while a record cut short at 3 or 7 bytes or one byte from
    // the end throws a format error.
    EXPECT_EQ(type.createFromStream(v1), nullptr);
    std::string otherTag = record;
    otherTag[0] = 'X';
    nuvo::io::MemoryInputStream t(otherTag.data(), otherTag.size());
    EXPECT_EQ(type.createFromStream(t), nullptr);
    for (size_t cut : {size_t(3), size_t(7), record.size() - 1}) {
        nuvo::io::MemoryInputStream shortIn(record.data(), cut);
        EXPECT_THROW(type.createFromStream(shortIn), nuvo::io::IOFormatException) << cut;
    }
}

TEST(ColorLayerTest, ChannelDescriptors)
{
    qel::ColorLayer layer;
    // Channel 10 uses the shared descriptor, and channels 20 and 29, the latter past the last
    // colour channel, have none.
    EXPECT_EQ(layer.getChannelInfo(10), qel::getLayerChannelInfo(10));
    EXPECT_EQ(layer.getChannelInfo(20), nullptr);
    ASSERT_NE(layer.getChannelInfo(24), nullptr);
    EXPECT_FALSE(layer.getChannelInfo(28)->discrete);
    EXPECT_EQ(layer.getChannelInfo(28)->scale, 1);
    EXPECT_EQ(layer.getChannelInfo(29), nullptr);
    // Unset channel 0 reads -1 and out-of-range channel 29 reads 0. A layer built directly stays
    // invisible, unlike one made by command 400.
    EXPECT_EQ(layer.getValue(0), -1);
    EXPECT_EQ(layer.getValue(29), 0);
    EXPECT_FALSE(layer.visible);
}

// --- Adjustment layers -------------------------------------------------------

// An adjustment layer over the whole of a w x h picture in a mode.
std::unique_ptr<qel::AdjustmentLayer> adjustment(int w, int h, std::initializer_list<std::pair<uint32_t, double>> values)
{
    // Width and height are set first, then the given values are applied in order, and one commit
    // applies them all together.
    auto layer = std::make_unique<qel::AdjustmentLayer>();
    layer->setValue(24, w);
    layer->setValue(25, h);
    for (auto [c, v] : values)
        layer->setValue(c, v);
    layer->commit();
    return layer;
}

TEST(AdjustmentLayerTest, ModeNoneAndIdentityHslLeaveThePixels)
{
    auto picture = randomRgb(16, 8, 3);
    // The three cases are no values at all, mode 2 with channel 28 at 256, and mode 4 at opacity
    // 0. Each must leave the pixels unchanged and the layer not opaque.
    for (auto values : {std::initializer_list<std::pair<uint32_t, double>>{},
                        std::initializer_list<std::pair<uint32_t, double>>{{26, 2}, {28, 256}},
                        std::initializer_list<std::pair<uint32_t, double>>{{26, 4}, {10, 0}}}) {
        auto layer = adjustment(16, 8, values);
        auto image = picture->clone();
        layer->drawSelf(*image);
        EXPECT_TRUE(scenetest::samePixels(*image, *picture));
        EXPECT_FALSE(layer->opaque);
    }
}

TEST(AdjustmentLayerTest, NoiseIsGreyWithTheColourAlphaAndFollowsTheSeed)
{
    auto drawNoise = [](int seed) {
        // Mode 3 draws noise, and channel 30 is its seed.
        auto layer = adjustment(16, 8, {{26, 3}, {30, seed}});
        // A coloured picture: grey everywhere afterwards means the noise covered it fully.
        auto image = nuvo::image::createImageBRGB(16, 8);
        image->fillRectOpaque(0, 0, 16, 8, 0xC04010);
        layer->drawSelf(*image);
        return image;
    };
    auto a = drawNoise(1);
    bool varied = false;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = a->getPixel(x, y);
            // Equal red, green and blue bytes mean each pixel is grey. Varied rules out a single
            // flat colour.
            EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
            EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
            varied |= p != a->getPixel(0, 0);
        }
    EXPECT_TRUE(varied);
    // A different seed changes the noise, while the same seed repeats it exactly.
    EXPECT_FALSE(scenetest::samePixels(*a, *drawNoise(2)));
    EXPECT_TRUE(scenetest::samePixels(*a, *drawNoise(1)));
}

// The screen image is ARGB: over transparent and translucent pixels the
// noise is composited with the destination alpha and writes a new alpha, as
// every other drawing into an ARGB image does.
TEST(AdjustmentLayerTest, NoiseOnAnArgbTargetCompositesWithItsAlpha)
{
    for (int colourAlpha : {255, 128}) {
        SCOPED_TRACE(colourAlpha);
        auto picture = scenetest::randomArgb(16, 8, 0, 0, 5);
        for (int x = 0; x < 16; ++x)
            picture->getPixelAddress(x, 3)[3] = 0; // a transparent row
        // The colour is packed from channels 34, 33, 32 and 31, high byte to low, so channel 34 is
        // its alpha.
        auto layer = adjustment(16, 8, {{26, 3}, {30, 7}, {34, colourAlpha}, {31, 0x30}});
        auto image = picture->clone();
        layer->drawSelf(*image);

        auto expected = picture->clone();
        // Selector 56 is what noiseSelector gives for 7, the value channel 38 reads after
        // creation, and 7 is the seed set on channel 30.
        expected->blendNoise(0, 0, 16, 8, layer->getColour(), 0, 0, 0, 56, 7, 0);
        EXPECT_TRUE(scenetest::samePixels(*image, *expected));
        // Only with full colour alpha must every pixel end opaque, including the transparent row.
        if (colourAlpha == 255) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(image->getAlpha(x, y), 255) << x << ", " << y;
        }
    }
}

TEST(AdjustmentLayerTest, SelectorsMapToColourBytes)
{
    // Selectors 6 and 7 give eight times their value, 48 and 56, while 0, 8 and -1 all give 0.
    EXPECT_EQ(qel::AdjustmentLayer::noiseSelector(6), 48u);
    EXPECT_EQ(qel::AdjustmentLayer::noiseSelector(7), 56u);
    EXPECT_EQ(qel::AdjustmentLayer::noiseSelector(0), 0u);
    EXPECT_EQ(qel::AdjustmentLayer::noiseSelector(8), 0u);
    EXPECT_EQ(qel::AdjustmentLayer::noiseSelector(-1), 0u);
    // Channel 35 = 6: the red byte is the colour's red.
    auto layer = adjustment(8, 4, {{26, 3}, {35, 6}, {33, 0xAB}, {31, 400}});
    // Channel 31 at 400 is clamped to 0xFF, channel 33 gives 0xAB, channel 32 is unset and gives
    // 0, and alpha defaults to 255: 0xFFAB00FF.
    EXPECT_EQ(layer->getColour(), 0xFFAB00FFu);
    auto image = nuvo::image::createImageBRGB(8, 4);
    layer->drawSelf(*image);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(image->getPixel(x, 2) >> 16, 0xABu);
}

TEST(AdjustmentLayerTest, ModeIsClampedWhenCommitted)
{
    // Mode 9 commits as 4 and -2 as 0, so the mode is kept within 0 to 4.
    auto layer = adjustment(4, 4, {{26, 9}});
    EXPECT_EQ(layer->getValue(26), 4);
    layer->setValue(26, -2);
    layer->commit();
    EXPECT_EQ(layer->getValue(26), 0);
}

TEST(AdjustmentLayerTest, EachModeInPlaceEqualsTheOperationFromACopy)
{
    auto picture = randomRgb(24, 12, 9);
    const int x = 3, y = 2, w = 15, h = 7;
    struct Case {
        int mode;
        std::function<void(Image&, const Image*)> op;
    };
    const Case cases[] = {
        {1, [&](Image& d, const Image* s) { d.colorize(s, x, y, x, y, w, h, 300, 128, 20); }},
        {2, [&](Image& d, const Image* s) { d.adjustHsl(s, x, y, x, y, w, h, 300, 128, 20); }},
        {4, [&](Image& d, const Image* s) { d.drawMonotone(s, x, y, x, y, w, h, 0x80C04020); }},
    };
    for (const Case& c : cases) {
        // Channels 27 to 29 carry the three parameters 300, 128 and 20. Channels 31 to 34 pack to
        // 0x80C04020, and channels 1 and 2 place the layer at (3, 2).
        auto layer = adjustment(w, h, {{26, c.mode}, {27, 300}, {28, 128}, {29, 20}, {31, 0x20}, {32, 0x40},
                                       {33, 0xC0}, {34, 0x80}, {1, x}, {2, y}});
        auto inPlace = picture->clone();
        // The origin matches the layer's position, so the layer draws at the same picture area
        // that the operation addresses with x and y.
        inPlace->originX = x;
        inPlace->originY = y;
        layer->drawSelf(*inPlace);
        inPlace->originX = inPlace->originY = 0;
        auto expected = picture->clone();
        auto copy = picture->clone();
        c.op(*expected, copy.get());
        EXPECT_TRUE(scenetest::samePixels(*inPlace, *expected)) << "mode " << c.mode;
        // The operation must also change the picture; otherwise the equality check would prove
        // nothing.
        EXPECT_FALSE(scenetest::samePixels(*inPlace, *picture)) << "mode " << c.mode;
    }
}

TEST(AdjustmentLayerTest, CreateDefaultsAndModifyMovesUnderTheGraphArea)
{
    ScriptAssembler a;
    a.cmd(400, {{0, E::i(1)}});
    // In command 480, tag 42 is the mode. The layer is created with colour layer 1 as its parent.
    a.cmd(480, {{0, E::i(2)}, {1, E::i(1)}, {42, E::i(2)}});
    // Tag 44 sets channel 28, here to 256.
    a.cmd(481, {{0, E::i(2)}, {44, E::i(256)}});
    a.cmd(481, {{0, E::i(1)}, {42, E::i(3)}}); // a colour layer: nothing
    Scene s(a);
    qel::AdjustmentLayer* layer = s.adjust(2);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getMode(), 2);
    EXPECT_EQ(layer->getValue(28), 256);
    EXPECT_EQ(layer->getValue(34), 255);
    EXPECT_EQ(layer->getValue(38), 7);
    EXPECT_EQ(layer->zOrder, -2);
    EXPECT_EQ(layer->getRect(), nuvo::math::Rect(0, 0, 64, 48));
    // After the 481 command, the parent is the graph area, not layer 1.
    EXPECT_EQ(layer->getParent(), s.graph.get());
    EXPECT_TRUE(layer->visible);
}

TEST(AdjustmentLayerTest, RecordRoundTripAndShortRecord)
{
    auto layer = adjustment(10, 5, {{26, 3}, {30, 1234}, {35, 6}, {9, 20}});
    const std::string record = recordOf(*layer);
    // 39 values of 8 bytes after the 8-byte header: 8 + 312 = 320 bytes.
    ASSERT_EQ(record.size(), 8u + 39 * 8);
    EXPECT_EQ(record.substr(0, 4), "AdjL");
    qel::AdjustmentLayerType type;
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    std::unique_ptr<qel::ManagedLayer> loaded(type.createFromStream(in));
    ASSERT_NE(loaded, nullptr);
    // Loading and saving again reproduces the record byte for byte.
    EXPECT_EQ(recordOf(*loaded), record);
    // 38 values: a format error.
    nuvo::io::MemoryInputStream shortIn(record.data(), record.size() - 8);
    EXPECT_THROW(type.createFromStream(shortIn), nuvo::io::IOFormatException);
    std::string version1 = record;
    version1[4] = 1;
    nuvo::io::MemoryInputStream v1(version1.data(), version1.size());
    // A wrong version gives null, while a truncated record throws a format error.
    EXPECT_EQ(type.createFromStream(v1), nullptr);
}

} // namespace

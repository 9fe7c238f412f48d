// Text layers: the rendered text box as a layer image, the virtual font
// table, commands 288-292 and the record "TxLy".
#include "scene/TextLayer.h"

#include "compat/testing/fonts.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/layer_kinds_fixture.h"
#include "tests/support/ScriptRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using E = testsupport::Expr;
using nuvo::math::Rect;
using scenetest::KindsScene;
using testsupport::ScriptAssembler;

// Registers TextLayerType unless withType is false, so the create command can be checked without
// it, and adds the text-layer commands to the run.
struct TextScene : KindsScene {
    explicit TextScene(const ScriptAssembler& a, bool withType = true) : KindsScene(a)
    {
        if (withType)
            layers->registerLayerType(boost::make_shared<qel::TextLayerType>(&d->zet, &cameras, fonts));
        addExecutor(&commands);
    }
    qel::TextLayer* text(int32_t id) const { return layer<qel::TextLayer>(id); }

    // The table is shared with TextLayerType, so mappings and face changes made on it later reach
    // layers that already exist.
    boost::shared_ptr<qel::VirtualFontNameTable> fonts = boost::make_shared<qel::VirtualFontNameTable>();
    // Built over layers after fonts, and the constructor adds it as an executor.
    qel::TextLayerCmdExecutor commands{layers};
};

// The bounding box of the pixels with alpha.
Rect inkBounds(const nuvo::image::Image& image)
{
    // Walks every pixel of the grid and converts grid coordinates to origin-relative ones. It
    // unites a 1×1 rectangle for each pixel with nonzero alpha, so with no such pixel the result
    // stays empty.
    Rect r;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.getAlpha(x - image.originX, y - image.originY) != 0)
                r.unite(Rect(x - image.originX, y - image.originY, 1, 1));
    return r;
}

// Whether the two images agree within the tolerance on every channel.
::testing::AssertionResult closePixels(const nuvo::image::Image& a, const nuvo::image::Image& b, int tolerance)
{
    // Images of different sizes never match, and origins are not compared.
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t pa = a.getPixel(x - a.originX, y - a.originY);
            const uint32_t pb = b.getPixel(x - b.originX, y - b.originY);
            // Alpha is compared through getAlpha, and the loop below compares the three colour
            // bytes at bits 0, 8 and 16. The first pixel outside the tolerance is reported in grid
            // coordinates.
            const int aa = a.getAlpha(x - a.originX, y - a.originY), ab = b.getAlpha(x - b.originX, y - b.originY);
            bool close = std::abs(aa - ab) <= tolerance;
            for (int s = 0; s < 24; s += 8)
                close = close && std::abs(int((pa >> s) & 255) - int((pb >> s) & 255)) <= tolerance;
            if (!close)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
        }
    return ::testing::AssertionSuccess();
}

TEST(TextLayerTest, CreateShowsWhiteTextAtTheTopLeftOfTheArea)
{
    ScriptAssembler a;
    // Creates layer 5 with the text Hello and a 200×40 area.
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hello")}, {3, E::i(200)}, {4, E::i(40)}});
    TextScene s(a);
    s.run();
    qel::TextLayer* layer = s.text(5);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParent(), s.graph.get());
    // Create applies its defaults: parent graph, zOrder -5, mouse enabled, and a 16-pixel font.
    EXPECT_EQ(layer->zOrder, -5);
    EXPECT_TRUE(layer->mouseEnabled);
    EXPECT_FALSE(layer->mouseTransparent);
    ASSERT_TRUE(layer->image);
    EXPECT_EQ(layer->image->width, 200);
    EXPECT_EQ(layer->image->height, 40);
    EXPECT_EQ(layer->getRasterizer().getFont().height, 16);

    // The ink lies in the top-left corner of the area.
    const Rect ink = inkBounds(*layer->image);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.x, 2);
    EXPECT_LE(ink.y, 5);
    EXPECT_LE(ink.getBottom(), 18);
    EXPECT_LT(ink.getRight(), 60);

    // The same text drawn straight with a 16-pixel white rasterizer at the
    // top left of the area.
    nuvo::image::TextRasterizer reference;
    ASSERT_TRUE(reference.setFont("sans-serif", 16, 0, 400, false, false, false));
    reference.setBodyColor(0xFFFFFFFF);
    reference.setDecorColor(0);
    auto expected = nuvo::image::createImageBARGB(200, 40, true);
    // Drawn at x 0 with y at the baseline offset, so the first line's top meets the area's top, as
    // in the layer.
    reference.drawText(*expected, 0, reference.getBaselineOffset(), "Hello", 0, 0);
    // A tolerance of 2 per channel allows small rasterization differences.
    EXPECT_TRUE(closePixels(*layer->image, *expected, 2));
    EXPECT_EQ(layer->image->getPixel(ink.x + 1, ink.y + 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(TextLayerTest, NewLayerShowsNothingUntilItHasAnAreaOrBackground)
{
    ScriptAssembler a;
    // Without an area the layer has no image, or a zero-width one, and an empty rect.
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hello")}});
    // Tag 16 gives background 0, whose image makes the layer 20 pixels wide and red at (10, 10).
    a.cmd(288, {{0, E::i(6)}, {16, E::i(0)}, {2, E::str("Hi")}});
    TextScene s(a);
    s.run();
    ASSERT_NE(s.text(5), nullptr);
    EXPECT_TRUE(!s.text(5)->image || s.text(5)->image->width == 0);
    EXPECT_TRUE(s.text(5)->rect.isEmpty());
    qel::TextLayer* background = s.text(6);
    ASSERT_TRUE(background->image);
    EXPECT_EQ(background->getBackgroundId(), 0);
    EXPECT_EQ(background->getValue(0), 0.0);
    EXPECT_EQ(background->image->width, 20);
    EXPECT_EQ(background->image->getPixel(10, 10) & 0xFFFFFF, scenetest::KindsScenario::kRed);

    // The area grows the image to the union with the background.
    background->setTextArea(Rect(10, 0, 50, 30));
    background->refresh();
    EXPECT_EQ(background->image->width, 60);
    EXPECT_EQ(background->image->height, 30);
}

TEST(TextLayerTest, CreateReplacesAnyKindAndDeleteTellsKindsApart)
{
    ScriptAssembler a;
    // Layer 5 starts as an image layer and is then replaced by a text layer.
    a.cmd(384, {{0, E::i(5)}, {16, E::i(0)}});
    a.cmd(288, {{0, E::i(5)}, {3, E::i(20)}, {4, E::i(20)}});
    a.cmd(384, {{0, E::i(6)}, {16, E::i(0)}});
    a.cmd(384, {{0, E::i(7)}, {16, E::i(0)}});
    a.cmd(288, {{0, E::i(8)}});
    // In 289, tag 0 removes layer 7, and tag 1 set removes the text layers 5 and 8 while image
    // layer 6 stays.
    a.cmd(289, {{0, E::i(7)}, {1, E::i(1)}});
    TextScene s(a);
    s.run();
    EXPECT_EQ(s.layers->getLayer(5), nullptr) << "the text layer replaced the image layer, then tag 1 removed it";
    EXPECT_NE(s.layer<qel::ImageLayer>(6), nullptr);
    EXPECT_EQ(s.layers->getLayer(7), nullptr);
    EXPECT_EQ(s.layers->getLayer(8), nullptr);

    ScriptAssembler b;
    b.cmd(384, {{0, E::i(5)}, {16, E::i(0)}});
    // Create replaces an image layer even when no area is given.
    b.cmd(288, {{0, E::i(5)}});
    TextScene t(b);
    t.run();
    EXPECT_NE(t.text(5), nullptr);
}

TEST(TextLayerTest, WithoutTheTypeCreateReportsAndStops)
{
    testsupport::ReportCapture reports;
    ScriptAssembler a;
    // Without the registered type, create reports once, naming TextLayer, and stops the script.
    a.cmd(288, {{0, E::i(5)}});
    TextScene s(a, false);
    s.run();
    EXPECT_FALSE(s.blocker.running());
    EXPECT_EQ(s.d->stops.stops.size(), 1u);
    ASSERT_EQ(reports.texts().size(), 1u);
    EXPECT_NE(reports.texts()[0].find("TextLayer"), std::string::npos);
}

TEST(TextLayerTest, StyleCommand)
{
    struct Case {
        const char* what;
        std::vector<testsupport::Param> params;
        int weight;
        uint32_t decorColour;
        int blur[3];
        int shift[2];
    };
    // Shadow (tag 10) shifts the decor pass by (2, 2), and outline (tag 11) blurs it by 2 and
    // overrides the shadow shift. The RGB colour in tag 13 gets full alpha while shadow or outline
    // is on, and alpha 0 when outline is off.
    const std::vector<Case> cases = {
        {"bold only", {{8, E::i(1)}}, 700, 0, {0, 0, 1}, {0, 0}},
        {"black shadow", {{10, E::i(1)}, {13, E::i(0)}}, 400, 0xFF000000u, {0, 0, 1}, {2, 2}},
        {"shadow and outline", {{10, E::i(1)}, {11, E::i(1)}, {13, E::i(0x123456)}}, 400, 0xFF123456u, {2, 2, 2},
         {0, 0}},
        {"outline off", {{11, E::i(0)}, {13, E::i(0x123456)}}, 400, 0x00123456u, {0, 0, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(100)}, {4, E::i(30)}});
        // Each case runs 291 on layer 5 with tag 9 of 3 plus its own tags. Size and face stay at
        // 16 and sans-serif throughout.
        std::vector<testsupport::Param> params = {{0, E::i(5)}, {9, E::i(3)}};
        params.insert(params.end(), c.params.begin(), c.params.end());
        a.cmd(291, params);
        TextScene s(a);
        s.run();
        nuvo::image::TextRasterizer& r = s.text(5)->getRasterizer();
        EXPECT_EQ(r.getFont().weight, c.weight) << c.what;
        EXPECT_EQ(r.getFont().height, 16) << c.what;
        EXPECT_EQ(r.getFont().face, "sans-serif") << c.what;
        const nuvo::image::TextPass& d = r.getDecorPass();
        EXPECT_EQ(d.colour, c.decorColour) << c.what;
        EXPECT_EQ(d.blurWidth, c.blur[0]) << c.what;
        EXPECT_EQ(d.blurHeight, c.blur[1]) << c.what;
        EXPECT_EQ(d.blurScale, c.blur[2]) << c.what;
        EXPECT_EQ(d.shiftX, c.shift[0]) << c.what;
        EXPECT_EQ(d.shiftY, c.shift[1]) << c.what;
    }
}

TEST(TextLayerTest, StyleSetsSizeColoursAndLines)
{
    ScriptAssembler a;
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(100)}, {4, E::i(30)}});
    // Sets size 24, turns tags 5 to 7 on, and gives body colour 0x00FF00, which gets full alpha.
    // The 291 for the missing layer 6 changes nothing that is asserted.
    a.cmd(291, {{0, E::i(5)}, {2, E::i(24)}, {5, E::i(1)}, {6, E::i(1)}, {7, E::i(1)}, {12, E::i(0x00FF00)}});
    a.cmd(291, {{0, E::i(6)}, {2, E::i(30)}});
    TextScene s(a);
    s.run();
    nuvo::image::TextRasterizer& r = s.text(5)->getRasterizer();
    EXPECT_EQ(r.getFont().height, 24);
    EXPECT_EQ(r.getFont().style & nuvo::image::kFontItalic, nuvo::image::kFontItalic);
    EXPECT_TRUE(r.getUnderline());
    EXPECT_TRUE(r.getStrikeout());
    EXPECT_EQ(r.getBodyPass().colour, 0xFF00FF00u);
    const Rect ink = inkBounds(*s.text(5)->image);
    // The middle of the lowest ink row is green.
    EXPECT_EQ(s.text(5)->image->getPixel(ink.x + ink.width / 2, ink.getBottom() - 1) & 0xFFFFFF, 0x00FF00u);
}

TEST(TextLayerTest, LayoutCommandKeepsAlignmentsInRange)
{
    struct Case {
        int32_t line, block;
        int32_t expectLine, expectBlock;
    };
    // Out-of-range line alignments fall back to 0 and block alignments to 3, while in-range values
    // pass through.
    const Case cases[] = {{-1, 7, 0, 3}, {1, 2, 1, 2}, {2, 0, 2, 0}, {3, -1, 0, 3}, {0, 1, 0, 1}};
    for (const Case& c : cases) {
        ScriptAssembler a;
        a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(100)}, {4, E::i(30)}});
        // Tags 4 and 5 set a line spacing of 4 and a character spacing of 3.
        a.cmd(292, {{0, E::i(5)}, {1, E::i(9)}, {2, E::i(c.line)}, {3, E::i(c.block)}, {4, E::i(4)}, {5, E::i(3)}});
        TextScene s(a);
        s.run();
        const qel::TextLayer* layer = s.text(5);
        EXPECT_EQ(layer->getTextBox().lineAlign, c.expectLine) << c.line;
        EXPECT_EQ(layer->getTextBox().blockAlign, c.expectBlock) << c.block;
        EXPECT_EQ(s.text(5)->getRasterizer().getLineSpacing(), 4);
        EXPECT_EQ(s.text(5)->getRasterizer().getCharSpacing(), 3);
    }
}

TEST(TextLayerTest, CentredLinesMoveTheText)
{
    ScriptAssembler a;
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(200)}, {4, E::i(40)}});
    TextScene s(a);
    s.run();
    const Rect left = inkBounds(*s.text(5)->image);
    ScriptAssembler b;
    b.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(200)}, {4, E::i(40)}});
    // Sets line alignment 1 and block alignment 2.
    b.cmd(292, {{0, E::i(5)}, {2, E::i(1)}, {3, E::i(2)}});
    TextScene t(b);
    t.run();
    const Rect centred = inkBounds(*t.text(5)->image);
    // The ink is centred on the 200-pixel width, within 3, and moves down by more than 15 pixels.
    EXPECT_NEAR(centred.x + centred.width / 2, 100, 3);
    EXPECT_GT(centred.y, left.y + 15);
}

TEST(TextLayerTest, ChangeWithOnlyTheParentMovesTheLayer)
{
    auto script = [](bool move) {
        ScriptAssembler a;
        // Tag 17 puts layer 5 at x 12.
        a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(100)}, {4, E::i(30)}, {17, E::i(12)}});
        a.cmd(288, {{0, E::i(6)}});
        if (move)
            a.cmd(290, {{0, E::i(5)}, {1, E::i(6)}});
        // Changing a missing layer creates nothing.
        a.cmd(290, {{0, E::i(7)}, {2, E::str("none")}});
        return a;
    };
    TextScene stay(script(false));
    stay.run();
    TextScene moved(script(true));
    moved.run();
    const qel::TextLayer* a = stay.text(5);
    const qel::TextLayer* b = moved.text(5);
    EXPECT_EQ(a->getParent(), stay.graph.get());
    EXPECT_EQ(b->getParent(), moved.text(6));
    EXPECT_EQ(b->getTextBox().text, "Hi");
    EXPECT_EQ(b->getTextBox().box, a->getTextBox().box);
    EXPECT_EQ(b->x, 12);
    EXPECT_EQ(b->zOrder, -5);
    // Reparenting adds no matrix update.
    EXPECT_EQ(b->getMatrixUpdateCount(), a->getMatrixUpdateCount());
    EXPECT_TRUE(closePixels(*b->image, *a->image, 0));
    EXPECT_EQ(moved.layers->getLayer(7), nullptr);
}

TEST(TextLayerTest, ChangeSetsTextAreaMembersAndChannels)
{
    ScriptAssembler a;
    // Tag 5 sets the area's x to 7.
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(100)}, {4, E::i(30)}, {5, E::i(7)}});
    // Tag 6 moves the area's y to 9 and tag 26 sets opacity 100. Other members keep their values.
    a.cmd(290, {{0, E::i(5)}, {2, E::str("Bye")}, {6, E::i(9)}, {26, E::i(100)}});
    TextScene s(a);
    s.run();
    const qel::TextLayer* layer = s.text(5);
    EXPECT_EQ(layer->getTextBox().text, "Bye");
    EXPECT_EQ(layer->getTextBox().box, Rect(7, 9, 100, 30));
    EXPECT_EQ(layer->opacity, 100);
    EXPECT_EQ(layer->zOrder, -5) << "no defaults on change";
}

TEST(TextLayerTest, RemappingTheVirtualFontRendersWithTheNewFace)
{
    ScriptAssembler a;
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hello")}, {3, E::i(200)}, {4, E::i(40)}});
    // Selects the virtual font caption at height 20, bold.
    a.cmd(291, {{0, E::i(5)}, {3, E::str("caption")}, {2, E::i(20)}, {8, E::i(1)}});
    TextScene s(a);
    // The mapping is added before the run, so the first render uses IPAGothic.
    s.fonts->addMapping("caption", "Caption", 0, "IPAGothic");
    s.run();
    qel::TextLayer* layer = s.text(5);
    EXPECT_EQ(layer->getVirtualFontName(), "caption");
    EXPECT_EQ(layer->getRasterizer().getFont().face, "IPAGothic");
    auto before = nuvo::image::createImageBARGB(200, 40, true);
    // A separate copy keeps the first rendering for comparison after the remap.
    nuvo::image::Image::drawImageAt(*before, layer->image.get(), 0, 0);

    // Renaming the face of caption makes the layer render again once the scene runs until idle.
    // Height and weight carry over.
    s.fonts->setFaceName("caption", "IPAMincho");
    s.d->runUntilIdle(100);
    const nuvo::image::FontSpec& shown = layer->getRasterizer().getFont();
    EXPECT_EQ(shown.face, "IPAMincho");
    EXPECT_EQ(shown.height, 20);
    EXPECT_EQ(shown.weight, 700);
    // Even a tolerance of 8 still sees the new face.
    EXPECT_FALSE(closePixels(*layer->image, *before, 8));
}

TEST(TextLayerTest, AFaceThatCannotBeMadeLeavesThePreviousFont)
{
    ScriptAssembler a;
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(100)}, {4, E::i(30)}});
    TextScene s(a);
    s.run();
    qel::TextLayer* layer = s.text(5);
    const nuvo::image::FontSpec before = layer->getRasterizer().getFont();
    {
        // While font creation fails, the call keeps the previous font but still records caption as
        // the virtual name.
        compat::testing::ScopedCreateFontFailure failure;
        layer->setFontByName("caption", 30, 0, 700, false, false, false);
    }
    EXPECT_EQ(layer->getRasterizer().getFont(), before);
    EXPECT_EQ(layer->getVirtualFontName(), "caption");
    // Once creation works again, the same call applies height 30 and refresh draws ink.
    layer->setFontByName("caption", 30, 0, 700, false, false, false);
    layer->refresh();
    EXPECT_EQ(layer->getRasterizer().getFont().height, 30);
    EXPECT_FALSE(inkBounds(*layer->image).isEmpty());
}

TEST(TextLayerTest, HugeAreaIsKeptButNotDrawn)
{
    ScriptAssembler a;
    // An area of 200000×200000 is kept as the box, but no image is made.
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hi")}, {3, E::i(200000)}, {4, E::i(200000)}});
    // A box starting at x 2147483600 also yields no image.
    a.cmd(288, {{0, E::i(6)}, {2, E::str("Hi")}, {3, E::i(20)}, {4, E::i(20)}, {5, E::i(2147483600)}});
    TextScene s(a);
    s.run();
    qel::TextLayer* layer = s.text(5);
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->image);
    EXPECT_EQ(layer->getTextBox().box, Rect(0, 0, 200000, 200000));
    EXPECT_FALSE(s.text(6)->image);
    // Shrinking the area brings an image back, and growing it again removes the image.
    layer->setTextArea(Rect(0, 0, 200, 40));
    layer->refresh();
    EXPECT_TRUE(layer->image);
    layer->setTextArea(Rect(0, 0, 200000, 200000));
    layer->refresh();
    EXPECT_FALSE(layer->image);
}

// Serializes a layer through save into a string for byte comparison.
std::string saved(qel::ManagedLayer& layer)
{
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(TextLayerTest, RecordRestoresTheSameRendering)
{
    ScriptAssembler a;
    a.cmd(288, {{0, E::i(5)}, {2, E::str("Hello\nworld")}, {3, E::i(200)}, {4, E::i(60)}, {17, E::i(30)}});
    a.cmd(291, {{0, E::i(5)}, {10, E::i(1)}, {13, E::i(0x3366FF)}});
    a.cmd(292, {{0, E::i(5)}, {3, E::i(1)}, {4, E::i(4)}, {5, E::i(4)}});
    TextScene s(a);
    s.run();
    qel::TextLayer* layer = s.text(5);
    // The filter is added and committed so that it is part of the saved record.
    layer->addFilter("COLOR_OVERLAY_FILTER", 1, 0, 64);
    layer->commit();
    const std::string bytes = saved(*layer);
    EXPECT_EQ(bytes.substr(0, 4), "TxLy");

    // A fresh type with no cameras reads the record back.
    qel::TextLayerType type(&s.d->zet, nullptr, s.fonts);
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    std::unique_ptr<qel::ManagedLayer> loaded(type.createFromStream(in));
    ASSERT_NE(loaded, nullptr);
    auto& copy = dynamic_cast<qel::TextLayer&>(*loaded);
    // Saving the loaded copy gives the same bytes, and the copy draws the same pixels.
    EXPECT_EQ(saved(copy), bytes);
    EXPECT_EQ(copy.getTextBox().blockAlign, 1);
    EXPECT_EQ(copy.getRasterizer().getDecorPass().colour, 0xFF3366FFu);
    EXPECT_EQ(copy.x, 30);
    ASSERT_TRUE(copy.image);
    ASSERT_TRUE(layer->image);
    EXPECT_TRUE(closePixels(*copy.image, *layer->image, 0));
}

TEST(TextLayerTest, RefusedAndShortRecords)
{
    ScriptAssembler none;
    TextScene s(none);
    // A default text layer's record is the good base for the bad variants.
    qel::TextLayer layer(&s.d->zet, nullptr, s.fonts);
    const std::string good = saved(layer);
    qel::TextLayerType type(&s.d->zet, nullptr, s.fonts);
    std::string v255 = good;
    // v255 overwrites the two bytes right after the four-byte tag.
    v255[4] = char(255);
    v255[5] = 0;
    std::string wrongTag = good;
    wrongTag[0] = 'X';
    // Every variant must throw: the changed bytes after the tag, a wrong tag, a 10-byte record,
    // and a record one byte short.
    for (const std::string& bytes : {v255, wrongTag, good.substr(0, 10), good.substr(0, good.size() - 1)}) {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        EXPECT_THROW(type.createFromStream(in), nuvo::io::IOFormatException);
    }
}

} // namespace

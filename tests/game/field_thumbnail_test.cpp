// Field thumbnails: file names, the file format and its atomic write, and the
// layer that shows them, through its channels, its record and its commands.
#include "game/stage/FieldThumbnail.h"
#include "game/stage/FieldThumbnailLayer.h"

#include "image/ImageMemory.h"
#include "scene/ImageLayer.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "script/ContextManager.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ro2;
using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::ZetBuilder;
using E = testsupport::Expr;

class ThumbnailFileTest : public ::testing::Test {
protected:
    // Points the context manager at the temp folder, so every thumbnail name and file lands inside
    // it.
    void SetUp() override { contexts_.setContextDirectory(dir_.path().string()); }

    // Wraps the name builder with exit 0 as the default; it gives an empty string for combinations
    // that have no file name.
    std::string fileOf(int field, int kind, int exitNumber = 0) const
    {
        return makeFieldThumbnailFileName(&contexts_, field, kind, exitNumber);
    }
    // Writes a file of exactly size bytes, all set to value, to build truncated or oversized
    // thumbnail files.
    void writeBytes(const std::string& path, size_t size, char value = 'x')
    {
        testsupport::writeFile(path, std::string(size, value));
    }

    testsupport::TempDir dir_;
    qel::ContextManager contexts_;
};

TEST_F(ThumbnailFileTest, NamesByKindFieldAndExit)
{
    struct Case {
        int field, kind, exitNumber;
        const char* name;
    };
    // Field numbers are zero-padded to three digits (7 becomes 007) and wider numbers are kept
    // whole; kind 1 gives "_ent" and drops the exit (999999, 1, 5 has no 5 in its name), while
    // kind 2 gives "_ext" plus the exit number.
    const Case cases[] = {
        {7, 1, 0, "f007_ent.thumbnail.kzg"},      {12, 2, 3, "f012_ext3.thumbnail.kzg"},
        {1234, 1, 0, "f1234_ent.thumbnail.kzg"},  {0, 2, 0, "f000_ext0.thumbnail.kzg"},
        {999999, 1, 5, "f999999_ent.thumbnail.kzg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::path(fileOf(c.field, c.kind, c.exitNumber)), dir_ / c.name) << c.name;
    // Rejected inputs are kinds 0, 3 and -1, field -1 and field 1000000; each gives an empty name,
    // no picture and no file, so the accepted fields run from 0 to 999999.
    const int none[][2] = {{7, 0}, {7, 3}, {-1, 1}, {1000000, 1}, {7, -1}};
    for (const auto& n : none) {
        EXPECT_EQ(fileOf(n[0], n[1]), "") << n[0] << " " << n[1];
        EXPECT_FALSE(loadFieldThumbnail(&contexts_, n[0], n[1], 0)) << n[0] << " " << n[1];
        EXPECT_FALSE(fieldThumbnailExists(&contexts_, n[0], n[1], 0));
    }
    // A null context manager gives no name, and saving fails for null contexts, an unknown kind or
    // a null image.
    EXPECT_EQ(makeFieldThumbnailFileName(nullptr, 7, 1, 0), "");
    auto source = nuvo::image::createImageBRGB(8, 8);
    EXPECT_FALSE(saveFieldThumbnail(nullptr, 7, 1, 0, source.get()));
    EXPECT_FALSE(saveFieldThumbnail(&contexts_, 7, 3, 0, source.get()));
    EXPECT_FALSE(saveFieldThumbnail(&contexts_, 7, 1, 0, nullptr));
}

TEST_F(ThumbnailFileTest, UniformSourceGivesFullFileOfOneColour)
{
    // The 800 by 600 source is stored as a 184 by 138 picture at 3 bytes per pixel: 184 × 138 × 3
    // = 76176 bytes, with no header.
    auto source = nuvo::image::createImageBRGB(800, 600);
    source->fillRectOpaque(0, 0, 800, 600, 0x204060u); // R 0x20, G 0x40, B 0x60
    ASSERT_TRUE(saveFieldThumbnail(&contexts_, 7, 1, 0, source.get()));
    const std::string bytes = testsupport::readFile(fileOf(7, 1));
    ASSERT_EQ(bytes.size(), 76176u);
    // Each pixel is stored as B, G, R, so 0x204060 becomes the bytes 0x60, 0x40, 0x20.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        ASSERT_EQ(uint8_t(bytes[i]), 0x60) << i;
        ASSERT_EQ(uint8_t(bytes[i + 1]), 0x40) << i;
        ASSERT_EQ(uint8_t(bytes[i + 2]), 0x20) << i;
    }
    EXPECT_TRUE(fieldThumbnailExists(&contexts_, 7, 1, 0));
    // After a successful save no ".tmp" file is left next to the thumbnail.
    EXPECT_FALSE(std::filesystem::exists(fileOf(7, 1) + ".tmp"));
}

TEST_F(ThumbnailFileTest, RowsGoTopFirstAndLoadBack)
{
    auto source = nuvo::image::createImageBRGB(800, 600);
    // Top half red, bottom half blue, which shows the row order of the file.
    source->fillRectOpaque(0, 0, 800, 300, 0xff0000u);
    source->fillRectOpaque(0, 300, 800, 300, 0x0000ffu);
    ASSERT_TRUE(saveFieldThumbnail(&contexts_, 12, 2, 3, source.get()));
    const std::string bytes = testsupport::readFile(fileOf(12, 2, 3));
    ASSERT_EQ(bytes.size(), 76176u);
    // First pixel red (B, G, R = 0, 0, 255), last pixel blue.
    EXPECT_EQ(uint8_t(bytes[0]), 0);
    EXPECT_EQ(uint8_t(bytes[2]), 255);
    // The last pixel starts at size - 3; its B byte is 255 and its R byte is 0, so the bottom row
    // is stored last.
    EXPECT_EQ(uint8_t(bytes[bytes.size() - 3]), 255);
    EXPECT_EQ(uint8_t(bytes[bytes.size() - 1]), 0);

    auto picture = loadFieldThumbnail(&contexts_, 12, 2, 3);
    ASSERT_TRUE(picture);
    // The loaded picture comes back at the stored size, and getPixel reads as 0xRRGGBB in its low
    // 24 bits, which is why the top byte is masked off.
    EXPECT_EQ(picture->width, 184);
    EXPECT_EQ(picture->height, 138);
    EXPECT_EQ(picture->getPixel(0, 0) & 0xffffffu, 0xff0000u);
    EXPECT_EQ(picture->getPixel(183, 137) & 0xffffffu, 0x0000ffu);
}

TEST_F(ThumbnailFileTest, ShortFileIsNoPictureAndNotPresent)
{
    // One byte short of 76176 makes the file count as absent, so exists checks the size and not
    // only whether the file is there.
    writeBytes(fileOf(7, 1), 76175);
    EXPECT_FALSE(loadFieldThumbnail(&contexts_, 7, 1, 0));
    EXPECT_FALSE(fieldThumbnailExists(&contexts_, 7, 1, 0));
    writeBytes(fileOf(7, 1), 0);
    EXPECT_FALSE(loadFieldThumbnail(&contexts_, 7, 1, 0));
    EXPECT_FALSE(loadFieldThumbnail(&contexts_, 8, 1, 0)) << "no file";
}

TEST_F(ThumbnailFileTest, ExtraBytesAreIgnoredOnLoad)
{
    // Ten bytes past the expected size; the load reads the first 76176 and ignores the rest, so
    // the last pixel is still 0x111111.
    writeBytes(fileOf(7, 1), 76176 + 10, '\x11');
    auto picture = loadFieldThumbnail(&contexts_, 7, 1, 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getPixel(183, 137) & 0xffffffu, 0x111111u);
}

TEST_F(ThumbnailFileTest, FailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    auto source = nuvo::image::createImageBRGB(40, 30);
    // A folder stands where the file would go.
    std::filesystem::create_directory(fileOf(7, 1));
    EXPECT_FALSE(saveFieldThumbnail(&contexts_, 7, 1, 0, source.get()));
    EXPECT_FALSE(fieldThumbnailExists(&contexts_, 7, 1, 0));
    EXPECT_FALSE(std::filesystem::exists(fileOf(7, 1) + ".tmp"));

    // A read-only folder (where permissions hold for this user).
    const auto locked = dir_ / "locked";
    std::filesystem::create_directory(locked);
    qel::ContextManager lockedContexts;
    lockedContexts.setContextDirectory(locked.string());
    ::chmod(locked.c_str(), 0555);
    // The check is skipped when the folder is still writable despite chmod, since a save could
    // then succeed.
    if (::access(locked.c_str(), W_OK) != 0) {
        EXPECT_FALSE(saveFieldThumbnail(&lockedContexts, 7, 1, 0, source.get()));
        // A failed save in the locked folder leaves nothing behind, not even a temporary file.
        EXPECT_TRUE(std::filesystem::is_empty(locked));
    }
    ::chmod(locked.c_str(), 0755);
}

// --- The layer -------------------------------------------------------------

// A layer manager whose graph area is global layer -3, a context manager on a
// temporary folder and the thumbnail commands, running the assembler's code.
struct Scene {
    explicit Scene(const ScriptAssembler& a)
    {
        contexts.setContextDirectory(dir.path().string());
        ZetBuilder b;
        ScriptAssembler code = a;
        // Command 900 is appended after the assembled code and is claimed by the blocker, so each
        // run ends on that command.
        code.cmd(900).end();
        b.code(code);
        d = std::make_unique<DecoderRig>(b);
        graph->visible = true;
        // The graph component becomes global layer -3; created layers attach under it unless a
        // parent is named (checked by the parent test).
        layers->addGlobalLayer(-3, boost::make_shared<qel::ManagedGlobalLayer>(graph));
        // The layer type gets the zet and this scene's contexts, so its layers load pictures from
        // the contexts folder.
        type = boost::make_shared<FieldThumbnailLayerType>(&d->zet, nullptr, &contexts);
        layers->registerLayerType(type);
        // The thumbnail executor is added before the blocker; it runs the 0x2f0 and 0x2f1 commands
        // used in the tests.
        commands = std::make_unique<FieldThumbnailLayerCmdExecutor>(layers);
        d->decoder->addExecutor(commands.get());
        d->decoder->addExecutor(&blocker);
    }
    void run()
    {
        d->decoder->start(0);
        // Runs the decoder until it is idle, with 1000 as the limit on that loop.
        d->runUntilIdle(1000);
    }
    FieldThumbnailLayer* layer(int32_t id) const
    {
        // The cast gives null both for a missing id and for a layer of some other type.
        return dynamic_cast<FieldThumbnailLayer*>(layers->getLayer(id).get());
    }
    void writePicture(int field, int kind, int exitNumber, uint32_t rgb)
    {
        // A 16 by 12 uniform source is enough, since only single pixels of the stored picture are
        // checked.
        auto source = nuvo::image::createImageBRGB(16, 12);
        source->fillRectOpaque(0, 0, 16, 12, rgb);
        ASSERT_TRUE(saveFieldThumbnail(&contexts, field, kind, exitNumber, source.get()));
    }

    testsupport::TempDir dir;
    qel::ContextManager contexts;
    std::unique_ptr<DecoderRig> d;
    boost::shared_ptr<nuvo::imagecompo::Component> graph = boost::make_shared<nuvo::imagecompo::Component>();
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    boost::shared_ptr<FieldThumbnailLayerType> type;
    std::unique_ptr<FieldThumbnailLayerCmdExecutor> commands;
    // Blocks on command 900; running() being true after run shows the script reached the end of
    // the assembled code.
    testsupport::StubExecutor blocker{{900}, true};
};

TEST(FieldThumbnailLayerTest, ChannelsWaitForCommitAndSaturate)
{
    Scene s(ScriptAssembler{});
    // create() returns a layer that is not registered with any manager; the unique_ptr owns and
    // frees it.
    std::unique_ptr<qel::ManagedLayer> made(s.type->create());
    auto* layer = dynamic_cast<FieldThumbnailLayer*>(made.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->getTypeName(), "FieldThumbnailLayer");
    EXPECT_STREQ(s.type->getTypeName(), "FieldThumbnailLayer");
    // Channels 64, 65 and 66 are all discrete with kind 0 and scale 1; 65 and 66 share one info
    // record, while 64 has its own.
    for (uint32_t c : {64u, 65u, 66u}) {
        const qel::LayerChannelInfo* info = layer->getChannelInfo(c);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->discrete);
        EXPECT_EQ(info->kind, 0);
        EXPECT_EQ(info->scale, 1);
    }
    EXPECT_EQ(layer->getChannelInfo(65), layer->getChannelInfo(66));
    EXPECT_NE(layer->getChannelInfo(64), layer->getChannelInfo(65));

    struct Case {
        double value;
        int stored;
    };
    // The commit truncates toward zero (4.7 to 4, -4.7 to -4), turns NaN into 0, and clamps
    // out-of-range values and infinity to the int32 limits.
    const Case cases[] = {{4.7, 4},
                          {-4.7, -4},
                          {std::numeric_limits<double>::quiet_NaN(), 0},
                          {1e300, INT32_MAX},
                          {-1e300, INT32_MIN},
                          {std::numeric_limits<double>::infinity(), INT32_MAX}};
    for (const Case& c : cases) {
        // Committing 1 first makes each case start from field number 1, which the check before the
        // commit relies on.
        layer->setValue(65, 1); // a known value first
        layer->commit();
        layer->setValue(65, c.value);
        if (!std::isnan(c.value)) {
            // Before the commit getValue returns the pending double; NaN is skipped because NaN
            // never compares equal to itself.
            EXPECT_EQ(layer->getValue(65), c.value) << "pending until commit";
        }
        EXPECT_EQ(layer->getFieldNumber(), 1);
        layer->commit();
        EXPECT_EQ(layer->getFieldNumber(), c.stored) << c.value;
        // After the commit the channel reads back as the stored integer and no longer as the
        // pending double.
        EXPECT_EQ(layer->getValue(65), double(c.stored));
    }
}

TEST(FieldThumbnailLayerTest, CommitReloadsOnlyOnChange)
{
    Scene s(ScriptAssembler{});
    s.writePicture(7, 1, 0, 0x00ff00u);
    std::unique_ptr<qel::ManagedLayer> made(s.type->create());
    auto* layer = dynamic_cast<FieldThumbnailLayer*>(made.get());
    layer->setValue(64, 1);
    layer->setValue(65, 7);
    // Kind 1 and field 7 match the saved picture, so the first commit loads it and the reload
    // count becomes 1.
    layer->commit();
    EXPECT_EQ(layer->getReloadCount(), 1);
    ASSERT_TRUE(layer->getSourceImage());
    EXPECT_EQ(layer->getSourceImage()->getPixel(5, 5) & 0xffffffu, 0x00ff00u);

    layer->setValue(64, 1);
    // 7.9 truncates to 7, so kind and field are unchanged and the commit does not reload.
    layer->setValue(65, 7.9);
    layer->commit();
    EXPECT_EQ(layer->getReloadCount(), 1) << "same kind and field: no reload";

    layer->setValue(65, 8); // no such file: the picture goes
    layer->commit();
    EXPECT_EQ(layer->getReloadCount(), 2);
    EXPECT_FALSE(layer->getSourceImage());
}

TEST(FieldThumbnailLayerTest, RecordRoundTripsThroughTheLayerManager)
{
    Scene s(ScriptAssembler{});
    // The picture is written in s's folder; the two scenes below point their contexts at that same
    // folder, so both can find it.
    s.writePicture(12, 2, 3, 0x0000ffu);
    ScriptAssembler a;
    // Tag 0 gives id 5, tags 80, 81 and 82 give kind, field and exit, and tag 18 sets channel 2 to
    // 40, which the reload checks.
    a.cmd(0x2f0, {{0, E::i(5)}, {80, E::i(2)}, {81, E::i(12)}, {82, E::i(3)}, {18, E::i(40)}});
    Scene first(a);
    first.contexts.setContextDirectory(s.dir.path().string());
    first.run();
    ASSERT_NE(first.layer(5), nullptr);
    ASSERT_TRUE(first.layer(5)->getSourceImage());

    nuvo::io::ByteArrayOutputStream out;
    // Saves the whole layer manager; loading it into a fresh manager brings layer 5 back with its
    // kind, field, exit and channel 2, and with its picture read again from the file.
    first.layers->saveContext(out);

    Scene second(ScriptAssembler{});
    second.contexts.setContextDirectory(s.dir.path().string());
    nuvo::io::MemoryInputStream in(out.data(), out.size());
    ASSERT_TRUE(second.layers->loadContext(in));
    FieldThumbnailLayer* loaded = second.layer(5);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getKind(), 2);
    EXPECT_EQ(loaded->getFieldNumber(), 12);
    EXPECT_EQ(loaded->getExitNumber(), 3);
    EXPECT_EQ(loaded->getValue(2), 40);
    ASSERT_TRUE(loaded->getSourceImage());
    EXPECT_EQ(loaded->getSourceImage()->getPixel(0, 0) & 0xffffffu, 0x0000ffu);
}

TEST(FieldThumbnailLayerTest, WrongTagOrVersionIsAFormatError)
{
    Scene s(ScriptAssembler{});
    std::unique_ptr<qel::ManagedLayer> made(s.type->create());
    nuvo::io::ByteArrayOutputStream out;
    made->save(out);
    const std::string good(reinterpret_cast<const char*>(out.data()), out.size());
    // The record starts with the 4-byte tag "FiTh". Flipping a bit at offset 0 in the tag or at
    // offset 4 must throw IOFormatException, and a stream one byte short must throw IOException.
    ASSERT_EQ(good.substr(0, 4), "FiTh");
    {
        nuvo::io::MemoryInputStream in(out.data(), out.size());
        std::unique_ptr<qel::ManagedLayer> back(s.type->createFromStream(in));
        EXPECT_NE(back, nullptr);
    }
    for (size_t offset : {size_t(0), size_t(4)}) {
        std::string bad = good;
        bad[offset] ^= 1;
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
        // The delete wraps the call, so a layer that comes back without a throw is still freed.
        EXPECT_THROW(delete s.type->createFromStream(in), nuvo::io::IOFormatException) << offset;
    }
    nuvo::io::MemoryInputStream shortIn(out.data(), out.size() - 1);
    EXPECT_THROW(delete s.type->createFromStream(shortIn), nuvo::io::IOException);
}

TEST(FieldThumbnailLayerTest, CreateAttachesUnderGraphAreaWithDefaults)
{
    ScriptAssembler a;
    a.cmd(0x2f0, {{0, E::i(5)}});
    Scene s(a);
    s.run();
    FieldThumbnailLayer* layer = s.layer(5);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(s.blocker.running());
    EXPECT_EQ(layer->getParent(), s.graph.get());
    // Defaults applied on create: channel 3 and zOrder become minus the id (-5), channel 4 is 1,
    // channel 10 is 255, channel 11 is 1.0, and kind 0 loads no picture.
    EXPECT_EQ(layer->getValue(3), -5);
    EXPECT_EQ(layer->zOrder, -5);
    EXPECT_EQ(layer->getValue(4), 1);
    EXPECT_EQ(layer->getValue(10), 255);
    EXPECT_EQ(layer->getValue(11), 1.0);
    EXPECT_EQ(layer->getKind(), 0);
    EXPECT_FALSE(layer->getSourceImage());
}

TEST(FieldThumbnailLayerTest, CreateWithKindFieldAndExitShowsThePicture)
{
    ScriptAssembler a;
    // Layer 6 names kind 2, field 12 and exit 3; the next command has no tag 0 and creates
    // nothing; layer 8 names 6 as its parent and field 99.
    a.cmd(0x2f0, {{0, E::i(6)}, {80, E::i(2)}, {81, E::i(12)}, {82, E::i(3)}})
        .cmd(0x2f0, {{80, E::i(1)}}) // no id: nothing
        .cmd(0x2f0, {{0, E::i(8)}, {1, E::i(6)}, {80, E::i(1)}, {81, E::i(99)}});
    Scene s(a);
    s.writePicture(12, 2, 3, 0xff0000u);
    s.run();
    FieldThumbnailLayer* layer = s.layer(6);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->getSourceImage());
    EXPECT_EQ(layer->getSourceImage()->getPixel(10, 10) & 0xffffffu, 0xff0000u);
    // Three layers in total: the graph area, 6 and 8; the command without an id added none.
    EXPECT_EQ(s.layers->getLayers().size(), 3u) << "graph area, 6 and 8";
    ASSERT_NE(s.layer(8), nullptr);
    EXPECT_EQ(s.layer(8)->getParent(), layer) << "tag 1 names the parent";
    EXPECT_FALSE(s.layer(8)->getSourceImage()) << "no file for field 99";
}

TEST(FieldThumbnailLayerTest, SetChangesOnlyThumbnailLayers)
{
    ScriptAssembler a;
    // 0x2f0 creates layer 5, then 0x2f1 sets its kind, field and channel 2; the next 0x2f1 targets
    // image layer 9 and the last targets id 42, which does not exist.
    a.cmd(0x2f0, {{0, E::i(5)}})
        .cmd(0x2f1, {{0, E::i(5)}, {80, E::i(1)}, {81, E::i(7)}, {18, E::i(30)}})
        .cmd(0x2f1, {{0, E::i(9)}, {80, E::i(1)}, {18, E::i(30)}, {1, E::i(5)}})
        .cmd(0x2f1, {{0, E::i(42)}, {80, E::i(1)}});
    Scene s(a);
    s.writePicture(7, 1, 0, 0x00ff00u);
    // An ImageLayer with local id 9 sits under the graph area, with channel 2 committed as 0, so a
    // change to it would be visible.
    auto image = boost::make_shared<qel::ImageLayer>(&s.d->zet);
    image->setValue(2, 0);
    image->commit();
    ASSERT_TRUE(s.layers->addLocalLayer(9, image));
    s.layers->addChildToLayer(image.get(), -3);
    s.run();
    FieldThumbnailLayer* layer = s.layer(5);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getKind(), 1);
    EXPECT_EQ(layer->getFieldNumber(), 7);
    EXPECT_EQ(layer->getValue(2), 30);
    EXPECT_TRUE(layer->getSourceImage());
    // Channel 3 keeps its creation value of -5, which shows that 0x2f1 changes only the tags it is
    // given.
    EXPECT_EQ(layer->getValue(3), -5) << "0x2f1 applies no defaults";
    EXPECT_EQ(image->getValue(2), 0) << "an image layer of another kind is left alone";
    EXPECT_EQ(image->getParent(), s.graph.get());
    // Still three layers (the graph area, 5 and 9), so 0x2f1 on the missing id 42 creates none.
    EXPECT_EQ(s.layers->getLayers().size(), 3u);
}

} // namespace

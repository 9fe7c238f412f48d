// Images by resource index and command 52.
#include "scene/ImageResource.h"
#include "scene/ImageResourceCmdExecutor.h"
#include "script/ResourceReadCheckList.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptRig.h"

#include "image/ImageMemory.h"
#include "platform/io/Path.h"
#include "platform/util/Report.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace testsupport;
using E = Expr;

namespace {

// One call to the decoder hook: the resolved path, the image number and the pxg flag as the loader
// passed them.
struct Decoded {
    std::string path;
    int number;
    bool pxg;
};
// Shared by fakeDecoder and the tests; SetUp empties it, so each test counts decodes from zero.
std::vector<Decoded> decoded;

// Records every call, then returns an empty pointer for any path containing "missing" and a 2×2
// image otherwise, so a failed decode is chosen by path alone.
nuvo::image::ImagePtr fakeDecoder(const std::string& path, int number, bool pxg)
{
    decoded.push_back({path, number, pxg});
    if (path.find("missing") != std::string::npos)
        return nuvo::image::ImagePtr();
    return nuvo::image::createImageBRGB(2, 2);
}

// Packs a resource value: the path, one zero byte, then the number as four little-endian bytes.
// value("b.iar", 1) is ten bytes ending 01 00 00 00; 258 ends 02 01 00 00.
std::string value(const std::string& path, uint32_t number)
{
    return path + std::string(1, '\0') + std::string {char(number), char(number >> 8), char(number >> 16), char(number >> 24)};
}

class ImageResourceTest : public ::testing::Test {
protected:
    // TearDown puts back a null hook, so the ImageResourceFiles test further down is not served by
    // the fake.
    void SetUp() override
    {
        decoded.clear();
        qel::setImageFileDecoder(&fakeDecoder);
    }
    void TearDown() override { qel::setImageFileDecoder(nullptr); }
};

// Only 0 and 1 are images of a file kind with a value of exact length. 2 has the wrong type, 3 the
// wrong format, 4 one byte too many, 5 a single number byte, and 6 is well formed but its decode
// yields nothing.
ZetBuilder scenario()
{
    ZetBuilder b;
    b.intGroup("i", 4);
    b.resource("pxg", "image", "file-pxg", value("img/a.pxg", 258));        // 0
    b.resource("iar", "image", "file-iar", value("b.iar", 1));              // 1
    b.resource("sound", "sound", "file-iar", value("c.iar", 1));            // 2
    b.resource("movie", "image", "file-avi", value("d.avi", 1));            // 3
    b.resource("long", "image", "file-iar", value("e.iar", 1) + "x");       // 4
    b.resource("short", "image", "file-iar", std::string("f.iar\0\1", 7));  // 5
    b.resource("missing", "image", "file-iar", value("missing.iar", 0));    // 6
    b.code(std::string(8, '\0'));
    return b;
}

// While the first pointer lives, a second load returns the same object without decoding; once it
// is dropped, the next load decodes again.
TEST_F(ImageResourceTest, SharedWhileHeldAndReadAgainAfterRelease)
{
    ScriptRig rig(scenario());
    qel::ResourceReadCheckList list(&rig.zet);
    rig.zet.setResourceReadCheckList(&list);
    auto first = qel::loadImageResource(&rig.zet, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(list.isRead(0));
    EXPECT_EQ(qel::loadImageResource(&rig.zet, 0), first);
    ASSERT_EQ(decoded.size(), 1u);
    // All four number bytes reach the decoder, and the file-pxg format sets the pxg flag.
    EXPECT_EQ(decoded[0].number, 258);
    EXPECT_TRUE(decoded[0].pxg);
    EXPECT_EQ(decoded[0].path, rig.zet.resolvePath("img/a.pxg"));
    first.reset();
    EXPECT_TRUE(qel::loadImageResource(&rig.zet, 0));
    EXPECT_EQ(decoded.size(), 2u);
    // The list is destroyed before rig, so the zet is detached from it first.
    rig.zet.setResourceReadCheckList(nullptr);
}

TEST_F(ImageResourceTest, OnlyImageFilesWithExactValuesLoad)
{
    ScriptRig rig(scenario());
    EXPECT_TRUE(qel::loadImageFromResource(&rig.zet, 1));
    EXPECT_FALSE(decoded.back().pxg);
    // 2 to 5 are refused before any decode, 6 reaches the decoder and gets nothing, and 7 and -1
    // lie outside the seven resources.
    for (int32_t index : {2, 3, 4, 5, 6, 7, -1}) {
        EXPECT_FALSE(qel::loadImageResource(&rig.zet, index)) << index;
    }
    EXPECT_FALSE(qel::loadImageResource(nullptr, 1));
    EXPECT_EQ(decoded.size(), 2u); // only 1 and "missing" reached the decoder
}

// Going by the checks, command 52 loads the indexes of tag 0, stores the success count in the
// variable of tag 1 and the failure count in that of tag 2, then jumps to tag 3 if all loaded,
// else to tag 4. Loading 1 and 2 gives 1 and 1 and jumps to "bad"; loading 0 gives 1 in variable 2
// and jumps to "ok2".
TEST_F(ImageResourceTest, PreloadCountsSuccessesAndFailures)
{
    ScriptAssembler a;
    a.cmd(52, {{0, E::i(1)}, {0, E::i(2)}, {1, E::i(0)}, {2, E::i(1)}, {3, E::label("ok")}, {4, E::label("bad")}});
    a.label("ok").cmd(900).label("bad");
    a.cmd(52, {{0, E::i(0)}, {1, E::i(2)}, {3, E::label("ok2")}, {4, E::label("bad2")}}).label("bad2").cmd(900);
    a.label("ok2").end();
    ZetBuilder b = scenario();
    b.code(a);
    DecoderRig d(b);
    qel::ImageResourceCmdExecutor preload(&d.zet, d.variables.get());
    // The stub blocks on 900; it stays idle only if both commands jumped past every 900.
    StubExecutor blocker({900}, true);
    d.decoder->addExecutor(&preload);
    d.decoder->addExecutor(&blocker);
    d.decoder->start(0);
    d.runUntilIdle(1000);
    EXPECT_EQ(d.variables->getInt(0), 1);
    EXPECT_EQ(d.variables->getInt(1), 1);
    EXPECT_EQ(d.variables->getInt(2), 1);
    EXPECT_FALSE(blocker.running());
    EXPECT_EQ(d.stops.stops, std::vector<bool> {true});
}

// The lines an output of the user log's level receives, without their time.
class LogCapture {
public:
    // Forgets once-only reports so earlier tests cannot hide a message, then adds output_ under
    // kName.
    LogCapture()
    {
        nuvo::util::forgetReportedOnce();
        nuvo::util::addReportOutput(kName, output_, 4);
    }
    // Erases only the entry found by name; an index not below the list size means nothing to
    // erase.
    ~LogCapture()
    {
        auto& outputs = nuvo::util::getReportOutputs();
        const size_t i = nuvo::util::findReportOutput(kName);
        if (i < outputs.size())
            outputs.erase(outputs.begin() + std::ptrdiff_t(i));
    }
    const std::vector<std::string>& lines() const { return output_->lines; }

private:
    struct Lines : nuvo::util::Output {
        void write(const char* text) override
        {
            const std::string line(text);
            // Cuts the 18-character time prefix; a shorter line is kept whole.
            lines.push_back(line.size() >= 18 ? line.substr(18) : line);
        }
        std::vector<std::string> lines;
    };
    static constexpr const char* kName = "ImageResourceTestLog";
    boost::shared_ptr<Lines> output_ = boost::make_shared<Lines>();
};

// Pictures of damaged files, through the real readers, as the scenario asks
// for them again and again.
TEST(ImageResourceFiles, AFileThatGivesNoPictureIsToldOnceInTheLogWithItsCause)
{
    // whole.iar holds one 2×2 bitmap; system.iar is empty, scene.iar has its version word
    // overwritten, and cut.pxg has six bytes.
    TempDir dir;
    std::filesystem::create_directories(dir / "img");
    writers::IarArchive archive;
    archive.entries.push_back(writers::iarBitmap(0x01C, 2, 2, 6, std::vector<uint8_t>(12, 9)));
    std::vector<uint8_t> whole = writeIar(archive);
    writeFileBytes((dir / "img" / "whole.iar").string(), whole);
    writeFileBytes((dir / "img" / "system.iar").string(), {});
    std::vector<uint8_t> versioned = whole;
    versioned[4] = versioned[5] = versioned[6] = 0xFF; // the word 0x7FFFFFFF at 4
    versioned[7] = 0x7F;
    writeFileBytes((dir / "img" / "scene.iar").string(), versioned);
    writeFileBytes((dir / "img" / "cut.pxg").string(), {'P', 'X', 'G', '0', 1, 0});

    ZetBuilder b;
    const char* frame[] = {"IM_FRAME_LT", "IM_FRAME_CT", "IM_FRAME_RT", "IM_FRAME_LM", "IM_FRAME_CM",
                           "IM_FRAME_RM", "IM_FRAME_LB", "IM_FRAME_CB", "IM_FRAME_RB"};
    // The frames are resources 0 to 8; title 9, sea 10, fine 11, beyond 12, gone 13 and cut 14, so
    // only 11 can load.
    for (uint32_t i = 0; i < 9; ++i)
        b.resource(frame[i], "image", "file-iar", value("img/system.iar", i));
    b.resource("title", "image", "file-iar", value("img/scene.iar", 0));
    b.resource("sea", "image", "file-iar", value("img/scene.iar", 1));
    b.resource("fine", "image", "file-iar", value("img/whole.iar", 0));
    b.resource("beyond", "image", "file-iar", value("img/whole.iar", 9));
    b.resource("gone", "image", "file-iar", value("img/gone.iar", 0));
    b.resource("cut", "image", "file-pxg", value("img/cut.pxg", 0));
    b.code(std::string(8, '\0'));
    qel::ZetReader zet;
    ASSERT_TRUE(zet.readFile(b.write(dir.path()).string()));

    LogCapture log;
    ReportCapture boxes;
    // system.iar alone is asked for 27 times, yet each fault must be logged exactly once.
    for (int round = 0; round < 3; ++round)
        for (int32_t i = 0; i < zet.getResourceCount(); ++i)
            EXPECT_EQ(bool(qel::loadImageResource(&zet, i)), i == 11) << i;

    auto file = [&](const char* name) { return nuvo::io::toDisplayPath(zet.resolvePath(name)); };
    // A fault of the whole file names just the file; a number missing from a readable archive
    // names the resource and its number.
    std::map<std::string, int> expected = {
        {"Pictures cannot be read from " + file("img/system.iar") + ": the image file is empty.", 1},
        {"Pictures cannot be read from " + file("img/scene.iar") + ": the image archive's version is not supported.",
         1},
        {"The picture beyond (image 9) cannot be read from " + file("img/whole.iar") +
             ": the image archive has no image of that number.",
         1},
        {"Pictures cannot be read from " + file("img/gone.iar") + ": the image file does not exist.", 1},
        {"Pictures cannot be read from " + file("img/cut.pxg") + ": the image file is cut short.", 1},
    };
    // Counting lines makes a repeated message show as a count above one.
    std::map<std::string, int> told;
    for (const std::string& line : log.lines())
        ++told[line];
    EXPECT_EQ(told, expected);
    // The log, not a box: the story goes on without the pictures.
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace

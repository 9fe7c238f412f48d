// Images by resource index and command 52.
#include "scene/ImageResource.h"
#include "scene/ImageResourceCmdExecutor.h"
#include "script/ResourceReadCheckList.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptRig.h"

#include "image/ImageMemory.h"

#include <gtest/gtest.h>

using namespace testsupport;
using E = Expr;

namespace {

struct Decoded {
    std::string path;
    int number;
    bool pxg;
};
std::vector<Decoded> decoded;

nuvo::image::ImagePtr fakeDecoder(const std::string& path, int number, bool pxg)
{
    decoded.push_back({path, number, pxg});
    if (path.find("missing") != std::string::npos)
        return nuvo::image::ImagePtr();
    return nuvo::image::createImageBRGB(2, 2);
}

std::string value(const std::string& path, uint32_t number)
{
    return path + std::string(1, '\0') + std::string {char(number), char(number >> 8), char(number >> 16), char(number >> 24)};
}

class ImageResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        decoded.clear();
        qel::setImageFileDecoder(&fakeDecoder);
    }
    void TearDown() override { qel::setImageFileDecoder(nullptr); }
};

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
    EXPECT_EQ(decoded[0].number, 258);
    EXPECT_TRUE(decoded[0].pxg);
    EXPECT_EQ(decoded[0].path, rig.zet.resolvePath("img/a.pxg"));
    first.reset();
    EXPECT_TRUE(qel::loadImageResource(&rig.zet, 0));
    EXPECT_EQ(decoded.size(), 2u);
    rig.zet.setResourceReadCheckList(nullptr);
}

TEST_F(ImageResourceTest, OnlyImageFilesWithExactValuesLoad)
{
    ScriptRig rig(scenario());
    EXPECT_TRUE(qel::loadImageFromResource(&rig.zet, 1));
    EXPECT_FALSE(decoded.back().pxg);
    for (int32_t index : {2, 3, 4, 5, 6, 7, -1}) {
        EXPECT_FALSE(qel::loadImageResource(&rig.zet, index)) << index;
    }
    EXPECT_FALSE(qel::loadImageResource(nullptr, 1));
    EXPECT_EQ(decoded.size(), 2u); // only 1 and "missing" reached the decoder
}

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

} // namespace

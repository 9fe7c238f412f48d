// The files that the demo generator writes beside the program: the scenario
// opens as a game of this program, everything it names is there and can be
// read by the engine's own readers, and the built-in style sheet finds every
// picture it names.
#include "app/EngineAssembly.h"

#include "compat/testing/messagebox.h"
#include "media/sound/OggFileReader.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/WarFileReader.h"
#include "player/UiStyleSheet.h"
#include "scene/ImageResource.h"
#include "script/CodeReader.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/support/ScriptRig.h"
#include "ui/wui/Shape.h"
#include "ui/wssl/StyleSheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DemoFilesTest : ::testing::Test {
    ro2::EngineAssembly assembly;

    void SetUp() override
    {
        compat::testing::takeMessageBoxes();
        ASSERT_TRUE(assembly.openScenario(RO2_DEMO_SCENARIO, ro2::EngineAssembly::kSystemName,
                                          ro2::EngineAssembly::kCompatibleVersion,
                                          ro2::EngineAssembly::kExtensionVersion));
    }
    void TearDown() override
    {
        // The sheet and its picture loader name this test's reader.
        nuvo::wui::getStyleSheet().clear();
        nuvo::wui::setImageLoader({});
    }
    qel::ZetReader& reader() { return *assembly.getScenarioReader(); }

    // The file of a resource: its data up to the first NUL, beside the scenario.
    std::string fileOf(const qel::ZetResource& r) { return reader().resolvePath(r.value.substr(0, r.value.find('\0'))); }
};

TEST_F(DemoFilesTest, TheScenarioIsAGameOfThisProgramWithEveryRequiredFile)
{
    std::vector<std::string> missing;
    EXPECT_TRUE(assembly.checkResourceArchives(&missing));
    EXPECT_TRUE(missing.empty());
    EXPECT_GE(reader().getRequiredFileCount(), 6);
    EXPECT_EQ(reader().readIntOption("CodePage", 0), 932);
    EXPECT_GE(reader().findSection("title_menu"), 0u);
    EXPECT_LT(reader().findSection("title_menu"), reader().getSectionCount());

    // The whole demo stays small.
    uintmax_t bytes = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(RO2_DEMO_SCENARIO).parent_path()))
        if (e.is_regular_file())
            bytes += e.file_size();
    EXPECT_LT(bytes, 5u * 1024 * 1024);
}

TEST_F(DemoFilesTest, EveryResourceOpensWithTheEnginesReaders)
{
    int images = 0, sounds = 0, movies = 0;
    std::set<std::string> effects;
    for (int32_t i = 0; i < reader().getResourceCount(); ++i) {
        const qel::ZetResource& r = *reader().getResource(i);
        if (r.type == "image") {
            nuvo::image::ImagePtr image = qel::loadImageFromResource(&reader(), i);
            ASSERT_TRUE(image) << r.name;
            EXPECT_GT(image->width, 0) << r.name;
            ++images;
        } else if (r.type == "audio") {
            const std::string path = fileOf(r);
            if (r.format == "file-war") {
                // The entry index follows the file name and its terminator.
                const size_t at = r.value.find('\0');
                ASSERT_GE(r.value.size(), at + 5) << r.name;
                int32_t entry = 0;
                std::memcpy(&entry, r.value.data() + at + 1, 4);
                nuvo::dsound::WarFileReader war;
                ASSERT_TRUE(war.open(path, entry)) << r.name;
                EXPECT_GT(war.getLength(), 0) << r.name;
                if (r.name == "music")
                    EXPECT_EQ(war.getLoopCount(), -1) << "the music loops for ever";
                else
                    effects.insert(r.name);
            } else if (r.format == "file-ogg") {
                nuvo::dsound::OggFileReader ogg;
                ASSERT_TRUE(ogg.open(path)) << r.name;
                EXPECT_GT(ogg.getLength(), 0) << r.name;
            } else {
                EXPECT_EQ(r.format, "file-wav") << r.name;
                nuvo::dsound::PlainWavFileReader wav;
                ASSERT_TRUE(wav.open(path)) << r.name;
                EXPECT_GT(wav.getLength(), 0) << r.name;
            }
            ++sounds;
        } else if (r.type == "video") {
            EXPECT_EQ(r.format, "file-mpg") << r.name;
            std::ifstream in(fileOf(r), std::ios::binary);
            char head[4] = {};
            in.read(head, 4);
            // An MPEG program stream begins with a pack header.
            EXPECT_EQ(std::memcmp(head, "\x00\x00\x01\xBA", 4), 0) << r.name;
            ++movies;
        }
    }
    EXPECT_GT(images, 100);
    // Music, voice, click and the action game's 48 sound effects, each its own entry of se.war.
    EXPECT_EQ(sounds, 3 + 48);
    EXPECT_EQ(effects.size(), 48u);
    EXPECT_TRUE(effects.count("SE_PLAYER_JUMP"));
    EXPECT_EQ(movies, 1);
}

TEST_F(DemoFilesTest, TheBuiltInStyleSheetFindsEveryPictureItNames)
{
    testsupport::ReportCapture reports;
    // An empty path: the built-in sheet, against the demo's resources.
    EXPECT_TRUE(qel::loadUiStyleSheet(&reader(), ""));
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
    EXPECT_TRUE(reports.texts().empty());
    // Every name of the sheet's list is a picture of the demo.
    std::ifstream list(fs::path(RO2_SOURCE_ROOT) / "data" / "wssl" / "images.txt");
    int names = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const int32_t index = reader().findResource(line);
        ASSERT_GE(index, 0) << line;
        EXPECT_TRUE(qel::loadImageFromResource(&reader(), index)) << line;
        ++names;
    }
    EXPECT_GT(names, 100);
}

TEST_F(DemoFilesTest, TheScriptReadsThroughToItsEndMarkAndUsesEveryKindOfStep)
{
    // Item by item as the decoder reads them: text characters, and commands
    // whose parameter blocks are measured expression by expression.
    qel::VariableManager variables(&reader());
    variables.onZetLoaded(reader());
    qel::CodeReader code(&reader(), &variables);
    code.onZetLoaded(reader());
    std::set<int32_t> codes;
    int32_t endAt = -1;
    while (code.isInside(code.getPosition())) {
        const uint16_t c = code.peekChar();
        if (c == 0x1A) {
            endAt = code.getPosition();
            break;
        }
        if (c == 0x1B) {
            code.readByte();
            const uint8_t low = code.readByte();
            codes.insert(low | int32_t(code.readByte()) << 8);
            code.skipParams();
        } else {
            code.readChar();
        }
    }
    EXPECT_EQ(endAt, int32_t(code.getCodeSize()) - 1);
    // Click waits, wait marks, choices, the voice's history mark, fades, graph
    // transitions with a rule, player commands, the movie, audio, frame
    // buttons, image and text-area layers.
    for (int32_t expected : {96, 97, 112, 113, 114, 130, 144, 145, 161, 163, 166, 176, 240, 242, 272, 320, 321, 384,
                             496, 504, 531, 538})
        EXPECT_EQ(codes.count(expected), 1u) << expected;
}

} // namespace

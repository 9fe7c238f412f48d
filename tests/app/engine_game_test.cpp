// The action game in the assembled engine: the game's script commands run by
// the engine's decoder, what of the game survives a restart, the system file
// of an engine without the game, and the save thumbnail during a stage.
#include "app/EngineAssembly.h"

#include "compat/testing/messagebox.h"
#include "field/FieldManager.h"
#include "game/stage/FieldThumbnailLayer.h"
#include "game/stage/GameCmdExecutor.h"
#include "game/stage/GameEvents.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "game/stage/SaveThumbnail.h"
#include "image/IarReader.h"
#include "image/ImageMemory.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "player/SettingItem.h"
#include "player/UserCmd.h"
#include "player/UserCmdManager.h"
#include "player/UserSettingManager.h"
#include "render3d/RenderDevice.h"
#include "scene/LayerManager.h"
#include "script/ContextDigest.h"
#include "script/ContextManager.h"
#include "script/ContextSummarizers.h"
#include "script/Decoder.h"
#include "script/EventManager.h"
#include "script/VariableManager.h"
#include "tests/app/assembly_kit.h"
#include "tests/app/engine_game_kit.h"
#include "tests/app/scene_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/game_rig.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using assemblykit::gameOptions;
using enginegame::Engine;
using enginegame::EngineGameTest;
using testsupport::OptionValue;
using E = testsupport::Expr;

namespace {

namespace fs = std::filesystem;

// What the copies kept beside the file ("<name>.<date>.bak") hold.
std::vector<std::string> keptCopies(const fs::path& file)
{
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(file.filename().string() + ".", 0) == 0 && name.size() > 4 &&
            name.substr(name.size() - 4) == ".bak")
            kept.push_back(testsupport::readFile(entry.path()));
    }
    return kept;
}
using nuvo::math::vecmath::Vector3;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb pixel(const nuvo::image::Image& image, int x, int y)
{
    const uint32_t rgb = image.getPixel(x, y);
    return Rgb{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}

bool samePixels(const nuvo::image::Image& a, const nuvo::image::Image& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(pixel(a, x, y) == pixel(b, x, y)))
                return false;
    return true;
}

TEST_F(EngineGameTest, EveryGameCommandCodeReachesTheGameExecutor)
{
    Engine engine(writeScenario(testsupport::ScriptAssembler().end()));
    ASSERT_TRUE(engine.created);
    qel::Decoder& decoder = *engine.assembly.getDecoder();
    int codes = 0;
    for (const auto* row = ro2::Ro2GameCmdExecutor::commandTable(); row->code != 0; ++row, ++codes)
        EXPECT_EQ(decoder.findExecutor(row->code), engine.assembly.getGameCmdExecutor().get())
            << std::hex << row->code;
    EXPECT_EQ(codes, 30);
    for (int32_t code : {0x2f0, 0x2f1})
        EXPECT_EQ(decoder.findExecutor(code), engine.assembly.getFieldThumbnailCmdExecutor().get());
}

TEST_F(EngineGameTest, TheScenarioDrivesTheGameAndItsRecordsAndInvincibleModeSurviveARestart)
{
    testsupport::ScriptAssembler code;
    // A play record for field 7 kept by the scenario; a field thumbnail layer;
    // a stage on field 5 whose state is read before and after its start.
    code.cmd(0x348, {{0, E::i(7)}});
    code.cmd(0x349, {{0, E::i(7)}, {1, E::i(0)}, {2, E::i(8)}, {4, E::i(500)}});
    code.cmd(0x2f0, {{0, E::i(5)}, {80, E::i(1)}, {81, E::i(7)}});
    code.cmd(0x2f1, {{0, E::i(5)}, {81, E::i(9)}});
    code.cmd(0x330, {{1, E::i(0)}});
    code.cmd(0x310, {{0, E::i(5)}}).cmd(0x350).cmd(0x311).cmd(0x312);
    code.cmd(0x351, {{4, E::i(1)}, {5, E::i(2)}});
    code.end();
    const std::string path = writeScenario(code);
    const fs::path saves = fs::path(path).parent_path();
    {
        Engine engine(path);
        ASSERT_TRUE(engine.created);
        ro2::EngineAssembly& a = engine.assembly;
        ro2::Ro2GameManager& manager = *a.getGameManager();
        // Before a stage the game's commands are there but cannot run.
        for (const qel::UserCmdPtr& command :
             {manager.getGiveupCmd(), manager.getHelpCmd(), manager.getRecordMovieCmd()}) {
            ASSERT_TRUE(command);
            EXPECT_EQ(a.getUserCmdManager()->find(command->getName()), command);
            EXPECT_FALSE(command->run(nullptr)) << command->getName();
        }
        qel::VariableManager& variables = *a.getVariableManager();
        variables.setInt(0, 55);
        ASSERT_TRUE(engine.startCode());
        engine.runUntil([&] { return a.getDecoder()->getState() == qel::DecoderState::Stopped; });
        EXPECT_EQ(a.getDecoder()->getState(), qel::DecoderState::Stopped);

        const ro2::Ro2FieldRecordPtr seven = a.getPlayingRecord()->findFieldRecord(7);
        ASSERT_TRUE(seven);
        EXPECT_EQ(seven->playCount, 1);
        ASSERT_EQ(seven->recent.size(), 1u);
        EXPECT_EQ(seven->recent[0]->playTime, 500);
        auto* layer = dynamic_cast<ro2::FieldThumbnailLayer*>(a.getLayerManager()->getLayer(5).get());
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getKind(), 1);
        EXPECT_EQ(layer->getFieldNumber(), 9);
        EXPECT_EQ(variables.getInt(0), 0) << "no end reason before a stage";
        // The stage runs, with the player at entrance 0 and the game's
        // commands enabled; its play counts for field 5.
        ASSERT_TRUE(manager.getScene());
        EXPECT_TRUE(manager.getScene()->getFieldManager().isStarted());
        EXPECT_EQ(variables.getInt(1), 3);
        EXPECT_EQ(variables.getInt(2), 1);
        EXPECT_EQ(a.getPlayingRecord()->findFieldRecord(5)->playCount, 1);
        EXPECT_EQ(manager.getHelpCmd()->getDisableCount(), 0);
        EXPECT_TRUE(manager.getHelpCmd()->run(nullptr));
        EXPECT_FALSE(manager.getHelpCmd()->isRunning()) << "finishes at once";

        // The engine's pause state reaches the field.
        lumo::FieldManager& field = manager.getScene()->getFieldManager();
        a.getPauseState()->pause();
        engine.runUntil([&] { return field.hasPauseHold(); });
        EXPECT_TRUE(field.hasPauseHold());
        a.getPauseState()->resume();
        engine.runUntil([&] { return !field.hasPauseHold(); });
        EXPECT_FALSE(field.hasPauseHold());

        qel::SettingItemPtr invincible = a.getUserSettingManager()->findItem("PlayInvincibleMode");
        ASSERT_TRUE(invincible);
        EXPECT_EQ(invincible->getValue(), 0);
        invincible->setValue(1);
        EXPECT_TRUE(manager.isInvincibleMode());
    }
    Engine again(path);
    ASSERT_TRUE(again.created);
    const ro2::Ro2FieldRecordPtr seven = again.assembly.getPlayingRecord()->findFieldRecord(7);
    ASSERT_TRUE(seven);
    ASSERT_EQ(seven->recent.size(), 1u);
    EXPECT_EQ(seven->recent[0]->playTime, 500);
    EXPECT_TRUE(again.assembly.getGameManager()->isInvincibleMode());
    EXPECT_EQ(again.assembly.getUserSettingManager()->findItem("PlayInvincibleMode")->getValue(), 1);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

TEST_F(EngineGameTest, ASystemFileOfTheEngineWithoutTheGameRecordsIsKeptAsBakAndNotLoaded)
{
    const std::string path = writeScenario(testsupport::ScriptAssembler().end());
    fs::path file;
    std::string current;
    uint32_t recordSize = 0;
    {
        Engine engine(path);
        ASSERT_TRUE(engine.created);
        file = fs::path(engine.assembly.getContextManager()->getSystemContextPath());
        // The playing record is the last record of the body.
        nuvo::io::ByteArrayOutputStream record;
        engine.assembly.getPlayingRecord()->saveContext(record);
        recordSize = record.size();
        ASSERT_GT(recordSize, 0u);
    }
    current = testsupport::readFile(file);
    ASSERT_GT(current.size(), recordSize + qel::kContextDigestBlockSize);
    // The same file as the engine wrote it before the game had a record (and
    // before the body had its digest block).
    const std::string before = current.substr(0, current.size() - qel::kContextDigestBlockSize - recordSize);
    testsupport::writeFile(file, before);
    {
        Engine engine(path);
        ASSERT_TRUE(engine.created);
        // Kept beside it under a name with the date.
        EXPECT_EQ(keptCopies(file), std::vector<std::string>{before});
    }
    EXPECT_EQ(testsupport::readFile(file), current);
}

// A byte changed anywhere in the body of the system file the engine wrote:
// the next start finds it damaged, keeps it beside it under a dated name,
// says so, starts the records anew and deletes no replay.
TEST_F(EngineGameTest, AFlippedByteInTheSystemFileIsKeptAsBakAndDeletesNoReplay)
{
    const std::string path = writeScenario(testsupport::ScriptAssembler().end());
    fs::path file, replay;
    {
        Engine engine(path);
        ASSERT_TRUE(engine.created);
        ro2::Ro2GamePlayingRecord& records = *engine.assembly.getPlayingRecord();
        file = fs::path(engine.assembly.getContextManager()->getSystemContextPath());
        replay = records.getReplayPath("f007_20260101000000_00");
        testsupport::writeFile(replay, "replay");
        auto field = records.getFieldRecord(7);
        field->playCount = 1;
        field->addPlay(std::make_shared<ro2::Ro2FieldPlayRecord>(records.getDeleter(), 1000, 500, false, 1, 0,
                                                                 "f007_20260101000000_00"),
                       nullptr);
    }
    const std::string written = testsupport::readFile(file);
    ASSERT_GT(written.size(), qel::kContextDigestBlockSize + 4);
    // The recent list's only index (before the kept list's and the exits' counts).
    std::string flipped = written;
    flipped[written.size() - qel::kContextDigestBlockSize - 12] ^= 0x01;
    testsupport::writeFile(file, flipped);
    compat::testing::takeMessageBoxes();
    {
        Engine engine(path);
        ASSERT_TRUE(engine.created);
        EXPECT_FALSE(engine.assembly.getPlayingRecord()->findFieldRecord(7)) << "the records start anew";
        EXPECT_EQ(keptCopies(file), std::vector<std::string>{flipped});
        EXPECT_EQ(testsupport::readFile(replay), "replay");
        const auto boxes = compat::testing::takeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(".bak"), std::string::npos) << boxes[0].text;
    }
    EXPECT_EQ(testsupport::readFile(replay), "replay");
}

TEST_F(EngineGameTest, ASaveDuringAStageShowsTheFieldViewAndWithoutOneTheScreen)
{
    testsupport::ScriptAssembler code;
    // The picture in image layer 5 over the screen area, then a stage.
    code.cmd(160, {{0, E::i(0)}, {1, E::i(0)}, {2, E::i(320)}, {3, E::i(240)}});
    code.cmd(384, {{0, E::i(5)}, {16, E::i(0)}, {17, E::i(40)}, {18, E::i(30)}});
    code.cmd(0x310, {{0, E::i(5)}}).cmd(0x350).cmd(0x311).cmd(0x312);
    code.end();
    Engine engine(writeScenario(code));
    ASSERT_TRUE(engine.created);
    ro2::EngineAssembly& a = engine.assembly;
    ro2::Ro2GameManager& manager = *a.getGameManager();
    ASSERT_TRUE(engine.startCode());
    // Until the field view has drawn a few frames of the running stage.
    uint32_t firstScene = 0;
    engine.runUntil([&] {
        if (!manager.getScene() || !manager.getScene()->getFieldManager().isStarted())
            return false;
        if (firstScene == 0)
            firstScene = a.getRenderDevice()->getSceneCount() + 1;
        return a.getRenderDevice()->getSceneCount() > firstScene + 3 && manager.captureFieldImage();
    });
    ASSERT_TRUE(manager.getScene());
    const nuvo::image::ImagePtr field = manager.captureFieldImage();
    ASSERT_TRUE(field);

    // The layer's picture as the engine decodes it; the screen's own
    // thumbnail has it at (20, 20).
    const nuvo::image::ImagePtr picture =
        nuvo::image::readIarImageFile((game.path() / "pictures.iar").string().c_str(), 0);
    ASSERT_TRUE(picture);
    const Rgb left = pixel(*picture, 4, 4);

    ro2::Ro2ContextSummarizerThumbnail& summarizer = *a.getThumbnailSummarizer();
    const nuvo::image::ImagePtr thumbnail = summarizer.captureImage();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->getFormat(), nuvo::image::kFormatRgb);
    ASSERT_EQ(thumbnail->width, 104);
    ASSERT_EQ(thumbnail->height, 78);
    // The whole field picture scaled down, and nothing of the 2D layers.
    auto expected = nuvo::image::createImageBRGB(104, 78);
    expected->stretchDraw(field.get(), 0, 0, 104, 78, 0, 0, field->width, field->height, 255);
    EXPECT_TRUE(samePixels(*thumbnail, *expected));
    EXPECT_FALSE(pixel(*thumbnail, 20, 20) == left);
    // The stage itself is in it: the floor below the sky.
    std::vector<uint32_t> colours;
    for (int y = 0; y < 78; ++y)
        for (int x = 0; x < 104; ++x)
            if (std::find(colours.begin(), colours.end(), thumbnail->getPixel(x, y) & 0xFFFFFFu) == colours.end())
                colours.push_back(thumbnail->getPixel(x, y) & 0xFFFFFFu);
    EXPECT_GT(colours.size(), 1u);

    // A save made now carries that picture in its summary, after the date,
    // chapter and comment.
    qel::ContextManager& contexts = *a.getContextManager();
    contexts.takeSnapshot();
    const std::string slot = contexts.makeAbsolutePath("stage.kzd");
    ASSERT_TRUE(contexts.saveContextFile(slot));
    const std::shared_ptr<qel::ContextSummary> summary = contexts.readFileSummary(slot, nullptr);
    ASSERT_TRUE(summary);
    std::vector<std::string> names;
    for (const auto& [name, item] : *summary)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"date", "chapter", "comment", "thumbnail"}));
    auto* saved = dynamic_cast<qel::ContextSummaryImage*>(summary->back().second.get());
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(saved->image);
    EXPECT_TRUE(samePixels(*saved->image, *thumbnail));

    // Once the stage is gone the thumbnail is the screen's again.
    EXPECT_TRUE(manager.endGame());
    EXPECT_FALSE(manager.captureFieldImage());
    const nuvo::image::ImagePtr screen = summarizer.captureImage();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->width, 104);
    EXPECT_EQ(pixel(*screen, 20, 20), left);
    EXPECT_TRUE(compat::testing::takeMessageBoxes().empty());
}

} // namespace

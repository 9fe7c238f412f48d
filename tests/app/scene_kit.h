// A small scene for whole-engine tests: a picture in an image layer, a line
// of message text in the default text area, and a wait for a click after it. The
// same scenario serves the save and load round trips and the save fuzzer's
// engine, so that saves made by one load into the other.
#pragma once

#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/image_file_writer.h"

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace assemblykit {

inline constexpr int kPictureWidth = 96;
inline constexpr int kPictureHeight = 64;
// Where the scene puts its picture and its text.
inline constexpr int kPictureX = 200;
inline constexpr int kPictureY = 150;
inline constexpr const char* kSceneText = "Hello, world";
// The click wait that follows the text.
inline constexpr int32_t kWaitCommand = 96;

// A 24-bit picture in an archive: the left half one colour, the right half
// another.
inline std::vector<uint8_t> splitPictureArchive()
{
    const int pitch = kPictureWidth * 3;
    std::vector<uint8_t> rows(static_cast<size_t>(pitch * kPictureHeight));
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            uint8_t* p = rows.data() + y * pitch + x * 3;
            const bool left = x < kPictureWidth / 2;
            p[0] = left ? 0x20 : 0xF0;
            p[1] = left ? 0x90 : 0x10;
            p[2] = left ? 0xE0 : 0x40;
        }
    testsupport::IarArchive archive;
    archive.entries.push_back(testsupport::iarBitmap(0x01C, kPictureWidth, kPictureHeight, pitch, rows));
    return testsupport::writeIar(archive);
}

// The scene's code: saving (with a snapshot of the moment) and loading
// allowed, the graph area over the screen, image layer 5 with the picture,
// the text, the click wait, the end.
inline testsupport::ScriptAssembler sceneCode()
{
    using E = testsupport::Expr;
    testsupport::ScriptAssembler code;
    code.cmd(65, {{0, E::i(1)}, {1, E::i(1)}});
    code.cmd(67, {{0, E::i(1)}});
    code.cmd(160, {{0, E::i(0)}, {1, E::i(0)}, {2, E::i(320)}, {3, E::i(240)}});
    code.cmd(384, {{0, E::i(5)}, {16, E::i(0)}, {17, E::i(kPictureX)}, {18, E::i(kPictureY)}});
    code.text(kSceneText);
    code.cmd(kWaitCommand);
    code.end();
    return code;
}

// The scene's scenario, the picture archive "pictures.iar" beside it.
inline testsupport::ZetBuilder sceneBuilder(std::vector<std::pair<std::string, OptionValue>> extra = {})
{
    extra.emplace_back("Title", OptionValue::string("Scene"));
    extra.emplace_back("ContextVersion", OptionValue::string("1"));
    testsupport::ZetBuilder builder;
    builder.intGroup("I", 4);
    builder.stringGroup("S", 2);
    builder.intGroup("P", 2, true);
    builder.options(gameOptions(std::move(extra)));
    builder.imageFile("picture", "file-iar", "pictures.iar", 0);
    builder.code(sceneCode());
    return builder;
}

// The main window the save and load windows of the built-in style sheet need
// (800 x 600), as an option of sceneBuilder.
inline std::pair<std::string, OptionValue> saveWindowSizedMainWindow()
{
    return {"MainWindow", OptionValue::map({{"ClientWidth", OptionValue::integer(800)},
                                            {"ClientHeight", OptionValue::integer(600)}})};
}

// Every image the built-in style sheet names, each a small grey picture in
// "ui.iar" in the folder, so that the program's windows have their looks.
inline void addStyleSheetImages(testsupport::ZetBuilder& builder, const std::filesystem::path& folder)
{
    std::istringstream names(testsupport::readFile(std::string(RO2_SOURCE_ROOT) + "/data/wssl/images.txt"));
    testsupport::IarArchive archive;
    uint32_t number = 0;
    for (std::string name; std::getline(names, name);) {
        if (name.empty() || name[0] == '#')
            continue;
        builder.imageFile(name, "file-iar", "ui.iar", number++);
        archive.entries.push_back(testsupport::iarBitmap(0x01C, 4, 4, 12, std::vector<uint8_t>(48, 0x80)));
    }
    testsupport::writeFileBytes((folder / "ui.iar").string(), testsupport::writeIar(archive));
}

} // namespace assemblykit

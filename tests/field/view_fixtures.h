// Resources of the field view written by code: the sprite archive
// "img/actgame", the texture "texture/rainbow" and the models "mesh/cube",
// "mesh/sphere" and "mesh/exit_door" (a door quad on bone "door" that
// "DoorOpen" slides by two units along its x axis from time 0 to 1).
#pragma once

#include "tests/support/image_file_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vmd_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fieldfixtures {

// Sprite id i of the archive: 5 x 7 pixels (ids 1 and 2, the colon and the
// decimal point, 3 x 7) of one colour of its own; id 14 has its hot spot at
// (1, 2).
inline int spriteWidth(int id) { return id == 1 || id == 2 ? 3 : 5; }
constexpr int kSpriteHeight = 7;

inline testsupport::IarEntry spriteEntry(int id)
{
    const int w = spriteWidth(id);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * kSpriteHeight; ++i) {
        pixels.push_back(static_cast<uint8_t>(40 + 11 * id));
        pixels.push_back(static_cast<uint8_t>(220 - 9 * id));
        pixels.push_back(static_cast<uint8_t>(90 + 7 * id));
    }
    testsupport::IarEntry e = testsupport::iarBitmap(0x01C, w, kSpriteHeight, w * 3, pixels);
    if (id == 14) {
        e.originX = 1;
        e.originY = 2;
    }
    return e;
}

// count sprites 0 .. count - 1.
inline void writeSpriteArchive(const std::filesystem::path& folder, int count)
{
    testsupport::IarArchive archive;
    for (int id = 0; id < count; ++id)
        archive.entries.push_back(spriteEntry(id));
    const std::vector<uint8_t> bytes = testsupport::writeIar(archive);
    testsupport::writeFile(folder / "img/actgame.iar", std::string(bytes.begin(), bytes.end()));
}

inline void writeRainbowTexture(const std::filesystem::path& folder)
{
    testsupport::IarArchive archive;
    archive.entries.push_back(testsupport::iarBitmap(
        0x01C, 2, 2, 6, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
    const std::vector<uint8_t> bytes = testsupport::writeIar(archive);
    testsupport::writeFile(folder / "texture/rainbow.iar", std::string(bytes.begin(), bytes.end()));
}

// A quad of position and normal from (x0, y0) to (x1, y1) at z 0, drawn from
// both sides, on the bone "door" (id 10) when withBone.
inline std::string quadModel(float x0, float y0, float x1, float y1, bool withDoorAnimation)
{
    using namespace testsupport::vmdobj;
    testsupport::VmdBody vertices;
    const float corners[4][2] = {{x0, y1}, {x1, y1}, {x0, y0}, {x1, y0}};
    for (const auto& c : corners)
        vertices.f32(c[0]).f32(c[1]).f32(0).f32(0).f32(0).f32(-1);
    std::vector<testsupport::VmdNode> parts{
        vertexBuffer(2, 0x012, 24, 4, byteArray(3, vertices.bytes)),
        indexBuffer(4, 2, 12, byteArray(5, indices16({0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1}))),
        material(6, "paint"),
    };
    const uint32_t boneRef = withDoorAnimation ? 10u : testsupport::kVmdNone;
    if (withDoorAnimation)
        parts.push_back(bone(10, "door", nuvo::math::vecmath::Matrix4::identity(), testsupport::kVmdNone));
    parts.push_back(mesh(7, "quad", 2, 4, boneRef, {subset(8, 4, 0, 12, 0, 4, 6)}));
    std::vector<testsupport::VmdNode> top{version(9), model(1, boneRef, parts)};
    if (withDoorAnimation) {
        testsupport::vmdobj::VmdKeys slide;
        slide.translation = {{0, {0, 0, 0}}, {1, {2, 0, 0}}};
        top.push_back(animationSet(20, "DoorOpen", {animation(21, 10, slide)}));
    }
    return file(top).encode();
}

inline void writeModels(const std::filesystem::path& folder)
{
    testsupport::writeFile(folder / "mesh/cube.vmd", quadModel(0, 0, 1, 1, false));
    testsupport::writeFile(folder / "mesh/sphere.vmd", quadModel(-1, -1, 1, 1, false));
    testsupport::writeFile(folder / "mesh/exit_door.vmd", quadModel(-1, 0, 1, 2, true));
}

// Every resource the view loads, in one folder.
inline void writeViewResources(const std::filesystem::path& folder, int spriteCount = 16)
{
    writeSpriteArchive(folder, spriteCount);
    writeRainbowTexture(folder);
    writeModels(folder);
}

} // namespace fieldfixtures

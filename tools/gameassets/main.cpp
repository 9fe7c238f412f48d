// ro2gameassets: writes the stand-in assets of the action game. The first
// folder receives sysres/ (models, textures, sprites, stages); se.war goes
// into the second folder, or the first when there is none. The same bytes
// come out on every run.
#include "tools/gameassets/GameAssets.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        throw std::runtime_error("cannot make the folder " + path.parent_path().string() + ": " + error.message());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: ro2gameassets <program folder> [<folder of se.war>]\n");
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const fs::path soundFolder = argc == 3 ? fs::path(argv[2]) : out;
        gameassets::Files files;
        gameassets::addModels(files);
        gameassets::addTextures(files);
        gameassets::addSprites(files);
        gameassets::addFields(files);
        for (const auto& [path, bytes] : files)
            writeFile(out / path, bytes);
        writeFile(soundFolder / "se.war", gameassets::soundEffects());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ro2gameassets: %s\n", e.what());
        return 1;
    }
    return 0;
}

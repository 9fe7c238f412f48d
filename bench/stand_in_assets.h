// The action game's stand-in assets for the game benchmarks: written by
// their generator (RO2_GAMEASSETS_PROGRAM, set by bench/CMakeLists.txt) once
// per run into a temporary folder that every benchmark of the run reads.
#pragma once

#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace gamebench {

// Writes the generated assets below the folder; false when the generator
// fails.
inline bool writeAssets(const std::filesystem::path& folder)
{
    const std::string command = std::string("'") + RO2_GAMEASSETS_PROGRAM + "' '" + folder.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0;
}

// The folder holding the assets ("sysres/..."), written on the first call;
// empty when the generator failed.
inline const std::filesystem::path& standInAssets()
{
    static const testsupport::TempDir dir;
    static const bool written = writeAssets(dir.path());
    static const std::filesystem::path none;
    return written ? dir.path() : none;
}

} // namespace gamebench

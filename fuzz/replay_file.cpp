// Arbitrary bytes as a replay file, stage block included: read from memory and
// through the file reader, which agree; a file that reads encodes again to a
// file that reads to the same values.
#include "game/stage/ReplayFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Created once per process and named by the process id, so parallel fuzz processes use separate
// folders. At exit the folder and its contents are removed; the error_code keeps removal failures
// from throwing.
const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() /
                       ("ro2_fuzz_replay_" + std::to_string(static_cast<long long>(::getpid())));
        std::filesystem::create_directories(p);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ro2::ReplayHeader header;
    std::vector<uint32_t> words;
    std::optional<ro2::ReplayStageBlock> block;
    // The in-memory decode is the reference that the file reader must match.
    const bool decoded = ro2::decodeReplayFile(data, size, header, &words, &block);

    const std::string path = (folder() / "input.rep").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ro2::Ro2GameReplayData replay;
    const bool read = replay.read(path);
    if (read != decoded)
        std::abort();
    if (!read)
        return 0;
    // Beyond the success flag, the field number, words and stage block must match, and the word
    // count stays within kReplayMaxWords.
    if (replay.fieldNumber != header.fieldNumber || replay.frameWords != words || replay.stage != block ||
        words.size() > ro2::kReplayMaxWords)
        std::abort();

    // The re-encoded file must decode to the same words and block, and to the same dateTime and
    // randomSeed of the header.
    const std::vector<uint8_t> again = ro2::encodeReplayFile(header, words, block ? &*block : nullptr);
    ro2::ReplayHeader header2;
    std::vector<uint32_t> words2;
    std::optional<ro2::ReplayStageBlock> block2;
    if (!ro2::decodeReplayFile(again.data(), again.size(), header2, &words2, &block2) || words2 != words ||
        block2 != block || header2.dateTime != header.dateTime || header2.randomSeed != header.randomSeed)
        std::abort();
    return 0;
}

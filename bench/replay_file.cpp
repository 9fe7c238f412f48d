// A ten-minute replay (36000 frame words) written and read back through the
// replay file functions, beside one plain write of the same bytes to a
// temporary file and its rename, in the same run. The replay write is
// expected within 1.5 times the plain write's time; reading is shown beside.
#include "compat/windows.h"
#include "game/stage/ReplayFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kWords = 36000;

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("ro2_bench_replay_" + std::to_string(static_cast<long long>(::getpid())));
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

std::vector<uint32_t> words()
{
    std::vector<uint32_t> w(kWords);
    uint32_t x = 12345;
    for (uint32_t& v : w) {
        x = x * 1664525u + 1013904223u;
        v = (x >> 8) & 0x7FFFFFFu;
    }
    return w;
}

void BM_WriteReplay(benchmark::State& state)
{
    const std::vector<uint32_t> w = words();
    const std::string path = (folder() / "play.rep").string();
    for (auto _ : state) {
        std::filesystem::remove(path);
        if (!ro2::writeReplayFile(path, 7, 1236143167, 60000, true, 2, 0, 99, false, w))
            state.SkipWithError("the replay was not written");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(42 + 4 * kWords));
}
BENCHMARK(BM_WriteReplay);

// The floor: the same bytes in one write to a temporary file, then renamed,
// through the same platform calls.
void BM_PlainWriteAndRename(benchmark::State& state)
{
    ro2::ReplayHeader header;
    header.fieldNumber = 7;
    const std::vector<uint8_t> bytes = ro2::encodeReplayFile(header, words(), nullptr);
    const std::string path = (folder() / "plain.rep").string();
    const std::string temporary = path + ".tmp";
    for (auto _ : state) {
        std::filesystem::remove(path);
        HANDLE f = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            state.SkipWithError("no temporary file");
            break;
        }
        DWORD written = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
        MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainWriteAndRename);

void BM_ReadReplay(benchmark::State& state)
{
    const std::string path = (folder() / "read.rep").string();
    std::filesystem::remove(path);
    ro2::writeReplayFile(path, 7, 1236143167, 60000, true, 2, 0, 99, false, words());
    ro2::Ro2GameReplayData data;
    for (auto _ : state) {
        if (!data.read(path))
            state.SkipWithError("the replay was not read");
        benchmark::DoNotOptimize(data.frameWords.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(42 + 4 * kWords));
}
BENCHMARK(BM_ReadReplay);

} // namespace

// The input as a war archive: entries 0 to 7 opened, read and seeked.
#include "media/sound/WarFileReader.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Computed once per process; the process id keeps parallel fuzzing processes from sharing the
    // file.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("ro2-fuzz-war-" + std::to_string(getpid()) + ".war")).string();
    {
        // The inner scope closes the stream, so the file is complete before any reader opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<uint8_t> buffer(8191);
    // Tries entries 0 to 7 with a new reader each; any entry that fails to open is skipped.
    for (int32_t index = 0; index < 8; ++index) {
        nuvo::dsound::WarFileReader reader;
        if (!reader.open(path, index))
            continue;
        int32_t got = 0;
        int32_t length = reader.getLength();
        reader.getFormat();
        reader.getLoopEnd();
        reader.read(buffer.data(), 7, &got);
        // A length of 0x7FFFFFFF has no frame past it.
        const int32_t past = length < 0x7FFFFFFF ? length + 1 : length;
        // Seeks to the start, the middle, the end and one frame past it; for example, length 100
        // gives 0, 50, 100 and 101.
        for (int32_t frame : {0, length / 2, length, past}) {
            reader.seek(frame);
            reader.read(buffer.data(), 8191, &got);
            reader.tell();
        }
        // The 64-read cap bounds the loop even when isEnd never turns true.
        for (int i = 0; i < 64 && !reader.isEnd(); ++i)
            reader.read(buffer.data(), 8191, &got);
    }
    std::filesystem::remove(path);
    return 0;
}

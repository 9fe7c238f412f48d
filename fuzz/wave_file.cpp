// The input as a wave file read through the PCM, compressed and Ogg Vorbis readers: open,
// reads of odd sizes, seeks to the start, the middle, the end and past it.
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/OggFileReader.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/WaveReader.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string inputPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("ro2-fuzz-wave-" + std::to_string(getpid()) + ".wav")).string();
    return path;
}

void exercise(nuvo::dsound::WaveReader& reader)
{
    static const uint32_t kSizes[] = {1, 3, 4093, 65537};
    std::vector<uint8_t> buffer(65537);
    int32_t got = 0;
    int32_t length = reader.getLength();
    reader.getFormat();
    reader.isStreamPreferred();
    for (uint32_t size : kSizes) {
        reader.read(buffer.data(), size, &got);
        reader.tell();
        reader.isEnd();
    }
    // A length of 0x7FFFFFFF has no frame past it.
    const int32_t past = length < 0x7FFFFFFF ? length + 1 : length;
    for (int32_t frame : {0, length / 2, length, past, 0x7FFFFFFF}) {
        reader.seek(frame);
        reader.read(buffer.data(), 4093, &got);
        reader.tell();
    }
    for (int i = 0; i < 64 && !reader.isEnd(); ++i)
        reader.read(buffer.data(), 65537, &got);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = inputPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        nuvo::dsound::PlainWavFileReader plain;
        if (plain.open(path))
            exercise(plain);
    }
    {
        nuvo::dsound::AcmWavFileReader acm;
        if (acm.open(path))
            exercise(acm);
    }
    {
        nuvo::dsound::OggFileReader ogg;
        if (ogg.open(path))
            exercise(ogg);
    }
    std::filesystem::remove(path);
    return 0;
}

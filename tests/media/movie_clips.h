// MPEG-1 clips made by the ffmpeg program once per test run: frame n is the
// solid colour (40n, 80n, 120n) mod 256 at 25 frames per second, a key frame
// every 5 frames, with a 440 Hz mp2 tone.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace movie_test {

// Masking with 255 is mod 256 for non-negative n. Frame 7 gives (280, 560, 840) & 255 = (24, 48,
// 72).
inline void frameColour(int n, int& r, int& g, int& b)
{
    r = (40 * n) & 255;
    g = (80 * n) & 255;
    b = (120 * n) & 255;
}

class MovieClips {
public:
    // Built on the first call only, so ffmpeg runs once per process.
    static const MovieClips& get()
    {
        static MovieClips clips;
        return clips;
    }
    // Stays false when ffmpeg cannot run or when either clip fails to build.
    bool ok = false;
    std::string dir;
    std::string shortClip; // 64 x 48, 10 frames (0.4 s)
    std::string longClip;  // 64 x 48, 50 frames (2 s)

private:
    // The directory is named after the process id, so parallel test processes write to separate
    // directories.
    MovieClips()
    {
        if (std::system("ffmpeg -version > /dev/null 2>&1") != 0)
            return;
        auto path = std::filesystem::temp_directory_path() / ("ro2_movie_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        dir = path.string();
        ok = make(path, 10, "short.mpg", shortClip) && make(path, 50, "long.mpg", longClip);
    }
    // Writes raw RGB24 frames, each of 48 identical 192-byte rows (9216 bytes a frame), then
    // encodes them. out is set before encoding, even if encoding fails.
    static bool make(const std::filesystem::path& dir, int frames, const char* name, std::string& out)
    {
        const int w = 64;
        const int h = 48;
        auto raw = dir / (std::string(name) + ".rgb");
        {
            std::ofstream file(raw, std::ios::binary);
            std::vector<char> row(static_cast<size_t>(w) * 3);
            for (int n = 0; n < frames; ++n) {
                int r, g, b;
                frameColour(n, r, g, b);
                for (int x = 0; x < w; ++x) {
                    row[static_cast<size_t>(x) * 3] = static_cast<char>(r);
                    row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(g);
                    row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(b);
                }
                for (int y = 0; y < h; ++y)
                    file.write(row.data(), static_cast<std::streamsize>(row.size()));
            }
        }
        out = (dir / name).string();
        // -shortest cuts the endless sine tone to the video's length, and -g 5 puts a key frame
        // every 5 frames.
        std::string command = "ffmpeg -y -loglevel error -f rawvideo -pix_fmt rgb24 -s 64x48 -r 25 -i " +
                              raw.string() +
                              " -f lavfi -i sine=frequency=440:sample_rate=44100 -shortest -c:v mpeg1video -q:v 2 "
                              "-g 5 -c:a mp2 -f mpeg " + out;
        bool made = std::system(command.c_str()) == 0;
        // The raw file is removed whether or not encoding succeeded.
        std::filesystem::remove(raw);
        return made;
    }
};

} // namespace movie_test

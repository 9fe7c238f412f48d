// The movie clips the tests play, made once per test run by the CTest fixture
// "movie_clips" (cmake/MakeMovieClips.cmake). Frame n of every clip is the
// solid colour (40n, 80n, 120n) mod 256 at 25 frames per second, a key frame
// every 5 frames; the sound is a 440 Hz tone.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline void movieFrameColour(int n, int& r, int& g, int& b)
{
    r = (40 * n) & 255;
    g = (80 * n) & 255;
    b = (120 * n) & 255;
}

struct MovieClips {
    bool ok = false;
    std::string mpeg;   // MPEG-1 system stream, 64 x 48, 10 frames (0.4 s), 440 Hz mp2
    std::string silent; // the same without sound
    std::string longer; // MPEG-1 system stream, 64 x 48, 50 frames (2 s), 440 Hz mp2
    std::string large;  // 640 x 480, 50 frames (2 s)
    std::string odd;    // 322 x 240, 10 frames
    std::string avi;    // MPEG-4 part 2 and PCM, 64 x 48, 10 frames
    std::string mov;    // MJPEG and PCM, 64 x 48, 10 frames
    std::string ima;    // MPEG-4 part 2 and IMA ADPCM, 64 x 48, 25 frames (1 s)
    std::string msadpcm; // MPEG-4 part 2 and Microsoft ADPCM, 64 x 48, 25 frames (1 s)
    std::string small;  // the silent clip at 48 x 32
    std::string big;    // the silent clip at 96 x 64
    std::string soundOnly; // PCM sound of 0.4 s in an AVI, no picture

    static const MovieClips& get()
    {
        static const MovieClips clips = [] {
            MovieClips c;
            std::filesystem::path dir = RO2_TEST_CLIPS;
            // Outside CTest (a test binary run by hand) the clips are made here,
            // and again where a clip added since is missing.
            if (!std::filesystem::exists(dir / "clips.ok") || !std::filesystem::exists(dir / "sound_only.avi"))
                [[maybe_unused]] int made = std::system(RO2_MAKE_CLIPS_COMMAND " > /dev/null");
            c.ok = std::filesystem::exists(dir / "clips.ok") && std::filesystem::exists(dir / "sound_only.avi");
            c.mpeg = (dir / "clip.mpg").string();
            c.silent = (dir / "clip_silent.mpg").string();
            c.longer = (dir / "long.mpg").string();
            c.large = (dir / "large.mpg").string();
            c.odd = (dir / "odd.mpg").string();
            c.avi = (dir / "clip.avi").string();
            c.mov = (dir / "clip.mov").string();
            c.ima = (dir / "ima.avi").string();
            c.msadpcm = (dir / "msadpcm.avi").string();
            c.small = (dir / "small.mpg").string();
            c.big = (dir / "big.mpg").string();
            c.soundOnly = (dir / "sound_only.avi").string();
            return c;
        }();
        return clips;
    }
};

} // namespace testsupport

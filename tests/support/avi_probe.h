// Reads movies back with Debian's ffprobe and ffmpeg, for the movie-writing tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// Runs a shell command and returns everything it wrote to standard output, read in 64 KiB chunks
// until end of stream. A failed popen gives an empty string, and the exit status is not reported.
inline std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

struct MovieProbe {
    // Stays -1 when ffprobe printed no frame count, for example when the file could not be read.
    int frames = -1;
    int width = 0;
    int height = 0;
    std::string rate;  // "60/1"
    std::string codec; // ffprobe's codec name
};

// -count_frames makes ffprobe decode the stream, so nb_read_frames is the counted total. Output is
// one key=value per line; lines without '=' and unknown keys are skipped. The path goes inside
// single quotes for the shell.
inline MovieProbe probeMovie(const std::string& path)
{
    MovieProbe p;
    const std::string out = runCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames,width,height,r_frame_rate,codec_name -of default=nw=1 '" +
        path + "' 2>/dev/null");
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "nb_read_frames")
            p.frames = std::atoi(value.c_str());
        else if (key == "width")
            p.width = std::atoi(value.c_str());
        else if (key == "height")
            p.height = std::atoi(value.c_str());
        else if (key == "r_frame_rate")
            p.rate = value;
        else if (key == "codec_name")
            p.codec = value;
    }
    return p;
}

// The first frame as RGB bytes, top row first (empty when it cannot be decoded).
inline std::vector<unsigned char> decodeFirstFrame(const std::string& path)
{
    // rgb24 gives 3 bytes per pixel, so a decoded frame holds width * height * 3 bytes. Error
    // output is discarded.
    const std::string out =
        runCommand("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return std::vector<unsigned char>(out.begin(), out.end());
}

} // namespace testsupport

// Shared by the image-reader fuzz targets: draws a decoded image onto RGB and
// ARGB images, and gives one scratch file per process for the file readers.
#pragma once

#include "image/ImageMemory.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

// -v, with the one value that has no negative (an origin of -2^31 read from a
// file) taken to the largest int.
inline int negated(int v) { return v == INT_MIN ? INT_MAX : -v; }

inline void drawAll(const nuvo::image::ImagePtr& img)
{
    if (!img) {
        return;
    }
    static auto rgb = nuvo::image::createImageBRGB(64, 64);
    static auto argb = nuvo::image::createImageBARGB(64, 64, true);
    for (nuvo::image::Image* dst : {static_cast<nuvo::image::Image*>(rgb.get()),
                                    static_cast<nuvo::image::Image*>(argb.get())}) {
        dst->draw(img.get(), 3, 3, negated(img->originX), negated(img->originY), img->width, img->height);
        dst->drawWithOpacity(img.get(), -2, 1, 0, 0, 70, 70, 100);
        dst->drawAt(img.get(), 10, 10);
    }
}

// One scratch file per process, removed at exit.
struct ScratchFile {
    std::string path;
    ScratchFile()
    {
        char name[] = "/tmp/ro2fuzzXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            path = name;
        }
    }
    ~ScratchFile()
    {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
};

inline std::string tempPath()
{
    static ScratchFile file;
    return file.path;
}



// Writes the input to the scratch file; false when there is none.
inline bool writeScratchFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

} // namespace fuzzsupport

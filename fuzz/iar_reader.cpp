// Input as a IAR resource and as a file: every index decoded and drawn onto
// RGB and ARGB images.
#include "compat/testing/resources.h"
#include "image/ImageMemory.h"
#include "image/IarReader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void drawAll(const nuvo::image::ImagePtr& img)
{
    if (!img) {
        return;
    }
    static auto rgb = nuvo::image::createImageBRGB(64, 64);
    static auto argb = nuvo::image::createImageBARGB(64, 64, true);
    for (nuvo::image::Image* dst : {static_cast<nuvo::image::Image*>(rgb.get()),
                                    static_cast<nuvo::image::Image*>(argb.get())}) {
        dst->draw(img.get(), 3, 3, -img->originX, -img->originY, img->width, img->height);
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

std::string tempPath()
{
    static ScratchFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    {
        compat::testing::ScopedResource res("IAR", "FUZZ", bytes);
        for (int i = 0; i < 40; ++i) {
            drawAll(nuvo::image::readIarImageResource("FUZZ", nullptr, i));
        }
    }
    const std::string path = tempPath();
    if (FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        (void)nuvo::image::countIarImageFile(path.c_str());
        for (int i = 0; i < 40; ++i) {
            drawAll(nuvo::image::readIarImageFile(path.c_str(), i));
        }
    }
    return 0;
}

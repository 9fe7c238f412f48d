// Input as a PXG resource and as a file: every index decoded and drawn onto
// RGB and ARGB images.
#include "compat/testing/resources.h"
#include "fuzz/image_fuzz_support.h"
#include "image/PxgReader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    {
        compat::testing::ScopedResource res("PXG", "FUZZ", bytes);
        for (int i = 0; i < 40; ++i) {
            fuzzsupport::drawAll(nuvo::image::readPxgImageResource("FUZZ", nullptr, i));
        }
    }
    const std::string path = fuzzsupport::tempPath();
    if (fuzzsupport::writeScratchFile(path, data, size)) {
        for (int i = 0; i < 40; ++i) {
            fuzzsupport::drawAll(nuvo::image::readPxgImageFile(path.c_str(), i));
        }
    }
    return 0;
}

// Input as a IAR resource and as a file: every index decoded and drawn onto
// RGB and ARGB images.
#include "compat/testing/resources.h"
#include "fuzz/image_fuzz_support.h"
#include "image/IarReader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    {
        compat::testing::ScopedResource res("IAR", "FUZZ", bytes);
        for (int i = 0; i < 40; ++i) {
            fuzzsupport::drawAll(nuvo::image::readIarImageResource("FUZZ", nullptr, i));
        }
    }
    const std::string path = fuzzsupport::tempPath();
    if (fuzzsupport::writeScratchFile(path, data, size)) {
        (void)nuvo::image::countIarImageFile(path.c_str());
        for (int i = 0; i < 40; ++i) {
            fuzzsupport::drawAll(nuvo::image::readIarImageFile(path.c_str(), i));
        }
    }
    return 0;
}

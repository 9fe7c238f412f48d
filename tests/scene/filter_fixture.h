// Images, a small scenario with image resources and a decoder that counts its
// loads, shared by the filter and filter-sequence tests.
#pragma once

#include "image/ImageMemory.h"
#include "scene/ImageResource.h"
#include "tests/support/ScriptRig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace scenetest {

// A 32-bit image with alpha of random pixels and the given origin.
inline boost::shared_ptr<nuvo::image::ImageBARGB> randomArgb(int w, int h, int originX = 0, int originY = 0,
                                                             uint32_t seed = 1)
{
    auto image = nuvo::image::createImageBARGB(w, h, false);
    image->originX = originX;
    image->originY = originY;
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image->getPixelAddress(0, y);
        for (int x = 0; x < w * 4; ++x)
            p[x] = uint8_t(rng());
    }
    return image;
}

// An empty destination of the extent (origin, size), filled with a marker.
inline boost::shared_ptr<nuvo::image::ImageBARGB> marked(int w, int h, int originX, int originY,
                                                         uint32_t marker = 0xDEADBEEF)
{
    auto image = nuvo::image::createImageBARGB(w, h, false);
    image->originX = originX;
    image->originY = originY;
    image->fillRectReplace(-originX, -originY, w, h, marker);
    return image;
}

// Whether two images have equal fields and pixels; names the first difference.
inline ::testing::AssertionResult samePixels(const nuvo::image::Image& a, const nuvo::image::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.originX != b.originX || a.originY != b.originY)
        return ::testing::AssertionFailure() << "extent (" << a.originX << ", " << a.originY << ", " << a.width
                                             << ", " << a.height << ") vs (" << b.originX << ", " << b.originY
                                             << ", " << b.width << ", " << b.height << ")";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.getPixel(x - a.originX, y - a.originY) != b.getPixel(x - b.originX, y - b.originY) ||
                a.getAlpha(x - a.originX, y - a.originY) != b.getAlpha(x - b.originX, y - b.originY))
                return ::testing::AssertionFailure()
                       << "pixel (" << x - a.originX << ", " << y - a.originY << "): " << std::hex
                       << a.getPixel(x - a.originX, y - a.originY) << " alpha "
                       << a.getAlpha(x - a.originX, y - a.originY) << " vs " << b.getPixel(x - b.originX, y - b.originY)
                       << " alpha " << b.getAlpha(x - b.originX, y - b.originY);
    return ::testing::AssertionSuccess();
}

// Resources: 0 "mask" (an 8-bit 16 x 16 ramp), 1 "blend" (a 32-bit 40 x 30
// image at origin (-10, 5)), 2 "missing" (cannot be decoded).
struct ImageScenario {
    static inline int decodes = 0;

    static nuvo::image::ImagePtr decode(const std::string& path, int, bool)
    {
        ++decodes;
        if (path.find("mask") != std::string::npos) {
            auto mask = nuvo::image::createImageBS(16, 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    *mask->getPixelAddress(x, y) = uint8_t(x * 16 + y);
            return mask;
        }
        if (path.find("blend") != std::string::npos)
            return randomArgb(40, 30, -10, 5, 77);
        return {};
    }

    static testsupport::ZetBuilder builder()
    {
        testsupport::ZetBuilder b;
        b.intGroup("i", 4);
        b.imageFile("mask", "file-pxg", "mask.pxg", 0);
        b.imageFile("blend", "file-pxg", "blend.pxg", 0);
        b.imageFile("missing", "file-pxg", "missing.pxg", 0);
        b.code(std::string(8, '\0'));
        return b;
    }

    ImageScenario() : rig(builder())
    {
        decodes = 0;
        qel::setImageFileDecoder(&decode);
    }
    ~ImageScenario() { qel::setImageFileDecoder(nullptr); }

    testsupport::ScriptRig rig;
};

} // namespace scenetest

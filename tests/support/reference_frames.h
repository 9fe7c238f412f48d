// Whole frames compared with stored references: a picture box-averaged to
// 200 x 150, equal to its reference when 99 % of the pixels differ by at
// most 16 in every channel. The references are binary PPM files kept beside
// their tests; with the test's rewrite variable set to 1 they are written
// anew instead (look at them before committing them). A frame that does not
// match is kept in the temporary folder as <name>.seen.ppm, and a rewritten
// one at full size as <name>.full.ppm.
#pragma once

#include "image/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

constexpr int kReferenceWidth = 200;
constexpr int kReferenceHeight = 150;
constexpr int kReferenceTolerance = 16;
constexpr double kReferenceShare = 0.99;

// A part of a picture, in its pixels.
struct PictureRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A small RGB picture, rows top to bottom.
struct BoxFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The mean of each box of the picture (whole boxes only).
BoxFrame boxAverage(const nuvo::image::Image& image, int width = kReferenceWidth, int height = kReferenceHeight);
// The same over a region inside the picture.
BoxFrame boxAverage(const nuvo::image::Image& image, const PictureRegion& region, int width, int height);
bool writePpm(const std::filesystem::path& path, const BoxFrame& frame);
// False for anything but a P6 file of 8-bit samples and the expected size.
bool readPpm(const std::filesystem::path& path, BoxFrame& frame, int width = kReferenceWidth,
             int height = kReferenceHeight);
// The share of pixels whose channels all differ by at most the tolerance;
// 0 for frames of different sizes.
double shareAlike(const BoxFrame& a, const BoxFrame& b, int tolerance = kReferenceTolerance);

// The picture against the reference file, or the reference rewritten when
// the environment variable rewriteVariable is "1".
::testing::AssertionResult matchesReference(const nuvo::image::Image& picture,
                                            const std::filesystem::path& reference, const char* rewriteVariable);
// The same for a region of the picture: a region of 200 x 150 pixels is
// compared pixel for pixel, so that a small thing in a large frame counts,
// the more so with a larger required share.
::testing::AssertionResult matchesReference(const nuvo::image::Image& picture, const PictureRegion& region,
                                            const std::filesystem::path& reference, const char* rewriteVariable,
                                            double requiredShare = kReferenceShare);

} // namespace testsupport

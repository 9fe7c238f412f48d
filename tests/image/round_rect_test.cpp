// Rounded rectangles and frames walk only the rows and columns the clip
// shows; the pixels they give are those of the whole-table model in
// tests/support.
#include "image/ImageMemory.h"
#include "image/RoundRect.h"
#include "tests/support/image_kit.h"
#include "tests/support/round_rect_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace nuvo::image;
using testsupport::randomInt;

namespace {

ImagePtr makeTarget(bool alpha, int w, int h, std::mt19937& rng)
{
    // Fills only the w * bytesPerPixel bytes of each row with random values. Which of the two
    // bitmap classes is made depends on alpha.
    ImagePtr img = alpha ? ImagePtr(createImageBARGB(w, h, true)) : ImagePtr(createImageBRGB(w, h));
    for (int y = 0; y < h; ++y) {
        uint8_t* p = img->getPixelAddress(0, y);
        for (int i = 0; i < w * img->getBytesPerPixel(); ++i) {
            p[i] = static_cast<uint8_t>(rng());
        }
    }
    return img;
}

ImagePtr copyOf(const Image& img)
{
    // Origin and clip are set on the copy explicitly, so both images draw under the same geometry.
    ImagePtr c = img.clone();
    c->originX = img.originX;
    c->originY = img.originY;
    c->clipRect = img.clipRect;
    return c;
}

// The first pixel where the two images differ, or "" when they agree.
std::string firstDifference(const Image& a, const Image& b, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    // A negative x1 selects the whole image; y1 is taken only in that case.
    if (x1 < 0) {
        x1 = a.width;
        y1 = a.height;
    }
    // Only bytesPerPixel bytes per pixel are compared, scanning row by row, so any row padding is
    // ignored.
    const int bpp = a.getBytesPerPixel();
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (std::memcmp(a.getPixelAddress(x, y), b.getPixelAddress(x, y), size_t(bpp)) != 0) {
                std::ostringstream s;
                s << "pixel " << x << ", " << y;
                return s.str();
            }
        }
    }
    return "";
}

// Eight colours passed unchanged to both frame implementations.
const uint32_t kFrameColours[8] = {0x80112233, 0xFF445566, 0x40778899, 0xC0AABBCC,
                                   0x01DDEEFF, 0xFF102030, 0x7F405060, 0xFE708090};

} // namespace

TEST(RoundRect, CornerCellsAsTheFormulasGiveThem)
{
    std::vector<int> radii;
    // Radii -1..70 plus four large ones. A negative radius must also give the same cell list as
    // the model.
    for (int r = -1; r <= 70; ++r) {
        radii.push_back(r);
    }
    for (int r : {255, 1000, 4097, 40000}) {
        radii.push_back(r);
    }
    for (int r : radii) {
        std::vector<CornerCell> got, want;
        buildCornerCoverage(r, got);
        testsupport::ref::buildCornerCoverage(r, want);
        ASSERT_EQ(got.size(), want.size()) << "radius " << r;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].x, want[i].x) << "radius " << r << " cell " << i;
            ASSERT_EQ(got[i].y, want[i].y) << "radius " << r << " cell " << i;
            // Coverage is compared with memcmp, so each float must match the model to the bit, not
            // just compare equal.
            ASSERT_EQ(std::memcmp(&got[i].coverage, &want[i].coverage, sizeof(float)), 0)
                << "radius " << r << " cell " << i;
        }
    }
}

// Random rectangles, radii, line widths, colours, clips and origins on both
// bitmap classes: the same pixels as the model, to the last bit.
TEST(RoundRect, FillAndFrameMatchTheModelUnderAnyClip)
{
    // Fixed seed. Even rounds draw on the alpha bitmap and odd rounds on the plain one.
    std::mt19937 rng(95);
    for (int round = 0; round < 1500; ++round) {
        const bool alpha = round % 2 == 0;
        const int tw = randomInt(rng, 1, 28), th = randomInt(rng, 1, 28);
        ImagePtr target = makeTarget(alpha, tw, th, rng);
        target->originX = randomInt(rng, -4, 4);
        target->originY = randomInt(rng, -4, 4);
        // Two rounds in three narrow the clip. Its width or height may be 0, which must draw
        // nothing.
        if (randomInt(rng, 0, 2) != 0) {
            const int cx = randomInt(rng, 0, tw - 1), cy = randomInt(rng, 0, th - 1);
            target->clipRect = nuvo::math::Rect(cx, cy, randomInt(rng, 0, tw - cx), randomInt(rng, 0, th - cy));
        }
        const int x = randomInt(rng, -10, 24), y = randomInt(rng, -10, 24);
        // Negative sizes, radii and line widths are included, so degenerate input must match the
        // model as well.
        const int w = randomInt(rng, -3, 34), h = randomInt(rng, -3, 34);
        const int radius = randomInt(rng, -2, 22), lineWidth = randomInt(rng, -1, 9);
        const uint32_t colour = static_cast<uint32_t>(rng());
        std::ostringstream what;
        what << "round " << round << ": " << x << ", " << y << ", " << w << " x " << h << ", radius " << radius
             << ", line " << lineWidth;

        ImagePtr want = copyOf(*target), got = copyOf(*target);
        testsupport::ref::fillRoundRect(*want, x, y, w, h, radius, colour);
        fillRoundRect(*got, x, y, w, h, radius, colour);
        ASSERT_EQ(firstDifference(*got, *want), "") << "fill, " << what.str();

        // The frame is drawn over the filled result, so this comparison also depends on the fill
        // having matched.
        testsupport::ref::drawRoundRectFrame(*want, x, y, w, h, radius, lineWidth, kFrameColours);
        drawRoundRectFrame(*got, x, y, w, h, radius, lineWidth, kFrameColours);
        ASSERT_EQ(firstDifference(*got, *want), "") << "frame, " << what.str();
    }
}

// A window of a large shape, drawn into a small image whose origin puts the
// window over the image, shows the pixels of the whole picture.
TEST(RoundRect, WindowsOfALargeShapeMatchTheWholePicture)
{
    std::mt19937 rng(1);
    // The whole 900 x 700 picture is drawn once by the model over random pixels; background keeps
    // the untouched pixels.
    ImagePtr whole = makeTarget(true, 900, 700, rng);
    const ImagePtr background = copyOf(*whole);
    testsupport::ref::fillRoundRect(*whole, 10, 20, 880, 660, 300, 0xC0336699);
    testsupport::ref::drawRoundRectFrame(*whole, 10, 20, 880, 660, 320, 40, kFrameColours);
    // Window origins include corners, edges and interior points; every 37 x 29 window lies inside
    // the picture.
    const int windows[][2] = {{0, 0}, {13, 22}, {40, 300}, {290, 25}, {850, 640}, {700, 100}, {500, 500}, {860, 2}};
    for (const auto& wnd : windows) {
        const int wx = wnd[0], wy = wnd[1];
        ImagePtr part = createImageBARGB(37, 29, true);
        for (int y = 0; y < 29; ++y) {
            // 37 * 4 bytes: each pixel of the alpha bitmap takes four bytes.
            std::memcpy(part->getPixelAddress(0, y), background->getPixelAddress(wx, wy + y), 37 * 4);
        }
        // A negative origin shifts drawing so that picture point (wx, wy) lands on pixel (0, 0) of
        // part.
        part->originX = -wx;
        part->originY = -wy;
        // The real implementation draws the whole shape here; only the rows and columns inside
        // part may be touched.
        fillRoundRect(*part, 10, 20, 880, 660, 300, 0xC0336699);
        drawRoundRectFrame(*part, 10, 20, 880, 660, 320, 40, kFrameColours);
        for (int y = 0; y < 29; ++y) {
            ASSERT_EQ(std::memcmp(part->getPixelAddress(0, y), whole->getPixelAddress(wx, wy + y), 37 * 4), 0)
                << "window at " << wx << ", " << wy << ", row " << y;
        }
    }
}

/*
 * Tests crossfadeAlphaRegions, which splits a destination rectangle into parts covered by source
 * A, by source B, by both or by neither, and treats each part differently. Two cases check real
 * pixels at t = 0, one on an ARGB and one on an RGB destination. A mock subclass records, in order
 * and with their arguments, the per-part calls to crossfadeAlpha, copyWithAlpha and
 * fillRectReplace.
 */
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

using namespace nuvo::image;

namespace {

// Reads all four bytes of the pixel as a little-endian word, alpha in the top byte.
uint32_t argbAt(const Image& img, int x, int y)
{
    const uint8_t* p = img.getPixelAddress(x, y);
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

TEST(CrossfadeAlphaRegions, OnlyALeftHalfAtTZero)
{
    auto dst = createImageBARGB(8, 4, true);
    dst->fillRectReplace(0, 0, 8, 4, 0x80123456);
    auto a = createImageBARGB(4, 4, true);
    a->fillRectReplace(0, 0, 4, 4, 0x40ABCDEF);
    auto b = createImageBARGB(8, 4, true);
    b->fillRectReplace(0, 0, 8, 4, 0xFF00FF00);
    // At t = 0, columns 0..3 take A's pixels unchanged, and columns 4..7, covered only by B, end
    // up 0.
    dst->crossfadeAlphaRegions(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 8, 4, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // copyWithAlpha(255) keeps the source alpha; B does not take part at t = 0.
            EXPECT_EQ(argbAt(*dst, x, y), x < 4 ? 0x40ABCDEFu : 0u) << x << "," << y;
        }
    }
}

TEST(CrossfadeAlphaRegions, OnARgbDestinationOnlyTheClearingHappens)
{
    auto dst = createImageBRGB(8, 2);
    dst->fillRectOpaque(0, 0, 8, 2, 0xFFFFFF);
    auto a = createImageBARGB(4, 2, true);
    a->fillRectReplace(0, 0, 4, 2, 0xFF123456);
    // B is null and the destination is RGB. Columns 0..3 under A keep their white, and only the
    // columns outside A are set to 0.
    dst->crossfadeAlphaRegions(a.get(), nullptr, 0, 0, 0, 0, 0, 0, 8, 2, 0);
    for (int x = 0; x < 8; ++x) {
        const uint8_t* p = dst->getPixelAddress(x, 1);
        EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, x < 4 ? 0xFFFFFF : 0) << x;
    }
}

// Records the calls that go through the slots.
class RecordingImage : public ImageBARGB {
public:
    // Builds the base image over its own 16 × 16 buffer with a 64-byte pitch and 4 bytes per
    // pixel. The three mocked virtual methods take the place of the real per-part operations, so
    // the test matches calls instead of pixels.
    RecordingImage() : ImageBARGB(nullptr, storage, 16, 16, 0, 0, 64, 4) {}
    MOCK_METHOD(void, crossfadeAlpha,
                (const Image*, const Image*, int, int, int, int, int, int, int, int, int), (override));
    MOCK_METHOD(void, copyWithAlpha, (const Image*, int, int, int, int, int, int, int), (override));
    MOCK_METHOD(void, fillRectReplace, (int, int, int, int, uint32_t), (override));
    uint8_t storage[16 * 64] = {};
};

TEST(CrossfadeAlphaRegions, OverlappingSourcesSplitIntoCells)
{
    using ::testing::_;
    auto a = createImageBARGB(6, 6, true);
    auto b = createImageBARGB(6, 6, true);
    b->originX = 2; // B's point (0, 0) is its pixel (2, 0): it covers destination columns 0..3
    RecordingImage dst;
    // The destination origin is 1 in y, yet the expected calls use y 0: each part receives the
    // same coordinates as the crossfadeAlphaRegions call itself.
    dst.originY = 1;
    // Destination rectangle: pixels (0..9) x (1..6).
    // A: pixels (0..5) x (1..6). B with bx = 0: source pixels 2..5 -> destination 0..3.
    ::testing::InSequence order;
    // Cells: x edges {0, 4, 6, 10}... A covers [0, 6), B covers [0, 4).
    EXPECT_CALL(dst, crossfadeAlpha(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 4, 6, 100));
    // The cell [0, 4) has both sources and goes to crossfadeAlpha with t = 100. The cell [4, 6)
    // has only A, which is copied with alpha 255 - 100 = 155.
    EXPECT_CALL(dst, copyWithAlpha(a.get(), 4, 0, 4, 0, 2, 6, 155));
    // The band right of the box.
    EXPECT_CALL(dst, fillRectReplace(6, 0, 4, 6, 0u));
    // InSequence makes any reordering fail, and a call that matches no expectation fails as well.
    dst.crossfadeAlphaRegions(a.get(), b.get(), 0, 0, 0, 0, 0, 0, 10, 6, 100);
}

TEST(CrossfadeAlphaRegions, NeitherSourceClearsEverything)
{
    RecordingImage dst;
    auto a = createImageBARGB(2, 2, true);
    // A is read from (10, 10), outside its 2 × 2 pixels, so no part of the 3 × 4 rectangle has a
    // source. The whole rectangle is cleared in one call at (1, 2).
    EXPECT_CALL(dst, fillRectReplace(1, 2, 3, 4, 0u));
    dst.crossfadeAlphaRegions(a.get(), nullptr, 1, 2, 10, 10, 0, 0, 3, 4, 50);
    // t = 255 drops A.
    EXPECT_CALL(dst, fillRectReplace(0, 0, 2, 2, 0u));
    dst.crossfadeAlphaRegions(a.get(), nullptr, 0, 0, 0, 0, 0, 0, 2, 2, 255);
}

} // namespace

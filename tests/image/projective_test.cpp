// Projective drawing: the dispatcher's stated cases, the span walk (row
// rejection on w, sampling), the equivalence with blendBlit where every
// centre maps onto a centre, and random perspective draws against the
// reference model.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/raster/ProjectiveDraw.h"
#include "platform/math/Matrix3.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"
#include "tests/support/projective_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace nuvo::image;
using namespace testsupport::blendref;
using nuvo::math::vecmath::Matrix3;

// The four destination/source layouts. The differential test picks one with rng() % 4, so the
// count must stay four, and each entry sizes its buffers through srcBytes and dstBytes.
const Pair kPairs[] = {Pair::RgbFromRgb, Pair::RgbFromArgb, Pair::ArgbFromRgb, Pair::ArgbFromArgb};
// Fourteen modes, indexed with rng() % 14 in the differential test. With the four pairs, two
// opacity classes and two sampling flags they give the 4 × 14 × 2 × 2 = 224 cells that test
// expects to reach. Modes 13, 19, 21 and -1 are absent; CallsThatDrawNothing expects them to leave
// the destination unchanged.
const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};

// Wraps caller-owned pixels in an image, and the tests read every draw's result back from the same
// memory. A bpp of 3 gives ImageBRGB; any other value gives ImageBARGB with 4 bytes per pixel.
std::unique_ptr<ImageBitmap> imageOver(uint8_t* pixels, int32_t w, int32_t h, int32_t pitch, int32_t bpp,
                                       int32_t originX = 0, int32_t originY = 0)
{
    if (bpp == 3)
        return std::make_unique<ImageBRGB>(nullptr, pixels, w, h, originX, originY, pitch, 3);
    return std::make_unique<ImageBARGB>(nullptr, pixels, w, h, originX, originY, pitch, 4);
}

// Takes the geometry and pitch from the buffer itself, so the image and the buffer's byte
// comparisons cover the same rows.
std::unique_ptr<ImageBitmap> imageOver(GuardedBuffer& b, int32_t originX = 0, int32_t originY = 0)
{
    return imageOver(b.pixels(), b.width(), b.height(), b.pitch(), b.bpp(), originX, originY);
}

// A source image in an allocation of exactly its pixels, so that a read past
// any edge leaves the allocation.
struct ExactSource {
    // Roughly one byte in five (rng() % 5 == 0) comes from specialValue, and the rest are uniform
    // random bytes. The pitch is w * bpp with no slack, so the block ends at the last pixel of the
    // last row, and any read past the right or bottom edge falls outside the allocation.
    ExactSource(int32_t w, int32_t h, int32_t bpp, std::mt19937_64& rng, int32_t originX = 0, int32_t originY = 0)
        : width(w), height(h), bytes(bpp), memory(new uint8_t[size_t(w) * h * bpp])
    {
        for (size_t i = 0; i < size_t(w) * h * bpp; ++i)
            memory[i] = uint8_t(rng() % 5 == 0 ? specialValue(rng) : rng());
        image = imageOver(memory.get(), w, h, w * bpp, bpp, originX, originY);
    }
    // Describes the same memory to the reference model. The clip covers the whole image, so the
    // reference's source reads are bounded only by its size. The origin is read back from the
    // image, so it matches what the constructor received.
    RefSurface surface() const
    {
        RefSurface s;
        s.pixels = memory.get();
        s.width = width;
        s.height = height;
        s.pitch = width * bytes;
        s.bpp = bytes;
        s.originX = image->originX;
        s.originY = image->originY;
        s.clipW = width;
        s.clipH = height;
        return s;
    }
    int32_t width, height, bytes;
    std::unique_ptr<uint8_t[]> memory;
    std::unique_ptr<ImageBitmap> image;
};

// Twice the identity: a point (x, y, 1) maps to (2x, 2y, 2), and the divide by w returns it to (x,
// y). The centre-to-centre and origin tests rely on this mapping every pixel onto itself while w
// is not 1.
Matrix3 scaled2()
{
    return Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 2);
}

// ---------------------------------------------------------------------------
// Dispatcher cases.

TEST(ProjectiveDispatch, HalfSizeDrawsTheMappedQuadOnly)
{
    std::mt19937_64 rng(1);
    for (bool smooth : {false, true}) {
        GuardedBuffer dst(6, 6, 3, 2);
        // The destination starts at 0x11 and every source byte lies in 200..249, so a changed
        // first byte marks a drawn pixel.
        std::fill(dst.bytes().begin(), dst.bytes().end(), 0x11);
        GuardedBuffer srcBuf(4, 4, 3, 0);
        for (auto& b : srcBuf.bytes())
            b = uint8_t(200 + rng() % 50);
        auto d = imageOver(dst);
        auto s = imageOver(srcBuf);
        // With w = 2 the 4 × 4 source shrinks by half: the corner (4, 4) becomes (4, 4, 2) and
        // then (2, 2), so only the 2 × 2 quad at the top left may change.
        d->blendProjective(s.get(), Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 2), 0, 0, 4, 4, 255, 0, smooth);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(dst.pixelAt(x, y)[0] != 0x11, x < 2 && y < 2) << x << "," << y << " smooth " << smooth;
    }
}

TEST(ProjectiveDispatch, SourceRectangleIsClippedBeforeMapping)
{
    std::mt19937_64 rng(2);
    ExactSource src(16, 16, 4, rng);
    const Matrix3 m(0.9f, 0.2f, 0.01f, -0.1f, 1.1f, 0.02f, 2, 1, 1.25f);
    for (bool smooth : {false, true}) {
        GuardedBuffer a(20, 20, 3, 1);
        a.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        GuardedBuffer b = a;
        // Asking for -10..10 on a 16 × 16 source clips to 0..10, so this draw must match the one
        // below over exactly 0, 0, 10, 10, byte for byte.
        imageOver(a)->blendProjective(src.image.get(), m, -10, -10, 20, 20, 255, 3, smooth);
        imageOver(b)->blendProjective(src.image.get(), m, 0, 0, 10, 10, 255, 3, smooth);
        EXPECT_EQ(a.bytes(), b.bytes());
        GuardedBuffer c = a;
        const auto before = c.bytes();
        // A rectangle starting at column 16 of a 16-wide source is empty after clipping, so the
        // destination keeps its bytes.
        imageOver(c)->blendProjective(src.image.get(), m, 16, 0, 5, 5, 255, 3, smooth);
        EXPECT_EQ(c.bytes(), before);
    }
}

TEST(ProjectiveDispatch, CallsThatDrawNothing)
{
    std::mt19937_64 rng(3);
    ExactSource src(8, 8, 4, rng);
    GuardedBuffer dst(10, 10, 4, 3);
    dst.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    const auto before = dst.bytes();
    auto d = imageOver(dst);
    const Matrix3 persp(1, 0, 0.01f, 0, 1, 0, 0, 0, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (bool smooth : {false, true}) {
        // All-zero linear part: every source point maps to (0, 0, 2), a degenerate quad.
        d->blendProjective(src.image.get(), Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 2), 0, 0, 8, 8, 255, 1, smooth);
        // 256 and 0x300 have a low byte of 0, like 0. OpacityPicksTheVariant shows that only the
        // low byte counts, since 0x1FF draws as 255.
        for (int opacity : {0, 256, 0x300})
            d->blendProjective(src.image.get(), persp, 0, 0, 8, 8, opacity, 1, smooth);
        for (int mode : {13, 19, 21, -1})
            d->blendProjective(src.image.get(), persp, 0, 0, 8, 8, 255, mode, smooth);
        // Singular: every point onto one line.
        d->blendProjective(src.image.get(), Matrix3(1, 1, 0.5f, 2, 2, 1, 0, 0, 1), 0, 0, 8, 8, 255, 1, smooth);
        // A NaN in the w column and an infinity in the linear part must each be rejected without
        // writing a pixel.
        d->blendProjective(src.image.get(), Matrix3(1, 0, nan, 0, 1, 0, 0, 0, 1), 0, 0, 8, 8, 255, 1, smooth);
        d->blendProjective(src.image.get(), Matrix3(inf, 0, 0.5f, 0, 1, 0, 0, 0, 1), 0, 0, 8, 8, 255, 1, smooth);
        // A clip rectangle away from the quad.
        d->clipRect = nuvo::math::Rect(9, 9, 1, 1);
        // scaled2 puts the 4 × 4 source on destination pixels 0..3, none of them inside the 1 × 1
        // clip at (9, 9).
        d->blendProjective(src.image.get(), scaled2(), 0, 0, 4, 4, 255, 1, smooth);
        // Restores the full clip, so the next pass of the smooth loop does not run its calls under
        // the narrow one.
        d->clipRect = nuvo::math::Rect(0, 0, 10, 10);
    }
    // One comparison after both passes: a byte written by any call in either pass fails it.
    EXPECT_EQ(dst.bytes(), before);
}

TEST(ProjectiveDispatch, OriginsOfBothImages)
{
    std::mt19937_64 rng(4);
    GuardedBuffer srcBuf(5, 5, 3, 0);
    // Each source pixel holds 10 * y + x + 1 in every byte. The values are distinct and non-zero,
    // so a drawn value names its source pixel and a 0 in the destination means undrawn.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                srcBuf.pixelAt(x, y)[k] = uint8_t(10 * y + x + 1);
    for (bool smooth : {false, true}) {
        GuardedBuffer dst(16, 8, 3, 0);
        std::fill(dst.bytes().begin(), dst.bytes().end(), 0);
        auto d = imageOver(dst, 10, 5);
        auto s = imageOver(srcBuf, 3, 2);
        // The source rectangle is origin-relative: -3 + 3 and -2 + 2 select source pixel (0, 0).
        // It maps to (-3, -2), and the destination origin (10, 5) puts it at buffer pixel (7, 3).
        // That pixel must be the only one drawn and must hold the value 1.
        d->blendProjective(s.get(), scaled2(), -3, -2, 1, 1, 255, 0, smooth);
        std::set<std::pair<int, int>> drawn;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                if (dst.pixelAt(x, y)[0] != 0)
                    drawn.insert({x, y});
        EXPECT_EQ(drawn, (std::set<std::pair<int, int>>{{7, 3}})) << smooth;
        EXPECT_EQ(dst.pixelAt(7, 3)[0], 1);
    }
}

TEST(ProjectiveDispatch, OpacityPicksTheVariant)
{
    std::mt19937_64 rng(5);
    ExactSource src(6, 6, 3, rng);
    GuardedBuffer a(6, 6, 3, 0);
    a.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    GuardedBuffer b = a, c = a, e = a;
    const auto before = a.bytes();
    imageOver(a)->blendProjective(src.image.get(), scaled2(), 0, 0, 6, 6, 255, 0, true);
    imageOver(b)->blendProjective(src.image.get(), scaled2(), 0, 0, 6, 6, 254, 0, true);
    // The worker called directly with 0x1FF must match the dispatcher's draw at 255, and with
    // 0x1FE the draw at 254. So the dispatcher's route for two 3-byte images with smoothing ends
    // in this worker, and the opacity's low byte picks the variant.
    blendProjectiveSmoothRgbFromRgb(*imageOver(c), *src.image, scaled2(), 0, 0, 6, 6, 0x1FF, 0);
    blendProjectiveSmoothRgbFromRgb(*imageOver(e), *src.image, scaled2(), 0, 0, 6, 6, 0x1FE, 0);
    // The draw must change something, or the equalities below would hold trivially.
    EXPECT_NE(a.bytes(), before);
    EXPECT_NE(a.bytes(), b.bytes());
    EXPECT_EQ(a.bytes(), c.bytes());
    EXPECT_EQ(b.bytes(), e.bytes());
}

// ---------------------------------------------------------------------------
// The span walk, driven through the workers with a hand-made block.

struct SpanRig {
    SpanRig(int32_t dw, int32_t sw, int32_t sh, int32_t dbpp, int32_t sbpp)
        : dst(dw, 1, dbpp, 0), src(sw, sh, sbpp, 0)
    {
        // A one-row destination filled with 0x11, so any pixel the walk writes stands out.
        std::fill(dst.bytes().begin(), dst.bytes().end(), 0x11);
    }
    // Builds the block the workers read. The sampling rectangle is the whole source as floats, and
    // op holds the opacity in its first and third entries. Smooth and nearest use different
    // initialisers, so a test must pass the same flag here as the worker it calls.
    ProjectiveSpanParams params(const float (&m)[9], bool smooth, uint8_t opacity = 255)
    {
        const float rect[4] = {0, 0, float(src.width()), float(src.height())};
        const uint8_t op[3] = {opacity, 0, opacity};
        ProjectiveSpanParams p;
        if (smooth)
            p.initSmooth(dst.pixels(), src.pixels(), dst.pitch(), src.pitch(), m, rect, op);
        else
            p.initNearest(dst.pixels(), src.pixels(), dst.pitch(), src.pitch(), m, rect, op);
        return p;
    }
    GuardedBuffer dst, src;
};

TEST(ProjectiveWalk, RowsTouchingOrCrossingWZeroStayUntouched)
{
    // w = x - 2 at column centres (x + 0.5): 0 at 2.5.
    const float m[9] = {1, 0, 1, 0, 1, 0, 0, 0, -2.5f};
    struct Row {
        int32_t x0, x1;
        bool drawn;
    };
    // With w = x - 2 at the centre of column x: {0, 1} has w = -2 and is drawn, so negative w
    // alone is accepted, and {3, 6} is all positive. {1, 2} covers only column 1, where w = -1,
    // yet it is rejected: w at the centre of column x1 = 2 is 0, so the check reaches the centre
    // one past the last column. A rejected span writes nothing at all, as {0, 4} shows.
    const Row rows[] = {{2, 4, false}, {0, 2, false}, {0, 4, false}, {0, 1, true}, {3, 6, true}, {1, 2, false}};
    for (bool smooth : {false, true}) {
        for (const Row& r : rows) {
            SpanRig rig(8, 4, 4, 3, 3);
            // A uniform source makes every drawn pixel 0x77, whatever sample the mapping selects.
            std::fill(rig.src.bytes().begin(), rig.src.bytes().end(), 0x77);
            const ProjectiveSpanParams p = rig.params(m, smooth);
            if (smooth)
                BlendProjectiveSmoothSpan<PixelRgb, PixelRgb, BlendMode::Normal, OpacityVariant::Full>(p, 0, r.x0,
                                                                                                       r.x1);
            else
                BlendProjectiveSpan<PixelRgb, PixelRgb, BlendMode::Normal, OpacityVariant::Full>(p, 0, r.x0, r.x1);
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(rig.dst.pixelAt(x, 0)[0], r.drawn && x >= r.x0 && x < r.x1 ? 0x77 : 0x11)
                    << r.x0 << ".." << r.x1 << " x " << x << " smooth " << smooth;
        }
    }
}

TEST(ProjectiveWalk, Lerp16)
{
    // The fraction is out of 65536 and results round down: 255 * 32768 / 65536 = 127.5 gives 127,
    // and 255 * 65535 / 65536 ≈ 254.996 gives 254.
    EXPECT_EQ(lerp16(0, 255, 32768), 127);
    EXPECT_EQ(lerp16(255, 0, 32768), 127);
    EXPECT_EQ(lerp16(0, 255, 65535), 254);
    // Rounding goes down in both directions: 10 moved toward 9 by 1/65536 is 9.99998 and is stored
    // as 9, as is 9 moved toward 10 by 65535/65536.
    EXPECT_EQ(lerp16(10, 9, 1), 9);
    EXPECT_EQ(lerp16(9, 10, 65535), 9);
    // A grid of endpoints and fractions, including 0, the midpoint and 65535, is checked against
    // refLerp16.
    for (int a : {0, 1, 100, 254, 255})
        for (int b : {0, 7, 128, 255})
            for (int f : {0, 1, 32767, 32768, 65535})
                EXPECT_EQ(lerp16(a, b, f), refLerp16(a, b, f));
}

TEST(ProjectiveWalk, BilinearSampleOfAnArgbSource)
{
    // U / W = 1.0 at the centre of column 0: halfway between source columns 0 and 1.
    const float m[9] = {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 1};
    SpanRig rig(1, 2, 1, 4, 4);
    uint8_t* s0 = rig.src.pixelAt(0, 0);
    uint8_t* s1 = rig.src.pixelAt(1, 0);
    // Byte 3 is alpha. Pixel 0 is opaque with bytes 200, 255, 0, and pixel 1 has alpha 0 with
    // bytes 0, 0, 255.
    s0[0] = 200, s0[1] = 255, s0[2] = 0, s0[3] = 255;
    s1[0] = 0, s1[1] = 0, s1[2] = 255, s1[3] = 0;
    uint8_t* d = rig.dst.pixelAt(0, 0);
    d[3] = 0;  // Normal over alpha 0 stores the sample as it is.
    const ProjectiveSpanParams p = rig.params(m, true);
    BlendProjectiveSmoothSpan<PixelArgb, PixelArgb, BlendMode::Normal, OpacityVariant::Full>(p, 0, 0, 1);
    // Each byte is the plain midpoint rounded down: (200 + 0) / 2 = 100, and 255 / 2 = 127.5 gives
    // 127. The colour bytes are not weighted by the sources' alphas: byte 0 is 100 even though
    // pixel 1's alpha is 0.
    EXPECT_EQ(d[0], 100);
    EXPECT_EQ(d[1], 127);
    EXPECT_EQ(d[2], 127);
    EXPECT_EQ(d[3], 127);
}

TEST(ProjectiveWalk, DifferenceInPlaceKernel)
{
    const BlendPixelOpInPlace<BlendMode::Difference> kernel;
    uint8_t a[3] = {10, 200, 77}, b[3] = {250, 20, 77};
    uint8_t a2[3] = {250, 20, 77}, b2[3] = {10, 200, 77};
    // Difference stores |a - b| per byte into the first argument: 250 - 10 = 240, 200 - 20 = 180,
    // and equal bytes give 0. Swapping the operands must not change the result.
    kernel(a, b);
    kernel(a2, b2);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), (std::vector<uint8_t>{240, 180, 0}));
    EXPECT_EQ(std::vector<uint8_t>(a2, a2 + 3), (std::vector<uint8_t>{240, 180, 0}));
}

// ---------------------------------------------------------------------------
// Every centre onto a centre: the same as blendBlit.

TEST(ProjectiveDispatch, CentreToCentreEqualsBlendBlit)
{
    // The body runs once per row level. The generator is seeded inside it, so every level replays
    // the same images and draws.
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
    std::mt19937_64 rng(6);
    for (Pair pair : kPairs) {
        for (bool smooth : {false, true}) {
            for (int mode : kModes) {
                if (mode == 0)
                    continue;
                for (int opacity : {255, 254, 100, 1}) {
                    if (pair == Pair::RgbFromRgb && mode == 20 && opacity != 255)
                        continue;  // its blit route divides by 256
                    ExactSource src(7, 5, srcBytes(pair), rng);
                    GuardedBuffer a(9, 6, dstBytes(pair), int32_t(rng() % 5));
                    a.fill(rng, ValueKind::Uniform, AlphaKind::Bimodal);
                    GuardedBuffer b = a;
                    // Both draws cover source rectangle 1, 0, 5, 5 over a 7 × 5 source. scaled2
                    // leaves every pixel in place, so the projective draw must equal blendBlit at
                    // the same position.
                    imageOver(a)->blendProjective(src.image.get(), scaled2(), 1, 0, 5, 5, opacity, mode, smooth);
                    imageOver(b)->blendBlit(src.image.get(), 1, 0, 1, 0, 5, 5, opacity, mode);
                    // On the first mismatch, ASSERT returns from the lambda instead of reporting
                    // every later case.
                    ASSERT_EQ(a.bytes(), b.bytes()) << pairName(pair) << " mode " << mode << " opacity " << opacity
                                                    << " smooth " << smooth;
                }
            }
        }
    }
    });
}

// ---------------------------------------------------------------------------
// Random perspective draws against the reference.

Matrix3 randomPerspective(std::mt19937_64& rng, int32_t dw, int32_t dh)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    // The angle spans slightly more than a half turn each way, so every orientation occurs. The
    // scale runs from e^-1.2 ≈ 0.30 to e^1.2 ≈ 3.32.
    const float angle = unit(rng) * 3.2f;
    const float scale = std::exp(unit(rng) * 1.2f);
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    const float shear = unit(rng) * 0.3f;
    // Row-vector layout: rows 0 and 1 hold the linear part, with the shear added to m[1][0]. Row 2
    // holds the translation, placed around the destination centre within ±0.6 of its size. Column
    // 2 holds the w terms.
    Matrix3 m(c, s, 0, -s + shear, c, 0, unit(rng) * dw * 0.6f + dw / 2.0f, unit(rng) * dh * 0.6f + dh / 2.0f, 1);
    switch (rng() % 4) {
    case 0:  // mild perspective
        m.m[0][2] = unit(rng) * 0.05f;
        m.m[1][2] = unit(rng) * 0.05f;
        break;
    case 1:  // w crosses 0 somewhere near the destination
        m.m[0][2] = unit(rng) * 0.3f;
        m.m[1][2] = unit(rng) * 0.3f;
        m.m[2][2] = unit(rng) * 1.5f;
        break;
    case 2:  // uniform scale through w
        m.m[2][2] = 0.25f + 2 * std::fabs(unit(rng));
        break;
    default:  // negative w everywhere
        m.m[0][2] = unit(rng) * 0.02f;
        // With w = -1 and an x term of at most 0.02 per unit, w stays negative while |0.02 x| < 1,
        // i.e. for |x| below 50.
        m.m[2][2] = -1;
        m.m[0][0] = -m.m[0][0];
        m.m[1][1] = -m.m[1][1];
        m.m[2][0] = -m.m[2][0];
        m.m[2][1] = -m.m[2][1];
        break;
    }
    // A matrix left affine with w exactly 1 gets w = 1.5, so no random matrix is a plain affine
    // one.
    if (m.m[0][2] == 0 && m.m[1][2] == 0 && m.m[2][2] == 1)
        m.m[2][2] = 1.5f;
    return m;
}

void randomPerspectiveDifferential()
{
    // The seed comes from the test's name, and every failure prints it with the iteration number
    // so the case can be replayed.
    const uint64_t seed = testSeed("ProjectiveDifferential.RandomPerspectiveMatchesTheReference");
    std::mt19937_64 rng(seed);
    const int iterations = 8000 * soakFactor();
    int changed = 0;
    std::set<std::tuple<int, int, int, bool>> cells;
    for (int it = 0; it < iterations; ++it) {
        const Pair pair = kPairs[rng() % 4];
        const bool smooth = rng() & 1;
        const int mode = kModes[rng() % 14];
        // About a third of draws are fully opaque and the rest take 1..254. One draw in twenty
        // then becomes 0x1FF, whose low byte is 255.
        int opacity = (rng() % 3 == 0) ? 255 : int(1 + rng() % 254);
        if (rng() % 20 == 0)
            opacity = 0x1FF;
        const int32_t dw = int32_t(1 + rng() % 24), dh = int32_t(1 + rng() % 20);
        GuardedBuffer dst(dw, dh, dstBytes(pair), int32_t(rng() % 9), rng() % 4 == 0);
        dst.fill(rng, rng() % 3 ? ValueKind::Uniform : ValueKind::Special,
                 static_cast<AlphaKind>(rng() % 5));
        // Both origins range over -2..2, so origin-relative coordinates go negative as well as
        // positive.
        const int32_t dox = int32_t(rng() % 5) - 2, doy = int32_t(rng() % 5) - 2;
        const int32_t sw = int32_t(1 + rng() % 12), sh = int32_t(1 + rng() % 12);
        const int32_t sox = int32_t(rng() % 5) - 2, soy = int32_t(rng() % 5) - 2;
        ExactSource src(sw, sh, srcBytes(pair), rng, sox, soy);
        int32_t rx, ry, rw, rh;
        // This branch takes a rectangle that starts up to two pixels before the source and ends at
        // least two past it. The other branch takes a rectangle starting inside the source whose
        // size may still run past the far edge.
        if (rng() % 2) {  // the whole source and more
            rx = -sox - int32_t(rng() % 3);
            ry = -soy - int32_t(rng() % 3);
            rw = sw + 4;
            rh = sh + 4;
        } else {
            rx = int32_t(rng() % sw) - sox;
            ry = int32_t(rng() % sh) - soy;
            rw = int32_t(1 + rng() % sw);
            rh = int32_t(1 + rng() % sh);
        }
        const Matrix3 m = randomPerspective(rng, dw, dh);
        auto image = imageOver(dst, dox, doy);
        RefSurface ds = dst.surface(dox, doy);
        if (rng() % 4 == 0) {
            // One draw in four gets a clip starting at -1..dw-2 and 0..dw+1 wide, so the clip may
            // stick out on either side or be empty. The same rectangle goes to the reference
            // surface.
            const int32_t cx = int32_t(rng() % dw) - 1, cy = int32_t(rng() % dh) - 1;
            image->clipRect = nuvo::math::Rect(cx, cy, int32_t(rng() % (dw + 2)), int32_t(rng() % (dh + 2)));
            ds.clipX = image->clipRect.x;
            ds.clipY = image->clipRect.y;
            ds.clipW = image->clipRect.width;
            ds.clipH = image->clipRect.height;
        }
        const std::vector<uint8_t> before = dst.bytes();
        // The reference draws into a copy, so the real draw and the expected bytes start from the
        // same state.
        GuardedBuffer expected = dst;
        RefSurface es = expected.surface(dox, doy);
        es.clipX = ds.clipX, es.clipY = ds.clipY, es.clipW = ds.clipW, es.clipH = ds.clipH;
        // The clipped source rectangle bounds every reference read.
        const int64_t cx0 = std::max<int64_t>(int64_t(rx) + sox, 0), cy0 = std::max<int64_t>(int64_t(ry) + soy, 0);
        const int64_t cx1 = std::min<int64_t>(int64_t(rx) + sox + rw, sw);
        const int64_t cy1 = std::min<int64_t>(int64_t(ry) + soy + rh, sh);
        bool outside = false;
        refProjective(pair, smooth, es, src.surface(), m, rx, ry, rw, rh, opacity, mode, [&](int64_t x, int64_t y) {
            outside |= x < cx0 || x >= cx1 || y < cy0 || y >= cy1;
        });
        ASSERT_FALSE(outside) << "seed " << seed << " iteration " << it;
        image->blendProjective(src.image.get(), m, rx, ry, rw, rh, opacity, mode, smooth);
        const std::string diff = compareBuffers(dst, before, expected.bytes(), dst.bytes());
        ASSERT_TRUE(diff.empty()) << "seed " << seed << " iteration " << it << " " << pairName(pair) << " mode "
                                  << mode << " opacity " << opacity << " smooth " << smooth << ": " << diff;
        // A draw that changed bytes records its cell. Opacity class 1 is any low byte of 255, so
        // 0x1FF joins 255.
        if (dst.bytes() != before) {
            ++changed;
            cells.insert({int(pair), mode, (opacity & 0xFF) == 255 ? 1 : 0, smooth});
        }
    }
    // At least a fifth of draws must change bytes, so the equality checks cannot pass on draws
    // that all miss.
    EXPECT_GT(changed, iterations / 5);
    EXPECT_EQ(cells.size(), 224u) << "cells reached";
}

TEST(ProjectiveDifferential, RandomPerspectiveMatchesTheReference)
{
    // Each row level reruns the full differential from the same seed.
    testsupport::forEachRowLevel([](nuvo::image::RowLevel) { randomPerspectiveDifferential(); });
}

}  // namespace

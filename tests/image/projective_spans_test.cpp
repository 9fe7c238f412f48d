// Projective span workers of every pair: nearest column choice and clamping,
// the destination alpha after a step, row rejection on w and the exclusive end.
#include "image/raster/ProjectiveDraw.h"
#include "tests/support/blend_harness.h"
#include "tests/support/blend_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace nuvo::image;
using namespace testsupport::blendref;

// One destination row over a source block with a hand-made span block.
struct Rig {
    // The destination is filled with 0x11 so that pixels a span skipped can be told from written
    // ones.
    Rig(int32_t dw, int32_t sw, int32_t sh, int32_t dbpp, int32_t sbpp) : dst(dw, 1, dbpp, 0), src(sw, sh, sbpp, 0)
    {
        std::fill(dst.bytes().begin(), dst.bytes().end(), 0x11);
    }
    ProjectiveSpanParams params(const float (&m)[9], const float (&rect)[4], bool smooth, uint8_t opacity = 255)
    {
        // The caller's opacity goes in the first and third slots with 0 between them. The mapping
        // matrix and the source rectangle pass through unchanged.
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

TEST(ProjectiveNearest, ColumnOfAMappedPointWithWTwo)
{
    // u = (x + 0.5) + (m20 + 1) / 2 - 0.5 with W = 2 everywhere; source columns
    // carry their number, the rectangle spans columns 2 to 5.
    struct Case {
        float m20;
        std::vector<int> columns;  // for destination pixels 0..9
    };
    const float below = std::nextafter(2 * 3 - 1.0f, 0.0f);  // u just below 3 at pixel 0
    const Case cases[] = {
        {2 * 3 - 1.0f, {3, 4, 5, 5, 5, 5, 5, 5, 5, 5}},  // u exactly 3, 4, 5, 6 ...
        // Float stepping carries u to 5 exactly at pixel 2.
        {below, {2, 3, 5, 5, 5, 5, 5, 5, 5, 5}},
        {-2 * 4 - 1.0f, {2, 2, 2, 2, 2, 2, 2, 3, 4, 5}},  // left of the rectangle
        {2 * 1.5f - 1.0f, {2, 2, 3, 4, 5, 5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        Rig rig(10, 8, 3, 3, 3);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 3; ++y)
                for (int k = 0; k < 3; ++k)
                    rig.src.pixelAt(x, y)[k] = uint8_t(10 * x + y);
        // m21 = -20 puts v far above the source, so every sample is clamped to row 1. The expected
        // byte is 10 * column + 1.
        const float m[9] = {2, 0, 0, 0, 2, 0, c.m20, -20, 2};  // v far above: row 1 (the rectangle's top)
        const float rect[4] = {2, 1, 4, 1};
        const ProjectiveSpanParams p = rig.params(m, rect, false);
        BlendProjectiveSpan<PixelRgb, PixelRgb, BlendMode::Normal, OpacityVariant::Full>(p, 0, 0, 10);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(rig.dst.pixelAt(x, 0)[0], 10 * c.columns[x] + 1) << "m20 " << c.m20 << " pixel " << x;
    }
}

TEST(ProjectiveNearest, BelowTheRectangleTakesItsLastRowAndOnePixelRectsRepeat)
{
    Rig rig(6, 4, 4, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* s = rig.src.pixelAt(x, y);
            s[0] = s[1] = s[2] = uint8_t(16 * y + x);
            s[3] = 255;
        }
    // m21 = 50 puts v far below, so row 2 is used. The byte value is 16 * 2 + column, so column 1
    // gives 33 and column 2 gives 34.
    const float m[9] = {1, 0, 0, 0, 1, 0, -3, 50, 1};
    const float rect[4] = {1, 1, 2, 2};
    for (bool smooth : {false, true}) {
        const ProjectiveSpanParams p = rig.params(m, rect, smooth);
        BlendProjectiveSpan<PixelArgb, PixelArgb, BlendMode::Normal, OpacityVariant::Full>(p, 0, 0, 6);
        // Row 2 (last of the rectangle); u from -2.5: columns 1, 1, 1, 1, 1, 2.
        const int expected[6] = {33, 33, 33, 33, 33, 34};
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(rig.dst.pixelAt(x, 0)[0], expected[x]) << x;
    }
    // A one-pixel rectangle at (3, 0): whatever the skewed mapping, every pixel takes that source
    // pixel. The surrounding 9s never show, even when sampling is smooth.
    const float one[4] = {3, 0, 1, 1};
    for (bool smooth : {false, true}) {
        Rig r1(7, 4, 4, 3, 3);
        for (auto& b : r1.src.bytes())
            b = 9;
        uint8_t* s = r1.src.pixelAt(3, 0);
        s[0] = 200, s[1] = 100, s[2] = 50;
        const float skew[9] = {0.7f, 0.3f, 0.01f, -0.2f, 1.3f, 0.02f, -5, 3, 1};
        const ProjectiveSpanParams p = r1.params(skew, one, smooth);
        if (smooth)
            BlendProjectiveSmoothSpan<PixelRgb, PixelRgb, BlendMode::Normal, OpacityVariant::Full>(p, 0, 0, 7);
        else
            BlendProjectiveSpan<PixelRgb, PixelRgb, BlendMode::Normal, OpacityVariant::Full>(p, 0, 0, 7);
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(std::vector<uint8_t>(r1.dst.pixelAt(x, 0), r1.dst.pixelAt(x, 0) + 3),
                      (std::vector<uint8_t>{200, 100, 50}))
                << x << " smooth " << smooth;
    }
}

// A one-pixel step onto a one-pixel row: every sample falls on a source
// centre (fractions 0), so the operator sees the source pixel itself.
template <class D, class S, BlendMode M, OpacityVariant V>
std::vector<uint8_t> step(bool smooth, std::vector<uint8_t> d, std::vector<uint8_t> s, uint8_t opacity = 255)
{
    // The identity matrix on a 1 x 1 rectangle puts the sample on the source pixel's centre.
    Rig rig(1, 1, 1, D::kSize, S::kSize);
    std::copy(d.begin(), d.end(), rig.dst.pixelAt(0, 0));
    std::copy(s.begin(), s.end(), rig.src.pixelAt(0, 0));
    const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float rect[4] = {0, 0, 1, 1};
    const ProjectiveSpanParams p = rig.params(m, rect, smooth, opacity);
    if (smooth)
        BlendProjectiveSmoothSpan<D, S, M, V>(p, 0, 0, 1);
    else
        BlendProjectiveSpan<D, S, M, V>(p, 0, 0, 1);
    return std::vector<uint8_t>(rig.dst.pixelAt(0, 0), rig.dst.pixelAt(0, 0) + D::kSize);
}

TEST(ProjectiveSpans, DestinationAlphaIsTheOperators)
{
    using V = std::vector<uint8_t>;
    constexpr auto Full = OpacityVariant::Full;
    constexpr auto Part = OpacityVariant::Partial;
    for (bool smooth : {false, true}) {
        // Opaque modes over alpha 0.
        EXPECT_EQ((step<PixelArgb, PixelRgb, BlendMode::Multiply, Full>(smooth, {10, 20, 30, 0}, {100, 0, 255})),
                  (V{100, 0, 255, 255}));
        EXPECT_EQ((step<PixelArgb, PixelArgb, BlendMode::Screen, Full>(smooth, {10, 20, 30, 0}, {1, 2, 3, 255})),
                  (V{1, 2, 3, 255}));
        // Copy spans store alpha 255.
        EXPECT_EQ((step<PixelArgb, PixelRgb, BlendMode::Normal, Full>(smooth, {1, 2, 3, 0}, {7, 8, 9})),
                  (V{7, 8, 9, 255}));
        EXPECT_EQ((step<PixelRgb, PixelRgb, BlendMode::Normal, Full>(smooth, {1, 2, 3}, {7, 8, 9})), (V{7, 8, 9}));
        // AddScaled over alpha 0: the scaled source alone.
        EXPECT_EQ((step<PixelArgb, PixelRgb, BlendMode::AddScaled, Part>(smooth, {200, 200, 200, 0}, {255, 51, 0},
                                                                          100)),
                  (V{100, 20, 0, 255}));
        // Source alpha 0: the destination scaled by its own alpha.
        EXPECT_EQ((step<PixelArgb, PixelArgb, BlendMode::AddScaled, Full>(smooth, {200, 100, 50, 128},
                                                                           {255, 255, 255, 0})),
                  (V{100, 50, 25, 255}));
        // Sums saturate.
        EXPECT_EQ((step<PixelArgb, PixelArgb, BlendMode::AddScaled, Part>(smooth, {250, 10, 0, 255},
                                                                           {255, 255, 0, 255}, 255)),
                  (V{255, 255, 0, 255}));
        EXPECT_EQ((step<PixelArgb, PixelRgb, BlendMode::AddScaled, Full>(smooth, {250, 10, 0, 255}, {10, 10, 0})),
                  (V{255, 20, 0, 255}));
        // Both fractions 0: the source pixel, alpha included, reaches the operator unchanged.
        EXPECT_EQ((step<PixelArgb, PixelArgb, BlendMode::Normal, Full>(smooth, {0, 0, 0, 0}, {9, 99, 199, 77})),
                  (V{9, 99, 199, 77}));
    }
}

template <class D, class S>
void checkRowRejection(bool smooth)
{
    // w = x - 2 at column centres: 0 at 2.5.
    const float m[9] = {1, 0, 1, 0, 1, 0, 0, 0, -2.5f};
    struct Row {
        int32_t x0, x1;
        bool drawn;
    };
    // {0, 4} crosses from w = -2 to w = 2 and is rejected. {4, 4} is empty and draws nothing.
    const Row rows[] = {{2, 4, false}, {0, 2, false}, {0, 4, false}, {0, 1, true},
                        {3, 6, true},  {1, 2, false}, {4, 4, false}};
    for (const Row& r : rows) {
        Rig rig(8, 4, 4, D::kSize, S::kSize);
        // A Lighten source of 0x77 over the 0x11 background changes every pixel it reaches, so any
        // drawn pixel shows.
        std::fill(rig.src.bytes().begin(), rig.src.bytes().end(), 0x77);
        const float rect[4] = {0, 0, 4, 4};
        const ProjectiveSpanParams p = rig.params(m, rect, smooth);
        if (smooth)
            BlendProjectiveSmoothSpan<D, S, BlendMode::Lighten, OpacityVariant::Full>(p, 0, r.x0, r.x1);
        else
            BlendProjectiveSpan<D, S, BlendMode::Lighten, OpacityVariant::Full>(p, 0, r.x0, r.x1);
        for (int x = 0; x < 8; ++x) {
            const uint8_t* d = rig.dst.pixelAt(x, 0);
            const bool untouched = std::all_of(d, d + D::kSize, [](uint8_t b) { return b == 0x11; });
            EXPECT_EQ(untouched, !(r.drawn && x >= r.x0 && x < r.x1))
                << r.x0 << ".." << r.x1 << " x " << x << " smooth " << smooth << " bytes " << D::kSize << "/"
                << S::kSize;
        }
    }
}

TEST(ProjectiveSpans, RowRejectionOnWForEveryPair)
{
    for (bool smooth : {false, true}) {
        checkRowRejection<PixelRgb, PixelRgb>(smooth);
        checkRowRejection<PixelRgb, PixelArgb>(smooth);
        checkRowRejection<PixelArgb, PixelRgb>(smooth);
        checkRowRejection<PixelArgb, PixelArgb>(smooth);
    }
}

}  // namespace

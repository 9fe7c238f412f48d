// Blit and stretch rows over raw pixel buffers against the reference model.
#include "image/raster/BlendBlit.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"
#include "tests/support/blend_reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace {

using namespace nuvo::image;
using namespace testsupport::blendref;

// RgbFromRgb draws modes 1–12; other pairs draw 1–13, with 13 turned into 20. For example, a draw
// of 12 gives m = 13 and mode 20. Mode 0 is never picked.
int pickMode(std::mt19937_64& rng, Pair pair)
{
    const int n = pair == Pair::RgbFromRgb ? 12 : 13;
    const int m = int(rng() % n) + 1;
    return m == 13 ? 20 : m;
}

// Half the draws are the edge values 255 and 511, and the other half are uniform over 1–254. 511
// lies beyond a byte and is compared against the reference like any other value.
int pickOpacity(std::mt19937_64& rng)
{
    switch (rng() % 4) {
    case 0: return 255;
    case 1: return 511;
    default: return int(rng() % 254) + 1;
    }
}

// d and s point at the top-left pixel of the rectangle in each buffer, with dp and sp the buffers'
// pitches. blendBlitModeSwitch then dispatches on the runtime mode.
void runBlitSwitch(Pair pair, int mode, uint8_t* d, int32_t dp, int32_t w, int32_t h, const uint8_t* s, int32_t sp,
                   int32_t opacity)
{
    switch (pair) {
    case Pair::RgbFromRgb: blendBlitModeSwitch<PixelRgb, PixelRgb>(mode, d, dp, w, h, s, sp, opacity); break;
    case Pair::RgbFromArgb: blendBlitModeSwitch<PixelRgb, PixelArgb>(mode, d, dp, w, h, s, sp, opacity); break;
    case Pair::ArgbFromRgb: blendBlitModeSwitch<PixelArgb, PixelRgb>(mode, d, dp, w, h, s, sp, opacity); break;
    case Pair::ArgbFromArgb: blendBlitModeSwitch<PixelArgb, PixelArgb>(mode, d, dp, w, h, s, sp, opacity); break;
    }
}

// Copies the fields in order, so the stretch sees the same pixels, pitch, size, origin and clip as
// the reference surface.
StretchSurface toStretch(const RefSurface& r)
{
    return StretchSurface{r.pixels, r.pitch, r.width, r.height, r.originX, r.originY, r.clipX, r.clipY, r.clipW, r.clipH};
}

// Converts both surfaces and dispatches on the pair. Coordinates, sizes and opacity pass through
// unchanged, with mode last.
void runStretch(Pair pair, const RefSurface& dst, const RefSurface& src, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int mode)
{
    const StretchSurface d = toStretch(dst), s = toStretch(src);
    switch (pair) {
    case Pair::RgbFromRgb: blendStretchSurfaces<PixelRgb, PixelRgb>(d, s, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode); break;
    case Pair::RgbFromArgb: blendStretchSurfaces<PixelRgb, PixelArgb>(d, s, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode); break;
    case Pair::ArgbFromRgb: blendStretchSurfaces<PixelArgb, PixelRgb>(d, s, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode); break;
    case Pair::ArgbFromArgb: blendStretchSurfaces<PixelArgb, PixelArgb>(d, s, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode); break;
    }
}

// Picks one of five alpha fill patterns, each with equal chance.
AlphaKind pickAlpha(std::mt19937_64& rng)
{
    static const AlphaKind kinds[] = {AlphaKind::Uniform, AlphaKind::AllZero, AlphaKind::AllOpaque,
                                      AlphaKind::Bimodal, AlphaKind::Ramp};
    return kinds[rng() % 5];
}

// Blit rows over rectangles inside both images, same-image overlaps included:
// the whole buffer, guard bytes included, equals the reference.
TEST(BlendBlitRows, RandomRectanglesEqualTheReference)
{
    // Seed named after the test.
    const uint64_t seed = testSeed("BlendBlitRows.RandomRectanglesEqualTheReference");
    // forEachRowLevel runs the body once per row level. Re-seeding inside makes every level draw
    // identical cases, so a failure confined to one level points at that level's rows.
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(seed);
        const int cases = 1500 * soakFactor();
        for (int n = 0; n < cases; ++n) {
            const Pair pair = Pair(rng() % 4);
            const int mode = pickMode(rng, pair);
            const int opacity = pickOpacity(rng);
            // Same-image blits need identical pixel formats, so only RR and AA draw them, one time
            // in four.
            const bool same = pair == Pair::RgbFromRgb || pair == Pair::ArgbFromArgb ? rng() % 4 == 0 : false;
            const int32_t dwid = int32_t(rng() % 40) + 1, dhei = int32_t(rng() % 12) + 1;
            // Destination of up to 40×12 pixels with a random fourth argument. The last flag, set
            // one time in five, is the same flag the copy test below sets from bottomUp.
            GuardedBuffer dbuf(dwid, dhei, dstBytes(pair), int32_t(rng() % 14), rng() % 5 == 0);
            const ValueKind vk = rng() % 3 == 0 ? ValueKind::Special : ValueKind::Uniform;
            dbuf.fill(rng, vk, pickAlpha(rng));
            // The separate source is always built and filled, so expectSrc below has something to
            // copy even when the blit reads from dbuf.
            GuardedBuffer sbufOwn(int32_t(rng() % 40) + 1, int32_t(rng() % 12) + 1, srcBytes(pair), int32_t(rng() % 14));
            sbufOwn.fill(rng, vk, pickAlpha(rng));
            GuardedBuffer& sbuf = same ? dbuf : sbufOwn;
            // w and h fit both images, and dx, dy, sx and sy keep the rectangle inside each. For
            // example, width 10 with w 4 leaves dx in 0–6.
            const int32_t w = int32_t(rng() % std::min(dbuf.width(), sbuf.width())) + 1;
            const int32_t h = int32_t(rng() % std::min(dbuf.height(), sbuf.height())) + 1;
            const int32_t dx = int32_t(rng() % (dbuf.width() - w + 1)), dy = int32_t(rng() % (dbuf.height() - h + 1));
            const int32_t sx = int32_t(rng() % (sbuf.width() - w + 1)), sy = int32_t(rng() % (sbuf.height() - h + 1));

            // Bytes before the blit; compareBuffers receives these together with the expected and
            // actual bytes.
            const std::vector<uint8_t> before = dbuf.bytes();
            // The reference runs on copies taken before the production blit. In the same-image
            // case its source surface is that copy itself, so it reads pixels it has already
            // rewritten, as the production run does on dbuf.
            GuardedBuffer expectBuf = dbuf;
            GuardedBuffer expectSrc = sbufOwn;
            const RefSurface srcRef = same ? expectBuf.surface() : expectSrc.surface();
            refBlit(pair, expectBuf.surface(), srcRef, dx, dy, sx, sy, w, h, opacity, mode);

            // Production blit on the real buffers, starting at the rectangle's corners.
            runBlitSwitch(pair, mode, dbuf.pixelAt(dx, dy), dbuf.pitch(), w, h,
                          sbuf.pixelAt(sx, sy), sbuf.pitch(), opacity);
            const std::string diff = compareBuffers(dbuf, before, expectBuf.bytes(), dbuf.bytes());
            ASSERT_TRUE(diff.empty()) << "case " << n << ": " << pairName(pair) << " mode " << mode << " opacity "
                                      << opacity << (same ? " same image" : "") << " dst " << dx << "," << dy << " src "
                                      << sx << "," << sy << " size " << w << "x" << h << ": " << diff;
            // The source must come out unchanged. In the same-image case the production run writes
            // only to dbuf.
            ASSERT_EQ(sbufOwn.bytes(), expectSrc.bytes()) << "source changed";
        }
    });
}

// SoftLight, ColorDodge and ColorBurn (the table-driven vector rows) for every
// pair, full and partial opacity, rows of 1-80 pixels so that whole vector
// groups and scalar tails both run; guard bytes included.
TEST(BlendBlitRows, TableModesEqualTheReference)
{
    const uint64_t seed = testSeed("BlendBlitRows.TableModesEqualTheReference");
    static const int opacities[] = {255, 511, 254, 128, 1};
    static const AlphaKind alphas[] = {AlphaKind::Uniform, AlphaKind::AllZero, AlphaKind::AllOpaque,
                                       AlphaKind::Bimodal, AlphaKind::Ramp};
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(seed);
        for (int mode : {5, 7, 8}) {
            for (Pair pair : {Pair::RgbFromRgb, Pair::RgbFromArgb, Pair::ArgbFromRgb, Pair::ArgbFromArgb}) {
                for (int n = 0; n < 60 * soakFactor(); ++n) {
                    // n % 6 values 0–4 take the fixed opacities; 5 takes a random one in 1–254.
                    const int opacity = n % 6 == 5 ? int(rng() % 254) + 1 : opacities[n % 6];
                    // Widths 1–80 produce both whole vector groups and scalar tails; heights are
                    // 1–3.
                    const int32_t w = int32_t(rng() % 80) + 1, h = int32_t(rng() % 3) + 1;
                    // The destination is up to two pixels wider than the row. dx = width − w puts
                    // the row against the right edge, so the last pixel written sits next to the
                    // bytes after the row.
                    GuardedBuffer dbuf(w + int32_t(rng() % 3), h, dstBytes(pair), int32_t(rng() % 14), rng() % 5 == 0);
                    GuardedBuffer sbuf(w + int32_t(rng() % 3), h, srcBytes(pair), int32_t(rng() % 14));
                    // Every third case uses special values. Alphas cycle n % 5 for the destination
                    // and n / 5 % 5 for the source, so 25 consecutive cases cover every pairing.
                    const ValueKind vk = n % 3 == 0 ? ValueKind::Special : ValueKind::Uniform;
                    dbuf.fill(rng, vk, alphas[n % 5]);
                    sbuf.fill(rng, vk, alphas[(n / 5) % 5]);
                    const int32_t dx = dbuf.width() - w, sx = int32_t(rng() % (sbuf.width() - w + 1));

                    const std::vector<uint8_t> before = dbuf.bytes();
                    GuardedBuffer expectBuf = dbuf;
                    // The reference blit runs on a copy before the production rows touch dbuf.
                    refBlit(pair, expectBuf.surface(), sbuf.surface(), dx, 0, sx, 0, w, h, opacity, mode);
                    runBlitSwitch(pair, mode, dbuf.pixelAt(dx, 0), dbuf.pitch(), w, h, sbuf.pixelAt(sx, 0),
                                  sbuf.pitch(), opacity);
                    const std::string diff = compareBuffers(dbuf, before, expectBuf.bytes(), dbuf.bytes());
                    ASSERT_TRUE(diff.empty()) << "case " << n << ": " << pairName(pair) << " mode " << mode
                                              << " opacity " << opacity << " size " << w << "x" << h << ": " << diff;
                }
            }
        }
    });
}

TEST(BlendBlitRows, SameImageAddReadsRewrittenPixels)
{
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        // One row of four RGB pixels with a zero fourth argument; only the first channel is
        // nonzero, so no sum reaches 255.
        GuardedBuffer buf(4, 1, 3, 0);
        const uint8_t b[] = {10, 20, 30, 40};
        for (int i = 0; i < 4; ++i) {
            uint8_t* p = buf.pixels() + 3 * i;
            p[0] = b[i];
            p[1] = p[2] = 0;
        }
        // Add at full opacity: destination pixels 1–3 over source pixels 0–2 of the same row.
        blendBlitModeSwitch<PixelRgb, PixelRgb>(1, buf.pixels() + 3, buf.pitch(), 3, 1, buf.pixels(), buf.pitch(), 255);
        // Each pixel adds the value already rewritten to its left: 20 + 10 = 30, 30 + 30 = 60, 40
        // + 60 = 100. Reading the original pixels would give 30, 50, 70 instead.
        const uint8_t want[] = {10, 30, 60, 100};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(buf.pixels()[3 * i], want[i]) << i;
    });
}

// For RgbFromRgb, none of these modes, 0 and 20 included, may change a byte; neither may
// out-of-range values such as −1 and 255.
TEST(BlendBlitRows, ModesWithoutMemberDrawNothing)
{
    GuardedBuffer d(3, 2, 3, 1), s(3, 2, 3, 1);
    std::mt19937_64 rng(5);
    d.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    s.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    const std::vector<uint8_t> before = d.bytes();
    for (int mode : {0, 13, 19, 20, 21, -1, 255})
        blendBlitModeSwitch<PixelRgb, PixelRgb>(mode, d.pixels(), d.pitch(), 3, 2, s.pixels(), s.pitch(), 255);
    EXPECT_EQ(d.bytes(), before);
}

TEST(BlendCopyRect, CopiesColourAndSetsAlpha)
{
    // s is an RGB source, d an ARGB destination, and d3 an RGB destination, each with its own
    // fourth argument.
    GuardedBuffer s(3, 2, 3, 2), d(3, 2, 4, 1), d3(3, 2, 3, 5);
    std::mt19937_64 rng(9);
    s.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    d.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    // d was filled with random alpha first, so the 255 checked below must come from this copy.
    copyRectArgbFromRgb(d.pixels(), d.pitch(), 3, 2, s.pixels(), s.pitch());
    copyRectRgbFromRgb(d3.pixels(), d3.pitch(), 3, 2, s.pixels(), s.pitch());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* sp = s.pixelAt(x, y);
            const uint8_t* dp = d.pixelAt(x, y);
            const uint8_t* ep = d3.pixelAt(x, y);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(dp[k], sp[k]);
                EXPECT_EQ(ep[k], sp[k]);
            }
            EXPECT_EQ(dp[3], 255);
        }
    // Padding bytes stay guards.
    EXPECT_EQ(d3.bytes()[d3.indexOf(3, 0)], kGuard);
    // Column 3 lies past the 3-pixel rectangle, so its byte must still hold kGuard in both
    // destinations.
    EXPECT_EQ(d.bytes()[d.indexOf(3, 0)], kGuard);
}

// The RGB rectangle copy at every level against memmove row by row from the
// first row: separate pictures of short and long rows (either side of the
// length where the vector copy stops), padded and bottom-up pitches, and
// copies within one picture, whose rows may overlap their source rows.
TEST(BlendCopyRect, RgbCopyEqualsMemmoveRowByRow)
{
    struct Case {
        const char* name;
        int32_t width, height, dx, dy, sx, sy;
        bool samePicture;
        bool bottomUp;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 0, 0, 0, 0, false, false},
        {"short rows", 5, 4, 3, 1, 1, 2, false, false},
        {"21 pixels (63 bytes)", 21, 3, 1, 0, 2, 1, false, true},
        {"22 pixels (66 bytes)", 22, 3, 0, 1, 0, 0, false, false},
        {"64 pixels (the icon row)", 64, 5, 7, 2, 0, 0, false, false},
        {"170 pixels (510 bytes)", 170, 3, 1, 1, 3, 0, false, true},
        {"171 pixels (513 bytes)", 171, 3, 0, 0, 1, 2, false, false},
        {"right by a pixel in itself", 40, 4, 1, 0, 0, 0, true, false},
        {"left by a pixel in itself", 40, 4, 0, 0, 1, 0, true, false},
        {"down a row in itself", 40, 4, 0, 1, 0, 0, true, false},
        {"up a row in itself", 40, 4, 0, 0, 0, 1, true, true},
        {"long rows right in itself", 180, 3, 2, 1, 0, 0, true, false},
        {"onto itself", 30, 3, 0, 0, 0, 0, true, false},
    };
    const uint64_t seed = testSeed("BlendCopyRect.RgbCopyEqualsMemmoveRowByRow");
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(seed);
        for (const Case& c : cases) {
            // The destination is larger by 8 columns and 4 rows so the largest offsets fit (64 + 7
            // ≤ 72). The source takes the opposite value of the last flag from the destination.
            GuardedBuffer d(c.width + 8, c.height + 4, 3, 5, c.bottomUp);
            GuardedBuffer sOwn(c.width + 6, c.height + 3, 3, 2, !c.bottomUp);
            d.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
            sOwn.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
            GuardedBuffer& s = c.samePicture ? d : sOwn;
            // The expectation is built on want. With samePicture its source is want itself, and
            // memmove runs row by row from the first row. So "down a row in itself" copies row 0
            // into row 1, then that new row 1 into row 2, and so on down.
            GuardedBuffer want = d;
            GuardedBuffer& wantSrc = c.samePicture ? want : sOwn;
            for (int32_t y = 0; y < c.height; ++y)
                std::memmove(want.pixelAt(c.dx, c.dy + y), wantSrc.pixelAt(c.sx, c.sy + y), size_t(c.width) * 3);
            const std::vector<uint8_t> before = d.bytes();
            // Production copy; its result must match want byte for byte, guard bytes included.
            copyRectRgbFromRgb(d.pixelAt(c.dx, c.dy), d.pitch(), c.width, c.height, s.pixelAt(c.sx, c.sy), s.pitch());
            EXPECT_EQ(compareBuffers(d, before, want.bytes(), d.bytes()), "") << c.name;
        }
    });
}

TEST(StretchDivision, FloorAndCeil)
{
    struct Case { int32_t a, b, floorQ, floorR, ceilQ; };
    // Floor division rounds toward negative infinity, and its remainder takes the divisor's sign.
    // For example, 7 / −2 gives −4 remainder −1, since −4·−2 = 8. The ceiling of −7 / 2 is −3, and
    // INT32_MIN / 2 divides exactly.
    const Case cases[] = {{7, 2, 3, 1, 4},   {-7, 2, -4, 1, -3}, {6, 3, 2, 0, 2},  {-6, 3, -2, 0, -2},
                          {0, 5, 0, 0, 0},   {7, -2, -4, -1, -3}, {-7, -2, 3, -1, 4}, {28, 8, 3, 4, 4},
                          {INT32_MIN, 2, INT32_MIN / 2, 0, INT32_MIN / 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(divFloor(c.a, c.b).quotient, c.floorQ) << c.a << "/" << c.b;
        EXPECT_EQ(divFloor(c.a, c.b).remainder, c.floorR) << c.a << "/" << c.b;
        EXPECT_EQ(divCeil(c.a, c.b).quotient, c.ceilQ) << c.a << "/" << c.b;
    }
}

// One-row stretches with Add onto black: each drawn pixel shows which source
// column it took (source column c holds c + 1, untouched pixels stay 0).
std::vector<int> stretchColumns(int32_t sw, int32_t dw, int32_t srcWidth, int32_t sx, int32_t clipLeft = 0)
{
    // One-row RGB images with a zero fourth argument.
    GuardedBuffer src(srcWidth, 1, 3, 0), dst(dw, 1, 3, 0);
    // Column i holds i + 1 in every channel, so a drawn pixel minus 1 is the source column it
    // took.
    for (int i = 0; i < srcWidth; ++i)
        src.pixels()[3 * i] = src.pixels()[3 * i + 1] = src.pixels()[3 * i + 2] = uint8_t(i + 1);
    // Black destination, so Add at full opacity leaves exactly the source value.
    for (int i = 0; i < dw * 3; ++i)
        dst.pixels()[i] = 0;
    RefSurface d = dst.surface();
    // The clip starts at clipLeft and runs to the row's end.
    d.clipX = clipLeft;
    d.clipW = dw - clipLeft;
    // Mode 1 at opacity 255 over the whole destination row, from the source rectangle beginning at
    // sx with width sw in row 0.
    runStretch(Pair::RgbFromRgb, d, src.surface(), 0, 0, dw, 1, sx, 0, sw, 1, 255, 1);
    std::vector<int> out;
    for (int i = 0; i < dw; ++i)
        out.push_back(int(dst.pixels()[3 * i]) - 1);
    return out;
}

TEST(BlendStretchRows, SampledColumns)
{
    // The expected columns fit floor((i + ½)·sw / dw). For 4 → 2 that gives positions 1 and 3; for
    // 3 → 5 it gives 0.3, 0.9, 1.5, 2.1, 2.7, which become 0, 0, 1, 2, 2.
    EXPECT_EQ(stretchColumns(4, 2, 4, 0), (std::vector<int>{1, 3}));
    EXPECT_EQ(stretchColumns(8, 2, 8, 0), (std::vector<int>{2, 6}));
    EXPECT_EQ(stretchColumns(1, 3, 1, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(stretchColumns(3, 5, 3, 0), (std::vector<int>{0, 0, 1, 2, 2}));
    EXPECT_EQ(stretchColumns(5, 3, 5, 0), (std::vector<int>{0, 2, 4}));
    // For 10 → 4 the positions 1.25, 3.75, 6.25, 8.75 give 1, 3, 6, 8. Below, with sx = −2 and 4 →
    // 8, positions −1.75 to −0.25 fall left of the image and stay −1, then 0.25 and 1.25 give
    // columns 0 and 1.
    EXPECT_EQ(stretchColumns(10, 4, 10, 0), (std::vector<int>{1, 3, 6, 8}));
    // Clipping does not move samples.
    EXPECT_EQ(stretchColumns(4, 2, 4, 0, 1), (std::vector<int>{-1, 3}));
    // A source rectangle beginning 2 columns left of a 4-wide image.
    EXPECT_EQ(stretchColumns(4, 8, 4, -2), (std::vector<int>{-1, -1, -1, -1, 0, 0, 1, 1}));
}

TEST(BlendStretchRows, ArgbFromRgbFullAndAddScaledLeaveAlpha255)
{
    std::mt19937_64 rng(31);
    for (int mode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
        for (Pair pair : {Pair::ArgbFromRgb, Pair::ArgbFromArgb}) {
            for (int opacity : {255, 77}) {
                // Checked only for mode 20 with either source format at any opacity, or for an RGB
                // source at full opacity.
                const bool mustBeOpaque = mode == 20 || (pair == Pair::ArgbFromRgb && opacity == 255);
                if (!mustBeOpaque)
                    continue;
                // The 3×2 source is stretched over the whole 7×3 destination, so every destination
                // pixel is drawn.
                GuardedBuffer d(7, 3, 4, 0), s(3, 2, srcBytes(pair), 0);
                d.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
                s.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
                runStretch(pair, d.surface(), s.surface(), 0, 0, 7, 3, 0, 0, 3, 2, opacity, mode);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 7; ++x)
                        EXPECT_EQ(d.bytes()[d.indexOf(x, y) + 3], 255) << "mode " << mode << " " << pairName(pair);
            }
        }
    }
}

// Random stretches: scales 1/16 to 16, padded and bottom-up pitches, origins,
// narrowed clip rectangles, source rectangles partly outside, same-image
// overlaps. The whole destination buffer equals the reference byte for byte.
TEST(BlendStretchRows, RandomStretchesEqualTheReference)
{
    const uint64_t seed = testSeed("BlendStretchRows.RandomStretchesEqualTheReference");
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        std::mt19937_64 rng(seed);
        const int cases = 1500 * soakFactor();
        for (int n = 0; n < cases; ++n) {
            const Pair pair = Pair(rng() % 4);
            const int mode = pickMode(rng, pair);
            const int opacity = pickOpacity(rng);
            // Same-image stretches occur only for RR and AA, one time in five.
            const bool same = (pair == Pair::RgbFromRgb || pair == Pair::ArgbFromArgb) && rng() % 5 == 0;
            // Images of up to 67×20 pixels; the last flag is set one time in six.
            GuardedBuffer dbuf(int32_t(rng() % 67) + 1, int32_t(rng() % 20) + 1, dstBytes(pair), int32_t(rng() % 14),
                               rng() % 6 == 0);
            GuardedBuffer sbufOwn(int32_t(rng() % 67) + 1, int32_t(rng() % 20) + 1, srcBytes(pair), int32_t(rng() % 14),
                                  rng() % 6 == 0);
            const ValueKind vk = rng() % 3 == 0 ? ValueKind::Special : ValueKind::Uniform;
            dbuf.fill(rng, vk, pickAlpha(rng));
            sbufOwn.fill(rng, vk, pickAlpha(rng));
            GuardedBuffer& sbuf = same ? dbuf : sbufOwn;

            // A third of the draws multiply by 1–16, a third divide by 1–16, and a third pick an
            // independent size of 1–67. Division can reach 0 (for example 3 / 16), hence the floor
            // of 1.
            auto scaled = [&](int32_t base) {
                // Sizes 1-67 with scales between 1/16 and 16 of the source.
                const int r = int(rng() % 3);
                int32_t v = r == 0 ? base * int32_t(rng() % 16 + 1) : r == 1 ? base / int32_t(rng() % 16 + 1) : int32_t(rng() % 67 + 1);
                return v < 1 ? 1 : v;
            };
            const int32_t sw = int32_t(rng() % 67) + 1, sh = int32_t(rng() % 20) + 1;
            const int32_t dw = scaled(sw), dh = scaled(sh);
            // Each surface gets an origin in −5…5.
            RefSurface dRef = dbuf.surface(int32_t(rng() % 11) - 5, int32_t(rng() % 11) - 5);
            RefSurface sRef = sbuf.surface(int32_t(rng() % 11) - 5, int32_t(rng() % 11) - 5);
            // In the same-image case both surfaces share one origin, so source and destination
            // coordinates name the same pixels.
            if (same)
                sRef.originX = dRef.originX, sRef.originY = dRef.originY;
            // Half the cases narrow the clip to a random non-empty rectangle inside the
            // destination buffer.
            if (rng() % 2) {
                dRef.clipX = int32_t(rng() % dbuf.width());
                dRef.clipW = int32_t(rng() % (dbuf.width() - dRef.clipX)) + 1;
                dRef.clipY = int32_t(rng() % dbuf.height());
                dRef.clipH = int32_t(rng() % (dbuf.height() - dRef.clipY)) + 1;
            }
            // dx + originX ranges from −10 to width + 9, and dy + originY from −5 to height + 4.
            // Rectangles therefore often start outside the buffer; the source positions below are
            // drawn the same way.
            const int32_t dx = int32_t(rng() % (dbuf.width() + 20)) - 10 - dRef.originX;
            const int32_t dy = int32_t(rng() % (dbuf.height() + 10)) - 5 - dRef.originY;
            const int32_t sx = int32_t(rng() % (sbuf.width() + 20)) - 10 - sRef.originX;
            const int32_t sy = int32_t(rng() % (sbuf.height() + 10)) - 5 - sRef.originY;

            const std::vector<uint8_t> before = dbuf.bytes();
            GuardedBuffer expectBuf = dbuf;
            GuardedBuffer expectSrc = sbufOwn;
            // The expected surfaces repeat the origins and clip on the copies.
            RefSurface eD = expectBuf.surface(dRef.originX, dRef.originY);
            eD.clipX = dRef.clipX, eD.clipY = dRef.clipY, eD.clipW = dRef.clipW, eD.clipH = dRef.clipH;
            RefSurface eS = same ? expectBuf.surface(sRef.originX, sRef.originY) : expectSrc.surface(sRef.originX, sRef.originY);
            // Reference first, on copies, then production on the real buffers.
            refStretch(pair, eD, eS, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
            runStretch(pair, dRef, sRef, dx, dy, dw, dh, sx, sy, sw, sh, opacity, mode);
            const std::string diff = compareBuffers(dbuf, before, expectBuf.bytes(), dbuf.bytes());
            ASSERT_TRUE(diff.empty()) << "case " << n << ": " << pairName(pair) << " mode " << mode << " opacity "
                                      << opacity << (same ? " same image" : "") << " dst " << dx << "," << dy << " "
                                      << dw << "x" << dh << " src " << sx << "," << sy << " " << sw << "x" << sh
                                      << ": " << diff;
            ASSERT_EQ(sbufOwn.bytes(), expectSrc.bytes()) << "source changed";
        }
    });
}

// Coordinates and sizes near the int32 limits write nothing outside the clip
// rectangle and finish quickly.
TEST(BlendStretchRows, ExtremeCoordinatesStayInsideTheClip)
{
    struct Case { int32_t dx, dw, sx, sw, originX; };
    // Entries place the destination or source rectangle near INT32_MIN or INT32_MAX, or make it up
    // to 2^24 wide against a clip 6 columns wide.
    const Case cases[] = {
        {INT32_MAX - 5, 4, 0, 3, 10},
        {INT32_MIN + 2, INT32_MAX, 0, 3, -10},
        {-3, INT32_MAX, 0, INT32_MAX, 0},
        {0, 1 << 24, 0, 3, 0},
        {-(1 << 23), 1 << 24, 0, 3, 0},
        {0, 5, INT32_MIN, INT32_MAX, 0},
        {2, 3, INT32_MAX - 1, 2, 4},
        {-5, INT32_MAX, INT32_MIN, INT32_MAX, 0},
    };
    std::mt19937_64 rng(3);
    for (const Case& c : cases) {
        // 9×5 ARGB destination; the clip below spans columns 1–6 and rows 1–3.
        GuardedBuffer d(9, 5, 4, 3), s(3, 3, 4, 1);
        d.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        s.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
        RefSurface dr = d.surface(c.originX, 0);
        dr.clipX = 1, dr.clipW = 6, dr.clipY = 1, dr.clipH = 3;
        const std::vector<uint8_t> before = d.bytes();
        GuardedBuffer expect = d;
        RefSurface er = expect.surface(c.originX, 0);
        er.clipX = 1, er.clipW = 6, er.clipY = 1, er.clipH = 3;
        GuardedBuffer sCopy = s;
        // Mode 1 at opacity 255, with each height equal to its width.
        refStretch(Pair::ArgbFromArgb, er, sCopy.surface(), c.dx, 0, c.dw, c.dw, c.sx, 0, c.sw, c.sw, 255, 1);
        runStretch(Pair::ArgbFromArgb, dr, s.surface(), c.dx, 0, c.dw, c.dw, c.sx, 0, c.sw, c.sw, 255, 1);
        EXPECT_EQ(compareBuffers(d, before, expect.bytes(), d.bytes()), "") << c.dx << " " << c.dw;
        // Separately from the reference, every byte of a pixel outside the clip rectangle must
        // equal its value before the stretch.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                if (x < 1 || x >= 7 || y < 1 || y >= 4) {
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(d.bytes()[d.indexOf(x, y) + k], before[d.indexOf(x, y) + k]);
                }
    }
}

}  // namespace

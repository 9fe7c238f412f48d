// The vector spans of the transformed drawing against the scalar spans: the
// span kernels on their own (every position form, tight sources whose last
// pixel ends the allocation), and whole draws through the image entries at
// each level, byte for byte with guard bytes, for every pair, mode, opacity
// variant and both row switches.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/raster/VectorSpans.h"
#include "platform/math/Matrix3.h"
#include "tests/support/blend_harness.h"
#include "tests/support/image_kit.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace nuvo::image;
using namespace testsupport::blendref;
using nuvo::math::vecmath::Matrix3;

// The mode numbers the blend draws iterate, 0 through 12 and 20; each one reaches blendAffine and
// blendProjective unchanged as their mode argument.
const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20};

// Wraps caller-supplied pixel bytes in a 3-byte RGB image when bpp is 3. Any other bpp gets the
// 4-byte ARGB image. A negative pitch describes bottom-up rows.
std::unique_ptr<ImageBitmap> imageOver(uint8_t* pixels, int32_t w, int32_t h, int32_t pitch, int32_t bpp,
                                       int32_t originX = 0, int32_t originY = 0)
{
    if (bpp == 3)
        return std::make_unique<ImageBRGB>(nullptr, pixels, w, h, originX, originY, pitch, 3);
    return std::make_unique<ImageBARGB>(nullptr, pixels, w, h, originX, originY, pitch, 4);
}

// A source in an allocation of exactly its pixels (rows upwards when
// bottomUp), so that a read past its last pixel leaves the allocation.
struct TightImage {
    std::vector<uint8_t> bytes;
    int32_t width, height, bpp;
    bool bottomUp;

    // Every byte starts random. For 4-byte images, one time in three each alpha byte is rewritten:
    // 255 with probability one half, 0 with one quarter and random with one quarter. This makes
    // fully opaque and fully transparent pixels common.
    TightImage(std::mt19937_64& rng, int32_t w, int32_t h, int32_t bytesPerPixel, bool upwards)
        : bytes(size_t(w) * h * bytesPerPixel), width(w), height(h), bpp(bytesPerPixel), bottomUp(upwards)
    {
        for (auto& b : bytes)
            b = uint8_t(rng());
        if (bpp == 4 && rng() % 3 == 0)
            for (size_t i = 3; i < bytes.size(); i += 4)
                bytes[i] = (rng() & 1) ? 255 : uint8_t(rng() % 2 ? 0 : rng());
    }
    // For example, width 5 at 3 bytes per pixel gives a pitch of 15, or -15 for bottom-up rows.
    int32_t pitch() const { return bottomUp ? -width * bpp : width * bpp; }
    // Row 0's address: for bottom-up rows it is the last row in memory, e.g. height 4, width 5,
    // bpp 3 puts it 45 bytes in.
    uint8_t* first() { return bottomUp ? bytes.data() + size_t(height - 1) * width * bpp : bytes.data(); }
    // Steps by the signed pitch, so in a bottom-up image row 1 lies one row lower in memory than
    // row 0.
    const uint8_t* at(int32_t x, int32_t y) { return first() + ptrdiff_t(y) * pitch() + ptrdiff_t(x) * bpp; }
};

std::vector<RowLevel> vectorLevels()
{
    std::vector<RowLevel> out;
    // The AVX-512 level runs the AVX2 spans.
    for (RowLevel l : testsupport::rowLevels())
        if (l != RowLevel::Scalar && l != RowLevel::Avx512)
            out.push_back(l);
    return out;
}

// Only the Avx2 level gets the AVX2 table; every other level passed here uses the SSE2 table.
const VectorSpanTable* tableOf(RowLevel level)
{
    return level == RowLevel::Avx2 ? avx2SpanTable() : sse2SpanTable();
}

// ---------------------------------------------------------------------------
// Kernels against the scalar formulas.

int lerp(int a, int b, int f, int shift)
{
    // The arithmetic right shift floors, so negative steps round down: a=10, b=0, f=1, shift=15
    // gives 10 + (-10 >> 15) = 9.
    return a + (((b - a) * f) >> shift);
}

// The scalar bilinear reference, applied per byte. A zero fraction on an axis skips reading the
// neighbour on that axis, so a sample on the last column or row with no fraction stays inside the
// image. Both fractions use the same shift.
void bilinearPixel(uint8_t* out, const uint8_t* p, ptrdiff_t pitch, int bpp, int fx, int fy, int shift)
{
    for (int k = 0; k < bpp; ++k) {
        const int r = fx != 0 ? p[bpp + k] : p[k];
        const int b = fy != 0 ? p[pitch + k] : p[k];
        const int br = fy != 0 ? (fx != 0 ? p[pitch + bpp + k] : p[pitch + k]) : r;
        out[k] = uint8_t(lerp(lerp(p[k], r, fx, shift), lerp(b, br, fx, shift), fy, shift));
    }
}

TEST(VectorSpanKernels, AffinePositionsMatchTheScalarWalk)
{
    std::mt19937_64 rng(testSeed("VectorSpanKernels.AffinePositionsMatchTheScalarWalk"));
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        const VectorSpanTable* t = tableOf(level);
        ASSERT_NE(t, nullptr);
        // 400 iterations alternate 3- and 4-byte sources, so each size gets half of them.
        for (int it = 0; it < 400; ++it) {
            const int bpp = it % 2 ? 4 : 3;
            // Width 2 to 41 and height 1 to 30, one time in three with bottom-up rows; at least
            // two pixels, since a one-pixel source is refused.
            TightImage img(rng, int32_t(rng() % 40) + 2, int32_t(rng() % 30) + 1, bpp, rng() % 3 == 0);
            SpanSource src;
            ASSERT_TRUE(spanSourceFits(src, img.first(), img.pitch(), img.width, img.height, bpp));
            const bool smooth = rng() & 1;
            // Bilinear positions carry 15 fraction bits and nearest positions 13; one is a whole
            // pixel in those units.
            const int shift = smooth ? 15 : 13;
            const int64_t one = int64_t(1) << shift;
            // Positions from one corner toward another, every one inside; the
            // bilinear ones leave a neighbour on each axis with a fraction.
            const int64_t hiU = smooth ? int64_t(img.width - 1) * one : int64_t(img.width) * one - 1;
            // Nearest ends may carry any fraction of the last pixel, e.g. width 4 with 13 bits
            // gives hiU = 32767 and 32767 >> 13 = 3. Bilinear ends stop at the last pixel with
            // zero fraction.
            const int64_t hiV = smooth ? int64_t(img.height - 1) * one : int64_t(img.height) * one - 1;
            const int32_t count = int32_t(rng() % 70) + 1;
            // Picks the top end, zero, a whole pixel (case 2 clears the fraction) or any position
            // up to hi.
            auto pick = [&](int64_t hi) {
                switch (rng() % 4) {
                case 0: return hi;
                case 1: return int64_t(0);
                case 2: return int64_t(rng() % uint64_t(hi + 1)) & ~(one - 1);
                default: return int64_t(rng() % uint64_t(hi + 1));
                }
            };
            const int64_t u0 = pick(hiU), u1 = pick(hiU), v0 = pick(hiV), v1 = pick(hiV);
            // Integer division keeps the last position u0 + (count-1)*du between u0 and u1. For
            // example, u0=0, u1=10, count 4 gives du 3 and a last position of 9.
            const int64_t du = count > 1 ? (u1 - u0) / (count - 1) : 0;
            const int64_t dv = count > 1 ? (v1 - v0) / (count - 1) : 0;
            // Both buffers carry 8 trailing guard bytes of 0xA5. Equality therefore also proves
            // the kernel wrote exactly count*bpp bytes.
            std::vector<uint8_t> got(size_t(count) * bpp + 8, 0xA5), want(got.size(), 0xA5);
            (smooth ? t->bilinearAffine : t->nearestAffine)[bpp == 4](got.data(), src, int32_t(u0), int32_t(v0),
                                                                      int32_t(du), int32_t(dv), count);
            for (int32_t k = 0; k < count; ++k) {
                // The reference recomputes each position as u0 + k*du, so the kernel must step by
                // exactly du from u0.
                const int64_t u = u0 + k * du, v = v0 + k * dv;
                const uint8_t* p = img.at(int32_t(u >> shift), int32_t(v >> shift));
                if (smooth)
                    bilinearPixel(want.data() + k * bpp, p, img.pitch(), bpp, int(u & (one - 1)), int(v & (one - 1)), 15);
                else
                    std::memcpy(want.data() + k * bpp, p, size_t(bpp));
            }
            ASSERT_EQ(got, want) << "iteration " << it << " smooth " << smooth << " count " << count;
        }
    }
}

TEST(VectorSpanKernels, PositionBuffersMatchTheScalarSamples)
{
    std::mt19937_64 rng(testSeed("VectorSpanKernels.PositionBuffersMatchTheScalarSamples"));
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        const VectorSpanTable* t = tableOf(level);
        for (int it = 0; it < 400; ++it) {
            const int bpp = it % 2 ? 4 : 3;
            TightImage img(rng, int32_t(rng() % 30) + 2, int32_t(rng() % 20) + 1, bpp, rng() % 3 == 0);
            SpanSource src;
            ASSERT_TRUE(spanSourceFits(src, img.first(), img.pitch(), img.width, img.height, bpp));
            const bool smooth = rng() & 1;
            const int32_t count = int32_t(rng() % 40) + 1;
            std::vector<int32_t> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
            // Positions here are 16.16 fixed point; the ends follow the same rule as the affine
            // test, with 16 fraction bits.
            const int64_t hiX = smooth ? int64_t(img.width - 1) << 16 : (int64_t(img.width) << 16) - 1;
            const int64_t hiY = smooth ? int64_t(img.height - 1) << 16 : (int64_t(img.height) << 16) - 1;
            for (int32_t k = 0; k < count; ++k) {
                // Fractions of every kind: 0, the top bit set, clamped ends.
                xs[size_t(k)] = int32_t(rng() % 5 == 0 ? hiX : int64_t(rng() % uint64_t(hiX + 1)));
                ys[size_t(k)] = int32_t(rng() % 5 == 0 ? hiY : int64_t(rng() % uint64_t(hiY + 1)));
                // One time in four each coordinate loses its fraction, exercising the no-neighbour
                // branch of the reference.
                if (rng() % 4 == 0)
                    xs[size_t(k)] &= ~0xFFFF;
                if (rng() % 4 == 0)
                    ys[size_t(k)] &= ~0xFFFF;
            }
            std::vector<uint8_t> got(size_t(count) * bpp + 8, 0xA5), want(got.size(), 0xA5);
            (smooth ? t->bilinearAt : t->nearestAt)[bpp == 4](got.data(), src, xs.data(), ys.data(), count);
            for (int32_t k = 0; k < count; ++k) {
                const int32_t x = xs[size_t(k)], y = ys[size_t(k)];
                const uint8_t* p = img.at(x >> 16, y >> 16);
                if (smooth)
                    bilinearPixel(want.data() + k * bpp, p, img.pitch(), bpp, x & 0xFFFF, y & 0xFFFF, 16);
                else
                    std::memcpy(want.data() + k * bpp, p, size_t(bpp));
            }
            ASSERT_EQ(got, want) << "iteration " << it << " smooth " << smooth;
        }
    }
}

// The lane lerps over their whole operand range: every difference b - a in
// [-255, 255] with every fraction, 15-bit through the affine kernel (fx = k
// at position k of a span stepping by one unit) and 16-bit through the
// position kernel.
TEST(VectorSpanKernels, BilinearStepsOverEveryDifferenceAndFraction)
{
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        const VectorSpanTable* t = tableOf(level);
        // Room for 65536 ARGB pixels, the longest span below.
        std::vector<uint8_t> out(65536 * 4);
        // x = k in 16.16 is pixel 0 with fraction k/65536 toward pixel 1; y stays 0, so the second
        // row never carries weight.
        std::vector<int32_t> xs(65536), ys(65536, 0);
        for (int32_t k = 0; k < 65536; ++k)
            xs[size_t(k)] = k;
        for (int diff = -255; diff <= 255; ++diff) {
            // Two ARGB pixels: a in every channel, then b = a + diff.
            const uint8_t a = uint8_t(diff < 0 ? 255 : 0), b = uint8_t(a + diff);
            uint8_t px[16] = {a, a, a, a, b, b, b, b, a, a, a, a, b, b, b, b};  // two rows alike
            SpanSource src;
            // A 2x2 ARGB source with an 8-byte pitch.
            ASSERT_TRUE(spanSourceFits(src, px, 8, 2, 2, 4));
            // Start 0 with step 1 in 15-bit units puts fraction f at output pixel f. All four
            // channels hold the same values, so one byte per pixel stands for every lane. For
            // example, diff -255 with f = 1 must give 255 + (-255 >> 15) = 254.
            t->bilinearAffine[1](out.data(), src, 0, 0, 1, 0, 32768);
            for (int f = 0; f < 32768; ++f)
                if (out[size_t(f) * 4] != uint8_t(a + ((diff * f) >> 15)))
                    FAIL() << "15-bit fraction " << f << " difference " << diff;
            // The 16-bit check reads byte 2 of each pixel rather than byte 0, with fraction f =
            // xs[f].
            t->bilinearAt[1](out.data(), src, xs.data(), ys.data(), 65536);
            for (int f = 0; f < 65536; ++f)
                if (out[size_t(f) * 4 + 2] != uint8_t(a + ((diff * f) >> 16)))
                    FAIL() << "16-bit fraction " << f << " difference " << diff;
        }
    }
}

// The walk's own formula: X = clamp(saturate(double(U) * (1 / Ws)) - shift).
int32_t walkPosition(float u, float ws, int64_t lo, int64_t hi, int64_t shift)
{
    // The reciprocal is taken in float and the product in double; a kernel must round at the same
    // two steps.
    const float r = 1.0f / ws;
    const double v = double(u) * r;
    // NaN fails the first comparison and becomes INT32_MIN, values at or above 2^31 become
    // INT32_MAX, and the rest truncate toward zero (-0.5 gives 0). A zero ws with zero u yields
    // NaN this way.
    int64_t x = !(v > -2147483649.0) ? INT32_MIN : v >= 2147483648.0 ? INT32_MAX : int64_t(int32_t(v));
    x -= shift;
    // Max before min means an empty range (hi below lo) always yields hi: lo 0, hi -65536 returns
    // -65536.
    return int32_t(std::min(std::max(x, lo), hi));
}

TEST(VectorSpanKernels, ProjectivePositionsMatchTheWalk)
{
    std::mt19937_64 rng(testSeed("VectorSpanKernels.ProjectivePositionsMatchTheWalk"));
    // Signed zeros, denormals, huge values, infinities, NaN and values around the int32 limits,
    // which drive every saturation branch.
    const float specials[] = {0.0f,     -0.0f,  1e-40f,  -1e-40f, 1e30f,   -1e30f, INFINITY, -INFINITY, NAN,
                              65536.0f, 0.5f,   -0.5f,   3e9f,    -3e9f,   2147483520.0f, 1.5e-5f};
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        const VectorSpanTable* t = tableOf(level);
        for (int it = 0; it < 300; ++it) {
            const int32_t count = int32_t(rng() % 41) + 1;
            std::vector<float> us(static_cast<size_t>(count)), vs(us.size()), ws(us.size());
            std::uniform_real_distribution<float> pos(-2e6f, 4e7f), w(-2.0f, 2.0f);
            for (size_t k = 0; k < us.size(); ++k) {
                // One value in six comes from the specials, the rest from the ordinary ranges.
                us[k] = rng() % 6 == 0 ? specials[rng() % 16] : pos(rng);
                vs[k] = rng() % 6 == 0 ? specials[rng() % 16] : pos(rng);
                ws[k] = rng() % 6 == 0 ? specials[rng() % 16] : w(rng);
            }
            // The shift is either 32768 or 0; it is subtracted after saturation.
            const int64_t shift = rng() % 2 ? 32768 : 0;
            // Bounds as the spans have them, and an empty range (hi below lo).
            const int64_t loX = int64_t(rng() % 100) << 16, loY = int64_t(rng() % 100) << 16;
            // One time in eight hiX lies a whole pixel below loX, giving an empty range. Otherwise
            // hiX may carry a fraction.
            const int64_t hiX = rng() % 8 == 0 ? loX - 65536 : loX + (int64_t(rng() % 300) << 16) + int64_t(rng() % 65536);
            const int64_t hiY = loY + (int64_t(rng() % 300) << 16);
            // The kernel gets its bounds as doubles with the shift already added, in the order
            // loX, hiX, loY, hiY. The reference clamps after subtracting the shift, using the
            // unshifted bounds.
            const double bounds[4] = {double(loX + shift), double(hiX + shift), double(loY + shift), double(hiY + shift)};
            std::vector<int32_t> xs(us.size()), ys(us.size());
            t->projectivePositions(xs.data(), ys.data(), us.data(), vs.data(), ws.data(), count, bounds, int32_t(shift));
            for (size_t k = 0; k < us.size(); ++k) {
                ASSERT_EQ(xs[k], walkPosition(us[k], ws[k], loX, hiX, shift)) << "u " << us[k] << " ws " << ws[k];
                ASSERT_EQ(ys[k], walkPosition(vs[k], ws[k], loY, hiY, shift)) << "v " << vs[k] << " ws " << ws[k];
            }
        }
    }
}

TEST(VectorSpanKernels, OpaqueArgbFromRgbSetsAlphaAndKeepsTheRest)
{
    // A fixed seed. Counts run from 0 upward, so the empty span is covered too.
    std::mt19937_64 rng(5);
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        for (size_t count = 0; count < 40; ++count) {
            // The destination has 4 guard bytes of 0xA5 past the last pixel, and they must
            // survive.
            std::vector<uint8_t> s(count * 3), d(count * 4 + 4, 0xA5);
            for (auto& b : s)
                b = uint8_t(rng());
            std::vector<uint8_t> want = d;
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(&want[4 * i], &s[3 * i], 3);
                want[4 * i + 3] = 255;
            }
            tableOf(level)->opaqueArgbFromRgb(d.data(), s.data(), count);
            ASSERT_EQ(d, want) << count;
        }
    }
}

// Every (s, opacity) pair of the division trick, onto destinations 0 and 200.
TEST(VectorSpanKernels, AddScaled255CoversEveryProduct)
{
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        // Each byte value appears once as a source, so every (s, opacity) product is tried.
        std::vector<uint8_t> s(256);
        for (int i = 0; i < 256; ++i)
            s[size_t(i)] = uint8_t(i);
        for (int opacity = 1; opacity <= 255; ++opacity)
            for (int base : {0, 200}) {
                std::vector<uint8_t> d(256, uint8_t(base)), want(256);
                for (int i = 0; i < 256; ++i)
                    want[size_t(i)] = uint8_t(std::min(255, base + i * opacity / 255));
                // The span is shortened by opacity % 7 bytes, 0 to 6, so tails of every short
                // length occur. The bytes past it must keep their base value.
                tableOf(level)->addScaled255Bytes(d.data(), s.data(), d.size() - size_t(opacity % 7), opacity);
                for (size_t i = d.size() - size_t(opacity % 7); i < d.size(); ++i)
                    want[i] = uint8_t(base);
                ASSERT_EQ(d, want) << "opacity " << opacity;
            }
    }
}

TEST(VectorSpanKernels, NormalRgbFromArgbMatchesTheOperator)
{
    std::mt19937_64 rng(testSeed("VectorSpanKernels.NormalRgbFromArgbMatchesTheOperator"));
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        const VectorSpanTable* t = tableOf(level);
        for (int opacity = 1; opacity <= 255; ++opacity) {
            // Every alpha once (the weight's division over all its products),
            // then random pixels; colours from the channel extremes first.
            const size_t count = 256 + size_t(rng() % 37);
            // The last 4 destination bytes are random and lie outside the span; since want starts
            // as a copy of d, they must come back unchanged.
            std::vector<uint8_t> s(count * 4), d(count * 3 + 4);
            for (auto& b : s)
                b = uint8_t(rng());
            for (auto& b : d)
                b = uint8_t(rng());
            for (size_t i = 0; i < 256; ++i) {
                const uint8_t sp[4] = {255, 0, 128, uint8_t(i)}, dp[3] = {0, 255, 64};
                std::memcpy(&s[4 * i], sp, 4);
                std::memcpy(&d[3 * i], dp, 3);
            }
            std::vector<uint8_t> want = d;
            for (size_t i = 0; i < count; ++i) {
                // The weight is the source alpha at full opacity, else alpha*opacity/255
                // truncated, e.g. alpha 200 at opacity 128 gives 100.
                const int w = opacity == 255 ? s[4 * i + 3] : s[4 * i + 3] * opacity / 255;
                for (int c = 0; c < 3; ++c) {
                    uint8_t& q = want[3 * i + size_t(c)];
                    // Shifting by 8 rather than dividing by 255 means full weight falls short: s
                    // 255, q 0, w 255 gives 254.
                    q = uint8_t(q + (((s[4 * i + size_t(c)] - q) * w) >> 8));
                }
            }
            t->normalRgbFromArgb(d.data(), s.data(), count, opacity);
            ASSERT_EQ(d, want) << "opacity " << opacity;
        }
    }
}

// A source whose highest-addressed byte is the last byte before an
// inaccessible page: a kernel reading past the image faults (the hardware
// gathers are not checked by the sanitizers).
class PageEndImage {
public:
    // Maps the pixels plus one page, then places them so their last byte touches the inaccessible
    // final page.
    PageEndImage(int32_t w, int32_t h, int32_t bpp, bool bottomUp) : w_(w), h_(h), bpp_(bpp), bottomUp_(bottomUp)
    {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        bytes_ = size_t(w) * h * bpp;
        // Rounds the pixel bytes up to whole pages and adds one, e.g. 45 bytes with 4096-byte
        // pages gives 8192.
        span_ = (bytes_ + page_ - 1) / page_ * page_ + page_;
        void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On mapping failure base_ stays null, ok() reports false, and the destructor does
        // nothing.
        if (m == MAP_FAILED)
            return;
        base_ = static_cast<uint8_t*>(m);
        mprotect(base_ + span_ - page_, page_, PROT_NONE);
        // With 8192 mapped bytes and 45 pixel bytes, data_ starts 4051 bytes in and ends at the
        // protected page.
        data_ = base_ + span_ - page_ - bytes_;
        for (size_t i = 0; i < bytes_; ++i)
            data_[i] = uint8_t(i * 37 + 11);
    }
    ~PageEndImage()
    {
        if (base_ != nullptr)
            munmap(base_, span_);
    }
    bool ok() const { return base_ != nullptr; }
    int32_t pitch() const { return bottomUp_ ? -w_ * bpp_ : w_ * bpp_; }
    // For bottom-up rows row 0 is the last in memory, so the image's highest-addressed pixel is in
    // row 0.
    uint8_t* first() const { return bottomUp_ ? data_ + size_t(h_ - 1) * w_ * bpp_ : data_; }

private:
    int32_t w_, h_, bpp_;
    bool bottomUp_;
    size_t page_ = 0, bytes_ = 0, span_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

TEST(VectorSpanKernels, NoReadPassesTheHighestAddressedPixel)
{
    for (RowLevel level : vectorLevels()) {
        SCOPED_TRACE(testsupport::rowLevelName(level));
        const VectorSpanTable* t = tableOf(level);
        for (int bpp : {3, 4})
            for (bool bottomUp : {false, true})
                for (int32_t w : {1, 2, 5, 9}) {
                    const int32_t h = 3;
                    PageEndImage img(w, h, bpp, bottomUp);
                    ASSERT_TRUE(img.ok());
                    SpanSource src;
                    ASSERT_TRUE(spanSourceFits(src, img.first(), img.pitch(), w, h, bpp));
                    // Every lane on the highest-addressed pixel, then a run
                    // along its row ending there.
                    const int32_t lastRow = bottomUp ? 0 : h - 1;
                    // Large enough for 17 pixels of 4 bytes; every call below writes all 17.
                    uint8_t out[64 * 4];
                    const int32_t n = 17;
                    // A zero step puts all 17 lanes on the last pixel; positions are 13-bit for
                    // nearest and 15-bit for bilinear.
                    t->nearestAffine[bpp == 4](out, src, (w - 1) << 13, lastRow << 13, 0, 0, n);
                    t->bilinearAffine[bpp == 4](out, src, (w - 1) << 15, lastRow << 15, 0, 0, n);
                    // Steps along the row toward the last pixel: with w = 9 the step is 262144 /
                    // 17 = 15420, so the last lane sits in pixel 7 with a fraction and reads pixel
                    // 8 as its neighbour.
                    t->bilinearAffine[bpp == 4](out, src, 0, lastRow << 15, ((w - 1) << 15) / n, 0, n);
                    int32_t xs[n], ys[n];
                    for (int32_t k = 0; k < n; ++k) {
                        xs[k] = (w - 1) << 16;
                        ys[k] = lastRow << 16;
                    }
                    t->nearestAt[bpp == 4](out, src, xs, ys, n);
                    t->bilinearAt[bpp == 4](out, src, xs, ys, n);
                    // Each later call overwrites out, so the comparison checks the last call's
                    // output. The earlier calls only have to finish without a fault.
                    const uint8_t* last = img.first() + ptrdiff_t(lastRow) * img.pitch() + ptrdiff_t(w - 1) * bpp;
                    for (int32_t k = 0; k < n; ++k)
                        ASSERT_EQ(std::memcmp(out + k * bpp, last, size_t(bpp)), 0);
                }
    }
}

TEST(VectorSpanKernels, SourcesBeyondThirtyTwoBitOffsetsAreRefused)
{
    SpanSource s;
    static const uint8_t px[8] = {};
    // A single pixel is refused outright.
    EXPECT_FALSE(spanSourceFits(s, px, 4, 1, 1, 4));                    // one pixel
    // A pitch of 2^20 over 4096 rows spans 2^32 bytes, in either row direction.
    EXPECT_FALSE(spanSourceFits(s, px, int64_t(1) << 20, 16, 4096, 4));  // 2^32 bytes
    EXPECT_FALSE(spanSourceFits(s, px, -(int64_t(1) << 20), 16, 4096, 4));
    // Bottom-up, the highest pixel is the last one of row 0: 3 pixels of 3 bytes in, offset 9.
    ASSERT_TRUE(spanSourceFits(s, px, -12, 4, 3, 3));
    EXPECT_EQ(s.lastOffset, 9);
    ASSERT_TRUE(spanSourceFits(s, px, 16, 4, 3, 4));
    // Top-down, the highest pixel is in row 2 at x = 3, so its offset is 2*16 + 3*4 = 44.
    EXPECT_EQ(s.lastOffset, 2 * 16 + 12);
}

// ---------------------------------------------------------------------------
// Whole draws: every vector level against the scalar level.

enum class Entry { Nearest, Smooth, DrawAffine, RotatedAdd, ProjectiveNearest, ProjectiveSmooth };

Matrix3 randomMatrix(std::mt19937_64& rng, Entry entry, int32_t dw, int32_t dh, int32_t sw, int32_t sh,
                     bool wide)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float cx = float(dw) * unit(rng), cy = float(dh) * unit(rng);
    Matrix3 m;
    // Wide draws always take case 5; otherwise one of five cases, with 2 to 4 all taking the
    // rotation default.
    switch (wide ? 5 : rng() % 5) {
    case 5: {
        // Across the whole width, slightly turned.
        const float a = (unit(rng) - 0.5f) * 0.01f;
        // Scales the source rectangle onto the whole destination, so a wide draw fills rows of
        // several chunks.
        const float sx = float(dw) / float(sw), sy = float(dh) / float(sh);
        m = Matrix3(sx * std::cos(a), sy * std::sin(a), 0, -sx * std::sin(a), sy * std::cos(a), 0, unit(rng) - 0.5f,
                    unit(rng) - 0.5f, 1);
        break;
    }
    case 0: {
        // Covering scales with half-pixel offsets: positions on the bounds
        // and clamped edges (the PAD-like draws).
        const float sx = float(dw) / float(sw) * (rng() % 2 ? 1.0f : 1.5f);
        const float sy = float(dh) / float(sh) * (rng() % 2 ? 1.0f : 0.5f);
        // Adds a small shear of 0, 0.001 or 0.002, and offsets of -1 to 1 in half-pixel steps.
        m = Matrix3(sx, 0, 0, 0.001f * float(rng() % 3), sy, 0, float(int(rng() % 5) - 2) * 0.5f,
                    float(int(rng() % 5) - 2) * 0.5f, 1);
        break;
    }
    case 1: {
        const float a[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f};
        m = Matrix3(a[rng() % 5], a[rng() % 5], 0, a[rng() % 5], a[rng() % 5], 0, cx, cy, 1);
        // A zero determinant in the upper 2x2 gets m[0][0] replaced by 1.25.
        if (m.m[0][0] * m.m[1][1] == m.m[0][1] * m.m[1][0])
            m.m[0][0] = 1.25f;
        break;
    }
    default: {
        const float angle = unit(rng) * 6.2831853f;
        const float scale = 0.4f + unit(rng) * 3.0f;
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        const float shear = rng() % 3 == 0 ? unit(rng) - 0.5f : 0.0f;
        // A scaled turn, sometimes sheared, whose offset is cx and cy less the turned half source
        // width and height.
        m = Matrix3(c, s, 0, -s + shear, c, 0, cx - float(sw) * 0.5f * c, cy - float(sh) * 0.5f * s, 1);
        break;
    }
    }
    if (entry == Entry::ProjectiveNearest || entry == Entry::ProjectiveSmooth) {
        // A camera tilt: w changes along both axes but keeps its sign.
        const float reach = wide ? 40.0f / float(dw) : 1.0f;
        m.m[0][2] = (unit(rng) - 0.5f) * 0.02f * reach;
        m.m[1][2] = (unit(rng) - 0.5f) * 0.02f * reach;
        m.m[2][2] = 1.0f + unit(rng) * 0.25f;
    }
    return m;
}

struct DrawCase {
    Entry entry;
    int dstBpp, srcBpp, mode, opacity;
    // Selects the row switch that testsupport::RowSwitch takes during the draw.
    bool mmx;
};

std::string describe(const DrawCase& c)
{
    return "entry " + std::to_string(int(c.entry)) + " dst " + std::to_string(c.dstBpp) + " src " +
           std::to_string(c.srcBpp) + " mode " + std::to_string(c.mode) + " opacity " + std::to_string(c.opacity) +
           " mmx " + std::to_string(c.mmx);
}

void drawOnce(const DrawCase& c, Image& dst, const Image& src, const Matrix3& m, int32_t sx, int32_t sy, int32_t sw,
              int32_t sh)
{
    // The switch object lives until the draw returns.
    testsupport::RowSwitch rows(c.mmx);
    switch (c.entry) {
    case Entry::Nearest: dst.blendAffine(&src, m, sx, sy, sw, sh, c.opacity, c.mode, false); break;
    case Entry::Smooth: dst.blendAffine(&src, m, sx, sy, sw, sh, c.opacity, c.mode, true); break;
    case Entry::DrawAffine: dst.drawAffine(&src, m, sx, sy, sw, sh, c.opacity); break;
    case Entry::RotatedAdd: {
        // The matrix's scale and turn as drawRotatedAdd's arguments.
        const float angle = std::atan2(m.m[0][1], m.m[0][0]);
        // The destination size is the length of each matrix row times the source size: a first row
        // of (2, 0) with sw 10 gives dw 20.
        const int dw = int(std::lround(std::hypot(m.m[0][0], m.m[0][1]) * float(sw)));
        const int dh = int(std::lround(std::hypot(m.m[1][0], m.m[1][1]) * float(sh)));
        // The translation entries, truncated to int, give the position. The pivot is a third of
        // the way down the source, halfway across.
        dst.drawRotatedAdd(&src, int(m.m[2][0]), int(m.m[2][1]), dw, dh, sx, sy, sw, sh, sw / 2, sh / 3, angle,
                           c.opacity);
        break;
    }
    case Entry::ProjectiveNearest: dst.blendProjective(&src, m, sx, sy, sw, sh, c.opacity, c.mode, false); break;
    case Entry::ProjectiveSmooth: dst.blendProjective(&src, m, sx, sy, sw, sh, c.opacity, c.mode, true); break;
    }
}

// One random draw at the scalar level and at each vector level; true when
// the draw changed the destination. Wide draws take rows of several chunks.
bool checkAcrossLevels(std::mt19937_64& rng, const DrawCase& c, int it, bool wide = false)
{
    // Wide destinations are 520 to 1019 pixels by 2 to 5 rows; others are 5 to 65 by 3 to 33.
    const int32_t dw = wide ? int32_t(rng() % 500) + 520 : int32_t(rng() % 61) + 5;
    const int32_t dh = wide ? int32_t(rng() % 4) + 2 : int32_t(rng() % 31) + 3;
    GuardedBuffer base(dw, dh, c.dstBpp, int32_t(rng() % 7), rng() % 4 == 0);
    base.fill(rng, rng() % 3 == 0 ? ValueKind::Special : ValueKind::Uniform,
              static_cast<AlphaKind>(rng() % 5));
    TightImage srcPixels(rng, wide ? int32_t(rng() % 300) + 200 : int32_t(rng() % 37) + 2, int32_t(rng() % 23) + 2,
                         c.srcBpp, rng() % 3 == 0);
    // Source origins of -2 to 2. The source rectangle starts at the negated origin and spans all
    // the pixels, unless the branch below moves and resizes it.
    const int ox = int(rng() % 5) - 2, oy = int(rng() % 5) - 2;
    auto src = imageOver(srcPixels.first(), srcPixels.width, srcPixels.height, srcPixels.pitch(), c.srcBpp, ox, oy);
    int32_t sx = -ox, sy = -oy, sw = srcPixels.width, sh = srcPixels.height;
    // One narrow draw in three gets a rectangle shifted by up to 3 pixels with a new size, which
    // may reach past the source.
    if (!wide && rng() % 3 == 0) {
        sx += int32_t(rng() % 7) - 3;
        sy += int32_t(rng() % 7) - 3;
        sw = int32_t(rng() % 30) + 1;
        sh = int32_t(rng() % 20) + 1;
    }
    const Matrix3 m = randomMatrix(rng, c.entry, dw, dh, sw, sh, wide);
    const nuvo::math::Rect clip{int(rng() % 5), int(rng() % 4), dw - int(rng() % 5), dh - int(rng() % 4)};
    const bool clipped = rng() % 3 == 0;

    // The untouched bytes, handed to compareBuffers alongside the scalar result.
    const std::vector<uint8_t> before = base.bytes();
    std::vector<uint8_t> scalar;
    // Scalar must come first in rowLevels, so that scalar is filled before any vector level is
    // compared.
    for (RowLevel level : testsupport::rowLevels()) {
        testsupport::RowLevelCap cap(level);
        // Each level draws on a fresh copy of the same starting bytes.
        GuardedBuffer out = base;
        // The destination origin varies with the iteration: -1, 0 or 1 across.
        auto dst = imageOver(out.pixels(), dw, dh, out.pitch(), c.dstBpp, int(it % 3) - 1, 0);
        if (clipped)
            dst->clipRect = clip;
        drawOnce(c, *dst, *src, m, sx, sy, sw, sh);
        if (level == RowLevel::Scalar) {
            scalar = out.bytes();
            continue;
        }
        const std::string diff = compareBuffers(out, before, scalar, out.bytes());
        EXPECT_EQ(diff, "") << testsupport::rowLevelName(level) << " iteration " << it << " " << describe(c);
        // Stops at the first mismatching level, so one fault gives one message.
        if (!diff.empty())
            break;
    }
    // A draw that changed nothing proves little; callers count these results.
    return scalar != before;
}

TEST(VectorSpanDraws, EveryPairModeAndVariantMatchesTheScalarSpans)
{
    std::mt19937_64 rng(testSeed("VectorSpanDraws.EveryPairModeAndVariantMatchesTheScalarSpans"));
    // Opacities include full, half, the extremes next to 0 and 255, and a value outside the byte
    // range.
    const int opacities[] = {255, 0x12345FF, 128, 1, 254};
    int it = 0, changed = 0;
    // 4 entries × 2 × 2 × 14 modes × 3 = 672 draws, with the row switch on for even iterations.
    for (Entry entry : {Entry::Nearest, Entry::Smooth, Entry::ProjectiveNearest, Entry::ProjectiveSmooth})
        for (int dstBpp : {3, 4})
            for (int srcBpp : {3, 4})
                for (int mode : kModes)
                    for (int k = 0; k < 3; ++k) {
                        const DrawCase c{entry, dstBpp, srcBpp, mode, opacities[(it + k) % 5], it % 2 == 0};
                        changed += checkAcrossLevels(rng, c, it++);
                        // HasFailure ends the test at the first mismatch, since later draws share
                        // the random stream.
                        if (HasFailure())
                            return;
                    }
    // More than three quarters of the draws must have changed the destination, so the comparisons
    // are not vacuous.
    EXPECT_GT(changed, it * 3 / 4);
}

TEST(VectorSpanDraws, RotatedAddBetweenRgbImages)
{
    std::mt19937_64 rng(testSeed("VectorSpanDraws.RotatedAddBetweenRgbImages"));
    int it = 0, changed = 0;
    for (int opacity : {255, 300, 200, 1, 254, 128})
        for (int k = 0; k < 6; ++k) {
            // RGB onto RGB with mode 1; every third draw is wide.
            changed += checkAcrossLevels(rng, DrawCase{Entry::RotatedAdd, 3, 3, 1, opacity, false}, it, k % 3 == 0);
            ++it;
            if (HasFailure())
                return;
        }
    EXPECT_GT(changed, it / 2);
}

TEST(VectorSpanDraws, RowsLongerThanOneChunk)
{
    std::mt19937_64 rng(testSeed("VectorSpanDraws.RowsLongerThanOneChunk"));
    int it = 0, changed = 0;
    // 5 entries × 2 × 2 × 3 modes = 60 draws, all wide; every third uses opacity 128.
    for (Entry entry : {Entry::Nearest, Entry::Smooth, Entry::DrawAffine, Entry::ProjectiveNearest,
                        Entry::ProjectiveSmooth})
        for (int dstBpp : {3, 4})
            for (int srcBpp : {3, 4})
                for (int mode : {0, 2, 20}) {
                    const DrawCase c{entry, dstBpp, srcBpp, mode, it % 3 ? 255 : 128, it % 2 == 0};
                    changed += checkAcrossLevels(rng, c, it++, true);
                    if (HasFailure())
                        return;
                }
    EXPECT_GT(changed, it * 3 / 4);
}

TEST(VectorSpanDraws, DrawAffineUnderBothRowSwitches)
{
    std::mt19937_64 rng(testSeed("VectorSpanDraws.DrawAffineUnderBothRowSwitches"));
    int it = 0, changed = 0;
    // 2 × 2 × 2 switches × 5 opacities × 3 = 120 draws; the mode argument is unused by drawAffine.
    for (int dstBpp : {3, 4})
        for (int srcBpp : {3, 4})
            for (bool mmx : {false, true})
                for (int opacity : {255, 300, 200, 1, 254})
                    for (int k = 0; k < 3; ++k) {
                        changed += checkAcrossLevels(rng, DrawCase{Entry::DrawAffine, dstBpp, srcBpp, 0, opacity, mmx}, it++);
                        if (HasFailure())
                            return;
                    }
    EXPECT_GT(changed, it * 3 / 4);
}

// A draw of an image onto itself reads its source in order while writing.
TEST(VectorSpanDraws, SameImageDrawsKeepTheInOrderReads)
{
    std::mt19937_64 rng(testSeed("VectorSpanDraws.SameImageDrawsKeepTheInOrderReads"));
    for (int bpp : {3, 4})
        for (Entry entry : {Entry::Nearest, Entry::Smooth, Entry::DrawAffine, Entry::ProjectiveSmooth}) {
            // A fixed 40x30 image, with the same origin for every level.
            GuardedBuffer base(40, 30, bpp, 3);
            base.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
            const std::vector<uint8_t> before = base.bytes();
            // A slight turn with fractional offsets; only the projective entry gets a nonzero tilt
            // term.
            const Matrix3 m(0.9f, 0.3f, entry == Entry::ProjectiveSmooth ? 0.002f : 0.0f, -0.3f, 0.9f, 0, 4.5f,
                            2.25f, 1);
            std::vector<uint8_t> scalar;
            for (RowLevel level : testsupport::rowLevels()) {
                testsupport::RowLevelCap cap(level);
                GuardedBuffer out = base;
                auto img = imageOver(out.pixels(), 40, 30, out.pitch(), bpp);
                // The same image is passed as destination and source. The mode, 2, matters only
                // for the blend entries.
                drawOnce(DrawCase{entry, bpp, bpp, entry == Entry::DrawAffine ? 0 : 2, 255, false}, *img, *img, m, 0,
                         0, 40, 30);
                if (level == RowLevel::Scalar)
                    scalar = out.bytes();
                else
                    ASSERT_EQ(compareBuffers(out, before, scalar, out.bytes()), "")
                        << testsupport::rowLevelName(level) << " entry " << int(entry);
            }
        }
}

}  // namespace

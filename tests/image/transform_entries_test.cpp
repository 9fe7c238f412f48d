// Image::blendAffine and Image::blendProjective of the bitmap classes: which
// operation each kind of matrix reaches, with which arguments.
#include "image/ImageBARGB.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "platform/math/Matrix3.h"
#include "tests/support/blend_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace nuvo::image;
using nuvo::math::vecmath::Matrix3;
using testsupport::blendref::AlphaKind;
using testsupport::blendref::GuardedBuffer;
using testsupport::blendref::ValueKind;

// Tests how blendAffine and blendProjective on the bitmap classes choose the operation that does
// the drawing. Recording subclasses intercept blendBlit, blendStretch, stretchDrawSmooth and
// drawAffine and store each as a Call, a name with its arguments as doubles. blendAffine can also
// be stored, or passed on to the real one. TransformEntries wraps two destinations and a random
// three-byte source around guarded buffers. affineCalls clears the record, makes one blendAffine
// call with opacity 200 and source rectangle (1, 2, 3, 4) by default, and returns what was
// recorded. A route with no recorded call draws through code that is not intercepted.
struct Call {
    std::string name;
    std::vector<double> args;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c)
{
    os << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i)
        os << (i ? ", " : "") << c.args[i];
    return os << ")";
}

// Records the operations the entries hand a call to instead of running them.
// With recordAffine off, blendAffine runs (and records what it calls).
template <class Base>
class Recording : public Base {
public:
    // The image is built over the guarded buffer's memory, so any real drawing shows up in the
    // buffer's bytes.
    explicit Recording(GuardedBuffer& buf)
        : Base(nullptr, buf.pixels(), buf.width(), buf.height(), 0, 0, buf.pitch(), buf.bpp())
    {
    }

    std::vector<Call> calls;
    bool recordAffine = false;

    // Overridden routes record and return without drawing, so the destination bytes stay untouched
    // on these paths.
    void blendBlit(const Image*, int dx, int dy, int sx, int sy, int w, int h, int opacity, int mode) override
    {
        calls.push_back({"blendBlit", {double(dx), double(dy), double(sx), double(sy), double(w), double(h),
                                       double(opacity), double(mode)}});
    }
    void blendStretch(const Image*, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, int opacity,
                      int mode) override
    {
        calls.push_back({"blendStretch", {double(dx), double(dy), double(dw), double(dh), double(sx), double(sy),
                                          double(sw), double(sh), double(opacity), double(mode)}});
    }
    void stretchDrawSmooth(const Image*, double dx, double dy, double dw, double dh, double sx, double sy,
                           double sw, double sh, int opacity) override
    {
        calls.push_back({"stretchDrawSmooth", {dx, dy, dw, dh, sx, sy, sw, sh, double(opacity)}});
    }
    void drawAffine(const Image*, const Matrix3& m, int sx, int sy, int sw, int sh, int opacity) override
    {
        // Only m00 and m20 are kept. They are enough to tell the mirror (m00 = -1) from the
        // rotation (m00 = 0) and to check the x translation.
        calls.push_back({"drawAffine", {m.m[0][0], m.m[2][0], double(sx), double(sy), double(sw), double(sh),
                                        double(opacity)}});
    }
    void blendAffine(const Image* src, const Matrix3& m, int sx, int sy, int sw, int sh, int opacity, int mode,
                     bool smooth) override
    {
        // When on, projective tests can see what is handed to blendAffine. When off, the real
        // blendAffine runs and its own outgoing calls are recorded.
        if (recordAffine)
            calls.push_back({"blendAffine", {double(sx), double(sy), double(sw), double(sh), double(opacity),
                                             double(mode), double(smooth)}});
        else
            Base::blendAffine(src, m, sx, sy, sw, sh, opacity, mode, smooth);
    }
};

Matrix3 affine(float m00, float m01, float m10, float m11, float m20, float m21)
{
    // Row 2 holds the translation, so points are row vectors multiplied on the left of the matrix.
    return Matrix3(m00, m01, 0, m10, m11, 0, m20, m21, 1);
}

class TransformEntries : public ::testing::Test {
protected:
    TransformEntries()
        : rgbBuf(8, 8, 3, 0), argbBuf(8, 8, 4, 0), srcBuf(8, 8, 3, 0),
          src(nullptr, srcBuf.pixels(), 8, 8, 0, 0, srcBuf.pitch(), 3), rgb(rgbBuf), argb(argbBuf)
    {
        // A fixed seed keeps the source pixels the same on every run.
        std::mt19937_64 rng(7);
        srcBuf.fill(rng, ValueKind::Uniform, AlphaKind::Uniform);
    }

    std::vector<Call> affineCalls(Recording<ImageBARGB>& dst, const Matrix3& m, int mode, bool smooth,
                                  int opacity = 200, int sx = 1, int sy = 2, int sw = 3, int sh = 4)
    {
        dst.calls.clear();
        dst.blendAffine(&src, m, sx, sy, sw, sh, opacity, mode, smooth);
        return dst.calls;
    }

    GuardedBuffer rgbBuf, argbBuf, srcBuf;
    ImageBRGB src;
    Recording<ImageBRGB> rgb;
    Recording<ImageBARGB> argb;
};

TEST_F(TransformEntries, UnitScaleGoesToBlendBlit)
{
    for (bool smooth : {false, true})
        EXPECT_EQ(affineCalls(argb, Matrix3::identity(), 3, smooth),
                  (std::vector<Call>{{"blendBlit", {1, 2, 1, 2, 3, 4, 200, 3}}}))
            << smooth;
    // Unsmoothed fractional translations round, halves down.
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, 10.5f, -3.5f), 3, false),
              (std::vector<Call>{{"blendBlit", {11, -2, 1, 2, 3, 4, 200, 3}}}));
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, 10.6f, -3.5f), 0, false),
              (std::vector<Call>{{"blendBlit", {12, -2, 1, 2, 3, 4, 200, 0}}}));
    // Whole translations blit also when smooth.
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, -7, 5), 4, true),
              (std::vector<Call>{{"blendBlit", {-6, 7, 1, 2, 3, 4, 200, 4}}}));
}

TEST_F(TransformEntries, SmoothFractionalTranslation)
{
    // With mode 0 the exact fractional destination (11.5, -1.25) goes to stretchDrawSmooth,
    // keeping the source size 3 x 4.
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, 10.5f, -3.25f), 0, true),
              (std::vector<Call>{{"stretchDrawSmooth", {11.5, -1.25, 3, 4, 1, 2, 3, 4, 200}}}));
    // Other modes go to the bilinear dispatcher, never to a blit or stretch.
    EXPECT_TRUE(affineCalls(argb, affine(1, 0, 0, 1, 10.5f, -3.25f), 2, true).empty());
}

TEST_F(TransformEntries, PositiveScales)
{
    // A scale of (2, 0.5) on a 3 x 3 source gives a 6 x 1.5 destination. Unsmoothed, the 1.5
    // rounds down to 1.
    EXPECT_EQ(affineCalls(argb, affine(2, 0, 0, 0.5f, 0, 0), 5, false, 200, 0, 0, 3, 3),
              (std::vector<Call>{{"blendStretch", {0, 0, 6, 1, 0, 0, 3, 3, 200, 5}}}));
    // Smoothed, the same scale keeps the exact size 6 x 1.5 and the translation (0.25, 1).
    EXPECT_EQ(affineCalls(argb, affine(2, 0, 0, 0.5f, 0.25f, 1), 0, true, 200, 0, 0, 3, 3),
              (std::vector<Call>{{"stretchDrawSmooth", {0.25, 1, 6, 1.5, 0, 0, 3, 3, 200}}}));
    EXPECT_TRUE(affineCalls(argb, affine(2, 0, 0, 0.5f, 0, 0), 5, true).empty());
    // Edges whose distance does not fit 32 bits draw nothing.
    EXPECT_TRUE(affineCalls(argb, affine(3e9f, 0, 0, 1.5f, -3e9f, 0), 5, false, 200, 0, 0, 2, 2).empty());
}

TEST_F(TransformEntries, MirrorsRotationsAndZeroScales)
{
    for (const Matrix3& m : {affine(-1, 0, 0, 1, 5, 0), affine(0, 1, -1, 0, 5, 0)}) {
        // A mirror or quarter turn reaches drawAffine only for mode 0 without smoothing; any other
        // mode or smoothing records nothing.
        EXPECT_EQ(affineCalls(argb, m, 0, false),
                  (std::vector<Call>{{"drawAffine", {m.m[0][0], 5, 1, 2, 3, 4, 200}}}));
        EXPECT_TRUE(affineCalls(argb, m, 0, true).empty());
        EXPECT_TRUE(affineCalls(argb, m, 7, false).empty());
    }
    // A zero on either scale records nothing, smoothed or not.
    for (const Matrix3& m : {affine(0, 0, 0, 1, 5, 0), affine(3, 0, 0, 0, 5, 0)})
        for (bool smooth : {false, true})
            EXPECT_TRUE(affineCalls(argb, m, 0, smooth).empty());
}

TEST_F(TransformEntries, OpacityIsMaskedOnceAtTheEntry)
{
    // Only the low 8 bits of opacity pass on: 256 becomes 0, 0x1FF becomes 255, and 0x100 + 17
    // becomes 17.
    EXPECT_EQ(affineCalls(argb, Matrix3::identity(), 1, false, 256),
              (std::vector<Call>{{"blendBlit", {1, 2, 1, 2, 3, 4, 0, 1}}}));
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, 0.5f, 0), 0, true, 0x1FF),
              (std::vector<Call>{{"stretchDrawSmooth", {1.5, 2, 3, 4, 1, 2, 3, 4, 255}}}));
    EXPECT_EQ(affineCalls(argb, affine(-1, 0, 0, 1, 5, 0), 0, false, 256),
              (std::vector<Call>{{"drawAffine", {-1, 5, 1, 2, 3, 4, 0}}}));
    rgb.calls.clear();
    rgb.blendProjective(&src, Matrix3::identity(), 0, 0, 2, 2, 0x100 + 17, 2, false);
    EXPECT_EQ(rgb.calls, (std::vector<Call>{{"blendBlit", {0, 0, 0, 0, 2, 2, 17, 2}}}));
}

TEST_F(TransformEntries, HostileTranslationsSaturate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Destinations outside the int range clamp: 1 + 3e9 to 2147483647 and 2 - 3e9 to -2147483648.
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, 3e9f, -3e9f), 1, false),
              (std::vector<Call>{{"blendBlit", {2147483647.0, -2147483648.0, 1, 2, 3, 4, 200, 1}}}));
    // A NaN translation becomes -2147483648.
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, nan, 0), 1, false),
              (std::vector<Call>{{"blendBlit", {-2147483648.0, 2, 1, 2, 3, 4, 200, 1}}}));
    // 2^31 is not whole for the blit route: smooth goes on to the smooth stretch.
    EXPECT_EQ(affineCalls(argb, affine(1, 0, 0, 1, 2147483648.0f, 0), 0, true).at(0).name, "stretchDrawSmooth");
}

TEST_F(TransformEntries, ProjectiveHandsAffineMatricesOn)
{
    rgb.recordAffine = true;
    // A matrix whose last column is (0, 0, 1) is passed to blendAffine with the same arguments,
    // except that opacity 300 is masked to 44; smooth appears as 1.
    rgb.blendProjective(&src, affine(0.5f, 0.25f, -0.25f, 2, 3, 4), 1, 2, 3, 4, 300, 6, true);
    EXPECT_EQ(rgb.calls, (std::vector<Call>{{"blendAffine", {1, 2, 3, 4, 44, 6, 1}}}));
    rgb.calls.clear();
    Matrix3 uniform = Matrix3::identity();
    // m22 = 2 makes the matrix non-affine, so blendAffine is never called.
    uniform.m[2][2] = 2;
    rgb.blendProjective(&src, uniform, 1, 2, 3, 4, 255, 6, true);
    EXPECT_TRUE(rgb.calls.empty());
    // And the affine path gives the same calls from either entry.
    rgb.recordAffine = false;
    for (const Matrix3& m : {affine(1, 0, 0, 1, 2.5f, 1), affine(2, 0, 0, 3, 1, 1), affine(-1, 0, 0, 1, 4, 0)}) {
        for (bool smooth : {false, true}) {
            rgb.calls.clear();
            rgb.blendProjective(&src, m, 1, 2, 3, 4, 99, 0, smooth);
            const auto viaProjective = rgb.calls;
            rgb.calls.clear();
            rgb.blendAffine(&src, m, 1, 2, 3, 4, 99, 0, smooth);
            EXPECT_EQ(viaProjective, rgb.calls);
            // The only affine case that records nothing is the smoothed mirror.
            EXPECT_EQ(viaProjective.empty(), smooth && m.m[0][0] < 0);
        }
    }
}

TEST_F(TransformEntries, PerspectiveDrawsThroughTheProjectivePath)
{
    Matrix3 half = Matrix3::identity();
    half.m[2][2] = 2;
    const std::vector<uint8_t> before = rgbBuf.bytes();
    // m22 = 2 is drawn without any recorded call, yet the destination bytes change, so the
    // projective path drew it itself.
    rgb.blendProjective(&src, half, 0, 0, 4, 4, 255, 0, false);
    EXPECT_TRUE(rgb.calls.empty());
    EXPECT_NE(rgbBuf.bytes(), before);
}

TEST_F(TransformEntries, NullSourceAndOtherFormatsDrawNothing)
{
    const std::vector<uint8_t> before = rgbBuf.bytes();
    Matrix3 persp = Matrix3::identity();
    // A nonzero m02 makes the matrix projective.
    persp.m[0][2] = 0.01f;
    for (bool smooth : {false, true}) {
        rgb.blendAffine(nullptr, affine(0, 1, -1, 0, 3, 3), 0, 0, 4, 4, 255, 1, smooth);
        rgb.blendProjective(nullptr, persp, 0, 0, 4, 4, 255, 1, smooth);
    }
    EXPECT_TRUE(rgb.calls.empty());
    GuardedBuffer maskBuf(8, 8, 1, 0);
    ImageBS mask(nullptr, maskBuf.pixels(), 8, 8, 0, 0, maskBuf.pitch(), 1);
    for (bool smooth : {false, true}) {
        rgb.blendProjective(&mask, persp, 0, 0, 4, 4, 255, 1, smooth);
        rgb.blendAffine(&mask, affine(0, 1, -1, 0, 3, 3), 0, 0, 4, 4, 255, 1, smooth);
    }
    // A null source or an 8-bit source drawn into the RGB destination leaves its bytes unchanged.
    EXPECT_EQ(rgbBuf.bytes(), before);
    // An 8-bit destination still reaches its blit and stretch.
    const std::vector<uint8_t> maskBefore = maskBuf.bytes();
    // The 8-bit destination is a plain ImageBS, so nothing is recorded; with this projective
    // matrix and this quarter turn its bytes stay as they were.
    for (bool smooth : {false, true}) {
        mask.blendProjective(&src, persp, 0, 0, 4, 4, 255, 1, smooth);
        mask.blendAffine(&src, affine(0, 1, -1, 0, 3, 3), 0, 0, 4, 4, 255, 1, smooth);
    }
    EXPECT_EQ(maskBuf.bytes(), maskBefore);
}

}  // namespace

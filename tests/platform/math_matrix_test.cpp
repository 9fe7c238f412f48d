/*
 * Checks the row-vector Matrix4 and Matrix3 helpers: factory matrices, multiplication, inversion,
 * determinants, point transforms with the divide by w, look-at and left-handed perspective
 * matrices, and frustum plane extraction. Most tests compare against literal matrices whose
 * constructor arguments run row by row, so the translation sits in the last row (m[3][0..2]).
 * Singular matrices are expected to come back from invert unchanged. Several checks demand exact
 * float equality rather than a tolerance, so they pin the order and number of rounding steps the
 * library uses.
 */
#include "platform/math/Matrix3.h"
#include "platform/math/Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace nuvo::math::vecmath;

const float kPi = std::numbers::pi_v<float>;

// Compares every entry against the same absolute tolerance and streams the row and column, so a
// failure names the entry that drifted.
void expectNear(const Matrix4& a, const Matrix4& b, float tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
}

TEST(MathMatrix4, InvertOfSingularMatrixIsTheMatrixItself)
{
    // Rows 0 and 1 are equal, so the determinant is exactly 0 rather than merely small, and invert
    // must return the input as it is.
    const Matrix4 twoEqualRows(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 2, 5, 0, 1, 1);
    EXPECT_EQ(determinant(twoEqualRows), 0.0f);
    EXPECT_EQ(invert(twoEqualRows), twoEqualRows);
    // The same duplicate rows placed apart, so the singular case does not depend on the equal rows
    // being adjacent.
    const Matrix4 rows0and2(1, 2, 3, 4, 0, 1, 0, 2, 1, 2, 3, 4, 5, 0, 1, 1);
    EXPECT_EQ(invert(rows0and2), rows0and2);
}

TEST(MathMatrix4, InvertAndMulAgree)
{
    // Scale (2, 3, 4) times a rotation and a translation, both of determinant 1, gives a
    // determinant of 2 * 3 * 4 = 24, checked below.
    const Matrix4 a = mul(mul(Matrix4::makeScale(2, 3, 4), Matrix4::makeRotationX(0.7f)),
                          Matrix4::makeTranslation(1, -2, 5));
    expectNear(mul(a, invert(a)), Matrix4::identity(), 1e-6f);
    EXPECT_FLOAT_EQ(determinant(a), 24.0f);
    // Row vectors: mul(a, b) applies a first.
    const Vector3 p = transformPoint(mul(Matrix4::makeScale(2, 2, 2), Matrix4::makeTranslation(1, 0, 0)), {1, 1, 1});
    // (1, 1, 1) scaled by 2 is (2, 2, 2), then moved 1 on x gives (3, 2, 2); applying the
    // translation first would give (4, 2, 2).
    EXPECT_EQ(p, Vector3(3, 2, 2));
    // The out argument may alias an input.
    Matrix4 b = Matrix4::makeScale(2, 2, 2);
    Matrix4::mul(b, b, Matrix4::makeTranslation(1, 0, 0));
    // The translation 1 on x lands in row 3 unscaled, because the scale was applied first.
    EXPECT_EQ(b, Matrix4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1));
    Matrix4 c = Matrix4::makeScale(2, 4, 8);
    // Inverting in place gives the reciprocal scales exactly, since halves, quarters and eighths
    // are exact floats.
    Matrix4::invert(c, c);
    EXPECT_EQ(c, Matrix4::makeScale(0.5f, 0.25f, 0.125f));
}

TEST(MathMatrix4, TransformPointDividesByW)
{
    Matrix4 w2 = Matrix4::identity();
    // For a point (x, y, z, 1) under the identity, m[3][3] becomes w, so w = 2 halves each
    // coordinate: (2, 4, 6) -> (1, 2, 3).
    w2.m[3][3] = 2;
    EXPECT_EQ(transformPoint(w2, {2, 4, 6}), Vector3(1, 2, 3));

    Matrix4 w0 = Matrix4::identity();
    // With w = 0 the zero coordinate must come out 0 rather than NaN, while 3 and -1 become
    // +infinity and -infinity.
    w0.m[3][3] = 0;
    const Vector3 r = transformPoint(w0, {0, 3, -1});
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_FALSE(std::isnan(r.x));
    EXPECT_EQ(r.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.z, -std::numeric_limits<float>::infinity());
    // W exactly 1 returns the sums as they are.
    EXPECT_EQ(transformPoint(Matrix4::makeTranslation(1, 2, 3), {1, 1, 1}), Vector3(2, 3, 4));
}

TEST(MathMatrix4, Constructors)
{
    // Cosine and sine of 0.5 radians fill the expected rotations: for X the +s sits at m[1][2],
    // for Y at m[2][0].
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    // Each case pairs a factory result with the matrix it must equal exactly; name labels the
    // failing case.
    struct Case {
        const char* name;
        Matrix4 got, want;
    };
    const Case cases[] = {
        {"identity", Matrix4::identity(), Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"translation", Matrix4::makeTranslation(Vector3(1, 2, 3)),
         Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)},
        {"translation3", Matrix4::makeTranslation(1, 2, 3), Matrix4::makeTranslation(Vector3(1, 2, 3))},
        {"scale", Matrix4::makeScale(2, 3, 4), Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)},
        {"rotationX", Matrix4::makeRotationX(0.5f), Matrix4(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1)},
        {"rotationY", Matrix4::makeRotationY(0.5f), Matrix4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1)},
        {"scaleTranslation", Matrix4::makeScaleTranslation(2, {5, 6, 7}),
         Matrix4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1)},
        {"scale3Translation", Matrix4::makeScaleTranslation(Vector3(2, 3, 4), {5, 6, 7}),
         Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1)},
        {"blockTranslation", Matrix4::makeRotationTranslation(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), {5, 6, 7}),
         Matrix4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 5, 6, 7, 1)},
        // Quaternion (0, 0, 2, 0) normalises to a half turn about z.
        {"srtHalfTurnZ", Matrix4::makeScaleRotationTranslation({2, 3, 4}, {0, 0, 2, 0}, {1, 2, 3}),
         Matrix4(-2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want) << k.name;
    // getRotationPart reads back the upper-left 3x3 block, the same block makeRotationTranslation
    // writes.
    EXPECT_EQ(Matrix4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 5, 6, 7, 1).getRotationPart(),
              Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    // data() exposes the 16 floats row by row, so index 12 is m[3][0] and index 13 holds the y
    // translation 2.
    EXPECT_EQ(Matrix4::identity().data()[12], 0.0f);
    EXPECT_EQ(Matrix4::makeTranslation(1, 2, 3).data()[13], 2.0f);
}

TEST(MathMatrix4, ScaleRotationTranslationNormalisesTheQuaternion)
{
    // A quarter turn about y, (0, sin 45, 0, cos 45), given 3 times too long.
    const float h = std::sqrt(0.5f);
    const Matrix4 m = Matrix4::makeScaleRotationTranslation({2, 1, 1}, {0, 3 * h, 0, 3 * h}, {10, 0, 0});
    // Row 1 = scale x times the rotated x axis (0, 0, -1).
    EXPECT_NEAR(m.m[0][0], 0, 1e-6);
    // Row 0 is the rotated x axis (0, 0, -1) times scale x 2, so -2 lands in m[0][2].
    EXPECT_NEAR(m.m[0][2], -2, 1e-6);
    // Row 2 is the rotated z axis (1, 0, 0), unscaled because scale z is 1.
    EXPECT_NEAR(m.m[2][0], 1, 1e-6);
    EXPECT_EQ(m.m[3][0], 10);
    EXPECT_EQ(m.m[3][3], 1);
    // (1, 0, 0) goes to 2 * (0, 0, -1) plus the translation (10, 0, 0), that is (10, 0, -2).
    const Vector3 p = transformPoint(m, {1, 0, 0});
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.z, -2, 1e-5);
}

TEST(MathMatrix4, LookAtAndPerspective)
{
    // Eye at z = -10 looking at the origin with y up keeps the axes as they are; only the +10 on z
    // in the last row moves the origin 10 units ahead.
    const Matrix4 view = Matrix4::makeLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(view, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1));
    // From (5, 0, 0) the origin lies 5 units ahead along view z, whatever the side axes become.
    const Matrix4 side = Matrix4::makeLookAtLH({5, 0, 0}, {0, 0, 0}, {0, 1, 0});
    const Vector3 origin = transformPoint(side, {0, 0, 0});
    EXPECT_NEAR(origin.z, 5, 1e-6);

    // Field of view pi/2: tan(fov/2) = 1; ratio 600/800, near 1, far 200.
    const Matrix4 proj = Matrix4::makePerspectiveFovLH(kPi / 2, 0.75f, 1, 200);
    // m[0][0] is the ratio 0.75 times the cotangent of the half angle (1), and m[1][1] is that
    // cotangent; the depth row uses far / (far - near) = 200/199, and m[3][2] = -near * far / (far
    // - near) = -200/199.
    EXPECT_FLOAT_EQ(proj.m[0][0], 0.75f);
    EXPECT_FLOAT_EQ(proj.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(proj.m[2][2], 200.0f / 199.0f);
    // m[2][3] = 1 copies view z into w, and m[3][3] = 0 drops the point's own w.
    EXPECT_EQ(proj.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(proj.m[3][2], -200.0f / 199.0f);
    EXPECT_EQ(proj.m[3][3], 0.0f);
    // Near plane maps to depth 0, far plane to 1.
    EXPECT_NEAR(transformPoint(proj, {0, 0, 1}).z, 0, 1e-6);
    // At z = 200: 200 * 200/199 - 200/199 = 200, divided by w = 200 gives 1; at z = 1 the two
    // terms cancel to 0.
    EXPECT_NEAR(transformPoint(proj, {0, 0, 200}).z, 1, 1e-6);
}

TEST(MathMatrix4, FrustumPlanesKeepPointsInFrontInside)
{
    // View from z = -10 toward +z times a 60-degree perspective with near 1 and far 200, so in
    // world space the near plane is z = -9 and the far plane z = 190.
    const Matrix4 vp = mul(Matrix4::makeLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}),
                           Matrix4::makePerspectiveFovLH(kPi / 3, 0.75f, 1, 200));
    // The normal signs checked below give the order left, right, top, bottom, near, far.
    const auto planes = frustumPlanes(vp);
    // A point is inside only when its signed distance to every plane is non-negative, so a point
    // exactly on a plane counts as inside.
    auto inside = [&planes](const Vector3& p) {
        for (const Vector4& pl : planes)
            if (nuvo::math::planeDistance(pl, p) < 0)
                return false;
        return true;
    };
    EXPECT_TRUE(inside({0, 0, 0}));
    EXPECT_TRUE(inside({1, -1, 50}));
    EXPECT_FALSE(inside({0, 0, -11}));  // behind the eye
    EXPECT_FALSE(inside({0, 0, 195}));  // beyond far
    EXPECT_FALSE(inside({0, 100, 0}));  // above
    EXPECT_FALSE(inside({-100, 0, 0})); // left
    // Plane normals are unit length and point inside: near is +z.
    EXPECT_NEAR(length(xyz(planes[4])), 1, 1e-6);
    // The near normal points along +z and the far normal along -z, both into the volume.
    EXPECT_GT(planes[4].z, 0.99f);
    EXPECT_LT(planes[5].z, -0.99f);
    EXPECT_GT(planes[0].x, 0);
    EXPECT_LT(planes[1].x, 0);
    EXPECT_LT(planes[2].y, 0);
    EXPECT_GT(planes[3].y, 0);
}

TEST(MathMatrix3, RotationAroundAxisIgnoresAxisLength)
{
    // The axis (0, 0, 2) has length 2, yet a quarter turn still sends x to y with unit length, so
    // the axis length does not scale the result.
    const Matrix3 r = Matrix3::rotationAroundAxis(0, 0, 2, kPi / 2);
    const Vector3 v = transformVector(r, {1, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-7);
    EXPECT_FLOAT_EQ(v.y, 1);
    EXPECT_EQ(v.z, 0);
    EXPECT_EQ(transpose(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)), Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 9));
    // scale multiplies every entry, not just the diagonal.
    EXPECT_EQ(scale(2, Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)), Matrix3(2, 4, 6, 8, 10, 12, 14, 16, 18));
}

TEST(MathMatrix3, InvertMultipliesCofactorsByRoundedReciprocal)
{
    // det = 3: r = float(1/3), each entry cofactor * r rounded once.
    const Matrix3 m(3, 0, 0, 0, 1, 0, 0, 0, 1);
    const Matrix3 inv = invert(m);
    // r is the float nearest 1/3; each expected entry is built as the cofactor times r in double,
    // rounded to float once.
    const float r = 1.0f / 3.0f;
    EXPECT_EQ(inv.m[0][0], static_cast<float>(1.0 * r));
    EXPECT_EQ(inv.m[1][1], static_cast<float>(3.0 * r)); // 1.0000000298 rounds to 1
    // The cofactor times float(1/3), rounded once.
    const Matrix3 n(3, 0, 0, 7, 1, 0, 0, 0, 1);
    const Matrix3 ninv = invert(n);
    // The exact inverse has -7/3 at [1][0]; the expected value is the cofactor -7 times r, rounded
    // once.
    EXPECT_EQ(ninv.m[1][0], static_cast<float>(-7.0 * static_cast<double>(r)));
    Matrix3 product;
    // multiply writes into product; n times its inverse must be within 1e-6 of the identity.
    Matrix3::multiply(product, n, ninv);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1 : 0, 1e-6);
    // Row 1 is twice row 0, so the determinant is exactly 0 and invert returns the input
    // unchanged, as with Matrix4.
    const Matrix3 singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_EQ(determinant(singular), 0.0f);
    EXPECT_EQ(invert(singular), singular);
    EXPECT_EQ(determinant(n), 3.0f);
}

TEST(MathMatrix3, TransformPointAndMultiply)
{
    // The translation (5, 6) sits in row 2: (1, 2) -> (6, 8).
    const Matrix3 t(1, 0, 0, 0, 1, 0, 5, 6, 1);
    EXPECT_EQ(t.transformPoint(Vector2(1, 2)), Vector2(6, 8));
    // w = 2 halves both coordinates; the out argument is returned.
    const Matrix3 h(1, 0, 0, 0, 1, 0, 0, 0, 2);
    Vector2 out;
    EXPECT_EQ(&h.transformPoint(out, {3, 5}), &out);
    EXPECT_EQ(out, Vector2(1.5f, 2.5f));
    // w = 0: a zero coordinate stays 0, the other becomes infinite.
    const Matrix3 z(1, 0, 0, 0, 1, 0, 0, 0, 0);
    // This overload also takes out; the returned value q is what the checks read.
    const Vector2 q = transformPoint(z, out, {0, 2});
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, std::numeric_limits<float>::infinity());
    // w = 3: times float(1/3), not divided by 3.
    const Matrix3 w3(1, 0, 0, 0, 1, 0, 0, 0, 3);
    EXPECT_EQ(w3.transformPoint(Vector2(7, 0)).x, 7.0f * (1.0f / 3.0f));

    // Row vectors: multiply(a, b) applies a first.
    const Matrix3 scale2(2, 0, 0, 0, 2, 0, 0, 0, 1);
    // Scale first: (1, 1) -> (2, 2) -> (7, 8).
    const Matrix3 ab = multiply(scale2, t);
    EXPECT_EQ(ab.transformPoint(Vector2(1, 1)), Vector2(7, 8));
    // Translate first: (1, 1) -> (6, 7) -> (12, 14).
    const Matrix3 ba = multiply(t, scale2);
    EXPECT_EQ(ba.transformPoint(Vector2(1, 1)), Vector2(12, 14));
}

} // namespace

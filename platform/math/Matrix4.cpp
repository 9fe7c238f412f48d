/*
 * Builds, combines and inverts the row-vector 4 x 4 matrices and maps points and frustum planes
 * through them. Sums of products are formed in double and rounded to float once per element
 * through f. The determinant and the inverse share twelve 2 x 2 minors, six from rows 0-1 and six
 * from rows 2-3. invert therefore tests against 0 the same determinant it scales the adjugate by.
 */
#include "platform/math/Matrix4.h"

#include "platform/math/Scalar.h"

#include <cmath>

namespace nuvo::math::vecmath {

namespace {

float f(double v) { return static_cast<float>(v); }

// The six 2 x 2 minors of two rows (columns 01, 02, 03, 12, 13, 23).
struct Minors {
    double v[6];
};

// Widening to double makes each float product exact; only the difference can round.
Minors minors(const float* a, const float* b)
{
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    return {{a0 * b1 - a1 * b0, a0 * b2 - a2 * b0, a0 * b3 - a3 * b0, a1 * b2 - a2 * b1, a1 * b3 - a3 * b1,
             a2 * b3 - a3 * b2}};
}

// Laplace expansion pairing each minor of the upper rows with the minor of the complementary
// columns of the lower rows (01 with 23, 02 with 13 and so on). Example: the identity gives s =
// (1, 0, 0, 0, 0, 0) and c = (0, 0, 0, 0, 0, 1), so the sum is s01 c23 = 1.
double determinantOf(const Minors& s, const Minors& c)
{
    return s.v[0] * c.v[5] - s.v[1] * c.v[4] + s.v[2] * c.v[3] + s.v[3] * c.v[2] - s.v[4] * c.v[1] +
           s.v[5] * c.v[0];
}

} // namespace

Matrix4 Matrix4::identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix4 Matrix4::makeTranslation(const Vector3& t) { return makeTranslation(t.x, t.y, t.z); }

Matrix4 Matrix4::makeTranslation(float x, float y, float z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

Matrix4 Matrix4::makeScale(float sx, float sy, float sz)
{
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
}

Matrix4 Matrix4::makeScale(float sx, float sy, float sz, float w)
{
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, w};
}

Matrix4 Matrix4::makeRotationX(float radians)
{
    const float c = nuvo::math::cos(radians);
    const float s = nuvo::math::sin(radians);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Matrix4 Matrix4::makeRotationY(float radians)
{
    const float c = nuvo::math::cos(radians);
    const float s = nuvo::math::sin(radians);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

Matrix4 Matrix4::makeScaleTranslation(float s, const Vector3& p)
{
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, p.x, p.y, p.z, 1};
}

Matrix4 Matrix4::makeScaleTranslation(const Vector3& s, const Vector3& p)
{
    return {s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, p.x, p.y, p.z, 1};
}

Matrix4 Matrix4::makeRotationTranslation(const Matrix3& b, const Vector3& p)
{
    return {b.m[0][0], b.m[0][1], b.m[0][2], 0, b.m[1][0], b.m[1][1], b.m[1][2], 0,
            b.m[2][0], b.m[2][1], b.m[2][2], 0, p.x,       p.y,       p.z,       1};
}

// Row i is the i-th scale component times row i of the quaternion's rotation, so a row vector is
// scaled before it is rotated, and the fourth row carries t. Example: q = (0, 0, 0, 1) with scale
// (2, 3, 4) gives the diagonal (2, 3, 4, 1).
Matrix4 Matrix4::makeScaleRotationTranslation(const Vector3& scale, const Vector4& quaternion,
                                              const Vector3& t)
{
    const Vector4 q = normalize(quaternion);
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double sx = scale.x, sy = scale.y, sz = scale.z;
    return {f(sx * (1 - 2 * (y * y + z * z))), f(sx * (2 * (x * y + z * w))), f(sx * (2 * (x * z - y * w))), 0,
            f(sy * (2 * (x * y - z * w))), f(sy * (1 - 2 * (x * x + z * z))), f(sy * (2 * (y * z + x * w))), 0,
            f(sz * (2 * (x * z + y * w))), f(sz * (2 * (y * z - x * w))), f(sz * (1 - 2 * (x * x + y * y))), 0,
            t.x, t.y, t.z, 1};
}

Matrix4 Matrix4::makeRotationQuaternion(const Vector4& quaternion)
{
    const double lengthSquared = static_cast<double>(quaternion.x) * quaternion.x +
                                 static_cast<double>(quaternion.y) * quaternion.y +
                                 static_cast<double>(quaternion.z) * quaternion.z +
                                 static_cast<double>(quaternion.w) * quaternion.w;
    // The negated test also sends a NaN length to the identity, and isfinite sends an infinite one
    // there.
    if (!(lengthSquared > 0.0) || !std::isfinite(lengthSquared))
        return identity();
    return makeScaleRotationTranslation(Vector3(1.0f, 1.0f, 1.0f), quaternion, Vector3());
}

Matrix4 Matrix4::makeLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up)
{
    // y = z x x needs no normalising, as z and x are orthogonal unit vectors. The axes fill the
    // columns and the fourth row subtracts the eye's coordinates. Example: eye at the origin, at
    // (0, 0, 1), up (0, 1, 0) give the identity.
    const Vector3 z = normalize(at - eye);
    const Vector3 x = normalize(cross(up, z));
    const Vector3 y = cross(z, x);
    return {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -dot(x, eye), -dot(y, eye), -dot(z, eye), 1};
}

Matrix4 Matrix4::makePerspectiveFovLH(float fovY, float heightOverWidth, float zNear, float zFar)
{
    // The 1 in row 2, column 3 copies view z into w. zr and -zr * zNear map zNear to depth 0 and
    // zFar to 1 after the divide. Example: zNear 1 and zFar 101 give zr = 1.01, and z = 101 yields
    // (102.01 - 1.01) / 101 = 1.
    const double t = std::tan(static_cast<double>(fovY) / 2.0);
    const double zr = static_cast<double>(zFar) / (static_cast<double>(zFar) - zNear);
    return {f(heightOverWidth / t), 0, 0, 0, 0, f(1.0 / t), 0, 0, 0, 0, f(zr), 1, 0, 0, f(-zr * zNear), 0};
}

Matrix3 Matrix4::getRotationPart() const
{
    return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

Matrix4& Matrix4::mul(Matrix4& out, const Matrix4& a, const Matrix4& b)
{
    // Building into a local and copying at the end lets out alias a or b.
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = f(static_cast<double>(a.m[i][0]) * b.m[0][j] + static_cast<double>(a.m[i][1]) * b.m[1][j] +
                          static_cast<double>(a.m[i][2]) * b.m[2][j] + static_cast<double>(a.m[i][3]) * b.m[3][j]);
    out = r;
    return out;
}

float determinant(const Matrix4& m)
{
    return f(determinantOf(minors(m.m[0], m.m[1]), minors(m.m[2], m.m[3])));
}

Matrix4& Matrix4::invert(Matrix4& out, const Matrix4& src)
{
    const Minors s = minors(src.m[0], src.m[1]);
    const Minors c = minors(src.m[2], src.m[3]);
    const float det = f(determinantOf(s, c));
    // Only an exact zero is rejected; a tiny non-zero determinant still inverts with a large
    // reciprocal.
    if (det == 0.0f) {
        out = src;
        return out;
    }
    const double r = f(1.0 / det);
    const double a00 = src.m[0][0], a01 = src.m[0][1], a02 = src.m[0][2], a03 = src.m[0][3];
    const double a10 = src.m[1][0], a11 = src.m[1][1], a12 = src.m[1][2], a13 = src.m[1][3];
    const double a20 = src.m[2][0], a21 = src.m[2][1], a22 = src.m[2][2], a23 = src.m[2][3];
    const double a30 = src.m[3][0], a31 = src.m[3][1], a32 = src.m[3][2], a33 = src.m[3][3];
    const double s0 = s.v[0], s1 = s.v[1], s2 = s.v[2], s3 = s.v[3], s4 = s.v[4], s5 = s.v[5];
    const double c0 = c.v[0], c1 = c.v[1], c2 = c.v[2], c3 = c.v[3], c4 = c.v[4], c5 = c.v[5];
    Matrix4 o;
    // Result element (i, j) is the cofactor of source element (j, i). Result columns 0 and 1 use
    // the rows 2-3 minors, columns 2 and 3 the rows 0-1 minors. Example: makeTranslation(2, 3, 4)
    // has det 1, and row 3 comes out (-2, -3, -4, 1).
    o.m[0][0] = f((a11 * c5 - a12 * c4 + a13 * c3) * r);
    o.m[0][1] = f((-a01 * c5 + a02 * c4 - a03 * c3) * r);
    o.m[0][2] = f((a31 * s5 - a32 * s4 + a33 * s3) * r);
    o.m[0][3] = f((-a21 * s5 + a22 * s4 - a23 * s3) * r);
    o.m[1][0] = f((-a10 * c5 + a12 * c2 - a13 * c1) * r);
    o.m[1][1] = f((a00 * c5 - a02 * c2 + a03 * c1) * r);
    o.m[1][2] = f((-a30 * s5 + a32 * s2 - a33 * s1) * r);
    o.m[1][3] = f((a20 * s5 - a22 * s2 + a23 * s1) * r);
    o.m[2][0] = f((a10 * c4 - a11 * c2 + a13 * c0) * r);
    o.m[2][1] = f((-a00 * c4 + a01 * c2 - a03 * c0) * r);
    o.m[2][2] = f((a30 * s4 - a31 * s2 + a33 * s0) * r);
    o.m[2][3] = f((-a20 * s4 + a21 * s2 - a23 * s0) * r);
    o.m[3][0] = f((-a10 * c3 + a11 * c1 - a12 * c0) * r);
    o.m[3][1] = f((a00 * c3 - a01 * c1 + a02 * c0) * r);
    o.m[3][2] = f((-a30 * s3 + a31 * s1 - a32 * s0) * r);
    o.m[3][3] = f((a20 * s3 - a21 * s1 + a22 * s0) * r);
    out = o;
    return out;
}

Vector3 transformPoint(const Matrix4& m, const Vector3& p)
{
    const double x = p.x, y = p.y, z = p.z;
    float v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = f(x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j]);
    // Affine matrices leave W exactly 1 and skip the division and its rounding.
    if (v[3] == 1.0f)
        return {v[0], v[1], v[2]};
    const float r = f(1.0 / v[3]);
    // A zero stays 0 even when W is 0 and r infinite, where 0 * r would be NaN. Example: the
    // 90-degree projection with ratio 1, zNear 1 and zFar 101 maps (0, 0, 5) to Z 4.04 and W 5,
    // giving (0, 0, 0.808).
    auto scaled = [r](float c) { return c == 0.0f ? 0.0f : c * r; };
    return {scaled(v[0]), scaled(v[1]), scaled(v[2])};
}

std::array<Vector4, 6> frustumPlanes(const Matrix4& m)
{
    auto column = [&m](int j) { return Vector4(m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]); };
    auto add = [](const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); };
    auto sub = [](const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); };
    const Vector4 c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    // With X = p . c0, Y = p . c1, Z = p . c2 and W = p . c3, a clip point is inside when -W <= X
    // <= W, -W <= Y <= W and 0 <= Z <= W. So W + X is the left plane, W - X right, W - Y top, W +
    // Y bottom, Z near and W - Z far.
    return {normalizePlane(add(c3, c0)), normalizePlane(sub(c3, c0)), normalizePlane(sub(c3, c1)),
            normalizePlane(add(c3, c1)), normalizePlane(c2),          normalizePlane(sub(c3, c2))};
}

} // namespace nuvo::math::vecmath

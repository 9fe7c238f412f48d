/*
 * Provides 3x3 matrix operations that work in double and round each result to float. Vectors are
 * rows multiplied on the left, so for 2D points row 2 holds the translation. The operations cover
 * axis-angle rotation, products, inversion by adjugate over determinant, and transforms.
 */
#include "platform/math/Matrix3.h"

#include <cmath>

namespace nuvo::math::vecmath {

// The axis is normalised first, so only its direction matters; the entries are laid out for
// row-vector use, as transformVector multiplies.
Matrix3 Matrix3::rotationAroundAxis(float ax, float ay, float az, float radians)
{
    const double len = std::sqrt(static_cast<double>(ax) * ax + static_cast<double>(ay) * ay +
                                 static_cast<double>(az) * az);
    const double x = ax / len;
    const double y = ay / len;
    const double z = az / len;
    const double s = std::sin(static_cast<double>(radians));
    const double c = std::cos(static_cast<double>(radians));
    const double t = 1.0 - c;
    auto f = [](double v) { return static_cast<float>(v); };
    return {f(c + t * x * x),     f(t * x * y + s * z), f(t * x * z - s * y),
            f(t * x * y - s * z), f(c + t * y * y),     f(t * y * z + s * x),
            f(t * x * z + s * y), f(t * y * z - s * x), f(c + t * z * z)};
}

// Entry (i, j) is row i of a dotted with column j of b. out is written while a and b are still
// read, so out must be a separate object from both.
Matrix3& Matrix3::multiply(Matrix3& out, const Matrix3& a, const Matrix3& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = static_cast<float>(static_cast<double>(a.m[i][0]) * b.m[0][j] +
                                             static_cast<double>(a.m[i][1]) * b.m[1][j] +
                                             static_cast<double>(a.m[i][2]) * b.m[2][j]);
    return out;
}

// All entries and the determinant are read before out is written, so out may be src. A singular
// matrix is copied unchanged, and callers can only tell by checking determinant.
Matrix3& Matrix3::invert(Matrix3& out, const Matrix3& src)
{
    const double m00 = src.m[0][0], m01 = src.m[0][1], m02 = src.m[0][2];
    const double m10 = src.m[1][0], m11 = src.m[1][1], m12 = src.m[1][2];
    const double m20 = src.m[2][0], m21 = src.m[2][1], m22 = src.m[2][2];
    const float det = determinant(src);
    if (det == 0.0f) {
        out = src;
        return out;
    }
    // The reciprocal is rounded to float before scaling the nine cofactors.
    const double r = static_cast<float>(1.0 / det);
    auto f = [r](double v) { return static_cast<float>(v * r); };
    out = Matrix3(f(m11 * m22 - m12 * m21), f(m02 * m21 - m01 * m22), f(m01 * m12 - m02 * m11),
                  f(m12 * m20 - m10 * m22), f(m00 * m22 - m02 * m20), f(m02 * m10 - m00 * m12),
                  f(m10 * m21 - m11 * m20), f(m01 * m20 - m00 * m21), f(m00 * m11 - m01 * m10));
    return out;
}

// Treats p as (x, y, 1). When W is exactly 1 the division is skipped; otherwise X and Y are
// divided by W, and zero coordinates stay 0 even when W is 0. For example, X = 4 and W = 2 give 2.
Vector2& Matrix3::transformPoint(Vector2& out, const Vector2& p) const
{
    const double x = p.x;
    const double y = p.y;
    const float X = static_cast<float>(x * m[0][0] + y * m[1][0] + m[2][0]);
    const float Y = static_cast<float>(x * m[0][1] + y * m[1][1] + m[2][1]);
    const float W = static_cast<float>(x * m[0][2] + y * m[1][2] + m[2][2]);
    if (W == 1.0f) {
        out = {X, Y};
        return out;
    }
    const float r = static_cast<float>(1.0 / W);
    out = {X == 0.0f ? 0.0f : X * r, Y == 0.0f ? 0.0f : Y * r};
    return out;
}

// Cofactor expansion along the first row.
float determinant(const Matrix3& src)
{
    const double m00 = src.m[0][0], m01 = src.m[0][1], m02 = src.m[0][2];
    const double m10 = src.m[1][0], m11 = src.m[1][1], m12 = src.m[1][2];
    const double m20 = src.m[2][0], m21 = src.m[2][1], m22 = src.m[2][2];
    return static_cast<float>(m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) +
                              m02 * (m10 * m21 - m11 * m20));
}

// Unlike transformPoint, this adds no translation row and divides by nothing.
Vector3 transformVector(const Matrix3& m, const Vector3& v)
{
    const double x = v.x, y = v.y, z = v.z;
    return {static_cast<float>(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0]),
            static_cast<float>(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1]),
            static_cast<float>(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2])};
}

Matrix3 transpose(const Matrix3& m)
{
    Matrix3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m.m[j][i];
    return out;
}

Matrix3 scale(float s, const Matrix3& m)
{
    Matrix3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = s * m.m[i][j];
    return out;
}

} // namespace nuvo::math::vecmath

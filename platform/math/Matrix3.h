// 3 x 3 float matrix for row vectors: a point (x, y, 1) or a vector is
// multiplied from the left, and a product applies its left factor first.
#pragma once

#include "platform/math/Vector.h"

namespace nuvo::math::vecmath {

struct Matrix3 {
    float m[3][3] = {};

    constexpr Matrix3() = default;
    constexpr Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                      float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }

    static Matrix3 identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

    // Rotation about an axis (normalised first) by an angle in radians,
    // counter-clockwise seen from the axis tip.
    static Matrix3 rotationAroundAxis(float ax, float ay, float az, float radians);
    static Matrix3 rotationAroundAxis(const Vector3& axis, float radians)
    {
        return rotationAroundAxis(axis.x, axis.y, axis.z, radians);
    }

    // out = a x b. out must not be a or b.
    static Matrix3& multiply(Matrix3& out, const Matrix3& a, const Matrix3& b);

    // Inverse by cofactors times float(1 / det); a determinant of exactly 0
    // copies m unchanged.
    static Matrix3& invert(Matrix3& out, const Matrix3& m);

    // The 2D homogeneous point (x, y, 1) times this matrix, divided through by
    // the resulting w (times float(1 / w)); a coordinate that is exactly 0
    // before the division stays 0.
    Vector2& transformPoint(Vector2& out, const Vector2& p) const;
    Vector2 transformPoint(const Vector2& p) const
    {
        Vector2 out;
        return transformPoint(out, p);
    }

    friend bool operator==(const Matrix3&, const Matrix3&) = default;
};

inline Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 out;
    return Matrix3::multiply(out, a, b);
}
inline Matrix3 invert(const Matrix3& m)
{
    Matrix3 out;
    return Matrix3::invert(out, m);
}
// Argument order of the component-tree callers: (matrix, out point, point).
inline Vector2& transformPoint(const Matrix3& m, Vector2& out, const Vector2& p) { return m.transformPoint(out, p); }

// m00 (m11 m22 - m12 m21) - m01 (m10 m22 - m12 m20) + m02 (m10 m21 - m11 m20),
// rounded to float: the determinant that invert tests against 0.
float determinant(const Matrix3& m);

// v . m.
Vector3 transformVector(const Matrix3& m, const Vector3& v);
Matrix3 transpose(const Matrix3& m);
// Every element times s.
Matrix3 scale(float s, const Matrix3& m);

} // namespace nuvo::math::vecmath

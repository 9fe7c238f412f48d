// 4 x 4 float matrix for row vectors (Direct3D convention): v' = v . M, the
// translation in the fourth row; a product applies its left factor first.
// Elements are stored row by row, the layout of a D3DMATRIX.
#pragma once

#include "platform/math/Matrix3.h"
#include "platform/math/Vector.h"

#include <array>

namespace nuvo::math::vecmath {

struct Matrix4 {
    float m[4][4] = {};

    constexpr Matrix4() = default;
    constexpr Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                      float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }

    const float* data() const { return &m[0][0]; }
    float* data() { return &m[0][0]; }

    static Matrix4 identity();
    static Matrix4 makeTranslation(const Vector3& t);
    static Matrix4 makeTranslation(float x, float y, float z);
    // Diagonal (sx, sy, sz, 1).
    static Matrix4 makeScale(float sx, float sy, float sz);
    // Diagonal (sx, sy, sz, w).
    static Matrix4 makeScale(float sx, float sy, float sz, float w);
    // Rows (1, 0, 0, 0), (0, c, s, 0), (0, -s, c, 0), (0, 0, 0, 1).
    static Matrix4 makeRotationX(float radians);
    // Rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0), (0, 0, 0, 1).
    static Matrix4 makeRotationY(float radians);
    // Uniform scale s with the translation row (position, 1).
    static Matrix4 makeScaleTranslation(float s, const Vector3& position);
    // Scale (sx, sy, sz) with the translation row (position, 1).
    static Matrix4 makeScaleTranslation(const Vector3& scale, const Vector3& position);
    // The 3 x 3 block in the upper left, the translation row (position, 1).
    static Matrix4 makeRotationTranslation(const Matrix3& block, const Vector3& position);
    // Scale, then the rotation of the quaternion (x, y, z, w; normalised
    // first), then the translation.
    static Matrix4 makeScaleRotationTranslation(const Vector3& scale, const Vector4& quaternion,
                                                const Vector3& translation);
    // The rotation of the quaternion (x, y, z, w), normalised first; a zero or
    // not finite quaternion gives the identity.
    static Matrix4 makeRotationQuaternion(const Vector4& quaternion);
    // Left-handed view matrix from eye towards at with the up direction.
    static Matrix4 makeLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
    // Left-handed perspective projection: vertical field of view in radians,
    // ratio height / width, near and far planes (depth 0 to 1).
    static Matrix4 makePerspectiveFovLH(float fovY, float heightOverWidth, float zNear, float zFar);

    // The upper-left 3 x 3 block.
    Matrix3 getRotationPart() const;

    // out = a x b (out may be a or b).
    static Matrix4& mul(Matrix4& out, const Matrix4& a, const Matrix4& b);
    // Adjugate times float(1 / det); a determinant of exactly 0 copies m.
    static Matrix4& invert(Matrix4& out, const Matrix4& m);

    friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

inline Matrix4 mul(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    return Matrix4::mul(out, a, b);
}
inline Matrix4 invert(const Matrix4& m)
{
    Matrix4 out;
    return Matrix4::invert(out, m);
}

// Laplace expansion over the 2 x 2 minors of rows 0-1 and rows 2-3.
float determinant(const Matrix4& m);

// (x, y, z, 1) . m = (X, Y, Z, W); W exactly 1 gives (X, Y, Z), otherwise the
// non-zero components are multiplied by float(1 / W) and a zero one stays 0.
Vector3 transformPoint(const Matrix4& m, const Vector3& p);

// Frustum planes of a view-projection matrix (depth 0 to 1), normals inside:
// left, right, top, bottom, near, far.
std::array<Vector4, 6> frustumPlanes(const Matrix4& m);

} // namespace nuvo::math::vecmath

#include "scene/ImageTransform.h"

#include "platform/math/Scalar.h"
#include "scene/ImageLayerBase.h"

#include <cmath>

namespace qel {

namespace {

float radians(float degrees) { return degrees * 6.2831855f / 360.0f; }

Matrix3 translation(float x, float y) { return {1, 0, 0, 0, 1, 0, x, y, 1}; }

// m then n: n acts after m.
void then(Matrix3& m, const Matrix3& n)
{
    Matrix3 out;
    Matrix3::multiply(out, m, n);
    m = out;
}

float cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Zero, or the same sign: the two points lie on one side of the line (or on it).
bool sameSide(float a, float b) { return a == 0 || b == 0 || (a > 0) == (b > 0); }

} // namespace

Matrix3 finiteOrZero(const Matrix3& m)
{
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return Matrix3();
    return m;
}

Matrix3 ImageTransformAffine::getMatrix() const
{
    Matrix3 m = Matrix3::identity();
    const bool anchored = anchorX != 0 || anchorY != 0;
    if (anchored)
        then(m, translation(-anchorX, -anchorY));
    if (scaleX != 1 || scaleY != 1)
        then(m, Matrix3(scaleX, 0, 0, 0, scaleY, 0, 0, 0, 1));
    if (skewX != 0 || skewY != 0)
        then(m, Matrix3(1, nuvo::math::tan(radians(skewY)), 0, nuvo::math::tan(radians(skewX)), 1, 0, 0, 0, 1));
    if (rotation != 0) {
        const float r = radians(rotation);
        const float c = nuvo::math::cos(r), s = nuvo::math::sin(r);
        then(m, Matrix3(c, s, 0, -s, c, 0, 0, 0, 1));
    }
    if (anchored)
        then(m, translation(anchorX, anchorY));
    if (translateX != 0 || translateY != 0)
        then(m, translation(translateX, translateY));
    return finiteOrZero(m);
}

Matrix3 mapRectToQuad(float x, float y, float width, float height, const float p[8])
{
    const float p0x = p[0], p0y = p[1], p1x = p[2], p1y = p[3], p2x = p[4], p2y = p[5], p3x = p[6], p3y = p[7];
    const float sx = (p2x - p3x) + (p0x - p1x);
    const float sy = (p2y - p3y) + (p0y - p1y);
    Matrix3 q;
    if (std::fabs(sx) <= 0.000001f && std::fabs(sy) <= 0.000001f) {
        q = Matrix3(p1x - p0x, p1y - p0y, 0, p2x - p1x, p2y - p1y, 0, p0x, p0y, 1);
    } else {
        const float d1 = cross(p0x - p2x, p0y - p2y, p1x - p2x, p1y - p2y);
        const float d2 = cross(p0x - p2x, p0y - p2y, p3x - p2x, p3y - p2y);
        const float d3 = cross(p1x - p3x, p1y - p3y, p0x - p3x, p0y - p3y);
        const float d4 = cross(p1x - p3x, p1y - p3y, p2x - p3x, p2y - p3y);
        const float det = cross(p1x - p2x, p1y - p2y, p3x - p2x, p3y - p2y);
        if (sameSide(d1, d2) || sameSide(d3, d4) || !(std::fabs(det) > 0.000001f))
            return Matrix3();
        const float g = cross(sx, sy, p3x - p2x, p3y - p2y) / det;
        const float h = cross(p1x - p2x, p1y - p2y, sx, sy) / det;
        q = Matrix3(p1x - p0x + g * p1x, p1y - p0y + g * p1y, g, p3x - p0x + h * p3x, p3y - p0y + h * p3y, h, p0x, p0y,
                    1);
    }
    Matrix3 m = translation(-x, -y);
    if (std::fabs(width) >= 0.000001f && std::fabs(height) >= 0.000001f)
        then(m, Matrix3(1 / width, 0, 0, 0, 1 / height, 0, 0, 0, 1));
    else
        then(m, Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 1));
    then(m, q);
    return finiteOrZero(m);
}

Matrix3 ImageTransformFree::getMatrix() const
{
    float x = 0, y = 0, w = 0, h = 0;
    if (owner)
        owner->getSourceImageRect(x, y, w, h);
    return mapRectToQuad(x, y, w, h, corners);
}

} // namespace qel

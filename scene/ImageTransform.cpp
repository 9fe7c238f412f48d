/*
 * Computes the 3 x 3 matrices from image coordinates to layer coordinates for the affine, free and
 * 3D transforms. Points are row vectors, so translations sit in the third row and then(m, n)
 * multiplies on the right. Every result passes through finiteOrZero, so a bad value draws nothing.
 * The 3D transform registers with its camera manager only while it is current, re-applies the
 * owner's matrix on camera change and sets the owner's z-order as a side effect of getMatrix.
 */
#include "scene/ImageTransform.h"

#include "platform/math/Scalar.h"
#include "scene/ImageLayerBase.h"

#include <cmath>

namespace qel {

namespace {

// 6.2831855f is 2π as a float.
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
    // Order: anchor to origin, scale, skew, rotate, anchor back, translate. Steps with neutral
    // values are skipped. Example: anchor (10, 10) and rotation 90 take (20, 10) to (10, 0), then
    // (0, 10), then (10, 20).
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
    // Both sums are zero for a parallelogram. Its corners p0 (0,0), p1 (100,0), p2 (100,50), p3
    // (0,50) give the plain affine q, which sends unit (1, 1) to (100, 50).
    const float sx = (p2x - p3x) + (p0x - p1x);
    const float sy = (p2y - p3y) + (p0y - p1y);
    Matrix3 q;
    if (std::fabs(sx) <= 0.000001f && std::fabs(sy) <= 0.000001f) {
        q = Matrix3(p1x - p0x, p1y - p0y, 0, p2x - p1x, p2y - p1y, 0, p0x, p0y, 1);
    } else {
        // d1 and d2 place p1 and p3 against the diagonal p2 to p0, and d3 and d4 place p0 and p2
        // against the diagonal p3 to p1. Strict convexity needs opposite signs on both diagonals.
        const float d1 = cross(p0x - p2x, p0y - p2y, p1x - p2x, p1y - p2y);
        const float d2 = cross(p0x - p2x, p0y - p2y, p3x - p2x, p3y - p2y);
        const float d3 = cross(p1x - p3x, p1y - p3y, p0x - p3x, p0y - p3y);
        const float d4 = cross(p1x - p3x, p1y - p3y, p2x - p3x, p2y - p3y);
        const float det = cross(p1x - p2x, p1y - p2y, p3x - p2x, p3y - p2y);
        // A zero cross product counts as the same side, so collinear corners give the zero matrix,
        // as does a near-zero determinant.
        if (sameSide(d1, d2) || sameSide(d3, d4) || !(std::fabs(det) > 0.000001f))
            return Matrix3();
        const float g = cross(sx, sy, p3x - p2x, p3y - p2y) / det;
        const float h = cross(p1x - p2x, p1y - p2y, sx, sy) / det;
        q = Matrix3(p1x - p0x + g * p1x, p1y - p0y + g * p1y, g, p3x - p0x + h * p3x, p3y - p0y + h * p3y, h, p0x, p0y,
                    1);
    }
    // Brings the image rectangle onto the unit square that q expects. A width or height below
    // 0.000001 collapses every point to (0, 0), which q sends to p0.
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

ImageTransform3D::~ImageTransform3D() { deactivate(); }

// The flag keeps the listener from being added twice; without a camera manager nothing is
// registered and onCameraChanged is never called.
void ImageTransform3D::activate()
{
    if (registered || !cameras)
        return;
    cameras->addListener(this, cameraId);
    registered = true;
}

void ImageTransform3D::deactivate()
{
    if (!registered)
        return;
    cameras->removeListener(cameraId, this);
    registered = false;
}

// When not registered, only the id is stored and activate later registers under it.
void ImageTransform3D::setCameraId(int32_t id)
{
    if (id != cameraId && registered) {
        cameras->removeListener(cameraId, this);
        cameras->addListener(this, id);
    }
    cameraId = id;
}

// The owner's applyTransformMatrix recomputes through getMatrix and commits at once, so a camera
// move redraws without a channel write.
void ImageTransform3D::onCameraChanged()
{
    if (owner)
        owner->applyTransformMatrix();
}

namespace {

Matrix4 mul4(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    return Matrix4::mul(out, a, b);
}

Matrix4 rotation4(int axis, float degrees)
{
    const float r = radians(degrees);
    const float c = nuvo::math::cos(r), s = nuvo::math::sin(r);
    switch (axis) {
    case 0: return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    case 1: return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    default: return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
}

// (x, y, z, 1) times m, divided by the fourth component.
void project(const Matrix4& m, float x, float y, float z, float out[3])
{
    float v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
    out[0] = v[0] / v[3];
    out[1] = v[1] / v[3];
    out[2] = v[2] / v[3];
}

} // namespace

Matrix4 ImageTransform3D::getWorldMatrix() const
{
    // Order: pivot to origin, scale, rotation1 then rotation2 (each about z, then y, then x,
    // skipping zero angles), the optional camera-facing rotation, position, pivot back.
    Matrix4 w = Matrix4::identity();
    const bool pivoted = pivot[0] != 0 || pivot[1] != 0 || pivot[2] != 0;
    if (pivoted)
        w = mul4(w, Matrix4::makeTranslation(-pivot[0], -pivot[1], -pivot[2]));
    if (scale[0] != 1 || scale[1] != 1 || scale[2] != 1)
        w = mul4(w, Matrix4::makeScale(scale[0], scale[1], scale[2]));
    for (const float* angles : {rotation1, rotation2})
        for (int axis : {2, 1, 0})
            if (angles[axis] != 0)
                w = mul4(w, rotation4(axis, angles[axis]));
    // Only mode 1 faces the camera. The target is position + pivot, where the pivot point ends up
    // after the translations.
    if (faceCameraMode == 1 && cameras) {
        if (Camera3DPtr camera = cameras->getCamera(cameraId)) {
            const Matrix3 look = makeLookAtRotation(
                camera->eye(), Vector3(position[0] + pivot[0], position[1] + pivot[1], position[2] + pivot[2]));
            w = mul4(w, Matrix4::makeRotationTranslation(look, Vector3(0, 0, 0)));
        }
    }
    if (position[0] != 0 || position[1] != 0 || position[2] != 0)
        w = mul4(w, Matrix4::makeTranslation(position[0], position[1], position[2]));
    if (pivoted)
        w = mul4(w, Matrix4::makeTranslation(pivot[0], pivot[1], pivot[2]));
    return w;
}

void ImageTransform3D::updateZOrder(float x, float y, float w, float h, const Matrix4& world) const
{
    // With min equal to max there is nothing to spread; without a camera the layer gets zOrderMax.
    if (!autoZOrder || zOrderMin == zOrderMax || !owner)
        return;
    Camera3DPtr camera = cameras ? cameras->getCamera(cameraId) : Camera3DPtr();
    int32_t z = zOrderMax;
    if (camera) {
        float c[3];
        // The rectangle's centre goes through the world matrix only, so d is its world distance
        // from the eye.
        project(world, x + w * 0.5f, y + h * 0.5f, 0, c);
        const double dx = double(c[0]) - camera->eyeX, dy = double(c[1]) - camera->eyeY,
                     dz = double(c[2]) - camera->eyeZ;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // In double: the span of two 32-bit ends does not fit 32 bits.
        const double t = d / 60000.0 * (double(zOrderMax) - double(zOrderMin));
        // Example: min 0, max 1073741823, d 30000 gives t 536870911.5 and z 536870911; any d of
        // 60000 or more leaves z at max.
        if (t < zOrderMin)
            z = zOrderMin;
        else if (t < zOrderMax)
            z = int32_t(t);
    }
    owner->setZOrder(z);
}

Matrix3 ImageTransform3D::getMatrix() const
{
    float x = 0, y = 0, w = 0, h = 0;
    if (owner)
        owner->getSourceImageRect(x, y, w, h);
    const Matrix4 world = getWorldMatrix();
    // The camera's matrix is applied after the world matrix; without a manager the world matrix
    // alone projects.
    const Matrix4 v = mul4(world, cameras ? cameras->getCameraMatrix(cameraId) : Matrix4::identity());
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    float corners[8];
    bool inRange = true;
    for (int i = 0; i < 4; ++i) {
        float p[3];
        project(v, xs[i], ys[i], 0, p);
        corners[2 * i] = p[0];
        corners[2 * i + 1] = p[1];
        // A NaN depth (w = 0) is out of range too.
        inRange = inRange && p[2] >= -1 && p[2] <= 1;
    }
    // The z-order is updated even when a corner leaves the depth range and the matrix below comes
    // out zero.
    updateZOrder(x, y, w, h, world);
    if (!inRange)
        return Matrix3();
    return mapRectToQuad(x, y, w, h, corners);
}

} // namespace qel

// The transforms that place a layer's image: affine (scale, skew and rotation
// about an anchor, then a translation), free (the image rectangle onto any four
// corners) and 3D. Each gives the 3 x 3 matrix from image coordinates to the
// layer's coordinates; a matrix that cannot be drawn is all zeros.
#pragma once

#include "platform/math/Matrix3.h"
#include "scene/Camera3D.h"

#include <cstdint>

namespace qel {

using nuvo::math::vecmath::Matrix3;

class ImageLayerBase;

// The values of the transform-kind channel; any other value draws as affine.
enum ImageTransformKind : int32_t {
    kImageTransformNone = -1,
    kImageTransformAffine = 0,
    kImageTransformFree = 1,
    kImageTransform3D = 2,
};

class ImageTransformBase {
public:
    virtual ~ImageTransformBase() = default;
    virtual Matrix3 getMatrix() const = 0;
    // Called when the transform becomes the layer's current one, and when it stops being so.
    virtual void activate() {}
    virtual void deactivate() {}
};

class ImageTransformAffine : public ImageTransformBase {
public:
    Matrix3 getMatrix() const override;

    float anchorX = 0;
    float anchorY = 0;
    float scaleX = 1;
    float scaleY = 1;
    // Degrees.
    float skewX = 0;
    float skewY = 0;
    float rotation = 0;
    float translateX = 0;
    float translateY = 0;
};

// The image rectangle (x, y, width, height) mapped onto the corners p (x, y
// pairs: top-left, top-right, bottom-right, bottom-left). A quad that is not
// strictly convex gives the zero matrix; an image of no width or height lands
// on the first corner.
Matrix3 mapRectToQuad(float x, float y, float width, float height, const float p[8]);

// The matrix itself when every element is a finite number; otherwise the zero
// matrix, so that a value out of range makes the layer draw nothing rather
// than reach the rasteriser as an infinity.
Matrix3 finiteOrZero(const Matrix3& m);

class ImageTransformFree : public ImageTransformBase {
public:
    explicit ImageTransformFree(const ImageLayerBase* owner) : owner(owner) {}
    // The owner's source-image rectangle onto the corners.
    Matrix3 getMatrix() const override;

    const ImageLayerBase* owner;
    // x0, y0 .. x3, y3: top-left, top-right, bottom-right, bottom-left.
    float corners[8] = {};
};

// The image placed in a 3D world and projected through a camera. While it is
// the current transform it listens to its camera and re-applies the matrix
// when the camera changes.
class ImageTransform3D : public ImageTransformBase, public Camera3DListener {
public:
    ImageTransform3D(ImageLayerBase* owner, Camera3DManager* cameras) : owner(owner), cameras(cameras) {}
    ~ImageTransform3D() override;
    ImageTransform3D(const ImageTransform3D&) = delete;
    ImageTransform3D& operator=(const ImageTransform3D&) = delete;

    // The quad of the projected image rectangle; all zeros when a corner
    // leaves the depth range. Sets the owner's z-order when automatic.
    Matrix3 getMatrix() const override;
    void activate() override;
    void deactivate() override;
    void onCameraChanged() override;
    // Moves a registration to the new id.
    void setCameraId(int32_t id);
    // The world matrix of the image plane.
    Matrix4 getWorldMatrix() const;

    ImageLayerBase* owner;
    Camera3DManager* cameras;
    bool registered = false;
    int32_t cameraId = 0;
    float position[3] = {0, 0, 0};
    float pivot[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    // Degrees about x, y, z.
    float rotation1[3] = {0, 0, 0};
    float rotation2[3] = {0, 0, 0};
    int32_t faceCameraMode = 0;
    int32_t autoZOrder = 0;
    int32_t zOrderMin = 0;
    int32_t zOrderMax = 1073741823;

private:
    void updateZOrder(float x, float y, float w, float h, const Matrix4& world) const;
};

} // namespace qel

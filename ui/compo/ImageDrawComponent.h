// A component that shows one image through a 3 x 3 projective transform with
// an opacity and a blend mode. Its rectangle follows the bounding box of the
// transformed image; it is opaque when the drawn image certainly covers that
// box, and takes the pointer only where the image is opaque enough. Owners
// write pending values and bits and commit them at once.
#pragma once

#include "image/Image.h"
#include "platform/math/Matrix3.h"
#include "ui/compo/InputableComponent.h"

#include <cstdint>

namespace nuvo::imagecompo {

using nuvo::math::vecmath::Matrix3;

// Pending-change bits of the image state.
enum : int32_t {
    kPendingImage = 0x1,
    kPendingBlendMode = 0x2,
    kPendingOpacity = 0x4,
    kPendingTransform = 0x8,
    kPendingUseSourceRect = 0x400,
    kPendingSourceX = 0x800,
    kPendingSourceY = 0x1000,
    kPendingSourceWidth = 0x2000,
    kPendingSourceHeight = 0x4000,
    kPendingInterpolation = 0x8000,
};

// The drawing state of an image draw component, its second base.
class ImageDrawComponentImpl {
public:
    explicit ImageDrawComponentImpl(Component* owner);
    virtual ~ImageDrawComponentImpl();
    ImageDrawComponentImpl(const ImageDrawComponentImpl&) = delete;
    ImageDrawComponentImpl& operator=(const ImageDrawComponentImpl&) = delete;

    // Called before each draw with the region of the image (image
    // coordinates) that the draw reads; owners bring that part up to date.
    virtual void prepareSource(const Rect& region);

    // Takes the transform at once: bounds, opaque flag, the owner's commit,
    // and the whole rectangle redrawn when the commit redrew nothing.
    void setTransform(const Matrix3& matrix);
    // The body of the owner's commit; true when it invalidated an area.
    bool commitImageChanges();
    // Bounds of the transformed source rectangle (pending rectangle of the owner).
    void recomputeBounds();
    void updateOpaque();
    void drawImage(nuvo::image::Image& target);
    bool hitTestImage(int32_t px, int32_t py) const;
    // The pixel centre through the inverse transform (double precision),
    // rounded half down to an image pixel; mapFromImage the other way.
    Point mapToImage(int32_t px, int32_t py) const;
    Point mapFromImage(int32_t px, int32_t py) const;
    // The image's area, or its part chosen by the source rectangle; empty
    // without an image.
    Rect getSourceRect() const;

    Component* owner;
    nuvo::image::ImagePtr image;
    int32_t blendMode = 0;
    int32_t opacity = 255;
    Matrix3 transform = Matrix3::identity();
    Matrix3 inverseTransform = Matrix3::identity();
    bool useSourceRect = false;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t interpolation = 0;

    nuvo::image::ImagePtr pendingImage;
    int32_t pendingBlendMode = 0;
    int32_t pendingOpacity = 255;
    Matrix3 pendingTransform = Matrix3::identity();
    bool pendingUseSourceRect = false;
    int32_t pendingSourceX = 0;
    int32_t pendingSourceY = 0;
    int32_t pendingSourceWidth = 0;
    int32_t pendingSourceHeight = 0;
    int32_t pendingInterpolation = 0;
    int32_t pendingImageChanges = 0;

    // The least alpha at which the pointer hits; 0 switches the test off.
    int32_t hitOpacity = 0;
    Rect bounds;
    bool exactRect = false;

private:
    // bounds as the owner's pending rectangle.
    void setPendingBounds();

    // What bounds and exactRect were last worked out from: a commit that
    // leaves both alone (a new picture of the same size) reuses them.
    bool boundsKnown_ = false;
    Rect boundsSource_;
    Matrix3 boundsTransform_ = Matrix3::identity();
};

// 3 x 3 matrix helpers of the component.
bool isIdentity(const Matrix3& m);
// (x, y, 1) times m in double, divided by W when W is not 1 (a zero
// coordinate stays 0).
void transformPointDouble(const Matrix3& m, double x, double y, double& outX, double& outY);

class ImageDrawComponent : public InputableComponent, public ImageDrawComponentImpl {
public:
    ImageDrawComponent();
    ~ImageDrawComponent() override;

    bool commitPendingChanges() override;
    void drawSelf(nuvo::image::Image& image) override;
    bool hitTest(int32_t px, int32_t py) override;
};

} // namespace nuvo::imagecompo

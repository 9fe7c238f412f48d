// The camera of the field view: follows one object from the side of the plain
// it is on, keeps a second object in view on request, flies the preview
// before play starts, and holds the view matrix.
#pragma once

#include "field/FieldObject.h"
#include "platform/math/Matrix4.h"
#include "platform/math/Vector.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <optional>

namespace lumo {

class FieldCamera {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Matrix4 = nuvo::math::vecmath::Matrix4;

    static constexpr float kDefaultPitch = 0.24543694f;
    static constexpr float kDefaultDistance = 12.0f;
    static constexpr float kDefaultFieldOfView = 1.0471976f;
    // 240 degrees per second.
    static constexpr float kTurnRate = 4.1887903f;

    FieldCamera() = default;

    void init(float pitch, float defaultDistance, float fieldOfView, const Vector3& focusOffset);

    // A different object (an expired target counts as none) becomes the
    // target and the camera snaps.
    void setTarget(const FieldObjectPtr& object);
    FieldObjectPtr getTarget() const { return target_.lock(); }
    // An empty object ends the sub-target.
    void setSubTarget(const FieldObjectPtr& object, const Vector3& offset, std::optional<float> maximumDistance);
    FieldObjectPtr getSubTarget() const { return subTarget_.lock(); }

    void snap();
    void follow(float dt);
    void setPreviewPose(float elapsed, float duration, float beginDistance, float beginPitch, float beginYaw);

    Vector3 getFocusPoint() const;
    Vector3 getWantedDirection(float extraPitch) const;
    float getWantedDistance() const;

    float getPitch() const { return pitch_; }
    float getDefaultDistance() const { return defaultDistance_; }
    float getFieldOfView() const { return fieldOfView_; }
    const Vector3& getFocusOffset() const { return focusOffset_; }
    const Vector3& getDirection() const { return direction_; }
    float getCurrentDistance() const { return currentDistance_; }
    const Vector3& getCurrentFocus() const { return focus_; }
    const Vector3& getEye() const { return eye_; }
    const Matrix4& getViewMatrix() const { return view_; }

    // A quad in the local x-y plane faces the camera.
    Matrix4 makeBillboardMatrix(const Vector3& position, float size) const;
    // 0 toward the right of the screen, 1 away from the viewer, 2 toward the
    // left, 3 toward the viewer; y is ignored.
    int getViewDirectionIndex(const Vector3& v) const;

private:
    void updateViewMatrix();

    boost::weak_ptr<FieldObject> target_;
    boost::weak_ptr<FieldObject> subTarget_;
    Vector3 subTargetOffset_;
    std::optional<float> maximumDistance_;
    float pitch_ = kDefaultPitch;
    float defaultDistance_ = kDefaultDistance;
    float fieldOfView_ = kDefaultFieldOfView;
    Vector3 focusOffset_;
    Vector3 direction_;
    float currentDistance_ = kDefaultDistance;
    Vector3 focus_;
    Vector3 eye_;
    Matrix4 view_;
};

// Turns the unit vector from toward to by at most the angle (radians), about
// from x to; an exactly opposite target turns about the world up axis, or the
// x axis when from is vertical.
nuvo::math::vecmath::Vector3 turnToward(const nuvo::math::vecmath::Vector3& from,
                                        const nuvo::math::vecmath::Vector3& to, float angle);

} // namespace lumo

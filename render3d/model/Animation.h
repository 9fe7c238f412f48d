// Key-frame bone animation: animated values (scale, rotation, translation or a
// plain matrix) with a weight and a blend order, key-frame animations of one
// target, and the named animation sets of a model.
#pragma once

#include "platform/math/Matrix4.h"
#include "platform/math/Vector.h"

#include <memory>
#include <string>
#include <vector>

namespace nuvo::d3d {

class AnimationTarget;

class AnimationValue {
public:
    virtual ~AnimationValue();
    virtual int getBlendOrder() const = 0;
    virtual float getWeight() const = 0;
    virtual bool isRelativeToRest() const = 0;
    virtual void setBlendOrder(int order) = 0;
    virtual void setWeight(float weight) = 0;
    // Multiplies every stored component; a factor of exactly 1 changes nothing.
    virtual void scale(float factor) = 0;
    // self is this value; the result becomes the running value of a blend.
    virtual std::shared_ptr<AnimationValue> combine(const std::shared_ptr<AnimationValue>& self,
                                                    const std::shared_ptr<AnimationValue>& other) = 0;
};

class AnimationValueSRT : public AnimationValue {
public:
    AnimationValueSRT() = default;
    AnimationValueSRT(const math::vecmath::Vector3& scale, const math::vecmath::Vector4& rotation,
                      const math::vecmath::Vector3& translation)
        : scale_(scale), rotation_(rotation), translation_(translation)
    {
    }

    int getBlendOrder() const override { return blendOrder_; }
    float getWeight() const override { return weight_; }
    bool isRelativeToRest() const override { return relativeToRest_; }
    void setBlendOrder(int order) override { blendOrder_ = order; }
    void setWeight(float weight) override { weight_ = weight; }
    void setRelativeToRest(bool relative) { relativeToRest_ = relative; }
    void scale(float factor) override;
    std::shared_ptr<AnimationValue> combine(const std::shared_ptr<AnimationValue>& self,
                                            const std::shared_ptr<AnimationValue>& other) override;

    const math::vecmath::Vector3& getScale() const { return scale_; }
    const math::vecmath::Vector4& getRotation() const { return rotation_; }
    const math::vecmath::Vector3& getTranslation() const { return translation_; }

    // Scale, then the normalised rotation, then the translation. A rotation of
    // length 0 (all weights blended to 0) counts as the identity rotation.
    math::vecmath::Matrix4 toMatrix() const;

private:
    math::vecmath::Vector3 scale_{1.0f, 1.0f, 1.0f};
    math::vecmath::Vector4 rotation_{0.0f, 0.0f, 0.0f, 1.0f};
    math::vecmath::Vector3 translation_;
    bool relativeToRest_ = false;
    int blendOrder_ = 0;
    float weight_ = 1.0f;
};

class AnimationValueMatrix : public AnimationValue {
public:
    explicit AnimationValueMatrix(const math::vecmath::Matrix4& matrix, bool relativeToRest = false,
                                  int blendOrder = 0, float weight = 1.0f)
        : matrix_(matrix), relativeToRest_(relativeToRest), blendOrder_(blendOrder), weight_(weight)
    {
    }

    int getBlendOrder() const override { return blendOrder_; }
    float getWeight() const override { return weight_; }
    bool isRelativeToRest() const override { return relativeToRest_; }
    void setBlendOrder(int order) override { blendOrder_ = order; }
    void setWeight(float weight) override { weight_ = weight; }
    void scale(float factor) override;
    std::shared_ptr<AnimationValue> combine(const std::shared_ptr<AnimationValue>& self,
                                            const std::shared_ptr<AnimationValue>& other) override;

    const math::vecmath::Matrix4& getMatrix() const { return matrix_; }

private:
    math::vecmath::Matrix4 matrix_;
    bool relativeToRest_;
    int blendOrder_;
    float weight_;
};

class Animation {
public:
    virtual ~Animation();
    virtual bool isLooping() const = 0;
    virtual std::shared_ptr<AnimationTarget> getTarget() const = 0;
    // Empty when the time lies outside the animation and it neither loops nor clamps.
    virtual std::shared_ptr<AnimationValue> evaluate(double time, bool forceLoop, bool forceClamp) const = 0;
    virtual double getStartTime() const = 0;
    virtual double getLength() const = 0;
};

class KeyFrameAnimationSRT : public Animation {
public:
    struct VectorKey {
        double time;
        math::vecmath::Vector3 value;
    };
    struct RotationKey {
        double time;
        math::vecmath::Vector4 value;
    };

    explicit KeyFrameAnimationSRT(std::shared_ptr<AnimationTarget> target = nullptr) : target_(std::move(target)) {}

    bool isLooping() const override { return loop_; }
    std::shared_ptr<AnimationTarget> getTarget() const override { return target_; }
    std::shared_ptr<AnimationValue> evaluate(double time, bool forceLoop, bool forceClamp) const override;
    double getStartTime() const override { return startTime_; }
    double getLength() const override { return length_; }

    void setLoop(bool loop) { loop_ = loop; }
    void setClamp(bool clamp) { clamp_ = clamp; }
    void setStartTime(double start) { startTime_ = start; }

    // Each key goes before the first key of its list at the same or a later
    // time, so among equal times the key added last comes first.
    void addScaleKey(double time, const math::vecmath::Vector3& value);
    void addRotationKey(double time, const math::vecmath::Vector4& quaternion);
    void addTranslationKey(double time, const math::vecmath::Vector3& value);
    // The same as adding each key in order, in O(n log n).
    void addScaleKeys(std::vector<VectorKey> keys);
    void addRotationKeys(std::vector<RotationKey> keys);
    void addTranslationKeys(std::vector<VectorKey> keys);
    // Length = the latest last key time of the three lists (an empty list counts as 0).
    void updateLength();

    const std::vector<VectorKey>& getScaleKeys() const { return scaleKeys_; }
    const std::vector<RotationKey>& getRotationKeys() const { return rotationKeys_; }
    const std::vector<VectorKey>& getTranslationKeys() const { return translationKeys_; }

private:
    std::shared_ptr<AnimationTarget> target_;
    bool loop_ = false;
    bool clamp_ = false;
    double startTime_ = 0.0;
    double length_ = 0.0;
    std::vector<VectorKey> scaleKeys_;
    std::vector<RotationKey> rotationKeys_;
    std::vector<VectorKey> translationKeys_;
};

// Spherical interpolation from a to b by s, taking the shorter way; nearly
// equal rotations are blended linearly and normalised.
math::vecmath::Vector4 slerpRotation(const math::vecmath::Vector4& a, const math::vecmath::Vector4& b, double s);

class AnimationSet {
public:
    explicit AnimationSet(std::string name = {}) : name_(std::move(name)) {}

    const std::string& getName() const { return name_; }
    void addAnimation(std::shared_ptr<Animation> animation) { animations_.push_back(std::move(animation)); }
    const std::vector<std::shared_ptr<Animation>>& getAnimations() const { return animations_; }

    size_t getAnimationCount() const { return animations_.size(); }
    std::shared_ptr<AnimationTarget> getTarget(size_t index) const;
    std::shared_ptr<AnimationValue> evaluateAnimation(size_t index, double time, bool forceLoop,
                                                      bool forceClamp) const;
    // The latest end (start + length) of the set's animations, at least the
    // smallest positive normal double.
    double getLength() const;

private:
    std::string name_;
    std::vector<std::shared_ptr<Animation>> animations_;
};

} // namespace nuvo::d3d

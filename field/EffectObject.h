// Short-lived visual objects that are not field objects: moving animated
// sprites and lightning bolts. The field view owns them, updates them after
// every model step and asks them for drawing units in every frame.
#pragma once

#include "field/DrawingUnit.h"

#include <memory>
#include <vector>

namespace lumo {

class FieldView;

// Each subclass must advance elapsed_ in update, since isFinished compares it with duration_.
class EffectObject {
public:
    explicit EffectObject(float duration) : duration_(duration) {}
    virtual ~EffectObject() = default;
    virtual bool isFinished() const = 0;
    virtual void update(float dt) = 0;
    virtual void buildDrawingUnits(FieldView& view) = 0;

    float getDuration() const { return duration_; }
    float getElapsed() const { return elapsed_; }

protected:
    // Lifetime, in the same time units as update's dt.
    float duration_;
    float elapsed_ = 0.0f;
};

using EffectPtr = std::shared_ptr<EffectObject>;

class EffectAnimationImage : public EffectObject {
public:
    EffectAnimationImage(float duration, const Vector3& position, const Vector3& velocity, int32_t firstFrame,
                         int32_t lastFrame, float loopPeriod, int32_t blendMode);
    // Alpha goes from start to middle over fadeIn, holds at middle, then goes to end over the last
    // fadeOut; middle is the first argument.
    void setAlphaEnvelope(float middle, float fadeIn, float start, float fadeOut, float end);
    void setSizeEnvelope(float middle, float grow, float start, float shrink, float end);
    void setAcceleration(const Vector3& a) { acceleration_ = a; }
    // A positive distance draws the sprite that much closer to the camera; zero draws it at its
    // position.
    void setCameraOffset(float distance) { cameraOffset_ = distance; }

    // True from the moment elapsed reaches the duration, equality included.
    bool isFinished() const override { return duration_ <= elapsed_; }
    void update(float dt) override;
    void buildDrawingUnits(FieldView& view) override;

    float getAlpha() const;
    float getSize() const;
    int32_t getFrame() const;
    const Vector3& getPosition() const { return position_; }
    const Vector3& getVelocity() const { return velocity_; }

private:
    int32_t firstFrame_;
    int32_t lastFrame_;
    // Zero plays the frames once over the duration; otherwise it is the length of one loop.
    float loopPeriod_;
    int32_t blendMode_;
    // With zero fade and grow times the envelopes hold at middle, so by default alpha and size
    // stay 1 for the whole life.
    float fadeIn_ = 0.0f;
    float fadeOut_ = 0.0f;
    float startAlpha_ = 0.0f;
    float middleAlpha_ = 1.0f;
    float endAlpha_ = 0.0f;
    float grow_ = 0.0f;
    float shrink_ = 0.0f;
    float startSize_ = 0.0f;
    float middleSize_ = 1.0f;
    float endSize_ = 0.0f;
    Vector3 position_;
    Vector3 velocity_;
    Vector3 acceleration_;
    float cameraOffset_ = 0.0f;
};

using LineStripPtr = std::shared_ptr<DrawingUnitLineStrip>;

class EffectLightning : public EffectObject {
public:
    EffectLightning(float duration, const Vector3& from, const Vector3& to, float halfWidth, FieldView& view,
                    const TexturePtr& texture, int boltCount);
    bool isFinished() const override { return duration_ <= elapsed_; }
    // Only time advances; the bolts are fixed at construction.
    void update(float dt) override { elapsed_ += dt; }
    void buildDrawingUnits(FieldView& view) override;
    const std::vector<LineStripPtr>& getBolts() const { return bolts_; }

private:
    // Built once in the constructor, one strip per bolt, and reused every frame.
    std::vector<LineStripPtr> bolts_;
};

class EffectSphericalLightning : public EffectObject {
public:
    // At most this many strips are made for one effect.
    static constexpr int kMaxStrips = 256;

    EffectSphericalLightning(float duration, const Vector3& centre, float innerRadius, float outerRadius,
                             FieldView& view, const TexturePtr& texture);
    bool isFinished() const override { return duration_ <= elapsed_; }
    void update(float dt) override { elapsed_ += dt; }
    void buildDrawingUnits(FieldView& view) override;
    const std::vector<LineStripPtr>& getBolts() const { return bolts_; }

private:
    // Recursively makes one strip for this branch and one for each split child; it runs only
    // during construction.
    void branch(const Vector3& start, Vector3 direction, float length, float intensity);

    // Used only by branch during construction; buildDrawingUnits gets the view as a parameter.
    FieldView* view_;
    TexturePtr texture_;
    std::vector<LineStripPtr> bolts_;
    // Strips of the branches started or about to start.
    int stripsPromised_ = 0;
};

// A unit vector perpendicular to u (u unit).
Vector3 perpendicularOf(const Vector3& u);

} // namespace lumo

// Objects that travel at a constant speed without gravity and turn back at
// obstacles: the thorn ball (an enemy nothing can hurt) and the moving block
// (a floating platform); and the message board the player reads. While its
// condition is false a thorn ball or block stands still and its stuck
// tracker starts over, so it goes on in its last direction afterwards; a
// reversal that was already pending (a cell touched) still happens.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Enemy.h"
#include "game/objects/SwitchCondition.h"
#include "game/objects/Touchable.h"

#include <cstdint>

namespace ro2 {

// Sums the movement the contact pass really made; at the end of each window
// it answers whether that movement stayed below the threshold.
class StuckTracker {
public:
    static constexpr float kThresholdSquared = 0.1f;

    // True only at the end of a window that moved too little.
    bool update(float time, const nuvo::math::vecmath::Vector3& moveCorrection, float window);
    // A new window from the time, nothing summed: standing still on purpose
    // is not being stuck.
    void restart(float time);

    float getLastCheck() const { return lastCheck_; }
    const nuvo::math::vecmath::Vector3& getAccumulated() const { return accumulated_; }

private:
    float lastCheck_ = 0.0f;
    nuvo::math::vecmath::Vector3 accumulated_;
};

class ThornBall : public Enemy {
public:
    static constexpr float kStuckWindow = 0.25f;

    ThornBall();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    // The enemy's "Direction" for the facing, "*Speed", "*DoorCondition".
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void onCellContact(const lumo::BlockCell* cell, const Vector3& normal) override;
    bool updateAwake(float dt) override;
    // No gravity, friction or drag.
    void updatePhysics(float) override {}

    float getSpeed() const { return speed_; }
    bool isReversePending() const { return reverse_ != 0; }
    const SwitchConditionPtr& getCondition() const { return condition_; }

private:
    float speed_ = 0.0f;
    uint8_t reverse_ = 0;
    StuckTracker stuck_;
    SwitchConditionPtr condition_;
};

class MovingBlock : public lumo::BasicToken {
public:
    static constexpr float kMass = 200.0f;
    static constexpr float kStuckWindow = 0.5f;

    MovingBlock();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    // "Direction" (normalised; too short gives straight down), "*Speed",
    // "*DoorCondition".
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void update(float dt) override;
    void onCellContact(const lumo::BlockCell* cell, const Vector3& normal) override;
    float getRestitutionFactor() const override { return 0.0f; }

    const Vector3& getDirection() const { return direction_; }
    float getSpeed() const { return speed_; }
    bool isReversePending() const { return reverse_ != 0; }
    const SwitchConditionPtr& getCondition() const { return condition_; }

private:
    Vector3 direction_{1.0f, 0.0f, 0.0f};
    float speed_ = 1.0f;
    uint8_t reverse_ = 0;
    StuckTracker stuck_;
    SwitchConditionPtr condition_;
};

// Read by the player pressing Up beside it (the player posts the event);
// touching it does nothing.
class MessageBoard : public lumo::BasicTokenFixed, public Touchable {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void initializeInField() override;
    void touch(PlayerToken*) override {}

    const Vector3& getFacingAxis() const { return facingAxis_; }

private:
    Vector3 facingAxis_{0.0f, 0.0f, -1.0f};
};

} // namespace ro2

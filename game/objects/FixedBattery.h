// A turret fixed in the field that turns toward the player and fires one
// homing missile at a time, and the missile itself.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/AimAngles.h"
#include "game/objects/SwitchCondition.h"

#include <boost/weak_ptr.hpp>

#include <cstdint>

namespace ro2 {

class Missile;

class FixedBattery : public lumo::BasicTokenFixed {
public:
    static constexpr float kMass = 60.0f;
    static constexpr float kMuzzleHeight = 0.25f;
    static constexpr float kMuzzleDistance = 0.8f;
    static constexpr float kMinRange = 0.1f;
    static constexpr float kMaxRange = 20.0f;
    static constexpr float kTurnRate = 1.0471976f; // 60 degrees per second
    static constexpr float kMinPitch = -0.17453292f; // -10 degrees
    static constexpr float kMaxPitch = 1.5707964f;
    static constexpr float kReloadTime = 5.0f;
    static constexpr float kFiringCone = 0.06981317f; // 4 degrees

    FixedBattery();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void update(float dt) override;

    const AimAngles& getAim() const { return aim_; }
    void setAim(const AimAngles& aim) { aim_ = aim; }
    boost::shared_ptr<Missile> getLastMissile() const { return lastMissile_.lock(); }
    float getTimeOfLastShot() const { return timeOfLastShot_; }
    const SwitchConditionPtr& getCondition() const { return condition_; }

private:
    void fire();

    AimAngles aim_;
    boost::weak_ptr<Missile> lastMissile_;
    float timeOfLastShot_ = -9999.0f;
    SwitchConditionPtr condition_;
};

class Missile : public lumo::BasicToken {
public:
    enum : int32_t { kFlying = 0, kExploding = 1, kFinished = 2 };
    static constexpr float kMass = 40.0f;
    static constexpr float kLife = 15.0f;
    static constexpr float kArmingTime = 1.0f;
    static constexpr float kProbeHalfSize = 0.125f;
    static constexpr float kFlightBoxHalfSize = 0.2f;
    static constexpr float kCruisingSpeed = 3.0f;
    static constexpr float kSideCorrection = 5.0f;
    static constexpr float kThrust = 8.0f;
    static constexpr float kProximity = 1.0f;
    static constexpr float kMaxTurn = 0.034906585f; // 2 degrees per step
    static constexpr float kBlastRadius = 2.5f;
    static constexpr int32_t kPlayerDamage = 100;
    static constexpr int32_t kEnemyDamage = 500;
    static constexpr float kPush = 15000.0f;
    static constexpr float kExplosionTime = 1.0f;

    Missile();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void preUpdate(float dt) override;
    void update(float dt) override;
    void onCellContact(const lumo::BlockCell* cell, const Vector3& normal) override;
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;

    // The yaw about y times the pitch about x (the pitch applied first).
    void setOrientation(float yaw, float pitch);
    void setOrientationQuaternion(const nuvo::math::vecmath::Vector4& q) { orientation_ = q; }
    const nuvo::math::vecmath::Vector4& getOrientation() const { return orientation_; }
    // (0, 0, -1) turned by the orientation.
    Vector3 getNose() const;
    // Only while flying: event 52, no more collisions, the blast next step.
    void explode();

    int32_t getState() const { return state_; }
    float getStateTime() const { return stateTime_; }
    bool isBlastDone() const { return blastDone_ != 0; }

private:
    void setState(int32_t state);
    void fly(float dt);

    // Identity: a missile placed by a field file flies along (0, 0, -1).
    nuvo::math::vecmath::Vector4 orientation_{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t state_ = kFlying;
    float stateTime_ = 0.0f;
    uint8_t blastDone_ = 0;
};

} // namespace ro2

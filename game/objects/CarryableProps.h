// Props the player picks up and throws beside the bomb: the steel can, which
// bounces, hurts the enemies it hits and clanks on hard impacts, and the
// rocket firework, which flies up when its fuse has burnt down and explodes
// where its flight is cut short.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/FusedCarryable.h"
#include "game/objects/Holdable.h"

#include <cstdint>

namespace ro2 {

// A carryable physics token that bounces with restitution 0.5; a count lets several holders hold
// it at once.
class SteelCan : public lumo::BasicToken, public Holdable {
public:
    static constexpr float kMass = 5.0f;
    // The total of counted impacts since the last update that makes a clank.
    static constexpr float kClankImpact = 5.0f;
    // The smallest single impact that adds to the total; weaker contacts still set the contact
    // flag.
    static constexpr float kCountedImpact = 1.0f;
    // An enemy's relative speed at contact at or above which a free can damages it.
    static constexpr float kHarmfulSpeed = 2.0f;
    static constexpr int32_t kEnemyDamage = 10;

    SteelCan();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;
    void onCellContact(const lumo::BlockCell* cell, const Vector3& normal) override;
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;
    float getRestitution() const override { return 0.5f; }
    float getRestitutionFactor() const override { return 0.99f; }

    // Holdable.
    lumo::BasicToken* getToken() override { return this; }
    bool canBeHeld() override { return true; }
    void throwObject(PlayerToken* holder, const Vector3& velocity, float dt) override;
    void applyHoldForce(const Vector3& force) override;
    bool beginHold(PlayerToken* holder) override;
    // Each call undoes one beginHold.
    void endHold(PlayerToken*) override { holdCount_ -= 1; }

    // The can is held while any beginHold is not yet matched by an endHold.
    bool isHeld() const { return holdCount_ > 0; }
    float getAccumulatedImpact() const { return accumulatedImpact_; }

private:
    void recordImpact(float impact);

    int32_t holdCount_ = 0;
    // Set by any contact since the last update and cleared by update.
    uint8_t impactFlag_ = 0;
    // The sum of contact impacts of at least kCountedImpact since the last update.
    float accumulatedImpact_ = 0.0f;
};

// A fused carryable that adds flying, hit and exploded states after the base's idle and burning
// ones; it can be held only before launch.
class RocketHanabi : public FusedCarryable {
public:
    enum : int32_t { kFlying = 2, kHit = 3, kExploded = 4 };
    static constexpr float kMass = 20.0f;
    static constexpr float kDefaultFuse = 5.0f;
    static constexpr float kDefaultBlastRadius = 3.0f;
    // Upward thrust per unit of mass while flying.
    static constexpr float kThrust = 50.0f;
    // Flight time before a blocked axis can end the flight.
    static constexpr float kArmedFlight = 0.1f;
    // Flight time after which the rocket is hit even if nothing blocks it.
    static constexpr float kMaxFlight = 10.0f;
    static constexpr float kLingerAfterExplosion = 1.5f;
    static constexpr int32_t kPlayerDamage = 200;
    static constexpr int32_t kEnemyDamage = 120;
    static constexpr float kPush = 10000.0f;

    RocketHanabi();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void preUpdate(float dt) override;
    void update(float dt) override;

    // Holdable.
    bool canBeHeld() override { return state_ == kIdle || state_ == kBurning; }
    // Letting go changes nothing here.
    void endHold(PlayerToken*) override {}
    // Using the rocket while holding it is always refused.
    bool use(PlayerToken*) override { return false; }
};

} // namespace ro2

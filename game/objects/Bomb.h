// A bomb the player can pick up and throw: picking it up (or its door
// condition) lights its fuse, it explodes when the fuse has burnt down, and
// once exploded it reads as an on switch until it leaves the field.
#pragma once

#include "field/BasicToken.h"
#include "field/FieldPlain.h"
#include "game/objects/Holdable.h"
#include "game/objects/Switch.h"
#include "game/objects/SwitchCondition.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace ro2 {

class Bomb : public lumo::BasicToken, public Holdable, public Switch {
public:
    enum : int32_t { kIdle = 0, kBurning = 1, kExploded = 2 };
    static constexpr float kMass = 30.0f;
    static constexpr float kDefaultFuse = 8.0f;
    static constexpr float kDefaultBlastRadius = 3.0f;
    static constexpr float kLingerAfterExplosion = 1.5f;
    static constexpr int32_t kPlayerDamage = 250;
    static constexpr int32_t kEnemyDamage = 400;
    static constexpr float kPush = 20000.0f;

    Bomb();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void preUpdate(float dt) override;
    void update(float dt) override;

    // Holdable.
    lumo::BasicToken* getToken() override { return this; }
    bool canBeHeld() override { return state_ != kExploded; }
    void throwObject(PlayerToken* holder, const Vector3& velocity, float dt) override;
    void applyHoldForce(const Vector3& force) override;
    bool beginHold(PlayerToken* holder) override;
    void endHold(PlayerToken* holder) override;

    // Switch: on once exploded.
    bool isOn() override { return state_ == kExploded; }

    // Only while idle.
    void lightFuse();
    // While burning: back to idle keeping the fuse that is left.
    void douse();
    // Once: the blast, event 52, and no more collisions.
    void explode();

    int32_t getState() const { return state_; }
    float getStateStamp() const { return stateStamp_; }
    float getTimeInState() const { return getTime() - stateStamp_; }
    float getFuseLeft() const;
    float getFuseTime() const { return fuseTime_; }
    void setFuseTime(float seconds) { fuseTime_ = seconds; }
    float getBlastRadius() const { return blastRadius_; }
    void setBlastRadius(float radius) { blastRadius_ = radius; }
    bool isHeld() const { return holdCount_ > 0; }
    const boost::shared_ptr<lumo::FieldPlain>& getPlain() const { return plain_; }
    const SwitchConditionPtr& getCondition() const { return condition_; }

private:
    void setState(int32_t state);

    int32_t state_ = kIdle;
    float stateStamp_ = 0.0f;
    float fuseTime_ = kDefaultFuse;
    float blastRadius_ = kDefaultBlastRadius;
    int32_t holdCount_ = 0;
    boost::shared_ptr<lumo::FieldPlain> plain_;
    SwitchConditionPtr condition_;
};

} // namespace ro2

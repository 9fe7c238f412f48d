// What the bomb and the rocket firework share: a fuse that burns down once it
// is lit (by the player picking the prop up, or by its door condition), the
// blast when the prop goes off, and the carry step of the player's hands.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Holdable.h"
#include "game/objects/SwitchCondition.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace ro2 {

class FusedCarryable : public lumo::BasicToken, public Holdable {
public:
    // The first two states of every fused prop; each adds its own after them.
    enum : int32_t { kIdle = 0, kBurning = 1 };

    // Reads the door condition from "*DoorCondition".
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;

    // Holdable: the standard carry step, the push while it can be held, and
    // a grab that lights the fuse.
    lumo::BasicToken* getToken() override { return this; }
    void throwObject(PlayerToken* holder, const Vector3& velocity, float dt) override;
    void applyHoldForce(const Vector3& force) override;
    bool beginHold(PlayerToken* holder) override;

    // Only while idle.
    void lightFuse();
    // Once: the exploded state, no more collisions, event 52 and the blast.
    void explode();

    int32_t getState() const { return state_; }
    float getStateStamp() const { return stateStamp_; }
    float getTimeInState() const { return getTime() - stateStamp_; }
    // While burning what is left of the fuse, while idle all of it, else 0.
    float getFuseLeft() const;
    float getFuseTime() const { return fuseTime_; }
    void setFuseTime(float seconds) { fuseTime_ = seconds; }
    float getBlastRadius() const { return blastRadius_; }
    void setBlastRadius(float radius) { blastRadius_ = radius; }
    const SwitchConditionPtr& getCondition() const { return condition_; }

protected:
    struct Blast {
        int32_t explodedState;
        int32_t playerDamage;
        int32_t enemyDamage;
        float push;
    };
    FusedCarryable(float mass, float fuseTime, float blastRadius, const Blast& blast);

    void setState(int32_t state);
    // Lights the fuse of an idle prop whose door condition holds in its model.
    void lightOnCondition();

    int32_t state_ = kIdle;
    float stateStamp_ = 0.0f;
    float fuseTime_;
    float blastRadius_;
    SwitchConditionPtr condition_;

private:
    Blast blast_;
};

} // namespace ro2

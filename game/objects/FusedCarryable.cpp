/*
 * Carries the shared life of a fused prop: an idle state, a burning fuse timed from the moment the
 * state was set, and a one-time blast. lightFuse and lightOnCondition only move an idle prop to
 * burning. explode switches to the subclass's exploded state, empties the collision box, posts the
 * explosion event and applies the blast with the damages and push given at construction.
 */
#include "game/objects/FusedCarryable.h"

#include "game/objects/Enemy.h"
#include "game/objects/FieldEventKinds.h"

#include <algorithm>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

FusedCarryable::FusedCarryable(float mass, float fuseTime, float blastRadius, const Blast& blast)
    : lumo::BasicToken(mass), fuseTime_(fuseTime), blastRadius_(blastRadius), blast_(blast)
{
}

void FusedCarryable::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    condition_ = readDoorCondition(properties);
}

void FusedCarryable::setState(int32_t state)
{
    state_ = state;
    // getFuseLeft and getTimeInState both measure from this stamp, so every state change restarts
    // the clock.
    stateStamp_ = getTime();
}

float FusedCarryable::getFuseLeft() const
{
    switch (state_) {
    case kBurning:
        // Example: a 3 s fuse lit at 10 s gives 1.5 at 11.5 s; from 13 s on, the clamp keeps it at
        // 0 rather than negative.
        return std::max(0.0f, fuseTime_ - (getTime() - stateStamp_));
    case kIdle:
        return fuseTime_;
    default:
        return 0.0f;
    }
}

void FusedCarryable::lightFuse()
{
    if (state_ == kIdle)
        setState(kBurning);
}

void FusedCarryable::lightOnCondition()
{
    if (state_ == kIdle && condition_ && condition_->evaluateWithBinding(model_))
        lightFuse();
}

void FusedCarryable::explode()
{
    // This guard makes repeated calls do nothing, so the blast is applied at most once.
    if (state_ == blast_.explodedState)
        return;
    setState(blast_.explodedState);
    setBounds(AxisAlignedBoxMinMax());
    postEvent(kEventExplosion, {}, 0);
    applyBlast(model_, position_, blastRadius_, this, blast_.playerDamage, 0, blast_.enemyDamage, blast_.push);
}

void FusedCarryable::throwObject(PlayerToken*, const Vector3& velocity, float dt)
{
    force_.setZero();
    acceleration_.setZero();
    velocity_ = velocity;
    displacement_ = velocity * dt;
}

void FusedCarryable::applyHoldForce(const Vector3& force)
{
    if (canBeHeld())
        force_ += force;
}

bool FusedCarryable::beginHold(PlayerToken*)
{
    lightFuse();
    return canBeHeld();
}

} // namespace ro2

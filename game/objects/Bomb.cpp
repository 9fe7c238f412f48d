/*
 * Runs a bomb's fuse check, physics and post-explosion linger, and registers the type with the
 * field object factory. Holding is counted so several holders can overlap, and an exploded bomb
 * stays frozen in place for 1.5 s before it is removed.
 */
#include "game/objects/Bomb.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/TypeIds.h"


namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

Bomb::Bomb()
    : FusedCarryable(kMass, kDefaultFuse, kDefaultBlastRadius, {kExploded, kPlayerDamage, kEnemyDamage, kPush})
{
    setBounds(AxisAlignedBoxMinMax(-0.25f, 0.0f, -0.25f, 0.25f, 0.5f, 0.25f));
}

const nuvo::util::Guid& Bomb::typeId() { return bombTypeId(); }

void Bomb::douse()
{
    if (state_ != kBurning)
        return;
    // Keeps the fuse that is left as the new fuse time.
    fuseTime_ = getFuseLeft();
    setState(kIdle);
}

void Bomb::preUpdate(float)
{
    if (state_ != kExploded && getFuseLeft() <= 0.0f)
        explode();
}

void Bomb::update(float dt)
{
    // The plain is looked up only while none is stored; when one is first found and the bomb is
    // not held, its horizontal velocity is cancelled in one step.
    if (!plain_ && model_) {
        plain_ = model_->getGrid()->findPlainContaining(getWorldBounds());
        if (plain_ && !isHeld())
            force_ += Vector3(-velocity_.x, 0.0f, -velocity_.z) * mass_ / dt;
    }
    // An exploded bomb stops moving entirely and leaves the model after kLingerAfterExplosion.
    if (state_ == kExploded) {
        velocity_.setZero();
        acceleration_.setZero();
        force_.setZero();
        if (getTime() - stateStamp_ >= kLingerAfterExplosion)
            removeFromModel();
        return;
    }
    applyGravity();
    applyGroundFriction(dt, 1.5f, 1.5f);
    applyAirResistance(1.0f);
    lightOnCondition();
}

bool Bomb::beginHold(PlayerToken* holder)
{
    holdCount_ += 1;
    return FusedCarryable::beginHold(holder);
}

// Only the count goes down; isHeld turns false when it reaches 0.
void Bomb::endHold(PlayerToken*) { holdCount_ -= 1; }

namespace {

const lumo::FieldObjectRegistrar bombRegistrar(Bomb::typeId(), lumo::makeFieldObject<Bomb>);

} // namespace

} // namespace ro2

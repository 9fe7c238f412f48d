#include "game/objects/Bomb.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Enemy.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/TypeIds.h"

#include <algorithm>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

Bomb::Bomb() : lumo::BasicToken(kMass)
{
    setBounds(AxisAlignedBoxMinMax(-0.25f, 0.0f, -0.25f, 0.25f, 0.5f, 0.25f));
}

const nuvo::util::Guid& Bomb::typeId() { return bombTypeId(); }

void Bomb::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    condition_ = readDoorCondition(properties);
}

void Bomb::setState(int32_t state)
{
    state_ = state;
    stateStamp_ = getTime();
}

float Bomb::getFuseLeft() const
{
    switch (state_) {
    case kBurning:
        return std::max(0.0f, fuseTime_ - (getTime() - stateStamp_));
    case kIdle:
        return fuseTime_;
    default:
        return 0.0f;
    }
}

void Bomb::lightFuse()
{
    if (state_ == kIdle)
        setState(kBurning);
}

void Bomb::douse()
{
    if (state_ != kBurning)
        return;
    fuseTime_ = getFuseLeft();
    setState(kIdle);
}

void Bomb::explode()
{
    if (state_ == kExploded)
        return;
    setState(kExploded);
    setBounds(AxisAlignedBoxMinMax());
    postEvent(kEventExplosion, {}, 0);
    applyBlast(model_, position_, blastRadius_, this, kPlayerDamage, 0, kEnemyDamage, kPush);
}

void Bomb::preUpdate(float)
{
    if (state_ != kExploded && getFuseLeft() <= 0.0f)
        explode();
}

void Bomb::update(float dt)
{
    if (!plain_ && model_) {
        plain_ = model_->getGrid()->findPlainContaining(getWorldBounds());
        if (plain_ && !isHeld())
            force_ += Vector3(-velocity_.x, 0.0f, -velocity_.z) * mass_ / dt;
    }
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
    if (state_ == kIdle && condition_ && condition_->evaluateWithBinding(model_))
        lightFuse();
}

void Bomb::throwObject(PlayerToken*, const Vector3& velocity, float dt)
{
    force_.setZero();
    acceleration_.setZero();
    velocity_ = velocity;
    displacement_ = velocity * dt;
}

void Bomb::applyHoldForce(const Vector3& force)
{
    if (canBeHeld())
        force_ += force;
}

bool Bomb::beginHold(PlayerToken*)
{
    lightFuse();
    holdCount_ += 1;
    return canBeHeld();
}

void Bomb::endHold(PlayerToken*) { holdCount_ -= 1; }

namespace {

const lumo::FieldObjectRegistrar bombRegistrar(Bomb::typeId(), lumo::makeFieldObject<Bomb>);

} // namespace

} // namespace ro2

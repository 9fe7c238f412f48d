/*
 * Runs a fixed turret that turns toward the player and fires homing missiles, and the missile's
 * life from flight to blast to removal. The turret keeps only a weak link to its last missile, so
 * it fires again only after that missile has left the model. A missile flies while in state
 * kFlying, and explode moves it to kExploding. The next preUpdate applies the blast once, update
 * holds it still for kExplosionTime and then marks it kFinished, and the following update removes
 * it.
 */
#include "game/objects/FixedBattery.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Enemy.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Geometry.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

namespace {

// The centre of the world box, used as the aim point rather than the object's position.
Vector3 worldBoxCentre(const lumo::FieldObject& o)
{
    const AxisAlignedBoxMinMax b = o.getWorldBounds();
    return (b.min + b.max) * 0.5f;
}

} // namespace

// ---- battery ----

FixedBattery::FixedBattery()
{
    setMass(kMass);
    setBounds(AxisAlignedBoxMinMax(-0.4f, 0.0f, -0.4f, 0.4f, 0.8f, 0.4f));
}

const nuvo::util::Guid& FixedBattery::typeId() { return fixedBatteryTypeId(); }

void FixedBattery::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    condition_ = readDoorCondition(properties);
}

void FixedBattery::update(float dt)
{
    // A condition that fails freezes the turret entirely, aim included.
    if (condition_ && !condition_->evaluateWithBinding(model_))
        return;
    if (!model_)
        return;
    const lumo::FieldObjectPtr player = model_->getPlayer();
    if (!player)
        return;
    const Vector3 target = worldBoxCentre(*player);
    const Vector3 muzzleBase = position_ + Vector3(0.0f, kMuzzleHeight, 0.0f);
    const Vector3 s = target - muzzleBase;
    const float distance = length(s);
    // Range is measured from the muzzle base to the player's box centre; outside 0.1 to 20 the
    // turret neither turns nor fires.
    if (distance < kMinRange || distance > kMaxRange)
        return;
    aim_.turnYawToward(s, kTurnRate * dt);
    aim_.turnPitchTowardVector(s, kTurnRate * dt, kMinPitch, kMaxPitch);
    // Firing needs all three: 5 s since the last shot, the last missile gone, and the aim within 4
    // degrees of the player. The start value of -9999 lets the first shot go without waiting.
    if (getTime() - timeOfLastShot_ > kReloadTime && lastMissile_.expired() &&
        nuvo::math::vecmath::angle(aim_.getDirection(), s) < kFiringCone)
        fire();
}

void FixedBattery::fire()
{
    const boost::shared_ptr<Missile> missile = boost::make_shared<Missile>();
    // The missile appears 0.8 along the aim from the muzzle base, pointing the same way as the
    // turret.
    missile->setPosition(position_ + Vector3(0.0f, kMuzzleHeight, 0.0f) + aim_.getDirection() * kMuzzleDistance);
    missile->setOrientation(aim_.yaw, aim_.pitch);
    model_->addObject(missile);
    lastMissile_ = missile;
    timeOfLastShot_ = getTime();
}

// ---- missile ----

Missile::Missile() : lumo::BasicToken(kMass) {}

const nuvo::util::Guid& Missile::typeId() { return missileTypeId(); }

void Missile::setOrientation(float yaw, float pitch)
{
    orientation_ = nuvo::math::quaternionMultiply(nuvo::math::quaternionFromAxisAngle(0.0f, 1.0f, 0.0f, yaw),
                                                  nuvo::math::quaternionFromAxisAngle(1.0f, 0.0f, 0.0f, pitch));
}

Vector3 Missile::getNose() const { return nuvo::math::quaternionRotate(orientation_, Vector3(0.0f, 0.0f, -1.0f)); }

void Missile::setState(int32_t state)
{
    state_ = state;
    stateTime_ = getTime();
}

void Missile::explode()
{
    // Only the first call counts, so several contacts in one step give one blast and one event.
    if (state_ != kFlying)
        return;
    setState(kExploding);
    // The empty box ends collisions while the blast waits for the next preUpdate.
    setBounds(AxisAlignedBoxMinMax());
    postEvent(kEventExplosion, {}, 0);
}

void Missile::preUpdate(float)
{
    if (state_ != kExploding || blastDone_)
        return;
    // The flag keeps the blast to a single application during the whole explosion.
    blastDone_ = 1;
    applyBlast(model_, position_, kBlastRadius, this, kPlayerDamage, 1, kEnemyDamage, kPush);
}

void Missile::update(float dt)
{
    switch (state_) {
    case kFinished:
        removeFromModel();
        break;
    case kExploding:
        force_.setZero();
        acceleration_.setZero();
        velocity_.setZero();
        // The missile stays still for kExplosionTime before it is finished, and it is removed on
        // the update after that.
        if (getTime() - stateTime_ >= kExplosionTime)
            setState(kFinished);
        break;
    default:
        fly(dt);
        break;
    }
}

void Missile::fly(float dt)
{
    if (getTime() >= kLife) {
        explode();
        return;
    }
    // During the first second the obstruction probe is skipped, so the missile does not blow up
    // against its own turret.
    if (getTime() >= kArmingTime && model_ &&
        model_->isBoxObstructed(nuvo::math::makeCube(position_, kProbeHalfSize), this, false)) {
        explode();
        return;
    }
    const lumo::FieldObjectPtr player = model_ ? model_->getPlayer() : lumo::FieldObjectPtr();
    if (!player) {
        explode();
        return;
    }
    const Vector3 s = worldBoxCentre(*player) - position_;
    const float distance = length(s);

    // A missile starts without a box and takes its 0.2 cube only once the space around it is free.
    if (localBox_.isEmpty()) {
        const AxisAlignedBoxMinMax flight = nuvo::math::makeCube(position_, kFlightBoxHalfSize);
        if (!model_->isBoxObstructed(flight, this, false))
            setBounds(nuvo::math::makeCube(Vector3(), kFlightBoxHalfSize));
    }

    // Cancel the sideways motion and drive along the nose, each within its limit.
    const Vector3 n = getNose();
    // p is the force that cancels the present velocity in one step, plus the acceleration and the
    // forces already gathered. f is its part along the nose and g the sideways rest.
    const Vector3 p = (velocity_ / dt + acceleration_) * mass_ + force_;
    const Vector3 f = n * dot(p, n);
    const Vector3 g = p - f;
    const float gl = length(g);
    if (gl >= 1e-6f)
        force_ += g * -std::min(1.0f, kSideCorrection * mass_ / gl);
    const Vector3 desired = n * (mass_ * kCruisingSpeed / dt);
    const Vector3 u = desired - f;
    const float ul = length(u);
    if (ul >= 1e-6f)
        force_ += u * std::min(1.0f, kThrust * mass_ / ul);

    if (distance < kProximity) {
        explode();
        return;
    }

    // Turn toward the player by at most the step's limit. The angle comes
    // from atan2, which stays defined for a nose that is not exactly unit.
    const Vector3 c = cross(n, s);
    const float cl = length(c);
    if (cl > 1e-6f) {
        // The angle to the player is capped at 2 degrees per step. The axis is the normalised
        // cross product, applied on the left so that it turns in world space. With the player
        // exactly ahead or behind the cross product vanishes and no turn happens.
        const float turn = std::min(std::atan2(cl, dot(n, s)), kMaxTurn);
        orientation_ = nuvo::math::quaternionMultiply(nuvo::math::quaternionFromAxisAngle(c / cl, turn), orientation_);
        // Normalising keeps rounding from drifting the quaternion off unit length over many steps.
        nuvo::math::quaternionNormalize(orientation_);
    }
}

void Missile::onCellContact(const lumo::BlockCell* cell, const Vector3& normal)
{
    // The base contact handling runs first, and then any contact sets off the explosion.
    lumo::BasicToken::onCellContact(cell, normal);
    explode();
}

void Missile::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    lumo::BasicToken::onTokenContact(other, normal);
    explode();
}

namespace {

const lumo::FieldObjectRegistrar fixedBatteryRegistrar(FixedBattery::typeId(), lumo::makeFieldObject<FixedBattery>);
const lumo::FieldObjectRegistrar missileRegistrar(Missile::typeId(), lumo::makeFieldObject<Missile>);

} // namespace

} // namespace ro2

/*
 * Implements the steel can and the rocket firework and registers both types with the field object
 * factory. Contacts feed the can's impact tally. Its update posts at most one clank for the
 * contacts recorded since the previous update and then resets the tally. Holding is counted: each
 * beginHold raises the count, each endHold lowers it, and a held can neither clanks nor damages
 * enemies. The rocket's pre-update turns a hit into an explosion, and its update thrusts it upward
 * while flying and removes it once it has exploded or has left the field.
 */
#include "game/objects/CarryableProps.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Enemy.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/TypeIds.h"

#include <algorithm>
#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

// ---- steel can ----

SteelCan::SteelCan() : lumo::BasicToken(kMass)
{
    // The box is 0.5 wide and 0.6 tall, with its base at the origin.
    setBounds(AxisAlignedBoxMinMax(-0.25f, 0.0f, -0.25f, 0.25f, 0.6f, 0.25f));
}

const nuvo::util::Guid& SteelCan::typeId() { return steelCanTypeId(); }

void SteelCan::update(float dt)
{
    applyGravity();
    applyGroundFriction(dt, 1.5f, 1.5f);
    applyAirResistance(1.0f);
    // A clank needs a contact since the last update and a counted total of at least kClankImpact.
    // For example, two contacts of 3 sum to 6 and clank, while many contacts of 0.9 add nothing
    // because each is below kCountedImpact.
    if (impactFlag_ && accumulatedImpact_ >= kClankImpact && !isHeld())
        postEvent(kEventClank, {}, 0);
    // Both are reset on every update, so the tally only ever covers one step's contacts.
    impactFlag_ = 0;
    accumulatedImpact_ = 0.0f;
    if (model_ && position_.y < model_->getFallOutLevel())
        removeFromModel();
}

// The flag is set by every contact, but only impacts of at least kCountedImpact add to the total.
void SteelCan::recordImpact(float impact)
{
    impactFlag_ = 1;
    if (impact >= kCountedImpact)
        accumulatedImpact_ += impact;
}

void SteelCan::onCellContact(const lumo::BlockCell* cell, const Vector3& normal)
{
    lumo::BasicToken::onCellContact(cell, normal);
    // The impact is the speed into the surface, with its sign dropped. For example, a pre-move
    // velocity of (0, -4, 0) against a floor normal of (0, 1, 0) gives 4, which is counted but is
    // below the clank threshold on its own.
    recordImpact(std::fabs(dot(-preMoveVelocity_, normal)));
}

void SteelCan::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    lumo::BasicToken::onTokenContact(other, normal);
    if (!other)
        return;
    // This is the other token's velocity relative to the can, both taken before this step's
    // movement.
    const Vector3 r = other->getPreMoveVelocity() - preMoveVelocity_;
    // Harm uses the full relative speed, not only its part along the normal, so a free can grazing
    // an enemy at 2 or more still does 10 damage with no impulse.
    if (Enemy* enemy = dynamic_cast<Enemy*>(other.get()))
        if (!isHeld() && length(r) >= kHarmfulSpeed)
            enemy->damage(this, kEnemyDamage, 0, Vector3(0.0f, 0.0f, 0.0f));
    recordImpact(std::fabs(dot(r, normal)));
}

// Clearing force and acceleration keeps anything gathered while held out of the throw, and the
// displacement is one step at the throw velocity.
void SteelCan::throwObject(PlayerToken*, const Vector3& velocity, float dt)
{
    force_.setZero();
    acceleration_.setZero();
    velocity_ = velocity;
    displacement_ = velocity * dt;
}

void SteelCan::applyHoldForce(const Vector3& force) { force_ += force; }

bool SteelCan::beginHold(PlayerToken*)
{
    // A count rather than a flag lets more than one holder hold the can at once; the can always
    // accepts.
    holdCount_ += 1;
    return true;
}

// ---- rocket ----

RocketHanabi::RocketHanabi()
    : FusedCarryable(kMass, kDefaultFuse, kDefaultBlastRadius, {kExploded, kPlayerDamage, kEnemyDamage, kPush})
{
    // The box is 0.46875 on each side, with its base at the origin.
    setBounds(AxisAlignedBoxMinMax(-0.234375f, 0.0f, -0.234375f, 0.234375f, 0.46875f, 0.234375f));
}

const nuvo::util::Guid& RocketHanabi::typeId() { return rocketHanabiTypeId(); }

void RocketHanabi::preUpdate(float)
{
    // A rocket that update puts into kHit explodes at the next pre-update, before its following
    // update.
    if (state_ == kHit)
        explode();
}

void RocketHanabi::update(float dt)
{
    // Once hit or exploded, all motion is cleared and gravity is skipped, so the rocket stays
    // where its flight ended.
    if (state_ == kHit || state_ == kExploded) {
        velocity_.setZero();
        acceleration_.setZero();
        force_.setZero();
        // After exploding it lingers for kLingerAfterExplosion seconds from stateStamp_ and is
        // then removed; the return skips lightOnCondition.
        if (state_ == kExploded && getTime() - stateStamp_ >= kLingerAfterExplosion) {
            removeFromModel();
            return;
        }
    } else {
        if (state_ == kFlying) {
            // The thrust is scaled by the mass, so the upward push does not depend on mass_.
            force_ += Vector3(0.0f, mass_ * kThrust, 0.0f);
            const float flight = getTimeInState();
            // The low three bits of blockedAxes_ count as a block on any axis. A block ends the
            // flight only after kArmedFlight, and any flight ends after kMaxFlight.
            if ((flight > kArmedFlight && (blockedAxes_ & 7) != 0) || flight > kMaxFlight)
                setState(kHit);
        } else if (state_ == kBurning && getFuseLeft() <= 0.0f) {
            setState(kFlying);
        }
        applyGravity();
        applyGroundFriction(dt, 1.5f, 1.5f);
        applyAirResistance(1.0f);
    }
    // Falling out removes the rocket in any state, but rising out does so only while it is flying.
    if (hasFallenOut())
        removeFromModel();
    else if (state_ == kFlying && hasRisenOut())
        removeFromModel();
    else
        lightOnCondition();
}

namespace {

// These namespace-scope registrars enter both type ids into the factory during static
// initialisation.
const lumo::FieldObjectRegistrar steelCanRegistrar(SteelCan::typeId(), lumo::makeFieldObject<SteelCan>);
const lumo::FieldObjectRegistrar rocketHanabiRegistrar(RocketHanabi::typeId(), lumo::makeFieldObject<RocketHanabi>);

} // namespace

} // namespace ro2

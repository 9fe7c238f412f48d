/*
 * Ties an actor to one field plain and steers it within that plain. setPlain is the only place the
 * plain changes, so ensurePlain, refreshPlain and Boss walkers all go through it and
 * onPlainChanged fires once per real change. The motion helpers only zero components of velocity,
 * force and acceleration or add to force_, so they take effect when the physics step integrates
 * those values. Probes against the model's grid and its obstruction test answer wall, ground and
 * blocking questions, and they return false without a model.
 */
#include "game/objects/Actor.h"

#include "field/FieldModel.h"
#include "game/objects/PlayerToken.h"
#include "platform/math/Geometry.h"
#include "platform/math/Scalar.h"

#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;

Vector3 getPlainRunningDirection(const lumo::FieldPlain& plain)
{
    const Vector3& a = plain.getAxis();
    // Example: axis (0, 0, 1) gives (1, 0, 0), and axis (1, 0, 0) gives (0, 0, -1), so a plain
    // that faces z runs along x.
    return {a.z, a.y, -a.x};
}

Actor::Actor() : lumo::BasicToken(1.0f) {}

void Actor::setPlain(const PlainPtr& plain)
{
    // Pointer equality, so setting the same plain again is a no-op and does not call
    // onPlainChanged.
    if (plain == plain_)
        return;
    plain_ = plain;
    onPlainChanged();
}

void Actor::ensurePlain()
{
    // Only fills in a missing plain; an existing plain is kept even after the actor has left it.
    if (plain_ || !model_)
        return;
    setPlain(findPlain());
}

void Actor::refreshPlain()
{
    // While the current plain's bounds still touch the world box no lookup is done, so an actor
    // straddling two plains keeps the old one until it has left it fully.
    if (plain_ && plain_->getBounds().intersects(getWorldBounds()))
        return;
    setPlain(findPlain());
}

void Actor::constrainToPlain()
{
    if (!plain_)
        return;
    // A plain facing neither axis leaves the motion untouched.
    if (plain_->isFacingZ()) {
        velocity_.z = 0.0f;
        force_.z = 0.0f;
        acceleration_.z = 0.0f;
    } else if (plain_->isFacingX()) {
        velocity_.x = 0.0f;
        force_.x = 0.0f;
        acceleration_.x = 0.0f;
    }
}

void Actor::keepOnPlainCentre(float dt)
{
    refreshPlain();
    if (!plain_)
        return;
    Vector3 n;
    float a = 0.0f;
    if (plain_->isFacingZ()) {
        n = Vector3(0.0f, 0.0f, 1.0f);
        // Signed offset from the plain's mid-depth; for example originZ 4, sizeZ 2 and z 5.5 give
        // a = 0.5.
        a = position_.z - (plain_->getOriginZ() + plain_->getSizeZ() / 2.0f);
    } else if (plain_->isFacingX()) {
        n = Vector3(1.0f, 0.0f, 0.0f);
        a = position_.x - (plain_->getOriginX() + plain_->getSizeX() / 2.0f);
    }
    // Subtracting the part of this total along n cancels velocity, acceleration and force across
    // the plain in one step. When the plain faces neither axis, n stays zero and both terms add
    // nothing.
    const Vector3 total = (velocity_ / dt + acceleration_) * mass_ + force_;
    force_ += n * -dot(total, n);
    // Pull-back speed capped at 2: a = 0.5 with dt 0.02 gives 25, capped to 2, while a = 0.01
    // gives 0.5 and lands exactly on the centre in one step.
    const float s = nuvo::math::min(std::fabs(a) / dt, 2.0f);
    force_ += n * (s * -nuvo::math::sign(a) * mass_ / dt);
}

void Actor::alignFacingToPlain()
{
    if (!plain_)
        return;
    Vector3 run = getPlainRunningDirection(*plain_);
    // A tie (dot exactly 0) keeps the plain's own direction.
    if (dot(run, facing_) < 0.0f)
        run = -run;
    facing_ = run;
}

void Actor::turnFacingIntoPlain()
{
    if (!plain_)
        return;
    const Vector3& axis = plain_->getAxis();
    const Vector3 f = facing_ - axis * dot(facing_, axis);
    const float len = length(f);
    // The facing was parallel to the axis, so nothing is left to normalise.
    if (len < 1e-6f)
        facing_ = getPlainRunningDirection(*plain_);
    else
        facing_ = f / len;
}

boost::shared_ptr<PlayerToken> Actor::getPlayer() const
{
    if (!model_)
        return {};
    // Null when the model's player is not a PlayerToken.
    return boost::dynamic_pointer_cast<PlayerToken>(model_->getPlayer());
}

Vector3 Actor::getOffsetToPlayer(const Vector3& fallback) const
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return fallback;
    return player->getPosition() - position_;
}

void Actor::facePlayerHorizontally()
{
    Vector3 d = getOffsetToPlayer();
    d.y = 0.0f;
    const float len = length(d);
    // With the player straight above or below, or with no player (zero offset), the facing is left
    // as it was.
    if (len >= 1e-6f)
        facing_ = d / len;
}

Vector3 Actor::getRunningDirectionTowardPlayer() const
{
    if (!plain_)
        return {};
    const Vector3 run = getPlainRunningDirection(*plain_);
    // Without a player the offset is zero, the dot is 0 and the plain's own direction is returned.
    if (dot(getOffsetToPlayer(), run) < 0.0f)
        return -run;
    return run;
}

Actor::PlainPtr Actor::findNeighbourPlain(float range) const
{
    if (!model_)
        return {};
    const AxisAlignedBoxMinMax world = getWorldBounds();
    for (const PlainPtr& plain : model_->getGrid()->getPlains()) {
        if (plain == plain_)
            continue;
        const AxisAlignedBoxMinMax bounds = plain->getBounds();
        // The plain must both touch the world box and lie within 0.0625 of the position itself.
        if (!bounds.intersects(world) || nuvo::math::distanceToBox(bounds, position_) > 0.0625f)
            continue;
        // A range of 1000 or more accepts any such plain; the first match in the grid's order
        // wins.
        if (range >= 1000.0f || dot(position_ - bounds.getCenter(), plain->getAxis()) <= range)
            return plain;
    }
    return {};
}

void Actor::accelerateToward(const Vector3& direction, float target, float minFactor, float maxFactor, float time)
{
    const float v = dot(velocity_, direction);
    // Example: target 4, v 1, mass 100, time 0.02 give 15000, clamped to maxFactor 45 × 100 =
    // 4500.
    const float f = nuvo::math::clamp((target - v) * mass_ / time, minFactor * mass_, maxFactor * mass_);
    force_ += direction * f;
}

void Actor::accelerateVertically(float target, float limit, float time)
{
    accelerateToward(Vector3(0.0f, 1.0f, 0.0f), target, -limit, limit, time);
}

void Actor::accelerateAlongFacing(float target, float maxFactor, float time)
{
    // With a minFactor of 0 this only pushes forward and never brakes.
    accelerateToward(facing_, target, 0.0f, maxFactor, time);
}

void Actor::driveForward(float strength) { force_ += facing_ * (mass_ * strength); }

bool Actor::isWallAhead(const Vector3& direction, float distance) const
{
    if (!model_)
        return false;
    return model_->getGrid()->hitsSolidCell(getWorldBounds().translated(direction * distance));
}

bool Actor::hasGroundAhead(const Vector3& direction, float depth, float distance) const
{
    if (!model_)
        return false;
    const Vector3 p = position_ + direction * distance;
    // A 0.2-wide column that reaches from depth below the probe point to 0.0625 below it.
    const AxisAlignedBoxMinMax probe(p.x - 0.1f, p.y - depth, p.z - 0.1f, p.x + 0.1f, p.y - 0.0625f, p.z + 0.1f);
    return model_->getGrid()->hitsSolidCell(probe);
}

bool Actor::hasGroundInFront() const { return hasGroundAhead(facing_, 0.125f, 1.0f); }

bool Actor::isBlockedAhead() const
{
    if (!model_)
        return false;
    // Passing this keeps the actor's own box from counting as an obstacle.
    return model_->isBoxObstructed(getWorldBounds().translated(facing_ * 0.5f), this, false);
}

} // namespace ro2

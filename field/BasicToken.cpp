/*
 * Implements BasicToken's step physics. Force helpers add to force_, integrate turns force and
 * acceleration into velocity and a displacement, and moveTo sets the resolved position and records
 * how far it moved. moveTo also clears the ground state, which onCellContact and onTokenContact
 * then rebuild and applyGroundFriction reads in the following update. Apple is a sample token that
 * uses gravity, friction and drag.
 */
#include "field/BasicToken.h"

#include "field/FieldModel.h"

namespace lumo {

using nuvo::math::vecmath::Vector3;

namespace {
// Contacts count as ground only when the normal equals this vector exactly.
const Vector3 kUp(0.0f, 1.0f, 0.0f);
} // namespace

const Vector3& getGravity()
{
    static const Vector3 gravity(0.0f, -29.0f, 0.0f);
    return gravity;
}

float getGravityAcceleration() { return 29.0f; }

BasicToken::BasicToken(float mass) : mass_(mass) {}

// Semi-implicit Euler: velocity is updated first, then displacement is taken from the new
// velocity. Example: mass 2 with gravity force (0, -58, 0), dt 0.1 and zero velocity give velocity
// (0, -2.9, 0) and displacement (0, -0.29, 0). Force and acceleration are cleared afterwards, so
// each step must apply them again.
void BasicToken::integrate(float dt)
{
    previousPosition_ = position_;
    previousVelocity_ = velocity_;
    previousForce_ = force_;
    previousAcceleration_ = acceleration_;
    lastDt_ = dt;
    age_ += dt;
    acceleration_ += force_ * (1.0f / mass_);
    velocity_ += acceleration_ * dt;
    displacement_ = velocity_ * dt;
    acceleration_.setZero();
    force_.setZero();
}

// position_ is still the pre-step position here, so moveCorrection_ is the whole move. From (0, 1,
// 0) to (0, 0.8, 0) it is (0, -0.2, 0).
void BasicToken::moveTo(const Vector3& target, int blockedAxes)
{
    blockedAxes_ = blockedAxes;
    preMoveVelocity_ = velocity_;
    moveCorrection_ = target - position_;
    onGround_ = false;
    groundIsCell_ = false;
    onSlipperyCell_ = false;
    carriedVelocitySum_.setZero();
    supportCount_ = 0;
    position_ = target;
}

// A supporting token's move over this token's last step counts as carried velocity. A move of
// (0.1, 0, 0) with lastDt_ 0.05 adds (2, 0, 0).
void BasicToken::onTokenContact(const FieldObjectPtr& other, const Vector3& normal)
{
    if (!(normal == kUp) || !other)
        return;
    onGround_ = true;
    // A token that never integrated has no step to spread the move over.
    if (lastDt_ > 0.0f)
        carriedVelocitySum_ += other->getMoveCorrection() / lastDt_;
    supportCount_ += 1;
}

// A null cell still counts as ground. A conveyor adds twice its direction and one support, so
// direction bits 0x10 give (0, 0, 2); other cells add no support.
void BasicToken::onCellContact(const BlockCell* cell, const Vector3& normal)
{
    if (!(normal == kUp))
        return;
    onGround_ = true;
    groundIsCell_ = true;
    if (!cell)
        return;
    if (cell->isSlippery())
        onSlipperyCell_ = true;
    if (cell->isConveyor()) {
        carriedVelocitySum_ += cell->getConveyorDirection() * 2.0f;
        supportCount_ += 1;
    }
}

// Example: a conveyor's (2, 0, 0) and a supporting token's (1, 0, 0) average to (1.5, 0, 0).
Vector3 BasicToken::getCarriedVelocity() const
{
    if (supportCount_ == 0)
        return {};
    return carriedVelocitySum_ / static_cast<float>(supportCount_);
}

void BasicToken::applyGravity() { force_ += getGravity() * mass_; }

// Removes exactly what applyGravity added.
void BasicToken::cancelGravity() { force_ -= getGravity() * mass_; }

// Applies quadratic drag per axis, scaled by the box face across that axis. For k 1, v.x 2 and
// Apple's 0.4 box, force.x gains -1·4·0.16 = -0.64.
void BasicToken::applyAirResistance(float k)
{
    if (nuvo::math::vecmath::lengthSquared(velocity_) < 1e-12f || localBox_.isEmpty())
        return;
    const float sx = localBox_.getSizeX();
    const float sy = localBox_.getSizeY();
    const float sz = localBox_.getSizeZ();
    const Vector3& v = velocity_;
    force_.x += -nuvo::math::sign(v.x) * k * (v.x * v.x) * (sy * sz);
    force_.y += -nuvo::math::sign(v.y) * k * (v.y * v.y) * (sz * sx);
    force_.z += -nuvo::math::sign(v.z) * k * (v.z * v.z) * (sx * sy);
}

// The normal force is -force_.y, so gravity must already be applied; without a downward force
// there is no friction. Friction acts on velocity relative to the carried velocity. Sliding uses
// the kinetic coefficient, capped at the force that stops the relative motion in one step. For
// example, Apple (normal 58, coefficient 1.5, friction 87) sliding at 0.5 with dt 0.1 gets
// 0.5·2/0.1 = 10. At rest, static friction cancels the horizontal force, or opposes it with its
// full strength when weaker.
void BasicToken::applyGroundFriction(float dt, float staticCoefficient, float kineticCoefficient)
{
    if (onSlipperyCell_)
        return;
    Vector3 support = getCarriedVelocity();
    if (!onGround_)
        return;
    support.y = nuvo::math::max(support.y, -0.001f);
    const float normalForce = -force_.y;
    if (normalForce <= 0.0f)
        return;
    const Vector3 p(force_.x, 0.0f, force_.z);
    const Vector3 q = velocity_ - support;
    const Vector3 r(q.x, 0.0f, q.z);
    // When relative vertical velocity is not upward, vertical velocity is set to a tiny downward
    // value.
    if (q.y <= 0.0f)
        velocity_.y = -0.0001f;
    const float rl = nuvo::math::vecmath::length(r);
    const bool sliding = rl > 1e-6f;
    const float c = sliding ? kineticCoefficient : staticCoefficient;
    const float friction = c * normalForce;
    if (sliding) {
        const float f = nuvo::math::min(friction, rl * mass_ / dt);
        force_ += (-f * r) / rl;
        return;
    }
    const float pl = nuvo::math::vecmath::length(p);
    if (friction < pl)
        force_ += (-friction * p) / pl;
    else
        force_ -= p;
}

// weak_from_this gives an empty pointer for a token not owned by a shared pointer.
void BasicToken::postEvent(uint32_t kind, const FieldObjectPtr& other, uint32_t value)
{
    if (!model_)
        return;
    model_->postEvent(FieldEvent(kind, weak_from_this().lock(), other, value));
}

void BasicToken::removeFromModel()
{
    if (model_)
        model_->removeObject(this);
}

boost::shared_ptr<FieldPlain> BasicToken::findPlain() const
{
    if (!model_)
        return {};
    const MultiPlainGrid& grid = *model_->getGrid();
    const Box world = getWorldBounds();
    if (boost::shared_ptr<FieldPlain> plain = grid.findPlainContaining(world))
        return plain;
    return grid.findPlainIntersecting(world);
}

// True only when the whole box is below the level. hasRisenOut likewise needs the whole box above
// the ceiling.
bool BasicToken::hasFallenOut() const
{
    if (!model_)
        return false;
    return getWorldBounds().max.y < model_->getFallOutLevel();
}

bool BasicToken::hasRisenOut() const
{
    if (!model_)
        return false;
    return getWorldBounds().min.y > model_->getCeilingLevel();
}

void BasicTokenFixed::postUpdate(float)
{
    force_.setZero();
    acceleration_.setZero();
    velocity_.setZero();
}

// Mass 2 and a cube 0.4 on each side, centred on the position.
Apple::Apple() : BasicToken(2.0f) { setBounds(Box(-0.2f, -0.2f, -0.2f, 0.2f, 0.2f, 0.2f)); }

const nuvo::util::Guid& Apple::typeId()
{
    static const nuvo::util::Guid id("{35C3BF65-1432-4E81-9C07-090D2AEC9E24}");
    return id;
}

// Gravity comes before friction so friction sees a normal force. age_ is the sum of the dt values
// passed to integrate.
void Apple::update(float dt)
{
    applyGravity();
    applyGroundFriction(dt, 1.5f, 1.5f);
    applyAirResistance(1.0f);
    if (age_ > 10.0f)
        removeFromModel();
}

} // namespace lumo

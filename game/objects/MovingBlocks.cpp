/*
 * Moves the thorn ball and the moving block without gravity. Each step clears force, acceleration
 * and velocity, then adds just the force that reaches the set speed along the current direction in
 * that step. The object turns back after a cell contact, or when StuckTracker reports too little
 * movement over a window. The message board only takes its facing axis from its plain, and
 * registrars at the end pair each type id with a maker.
 */
#include "game/objects/MovingBlocks.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/TypeIds.h"

#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

bool StuckTracker::update(float time, const Vector3& moveCorrection, float window)
{
    // Absolute values per axis, so moving back and forth still counts as movement. Once time
    // passes lastCheck_ + window, the sum is compared and cleared: a fully blocked object sums 0
    // and reads stuck, while 0.5 units of motion squares to 0.25, above 0.1, and does not.
    accumulated_ += Vector3(std::fabs(moveCorrection.x), std::fabs(moveCorrection.y), std::fabs(moveCorrection.z));
    if (!(time > lastCheck_ + window))
        return false;
    const bool stuck = lengthSquared(accumulated_) < kThresholdSquared;
    lastCheck_ = time;
    accumulated_.setZero();
    return stuck;
}

void StuckTracker::restart(float time)
{
    lastCheck_ = time;
    accumulated_.setZero();
}

// ---- thorn ball ----

ThornBall::ThornBall()
{
    setBounds(AxisAlignedBoxMinMax(-0.25f, 0.0f, -0.25f, 0.25f, 0.5f, 0.25f));
    setMass(30.0f);
    setSleepable(0);
    setThrowDamage(450);
    setContactDamage(10);
    setCanBeHurt(0);
}

const nuvo::util::Guid& ThornBall::typeId() { return thornBallTypeId(); }

void ThornBall::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    Enemy::loadProperties(properties);
    if (!properties)
        return;
    speed_ = properties->getFloat("*Speed", 0, 0.0f);
    condition_ = readDoorCondition(properties);
}

void ThornBall::onCellContact(const lumo::BlockCell* cell, const Vector3& normal)
{
    Enemy::onCellContact(cell, normal);
    // Any cell contact queues a reversal; it is applied in the next updateAwake that runs past the
    // condition check.
    reverse_ = 1;
}

bool ThornBall::updateAwake(float dt)
{
    // Velocity is cleared each step, so the force added below, speed x mass / dt, is exactly what
    // moves the ball this step; with speed 2, mass 30 and dt 1/60 it is 3600. It answers true on
    // both paths.
    force_.setZero();
    acceleration_.setZero();
    velocity_.setZero();
    if (condition_ && !condition_->evaluateWithBinding(model_)) {
        stuck_.restart(getTime());
        return true;
    }
    if (stuck_.update(getTime(), moveCorrection_, kStuckWindow))
        reverse_ = 1;
    if (reverse_) {
        facing_ = -facing_;
        reverse_ = 0;
    }
    force_ += facing_ * (speed_ * mass_ / dt);
    return true;
}

// ---- moving block ----

MovingBlock::MovingBlock() : lumo::BasicToken(kMass)
{
    setBounds(AxisAlignedBoxMinMax(-0.49f, 0.0f, -0.49f, 0.49f, 0.25f, 0.49f));
}

const nuvo::util::Guid& MovingBlock::typeId() { return movingBlockTypeId(); }

void MovingBlock::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    // Direction is read with or without properties: null properties or a near-zero vector give
    // straight down, and speed then keeps 1.
    const Vector3 d = properties ? properties->getVector3("Direction", 0, Vector3()) : Vector3();
    direction_ = length(d) < 1e-6f ? Vector3(0.0f, -1.0f, 0.0f) : normalize(d);
    if (!properties)
        return;
    speed_ = properties->getFloat("*Speed", 0, 1.0f);
    condition_ = readDoorCondition(properties);
}

void MovingBlock::onCellContact(const lumo::BlockCell* cell, const Vector3& normal)
{
    lumo::BasicToken::onCellContact(cell, normal);
    reverse_ = 1;
}

void MovingBlock::update(float dt)
{
    force_.setZero();
    acceleration_.setZero();
    velocity_.setZero();
    if (condition_ && !condition_->evaluateWithBinding(model_)) {
        stuck_.restart(getTime());
        return;
    }
    if (stuck_.update(getTime(), moveCorrection_, kStuckWindow))
        reverse_ = 1;
    if (reverse_) {
        direction_ = -direction_;
        reverse_ = 0;
    }
    force_ += direction_ * (speed_ * mass_ / dt);
}

// ---- message board ----

const nuvo::util::Guid& MessageBoard::typeId() { return messageBoardTypeId(); }

void MessageBoard::initializeInField()
{
    if (!model_)
        return;
    // Without a plain containing its bounds, the board keeps facing -z.
    if (const boost::shared_ptr<lumo::FieldPlain> plain = model_->getGrid()->findPlainContaining(getWorldBounds()))
        facingAxis_ = plain->getAxis();
}

namespace {

const lumo::FieldObjectRegistrar thornBallRegistrar(ThornBall::typeId(), lumo::makeFieldObject<ThornBall>);
const lumo::FieldObjectRegistrar movingBlockRegistrar(MovingBlock::typeId(), lumo::makeFieldObject<MovingBlock>);
const lumo::FieldObjectRegistrar messageBoardRegistrar(MessageBoard::typeId(), lumo::makeFieldObject<MessageBoard>);

} // namespace

} // namespace ro2

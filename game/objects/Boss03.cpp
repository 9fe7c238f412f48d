/*
 * Runs the flying bomber and the bomb it drops. Each awake step keeps the boss on its plain's
 * centre, then runs the handler that updateHandlerOf picks for the current state. The boss always
 * starts in kStart, which hands over to kCruise at once. At level 2, cruise can branch to a
 * bombing run, a climb or an enemy drop, and each of these returns to cruise. fly() holds a hover
 * height using a per-time cached height above ground, which is infinite over a pit. It turns
 * facing toward walkDirection_ and drives forward only once the two match. A bomb moves from
 * Falling to Triggered on its first contact, explodes in its next preUpdate, and is removed 1.5 s
 * later.
 */
#include "game/objects/Boss03.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/BossMotion.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/GameRandom.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <limits>
#include <numbers>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The smallest non-negative root of a T^2 + b T + c = 0; -1 without one.
float smallestNonNegativeRoot(float a, float b, float c)
{
    const float disc = b * b - 4.0f * a * c;
    // A zero leading term is not solved as a linear equation; it reports no root.
    if (disc < 0.0f || a == 0.0f)
        return -1.0f;
    const float s = std::sqrt(disc);
    float r1 = (-b - s) / (2.0f * a);
    float r2 = (-b + s) / (2.0f * a);
    // Orders the roots so the smaller non-negative one wins. For example, with a = -14.5, b = 0
    // and c = 4, the roots are 0.525 and -0.525 before the swap, and 0.525 is returned.
    if (r1 > r2)
        std::swap(r1, r2);
    if (r1 >= 0.0f)
        return r1;
    return r2 >= 0.0f ? r2 : -1.0f;
}

} // namespace

Boss03::Boss03()
{
    setMass(100.0f);
    setBounds(AxisAlignedBoxMinMax(-4.0f, 0.0f, -4.0f, 4.0f, 5.5f, 4.0f));
    setSleepable(1);
    setStillWhileAsleep(1);
    setWakeRate(5.0f);
    setThrowDamage(1000);
    // The heavy-loss mark starts at the current maximum, so the first 35% check in cruise measures
    // from full health.
    hitPointMark_ = maxHitPoints_;
}

const nuvo::util::Guid& Boss03::typeId() { return boss03TypeId(); }

void Boss03::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (properties)
        level_ = static_cast<int32_t>(properties->getFloat("*Level", 0, 1.0f));
}

void Boss03::initializeInField() { refreshPlain(); }

void Boss03::onPlainChanged()
{
    alignFacingToPlain();
    // Keeps the walk direction equal to the new facing, so fly() does not start turning right
    // after a plain change.
    walkDirection_ = facing_;
}

void Boss03::onDefeated() { defeatAllEnemies(model_); }

bool Boss03::updateDead(float dt)
{
    applyGravity();
    applyAirResistance(20.0f);
    return Enemy::updateDead(dt);
}

float Boss03::getHeightAboveGround()
{
    const float now = getTime();
    // fly() and the state checks query the height several times in one step; exact equality on the
    // time value lets them reuse one grid walk.
    if (heightCacheTime_ == now)
        return height_;
    heightCacheTime_ = now;
    if (!model_) {
        height_ = std::numeric_limits<float>::infinity();
        return height_;
    }
    const int free = model_->getGrid()->countFreeSteps(position_, Vector3(0.0f, -1.0f, 0.0f), kHeightSteps);
    // Counts free cells straight down, up to kHeightSteps. For example, 7 free steps gives 7.0,
    // while 32 or more means no ground in range and gives infinity.
    height_ = free >= kHeightSteps ? std::numeric_limits<float>::infinity() : static_cast<float>(free);
    return height_;
}

void Boss03::setVerticalSpeed(float wanted, float dt)
{
    if (dt > 0.0f)
        force_.y = (wanted - velocity_.y) * mass_ / dt;
}

void Boss03::fly(float dt, float hoverHeight, float climbSpeed, float sinkSpeed, float thrust)
{
    const float h = getHeightAboveGround();
    // Over a pit there is no vertical correction this step; the walk direction is re-aimed toward
    // the player instead.
    if (std::isinf(h) && plain_) {
        walkDirection_ = getRunningDirectionTowardPlayer();
    } else {
        float wanted = 0.0f;
        // Applies a dead band above the hover height. With a hover height of 11, a height of 8
        // climbs, 18 sinks, and 14 holds a vertical speed of zero.
        if (h < hoverHeight)
            wanted = climbSpeed;
        else if (h > hoverHeight + 5.0f)
            wanted = -sinkSpeed;
        setVerticalSpeed(wanted, dt);
    }
    const float angle = horizontalAngle(facing_, walkDirection_);
    // The turn is limited to pi radians per second. Within one step of the target, facing snaps
    // exactly onto it, which lets the equality check below become true.
    const float step = kPi * dt;
    if (std::fabs(angle) <= step)
        facing_ = walkDirection_;
    else
        facing_ = turnAboutY(facing_, nuvo::math::sign(angle) * step);
    // Thrust is applied only when facing exactly matches the walk direction, so the boss does not
    // push forward while still turning.
    if (facing_ == walkDirection_)
        driveForward(thrust);
}

bool Boss03::dropBomb()
{
    // No bomb is dropped within 1 s of taking damage.
    if (isDamagedWithin(1.0f) || !model_)
        return false;
    const boost::shared_ptr<Boss03Bomb> bomb = boost::make_shared<Boss03Bomb>();
    bomb->setPlayerDamage(level_ == 2 ? 100 : 75);
    // The bomb is placed so that its top is 0.5 below the boss's origin; the boss's box starts at
    // y 0.
    bomb->setPosition(position_ + Vector3(0.0f, -bomb->getLocalBounds().max.y - 0.5f, 0.0f));
    bomb->setVelocity(velocity_);
    // On an obstructed spot nothing is added and lastBombTime_ keeps its old value, so the drop is
    // tried again on the next eligible step.
    if (model_->isBoxObstructed(bomb->getWorldBounds(), nullptr, false))
        return false;
    model_->addObject(bomb);
    lastBombTime_ = getTime();
    return true;
}

bool Boss03::dropEnemy()
{
    if (!model_ || !plain_)
        return false;
    const boost::shared_ptr<Enemy13> enemy = boost::make_shared<Enemy13>();
    enemy->setPosition(position_ + Vector3(0.0f, -enemy->getLocalBounds().max.y - 0.5f, 0.0f));
    enemy->setVelocity(velocity_);
    const Vector3 run = getPlainRunningDirection(*plain_);
    // A random pick faces the new enemy one way or the other along the plain's running direction.
    enemy->faceDirection(randomInt(model_->getRandomEngine(), 0, 1) == 1 ? run : -run);
    if (model_->isBoxObstructed(enemy->getWorldBounds(), nullptr, false))
        return false;
    model_->addObject(enemy);
    lastEnemyDropTime_ = getTime();
    return true;
}

bool Boss03::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

void Boss03::updateStart(float) { setState(kCruise); }

void Boss03::updateCruise(float dt)
{
    // Easy thrust grows as health falls: 3 at full health and 5.5 at half. The thrust is doubled
    // while the boss is moving against its facing.
    const float ratio = static_cast<float>(hitPoints_) / static_cast<float>(maxHitPoints_);
    const bool hard = level_ == 2;
    float thrust = hard ? 10.0f : 3.0f + 5.0f * (1.0f - ratio);
    if (dot(facing_, velocity_) < 0.0f)
        thrust *= 2.0f;
    fly(dt, 11.0f, 1.0f, 1.0f, thrust);
    const float t = getTimeInState();
    // The bomb interval is ratio times 4 plus 1 seconds: 5 s at full health and 3 s at half. No
    // bomb is dropped in the first 2 s of cruise.
    if (getTime() - lastBombTime_ > ratio * 4.0f + 1.0f && t > 2.0f)
        dropBomb();
    if (!hard)
        return;
    const bool aligned = facing_ == walkDirection_;
    const float ahead = dot(facing_, getOffsetToPlayer(Vector3()));
    // The player's offset is projected on the facing. At 1 to 11 units ahead the boss starts a
    // bombing run. At more than 10 behind, after 1 s, it reverses and goes through kStart, which
    // restarts the cruise timer.
    if (aligned && ahead > 1.0f && ahead < 11.0f) {
        setState(kBombingRun);
    } else if (aligned && ahead < -10.0f && t > 1.0f) {
        walkDirection_ = -walkDirection_;
        setState(kStart);
    } else if (hitPointMark_ - hitPoints_ > maxHitPoints_ * 35 / 100) {
        hitPointMark_ = hitPoints_;
        setState(kEnemyDrop);
    }
}

void Boss03::enterBombingRun() { runBombs_ = 0; }

void Boss03::updateBombingRun(float dt)
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player || !model_) {
        setState(kCruise);
        return;
    }
    const AxisAlignedBoxMinMax pb = player->getWorldBounds();
    // Aims at the top centre of the player's box.
    const Vector3 d = Vector3(pb.getCenter().x, pb.max.y, pb.getCenter().z) - position_;
    const float ahead = dot(facing_, d);
    if (ahead < 0.0f) {
        setState(kClimb);
        return;
    }
    if (ahead > 12.0f) {
        setState(kCruise);
        return;
    }
    // The height check comes first. Below 7 above ground the boss rises at 2. Otherwise it
    // descends at 2 when more than 4 above the player's top, and rises at 1 in every other case.
    float wanted = 1.0f;
    if (getHeightAboveGround() < 7.0f)
        wanted = 2.0f;
    else if (d.y < -4.0f)
        wanted = -2.0f;
    setVerticalSpeed(wanted, dt);
    // Drops at most one bomb per 0.25 s, and only while the boss is above the player.
    if (getTime() - lastBombTime_ >= 0.25f && d.y < 0.0f) {
        // Half the gravity of 29: the time a bomb takes to fall to the player.
        const float fall = smallestNonNegativeRoot(-14.5f, velocity_.y, -d.y);
        // Drops when the horizontal travel during the fall, |vx| times the fall time, lands within
        // 2 of the distance ahead. For example, vx 10 and a fall of 0.5 s give 5; with 4 ahead the
        // gap is 1, so a bomb is dropped if dropBomb succeeds.
        if (fall >= 0.0f && std::fabs(std::fabs(velocity_.x) * fall - ahead) < 2.0f && dropBomb()) {
            runBombs_ += 1;
            // The third bomb that lands in one run ends it with a climb.
            if (runBombs_ > 2) {
                setState(kClimb);
                return;
            }
        }
    }
    driveForward(10.0f);
}

void Boss03::updateClimb(float dt)
{
    // Climbs hard toward hover height for 2 s, then resumes cruising.
    if (getTimeInState() > 2.0f) {
        setState(kCruise);
        return;
    }
    fly(dt, 11.0f, 5.0f, 1.0f, 8.0f);
}

void Boss03::enterEnemyDrop()
{
    dropPhase_ = 0;
    postEvent(kEventSpecialMove, {}, 0);
}

void Boss03::updateEnemyDrop(float dt)
{
    // Phase 0 flies fast until the boss is over a pit. Phase 1 keeps flying until there is ground
    // below again. Phase 2 drops an enemy every 0.5 s and returns to cruise once the boss is over
    // a pit again.
    switch (dropPhase_) {
    case 0:
        fly(dt, 11.0f, 4.0f, 1.0f, 15.0f);
        if (std::isinf(getHeightAboveGround()))
            dropPhase_ = 1;
        break;
    case 1:
        fly(dt, 11.0f, 4.0f, 1.0f, 10.0f);
        if (!std::isinf(getHeightAboveGround()))
            dropPhase_ = 2;
        break;
    default:
        fly(dt, 11.0f, 4.0f, 1.0f, 10.0f);
        if (getTime() - lastEnemyDropTime_ >= 0.5f)
            dropEnemy();
        if (std::isinf(getHeightAboveGround()))
            setState(kCruise);
        break;
    }
}

Boss03::Machine::UpdateHandler Boss03::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &Boss03::updateStart;
    case kCruise:
        return &Boss03::updateCruise;
    case kBombingRun:
        return &Boss03::updateBombingRun;
    case kClimb:
        return &Boss03::updateClimb;
    case kEnemyDrop:
        return &Boss03::updateEnemyDrop;
    default:
        // Unknown states get no update handler.
        return nullptr;
    }
}

Boss03::Machine::Handler Boss03::enterHandlerOf(int32_t state)
{
    switch (state) {
    case kBombingRun:
        return &Boss03::enterBombingRun;
    case kEnemyDrop:
        return &Boss03::enterEnemyDrop;
    default:
        return nullptr;
    }
}

// ---- the bomb ----

Boss03Bomb::Boss03Bomb() : lumo::BasicToken(30.0f)
{
    setBounds(AxisAlignedBoxMinMax(-0.25f, 0.0f, -0.25f, 0.25f, 1.25f, 0.25f));
    // The bomb starts in kFalling, so its first contact can trigger it.
    setState(kFalling);
}

const nuvo::util::Guid& Boss03Bomb::typeId() { return boss03BombTypeId(); }

void Boss03Bomb::setState(int32_t state)
{
    state_ = state;
    stateTime_ = getTime();
}

void Boss03Bomb::trigger()
{
    // Only a falling bomb triggers, so further contacts do not restart its state time.
    if (state_ == kFalling)
        setState(kTriggered);
}

void Boss03Bomb::onCellContact(const lumo::BlockCell* cell, const Vector3& normal)
{
    lumo::BasicToken::onCellContact(cell, normal);
    trigger();
}

void Boss03Bomb::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    lumo::BasicToken::onTokenContact(other, normal);
    trigger();
}

void Boss03Bomb::preUpdate(float)
{
    // The explosion is delayed to the preUpdate after the contact step.
    if (state_ != kTriggered)
        return;
    setState(kExploded);
    setBounds(AxisAlignedBoxMinMax());
    postEvent(kEventExplosion, {}, 0);
    // The blast radius is 3. The player damage is whatever dropBomb set (75, or 100 at level 2),
    // or 200 if it was never set.
    applyBlast(model_, position_, getBlastRadius(), this, playerDamage_, 1, 80, 10000.0f);
}

void Boss03Bomb::update(float dt)
{
    applyGravity();
    applyGroundFriction(dt, 1.5f, 1.5f);
    applyAirResistance(1.0f);
    // Forces are still applied, but a triggered or exploded bomb has its motion zeroed every step,
    // which holds it in place.
    if (state_ == kTriggered || state_ == kExploded) {
        velocity_.setZero();
        acceleration_.setZero();
        force_.setZero();
    }
    // The bomb leaves the model 1.5 s after exploding.
    if (state_ == kExploded && getTimeInState() >= 1.5f)
        removeFromModel();
}

namespace {

// Registers both types with the object factory by type id during static initialisation.
const lumo::FieldObjectRegistrar boss03Registrar(Boss03::typeId(), lumo::makeFieldObject<Boss03>);
const lumo::FieldObjectRegistrar boss03BombRegistrar(Boss03Bomb::typeId(), lumo::makeFieldObject<Boss03Bomb>);

} // namespace

} // namespace ro2
